// File-view windows opening and appending recorded files through the main window's commands, with
// the real libraries, a real main window (offscreen) and files in a temporary folder.
#include "RecordFileSample.h"
#include "RecordingSession.h"
#include "WindowTestSupport.h"
#include "classInfoWindow.h"

#include "ChartStream.h"
#include "DateTime.h"

#include <QBuffer>
#include <QPen>

#include <QAction>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QRegularExpression>

using namespace windowtest;
using recordsample::RecordSample;
using recordsample::recordFile;

namespace {

// The first channel window shown, and whether it was a file view with its chart tab in front then.
class FirstShow : public QObject {
public:
    // Only the first match is kept and later shows leave it alone. The pointer is compared
    // afterwards and never used to delete the window.
    TmdiSubWindow* window = nullptr;
    // Taken at the moment of the show, so tabs hidden later cannot make a wrong first appearance
    // look right.
    bool asView = false;

protected:
    // Meant for the application object, where a filter sees the events of every object in the main
    // thread. It only looks: returning false lets each event go on to its receiver.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && !window) {
            if (auto* w = qobject_cast<TmdiSubWindow*>(o)) {
                window = w;
                // isHidden() tells whether the page itself was hidden, whatever its parents'
                // state. isVisible() would also be false just because a parent is not on screen
                // yet, and would prove nothing here.
                asView = w->isFileView() && !w->isTabShown(TmdiSubWindow::Tab::dataConnection) &&
                         w->isTabShown(TmdiSubWindow::Tab::scope) &&
                         w->tabPage(TmdiSubWindow::Tab::dataConnection)->isHidden();
            }
        }
        return false;
    }
};

// Brings both kinds of line break to "\n", so the expected texts need only one form. A break at
// the end of the text stays, and the expected memo texts count on it.
QString memoText(const QPlainTextEdit* memo)
{
    QString t = memo->toPlainText();
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

// The chart's vertical marks of a type, by text, as the chart view stores them.
QStringList chartMarks(TmdiSubWindow* w, int type)
{
    // The chart is written to memory and decoded again, so the test sees what would be stored.
    // data() returns the whole array wherever the write position stands, so no seek is needed.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    w->scope()->saveChartToStream(&buffer);
    platform::ChartStreamData chart;
    platform::decodeChartStream(buffer.data(), chart);
    QStringList texts;
    for (const platform::ChartStreamMark& m : chart.marks)
        if (m.type == type)
            texts << m.text;
    // Sorted, so the order of the marks in the stream does not matter; expected lists must be in
    // sorted order too. Duplicates stay and would fail a comparison.
    texts.sort();
    return texts;
}

// Returns a decoded copy that later changes to the chart do not touch, so a state taken before a
// command can be compared with the one after it.
platform::ChartStreamData chartOf(TmdiSubWindow* w)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    w->scope()->saveChartToStream(&buffer);
    platform::ChartStreamData chart;
    platform::decodeChartStream(buffer.data(), chart);
    return chart;
}

// The chart's shown mark lines of a colour (the chart draws them as straight-line items).
int markLines(TmdiSubWindow* w, const QColor& colour)
{
    int count = 0;
    // The lines are found through Qt's object tree and read by class and property name, so this
    // test needs no header of the chart library. findChildren searches all levels below the page.
    for (QObject* o : w->tabPage(TmdiSubWindow::Tab::scope)->findChildren<QObject*>()) {
        if (qstrcmp(o->metaObject()->className(), "QCPItemStraightLine") != 0 || !o->property("visible").toBool())
            continue;
        // The whole colour must match, alpha included, so a line that is highlighted in another
        // colour leaves the count of its old one.
        if (o->property("pen").value<QPen>().color() == colour)
            ++count;
    }
    return count;
}

// Messages Qt and the chart library print while a test looks.
QStringList* printedMessages = nullptr;
// Qt takes a plain function as message handler, which cannot carry a list of its own; that is why
// the list is reached through a global pointer. With the pointer null the text is dropped. The
// message type is ignored, so debug output and warnings are kept alike.
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (printedMessages)
        printedMessages->append(text);
}

