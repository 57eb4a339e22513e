#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

class RequestLife;
class Supervision;

// One channel's hand-over of an answer to the callback, for a request that comes meanwhile.
//
// The callback may wake a thread that sends its next request at once, before the link has marked the answer
// done. Such a request waits here until the hand-over has ended instead of being dropped; a request while the
// link still waits for the device's answer finds no hand-over and is dropped. The wait is bounded by the
// caller's time-out, so a callback that never returns cannot hold the sending thread for good, and ends at
// once on close().
//
// Threads: Delivery and close() on the thread that hands answers over; await() and a waiting claim() on any
// other thread (on the delivering thread itself they would wait for its own call to return).
class DeliveryGate {
public:
    enum class Wait {
        Idle,   // no hand-over under way
        Ended,  // the hand-over ended, or the time-out passed
        Closed, // close() came meanwhile: the request is dropped
    };

    DeliveryGate() = default;
    // Ends every wait and returns once no thread is inside await() any more.
    ~DeliveryGate();

    DeliveryGate(const DeliveryGate&) = delete;
    DeliveryGate& operator=(const DeliveryGate&) = delete;

    // Marks a hand-over from its start until the link has marked the request done (nested ones count too).
    class Delivery {
    public:
        explicit Delivery(DeliveryGate& gate);
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        DeliveryGate& gate_;
    };

    // A request found its channel busy: waits while an answer is being handed over, at most timeoutMs.
    Wait await(int timeoutMs);
    // Claims the channel for a new request (Supervision::begin). One that finds an answer being handed over
    // waits for that to end and tries once more, unless mayWait is false (the delivering thread itself). False:
    // the request is dropped, and its life (if it has one) ended.
    bool claim(Supervision& supervision, quint64* ticket, bool mayWait, RequestLife* life = nullptr);
    // The channel was closed: every wait ends at once.
    void close();
    // How often close() was called: a request that began before a close has seen one since.
    quint64 closes() const;

    // For tests: threads inside await().
    int waiting() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int delivering_ = 0;
    int waiting_ = 0;
    quint64 closes_ = 0;
};
