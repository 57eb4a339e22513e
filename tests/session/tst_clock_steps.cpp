// Steps of the wall clock during a recording, in the record file a real recording writes: the
// channel recording against devicesim on 127.0.0.1, the record-file object of the library, the test
// clock moved as a user or a time service would move the system clock.
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "ChannelTestSupport.h"
#include "RecordedChart.h"
#include "SessionTestSupport.h"

#include "Clock.h"
#include "DateTime.h"

#include <Classlanguage.h>

#include <QSignalSpy>
#include <QtTest>

using sessiontest::Recording;

namespace {

constexpr double msPerDay = 86400000.0;

QString stamp(double t)
{
    return platform::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), t);
}

// The time column of a record file's rows and its protocol lines (time and text).
struct RecordText {
    QList<qint64> times;
    QList<QPair<qint64, QByteArray>> protocol;
    QByteArray all;
};

RecordText readRecord(const QString& path)
{
    RecordText r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    r.all = f.readAll();
    bool data = false;
    bool protocol = false;
    for (QByteArray line : r.all.split('\n')) {
        line = line.trimmed();
        if (line.startsWith("[DATA]")) {
            data = true;
            continue;
        }
        QList<QByteArray> cells = line.split(';');
        if (cells.first() == "[PROTOCOL]") {
            protocol = true;
            cells.removeFirst();
            cells.prepend(QByteArray());
        } else if (line.startsWith('[') || line.isEmpty()) {
            protocol = false;
        }
        if (data && cells.size() > 2)
            r.times << cells[1].toLongLong();
        else if (protocol && cells.size() == 3)
            r.protocol << qMakePair(cells[1].toLongLong(), cells[2]);
    }
    return r;
}

} // namespace

class TestClockSteps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void stepInTheRecordFile_data()
    {
        QTest::addColumn<double>("stepMinutes");
        QTest::addColumn<bool>("told");
        QTest::newRow("110 min forward") << 110.0 << true;
        QTest::newRow("13 h forward") << 13.0 * 60 << true;
        QTest::newRow("2 h back") << -120.0 << true;
        QTest::newRow("a day back") << -24.0 * 60 << true;
        // The one-hour change keeps its rule: the rows take it, the writer takes it out again.
        QTest::newRow("summer time begins") << 60.0 << false;
        QTest::newRow("summer time ends") << -60.0 << false;
    }

    // Rows one tick apart stay one tick apart in the file across a step of the wall clock; the step
    // is told once in the event report and in the protocol at its row; no save or rotation comes
    // from it, and the time column never goes backwards.
    void stepInTheRecordFile()
    {
        QFETCH(double, stepMinutes);
        QFETCH(bool, told);
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Recording r;
        QSignalSpy events(&r.session, &RecordingSession::eventLine);
        QVERIFY(r.startAndIdentify());
        for (int i = 0; i < 4; ++i)
            QVERIFY(r.tickAfterASecond(*clock));
        const double expected = clock->now() + 1000 / msPerDay;
        const double stepped = expected + stepMinutes * 60000 / msPerDay;
        clock->set(stepped - 1000 / msPerDay);
        const std::size_t rowsBefore = r.host.points();
        QVERIFY(r.tickAfterASecond(*clock));
        for (int i = 0; i < 3; ++i)
            QVERIFY(r.tickAfterASecond(*clock));
        // Neither the hourly save nor the rotation came with the step.
        QVERIFY(!QFile::exists(r.file(1)));
        QCOMPARE(r.keeper.counter(), 1);
        QVERIFY(!r.keeper.saveBeforeClose([] {}));
        QVERIFY(r.host.messages.isEmpty());

        const QString text = QStringLiteral("Clock changed from %1 to %2").arg(stamp(expected), stamp(stepped));
        int toldLines = 0;
        for (const QList<QVariant>& line : events)
            toldLines += line.at(0).toString().contains(QStringLiteral("Clock changed")) ? 1 : 0;
        QCOMPARE(toldLines, told ? 1 : 0);
        if (told) {
            bool found = false;
            for (const QList<QVariant>& line : events)
                found = found || line.at(0).toString() == stamp(stepped) + QLatin1Char(' ') + text;
            QVERIFY(found);
        }

        const RecordText file = readRecord(r.file(1));
        QCOMPARE(file.times.size(), int(r.host.points()));
        for (int i = 1; i < file.times.size(); ++i)
            QVERIFY2(file.times[i] - file.times[i - 1] == 10, file.all.constData());
        QList<QPair<qint64, QByteArray>> clockLines;
        for (const auto& entry : file.protocol)
            if (entry.second.startsWith("Clock changed"))
                clockLines << entry;
        QCOMPARE(clockLines.size(), told ? 1 : 0);
        if (told) {
            QCOMPARE(clockLines.front().second, text.toUtf8());
            // At the step's row: the first one read after it.
            QCOMPARE(clockLines.front().first, file.times[int(rowsBefore)]);
        }
    }
};

QTEST_GUILESS_MAIN(TestClockSteps)
#include "tst_clock_steps.moc"
