// Steps of the wall clock during a recording, in the record file a real recording writes: the
// channel recording against devicesim on 127.0.0.1, the record-file object of the library, the test
// clock moved as a user or a time service would move the system clock.
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "ChannelTestSupport.h"
#include "RecordedChart.h"
#include "SessionTestSupport.h"

#include "Classdataprocess.h"
#include "Clock.h"
#include "DateTime.h"
#include "FileViewSession.h"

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

// The protocol lines of a record file that tell a step of the clock.
QList<QPair<qint64, QByteArray>> clockLines(const RecordText& file)
{
    QList<QPair<qint64, QByteArray>> lines;
    for (const auto& entry : file.protocol)
        if (entry.second.startsWith("Clock changed"))
            lines << entry;
    return lines;
}

// A record file's time column never goes backwards and never repeats a time.
bool timesRunOn(const RecordText& file)
{
    for (int i = 1; i < file.times.size(); ++i)
        if (file.times[i] <= file.times[i - 1])
            return false;
    return !file.times.isEmpty();
}

// The record-file object of a file view, counting the rows that reach the chart.
struct FileReader {
    DataProcess process;
    int rows = 0;
    FileReader()
    {
        process.registerScopeCallbacks([](std::vector<series>*) {}, [this](datarecord* row) { rows += row ? 1 : 0; },
                                       [](QString, bool) {}, [](QString, unsigned, bool, double) {},
                                       [](std::map<int, QString>*) {}, [](std::map<int, QString>*) {});
    }
};

std::shared_ptr<QBuffer> streamOf(const QByteArray& bytes)
{
    auto b = std::make_shared<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    return b;
}

