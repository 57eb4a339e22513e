// Holds of the program's own in a recording's ticks: a box, a slow event or a save inside a tick holds
// the ticks. The schedule keeps its phase, every tick that fell due meanwhile is a row of gaps at the
// time it was due, and the hole is told once as held by the program. The channel recording on its own
// one-second timer against devicesim on 127.0.0.1, its record files in a temporary folder, a clock of
// the test's that follows real time.
// - heldTicksAreToldAsHeld: a box or a slow event served at the start of a programmer's tick, and
//   beside them the box of a data recording's save that fails in its tick;
// - calendarRestartKeepsThePhase: a programmer's calendar start whose save of the record before it
//   takes a while; its first row is the sample of the tick that fired it, the row after the save holds
//   nothing requested before it.
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "HoleBook.h"
#include "ProgrammerRecording.h"
#include "RecordedChart.h"
#include "SessionTestSupport.h"

#include "Clock.h"
#include "DateTime.h"

#include <Classlanguage.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using sessiontest::Programmer1;
using sessiontest::ReadBack;
using sessiontest::Recording;
using sessiontest::readRecordFile;

namespace {

constexpr qint64 periodMs = 1000;
// A timer's tick and the reading of its row may come this much off their time.
constexpr qint64 jitterMs = 60;

enum class Hold {
    boxInTick,    // a programmer's tick serves an event that opens a box for 2.5 s
    slowEvent,    // a programmer's tick serves an event that keeps the thread busy for 2.5 s
    saveBoxData,  // a data recording's rotation fails in its tick, its box open 2.5 s
};

struct Row {
    double time = 0;   // on the clock
    bool gaps = false; // no value read
    qint64 ms = 0;     // platform::clockElapsedMs() when it came
};

using holebook::allGaps;
using holebook::busyFor;

// A modal box's own event loop, open for ms.
void boxOpenFor(qint64 ms)
{
    QEventLoop box;
    QTimer::singleShot(int(ms), &box, &QEventLoop::quit);
    box.exec();
}

QString rowsText(const std::vector<Row>& rows, std::size_t from)
{
    QStringList lines;
    for (std::size_t i = from; i < rows.size(); ++i)
        lines << QStringLiteral("row %1 at %2, came %3 ms on%4")
                     .arg(i)
                     .arg(platform::formatDateTime(QStringLiteral("hh:nn:ss.zzz"), rows[i].time))
                     .arg(rows[i].ms - rows[from].ms)
                     .arg(rows[i].gaps ? QStringLiteral(", gaps") : QString());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

Q_DECLARE_METATYPE(Hold)

class TestProgramHolds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void heldTicksAreToldAsHeld_data()
    {
        QTest::addColumn<Hold>("hold");
        QTest::newRow("programmer: a box served in its tick") << Hold::boxInTick;
        QTest::newRow("programmer: a slow event served in its tick") << Hold::slowEvent;
        QTest::newRow("data recording: a failed save's box in its tick") << Hold::saveBoxData;
    }

    // Whatever the program does inside a tick for 2.5 periods, the rows keep the rate's rhythm from the
    // schedule's phase, and the rows without values the hold left are one hole, told once as held.
    void heldTicksAreToldAsHeld()
    {
        QFETCH(Hold, hold);
        constexpr qint64 holdMs = 2500;
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        const bool programmed = hold != Hold::saveBoxData;
        std::unique_ptr<Programmer1> programmer;
        std::unique_ptr<Recording> plain;
        if (programmed) {
            programmer = std::make_unique<Programmer1>();
            programmer->addProgram({seg(60, 21.0)}, 1, true);
        } else {
            plain = std::make_unique<Recording>();
        }
        Recording& r = programmed ? programmer->r : *plain;
        QSignalSpy events(&r.session, &RecordingSession::eventLine);
        std::vector<Row> rows;
        int valueRows = 0;
        std::optional<std::size_t> holdRow;
        bool held = false;
        QObject context;
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded, &context,
                         [&](double time, const std::vector<double>& values) {
                             rows.push_back({time + r.recording.timeBase(), allGaps(values), clock->elapsedMs()});
                             if (rows.back().gaps || ++valueRows != 2)
                                 return;
                             holdRow = rows.size() - 1;
                             if (hold == Hold::saveBoxData) {
                                 // This tick's files step rotates; its save fails as it begins.
                                 r.host.refuseSaves = true;
                                 r.keeper.setMaxRecordSpan(1);
                             }
                         });
        // The next tick serves an event before it reads anything: the hold.
        r.host.atTickBegin = [&] {
            if (!holdRow || held || !programmed)
                return;
            held = true;
            QMetaObject::invokeMethod(
                &context, [hold] { hold == Hold::boxInTick ? boxOpenFor(holdMs) : busyFor(holdMs); },
                Qt::QueuedConnection);
        };
        r.host.atSaveFailure = [&] {
            if (held || !r.host.refuseSaves)
                return;
            held = true;
            r.host.refuseSaves = false;
            r.keeper.setMaxRecordSpan(30 * 86400);
            boxOpenFor(holdMs);
        };

        if (programmed) {
            QVERIFY(programmer->startForTicks());
        } else {
            QVERIFY(r.startAndIdentify());
        }
        QVERIFY(r.recording.setRecordRate(1));
        r.recording.tick();  // the rate takes force at the end of a tick
        QCOMPARE(r.recording.tickIntervalMs(), int(periodMs));
        const std::size_t firstTimed = rows.size();
        r.recording.startTicks();
        QTRY_VERIFY_WITH_TIMEOUT(held && holdRow && rows.size() >= *holdRow + 7, 120000);
        r.recording.stopTicks();
        QVERIFY(r.cycleDone());
        r.keeper.waitForSave();
        QVERIFY(!r.keeper.saveBeforeClose([] {}));
        const auto dump = qScopeGuard([&] {
            if (QTest::currentTestFailed()) {
                qInfo().noquote() << rowsText(rows, *holdRow > 0 ? *holdRow - 1 : 0);
                for (const QList<QVariant>& line : events)
                    qInfo().noquote() << line.at(0).toString();
            }
        });

        const ReadBack file = readRecordFile(r.file(1));
        QCOMPARE(file.result, 0);
        QCOMPARE(file.rows.size(), rows.size());
        // The rate's rhythm on the timer's ticks: no two rows closer than half a period, no period
        // without its row; every row within a period of where the time that passed has it.
        for (std::size_t i = firstTimed + 1; i < rows.size(); ++i) {
            const qint64 apart = holebook::msBetween(rows[i - 1].time, rows[i].time);
            QVERIFY2(apart >= periodMs / 2 - jitterMs && apart <= periodMs + periodMs / 2 + jitterMs,
                     qPrintable(QStringLiteral("rows %1 and %2: %3 ms apart").arg(i - 1).arg(i).arg(apart)));
            const qint64 off = holebook::msBetween(rows[firstTimed].time, rows[i].time)
                               - (rows[i].ms - rows[firstTimed].ms);
            QVERIFY2(off <= jitterMs, qPrintable(QStringLiteral("row %1 stands %2 ms after it came").arg(i).arg(off)));
        }
        // The hold's hole: the rows without values after the hold's row, one stretch, told once as
        // held by the program, from its first row to its last.
        std::size_t first = *holdRow + 1;
        while (first < rows.size() && !rows[first].gaps)
            ++first;
        QVERIFY2(first < rows.size(), "no row without values after the hold");
        std::size_t last = first;
        while (last + 1 < rows.size() && rows[last + 1].gaps)
            ++last;
        QVERIFY2(holebook::msBetween(rows[*holdRow].time, rows[last].time) >= holdMs - periodMs,
                 "the hole's rows do not span the hold");
        const QString text = holebook::holeText(CLanguage::textNoValuesReadHeld, rows[first].time, rows[last].time);
        const QString wrong = holebook::toldOnce(events, file.protocol, {text}, file.rows[first].time);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void calendarRestartKeepsThePhase_data()
    {
        QTest::addColumn<qint64>("saveMs");
        QTest::newRow("save of 2.4 s") << qint64(2400);
        QTest::newRow("save of 0.6 s") << qint64(600);
    }

    // A calendar start with recording suspended saves what was recorded before it, then records the
    // run into the next file. The save holds the ticks: the new file starts where the tick that fired
    // the start read the clock, its first row is that tick's sample, the ticks that fell due in the
    // save follow on the schedule's phase as gap rows, told once as held, and the last of them (the late
    // tick's own) holds nothing requested before the save.
    void calendarRestartKeepsThePhase()
    {
        QFETCH(qint64, saveMs);
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Programmer1 p;
        p.addProgram({seg(60, 21.0)}, 1, true);
        Recording& r = p.r;
        QSignalSpy events(&r.session, &RecordingSession::eventLine);
        std::vector<Row> rows;
        int valueRows = 0;
        std::optional<std::size_t> rowsWhenArmed;
        std::optional<double> fileStart;
        QObject context;
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded, &context,
                         [&](double time, const std::vector<double>& values) {
                             rows.push_back({time + r.recording.timeBase(), allGaps(values), clock->elapsedMs()});
                             if (rows.back().gaps || ++valueRows != 2)
                                 return;
                             // Outside the row's signal: the start a tick or two ahead, its save slow.
                             QTimer::singleShot(0, &context, [&] {
                                 p.run.armCalendarStart(clock->now() + 1.5 / 86400.0, QStringLiteral("Rec.xml"), false);
                                 rowsWhenArmed = rows.size();
                                 r.host.saveWork = [saveMs] { QThread::msleep(static_cast<unsigned long>(saveMs)); };
                             });
                         });
        r.host.atRecordRestart = [&] {
            fileStart = r.keeper.fileStart();
            r.host.saveWork = nullptr;
        };

        QVERIFY(p.startForTicks());
        QVERIFY(r.recording.setRecordRate(1));
        r.recording.tick();
        QCOMPARE(r.recording.tickIntervalMs(), int(periodMs));
        r.recording.startTicks();
        QTRY_VERIFY_WITH_TIMEOUT(fileStart && rowsWhenArmed && rows.size() >= *rowsWhenArmed + 6, 120000);
        r.recording.stopTicks();
        QVERIFY(r.cycleDone());
        r.keeper.waitForSave();
        QVERIFY(!r.keeper.saveBeforeClose([] {}));
        const std::size_t restart = *rowsWhenArmed;
        const auto dump = qScopeGuard([&] {
            if (QTest::currentTestFailed()) {
                qInfo().noquote() << rowsText(rows, restart > 0 ? restart - 1 : 0);
                for (const QList<QVariant>& line : events)
                    qInfo().noquote() << line.at(0).toString();
            }
        });

        // The record before the start in file 1, the run from its first row in file 2.
        QCOMPARE(r.keeper.counter(), 2);
        const ReadBack before = readRecordFile(r.file(1));
        const ReadBack after = readRecordFile(r.file(2));
        QCOMPARE(before.result, 0);
        QCOMPARE(after.result, 0);
        QCOMPARE(before.rows.size(), restart);
        QCOMPARE(after.rows.size(), rows.size() - restart);
        // The restart's row opens the new file at its start.
        QCOMPARE(holebook::msBetween(*fileStart, rows[restart].time), qint64(0));
        // From it on the rate's rhythm: every period its row, none closer than half a period.
        for (std::size_t i = restart + 1; i < rows.size(); ++i) {
            const qint64 apart = holebook::msBetween(rows[i - 1].time, rows[i].time);
            QVERIFY2(apart >= periodMs / 2 - jitterMs && apart <= periodMs + periodMs / 2 + jitterMs,
                     qPrintable(QStringLiteral("rows %1 and %2: %3 ms apart").arg(i - 1).arg(i).arg(apart)));
        }
        // The save began as the tick that fired the start had read the clock; it ended saveMs later.
        const double saveEnd = rows[restart].time + double(saveMs) / platform::msPerDay;
        int holeLines = 0;
        for (const QList<QVariant>& line : events)
            holeLines += holebook::isHoleText(line.at(0).toString()) ? 1 : 0;
        if (saveMs < periodMs + periodMs / 2) {
            // No tick fell due in the save: no hole.
            QCOMPARE(holeLines, 0);
        } else {
            // The late tick's own row, the last due in the save, holds nothing: what was requested before
            // the hold stands in the hole's first row, what the late tick asked in the row after its own.
            // No value crosses the hold.
            const auto afterSave = std::find_if(rows.begin() + qsizetype(restart), rows.end(), [&](const Row& row) {
                return holebook::msBetween(saveEnd, row.time) >= 0;
            });
            QVERIFY(afterSave != rows.end() && afterSave - rows.begin() > qsizetype(restart) + 2);
            const auto lateOwn = afterSave - 1;
            QVERIFY2(lateOwn->gaps, qPrintable(QStringLiteral("row %1, the late tick's, holds values")
                                                   .arg(std::size_t(lateOwn - rows.begin()))));
            // The ticks that fell due in the save: their rows, the rows without values one hole, told
            // once as held by the program.
            std::size_t first = restart + 1;
            while (first < rows.size() && !rows[first].gaps)
                ++first;
            QVERIFY(first < rows.size());
            std::size_t last = first;
            while (last + 1 < rows.size() && rows[last + 1].gaps)
                ++last;
            QCOMPARE(holeLines, 1);
            const QString text = holebook::holeText(CLanguage::textNoValuesReadHeld, rows[first].time, rows[last].time);
            const QString wrong = holebook::toldOnce(events, after.protocol, {text}, after.rows[first - restart].time);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        // The restart's row is the sample of the tick that fired the start: it stands where that tick
        // read the clock, before the save held the ticks.
        const qint64 cameAfter = rows[restart].ms - holebook::msBetween(rows[0].time, rows[restart].time) - rows[0].ms;
        QVERIFY2(cameAfter >= saveMs - jitterMs,
                 qPrintable(QStringLiteral("the restart's row stands %1 ms before it came, its save took %2 ms")
                                .arg(cameAfter).arg(saveMs)));
    }
};

QTEST_GUILESS_MAIN(TestProgramHolds)
#include "tst_program_holds.moc"
