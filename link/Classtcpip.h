#pragma once

#include "AnswerFraming.h"
#include "Classinterface.h"
#include "DeliveryGate.h"
#include "Supervision.h"

#include <Export.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <deque>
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
//
// Threads: the object, its lookups, connections and time-out watches live on the thread that built it (home).
// A request sent from another thread while the connection stands is written and waited for on that thread
// (sendMessage returns with the answer read or the time-out over). Its reports go into the channel's list of
// sender reports, in the order the requests ended, and home hands them to the callback in that order. A
// paced request (sendRequest) is first looked at after the sender's look time, and its answers are returned to
// the sender, which may send its next request before home has reported them: such a report waits in the list
// until home takes it (deliverReadAnswers), a report that cannot wait (any other) is handed over, or the
// list holds kHeldAnswersLimit of them; home reports the list first before anything else of that channel.
// From then on that connection is read only by its sending thread, so an answer wakes no other thread. A
// request sent on home, or while the connection is not up, is written and watched on home. closeDevice (and
// the destructor) end a sending thread's wait at once, and closeDevice drops the reports not yet made. The
// callback may tell a sending thread that its answer came before the link has marked the request done: that
// thread's next request waits for the delivery to end instead of being dropped; a close meanwhile drops it.
class TCPIP : public Interface {
public:
    static constexpr unsigned kChannels = 10;
    static constexpr int kReLookupMs = 3000;
    // A lookup that has not ended by then counts as failed; the next request starts another one.
    static constexpr int kLookupLimitMs = 5000;
    // Answers held for home past this many are handed over without waiting to be asked, so a sender
    // whose home never asks holds no more than this.
    static constexpr std::size_t kHeldAnswersLimit = 64;

    TCPIP(int mode, int channel, const QString& host, int port, int responseTimeoutMs);
    ~TCPIP() override;

    CALDI_EXPORT void initCallback(unsigned channel, unsigned busAddress, CCallback* callback) override;
    CALDI_EXPORT bool openDevice(unsigned channel) override;
    CALDI_EXPORT void closeDevice(unsigned channel) override;
    // Any thread. Dropped while the channel waits for an answer. On a thread other than home it returns only
    // when the request has its answer or has timed out (see above).
    CALDI_EXPORT void sendMessage(unsigned channel, QString text) override;
    CALDI_EXPORT void sendData(unsigned channel, QByteArray data) override;
    CALDI_EXPORT QString getIPAddress(unsigned channel) override;
    CALDI_EXPORT QString getHostname(unsigned channel) override;
    CALDI_EXPORT bool getChannelFlag(unsigned channel) override;
    CALDI_EXPORT void setHostname(unsigned channel, QString host) override;
    // A request of a thread that paces itself (see Interface): on that thread, its answer is first looked for
    // firstLookMs after the write, and what was read there is returned.
    CALDI_EXPORT void sendRequest(unsigned channel, QString text, int firstLookMs, QStringList* answers,
                                  qint64* elapsedMs, RequestLife* life) override;
    // Home: reports what sending threads have read for the channel and not reported yet, then what waits in
    // the socket for home (an answer later than its request's time-out).
    CALDI_EXPORT void deliverReadAnswers(unsigned channel) override;
    // Home: why the constructor could not set up its channels, once.
    std::optional<QString> takeConstructionFailure() override { return constructionFailure_.take(); }

    // True when some part of text is a dotted-quad IPv4 address (searched, not matched as a whole).
    bool isIPAddress(const QString& text) const;
    // For tests.
    bool isConnected(unsigned channel) const;
    bool watching(unsigned channel) const;
    // For tests: a sending thread waits for a hand-over to end.
    bool senderWaits(unsigned channel) const;

private:
    enum class LinkState { Down, Connecting, Up };
    enum class Outcome { Answered, TimedOut, Lost };

    // What a sending thread's request left to report (see deliverFromSender).
    struct SenderReport {
        quint64 ticket = 0;
        quint64 generation = 0;
        QString request;
        QList<QByteArray> stale;
        qint64 staleElapsedMs = 0;
        Outcome outcome = Outcome::Lost;
        QList<QByteArray> lines;
        QList<QByteArray> earlier; // read in the request's wait before its own answer: a late one of the one before
        qint64 elapsedMs = 0;
        bool readHere = false;
        quint64 closes = 0;
    };

