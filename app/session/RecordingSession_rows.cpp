// The row readings of a recording's ticks: the poll that takes what the device answered since the last
// tick, the values a row holds (a tick's, a hole's), the row itself, and the device's latest values for
// a program's watch.

#include "RecordingSession.h"

#include "EventStamp.h"
#include "ValueGroups.h"
#include "classChannelInterface.h"

#include <Classlanguage.h>

#include "Clock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// A row's reading holds one mark per latest value.
static_assert(ChannelInterface::latestValueCount == int(ValueFreshness::slotCount));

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
    // stands in this row if it came, and this tick asks (once; after the request open, if one is).
    const std::optional<qint64> served = schedule_.servedTickMs(reading.elapsedMs);
    const std::optional<qint64> askedAt = late && served ? asks_.askedAtMs(*served) : std::nullopt;
    const TickAnswers answers = watchAnswers(requestedSinceMs, askedAt, reading.elapsedMs);
    tickLinkChanges_ = answers.linkChanges;
    for (const QString& change : tickLinkChanges_)
        reportLinkChange(change);
    // Whether the device kept up: the cycle the last tick armed is through before this tick arms the next.
    watchSlowAnswers(answers, at, late);
    if (!served)
        channel_->requestPoll();
    else if (!askedAt)
        asks_.askAtTick(*channel_, *served, platform::clockElapsedMs(), !late);
    const QString mark = checkChannelFaults();
    readRowClock(takesRow, reading);
    reportDroppedCommands();
    return mark;
}

QString RecordingSession::checkFaultsAfterHole(const ClockReading& at)
{
    tickLinkChanges_.clear();
    if (!channel_)
        return {};
    // Its ask is the next row's: that tick's own poll takes what came since, a late one asks at its start.
    const TickAnswers answers = watchAnswers(std::nullopt, std::nullopt, at.elapsedMs, false);
    for (const QString& change : answers.linkChanges)
        reportLinkChange(change);
    watchSlowAnswers(answers, at, true);
    const QString mark = checkChannelFaults();
    reportDroppedCommands();
    const double row = schedule_.lastRowTime();
    if (!mark.isEmpty())
        emit errorMark(row, mark);
    for (const QString& change : answers.linkChanges)
        emit linkProtocolLine(row, change);
    return mark;
}

RecordingSession::TickAnswers RecordingSession::watchAnswers(std::optional<qint64> requestedSinceMs,
                                                             std::optional<qint64> requestedBeforeMs, qint64 atMs,
                                                             bool takeValues)
{
    const ChannelInterface::AnswerNews news = channel_->takeAnswerNews();
    if (!pollingStarted_) {
        // What the identification read is no value of this recording's ticks.
        rowReading_ = {};
        return {};
    }
    // The row holds, per value, the answer to the latest request that no row holds yet; answers of any
    // other kind (unprompted frames among them) are no readings.
    if (takeValues)
        rowReading_ = channel_->takeFreshValues(requestedSinceMs, requestedBeforeMs);

    TickAnswers answers;
    const bool stoppedBefore = faults_.answersStopped();
    answers.linkChanges = faults_.watchAnswers(*channel_, news, atMs, schedule_.tickPeriodMs());
    answers.answered = news.answered;
    answers.slowestMs = news.slowestMs;
    answers.unanswered = news.unanswered;
    answers.silent = stoppedBefore || faults_.answersStopped();
    return answers;
}

void RecordingSession::watchSlowAnswers(const TickAnswers& answers, const std::optional<ClockReading>& at, bool late)
{
    if (!pollingStarted_)
        return;
    SlowAnswerWatch::Poll poll;
    poll.atMs = at ? at->elapsedMs : platform::clockElapsedMs();
    poll.lateMs = schedule_.lateMs(poll.atMs);
    poll.periodMs = schedule_.tickPeriodMs();
    poll.hole = late;
    poll.slowestAnswerMs = answers.slowestMs;
    poll.silent = answers.silent;
    poll.unanswered = answers.unanswered;
    for (const SlowAnswerWatch::Stretch& stretch : slowAnswers_.polled(poll)) {
        QString text;
        switch (stretch.cause) {
        case SlowAnswerWatch::Cause::slowDevice:
            text = language_.getText(CLanguage::textSlowDevice).arg(eventStamp(stretch.first));
            break;
        case SlowAnswerWatch::Cause::deviceSilent:
            text = language_.getText(CLanguage::textNoValuesReadSilent).arg(eventStamp(stretch.first), eventStamp(stretch.last));
            break;
        case SlowAnswerWatch::Cause::program:
            text = language_.getText(CLanguage::textNoValuesReadProgram).arg(eventStamp(stretch.first), eventStamp(stretch.last));
            break;
        }
        emit emptyRowsTold(stretch.first, text);
    }
}

void RecordingSession::reportLinkChange(const QString& text)
{
    emit eventLine(eventStamp(platform::now()) + QLatin1Char(' ') + text);
}

QString RecordingSession::checkChannelFaults()
{
    if (!channel_)
        return {};
    if (const std::optional<QString> fault = faults_.checkFaults(*channel_))
        return *fault;
    const RecordingSessionHost::RowLayout layout = host_ ? host_->rowLayout() : RecordingSessionHost::RowLayout{};
    if (!layout.chart)
        return {};
    if (tickCount_ == 0) {
        emit eventLine(eventStamp(platform::now()) + QLatin1Char(' ') + text(119));
        if (layout.chartPoints != 0)
            return text(120);
    }
    return {};
}

void RecordingSession::reportDroppedCommands()
{
    if (channel_)
        faults_.reportDroppedCommands(*channel_);
}

void RecordingSession::readRowClock(bool takesRow, const ClockReading& at)
{
    schedule_.read(takesRow, at.wall, at.elapsedMs);
}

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

void RecordingSession::askDevice(qint64 atMs)
{
    if (channel_)
        asks_.askNow(*channel_, schedule_.lastDueMs(atMs).value_or(atMs), platform::clockElapsedMs());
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
    if (!pollingStarted_
        || (!rowReading_.latest[std::size_t(slot)] && !channel_->pendingAnswerNews().latest[std::size_t(slot)]))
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
    const double now = tickTime();
    // Before polling has started nothing has been read for this acquisition yet: a row of gaps
    // where one is wanted, else none.
    const std::optional<std::vector<double>> values =
        pollingStarted_ || gapsBeforePolling ? tickValues() : std::nullopt;
    if (values) {
        emit rowTaken(now, *values);
        // A programmer's rows of gaps before polling started read nothing yet: no stretch of the device's.
        if (pollingStarted_)
            slowAnswers_.rowTaken(now, std::all_of(values->begin(), values->end(), [](double v) { return std::isnan(v); }));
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

QString RecordingSession::tellEvent(const QString& text)
{
    const QString line = eventStamp(platform::now()) + QLatin1Char(' ') + text;
    emit eventLine(line);
    return line;
}
