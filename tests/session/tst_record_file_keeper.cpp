// The record-file keeper without a window: a host of the test's own hands it a chart and the real
// record-file object; files go to a temporary folder and the test clock drives the schedule. The
// hourly save runs on the keeper's worker, rows and protocol entries that arrive meanwhile wait for
// the next save, a failed save is reported once and retried, and no save starts under another.
// The rotation into the next free number, the coded copy of a service recording and the texts a
// failure shows (those of the program's text table) are the keeper's too.
#include "RecordFileKeeper.h"
#include "CodedContainer.h"
#include "RecordFileRows.h"

#include "FullVolume.h"

#include "Classdataprocess.h"
#include "Classlanguage.h"
#include "Codingfuncs.h"

#include "ChartStream.h"
#include "Clock.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "RecordFileNames.h"
#include "RecordSchedule.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {

class TestHost final : public RecordFileKeeper::Host {
public:
    TestHost() { setSeries(1, false); }

    // rows series tagged 1, 2, ... in kelvin; hidden: one more series that only a service
    // recording's coded copy holds (outside the chart's first group, as the chart keeps it).
    void setSeries(int rows, bool hidden)
    {
        chart = {};
        units.clear();
        exponents.clear();
        platform::ChartStreamGroup shown;
        for (int k = 0; k < rows; ++k) {
            platform::ChartStreamSeries s;
            s.tag = k + 1;
            s.title = rows == 1 ? QStringLiteral("T") : QStringLiteral("T%1").arg(k + 1);
            units[s.tag] = QStringLiteral("K");
            exponents[s.tag] = 0;
            shown.members.push_back(k);
            chart.series.push_back(s);
        }
        if (hidden) {
            platform::ChartStreamSeries h;
            h.tag = hiddenSeriesTag;
            h.title = hiddenSeriesTitle;
            h.color = 0x0000FF;
            h.showInLegend = false;
            h.showInEditor = false;
            units[h.tag] = QStringLiteral("bar");
            exponents[h.tag] = 0;
            chart.series.push_back(h);
            chart.groups.push_back(shown);
        }
        // The record-file object keeps a copy of the units.
        record->setMetaUnits(&units);
        record->setMetaExponents(&exponents);
    }

    std::optional<RecordFileKeeper::SaveInput> saveInput() override
    {
        RecordFileKeeper::SaveInput in;
        in.record = record;
        in.headerDevice = QStringLiteral("Testthermostat / TCP/IP 127.0.0.1:8101");
        in.serialNumber = 815;
        in.points = chart.series.empty() ? 0 : chart.series[0].x.size();
        in.chart = [copy = chart, hook = whileEncoding] {
            if (hook)
                hook();
            return platform::encodeChartStream(copy);
        };
        if (service)
            in.encrypt = encrypt;
        return in;
    }
    std::shared_ptr<ProcessInterface> recordObject() override { return record; }
    int channel() const override { return 1; }
    bool serviceRecording() const override { return service; }
    double beginRecordFile(int counter, double, std::size_t savedPoints) override
    {
        newFiles.push_back({counter, savedPoints});
        // The rows after the saved ones open the new file.
        for (auto& s : chart.series) {
            s.x.erase(s.x.begin(), s.x.begin() + qsizetype(savedPoints));
            s.y.erase(s.y.begin(), s.y.begin() + qsizetype(savedPoints));
        }
        return 0;
    }
    void recordSavingChanged(bool saving) override { savingCalls.push_back(saving); }
    void showSaveFailure(const QString& caption, const QString& text) override
    {
        captions.append(caption);
        failures.append(text);
        // As a message box's own event loop would: a tick while it is open.
        if (whileFailureShown)
            whileFailureShown();
    }
    QString text(int id) const override
    {
        return languageTexts ? CLanguage::getInstance()->getText(id) : QStringLiteral("text %1").arg(id);
    }

