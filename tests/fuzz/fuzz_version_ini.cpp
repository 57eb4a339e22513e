// "version.ini" as the main window and the title banner read it. Any bytes: the caption and the banner
// say what the file says, read on their own through the ini reader. And a well-formed file made from
// the input's printable bytes: its release is vouched for by its key and shown as written.
#include "IniFile.h"
#include "VersionFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

// From memory: the bytes are what a read of the file gives the ini reader (a file per input made a few
// hundred inputs in a run's 20 seconds).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString section = QStringLiteral("General");
    const platform::IniFile ini =
        platform::IniFile::fromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const ProgramVersion v = programVersionIn(ini);
    check(v.caption == QStringLiteral("Caldimorex ") + ini.readString(section, QStringLiteral("module_version"), QStringLiteral("no version")));
    check(v.majorVersion == ini.readString(section, QStringLiteral("major"), QString()));
    const BannerVersion b = bannerVersionIn(ini);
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
    const platform::IniFile shippedFile = platform::IniFile::fromBytes(file);
    const BannerVersion shipped = bannerVersionIn(shippedFile);
    check(shipped.vouched && shipped.release == madeRelease && shipped.version == QString::fromLatin1(module));
    check(programVersionIn(shippedFile).caption == QStringLiteral("Caldimorex ") + QString::fromLatin1(module));
    return 0;
}
