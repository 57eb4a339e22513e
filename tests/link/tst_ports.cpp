// Port probing next to running links: a probe never offers a port that is held, and never clears an
// exclusive mode it did not set.
#include "Classrs232.h"
#include "LinkTestSupport.h"

#include <Ports.h>

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int kCom = 7;

// The exclusive mode of the tty at path, or -1 when it cannot be read.
int exclusiveMode(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int mode = 0;
    const int rc = ::ioctl(fd, TIOCGEXCL, &mode);
    ::close(fd);
    return rc == 0 ? mode : -1;
}

int exclusiveModeOf(int fd)
{
    int mode = 0;
    return ::ioctl(fd, TIOCGEXCL, &mode) == 0 ? mode : -1;
}

} // namespace

class TestPorts : public QObject {
    Q_OBJECT

    PortsTable ports;
    std::unique_ptr<PtyPeer> peer;

private slots:
    void init()
    {
        peer = std::make_unique<PtyPeer>();
        QVERIFY(peer->isOpen());
        ports.map(kCom, peer->slavePath());
    }

    void cleanup()
    {
        peer.reset();
    }

    void freePortIsOfferedAndLeftShared()
    {
        QVERIFY(platform::probeSerialPort(kCom));
        QCOMPARE(exclusiveMode(peer->slavePath()), 0);
        QVERIFY(platform::probeSerialPort(kCom));
    }

    void missingPortIsNotOffered()
    {
        ports.map(kCom, QStringLiteral("/dev/caldimorex-no-such-port"));
        QVERIFY(!platform::probeSerialPort(kCom));
    }

    // Any holder in exclusive mode (here a serial port of the test itself): the port is not offered and,
    // even where the probe could open it (as root), the holder keeps its exclusive mode.
    void exclusiveHolderKeepsItsMode()
    {
        QSerialPort holder(peer->slavePath());
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        QCOMPARE(exclusiveModeOf(int(holder.handle())), 1);
        QVERIFY(!platform::probeSerialPort(kCom));
        QCOMPARE(exclusiveModeOf(int(holder.handle())), 1);
        QVERIFY(!platform::probeSerialPort(kCom));
        holder.close();
        QVERIFY(platform::probeSerialPort(kCom));
    }

    // A running link's port is not offered; once the link closes it, it is again.
    void linkHoldsItsPort()
    {
        RecordingCallback callback;
        {
            RS232 link(1, kCom, 9600, 8, 0, 1, 1000);
            link.initCallback(0, 0, &callback);
            QVERIFY(link.openDevice(0));
            QVERIFY(platform::portHeldHere(peer->slavePath()));
            QVERIFY(!platform::probeSerialPort(kCom));
            link.closeDevice(0);
            QVERIFY(!platform::portHeldHere(peer->slavePath()));
            QVERIFY(platform::probeSerialPort(kCom));
            QVERIFY(link.openDevice(0));
            QVERIFY(!platform::probeSerialPort(kCom));
        }
        // Destroyed while open: released as well.
        QVERIFY(!platform::portHeldHere(peer->slavePath()));
        QVERIFY(platform::probeSerialPort(kCom));
    }

    // The list of held ports by itself, for a holder that does not use exclusive mode, also under
    // another name of the same device.
    void heldListMatchesTheDeviceByAnyName()
    {
        QTemporaryDir dir;
        const QString alias = dir.filePath(QStringLiteral("by-id-port"));
        QVERIFY(QFile::link(peer->slavePath(), alias));
        const QString key = platform::markPortHeld(alias);
        QVERIFY(platform::portHeldHere(peer->slavePath()));
        QVERIFY(!platform::probeSerialPort(kCom));
        const QString second = platform::markPortHeld(peer->slavePath());
        platform::releasePortHeld(key);
        QVERIFY(!platform::probeSerialPort(kCom));  // still held by the second holder
        platform::releasePortHeld(second);
        QVERIFY(!platform::portHeldHere(alias));
        QVERIFY(platform::probeSerialPort(kCom));
        platform::releasePortHeld(second);  // a second release changes nothing
        QVERIFY(platform::probeSerialPort(kCom));
    }
};

QTEST_GUILESS_MAIN(TestPorts)
#include "tst_ports.moc"
