// Ticks of a recording's own timer that did not come: every tick missed is a row of gaps at its own
// time, in the chart and in the record file, and the hole is told once with its span and its reason.
// - busyThreadLeavesGapRowsToldOnce: a user-interface thread busy for seconds; a step of the wall
//   clock meanwhile is told too and bends no row time;
// - holeInEverySituation: the clock jumps (the computer slept, the program was busy) at a plain tick,
//   after a rotation's save, at a programmer's calendar restart and in a recording that waits for its
//   calendar start, for holes from under a second to days.
// The channel recording against devicesim on 127.0.0.1 (and a pseudo-terminal), its record files in a
// temporary folder, read back by the record-file library.
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "ChannelTestSupport.h"
#include "Classdataprocess.h"
#include "HoleBook.h"
#include "ProgrammerRecording.h"
#include "RecordedChart.h"
#include "SessionTestSupport.h"

#include "Clock.h"

#include <Classlanguage.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using sessiontest::Programmer1;
using sessiontest::Recording;
using sessiontest::FileRow;
using sessiontest::ReadBack;
using sessiontest::readRecordFile;
using testlink::Link;

namespace {

constexpr double msPerDay = 86400000.0;

bool allGaps(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isnan(v))
            return false;
    return !values.empty();
}

// The hole's text without its two times.
QString holeTextStart()
{
    return CLanguage::getInstance()->getText(CLanguage::textNoValuesRead).section(QLatin1Char('%'), 0, 0);
}

// Where a hole in the ticks comes.
enum class Situation {
    tick,             // between two ticks of a data recording
    rotation,         // the rotation's save: its result comes after the hole, then the new file holds the ticks
    calendarDue,      // a programmer's recording that waited for its calendar start: it comes due as the hole ends
    calendarRestart,  // a programmer's calendar restart: after its save, before the timer runs again
    suspended,        // a programmer's recording that waits for its calendar start, far ahead
};

constexpr qint64 periodMs = 1000;
constexpr qint64 minuteMs = 60000;

} // namespace

Q_DECLARE_METATYPE(Situation)

