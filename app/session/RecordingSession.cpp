#include "RecordingSession.h"

#include "ConnectionParameters.h"
#include "IdentificationPort.h"
#include "Classcommandinterpreter.h"
#include "ValueGroups.h"
#include "classChannelInterface.h"

#include <Classlanguage.h>

#include "Clock.h"
#include "DateTime.h"
#include "FormatSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A row's reading holds one mark per latest value.
static_assert(ChannelInterface::latestValueCount == int(ValueFreshness::slotCount));

namespace {

QString stampText(platform::TDateTime t)
{
    const platform::FormatSettings& fs = platform::formatSettings();
    return platform::formatDateTime(fs.shortDateFormat, t) + QLatin1Char(' ')
        + platform::formatDateTime(fs.longTimeFormat, t);
}

// The channel's deleter: its destructor ends the identification and the send thread (serving
// hand-overs meanwhile) and closes the link before anything goes.
void deleteChannel(ChannelInterface* channel)
{
    delete channel;
}

constexpr int timeoutTimerInterval = 60000;

} // namespace

RecordingSession::RecordingSession(RecordingSessionHost* host, const CLanguage& language, QObject* parent)
    : QObject(parent)
    , host_(host)
    , language_(language)
{
    timeoutTimer_.setObjectName(QStringLiteral("tmrTimeout"));
    timeoutTimer_.setInterval(timeoutTimerInterval);
    connect(&timeoutTimer_, &QTimer::timeout, this, &RecordingSession::timeoutGraceOver);
}

RecordingSession::~RecordingSession()
{
    timeoutTimer_.stop();
    channel_.reset();
}

// ---- start and channel ----

RecordingSession::StartResult RecordingSession::start(const ConnectionParameters& parameters, void* linkModule,
                                                      std::unique_ptr<IdentificationPort> identification)
{
    // A channel still connecting or already recording is never replaced by a second one.
    if (isBusy())
        return StartResult::busy;
    identifying_ = true;
    if (identificationFailed_) {
        identificationFailed_ = false;
        // The deleter ends the old send thread and waits for it (serving hand-overs).
        channel_.reset();
    }
    pollingStarted_ = false;
    // A new recording reports its own configuration error and its own link changes.
    configErrorReported_ = false;
    rowReading_ = {};
    lastAsk_.reset();
    lastCycleOpen_ = false;
    slowStretch_ = false;
    answersStopped_ = false;
    serialFromDevice_ = false;
    serialCheckPending_ = false;
    pendingLinkTexts_.clear();
    tickLinkChanges_.clear();
    // The row clock goes on: a window that keeps its chart records the new rows after the old ones,
    // on the recording's time base.
    lastClockStep_.clear();
    channel_ = {new ChannelInterface(this, linkModule, std::move(identification)), &deleteChannel};
    if (!channel_->createConnection(parameters)) {
        channel_.reset();
        identifying_ = false;
        return StartResult::linkFailed;
    }
    if (channel_->startConnection())
        channel_->startIdentification();
    else
        channel_->showIdentificationFailure();
    return StartResult::started;
}

void RecordingSession::stopTimers()
{
    timeoutTimer_.stop();
}

void RecordingSession::closeChannel()
{
    stopTimers();
    identificationFailed_ = false;
    channel_.reset();
    identifying_ = false;
}

bool RecordingSession::queueCommand(const QString& frame)
{
    return channel_ && channel_->queueCommand(frame);
}

void RecordingSession::clearCloseRequest()
{
    if (channel_)
        channel_->closeRequested = false;
}

// ---- device state ----

void RecordingSession::setShownDevice(const QByteArray& deviceText, const QString& connectionText, int serialNumber)
{
    deviceText_ = deviceText;
    connectionText_ = connectionText;
    deviceSerialNumber_ = serialNumber;
}

void RecordingSession::setSetpointLimits(double minimum, double maximum)
{
    setpointMin_ = minimum;
    setpointMax_ = maximum;
}

void RecordingSession::resetDevice()
{
    deviceConnected_ = false;
    setpointMin_ = -999.9;
    setpointMax_ = 999.9;
    identificationFailed_ = false;
    serialNumberKnown_ = false;
}

void RecordingSession::setDeviceSerialNumber(int serialNumber)
{
    if (serialCheckPending_) {
        // The answer to the question after an outage: the recording keeps its device's number.
        serialCheckPending_ = false;
        if (serialNumber != deviceSerialNumber_)
            pendingLinkTexts_ << language_.getText(CLanguage::textOtherDevice).arg(serialNumber);
        return;
    }
    deviceSerialNumber_ = serialNumber;
    serialNumberKnown_ = true;
    if (identifying_)
        serialFromDevice_ = true;
}

