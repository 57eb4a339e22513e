/*
 * Starts a simulated device as a child process, opens the matching link to it and records what an
 * identification does over that link. A rig takes the place to connect to from the device's first
 * output line and is ready only if that line came. A probe sits between identification and link:
 * it notes each request and passes it on, and it puts answers into the identification's mailbox. A
 * mutex guards the noted requests, because they leave on the identification's thread while the
 * test reads the list.
 */
#include "IdentificationRig.h"

#include "LinkTestSupport.h"

#include <Classfernolith.h>
#include <Classidentificationwindow.h>
#include <Classrs232.h>
#include <Classrs485.h>
#include <Classtcpip.h>
#include <Cp1252.h>
#include <UiThread.h>

#include <QElapsedTimer>

namespace {

constexpr int generousMs = 10000;
constexpr int comNumber = 7;

} // namespace

Simulator::Simulator(const QStringList& arguments)
{
    process.setProgram(QStringLiteral(CALDI_BIN_DIR "/devicesim"));
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
}

Simulator::~Simulator()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.write("quit\n");
    if (!process.waitForFinished(generousMs)) {
        process.kill();
        process.waitForFinished(generousMs);
    }
}

QString Simulator::readLine()
{
    // Waits in slices of 100 ms for a whole line. If the limit passes first, the result is
    // whatever readLine() still gives, empty when nothing came; the rig takes an empty first line
    // as a failed start.
    QElapsedTimer waited;
    waited.start();
    while (!process.canReadLine() && waited.elapsed() < generousMs)
        process.waitForReadyRead(100);
    return QString::fromUtf8(process.readLine()).trimmed();
}

QString Simulator::command(const QString& line)
{
    process.write(line.toUtf8() + '\n');
    return readLine();
}

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    return platform::waitWhileServing(done, limitMs);
}

Probe::Probe(Interface* l, unsigned c, int type) : link(l), channel(c), interfaceType(type) {}

std::unique_ptr<Identification> Probe::makeIdentification(int address, QWidget* owner)
{
    auto made = std::make_unique<Identification>(true);
    // Only a borrowed pointer: the caller owns the object, and must clear this before destroying
    // it if answers can still arrive.
    identification = made.get();
    made->setViews(TIdentificationWindow::viewsFor(owner));
    made->setAddress(address);
    made->setInterfaceType(interfaceType);
    made->setCommandInterpreter(std::make_shared<CommandInterpreter>());
    made->setRecordedSignals(QString());
    made->setCallbacks(
        [this](const QString& frame) {
            {
                // The lock covers the note alone and is released before the hook and the link run,
                // so a hook may itself call requests(). A frame of 15 characters holds 15 - 10 = 5
                // of data: "Z" and "U0003" give "ZU0003".
                const std::lock_guard lock(mutex);
                // "[M01" letter, two length digits, data, two checksum digits, CR.
                sent << frame.mid(4, 1) + frame.mid(7, frame.size() - 10);
            }
            if (beforeSend)
                beforeSend(frame);
            link->sendMessage(channel, frame);
        },
        [this](bool ok, std::vector<QString>* codes) {
            ++reports;
            reportedOk = ok;
            reportedGroups = codes ? *codes : std::vector<QString>();
            reportedSelection = identification->getSelectedVariables();
            reportedVerifiedCount = identification->getVerifiedCount();
            reportedState = identification->readsDeviceState();
        },
        [this](const QString& frame) { remembered = frame; });
    return made;
}

void Probe::receiveMessage(unsigned, QString answer, qint64)
{
    if (!identification)
        return;
    // The channel's repair on serial links: the link's text is one character per byte.
    if (interfaceType == 2)
        identification->putAnswer(answer);
    else
        identification->putAnswer(QString::fromUtf8(platform::toCp1252(answer)), answer);
}

QStringList Probe::requests() const
{
    const std::lock_guard lock(mutex);
    return sent;
}

int Probe::requestCount() const
{
    const std::lock_guard lock(mutex);
    return int(sent.size());
}

Rig::Rig(Kind k, const QStringList& extra, const QString& busAddresses) : kind(k)
{
    QStringList arguments;
    if (kind == Tcp)
        arguments << QStringLiteral("--tcp") << QStringLiteral("0");
    else
        arguments << QStringLiteral("--pty");
    if (kind == Bus)
        arguments << QStringLiteral("--rs485") << busAddresses;
    simulator = std::make_unique<Simulator>(arguments + extra);
    const QString endpoint = simulator->readLine();
    if (endpoint.isEmpty())
        return;
    if (kind == Tcp) {
        // The port is the text after the last colon of the line the device printed.
        const int port = endpoint.section(QLatin1Char(':'), -1).toInt();
        link = std::make_unique<TCPIP>(0, 1, QStringLiteral("127.0.0.1"), port, 1000);
    } else {
        ports = std::make_unique<PortsTable>();
        ports->map(comNumber, endpoint);
        if (kind == Pty)
            link = std::make_unique<RS232>(1, comNumber, 19200, 8, 0, 1, kSerialResponseTimeoutMs);
        else
            link = std::make_unique<RS485>(1, comNumber, 19200, 8, 0, 1, kSerialResponseTimeoutMs);
    }
    ready = true;
}

Rig::~Rig()
{
    // The link goes first, so that it is closed while the device at its other end still runs.
    link.reset();
    simulator.reset();
}

bool Rig::open(Probe& probe, int address)
{
    const unsigned channel = channelFor(address);
    link->initCallback(channel, unsigned(address), &probe);
    if (!link->openDevice(channel))
        return false;
    // For TCP/IP a successful openDevice() is not yet a connection: the link is asked until it
    // reports one, with events served meanwhile.
    if (kind == Tcp)
        return waitUntil([&] { return static_cast<TCPIP*>(link.get())->isConnected(channel); }, generousMs);
    return true;
}
