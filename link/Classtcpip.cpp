#include "Classtcpip.h"

#include "classDLLSynchronizer.h"

#include <Cp1252.h>

#include <QHostInfo>
#include <QStringDecoder>

namespace {

const QString kRequestTrace = QStringLiteral("Anfrage >>> ");
const QString kAnswerTrace = QStringLiteral("Antwort <<< ");

// Faults of the connection itself; they end the pending request by a time-out report.
bool isConnectionFault(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::TemporaryError:
    case QAbstractSocket::OperationError:
    case QAbstractSocket::UnfinishedSocketOperationError:
    case QAbstractSocket::UnknownSocketError:
        return false;
    default:
        return true;
    }
}

// The device sends its texts in UTF-8 on every link (the serial answers are repaired from it by the
// channel); the TCP/IP client decodes them itself, so units and descriptions arrive as "°C" and
// "Kälteleistung". A line that is no UTF-8 is read in the code page, byte for byte, so nothing is lost.
QString decodeAnswer(const QByteArray& line)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(line);
    if (!utf8.hasError())
        return text;
    return platform::fromCp1252(line);
}

} // namespace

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
            c.supervision = std::make_unique<Supervision>(responseTimeoutMs, [this, n] { onTimeout(n); });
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
        reportConstructionFailure(std::current_exception());
    }
}

TCPIP::~TCPIP()
{
    for (auto& c : channels_) {
        if (!c)
            continue;
        if (c->lookupId >= 0)
            QHostInfo::abortHostLookup(c->lookupId);
        // Dropping a connected socket would report its disconnection to a half-destroyed link.
        if (c->socket)
            c->socket->disconnect();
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
    c->socket = std::make_unique<QTcpSocket>();
    c->socket->setObjectName(QStringLiteral("socket%1").arg(n));
    QTcpSocket* s = c->socket.get();
    QObject::connect(s, &QTcpSocket::connected, &home_, [this, n] { onConnected(n); });
    QObject::connect(s, &QTcpSocket::disconnected, &home_, [this, n] { onDisconnected(n); });
    QObject::connect(s, &QTcpSocket::errorOccurred, &home_, [this, n](QAbstractSocket::SocketError e) { onError(n, e); });
    QObject::connect(s, &QTcpSocket::readyRead, &home_, [this, n] { onDataIn(n); });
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
    c->socket->abort();
    c->connected = false;
    connectChannel(n);
    return true;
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
    c.socket->connectToHost(host, port_);
}

void TCPIP::closeDevice(unsigned n)
{
    Channel* c = channel(n);
    if (!c)
        return;
    c->connectWanted = false;
    c->socket->abort();
    c->connected = false;
    c->unsent.clear();
    // A partial answer from before the close must not be glued to the next one.
    c->framer.reset();
    c->supervision->reset();
}

void TCPIP::sendMessage(unsigned n, QString text)
{
    Channel* c = channel(n);
    if (!c || text.isEmpty())
        return;
    quint64 ticket = 0;
    if (!c->supervision->begin(&ticket))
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
        if (!hostKnown) {
            // Ends by its time-out.
        } else if (c.connected) {
            write(c, bytes);
        } else {
            // Sent as soon as the connection stands, if the request is still waiting by then.
            c.unsent = bytes;
            c.unsentTicket = ticket;
            if (mode_ == 1) {
                const std::lock_guard lock(textMutex_);
                c.remoteHost = c.resolvedAddress;
            }
            const auto state = c.socket->state();
            if (state == QAbstractSocket::UnconnectedState || state == QAbstractSocket::ConnectedState) {
                c.socket->abort();
                connectChannel(n);
            }
        }
    } catch (...) {
        c.socket->abort();
    }
    trace(n, kRequestTrace + text);
    c.supervision->arm();
}

void TCPIP::write(Channel& c, const QByteArray& bytes)
{
    if (c.socket->write(bytes) == bytes.size()) {
        c.socket->flush();
        c.supervision->markSent();
    } else {
        c.socket->abort();
    }
}

void TCPIP::sendData(unsigned, QByteArray)
{
}

void TCPIP::onConnected(unsigned n)
{
    Channel& c = *channel(n);
    c.connected = true;
    if (!c.unsent.isEmpty()) {
        const QByteArray bytes = std::exchange(c.unsent, QByteArray());
        if (c.supervision->isCurrent(c.unsentTicket))
            write(c, bytes);
    }
}

void TCPIP::onDisconnected(unsigned n)
{
    channel(n)->connected = false;
}

void TCPIP::onError(unsigned n, QAbstractSocket::SocketError error)
{
    if (!isConnectionFault(error))
        return;
    Channel& c = *channel(n);
    c.connected = false;
    c.unsent.clear();
    // The channel hears of the fault as a time-out; the next request connects again.
    c.supervision->fault();
}

void TCPIP::onDataIn(unsigned n)
{
    Channel& c = *channel(n);
    const QByteArray bytes = c.socket->readAll();
    for (const QByteArray& line : c.framer.feed(bytes)) {
        try {
            const QString text = decodeAnswer(line);
            trace(n, kAnswerTrace + text);
            if (callback_)
                callback_->receiveMessage(n, text, c.supervision->elapsedMs());
            c.supervision->answered();
        } catch (...) {
            // The request stays pending and ends by its time-out.
        }
    }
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
    return c && c->connected;
}

bool TCPIP::watching(unsigned n) const
{
    const Channel* c = channel(n);
    return c && c->supervision->watching();
}
