#pragma once

// The thread a record file's save runs on: one save at a time, from what the UI thread took for it,
// its outcome handed back to the UI thread. While a save runs, the record-file object is the
// worker's: the caller keeps its hands (and its protocol entries) off it until the save is over.
//
// Threads: every function runs on the UI thread. The save itself (recordsave::writeFiles) runs on a
// thread of its own, at a lower priority than the user interface; its outcome comes back through a
// queued hand-over to the owner (a UI-thread object that outlives the worker), where the save's done
// function takes it. The program's saves take turns on their threads at making their texts, one at a
// time, except one the user interface waits for (wait, or the destructor), which goes at once.

#include "RecordSave.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class RecordSaveWorker {
public:
    // What is done with a save's outcome, on the UI thread, once the save is over.
    using Done = std::function<void(recordsave::Outcome)>;

    // owner: where the outcome is handed over; it goes nowhere once the owner has gone.
    explicit RecordSaveWorker(QObject& owner);
    // Waits for a running save's thread.
    ~RecordSaveWorker();
    RecordSaveWorker(const RecordSaveWorker&) = delete;
    RecordSaveWorker& operator=(const RecordSaveWorker&) = delete;

    // Starts the save of fileName from input on the worker; done gets its outcome. False when no
    // thread could be started (refusal then says why). No save may be running.
    bool start(recordsave::Input input, const QString& fileName, bool service, const recordsave::Texts& texts,
               Done done, recordsave::Outcome& refusal);
    // Waits for a running save's outcome (serving hand-overs); a save ends, so no time limit applies.
    void wait();
    bool running() const { return running_; }
    // The outcome of the last save that is over, for a caller that waited for it; none while one runs.
    const std::optional<recordsave::Outcome>& result() const { return result_; }

private:
    void finished(recordsave::Outcome outcome);
    void join();
    // The running save goes without waiting for its turn.
    void hurry();

    QObject& owner_;
    std::thread thread_;
    bool running_ = false;
    // Set on the UI thread, read by the save's thread while it waits for its turn.
    std::atomic<bool> urgent_{false};
    Done done_;
    std::optional<recordsave::Outcome> result_;
    // The record-file object of the running save: the worker's while it runs, let go on this thread.
    std::shared_ptr<ProcessInterface> busyRecord_;
};
