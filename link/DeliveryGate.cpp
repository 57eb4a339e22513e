#include "DeliveryGate.h"

#include "Supervision.h"

#include <RequestLife.h>

#include <algorithm>
#include <chrono>

DeliveryGate::~DeliveryGate()
{
    std::unique_lock lock(mutex_);
    ++closes_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return waiting_ == 0; });
}

DeliveryGate::Delivery::Delivery(DeliveryGate& gate)
    : gate_(gate)
{
    const std::lock_guard lock(gate_.mutex_);
    ++gate_.delivering_;
}

DeliveryGate::Delivery::~Delivery()
{
    const std::lock_guard lock(gate_.mutex_);
    if (--gate_.delivering_ == 0)
        gate_.changed_.notify_all();
}

DeliveryGate::Wait DeliveryGate::await(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    if (delivering_ == 0)
        return Wait::Idle;
    const quint64 closes = closes_;
    ++waiting_;
    changed_.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                      [&] { return delivering_ == 0 || closes_ != closes; });
    const bool closed = closes_ != closes;
    // The destructor may be waiting for the last one to leave.
    if (--waiting_ == 0)
        changed_.notify_all();
    return closed ? Wait::Closed : Wait::Ended;
}

bool DeliveryGate::claim(Supervision& supervision, quint64* ticket, bool mayWait, RequestLife* life)
{
    if (supervision.begin(ticket, life))
        return true;
    // Tried again also when no hand-over was seen: one may have ended between the two looks, and a channel
    // that still waits for its answer refuses again.
    if (mayWait && await(supervision.timeoutMs()) != Wait::Closed && supervision.begin(ticket, life))
        return true;
    if (life)
        life->dropped();
    return false;
}

void DeliveryGate::close()
{
    const std::lock_guard lock(mutex_);
    ++closes_;
    changed_.notify_all();
}

quint64 DeliveryGate::closes() const
{
    const std::lock_guard lock(mutex_);
    return closes_;
}

int DeliveryGate::waiting() const
{
    const std::lock_guard lock(mutex_);
    return waiting_;
}
