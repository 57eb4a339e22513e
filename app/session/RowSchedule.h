#pragma once

// When a recording's rows stand and its ticks are due: the row clock (see operation::RecordClock) as
// the recording keeps it, with its tick schedule, the ticks a late tick finds missed and the times of
// their gap rows, the report of a hole (the ticks did not come, or the program held them), and the
// steps of the wall clock, told once and again at a new record file's start.
//
// Threads: user-interface thread only.

#include "RecordClock.h"

#include <QObject>
#include <QString>

#include <optional>

class CLanguage;

class RowSchedule : public QObject {
    Q_OBJECT
public:
    explicit RowSchedule(const CLanguage& language, QObject* parent = nullptr);

    // A new recording: no step of the wall clock told in it yet (the rows go on on the clock's time base).
    void forgetClockSteps() { lastClockStep_.clear(); }

    // A tick's row time from the wall clock and the elapsed clock read together at its tick (row: the
    // tick takes a row); a step of the wall clock is told here.
    void read(bool row, platform::TDateTime wall, qint64 elapsedMs);
    double tickTime() const { return tickTime_; }
    // How late a tick at atMs (elapsed clock) comes by the schedule, before the row clock reads it;
    // none while no period is scheduled.
    std::optional<qint64> lateMs(qint64 atMs) const;

    // Where a new record file starts now, for ticks of periodMs (RecordingSession::rowStart).
    operation::RecordClock::Position rowStart(qint64 periodMs) const;
    // A new record file starts at `start`; false when the clock stays as it is (see RecordingSession).
    bool restart(const operation::RecordClock::Position& start);
    void rowAtFileStart(double at) { rowClock_.rowAtStart(at); }
    double lastRowTime() const { return rowClock_.last(); }
    qint64 lastRowElapsedMs() const { return rowClock_.lastElapsedMs(); }

    void scheduleTicks(qint64 fromMs, qint64 periodMs) { rowClock_.schedule(fromMs, periodMs); }
    void setTickPeriod(qint64 periodMs) { rowClock_.setSchedulePeriod(periodMs); }
    qint64 tickPeriodMs() const { return rowClock_.schedulePeriodMs(); }
    qint64 nextTickDueMs() const { return rowClock_.nextDueMs(); }
    qint64 missedTicks(qint64 atMs, qint64 periodMs) const { return rowClock_.missedTicks(atMs, periodMs); }
    qint64 dueTicks(qint64 atMs, qint64 periodMs) const { return rowClock_.dueTicks(atMs, periodMs); }
    double gapRowTime(qint64 periodMs) { return rowClock_.gapRow(periodMs); }

    // Rows of gaps from row time `from` to `to`: the hole's line (held: by the program itself), told
    // in the event report.
    struct HoleReport {
        QString text;       // for the record file's protocol
        QString eventLine;  // as the event report has it
    };
    HoleReport reportHole(double from, double to, bool held);
    // The same line for the record file's protocol alone, told nowhere.
    QString holeText(double from, double to, bool held) const;
    // The row clock's time now: where a row taken now would stand.
    double timeNow() const;
    // The last tick the schedule has due at or before atMs, and the tick a reading at atMs serves
    // (elapsed clock); none without a schedule.
    std::optional<qint64> lastDueMs(qint64 atMs) const { return rowClock_.lastDueMs(atMs); }
    std::optional<qint64> servedTickMs(qint64 atMs) const { return rowClock_.servedTickMs(atMs); }

signals:
    void eventLine(const QString& line);
    // A step of the wall clock: its line for the record file's protocol at the row of time `now`.
    void clockStepped(double now, const QString& text);

private:
    const CLanguage& language_;
    operation::RecordClock rowClock_;
    double tickTime_ = 0;
    // The latest step of the wall clock told in this recording, as told.
    QString lastClockStep_;
};
