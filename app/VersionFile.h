#pragma once

#include <QString>

// "version.ini" in the program folder: section [General] with module_version, major, minor,
// version and key. The program only reads it.

// What the main window takes from it.
struct ProgramVersion {
    QString caption;       // "Caldimorex", then a blank and module_version when the file exists
    QString majorVersion;  // texts, kept as they stand ("02" stays "02")
    QString minorVersion;
};

// The release texts of the title banner; shown only when key vouches for version.
struct BannerVersion {
    bool vouched = false;
    QString release;  // version
    QString version;  // module_version
};

// folder ends with a separator.
ProgramVersion readProgramVersion(const QString& folder);
BannerVersion readBannerVersion(const QString& folder);

namespace platform {
class IniFile;
}
// The same from the file's entries already read (its bytes, say: IniFile::fromBytes).
ProgramVersion programVersionIn(const platform::IniFile& ini);
BannerVersion bannerVersionIn(const platform::IniFile& ini);

// The check value of a release text: the sum of its bytes in the ANSI code page, modulo 256.
int versionCheckValue(const QString& release);
