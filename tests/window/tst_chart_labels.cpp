// The chart labels file of the program folder applied to real windows: both blocks per language,
// one block only (defaults), long lines in pieces, Windows-1252 umlauts, the file view's axis titles.
#include "WindowTestSupport.h"

#include "Cp1252.h"

#include <QLineEdit>

using namespace windowtest;

namespace {

// A complete file: axis block and series block, each line named after its place.
QByteArray labelsFile(bool axes = true, bool seriesBlock = true, const QByteArray& y1German = "Temp DE links")
{
    QByteArray text = "; labels of this site\r\n";
    if (axes) {
        text += "[Axes Labels]\r\nunused\r\n" + y1German + "\r\nLeistung DE rechts\r\nunused\r\nTemp EN left\r\n"
                "Power EN right\r\n";
    }
    if (seriesBlock) {
        text += "[VALUE SERIES]\r\nunused\r\n";
        for (int k = 1; k <= 21; ++k)
            text += "Reihe " + QByteArray::number(k) + "\r\n";
        for (int k = 1; k <= 21; ++k)
            text += "Row " + QByteArray::number(k) + "\r\n";
        for (int k = 44; k <= 50; ++k)
            text += "unused\r\n";
    }
    return text;
}

// Looks through the line edits at any depth below the window, shown or not, so a test can check an
// axis title without knowing which field holds it.
bool someEditShows(QWidget* w, const QString& text)
{
    for (const QLineEdit* e : w->findChildren<QLineEdit*>())
        if (e->text() == text)
            return true;
    return false;
}

} // namespace

class TestChartLabels : public QObject {
    Q_OBJECT
private:
    static void writeLabels(Program& p, const QByteArray& bytes)
    {
        // The name is appended without a separator, so the folder's path has to end in one. The
        // file is closed when the function returns, before a test loads the labels.
        QFile f(p.folder.path() + "Labels.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    // Runs before every test and data row. When the check fails, Qt Test skips the test function
    // for that row.
    void init() { QVERIFY(ProgramFolder().copied); }

    void bothBlocksByLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("y1");
        QTest::addColumn<QString>("y2");
        QTest::addColumn<QString>("row0");
        QTest::addColumn<QString>("row19");
        // The block has 21 titles per language but the window has 20 rows, so row 19 shows "Reihe
        // 20" and "Reihe 21" is not used.
        QTest::newRow("German") << int(CLanguage::German) << "Temp DE links" << "Leistung DE rechts" << "Reihe 1"
                                << "Reihe 20";
        QTest::newRow("English") << int(CLanguage::English) << "Temp EN left" << "Power EN right" << "Row 1"
                                 << "Row 20";
    }
    void bothBlocksByLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, y1);
        QFETCH(QString, y2);
        QFETCH(QString, row0);
        QFETCH(QString, row19);
        Program p;
        writeLabels(p, labelsFile());
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w && w->scope());
        // The language is shared by the whole process. It is set back before the first check,
        // because a failing QVERIFY or QCOMPARE leaves the function at once and later tests would
        // then run in German.
        CLanguage::getInstance()->setLanguage(language);
        const bool complete = w->loadChartLabels();
        CLanguage::getInstance()->setLanguage(CLanguage::English);
        QVERIFY(complete);
        QCOMPARE(w->series().rows().size(), std::size_t(20));
        QCOMPARE(w->series().rows()[0].title, row0);
        QCOMPARE(w->series().rows()[19].title, row19);
        QVERIFY(someEditShows(w, y1));
        QVERIFY(someEditShows(w, y2));
    }

    void oneBlockGivesDefaults_data()
    {
        QTest::addColumn<bool>("axes");
        QTest::addColumn<bool>("seriesBlock");
        QTest::newRow("axes only") << true << false;
        QTest::newRow("series only") << false << true;
        QTest::newRow("commented header") << false << true;
    }
    void oneBlockGivesDefaults()
    {
        QFETCH(bool, axes);
        QFETCH(bool, seriesBlock);
        Program p;
        QByteArray bytes = labelsFile(axes, seriesBlock);
        // The data is the series block alone with a commented axis header in front. That line must
        // not pass for the missing block, so the expected outcome is the same as for "series
        // only".
        if (QByteArray(QTest::currentDataTag()) == "commented header")
            bytes = "# [AXES LABELS]\r\n" + bytes;
        writeLabels(p, bytes);
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w && w->scope());
        const QString before = w->series().rows()[0].title;
        QVERIFY(!w->loadChartLabels());
        // A single block is not applied in part: the row titles stay even when the series block is
        // complete, and both axis titles are the defaults even when the axis block is.
        QCOMPARE(w->series().rows()[0].title, before);
        QVERIFY(someEditShows(w, p.text(88)));
        QVERIFY(someEditShows(w, p.text(445)));
    }

    // A line longer than 498 bytes counts as several lines: the block shifts.
    void longLineIsReadInPieces()
    {
        Program p;
        writeLabels(p, labelsFile(true, true, QByteArray(600, 'x')));
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w && w->scope());
        TmdiSubWindow::LabelTexts axes;
        TmdiSubWindow::LabelTexts rows;
        // Reads the lines without applying them. The 600 bytes arrive as pieces of 498 and 102 at
        // places 1 and 2, so the lines after them move by one: "Temp EN left" from place 4 to
        // place 5. The block still counts as complete.
        QVERIFY(w->readChartLabels(axes, rows));
        QCOMPARE(axes[1], QString(498, 'x'));
        QCOMPARE(axes[2], QString(102, 'x'));
        QCOMPARE(axes[3], QStringLiteral("Leistung DE rechts"));
        QCOMPARE(axes[5], QStringLiteral("Temp EN left"));
    }

    void windows1252Umlauts()
    {
        Program p;
        // In Windows-1252 the umlaut and the degree sign are one byte each, so reading the file as
        // UTF-8 would not give this text back. It takes the place of the left German title, which
        // is why German is set before loading.
        writeLabels(p, labelsFile(true, true, platform::toCp1252(QStringLiteral("Kühlwasser in °C"))));
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w && w->scope());
        CLanguage::getInstance()->setLanguage(CLanguage::German);
        QVERIFY(w->loadChartLabels());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
        QVERIFY(someEditShows(w, QStringLiteral("Kühlwasser in °C")));
    }

    // A file view takes the axis titles only; its rows are the file's.
    void fileViewTakesAxisTitlesOnly()
    {
        Program p;
        writeLabels(p, labelsFile());
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w && w->scope());
        const QString before = w->series().rows()[0].title;
        // The result is true because both blocks were found, although the row titles are not taken
        // over.
        QVERIFY(w->loadChartLabels());
        QCOMPARE(w->series().rows()[0].title, before);
        QVERIFY(someEditShows(w, QStringLiteral("Temp EN left")));
    }

    void noFileGivesDefaults()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w && w->scope());
        // A missing file gives the same result as an incomplete one: false, with the default axis
        // title shown.
        QVERIFY(!w->loadChartLabels());
        QVERIFY(someEditShows(w, p.text(88)));
    }
};

// Real windows are opened here, so the test needs a full application object.
QTEST_MAIN(TestChartLabels)
#include "tst_chart_labels.moc"
