#pragma once

// Whether rows without values are the device's slowness, told once per stretch. The device's own time,
// from a request to its answer, judges it: answers that took longer than a period show the device slow, and
// the empty rows before them are its stretch; one within a period shows them the program's (it sent the
// request late: a late tick, a reconnect's set-up; a late tick's next row is the program's whatever came).
// The tick whose poll shows it tells the stretch, naming its first such row, and none is told again until the
// device has kept up for keptUpMs. A device that stops answering is the link's to tell ("No answer" ...
// "answers again"); a hole's rows and the rows of an outage are not judged here, and neither ends a stretch.
//
// Threads: user-interface thread only.

#include <QtGlobal>

#include <optional>

class SlowAnswerWatch {
public:
    // How long a device told slow keeps up before its stretch ends.
    static constexpr qint64 keptUpMsDefault = 60000;
    // Answers in a row, each later than a period, that show the device slow.
    static constexpr int slowAnswersShowing = 2;
    // The program notes a request before the link writes it, and reads a serial answer when its thread is
    // free: a device's time within this much of a period over it may be the program's. A few ms even on
    // busy cores; a device slower than the period by more leaves rows empty, and they are told.
    static constexpr qint64 measurePercentOfPeriod = 3;
    // A tick that came this much of a period after it was due, or later, found the program busy: the answers
    // it takes may have waited for the program, so their times show nothing of the device, and the row after
    // it waits for a request it sent late (the program's).
    static constexpr qint64 latePercentOfPeriod = 10;

    // What a tick found when it polled, before it armed its own cycle.
    struct Poll {
        // When the tick polled (elapsed clock).
        qint64 atMs = 0;
        // How late the tick came by the schedule; none without one (ticks by hand).
        std::optional<qint64> lateMs;
        qint64 periodMs = 0;
        // The tick found ticks missed: its row belongs to their hole.
        bool hole = false;
        // The device's longest time from a request to its answer among the answers since the tick before;
        // none when none came.
        std::optional<qint64> slowestAnswerMs;
        // Answers had stopped, stopped at this tick, or came back at it: the link tells those rows.
        bool silent = false;
    };

    // A new recording: nothing watched yet (the kept-up time stays).
    void reset();
    // Tests shorten the minute a device keeps up.
    void setKeptUpMs(qint64 ms) { keptUpMs_ = ms; }
    // The tick's poll. The row time of a stretch's first row to tell now, if this poll shows it.
    std::optional<double> polled(const Poll& poll);
    // The tick's row at row time `time`, whether it holds no value at all.
    void rowTaken(double time, bool empty);

private:
    qint64 keptUpMs_ = keptUpMsDefault;
    // The last poll judged the device: an empty row now may be its.
    bool judging_ = false;
    // The last tick came late or after a hole.
    bool lastTickBusy_ = false;
    // When a tick last came late or after a hole (elapsed clock).
    std::optional<qint64> lastBusyTickMs_;
    // Ticks in a row whose answers came later than a period (the ticks without answers between them aside).
    int slowInRow_ = 0;
    // The first row of a stretch that an answer has not judged yet.
    std::optional<double> firstEmptyRow_;
    // A stretch was told and has not ended.
    bool stretchTold_ = false;
    // How long the device has kept up since it was last slow or silent, counted from tick to tick.
    qint64 keptUpFor_ = 0;
    std::optional<qint64> lastTickMs_;
};
