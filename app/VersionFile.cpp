/*
 * Turns the [General] entries of version.ini into the window caption and the banner's release
 * texts. The folder variants only locate the file and pass an IniFile to the variants that read
 * the entries. A missing file gives default values, not an error.
 */
#include "VersionFile.h"

#include "Cp1252.h"
#include "IniFile.h"

#include <QFileInfo>

namespace {

const QString section = QStringLiteral("General");

QString versionFilePath(const QString& folder)
{
    return folder + QStringLiteral("version.ini");
}

} // namespace

ProgramVersion readProgramVersion(const QString& folder)
{
    ProgramVersion v;
    v.caption = QStringLiteral("Caldimorex");
    const QString path = versionFilePath(folder);
    if (!QFileInfo::exists(path))
        return v;
    return programVersionIn(platform::IniFile(path));
}

ProgramVersion programVersionIn(const platform::IniFile& ini)
{
    ProgramVersion v;
    // A file without module_version gives "Caldimorex no version"; the bare name is left to a
    // missing file.
    v.caption = QStringLiteral("Caldimorex ") +
                ini.readString(section, QStringLiteral("module_version"), QStringLiteral("no version"));
    v.majorVersion = ini.readString(section, QStringLiteral("major"), QString());
    v.minorVersion = ini.readString(section, QStringLiteral("minor"), QString());
    return v;
}

int versionCheckValue(const QString& release)
{
    unsigned sum = 0;
    for (const char byte : platform::toCp1252(release))
        sum += static_cast<unsigned char>(byte);
    // For "2.10.3" the bytes add up to 290, which gives 34.
    return static_cast<int>(sum & 0xFF);
}

BannerVersion readBannerVersion(const QString& folder)
{
    BannerVersion b;
    const QString path = versionFilePath(folder);
    if (!QFileInfo::exists(path))
        return b;
    return bannerVersionIn(platform::IniFile(path));
}

BannerVersion bannerVersionIn(const platform::IniFile& ini)
{
    BannerVersion b;
    const int key = ini.readInteger(section, QStringLiteral("key"), -1);
    // -1 can mean "no key" because check values lie within 0..255.
    if (key == -1)
        return b;
    const QString release = ini.readString(section, QStringLiteral("version"), QString());
    // The key is compared unreduced: "2.10.3" needs 34, and 290 is refused.
    if (versionCheckValue(release) != key)
        return b;
    b.vouched = true;
    b.release = release;
    b.version = ini.readString(section, QStringLiteral("module_version"), QString());
    return b;
}
