#pragma once

#include "datarecord.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A record file read on a worker while the thread that asked for it builds the chart: the reader's
// callbacks, made on the worker, are carried out on the asking thread in the order they were made.
// Rows travel in blocks through a few buffers that are used again and again (a day of rows costs no
// fresh memory per row), so turning text into numbers and filling the chart go on side by side.
//
// Threads: run() on the asking thread (the UI thread, which holds the chart), and it returns only
// when the worker has ended; onWorker(), post() and postRow() inside the reader's callbacks on the
// worker. The worker never reaches a widget: what it posts runs on the asking thread. While the
// asking thread waits for the next posted piece of work it serves its events (timers, paints, other
// windows' hand-overs; user input waits until the read is done), so whatever runs there may find a
// read running: running() says so, and a second run() meanwhile is refused. The worker is never
// blocked by anything but a full set of buffers.
class ReaderRelay {
public:
    using RowSink = std::function<void(datarecord*)>;

    ReaderRelay();
    ~ReaderRelay();
    ReaderRelay(const ReaderRelay&) = delete;
    ReaderRelay& operator=(const ReaderRelay&) = delete;

    // Runs read on a worker and carries out what its callbacks post until it ends; rows go to sink.
    // Without a thread to be had, read runs here (onWorker() is then false for its callbacks).
    // Returns read's result. Whatever read throws, or a posted piece of work or the sink throws, is
    // thrown here once the worker has ended (the rest of what the worker posts is then dropped).
    // A run() meanwhile (from what the asking thread serves while it waits) throws std::logic_error.
    int run(const std::function<int()>& read, RowSink sink);
    // Whether a run() is on the stack (asking thread).
    bool running() const { return running_; }

    // Whether the calling thread is the worker of a running read (a callback then posts its work).
    bool onWorker() const;
    // Worker side: work to be done on the asking thread after the rows posted before it.
    void post(std::function<void()> work);
    // Worker side: a copy of row for the sink, in its turn.
    void postRow(const datarecord& row);

private:
    // Rows one after another: each row's values, then its time; ends[k] is where row k ends.
    struct Block {
        std::vector<double> cells;
        std::vector<std::size_t> ends;
    };
    struct Item {
        std::unique_ptr<Block> rows;  // either a block of rows
        std::function<void()> work;   // or a piece of work
    };

    // Under mutex_.
    void flushRows();
    void push(Item item);
    void recycle(std::unique_ptr<Block> block);
    // Under mutex_: wakes the asking thread if it is serving events.
    void wake();
    // Asking thread: until an item is queued or the worker is done (lock held on return).
    void waitForWork(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    std::vector<std::unique_ptr<Block>> free_;
    std::unique_ptr<Block> filling_;  // worker only
    std::size_t blocksOut_ = 0;       // blocks made so far (bounded)
    bool workerDone_ = false;
    bool dropping_ = false;           // the asking thread gave up: posts are dropped
    bool serving_ = false;            // the asking thread serves its events while it waits
    bool wakePosted_ = false;         // a wake is on its way to the asking thread
    std::unique_ptr<QObject> waker_;  // lives on the asking thread: its events only wake it
    bool running_ = false;            // asking thread only
    std::atomic<std::thread::id> worker_{};
};
