#pragma once

// The record files of a running recording: the save of the whole file from the chart, the coded
// copy of a service recording, the hourly save, the rotation into the next free numbered file, the
// user's Save, the calendar-start restart and the final save before close. Nothing that is not
// safely in a file is ever cleared: a failed save keeps the chart and the counter and is tried
// again by the schedule (at the next tick after its message, then every retry delay); no save
// starts while another runs; the next file begins only after the current one was saved.
//
// The keeper owns the schedule and the rotation: which file is written, when a save is due, what
// follows its outcome. A save itself is recordsave's (RecordSave.h), run by a RecordSaveWorker;
// the protocol entries on their way into the record-file object are a RecordProtocolEntries'.
//
// Threads: every function runs on the UI thread. A save takes what it needs there (the chart as a
// snapshot, the header and memo texts) and encodes, writes and codes on a worker thread of its own;
// its result comes back to the UI thread through a queued hand-over. Meanwhile the chart goes on
// taking rows (they go to the next save, or into the next file), and the record-file object belongs
// to the worker: protocol entries made meanwhile wait in the keeper until the save is over.

#include "RecordProtocolEntries.h"
#include "RecordSave.h"
#include "RecordSaveWorker.h"
#include "RecordSchedule.h"

#include "ProcessInterface.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class RecordFileKeeper : public QObject {
    Q_OBJECT
public:
    // What a save writes, its words and what it came to (RecordSave.h).
    using EncryptFn = recordsave::EncryptFn;
    using SaveInput = recordsave::Input;
    using SaveTexts = recordsave::Texts;
    using Outcome = recordsave::Outcome;

    // The window the keeper saves for (UI thread).
    class Host {
    public:
        virtual ~Host() = default;
        // What a save writes now; none without a chart or record-file object.
        virtual std::optional<SaveInput> saveInput() = 0;
        // The record-file object (protocol entries go to it); null without the library.
        virtual std::shared_ptr<ProcessInterface> recordObject() = 0;
        // The channel number n of the file names, and whether the recording is a service recording
        // (its files have a coded copy).
        virtual int channel() const = 0;
        virtual bool serviceRecording() const = 0;
        // The window's part of the next numbered file: chart cleared and titled, information tab
        // renewed. savedPoints: the points per series the saved file holds; the chart's points
        // after them arrived during the save and belong to the new file. Returns what their chart
        // times moved by (the new file's time base), 0 when they keep them: the protocol entries
        // made meanwhile move with them.
        virtual double beginRecordFile(int counter, double fileStart, std::size_t savedPoints) = 0;
        // A scheduled save starts (true) or is over (false).
        virtual void recordSavingChanged(bool saving) = 0;
        virtual void showSaveFailure(const QString& caption, const QString& text) = 0;
        virtual QString text(int id) const = 0;
    };

    explicit RecordFileKeeper(Host& host, QObject* parent = nullptr);
    // Waits for a running save's thread; its result goes nowhere.
    ~RecordFileKeeper() override;
    RecordFileKeeper(const RecordFileKeeper&) = delete;
    RecordFileKeeper& operator=(const RecordFileKeeper&) = delete;

    // --- names and sizes ---
    // The names the start settled: base path and name (no channel, no counter, no extension) and
    // the first file.
    void setNames(const QByteArray& basePath, const QByteArray& baseName, const QByteArray& firstPath);
    void setBasePath(const QByteArray& basePath) { basePath_ = basePath; }
    QByteArray basePath() const { return basePath_; }
    QByteArray baseName() const { return baseName_; }
    QByteArray firstPath() const { return firstPath_; }
    QByteArray recordPath() const { return recordPath_; }
    int maxRecordSpan() const { return maxRecordSpan_; }
    void setMaxRecordSpan(int seconds) { maxRecordSpan_ = seconds; }
    // Where the recording's rows are now (steps of the wall clock they did not take included): a
    // rotation's or a calendar start's next file starts there. Without it, the clock of
    // platform/Clock.h.
    void setRecordTime(std::function<double()> now) { recordTime_ = std::move(now); }

    // --- the recording's files ---
    // The start of acquisition: file 1, started where the rows are and last saved now (the clock of
    // platform/Clock.h).
    void start();
    // Once per tick: the hourly save and, after a successful save, the rotation into the next free
    // numbered file. Nothing while a save runs; a failed save keeps the chart and is retried.
    void tick();
    // The user's Save: the current file, the hourly schedule unchanged. A save on the worker ends
    // first; waits for its own result (serving hand-overs); false when refused (a save is being
    // reported) or failed (reported).
    bool saveNow();
    // A programmer window's calendar start: save, and only after a successful save move on to the
    // next free number (the chart is the caller's to clear). False when the save failed. A save on
    // the worker ends first.
    bool restartAtCalendarStart();
    // The final save before close: waits for a running save, runs beforeSave (a running program
    // ends, so its stop line is in the file), then saves. Empty when saved (or when a save that is
    // still being reported owns the files, or when nothing was recorded), else the failure's text
    // for the user's question.
    std::optional<QString> saveBeforeClose(const std::function<void()>& beforeSave);
    // One save of the current file outside the schedule (shown when it fails); waits for it.
    bool saveFile();
    // Waits for a running save's result (serving hand-overs).
    void waitForSave();
    // The saving flag of a scheduled save: the current file's path is set and the host told.
    void setRecordSaving(bool saving);

    // A protocol entry of the record-file object; held back while a save runs.
    void addProtocolEntry(double time, const QString& text);
    // An entry added before at time says newText now (one that is not there is added).
    void replaceProtocolEntry(double time, const QString& oldText, const QString& newText);

    // --- state ---
    bool saving() const { return saving_ || schedule_.saving() || worker_.running(); }
    bool recordSaving() const { return saving_; }
    int counter() const { return counter_; }
    // The numbered file the recording writes now; empty before its names are set.
    QString currentFileName() const;
    // The recording runs and path names the file it writes now (or that file's coded copy): it would
    // replace whatever else is written there at its next save.
    bool writesFile(const QString& path) const;
    double fileStart() const { return fileStart_; }
    double lastSave() const { return lastSave_; }
    const operation::RecordSchedule& schedule() const { return schedule_; }
    bool scheduleStarted() const { return scheduleStarted_; }

    // The save itself (recordsave::writeFiles), on any thread: header, memo, chart, full and reduced
    // text, the coded copy of a service recording, each file through a temporary file and a rename.
    static Outcome writeFiles(const SaveInput& in, const QString& fileName, bool service, const SaveTexts& texts)
    {
        return recordsave::writeFiles(in, fileName, service, texts);
    }

