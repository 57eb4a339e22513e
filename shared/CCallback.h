#pragma once

#include <QString>
#include <QtGlobal>

// How a link reports to its owner. The slot order is part of the contract between program and library.
//
// Threads: a link calls every operation on its home thread, the thread that created the link (in the
// program, the user-interface thread); never on the thread that sent the request, unless that is the home
// thread itself. An implementation may therefore touch UI-thread state directly, but must not block there: it
// hands work for its own worker threads over through a mailbox. Once closeDevice for a channel has
// returned, nothing of a request sent before it is reported (no late answer, no time-out); nothing at all
// is reported once the link is destroyed.
// - receiveMessage: one framed answer per call (elapsedMs from the monotonic clock, request written to
//   answer framed). The link is ready for the next request of that channel only after the call returns,
//   so a request sent from inside receiveMessage is dropped.
// - receiveTimeout: no answer within the link's response time-out; the channel is ready again afterwards.
// - receiveTrace: the TCP/IP link's request and answer texts, for the channel's trace view. The request's
//   trace comes when the home thread writes it, so a send made on the home thread reports it at once; a
//   request written on its sending thread is traced together with its answer or time-out.
// - receiveReadAnswer: instead of receiveMessage, an answer to a request sent with Interface::sendRequest that
//   the sending thread has read and already returned to its sender. It comes only when home asks for it
//   (Interface::deliverReadAnswers) or before the channel's next report of any other kind, in arrival order
//   with that channel's other reports. The link was ready for that channel's next request before this call
//   (the sender may have sent it, or several, already), so the owner must not take this answer as the one to
//   a request in flight. Without an override it is receiveMessage.
class CCallback {
public:
    virtual void receiveMessage(unsigned channel, QString answer, qint64 elapsedMs) = 0;
    virtual void receiveTimeout(unsigned channel) = 0;
    virtual void receiveTrace(unsigned channel, QString text) = 0;
    virtual ~CCallback() = default;
    virtual void receiveReadAnswer(unsigned channel, QString answer, qint64 elapsedMs)
    {
        receiveMessage(channel, std::move(answer), elapsedMs);
    }
};
