#include "ChannelRecording.h"

#include "IdentificationPort.h"
#include "ProgramSession.h"
#include "classChannelInterface.h"

#include <Classlanguage.h>

#include "Clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

ChannelRecording::TickPause::TickPause(ChannelRecording& recording)
    : recording_(recording)
    , resume_(recording.isTicking())
    , sinceMs_(platform::clockElapsedMs())
{
    recording_.holdTicks();
}

ChannelRecording::TickPause::~TickPause()
{
    if (resume_)
        recording_.resumeTicks(sinceMs_);
}

ChannelRecording::ChannelRecording(ChannelRecordingHost* host, RecordFileKeeper::Host& filesHost,
                                   const CLanguage& language, QObject* parent)
    : QObject(parent)
    , host_(host)
    , language_(language)
    , session_(host, language)
    , files_(filesHost)
    , holeRows_(session_)
{
    tickTimer_.setObjectName(QStringLiteral("tmrTick"));
    tickTimer_.setSingleShot(true);
    // A coarse timer may fire a twentieth of its wait early or late: ticks keep their phase.
    tickTimer_.setTimerType(Qt::PreciseTimer);
    applyRequestedRate();
    connect(&tickTimer_, &QTimer::timeout, this, [this] { runTick(false, true); });
    holeTimer_.setObjectName(QStringLiteral("tmrHoleBlock"));
    holeTimer_.setSingleShot(true);
    holeTimer_.setInterval(0);
    connect(&holeTimer_, &QTimer::timeout, this, &ChannelRecording::writeHoleBlock);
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
    // A stretch of rows without values, told by the tick whose poll showed its cause: its line stands at
    // this tick's row.
    connect(&session_, &RecordingSession::emptyRowsTold, this, [this](double, const QString& text) {
        ownEventLines_ << session_.tellEvent(text);
        entriesWithoutRow_.push_back({text, std::nullopt});
    });
    // A step of the wall clock, in the protocol at the tick's row.
    connect(&session_, &RecordingSession::clockStepped, this,
            [this](double now, const QString& text) { addProtocolEntry(now - timeBase_, text); });
    connect(&files_, &RecordFileKeeper::recordFileBegun, this,
            [this](int, double fileStart) { recordFileBegun(fileStart); });
    // A new record file starts where the rows are, so the files of the recording follow one time base.
    // Ticks are overdue only while the timer runs: an acquisition started again counts none.
    files_.setRecordTime([this] {
        nextFileStart_ = restartStart_ ? *restartStart_ : session_.rowStart(scheduled_ ? rateMs_ : 0);
        return nextFileStart_.time;
    });
    connect(&files_, &RecordFileKeeper::saveFailureTold, this, &ChannelRecording::tellSaveFailure);
}

ChannelRecording::~ChannelRecording()
{
    // A hole being written ends untold: nothing that shows it is left.
    holdTicks();
    lateTick_.reset();
    holeRows_.finish();
    // The channel ends before the files: no hand-over of its threads reaches a keeper that went.
    stopTicks();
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
    stopTicks();
    session_.stopTimers();
}

void ChannelRecording::closeChannel()
{
    stopTicks();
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
    if (rateMs_ == requestedRecordRate_ * 1000)
        return;
    rateMs_ = requestedRecordRate_ * 1000;
    // The next tick comes the new period after the last one due.
    session_.setTickPeriod(scheduled_ ? rateMs_ : 0);
    armTimer();
    emit recordRateApplied(requestedRecordRate_);
}

void ChannelRecording::acquisitionStarted()
{
    ownEventLines_.clear();
    if (ProgramRunControl* run = programRun())
        run->acquisitionStarted();
    runTick(true);
    // The first step may have let the channel go.
    if (session_.channel())
        startTimer();
}

void ChannelRecording::stopTicks()
{
    holdTicks();
    endHole();
}

void ChannelRecording::holdTicks()
{
    scheduled_ = false;
    tickTimer_.stop();
    holeTimer_.stop();
    holeRows_.ticksHeld(true);
}

void ChannelRecording::resumeTicks(qint64 heldSinceMs)
{
    scheduled_ = true;
    session_.setTickPeriod(rateMs_);
    // A hole being written goes on; its tick arms the timer when it is over. The rows due while it was held
    // are the program's (the rows before are the hole's own cause).
    if (lateTick_) {
        holeRows_.heldBetween(heldSinceMs, platform::clockElapsedMs());
        holeRows_.ticksHeld(false);
        holeTimer_.start(0);
    } else {
        heldSince(heldSinceMs);
    }
    armTimer();
}

