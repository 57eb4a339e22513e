/*
 * Connects the simulated devices to their clients over a local TCP port or a pseudo-terminal, and
 * takes control lines from standard input. Received bytes pass through a framer that yields whole
 * requests, the shared device bus makes a reply, and an answer queue holds it until it is due.
 * Each TCP client has its own framer and queue, while the pseudo-terminal has one pair that is
 * replaced whenever it is reopened. Everything runs on notifications and timers, so a Qt event
 * loop must be running.
 */
#include "SimLinks.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace devicesim {

namespace {

// Flushed after each line, because standard output is block buffered when it goes to a pipe and a
// program waiting for the line would not see it.
void printLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// Clock and sender are passed in, so the same queue serves both kinds of link. The precise timer
// is chosen because Qt's default one may be off by some five percent.
AnswerQueue::AnswerQueue(std::function<qint64()> clock, std::function<void(const QByteArray&)> sender)
    : now(std::move(clock)), send(std::move(sender))
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] { sendDue(); });
}

// A reply already due is sent before this returns. When maxWaiting replies are queued, a further
// one is dropped, but those that are due still go out.
void AnswerQueue::add(qint64 dueMs, const QByteArray& bytes)
{
    if (waiting.size() < maxWaiting)
        waiting.emplace(dueMs, bytes);  // after those of the same time
    sendDue();
}

void AnswerQueue::sendDue()
{
    const qint64 at = now();
    while (!waiting.empty() && waiting.begin()->first <= at) {
        // The entry is taken out of the queue before sending, so the sender never runs while its
        // own entry is still waiting.
        const QByteArray bytes = std::move(waiting.begin()->second);
        waiting.erase(waiting.begin());
        send(bytes);
    }
    if (!waiting.empty())
        timer.start(int(waiting.begin()->first - at));  // no longer than the reply's own delay
}

SimLinks::SimLinks(DeviceBus& devices, QObject* parent)
    : QObject(parent), bus(devices)
{
    clock.start();
}

SimLinks::~SimLinks()
{
    closePty();
    if (logFd >= 0)
        ::close(logFd);
}

// Appends to an existing log, and creates a new one readable by its owner only. On failure the
// descriptor stays negative and log() does nothing.
bool SimLinks::logTo(const QString& path)
{
    logFd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return logFd >= 0;
}

void SimLinks::log(char kind, const QByteArray& frame)
{
    if (logFd < 0)
        return;
    // Uses the system's monotonic clock instead of now(), so times can be compared with those of
    // other processes on the same machine. 12 s and 345678901 ns give 12345.
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    const qint64 ms = qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    QByteArray line = kind + QByteArray(" ") + QByteArray::number(ms) + ' ' + frame.trimmed() + '\n';
    // One write per line: a reader never sees half of one.
    const ssize_t written = ::write(logFd, line.constData(), size_t(line.size()));
    Q_UNUSED(written);
}

// Listens on the local host only. With port 0 the system picks a free one, which is why the
// endpoint is built from serverPort() and not from the argument.
bool SimLinks::listenTcp(quint16 port, QString& endpoint)
{
    server = new QTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, port))
        return false;
    connect(server, &QTcpServer::newConnection, this, &SimLinks::acceptTcp);
    endpoint = QStringLiteral("127.0.0.1:%1").arg(server->serverPort());
    return true;
}

void SimLinks::acceptTcp()
{
    // One signal can stand for several waiting connections, so all of them are taken.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        tcpPeers[socket] = TcpPeer{RequestFramer{}, std::make_unique<AnswerQueue>(
                                                        [this] { return now(); },
                                                        [this, socket](const QByteArray& bytes) { writeTcp(socket, bytes); })};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readTcp(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The entry goes when the socket is destroyed, not when it disconnects. abort() signals
        // the disconnect at once, while readTcp or dropConnections may still be using the entry;
        // deleteLater puts the removal off until they have returned.
        connect(socket, &QObject::destroyed, this, [this, socket] { tcpPeers.erase(socket); });
    }
}

void SimLinks::readTcp(QTcpSocket* socket)
{
    const auto peer = tcpPeers.find(socket);
    if (peer == tcpPeers.end())
        return;
    for (const QByteArray& request : peer->second.framer.feed(socket->readAll())) {
        log('R', request);
        const qint64 at = now();
        const Reply reply = bus.handleRequest(request, at);
        if (reply.drop) {
            // Requests left in the same batch are discarded with the connection.
            socket->abort();
            return;
        }
        // One due now is handed to the system at once: a client that sends one request and closes its side
        // right away still gets its answer before the connection goes.
        if (!reply.bytes.isEmpty())
            peer->second.answers->add(at + std::max(reply.delayMs, 0), reply.bytes);
    }
}

void SimLinks::writeTcp(QTcpSocket* socket, const QByteArray& bytes)
{
    // A delayed reply can fall due after the client has gone; it is then neither logged nor sent.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    log('A', bytes);
    socket->write(bytes);
    socket->flush();
}