signals:
    // The next numbered file began, after the host's part of it: its number and its start.
    void recordFileBegun(int counter, double fileStart);
    // A save failed and is told (the message follows): its text, for the event report and the
    // record file's protocol.
    void saveFailureTold(const QString& text);

private:
    enum class Purpose { scheduled, rotation, plain, user, calendar, final };
    struct Running {
        Purpose purpose = Purpose::scheduled;
        std::size_t points = 0;
    };

    // Starts a save on the worker; false when nothing could be started (outcome then says why).
    bool startSave(Purpose purpose, Outcome& outcome);
    // Starts a save and waits for its result.
    Outcome saveAndWait(Purpose purpose);
    void saveDone(Outcome outcome, const Running& run);
    void finishScheduled(Outcome outcome, const Running& run);
    // A failed save's message, its text told first (nothing for a save that succeeded or has nothing to say).
    void tellFailure(const Outcome& outcome);
    void startNextFile(std::size_t savedPoints);
    std::optional<int> nextFreeCounter(Outcome& outcome) const;
    void ensureSchedule();
    // A new file begins: the saved one's protocol entries leave the record-file object.
    void forgetSavedProtocol();
    // The protocol entries that waited for a save, in the order they came.
    void flushProtocolEntries();
    double nextFileStart() const;

    Host& host_;
    int maxRecordSpan_ = operation::RecordSchedule::defaultMaxRecordSpan;
    std::function<double()> recordTime_;
    int counter_ = 1;
    double fileStart_ = 0;
    double lastSave_ = 0;
    QByteArray basePath_;
    QByteArray baseName_;
    QByteArray firstPath_;
    QByteArray recordPath_;
    bool saving_ = false;
    operation::RecordSchedule schedule_;
    bool scheduleStarted_ = false;

    RecordSaveWorker worker_;
    RecordProtocolEntries protocol_;
};
