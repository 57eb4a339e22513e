#include "ChannelRecording.h"

#include "IdentificationPort.h"
#include "ProgramSession.h"
#include "classChannelInterface.h"

#include <Classlanguage.h>

#include "Clock.h"

#include <QCoreApplication>

#include <limits>
#include <utility>

// Marks a tick (or the first step) for the host, also on an early return.
class ChannelRecording::TickScope {
public:
    explicit TickScope(ChannelRecordingHost* host)
        : host_(host)
    {
        if (host_)
            host_->tickBegins();
    }
    ~TickScope()
    {
        if (host_)
            host_->tickEnds();
    }
    TickScope(const TickScope&) = delete;
    TickScope& operator=(const TickScope&) = delete;

private:
    ChannelRecordingHost* host_;
};

ChannelRecording::TickPause::TickPause(ChannelRecording& recording)
    : recording_(recording)
    , resume_(recording.isTicking())
    , sinceMs_(platform::clockElapsedMs())
{
    recording_.tickTimer_.stop();
}

ChannelRecording::TickPause::~TickPause()
{
    if (resume_)
        recording_.restartTicks(sinceMs_);
}

ChannelRecording::ChannelRecording(ChannelRecordingHost* host, RecordFileKeeper::Host& filesHost,
                                   const CLanguage& language, QObject* parent)
    : QObject(parent)
    , host_(host)
    , language_(language)
    , session_(host, language)
    , files_(filesHost)
{
    tickTimer_.setObjectName(QStringLiteral("tmrTick"));
    applyRequestedRate();
    connect(&tickTimer_, &QTimer::timeout, this, [this] { runTick(false, true); });
    connect(&session_, &RecordingSession::acquisitionStarted, this, &ChannelRecording::acquisitionStarted);
    // The row, its mark and the link's changes, at chart times.
    connect(&session_, &RecordingSession::rowTaken, this,
            [this](double now, const std::vector<double>& values) { emitRow(now - timeBase_, values); });
    connect(&session_, &RecordingSession::errorMark, this, [this](double now, const QString& mark) {
        const double time = now - timeBase_;
        const QString text = QStringLiteral("Error: ") + mark;
        // A programmer's chart puts the mark at its latest point.
        emit errorMark(time, text, programRun() != nullptr);
        addProtocolEntry(time, text);
    });
    // Answers stopped or came back: a protocol entry at the row's time; the chart keeps its marks
    // for the fault watch's reports.
    connect(&session_, &RecordingSession::linkProtocolLine, this, [this](double now, const QString& line) {
        files_.addProtocolEntry(now - timeBase_, QStringLiteral("Error: ") + line);
    });
    // A step of the wall clock, in the protocol at the tick's row.
    connect(&session_, &RecordingSession::clockStepped, this,
            [this](double now, const QString& text) { addProtocolEntry(now - timeBase_, text); });
    connect(&files_, &RecordFileKeeper::recordFileBegun, this,
            [this](int, double fileStart) { recordFileBegun(fileStart); });
    // A new record file starts where the rows are, so the files of the recording follow one time base.
    // Ticks are overdue only while the timer runs: an acquisition started again counts none.
    files_.setRecordTime([this] {
        nextFileStart_ = session_.rowStart(tickTimer_.isActive() ? tickTimer_.interval() : 0);
        return nextFileStart_.time;
    });
}

ChannelRecording::~ChannelRecording()
{
    // The channel ends before the files: no hand-over of its threads reaches a keeper that went.
    tickTimer_.stop();
    session_.closeChannel();
    programs_.close();
}

ProgramSession& ChannelRecording::openProgramSession(int n, ProgramRunHost& view)
{
    ProgramRunDevice& device = *this;
    programs_.openRun(n, device, view, language_);
    return programs_;
}

void ChannelRecording::closeProgramSession()
{
    programs_.close();
}

RecordingSession::StartResult ChannelRecording::start(const ConnectionParameters& parameters, void* linkModule,
                                                      std::unique_ptr<IdentificationPort> identification)
{
    if (session_.isBusy())
        return RecordingSession::StartResult::busy;
    if (restoredRecordRate_)
        requestedRecordRate_ = *std::exchange(restoredRecordRate_, std::nullopt);
    applyRequestedRate();
    return session_.start(parameters, linkModule, std::move(identification));
}

void ChannelRecording::stopTimers()
{
    tickTimer_.stop();
    session_.stopTimers();
}

void ChannelRecording::closeChannel()
{
    tickTimer_.stop();
    session_.closeChannel();
}

bool ChannelRecording::setRecordRate(int seconds)
{
    if (seconds <= 0)
        return true;
    // A run's ramps and segment durations count ticks of the rate it started with.
    const ProgramRunControl* run = programRun();
    if (run && run->runExists() && seconds != recordRate()) {
        if (host_)
            host_->showMessage(language_.getText(130), language_.getText(392));
        return false;
    }
    requestedRecordRate_ = seconds;
    restoredRecordRate_.reset();
    return true;
}