    // One row: series s gets value + s.
    void addRow(double time, double value)
    {
        for (std::size_t s = 0; s < chart.series.size(); ++s) {
            chart.series[s].x.push_back(time);
            chart.series[s].y.push_back(value + double(s));
        }
    }
    std::size_t points() const { return chart.series.empty() ? 0 : chart.series[0].x.size(); }

    // What the record-file object writes from the chart as it stands, every series included.
    QByteArray fullText()
    {
        auto stream = std::make_shared<QBuffer>();
        stream->open(QIODevice::ReadWrite);
        stream->buffer() = platform::encodeChartStream(chart);
        stream->seek(0);
        record->setDataChart(stream);
        auto text = std::make_shared<QBuffer>();
        text->open(QIODevice::ReadWrite);
        if (record->writeCSVMemoryStream(text) != 0)
            return {};
        return text->data();
    }

    static inline const QString hiddenSeriesTitle = QStringLiteral("Hidden service value");
    static constexpr int hiddenSeriesTag = 900;

    std::map<int, QString> units;
    std::map<int, int> exponents;
    std::shared_ptr<DataProcess> record = std::make_shared<DataProcess>();
    platform::ChartStreamData chart;
    bool service = false;
    RecordFileKeeper::EncryptFn encrypt = encryptBlob;
    bool languageTexts = false;
    std::vector<std::pair<int, std::size_t>> newFiles;
    std::vector<bool> savingCalls;
    QStringList failures;
    QStringList captions;
    std::function<void()> whileFailureShown;
    // Runs on the save's thread as the save takes the chart.
    std::function<void()> whileEncoding;
};

