#include "Classtcpip.h"

#include "TcpSocketIo.h"
#include "classDLLSynchronizer.h"

#include <Cp1252.h>

#include <MonotonicClock.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QStringDecoder>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tcpsocketio;

TCPIP::TCPIP(int mode, int channelNumber, const QString& host, int port, int responseTimeoutMs)
    : ipv4Pattern_(LR"(\b(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.)"
                   LR"((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\b)",
                   std::regex::ECMAScript)
{
    try {
        mode_ = mode;
        port_ = quint16(port);
        const auto build = [&](unsigned n) -> Channel& {
            Channel& c = addChannel(n);
            c.supervision = std::make_unique<Supervision>(responseTimeoutMs, [this, n] { onWatchTimeout(n); });
            return c;
        };
        if (mode == 0) {
            const unsigned n = unsigned(channelNumber);
            if (n >= 1 && n <= kChannels) {
                Channel& c = build(n);
                if (isIPAddress(host)) {
                    c.remoteHost = usableAddress(host);
                } else {
                    c.lookupName = host;
                    startLookup(n, host);
                }
            }
        } else if (mode == 1) {
            for (unsigned n = 1; n <= 3; ++n) {
                Channel& c = build(n);
                c.reLookup = std::make_unique<QTimer>();
                c.reLookup->setSingleShot(true);
                c.reLookup->setInterval(kReLookupMs);
                QObject::connect(c.reLookup.get(), &QTimer::timeout, &home_, [this, n] { onResolveTimer(n); });
            }
        }
    } catch (...) {
        constructionFailure_.keep(std::current_exception());
    }
}

TCPIP::~TCPIP()
{
    for (auto& c : channels_) {
        if (!c)
            continue;
        if (c->lookupId >= 0)
            QHostInfo::abortHostLookup(c->lookupId);
        std::unique_lock lock(c->io);
        dropSocket(*c);
        // A sender still waiting (the owner ends its threads first) is woken by the dropped connection; it
        // leaves its wait and hands over its report, which dies with home_.
        while (c->senderBusy) {
            lock.unlock();
            QThread::yieldCurrentThread();
            lock.lock();
        }
    }
    for (auto& c : channels_)
        c.reset();
}

TCPIP::Channel* TCPIP::channel(unsigned n) const
{
    return n >= 1 && n <= kChannels ? channels_[n].get() : nullptr;
}

TCPIP::Channel& TCPIP::addChannel(unsigned n)
{
    auto c = std::make_unique<Channel>();
    c->lookupLimit = std::make_unique<QTimer>();
    c->lookupLimit->setSingleShot(true);
    c->lookupLimit->setInterval(kLookupLimitMs);
    QObject::connect(c->lookupLimit.get(), &QTimer::timeout, &home_, [this, n] { onLookupDone(n, QHostInfo()); });
    channels_[n] = std::move(c);
    return *channels_[n];
}

void TCPIP::initCallback(unsigned, unsigned, CCallback* callback)
{
    callback_ = callback;
}

bool TCPIP::openDevice(unsigned n)
{
    Channel* c = channel(n);
    if (!c)
        return false;
    if (mode_ == 1) {
        QString address;
        {
            const std::lock_guard lock(textMutex_);
            address = c->resolvedAddress;
            c->remoteHost = address.isEmpty() ? QStringLiteral("0.0.0.0") : address;
        }
        if (address.isEmpty())
            return true; // no host yet: nothing to connect to
    }
    c->connectWanted = true;
    {
        const std::lock_guard lock(c->io);
        dropSocket(*c);
    }
    connectChannel(n);
    return true;
}

void TCPIP::dropSocket(Channel& c)
{
    c.readNotifier.reset();
    c.writeNotifier.reset();
    if (c.fd >= 0) {
        if (c.senderBusy && c.fd == c.senderFd) {
            // The sending thread polls it: wake it, and let it close the socket when it lets go.
            ::shutdown(c.fd, SHUT_RDWR);
            c.closeOnRelease = true;
        } else {
            ::close(c.fd);
        }
    }
    c.fd = -1;
    c.state = LinkState::Down;
    c.senderReads = false;
}

void TCPIP::readOnHome(Channel& c)
{
    c.senderReads = false;
    if (c.readNotifier)
        c.readNotifier->setEnabled(true);
}

