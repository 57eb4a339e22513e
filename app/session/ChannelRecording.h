#pragma once

// One channel's recording below its window: the session (channel, device, poll, fault watch, the
// row), the record files and, in a programmer window, the program run's tick. It owns the one tick
// timer at the one record rate and the order of a tick's steps for every window kind: poll and
// fault watch, the row (emitted), the program's steps where a program runs, the files' schedule.
// A programmer's tick is the run's (its steps in the run's fixed order); the run calls back the
// recording's steps below. What needs a widget or a question goes to the host or out as a signal.
//
// Threads: user-interface thread only.

#include "ProgramTickSteps.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class ChannelRecordingHost : public RecordingSessionHost {
public:
    // Subtracted from the clock for the chart's and the record protocol's times.
    virtual double timeBase() const = 0;
    // A programmer window's run; null for the other kinds.
    virtual ProgramTick* programRun() const { return nullptr; }
    // A tick may open a message box (a failed save): the window stays until the tick is over.
    virtual void tickBegins() {}
    virtual void tickEnds() {}
    // A calendar start's record restart saved the file and moved on: the chart is cleared and
    // counts from `now`, before the restart's first sample.
    virtual void recordRestarted(double now) { Q_UNUSED(now); }
    // The record restart is over: the main window's Save is offered again.
    virtual void recordRestartDone() {}
};

class ChannelRecording : public QObject, private ProgramRecordingSteps {
    Q_OBJECT
public:
    // Both hosts and the language outlive the recording.
    ChannelRecording(ChannelRecordingHost* host, RecordFileKeeper::Host& filesHost, const CLanguage& language,
                     QObject* parent = nullptr);
    ~ChannelRecording() override;

    RecordingSession& session() { return session_; }
    const RecordingSession& session() const { return session_; }
    RecordFileKeeper& files() const { return files_; }
    // The recording steps a programmer's run calls back, in the order of its tick.
    ProgramRecordingSteps& programSteps() { return *this; }

    // The requested rate takes force, then the session connects and identifies (busy: nothing
    // changes).
    RecordingSession::StartResult start(const ConnectionParameters& parameters, void* linkModule,
                                        std::unique_ptr<IdentificationPort> identification);
    // The tick and the fault watch stop; the channel goes (its deleter ends the threads).
    void closeChannel();
    void stopTimers();

    // --- record rate (seconds per tick) ---
    // The rate chosen takes force at the end of the running tick, or at the next start. Anything
    // but whole seconds leaves the rate in force.
    void setRecordRate(int seconds);
    // The rate the connection tab was restored with: the next start takes it, unless a rate chosen
    // after it comes first. Nothing changes before that start.
    void setRestoredRecordRate(int seconds);
    // The rate in force is the tick timer's.
    int recordRate() const { return tickTimer_.interval() / 1000; }
    int requestedRecordRate() const { return requestedRecordRate_; }

    // One tick of the recording (the timer's handler); a tick entered while one runs does nothing.
    void tick();
    QTimer& tickTimer() { return tickTimer_; }

signals:
    // A tick's row at chart time `time` (the clock less the host's time base); in a programmer
    // window also the first row of each new record file, at the file's start. The chart's one source.
    void rowRecorded(double time, const std::vector<double>& values);
    // An error mark "Error: ..." at chart time `time`; atLatestRow: the chart places it at its own
    // latest point (a programmer's sample), else at `time`.
    void errorMark(double time, const QString& text, bool atLatestRow);
    // A programmer's segment mark "Segment: name" at the sample time.
    void segmentMark(double time, const QString& text);
    // The rate in force changed.
    void recordRateApplied(int seconds);

private:
    // The device is laid out: the first step at once, then the timer.
    void acquisitionStarted();
    void applyRequestedRate();
    // A programmer's new record file starts with a row at once.
    void recordFileBegun(double fileStart);
    // A row at this chart time went to the chart: protocol entries that waited for one go in at it.
    void rowAt(double time);
    // A protocol entry at a row's time; one without a row waits for the next row.
    void addProtocolEntry(double time, const QString& text);

    // ProgramRecordingSteps
    QString armPollingAndCheckFaults() override;
    void recordSample(const QString& faultText) override;
    void markSegment(const QString& text) override;
    void finishRecording() override;
    void restartRecord(const QString& faultText) override;
    int chartPointCount() const override;

    class TickScope;

    ChannelRecordingHost* host_;
    RecordingSession session_;
    mutable RecordFileKeeper files_;
    QTimer tickTimer_;
    int requestedRecordRate_ = 3;
    std::optional<int> restoredRecordRate_;
    bool ticking_ = false;
    double sampleTime_ = 0;
    std::optional<double> lastRowTime_;
    std::vector<QString> entriesWithoutRow_;
};
