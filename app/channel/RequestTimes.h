#pragma once

// When each of a channel's requests was sent (platform::clockElapsedMs() at the send), so that an answer
// keeps the time of its own request however late the user-interface thread handles it: a value read before
// a hole in the recording never lands after it.
//
// The polling thread writes a device its next request only once the last one is over (answered, or the
// device had the time it takes and more), so an answer is the one open request's:
// - one the link hands over as it reads it (the serial links; over TCP/IP a late answer, or one read on the
//   link's home thread): the link's time since its last write gives when that write was, on the monotonic
//   clock; the answer belongs to the last request sent by then.
// - one a TCP/IP link read on the sending thread (CCallback::receiveReadAnswer): judged as the link reads it
//   (returned(), through the request's life), so the link waits on past a late answer of the request before;
//   the link may report it long after. It reports such answers in the order it read them; a close drops those
//   not reported yet. One reported before its sender got back from the link answers the request on its way.
// Two requests meet only where a device grew slower than it was known to be: its request was given up, and the
// next went out before the late answer came. That answer takes the one it more plausibly answers by the
// device's recent answer times, the older where neither fits (the device answers in order); the request it
// takes is done and is never taken again, so one missed request costs one reading and misdates nothing after
// it. Where it took the newer, the next request waits until the newer's own answer could come too
// (quietUntilRunMs), so that the two cannot meet again, and that answer teaches the device's time.
// Every answer taken tells the device's time: its arrival less when the device could begin its request (its
// send, or the answer before it, whichever came later), on the run clock.
//
// Threads: sending(), returned() and passEnded() on the sending threads (the Transceiver's, the identification's);
// closed(), readAnswer() and returnedAnswer() on the user-interface thread; recentAnswerMs(), lastArrivalRunMs()
// and quietUntilRunMs() on any. A mutex guards the book.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class RequestTimes {
public:
    // The clocks the book reads: the platform's by default; a test moves its own.
    struct Clocks {
        std::function<qint64()> monotonicMs; // the links' time since a write counts on it
        std::function<qint64()> runMs;       // the device's time counts on it (a hold of the program is none)
        std::function<qint64()> elapsedMs;   // the time an answer keeps (platform::clockElapsedMs)
    };

    // Keeps the run clock looked at, so that its time since a request counts idle stretches too.
    RequestTimes();
    explicit RequestTimes(Clocks clocks);
    // Far more than a polling cycle and its queued commands, and than the answers a TCP/IP link holds.
    static constexpr std::size_t keptRequests = 512;
    static constexpr std::size_t keptReturned = 512;
    // The answers the device's recent time is judged by.
    static constexpr std::size_t keptAnswerTimes = 5;
    // An answer this much and half the device's recent time either side of it may be its request's.
    static constexpr qint64 answerSlackMs = 100;

    // Right before the request goes to the link: notes the time; returns the request's number, and the time
    // noted (the elapsed clock) in elapsedMs if given.
    quint64 sending(const QString& frame, qint64* elapsedMs = nullptr);
    // The answers the link returned to the sender of request number (Interface::sendRequest), judged as they
    // came; true when one of them answered that request (not a late one of the request before).
    bool returned(quint64 number, const QStringList& answers);
    // The polling thread's pass for request number ended: with an answer, or it gave the request up.
    // silentBefore: the passes right before it that ended without their answer; after two or more, no late
    // answer of it is waited for.
    void passEnded(quint64 number, bool answered, int silentBefore = 0);
    // The link was closed: it reports nothing it returned and has not reported yet.
    void closed();

    // The request time of an answer the link reports as it reads it; writtenAgoMs: the link's time since its
    // last write (the callback's elapsedMs). None when no request was sent by then. endsLatest, if given: the
    // answer is the latest request's (not a late one of the request before it).
    // certain, if given: false where two requests could meet, so the time is the more plausible one's and
    // the answer tells nothing sure of the device's time.
    std::optional<qint64> readAnswer(const QString& answer, qint64 writtenAgoMs, bool* endsLatest = nullptr,
                                     bool* certain = nullptr);
    // The request time of an answer the link had returned to its sender; arrivedMs, if given, gets when the
    // link returned it (it may be reported long after).
    std::optional<qint64> returnedAnswer(const QString& answer, qint64* arrivedMs = nullptr, bool* certain = nullptr);

    // The longest of the device's recent answer times (run clock, its request's send to the answer's
    // arrival); none before the first answer.
    std::optional<qint64> recentAnswerMs() const;
    // When the latest answer taken came (run clock): a request written before a late answer of the one before
    // it reaches the device's work only then.
    std::optional<qint64> lastArrivalRunMs() const;
    // Where an answer may have been a late one of the request before the one it took: until when (run clock)
    // the next request waits, so that the taken one's own answer, if it comes, meets no other request.
    std::optional<qint64> quietUntilRunMs() const;

private:
    struct Request {
        quint64 number = 0;
        qint64 monotonicMs = 0;
        qint64 runMs = 0;
        qint64 elapsedMs = 0;
        QChar letter;
        quint64 closes = 0;     // closed() calls before it was sent
        int reportedEarly = 0;  // answers reported before returned() came
        bool done = false;      // an answer took it
        bool givenUp = false;   // its pass ended without its answer: a late one may still come
        bool afterSilence = false; // sent while the device had left the request before it unanswered
    };
    struct Returned {
        QString text;
        qint64 arrivedMs = 0;
        qint64 requestMs = 0;
        bool certain = true;
    };
    // When an answer came, on the run clock and on the monotonic one.
    struct Arrival {
        qint64 runMs = 0;
        qint64 monotonicMs = 0;
    };

    // The letter of a request "[M..L" or an answer "[S..L"; none for any other text.
    static QChar letterOf(const QString& frame);
    std::optional<std::size_t> indexOf(quint64 number) const;
    // The request time of a text that came at arrival when requests_[index] was the last
    // one out. The caller holds mutex_.
    // takenIndex, if given: the request it took; certain: see readAnswer.
    qint64 take(std::size_t index, const QString& text, Arrival arrival, std::size_t* takenIndex = nullptr,
                bool* certain = nullptr);
    static bool isAnswer(const QString& text);
    // Of a request given up and the one after it, the index of the one an answer of letter that came at
    // arrival more plausibly answers.
    std::size_t morePlausible(std::size_t older, std::size_t newer, QChar letter, Arrival arrival) const;
    std::optional<qint64> longestRecentLocked() const;

    const Clocks clocks_;
    mutable std::mutex mutex_;
    std::deque<Request> requests_;  // oldest first
    std::deque<Returned> returned_; // returned and not reported yet, in the link's order
    std::deque<qint64> answerTimes_; // the device's latest answer times, oldest first
    std::optional<qint64> lastArrivalRunMs_;
    std::optional<qint64> quietUntilRunMs_;
    quint64 quietFor_ = 0; // the request quietUntilRunMs_ waits for
    quint64 nextNumber_ = 1;
    quint64 closes_ = 0;
};
