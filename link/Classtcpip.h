#pragma once

#include "AnswerFraming.h"
#include "Classinterface.h"
#include "Supervision.h"

#include <Export.h>

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <memory>
#include <mutex>
#include <regex>

class QHostInfo;

// The link to devices reached over TCP/IP.
//
// Mode 0: one connection, for the channel given at creation, to the host and port given at creation; a host
// text without an IPv4 address is looked up. Mode 1: connections for channels 1, 2 and 3 to the port given at
// creation, each channel's host given later by setHostname and looked up again every 3000 ms. Any other mode
// builds nothing. Each channel has one request in flight; an answer is everything up to a CR (without it);
// every request and answer is also reported as a trace text.
class TCPIP : public Interface {
public:
    static constexpr unsigned kChannels = 10;
    static constexpr int kReLookupMs = 3000;
    // A lookup that has not ended by then counts as failed; the next request starts another one.
    static constexpr int kLookupLimitMs = 5000;

    TCPIP(int mode, int channel, const QString& host, int port, int responseTimeoutMs);
    ~TCPIP() override;

    CALDI_EXPORT void initCallback(unsigned channel, unsigned busAddress, CCallback* callback) override;
    CALDI_EXPORT bool openDevice(unsigned channel) override;
    CALDI_EXPORT void closeDevice(unsigned channel) override;
    // Any thread. Dropped while the channel waits for an answer.
    CALDI_EXPORT void sendMessage(unsigned channel, QString text) override;
    CALDI_EXPORT void sendData(unsigned channel, QByteArray data) override;
    CALDI_EXPORT QString getIPAddress(unsigned channel) override;
    CALDI_EXPORT QString getHostname(unsigned channel) override;
    CALDI_EXPORT bool getChannelFlag(unsigned channel) override;
    CALDI_EXPORT void setHostname(unsigned channel, QString host) override;

    // True when some part of text is a dotted-quad IPv4 address (searched, not matched as a whole).
    bool isIPAddress(const QString& text) const;
    // For tests.
    bool isConnected(unsigned channel) const;
    bool watching(unsigned channel) const;

private:
    struct Channel {
        std::unique_ptr<QTcpSocket> socket;
        std::unique_ptr<Supervision> supervision;
        std::unique_ptr<QTimer> lookupLimit;
        std::unique_ptr<QTimer> reLookup; // mode 1
        LineFramer framer;
        bool connected = false;
        bool connectWanted = false; // mode 0: openDevice came before the host's address was known
        int lookupId = -1;
        QString lookupName;         // mode 0: the host text that has to be looked up
        QString hostText;           // setHostname (mode 1)
        QString remoteHost;         // the address connected to
        QString resolvedAddress;    // mode 1
        QByteArray unsent;          // a request waiting for the connection
        quint64 unsentTicket = 0;
        bool flag = false;
    };

    Channel* channel(unsigned n) const;
    Channel& addChannel(unsigned n);
    void connectChannel(unsigned n);
    void transmit(unsigned n, const QString& text, quint64 ticket);
    void write(Channel& c, const QByteArray& bytes);
    void onConnected(unsigned n);
    void onDisconnected(unsigned n);
    void onError(unsigned n, QAbstractSocket::SocketError error);
    void onDataIn(unsigned n);
    void onTimeout(unsigned n);
    void trace(unsigned n, const QString& text);
    void startLookup(unsigned n, const QString& name);
    void onLookupDone(unsigned n, const QHostInfo& info);
    void onResolveTimer(unsigned n);
    QString usableAddress(const QString& hostText) const;

    QObject home_;
    std::wregex ipv4Pattern_;
    int mode_ = -1;
    quint16 port_ = 0;
    CCallback* callback_ = nullptr;
    mutable std::mutex textMutex_; // the host texts, read by the accessors from any thread
    std::array<std::unique_ptr<Channel>, kChannels + 1> channels_; // by channel number 1..10
};
