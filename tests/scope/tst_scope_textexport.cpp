// Series as text files: the tab-separated export, the series block, the file-name stem, and the
// result window's sizing and its UTF-16 save; every file checked byte by byte.
#include "Classmemogrid.h"
#include "ScopeTestSupport.h"
#include "classAddOns.h"
#include "classFrameScope.h"

#include "DateTime.h"
#include "FormatSettings.h"
#include "Prompts.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {
// Checks the text output of the scope, comparing the written files byte for byte, and the two
// small dialogs that belong to it. Dialogs are answered by a scripted prompter: a test queues file
// names and yes/no answers, runs the export or save, and then reads from the prompter's record
// what the user would have been asked. With no file name queued, a file dialog counts as
// cancelled. The prompter is renewed for each test, but the temporary folder is shared by the
// whole run, so file names must differ between tests or be removed again.
constexpr double kDay = 46000.0;  // 09.12.2025

// A file that cannot be opened reads as empty. The comparisons expect some content, so a missing
// file fails them instead of passing unnoticed.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Three series: "Temp ä" and "Leistung" shown, "Aus" hidden; two points at 14:30:15.700 and midnight.
void fillThree(TframeScope* frame)
{
    // The second series is on axis 1, the others are not; the series block shows this as R and L.
    std::vector<series> list{makeSeries(QStringLiteral("Temp ä"), 1), makeSeries("Leistung", 2, 1),
                             makeSeries("Aus", 3)};
    frame->setupSeries(&list);
    frame->seriesAt(2)->setActive(false);
    // The 700 ms show how each format treats fractions of a second: the tab-separated export drops
    // them, the series block keeps them in the day number.
    const double t0 = kDay + platform::encodeTime(14, 30, 15, 700);
    frame->seriesAt(0)->points().append(t0, 20.5);
    frame->seriesAt(0)->points().append(kDay + 1.0, -3.25);
    // Small enough to tell the number formats apart: the tab-separated export writes 1E-5, the
    // series block writes 0.
    frame->seriesAt(1)->points().append(t0, 1e-5);
    frame->seriesAt(1)->points().append(kDay + 1.0, 100);
    frame->seriesAt(2)->points().append(t0, 7);
    frame->seriesAt(2)->points().append(kDay + 1.0, 8);
}
} // namespace

// Qt Test calls init and cleanup around every test function and every data row, so the prompter,
// the decimal separator and the language start the same each time. Names ending in _data supply
// the rows for the test they are named after.
class TestScopeTextExport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exportReadableAndRaw_data();
    void exportReadableAndRaw();
    void exportShorterSeriesAndNoSeries();
    void exportUnwritableIsReported();
    void printSeriesBlock();
    void printSeriesEdgeCases();
    void fileNames_data();
    void fileNames();
    void gridSizing_data();
    void gridSizing();
    void gridSave();
    void gridSaveCancelledOrFailing();
    void suffixedNameOfAnotherFileIsAskedFor_data();
    void suffixedNameOfAnotherFileIsAskedFor();
    void searchDialog();

private:
    // Registered globally by address. init assigns a fresh value to this same object, which
    // empties the queues and the record of questions without changing the address.
    platform::ScriptedPrompter prompter;
    // Created once with the test object and deleted with its contents when that goes.
    QTemporaryDir dir;
};

void TestScopeTextExport::init()
{
    // Answers left over from an earlier test would otherwise be taken by the next dialog.
    prompter = platform::ScriptedPrompter();
    platform::setPrompter(&prompter);
    // Separator and language are settings of the whole process. The expected texts, such as "20,5"
    // and "Fehler", depend on them, so they are set here and not taken over from the machine.
    platform::formatSettings().decimalSeparator = QLatin1Char(',');
    ScopeLanguage::getInstance()->setLanguage(0);
}

void TestScopeTextExport::cleanup()
{
    // Takes back the global pointer, so that it does not go on pointing into this test object.
    platform::setPrompter(nullptr);
}

