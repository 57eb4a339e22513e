#include "Ports.h"

#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex heldMutex;
std::map<QString, int> heldPorts; // by canonical path: how many links hold it

// Links may name one device through different paths (a symlink in /dev/serial/by-id).
QString canonicalPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// Closes the descriptor however the probe leaves.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QString serialDevicePath(int comNumber)
{
    if (comNumber < 1 || comNumber > 20)
        return QString();
    return serialDevicePathIn(IniFile(portsTablePath()), comNumber);
}

QString serialDevicePathIn(const IniFile& table, int comNumber)
{
    if (comNumber < 1 || comNumber > 20)
        return QString();
    const QString path = table.readString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(comNumber), QString());
    return path.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(comNumber - 1) : path;
}

QString portsTablePath()
{
    const QString table = qEnvironmentVariable("CALDIMOREX_PORTS");
    return table.isEmpty() ? QDir::homePath() + QStringLiteral("/.config/caldimorex/ports.ini") : table;
}

QString unreadablePortsTable()
{
    const IniFile ini(portsTablePath());
    return ini.unreadable() ? ini.fileName() : QString();
}

bool probeSerialPort(int comNumber)
{
    const QString path = serialDevicePath(comNumber);
    if (path.isEmpty() || portHeldHere(path))
        return false;
    // Non-blocking, so a port waiting for its carrier does not hold up the probe. A port held in
    // exclusive mode refuses the opening, except to root.
    Descriptor port;
    port.fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port.fd < 0)
        return false;
    if (!::isatty(port.fd))
        return true;
    int exclusive = 0;
    if (::ioctl(port.fd, TIOCGEXCL, &exclusive) != 0)
        return false; // cannot tell whether someone holds it: not offered
    if (exclusive != 0)
        return false; // someone holds it; its exclusive mode is not ours to clear
    if (::ioctl(port.fd, TIOCEXCL) != 0)
        return false;
    // Only the mode this probe set is cleared again.
    ::ioctl(port.fd, TIOCNXCL);
    return true;
}

QString markPortHeld(const QString& devicePath)
{
    const QString key = canonicalPath(devicePath);
    const std::lock_guard lock(heldMutex);
    ++heldPorts[key];
    return key;
}

void releasePortHeld(const QString& key)
{
    const std::lock_guard lock(heldMutex);
    const auto it = heldPorts.find(key);
    if (it != heldPorts.end() && --it->second <= 0)
        heldPorts.erase(it);
}

bool portHeldHere(const QString& devicePath)
{
    const QString key = canonicalPath(devicePath);
    const std::lock_guard lock(heldMutex);
    return heldPorts.count(key) != 0;
}

} // namespace platform
