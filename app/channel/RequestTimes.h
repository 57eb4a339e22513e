#pragma once

// When each of a channel's requests was sent (platform::clockElapsedMs() at the send), so that an answer
// keeps the time of its own request however late the user-interface thread handles it: a value read before
// a hole in the recording never lands after it.
//
// An answer finds its request by what the link tells with it:
// - one the link hands over as it reads it (the serial links; over TCP/IP a late or stray answer, or one read
//   on the link's home thread): the link's time since its last write gives when that write was, on the
//   monotonic clock. The answer belongs to the last request sent by then; a late answer to an earlier request
//   is told by its letter, so it takes the last request of that letter up to then.
// - one a TCP/IP link read on the sending thread and returned to it (CCallback::receiveReadAnswer): the link
//   may report it long after, so the sender notes it with its request. The link reports such answers in the
//   order it returned them; a close drops those not reported yet. One reported before its sender got back
//   from the link answers the request still on its way.
// A late answer read in place of the next request's answer (TCP/IP) is told by its letter too. An answer that
// may belong to more than one request takes the oldest one's time: a device slower than the wait answers its
// requests in order, and a reading may be lost at a hole, never dated after it. It may belong to each request of
// its letter back to the last one an answer took: one that was given up, and one whose pass another request's
// late answer ended while its own wait still runs.
//
// Threads: sending(), returned() and passEnded() on the sending threads (the Transceiver's, the identification's);
// closed(), readAnswer() and returnedAnswer() on the user-interface thread. A mutex guards the book.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

class RequestTimes {
public:
    // As long as the polling thread's pass waits for an answer, on the run clock (platform::runMs).
    static constexpr qint64 answerWaitMs = 1100;

    // Keeps the run clock looked at, so that its time since a request counts idle stretches too.
    RequestTimes();
    // Far more than a polling cycle and its queued commands, and than the answers a TCP/IP link holds.
    static constexpr std::size_t keptRequests = 512;
    static constexpr std::size_t keptReturned = 512;

    // Right before the request goes to the link: notes the time; returns the request's number, and the time
    // noted (platform::clockElapsedMs()) in elapsedMs if given.
    quint64 sending(const QString& frame, qint64* elapsedMs = nullptr);
    // The answers the link returned to the sender of request number (Interface::sendRequest).
    void returned(quint64 number, const QStringList& answers);
    // The polling thread's pass for request number ended: with an answer, or it gave the request up.
    void passEnded(quint64 number, bool answered);
    // The link was closed: it reports nothing it returned and has not reported yet.
    void closed();

    // The request time of an answer the link reports as it reads it; writtenAgoMs: the link's time since its
    // last write (the callback's elapsedMs). None when no request was sent by then.
    std::optional<qint64> readAnswer(const QString& answer, qint64 writtenAgoMs);
    // The request time of an answer the link had returned to its sender; arrivedMs, if given, gets when the
    // link returned it (it may be reported long after).
    std::optional<qint64> returnedAnswer(const QString& answer, qint64* arrivedMs = nullptr);
    // When the first request sent at or after elapsedMs went out (platform::clockElapsedMs()); none if none did.
    std::optional<qint64> firstSentSince(qint64 elapsedMs) const;

private:
    struct Request {
        quint64 number = 0;
        qint64 monotonicMs = 0;
        qint64 runMs = 0;
        qint64 elapsedMs = 0;
        QChar letter;
        quint64 closes = 0;     // closed() calls before it was sent
        int reportedEarly = 0;  // answers reported before returned() came
        bool taken = false;     // an answer took its time
        enum class Pass { open, answered, givenUp } pass = Pass::open;
    };
    struct Returned {
        quint64 number = 0;
        QString text;
        qint64 arrivedMs = 0;
    };

    // The letter of a request "[M..L" or an answer "[S..L"; none for any other text.
    static QChar letterOf(const QString& frame);
    std::optional<std::size_t> indexOf(quint64 number) const;
    // The request time for an answer with letter when requests_[index] was the last one out; that request is
    // taken.
    qint64 requestTime(std::size_t index, QChar letter);

    mutable std::mutex mutex_;
    std::deque<Request> requests_;  // oldest first
    std::deque<Returned> returned_; // returned and not reported yet, in the link's order
    quint64 nextNumber_ = 1;
    quint64 closes_ = 0;
};
