#include "RecordSaveWorker.h"

#include "UiThread.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace {

// The save is background work: the user interface comes first when the machine is busy. Threads
// started from here (the coded copy's) inherit the lower priority.
void setThisThreadsNice(int nice)
{
#if defined(__linux__)
    setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), nice);
#else
    (void)nice;
#endif
}

// A save goes through some hundred megabytes of short-lived buffers for a day's recording; the
// allocator would keep their pages (more of them the longer the recording), so they go back now.
// The trim holds the allocator's locks, which the user interface needs as well: at normal
// priority, so that a busy machine does not keep it waiting.
void releaseFreeMemory()
{
#if defined(__GLIBC__)
    setThisThreadsNice(0);
    malloc_trim(0);
#endif
}

// The windows' saves take turns at making their texts: a save of a long recording holds it twice more
// meanwhile (the chart stream and the text), and the windows' saves tend to come together (after a
// sleep of the computer every window's hole ends within seconds, and each rotates). A save the user
// interface waits for does not queue: it runs at once, beside the one whose turn it is.
class SaveTurns {
public:
    // Waits for the turn, or until urgent; whether the turn was taken (it is then given back).
    bool take(const std::atomic<bool>& urgent)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !busy_ || urgent.load(); });
        if (busy_)
            return false;
        busy_ = true;
        return true;
    }
    void give()
    {
        {
            const std::lock_guard lock(mutex_);
            busy_ = false;
        }
        changed_.notify_all();
    }
    // A waiting save became urgent.
    void wake()
    {
        {
            const std::lock_guard lock(mutex_);
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;
};

// The program's one; never destroyed, so that a save's thread may outlive the statics.
SaveTurns& saveTurns()
{
    static auto* turns = new SaveTurns;
    return *turns;
}

} // namespace

RecordSaveWorker::RecordSaveWorker(QObject& owner)
    : owner_(owner)
{
}

RecordSaveWorker::~RecordSaveWorker()
{
    // The thread only posts its result to the owner, which goes nowhere once the owner has gone.
    join();
}

void RecordSaveWorker::join()
{
    if (!thread_.joinable())
        return;
    hurry();
    thread_.join();
}

void RecordSaveWorker::hurry()
{
    if (!urgent_.exchange(true))
        saveTurns().wake();
}

bool RecordSaveWorker::start(recordsave::Input input, const QString& fileName, bool service,
                             const recordsave::Texts& texts, Done done, recordsave::Outcome& refusal)
{
    running_ = true;
    busyRecord_ = input.record;
    result_.reset();
    done_ = std::move(done);
    join();
    urgent_ = false;
    try {
        thread_ = std::thread([this, in = std::move(input), fileName, service, texts]() mutable {
            setThisThreadsNice(10);
            recordsave::Outcome out;
            {
                // The turn is given back once the texts are made and the chart stream has gone: the
                // files' writing (a slow medium's) keeps no other save waiting.
                struct Turn {
                    bool taken;
                    void giveBack()
                    {
                        if (std::exchange(taken, false))
                            saveTurns().give();
                    }
                    ~Turn() { giveBack(); }
                } turn{saveTurns().take(urgent_)};
                out = recordsave::writeFiles(in, fileName, service, texts, [&turn] { turn.giveBack(); });
                in = recordsave::Input{};
            }
            releaseFreeMemory();
            platform::postTo(&owner_, [this, out] { finished(out); });
        });
    } catch (const std::system_error& e) {
        running_ = false;
        busyRecord_.reset();
        done_ = nullptr;
        refusal.text = texts.failure(texts.unexpected(e.what()));
        refusal.caption = texts.text(150);
        return false;
    }
    return true;
}

void RecordSaveWorker::wait()
{
    // The result comes through the event loop; a save ends, so no time limit applies. The user
    // interface waits: the save no longer waits for its turn.
    if (running_)
        hurry();
    while (running_)
        platform::waitWhileServing([this] { return !running_; }, 60000);
}

void RecordSaveWorker::finished(recordsave::Outcome outcome)
{
    // The thread's last step was the hand-over: it ends on its own and is joined by the next save
    // (or the destructor), never waited for here.
    running_ = false;
    busyRecord_.reset();
    result_ = outcome;
    // The done function may start the next save, which brings its own.
    const Done done = std::exchange(done_, nullptr);
    if (done)
        done(std::move(outcome));
}