void ChannelRecording::setRestoredRecordRate(int seconds)
{
    if (seconds > 0)
        restoredRecordRate_ = seconds;
}

void ChannelRecording::applyRequestedRate()
{
    // Only on a change: a running timer that is given an interval starts its period anew.
    if (tickTimer_.interval() == requestedRecordRate_ * 1000)
        return;
    tickTimer_.setInterval(requestedRecordRate_ * 1000);
    emit recordRateApplied(requestedRecordRate_);
}

void ChannelRecording::acquisitionStarted()
{
    if (ProgramRunControl* run = programRun())
        run->acquisitionStarted();
    runTick(true);
    // The first step may have let the channel go.
    if (session_.channel())
        startTimer();
}

void ChannelRecording::restartTicks(qint64 heldSinceMs)
{
    const qint64 period = tickTimer_.interval();
    // The program held its own ticks for a period or more (a question, a save): the hole says so.
    if (platform::clockElapsedMs() - heldSinceMs >= period)
        heldTicks_ = true;
    startTimer();
}

void ChannelRecording::startTimer()
{
    session_.tickTimerRestarted(tickTimer_.interval());
    tickTimer_.start();
}

void ChannelRecording::tick()
{
    runTick(false);
}

void ChannelRecording::runTick(bool first, bool timed)
{
    if (ticking_ || !session_.channel())
        return;
    const TickScope scope(host_);
    ticking_ = true;
    const qint64 startMs = platform::clockElapsedMs();
    ProgramRunControl* run = programRun();
    // Poll and fault watch. User actions and link answers that wait run before a run's step reads
    // its state; a tick that comes meanwhile does nothing.
    if (run)
        QCoreApplication::processEvents();
    // The ticks the timer could not give come first, as gaps; a recording that waits for its
    // calendar start records none. A run is not stepped for them: its steps go on from where they
    // stood, and no burst of setpoints follows a stall. After a hole, this tick's row holds only what
    // was answered in its own period.
    const bool recording = !run || run->isRecordingEnabled();
    std::optional<qint64> answeredSinceMs;
    if (timed && !first) {
        const qint64 period = tickTimer_.interval();
        const qint64 missed = session_.missedTicks(period);
        // Also a recording that waited for its calendar start: the row of its restart holds no value
        // from before the hole.
        if (missed > 0)
            answeredSinceMs = platform::clockElapsedMs() - period;
        if (recording && missed > 0)
            recordMissedTicks(missed);
    }
    heldTicks_ = false;
    const QString fault = session_.pollAndCheckFaults(answeredSinceMs, recording);
    // The run's step before the sample; segments it ended are marked at the latest sample.
    using Sample = ProgramRunControl::Sample;
    const Sample sample = run ? run->stepBeforeSample(first) : Sample::record;
    if (run)
        markSegments(*run);
    switch (sample) {
    case Sample::record:
        recordSample(fault);
        // The run's step after the sample: its segment marks at the sample's time.
        if (run) {
            run->stepAfterSample();
            markSegments(*run);
        }
        files_.tick();
        session_.countTick();
        break;
    case Sample::restartRecord:
        restartRecord(fault);
        run->startAfterRestart();
        break;
    case Sample::suspended:
        break;
    }
    // The run's requests: limits, setpoint, target check, status.
    if (run && !first)
        run->stepRequests(chartPointCount());
    ticking_ = false;
    // A tick that took half a period or more (a long hole recorded) would have the next come at
    // once, its row within a tenth of this one's: the timer counts its period from here. The row
    // clock still counts from this tick's row: the time the tick took after it held the next.
    if (timed && tickTimer_.isActive() && platform::clockElapsedMs() - startMs >= tickTimer_.interval() / 2)
        tickTimer_.start();
    applyRequestedRate();
}

void ChannelRecording::recordMissedTicks(qint64 missed)
{
    const qint64 period = tickTimer_.interval();
    // The gaps take the shape of this tick's row; a tick that records none records no gaps either.
    const std::optional<std::vector<double>> shape = session_.tickValues();
    if (!shape || shape->empty())
        return;
    const std::vector<double> gaps(shape->size(), std::numeric_limits<double>::quiet_NaN());
    // Each at the time its tick would have read, one period after the row before it; this tick's
    // own row comes after them. A long hole takes a while to record (a chart takes each row): the
    // ticks that time held are gaps of the same hole.
    const double first = session_.gapRowTime(period);
    double last = first;
    emitRow(first - timeBase_, gaps);
    for (qint64 count = missed - 1; count > 0; count = session_.missedTicks(period)) {
        for (qint64 k = 0; k < count; ++k) {
            last = session_.gapRowTime(period);
            emitRow(last - timeBase_, gaps);
        }
    }
    files_.addProtocolEntry(first - timeBase_, session_.reportMissedTicks(first, last, heldTicks_));
}

