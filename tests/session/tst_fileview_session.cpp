// The file view's open, append and save rules on the record-file library's own code, without a
// window: the fixtures of the record-file tests, changed where a case needs another file.
#include <QtTest>

#include "ChartFill.h"
#include "Classdataprocess.h"
#include "DataFileView.h"
#include "FileViewSession.h"

#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

QByteArray fixture(const QString& name)
{
    QFile f(QStringLiteral(CALDI_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

std::shared_ptr<QBuffer> streamOf(const QByteArray& bytes)
{
    auto b = std::make_shared<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    // The session reads from the start whatever the position.
    b->seek(b->size());
    return b;
}

// The base fixture an hour later: appends behind it.
QByteArray laterBase()
{
    QByteArray bytes = fixture(QStringLiteral("base.csv"));
    bytes.replace("[TIME];14:03:07.1", "[TIME];15:03:07.1");
    return bytes;
}

// The record-file object with the chart's callbacks counting what reaches the chart.
struct Reader {
    DataProcess process;
    int rows = 0;
    int seriesLists = 0;
    Reader()
    {
        process.registerScopeCallbacks([this](std::vector<series>*) { ++seriesLists; },
                                       [this](datarecord* row) { rows += row ? 1 : 0; }, [](QString, bool) {},
                                       [](QString, unsigned, bool, double) {}, [](std::map<int, QString>*) {},
                                       [](std::map<int, QString>*) {});
    }
};

const QString fileName = QStringLiteral("/records/base.csv");

// A real file that counts the bytes read from it.
class CountingFile : public QFile {
public:
    using QFile::QFile;
    qint64 bytesRead = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = QFile::readData(data, maxSize);
        if (n > 0)
            bytesRead += n;
        return n;
    }
};

// bytes as a file in dir, then of size bytes when size is larger (the rest zero bytes, as a sparse
// file that costs no disk); opened for reading.
std::shared_ptr<CountingFile> recordOnDisk(const QTemporaryDir& dir, const QByteArray& bytes, qint64 size = 0)
{
    const QString path = dir.filePath(QStringLiteral("record.csv"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        if (size > bytes.size() && !f.resize(size))
            qFatal("cannot extend %s", qPrintable(path));
    }
    auto file = std::make_shared<CountingFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    return file;
}

FileViewSession::ReadResult openFresh(FileViewSession& view, Reader& reader, const QByteArray& bytes)
{
    view.beginOpen();
    return view.read(reader.process, fileName, streamOf(bytes), false, 0, QString());
}

} // namespace

class TestFileViewSession : public QObject {
    Q_OBJECT
private slots:
    void openLoadsTheFile()
    {
        FileViewSession view;
        QVERIFY(!view.fileLoaded());
        QCOMPARE(view.dataFileFormat(), -1);
        Reader reader;
        const auto r = openFresh(view, reader, fixture(QStringLiteral("base.csv")));
        QCOMPARE(r.result, 0);
        QVERIFY(!r.message);
        QVERIFY(r.content);
        QCOMPARE(reader.rows, 3);
        QVERIFY(view.fileLoaded());
        QCOMPARE(view.dataFileFormat(), 0);
        QVERIFY(view.appendEnabled());
        QVERIFY(view.saveEnabled());
        const QStringList info = r.content->infoLines;
        QCOMPARE(info.size(), 6);
        QCOMPARE(info.at(1), QStringLiteral("DEV"));
        QCOMPARE(info.at(3), fileName);
        QCOMPARE(info.at(5), QStringLiteral("815"));
        QCOMPARE(r.shown.deviceText, QStringLiteral("DEV"));
        QVERIFY(!r.shown.connectionText);
        QCOMPARE(r.shown.serialNumber, 815);
        // "DEV" does not split: a Save writes it as the file had it.
        QCOMPARE(view.headerDeviceForSave(QStringLiteral("DEV"), QStringLiteral("COM3")), QStringLiteral("DEV"));
    }

    void appendAddsBehind()
    {
        FileViewSession view;
        Reader reader;
        QCOMPARE(openFresh(view, reader, fixture(QStringLiteral("base.csv"))).result, 0);
        const auto r = view.read(reader.process, fileName, streamOf(laterBase()), true, 0, QStringLiteral("typed"));
        QCOMPARE(r.result, 0);
        QVERIFY(!r.message);
        QCOMPARE(reader.rows, 6);
        QVERIFY(view.fileLoaded());
        QVERIFY(view.saveEnabled());
        // An append keeps the memo as the user sees it.
        QCOMPARE(r.shown.memo, QStringLiteral("typed"));
    }

    // A refused append leaves the first file loaded but no longer savable, until the next clean open.
    void refusedAppendBlocksSave_data()
    {
        QTest::addColumn<QByteArray>("appended");
        QTest::addColumn<int>("code");
        const QByteArray base = fixture(QStringLiteral("base.csv"));
        QTest::newRow("starts before the end") << base << 11;
        QByteArray otherSerial = laterBase();
        otherSerial.replace("[SERIALNO];815", "[SERIALNO];816");
        QTest::newRow("other serial number") << otherSerial << 12;
        QByteArray otherSeries = laterBase();
        otherSeries.replace("[SIGNAL];;1;5", "[SIGNAL];;1;6");
        QTest::newRow("other series") << otherSeries << 13;
    }
    void refusedAppendBlocksSave()
    {
        QFETCH(QByteArray, appended);
        QFETCH(int, code);
        FileViewSession view;
        Reader reader;
        QCOMPARE(openFresh(view, reader, fixture(QStringLiteral("base.csv"))).result, 0);
        const auto r = view.read(reader.process, fileName, streamOf(appended), true, 0, QString());
        QCOMPARE(r.result, code);
        QVERIFY(r.message);
        QVERIFY(!r.message->text.isEmpty());
        QVERIFY(!r.content);
        QVERIFY(view.fileLoaded());
        QVERIFY(view.appendEnabled());
        QVERIFY(!view.saveEnabled());
        QCOMPARE(openFresh(view, reader, fixture(QStringLiteral("base.csv"))).result, 0);
        QVERIFY(view.saveEnabled());
    }

    // An empty file read gives an error and nothing loaded; the view's clear forgets an earlier file.
    void emptyFile()
    {
        FileViewSession view;
        Reader reader;
        QCOMPARE(openFresh(view, reader, fixture(QStringLiteral("base.csv"))).result, 0);
        const auto r = openFresh(view, reader, QByteArray());
        QVERIFY(r.result != 0);
        QVERIFY(r.message);
        QVERIFY(!r.content);
        QVERIFY(!view.fileLoaded());
        QVERIFY(!view.saveEnabled());
        QVERIFY(!view.appendEnabled());

        QCOMPARE(openFresh(view, reader, fixture(QStringLiteral("base.csv"))).result, 0);
        view.clear();
        QVERIFY(!view.fileLoaded());
        QCOMPARE(view.dataFileFormat(), -1);
        QVERIFY(!view.saveEnabled());
        QCOMPARE(view.headerDeviceForSave(QStringLiteral("Tobrina"), QStringLiteral("COM3")),
                 QStringLiteral("Tobrina / COM3"));
    }

    // A damaged file read from disk shows "Faulty file!" and leaves nothing loaded; the chart has only
    // rows of the intact file. A valid head before a gigabyte of zero bytes is read only up to its
    // first bad line: the rest of the file is never read.
    void damagedFileOnDiskIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("rows");
        const QByteArray base = fixture(QStringLiteral("base.csv"));
        const QByteArray lastRow(";200;206;455e-1\r\n");
        QTest::newRow("cut inside a row") << base.chopped(lastRow.size()) + ";200;206;45" << qint64(0) << 2;
        QTest::newRow("inf in a value cell") << QByteArray(base).replace(";100;2055e-1;45", ";100;inf;45") << qint64(0) << 1;
        QTest::newRow("a cell too many") << QByteArray(base).replace(";100;2055e-1;45", ";100;2055e-1;45;7") << qint64(0) << 1;
        QTest::newRow("1 GiB of zero bytes behind") << base << (qint64(1) << 30) << 3;
    }
    void damagedFileOnDiskIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, size);
        QFETCH(int, rows);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto file = recordOnDisk(dir, bytes, size);
        FileViewSession view;
        Reader reader;
        QCOMPARE(openFresh(view, reader, fixture(QStringLiteral("base.csv"))).result, 0);
        reader.rows = 0;
        view.beginOpen();
        const auto r = view.readFile(reader.process, file->fileName(), file, false, 1, QString());
        QCOMPARE(r.result, 1);
        QVERIFY(r.message);
        QCOMPARE(r.message->caption, QStringLiteral("Fehler"));
        QCOMPARE(r.message->text, QStringLiteral("Faulty file!"));
        QVERIFY(!r.content);
        QCOMPARE(reader.rows, rows);
        QVERIFY(!view.fileLoaded());
        QVERIFY(!view.saveEnabled());
        // Read no further than the piece that holds the first bad line.
        QVERIFY2(file->bytesRead <= bytes.size() + operation::dataFileChunkBytes, qPrintable(QString::number(file->bytesRead)));
    }

    void wholeFileOnDiskReads()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray base = fixture(QStringLiteral("base.csv"));
        const auto file = recordOnDisk(dir, base);
        FileViewSession view;
        Reader reader;
        view.beginOpen();
        const auto r = view.readFile(reader.process, file->fileName(), file, false, 1, QString());
        QCOMPARE(r.result, 0);
        QVERIFY(!r.message);
        QVERIFY(r.content);
        QCOMPARE(reader.rows, 3);
        QCOMPARE(file->bytesRead, qint64(base.size()));
        QVERIFY(view.fileLoaded());
    }

    // A file cut short before its data tag is refused with a message; a file loaded before it is no
    // longer loaded.
    void truncatedFile_data()
    {
        QTest::addColumn<QByteArray>("cutBefore");
        QTest::newRow("header only") << QByteArray("[SIGNAL]");
        QTest::newRow("inside the unit line") << QByteArray("C;%");
        QTest::newRow("before the data tag") << QByteArray("[DATA]");
    }
    void truncatedFile()
    {
        QFETCH(QByteArray, cutBefore);
        const QByteArray base = fixture(QStringLiteral("base.csv"));
        const qsizetype at = base.indexOf(cutBefore);
        QVERIFY(at > 0);
        FileViewSession view;
        Reader reader;
        QCOMPARE(openFresh(view, reader, base).result, 0);
        const auto r = openFresh(view, reader, base.left(at));
        QVERIFY2(r.result != 0, qPrintable(QString::number(r.result)));
        QVERIFY(r.message);
        QVERIFY(!r.content);
        QVERIFY(!view.fileLoaded());
        QVERIFY(!view.saveEnabled());
    }

    // Each read gets a fill of its own that its rows go into on the worker and that is handed over
    // once, after the read, with the result and the message as they are without it. A read
    // started from the events served meanwhile is refused.
    void readsFillAndHandOver_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("rows");
        QTest::newRow("a file") << fixture(QStringLiteral("base.csv")) << 3;
        QTest::newRow("a file cut before its data") << fixture(QStringLiteral("base.csv")).left(40) << 0;
    }
    void readsFillAndHandOver()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, rows);
        struct CountingFill : platform::ChartFill {
            int rows = 0, handOvers = 0;
            void seriesAdded(std::size_t) override {}
            void row(const datarecord&) override { ++rows; }
            std::optional<double> markTime() const override { return std::nullopt; }
            void handOver() override { ++handOvers; }
        };
        FileViewSession view;
        std::vector<std::shared_ptr<CountingFill>> fills;
        view.setFillMaker([&fills] {
            fills.push_back(std::make_shared<CountingFill>());
            return fills.back();
        });
        DataProcess process;
        bool sawFillOnWorker = true;
        process.registerScopeCallbacks([](std::vector<series>*) {},
                                       [&view, &sawFillOnWorker](datarecord* row) {
                                           sawFillOnWorker = sawFillOnWorker && view.chartFill();
                                           if (row && view.chartFill())
                                               view.chartFill()->row(*row);
                                       },
                                       [](QString, bool) {}, [](QString, unsigned, bool, double) {},
                                       [](std::map<int, QString>*) {}, [](std::map<int, QString>*) {});
        Reader plain;
        FileViewSession without;
        const auto expected = openFresh(without, plain, bytes);
        bool refused = false, readingSeen = false;
        QTimer::singleShot(0, [&] {
            readingSeen = view.reading();
            try {
                view.read(process, fileName, streamOf(bytes), false, 0, QString());
            } catch (const std::logic_error&) {
                refused = true;
            }
        });
        view.beginOpen();
        const auto r = view.read(process, fileName, streamOf(bytes), false, 0, QString());
        QCOMPARE(r.result, expected.result);
        QCOMPARE(bool(r.message), bool(expected.message));
        if (r.message)
            QCOMPARE(r.message->text, expected.message->text);
        QCOMPARE(fills.size(), std::size_t(1));
        QCOMPARE(fills[0]->rows, rows);
        QCOMPARE(fills[0]->handOvers, 1);
        QVERIFY(sawFillOnWorker);
        QVERIFY(!view.chartFill());
        QVERIFY(!view.reading());
        // The timer ran inside the read only where the read lasted long enough to serve events;
        // wherever it ran meanwhile, its read was refused.
        QTRY_VERIFY(refused || !readingSeen);
        QCOMPARE(refused, readingSeen);
    }

    // A handed-over fill may hold the points an append replaced: it goes on another thread, for
    // an open and an append alike, and the session has let go of every one by its end.
    void handedOverFillGoesAside()
    {
        struct Fill : platform::ChartFill {
            std::atomic<int>* gone = nullptr;
            std::atomic<bool>* onUiThread = nullptr;
            Qt::HANDLE uiThread = QThread::currentThreadId();
            ~Fill() override
            {
                if (QThread::currentThreadId() == uiThread)
                    onUiThread->store(true);
                ++*gone;
            }
            void seriesAdded(std::size_t) override {}
            void row(const datarecord&) override {}
            std::optional<double> markTime() const override { return std::nullopt; }
            void handOver() override {}
        };
        std::atomic<int> made{0}, gone{0};
        std::atomic<bool> onUiThread{false};
        {
            FileViewSession view;
            view.setFillMaker([&] {
                auto fill = std::make_shared<Fill>();
                fill->gone = &gone;
                fill->onUiThread = &onUiThread;
                ++made;
                return fill;
            });
            Reader reader;
            QCOMPARE(openFresh(view, reader, fixture(QStringLiteral("base.csv"))).result, 0);
            QCOMPARE(view.read(reader.process, fileName, streamOf(laterBase()), true, 0, QString()).result, 0);
            QVERIFY(!view.chartFill());
        }
        QCOMPARE(made.load(), 2);
        QCOMPARE(gone.load(), 2);
        QVERIFY(!onUiThread.load());
    }
};

QTEST_GUILESS_MAIN(TestFileViewSession)
#include "tst_fileview_session.moc"
