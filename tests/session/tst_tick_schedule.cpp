// When a recording's ticks come: one schedule on one phase, whatever held them. The channel recording
// on its own timer against devicesim on 127.0.0.1, its record file in a temporary folder, a clock of
// the test's that follows real time. Something holds the ticks once (a tick's own slow work, a busy
// thread, a pause, a rate change); then every row must stand in the rhythm of the rate: no two rows
// closer than half a period, no period without its row, and a hole told once with the reason the
// program knows, spanning its rows without values.
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "HoleBook.h"
#include "RecordedChart.h"
#include "SessionTestSupport.h"

#include "Clock.h"
#include "DateTime.h"

#include <Classlanguage.h>

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

using holebook::allGaps;
using holebook::busyFor;
using sessiontest::Recording;

namespace {

enum class Hold {
    slowTicks,     // three ticks whose own work takes 0.6 of a period each
    tickWork,      // one tick whose own work takes 1.7 periods
    busyThread,    // the thread busy elsewhere (the clock jumps, no event is served)
    pause,         // the program holds the ticks 0.9 of a period, from 0.7 of a period after a row
    rateChange,    // the rate goes from 1 s to 2 s at a tick
    saveBox,       // the rotation's save fails in the tick, its box open 1.6 periods
};

struct Row {
    double time = 0;
    bool empty = false;
    qint64 cameMs = 0;
    QString values;
};

} // namespace

Q_DECLARE_METATYPE(Hold)