// An empty memo gives no lines, where split() alone would give one empty line. Text that ends in a
// break gives an empty last entry, so last() is the last real line only where no break follows it.
QStringList memoLines(const QPlainTextEdit* memo)
{
    const QString t = memoText(memo);
    return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
}

} // namespace

// All cases share one Program. Each closes its windows at the end, so the next one finds its first
// window in slot 1 again and reads it with channelWindow(1). Answers for dialogs are queued before
// the command that asks for them, because the command runs through to its end before it returns.
class TestFileView : public QObject {
    Q_OBJECT
private slots:
    // One program for all cases: the libraries are loaded once, as in a real run (a library
    // unloaded and loaded again from another copy leaves Qt's type registry pointing into the
    // unloaded copy).
    void initTestCase()
    {
        QVERIFY(temp.isValid());
        // On Unix Qt takes its temporary folder from TMPDIR. It is set before the program is
        // built, so that nothing made during the start lands in the system's folder.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        program = std::make_unique<Program>();
    }
    // A failed check returns from its case at once and can leave queued answers unread. They are
    // dropped here, or the next case would open the wrong file.
    void init()
    {
        program->prompts.clear();
        program->prompts.fileAnswers.clear();
        program->prompts.yesNoAnswers.clear();
        program->prompts.inputAnswers.clear();
    }
    void cleanup() { closeEveryWindow(*program); }
    // Ends the program while the application object and the temporary folder still exist.
    void cleanupTestCase() { program.reset(); }