// Holds a save's thread at its chart until the test lets it go.
class EncodingGate {
public:
    // The hook for TestHost::whileEncoding.
    static std::function<void()> hook(const std::shared_ptr<EncodingGate>& gate)
    {
        return [gate] {
            std::unique_lock lock(gate->mutex_);
            gate->entered_ = true;
            gate->changed_.notify_all();
            gate->changed_.wait(lock, [&] { return gate->released_; });
        };
    }
    void waitEntered()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void release()
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool released()
    {
        const std::lock_guard lock(mutex_);
        return released_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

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
            keeper.tick();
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
    // The files' folder would lie below a plain file (which stops root too, unlike permission bits).
    bool makeUnsavable()
    {
        QFile blocker(dir.filePath("plainfile"));
        if (!blocker.open(QIODevice::WriteOnly))
            return false;
        blocker.close();
        keeper.setBasePath(QFile::encodeName(dir.filePath("plainfile/815")));
        return true;
    }
    QString text(int id) const { return CLanguage::getInstance()->getText(id); }
    // The message of a save that could not write file: what failed, the system's words beside it.
    QString notWritten(const QString& file, const QString& system) const
    {
        return text(151) + QLatin1Char('\n')
            + text(CLanguage::textFolderReason).arg(text(CLanguage::textSaveNotWritten).arg(file), system);
    }
    QString unsavableFile(int counter) const { return dir.filePath(QStringLiteral("plainfile/815_1%1.csv").arg(counter)); }

    QTemporaryDir dir;
    std::shared_ptr<platform::SettableClock> clock;
    platform::ScopedClock scoped;
    TestHost host;
    RecordFileKeeper keeper;
};

// Fixture f's scheduled save of 60 rows starts and is held at its chart by gate.
void startSaveHeldAtItsChart(Fixture& f, const std::shared_ptr<EncodingGate>& gate)
{
    f.host.whileEncoding = EncodingGate::hook(gate);
    f.feed(59);
    f.feed(1, false);
    gate->waitEntered();
}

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
        // The texts of the host's table: "Error in saving the data!" and why (612 puts the system's words
        // beside the reason, 622 with the file).
        QCOMPARE(f.host.failures, QStringList({QStringLiteral("text 151\ntext %1").arg(CLanguage::textFolderReason)}));
        QCOMPARE(f.keeper.counter(), 1);
        QVERIFY(f.host.newFiles.empty());
        f.keeper.setBasePath(QFile::encodeName(f.dir.filePath("815")));
        f.feed(1);
        QCOMPARE(dataRows(f.file(1)), 151);
        QCOMPARE(f.keeper.counter(), 2);
    }

    // The wall clock set back a day during a recording (a wrong date corrected): the hour's save and
    // the rotation come when their time has passed, not a day later.
    void clockSetBackDelaysNoSave()
    {
        Fixture f;
        f.keeper.setMaxRecordSpan(7200);
        f.feed(30);
        f.clock->set(f.clock->now() - 1.0);
        f.feed(29);
        QVERIFY(!QFile::exists(f.file(1)));
        f.feed(1);
        QCOMPARE(dataRows(f.file(1)), 60);
        QCOMPARE(f.keeper.counter(), 1);
        f.feed(60);
        QCOMPARE(f.keeper.counter(), 2);
        QCOMPARE(dataRows(f.file(1)), 120);
        QVERIFY(f.host.failures.isEmpty());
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

    // Two entries at one row's time (a fault and a link change at one tick) both reach the file, in
    // the order they came, also when the second waited for a save; entries at other times stay apart.
    void protocolEntriesAtOneTimeJoin_data()
    {
        QTest::addColumn<bool>("secondDuringASave");
        QTest::newRow("at once") << false;
        QTest::newRow("second during a save") << true;
    }
    void protocolEntriesAtOneTimeJoin()
    {
        QFETCH(bool, secondDuringASave);
        Fixture f;
        f.feed(59);
        const std::vector<double>& times = f.host.chart.series.at(0).x;
        const double rowTime = times.back();
        f.keeper.addProtocolEntry(times.at(times.size() - 2), QStringLiteral("Error: pump"));
        f.keeper.addProtocolEntry(rowTime, QStringLiteral("Error: Timeout!"));
        if (secondDuringASave) {
            f.feed(1, false);
            QVERIFY(f.keeper.saving());
        }
        f.keeper.addProtocolEntry(rowTime, QStringLiteral("Error: Device answers again!"));
        f.keeper.waitForSave();
        QVERIFY(f.keeper.saveNow());
        const QByteArray text = readAll(f.file(1));
        QVERIFY2(text.contains(";Error: Timeout! | Error: Device answers again!\r\n"), text.right(400).constData());
        QCOMPARE(text.count("Error: Timeout!"), 1);
        QVERIFY2(text.contains(";Error: pump\r\n"), text.right(400).constData());
    }

    // A calendar start's new file takes none of the saved file's protocol entries, also where its
    // rows come at the same chart times again (a relative time axis).
    void calendarRestartLeavesTheProtocolInTheSavedFile()
    {
        Fixture f;
        f.feed(10);
        const std::vector<double> times = f.host.chart.series.at(0).x;
        for (double t : times)
            f.keeper.addProtocolEntry(t, QStringLiteral("Error: no answer"));
        QVERIFY(f.keeper.restartAtCalendarStart());
        QCOMPARE(f.keeper.counter(), 2);
        for (platform::ChartStreamSeries& s : f.host.chart.series) {
            s.x.clear();
            s.y.clear();
        }
        for (double t : times)
            f.host.addRow(t, 40.0);
        QVERIFY(f.keeper.saveNow());
        QCOMPARE(readAll(f.file(1)).count("Error: no answer"), 10);
        const QByteArray next = readAll(f.file(2));
        QVERIFY2(next.contains(";40\r\n"), next.constData());
        QVERIFY2(!next.contains("Error: no answer"), next.constData());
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
        f.keeper.tick();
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
    // A recording closed before its first row: nothing was recorded, so nothing is lost; the close
    // neither reports a failed save nor writes a file. A real failure with rows still asks.
    void finalSaveWithoutRows_data()
    {
        QTest::addColumn<bool>("service");
        QTest::newRow("record file") << false;
        QTest::newRow("record file and coded copy") << true;
    }

    void finalSaveWithoutRows()
    {
        QFETCH(bool, service);
        Fixture f;
        f.host.service = service;
        f.host.setSeries(3, service);
        f.host.languageTexts = true;
        QVERIFY(!f.keeper.saveBeforeClose([] {}));
        QVERIFY(f.host.failures.isEmpty());
        QVERIFY(QDir(f.dir.path()).isEmpty());
        QVERIFY(!f.keeper.recordSaving());

        f.addRows(1);
        QVERIFY(f.makeUnsavable());
        const std::optional<QString> failure = f.keeper.saveBeforeClose([] {});
        QVERIFY(failure);
        QCOMPARE(*failure, f.notWritten(f.unsavableFile(1), QStringLiteral("Not a directory")));
    }
    // The hour's save, then 12 h after the start the last save of file 1 with every row and the
    // next numbered file.
    void hourlySaveThenRotation()
    {
        Fixture f;
        f.host.setSeries(3, false);
        f.feed(59);
        QVERIFY2(!QFile::exists(f.file(1)), "saved before the hour");
        f.feed(1);
        QCOMPARE(dataRows(f.file(1)), 60);
        QCOMPARE(f.keeper.lastSave(), f.clock->now());

        f.feed(660);
        QCOMPARE(dataRows(f.file(1)), 720);
        QCOMPARE(f.keeper.counter(), 2);
        QCOMPARE(f.host.points(), std::size_t(0));
        QCOMPARE(f.keeper.fileStart(), f.clock->now());
        QVERIFY(f.host.failures.isEmpty());

        f.feed(60);
        QCOMPARE(dataRows(f.file(2)), 60);
        QCOMPARE(dataRows(f.file(1)), 720);
    }

    // A folder that cannot be created: every point stays in the chart, the failure is reported
    // once, and the save that finally succeeds holds every row before the next file begins.
    void failedSaveKeepsEveryPoint()
    {
        Fixture f;
        f.host.setSeries(3, false);
        f.host.languageTexts = true;
        QVERIFY(f.makeUnsavable());
        f.feed(60 * 13);  // past the hour and past the 12 h rotation
        QCOMPARE(f.keeper.counter(), 1);
        QCOMPARE(f.host.points(), std::size_t(60 * 13));
        QCOMPARE(f.host.failures, QStringList({f.notWritten(f.unsavableFile(1), QStringLiteral("Not a directory"))}));
        QCOMPARE(f.host.captions, QStringList({f.text(150)}));

        // The folder is usable again; the next try (after the retry delay) saves all, then rotates.
        f.keeper.setBasePath(QFile::encodeName(f.dir.filePath("815")));
        f.feed(1);
        QCOMPARE(dataRows(f.file(1)), 60 * 13 + 1);
        QCOMPARE(f.keeper.counter(), 2);
        QCOMPARE(f.host.points(), std::size_t(0));
        QCOMPARE(f.host.failures.size(), 1);
    }

    // A save leaves no decoded copy of the recording in the record-file object, whether it wrote its
    // files or failed.
    void saveReleasesTheHiddenChart_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("writable");
        QTest::newRow("data recording") << false << true;
        QTest::newRow("service recording, coded copy") << true << true;
        QTest::newRow("failed save") << false << false;
    }
    void saveReleasesTheHiddenChart()
    {
        QFETCH(bool, service);
        QFETCH(bool, writable);
        Fixture f;
        f.host.setSeries(3, service);
        f.host.service = service;
        if (!writable)
            QVERIFY(f.makeUnsavable());
        f.feed(30);
        QCOMPARE(f.keeper.saveNow(), writable);
        QCOMPARE(f.host.record->getChartEnd(), 0.0);
        QVERIFY(f.host.record->getChartTitle().isEmpty());
        QCOMPARE(f.host.points(), std::size_t(30));
        if (writable)
            QCOMPARE(dataRows(f.file(1)), 30);
        // The next save still writes every row.
        f.feed(30);
        if (writable)
            QCOMPARE(dataRows(f.file(1)), 60);
    }

    void rotationSkipsExistingNumbers_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("expected");
        QTest::newRow("data: 2 and 3 taken") << false << QStringList{"815_12.csv", "815_13.csv"} << 4;
        QTest::newRow("data: a coded copy does not block") << false << QStringList{"815_12.zyk"} << 2;
        QTest::newRow("service: a coded copy blocks") << true << QStringList{"815_12.zyk"} << 3;
        QTest::newRow("gap is used") << false << QStringList{"815_13.csv"} << 2;
    }
    void rotationSkipsExistingNumbers()
    {
        QFETCH(bool, service);
        QFETCH(QStringList, existing);
        QFETCH(int, expected);
        Fixture f;
        f.host.setSeries(3, false);
        f.host.service = service;
        for (const QString& name : existing) {
            QFile file(f.dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("older recording");
        }
        f.keeper.setMaxRecordSpan(7200);
        f.feed(120);
        QCOMPARE(f.keeper.counter(), expected);
        QCOMPARE(f.host.newFiles.size(), std::size_t(1));
        QCOMPARE(f.host.newFiles[0].first, expected);
        for (const QString& name : existing)
            QCOMPARE(readAll(f.dir.filePath(name)), QByteArray("older recording"));
    }

    // The coded copy holds the full text (hidden service values included), the plain file only
    // the ordinary series, written once.
    void serviceRecordingCodedCopy()
    {
        Fixture f;
        f.host.setSeries(3, true);
        f.host.service = true;
        // A folder whose name looks like a record file: names are built from the base, not searched.
        QVERIFY(QDir(f.dir.path()).mkdir("data.csv"));
        f.keeper.setBasePath(QFile::encodeName(f.dir.filePath("data.csv/815")));
        f.feed(60);
        const QString plain = f.dir.filePath("data.csv/815_11.csv");
        const QString coded = f.dir.filePath("data.csv/815_11.zyk");
        QVERIFY(QFile::exists(plain));
        QVERIFY(QFile::exists(coded));
        QCOMPARE(dataRows(plain), 60);
        QVERIFY(f.host.failures.isEmpty());

        const QByteArray decoded = decodeZyk(readAll(coded));
        QVERIFY(decoded.contains(TestHost::hiddenSeriesTitle.toUtf8()));
        QVERIFY(!readAll(plain).contains(TestHost::hiddenSeriesTitle.toUtf8()));
        // The full text once more from the chart as it is now: the copy is exactly that text.
        QCOMPARE(decoded, f.host.fullText());
    }

    void serviceRecordingWithoutCoding()
    {
        Fixture f;
        f.host.setSeries(3, true);
        f.host.service = true;
        f.host.encrypt = nullptr;
        f.feed(60);
        QVERIFY(QFile::exists(f.file(1)));
        QVERIFY(!QFile::exists(f.dir.filePath("815_11.zyk")));
        QVERIFY(f.host.failures.isEmpty());
        QVERIFY(!readAll(f.file(1)).contains(TestHost::hiddenSeriesTitle.toUtf8()));
    }

    // A tick that comes while the failure message of a save is open starts no second save.
    void noSaveNestedInItsMessage()
    {
        Fixture f;
        f.host.setSeries(3, false);
        QVERIFY(f.makeUnsavable());
        int nestedTicks = 0;
        f.host.whileFailureShown = [&] {
            ++nestedTicks;
            f.clock->advanceSeconds(3600);
            QVERIFY(f.keeper.recordSaving());
            f.keeper.tick();
        };
        f.keeper.setMaxRecordSpan(3600);
        f.feed(60);
        QCOMPARE(f.host.failures.size(), 1);
        QCOMPARE(nestedTicks, 1);
        QCOMPARE(f.keeper.counter(), 1);
        QVERIFY(!f.keeper.recordSaving());
        QCOMPARE(f.host.points(), std::size_t(60));
    }

    // Rows that come while the hourly save runs on its worker stay in the chart and go into the
    // next save.
    void rowsDuringASaveGoToTheNextSave()
    {
        Fixture f;
        f.host.setSeries(3, false);
        f.feed(59);
        f.addRows(1);
        f.keeper.tick();  // the hour: the save starts and the tick returns
        QVERIFY(f.keeper.saving());
        f.addRows(5);
        f.keeper.waitForSave();
        QVERIFY(!f.keeper.saving());
        QCOMPARE(dataRows(f.file(1)), 60);
        QCOMPARE(f.host.points(), std::size_t(65));
        QVERIFY(f.host.failures.isEmpty());
        QVERIFY(f.keeper.saveNow());
        QCOMPARE(dataRows(f.file(1)), 65);
    }

    // A save that fails on its worker keeps the chart, rows that came meanwhile included; the retry
    // writes them all.
    void failedSaveOnTheWorkerKeepsEveryRow()
    {
        Fixture f;
        f.host.setSeries(3, false);
        f.host.languageTexts = true;
        QVERIFY(f.makeUnsavable());
        f.feed(59);
        f.addRows(1);
        f.keeper.tick();
        f.addRows(5);
        f.keeper.waitForSave();
        QCOMPARE(f.host.failures, QStringList({f.notWritten(f.unsavableFile(1), QStringLiteral("Not a directory"))}));
        QCOMPARE(f.keeper.counter(), 1);
        QCOMPARE(f.host.points(), std::size_t(65));
        f.keeper.setBasePath(QFile::encodeName(f.dir.filePath("815")));
        f.feed(1);
        QCOMPARE(dataRows(f.file(1)), 66);
        QCOMPARE(f.host.failures.size(), 1);
    }

    // A save of the current file outside the schedule, under the "/" date separator: nothing
    // written, nothing said.
    void plainSaveWithDateSeparatorSlashWritesNothing()
    {
        Fixture f;
        f.host.setSeries(3, false);
        f.feed(5);
        const QChar saved = platform::formatSettings().dateSeparator;
        platform::formatSettings().dateSeparator = QLatin1Char('/');
        f.keeper.setRecordSaving(true);
        const bool ok = f.keeper.saveFile();
        f.keeper.setRecordSaving(false);
        platform::formatSettings().dateSeparator = saved;
        QVERIFY(!ok);
        QVERIFY(f.host.failures.isEmpty());
        QVERIFY(QDir(f.dir.path()).isEmpty());
    }

    // The user's Save writes the current file and leaves the hourly schedule where it was.
    void userSaveKeepsTheSchedule()
    {
        Fixture f;
        f.host.setSeries(3, false);
        const double start = f.keeper.lastSave();
        f.feed(30);
        QVERIFY(f.keeper.saveNow());
        QCOMPARE(dataRows(f.file(1)), 30);
        QCOMPARE(f.keeper.lastSave(), start);
        QVERIFY(!f.keeper.recordSaving());
        f.feed(30);
        QCOMPARE(dataRows(f.file(1)), 60);
    }

    // The writer's refusal is said in words, not as its result code: nothing is written, nothing changes.
    void writerRefusalIsReported_data()
    {
        QTest::addColumn<int>("series");
        QTest::addColumn<int>("reason");
        QTest::newRow("no series") << 0 << CLanguage::textSaveNoSeries;
        QTest::newRow("no rows") << 3 << CLanguage::textSaveNoRows;
    }
    void writerRefusalIsReported()
    {
        QFETCH(int, series);
        QFETCH(int, reason);
        Fixture f;
        f.host.setSeries(series, false);
        f.host.languageTexts = true;
        QVERIFY(!f.keeper.saveNow());
        QCOMPARE(f.host.failures, QStringList({f.text(151) + "\n" + f.text(reason)}));
        QCOMPARE(f.host.captions, QStringList({f.text(150)}));
        QVERIFY(QDir(f.dir.path()).isEmpty());
    }
    // A save that failed because the folder's file system refuses the file's name (a USB stick's FAT or
    // exFAT refuses ':' with EINVAL, or ENOENT that reads like a missing folder) says so, in both languages,
    // with the characters such media refuse; any other failure keeps its words.
    void saveFailureNamesRefusedCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("medium");  // the stand-in's error for a refused character; 0: the folder as it is
        QTest::addColumn<bool>("folderThere");
        QTest::addColumn<QString>("refused");  // empty: the failure keeps its words
        QTest::newRow("colon, invalid argument") << QStringLiteral("a:b_11.csv") << EINVAL << true << QStringLiteral(":");
        QTest::newRow("colon and question mark, no such file")
            << QStringLiteral("a:b?_11.csv") << ENOENT << true << QStringLiteral(": ?");
        QTest::newRow("a name the folder takes") << QStringLiteral("a:b_11.csv") << 0 << true << QString();
        QTest::newRow("plain name on the stick") << QStringLiteral("815_11.csv") << EINVAL << true << QString();
        QTest::newRow("folder not there") << QStringLiteral("a:b_11.csv") << EINVAL << false << QString();
    }
    void saveFailureNamesRefusedCharacters()
    {
        QFETCH(QString, name);
        QFETCH(int, medium);
        QFETCH(bool, folderThere);
        QFETCH(QString, refused);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = folderThere ? dir.filePath(name) : dir.filePath(QStringLiteral("gone/") + name);
        const QString system = QString::fromLocal8Bit(std::strerror(medium != 0 ? medium : ENOSPC));
        std::optional<operation::ScopedFileProbe> stick;
        if (medium != 0) {
            stick.emplace([medium](const QByteArray& path) {
                const QString tried = QFileInfo(QFile::decodeName(path)).fileName();
                return tried.contains(QLatin1Char(':')) || tried.contains(QLatin1Char('?')) ? medium
                                                                                              : operation::probeNewFile(path);
            });
        }
        for (const int language : {CLanguage::English, CLanguage::German}) {
            const RecordFileKeeper::SaveTexts texts([language](int id) { return CLanguage::getTextForLanguage(language, id); });
            const QString told = texts.notWritten(file, system);
            const QString reason = refused.isEmpty()
                                       ? texts.text(CLanguage::textSaveNotWritten).arg(file)
                                       : texts.text(CLanguage::textSaveCharactersRefused).arg(file, refused);
            QCOMPARE(told, texts.text(CLanguage::textFolderReason).arg(reason, system));
        }
        if (!refused.isEmpty()) {
            const RecordFileKeeper::SaveTexts english([](int id) { return CLanguage::getTextForLanguage(CLanguage::English, id); });
            QCOMPARE(english.notWritten(file, system),
                     QStringLiteral("The file '%1' could not be written: the folder's file system refuses the characters %2 "
                                    "in its name (system: %3)")
                         .arg(file, refused, system));
            const RecordFileKeeper::SaveTexts german([](int id) { return CLanguage::getTextForLanguage(CLanguage::German, id); });
            QCOMPARE(german.notWritten(file, system),
                     QStringLiteral("Die Datei '%1' konnte nicht geschrieben werden: das Dateisystem des Ordners lehnt die "
                                    "Zeichen %2 in ihrem Namen ab (System: %3)")
                         .arg(file, refused, system));
        }
        // The question leaves nothing behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A full file system under a running recording: the hourly save that finds no room is reported
    // once for the whole episode, the last good files stay whole (never shorter, never empty), every
    // row stays in the chart, and once there is room again the retry writes them all.
    void fullVolumeKeepsTheLastSave_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<int>("room");
        QTest::newRow("record file, no room") << false << 0;
        QTest::newRow("record file, a few kB left") << false << 4096;
        QTest::newRow("record file and coded copy, no room") << true << 0;
    }

    void fullVolumeKeepsTheLastSave()
    {
        QFETCH(bool, service);
        QFETCH(int, room);
        testsupport::FullVolume volume;
        QVERIFY(volume.isValid());
        Fixture f;
        // Wide enough rows that the next save no longer fits in the room left.
        f.host.setSeries(6, service);
        f.host.service = service;
        f.host.languageTexts = true;
        f.keeper.setBasePath(QFile::encodeName(volume.filePath("815")));
        const QString plain = volume.filePath("815_11.csv");
        const QString coded = volume.filePath("815_11.zyk");
        f.feed(60);
        QCOMPARE(dataRows(plain), 60);
        const QByteArray savedPlain = readAll(plain);
        const QByteArray savedCoded = readAll(coded);
        QCOMPARE(savedCoded.isEmpty(), !service);
        const double savedAt = f.keeper.lastSave();

        QVERIFY(volume.fill(room));
        f.feed(90);  // the next hourly save, and a retry every minute after it
        volume.release();
        QCOMPARE(f.host.failures, QStringList({f.notWritten(plain, QStringLiteral("No space left on device"))}));
        QCOMPARE(f.host.captions, QStringList({f.text(150)}));
        QCOMPARE(readAll(plain), savedPlain);
        QCOMPARE(readAll(coded), savedCoded);
        QCOMPARE(f.host.points(), std::size_t(150));
        QCOMPARE(f.keeper.lastSave(), savedAt);

        f.feed(1);
        QCOMPARE(dataRows(plain), 151);
        QCOMPARE(f.host.failures.size(), 1);
        if (service)
            QCOMPARE(decodeZyk(readAll(coded)), f.host.fullText());
    }

    // The saves of two recordings take turns: the second starts on its chart only once the first is
    // over, without anyone waiting for it, and both files hold every row.
    void savesOfTwoRecordingsTakeTurns()
    {
        const auto gate = std::make_shared<EncodingGate>();
        Fixture a;
        startSaveHeldAtItsChart(a, gate);
        Fixture b;
        b.feed(59);
        auto releasedFirst = std::make_shared<std::atomic<int>>(-1);
        b.host.whileEncoding = [gate, releasedFirst] { *releasedFirst = gate->released() ? 1 : 0; };
        b.feed(1, false);
        QVERIFY(b.keeper.saving());
        gate->release();
        a.keeper.waitForSave();
        // Not waited for (a wait would let it go at once): its turn comes when the first is over.
        while (b.keeper.saving())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCOMPARE(releasedFirst->load(), 1);
        QCOMPARE(dataRows(a.file(1)), 60);
        QCOMPARE(dataRows(b.file(1)), 60);
        QVERIFY(a.host.failures.isEmpty());
        QVERIFY(b.host.failures.isEmpty());
    }

    // A save the user interface waits for does not wait for another recording's turn: it runs beside
    // it.
    void waitedSaveGoesBesideAnotherRecordingsSave()
    {
        const auto gate = std::make_shared<EncodingGate>();
        Fixture a;
        startSaveHeldAtItsChart(a, gate);
        {
            Fixture b;
            b.feed(30);
            QVERIFY(b.keeper.saveNow());
            QCOMPARE(dataRows(b.file(1)), 30);
            // A scheduled save waits for the turn; waited for, it goes as well.
            b.feed(29);
            b.feed(1, false);
            QVERIFY(b.keeper.saving());
            b.keeper.waitForSave();
            QCOMPARE(dataRows(b.file(1)), 60);
        }
        QVERIFY(!gate->released());
        QVERIFY(a.keeper.saving());
        gate->release();
        a.keeper.waitForSave();
        QCOMPARE(dataRows(a.file(1)), 60);
        QVERIFY(a.host.failures.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecordFileKeeper)
#include "tst_record_file_keeper.moc"
