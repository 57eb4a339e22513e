// A recording's hole of days written in blocks, with the event loop running between them, and what
// may come in that time while the late tick is in progress: a save holding the ticks, a new record
// rate, the recording's end. No row is lost or written twice, the hole is told once, and the rows
// keep the clock's rhythm. A save that was running when the computer went to sleep and fails at the
// wake is told at the row of its time, not at a row of the hole. Against devicesim on 127.0.0.1, the
// record file read back.
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "FullVolume.h"
#include "HoleBook.h"
#include "RecordedChart.h"
#include "SessionTestSupport.h"

#include "Clock.h"

#include <Classlanguage.h>

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

using sessiontest::ReadBack;
using sessiontest::Recording;
using sessiontest::readRecordFile;

namespace {

constexpr qint64 sleepMs = 3 * 86400000LL;

using holebook::allGaps;

// What comes while the hole is written.
enum class Meanwhile {
    save,       // a save holds the ticks for a while
    newRate,    // the user chooses another record rate
    endOfRun,   // the recording goes (the program ends)
};

struct Row {
    double time = 0;  // on the row clock
    bool gaps = false;
    bool inBlock = false;
};

} // namespace

Q_DECLARE_METATYPE(Meanwhile)

class TestHoleBlocks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void whileTheHoleIsWritten_data()
    {
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::newRow("a save holds the ticks") << Meanwhile::save;
        QTest::newRow("another record rate") << Meanwhile::newRate;
        QTest::newRow("the recording ends") << Meanwhile::endOfRun;
    }
    void whileTheHoleIsWritten()
    {
        QFETCH(Meanwhile, meanwhile);
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        std::vector<Row> rows;
        int blocks = 0;
        bool inBlock = false;
        auto r = std::make_unique<Recording>();
        QSignalSpy events(&r->session, &RecordingSession::eventLine);
        QObject::connect(&r->recording, &ChannelRecording::holeBlockBegins, [&] {
            inBlock = true;
            ++blocks;
        });
        QObject::connect(&r->recording, &ChannelRecording::holeBlockEnds, [&] { inBlock = false; });
        QObject::connect(&r->recording, &ChannelRecording::rowRecorded, [&, rec = &r->recording](double time, const std::vector<double>& v) {
            rows.push_back({time + rec->timeBase(), allGaps(v), inBlock});
        });
        QVERIFY(r->startAndIdentify());
        r->recording.startTicks();
        QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= 3 && !rows.back().gaps, 30000);
        QVERIFY(r->cycleDone());
        const std::size_t beforeSleep = rows.size();
        clock->advanceMs(sleepMs);
        const double wake = clock->now();
        // Between two blocks, far from the hole's end.
        QTRY_VERIFY_WITH_TIMEOUT(blocks >= 3 && !inBlock, 120000);
        QVERIFY(r->recording.writingHole());
        QVERIFY(rows.size() - beforeSleep < std::size_t(sleepMs / 1000) / 2);

        switch (meanwhile) {
        case Meanwhile::save: {
            // The blocks wait while the ticks are held; none of them is written twice after.
            const ChannelRecording::TickPause pause(r->recording);
            const std::size_t held = rows.size();
            QTest::qWait(300);
            QCOMPARE(rows.size(), held);
            QVERIFY(r->recording.writingHole());
            break;
        }
        case Meanwhile::newRate:
            QVERIFY(r->recording.setRecordRate(3));
            QCOMPARE(r->recording.tickIntervalMs(), 1000);
            break;
        case Meanwhile::endOfRun: {
            r.reset();
            const std::size_t left = rows.size();
            QTest::qWait(300);
            QCOMPARE(rows.size(), left);
            return;
        }
        }

        // The hole is written, the late tick's own row its last; three ticks more outside any block of rows (on a
        // loaded machine a tick after it may come half a period late and write its rows as a short hole of its
        // own, holding values).
        const auto rowsAfterHoles = [&] {
            std::size_t count = 0;
            for (auto row = rows.rbegin(); row != rows.rend() && !row->inBlock; ++row)
                ++count;
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!r->recording.writingHole() && !inBlock && rowsAfterHoles() >= 3, 300000);
        r->recording.stopTicks();
        QVERIFY(r->cycleDone());
        r->keeper.waitForSave();
        QVERIFY(!r->keeper.saveBeforeClose([] {}));

        // Every row once, each a period after the one before while the hole lasts (the rate it
        // began with), the chosen rate's period after it, from the late tick's own row (the hole's last)
        // to the next tick's.
        const std::size_t first = std::size_t(std::find_if(rows.begin() + qsizetype(beforeSleep), rows.end(),
                                                           [](const Row& row) { return row.inBlock; }) - rows.begin());
        // The first row after the hole's: the next tick's.
        std::size_t next = first;
        while (next < rows.size() && rows[next].inBlock)
            ++next;
        QString tail;
        for (std::size_t i = std::max<std::size_t>(first, rows.size() - std::min<std::size_t>(rows.size(), 12)); i < rows.size(); ++i)
            tail += QStringLiteral("\n  row %1 at %2: %3%4").arg(i).arg(holebook::stampText(rows[i].time))
                        .arg(rows[i].gaps ? QStringLiteral("gaps") : QStringLiteral("values"))
                        .arg(rows[i].inBlock ? QStringLiteral(", in a block") : QString());
        for (const QList<QVariant>& line : events)
            tail += QStringLiteral("\n  told: ") + line.at(0).toString();
        QVERIFY2(next + 2 < rows.size(), qPrintable(QStringLiteral("rows %1 to %2 of %3 in the hole's blocks").arg(first).arg(next).arg(rows.size()) + tail));
        QVERIFY2(next - first >= std::size_t(sleepMs / 1000) - 2, qPrintable(QString::number(next - first)));
        for (std::size_t i = first + 1; i < next; ++i) {
            const qint64 apart = holebook::msBetween(rows[i - 1].time, rows[i].time);
            if (apart < 900 || apart > 1100)
                QFAIL(qPrintable(QStringLiteral("hole rows %1 and %2: %3 ms apart").arg(i - 1).arg(i).arg(apart)));
        }
        const qint64 period = meanwhile == Meanwhile::newRate ? 3000 : 1000;
        QCOMPARE(r->recording.tickIntervalMs(), int(period));
        for (std::size_t i = next; i < rows.size(); ++i) {
            const qint64 apart = holebook::msBetween(rows[i - 1].time, rows[i].time);
            QVERIFY2(std::llabs(apart - period) < period / 2,
                     qPrintable(QStringLiteral("rows %1 and %2 after the hole: %3 ms apart").arg(i - 1).arg(i).arg(apart)));
        }
        // Each stretch of rows without values told once, in the event report and in the files' protocol, at
        // its first row; the files hold every row. The rows due in the sleep are one such stretch; those due
        // after the wake hold what their ticks asked for as they came.
        // The file that spans the hole was saved after it and the next one began (files of a day).
        QVERIFY(r->keeper.counter() >= 2);
        ReadBack file;
        for (int n = 1; n <= r->keeper.counter(); ++n) {
            const ReadBack one = readRecordFile(r->file(n));
            QCOMPARE(one.result, 0);
            file.rows.insert(file.rows.end(), one.rows.begin(), one.rows.end());
            file.protocol.insert(file.protocol.end(), one.protocol.begin(), one.protocol.end());
        }
        QCOMPARE(file.rows.size(), rows.size());
        for (std::size_t i = 1; i < file.rows.size(); ++i)
            QVERIFY(file.rows[i].time > file.rows[i - 1].time);
        std::size_t firstEmpty = beforeSleep;
        while (firstEmpty < rows.size() && !rows[firstEmpty].gaps)
            ++firstEmpty;
        std::size_t lastEmpty = firstEmpty;
        while (lastEmpty + 1 < rows.size() && rows[lastEmpty + 1].gaps)
            ++lastEmpty;
        QVERIFY(lastEmpty < next && firstEmpty <= first + 1);
        QVERIFY2(rows[lastEmpty + 1].time >= wake - 1.0 / 86400.0,
                 qPrintable(QStringLiteral("row %1, due in the sleep, holds values").arg(lastEmpty + 1)));
        int stretches = 0;
        for (std::size_t from = firstEmpty; from < next; ++from) {
            if (!rows[from].gaps)
                continue;
            std::size_t to = from;
            while (to + 1 < next && rows[to + 1].gaps)
                ++to;
            ++stretches;
            QVERIFY(allGaps(file.rows[from].values));
            const QStringList texts{holebook::holeText(CLanguage::textNoValuesRead, rows[from].time, rows[to].time),
                                    holebook::holeText(CLanguage::textNoValuesReadHeld, rows[from].time, rows[to].time)};
            const QString told = holebook::toldOnce(events, file.protocol, texts, file.rows[from].time);
            QVERIFY2(told.isEmpty(), qPrintable(told));
            from = to;
        }
        const auto isHoleLine = [](const QList<QVariant>& line) { return holebook::isHoleText(line.at(0).toString()); };
        QCOMPARE(int(std::count_if(events.begin(), events.end(), isHoleLine)), stretches);
    }

    // Two recordings back from the same sleep write their holes in turns: while one writes, the other's
    // rows wait (its ticks still ask its device), so their charts never fill together; a hole whose
    // ticks the program holds lets the other write meanwhile. Both end with every row of the hole once.
    void holesTakeTurns()
    {
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        constexpr std::size_t n = 2;
        std::array<std::unique_ptr<Recording>, n> r;
        std::array<std::vector<Row>, n> rows;
        std::array<bool, n> inBlock{};
        std::array<std::size_t, n> holeRows{};
        // Which recording wrote the last hole row, and how often that changed.
        std::size_t last = n;
        int switches = 0;
        for (std::size_t i = 0; i < n; ++i) {
            r[i] = std::make_unique<Recording>();
            ChannelRecording* rec = &r[i]->recording;
            QObject::connect(rec, &ChannelRecording::holeBlockBegins, [&, i] { inBlock[i] = true; });
            QObject::connect(rec, &ChannelRecording::holeBlockEnds, [&, i] { inBlock[i] = false; });
            QObject::connect(rec, &ChannelRecording::rowRecorded, [&, i, rec](double time, const std::vector<double>& v) {
                rows[i].push_back({time + rec->timeBase(), allGaps(v), inBlock[i]});
                if (!inBlock[i])
                    return;
                ++holeRows[i];
                switches += last != n && last != i ? 1 : 0;
                last = i;
            });
            QVERIFY(r[i]->startAndIdentify());
        }
        for (auto& one : r)
            one->recording.startTicks();
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(rows.begin(), rows.end(), [](const std::vector<Row>& w) {
            return w.size() >= 3 && !w.back().gaps;
        }), 30000);
        std::array<std::size_t, n> beforeSleep{};
        for (std::size_t i = 0; i < n; ++i)
            beforeSleep[i] = rows[i].size();
        clock->advanceMs(sleepMs);

        // Well into the holes, the one writing has its ticks held: the other writes meanwhile.
        constexpr std::size_t some = 20000;
        QTRY_VERIFY_WITH_TIMEOUT(holeRows[0] + holeRows[1] > some, 120000);
        QVERIFY(r[0]->recording.writingHole() && r[1]->recording.writingHole());
        const std::size_t a = last;
        const std::size_t b = 1 - a;
        {
            const ChannelRecording::TickPause pause(r[a]->recording);
            const std::size_t held = holeRows[a];
            const std::size_t before = holeRows[b];
            QTRY_VERIFY_WITH_TIMEOUT(holeRows[b] > before + 1000 || !r[b]->recording.writingHole(), 120000);
            QCOMPARE(holeRows[a], held);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!r[0]->recording.writingHole() && !r[1]->recording.writingHole(), 300000);
        std::array<std::size_t, n> afterHole{};
        for (std::size_t i = 0; i < n; ++i)
            afterHole[i] = rows[i].size();
        QTRY_VERIFY_WITH_TIMEOUT(rows[0].size() >= afterHole[0] + 2 && rows[1].size() >= afterHole[1] + 2, 30000);
        for (auto& one : r) {
            one->recording.stopTicks();
            QVERIFY(one->cycleDone());
        }
        // Blocks shared between the two would switch at nearly every block: in turns, the writer changes only
        // where a hole's next row waits (its first rows for the request open at the sleep, its last ones for
        // the ticks' answers) and at the pause.
        qInfo("hole rows %zu and %zu, the writer changed %d times", holeRows[0], holeRows[1], switches);
        QVERIFY2(switches <= 8, qPrintable(QString::number(switches)));

        // Every row of each hole once, a period after the one before.
        for (std::size_t i = 0; i < n; ++i) {
            const std::vector<Row>& w = rows[i];
            QVERIFY2(holeRows[i] >= std::size_t(sleepMs / 1000) - 2, qPrintable(QString::number(holeRows[i])));
            for (std::size_t k = beforeSleep[i]; k < w.size(); ++k) {
                const qint64 apart = holebook::msBetween(w[k - 1].time, w[k].time);
                if (apart < 500 || apart > 1500)
                    QFAIL(qPrintable(QStringLiteral("recording %1, rows %2 and %3: %4 ms apart").arg(i).arg(k - 1).arg(k).arg(apart)));
            }
        }
        for (auto& one : r) {
            one->keeper.waitForSave();
            QVERIFY(!one->keeper.saveBeforeClose([] {}));
        }
    }

    // A rotation's save to a folder on its way when the computer sleeps: it fails for want of room at
    // the wake, while the hole's rows are written. Its line in the protocol stands at the first row
    // from the time it was told on, days after the hole's first rows.
    void aSaveFailureInAHoleStandsWhenItWasTold()
    {
        testsupport::FullVolume volume(qint64(256) << 20);
        QVERIFY(volume.isValid());
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        std::vector<Row> rows;
        int blocks = 0;
        Recording r(sessiontest::Link::Tcp, {}, volume.path());
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded, [&](double time, const std::vector<double>& v) {
            rows.push_back({time + r.recording.timeBase(), allGaps(v), false});
        });
        QObject::connect(&r.recording, &ChannelRecording::holeBlockBegins, [&] { ++blocks; });
        QVERIFY(r.startAndIdentify());
        r.recording.startTicks();
        QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= 3 && !rows.back().gaps, 30000);
        // The next tick's files step rotates; its save waits on its worker until the computer slept.
        std::atomic<bool> slept{false};
        r.host.saveWork = [&slept] {
            for (int i = 0; i < 600000 && !slept; ++i)
                QThread::msleep(1);
        };
        QVERIFY(volume.fill(0));
        r.keeper.setMaxRecordSpan(1);
        QTRY_VERIFY_WITH_TIMEOUT(r.keeper.recordSaving(), 30000);
        clock->advanceMs(sleepMs);
        const double wake = clock->now();
        slept = true;
        QTRY_VERIFY_WITH_TIMEOUT(!r.host.messages.isEmpty(), 120000);
        const QString failure = r.host.messages.front().section(QLatin1Char('|'), 1).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The hole written, two rows more; then room again and the final save.
        QTRY_VERIFY_WITH_TIMEOUT(blocks > 0 && !r.recording.writingHole(), 300000);
        const std::size_t afterHole = rows.size();
        QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= afterHole + 2, 30000);
        r.recording.stopTicks();
        volume.release();
        r.host.saveWork = nullptr;
        r.keeper.waitForSave();
        QVERIFY(!r.keeper.saveBeforeClose([] {}));

        std::vector<std::pair<double, QString>> protocol;
        for (int n = 1; n <= r.keeper.counter(); ++n) {
            const ReadBack one = readRecordFile(r.file(n));
            QCOMPARE(one.result, 0);
            protocol.insert(protocol.end(), one.protocol.begin(), one.protocol.end());
        }
        int told = 0;
        for (const auto& [at, text] : protocol) {
            if (!text.contains(failure))
                continue;
            ++told;
            QVERIFY2(at >= wake - 2.0 / 86400.0, qPrintable(QStringLiteral("the failure stands at %1, told after the wake at %2")
                                                                .arg(holebook::stampText(at), holebook::stampText(wake))));
        }
        QCOMPARE(told, 1);
    }
};

QTEST_MAIN(TestHoleBlocks)
#include "tst_hole_blocks.moc"
