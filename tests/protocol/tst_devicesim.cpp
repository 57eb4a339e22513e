// The devicesim program over its real links: TCP on 127.0.0.1 and pseudo-terminals, with
// request frames written out by hand and answers judged by the program's own decoders.

#include "Classcommandinterpreter.h"

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int generousMs = 10000;

const QString simulatorPath = QStringLiteral(CALDI_BIN_DIR "/devicesim");

// A devicesim process that ends with the test.
class Simulator {
public:
    explicit Simulator(const QStringList& arguments)
    {
        process.setProgram(simulatorPath);
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
    }
    ~Simulator()
    {
        if (process.state() != QProcess::NotRunning) {
            process.write("quit\n");
            if (!process.waitForFinished(generousMs)) {
                process.kill();
                process.waitForFinished(generousMs);
            }
        }
    }

    // Ends the simulator; true when it ended cleanly (sanitizer builds report faults here).
    bool finish()
    {
        process.write("quit\n");
        if (!process.waitForFinished(generousMs))
            return false;
        const bool clean = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (!clean)
            qWarning("devicesim: %s", process.readAllStandardError().constData());
        return clean;
    }

    QString readLine()
    {
        QElapsedTimer waited;
        waited.start();
        while (!process.canReadLine() && waited.elapsed() < generousMs)
            process.waitForReadyRead(100);
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    // Sends a control command and waits for its reply line.
    QString control(const QByteArray& command)
    {
        process.write(command + '\n');
        return readLine();
    }

    QProcess process;
};

// Reads one answer up to its CR from a socket.
QByteArray readAnswer(QTcpSocket& socket)
{
    QByteArray answer;
    QElapsedTimer waited;
    waited.start();
    while (!answer.contains('\r') && waited.elapsed() < generousMs) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(200))
            continue;
        answer += socket.read(1);
    }
    return answer;
}

// A pseudo-terminal opened as a serial port would be: raw, no controlling terminal.
class PtyPort {
public:
    explicit PtyPort(const QString& path)
    {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (fd >= 0) {
            termios settings{};
            tcgetattr(fd, &settings);
            cfmakeraw(&settings);
            tcsetattr(fd, TCSANOW, &settings);
        }
    }
    ~PtyPort()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool isOpen() const { return fd >= 0; }

    bool send(const QByteArray& bytes) { return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size(); }

    QByteArray readAnswer()
    {
        QByteArray answer;
        QElapsedTimer waited;
        waited.start();
        while (!answer.contains('\r') && waited.elapsed() < generousMs) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 200) <= 0)
                continue;
            char byte = 0;
            const ssize_t count = ::read(fd, &byte, 1);
            if (count == 1)
                answer += byte;
            else if (count == 0 || (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                break;  // hung up: the other side is gone
            // Any other failed read is passing (the answer may still come): wait on, within the budget.
        }
        return answer;
    }

private:
    int fd = -1;
};

} // namespace

class TestDeviceSim : public QObject {
    Q_OBJECT

private slots:
    void tcpExchange();
    void tcpFaultsAtRunTime();
    void tcpDropsConnection();
    void ptyExchange();
    void ptyDropsPort();
    void ptyBusAddresses();
    void lateAnswer();
    void busyDevice();
    void inOrderDevice();
    void missedRequest();
    void oneShotClientGetsItsAnswer();
    void startOptionsRefused_data();
    void startOptionsRefused();
};

void TestDeviceSim::tcpExchange()
{
    Simulator sim({QStringLiteral("--tcp"), QStringLiteral("0")});
    const QString endpoint = sim.readLine();
    QVERIFY2(endpoint.startsWith(QLatin1String("127.0.0.1:")), qPrintable(endpoint));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(endpoint.section(QLatin1Char(':'), 1).toUInt()));
    QVERIFY(socket.waitForConnected(generousMs));

    socket.write("[M01V07C6\r");
    const QString name = QString::fromLatin1(readAnswer(socket));
    QVERIFY2(CommandInterpreter::checkFrame(name), qPrintable(name));
    const VAnswer v = CommandInterpreter::parseAnswerV(name);
    QCOMPARE(v.address, 1);
    QVERIFY(v.deviceName && !v.deviceName->isEmpty());

    socket.write("[M01L0F********1B\r");
    CommandInterpreter interpreter;
    DataAnswer limits;
    const QString limitsText = QString::fromLatin1(readAnswer(socket));
    QVERIFY(CommandInterpreter::checkFrame(limitsText));
    interpreter.parseAnswer(limitsText, limits);
    QCOMPARE(limits.code, QStringLiteral("L"));
    QCOMPARE(limits.values.size(), std::size_t(2));

    socket.write("[M01G0DC*07D00C\r");  // circulation, setpoint 20.00
    const GAnswer g = CommandInterpreter::parseAnswerG(QString::fromLatin1(readAnswer(socket)));
    QCOMPARE(g.controlState, QStringLiteral("C"));
    QCOMPARE(g.values.size(), std::size_t(3));
    QCOMPARE(*g.values[0], 20.0);
    QVERIFY(sim.control("state").contains(QLatin1String("mode=C setpoint=20.00")));
    QVERIFY(sim.finish());
}