void TestScopeTextExport::exportReadableAndRaw_data()
{
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QByteArray>("expected");
    // The file is Latin-1, so the umlaut is the single byte E4. Every column ends with a tab, the
    // last one too, and the hidden series "Aus" does not appear.
    const QByteArray head = "time\tTemp \xE4\tLeistung\t\r\n";
    // The time is cut, not rounded: 14:30:15.700 gives 14:30:15. At midnight the time of day is
    // left out and the date stands alone.
    QTest::newRow("readable") << true
                              << head + "09.12.2025 14:30:15\t20,5\t1E-5\t\r\n" + "10.12.2025\t-3,25\t100\t\r\n";
    // Raw times are tenths of a second since midnight, taken from whole seconds: (14 * 3600 + 30 *
    // 60 + 15) * 10 = 522150, without the 700 ms. The date is lost, so the next midnight is 0.
    QTest::newRow("raw") << false << head + "522150\t20,5\t1E-5\t\r\n" + "0\t-3,25\t100\t\r\n";
}

void TestScopeTextExport::exportReadableAndRaw()
{
    QFETCH(bool, readable);
    QFETCH(QByteArray, expected);
    ScopeFrames f(false);
    fillThree(f.frame);
    // A name of its own per row: the name with the suffix added is asked about when it is there.
    const QString path = dir.filePath(QStringLiteral("export-") + QLatin1String(QTest::currentDataTag()));
    prompter.fileAnswers.push_back({path});
    f.frame->export2file(readable);
    // The name was given without a suffix, so this also proves that .csv is added.
    QCOMPARE(readAll(path + ".csv"), expected);
    // The next export proposes the file chosen last.
    f.frame->export2file(readable);
    // No answer is queued for this second call, so it ends as cancelled, but the dialog has been
    // recorded with the name it proposed.
    QCOMPARE(prompter.asked.back().kind, QStringLiteral("save"));
    QCOMPARE(prompter.asked.back().text, path + ".csv");
    QVERIFY(prompter.messages().isEmpty());
}

// Covers a series with fewer points than the others and a frame without any series.
void TestScopeTextExport::exportShorterSeriesAndNoSeries()
{
    ScopeFrames f(false);
    fillThree(f.frame);
    // Leaves only the first of the two points. The second row is still written, with nothing
    // between the tabs in this column, so the columns stay aligned.
    f.frame->seriesAt(1)->points().keepRange(0, 1);
    const QString path = dir.filePath(QStringLiteral("short.csv"));
    prompter.fileAnswers.push_back({path});
    f.frame->export2file(false);
    QCOMPARE(readAll(path), QByteArray("time\tTemp \xE4\tLeistung\t\r\n522150\t20,5\t1E-5\t\r\n0\t-3,25\t\t\r\n"));

    ScopeFrames empty(false);
    const QString none = dir.filePath(QStringLiteral("none.csv"));
    prompter.fileAnswers.push_back({none});
    empty.frame->export2file(true);
    // Without series the heading still has its time column, and no rows follow.
    QCOMPARE(readAll(none), QByteArray("time\t\r\n"));
}

// The folder in the path does not exist, so opening the file fails; the user must get exactly one
// message and no file. The frame is then used again to show that cancelling stays silent.
void TestScopeTextExport::exportUnwritableIsReported()
{
    ScopeFrames f(false);
    fillThree(f.frame);
    const QString path = dir.filePath(QStringLiteral("no/such/folder/x.csv"));
    prompter.fileAnswers.push_back({path});
    f.frame->export2file(true);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(prompter.messages().size(), 1);
    QCOMPARE(prompter.asked.back().caption, QStringLiteral("Fehler"));
    // Cancelled: nothing asked beyond the dialog, nothing written.
    prompter.asked.clear();
    f.frame->export2file(true);
    // The one entry is the file dialog itself; a message or a question would make it two.
    QCOMPARE(prompter.asked.size(), size_t(1));
}

