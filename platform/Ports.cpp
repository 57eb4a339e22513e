#include "Ports.h"

#include "IniFile.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

QString serialDevicePath(int comNumber)
{
    if (comNumber < 1 || comNumber > 20)
        return QString();
    QString table = qEnvironmentVariable("CALDIMOREX_PORTS");
    if (table.isEmpty())
        table = QDir::homePath() + QStringLiteral("/.config/caldimorex/ports.ini");
    const IniFile ini(table);
    const QString path = ini.readString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(comNumber), QString());
    return path.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(comNumber - 1) : path;
}

bool probeSerialPort(int comNumber)
{
    const QString path = serialDevicePath(comNumber);
    if (path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool exclusive = ::ioctl(fd, TIOCEXCL) == 0 || !::isatty(fd);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return exclusive;
}

} // namespace platform
