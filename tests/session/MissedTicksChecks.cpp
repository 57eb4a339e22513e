// The checks every hole in a recording's ticks must pass, the rows and the record files read back.
#include "MissedTicks.h"

#include <Classlanguage.h>

#include <QStringList>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

using holebook::allGaps;
using holebook::msBetween;
using holebook::Row;
using holebook::TickRows;
using sessiontest::FileRow;

namespace missedticks {

// The equal sizes checked first let the rest pair rows by index, and checkTicks relies on the same
// pairing. fileOf must be as long as rows, which is not checked here. A failed check only returns
// from this function, so callers wrap the call in CHECK_STEP to stop as well.
void checkReadBack(const std::vector<Row>& rows, const std::vector<FileRow>& fileRows,
                   const std::vector<int>& fileOf)
{
    QCOMPARE(fileRows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const qint64 offMs = msBetween(rows[i].time, fileRows[i].time);
        // Start and time column are each in tenths of a second, so a row may read back up to about
        // 200 ms off without being wrong.
        if (std::llabs(offMs) >= 200 || allGaps(fileRows[i].values) != rows[i].gaps)
            QFAIL(qPrintable(QStringLiteral("row %1 (file %2) read back %3 ms from where it was recorded, %4")
                                 .arg(i).arg(fileOf[i]).arg(offMs).arg(rows[i].gaps ? "as gaps" : "with values")));
        // Equal times fail too: two rows that fall into the same tenth of a second would no longer
        // be in order in the file.
        if (i > 0 && !(fileRows[i].time > fileRows[i - 1].time))
            QFAIL(qPrintable(QStringLiteral("row %1 (file %2) read back %3 ms after the one before, recorded %4 ms")
                                 .arg(i).arg(fileOf[i]).arg(msBetween(fileRows[i - 1].time, fileRows[i].time))
                                 .arg(msBetween(rows[i - 1].time, rows[i].time))));
    }
}

// Measures each tick's row against the tick's row before it, stepping over rows of no tick. Pass
// rows.size() as waitedUntil when the recording never waited, so that no pair is left out.
void checkRhythm(const std::vector<Row>& rows, std::size_t waitedUntil, qint64 ticksStartMs)
{
    std::optional<std::size_t> before;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].tick < 0)
            continue;
        // The row becomes the next one's predecessor even when its own distance is not checked, so
        // the row after waitedUntil is measured from waitedUntil.
        const std::optional<std::size_t> prev = std::exchange(before, i);
        if (!prev || i == waitedUntil)
            continue;
        const qint64 apartMs = msBetween(rows[*prev].time, rows[i].time);
        const bool scheduled = rows[*prev].ms >= ticksStartMs;
        // With a period of 1000 ms the distance must lie within 450 to 1550 ms; the upper bound
        // holds only once the ticks had started.
        if (apartMs < periodMs / 2 - jitterMs || (scheduled && apartMs > periodMs + periodMs / 2 + jitterMs))
            QFAIL(qPrintable(QStringLiteral("rows %1 and %2 (ticks %3 and %4) are %5 ms apart")
                                 .arg(*prev).arg(i).arg(rows[*prev].tick).arg(rows[i].tick).arg(apartMs)));
    }
}

// Numbers each row by the period it belongs to, counted from dueTime, then checks its lateness and
// that the numbers rise by one. Rows before dueTime get negative numbers.
void checkGrid(const std::vector<Row>& rows, std::size_t from, std::size_t to, double dueTime, qint64 period)
{
    // The row clock reads the wall clock, a gap row the elapsed one: they may part by a millisecond.
    constexpr qint64 clocksMs = 2;
    std::optional<qint64> slotBefore;
    for (std::size_t i = from; i < std::min(to, rows.size()) && rows[i].tick >= 0; ++i) {
        const qint64 offMs = msBetween(dueTime, rows[i].time);
        const qint64 shifted = offMs + jitterMs;
        // Shifting by the jitter keeps a slightly early row in its own period: with a period of
        // 1000, 960 ms gives slot 1 and is 40 ms early. Division truncates towards zero, so
        // negative values are rounded down by hand: -1000 ms gives slot -1, 0 ms late.
        const qint64 slot = shifted >= 0 ? shifted / period : -((period - 1 - shifted) / period);
        const qint64 lateMs = offMs - slot * period;
        if (lateMs >= period / 2 + clocksMs)
            QFAIL(qPrintable(QStringLiteral("row %1 stands %2 ms after its tick was due").arg(i).arg(lateMs)));
        if (slotBefore && slot != *slotBefore + 1)
            QFAIL(qPrintable(QStringLiteral("row %1 stands %2 periods after the one before")
                                 .arg(i).arg(slot - *slotBefore)));
        slotBefore = slot;
    }
}

