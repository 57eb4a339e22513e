// File views saving what they show through the main window's Save, with the real libraries, a real
// main window (offscreen) and files in a temporary folder: what a view saves reads back the same,
// and what it could not read back is not written.
#include "RecordFileSample.h"
#include "RecordingSession.h"
#include "WindowTestSupport.h"

#include "ChartStream.h"
#include "DateTime.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAction>
#include <QBuffer>
#include <QLabel>

#include <algorithm>
#include <cmath>

using namespace windowtest;
using recordsample::RecordSample;
using recordsample::recordFile;

namespace {

platform::ChartStreamData chartOf(TmdiSubWindow* w)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    w->scope()->saveChartToStream(&buffer);
    platform::ChartStreamData chart;
    platform::decodeChartStream(buffer.data(), chart);
    return chart;
}

// Every series of a window's chart: title, tag and points, gaps compared as gaps.
struct ShownSeries {
    QString title;
    int tag = -1;
    std::vector<double> x, y;
    bool operator==(const ShownSeries& o) const
    {
        auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
            return a.size() == b.size()
                   && std::equal(a.begin(), a.end(), b.begin(),
                                 [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); });
        };
        return title == o.title && tag == o.tag && same(x, o.x) && same(y, o.y);
    }
};

std::vector<ShownSeries> shownSeries(TmdiSubWindow* w)
{
    std::vector<ShownSeries> list;
    for (const platform::ChartStreamSeries& s : chartOf(w).series)
        list.push_back({s.title, s.tag, s.x, s.y});
    return list;
}

QString seriesText(const std::vector<ShownSeries>& list)
{
    QStringList out;
    for (const ShownSeries& s : list) {
        QStringList ys;
        for (double y : s.y)
            ys << QString::number(y);
        out << QStringLiteral("%1/%2: %3").arg(s.title).arg(s.tag).arg(ys.join(QLatin1Char(',')));
    }
    return out.join(QLatin1String(" | "));
}

// The start of the record samples: 05.03.2024 14:03:07.1.
double sampleStart()
{
    return platform::encodeDate(2024, 3, 5) + platform::encodeTime(14, 3, 7, 100);
}

// Tenths of a second from the samples' start.
int tenthsFromStart(double time)
{
    return int(std::llround((time - sampleStart()) * 864000.0));
}

} // namespace

class TestFileViewSave : public QObject {
    Q_OBJECT
private slots:
    // One program for all cases: the libraries are loaded once, as in a real run.
    void initTestCase()
    {
        QVERIFY(temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        program = std::make_unique<Program>();
    }
    void init()
    {
        program->prompts.clear();
        program->prompts.fileAnswers.clear();
    }
    void cleanup() { closeEveryWindow(*program); }
    void cleanupTestCase() { program.reset(); }

    // A file with bit groups saved from a view keeps them: its [BITFIELD] line is written back, the
    // bit series are no columns of their own, and the saved file reads back to the same series and
    // values (and saves again to the same bytes).
    void bitFieldFileKeepsItsBitsAtSave_data()
    {
        QTest::addColumn<QByteArray>("bitfield");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("bitSeries");
        // b reaches past bit 15 and describes no bits: the reader keeps a alone.
        QTest::newRow("a group past bit 15") << QByteArray("[BITFIELD];3;a:8;b:9") << QByteArray("[BITFIELD];3;a:8") << 1;
        QTest::newRow("named and unnamed groups") << QByteArray("[BITFIELD];3;a:1;:2;b:3")
                                                  << QByteArray("[BITFIELD];3;a:1;:2;b:3") << 2;
    }
    void bitFieldFileKeepsItsBitsAtSave()
    {
        QFETCH(QByteArray, bitfield);
        QFETCH(QByteArray, written);
        QFETCH(int, bitSeries);
        RecordSample s;
        s.seriesCount = 3;
        s.rows = 4;
        QByteArray bytes = recordFile(s);
        bytes.replace("[SIGNAL];", bitfield + "\r\n[SIGNAL];");
        Program& p = *program;
        TmdiSubWindow* w = openView(p, writeTestFile(temp, QStringLiteral("bits.csv"), bytes));
        QCOMPARE(p.prompts.messages(), QStringList());
        const std::vector<ShownSeries> opened = shownSeries(w);
        QCOMPARE(int(opened.size()), 3 + bitSeries);
        QCOMPARE(opened.back().tag, 3);

        const QString saved = rowFile(QStringLiteral("bits-saved"));
        p.prompts.fileAnswers.push_back({saved});
        p.main->actFileSaveExecute();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(352)});
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray savedBytes = f.readAll();
        QVERIFY2(savedBytes.contains("\r\n" + written + "\r\n"), savedBytes.left(600).constData());
        QVERIFY2(savedBytes.contains("\r\n[SIGNAL];;1;2;3\r\n"), savedBytes.left(600).constData());

