#include "ReadFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString notRegularFileText(bool folder)
{
    return folder ? systemText(EISDIR) : QStringLiteral("Not a regular file");
}

bool openRegularFile(QFile& file, QString* errorText)
{
    auto fail = [&](const QString& why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    auto kindFault = [&](mode_t mode) {
        return fail(notRegularFileText(S_ISDIR(mode)));
    };
    if (file.isOpen())
        file.close();
    const QByteArray name = QFile::encodeName(file.fileName());
    if (name.isEmpty())
        return fail(systemText(ENOENT));
    // Looked at by name first, so a device is never opened (a serial port would change its lines);
    // then opened without waiting, should a pipe have taken the name meanwhile; then opened by name
    // (QFile keeps its name only so), and what was opened checked to be the same file.
    struct stat before {};
    if (::stat(name.constData(), &before) != 0)
        return fail(systemText(errno));
    if (!S_ISREG(before.st_mode))
        return kindFault(before.st_mode);
    {
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return fail(systemText(errno));
        const bool known = ::fstat(fd, &before) == 0;
        const int error = errno;
        ::close(fd);
        if (!known)
            return fail(systemText(error));
    }
    if (!S_ISREG(before.st_mode))
        return kindFault(before.st_mode);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    struct stat opened {};
    if (::fstat(file.handle(), &opened) != 0) {
        const int error = errno;
        file.close();
        return fail(systemText(error));
    }
    if (!S_ISREG(opened.st_mode)) {
        file.close();
        return kindFault(opened.st_mode);
    }
    if (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        file.close();
        return fail(QStringLiteral("The file was replaced while it was opened"));
    }
    return true;
}

} // namespace platform
