// Ini files as the settings and the ports table are read: any bytes give values that survive a write
// and a second read, and every COM number maps to a device path (none outside 1..20).
#include "IniFile.h"
#include "Ports.h"

#include <cstddef>
#include <cstdint>

// From memory: the bytes are what a read of the file gives the parser, and what a save writes is read
// back the same way (a file per input made a few inputs a second on a busy machine).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const platform::IniFile ini =
        platform::IniFile::fromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (int n = -1; n <= 22; ++n) {
        const QString device = platform::serialDevicePathIn(ini, n);
        if ((n >= 1 && n <= 20) == device.isEmpty())
            __builtin_trap();
    }

    // What was read is what a rewrite keeps: values written back read the same.
    const QStringList sections = ini.readSections();
    QList<QPair<QString, QString>> keys;
    QStringList values;
    for (const QString& section : sections)
        for (const QString& key : ini.readSection(section)) {
            keys.append({section, key});
            values.append(ini.readString(section, key, QString()));
        }
    if (!keys.isEmpty()) {
        const auto [section, key] = keys.front();
        platform::IniFile rewritten = ini;
        rewritten.writeString(section, key, values.front());  // bound to no file: false, entries changed
        // The writer turns line breaks into blanks and the reader trims, so that is what the written
        // key (and every key that names it, ignoring case) reads back as; every other key is unchanged.
        QString written = values.front();
        written.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        written = written.trimmed();
        const platform::IniFile again = platform::IniFile::fromBytes(rewritten.toBytes());
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const bool same = keys[i].first.compare(section, Qt::CaseInsensitive) == 0
                && keys[i].second.compare(key, Qt::CaseInsensitive) == 0;
            if (again.readString(keys[i].first, keys[i].second, QStringLiteral("\x01missing"))
                != (same ? written : values[i]))
                __builtin_trap();
        }
    }
    return 0;
}