void TCPIP::connectChannel(unsigned n)
{
    Channel& c = *channel(n);
    QString host;
    {
        const std::lock_guard lock(textMutex_);
        host = c.remoteHost;
    }
    if (host.isEmpty()) {
        // The host's address is not known (yet): look it up again; the connection follows the lookup.
        if (mode_ == 0 && !c.lookupName.isEmpty()) {
            c.connectWanted = true;
            startLookup(n, c.lookupName);
        }
        return;
    }
    if (host == QLatin1String("0.0.0.0"))
        return;
    const QHostAddress address(host);
    if (address.isNull()) {
        // A host text that only contains an address: a name after all.
        if (mode_ == 0) {
            c.lookupName = host;
            {
                const std::lock_guard lock(textMutex_);
                c.remoteHost.clear();
            }
            c.connectWanted = true;
            startLookup(n, host);
        }
        return;
    }
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr* target = nullptr;
    socklen_t targetSize = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port_);
        v4.sin_addr.s_addr = htonl(address.toIPv4Address());
        target = reinterpret_cast<const sockaddr*>(&v4);
        targetSize = sizeof v4;
    } else {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port_);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6.sin6_addr, bytes.c, sizeof bytes.c);
        target = reinterpret_cast<const sockaddr*>(&v6);
        targetSize = sizeof v6;
    }
    const int fd = ::socket(target->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        onConnectionFault(n);
        return;
    }
    int result = 0;
    do {
        result = ::connect(fd, target, targetSize);
    } while (result < 0 && errno == EINTR);
    if (result < 0 && errno != EINPROGRESS) {
        ::close(fd);
        onConnectionFault(n);
        return;
    }
    {
        const std::lock_guard lock(c.io);
        dropSocket(c);
        c.fd = fd;
        ++c.generation;
        c.state = result == 0 ? LinkState::Up : LinkState::Connecting;
        c.framer.reset();
        enableArrivalStamps(fd);
        c.readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(c.readNotifier.get(), &QSocketNotifier::activated, &home_, [this, n] { onReadable(n); });
        c.writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        c.writeNotifier->setEnabled(result != 0);
        QObject::connect(c.writeNotifier.get(), &QSocketNotifier::activated, &home_, [this, n] { onWritable(n); });
    }
    if (result == 0)
        onConnected(n);
}

void TCPIP::closeDevice(unsigned n)
{
    Channel* c = channel(n);
    if (!c)
        return;
    c->connectWanted = false;
    {
        const std::lock_guard lock(c->io);
        dropSocket(*c);
        // A partial answer from before the close must not be glued to the next one.
        c->framer.reset();
        // Nothing of a request sent before the close is reported.
        c->reports.clear();
    }
    c->unsent.clear();
    c->supervision->reset();
    // A sending thread waiting for a delivery (one that reached into a nested event loop) goes on now, and its
    // request is dropped.
    c->gate.close();
}

void TCPIP::sendMessage(unsigned n, QString text)
{
    send(n, text, nullptr);
}

void TCPIP::sendRequest(unsigned n, QString text, int firstLookMs, QStringList* answers, qint64* elapsedMs,
                        RequestLife* life)
{
    const Pacing pacing{firstLookMs, answers, elapsedMs};
    send(n, text, QThread::currentThread() == home_.thread() ? nullptr : &pacing, life);
}

void TCPIP::send(unsigned n, const QString& text, const Pacing* pacing, RequestLife* life)
{
    Channel* c = channel(n);
    if (!c || text.isEmpty()) {
        if (life)
            life->dropped();
        return;
    }
    const bool onHome = QThread::currentThread() == home_.thread();
    quint64 ticket = 0;
    if (!c->gate.claim(*c->supervision, &ticket, !onHome, life))
        return;
    if (!onHome && transmitHere(n, *c, text, ticket, pacing, life))
        return;
    DLLSynchronizer::handOver(&home_, [this, n, text, ticket] { transmit(n, text, ticket); });
}

void TCPIP::transmit(unsigned n, const QString& text, quint64 ticket)
{
    Channel& c = *channel(n);
    if (!c.supervision->isCurrent(ticket))
        return; // closed while the request was on its way
    try {
        const QByteArray bytes = platform::toCp1252(text);
        bool hostKnown = true;
        if (mode_ == 1) {
            // A channel whose host has no address (none given, the factory-default name, a failed lookup)
            // talks to nobody, not even to the device it was connected to before.
            const std::lock_guard lock(textMutex_);
            hostKnown = !c.resolvedAddress.isEmpty();
        }
        LinkState state = LinkState::Down;
        {
            const std::lock_guard lock(c.io);
            state = c.state;
        }
        if (!hostKnown) {
            // Ends by its time-out.
        } else if (state == LinkState::Up) {
            write(c, bytes);
        } else {
            // Sent as soon as the connection stands, if the request is still waiting by then.
            c.unsent = bytes;
            c.unsentTicket = ticket;
            if (mode_ == 1) {
                const std::lock_guard lock(textMutex_);
                c.remoteHost = c.resolvedAddress;
            }
            if (state != LinkState::Connecting) {
                {
                    const std::lock_guard lock(c.io);
                    dropSocket(c);
                }
                connectChannel(n);
            }
        }
    } catch (...) {
        const std::lock_guard lock(c.io);
        dropSocket(c);
    }
    trace(n, kRequestTrace + text);
    c.supervision->arm();
}

