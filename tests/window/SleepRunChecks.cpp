// What a sleep's recording must show in its record files and in its event report.
#include "SleepRun.h"

#include "SameValue.h"

#include <Classlanguage.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <optional>

namespace sleeprun {
namespace {

using rowvalues::sameValue;

// The hole's text without its two times.
QString holeTextStart()
{
    return CLanguage::getTextForLanguage(CLanguage::English, CLanguage::textNoValuesRead).section(QLatin1Char('%'), 0, 0);
}

// Where each row of the files (in order, across the files) should stand: a row read at the time it
// was taken, a gap at the time its tick would have had, a period after the row before it.
std::vector<double> expectedTimes(const Run& run)
{
    std::vector<double> expected;
    for (const Emitted& e : run.emitted) {
        // The rows of a hole come together after it, each where its tick was due: a period after
        // the one before. The first holds what was read before the sleep.
        const bool inHole = !expected.empty() && (e.gaps || apartMs(expected.back(), e.wall) > toleranceMs);
        if (inHole)
            expected.push_back(std::min(e.wall, expected.back() + 1000 / msPerDay));
        else
            expected.push_back(e.wall);
    }
    return expected;
}

std::vector<const FileRow*> chainRows(const Run& run)
{
    std::vector<const FileRow*> rows;
    for (const FileBack& f : run.files)
        for (const FileRow& r : f.rows)
            rows.push_back(&r);
    return rows;
}

// The protocol lines that tell a hole, with their file's name.
std::vector<std::pair<QString, std::pair<double, QString>>> holeLines(const Run& run)
{
    std::vector<std::pair<QString, std::pair<double, QString>>> lines;
    for (const FileBack& f : run.files)
        for (const auto& entry : f.protocol)
            if (entry.second.startsWith(holeTextStart())
                && entry.second.endsWith(CLanguage::getTextForLanguage(CLanguage::English, CLanguage::textNoValuesRead)
                                             .section(QStringLiteral("%2"), 1)))
                lines.push_back({QFileInfo(f.path).fileName(), entry});
    return lines;
}

// Rows from `from` to before `to` stand on the ticks' grid: each where its own tick was due (dueTime and
// every second on), late as a tick may be (below half a second), every second one row, none with two.
// The file has them in tenths. Empty when so, else the first row that is not.
QString offGrid(const std::vector<const FileRow*>& rows, std::size_t from, std::size_t to, double dueTime)
{
    constexpr double periodMs = 1000;
    constexpr double tenthMs = 100;
    std::optional<double> slotBefore;
    for (std::size_t i = from; i < std::min(to, rows.size()); ++i) {
        const double offMs = apartMs(dueTime, rows[i]->time);
        const double slot = std::floor((offMs + tenthMs) / periodMs);
        const double lateMs = offMs - slot * periodMs;
        if (lateMs >= periodMs / 2 + tenthMs)
            return QStringLiteral("row %1 at %2: %3 ms after its tick was due")
                .arg(i).arg(stamp(rows[i]->time)).arg(lateMs);
        if (slotBefore && slot != *slotBefore + 1)
            return QStringLiteral("row %1 at %2: %3 periods after the row before")
                .arg(i).arg(stamp(rows[i]->time)).arg(slot - *slotBefore);
        slotBefore = slot;
    }
    return {};
}

} // namespace

void filesReadBack(const Run& run)
{
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY(!run.files.empty());
    for (const FileBack& f : run.files)
        QVERIFY2(f.result == 0, qPrintable(QStringLiteral("%1: %2").arg(f.path).arg(f.result)));
    QVERIFY2(run.chainResult == 0, qPrintable(QStringLiteral("%1 %2").arg(run.chainResult).arg(run.chainMessage)));
    QCOMPARE(std::size_t(run.chainRows), chainRows(run).size());
}

void timeColumnRunsOn(const Run& run)
{
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    const std::vector<const FileRow*> rows = chainRows(run);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i]->time <= rows[i - 1]->time)
            QFAIL(qPrintable(QStringLiteral("row %1 at %2 after %3").arg(i).arg(stamp(rows[i]->time), stamp(rows[i - 1]->time))));
    }
}

void rowsStandWhenTaken(const Run& run)
{
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    const std::vector<const FileRow*> rows = chainRows(run);
    QCOMPARE(rows.size(), run.emitted.size());
    const std::vector<double> expected = expectedTimes(run);
    QStringList off;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double d = apartMs(expected[i], rows[i]->time);
        if (std::fabs(d) > toleranceMs && off.size() < 6)
            off << QStringLiteral("row %1 at %2, taken %3 (%4 s)").arg(i).arg(stamp(rows[i]->time), stamp(expected[i])).arg(d / 1000, 0, 'f', 1);
    }
    QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; "))));
}

