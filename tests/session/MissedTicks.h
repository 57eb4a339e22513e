#pragma once

// The missed-ticks tests' common ground: a recording whose clock jumps in one of the situations a
// recording may be in, its rows and record files read back, and the checks every hole in the ticks
// must pass (each missed tick a row of gaps at the time it was due, every period its row, the hole
// told once with its span and its reason, no value across it).
//
// Threads: the test's (user-interface) thread.

#include "HoleBook.h"
#include "RecordedChart.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

// A helper's checks: when one failed, the test function ends too.
#define CHECK_STEP(check) do { check; if (QTest::currentTestFailed()) return; } while (false)

namespace missedticks {

constexpr double msPerDay = 86400000.0;
constexpr qint64 periodMs = 1000;
constexpr qint64 minuteMs = 60000;
// A timer's tick and the reading of its row may come this much off their time.
constexpr qint64 jitterMs = 50;

using Protocol = std::vector<std::pair<double, QString>>;
using Events = QList<QList<QVariant>>;

// Where a hole in the ticks comes.
enum class Situation {
    tick,             // between two ticks of a data recording
    rotation,         // the rotation's save: its result comes after the hole, then the new file holds the ticks
    calendarDue,      // a programmer's recording that waited for its calendar start: it comes due as the hole ends
    calendarRestart,  // a programmer's calendar restart: after its save, before the timer runs again
    suspended,        // a programmer's recording that waits for its calendar start, far ahead
};

// Adds the rows "<name>, <hole>" (columns situation and holeMs) for the holes, from under a second to
// days, that tell something in the situation.
void addHoleRows(const char* name, Situation situation);

// The clock jumps by holeMs (the computer slept, or the program did not get to its ticks), wall and
// elapsed time together, in the situation. A row of gaps for each tick that did not come, at the time
// it was due; every period its row; the hole told once, from its first row without values to its
// last, with its reason; no value requested before it after its first gap row. A recording that waits
// for its calendar start records nothing. Every row stands where the time that passed has it, in files
// whose time columns run on.
void checkHoleIn(Situation situation, qint64 holeMs);

// ---- checks, each a step of a test function (CHECK_STEP) ----

// The files hold every row as it came (the time column counts tenths of a second from a start it
// gives in tenths), gaps as gaps, each after the one before.
void checkReadBack(const std::vector<holebook::Row>& rows, const std::vector<sessiontest::FileRow>& fileRows,
                   const std::vector<int>& fileOf);

// Consecutive rows half a period to 1.5 periods apart, give or take a timer's jitter: no two for one
// period, every period its row. Rows of no tick (a programmer's new file opens with one at its start)
// stand between; rows before the test started the ticks (a programmer's first step) may be further
// apart from the next; the recording records nothing from the row before waitedUntil to it (it waited
// for its calendar start).
void checkRhythm(const std::vector<holebook::Row>& rows, std::size_t waitedUntil, qint64 ticksStartMs);

// Rows from `from` to before `to` stand on the ticks' grid: each at its own tick's due time, dueTime and
// every period of periodMs on from it, late as a tick may be (below half a period), early by a timer's
// jitter at most; every period one row, none with two. Rows of no tick stop the look.
void checkGrid(const std::vector<holebook::Row>& rows, std::size_t from, std::size_t to, double dueTime,
               qint64 periodMs);

// No value crosses the hole: no row after the hole's first gap row holds an answer to a request sent
// before the jump, which ended at row time endTime. What the test knows of it: no request went out
// within the jump, so a gap row after the first that was due before its end holds nothing. When the
// polling cycle was through at the jump, every answer it had is in the first gap row (none dropped).
// Rows due after the jump hold what the ticks after it asked.
void checkValuesAcrossHole(const std::vector<holebook::Row>& rows, const holebook::TickRows& t, bool cycleDoneAtJump,
                           double endTime);

// Tick by tick: its gap rows a period apart, its own row (a gap row too when it came half a period late or
// more) a period after the last, the rows around them on the grid;
// each stretch of the rows it added without any value (gap rows, and its own if all gaps) is told once
// from its first to its last, for the reason `reasons` has for the tick (none there: either).
// holes: the lines told.
void checkTicks(const std::vector<holebook::Row>& rows, const std::vector<sessiontest::FileRow>& fileRows,
                const Events& events, const Protocol& protocol, const std::map<int, int>& reasons, int& holes);

// No hole line but those of the holes told.
void checkHoleCount(const Events& events, const Protocol& protocol, int holes);

// The rows of a failed test, the first and the last of a long recording.
void dumpRowsOnFailure(const std::vector<holebook::Row>& rows, const std::vector<int>& fileOf);

} // namespace missedticks

Q_DECLARE_METATYPE(missedticks::Situation)