void TCPIP::write(Channel& c, const QByteArray& bytes)
{
    bool written = false;
    {
        const std::lock_guard lock(c.io);
        if (c.fd < 0 || (c.senderBusy && c.fd == c.senderFd))
            return; // ends by its time-out
        written = sendAll(c.fd, bytes);
        if (written) {
            // The answer is read here again.
            readOnHome(c);
        } else {
            dropSocket(c);
        }
    }
    if (written)
        c.supervision->markSent();
}

void TCPIP::sendData(unsigned, QByteArray)
{
}

void TCPIP::onWritable(unsigned n)
{
    Channel& c = *channel(n);
    int error = 0;
    {
        const std::lock_guard lock(c.io);
        if (c.writeNotifier)
            c.writeNotifier->setEnabled(false);
        if (c.state != LinkState::Connecting)
            return;
        socklen_t size = sizeof error;
        if (::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
            error = errno;
        if (error == 0)
            c.state = LinkState::Up;
    }
    if (error == 0)
        onConnected(n);
    else
        onConnectionFault(n);
}

void TCPIP::onConnected(unsigned n)
{
    Channel& c = *channel(n);
    if (!c.unsent.isEmpty()) {
        const QByteArray bytes = std::exchange(c.unsent, QByteArray());
        if (c.supervision->isCurrent(c.unsentTicket))
            write(c, bytes);
    }
}

void TCPIP::onConnectionFault(unsigned n)
{
    Channel& c = *channel(n);
    {
        const std::lock_guard lock(c.io);
        dropSocket(c);
    }
    c.unsent.clear();
    // The channel hears of the fault as a time-out; the next request connects again.
    c.supervision->fault();
}

void TCPIP::onReadable(unsigned n)
{
    Channel& c = *channel(n);
    bool closed = false;
    QList<QByteArray> lines;
    {
        const std::lock_guard lock(c.io);
        if (c.senderReads || c.fd < 0) {
            // A sending thread reads this connection; what comes meanwhile waits for it.
            if (c.readNotifier)
                c.readNotifier->setEnabled(false);
            return;
        }
        const QByteArray bytes = readAvailable(c.fd, &closed);
        lines = c.framer.feed(bytes);
    }
    if (!lines.isEmpty()) {
        // What the sending thread read came before.
        deliverReports(n);
        const DeliveryGate::Delivery delivery(c.gate);
        deliverLines(n, lines, c.supervision->elapsedMs());
    }
    if (closed)
        onConnectionFault(n);
}

void TCPIP::deliverLines(unsigned n, const QList<QByteArray>& lines, qint64 elapsedMs, bool readHere)
{
    Channel& c = *channel(n);
    for (const QByteArray& line : lines) {
        try {
            const QString text = decodeAnswer(line);
            trace(n, kAnswerTrace + text);
            // The request this answers, if one is pending; a late answer ends none sent since.
            const std::optional<quint64> pending = readHere ? std::nullopt : c.supervision->pendingTicket();
            if (!callback_) {
            } else if (readHere) {
                callback_->receiveReadAnswer(n, text, elapsedMs);
            } else {
                callback_->receiveMessage(n, text, elapsedMs);
            }
            // The sending thread has marked its request done already; the channel may have the next one out.
            if (pending)
                c.supervision->answered(*pending);
        } catch (...) {
            // The request stays pending and ends by its time-out.
        }
    }
}

void TCPIP::onWatchTimeout(unsigned n)
{
    deliverReports(n);
    onTimeout(n);
}

void TCPIP::onTimeout(unsigned n)
{
    if (callback_)
        callback_->receiveTimeout(n);
}

void TCPIP::trace(unsigned n, const QString& text)
{
    try {
        if (callback_)
            callback_->receiveTrace(n, text);
    } catch (...) {
    }
}

bool TCPIP::isConnected(unsigned n) const
{
    const Channel* c = channel(n);
    if (!c)
        return false;
    const std::lock_guard lock(c->io);
    return c->state == LinkState::Up;
}

bool TCPIP::watching(unsigned n) const
{
    const Channel* c = channel(n);
    return c && c->supervision->watching();
}

bool TCPIP::senderWaits(unsigned n) const
{
    const Channel* c = channel(n);
    return c && c->gate.waiting() > 0;
}
