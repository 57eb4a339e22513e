// The record-file keeper without a window: a host of the test's own hands it a chart and the real
// record-file object; files go to a temporary folder and the test clock drives the schedule. The
// hourly save runs on the keeper's worker, rows and protocol entries that arrive meanwhile wait for
// the next save, a failed save is reported once and retried, and no save starts under another.
#include "RecordFileKeeper.h"

#include "Classdataprocess.h"

#include "ChartStream.h"
#include "Clock.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "RecordSchedule.h"

#include <QtTest>

#include <memory>

namespace {

class TestHost final : public RecordFileKeeper::Host {
public:
    TestHost()
    {
        const std::map<int, QString> units = {{1, QStringLiteral("K")}};
        const std::map<int, int> exponents = {{1, 0}};
        record->setMetaUnits(&units);
        record->setMetaExponents(&exponents);
        platform::ChartStreamSeries s;
        s.tag = 1;
        s.title = QStringLiteral("T");
        chart.series.push_back(s);
    }

    std::optional<RecordFileKeeper::SaveInput> saveInput() override
    {
        RecordFileKeeper::SaveInput in;
        in.record = record;
        in.headerDevice = QStringLiteral("Testthermostat / TCP/IP 127.0.0.1:8101");
        in.serialNumber = 815;
        in.points = chart.series[0].x.size();
        in.chart = [copy = chart] { return platform::encodeChartStream(copy); };
        return in;
    }
    std::shared_ptr<ProcessInterface> recordObject() override { return record; }
    int channel() const override { return 1; }
    bool serviceRecording() const override { return false; }
    void beginRecordFile(int counter, double, bool, std::size_t savedPoints) override
    {
        newFiles.push_back({counter, savedPoints});
        // The rows after the saved ones open the new file.
        auto& s = chart.series[0];
        s.x.erase(s.x.begin(), s.x.begin() + qsizetype(savedPoints));
        s.y.erase(s.y.begin(), s.y.begin() + qsizetype(savedPoints));
    }
    void recordSavingChanged(bool saving) override { savingCalls.push_back(saving); }
    void showSaveFailure(const QString&, const QString& text) override { failures.append(text); }
    QString text(int id) const override { return QStringLiteral("text %1").arg(id); }

    void addRow(double time, double value)
    {
        chart.series[0].x.push_back(time);
        chart.series[0].y.push_back(value);
    }

    std::shared_ptr<DataProcess> record = std::make_shared<DataProcess>();
    platform::ChartStreamData chart;
    std::vector<std::pair<int, std::size_t>> newFiles;
    std::vector<bool> savingCalls;
    QStringList failures;
};

int dataRows(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int rows = -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (rows >= 0 && !line.trimmed().isEmpty())
            ++rows;
        else if (line.startsWith("[DATA]"))
            rows = 0;
    }
    return rows;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Fixture {
    Fixture()
        : clock(std::make_shared<platform::SettableClock>(platform::encodeDate(2026, 12, 12)
                                                          + platform::encodeTime(8, 0, 0, 0)))
        , scoped(clock)
        , keeper(host)
    {
        keeper.setNames(QFile::encodeName(dir.filePath("815")), "815", QFile::encodeName(dir.filePath("815_11.csv")));
        keeper.start();
    }
    // count rows a minute apart, each with its tick; a save a tick starts is waited for when asked.
    void feed(int count, bool wait = true)
    {
        for (int i = 0; i < count; ++i) {
            clock->advanceSeconds(60);
            host.addRow(clock->now(), 20.0 + 0.01 * i);
            keeper.tick(false);
            if (wait)
                keeper.waitForSave();
        }
    }
    void addRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            clock->advanceSeconds(60);
            host.addRow(clock->now(), 30.0);
        }
    }
    QString file(int counter) const { return dir.filePath(QStringLiteral("815_1%1.csv").arg(counter)); }

    QTemporaryDir dir;
    std::shared_ptr<platform::SettableClock> clock;
    platform::ScopedClock scoped;
    TestHost host;
    RecordFileKeeper keeper;
};

} // namespace