void TestDeviceSim::tcpFaultsAtRunTime()
{
    Simulator sim({QStringLiteral("--tcp"), QStringLiteral("0")});
    const QString endpoint = sim.readLine();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(endpoint.section(QLatin1Char(':'), 1).toUInt()));
    QVERIFY(socket.waitForConnected(generousMs));

    QCOMPARE(sim.control("fault badchecksum"), QStringLiteral("ok fault badchecksum"));
    socket.write("[M01F07B6\r");
    QVERIFY(!CommandInterpreter::checkFrame(QString::fromLatin1(readAnswer(socket))));

    QCOMPARE(sim.control("fault garbage"), QStringLiteral("ok fault garbage"));
    socket.write("[M01F07B6\r");
    const QString garbage = QString::fromLatin1(readAnswer(socket));
    QVERIFY(garbage.startsWith(QLatin1String("[S01")));
    QVERIFY(!CommandInterpreter::checkFrame(garbage));

    QCOMPARE(sim.control("fault error"), QStringLiteral("ok fault error"));
    socket.write("[M01Y07C9\r");
    CommandInterpreter interpreter;
    interpreter.buildCommandX(1, {945});
    DataAnswer error;
    interpreter.parseAnswer(QString::fromLatin1(readAnswer(socket)), error);
    QCOMPARE(error.status, 2);

    // Silence for 'V' only: the requests are handled in order, so the first answer is the one to 'F'.
    QCOMPARE(sim.control("fault silent V"), QStringLiteral("ok fault silent"));
    socket.write("[M01V07C6\r[M01F07B6\r");
    const QByteArray next = readAnswer(socket);
    QVERIFY2(next.startsWith("[S01F0F0012D687"), next.constData());
    QVERIFY(sim.finish());
}

void TestDeviceSim::tcpDropsConnection()
{
    Simulator sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--fault"), QStringLiteral("drop"),
                   QStringLiteral("--fault-letters"), QStringLiteral("Y")});
    const QString endpoint = sim.readLine();
    const quint16 port = quint16(endpoint.section(QLatin1Char(':'), 1).toUInt());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(generousMs));
    socket.write("[M01F07B6\r");
    QVERIFY(readAnswer(socket).startsWith("[S01F"));
    socket.write("[M01Y07C9\r");
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(generousMs));

    // The device is still there for a new connection.
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(again.waitForConnected(generousMs));
    again.write("[M01F07B6\r");
    QVERIFY(readAnswer(again).startsWith("[S01F"));
    QVERIFY(sim.finish());
}

void TestDeviceSim::ptyExchange()
{
    Simulator sim({QStringLiteral("--pty")});
    const QString path = sim.readLine();
    QVERIFY2(path.startsWith(QLatin1String("/dev/")), qPrintable(path));
    PtyPort port(path);
    QVERIFY(port.isOpen());

    QVERIFY(port.send("[M01F07B6\r"));
    const QString serial = QString::fromLatin1(port.readAnswer());
    QVERIFY2(CommandInterpreter::checkFrame(serial), qPrintable(serial));
    CommandInterpreter interpreter;
    DataAnswer answer;
    interpreter.parseAnswer(serial, answer);
    QCOMPARE(answer.values.size(), std::size_t(1));
    QCOMPARE(*answer.values[0], 1234567.0);

    // The listing's degree sign travels as UTF-8.
    QVERIFY(port.send("[M01Z0CU0002ED\r"));
    ZAnswer z;
    CommandInterpreter::parseAnswerZ(QString::fromUtf8(port.readAnswer()), z);
    QCOMPARE(z.variable, 2);
    QVERIFY(z.variableDescription);
    QCOMPARE(z.variableDescription->unit, QString(QChar(0x00B0)) + QLatin1Char('C'));
    QCOMPARE(z.variableDescription->format, 0);
    QVERIFY(sim.finish());
}

