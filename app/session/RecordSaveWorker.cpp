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
    if (thread_.joinable())
        thread_.join();
}

bool RecordSaveWorker::start(recordsave::Input input, const QString& fileName, bool service,
                             const recordsave::Texts& texts, Done done, recordsave::Outcome& refusal)
{
    running_ = true;
    busyRecord_ = input.record;
    result_.reset();
    done_ = std::move(done);
    join();
    try {
        thread_ = std::thread([this, in = std::move(input), fileName, service, texts]() mutable {
            setThisThreadsNice(10);
            recordsave::Outcome out = recordsave::writeFiles(in, fileName, service, texts);
            in = recordsave::Input{};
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
    // The result comes through the event loop; a save ends, so no time limit applies.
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