    // Every record-file fixture opened fresh: result 0 loads, every other result shows its message,
    // loads nothing and leaves Append, Save and Export disabled.
    void openFixture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("code");
        // One row for each .csv file directly in the fixture folder, so a new fixture is tested
        // without a change here.
        QDirIterator it(QStringLiteral(CALDI_FIXTURES), {QStringLiteral("*.csv")});
        const QRegularExpression codeOf(QStringLiteral("code_(\\d+)_"));
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = QFileInfo(path).fileName();
            // The expected result is part of the file name: a name with "code_21_" in it gives 21,
            // while base.csv has no such part and gives 0, a file that must load.
            const auto m = codeOf.match(name);
            const int code = m.hasMatch() ? m.captured(1).toInt() : 0;
            QTest::newRow(qPrintable(name)) << path << code;
        }
    }
    void openFixture()
    {
        QFETCH(QString, file);
        QFETCH(int, code);
        Program& p = *program;
        p.prompts.fileAnswers.push_back({file});
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        QCOMPARE(w->kind(), int(WindowKind::fileView));
        // The wait window must be gone when the command returns, for a refused file as well as for
        // a loaded one.
        QVERIFY(!frmWait->isVisible());
        if (code == 0) {
            QCOMPARE(p.prompts.messages(), QStringList());
            QVERIFY(w->fileView().fileLoaded());
            QVERIFY(!memoText(w->infoPages().info()).isEmpty());
            QVERIFY(part<QAction>(*p.main, "actFileAppend")->isEnabled());
            QVERIFY(part<QAction>(*p.main, "actFileExport")->isEnabled());
            // Save follows the layout: it is enabled for format 0 only, while Append and Export
            // are enabled for every file that loads.
            QCOMPARE(part<QAction>(*p.main, "actFileSave")->isEnabled(), w->fileView().dataFileFormat() == 0);
        } else {
            QCOMPARE(p.prompts.messages().size(), 1);
            QCOMPARE(p.prompts.asked.back().caption, QStringLiteral("Fehler"));
            // Results from 21 on add a second line to the message: 20 shows text 515 alone, 21
            // shows texts 515 and 516 with a line break between them.
            const QString expected = code >= 21 ? p.text(515) + QStringLiteral("\r\n") + p.text(516) : p.text(515);
            QCOMPARE(p.prompts.messages().first(), expected);
            QVERIFY(!w->fileView().fileLoaded());
            QVERIFY(memoText(w->infoPages().info()).isEmpty());
            QVERIFY(memoText(w->infoPages().serialData()).isEmpty());
            QVERIFY(!part<QAction>(*p.main, "actFileAppend")->isEnabled());
            QVERIFY(!part<QAction>(*p.main, "actFileSave")->isEnabled());
            QVERIFY(!part<QAction>(*p.main, "actFileExport")->isEnabled());
        }
        // The information tabs are shown either way.
        QVERIFY(tabShown(w, TmdiSubWindow::Tab::info));
        QVERIFY(tabShown(w, TmdiSubWindow::Tab::status));
    }

    void openShowsHeaderMemoAndEventReport()
    {
        RecordSample s;
        s.device = QStringLiteral("Tobrina 300 / COM3");
        s.memo = {QStringLiteral("first line"), QStringLiteral("second line")};
        // The offsets are tenths of a second from the start of the recording: 100 is 10 s, so the
        // entry shows 14:03:17 after a start at 14:03:07; 150 gives 14:03:22 and 180 gives
        // 14:03:25.
        s.protocol = {{100, QStringLiteral("Segment 2")}, {150, QStringLiteral("Error 7: overheat")},
                      {180, QStringLiteral("error in lower case")}};
        const QString path = writeTestFile(temp, QStringLiteral("day.csv"), recordFile(s));
        Program& p = *program;
        TmdiSubWindow* w = openView(p, path);
        QCOMPARE(p.prompts.messages(), QStringList());
        // Labels and values alternate, so the file's path is entry 3. Other cases read it by that
        // index.
        QCOMPARE(memoLines(w->infoPages().info()), (QStringList{"Device name / interface:", "Tobrina 300 / COM3", "File name:",
                                                     path, "Serial number:", "815"}));
        QCOMPARE(memoLines(w->infoPages().serialData()),
                 (QStringList{"05.03.2024 14:03:07  Start of new data recording!", "05.03.2024 14:03:17  Segment 2",
                              "05.03.2024 14:03:22  Error 7: overheat", "05.03.2024 14:03:25  error in lower case"}));
        QCOMPARE(memoText(w->infoPages().memo()), QStringLiteral("first line\nsecond line\n"));
        QVERIFY(w->infoPages().memoChanged());
        // A device text of two parts is split at " / " into the device and its connection; the
        // next case shows that three parts are not.
        QCOMPARE(w->recording().deviceText(), QByteArray("Tobrina 300"));
        QCOMPARE(w->recording().connectionText(), QStringLiteral("COM3"));
        QCOMPARE(w->recording().deviceSerialNumber(), 815);
        QCOMPARE(w->fileView().dataFileFormat(), 0);
        QVERIFY(part<QAction>(*p.main, "actFileSave")->isEnabled());
        QVERIFY(w->scope()->getSeriesCount() >= 2);
    }

    void unsplitDeviceKeepsConnection()
    {
        RecordSample s;
        s.device = QStringLiteral("DEV / COM2 / CLIENT 3");
        Program& p = *program;
        // The window is opened first, so that it can be given a connection before the file is
        // loaded into it.
        p.main->openViewWindow();
        TmdiSubWindow* w = channelWindow(1);
        // A value that the file does not contain: were the device text split after all, COM9 would
        // be replaced and the check below would fail.
        w->recording().setConnectionText(QStringLiteral("COM9"));
        p.prompts.fileAnswers.push_back({writeTestFile(temp, QStringLiteral("three.csv"), recordFile(s))});
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actFileOpen"));
        QCOMPARE(w->recording().deviceText(), QByteArray("DEV / COM2 / CLIENT 3"));
        QCOMPARE(w->recording().connectionText(), QStringLiteral("COM9"));
        // The text for saving must equal the file's own, so that opening and saving does not
        // change the [DEVICE] line.
        QCOMPARE(w->headerDeviceForSave(), s.device);
    }

    void legacyLayouts()
    {
        Program& p = *program;
        TmdiSubWindow* w = openView(p, QStringLiteral(CALDI_FIXTURES "/legacy_recording.csv"));
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(w->fileView().dataFileFormat(), 1);
        QVERIFY(w->fileView().fileLoaded());
        // An older layout is shown as it is, but not saved in the current one.
        QVERIFY(part<QAction>(*p.main, "actFileAppend")->isEnabled());
        QVERIFY(!part<QAction>(*p.main, "actFileSave")->isEnabled());
        // The report of an older layout must not begin with text 119. value(0) gives an empty
        // string when the report has no lines, where first() would not be allowed.
        QVERIFY(!memoLines(w->infoPages().serialData()).value(0).contains(p.text(119).trimmed()));
    }

    void appendMergesMemoAndEventReport()
    {
        RecordSample first;
        first.memo = {QStringLiteral("first memo")};
        first.protocol = {{100, QStringLiteral("Error 1")}, {200, QStringLiteral("Segment 1")}};
        // Copied from the first file, so that serial number and series agree. A difference in
        // either, or a start before the first file's end, would have the append refused.
        RecordSample second = first;
        second.time = QStringLiteral("15:00:00.0");
        second.memo = {QStringLiteral("second memo")};
        second.protocol = {{50, QStringLiteral("Error 2")}};
        Program& p = *program;
        TmdiSubWindow* w = openView(p, writeTestFile(temp, QStringLiteral("a.csv"), recordFile(first)));
        QCOMPARE(chartMarks(w, ltError), QStringList{"Error 1"});
        QCOMPARE(chartMarks(w, ltSegment), QStringList{"Segment 1"});
        // Read before the append, because the same chart then grows in place.
        const int firstValues = w->scope()->getValueCount();
        const QString appended = writeTestFile(temp, QStringLiteral("b.csv"), recordFile(second));
        p.prompts.fileAnswers.push_back({appended});
        p.main->actFileAppendExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(memoText(w->infoPages().memo()), QStringLiteral("first memo\nsecond memo\n"));
        // The information page now names the appended file, not the one opened first.
        QCOMPARE(memoLines(w->infoPages().info()).value(3), appended);
        // The offset counts from the second file's own start: 50 tenths after 15:00:00 is
        // 15:00:05.
        QCOMPARE(memoLines(w->infoPages().serialData()).last(), QStringLiteral("05.03.2024 15:00:05  Error 2"));
        // The first file's marks stay; the appended file adds its own.
        QCOMPARE(chartMarks(w, ltError), (QStringList{"Error 1", "Error 2"}));
        // The appended file has no segment entry, so this list must be unchanged. A second
        // "Segment 1" would mean that the first file's marks were added twice.
        QCOMPARE(chartMarks(w, ltSegment), QStringList{"Segment 1"});
        QVERIFY2(w->scope()->getValueCount() > firstValues,
                 qPrintable(QStringLiteral("%1 vs %2").arg(w->scope()->getValueCount()).arg(firstValues)));
        QVERIFY(w->fileView().fileLoaded());
        QVERIFY(part<QAction>(*p.main, "actFileSave")->isEnabled());
    }

    // A refused append: its message, both information memos empty, the file stays loaded, and the
    // chart is not saved until a clean open.
    void refusedAppend_data()
    {
        // Each row differs from the first file in one point only, so the reason shown can come
        // from that point alone. The last column is the number of the text that gives it.
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("serial");
        QTest::addColumn<int>("seriesCount");
        QTest::addColumn<int>("reason");
        // The first file starts at 14:03:07, so 14:03:10 falls inside it. The other rows start at
        // 15:00, well after its end, and so pass this check.
        QTest::newRow("11 starts before the end") << "14:03:10.0" << 815 << 2 << 537;
        QTest::newRow("12 other serial number") << "15:00:00.0" << 816 << 2 << 538;
        QTest::newRow("13 other series") << "15:00:00.0" << 815 << 1 << 539;
    }
    void refusedAppend()
    {
        QFETCH(QString, time);
        QFETCH(int, serial);
        QFETCH(int, seriesCount);
        QFETCH(int, reason);
        RecordSample first;
        first.memo = {QStringLiteral("kept")};
        RecordSample second;
        second.time = time;
        second.serial = serial;
        second.seriesCount = seriesCount;
        Program& p = *program;
        const QString firstPath = writeTestFile(temp, QStringLiteral("first.csv"), recordFile(first));
        TmdiSubWindow* w = openView(p, firstPath);
        // Save has to be enabled before the append, or finding it disabled afterwards would say
        // nothing about the refusal.
        QVERIFY(part<QAction>(*p.main, "actFileSave")->isEnabled());
        p.prompts.fileAnswers.push_back({writeTestFile(temp, QStringLiteral("second.csv"), recordFile(second))});
        p.main->actFileAppendExecute();
        // Text 536 is the same for every refusal; the line after it tells the reason.
        QCOMPARE(p.prompts.messages(), QStringList{p.text(536) + QStringLiteral("\r\n") + p.text(reason)});
        QCOMPARE(p.prompts.asked.back().caption, QStringLiteral("Fehler"));
        QVERIFY(memoText(w->infoPages().info()).isEmpty());
        QVERIFY(memoText(w->infoPages().serialData()).isEmpty());
        // Unlike the two information memos, the user's memo survives a refused append, and nothing
        // of the second file is added to it.
        QCOMPARE(memoText(w->infoPages().memo()), QStringLiteral("kept\n"));
        QVERIFY(w->fileView().fileLoaded());
        QVERIFY(part<QAction>(*p.main, "actFileAppend")->isEnabled());
        QVERIFY(!part<QAction>(*p.main, "actFileSave")->isEnabled());

        // A clean open makes the view savable again.
        p.prompts.clear();
        p.prompts.fileAnswers.push_back({firstPath});
        // Opens into the same view again, with a file already known to be good, so only the
        // refused append can have kept Save disabled.
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actFileOpen"));
        QCOMPARE(p.prompts.messages(), QStringList());
        QVERIFY(part<QAction>(*p.main, "actFileSave")->isEnabled());
    }

    // A merged view saved through the Save command and opened again: both files' rows, memos and
    // marks, and the [DEVICE] text as the files had it.
    void savedMergedViewReadsBack()
    {
        RecordSample first;
        // A text of three parts, which is not split on loading, so the saved file shows whether it
        // came through whole.
        first.device = QStringLiteral("DEV / COM2 / CLIENT 3");
        first.memo = {QStringLiteral("first memo")};
        first.protocol = {{100, QStringLiteral("Error 1")}};
        RecordSample second = first;
        second.time = QStringLiteral("15:00:00.0");
        second.memo = {QStringLiteral("second memo")};
        // The writer keeps an entry at the time of a row.
        second.protocol = {{100, QStringLiteral("Segment 2")}};
        Program& p = *program;
        TmdiSubWindow* w = openView(p, writeTestFile(temp, QStringLiteral("a.csv"), recordFile(first)));
        p.prompts.fileAnswers.push_back({writeTestFile(temp, QStringLiteral("b.csv"), recordFile(second))});
        p.main->actFileAppendExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        const int mergedValues = w->scope()->getValueCount();
        // Both files have the same number of rows and series and together give 6. The exact number
        // also catches rows lost or doubled by the merge, which a comparison after reading back
        // could miss.
        QCOMPARE(mergedValues, 6);

        const QString saved = temp.filePath(QStringLiteral("merged.csv"));
        // The save dialog takes its answer from the same queue as the open dialog.
        p.prompts.fileAnswers.push_back({saved});
        p.main->actFileSaveExecute();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(352)});
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Checked in the raw bytes, line break included, so that a reader undoing a writer's
        // mistake cannot hide it. Only the first 300 bytes are printed on failure.
        QVERIFY2(bytes.contains("[DEVICE];DEV / COM2 / CLIENT 3\r\n"), bytes.left(300).constData());

        p.prompts.clear();
        p.prompts.fileAnswers.push_back({saved});
        // Opened through actVisualization, the file gets a window of its own in slot 2, and the
        // merged view stays as it was in slot 1.
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
        TmdiSubWindow* again = channelWindow(2);
        QVERIFY(again);
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(again->scope()->getValueCount(), mergedValues);
        const QString memo = memoText(again->infoPages().memo());
        QVERIFY2(memo.contains(QLatin1String("first memo")) && memo.contains(QLatin1String("second memo")),
                 qPrintable(memo));
        const QStringList events = memoLines(again->infoPages().serialData());
        // Exactly one of each: none would mean a lost entry, two an entry both stored in the file
        // and added again on loading.
        QVERIFY2(events.filter(QStringLiteral("Error 1")).size() == 1 && events.filter(QStringLiteral("Segment 2")).size() == 1,
                 qPrintable(events.join(QLatin1Char('|'))));
    }

    // An empty file empties the view whole: nothing of the earlier file stays, neither in the chart
    // (title, series, axis scales, marks) nor in the memos, the device or the serial number.
    void emptyFileEmptiesTheView()
    {
        Program& p = *program;
        p.main->openViewWindow();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        // The chart of a view that has not loaded anything is the measure for the emptied one, so
        // no default title or scale has to be written down here.
        const platform::ChartStreamData fresh = chartOf(w);
        RecordSample s;
        s.device = QStringLiteral("Tobrina 300 / COM3");
        // Neither 0 nor the sample's usual 815, so a serial number left behind shows up in both
        // checks further down.
        s.serial = 4711;
        s.memo = {QStringLiteral("earlier memo")};
        s.protocol = {{100, QStringLiteral("Segment 2")}, {200, QStringLiteral("Error 1")}};
        p.prompts.fileAnswers.push_back({writeTestFile(temp, QStringLiteral("a.csv"), recordFile(s))});
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actFileOpen"));
        QVERIFY(w->fileView().fileLoaded());
        // Proves that the file changes the title; otherwise finding the fresh title later would
        // prove nothing.
        QVERIFY(chartOf(w).title != fresh.title);

        p.prompts.clear();
        p.prompts.fileAnswers.push_back({writeTestFile(temp, QStringLiteral("empty.csv"), QByteArray())});
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actFileOpen"));
        // A file of no bytes is no error and brings no message, yet it does not count as loaded
        // either, so the file commands are disabled below.
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(w->scope()->getValueCount(), 0);
        QVERIFY(!w->fileView().fileLoaded());
        QVERIFY(!part<QAction>(*p.main, "actFileSave")->isEnabled());
        QVERIFY(!part<QAction>(*p.main, "actFileAppend")->isEnabled());
        QVERIFY(!part<QAction>(*p.main, "actFileExport")->isEnabled());

        const platform::ChartStreamData emptied = chartOf(w);
        QCOMPARE(emptied.title, fresh.title);
        QCOMPARE(emptied.subTitle, fresh.subTitle);
        QCOMPARE(emptied.series.size(), size_t(0));
        QVERIFY(emptied.marks.empty());
        // Pointers to the members let one loop compare title and scale of all three axes.
        for (auto axis : {&platform::ChartStreamData::bottomAxis, &platform::ChartStreamData::leftAxis,
                          &platform::ChartStreamData::rightAxis}) {
            QCOMPARE((emptied.*axis).title, (fresh.*axis).title);
            QCOMPARE((emptied.*axis).minimum, (fresh.*axis).minimum);
            QCOMPARE((emptied.*axis).maximum, (fresh.*axis).maximum);
        }
        QCOMPARE(emptied.customAxes.size(), fresh.customAxes.size());
        QVERIFY(memoText(w->infoPages().info()).isEmpty());
        QVERIFY(memoText(w->infoPages().serialData()).isEmpty());
        QVERIFY(memoText(w->infoPages().memo()).isEmpty());
        QVERIFY(w->recording().deviceText().isEmpty());
        QCOMPARE(w->recording().deviceSerialNumber(), 0);
        // The information tabs go away here, whereas a file refused with a message still shows
        // them.
        QVERIFY(!tabShown(w, TmdiSubWindow::Tab::info));
        QVERIFY(!tabShown(w, TmdiSubWindow::Tab::status));

        // The emptied view takes the next file as a fresh one.
        p.prompts.fileAnswers.push_back({writeTestFile(temp, QStringLiteral("b.csv"), recordFile(RecordSample{}))});
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actFileOpen"));
        QCOMPARE(p.prompts.messages(), QStringList());
        QVERIFY(w->fileView().fileLoaded());
        QCOMPARE(w->recording().deviceSerialNumber(), 815);
    }

    // A segment or error mark of a file with fewer than three series is drawn at its own row's time.
    void marksOfFilesWithFewSeriesAreDrawn_data()
    {
        QTest::addColumn<int>("seriesCount");
        QTest::newRow("one series") << 1;
        QTest::newRow("two series") << 2;
        QTest::newRow("four series") << 4;
    }
    void marksOfFilesWithFewSeriesAreDrawn()
    {
        QFETCH(int, seriesCount);
        RecordSample s;
        s.seriesCount = seriesCount;
        s.rows = 5;
        // The offsets are 10 s and 30 s after the start, so the two marks stand 20 s apart and a
        // highlight within 3 s can reach only one of them.
        s.protocol = {{100, QStringLiteral("Segment 2")}, {300, QStringLiteral("Error 4: level")}};
        Program& p = *program;
        TmdiSubWindow* w = openView(p, writeTestFile(temp, QStringLiteral("few.csv"), recordFile(s)));
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(chartMarks(w, ltSegment), QStringList{"Segment 2"});
        const QColor yellow(255, 255, 0), red(255, 0, 0), green(0, 255, 0);
        // Segment lines are yellow, error lines red, and a highlighted line green. One of each
        // colour also means that no mark is drawn twice.
        QCOMPARE(markLines(w, yellow), 1);
        QCOMPARE(markLines(w, red), 1);
        // The segment line sits at its row (10 s after the start), not elsewhere: only there does
        // highlighting (within 3 s) find it.
        const double start = platform::encodeDate(2024, 3, 5) + platform::encodeTime(14, 3, 7, 100);
        // Times are in days, so seconds are divided by 86400. At 30 s there is only the error
        // mark; asking for a segment there must find nothing, as the segment is 20 s away.
        w->scope()->highlightMark(start + 30.0 / 86400.0, ltSegment);
        QCOMPARE(markLines(w, green), 0);
        w->scope()->highlightMark(start + 10.0 / 86400.0, ltSegment);
        QCOMPARE(markLines(w, green), 1);
        // The line itself changes colour. Had a green one been drawn over it, the yellow one would
        // still be counted.
        QCOMPARE(markLines(w, yellow), 0);
        w->scope()->resetHighlightMark();
    }

    void fileNamesOutsideTheCodePage()
    {
        Program& p = *program;
        // Japanese characters and the Polish letters are not found together in one Windows code
        // page, so a path that passed through one would lose characters, and the file would not
        // open or its name would be shown wrong.
        const QString path = writeTestFile(temp, QStringLiteral("Messung \u65E5\u672C \u0141\u00F3d\u017A.csv"), recordFile(RecordSample{}));
        TmdiSubWindow* w = openView(p, path);
        QCOMPARE(p.prompts.messages(), QStringList());
        QVERIFY(w->fileView().fileLoaded());
        QCOMPARE(memoLines(w->infoPages().info()).value(3), path);
    }

    void missingFileIsReported()
    {
        Program& p = *program;
        p.main->openViewWindow();
        // The folder is never created, so opening fails on the path itself and not on the content.
        p.prompts.fileAnswers.push_back({temp.filePath(QStringLiteral("nowhere/none.csv"))});
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actFileOpen"));
        QCOMPARE(p.prompts.messages().size(), 1);
        QVERIFY(!channelWindow(1)->fileView().fileLoaded());
        QVERIFY(!frmWait->isVisible());
        // The panel must not stay up after the failure, just like the wait window.
        QVERIFY(!part<QWidget>(*p.main, "pnlBigPanel")->isVisible());
    }

    void cancelledDialogLoadsNothing()
    {
        Program& p = *program;
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actFileOpen"));  // no window: a view window on slot 1
        QVERIFY(channelWindow(1));
        // No answer was queued, which stands for a cancelled dialog. One question in all means
        // that the cancel is neither asked again nor followed by a message.
        QCOMPARE(p.prompts.asked.size(), size_t(1));
        QCOMPARE(p.prompts.asked[0].kind, QStringLiteral("open"));
        QVERIFY(!channelWindow(1)->fileView().fileLoaded());
    }

    // A new view window is first shown as a view: the other kinds' tabs are gone before its first
    // layout; it opens maximized and active as every channel window does.
    void viewWindowIsFirstShownAsAView()
    {
        Program& p = *program;
        FirstShow first;
        // Installed before the call, because the window is first shown inside openViewWindow(),
        // before the caller has a pointer to it.
        qApp->installEventFilter(&first);
        TmdiSubWindow* w = p.main->openViewWindow();
        qApp->removeEventFilter(&first);
        QVERIFY(w);
        // The window seen first must be the one returned, so no other channel window was shown on
        // the way.
        QCOMPARE(first.window, w);
        QVERIFY(first.asView);
        QVERIFY(w->isVisible());
        QVERIFY(w->isMaximized());
        QCOMPARE(w->mdiArea()->activeSubWindow(), w);
        QVERIFY(!w->isTabShown(TmdiSubWindow::Tab::dataConnection));
        QVERIFY(w->isTabShown(TmdiSubWindow::Tab::scope));
        QVERIFY(w->isTabShown(TmdiSubWindow::Tab::options));
        QVERIFY(w->tabPage(TmdiSubWindow::Tab::scope)->isVisible());
        QVERIFY(!w->tabPage(TmdiSubWindow::Tab::dataConnection)->isVisible());
    }

    // A recorded day in a view window, for looking at.
    // A new view opened and painted draws no chart of no size: the program profile on its hidden
    // tab used to, and its paint buffers of no size refused the painter.
    void paintingDrawsNoChartOfNoSize()
    {
        Program& p = *program;
        p.prompts.fileAnswers.push_back({QStringLiteral(CALDI_FIXTURES "/base.csv")});
        QStringList printed;
        // The list lives on this function's stack, so the global pointer may be set only until the
        // handler is put back.
        printedMessages = &printed;
        const QtMessageHandler before = qInstallMessageHandler(keepMessage);
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
        TmdiSubWindow* w = channelWindow(1);
        // A plain test instead of QVERIFY, which would return here and leave the handler installed
        // with a pointer to a list that is gone. The check follows once both are restored.
        if (w)
            w->grab();
        // Puts back the handler that was active before, so later messages reach the test's own
        // output again.
        qInstallMessageHandler(before);
        printedMessages = nullptr;
        QVERIFY(w);
        QVERIFY(w->fileView().fileLoaded());
        for (const QString& text : printed)
            QVERIFY2(!text.contains(QStringLiteral("inactive painter")) && !text.contains(QStringLiteral("QPainter::begin")),
                     qPrintable(text));
    }

    void screenshotOfARecordedDay()
    {
        RecordSample s;
        s.device = QStringLiteral("Tobrina 300 / /dev/ttyS0");
        s.seriesCount = 6;
        // 8640 rows at 100 tenths, that is 10 s, make 86400 s: a full day from 00:00.
        s.rows = 8640;
        s.stepTenths = 100;
        s.time = QStringLiteral("00:00:00.0");
        s.memo = {QStringLiteral("Stability run, bath 3")};
        // Hours turned into tenths of a second: 3600 * 10 * 6 = 216000 puts the segment at 06:00,
        // and the factor 14 puts the error at 14:00.
        s.protocol = {{3600 * 10 * 6, QStringLiteral("Segment 2")}, {3600 * 10 * 14, QStringLiteral("Error 12: level")}};
        Program& p = *program;
        TmdiSubWindow* w = openView(p, writeTestFile(temp, QStringLiteral("day.csv"), recordFile(s)));
        QCOMPARE(p.prompts.messages(), QStringList());
        w->showMaximized();
        // Handles the pending layout and paint events, so the picture shows the window at its
        // final size.
        QCoreApplication::processEvents();
        QVERIFY(QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR)));
        QVERIFY(p.main->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/file_view_day.png")));
        w->showTab(TmdiSubWindow::Tab::status);
        QCoreApplication::processEvents();
        QVERIFY(w->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/file_view_events.png")));
    }

private:
    // Declared before the program and so destroyed after it: members go in reverse order, and the
    // folder outlasts whatever still has files in it.
    QTemporaryDir temp;
    // Built in initTestCase() and not with this object, because TMPDIR has to be set first. init()
    // and the cases use it without a check.
    std::unique_ptr<Program> program;
};

// Creates the QApplication and runs the private slots in the order of their declaration; a slot
// whose name ends in _data supplies the rows for the case of the same name.
QTEST_MAIN(TestFileView)
#include "tst_file_view.moc"