class TestMissedTicks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void busyThreadLeavesGapRowsToldOnce_data()
    {
        QTest::addColumn<Link>("link");
        // The wall clock set by this while the thread is busy (a time service, a user).
        QTest::addColumn<double>("stepMinutes");
        QTest::newRow("127.0.0.1") << Link::Tcp << 0.0;
        QTest::newRow("pseudo-terminal") << Link::Pty << 0.0;
        QTest::newRow("clock set forward meanwhile") << Link::Tcp << 120.0;
        QTest::newRow("clock set back meanwhile") << Link::Tcp << -120.0;
    }

    void busyThreadLeavesGapRowsToldOnce()
    {
        QFETCH(Link, link);
        QFETCH(double, stepMinutes);
        // A clock of the test's that follows the time that passes, so that the test can set its
        // wall time as a user would.
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Recording r(link);
        QSignalSpy events(&r.session, &RecordingSession::eventLine);
        std::vector<FileRow> chart;
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded,
                         [&chart](double time, const std::vector<double>& values) { chart.push_back({time, values}); });
        QVERIFY(r.startAndIdentify());
        QCOMPARE(r.recording.tickIntervalMs(), 1000);
        // The program's own ticks, once a second.
        r.recording.startTicks();
        QTRY_VERIFY_WITH_TIMEOUT(chart.size() >= 3 && !allGaps(chart.back().values), 30000);

        // The thread does something else for five seconds: no timer, no hand-over, no row.
        const std::size_t before = chart.size();
        QElapsedTimer busy;
        busy.start();
        bool stepped = false;
        while (busy.elapsed() < 5000) {
            if (!stepped && busy.elapsed() >= 2500) {
                clock->set(clock->now() + stepMinutes * 60000 / msPerDay);
                stepped = true;
            }
        }
        QCOMPARE(chart.size(), before);
        // The late tick, then two more.
        QTRY_VERIFY_WITH_TIMEOUT(chart.size() >= before + 7, 30000);
        r.recording.stopTicks();
        QVERIFY(r.cycleDone());

        // Every tick has its row, one period apart at most give or take the tick's grace; the
        // hole's are gaps, at least four of them.
        int gapRows = 0;
        for (std::size_t i = 1; i < chart.size(); ++i) {
            const double apartMs = (chart[i].time - chart[i - 1].time) * msPerDay;
            QVERIFY2(apartMs > 0 && apartMs < 1600, qPrintable(QStringLiteral("row %1: %2 ms").arg(i).arg(apartMs)));
            if (i >= before && allGaps(chart[i].values))
                ++gapRows;
        }
        QVERIFY2(gapRows >= 4, qPrintable(QString::number(gapRows)));

        // Told once in the event report.
        QStringList told;
        for (const QList<QVariant>& line : events)
            if (line.at(0).toString().contains(holeTextStart()))
                told << line.at(0).toString();
        QCOMPARE(told.size(), 1);
        int clockLines = 0;
        for (const QList<QVariant>& line : events)
            clockLines += line.at(0).toString().contains(QStringLiteral("Clock changed")) ? 1 : 0;
        QCOMPARE(clockLines, stepMinutes != 0 ? 1 : 0);

        // The record file holds every row the chart has, gaps as gaps, and the hole once in its
        // protocol, at its first gap row.
        QVERIFY(!r.keeper.saveBeforeClose([] {}));
        const ReadBack file = readRecordFile(r.file(1));
        QCOMPARE(file.result, 0);
        QCOMPARE(file.rows.size(), chart.size());
        for (std::size_t i = 0; i < chart.size(); ++i) {
            QCOMPARE(allGaps(file.rows[i].values), allGaps(chart[i].values));
            if (i > 0)
                QVERIFY(file.rows[i].time > file.rows[i - 1].time);
        }
        std::vector<std::pair<double, QString>> holes;
        for (const auto& entry : file.protocol)
            if (entry.second.startsWith(holeTextStart()))
                holes.push_back(entry);
        QCOMPARE(holes.size(), std::size_t(1));
        QVERIFY(told.front().endsWith(QLatin1Char(' ') + holes.front().second));
        std::size_t firstGap = before;
        while (firstGap < chart.size() && !allGaps(chart[firstGap].values))
            ++firstGap;
        QVERIFY(firstGap < chart.size());
        QVERIFY(std::fabs(holes.front().first - file.rows[firstGap].time) * 86400.0 < 0.05);
        // The step is told at the late tick's row, the one after the gaps.
        std::size_t lateRow = firstGap;
        while (lateRow < chart.size() && allGaps(chart[lateRow].values))
            ++lateRow;
        int clockEntries = 0;
        for (const auto& entry : file.protocol) {
            if (!entry.second.startsWith(QStringLiteral("Clock changed")))
                continue;
            ++clockEntries;
            QVERIFY(lateRow < chart.size());
            QVERIFY(std::fabs(entry.first - file.rows[lateRow].time) * 86400.0 < 0.05);
        }
        QCOMPARE(clockEntries, stepMinutes != 0 ? 1 : 0);
    }

    // The clock jumps (the computer slept, or the program did not get to its ticks), wall and elapsed
    // time together, in each situation a recording may be in. Every tick missed is a row of gaps a
    // period after the row before it (or after the new file's start), strictly between the rows
    // around the hole; each hole is told once, in the event report and the record file's protocol,
    // with the times of its first and last gap rows and its reason; the tick after it records only
    // what was answered in its own period. A recording that waits for its calendar start records
    // nothing. Every row stands where the time that passed since the start has it, in files whose
    // time columns run on.
    void holeInEverySituation_data()
    {
        QTest::addColumn<Situation>("situation");
        QTest::addColumn<qint64>("holeMs");
        const std::pair<const char*, qint64> holes[] = {
            {"0.7 s", 700}, {"5 s", 5000}, {"59 min 50 s", 59 * minuteMs + 50000}, {"60 min", 60 * minuteMs},
            {"61 min", 61 * minuteMs}, {"3 h", 180 * minuteMs}, {"3 days", 3 * 1440 * minuteMs},
        };
        const std::pair<const char*, Situation> situations[] = {
            {"plain tick", Situation::tick},
            {"rotation's save", Situation::rotation},
            {"calendar start due at its end", Situation::calendarDue},
            {"calendar restart", Situation::calendarRestart},
            {"waiting for the calendar start", Situation::suspended},
        };
        for (const auto& [situationName, situation] : situations) {
            for (const auto& [holeName, ms] : holes) {
                // A recording that waits for its calendar start takes no files step and no row: where
                // its hole ends against the hour or the record span changes nothing.
                if (situation == Situation::suspended && ms != 700 && ms != 5000 && ms != 60 * minuteMs
                    && ms != 3 * 1440 * minuteMs)
                    continue;
                // The calendar start that comes due as the hole ends starts the next file and its
                // schedule: a hole of hours or days does there what one of seconds does.
                if (situation == Situation::calendarDue && ms >= 180 * minuteMs)
                    continue;
                QTest::addRow("%s, %s", situationName, holeName) << situation << ms;
            }
        }
    }

    void holeInEverySituation()
    {
        using namespace holebook;
        QFETCH(Situation, situation);
        QFETCH(qint64, holeMs);
        // A clock of the test's that follows the time that passes, also while the thread is busy
        // (a hole of days takes seconds to record); the test jumps it.
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        const double startWall = clock->now();
        const qint64 startMs = clock->elapsedMs();
        // Where a row taken at elapsed time ms stands: the start and the time that passed since.
        const auto timeAt = [&](qint64 ms) { return startWall + double(ms - startMs) / msPerDay; };

        std::vector<Row> rows;
        int valueRows = 0;
        // The hole: the ticks begun before it, the elapsed time just before it, whether the device's
        // last polling cycle had been answered by then; the new file's start (rotation, restart).
        bool jumped = false;
        int jumpTick = -1;
        qint64 jumpMs = 0;
        bool cycleDoneAtJump = false;
        double newFileStart = 0;
        // Rows when the calendar start was armed, and the ticks since (-1: not armed).
        std::size_t rowsWhenArmed = 0;
        int ticksArmed = -1;
        QTimer jumpTimer;
        jumpTimer.setSingleShot(true);
        jumpTimer.setTimerType(Qt::PreciseTimer);
        jumpTimer.setInterval(500);
        QTimer armTimer;
        armTimer.setSingleShot(true);
        armTimer.setInterval(0);

        const bool programmed = situation != Situation::tick && situation != Situation::rotation;
        std::unique_ptr<Programmer1> programmer;
        std::unique_ptr<Recording> plain;
        if (programmed) {
            programmer = std::make_unique<Programmer1>();
            programmer->addProgram({seg(30, 21.0)}, 1, true);
        } else {
            plain = std::make_unique<Recording>();
        }
        Recording& r = programmed ? programmer->r : *plain;
        QSignalSpy events(&r.session, &RecordingSession::eventLine);

        const auto jump = [&](bool tickAfter) {
            jumped = true;
            // A programmer's tick serves events before it reads anything: one begun now comes after.
            jumpTick = r.host.ticksBegun - (tickAfter && r.host.inTick ? 1 : 0);
            jumpMs = clock->elapsedMs();
            const ChannelInterface* channel = r.session.channel();
            cycleDoneAtJump = channel && !channel->pollRequested;
            clock->advanceMs(holeMs);
        };
        QObject::connect(&jumpTimer, &QTimer::timeout, [&] {
            // The calendar start falls where the hole ends, as if armed so from the first.
            if (situation == Situation::calendarDue)
                programmer->run.armCalendarStart(clock->now() + double(holeMs) / msPerDay, QStringLiteral("Rec.xml"), false);
            jump(true);
        });
        QObject::connect(&armTimer, &QTimer::timeout, [&] {
            // The restart a tick or two ahead; else far ahead, beyond every hole.
            const double at = clock->now() + (situation == Situation::calendarRestart ? 1.5 / 86400.0 : 30.0);
            programmer->run.armCalendarStart(at, QStringLiteral("Rec.xml"), false);
            rowsWhenArmed = rows.size();
            ticksArmed = 0;
        });
        r.host.atTickEnd = [&] {
            // The hole comes half a period after the first tick that waited.
            if (ticksArmed >= 0 && !jumped && situation != Situation::calendarRestart && ++ticksArmed == 1)
                jumpTimer.start();
        };
        // The window's new file holds the ticks; the save's result came after the hole.
        r.host.pauseTicksAtNewFile = situation == Situation::rotation;
        r.host.atNewFile = [&] {
            if (situation != Situation::rotation || jumped)
                return;
            // No more rotations: the ticks after the hole save as any others.
            r.keeper.setMaxRecordSpan(30 * 86400);
            newFileStart = r.keeper.fileStart();
            jump(false);
        };
        r.host.atRecordRestart = [&] {
            if (situation != Situation::calendarRestart || jumped)
                return;
            newFileStart = r.keeper.fileStart();
            jump(false);
        };
        // The new files a rotation began: the row clock counts the ticks on from there.
        struct FileStart {
            std::size_t rowsBefore;
            qint64 ms;
            double time;
        };
        std::vector<FileStart> fileStarts;
        QObject::connect(&r.keeper, &RecordFileKeeper::recordFileBegun,
                         [&](int, double start) { fileStarts.push_back({rows.size(), clock->elapsedMs(), start}); });
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded,
                         [&](double time, const std::vector<double>& values) {
                             const bool gaps = allGaps(values);
                             rows.push_back({time + r.recording.timeBase(), gaps, clock->elapsedMs(),
                                             r.host.inTick ? r.host.ticksBegun : -1});
                             // Two rows of values (a programmer's: one, after its first row of gaps):
                             // the situation begins.
                             if (gaps || ++valueRows != (programmed ? 1 : 2))
                                 return;
                             if (situation == Situation::tick)
                                 jumpTimer.start();
                             else if (situation == Situation::rotation)
                                 r.keeper.setMaxRecordSpan(1);  // this tick's files step rotates
                             else
                                 armTimer.start();
                         });
        const auto ticksWithRowsAfterJump = [&] {
            int count = 0;
            int last = -1;
            for (auto row = rows.rbegin(); jumped && row != rows.rend() && row->tick > jumpTick; ++row) {
                count += row->tick != last ? 1 : 0;
                last = row->tick;
            }
            return count;
        };

        QVERIFY(r.startAndIdentify());
        QCOMPARE(r.recording.tickIntervalMs(), int(periodMs));
        r.recording.startTicks();
        if (situation == Situation::suspended)
            QTRY_VERIFY_WITH_TIMEOUT(jumped && r.host.ticksBegun > jumpTick && !r.host.inTick, 60000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(ticksWithRowsAfterJump() >= 2, 60000);
        r.recording.stopTicks();
        QVERIFY(r.cycleDone());
        const std::size_t points = r.host.points();
        r.keeper.waitForSave();
        QVERIFY(!r.keeper.saveBeforeClose([] {}));

        // Every row in the numbered files as it came, the time column running on across them.
        std::vector<FileRow> fileRows;
        std::vector<int> fileOf;
        std::vector<std::pair<double, QString>> protocol;
        for (int n = 1; n <= r.keeper.counter(); ++n) {
            ReadBack file = readRecordFile(r.file(n));
            QCOMPARE(file.result, 0);
            for (FileRow& row : file.rows) {
                fileRows.push_back(std::move(row));
                fileOf.push_back(n);
            }
            protocol.insert(protocol.end(), file.protocol.begin(), file.protocol.end());
        }
        QCOMPARE(fileRows.size(), rows.size());
        // The time column counts tenths of a second from a start it gives in tenths.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const qint64 offMs = msBetween(rows[i].time, fileRows[i].time);
            if (std::llabs(offMs) >= 200 || allGaps(fileRows[i].values) != rows[i].gaps)
                QFAIL(qPrintable(QStringLiteral("row %1 (file %2) read back %3 ms from where it was recorded (%4), %5")
                                     .arg(i).arg(fileOf[i]).arg(offMs).arg(stampText(rows[i].time))
                                     .arg(rows[i].gaps ? "recorded as gaps" : "recorded with values")));
            if (i > 0 && !(fileRows[i].time > fileRows[i - 1].time))
                QFAIL(qPrintable(QStringLiteral("row %1 of file %2 does not come after the one before: recorded %3 ms "
                                                "after it, read back %4 ms after it")
                                     .arg(i)
                                     .arg(fileOf[i])
                                     .arg(msBetween(rows[i - 1].time, rows[i].time))
                                     .arg(msBetween(fileRows[i - 1].time, fileRows[i].time))));
        }

        // The rows by tick; the hole's tick is the first after the jump.
        const std::vector<TickRows> ticks = byTick(rows);
        std::size_t holeAt = ticks.size();
        for (std::size_t k = 0; k < ticks.size() && holeAt == ticks.size(); ++k)
            holeAt = ticks[k].tick > jumpTick ? k : holeAt;
        // The calendar restart's own row: in the tick of the hole, or in the tick after it.
        std::size_t restartAt = ticks.size();
        if (situation == Situation::calendarDue)
            restartAt = holeAt;
        if (situation == Situation::calendarRestart && holeAt > 0) {
            restartAt = holeAt - 1;
            QCOMPARE(ticks[restartAt].tick, jumpTick);
        }
        // Around the hole, as each situation has it.
        switch (situation) {
        case Situation::tick:
            QVERIFY(holeAt < ticks.size());
            break;
        case Situation::rotation: {
            // The first file ends where the new one starts (at the rows, no later); the hole's tick is
            // the new file's.
            QVERIFY(!r.host.newFiles.empty() && holeAt < ticks.size());
            const int next = r.host.newFiles.front();
            std::size_t lastOfFirst = 0;
            while (lastOfFirst + 1 < rows.size() && fileOf[lastOfFirst + 1] < next)
                ++lastOfFirst;
            QCOMPARE(fileOf[lastOfFirst], next - 1);
            QVERIFY(rows[lastOfFirst].time <= newFileStart);
            QCOMPARE(fileOf[ticks[holeAt].first], next);
            break;
        }
        case Situation::calendarDue:
        case Situation::calendarRestart: {
            // Nothing while it waited; the restart's row opens the next file (at its start).
            QCOMPARE(int(r.host.restarts.size()), 1);
            QVERIFY(restartAt < ticks.size() && restartAt > 0);
            const TickRows& restart = ticks[restartAt];
            QCOMPARE(restart.count, std::size_t(1));
            QCOMPARE(restart.first, rowsWhenArmed);
            QCOMPARE(fileOf[restart.first], fileOf[restart.first - 1] + 1);
            QCOMPARE(msBetween(r.host.restarts.front(), rows[restart.first].time), qint64(0));
            if (situation == Situation::calendarRestart)
                QCOMPARE(msBetween(newFileStart, rows[restart.first].time), qint64(0));
            break;
        }
        case Situation::suspended:
            // Rows as they were: nothing added, nothing told, one file.
            QVERIFY(ticksArmed >= 1);
            QCOMPARE(rows.size(), rowsWhenArmed);
            QCOMPARE(points, rowsWhenArmed);
            QCOMPARE(r.keeper.counter(), 1);
            QVERIFY(r.host.restarts.empty());
            break;
        }

        // Tick by tick: where its own row stands, its gap rows, the hole's line.
        int holesTold = 0;
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            const TickRows& t = ticks[k];
            const Row& own = rows[t.own()];
            // The calendar restart's row was taken before the hole.
            const double ownAt = k == restartAt && situation == Situation::calendarRestart ? timeAt(jumpMs) : timeAt(own.ms);
            QVERIFY2(std::llabs(msBetween(ownAt, own.time)) <= periodMs,
                     qPrintable(QStringLiteral("tick %1: its row %2 ms from where the time that passed has it")
                                    .arg(t.tick).arg(msBetween(ownAt, own.time))));
            if (k == 0) {
                holesTold += t.gaps() > 0 ? 1 : 0;
                continue;
            }
            // The gap rows it should have: counted from the row before, or from a new file's start
            // after it where no tick was overdue; a tick that waited, a new file's own first row and
            // a restarted timer's tick after less than a period, none.
            const Row& before = rows[ticks[k - 1].own()];
            double base = before.time;
            qint64 baseMs = before.ms;
            for (const FileStart& start : fileStarts) {
                if (start.rowsBefore > ticks[k - 1].own() && start.rowsBefore <= t.first
                    && missedTicks(start.ms - before.ms, periodMs) == 0) {
                    base = start.time;
                    baseMs = start.ms;
                }
            }
            qint64 expected = missedTicks(own.ms - baseMs, periodMs);
            int reason = -1;
            if (k == restartAt || t.tick < 0) {
                expected = 0;
            } else if (k == holeAt && (situation == Situation::rotation || situation == Situation::calendarRestart)) {
                base = newFileStart;
                expected = holeMs < periodMs ? 0 : missedTicks(own.ms - jumpMs, periodMs);
                reason = situation == Situation::rotation ? CLanguage::textNoValuesRead : CLanguage::textNoValuesReadHeld;
            } else if (k == holeAt) {
                reason = CLanguage::textNoValuesRead;
            }
            QVERIFY2(qint64(t.gaps()) == expected, qPrintable(QStringLiteral("tick %1: %2 gap rows, %3 expected")
                                                                  .arg(t.tick).arg(t.gaps()).arg(expected)));
            // The row after a hole holds nothing the device answered before it.
            if (k == holeAt && cycleDoneAtJump && (expected > 0 || situation == Situation::calendarDue))
                QVERIFY2(own.gaps, qPrintable(QStringLiteral("tick %1: values read before the hole").arg(t.tick)));
            if (t.gaps() == 0)
                continue;
            ++holesTold;
            // A period after the row before, a period apart, strictly before the tick's own row.
            const double first = rows[t.first].time;
            const double last = rows[t.own() - 1].time;
            QVERIFY2(std::llabs(msBetween(base, first) - periodMs) <= 1,
                     qPrintable(QStringLiteral("tick %1: first gap row %2 ms after the row before")
                                    .arg(t.tick)
                                    .arg(msBetween(base, first))));
            for (std::size_t i = t.first + 1; i < t.own(); ++i) {
                if (std::llabs(msBetween(rows[i - 1].time, rows[i].time) - periodMs) > 1)
                    QFAIL(qPrintable(
                        QStringLiteral("tick %1: gap row %2 not a period after the one before").arg(t.tick).arg(i)));
            }
            const qint64 lateMs = msBetween(last, own.time);
            QVERIFY2(lateMs >= periodMs / 2 - 50 && lateMs < periodMs + periodMs / 2 + 50,
                     qPrintable(QStringLiteral("tick %1: its row %2 ms after the last gap row").arg(t.tick).arg(lateMs)));
            // Told once, with its span and its reason (a hole the test did not make: either reason).
            QStringList texts;
            for (int id : {CLanguage::textNoValuesRead, CLanguage::textNoValuesReadHeld})
                if (reason < 0 || reason == id)
                    texts << holeText(id, first, last);
            int told = 0;
            int inFile = 0;
            for (const QString& text : texts) {
                told += sessiontest::linesEndingWith(events, text);
                for (const auto& [at, entry] : protocol) {
                    if (entry != text)
                        continue;
                    ++inFile;
                    QVERIFY2(std::fabs(at - fileRows[t.first].time) * 86400.0 < 0.05, qPrintable(entry));
                }
            }
            const QString said = texts.join(QStringLiteral(" / "));
            QVERIFY2(told == 1, qPrintable(said + QStringLiteral(": told %1 times").arg(told)));
            QVERIFY2(inFile == 1, qPrintable(said + QStringLiteral(": %1 in the files").arg(inFile)));
            // Rotation: the gap rows are the new file's, after its start.
            if (k == holeAt && situation == Situation::rotation) {
                QCOMPARE(fileOf[t.first], r.host.newFiles.front());
                QVERIFY(first > newFileStart);
            }
        }
        int linesTold = 0;
        for (const QList<QVariant>& line : events)
            linesTold += isHoleText(line.at(0).toString()) ? 1 : 0;
        QCOMPARE(linesTold, holesTold);
        int entriesTold = 0;
        for (const auto& entry : protocol)
            entriesTold += isHoleText(entry.second) ? 1 : 0;
        QCOMPARE(entriesTold, holesTold);
    }
};

QTEST_GUILESS_MAIN(TestMissedTicks)
#include "tst_missed_ticks.moc"