void ChannelRecording::heldSince(qint64 heldSinceMs)
{
    const qint64 lateAtMs = session_.nextTickDueMs() + rateMs_ / 2;
    if (scheduled_ && lateAtMs > heldSinceMs && lateAtMs <= platform::clockElapsedMs())
        heldTicks_ = true;
}

void ChannelRecording::startTimer()
{
    scheduled_ = true;
    session_.scheduleTicks(platform::clockElapsedMs(), rateMs_);
    armTimer();
}

void ChannelRecording::armTimer()
{
    if (!scheduled_ || ticking_)
        return;
    const qint64 waitMs = std::clamp<qint64>(session_.nextTickDueMs() - platform::clockElapsedMs(), 0,
                                             std::numeric_limits<int>::max());
    tickTimer_.start(int(waitMs));
}

void ChannelRecording::tick()
{
    runTick(false);
}

void ChannelRecording::runTick(bool first, bool timed)
{
    if (ticking_ || !session_.channel())
        return;
    ticking_ = true;
    if (host_)
        host_->tickBegins();
    // It ends the tick, now or after the hole's last block.
    runTickSteps(first, timed);
}

void ChannelRecording::endTick()
{
    ticking_ = false;
    if (host_)
        host_->tickEnds();
    applyRequestedRate();
    // The tick's own work (a save, a box) held the ticks that fell due meanwhile: the next tick
    // finds them missed, and says that the program held them.
    heldSince(stepsSinceMs_);
    armTimer();
}

void ChannelRecording::runTickSteps(bool first, bool timed)
{
    const TickScope scope(host_);
    ProgramRunControl* run = programRun();
    // Poll and fault watch. User actions and link answers that wait run before a run's step reads
    // its state; a tick that comes meanwhile does nothing. What they do (a box, a save) holds the
    // ticks: those that fall due meanwhile are held by the program.
    if (run) {
        const qint64 servingSinceMs = platform::clockElapsedMs();
        QCoreApplication::processEvents();
        heldSince(servingSinceMs);
    }
    // The ticks the timer could not give come first, as rows at the times they were due; a
    // recording that waits for its calendar start records none. A run is not stepped for them: its
    // steps go on from where they stood, and no burst of setpoints follows a stall.
    TickStart start;
    start.first = first;
    start.recording = !run || run->isRecordingEnabled();
    if (timed && !first) {
        const qint64 period = rateMs_;
        // The clock read once, for the ticks missed and for the row after them: a tick held between two
        // readings would find no tick missed and still stand late.
        start.at = RecordingSession::ClockReading::now();
        const qint64 missed = session_.missedTicks(start.at->elapsedMs, period);
        // Also a recording that waited for its calendar start: the row of its restart holds no value
        // from before the hole.
        if (missed > 0) {
            // The row of a late tick belongs to its hole. It asks the device at once, not after the
            // hole's rows are written: its request goes out at its tick.
            start.requestedSinceMs = start.at->elapsedMs - period;
            start.late = true;
            session_.askDevice(start.at->elapsedMs);
        }
        if (start.recording && missed > 0) {
            // Its own tick and every other due by then are rows of the hole, each where its tick was due;
            // what it asked for stands in the next tick's row, on the schedule's phase.
            if (holeRows_.begin(session_.dueTicks(start.at->elapsedMs, period), period, *start.at)) {
                start.requestedSinceMs.reset();
                start.rowInHole = true;
                lateTick_ = start;
                writeHoleBlock();
                return;
            }
            start.requestedSinceMs = session_.lastRowElapsedMs();
        }
    }
    runStepsAfterHole(start, {});
    endTick();
}

void ChannelRecording::runStepsAfterHole(const TickStart& start, HoleRows::Book hole)
{
    stepsSinceMs_ = platform::clockElapsedMs();
    const bool first = start.first;
    const bool recording = start.recording;
    ProgramRunControl* run = programRun();
    hole.held = hole.held || std::exchange(heldTicks_, false);
    const QString fault = start.rowInHole && start.at
                              ? session_.checkFaultsAfterHole(*start.at)
                              : session_.pollAndCheckFaults(start.requestedSinceMs, recording, start.at, start.late);
    // The run's step before the sample; segments it ended are marked at the latest sample.
    using Sample = ProgramRunControl::Sample;
    const Sample sample = run ? run->stepBeforeSample(first) : Sample::record;
    if (run)
        markSegments(*run);
    switch (sample) {
    case Sample::record: {
        const std::optional<double> before = lastRowTime_;
        if (start.rowInHole)
            sampleTime_ = session_.lastRowClockTime() - timeBase_;
        else
            recordSample(fault);
        // A row without values that this tick took after the hole is the hole's too.
        if (hole.rows > 0 && lastRowTime_ && lastRowTime_ != before) {
            if (lastRowEmpty_)
                hole.addEmptyRow(*lastRowTime_ + timeBase_, hole.inHeldStretch());
            else
                hole.addReadRow();
        }
        tellHole(hole);
        // The run's step after the sample: its segment marks at the sample's time.
        if (run) {
            run->stepAfterSample();
            markSegments(*run);
        }
        files_.tick();
        session_.countTick();
        break;
    }
    case Sample::restartRecord:
        // The hole's rows are the file that the restart saves.
        tellHole(hole);
        restartRecord(fault);
        run->startAfterRestart();
        break;
    case Sample::suspended:
        tellHole(hole);
        break;
    }
    // The run's requests: limits, setpoint, target check, status.
    if (run && !first)
        run->stepRequests(chartPointCount());
}