// The block is three heading lines (titles, colours, axis sides) and then one line per point:
// time, mark text, the number passed in, and the values. Unlike the tab-separated export it
// includes the hidden series.
void TestScopeTextExport::printSeriesBlock()
{
    ScopeFrames f(false);
    fillThree(f.frame);
    f.frame->seriesAt(0)->setColour(0x0000FF);
    // The three colours test the width of the hex figures: at least six digits, padded with zeros
    // as in 0000FF, and eight when the top byte is in use as in 12345678.
    f.frame->seriesAt(1)->setColour(0x00FF8000);
    f.frame->seriesAt(2)->setColour(0x12345678);
    // A mark 0.2 s before the first point lies in the same second; one without text counts as none.
    // The later mark of that second comes first in the list (a mark made at a given time is appended).
    std::vector<double> markTimes{kDay + platform::encodeTime(14, 30, 15, 500), kDay + 1.0};
    std::vector<QString> markTexts{QStringLiteral("Start ä"), QString()};
    f.frame->setupVerticalMarks(&markTimes, &markTexts, linetooltype(2));
    f.frame->createVerticalMark(QStringLiteral("second"), 2, true, kDay + platform::encodeTime(14, 30, 15, 0));
    // Confirms that the appended mark is really there; the expected text below could otherwise
    // come out right with nothing competing for that second.
    QCOMPARE(f.frame->segmentMarks().size(), std::size_t(3));
    const QString path = dir.filePath(QStringLiteral("block.txt"));
    // Binary mode, so the line ends reach the file exactly as they are printed.
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    QVERIFY(file);
    std::fputs("before\n", file);
    f.frame->filePrintSeries(file, 42);
    std::fputs("after", file);  // the file stays open for the caller
    std::fclose(file);
    // Day numbers have 15 significant digits and a decimal comma, here 46000,6043483796. A whole
    // day such as 46001 has no decimals.
    const QByteArray t0 = QByteArray::number(kDay + platform::encodeTime(14, 30, 15, 700), 'g', 15).replace('.', ',');
    const QByteArray expected = "before\n"
                                "Temp \xE4;Leistung;Aus;\r\n"
                                "0000FF;FF8000;12345678;\r\n"
                                "L;R;L;\r\n" +
                                t0 + ";Start \xE4;42;20,5;0;7;\r\n" + "46001;0;42;-3,25;100;8;\r\nafter";
    QCOMPARE(readAll(path), expected);
}

// All calls write to one file, and the final text holds just the heading lines of series "A". This
// shows that the calls without series added nothing, and that a series without points still gets
// its three lines.
void TestScopeTextExport::printSeriesEdgeCases()
{
    const QString path = dir.filePath(QStringLiteral("edge.txt"));
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    QVERIFY(file);
    {
        ScopeFrames none(false);
        none.frame->filePrintSeries(file, 1);  // no series: nothing
        none.frame->filePrintSeries(nullptr, 1);
    }
    ScopeFrames f(false);
    std::vector<series> list{makeSeries("A", 1)};
    f.frame->setupSeries(&list);
    f.frame->filePrintSeries(file, 1);
    std::fclose(file);
    QCOMPARE(readAll(path), QByteArray("A;\r\n0000FF;\r\nL;\r\n"));
}

// A usable line has parts separated by slashes, ending in a number and a date with time. The name
// puts the number first, then the date as 20261210 and the time as 143015, then the leading parts
// with underscores for spaces.
void TestScopeTextExport::fileNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subTitle");
    QTest::addColumn<QString>("footText");
    QTest::addColumn<bool>("slide");
    QTest::addColumn<QString>("expected");
    const QString t = QStringLiteral("Thermostat A1 / 12345 / 10.12.2026 14:30:15");
    QTest::newRow("title") << t << "" << "" << false << "12345_20261210_143015_Thermostat_A1";
    // When the sub-title holds the full line, the name is built from it and the title is added at
    // the end.
    QTest::newRow("sub-title with title") << "Kanal 2/Ofen" << t << "" << false
                                          << "12345_20261210_143015_Thermostat_A1_Kanal_2_Ofen";
    // Two parts are too few for a name, so the result is empty.
    QTest::newRow("view") << "Visualisierung / Kanal 1" << "" << "" << false << "";
    // A visible top axis marks a slide: the name then comes from the foot text, not from the
    // title, and ends in _Folie.
    QTest::newRow("slide from foot") << "x / y / z" << "" << t << true << "12345_20261210_143015_Thermostat_A1_Folie";
    // Parts before the number are cut at a colon or an equals sign: "Gerät: A" leaves Gerät and
    // "Typ=B" leaves Typ. Umlauts stay.
    QTest::newRow("forbidden characters") << "Gerät: A / Typ=B / 7 / 01.02.2026 03:04:05" << "" << "" << false
                                          << "7_20260201_030405_Gerät_Typ";
    QTest::newRow("no slash") << "Thermostat" << "" << "" << false << "";
    QTest::newRow("empty") << "" << "" << "" << false << "";
    // A last part that is no date is used as it stands.
    QTest::newRow("short date part") << "A / 1 / x" << "" << "" << false << "1_x_A";
}