void TestDeviceSim::ptyDropsPort()
{
    Simulator sim({QStringLiteral("--pty"), QStringLiteral("--fault"), QStringLiteral("drop"), QStringLiteral("--fault-letters"),
                   QStringLiteral("Y")});
    PtyPort port(sim.readLine());
    QVERIFY(port.isOpen());
    QVERIFY(port.send("[M01Y07C9\r"));
    // The port vanishes and a new one is announced.
    const QString announced = sim.readLine();
    QVERIFY2(announced.startsWith(QLatin1String("pty /dev/")), qPrintable(announced));
    QVERIFY(port.readAnswer().isEmpty());
    PtyPort next(announced.mid(4));
    QVERIFY(next.isOpen());
    QVERIFY(next.send("[M01F07B6\r"));
    QVERIFY(next.readAnswer().startsWith("[S01F"));
    QVERIFY(sim.finish());
}

void TestDeviceSim::ptyBusAddresses()
{
    Simulator sim({QStringLiteral("--pty"), QStringLiteral("--rs485"), QStringLiteral("1,2,5")});
    PtyPort port(sim.readLine());
    QVERIFY(port.isOpen());
    QVERIFY(port.send("[M02F07B7\r"));
    QVERIFY(port.readAnswer().startsWith("[S02F"));
    // Nobody answers address 3; the next answer on the line is the one of address 5.
    QVERIFY(port.send("[M03F07B8\r"));
    QVERIFY(port.send("[M05F07BA\r"));
    QVERIFY(port.readAnswer().startsWith("[S05F"));
    QCOMPARE(sim.control("@5 fault silent"), QStringLiteral("ok fault silent"));
    QVERIFY(port.send("[M05F07BA\r"));
    QVERIFY(port.send("[M01F07B6\r"));
    QVERIFY(port.readAnswer().startsWith("[S01F"));
    QVERIFY(sim.finish());
}

void TestDeviceSim::lateAnswer()
{
    Simulator sim({QStringLiteral("--pty"), QStringLiteral("--fault"), QStringLiteral("late"), QStringLiteral("--fault-letters"),
                   QStringLiteral("V"), QStringLiteral("--late-ms"), QStringLiteral("2000")});
    PtyPort port(sim.readLine());
    QVERIFY(port.isOpen());
    // One write: the name's delay cannot run out before the device has the second request, however
    // long the test is kept from sending it.
    QVERIFY(port.send("[M01V07C6\r[M01F07B6\r"));
    // The late name comes after the serial number that was asked for later.
    QVERIFY(port.readAnswer().startsWith("[S01F"));
    QVERIFY(port.readAnswer().startsWith("[S01V"));
    QVERIFY(sim.finish());
}

// A busy device works on one request at a time: one that comes meanwhile is never answered.
void TestDeviceSim::busyDevice()
{
    Simulator sim({QStringLiteral("--pty"), QStringLiteral("--fault"), QStringLiteral("busy"), QStringLiteral("--late-ms"),
                   QStringLiteral("300")});
    PtyPort port(sim.readLine());
    QVERIFY(port.isOpen());
    // One write: the serial number's request comes while the device works on the name.
    QVERIFY(port.send("[M01V07C6\r[M01F07B6\r"));
    QVERIFY(port.readAnswer().startsWith("[S01V"));
    // Once it has answered it takes the next request: the name again, not the serial number it never took.
    QVERIFY(port.send("[M01V07C6\r"));
    QVERIFY(port.readAnswer().startsWith("[S01V"));
    QCOMPARE(sim.control("fault busy"), QStringLiteral("ok fault busy"));
    QVERIFY(sim.finish());
}

