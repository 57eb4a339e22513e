#include "Supervision.h"

#include <MonotonicClock.h>

Supervision::Supervision(int timeoutMs, std::function<void()> onTimeout)
    : timeoutMs_(timeoutMs), onTimeout_(std::move(onTimeout))
{
    timer_.setInterval(kTickMs);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

Supervision::~Supervision() = default;

bool Supervision::begin(quint64* ticket, RequestLife* life)
{
    const std::lock_guard lock(mutex_);
    if (!ready_)
        return false;
    ready_ = false;
    requestRunMs_ = platform::runMs();
    life_ = life;
    lifeNumber_ = life ? life->number() : 0;
    *ticket = ++ticket_;
    return true;
}

void Supervision::gaveUp()
{
    const std::lock_guard lock(mutex_);
    if (life_)
        life_->ended(lifeNumber_);
}

bool Supervision::isCurrent(quint64 ticket) const
{
    const std::lock_guard lock(mutex_);
    return !ready_ && ticket_ == ticket;
}

void Supervision::markSent()
{
    const std::lock_guard lock(mutex_);
    sendTime_ = platform::monotonicMs();
}

void Supervision::markWritten()
{
    const std::lock_guard lock(mutex_);
    requestRunMs_ = platform::runMs();
    sendTime_ = platform::monotonicMs();
    if (life_)
        life_->wentOut(lifeNumber_);
}

void Supervision::arm()
{
    bool pending = false;
    {
        const std::lock_guard lock(mutex_);
        pending = !ready_;
        // The request went out only now (the write waits its turn on this thread): the time-out counts from here.
        if (pending) {
            requestRunMs_ = platform::runMs();
            if (life_)
                life_->wentOut(lifeNumber_);
        }
    }
    if (pending && !timer_.isActive())
        timer_.start(kTickMs);
}

qint64 Supervision::elapsedMs() const
{
    const std::lock_guard lock(mutex_);
    if (sendTime_ == 0)
        return 0;
    return std::max<qint64>(0, platform::monotonicMs() - sendTime_);
}

qint64 Supervision::leftMs() const
{
    const std::lock_guard lock(mutex_);
    return leftLocked();
}

qint64 Supervision::leftLocked() const
{
    // Timed out once strictly more than the wait has passed. A life that ended (a lost connection) keeps the end
    // it had, so its report still comes when the request is old enough.
    if (life_) {
        // A later request of the sender's began: this one's wait is over.
        const std::optional<qint64> until = life_->untilOf(lifeNumber_);
        return until ? *until - life_->now() : -1;
    }
    return requestRunMs_ + timeoutMs_ - platform::runMs();
}

void Supervision::releaseLife()
{
    // The caller holds mutex_, and ready_ is set.
    if (life_)
        life_->released(lifeNumber_);
    life_ = nullptr;
}

void Supervision::endLife()
{
    // The caller holds mutex_.
    if (life_)
        life_->ended(lifeNumber_);
    life_ = nullptr;
}

std::optional<quint64> Supervision::pendingTicket() const
{
    const std::lock_guard lock(mutex_);
    return ready_ ? std::nullopt : std::optional<quint64>(ticket_);
}

void Supervision::answered(quint64 ticket)
{
    {
        const std::lock_guard lock(mutex_);
        if (ready_ || ticket_ != ticket)
            return;
        ready_ = true;
        releaseLife();
    }
    timer_.stop();
}

bool Supervision::answeredHere(quint64 ticket)
{
    const std::lock_guard lock(mutex_);
    if (ready_ || ticket_ != ticket)
        return false;
    ready_ = true;
    releaseLife();
    return true;
}

void Supervision::reset()
{
    {
        const std::lock_guard lock(mutex_);
        ready_ = true;
        requestRunMs_ = 0;
        sendTime_ = 0;
        ++ticket_;
        endLife();
    }
    timer_.stop();
}

void Supervision::fault()
{
    {
        const std::lock_guard lock(mutex_);
        ready_ = false;
        ++ticket_;
        // Lost with its connection: nothing of it comes, though the time-out report waits for its end.
        if (life_)
            life_->ended(lifeNumber_);
    }
    if (!timer_.isActive())
        timer_.start(kTickMs);
}

bool Supervision::ready() const
{
    const std::lock_guard lock(mutex_);
    return ready_;
}

void Supervision::tick()
{
    quint64 ticket = 0;
    qint64 left = 0;
    {
        const std::lock_guard lock(mutex_);
        if (ready_) {
            timer_.stop();
            return;
        }
        left = leftLocked();
    }
    if (left >= 0) {
        // The last look falls just past the end: the sender's next request waits for this report, and a
        // look up to a whole interval late would push every request after an unanswered one that much later.
        const int next = int(std::min<qint64>(left + 1, kTickMs));
        if (timer_.interval() != next)
            timer_.start(next);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        if (ready_ || leftLocked() >= 0)
            return;
        ticket = ticket_;
        // Nothing need wait for it from here; its sender sends the next one once the time-out is reported and
        // the link is ready (answered() lets the life go).
        if (life_)
            life_->ended(lifeNumber_);
    }
    try {
        onTimeout_();
    } catch (...) {
        // A failing callback must not keep the channel busy.
    }
    answered(ticket);
}