void checkValuesAcrossHole(const std::vector<Row>& rows, const TickRows& t, bool cycleDoneAtJump, double endTime)
{
    if (t.gaps() == 0)
        return;
    if (cycleDoneAtJump)
        QVERIFY2(!rows[t.first].gaps, qPrintable(QStringLiteral("tick %1: the answers from before the hole are "
                                                                "not in its first gap row").arg(t.tick)));
    // Rows due after the jump's end hold what the late tick and the ticks due while its rows were written
    // asked for.
    for (std::size_t i = t.first + 1; i <= t.own(); ++i) {
        // The tick's own row may hold values, and so may a gap row due within 50 ms of the jump's
        // end, where jitter leaves open which side it fell on.
        const bool dueInJump = i < t.own() && msBetween(rows[i].time, endTime) > jitterMs;
        if (!rows[i].gaps && dueInJump)
            QFAIL(qPrintable(QStringLiteral("tick %1: row %2 at %3 holds values requested before the hole")
                                 .arg(t.tick).arg(i).arg(holebook::stampText(rows[i].time))));
    }
}

// Adds to holes without resetting it, so the caller starts it at zero and hands the sum to
// checkHoleCount.
void checkTicks(const std::vector<Row>& rows, const std::vector<FileRow>& fileRows, const Events& events,
                const Protocol& protocol, const std::map<int, int>& reasons, int& holes)
{
    for (const TickRows& t : holebook::byTick(rows)) {
        if (t.tick < 0 || t.gaps() == 0)
            continue;
        for (std::size_t i = t.first + 1; i < t.own(); ++i) {
            if (std::llabs(msBetween(rows[i - 1].time, rows[i].time) - periodMs) > 1)
                QFAIL(qPrintable(QStringLiteral("tick %1: gap row %2 not a period after the one before")
                                     .arg(t.tick).arg(i)));
        }
        // The index before own() is valid because ticks without gap rows were skipped above.
        const qint64 lateMs = msBetween(rows[t.own() - 1].time, rows[t.own()].time);
        QVERIFY2(std::llabs(lateMs - periodMs) <= 1,
                 qPrintable(QStringLiteral("tick %1: its row %2 ms after the last gap row").arg(t.tick).arg(lateMs)));
        // The row before the hole, the hole's and the ticks' after it, each on its tick's time.
        const std::size_t before = t.first > 0 && rows[t.first - 1].tick >= 0 ? t.first - 1 : t.first;
        // The first gap row sets the grid, which also covers up to three rows after the tick's
        // own.
        CHECK_STEP(checkGrid(rows, before, t.own() + 4, rows[t.first].time, periodMs));
        // Each stretch of rows without values is told once, and names none that holds one.
        for (std::size_t first = t.first; first <= t.own(); ++first) {
            if (!rows[first].gaps)
                continue;
            std::size_t last = first;
            // The stretch may take in the tick's own row but never the next tick's. If rows 11 to
            // 14 are gaps and own row 15 has values, one line from 11 to 14 is expected.
            while (last < t.own() && rows[last + 1].gaps)
                ++last;
            ++holes;
            const auto reason = reasons.find(t.tick);
            QStringList texts;
            for (int id : {CLanguage::textNoValuesRead, CLanguage::textNoValuesReadHeld}) {
                if (reason == reasons.end() || reason->second == id)
                    texts << holebook::holeText(id, rows[first].time, rows[last].time);
            }
            const QString failure = holebook::toldOnce(events, protocol, texts, fileRows[first].time);
            QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("tick %1: ").arg(t.tick) + failure));
            first = last;
        }
    }
}

// checkTicks finds the lines that must be there; equal counts here rule out extra ones, in the
// events and in the files' protocols separately.
void checkHoleCount(const Events& events, const Protocol& protocol, int holes)
{
    const auto isHoleLine = [](const QList<QVariant>& line) { return holebook::isHoleText(line.at(0).toString()); };
    const auto isHoleEntry = [](const auto& entry) { return holebook::isHoleText(entry.second); };
    QCOMPARE(int(std::count_if(events.begin(), events.end(), isHoleLine)), holes);
    QCOMPARE(int(std::count_if(protocol.begin(), protocol.end(), isHoleEntry)), holes);
}

void dumpRowsOnFailure(const std::vector<Row>& rows, const std::vector<int>& fileOf)
{
    // Beyond 80 rows it jumps from row 59 to the last 20: of 100 rows it prints 0 to 59 and 80 to
    // 99.
    for (std::size_t i = 0; QTest::currentTestFailed() && i < rows.size();
         i = i == 59 && rows.size() > 80 ? rows.size() - 20 : i + 1)
        qInfo("row %zu tick %d file %d at %+lld ms, came at %+lld ms%s", i, rows[i].tick,
              i < fileOf.size() ? fileOf[i] : 0, msBetween(rows[0].time, rows[i].time), rows[i].ms - rows[0].ms,
              rows[i].gaps ? ", gaps" : "");
}

} // namespace missedticks
