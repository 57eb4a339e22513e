#include "SafeFile.h"

#include "ReadFile.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool writeFileSafely(const QString& path, const QByteArray& bytes, QString* errorText)
{
    QSaveFile file(path);
    auto fail = [&](const QString& why) {
        if (errorText)
            *errorText = why;
        file.cancelWriting();
        return false;
    };
    auto systemError = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    // A pipe, a device or a folder under the name is never replaced by a file (nor written to).
    struct stat existing {};
    if (::stat(QFile::encodeName(path).constData(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return fail(notRegularFileText(S_ISDIR(existing.st_mode)));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Qt reports a failed write of its buffer as "Unknown error": the system's reason is taken instead.
    auto writeError = [&] { return errno != 0 ? systemError() : file.errorString(); };
    errno = 0;
    if (file.write(bytes) != bytes.size())
        return fail(writeError());
    // QSaveFile keeps a small write in its buffer, and its commit renames even when the flush of that
    // buffer fails (a full disk): the bytes are pushed out and counted on the file here, first.
    errno = 0;
    if (!file.flush())
        return fail(writeError());
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0)
        return fail(systemError());
    if (st.st_size != bytes.size())
        return fail(QString::fromLocal8Bit(std::strerror(ENOSPC)));
    // On the disk before the rename: a power cut just after it must not leave an empty file under the
    // name. Some file systems report a lack of room only here; one that cannot sync at all says so.
    if (::fdatasync(file.handle()) != 0 && errno != EINVAL && errno != EOPNOTSUPP)
        return fail(systemError());
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

} // namespace platform
