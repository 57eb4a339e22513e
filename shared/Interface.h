#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class CCallback;
class RequestLife;

// The abstract device link. The slot order is the contract between program and link library.
//
// Threads: a link lives on its home thread, the thread that created it (in the program, the user-interface
// thread, which must keep its event loop running); its ports, sockets and timers work there and all
// CCallback reports come from there.
// - Home thread only: the destructor, initCallback, openDevice, closeDevice.
// - Any thread: sendMessage and sendData (the channel's transceiver thread sends); the write itself is
//   handed over to the home thread, and a request for a channel still waiting for its answer is dropped.
//   Several threads may send at once for different channels. The TCP/IP link, once its connection stands,
//   writes on the sending thread instead and returns only with the answer read or the time-out over;
//   closeDevice ends that wait at once.
// - Any thread but home: sendRequest, sendMessage for a thread that paces its own requests. Where the TCP/IP
//   link writes on the sending thread, it first looks for the answer firstLookMs after the write (until then
//   only a close ends the wait, so an answer that came meanwhile wakes nobody), then waits on as sendMessage
//   does. The answers it read there are returned in answers (decoded, without CR; each counts elapsedMs from
//   the write to its arrival) and the link is ready for the channel's next request before it returns. Home
//   is not woken for them: it reports them (receiveReadAnswer, with the request's traces) only when it calls
//   deliverReadAnswers, or before the next report of that channel that the link hands over by itself (a
//   time-out, a lost connection, an answer read on home), always in the order the requests ended. An answer
//   closeDevice came before is not returned, and a closeDevice drops what was returned but not yet reported.
//   Every other case (and every other link) is sendMessage, with nothing returned. life, where given, is the
//   request's wait (begun by the sender): every link times the request out at its end, on the sender's clock,
//   moves it on when the write itself had to wait, and ends it when the request is dropped, lost or closed.
//   Where the TCP/IP link reads on the sending thread, it asks the life's judge of what it read (ownAnswer):
//   a late answer of the request before is returned with the rest, and the link waits on for the request's
//   own answer; one read before a time-out is reported with that time-out, as returned.
// - Home thread only: deliverReadAnswers, which reports through the callback, before it returns, what the
//   sending threads have read for that channel and not reported yet; a serial link reports what waits in its
//   port (for any of its channels), and a TCP/IP link what waits in the channel's socket for home, rather than
//   when its home's event loop next looks.
// - Any thread: getIPAddress, getHostname, getChannelFlag (the texts are guarded inside the link) and
//   setHostname (the new name is looked up on the home thread).
// - Home thread only: takeConstructionFailure, which its creator calls right after the factory: why the link
//   could not set up its ports or sockets (the link is returned all the same), or none. The link shows no
//   message: the creator does. A failure is given once, to the first to ask (the shared RS485 link is
//   created once and given to every RS485 channel).
class Interface {
public:
    virtual ~Interface() = default;
    virtual void initCallback(unsigned channel, unsigned busAddress, CCallback* callback) = 0;
    virtual bool openDevice(unsigned channel) = 0;
    virtual void closeDevice(unsigned channel) = 0;
    virtual void sendMessage(unsigned channel, QString text) = 0;
    virtual void sendData(unsigned channel, QByteArray data) = 0;
    virtual QString getIPAddress(unsigned) { return QString(); }
    virtual QString getHostname(unsigned) { return QString(); }
    virtual bool getChannelFlag(unsigned) { return false; }
    virtual void setHostname(unsigned, QString) {}
    virtual void sendRequest(unsigned channel, QString text, int /*firstLookMs*/, QStringList* /*answers*/,
                             qint64* /*elapsedMs*/, RequestLife* /*life*/)
    {
        sendMessage(channel, std::move(text));
    }
    virtual void deliverReadAnswers(unsigned /*channel*/) {}
    virtual std::optional<QString> takeConstructionFailure() { return std::nullopt; }
};
