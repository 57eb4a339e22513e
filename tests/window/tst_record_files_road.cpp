// Record files of a recording against the simulated device, on the test clock: the acquisition
// tick's hourly save and 12 h rotation into the next numbered file, and a service recording's coded
// copy decoded back and equal to the full text.
#include "RecordFilesSupport.h"
#include "RecordRoad.h"

#include "RecordFileNames.h"

#include <QPlainTextEdit>

using namespace windowtest;
using recordroad::Options;
using recordroad::Road;

class TestRecordFilesRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(windowtest::useTempFolderIn(temp));
    }
    void init() { QVERIFY(ProgramFolder().copied); }

    void hourlySaveAndRotation_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("data recording") << int(WindowKind::dataRecord);
        QTest::newRow("service recording") << int(WindowKind::serviceRecord);
    }
    void hourlySaveAndRotation()
    {
        QFETCH(int, kind);
        // Only the wall time moves: the link's time-outs keep counting real milliseconds.
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Program p;
        Options o;
        o.kind = kind;
        Road road(p, o);
        QVERIFY(road.device.started());
        QVERIFY(road.startAndIdentify());
        TmdiSubWindow* w = road.window;
        const double start = w->recordFileStart;
        const QString base = QFile::decodeName(w->recordBasePath);
        const QString first = operation::recordFileName(base, road.slot, 1);
        const QString second = operation::recordFileName(base, road.slot, 2);
        QVERIFY(road.tick(3));
        QVERIFY(!QFile::exists(first));

        clock->set(start + 3600.0 / 86400.0);
        QVERIFY(road.tick(1));
        QVERIFY(QFile::exists(first));
        const int rows = w->scope->getValueCount();
        QVERIFY(rows >= 4);
        QCOMPARE(recordtest::dataRows(first), rows);
        QCOMPARE(w->lastRecordSave, start + 3600.0 / 86400.0);
        if (kind == WindowKind::serviceRecord) {
            const QString coded = operation::codedCopyName(first);
            QVERIFY(QFile::exists(coded));
            const QByteArray decoded = recordtest::decodeZyk(recordtest::readAll(coded));
            QVERIFY(!decoded.isEmpty());
            QCOMPARE(decoded, recordtest::fullText(*w));
            // What only the coded copy holds: the hidden service values and bit-field traces.
            const QByteArray plain = recordtest::readAll(first);
            int hiddenSeries = 0;
            for (const series& s : w->seriesList) {
                if (!s.hidden && !s.bitfield)
                    continue;
                ++hiddenSeries;
                const QByteArray title = ";" + s.title.toUtf8() + ";";
                QVERIFY2(!plain.contains(title), title.constData());
            }
            QVERIFY(decoded.size() > plain.size());
        }

        QVERIFY(road.tick(2));
        clock->set(start + 0.5);
        QVERIFY(road.tick(1));
        QCOMPARE(w->recordCounter, 2);
        QCOMPARE(recordtest::dataRows(first), rows + 3);
        QVERIFY(!QFile::exists(second));
        QVERIFY(w->memInfo->toPlainText().contains(second));
        QVERIFY(road.tick(2));
        QVERIFY(w->scope->getValueCount() >= 1);

        // The close saves the second file.
        p.prompts.yesNoAnswers = {true};
        QVERIFY(w->close());
        flushDeletes();
        QVERIFY(recordtest::dataRows(second) >= 1);
        QVERIFY(p.prompts.messages().isEmpty());
    }

private:
    QTemporaryDir temp;
};

QTEST_MAIN(TestRecordFilesRoad)
#include "tst_record_files_road.moc"
