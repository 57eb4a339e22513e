/*
 * Finds device variables by a linear search of the constant table and converts their colour and
 * description to QString; separately adds up the counts in a bit-name text.
 */
#include "VariableCatalogue.h"

#include "Cp1252.h"

#include <QByteArray>
#include <QList>

const DeviceVariableDefinition* findDeviceVariable(int id)
{
    // Without this check the cast below would wrap, and 65537 would be searched as 1.
    if (id < 0 || id > 0xFFFF)
        return nullptr;
    for (int row = 1; row < deviceVariableRowCount; ++row)
        if (deviceVariableTable[row].id == quint16(id))
            return &deviceVariableTable[row];
    return nullptr;
}

std::optional<CatalogueDefaults> catalogueDefaults(int id)
{
    const DeviceVariableDefinition* row = findDeviceVariable(id);
    if (!row)
        return std::nullopt;
    return CatalogueDefaults{platform::fromCp1252(row->colour), platform::fromCp1252(row->description)};
}

int bitNameCount(const char* bitNames)
{
    const QByteArray text(bitNames);
    if (text.isEmpty())
        return 0;
    int total = 0;
    for (const QByteArray& entry : text.split(';')) {
        // The last colon counts, so a name may contain colons itself. "a:3;b:5" gives 8; a
        // trailing ';' leaves an empty entry and gives -1.
        const qsizetype colon = entry.lastIndexOf(':');
        if (colon < 0)
            return -1;
        bool ok = false;
        const int count = entry.mid(colon + 1).toInt(&ok);
        if (!ok || count <= 0)
            return -1;
        total += count;
    }
    return total;
}