void TestScopeTextExport::fileNames()
{
    QFETCH(QString, title);
    QFETCH(QString, subTitle);
    QFETCH(QString, footText);
    QFETCH(bool, slide);
    QFETCH(QString, expected);
    ScopeFrames f(false);
    // The second line must not find its way into the name; none of the expected names contains it.
    f.frame->setTitleLines(ScopeTitleId::Title, title.isEmpty() ? QStringList() : QStringList{title, QStringLiteral("second line")});
    f.frame->setTitleLines(ScopeTitleId::SubTitle, subTitle.isEmpty() ? QStringList() : QStringList{subTitle});
    f.frame->setTitleLines(ScopeTitleId::Foot, footText.isEmpty() ? QStringList() : QStringList{footText});
    f.frame->topAxis()->setVisible(slide);
    QCOMPARE(f.frame->createFileName(), expected);
}

void TestScopeTextExport::gridSizing_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<int>("formWidth");
    // The grid is 384 pixels wide. The first column takes 96 and the single other one the
    // remaining 288.
    QTest::newRow("2 columns") << 2 << QList<int>{96, 288} << 400;
    // Here the columns add up to 96 + 3 * 144 = 528, more than the grid's 384, so the form has to
    // grow from 400 to 578.
    QTest::newRow("4 columns") << 4 << QList<int>{96, 144, 144, 144} << 578;
    QTest::newRow("1 column") << 1 << QList<int>{96} << 400;
}

void TestScopeTextExport::gridSizing()
{
    QFETCH(int, columns);
    QFETCH(QList<int>, widths);
    QFETCH(int, formWidth);
    TfrmMemoGrid g(nullptr);
    // The expected widths rest on this starting width. If the form's design changes, this line
    // fails first and shows why the others do.
    QCOMPARE(g.sgMemo->width(), 384);
    g.setColCount(columns);
    // Called directly, so the sizing runs without a window being opened.
    g.FormShow();
    for (int c = 0; c < columns; ++c)
        QCOMPARE(g.sgMemo->columnWidth(c), widths[c]);
    QCOMPARE(g.formWidth(), formWidth);
    if (columns > 2) {
        g.resize(2000, g.height());
        QCOMPARE(g.formWidth(), formWidth);  // cannot be widened
    }
}

// Fills cells, saves under a scripted name, and checks the dialog's state, the proposed name and
// the bytes.
void TestScopeTextExport::gridSave()
{
    TfrmMemoGrid g(nullptr);
    g.defaultFileName = QStringLiteral("Mittelwert_12345");
    g.setCell(0, 0, QStringLiteral("Mittelwert"));
    g.setCell(0, 1, QStringLiteral("a;b"));
    g.setCell(1, 2, QStringLiteral("grün"));
    const QString path = dir.filePath(QStringLiteral("grid.csv"));
    prompter.fileAnswers.push_back({path});
    g.btnSaveClick();
    QVERIFY(g.saved);
    QCOMPARE(g.savedFileName, path);
    QCOMPARE(g.result(), int(QDialog::Accepted));
    QVERIFY(prompter.asked.front().text.endsWith(QStringLiteral("/Mittelwert_12345")));
    // setCell takes column, then row: (1, 2) is the second cell of the third line. Each cell ends
    // with a semicolon, empty ones too, and "a;b" is written as it is, without quotes.
    const QString text = QStringLiteral("Mittelwert;;\r\na;b;;\r\n;grün;\r\n");
    QByteArray expected;
    // Writes the low byte before the high one, so that "ü" becomes FC 00.
    for (QChar c : text)
        expected.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const QByteArray bytes = readAll(path);
    QCOMPARE(bytes, expected);
    QCOMPARE(bytes.size(), 2 * text.size());  // UTF-16LE without a byte-order mark
}

// Tells the two ways of not saving apart: after cancelling there is no file name and no message,
// after a failed write the chosen name is kept and one message appears.
void TestScopeTextExport::gridSaveCancelledOrFailing()
{
    TfrmMemoGrid g(nullptr);
    g.btnSaveClick();  // cancelled
    QVERIFY(!g.saved);
    QVERIFY(g.savedFileName.isEmpty());
    QVERIFY(prompter.messages().isEmpty());
    QCOMPARE(g.result(), int(QDialog::Rejected));

    const QString path = dir.filePath(QStringLiteral("missing/grid.csv"));
    prompter.fileAnswers.push_back({path});
    g.btnSaveClick();
    QVERIFY(!g.saved);
    QCOMPARE(g.savedFileName, path);
    QCOMPARE(prompter.messages(), QStringList{QStringLiteral("Fehler beim Schreiben der Ergebnisse!")});
    QCOMPARE(prompter.asked.back().caption, QStringLiteral("Fehler"));
    QCOMPARE(g.result(), int(QDialog::Rejected));  // stays open for another path
}

