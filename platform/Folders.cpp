#include "Folders.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString userTempFolder()
{
    // Qt gives an empty text when TMPDIR names no existing folder: the per-user folder would then
    // land at the file-system root. Only an existing absolute folder will do.
    const QString base = QDir::tempPath();
    if (base.isEmpty() || !QDir::isAbsolutePath(base) || !QFileInfo(base).isDir())
        return QString();
    const QString path = base + QStringLiteral("/caldimorex-%1").arg(getuid());
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return QString();
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return QString();
    return path + QLatin1Char('/');
}

QString programFolder()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(exe).absolutePath() + QLatin1Char('/');
}

} // namespace platform