// A unit that serves one request at a time answers two sent together in order, the second a full
// request time after the first, and counts the second as one that came while it worked.
void TestDeviceSim::inOrderDevice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logPath = dir.filePath(QStringLiteral("device.log"));
    Simulator sim({QStringLiteral("--pty"), QStringLiteral("--fault"), QStringLiteral("inorder"), QStringLiteral("--late-ms"),
                   QStringLiteral("300"), QStringLiteral("--log"), logPath});
    PtyPort port(sim.readLine());
    QVERIFY(port.isOpen());
    QVERIFY(port.send("[M01V07C6\r[M01F07B6\r"));
    QVERIFY(port.readAnswer().startsWith("[S01V"));
    QVERIFY(port.readAnswer().startsWith("[S01F"));
    QCOMPARE(sim.control("overlaps"), QStringLiteral("ok overlaps 1"));
    QVERIFY(sim.control("state").endsWith(QLatin1String(" fault=inorder overlaps=1")));

    // Each answer's line is written before the answer, so both are in the log now.
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QStringList lines;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (!line.isEmpty())
            lines << QString::fromLatin1(line);
    }
    QCOMPARE(lines.size(), 4);
    const QStringList kinds{QStringLiteral("R [M01V"), QStringLiteral("R [M01F"), QStringLiteral("A [S01V"),
                            QStringLiteral("A [S01F")};
    std::vector<qint64> times;
    for (int i = 0; i < 4; ++i) {
        const QString kindAndFrame = lines[i].section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ')
            + lines[i].section(QLatin1Char(' '), 2);
        QVERIFY2(kindAndFrame.startsWith(kinds[i]), qPrintable(lines[i]));
        bool ok = false;
        times.push_back(lines[i].section(QLatin1Char(' '), 1, 1).toLongLong(&ok));
        QVERIFY(ok);
    }
    // The log's milliseconds and the device's own are cut from different clocks: one apart at most.
    QVERIFY2(times[2] - times[0] >= 299, qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(times[3] - times[0] >= 599, qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(sim.finish());
}

// The lost request is never answered and takes none of the device's time: the next one's answer is the
// first on the line.
void TestDeviceSim::missedRequest()
{
    Simulator sim({QStringLiteral("--pty"), QStringLiteral("--fault"), QStringLiteral("inorder"), QStringLiteral("--late-ms"),
                   QStringLiteral("300"), QStringLiteral("--miss"), QStringLiteral("1")});
    PtyPort port(sim.readLine());
    QVERIFY(port.isOpen());
    QVERIFY(port.send("[M01V07C6\r[M01F07B6\r"));
    QVERIFY(port.readAnswer().startsWith("[S01F"));
    QCOMPARE(sim.control("overlaps"), QStringLiteral("ok overlaps 0"));
    QCOMPARE(sim.control("miss 1"), QStringLiteral("ok miss 1"));
    QVERIFY(port.send("[M01V07C6\r[M01F07B6\r"));
    QVERIFY(port.readAnswer().startsWith("[S01F"));
    QVERIFY(sim.finish());
}

// A client that sends one request and closes its side at once (as a one-line socat does) still gets
// the answer before the connection goes.
void TestDeviceSim::oneShotClientGetsItsAnswer()
{
    Simulator sim({QStringLiteral("--tcp"), QStringLiteral("0")});
    const QString endpoint = sim.readLine();
    QVERIFY2(endpoint.startsWith(QLatin1String("127.0.0.1:")), qPrintable(endpoint));
    for (int round = 0; round < 3; ++round) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(endpoint.section(QLatin1Char(':'), 1).toUInt()));
        QVERIFY(socket.waitForConnected(generousMs));
        const int fd = int(socket.socketDescriptor());
        const QByteArray request("[M01V07C6\r");
        QCOMPARE(::write(fd, request.constData(), size_t(request.size())), ssize_t(request.size()));
        QCOMPARE(::shutdown(fd, SHUT_WR), 0);
        QByteArray answer;
        QElapsedTimer waited;
        waited.start();
        while (!answer.contains('\r') && waited.elapsed() < generousMs) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 200) <= 0)
                continue;
            char buffer[512];
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0)
                break;  // closed by the simulator
            answer.append(buffer, count);
        }
        QVERIFY2(CommandInterpreter::checkFrame(QString::fromLatin1(answer)), answer.constData());
        QVERIFY(CommandInterpreter::parseAnswerV(QString::fromLatin1(answer)).deviceName);
    }
    QVERIFY(sim.finish());
}

void TestDeviceSim::startOptionsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("setpoint not a number") << QStringList{"--tcp", "0", "--setpoint", "abc"}
                                           << "--setpoint takes a number in degrees C";
    QTest::newRow("setpoint not finite") << QStringList{"--tcp", "0", "--setpoint", "inf"}
                                         << "--setpoint takes a number in degrees C";
    QTest::newRow("setpoint beyond the limits") << QStringList{"--tcp", "0", "--setpoint", "1000"}
                                                << "--setpoint out of the device's limits";
    QTest::newRow("late not a number") << QStringList{"--tcp", "0", "--late-ms", "soon"}
                                       << "--late-ms takes 0 to 60000";
    QTest::newRow("miss request 0") << QStringList{"--tcp", "0", "--miss", "0"} << "--miss takes a request number from 1";
    QTest::newRow("miss not a number") << QStringList{"--tcp", "0", "--miss", "third"}
                                       << "--miss takes a request number from 1";
}

void TestDeviceSim::startOptionsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess process;
    process.start(simulatorPath, arguments);
    QVERIFY(process.waitForFinished(generousMs));
    QCOMPARE(process.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    QCOMPARE(error, QStringLiteral("devicesim: ") + message);
}

QTEST_GUILESS_MAIN(TestDeviceSim)
#include "tst_devicesim.moc"
