#include "RowSchedule.h"

#include "EventStamp.h"

#include <Classlanguage.h>

#include "Clock.h"

RowSchedule::RowSchedule(const CLanguage& language, QObject* parent)
    : QObject(parent)
    , language_(language)
{
}

void RowSchedule::read(bool row, platform::TDateTime wall, qint64 elapsedMs)
{
    const operation::RecordClock::Reading reading = rowClock_.read(wall, elapsedMs, row);
    tickTime_ = reading.time;
    if (reading.step) {
        // A step near an hour: the rows took the hour as the summer-time change, the rest is told.
        const int id = reading.step->hourTakenMs != 0 ? CLanguage::textClockChangedHourTaken : CLanguage::textClockChanged;
        const QString text = language_.getText(id).arg(eventStamp(reading.step->from), eventStamp(reading.step->to));
        emit eventLine(eventStamp(reading.step->to) + QLatin1Char(' ') + text);
        emit clockStepped(tickTime_, text);
        lastClockStep_ = text;
    }
}

std::optional<qint64> RowSchedule::lateMs(qint64 atMs) const
{
    if (rowClock_.schedulePeriodMs() <= 0)
        return std::nullopt;
    return atMs - rowClock_.nextDueMs();
}

operation::RecordClock::Position RowSchedule::rowStart(qint64 periodMs) const
{
    return rowClock_.start(platform::clockNow(), platform::clockElapsedMs(), periodMs);
}

bool RowSchedule::restart(const operation::RecordClock::Position& start)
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

double RowSchedule::timeNow() const
{
    return rowClock_.timeAt(platform::clockNow(), platform::clockElapsedMs());
}

QString RowSchedule::holeText(double from, double to, bool held) const
{
    const int id = held ? CLanguage::textNoValuesReadHeld : CLanguage::textNoValuesRead;
    return language_.getText(id).arg(eventStamp(from), eventStamp(to));
}

RowSchedule::HoleReport RowSchedule::reportHole(double from, double to, bool held)
{
    HoleReport report;
    report.text = holeText(from, to, held);
    report.eventLine = eventStamp(platform::now()) + QLatin1Char(' ') + report.text;
    emit eventLine(report.eventLine);
    return report;
}
