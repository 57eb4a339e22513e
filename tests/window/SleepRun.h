#pragma once

// A computer that sleeps while a recording window records: the wall clock and the elapsed clock jump
// ahead together, the recording's own timer (monotonic) does not. The real main window and a data
// recording window against devicesim on 127.0.0.1, one row a second on the recording's timer, the
// test's clock following real time; then the sleep, a few more rows, the close with its final save,
// and every numbered record file read back by the record-file library, alone and as one chain.
//
// A test records each sleep once (record) and looks at it with every check; a check is a step of a
// test function (QVERIFY and its kin).
//
// Threads: the test's (user-interface) thread.

#include "DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace sleeprun {

constexpr double msPerDay = 86400000.0;
constexpr double oldSetpoint = 31.5;
constexpr double newSetpoint = 42.5;
// A row stands at the time it was taken, give or take this (a tick read late, tenths cut off).
constexpr double toleranceMs = 1500;

struct Emitted {
    double wall = 0;       // the test clock when the row reached the chart
    bool gaps = false;     // every cell a gap
    double setpoint = NAN; // the setpoint cell
};

struct FileRow {
    double time = 0;  // absolute: the file's [DATE]/[TIME] and the row's time
    bool gaps = false;
    double setpoint = NAN;
};

struct FileBack {
    QString path;
    QByteArray bytes;
    int result = -1;
    std::vector<FileRow> rows;
    std::vector<std::pair<double, QString>> protocol;
};

struct Run {
    QString failure;  // a step of the recording that did not come
    qint64 sleepMs = 0;
    std::vector<Emitted> emitted;
    std::size_t beforeSleep = 0;  // rows that reached the chart before the sleep
    double wake = 0;              // the wall clock right after the sleep
    std::size_t setpointColumn = 0;
    std::vector<FileBack> files;
    int chainResult = -1;
    QString chainMessage;
    int chainRows = 0;
    QStringList told;  // what the program said (boxes)
    QString eventReport;  // the window's event report before the close
};

inline QString stamp(double t)
{
    return platform::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz"), t);
}

inline double apartMs(double earlier, double later)
{
    return (later - earlier) * msPerDay;
}

// Records a few rows, sleeps, records a few more and closes the window; the files read back.
void record(Run& run, qint64 sleepMs);

// ---- checks ----

// Every file reads alone, and the chain opens and appends.
void filesReadBack(const Run& run);

// The time column never goes back nor repeats, within a file and from one file to the next.
void timeColumnRunsOn(const Run& run);

// Each row stands where the time that passed puts it: no row stamped late after the sleep.
void rowsStandWhenTaken(const Run& run);

// The sleep's hole is told once, at its first row without values, to its last: the first row after
// the sleep holds what was read before it (the polling cycle was through), the rows after it are gaps
// up to the late tick's own, where the last tick due when it ran was due; the rows around the hole stand
// on their ticks' times, one a period.
void holeToldOnce(const Run& run);

// The user at the window still sees the hole's line, also where the file changed after it and the
// event report was renewed for the new file.
void holeStaysInView(const Run& run);

// No other hole: the program's own work on the sleep's hole (its gap rows through the chart, the save
// and the next file) keeps the user-interface thread free enough for every tick.
void noFurtherHole(const Run& run);

// The rows of the hole are gaps, one a period, but the first, which holds what was read before the
// sleep; the rows after it hold only values read after the sleep, and the values come back.
void holeRowsAreGaps(const Run& run);

} // namespace sleeprun
