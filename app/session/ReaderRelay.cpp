/*
 * Runs a blocking read on a worker thread while the asking thread carries out what the read hands
 * over, in the order it came. Rows packed into blocks and single pieces of work share one queue,
 * which run empties until the worker is done. The mutex guards the queue, the free blocks and the
 * flags. On the application's thread the wait runs the event loop, so a posted event has to end
 * it. When a sink or a piece of work throws, the worker's later rows and work are dropped.
 */
#include "ReaderRelay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {
// Rows per block and blocks in all: small enough to stay in the caches and never to be fresh memory
// for long, large enough that handing a block over is rare.
constexpr std::size_t kRowsPerBlock = 256;
// At most 4 blocks of 256 rows exist, so a reader faster than the sink is held back after about a
// thousand rows.
constexpr std::size_t kMaxBlocks = 4;
} // namespace

ReaderRelay::ReaderRelay() = default;

ReaderRelay::~ReaderRelay() = default;

bool ReaderRelay::onWorker() const
{
    const std::thread::id worker = worker_.load(std::memory_order_acquire);
    return worker != std::thread::id() && worker == std::this_thread::get_id();
}

int ReaderRelay::run(const std::function<int()>& read, RowSink sink)
{
    // The wait below serves events, and one of them could ask for another read on the same relay.
    if (running_)
        throw std::logic_error("a read is running");
    running_ = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } runningScope{running_};
    // Events are served only on the thread that has them: the application's.
    const QCoreApplication* app = QCoreApplication::instance();
    const bool serve = app && app->thread() == QThread::currentThread();
    if (serve && !waker_)
        waker_ = std::make_unique<QObject>();
    {
        const std::lock_guard lock(mutex_);
        queue_.clear();
        workerDone_ = false;
        dropping_ = false;
        serving_ = false;
        wakePosted_ = false;
    }
    int result = 0;
    std::exception_ptr workerError;
    std::thread worker;
    try {
        // The worker's id is known before its first callback can ask for it.
        const std::lock_guard lock(mutex_);
        worker = std::thread([&] {
            {
                // Passes only once the asking thread has stored the worker's id and let go of the
                // mutex.
                const std::lock_guard started(mutex_);
            }
            try {
                result = read();
            } catch (...) {
                workerError = std::current_exception();
            }
            std::unique_lock done(mutex_);
            // The last block is seldom full; its rows must be queued before workerDone_ is set, or
            // the asking thread could leave without them.
            if (!dropping_)
                flushRows();
            if (filling_) {
                filling_->cells.clear();
                filling_->ends.clear();
                free_.push_back(std::move(filling_));
            }
            workerDone_ = true;
            changed_.notify_all();
            wake();
        });
        worker_.store(worker.get_id(), std::memory_order_release);
    } catch (const std::system_error&) {
        // No thread to be had: read here, the callbacks then reach the chart directly.
        return read();
    }

    std::exception_ptr ownError;
    datarecord row;
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            if (serve)
                waitForWork(lock);
            else
                changed_.wait(lock, [this] { return !queue_.empty() || workerDone_; });
            // The wait ends with an empty queue only when the worker is done, so everything queued
            // before its end is still carried out.
            if (queue_.empty())
                break;
            item = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
        }
        // The queue is still emptied after an error, without running anything, until the worker
        // ends and can be joined.
        if (ownError) {
            recycle(std::move(item.rows));
            continue;
        }
        try {
            if (item.rows) {
                const Block& b = *item.rows;
                std::size_t begin = 0;
                for (const std::size_t end : b.ends) {
                    // A row lies in the cells as its values followed by its time, and its end is
                    // one past the time. Cells 1, 2, 10, 3, 20 with ends 3 and 5 give the values
                    // 1, 2 at time 10 and the value 3 at time 20.
                    row.values.assign(b.cells.begin() + std::ptrdiff_t(begin), b.cells.begin() + std::ptrdiff_t(end - 1));
                    row.time = b.cells[end - 1];
                    if (sink)
                        sink(&row);
                    begin = end;
                }
            } else if (item.work) {
                item.work();
            }
        } catch (...) {
            ownError = std::current_exception();
            const std::lock_guard lock(mutex_);
            // Also releases a worker that waits in postRow for a free block.
            dropping_ = true;
            changed_.notify_all();
        }
        recycle(std::move(item.rows));
    }
    worker.join();
    {
        const std::lock_guard lock(mutex_);
        worker_.store(std::thread::id(), std::memory_order_release);
        queue_.clear();
    }
    // An error of the sink or the work goes before one of the read, and either replaces the
    // result.
    if (ownError)
        std::rethrow_exception(ownError);
    if (workerError)
        std::rethrow_exception(workerError);
    return result;
}

void ReaderRelay::waitForWork(std::unique_lock<std::mutex>& lock)
{
    while (queue_.empty() && !workerDone_) {
        // Set while the mutex is still held, so a push that comes after the unlock sees it and
        // posts a wake.
        serving_ = true;
        lock.unlock();
        // A wake posted before this call is pending already, so the wait cannot miss it.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
        lock.lock();
        serving_ = false;
        wakePosted_ = false;
    }
}

void ReaderRelay::wake()
{
    // Called with the mutex held. One event is enough for a wait, however many items are pushed
    // during it.
    if (!serving_ || wakePosted_ || !waker_)
        return;
    wakePosted_ = true;
    QCoreApplication::postEvent(waker_.get(), new QEvent(QEvent::User));
}

void ReaderRelay::recycle(std::unique_ptr<Block> block)
{
    if (!block)
        return;
    block->cells.clear();
    block->ends.clear();
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(block));
    changed_.notify_all();
}

void ReaderRelay::push(Item item)
{
    queue_.push_back(std::move(item));
    changed_.notify_all();
    wake();
}

void ReaderRelay::flushRows()
{
    if (!filling_ || filling_->ends.empty())
        return;
    Item item;
    item.rows = std::move(filling_);
    push(std::move(item));
}

void ReaderRelay::post(std::function<void()> work)
{
    std::unique_lock lock(mutex_);
    if (dropping_)
        return;
    // The rows gathered so far go first, so the work finds them already delivered.
    flushRows();
    Item item;
    item.work = std::move(work);
    push(std::move(item));
}

void ReaderRelay::postRow(const datarecord& row)
{
    std::unique_lock lock(mutex_);
    if (dropping_)
        return;
    if (!filling_) {
        // A free block, a new one while there are few, else wait until the asking thread frees one.
        changed_.wait(lock, [this] { return dropping_ || !free_.empty() || blocksOut_ < kMaxBlocks; });
        if (dropping_)
            return;
        if (!free_.empty()) {
            filling_ = std::move(free_.back());
            free_.pop_back();
        } else {
            ++blocksOut_;
            filling_ = std::make_unique<Block>();
        }
    }
    // Copying the row needs no lock, so the asking thread can take items meanwhile.
    lock.unlock();
    // Only the worker touches the block it fills.
    Block& b = *filling_;
    b.cells.insert(b.cells.end(), row.values.begin(), row.values.end());
    b.cells.push_back(row.time);
    b.ends.push_back(b.cells.size());
    if (b.ends.size() < kRowsPerBlock)
        return;
    lock.lock();
    // The emptied block stays with the worker, and the end of the read returns it to the free
    // ones.
    if (dropping_) {
        filling_->cells.clear();
        filling_->ends.clear();
        return;
    }
    flushRows();
}
