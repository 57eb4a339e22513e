#pragma once

// One channel's recording below its window: the session (channel, device, poll, fault watch, the
// row), the record files and, in a programmer window, the programs and their run. It owns the one
// tick timer at the one record rate, the chart's time base, the run protocol and the order of a
// tick's steps, the same for every window kind: poll and fault watch, the run's step before the
// sample, the sample (the row), the run's step after it (segment marks), the record files, then
// the run's requests. The run never calls the recording: it returns what the tick does. The run's
// device side (device state, rate, frames, protocol lines) is served here. What needs a widget or
// a question goes to the host or out as a signal. A late tick's hole (HoleRows) is written in
// blocks with the event loop running between them; the tick is in progress until its own steps
// have followed the last one.
//
// Threads: user-interface thread only.

#include "HoleRows.h"
#include "ProgramRunControl.h"
#include "ProgramSession.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class ChannelRecordingHost : public RecordingSessionHost {
public:
    // A tick begins, and is over. A long hole's rows are written in blocks with the event loop
    // running between them: the tick goes on across them.
    virtual void tickBegins() {}
    virtual void tickEnds() {}
    // The tick's code runs, and has returned (to the event loop between a hole's blocks, or at the
    // tick's end). While it runs it may open a message box (a failed save): the window stays until
    // it has returned. Between the blocks the window may close: the blocks end.
    virtual void tickRuns() {}
    virtual void tickReturned() {}
    // A calendar start's record restart saved the file and moved on: the chart is cleared (the
    // recording's time base counts from `now` already), before the restart's first sample.
    virtual void recordRestarted(double now) { Q_UNUSED(now); }
    // The record restart is over: the main window's Save is offered again.
    virtual void recordRestartDone() {}
    // A device that lists its own variables: the entries of its internal and process temperature
    // (a programmer's target check reads them); none: the standard rows 0 and 1 hold them.
    struct TemperatureEntries {
        std::optional<int> internal;
        std::optional<int> process;
    };
    virtual std::optional<TemperatureEntries> temperatureEntries() const { return std::nullopt; }
};

class ChannelRecording : public QObject, private ProgramRunDevice {
    Q_OBJECT
public:
    // Both hosts and the language outlive the recording.
    ChannelRecording(ChannelRecordingHost* host, RecordFileKeeper::Host& filesHost, const CLanguage& language,
                     QObject* parent = nullptr);
    ~ChannelRecording() override;

    RecordingSession& session() { return session_; }
    const RecordingSession& session() const { return session_; }
    RecordFileKeeper& files() const { return files_; }

    // --- the window's programs: an editor's store, a programmer's store and run ---
    // The same session for the recording's life; the pages show it.
    ProgramSession& programs() { return programs_; }
    const ProgramSession& programs() const { return programs_; }
    // Once per programmer window: the store of channel n and its run, whose view side is `view` (it
    // outlives the run; closeProgramSession ends it).
    ProgramSession& openProgramSession(int n, ProgramRunHost& view);
    void closeProgramSession();
    // Null but in a programmer window.
    ProgramRunControl* programRun() { return programs_.run(); }
    const ProgramRunControl* programRun() const { return programs_.run(); }

    // The requested rate takes force, then the session connects and identifies (busy: nothing
    // changes).
    RecordingSession::StartResult start(const ConnectionParameters& parameters, void* linkModule,
                                        std::unique_ptr<IdentificationPort> identification);
    // The tick and the fault watch stop; the channel goes (its deleter ends the threads).
    void closeChannel();
    void stopTimers();

    // --- record rate (seconds per tick) ---
    // The rate chosen takes force at the end of the running tick, or at the next start. Anything
    // but whole seconds leaves the rate in force. While a program run exists its ramps count ticks:
    // a request is refused and said (false).
    bool setRecordRate(int seconds);
    // The rate the connection tab was restored with: the next start takes it, unless a rate chosen
    // after it comes first. Nothing changes before that start.
    void setRestoredRecordRate(int seconds);
    // The rate in force, the tick schedule's period.
    int recordRate() const override { return rateMs_ / 1000; }
    int requestedRecordRate() const { return requestedRecordRate_; }

