#pragma once

// The rows of the ticks a late tick found due without a row, its own the last: a hole in a recording's
// ticks. Each row passes through the row clock at the time its tick was due. The hole's first row holds
// what was requested before it; a later one holds a value only where one was requested in its own
// period, so a run of them shares one row of gaps. A row is not written while a request sent before its
// time is still open on the link: its answer, however late the program got to it, stands in that row
// (in practice only the first rows of a hole wait, at most a pass of the polling thread). A long hole is
// written in blocks of a few milliseconds, so that the event loop (other windows' ticks, the channel's
// answers) runs between them; the ticks that fall due meanwhile ask the device as they come and are
// rows of the same hole. One book counts and places its rows for the hole's one report.
//
// Threads: user-interface thread only.

#include "HoleWriters.h"
#include "RecordingSession.h"

#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class HoleRows {
public:
    // The rows written for a hole, the late tick's own the last: each stretch of rows without any
    // value (a row that holds one ends a stretch: a line names only rows without values), and whether
    // the program held the ticks itself (a question, a save): the whole hole, or a stretch of rows that
    // fell due while the hole's writing was held (each cause its own line).
    struct Book {
        struct Stretch {
            double first = 0;
            double last = 0;
            bool held = false;
        };
        std::vector<Stretch> emptyStretches;
        qint64 rows = 0;
        bool held = false;
        // A row at `time` that holds no value (due while the program held the ticks, or not), or one that
        // holds some.
        void addEmptyRow(double time, bool heldRow = false);
        void addReadRow();
        // The last row was one without values, due while the program held the ticks.
        bool inHeldStretch() const { return inStretch_ && emptyStretches.back().held; }

    private:
        bool inStretch_ = false;
    };
    // Where a row goes (the chart and the files), at its row-clock time.
    using Sink = std::function<void(double time, const std::vector<double>& values)>;

    explicit HoleRows(RecordingSession& session);
    ~HoleRows();
    HoleRows(const HoleRows&) = delete;
    HoleRows& operator=(const HoleRows&) = delete;

    // A late tick found `due` ticks of periodMs without a row at its reading of the clock `at`, its own
    // the last: their rows take the shape of the tick's row. False when it records none (no row, no gaps
    // either); nothing is written yet.
    bool begin(qint64 due, qint64 periodMs, const RecordingSession::ClockReading& at);
    // Writes the hole's rows for about budgetMs (real time), once the holes begun before it have
    // written theirs (HoleWriters); true when it is written: no tick is due without a row any more at
    // reading(). False with waiting(): the next row waits for an open request, or for another hole's turn.
    bool write(const Sink& sink, qint64 budgetMs);
    // The last block stopped at a row that waits for the answer to a request sent before its time, or
    // wrote nothing because a hole begun before it was writing.
    bool waiting() const { return waiting_; }
    // The program holds the ticks (a question, a save): the holes begun after this one write meanwhile;
    // or lets them go on.
    void ticksHeld(bool held);
    // The clock as the hole last read it: the tick's steps after its hole run at the reading that found
    // no tick due any more.
    const RecordingSession::ClockReading& reading() const { return at_; }
    bool writing() const { return writing_; }
    // The hole's book so far, as it stands.
    const Book& book() const { return book_; }
    // The hole's book so far; the writing ends (what it wrote stays written).
    Book finish();
    // The program held the ticks from fromMs to toMs (elapsed clock) while the hole was written: the rows
    // due then are its.
    void heldBetween(qint64 fromMs, qint64 toMs);
    // Tests: while held, the blocks ask for the ticks due and take the link's answers but write no row,
    // as on a machine too slow to write them; they go on once let go.
    void holdRows(bool held) { rowsHeld_ = held; }

private:
    void writeRow(const Sink& sink);
    // The next row waits: the holes after this one write meanwhile.
    void waitForRow();

    RecordingSession& session_;
    // The holes written at the same time take turns (the application's; gone with it, and none without
    // one).
    QPointer<HoleWriters> writers_;
    bool writing_ = false;
    bool waiting_ = false;
    bool rowsHeld_ = false;
    std::vector<std::pair<qint64, qint64>> heldSpans_;
    qint64 periodMs_ = 0;
    // Ticks known to be due and not written yet.
    qint64 due_ = 0;
    bool firstWritten_ = false;
    RecordingSession::ClockReading at_;
    // The row every row of the hole without a value shares.
    std::vector<double> gaps_;
    Book book_;
};