class TestTickSchedule : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void rowsKeepTheRhythm_data()
    {
        QTest::addColumn<Hold>("hold");
        QTest::addColumn<int>("rate");
        QTest::addColumn<qint64>("holdMs");
        // The hole's line: -1 none. A tick held less than a period past its time is a gap row where it was
        // due, holding what the tick before asked; what it asks stands in the next row: none is empty.
        QTest::addColumn<int>("told");
        QTest::newRow("ticks of 0.6 period") << Hold::slowTicks << 1 << qint64(600) << -1;
        QTest::newRow("a tick of 1.7 periods") << Hold::tickWork << 1 << qint64(1700) << -1;
        QTest::newRow("busy 5.5 s, rate 3") << Hold::busyThread << 3 << qint64(5500) << int(CLanguage::textNoValuesRead);
        QTest::newRow("busy 7.2 s, rate 5") << Hold::busyThread << 5 << qint64(7200) << int(CLanguage::textNoValuesRead);
        QTest::newRow("pause over a tick due") << Hold::pause << 1 << qint64(900) << -1;
        QTest::newRow("rate 1 s to 2 s") << Hold::rateChange << 1 << qint64(0) << -1;
        QTest::newRow("box at the rotation") << Hold::saveBox << 1 << qint64(1600) << -1;
        QTest::newRow("box at the rotation, 2.3 periods") << Hold::saveBox << 1 << qint64(2300)
                                                          << int(CLanguage::textNoValuesReadHeld);
    }

    void rowsKeepTheRhythm()
    {
        QFETCH(Hold, hold);
        QFETCH(int, rate);
        QFETCH(qint64, holdMs);
        QFETCH(int, told);
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Recording r;
        QSignalSpy events(&r.session, &RecordingSession::eventLine);
        std::vector<Row> rows;
        int valueRows = 0;
        // The row at which the hold begins (the second with values), and the ticks it holds.
        std::size_t holdRow = 0;
        int slowTicksLeft = 0;
        QTimer later;
        later.setSingleShot(true);
        later.setTimerType(Qt::PreciseTimer);
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded, [&](double time, const std::vector<double>& values) {
            const bool empty = allGaps(values);
            QStringList cells;
            for (double v : values)
                cells << QString::number(v);
            rows.push_back({time + r.recording.timeBase(), empty, clock->elapsedMs(), cells.join(QLatin1Char(';'))});
            // The tick's own work after its row (the chart takes it, a save begins).
            if (hold != Hold::saveBox && slowTicksLeft > 0 && rows.size() - 1 > holdRow) {
                --slowTicksLeft;
                busyFor(holdMs);
            }
            if (empty || ++valueRows != 2)
                return;
            holdRow = rows.size() - 1;
            switch (hold) {
            case Hold::slowTicks:
                slowTicksLeft = 3;
                break;
            case Hold::tickWork:
                slowTicksLeft = 1;
                break;
            case Hold::busyThread:
                later.start(int(rate * 1000 * 3 / 10));
                break;
            case Hold::pause:
                later.start(int(rate * 1000 * 7 / 10));
                break;
            case Hold::rateChange:
                QVERIFY(r.recording.setRecordRate(2));
                break;
            case Hold::saveBox:
                // This tick's files step rotates, and its save fails at once.
                r.host.refuseSaves = true;
                r.keeper.setMaxRecordSpan(1);
                slowTicksLeft = 1;
                break;
            }
        });
        // The box of the failed save: its own event loop, the time a user takes to read it.
        r.host.atSaveFailure = [&] {
            if (slowTicksLeft == 0)
                return;
            --slowTicksLeft;
            r.host.refuseSaves = false;
            r.keeper.setMaxRecordSpan(30 * 86400);
            QEventLoop box;
            QTimer::singleShot(int(holdMs), &box, &QEventLoop::quit);
            box.exec();
        };
        QObject::connect(&later, &QTimer::timeout, [&] {
            if (hold == Hold::pause) {
                const ChannelRecording::TickPause pause(r.recording);
                clock->advanceMs(holdMs);
            } else {
                // Busy elsewhere: the time passes, no event is served.
                clock->advanceMs(holdMs);
            }
        });

        QVERIFY(r.startAndIdentify());
        r.recording.setRecordRate(rate);
        r.recording.tick();  // the rate takes force at the end of a tick
        QCOMPARE(r.recording.tickIntervalMs(), rate * 1000);
        r.recording.startTicks();
        const qint64 periodMs = rate * 1000;
        QTRY_VERIFY_WITH_TIMEOUT(holdRow > 0 && rows.size() >= holdRow + 6 && slowTicksLeft == 0, 120000);
        r.recording.stopTicks();
        QVERIFY(r.cycleDone());
        QVERIFY(!r.keeper.saveBeforeClose([] {}));

        // The rows around the hold, as they came, and what was told.
        for (std::size_t i = holdRow > 0 ? holdRow - 1 : 0; i < rows.size(); ++i)
            qInfo().noquote() << platform::formatDateTime(QStringLiteral("hh:nn:ss.zzz"), rows[i].time)
                              << QStringLiteral("came %1 ms on").arg(rows[i].cameMs - rows[holdRow].cameMs) << rows[i].values;
        for (const QList<QVariant>& line : events)
            qInfo().noquote() << line.at(0).toString();
        // The rhythm, from the first row with values on; after a rate change, of the new rate.
        std::size_t from = 0;
        while (from < rows.size() && rows[from].empty)
            ++from;
        std::size_t firstEmpty = rows.size();
        std::size_t lastEmpty = rows.size();
        for (std::size_t i = from + 1; i < rows.size(); ++i) {
            const qint64 period = hold == Hold::rateChange && i > holdRow ? 2000 : periodMs;
            const qint64 apart = holebook::msBetween(rows[i - 1].time, rows[i].time);
            QVERIFY2(apart >= period / 2 - 60 && apart <= period + period / 2 + 60,
                     qPrintable(QStringLiteral("rows %1 and %2: %3 ms apart, the period %4 ms")
                                    .arg(i - 1).arg(i).arg(apart).arg(period)));
            if (rows[i].empty) {
                firstEmpty = std::min(firstEmpty, i);
                lastEmpty = i;
            }
        }
        // Every row where it was taken or due: within a period of the time that passed.
        for (std::size_t i = from; i < rows.size(); ++i) {
            const qint64 off = holebook::msBetween(rows[from].time, rows[i].time) - (rows[i].cameMs - rows[from].cameMs);
            QVERIFY2(off <= 60, qPrintable(QStringLiteral("row %1 stands %2 ms after it came").arg(i).arg(off)));
        }

        int holeLines = 0;
        for (const QList<QVariant>& line : events)
            holeLines += holebook::isHoleText(line.at(0).toString()) ? 1 : 0;
        const sessiontest::ReadBack file = sessiontest::readRecordFile(r.file(1));
        QCOMPARE(file.result, 0);
        QCOMPARE(file.rows.size(), rows.size());
        if (told < 0) {
            QVERIFY2(firstEmpty == rows.size(), qPrintable(QStringLiteral("row %1 without values").arg(firstEmpty)));
            QCOMPARE(holeLines, 0);
            return;
        }
        // One hole, told once with its reason over its rows without values, at the first of them.
        QVERIFY(firstEmpty < rows.size());
        for (std::size_t i = firstEmpty; i <= lastEmpty; ++i)
            QVERIFY2(rows[i].empty, qPrintable(QStringLiteral("row %1 in the hole holds values").arg(i)));
        const QString text = holebook::holeText(told, rows[firstEmpty].time, rows[lastEmpty].time);
        QCOMPARE(holeLines, 1);
        const QString wrong = holebook::toldOnce(events, file.protocol, {text}, file.rows[firstEmpty].time);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

QTEST_GUILESS_MAIN(TestTickSchedule)
#include "tst_tick_schedule.moc"