    // --- the tick ---
    // One tick of the recording now (tests tick by hand); a tick entered while one runs does
    // nothing. A tick of the timer that comes half a period late or more (the program was busy or
    // held its ticks, the computer slept) records a row for each tick due by then, its own the last,
    // at the time it was due by the row clock, with nothing but what was requested before it, and
    // tells the hole once; what it asks stands in the next tick's row. A long hole is written in
    // blocks, the event loop running between them; the tick's other steps follow its last block.
    void tick();
    // A tick's hole is being written in blocks (the tick is in progress).
    bool writingHole() const { return lateTick_.has_value(); }
    // Tests: a hole's rows wait while held, its blocks go on asking (HoleRows::holdRows).
    void holdHoleRows(bool held) { holeRows_.holdRows(held); }
    // A hole being written ends where it stands (the window closes): its rows so far are told, in
    // the event report and in the record file's protocol, so that the final save keeps them and
    // their line; the tick ends without its own steps.
    void endHole();
    // Before a final save while a hole is written (held by a TickPause): the lines of its rows so far go
    // into the record file's protocol, told nowhere yet. A window that closes then ends the hole
    // (endHole); one that stays (the save failed and the user kept it) goes on with the same hole, whose
    // line at its end takes the place of the one filed here.
    void fileHoleSoFar();
    // The schedule runs: the timer is armed for its next tick (or the tick it armed runs).
    bool isTicking() const { return scheduled_; }
    int tickIntervalMs() const { return rateMs_; }
    // The ticks start at the rate in force, a period from now, as the acquisition's start has them;
    // or stop (tests tick by hand); a hole being written ends where it stands (endHole).
    void startTicks() { startTimer(); }
    void stopTicks();
    // Holds the ticks while it lives (a save that renews the chart, the final save); they go on on
    // their schedule afterwards if they ran before, unless dismissed (the window closes). The ticks
    // that fell due while it held them are gaps, told as held by the program. A hole being written
    // waits, and goes on with its next block afterwards.
    class TickPause {
    public:
        explicit TickPause(ChannelRecording& recording);
        ~TickPause();
        TickPause(const TickPause&) = delete;
        TickPause& operator=(const TickPause&) = delete;
        void dismiss() { resume_ = false; }

    private:
        ChannelRecording& recording_;
        bool resume_;
        qint64 sinceMs_;
    };

    // --- chart time and the run protocol ---
    // Subtracted from the clock for the chart's and the record protocol's times.
    double timeBase() const { return timeBase_; }
    void setTimeBase(double base) { timeBase_ = base; }
    // The run protocol of the current record file, line by line (the record file's memo may take it).
    const QStringList& protocolLines() const { return protocol_; }
    // A scheduled save began: the lines so far are the saved file's.
    void markProtocolSaved() { protocolSaved_ = protocol_.size(); }
    // The event lines of the recording's own troubles (its holes, its failed saves) told since the
    // current record file began, whenever in it (a save that runs included): the user still sees them
    // after the event report is renewed for the next file.
    const QStringList& ownEventLines() const { return ownEventLines_; }
    // A new record file began: it keeps only the lines made since the save began.
    void keepProtocolSinceSave();
    // A line of the run protocol (the run's own come through its device side).
    void addProtocolLine(const QString& line) override;

signals:
    // A tick's row at chart time `time` (the clock less the time base); in a programmer window
    // also the first row of each new record file, at the file's start. The chart's one source.
    void rowRecorded(double time, const std::vector<double>& values);
    // An error mark "Error: ..." at chart time `time`; atLatestRow: the chart places it at its own
    // latest point (a programmer's sample), else at `time`.
    void errorMark(double time, const QString& text, bool atLatestRow);
    // A programmer's segment mark "Segment: name" at the sample time.
    void segmentMark(double time, const QString& text);
    // The rate in force changed.
    void recordRateApplied(int seconds);
    // A block of a hole's rows begins and ends: the rows between (each a rowRecorded) may go to the
    // chart together, at the block's end at the latest.
    void holeBlockBegins();
    void holeBlockEnds();
    // A line was added to the run protocol, or the protocol was renewed for a new record file.
    void protocolLineAdded(const QString& line);
    void protocolRenewed(const QStringList& lines);
    // A frame the run queued on the channel, in order.
    void runFrameQueued(const QString& frame);

private:
    // The device is laid out: the first step at once, then the timer.
    void acquisitionStarted();
    void applyRequestedRate();
    // The steps of a tick in their order; first: the acquisition's first step; timed: the timer's.
    void runTick(bool first, bool timed = false);
    // Its first steps: the ticks the timer could not give come first, as a hole's rows; the steps
    // after them follow at once, or after the hole's last block.
    void runTickSteps(bool first, bool timed);
    // What the steps after a tick's hole need.
    struct TickStart {
        bool first = false;
        bool recording = true;
        std::optional<qint64> requestedSinceMs;
        // The clock as the tick read it (a timed tick), for its missed ticks and its row.
        std::optional<RecordingSession::ClockReading> at;
        // It found ticks missed: its row belongs to their hole.
        bool late = false;
        // Its own row is the hole's last gap row, where its tick was due: it takes none of its own.
        bool rowInHole = false;
    };
    // Poll and fault watch, the run's step before the sample, the row, the run's step after it, the
    // files, the run's requests; the hole is told at the row.
    void runStepsAfterHole(const TickStart& start, HoleRows::Book hole);
    // The tick is over: the rate chosen takes force, the timer is armed for the next one.
    void endTick();
    // The next block of the late tick's hole (the hole timer, or the tick itself for the first);
    // after the last one the tick's steps follow.
    void writeHoleBlock();
    // The ticks stop for a while (a TickPause): a hole being written waits.
    void holdTicks();
    // The ticks held since heldSinceMs go on on their schedule (a hole being written, with its next
    // block); those that fell due meanwhile were held by the program.
    void resumeTicks(qint64 heldSinceMs);
    // The program held the ticks from heldSinceMs until now (a save, a box, events served inside a
    // tick): a tick that fell late meanwhile makes the hole one the program held. One that was late
    // already when the hold began did not come for another reason.
    void heldSince(qint64 heldSinceMs);
    // A save failed and is told once: a line in the event report and in the record file's protocol.
    void tellSaveFailure(const QString& text);
    // The schedule starts now: the first tick a period on.
    void startTimer();
    // The one place the timer is armed: for the next tick the row clock's schedule has due.
    void armTimer();
    // The hole's lines, one for each stretch of its rows without values, in the event report and at the
    // stretch's first row in the record file's protocol (in place of a line filed there before).
    void tellHole(const HoleRows::Book& hole);
    // The protocol lines of a hole's stretches, each at its first row (chart time), in place of the line
    // filed there before.
    void fileHoleLines(const HoleRows::Book& hole, bool held);
    // Where the row clock of a new file whose start the keeper took at fileStart goes on from.
    operation::RecordClock::Position fileStartPosition(double fileStart) const;
    // The row and its marks at the row time the poll read.
    void recordSample(const QString& faultText);
    // The one site of a chart row.
    void emitRow(double time, const std::vector<double>& values);
    // The segment marks the run made, at the latest sample.
    void markSegments(ProgramRunControl& run);
    // The calendar start's restart of the record, with its first sample.
    void restartRecord(const QString& faultText);
    // A programmer's new record file starts with a row at once.
    void recordFileBegun(double fileStart);
    // A row at this chart time went to the chart: protocol entries that waited for one go in at it.
    void rowAt(double time);
    // A protocol entry at a row's time; one without a row waits for the next row.
    void addProtocolEntry(double time, const QString& text);
    int chartPointCount() const;

