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

bool Supervision::begin(quint64* ticket)
{
    const std::lock_guard lock(mutex_);
    if (!ready_)
        return false;
    ready_ = false;
    requestTime_ = platform::monotonicMs();
    *ticket = ++ticket_;
    return true;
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
    requestTime_ = sendTime_ = platform::monotonicMs();
}

void Supervision::arm()
{
    bool pending = false;
    {
        const std::lock_guard lock(mutex_);
        pending = !ready_;
        // The request went out only now (the write waits its turn on this thread): the time-out counts from here.
        if (pending)
            requestTime_ = platform::monotonicMs();
    }
    if (pending && !timer_.isActive())
        timer_.start();
}

qint64 Supervision::elapsedMs() const
{
    const std::lock_guard lock(mutex_);
    if (sendTime_ == 0)
        return 0;
    return std::max<qint64>(0, platform::monotonicMs() - sendTime_);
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
    }
    timer_.stop();
}

bool Supervision::answeredHere(quint64 ticket)
{
    const std::lock_guard lock(mutex_);
    if (ready_ || ticket_ != ticket)
        return false;
    ready_ = true;
    return true;
}

void Supervision::reset()
{
    {
        const std::lock_guard lock(mutex_);
        ready_ = true;
        requestTime_ = 0;
        sendTime_ = 0;
        ++ticket_;
    }
    timer_.stop();
}

void Supervision::fault()
{
    {
        const std::lock_guard lock(mutex_);
        ready_ = false;
        ++ticket_;
    }
    if (!timer_.isActive())
        timer_.start();
}

bool Supervision::ready() const
{
    const std::lock_guard lock(mutex_);
    return ready_;
}

void Supervision::tick()
{
    quint64 ticket = 0;
    {
        const std::lock_guard lock(mutex_);
        if (ready_) {
            timer_.stop();
            return;
        }
        if (platform::monotonicMs() - requestTime_ <= timeoutMs_)
            return;
        ticket = ticket_;
    }
    try {
        onTimeout_();
    } catch (...) {
        // A failing callback must not keep the channel busy.
    }
    answered(ticket);
}