// File > Open of a recording's first file, then File > Append of its second: every row of both.
void appendsAsOneRecording(const Recording& r, const RecordText& first, const RecordText& second)
{
    FileViewSession view;
    FileReader reader;
    view.beginOpen();
    QCOMPARE(view.read(reader.process, r.file(1), streamOf(first.all), false, 0, QString()).result, 0);
    const FileViewSession::ReadResult appended = view.read(reader.process, r.file(2), streamOf(second.all), true, 0, QString());
    QVERIFY2(appended.result == 0, appended.message ? qPrintable(appended.message->text) : "");
    QCOMPARE(reader.rows, first.times.size() + second.times.size());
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
        // The hour change the rows take (a told step says so).
        QTest::addColumn<double>("hourMinutes");
        QTest::newRow("110 min forward") << 110.0 << true << 0.0;
        QTest::newRow("13 h forward") << 13.0 * 60 << true << 0.0;
        QTest::newRow("2 h back") << -120.0 << true << 0.0;
        QTest::newRow("a day back") << -24.0 * 60 << true << 0.0;
        // The one-hour change keeps its rule: the rows take it, the writer takes it out again.
        QTest::newRow("summer time begins") << 60.0 << false << 60.0;
        QTest::newRow("summer time ends") << -60.0 << false << -60.0;
        // Near an hour but not one: the hour as above, the rest told.
        QTest::newRow("59 min 30 s forward") << 59.5 << true << 60.0;
        QTest::newRow("an hour and 2 s back") << -(60.0 + 2.0 / 60) << true << -60.0;
        // Beyond the minute either side of the hour: a step like any other.
        QTest::newRow("61 min back") << -61.0 << true << 0.0;
    }

    // Rows one tick apart stay one tick apart in the file across a step of the wall clock; the step
    // is told once in the event report and in the protocol at its row; no save or rotation comes
    // from it, and the time column never goes backwards.
    void stepInTheRecordFile()
    {
        QFETCH(double, stepMinutes);
        QFETCH(bool, told);
        QFETCH(double, hourMinutes);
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

        // The times the wall clock showed; a step near an hour says that the rows took the hour.
        const QString text = (hourMinutes != 0 ? QStringLiteral("Clock changed from %1 to %2 (one hour of it taken as the summer-time change)")
                                               : QStringLiteral("Clock changed from %1 to %2"))
                                 .arg(stamp(expected), stamp(stepped));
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

        // The time column runs on a second a row: never backwards, never a time twice.
        const RecordText file = readRecord(r.file(1));
        QCOMPARE(file.times.size(), int(r.host.points()));
        QVERIFY2(timesRunOn(file), file.all.constData());
        for (int i = 1; i < file.times.size(); ++i)
            QVERIFY2(file.times[i] - file.times[i - 1] == 10, file.all.constData());
        const QList<QPair<qint64, QByteArray>> lines = clockLines(file);
        QCOMPARE(lines.size(), told ? 1 : 0);
        if (told) {
            QCOMPARE(lines.front().second, text.toUtf8());
            // At the step's row: the first one read after it.
            QCOMPARE(lines.front().first, file.times[int(rowsBefore)]);
        }
    }

    // The rotation after the clock was set back: the next file goes on where the rows are, so the
    // two files append in order as one recording, and it tells the step once more at its first row.
    void rotationAfterAStepBack()
    {
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Recording r;
        QVERIFY(r.startAndIdentify());
        for (int i = 0; i < 3; ++i)
            QVERIFY(r.tickAfterASecond(*clock));
        const double expected = clock->now() + 1000 / msPerDay;
        const double stepped = expected - 2.0 / 24;
        clock->set(stepped - 1000 / msPerDay);
        for (int i = 0; i < 3; ++i)
            QVERIFY(r.tickAfterASecond(*clock));
        // 12 h on, the rotation: its tick's row closes file 1.
        clock->advanceHours(12);
        QVERIFY(r.tick(1));
        QCOMPARE(r.keeper.counter(), 2);
        for (int i = 0; i < 3; ++i)
            QVERIFY(r.tickAfterASecond(*clock));
        QVERIFY(!r.keeper.saveBeforeClose([] {}));
        QVERIFY(r.host.messages.isEmpty());

        const QByteArray text =
            QStringLiteral("Clock changed from %1 to %2").arg(stamp(expected), stamp(stepped)).toUtf8();
        const RecordText first = readRecord(r.file(1));
        const RecordText second = readRecord(r.file(2));
        QVERIFY2(timesRunOn(first), first.all.constData());
        QVERIFY2(timesRunOn(second), second.all.constData());
        QCOMPARE(clockLines(first).size(), 1);
        QCOMPARE(clockLines(first).front().second, text);
        // Told once in the next file, at a row of its own.
        const QList<QPair<qint64, QByteArray>> repeated = clockLines(second);
        QCOMPARE(repeated.size(), 1);
        QCOMPARE(repeated.front().second, text);
        QVERIFY(second.times.contains(repeated.front().first));

        // File > Append: the second file behind the first, every row of both.
        appendsAsOneRecording(r, first, second);
    }

    // Rows that come while the rotation's save runs open the next file, each read back at the time
    // it was taken, and the two files append as one recording.
    void rowsDuringTheRotationsSave()
    {
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Recording r;
        QVERIFY(r.startAndIdentify());
        for (int i = 0; i < 3; ++i)
            QVERIFY(r.tickAfterASecond(*clock));
        clock->advanceHours(12);
        QVERIFY(r.cycleDone());
        // The rotation's save starts with this tick; its result waits for the user-interface
        // thread, which ticks twice more first.
        r.recording.tick();
        QVERIFY(r.keeper.saving());
        for (int i = 0; i < 2; ++i) {
            clock->advanceSeconds(1);
            r.recording.tick();
        }
        r.keeper.waitForSave();
        QCOMPARE(r.keeper.counter(), 2);
        for (int i = 0; i < 2; ++i)
            QVERIFY(r.tickAfterASecond(*clock));
        QVERIFY(!r.keeper.saveBeforeClose([] {}));
        QVERIFY(r.host.messages.isEmpty());

        const RecordText first = readRecord(r.file(1));
        const RecordText second = readRecord(r.file(2));
        QVERIFY2(timesRunOn(first), first.all.constData());
        QVERIFY2(timesRunOn(second), second.all.constData());
        QCOMPARE(second.times.size(), 4);
        QCOMPARE(second.times.front(), qint64(0));
        // Each row read back at the time it was taken.
        const sessiontest::ReadBack back = sessiontest::readRecordFile(r.file(2));
        const std::vector<double>& taken = r.host.chart.series.front().x;
        QCOMPARE(back.rows.size(), taken.size());
        for (std::size_t i = 0; i < taken.size(); ++i)
            QCOMPARE(operation::millisecondsBetween(taken[i], back.rows[i].time) / 100, qint64(0));
        appendsAsOneRecording(r, first, second);
    }

    // The acquisition started again in the same window, whose chart keeps its rows, after the clock
    // was set back: the new rows go on after the old ones on the recording's time base, and the
    // record file of the new acquisition starts there too.
    void restartKeepsTheTimeBase()
    {
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Recording r;
        QVERIFY(r.startAndIdentify());
        for (int i = 0; i < 3; ++i)
            QVERIFY(r.tickAfterASecond(*clock));
        clock->set(clock->now() - 2.0 / 24);
        for (int i = 0; i < 2; ++i)
            QVERIFY(r.tickAfterASecond(*clock));
        const std::size_t before = r.host.points();
        const double lastRow = r.host.chart.series.front().x.back();

        r.recording.closeChannel();
        r.session.setConnected(false);
        clock->advanceSeconds(5);
        QVERIFY(r.startAndIdentify());
        for (int i = 0; i < 3; ++i)
            QVERIFY(r.tickAfterASecond(*clock));
        QVERIFY(r.host.points() > before);
        // The new file starts where the rows are: 5 s and the identification after the last row.
        QVERIFY(r.keeper.fileStart() > lastRow);
        const std::vector<double>& x = r.host.chart.series.front().x;
        for (std::size_t i = 1; i < x.size(); ++i)
            QVERIFY2(x[i] > x[i - 1], qPrintable(QStringLiteral("row %1: %2 after %3").arg(i).arg(stamp(x[i]), stamp(x[i - 1]))));
        QVERIFY(r.keeper.fileStart() <= x[before]);
    }
};

QTEST_GUILESS_MAIN(TestClockSteps)
#include "tst_clock_steps.moc"