void holeToldOnce(const Run& run)
{
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QStringList lines;
    std::pair<double, QString> hole;
    for (const auto& [file, entry] : holeLines(run)) {
        if (entry.first < run.wake) {
            lines << file + QLatin1Char(' ') + stamp(entry.first) + QLatin1Char(' ') + entry.second;
            hole = entry;
        }
    }
    QVERIFY2(lines.size() == 1, qPrintable(lines.join(QStringLiteral(" | "))));
    const std::vector<const FileRow*> rows = chainRows(run);
    QVERIFY(rows.size() > run.beforeSleep + 1);
    const double lastBefore = rows[run.beforeSleep - 1]->time;
    // A period after the last row before the sleep: the tick due then, with what it had read.
    const FileRow& first = *rows[run.beforeSleep];
    QVERIFY2(!first.gaps && sameValue(first.setpoint, oldSetpoint),
             qPrintable(QStringLiteral("first row of the hole: setpoint %1").arg(first.setpoint)));
    QVERIFY2(std::fabs(apartMs(lastBefore, first.time) - 1000) < 600, qPrintable(stamp(first.time)));
    const std::size_t firstEmpty = run.beforeSleep + 1;
    QVERIFY(rows[firstEmpty]->gaps);
    QVERIFY2(std::fabs(apartMs(rows[firstEmpty]->time, hole.first)) < 50,
             qPrintable(stamp(hole.first) + QLatin1Char(' ') + stamp(rows[firstEmpty]->time)));
    static const QRegularExpression stamps(QStringLiteral("(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d)"));
    std::vector<double> span;
    for (auto it = stamps.globalMatch(hole.second); it.hasNext();) {
        double t = 0;
        if (platform::tryStrToDateTime(it.next().captured(1), t))
            span.push_back(t);
    }
    QCOMPARE(span.size(), std::size_t(2));
    // Whole seconds in the text.
    QVERIFY2(std::fabs(apartMs(rows[firstEmpty]->time, span[0])) < 1000,
             qPrintable(hole.second + QStringLiteral(" / first row without values ") + stamp(rows[firstEmpty]->time)));
    // The rows without values run to the last the line names: the late tick's row among them.
    std::size_t lastEmpty = firstEmpty;
    while (lastEmpty + 1 < rows.size() && rows[lastEmpty + 1]->gaps)
        ++lastEmpty;
    QVERIFY2(std::fabs(apartMs(rows[lastEmpty]->time, span[1])) < 1000,
             qPrintable(hole.second + QStringLiteral(" / last row without values ") + stamp(rows[lastEmpty]->time)));
    // The last is the late tick's own: the last tick due when it ran after the wake, where it was due. The
    // reading it asked for stands in the next tick's row, a period after it.
    QVERIFY2(apartMs(rows[lastEmpty]->time, run.wake) < 1000, qPrintable(stamp(rows[lastEmpty]->time)));
    QVERIFY(lastEmpty + 1 < rows.size());
    QVERIFY2(apartMs(rows[lastEmpty]->time, rows[lastEmpty + 1]->time) > 900,
             qPrintable(stamp(rows[lastEmpty]->time) + QLatin1Char(' ') + stamp(rows[lastEmpty + 1]->time)));
    // Around the hole every row on its tick's time, the hole's where they were due.
    const std::size_t from = run.beforeSleep > 2 ? run.beforeSleep - 2 : 1;
    const QString off = offGrid(rows, from, lastEmpty + 5, rows[firstEmpty]->time);
    QVERIFY2(off.isEmpty(), qPrintable(off));
}

void holeStaysInView(const Run& run)
{
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QString hole;
    for (const auto& [file, entry] : holeLines(run))
        if (entry.first < run.wake)
            hole = entry.second;
    QVERIFY(!hole.isEmpty());
    int shown = 0;
    for (const QString& line : run.eventReport.split(QLatin1Char('\n')))
        shown += line.endsWith(QLatin1Char(' ') + hole) ? 1 : 0;
    QVERIFY2(shown == 1, qPrintable(hole + QStringLiteral(" shown %1 times in:\n").arg(shown) + run.eventReport));
}

void noFurtherHole(const Run& run)
{
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QStringList lines;
    for (const auto& [file, entry] : holeLines(run))
        if (entry.first >= run.wake)
            lines << file + QLatin1Char(' ') + stamp(entry.first) + QLatin1Char(' ') + entry.second;
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QStringLiteral(" | "))));
}

void holeRowsAreGaps(const Run& run)
{
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    const std::vector<const FileRow*> rows = chainRows(run);
    QVERIFY(rows.size() > run.beforeSleep);
    for (std::size_t i = 0; i < run.beforeSleep; ++i) {
        const double setpoint = rows[i]->setpoint;
        if (!rows[i]->gaps && !std::isnan(setpoint) && !sameValue(setpoint, oldSetpoint))
            QFAIL(qPrintable(QStringLiteral("row %1 before the sleep holds setpoint %2").arg(i).arg(rows[i]->setpoint)));
    }
    // The hole: the rows before the wake. The first holds what was read before the sleep.
    int gapRows = 0;
    std::size_t i = run.beforeSleep;
    for (; i < rows.size() && rows[i]->time < run.wake; ++i) {
        if (i == run.beforeSleep && sameValue(rows[i]->setpoint, oldSetpoint))
            continue;
        if (!rows[i]->gaps)
            QFAIL(qPrintable(QStringLiteral("row %1 at %2 in the hole holds values").arg(i).arg(stamp(rows[i]->time))));
        // Every tick of the hole has its row.
        if (apartMs(rows[i - 1]->time, rows[i]->time) >= 1600)
            QFAIL(qPrintable(QStringLiteral("rows %1 and %2: %3 and %4").arg(i - 1).arg(i).arg(stamp(rows[i - 1]->time), stamp(rows[i]->time))));
        ++gapRows;
    }
    QVERIFY2(gapRows >= int(run.sleepMs / 1000) - 2, qPrintable(QString::number(gapRows)));
    // After it: values read after the sleep, or gaps.
    int backRows = 0;
    QStringList stale;
    for (; i < rows.size(); ++i) {
        const double v = rows[i]->setpoint;
        if (std::isnan(v))
            continue;
        if (sameValue(v, newSetpoint))
            ++backRows;
        else if (stale.size() < 4)
            stale << QStringLiteral("row %1 at %2 holds setpoint %3").arg(i).arg(stamp(rows[i]->time)).arg(v);
    }
    QVERIFY2(stale.isEmpty(), qPrintable(stale.join(QStringLiteral("; ")) + QStringLiteral(" (read before the sleep)")));
    QVERIFY2(backRows >= 3, qPrintable(QString::number(backRows)));
}

} // namespace sleeprun
