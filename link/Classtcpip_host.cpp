// TCPIP: host texts, the IPv4 test and the host-name lookups.
#include "Classtcpip.h"

#include "classDLLSynchronizer.h"

#include <QHostAddress>
#include <QHostInfo>

#include <mutex>

namespace {

// Guards the IPv4 pattern search of every TCPIP object.
std::mutex tcpipMutex;

// The host text of a device that has not been given a host of its own: no host at all.
const QString kFactoryHostName;

} // namespace

bool TCPIP::isIPAddress(const QString& text) const
{
    const std::wstring wide = text.toStdWString();
    const std::lock_guard lock(tcpipMutex);
    return std::regex_search(wide, ipv4Pattern_);
}

QString TCPIP::usableAddress(const QString& hostText) const
{
    // A dotted quad with leading zeros ("192.168.001.010", as the program writes its default host) means
    // decimal numbers; the resolver would read them as octal.
    const QStringList parts = hostText.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return hostText;
    QStringList numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        if (!ok || part.size() > 3 || value < 0 || value > 255 || part.startsWith(QLatin1Char('+')))
            return hostText;
        numbers.append(QString::number(value));
    }
    return numbers.join(QLatin1Char('.'));
}

void TCPIP::startLookup(unsigned n, const QString& name)
{
    Channel& c = *channel(n);
    if (c.lookupId >= 0)
        return;
    c.lookupId = QHostInfo::lookupHost(name, &home_, [this, n](const QHostInfo& info) { onLookupDone(n, info); });
    c.lookupLimit->start();
}

void TCPIP::onLookupDone(unsigned n, const QHostInfo& info)
{
    Channel& c = *channel(n);
    if (c.lookupId < 0)
        return;
    if (info.lookupId() != c.lookupId)
        QHostInfo::abortHostLookup(c.lookupId); // ran out of time
    c.lookupId = -1;
    c.lookupLimit->stop();
    // The devices speak IPv4; a name may also give IPv6 addresses first.
    QString address;
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            address = a.toString();
            break;
        }
    }
    if (address.isEmpty() && !info.addresses().isEmpty())
        address = info.addresses().constFirst().toString();
    if (mode_ == 1) {
        {
            const std::lock_guard lock(textMutex_);
            c.resolvedAddress = address;
        }
        c.reLookup->start();
        return;
    }
    {
        const std::lock_guard lock(textMutex_);
        c.remoteHost = address;
    }
    bool down = false;
    {
        const std::lock_guard lock(c.io);
        down = c.state == LinkState::Down;
    }
    if (!address.isEmpty() && c.connectWanted && down)
        connectChannel(n);
}

void TCPIP::setHostname(unsigned n, QString host)
{
    Channel* c = channel(n);
    if (!c || !c->reLookup)
        return;
    {
        const std::lock_guard lock(textMutex_);
        c->hostText = host;
    }
    DLLSynchronizer::handOver(&home_, [this, n] { channel(n)->reLookup->start(); });
}

void TCPIP::onResolveTimer(unsigned n)
{
    Channel& c = *channel(n);
    QString host;
    {
        const std::lock_guard lock(textMutex_);
        host = c.hostText;
    }
    if (isIPAddress(host)) {
        const std::lock_guard lock(textMutex_);
        c.resolvedAddress = usableAddress(host);
    } else if (host == kFactoryHostName) {
        const std::lock_guard lock(textMutex_);
        c.resolvedAddress.clear();
    } else {
        startLookup(n, host);
    }
}

QString TCPIP::getIPAddress(unsigned n)
{
    const Channel* c = channel(n);
    if (!c)
        return QString();
    const std::lock_guard lock(textMutex_);
    return c->remoteHost;
}

QString TCPIP::getHostname(unsigned n)
{
    const Channel* c = channel(n);
    if (!c)
        return QString();
    const std::lock_guard lock(textMutex_);
    return c->hostText;
}

bool TCPIP::getChannelFlag(unsigned n)
{
    const Channel* c = channel(n);
    return c && c->flag;
}