    // ProgramRunDevice: the run's device side.
    RunDeviceState deviceState() const override;
    bool queueFrame(const QString& frame) override;
    void resetSetpointLimits() override;

    // Marks the tick's code running for the host, also on an early return.
    class TickScope {
    public:
        explicit TickScope(ChannelRecordingHost* host)
            : host_(host)
        {
            if (host_)
                host_->tickRuns();
        }
        ~TickScope()
        {
            if (host_)
                host_->tickReturned();
        }
        TickScope(const TickScope&) = delete;
        TickScope& operator=(const TickScope&) = delete;

    private:
        ChannelRecordingHost* host_;
    };

    ChannelRecordingHost* host_;
    const CLanguage& language_;
    RecordingSession session_;
    mutable RecordFileKeeper files_;
    ProgramSession programs_;
    // Single shot, armed by armTimer() alone.
    QTimer tickTimer_;
    // The hole of a late tick, written in blocks; the tick's start while they run; the timer of the
    // next block (a zero wait: other timers and the channel's answers come first).
    HoleRows holeRows_;
    std::optional<TickStart> lateTick_;
    QTimer holeTimer_;
    int rateMs_ = 0;
    bool scheduled_ = false;
    int requestedRecordRate_ = 3;
    std::optional<int> restoredRecordRate_;
    bool ticking_ = false;
    // The program held the ticks for a period or more since the last tick.
    bool heldTicks_ = false;
    // When the running tick's own steps began (elapsed clock): what they held is the program's hold.
    qint64 stepsSinceMs_ = 0;
    // The start of the next record file as the keeper last asked for it.
    operation::RecordClock::Position nextFileStart_;
    double timeBase_ = 0;
    double sampleTime_ = 0;
    std::optional<double> lastRowTime_;
    // The last row emitted held no value.
    bool lastRowEmpty_ = false;
    // Rows emitted while a save ran (they open the file that follows it).
    int rowsDuringSave_ = 0;
    // The recording's own event lines (holes, failed saves) since the current file began: the next
    // file's window keeps them in its event report.
    QStringList ownEventLines_;
    // A calendar start's restart: where its new file starts (the reading of the tick that fired it,
    // before its save held the ticks).
    std::optional<operation::RecordClock::Position> restartStart_;
    // Protocol entries waiting for a row: the next row, or the first row at or after the time they were
    // told (row clock).
    struct WaitingEntry {
        QString text;
        std::optional<double> notBefore;
    };
    std::vector<WaitingEntry> entriesWithoutRow_;
    // The protocol lines filed for the hole being written before a final save, by chart time.
    std::vector<std::pair<double, QString>> filedHoleLines_;
    QStringList protocol_;
    qsizetype protocolSaved_ = 0;
};