// ---- ChannelOwner ----

int RecordingSession::channelNumber() const
{
    return host_ ? host_->channelNumber() : 0;
}

int RecordingSession::windowKind() const
{
    return host_ ? host_->windowKind() : 0;
}

bool RecordingSession::programmerMode() const
{
    return windowKind() == WindowKind::programmer;
}

QString RecordingSession::unknownDeviceText() const
{
    return host_ ? host_->unknownDeviceText() : QString();
}

QString RecordingSession::deviceInterfaceLabel() const
{
    return text(177);
}

void RecordingSession::showMessage(const QString& caption, const QString& message)
{
    if (host_)
        host_->showMessage(caption, message);
}

void RecordingSession::setIdentifiedDevice(const QByteArray& name, int n)
{
    deviceText_ = name;
    emit deviceIdentified(name, n);
}

void RecordingSession::setHasPumpControl()
{
    hasPumpControl_ = true;
    emit pumpControlFound();
}

void RecordingSession::setPumpControlCapabilities(quint16 bits)
{
    pumpControlCapabilities_ |= bits;
    emit pumpControlCapabilitiesFound(bits);
}

void RecordingSession::enableValueRows(const QString& group)
{
    if (host_)
        host_->enableValueRows(group);
}

void RecordingSession::addDeviceValue(const VariableDescription& variable, bool hidden)
{
    if (host_)
        host_->addDeviceValue(variable, hidden);
}

void RecordingSession::identificationFinished(int n, bool ok)
{
    identifying_ = false;
    if (!channel_)
        return;
    if (ok && host_ && !host_->prepareRecording(n))
        ok = false;
    // The host's questions may have let a close through.
    if (!channel_)
        return;
    if (!ok) {
        identificationFailed_ = true;
        // The send thread has nothing to send; the link stays closed until the next start or the close.
        channel_->controlTransceiver(1);
        if (host_)
            host_->recordingRefused();
        return;
    }
    deviceConnected_ = true;
    tickCount_ = 0;
    skippedRows_ = 0;
    if (host_)
        host_->acquisitionStarting(n);
    // The first tick and the timer; the host's questions may have let a close through.
    if (channel_)
        emit acquisitionStarted(n);
    // Last: the values, the series, the first tick and the timer are all in place.
    if (channel_) {
        channel_->startPolling();
        pollingStarted_ = true;
    }
    if (host_)
        host_->acquisitionRunning(n);
}

// ---- tick and fault watch ----

std::optional<std::vector<double>> RecordingSession::tickValues() const
{
    return rowValues(rowReading_);
}

std::optional<std::vector<double>> RecordingSession::valuesRequestedBefore(qint64 requestedBeforeMs)
{
    if (!channel_ || !pollingStarted_)
        return std::nullopt;
    return rowValues(channel_->takeFreshValuesBefore(requestedBeforeMs));
}

bool RecordingSession::holdsReadingBefore(qint64 requestedBeforeMs) const
{
    return channel_ && pollingStarted_ && channel_->holdsReadingBefore(requestedBeforeMs);
}

std::optional<qint64> RecordingSession::openRequestSentMs() const
{
    if (!channel_ || !pollingStarted_)
        return std::nullopt;
    return channel_->openRequestSentMs();
}

void RecordingSession::askDevice()
{
    if (!channel_)
        return;
    const qint64 nowMs = platform::clockElapsedMs();
    lastAsk_ = Ask{nowMs, rowClock_.lastDueMs(nowMs).value_or(nowMs)};
    channel_->requestPoll();
}

void RecordingSession::takeLinkAnswers()
{
    if (channel_)
        channel_->takeReadAnswers();
}

