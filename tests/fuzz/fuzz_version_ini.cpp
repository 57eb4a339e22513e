// "version.ini" as the main window and the title banner read it: any bytes give a caption and a
// refused or vouched banner, never a crash.
#include "VersionFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString folder = dir.path() + QLatin1Char('/');
    {
        QFile f(folder + QStringLiteral("version.ini"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const ProgramVersion v = readProgramVersion(folder);
    if (!v.caption.startsWith(QStringLiteral("Caldimorex")))
        __builtin_trap();
    const BannerVersion b = readBannerVersion(folder);
    if (b.vouched && versionCheckValue(b.release) < 0)
        __builtin_trap();
    return 0;
}