    struct Channel {
        std::unique_ptr<Supervision> supervision;
        std::unique_ptr<QSocketNotifier> readNotifier;  // home; parked while a sending thread reads
        std::unique_ptr<QSocketNotifier> writeNotifier; // home; while connecting
        std::unique_ptr<QTimer> lookupLimit;
        std::unique_ptr<QTimer> reLookup; // mode 1
        // Guards fd, state, generation, framer and the sender fields; held only for short steps, never while
        // waiting or calling back.
        mutable std::mutex io;
        int fd = -1;
        LinkState state = LinkState::Down;
        quint64 generation = 0;       // counts sockets, so a late report of a sender cannot drop a newer one
        LineFramer framer;
        bool senderBusy = false;      // a sending thread waits on senderFd
        int senderFd = -1;
        bool senderReads = false;     // a sending thread has used this connection: home leaves reading to it
        bool closeOnRelease = false;  // senderFd was dropped while the sender used it: the sender closes it
        std::deque<SenderReport> reports; // oldest first; home takes them one by one
        // Home's hand-over of answers to the callback. Not under io: the sending thread still holds io while
        // its hand-over wakes home. Declared after supervision, so a waiting sender has left before that goes.
        DeliveryGate gate;
        // Home thread only.
        bool connectWanted = false;   // mode 0: openDevice came before the host's address was known
        int lookupId = -1;
        QString lookupName;           // mode 0: the host text that has to be looked up
        QString hostText;             // setHostname (mode 1)
        QString remoteHost;           // the address connected to
        QString resolvedAddress;      // mode 1
        QByteArray unsent;            // a request waiting for the connection
        quint64 unsentTicket = 0;
        bool flag = false;
    };

    Channel* channel(unsigned n) const;
    Channel& addChannel(unsigned n);
    void connectChannel(unsigned n);
    void dropSocket(Channel& c); // home, io held
    void readOnHome(Channel& c); // home, io held: home reads the connection again, not a sending thread
    void transmit(unsigned n, const QString& text, quint64 ticket);
    // What a paced request (sendRequest) asks of transmitHere and gets back.
    struct Pacing {
        int firstLookMs = 0;
        QStringList* answers = nullptr;
        qint64* elapsedMs = nullptr;
    };
    bool transmitHere(unsigned n, Channel& c, const QString& text, quint64 ticket, const Pacing* pacing = nullptr,
                      RequestLife* life = nullptr);
    void send(unsigned n, const QString& text, const Pacing* pacing, RequestLife* life = nullptr);
    // Home: reports the channel's sender reports, oldest first, one at a time (a callback may take the next).
    void deliverReports(unsigned n);
    // readHere: the sending thread read the answers and marked the request done; closes is the gate's count of
    // closes when it began, so one made since keeps the answers from being reported.
    void deliverFromSender(unsigned n, const SenderReport& report);
    void write(Channel& c, const QByteArray& bytes);
    void onConnected(unsigned n);
    void onWritable(unsigned n);
    void onReadable(unsigned n);
    void onConnectionFault(unsigned n);
    // readHere: answers a sending thread has read and returned (receiveReadAnswer; the request is done already).
    void deliverLines(unsigned n, const QList<QByteArray>& lines, qint64 elapsedMs, bool readHere = false);
    void onTimeout(unsigned n);
    void onWatchTimeout(unsigned n); // the home watch's time-out: after the reports before it
    void trace(unsigned n, const QString& text);
    void startLookup(unsigned n, const QString& name);
    void onLookupDone(unsigned n, const QHostInfo& info);
    void onResolveTimer(unsigned n);
    QString usableAddress(const QString& hostText) const;

    QObject home_;
    ConstructionFailure constructionFailure_;
    std::wregex ipv4Pattern_;
    int mode_ = -1;
    quint16 port_ = 0;
    CCallback* callback_ = nullptr;
    mutable std::mutex textMutex_; // the host texts, read by the accessors from any thread
    std::array<std::unique_ptr<Channel>, kChannels + 1> channels_; // by channel number 1..10
};
