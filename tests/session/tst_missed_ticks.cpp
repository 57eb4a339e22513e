// A user-interface thread that is busy for seconds while a recording runs on its timer: every tick
// that did not come is a row of gaps at its own time, in the chart and in the record file, and the
// hole is told once; a step of the wall clock meanwhile is told too and bends no row time. The channel recording against devicesim on 127.0.0.1 and on a pseudo-terminal,
// its record file in a temporary folder, read back by the record-file library.
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "ChannelTestSupport.h"
#include "Classdataprocess.h"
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
#include <vector>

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

} // namespace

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
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        QElapsedTimer real;
        real.start();
        qint64 followed = 0;
        const auto follow = [&] {
            const qint64 ms = real.elapsed();
            clock->advanceMs(ms - followed);
            followed = ms;
        };
        QTimer follower;
        follower.setInterval(10);
        QObject::connect(&follower, &QTimer::timeout, follow);
        follower.start();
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
            follow();
            if (!stepped && busy.elapsed() >= 2500) {
                clock->set(clock->now() + stepMinutes * 60000 / msPerDay);
                stepped = true;
            }
        }
        follow();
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
};

QTEST_GUILESS_MAIN(TestMissedTicks)
#include "tst_missed_ticks.moc"