void ChannelRecording::tellSaveFailure(const QString& text)
{
    // One line: the message's reason stands on a line of its own.
    const QString line = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    ownEventLines_ << session_.tellEvent(line);
    // At the first row from the time it is told on, which the file that keeps it holds (not at a row of a
    // hole being written, which stands at a time long before).
    entriesWithoutRow_.push_back({line, session_.rowTimeNow()});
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
    lastRowEmpty_ = std::all_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
    rowsDuringSave_ = files_.saving() ? rowsDuringSave_ + 1 : 0;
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
    // the next number. A failed save keeps the chart: its data is in no file yet. The save holds the
    // ticks: the new file starts where this tick read the clock, its first row is this tick's sample
    // (what was requested in its period), and the ticks that fell due while the save ran follow on
    // the schedule's phase, as gaps held by the program.
    const qint64 heldSinceMs = platform::clockElapsedMs();
    stopTicks();
    restartStart_ = operation::RecordClock::Position{session_.tickTime(), session_.lastRowElapsedMs(), false};
    const bool restarted = files_.restartAtCalendarStart();
    if (restarted && host_) {
        lastRowTime_.reset();
        ownEventLines_.clear();
        session_.restartRowClock(fileStartPosition(files_.fileStart()));
        host_->recordRestarted(files_.fileStart());
    }
    restartStart_.reset();
    // Otherwise the record goes on in the same file and on its time base, the run included.
    recordSample(faultText);
    if (host_)
        host_->recordRestartDone();
    resumeTicks(heldSinceMs);
}

operation::RecordClock::Position ChannelRecording::fileStartPosition(double fileStart) const
{
    if (nextFileStart_.time == fileStart)
        return nextFileStart_;
    return {fileStart, platform::clockElapsedMs()};
}

void ChannelRecording::recordFileBegun(double fileStart)
{
    // The window has put the saved file's own lines back into its renewed event report.
    ownEventLines_.clear();
    // The rows so far are the saved file's: what the restart puts in the protocol waits for a row of the new one.
    lastRowTime_.reset();
    const double lastRow = session_.lastRowClockTime();
    // A start at the last row (ticks overdue) has its row already: the gap rows follow it.
    const bool restarted = session_.restartRowClock(fileStartPosition(fileStart));
    if (!restarted || !programRun() || !host_ || !host_->rowLayout().chart)
        return;
    // The latest values as the last tick marked them: one not read since is a gap, never recorded as read.
    const std::optional<std::vector<double>> values = session_.tickValues();
    if (values && !values->empty()) {
        // Rows that came while the save ran opened the file already: this one never shares their
        // tenth of a second.
        const double at = rowsDuringSave_ > 0 ? std::max(fileStart, lastRow + 100.0 / platform::msPerDay) : fileStart;
        emitRow(at - timeBase_, *values);
        session_.rowAtFileStart(at);
    }
}

void ChannelRecording::rowAt(double time)
{
    lastRowTime_ = time;
    if (entriesWithoutRow_.empty())
        return;
    std::vector<WaitingEntry> waiting;
    for (WaitingEntry& entry : std::exchange(entriesWithoutRow_, {})) {
        if (entry.notBefore && time + timeBase_ < *entry.notBefore)
            waiting.push_back(std::move(entry));
        else
            files_.addProtocolEntry(time, entry.text);
    }
    entriesWithoutRow_ = std::move(waiting);
}

void ChannelRecording::addProtocolEntry(double time, const QString& text)
{
    // The file keeps protocol lines only at rows: an entry of a tick that recorded none (the first
    // tick of an acquisition, before anything was read) goes in at the next row.
    if (lastRowTime_ == time)
        files_.addProtocolEntry(time, text);
    else
        entriesWithoutRow_.push_back({text, std::nullopt});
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