std::optional<std::vector<double>> RecordingSession::rowValues(const ValueFreshness::Reading& read) const
{
    // A channel whose polling thread has ended sends no more requests: its values stand still and
    // would be recorded as if they were read.
    if (!channel_ || channel_->channelFault || !host_)
        return std::nullopt;
    const RecordingSessionHost::RowLayout layout = host_->rowLayout();
    constexpr double gap = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values;
    // Each value as its reading has it: a later answer of the same value belongs to a later row.
    if (layout.extended) {
        if (read.recorded) {
            values = read.recordedValues;
        } else {
            values = channel_->getRecordedValues();
            std::fill(values.begin(), values.end(), gap);
        }
    } else {
        for (int row : layout.standardRows) {
            const int slot = valuegroups::slotOfRow(row);
            if (slot >= 0 && slot < ChannelInterface::latestValueCount)
                values.push_back(read.latest[std::size_t(slot)] ? read.values[std::size_t(slot)] : gap);
        }
    }
    // The chart reads one value per live series: a row of another length would be read past its end
    // or put values under the wrong series.
    if (int(values.size()) != layout.liveSeries)
        return std::nullopt;
    return values;
}

std::optional<double> RecordingSession::latestRowValue(int row) const
{
    if (!channel_ || row < 0 || row >= valuegroups::standardRowCount)
        return std::nullopt;
    const int slot = valuegroups::slotOfRow(row);
    if (slot < 0 || slot >= ChannelInterface::latestValueCount)
        return std::nullopt;
    channel_->takeReadAnswers();
    // A value that stands from before answers stopped was not read: a program must not step on it.
    if (!pollingStarted_ || (!rowReading_.latest[std::size_t(slot)] && !channel_->pendingAnswerNews().latest[std::size_t(slot)]))
        return std::nullopt;
    const double value = channel_->latestValues[std::size_t(slot)];
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<double> RecordingSession::latestListValue(int index) const
{
    if (!channel_ || index < 0)
        return std::nullopt;
    const std::vector<double> values = channel_->getRecordedValues();
    const ChannelInterface::AnswerNews& since = channel_->pendingAnswerNews();
    if (!pollingStarted_ || !(since.recorded || (rowReading_.recorded && !since.recordedFailed)))
        return std::nullopt;
    if (std::size_t(index) >= values.size() || !std::isfinite(values[std::size_t(index)]))
        return std::nullopt;
    return values[std::size_t(index)];
}

void RecordingSession::takeRow(const QString& mark, bool gapsBeforePolling)
{
    const QStringList linkChanges = std::exchange(tickLinkChanges_, {});
    if (!channel_ || !host_ || !host_->rowLayout().chart)
        return;
    const double now = tickTime_;
    // Before polling has started nothing has been read for this acquisition yet: a row of gaps
    // where one is wanted, else none.
    const std::optional<std::vector<double>> values =
        pollingStarted_ || gapsBeforePolling ? tickValues() : std::nullopt;
    if (values) {
        emit rowTaken(now, *values);
        watchSlowAnswers(now, *values);
    } else {
        ++skippedRows_;
    }
    if (!mark.isEmpty())
        emit errorMark(now, mark);
    // At the row's time, so that the record file's protocol keeps them.
    if (values) {
        for (const QString& change : linkChanges)
            emit linkProtocolLine(now, change);
    }
}

double RecordingSession::rowTimeNow() const
{
    return rowClock_.timeAt(platform::clockNow(), platform::clockElapsedMs());
}

QString RecordingSession::holeText(double from, double to, bool held) const
{
    const int id = held ? CLanguage::textNoValuesReadHeld : CLanguage::textNoValuesRead;
    return language_.getText(id).arg(stampText(from), stampText(to));
}

RecordingSession::HoleReport RecordingSession::reportMissedTicks(double from, double to, bool held)
{
    HoleReport report;
    report.text = holeText(from, to, held);
    report.eventLine = stampText(platform::now()) + QLatin1Char(' ') + report.text;
    emit eventLine(report.eventLine);
    return report;
}

void RecordingSession::watchSlowAnswers(double now, const std::vector<double>& values)
{
    const bool empty = std::all_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
    // A stretch ends once the device keeps up again and a row holds values; a silent device is told by
    // the link's own lines.
    if (answersStopped_ || (!lastCycleOpen_ && !empty)) {
        slowStretch_ = false;
        return;
    }
    if (!empty || !lastCycleOpen_ || slowStretch_)
        return;
    slowStretch_ = true;
    emit slowAnswersRow(now, language_.getText(CLanguage::textSlowDevice).arg(stampText(now)));
}

QString RecordingSession::tellEvent(const QString& text)
{
    const QString line = stampText(platform::now()) + QLatin1Char(' ') + text;
    emit eventLine(line);
    return line;
}

void RecordingSession::reportDroppedCommands()
{
    if (!channel_ || !channel_->commandDropped.exchange(false))
        return;
    QStringList frames;
    for (const QString& frame : channel_->takeDroppedCommands())
        frames << frame;
    // An unanswered serial-number question leaves the device as it was.
    if (serialCheckPending_ && frames.contains(CommandInterpreter::buildCommandF(channel_->getAddress())))
        serialCheckPending_ = false;
    emit commandsDropped(frames);
}

RecordingSession::ClockReading RecordingSession::ClockReading::now()
{
    return {platform::clockNow(), platform::clockElapsedMs()};
}

QString RecordingSession::pollAndCheckFaults(std::optional<qint64> requestedSinceMs, bool takesRow,
                                             std::optional<ClockReading> at, bool late)
{
    tickLinkChanges_.clear();
    if (!channel_)
        return {};
    const ClockReading reading = at ? *at : ClockReading::now();
    // A late tick asked at its start, and the ticks due while its hole was written asked as they came. When
    // the tick this row serves asked already, the row holds what was requested before that ask (its answer
    // is the next row's), and nothing more is asked. Otherwise the last ask was a tick's before it: its answer
    // stands in this row if it came, and then this tick asks; if it has not come, it is the one the next row
    // waits for, and asking again would only put two readings into one row.
    const std::optional<Ask> ask = late ? std::exchange(lastAsk_, std::nullopt) : std::nullopt;
    const bool askedForThisRow = ask && ask->tickMs == rowClock_.servedTickMs(reading.elapsedMs);
    tickLinkChanges_ = watchAnswers(requestedSinceMs, askedForThisRow ? std::optional<qint64>(ask->atMs) : std::nullopt);
    for (const QString& change : tickLinkChanges_)
        reportLinkChange(change);
    const bool askOpen = ask && !askedForThisRow && rowReading_.latestRequestMs.value_or(ask->atMs - 1) < ask->atMs;
    // Whether the device kept up: the cycle the last tick armed is through before this tick arms the next.
    // A late tick's row belongs to its hole, which is told as such.
    lastCycleOpen_ = pollingStarted_ && !late && channel_->pollPending();
    if (!askedForThisRow && !askOpen)
        channel_->requestPoll();
    const QString mark = checkChannelFaults();
    readRowClock(takesRow, reading);
    reportDroppedCommands();
    return mark;
}

QStringList RecordingSession::watchAnswers(std::optional<qint64> requestedSinceMs,
                                           std::optional<qint64> requestedBeforeMs)
{
    const ChannelInterface::AnswerNews news = channel_->takeAnswerNews();
    if (!pollingStarted_) {
        // What the identification read is no value of this recording's ticks.
        rowReading_ = {};
        return {};
    }
    // The row holds, per value, the answer to the latest request that no row holds yet; answers of any
    // other kind (unprompted frames among them) are no readings.
    rowReading_ = channel_->takeFreshValues(requestedSinceMs, requestedBeforeMs);

    QStringList changes;
    // Junk alone is no answer either: the gaps it leaves in the rows are told like a silence.
    if (!answersStopped_ && !news.answered && (channel_->timeoutFlag || news.faulty)) {
        answersStopped_ = true;
        changes << language_.getText(CLanguage::textNoAnswer);
    } else if (answersStopped_ && news.answered) {
        answersStopped_ = false;
        changes << language_.getText(CLanguage::textAnswersAgain);
        // Another device may have been plugged in: its serial number tells.
        if (serialFromDevice_ && !serialCheckPending_)
            serialCheckPending_ = channel_->queueCommand(CommandInterpreter::buildCommandF(channel_->getAddress()));
    }
    changes += pendingLinkTexts_;
    pendingLinkTexts_.clear();
    return changes;
}

void RecordingSession::reportLinkChange(const QString& text)
{
    emit eventLine(stampText(platform::now()) + QLatin1Char(' ') + text);
}

void RecordingSession::readRowClock(bool takesRow, const ClockReading& at)
{
    const operation::RecordClock::Reading reading = rowClock_.read(at.wall, at.elapsedMs, takesRow);
    tickTime_ = reading.time;
    if (reading.step) {
        // A step near an hour: the rows took the hour as the summer-time change, the rest is told.
        const int id = reading.step->hourTakenMs != 0 ? CLanguage::textClockChangedHourTaken : CLanguage::textClockChanged;
        const QString text = language_.getText(id).arg(stampText(reading.step->from), stampText(reading.step->to));
        emit eventLine(stampText(reading.step->to) + QLatin1Char(' ') + text);
        emit clockStepped(tickTime_, text);
        lastClockStep_ = text;
    }
}

operation::RecordClock::Position RecordingSession::rowStart(qint64 periodMs) const
{
    return rowClock_.start(platform::clockNow(), platform::clockElapsedMs(), periodMs);
}

bool RecordingSession::restartRowClock(const operation::RecordClock::Position& start)
{
    // A file that starts at the last row (where overdue ticks begin) keeps the clock's book as it
    // is: its rows are already where the clock has them.
    const bool restarted = !start.overdue;
    if (restarted) {
        rowClock_.restart(start.time, start.elapsedMs);
        tickTime_ = start.time;
    }
    // The new file's rows go on from the steps the recording took: a reader of this file alone
    // learns of the latest once.
    if (!lastClockStep_.isEmpty())
        emit clockStepped(start.time, lastClockStep_);
    return restarted;
}

void RecordingSession::scheduleTicks(qint64 fromMs, qint64 periodMs)
{
    rowClock_.schedule(fromMs, periodMs);
}

void RecordingSession::setTickPeriod(qint64 periodMs)
{
    rowClock_.setSchedulePeriod(periodMs);
}

qint64 RecordingSession::missedTicks(qint64 atMs, qint64 periodMs) const
{
    return rowClock_.missedTicks(atMs, periodMs);
}

double RecordingSession::gapRowTime(qint64 periodMs)
{
    return rowClock_.gapRow(periodMs);
}

QString RecordingSession::checkChannelFaults()
{
    if (!channel_)
        return {};
    if (channel_->channelFault) {
        // No requests means no time-outs either: this is the only report of a dead channel.
        if (threadFaultReported_ != channel_.get())
            reportThreadFault();
        return {};
    }
    if (channel_->errorAnswer) {
        channel_->resendLastCommand();
        channel_->errorAnswer = false;
        return {};
    }
    const QString channelLine =
        QStringLiteral("Channel: %1 Client: %2 Date: ").arg(channelNumber()).arg(channel_->getAddress());
    if (channel_->timeoutFlag) {
        // The grace period runs on the deliverable's elapsed clock, so it ends on time even when the
        // timer event is late (and tests can move that clock).
        if (timeoutTimer_.isActive() && platform::clockElapsedMs() - timeoutGraceStartMs_ >= timeoutGraceMs)
            timeoutGraceOver();
        if (timeoutReportArmed_) {
            channel_->closeRequested = true;
            const QString stamp = stampText(platform::now());
            emit eventLine(stamp + QStringLiteral(" Timeout!"));
            QString message = channelLine + stamp + QStringLiteral("\r\n") + text(423);
            if (host_ && host_->holdProgramOnFault())
                message += QStringLiteral("\r\n\r\n") + text(552);
            timeoutReportArmed_ = false;
            emit timeoutReported(message);
            return text(126);
        }
        if (!channel_->closeRequested && !timeoutTimer_.isActive()) {
            timeoutGraceStartMs_ = platform::clockElapsedMs();
            timeoutTimer_.start();
        }
        return {};
    }
    if (channel_->configurationError) {
        if (configErrorReported_)
            return {};
        channel_->closeRequested = true;
        const QString stamp = stampText(platform::now());
        emit eventLine(stamp + QStringLiteral(" Configuration error!"));
        configErrorReported_ = true;
        emit configurationErrorReported(channelLine + stamp + QStringLiteral("\r\n") + text(550));
        return text(551);
    }
    if (timeoutTimer_.isActive())
        timeoutTimer_.stop();
    const RecordingSessionHost::RowLayout layout = host_ ? host_->rowLayout() : RecordingSessionHost::RowLayout{};
    if (!layout.chart)
        return {};
    if (tickCount_ == 0) {
        emit eventLine(stampText(platform::now()) + QLatin1Char(' ') + text(119));
        if (layout.chartPoints != 0)
            return text(120);
    }
    return {};
}

void RecordingSession::reportThreadFault()
{
    threadFaultReported_ = channel_.get();
    emit eventLine(stampText(platform::now()) + QStringLiteral(" Fatal error (thread exception)!"));
    // As on a lost device: a running program sends no more setpoints, so it is held.
    if (host_)
        host_->holdProgramOnFault();
    emit threadFault();
}

void RecordingSession::timeoutGraceOver()
{
    timeoutTimer_.stop();
    timeoutReportArmed_ = true;
}

QString RecordingSession::text(int id) const
{
    return host_ ? host_->text(id) : QString();
}
