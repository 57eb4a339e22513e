#include "ChannelRecording.h"

#include "IdentificationPort.h"

#include "Clock.h"

#include <QCoreApplication>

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

ChannelRecording::ChannelRecording(ChannelRecordingHost* host, RecordFileKeeper::Host& filesHost,
                                   const CLanguage& language, QObject* parent)
    : QObject(parent)
    , host_(host)
    , session_(host, language)
    , files_(filesHost)
{
    tickTimer_.setObjectName(QStringLiteral("tmrTick"));
    applyRequestedRate();
    connect(&tickTimer_, &QTimer::timeout, this, &ChannelRecording::tick);
    connect(&session_, &RecordingSession::acquisitionStarted, this, &ChannelRecording::acquisitionStarted);
    // A data recording's row, its marks and its link changes, at chart times.
    connect(&session_, &RecordingSession::rowRecorded, this, [this](double now, const std::vector<double>& values) {
        const double time = now - (host_ ? host_->timeBase() : 0);
        emit rowRecorded(time, values);
        rowAt(time);
    });
    connect(&session_, &RecordingSession::errorMark, this, [this](double now, const QString& mark) {
        const double time = now - (host_ ? host_->timeBase() : 0);
        const QString text = QStringLiteral("Error: ") + mark;
        emit errorMark(time, text, false);
        addProtocolEntry(time, text);
    });
    connect(&files_, &RecordFileKeeper::recordFileBegun, this,
            [this](int, double fileStart) { recordFileBegun(fileStart); });
    // Answers stopped or came back: a protocol entry at the row's time; the chart keeps its marks
    // for the fault watch's reports.
    connect(&session_, &RecordingSession::linkProtocolLine, this, [this](double now, const QString& line) {
        files_.addProtocolEntry(now - (host_ ? host_->timeBase() : 0), QStringLiteral("Error: ") + line);
    });
    // A step of the wall clock, in the protocol at the tick's row.
    connect(&session_, &RecordingSession::clockStepped, this,
            [this](double now, const QString& text) { addProtocolEntry(now - (host_ ? host_->timeBase() : 0), text); });
}

ChannelRecording::~ChannelRecording()
{
    // The channel ends before the files: no hand-over of its threads reaches a keeper that went.
    tickTimer_.stop();
    session_.closeChannel();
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

void ChannelRecording::setRecordRate(int seconds)
{
    if (seconds <= 0)
        return;
    requestedRecordRate_ = seconds;
    restoredRecordRate_.reset();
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

void ChannelRecording::recordFileBegun(double fileStart)
{
    session_.restartRowClock(fileStart);
    if (!host_ || !host_->programRun() || !host_->rowLayout().chart)
        return;
    // The latest values as the last tick marked them: one not read since is a gap, never recorded as read.
    const std::optional<std::vector<double>> values = session_.tickValues();
    if (values && !values->empty()) {
        emit rowRecorded(fileStart - host_->timeBase(), *values);
        rowAt(fileStart - host_->timeBase());
    }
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

void ChannelRecording::acquisitionStarted()
{
    if (ProgramTick* run = host_ ? host_->programRun() : nullptr) {
        const TickScope scope(host_);
        ticking_ = true;
        run->acquisitionStarted();
        ticking_ = false;
    } else {
        tick();
    }
    // The first step may have let the channel go.
    if (session_.channel())
        tickTimer_.start();
}

void ChannelRecording::tick()
{
    if (ticking_ || !session_.channel())
        return;
    const TickScope scope(host_);
    ticking_ = true;
    if (ProgramTick* run = host_ ? host_->programRun() : nullptr) {
        // The run's steps in the order of a programmer tick; it calls back the steps below.
        run->tick();
    } else {
        // Poll and fault watch, the row: the session's; then the files' schedule.
        session_.tick();
        files_.tick();
    }
    ticking_ = false;
    applyRequestedRate();
}

// ---- the steps of a programmer's tick ----

QString ChannelRecording::armPollingAndCheckFaults()
{
    // User actions and link answers that wait run before the tick reads the run state; a tick that
    // comes meanwhile does nothing.
    QCoreApplication::processEvents();
    return session_.pollAndCheckFaults();
}

void ChannelRecording::recordSample(const QString& faultText)
{
    sampleTime_ = session_.tickTime() - (host_ ? host_->timeBase() : 0);
    const QStringList linkChanges = session_.takeLinkChanges();
    if (!host_ || !host_->rowLayout().chart)
        return;
    const std::optional<std::vector<double>> values = session_.tickValues();
    if (values) {
        emit rowRecorded(sampleTime_, *values);
        rowAt(sampleTime_);
    }
    if (!faultText.isEmpty()) {
        const QString mark = QStringLiteral("Error: ") + faultText;
        emit errorMark(sampleTime_, mark, true);
        addProtocolEntry(sampleTime_, mark);
    }
    // Answers stopped or came back: in the protocol at the row, as a data recording has them.
    if (values) {
        for (const QString& change : linkChanges)
            files_.addProtocolEntry(sampleTime_, QStringLiteral("Error: ") + change);
    }
}

void ChannelRecording::markSegment(const QString& text)
{
    emit segmentMark(sampleTime_, text);
    files_.addProtocolEntry(sampleTime_, text);
}

void ChannelRecording::finishRecording()
{
    files_.tick();
    session_.countTick();
}

void ChannelRecording::restartRecord(const QString& faultText)
{
    // What was recorded before the calendar start goes to its file first; the run is recorded into
    // the next number. A failed save keeps the chart: its data is in no file yet.
    tickTimer_.stop();
    if (files_.restartAtCalendarStart() && host_) {
        session_.restartRowClock(files_.fileStart());
        host_->recordRestarted(files_.fileStart());
    }
    // Otherwise the record goes on in the same file and on its time base, the run included.
    recordSample(faultText);
    if (host_)
        host_->recordRestartDone();
    tickTimer_.start();
}

int ChannelRecording::chartPointCount() const
{
    if (!host_)
        return -1;
    const RecordingSessionHost::RowLayout layout = host_->rowLayout();
    return layout.chart ? layout.chartPoints : -1;
}