class TestRecordFileKeeper : public QObject {
    Q_OBJECT
private slots:
    void hourlySaveOnTheWorker()
    {
        Fixture f;
        f.feed(59);
        QVERIFY(!QFile::exists(f.file(1)));
        f.feed(1, false);
        // The tick has only started the save: its result comes through the event loop.
        QVERIFY(f.keeper.saving());
        QVERIFY(f.keeper.recordSaving());
        f.keeper.waitForSave();
        QVERIFY(!f.keeper.saving());
        QCOMPARE(dataRows(f.file(1)), 60);
        QCOMPARE(f.keeper.lastSave(), f.clock->now());
        QCOMPARE(f.keeper.counter(), 1);
        QCOMPARE(f.host.savingCalls, std::vector<bool>({true, false}));
        QVERIFY(f.host.failures.isEmpty());
        // The hidden chart of the record-file object goes when the save is over.
        QCOMPARE(f.host.record->getChartEnd(), 0.0);
    }

    // The rotation begins the next file only once the save's result is in; rows that came while it
    // ran are handed on to the new file.
    void rotationAfterTheSaveWithLaterRows()
    {
        Fixture f;
        f.keeper.setMaxRecordSpan(7200);
        f.feed(119);
        f.feed(1, false);
        f.addRows(3);
        QVERIFY(f.host.newFiles.empty());
        f.keeper.waitForSave();
        QCOMPARE(f.host.newFiles.size(), std::size_t(1));
        QCOMPARE(f.host.newFiles[0].first, 2);
        QCOMPARE(f.host.newFiles[0].second, std::size_t(120));
        QCOMPARE(f.keeper.counter(), 2);
        QCOMPARE(f.keeper.fileStart(), f.clock->now());
        QCOMPARE(dataRows(f.file(1)), 120);
        f.feed(60);
        QCOMPARE(dataRows(f.file(2)), 63);
    }

    void failedSaveReportedOnceAndRetried()
    {
        Fixture f;
        QFile blocker(f.dir.filePath("plainfile"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f.keeper.setBasePath(QFile::encodeName(f.dir.filePath("plainfile/815")));
        f.keeper.setMaxRecordSpan(7200);
        f.feed(150);  // past the hour and past the rotation, every retry failing
        QCOMPARE(f.host.failures, QStringList({QStringLiteral("text 151")}));
        QCOMPARE(f.keeper.counter(), 1);
        QVERIFY(f.host.newFiles.empty());
        f.keeper.setBasePath(QFile::encodeName(f.dir.filePath("815")));
        f.feed(1);
        QCOMPARE(dataRows(f.file(1)), 151);
        QCOMPARE(f.keeper.counter(), 2);
    }

    // The record-file object belongs to the worker while it saves: a protocol entry waits and goes
    // into the next save.
    void protocolEntryDuringASaveWaits()
    {
        Fixture f;
        f.feed(59);
        f.feed(1, false);
        f.keeper.addProtocolEntry(f.clock->now(), QStringLiteral("Error: pump"));
        f.keeper.waitForSave();
        QVERIFY(!readAll(f.file(1)).contains("Error: pump"));
        QVERIFY(f.keeper.saveNow());
        QVERIFY(readAll(f.file(1)).contains("Error: pump"));
    }

    // No save starts while another runs: a tick starts none, the user's Save follows the running
    // one and then writes every row.
    void noSaveUnderARunningOne()
    {
        Fixture f;
        f.feed(59);
        f.feed(1, false);
        QVERIFY(f.keeper.saving());
        f.clock->advanceSeconds(3600);
        f.keeper.tick(false);
        f.addRows(2);
        QVERIFY(f.keeper.saveNow());
        QVERIFY(!f.keeper.saving());
        QCOMPARE(f.host.savingCalls, std::vector<bool>({true, false}));
        QCOMPARE(dataRows(f.file(1)), 62);
    }

    // The "/" date separator writes nothing and says nothing.
    void dateSeparatorSlashWritesNothing()
    {
        Fixture f;
        f.feed(5);
        const QChar saved = platform::formatSettings().dateSeparator;
        platform::formatSettings().dateSeparator = QLatin1Char('/');
        const bool ok = f.keeper.saveNow();
        platform::formatSettings().dateSeparator = saved;
        QVERIFY(!ok);
        QVERIFY(f.host.failures.isEmpty());
        QVERIFY(!QFile::exists(f.file(1)));
    }

    // The final save waits for a running one and then writes every row.
    void finalSaveAfterARunningSave()
    {
        Fixture f;
        f.feed(59);
        f.feed(1, false);
        f.addRows(4);
        bool before = false;
        const std::optional<QString> failure = f.keeper.saveBeforeClose([&] {
            QVERIFY(!f.keeper.saving());
            before = true;
        });
        QVERIFY(!failure);
        QVERIFY(before);
        QCOMPARE(dataRows(f.file(1)), 64);
    }
};

QTEST_GUILESS_MAIN(TestRecordFileKeeper)
#include "tst_record_file_keeper.moc"