        p.prompts.clear();
        p.prompts.fileAnswers.push_back({saved});
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
        TmdiSubWindow* again = channelWindow(2);
        QVERIFY(again);
        QCOMPARE(p.prompts.messages(), QStringList());
        const std::vector<ShownSeries> reopened = shownSeries(again);
        QVERIFY2(reopened == opened, qPrintable(seriesText(reopened) + QStringLiteral("\nnot\n") + seriesText(opened)));

        const QString savedAgain = rowFile(QStringLiteral("bits-saved-again"));
        p.prompts.fileAnswers.push_back({savedAgain});
        p.main->actFileSaveExecute();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(352)});
        QFile g(savedAgain);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), savedBytes);
    }

    // Entries of a hand-made file stay at their times through a Save: a protocol entry before the
    // first row, rows before the file's start and an hour apart, two entries at one time (joined
    // as a recording joins them).
    void handMadeEntriesKeepTheirTimes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("rows");        // tenths from the start
        QTest::addColumn<QStringList>("entries");   // "tenths: text"
        RecordSample before;
        before.firstRowTenths = 100;
        before.protocol = {{0, QStringLiteral("Segment 1")}, {200, QStringLiteral("Segment 2")}};
        QTest::newRow("an entry before the first row")
            << recordFile(before) << QList<int>{100, 200, 300} << QStringList{"0: Segment 1", "200: Segment 2"};
        RecordSample hourly;
        hourly.firstRowTenths = -36000;
        hourly.stepTenths = 36000;
        hourly.protocol = {{0, QStringLiteral("Segment 1")}};
        QTest::newRow("a row an hour before the start")
            << recordFile(hourly) << QList<int>{-36000, 0, 36000} << QStringList{"0: Segment 1"};
        RecordSample twice;
        twice.protocol = {{100, QStringLiteral("Segment 2")}, {100, QStringLiteral("Error 3: level")}};
        QTest::newRow("two entries at one time")
            << recordFile(twice) << QList<int>{0, 100, 200} << QStringList{"100: Segment 2 | Error 3: level"};
    }
    void handMadeEntriesKeepTheirTimes()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, entries);
        auto rowTenths = [](TmdiSubWindow* w) {
            QList<int> tenths;
            const std::vector<ShownSeries> shown = shownSeries(w);
            for (double x : shown.empty() ? std::vector<double>{} : shown.front().x)
                tenths << tenthsFromStart(x);
            return tenths;
        };
        Program& p = *program;
        TmdiSubWindow* w = openView(p, writeTestFile(temp, QStringLiteral("hand-made.csv"), file));
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(rowTenths(w), rows);
        const std::vector<ShownSeries> opened = shownSeries(w);

        const QString saved = rowFile(QStringLiteral("hand-made-saved"));
        p.prompts.fileAnswers.push_back({saved});
        p.main->actFileSaveExecute();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(352)});

        p.prompts.clear();
        p.prompts.fileAnswers.push_back({saved});
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
        TmdiSubWindow* again = channelWindow(2);
        QVERIFY(again);
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(rowTenths(again), rows);
        QVERIFY2(shownSeries(again) == opened, qPrintable(seriesText(shownSeries(again))));
        QStringList read;
        for (const auto& [time, text] : again->dataProcess()->readDataProtocol())
            read << QStringLiteral("%1: %2").arg(tenthsFromStart(time)).arg(text);
        QCOMPARE(read, entries);
    }

    // A view never writes a file it cannot read again: a Windows-1252 description of 9 MiB of "ä"
    // takes 18 MiB in UTF-8, more than the reader takes in one line, so the Save says so and
    // writes nothing.
    void overlongLineIsNotWritten()
    {
        QByteArray bytes = recordFile(RecordSample{});
        // Not a file of the UTF-8 writer: its first line is no type line.
        bytes.replace("[TYPE];CALDIMOREX_DATA\r\n[VERSION];\"1.0\"\r\n", "[VERSION];\"1.0\"\r\n[TYPE];CALDIMOREX_DATA\r\n");
        bytes.replace("[AXIS];", "[DESCRIPTION];;" + QByteArray(9 << 20, '\xE4') + ";Pump\r\n[AXIS];");
        Program& p = *program;
        TmdiSubWindow* w = openView(p, writeTestFile(temp, QStringLiteral("long.csv"), bytes));
        QCOMPARE(p.prompts.messages(), QStringList());
        QVERIFY(w->fileView().saveEnabled());

        const QString saved = temp.filePath(QStringLiteral("long-saved.csv"));
        p.prompts.fileAnswers.push_back({saved});
        p.main->actFileSaveExecute();
        const QString reason =
            p.text(CLanguage::textRecordLineTooLong).arg(QStringLiteral("[DESCRIPTION]")).arg(16);
        QCOMPARE(p.prompts.messages(), QStringList{p.text(151) + QLatin1Char('\n') + reason});
        QVERIFY(!QFile::exists(saved));
    }

    // A file made elsewhere whose memo is one line of a megabyte: the view shows the memo cut, says
    // so and takes no edit of it; a Save writes the memo as the file holds it.
    void overlongMemoIsShownCutAndSavedWhole()
    {
        RecordSample s;
        const QString cell = QStringLiteral("Ab;c \u00e4\u20ac\U0001D11E");
        s.memo = QStringList{cell.repeated((1 << 20) / cell.size())};
        const QByteArray bytes = recordFile(s);
        Program& p = *program;
        TmdiSubWindow* w = openView(p, writeTestFile(temp, QStringLiteral("long-memo.csv"), bytes));
        QCOMPARE(p.prompts.messages(), QStringList());

        w->showTab(TmdiSubWindow::Tab::info);
        MemoEdit* memo = w->infoPages().memo();
        memo->grab();
        const QStringList shown = memo->toPlainText().split(QLatin1Char('\n'));
        QVERIFY(shown.front().endsWith(QChar(0x2026)));
        for (const QString& line : shown)
            QVERIFY(line.size() <= MemoEdit::maxLineLength);
        QVERIFY(memo->isReadOnly());
        const QLabel* cut = part<QLabel>(*w, "lblMemoCut");
        QVERIFY(cut->isVisible());
        QCOMPARE(cut->text(), p.text(CLanguage::textMemoShownCut));
        QTest::keyClick(memo, Qt::Key_X);
        // The accessibility interface edits past read-only.
        QAccessible::queryAccessibleInterface(memo)->editableTextInterface()->insertText(0, QStringLiteral("x\n"));
        QCoreApplication::sendPostedEvents(memo);
        QCOMPARE(memo->toPlainText(), shown.join(QLatin1Char('\n')));

        const QString saved = temp.filePath(QStringLiteral("long-memo-saved.csv"));
        p.prompts.fileAnswers.push_back({saved});
        p.main->actFileSaveExecute();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(352)});
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto memoBlock = [](const QByteArray& file) {
            const qsizetype from = file.indexOf("\r\n[MEMO];");
            return from < 0 ? QByteArray() : file.mid(from, file.indexOf("\r\n\r\n", from + 2) - from);
        };
        const QByteArray written = memoBlock(f.readAll());
        QVERIFY(written.size() > (1 << 20));
        QVERIFY(written == memoBlock(bytes));
    }

private:
    // A file of this data row alone: no row's save meets the file of an earlier one.
    QString rowFile(const QString& stem) const
    {
        return temp.filePath(stem + QLatin1Char(' ') + QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(".csv"));
    }

    QTemporaryDir temp;
    std::unique_ptr<Program> program;
};

QTEST_MAIN(TestFileViewSave)
#include "tst_file_view_save.moc"