// Opens a new pseudo-terminal in place of any current one and returns the path clients should
// open. Each failing step closes what was opened so far.
bool SimLinks::openPty(QString& devicePath)
{
    closePty();
    ptyMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (ptyMaster < 0 || grantpt(ptyMaster) != 0 || unlockpt(ptyMaster) != 0) {
        closePty();
        return false;
    }
    const char* name = ptsname(ptyMaster);
    if (!name) {
        closePty();
        return false;
    }
    devicePath = QString::fromLocal8Bit(name);
    // This side is kept open here as well, so the raw settings last and the master does not see a
    // hang-up each time a client closes the port.
    ptySlave = ::open(name, O_RDWR | O_NOCTTY);
    if (ptySlave < 0) {
        closePty();
        return false;
    }
    // A serial line carries bytes as they are: no echo, no CR/LF translation.
    termios settings{};
    if (tcgetattr(ptySlave, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(ptySlave, TCSANOW, &settings);
    }
    // readPty reads until nothing is left, which would block for good on a blocking descriptor.
    fcntl(ptyMaster, F_SETFL, fcntl(ptyMaster, F_GETFL) | O_NONBLOCK);
    // Starts with an empty framer, so half a request from the old port is not joined to the first
    // bytes from the new one.
    ptyFramer = RequestFramer{};
    ptyAnswers = std::make_unique<AnswerQueue>([this] { return now(); }, [this](const QByteArray& bytes) { writePty(bytes); });
    ptyNotifier = new QSocketNotifier(ptyMaster, QSocketNotifier::Read, this);
    connect(ptyNotifier, &QSocketNotifier::activated, this, &SimLinks::readPty);
    return true;
}

void SimLinks::closePty()
{
    // The notifier has to go before its descriptor is closed. The resets to null and -1 make it
    // harmless to call this again.
    delete ptyNotifier;
    ptyNotifier = nullptr;
    // Answers to the old port's requests never reach a new one.
    ptyAnswers.reset();
    if (ptySlave >= 0)
        ::close(ptySlave);
    if (ptyMaster >= 0)
        ::close(ptyMaster);
    ptySlave = ptyMaster = -1;
}

void SimLinks::readPty()
{
    char buffer[1024];
    QByteArray received;
    for (;;) {
        const ssize_t count = ::read(ptyMaster, buffer, sizeof buffer);
        if (count > 0) {
            received.append(buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break;
    }
    for (const QByteArray& request : ptyFramer.feed(received)) {
        log('R', request);
        const qint64 at = now();
        const Reply reply = bus.handleRequest(request, at);
        if (reply.drop) {
            // Not from inside the notifier's own signal: dropping replaces the notifier.
            QTimer::singleShot(0, this, &SimLinks::dropConnections);
            return;
        }
        if (!reply.bytes.isEmpty())
            ptyAnswers->add(at + std::max(reply.delayMs, 0), reply.bytes);
    }
}

void SimLinks::writePty(const QByteArray& bytes)
{
    if (ptyMaster < 0)
        return;
    // Logged before writing, so the log also shows answers that nobody picked up.
    log('A', bytes);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(ptyMaster, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;  // nobody reads the line: the answer is lost, as on a real wire
        written += count;
    }
}

// Cuts off all clients at once. The TCP server keeps listening on the same port, so its clients
// can reconnect, while pseudo-terminal clients must open the newly printed path.
void SimLinks::dropConnections()
{
    if (server) {
        for (auto& [socket, peer] : tcpPeers)
            socket->abort();
    }
    if (ptyMaster >= 0) {
        // The port vanishes; a new one takes its place and is announced like the first.
        QString path;
        if (openPty(path))
            printLine(QStringLiteral("pty ") + path);
        else
            printLine(QStringLiteral("error cannot open a new pseudo-terminal"));
    }
}

void SimLinks::watchStdin()
{
    // stdin may be the user's terminal: leave its flags alone and read once per notification.
    stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(stdinNotifier, &QSocketNotifier::activated, this, &SimLinks::readStdin);
}

// One read can bring several lines or only part of one. Whole lines are run in order and the rest
// waits in stdinPending for the next notification.
void SimLinks::readStdin()
{
    char buffer[1024];
    ssize_t count;
    do {
        count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    if (count > 0)
        stdinPending.append(buffer, count);
    else
        stdinNotifier->setEnabled(false);  // end of input: keep serving the links
    qsizetype end;
    while ((end = stdinPending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(stdinPending.left(end)).trimmed();
        stdinPending.remove(0, end + 1);
        if (!line.isEmpty())
            runControl(line);
    }
    // Only an unfinished line is left here; one longer than 4096 bytes is thrown away to keep the
    // buffer bounded.
    if (stdinPending.size() > 4096)
        stdinPending.clear();
}

// quit and drop concern the links and are handled here, matched exactly and in lower case. Any
// other line goes to the device bus, and its reply is printed.
void SimLinks::runControl(const QString& line)
{
    if (line == QLatin1String("quit")) {
        printLine(QStringLiteral("ok quit"));
        QCoreApplication::quit();
        return;
    }
    if (line == QLatin1String("drop")) {
        // Announce first: a new pseudo-terminal prints its path after this line.
        printLine(QStringLiteral("ok drop"));
        dropConnections();
        return;
    }
    printLine(bus.control(line, now()));
}

} // namespace devicesim
