// Ini files as the settings and the ports table are read: any bytes give values that survive a write
// and a second read, and every COM number maps to a device path (none outside 1..20).
#include "IniFile.h"
#include "Ports.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!folder().isValid())
        return 0;
    const QString path = folder().filePath(QStringLiteral("ports.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    qputenv("CALDIMOREX_PORTS", QFile::encodeName(path));
    for (int n = -1; n <= 22; ++n) {
        const QString device = platform::serialDevicePath(n);
        if ((n >= 1 && n <= 20) == device.isEmpty())
            __builtin_trap();
    }

    // What was read is what a rewrite keeps: values written back read the same.
    platform::IniFile ini(path);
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
        ini.writeString(section, key, values.front());
        // The writer turns line breaks into blanks and the reader trims, so that is what the written
        // key (and every key that names it, ignoring case) reads back as; every other key is unchanged.
        QString written = values.front();
        written.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        written = written.trimmed();
        platform::IniFile again(path);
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
