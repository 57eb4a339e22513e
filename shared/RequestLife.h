#pragma once

#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>

// The wait of one paced request, shared by the thread that sent it and the link that carries it: one "open
// until" on one clock, the sender's run clock (time the program ran, so a hold of the whole program uses none
// of it, wherever in the wait it began). The link times out at that end and lets the request go once the time-out
// is reported; the sender gives it up then (one look after the end at the latest), so the link is ready for the
// next request, which goes out at once. The link library keeps globals of its own: it reads the sender's clock
// through the life, never its own.
//
// Threads: begin() on the sending thread; the rest on any thread (the link writes and times out on its home
// thread, a TCP/IP link on the sending thread). A mutex guards it.
class RequestLife {
public:
    using Clock = qint64 (*)();

    explicit RequestLife(Clock runClock)
        : clock_(runClock)
    {
    }
    RequestLife(const RequestLife&) = delete;
    RequestLife& operator=(const RequestLife&) = delete;

    qint64 now() const { return clock_(); }

    // Called when the link ended or let go of the request (on the link's thread, maybe under the link's own
    // lock: it must not call the link): the sender may be waiting for either. Set before the first request.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // Judges what a link read for the request on its sending thread: true when it is the request's own answer,
    // false for a late one of the request before it (the link then waits on for the request's own). Called on
    // the sending thread, outside the life's lock. Set before the first request.
    void setAnswerJudge(std::function<bool(const QStringList&)> judge) { judge_ = std::move(judge); }
    bool ownAnswer(const QStringList& answers) const { return !judge_ || judge_(answers); }

    // Request number goes to the link now; its answer may take waitMs from when it goes out.
    void begin(quint64 number, qint64 waitMs)
    {
        const qint64 at = now();
        const std::lock_guard lock(mutex_);
        number_ = number;
        waitMs_ = waitMs;
        until_ = at + waitMs;
        ended_ = false;
        released_ = false;
    }
    quint64 number() const
    {
        const std::lock_guard lock(mutex_);
        return number_;
    }
    // The request went out only now (its write waited its turn): the device has its whole wait from here.
    void wentOut(quint64 number)
    {
        const qint64 at = now();
        const std::lock_guard lock(mutex_);
        if (number == number_ && !ended_)
            until_ = std::max(until_, at + waitMs_);
    }
    // The link gave the request up: timed out, dropped, its connection lost or closed. Nothing of it comes any
    // more, so nothing need wait for it.
    void ended(quint64 number) { mark(number, &RequestLife::ended_); }
    // The link is done with the request and takes the next one (after the report of its time-out).
    void released(quint64 number) { mark(number, &RequestLife::released_); }
    // The latest request never went out (no port, a request still pending): nothing of it comes.
    void dropped() { ended(number()); }
    // The end of the latest request's wait, also once it ended.
    qint64 until() const
    {
        const std::lock_guard lock(mutex_);
        return until_;
    }
    // The end of request number's own wait; none once a later request began (a link that has not reported its
    // time-out yet must not take the newer request's wait for its own).
    std::optional<qint64> untilOf(quint64 number) const
    {
        const std::lock_guard lock(mutex_);
        return number == number_ ? std::optional<qint64>(until_) : std::nullopt;
    }
    bool isEnded() const
    {
        const std::lock_guard lock(mutex_);
        return ended_;
    }
    // The link gave the request up and is ready for the next: nothing is gained by waiting any longer.
    bool isGivenUp() const
    {
        const std::lock_guard lock(mutex_);
        return ended_ && released_;
    }

private:
    const Clock clock_;
    mutable std::mutex mutex_;
    quint64 number_ = 0;
    qint64 waitMs_ = 0;
    qint64 until_ = 0;
    bool ended_ = true;
    bool released_ = true;
    std::function<void()> onChange_;
    std::function<bool(const QStringList&)> judge_;

    void mark(quint64 number, bool RequestLife::*flag)
    {
        {
            const std::lock_guard lock(mutex_);
            if (number != number_)
                return;
            this->*flag = true;
        }
        if (onChange_)
            onChange_();
    }
};
