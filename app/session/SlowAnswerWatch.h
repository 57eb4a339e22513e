#pragma once

// Whether rows without values are the device's slowness, told once per stretch. A row is the device's
// when the cycle that its period asked for was armed on time and still had not been answered when the
// row was taken; the device shows itself slow, rather than silent, once it answers after that row
// without having been given up as silent. The tick whose poll shows it tells the stretch, naming its
// first such row, and none is told again until the device has kept up for keptUpPeriods periods in a row.
// A device that stops answering is the link's to tell ("No answer" ... "answers again"), and a row whose
// cycle went out late because its tick came late (a hole, or a stall of the program) is the program's:
// neither is told here.
//
// Threads: user-interface thread only.

#include <QtGlobal>

#include <optional>

class SlowAnswerWatch {
public:
    // Ticks in a row that found the last cycle through before a told stretch ends.
    static constexpr int keptUpPeriods = 3;
    // A tick that came this much of a period after it was due, or later, gave the device less than the
    // rate's time: the row its cycle is checked at is the program's.
    static constexpr qint64 latePercentOfPeriod = 10;

    // What a tick found when it polled, before it armed its own cycle.
    struct Poll {
        // The cycle the tick before armed is through (its requests answered or given up).
        bool lastCycleThrough = true;
        // How late the tick came by the schedule; none without one (ticks by hand).
        std::optional<qint64> lateMs;
        qint64 periodMs = 0;
        // The tick found ticks missed: its row belongs to their hole.
        bool hole = false;
        // The device answered since the tick before.
        bool answered = false;
        // Answers had stopped, stopped at this tick, or came back at it: the link tells those rows.
        bool silent = false;
    };

    // A new recording: nothing watched yet.
    void reset() { *this = SlowAnswerWatch{}; }
    // The tick's poll. The row time of a stretch's first row to tell now, if this poll shows it.
    std::optional<double> polled(const Poll& poll);
    // The tick's row at row time `time`, whether it holds no value at all.
    void rowTaken(double time, bool empty);

private:
    bool armedOnTime(const Poll& poll) const;

    // The cycle the last tick armed went out when it was due.
    bool lastArmedOnTime_ = true;
    // This tick found the last cycle, armed on time, still open and the device not silent: an empty row
    // now is the device's.
    bool emptyRowIsDevices_ = false;
    // The first row of a stretch that the device's answer has not shown slow yet.
    std::optional<double> firstEmptyRow_;
    // A stretch was told and has not ended.
    bool stretchTold_ = false;
    int keptUpInRow_ = 0;
};
