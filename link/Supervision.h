#pragma once

#include <RequestLife.h>

#include <QTimer>

#include <functional>
#include <mutex>
#include <optional>

// One request in flight on one channel: the ready flag, the two time stamps and the 20 ms response watch.
//
// begin(), isCurrent(), markWritten(), answeredHere(), elapsedMs() and leftMs() may be called from any thread;
// everything else runs on the thread that built the object (the link's home, the user-interface thread). The watch
// runs only while a request is pending, so an idle link costs nothing. The answer's elapsed time comes from the
// monotonic clock; the time-out counts time the program ran: a request its sender gave a life (RequestLife) times out
// at that life's end, on the sender's clock, and one without at timeoutMs after its write on this library's run
// clock, so a hold of the whole program never uses up a request's wait.
class Supervision {
public:
    static constexpr int kTickMs = 20;

    // onTimeout runs on the home thread when a pending request has waited more than timeoutMs.
    Supervision(int timeoutMs, std::function<void()> onTimeout);
    ~Supervision();

    Supervision(const Supervision&) = delete;
    Supervision& operator=(const Supervision&) = delete;

    // Claims the channel for a new request and stamps the request time, in one locked step. False while a
    // request is pending. ticket identifies the request for the hand-over to the home thread; life, its sender's
    // wait for it (none for a request nobody paces).
    bool begin(quint64* ticket, RequestLife* life = nullptr);
    // Whether the request is still the pending one (not ended by closeDevice meanwhile).
    bool isCurrent(quint64 ticket) const;
    // The request was written: the elapsed time of its answer counts from now.
    void markSent();
    // The request was written by the sending thread, which waits for its answer itself: its time-out and the
    // elapsed time of its answer both count from now; the watch stays off.
    void markWritten();
    // The request has been handed on: stamps the request time again and starts the watch if a request is pending
    // and the watch is off.
    void arm();
    // Whole milliseconds since the last request was written; 0 when none was.
    qint64 elapsedMs() const;
    // Time the program may still run before the pending request times out (negative: past); for a sending
    // thread that waits for the answer itself.
    qint64 leftMs() const;
    // Any thread: the sending thread gave the pending request up (timed out, or its connection lost); the report
    // follows from home. Its sender need not wait for it any more.
    void gaveUp();
    // The request pending now, if one is: taken before an answer is handed to the callback.
    std::optional<quint64> pendingTicket() const;
    // An answer to request ticket was handed to the callback: ready again, watch off, if that request is
    // still the pending one. A late answer (its request timed out, and the next may be pending already)
    // changes nothing.
    void answered(quint64 ticket);
    // Any thread: the sending thread read the answer to request ticket (its watch is off): ready again. False
    // when that request is no longer the pending one (closed meanwhile).
    bool answeredHere(quint64 ticket);
    // closeDevice: ready, stamps cleared, watch off; a request still on its way to the port is dropped.
    void reset();
    // A connection fault: pending, watch on, so a time-out report follows once the last request is old enough.
    void fault();

    bool ready() const;
    int timeoutMs() const { return timeoutMs_; }
    bool watching() const { return timer_.isActive(); }

private:
    void tick();
    // The caller holds mutex_.
    qint64 leftLocked() const;
    void endLife();
    void releaseLife();

    mutable std::mutex mutex_;
    bool ready_ = true;
    qint64 requestRunMs_ = 0; // the write (or the claim), on the run clock
    RequestLife* life_ = nullptr;
    quint64 lifeNumber_ = 0;
    qint64 sendTime_ = 0;
    quint64 ticket_ = 0;
    const int timeoutMs_;
    std::function<void()> onTimeout_;
    QTimer timer_;
};
