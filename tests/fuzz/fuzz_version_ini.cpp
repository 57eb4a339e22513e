// "version.ini" as the main window and the title banner read it. Any bytes: the caption and the banner
// say what the file says, read on their own through the ini reader. And a well-formed file made from
// the input's printable bytes: its release is vouched for by its key and shown as written.
#include "IniFile.h"
#include "VersionFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString path = folder + QStringLiteral("version.ini");
    const QString section = QStringLiteral("General");

    if (!writeFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;
    const platform::IniFile ini(path);
    const ProgramVersion v = readProgramVersion(folder);
    check(v.caption == QStringLiteral("Caldimorex ") + ini.readString(section, QStringLiteral("module_version"), QStringLiteral("no version")));
    check(v.majorVersion == ini.readString(section, QStringLiteral("major"), QString()));
    const BannerVersion b = readBannerVersion(folder);
    const int key = ini.readInteger(section, QStringLiteral("key"), -1);
    const QString release = ini.readString(section, QStringLiteral("version"), QString());
    check(b.vouched == (key != -1 && versionCheckValue(release) == key));
    check(!b.vouched || (b.release == release && b.version == ini.readString(section, QStringLiteral("module_version"), QString())));

    // Printable bytes only (no blank to trim, no line break): a file the program's build would ship.
    QByteArray printable;
    for (size_t i = 0; i < size && printable.size() < 40; ++i)
        if (data[i] > 0x20 && data[i] < 0x7F)
            printable += char(data[i]);
    const QByteArray module = printable.left(printable.size() / 2), made = printable.mid(printable.size() / 2);
    const QString madeRelease = QString::fromLatin1(made);
    const QByteArray file = "[General]\r\nmodule_version=" + module + "\r\nmajor=1\r\nminor=0\r\nversion=" + made
        + "\r\nkey=" + QByteArray::number(versionCheckValue(madeRelease)) + "\r\n";
    if (!writeFile(path, file))
        return 0;
    const BannerVersion shipped = readBannerVersion(folder);
    check(shipped.vouched && shipped.release == madeRelease && shipped.version == QString::fromLatin1(module));
    check(readProgramVersion(folder).caption == QStringLiteral("Caldimorex ") + QString::fromLatin1(module));
    return 0;
}
