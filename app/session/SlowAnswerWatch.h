#pragma once

// Rows without values outside a hole and an outage, told once per stretch by their cause. The device's own
// time, from a request to its answer, judges a stretch: answers that took longer than a period show the
// device slow, and the empty rows before them are its stretch; one within a period shows them another's.
// Then the stretch is the device's silence where it left a request unanswered meanwhile (silent a few
// seconds, gone and back, a request lost on the line), else the program's (it sent the request late: a late
// tick, a reconnect's set-up, its serial question in a tick's place; a late tick's next row is the program's
// whatever came). A slow stretch is told by the tick whose poll shows it, naming its first row, and none is
// told again until the device has kept up for keptUpMs; any other is told once it has ended, naming its
// first and last row. A device that stops answering is the link's to tell ("No answer" ... "answers
// again"): the rows of that outage are its, and a hole's rows are the hole's; neither ends a slow stretch.
//
// Threads: user-interface thread only.

#include <QtGlobal>

#include <optional>
#include <vector>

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
    // A stretch that ended waits this many polls for an answer that judges it; then its requests tell.
    static constexpr int undecidedPolls = 4;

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
        // Requests the device left unanswered since the tick before.
        int unanswered = 0;
    };

    enum class Cause { slowDevice, deviceSilent, program };
    // A stretch to tell: a slow one from `first` on, any other from `first` to `last` (row times).
    struct Stretch {
        Cause cause = Cause::program;
        double first = 0;
        double last = 0;
    };

    // A new recording: nothing watched yet (the kept-up time stays).
    void reset();
    // Tests shorten the minute a device keeps up.
    void setKeptUpMs(qint64 ms) { keptUpMs_ = ms; }
    // The tick's poll: the stretches to tell now, oldest first.
    std::vector<Stretch> polled(const Poll& poll);
    // The tick's row at row time `time`, whether it holds no value at all.
    void rowTaken(double time, bool empty);

private:
    // Rows without values in a row, not told yet.
    struct Open {
        double first = 0;
        double last = 0;
        bool ended = false;      // a row with values came after it
        bool judging = false;    // an answer's time decides it (else it is told by its requests when it ends)
        bool unanswered = false; // the device left a request unanswered meanwhile
        int pollsEnded = 0;
    };
    static Stretch byRequests(const Open& open);
    void tellJudged(std::vector<Stretch>& told, std::optional<Cause> cause);

    qint64 keptUpMs_ = keptUpMsDefault;
    // The last poll judged the device: an empty row now may be its.
    bool judging_ = false;
    // The last poll was a hole's: the row it takes is the hole's, told with it.
    bool holeRow_ = false;
    // Answers have stopped: the rows are the outage's.
    bool silent_ = false;
    // The last tick came late or after a hole.
    bool lastTickBusy_ = false;
    // When a tick last came late or after a hole (elapsed clock).
    std::optional<qint64> lastBusyTickMs_;
    // Ticks in a row whose answers came later than a period (the ticks without answers between them aside).
    int slowInRow_ = 0;
    // The stretches not told yet, oldest first; only the last may still be open.
    std::vector<Open> stretches_;
    // A request went unanswered and no stretch has taken it yet.
    bool unansweredAhead_ = false;
    // A stretch was told slow and has not ended.
    bool stretchTold_ = false;
    // How long the device has kept up since it was last slow or silent, counted from tick to tick.
    qint64 keptUpFor_ = 0;
    std::optional<qint64> lastTickMs_;
};