// A name typed without its suffix: the dialog asked only whether to overwrite that name, and the
// suffix added after it made the export replace an existing file (a recording) without a word. Now
// the user is asked; a No keeps the file and writes nothing.
void TestScopeTextExport::suffixedNameOfAnotherFileIsAskedFor_data()
{
    // Both ways of saving run with both answers, because the series export and the result grid
    // each ask for themselves.
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("replace");
    QTest::newRow("series export, kept") << false << false;
    QTest::newRow("series export, replaced") << false << true;
    QTest::newRow("result grid, kept") << true << false;
    QTest::newRow("result grid, replaced") << true << true;
}

void TestScopeTextExport::suffixedNameOfAnotherFileIsAskedFor()
{
    QFETCH(bool, grid);
    QFETCH(bool, replace);
    const QString typed = dir.filePath(QStringLiteral("run1"));
    const QString existing = typed + QStringLiteral(".csv");
    const QByteArray recording = "CALDIMOREX_DATA;a recording\r\n";
    {
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(recording) == recording.size());
    }
    prompter.fileAnswers.push_back({typed});
    // Queued before the save, because the question comes up while it is still running.
    prompter.yesNoAnswers.push_back(replace);
    ScopeFrames f(false);
    fillThree(f.frame);
    TfrmMemoGrid g(nullptr);
    g.setCell(0, 0, QStringLiteral("Mittelwert"));
    if (grid)
        g.btnSaveClick();
    else
        f.frame->export2file(true);
    // The file dialog is recorded ahead of the question, so the entry is searched for by its kind
    // and not by position.
    const auto question = std::find_if(prompter.asked.begin(), prompter.asked.end(),
                                       [](const auto& a) { return a.kind == QLatin1String("askYesNo"); });
    QVERIFY(question != prompter.asked.end());
    QVERIFY2(question->text.startsWith(existing), qPrintable(question->text));
    QVERIFY(question->text.endsWith(QStringLiteral("Die Datei existiert bereits. Soll sie überschrieben werden?")));
    // Covers both answers: after a No the bytes must be unchanged, after a Yes they must differ.
    QCOMPARE(readAll(existing) == recording, !replace);
    // Only the name with the suffix may be used; nothing is left under the name as typed.
    QVERIFY(!QFile::exists(typed));
    QVERIFY(prompter.messages().isEmpty());
    if (grid) {
        QCOMPARE(g.saved, replace);
        QCOMPARE(g.result(), replace ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
    // A free name with the suffix added is written without a question.
    prompter.asked.clear();
    const QString fresh = dir.filePath(QStringLiteral("run2"));
    prompter.fileAnswers.push_back({fresh});
    f.frame->export2file(true);
    QVERIFY(QFile::exists(fresh + QStringLiteral(".csv")));
    // Just the file dialog. The series export is used here in the grid rows as well.
    QCOMPARE(prompter.asked.size(), std::size_t(1));
    // The next row uses the same folder and names. If run2.csv were left there, its "free" name
    // would lead to a question.
    QVERIFY(QFile::remove(existing) && QFile::remove(fresh + QStringLiteral(".csv")));
}

// Checks the texts and defaults the dialog starts with, then calls the button's handler directly:
// it must disable the button and accept the dialog.
void TestScopeTextExport::searchDialog()
{
    TfrmAddOns a(nullptr);
    QCOMPARE(a.windowTitle(), QStringLiteral("Zeitabschnitt suchen"));
    QCOMPARE(a.Edit1->text(), QStringLiteral("0,1"));
    QCOMPARE(a.Edit2->text(), QStringLiteral("00:30:00"));
    QCOMPARE(a.StaticText1->text(), QStringLiteral("Konstanz (K)"));
    QCOMPARE(a.StaticText2->text(), QStringLiteral("Zeitfenster (min)"));
    a.Button1Click();
    QVERIFY(!a.Button1->isEnabled());
    QCOMPARE(a.result(), int(QDialog::Accepted));
}

// The moc source has to follow in this file, since the class with Q_OBJECT is declared here and
// not in a header.
QTEST_MAIN(TestScopeTextExport)
#include "tst_scope_textexport.moc"