void ChannelRecording::recordSample(const QString& faultText)
{
    // The row time the poll read: the time that passed since the file's start (see operation::RecordClock).
    sampleTime_ = session_.tickTime() - timeBase_;
    // A programmer records its first step before polling too: a row of gaps.
    session_.takeRow(faultText, programRun() != nullptr);
}

void ChannelRecording::emitRow(double time, const std::vector<double>& values)
{
    emit rowRecorded(time, values);
    rowAt(time);
}

void ChannelRecording::markSegments(ProgramRunControl& run)
{
    for (const QString& mark : run.takeSegmentMarks()) {
        emit segmentMark(sampleTime_, mark);
        files_.addProtocolEntry(sampleTime_, mark);
    }
}

void ChannelRecording::restartRecord(const QString& faultText)
{
    // What was recorded before the calendar start goes to its file first; the run is recorded into
    // the next number. A failed save keeps the chart: its data is in no file yet.
    const qint64 heldSinceMs = platform::clockElapsedMs();
    tickTimer_.stop();
    if (files_.restartAtCalendarStart() && host_) {
        lastRowTime_.reset();
        session_.restartRowClock(fileStartPosition(files_.fileStart()));
        host_->recordRestarted(files_.fileStart());
    }
    // Otherwise the record goes on in the same file and on its time base, the run included.
    recordSample(faultText);
    if (host_)
        host_->recordRestartDone();
    restartTicks(heldSinceMs);
}

operation::RecordClock::Position ChannelRecording::fileStartPosition(double fileStart) const
{
    if (nextFileStart_.time == fileStart)
        return nextFileStart_;
    return {fileStart, platform::clockElapsedMs()};
}

void ChannelRecording::recordFileBegun(double fileStart)
{
    // The rows so far are the saved file's: what the restart puts in the protocol waits for a row of the new one.
    lastRowTime_.reset();
    // A start at the last row (ticks overdue) has its row already: the gap rows follow it.
    const bool restarted = session_.restartRowClock(fileStartPosition(fileStart));
    if (!restarted || !programRun() || !host_ || !host_->rowLayout().chart)
        return;
    // The latest values as the last tick marked them: one not read since is a gap, never recorded as read.
    const std::optional<std::vector<double>> values = session_.tickValues();
    if (values && !values->empty())
        emitRow(fileStart - timeBase_, *values);
}

void ChannelRecording::rowAt(double time)
{
    lastRowTime_ = time;
    if (entriesWithoutRow_.empty())
        return;
    const std::vector<QString> entries = std::move(entriesWithoutRow_);
    entriesWithoutRow_.clear();
    for (const QString& text : entries)
        files_.addProtocolEntry(time, text);
}

void ChannelRecording::addProtocolEntry(double time, const QString& text)
{
    // The file keeps protocol lines only at rows: an entry of a tick that recorded none (the first
    // tick of an acquisition, before anything was read) goes in at the next row.
    if (lastRowTime_ == time)
        files_.addProtocolEntry(time, text);
    else
        entriesWithoutRow_.push_back(text);
}

int ChannelRecording::chartPointCount() const
{
    if (!host_)
        return -1;
    const RecordingSessionHost::RowLayout layout = host_->rowLayout();
    return layout.chart ? layout.chartPoints : -1;
}

void ChannelRecording::keepProtocolSinceSave()
{
    protocol_ = protocol_.mid(std::min(protocolSaved_, protocol_.size()));
    protocolSaved_ = 0;
    emit protocolRenewed(protocol_);
}

// ---- the run's device side ----

RunDeviceState ChannelRecording::deviceState() const
{
    RunDeviceState d;
    const ChannelInterface* channel = session_.channel();
    d.identified = session_.isConnected() && channel;
    d.withoutDevice = session_.windowKind() == WindowKind::fileView;
    d.controlState = session_.deviceControlState();
    d.setpointMin = session_.setpointMin();
    d.setpointMax = session_.setpointMax();
    if (!channel)
        return d;
    d.address = channel->getAddress();
    d.closing = channel->closeRequested.load();
    // The device's latest values, not the chart: a window without chart view still knows them.
    if (const auto entries = host_ ? host_->temperatureEntries() : std::nullopt) {
        d.internalTemperature = entries->internal ? session_.latestListValue(*entries->internal) : std::nullopt;
        d.processTemperature = entries->process ? session_.latestListValue(*entries->process) : std::nullopt;
    } else {
        d.internalTemperature = session_.latestRowValue(0);
        d.processTemperature = session_.latestRowValue(1);
    }
    return d;
}

bool ChannelRecording::queueFrame(const QString& frame)
{
    emit runFrameQueued(frame);
    return session_.queueCommand(frame);
}

void ChannelRecording::addProtocolLine(const QString& line)
{
    protocol_ << line;
    emit protocolLineAdded(line);
}

void ChannelRecording::resetSetpointLimits()
{
    session_.setSetpointLimits(-999.9, 999.9);
}
