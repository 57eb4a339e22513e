// Copies of the chart: the temporary slide and slide mode, the printable copy, picture export and
// printing, with real files in temporary folders.
#include "ScopeTestSupport.h"
#include "classFrameOptions.h"
#include "classFrameScope.h"

#include "ChartStream.h"
#include "Folders.h"
#include "Prompts.h"
#include "ScopeExportDialog.h"

#include "Classmemogrid.h"
#include "FullVolume.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

// Writes version v of a file kind to path (the chart grows with v).
using VersionWriter = std::function<void(const QString& path, int version)>;
Q_DECLARE_METATYPE(VersionWriter)

namespace {

constexpr double kMinute = 1.0 / 1440.0;


struct Window : ScopeFrames {
    using ScopeFrames::ScopeFrames;
    void fill(int series = 2, int minutes = 30, double start = 46000)
    {
        std::vector<::series> list;
        for (int i = 0; i < series; ++i)
            list.push_back(makeSeries(QStringLiteral("S%1").arg(i), i + 1, i == 1 ? 1 : 0));
        frame->setupSeries(&list);
        for (int m = 0; m <= minutes; ++m) {
            datarecord r;
            for (int i = 0; i < series; ++i)
                r.values.push_back(10.0 * i + m);
            r.time = start + m * kMinute;
            frame->updateChart(&r);
        }
    }
};

// Number of page objects of a PDF file (Qt writes its object dictionaries uncompressed).
int pdfPageCount(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = f.readAll();
    if (!data.startsWith("%PDF-") || !data.trimmed().endsWith("%%EOF"))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
    int n = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(data)); it.hasNext(); it.next())
        ++n;
    return n;
}

// A chart stream of a recording frame with that many series and minutes.
std::shared_ptr<QBuffer> recordedStream(int series, int minutes, double start = 46000)
{
    Window w(true);
    w.fill(series, minutes, start);
    auto stream = std::make_shared<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    w.frame->saveChartToStream(stream.get());
    return stream;
}

bool readSlide(const QString& path, platform::ChartStreamData& chart)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && platform::decodeChartStream(QByteArrayView(f.readAll()), chart);
}

} // namespace

class TestScopeCopies : public QObject {
    Q_OBJECT

private slots:
    // Dialogs of the chart (titles editor, export, preview) must never wait for a person here,
    // even when the test runs outside ctest.
    void initTestCase()
    {
        qputenv("CALDIMOREX_NO_DIALOGS", "1");
        // The user's temporary folder of the frames (their slides) is one of this test's own: a running
        // program keeps its lock and slot settings in the real one.
        QVERIFY(userTemp.isValid());
        qputenv("TMPDIR", QFile::encodeName(userTemp.path()));
        QVERIFY(platform::userTempFolder().startsWith(userTemp.path() + QLatin1Char('/')));
    }
    void init();
    void slideNames();
    void eachFrameItsOwnSlide();
    void saveAndRestore();
    void loadWritesItsSlideInTheBackground();
    void laterLoadLeavesItsSlide();
    void smallSlideWrittenAtOnce_data();
    void smallSlideWrittenAtOnce();
    void appendWritesTheWholeChartAsSlide();
    void chartChangedAfterLoadLeavesTheSlide();
    void restoreWithoutFileChangesNothing();
    void saveIntoMissingFolderIsSilent();
    void slideModeOnlyInVisualMode();
    void slideModeTwiceRestoresOnce();
    void slideModeOffShowsTopAxis();
    void printableCopyLook();
    void readableCopy();
    void orderNumberOnSubTitle_data();
    void orderNumberOnSubTitle();
    void exportAndPreviewLeaveScreenAlone();
    void exportFormatsAndSaving();
    void exportEachFormat_data();
    void exportEachFormat();
    void picturesLabelForTheirSize();
    void printedTextsKeepTheirSize();
    void failedSaveIsReported();
    void printToPdf();
    void fullVolumeKeepsThePreviousFile_data();
    void fullVolumeKeepsThePreviousFile();
    void slideNeverInTheWorkingFolder_data();
    void slideNeverInTheWorkingFolder();

private:
    platform::ScriptedPrompter prompter;
    QTemporaryDir userTemp;
    QTemporaryDir dir;
};

void TestScopeCopies::init()
{
    prompter.asked.clear();
    platform::setPrompter(&prompter);
    ScopeLanguage::getInstance()->setLanguage(0);
}

void TestScopeCopies::slideNames()
{
    Window w(false);
    // By default each frame gets a name of its own in the user's temporary folder.
    QVERIFY(w.frame->tempSlideFileName().startsWith(platform::userTempFolder() + QStringLiteral("tmp") +
                                                    QString::number(w.frame->frameNumber()) + QLatin1Char('-')));
    QVERIFY(w.frame->tempSlideFileName().endsWith(QStringLiteral(".tee")));
    w.frame->setTempDir(QStringLiteral("/some/folder/"), 7);
    QCOMPARE(w.frame->tempSlideFileName(), QStringLiteral("/some/folder/tmp7.tee"));
    w.frame->setTempDir(QStringLiteral("/other/"), std::nullopt);
    QCOMPARE(w.frame->tempSlideFileName(), QStringLiteral("/other/tmp7.tee"));
    w.frame->setTempDir(QStringLiteral("/other/"), -3);
    QCOMPARE(w.frame->tempSlideFileName(), QStringLiteral("/other/tmp-3.tee"));
}

void TestScopeCopies::eachFrameItsOwnSlide()
{
    // Frames 1, 2, 3; the first closes; the next one carries number 3 again, yet keeps its own slide.
    QWidget tabs[4];
    auto* a = new TframeScope(&tabs[0]);
    auto* b = new TframeScope(&tabs[1]);
    auto* c = new TframeScope(&tabs[2]);
    delete a;
    auto* d = new TframeScope(&tabs[3]);
    QCOMPARE(d->frameNumber(), c->frameNumber());
    QVERIFY(d->tempSlideFileName() != c->tempSlideFileName());
    c->setTempDir(dir.path() + QLatin1Char('/'), std::nullopt);
    d->setTempDir(dir.path() + QLatin1Char('/'), std::nullopt);
    c->saveChartToTemp();
    d->saveChartToTemp();
    const QString cFile = c->tempSlideFileName();
    QVERIFY(QFile::exists(cFile));
    QVERIFY(QFile::exists(d->tempSlideFileName()));
    delete c;  // a slide under the frame's own default name goes with the frame
    QVERIFY(!QFile::exists(cFile));
    delete b;
    delete d;
}

void TestScopeCopies::saveAndRestore()
{
    Window w(false);
    w.fill();
    w.frame->setTempDir(dir.path() + QLatin1Char('/'), 11);
    w.frame->saveChartToTemp();
    QVERIFY(QFile::exists(dir.path() + QStringLiteral("/tmp11.tee")));
    // Change the chart, then bring the snapshot back.
    w.frame->cleanChart();
    QCOMPARE(w.frame->getSeriesCount(), 0);
    w.frame->options()->edTempAxisLabel->setText(QStringLiteral("typed"));
    w.frame->restoreGraph();
    QCOMPARE(w.frame->getSeriesCount(), 2);
    QCOMPARE(w.frame->getValueCount(), 31);
    QCOMPARE(w.frame->seriesAt(1)->vertAxis, ScopeAxisId::Right);
    QCOMPARE(w.frame->getGraphStart(), 46000.0);
    QCOMPARE(w.frame->bottomAxis()->minimum(), 46000.0);
    QVERIFY(w.frame->showsDates());
    QCOMPARE(w.frame->options()->edTempAxisLabel->text(), QStringLiteral("Temperatur in [°C]"));
    QCOMPARE(w.frame->options()->edPowerAxisLabel->text(), QStringLiteral("Inkremente"));
    QVERIFY(!w.frame->options()->btnRefresh->isEnabled());
    QVERIFY(w.frame->currentValuesTool());  // the chart's tools are made again
}

void TestScopeCopies::loadWritesItsSlideInTheBackground()
{
    Window w(false);
    w.frame->setTempDir(dir.path() + QLatin1Char('/'), 31);
    const auto stream = recordedStream(3, 300);
    platform::ChartStreamData sent;
    QVERIFY(platform::decodeChartStream(QByteArrayView(stream->data()), sent));
    QVERIFY(w.frame->loadChartFromStream(stream, false));
    w.frame->finishSlideWrite();
    platform::ChartStreamData slide;
    QVERIFY(readSlide(dir.path() + QStringLiteral("/tmp31.tee"), slide));
    // The slide is the chart as loaded: the stream's points, every series in the legend.
    const platform::ChartStreamData chart = w.frame->chartToStreamData();
    QCOMPARE(slide.series.size(), std::size_t(3));
    QVERIFY(slide.series == chart.series);
    QCOMPARE(slide.title, chart.title);
    for (std::size_t i = 0; i < 3; ++i) {
        QCOMPARE(slide.series[i].x, sent.series[i].x);
        QCOMPARE(slide.series[i].y, sent.series[i].y);
        QVERIFY(slide.series[i].showInLegend);
    }
    // And it comes back as it went.
    w.frame->cleanChart();
    w.frame->restoreGraph();
    QCOMPARE(w.frame->getSeriesCount(), 3);
    QCOMPARE(w.frame->getValueCount(), 301);
    QCOMPARE(w.frame->seriesAt(2)->points().lastY(), sent.series[2].y.back());
}

void TestScopeCopies::laterLoadLeavesItsSlide()
{
    Window w(false);
    w.frame->setTempDir(dir.path() + QLatin1Char('/'), 32);
    // Two loads one right after the other: the second one's slide is the one left.
    QVERIFY(w.frame->loadChartFromStream(recordedStream(3, 300), false));
    QVERIFY(w.frame->loadChartFromStream(recordedStream(2, 20, 47000), false));
    w.frame->finishSlideWrite();
    platform::ChartStreamData slide;
    QVERIFY(readSlide(dir.path() + QStringLiteral("/tmp32.tee"), slide));
    QCOMPARE(slide.series.size(), std::size_t(2));
    QCOMPARE(slide.series[0].x.size(), std::size_t(21));
    QCOMPARE(slide.series[0].x.front(), 47000.0);
}

// A small chart's slide is written during the load itself (no thread); a large one's by the worker,
// and a small load right after a large one still leaves its own slide, not the large one's.
void TestScopeCopies::smallSlideWrittenAtOnce_data()
{
    QTest::addColumn<int>("firstMinutes");   // a load before the one looked at; 0: none
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("small") << 0 << 300 << true;
    QTest::newRow("large") << 0 << 12000 << false;
    QTest::newRow("small after large") << 12000 << 20 << false;
}

void TestScopeCopies::smallSlideWrittenAtOnce()
{
    QFETCH(int, firstMinutes);
    QFETCH(int, minutes);
    QFETCH(bool, atOnce);
    Window w(false);
    w.frame->setTempDir(dir.path() + QLatin1Char('/'), 34);
    const QString path = dir.path() + QStringLiteral("/tmp34.tee");
    QFile::remove(path);
    if (firstMinutes > 0)
        QVERIFY(w.frame->loadChartFromStream(recordedStream(3, firstMinutes), false));
    const auto stream = recordedStream(3, minutes, 47000);
    QVERIFY(w.frame->loadChartFromStream(stream, false));
    if (atOnce)
        QVERIFY(QFile::exists(path));
    w.frame->finishSlideWrite();
    platform::ChartStreamData slide, sent;
    QVERIFY(readSlide(path, slide));
    QVERIFY(platform::decodeChartStream(QByteArrayView(stream->data()), sent));
    QCOMPARE(slide.series.size(), std::size_t(3));
    for (std::size_t i = 0; i < 3; ++i) {
        QCOMPARE(slide.series[i].x, sent.series[i].x);
        QCOMPARE(slide.series[i].y, sent.series[i].y);
    }
    QVERIFY(slide.series == w.frame->chartToStreamData().series);
}

void TestScopeCopies::chartChangedAfterLoadLeavesTheSlide()
{
    Window w(false);
    w.frame->setTempDir(dir.path() + QLatin1Char('/'), 33);
    const auto stream = recordedStream(2, 5000);
    QVERIFY(w.frame->loadChartFromStream(stream, false));
    // The series share their points with the slide being written; a change gives them copies of their own.
    SeriesData& p = w.frame->seriesAt(1)->points();
    const double first = p.y(0);
    p.setY(0, 99999.5);
    w.frame->finishSlideWrite();
    platform::ChartStreamData slide;
    QVERIFY(readSlide(dir.path() + QStringLiteral("/tmp33.tee"), slide));
    QCOMPARE(slide.series[1].y.front(), first);
    QCOMPARE(p.y(0), 99999.5);
    QCOMPARE(p.maxY(), 99999.5);
}

// After an append the slide holds the longer chart's series, every point, though it is written from the
// loaded and the appended arrays rather than from a copy of the chart.
void TestScopeCopies::appendWritesTheWholeChartAsSlide()
{
    Window w(false);
    w.frame->setTempDir(dir.path() + QLatin1Char('/'), 32);
    QVERIFY(w.frame->loadChartFromStream(recordedStream(3, 5000), false));
    QVERIFY(w.frame->loadChartFromStream(recordedStream(3, 4500, 46010), true));
    QVERIFY(w.frame->loadChartFromStream(recordedStream(3, 10, 46020), true));
    w.frame->finishSlideWrite();
    QCOMPARE(w.frame->getValueCount(), 5001 + 4501 + 11);
    platform::ChartStreamData slide;
    QVERIFY(readSlide(dir.path() + QStringLiteral("/tmp32.tee"), slide));
    QVERIFY(slide.series == w.frame->chartToStreamData().series);
}

void TestScopeCopies::restoreWithoutFileChangesNothing()
{
    Window w(false);
    w.fill();
    w.frame->setTempDir(dir.path() + QStringLiteral("/none/"), 1);
    TColorLineTool* line = w.frame->currentValuesTool();
    w.frame->currentValues();
    const auto values = w.frame->currentValueTexts();
    QVERIFY(!values.empty());
    w.frame->restoreGraph();
    QCOMPARE(w.frame->currentValuesTool(), line);
    QCOMPARE(w.frame->currentValueTexts(), values);
    // A broken snapshot is no snapshot.
    w.frame->setTempDir(dir.path() + QLatin1Char('/'), 12);
    QFile f(dir.path() + QStringLiteral("/tmp12.tee"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a chart at all");
    f.close();
    w.frame->restoreGraph();
    QCOMPARE(w.frame->getSeriesCount(), 2);
    QCOMPARE(w.frame->currentValuesTool(), line);
}

void TestScopeCopies::saveIntoMissingFolderIsSilent()
{
    Window w(false);
    w.fill();
    w.frame->setTempDir(dir.path() + QStringLiteral("/missing/"), 3);
    w.frame->saveChartToTemp();
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/missing/tmp3.tee")));
    QVERIFY(prompter.asked.empty());
}

void TestScopeCopies::slideModeOnlyInVisualMode()
{
    Window w(true);
    w.fill();
    w.frame->setTempDir(dir.path() + QLatin1Char('/'), 21);
    w.frame->saveChartToTemp();
    w.frame->setSlideMode(true);
    QVERIFY(!w.frame->isSlideMode());
    QCOMPARE(w.frame->firstLiveSeries(), 0);
    QCOMPARE(w.frame->getSeriesCount(), 2);
}

void TestScopeCopies::slideModeTwiceRestoresOnce()
{
    Window w(false);
    w.fill(2, 10);
    w.frame->setTempDir(dir.path() + QLatin1Char('/'), 22);
    w.frame->saveChartToTemp();
    w.frame->setSlideMode(true);
    QVERIFY(w.frame->isSlideMode());
    QCOMPARE(w.frame->firstLiveSeries(), 2);
    // Live series behind the slide: " F" on the top axis, fed from index 0 of each row.
    std::vector<series> live{makeSeries("Live", 50)};
    w.frame->setupSeries(&live);
    QCOMPARE(w.frame->seriesAt(2)->title(), QStringLiteral("Live F"));
    datarecord r{{42.0}, 46001.0};
    w.frame->updateChart(&r);
    QCOMPARE(w.frame->seriesAt(2)->count(), 1);
    QCOMPARE(w.frame->getValueCount(), 11);  // the slide's series stay as they were
    w.frame->setSlideMode(true);  // no second restore, but the count of series now
    QCOMPARE(w.frame->getSeriesCount(), 3);
    QCOMPARE(w.frame->firstLiveSeries(), 3);
}

void TestScopeCopies::slideModeOffShowsTopAxis()
{
    Window w(false);
    w.fill(1, 10);
    w.frame->setSlideModeFlag(true);
    w.frame->setSlideMode(false);
    QVERIFY(!w.frame->isSlideMode());
    QVERIFY(w.frame->topAxis()->visible());
    QCOMPARE(w.frame->topAxis()->minorTickCount(), 4);
    const QFont f = w.frame->topAxis()->twins().front()->tickLabelFont();
    QCOMPARE(f.family(), QStringLiteral("Arial"));
    QVERIFY(f.bold());
    QCOMPARE(f.pointSize(), 10);
    QVERIFY(w.frame->topAxisScroller() && w.frame->topAxisScroller()->active());
    QVERIFY(w.frame->bottomAxisScroller() && w.frame->bottomAxisScroller()->active());
}

void TestScopeCopies::printableCopyLook()
{
    Window w(false);
    w.fill();
    w.frame->totalFocus();
    w.frame->setBackgroundGradient(true);
    const int before = TframeScope::liveFrames();
    auto copy = w.frame->makePrintableCopy(false);
    QCOMPARE(TframeScope::liveFrames(), before);  // a copy is no frame of the library
    QCOMPARE(copy->getSeriesCount(), 2);
    QCOMPARE(copy->getValueCount(), 31);
    QVERIFY(!copy->hasBackgroundGradient());
    QCOMPARE(copy->panelColour(), 0xFFFFFFu);
    QCOMPARE(copy->backWallColour(), 0xFFFFFFu);
    QVERIFY(!copy->chartLegend()->checkBoxes);
    QCOMPARE(copy->seriesAt(0)->penWidth(), w.frame->seriesAt(0)->penWidth());
    QVERIFY(!copy->currentValuesTool());  // not shown on screen: not on paper
    QVERIFY(w.frame->hasBackgroundGradient());  // the screen keeps its look
    // With the current-values line shown, the copy has it and its time as legend title.
    w.frame->currentValues();
    auto copy2 = w.frame->makePrintableCopy(false);
    QVERIFY(copy2->currentValuesTool() && copy2->currentValuesTool()->active());
    QCOMPARE(copy2->currentValuesTool()->value(), w.frame->currentValuesTool()->value());
    QCOMPARE(copy2->legendTitle(), QStringLiteral("09.12.2025 00:15:00"));
    // Its legend rows come from the screen frame: values only with the print-values flag.
    w.frame->setPrintValues(true);
    QVERIFY(copy2->chartLegend()->textOf(copy2->seriesAt(0)).contains(QLatin1Char(':')));
    w.frame->setPrintValues(false);
    QCOMPARE(copy2->chartLegend()->textOf(copy2->seriesAt(0)), QStringLiteral("S0"));
}

void TestScopeCopies::readableCopy()
{
    Window w(false);
    w.fill();
    w.frame->setSlideModeFlag(true);
    w.frame->addChartTitle(QStringLiteral("Run 4"), false);
    w.frame->setSlideModeFlag(false);
    w.frame->topAxis()->setVisible(true);
    // The legend's font becomes 18 points without a word from Qt about pixel sizes.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("setPixelSize")));
    auto copy = w.frame->makePrintableCopy(true);
    QCOMPARE(copy->chartLegend()->font().pointSize(), 18);
    QCOMPARE(copy->seriesAt(0)->penWidth(), 3);
    QVERIFY(!copy->legendTitleVisible());
    QCOMPARE(copy->titleBlock(ScopeTitleId::Title).font.pointSize(), 24);
    QCOMPARE(copy->titleBlock(ScopeTitleId::SubTitle).font.pointSize(), 20);
    QCOMPARE(copy->bottomAxis()->twins().front()->tickLabelFont().pointSize(), 16);
    QCOMPARE(copy->customAxis(1)->twins().front()->labelFont().pointSize(), 18);
    QVERIFY(copy->customAxis(0)->twins().front()->tickLabelFont().pointSize() != 16);
    QCOMPARE(copy->titleBlock(ScopeTitleId::Title).lines.last(), QStringLiteral("  Run 4"));  // "Folie" taken out
    QCOMPARE(w.frame->titleBlock(ScopeTitleId::Title).lines.last(), QStringLiteral("Folie  Run 4"));
    // Readable only with the box checked; never in the preview.
    QVERIFY(!w.frame->optionChecked(OptionBox::ReadableExport));
}

void TestScopeCopies::orderNumberOnSubTitle_data()
{
    QTest::addColumn<QStringList>("subTitle");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("set");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("none") << QStringList{"Sub"} << 0 << false << QStringList{"Sub"};
    QTest::newRow("zero") << QStringList{"Sub"} << 0 << true << QStringList{"Sub / 0"};
    QTest::newRow("negative") << QStringList{"Sub"} << -5 << true << QStringList{"Sub / -5"};
    QTest::newRow("empty sub-title") << QStringList{} << 7 << true << QStringList{};
}

void TestScopeCopies::orderNumberOnSubTitle()
{
    QFETCH(QStringList, subTitle);
    QFETCH(int, number);
    QFETCH(bool, set);
    QFETCH(QStringList, expected);
    Window w(false);
    w.fill(1, 2);
    w.frame->setTitleLines(ScopeTitleId::SubTitle, subTitle);
    if (set)
        w.frame->setExportAufNr(number);
    auto copy = w.frame->makePrintableCopy(false);
    QCOMPARE(copy->titleBlock(ScopeTitleId::SubTitle).lines, expected);
    auto again = w.frame->makePrintableCopy(false);
    QCOMPARE(again->titleBlock(ScopeTitleId::SubTitle).lines, expected);  // once, not once per export
    QCOMPARE(w.frame->titleBlock(ScopeTitleId::SubTitle).lines, subTitle);
}

void TestScopeCopies::exportAndPreviewLeaveScreenAlone()
{
    Window w(false);
    w.chartTab.resize(1000, 250);
    std::vector<series> list;
    for (int i = 0; i < 30; ++i)
        list.push_back(makeSeries(QStringLiteral("S%1").arg(i), i));
    w.frame->setupSeries(&list);
    w.frame->replotNow();
    w.frame->chartLegend()->setFirstRow(5);
    const QStringList title = w.frame->titleBlock(ScopeTitleId::Title).lines;
    w.frame->exportChart();
    QCOMPARE(w.frame->chartLegend()->firstRow(), 0);
    QVERIFY(!w.frame->exportDialogOpen());
    w.frame->previewChart();
    QVERIFY(!w.frame->exportDialogOpen());
    QCOMPARE(w.frame->titleBlock(ScopeTitleId::Title).lines, title);
    QCOMPARE(w.frame->getSeriesCount(), 30);
    // Both dialogs went through the prompter, which shows none of them in a test run.
    QCOMPARE(prompter.asked.size(), std::size_t(2));
    QCOMPARE(prompter.asked[0].kind, QStringLiteral("dialog"));
    QCOMPARE(prompter.asked[0].caption, QStringLiteral("Grafik editieren"));
    QCOMPARE(prompter.asked[1].caption, QStringLiteral("Druckvorschau"));
}

void TestScopeCopies::exportFormatsAndSaving()
{
    const QStringList formats = ScopeExportDialog::formats();
    QCOMPARE(formats.front(), QStringLiteral("png"));
    QVERIFY(!formats.contains(QStringLiteral("gif")));
    QVERIFY(formats.contains(QStringLiteral("jpg")));
    for (const char* icon : {"ico", "cur", "icns"})  // at most 256 pixels: the picture would shrink
        QVERIFY(!formats.contains(QLatin1String(icon)));
    QVERIFY(formats.contains(QStringLiteral("pdf")));
    Window w(false);
    w.fill();
    auto copy = w.frame->makePrintableCopy(false);
    ScopeExportDialog dialog(copy.get(), w.frame);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Grafik editieren"));
    const QString png = dir.path() + QStringLiteral("/chart.png");
    QVERIFY(dialog.saveTo(png, QStringLiteral("png"), 800, 500));
    QImage image(png);
    QCOMPARE(image.size(), QSize(800, 500));
    const QString pdf = dir.path() + QStringLiteral("/chart.pdf");
    QVERIFY(dialog.saveTo(pdf, QStringLiteral("pdf"), 800, 500));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
    // Through the dialog's own save button, answered by the prompter.
    prompter.fileAnswers.push_back({dir.path() + QStringLiteral("/picked")});
    QMetaObject::invokeMethod(&dialog, [&] {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text().startsWith(QStringLiteral("Speichern")))
                b->click();
    });
    QVERIFY(QFile::exists(dir.path() + QStringLiteral("/picked.png")));
    QVERIFY(prompter.asked.size() == 1 && prompter.asked[0].kind == QStringLiteral("save"));
    // The same name typed again: the picture it stands for is there, so the user is asked, and a No
    // keeps it (the suffix was added after the dialog, and the file was replaced unasked).
    const QString picked = dir.path() + QStringLiteral("/picked.png");
    QVERIFY(QFile::resize(picked, 7));
    prompter.fileAnswers.push_back({dir.path() + QStringLiteral("/picked")});
    QMetaObject::invokeMethod(&dialog, [&] {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text().startsWith(QStringLiteral("Speichern")))
                b->click();
    });
    QCOMPARE(prompter.asked.size(), std::size_t(3));
    QCOMPARE(prompter.asked[2].kind, QStringLiteral("askYesNo"));
    QCOMPARE(QFileInfo(picked).size(), qint64(7));
}

void TestScopeCopies::exportEachFormat_data()
{
    QTest::addColumn<QString>("format");
    for (const QString& f : ScopeExportDialog::formats())
        QTest::newRow(qPrintable(f)) << f;
}

void TestScopeCopies::exportEachFormat()
{
    QFETCH(QString, format);
    Window w(false);
    w.fill(3, 60);
    w.frame->currentValues();
    auto copy = w.frame->makePrintableCopy(false);
    ScopeExportDialog dialog(copy.get(), w.frame);
    const QString path = dir.path() + QStringLiteral("/each.") + format;
    const QSize size(640, 400);
    QVERIFY(dialog.saveTo(path, format, size.width(), size.height()));
    QVERIFY(prompter.asked.empty());
    if (format == QLatin1String("pdf")) {
        QCOMPARE(pdfPageCount(path), 1);
        return;
    }
    // Read back by content: the file is a picture of that format and of the chosen size.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
    QCOMPARE(reader.size(), size);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    // Not one colour: the chart is on it (monochrome formats keep at least black lines on white).
    bool differs = false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height() && !differs; y += 3)
        for (int x = 0; x < image.width() && !differs; x += 3)
            differs = image.pixel(x, y) != first;
    QVERIFY(differs);
}

void TestScopeCopies::picturesLabelForTheirSize()
{
    // The copy is never shown: its label density must come from the picture's size, not from a layout
    // it never had.
    Window w(false);
    w.fill(2, 60);
    w.frame->totalFocus();
    auto copy = w.frame->makePrintableCopy(false);
    ScopeExportDialog dialog(copy.get(), w.frame);
    QVERIFY(dialog.saveTo(dir.path() + QStringLiteral("/wide.png"), QStringLiteral("png"), 1600, 800));
    const int wide = int(copy->bottomAxis()->drawn()->tickVector().size());
    QVERIFY2(wide >= 8, qPrintable(QString::number(wide)));  // 5-minute steps over the hour
    QVERIFY(copy->leftAxis()->drawn()->tickVector().size() >= 8);
    QVERIFY(dialog.saveTo(dir.path() + QStringLiteral("/narrow.png"), QStringLiteral("png"), 400, 300));
    QVERIFY(int(copy->bottomAxis()->drawn()->tickVector().size()) < wide);
}

void TestScopeCopies::printedTextsKeepTheirSize()
{
    // A printer has a resolution of its own: the page must look the same whatever it is, not carry
    // titles and labels scaled by the printer's resolution over the screen's.
    Window w(false);
    w.fill(2, 60);
    w.frame->setTitleLines(ScopeTitleId::SubTitle, QStringList{QStringLiteral("Sub")});
    w.frame->refreshTitles();
    auto copy = w.frame->makePrintableCopy(true);  // readable: fonts in points
    const auto render = [&](int dpi) {
        QImage image(QSize(1100, 780), QImage::Format_ARGB32);
        image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
        image.fill(Qt::white);
        QCPPainter painter(&image);
        TframeScope::paintCopyOnPage(copy.get(), &painter, QSizeF(image.size()));
        painter.end();
        return image;
    };
    const QImage fine = render(600);
    const QImage screen = render(int(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY())));
    int differing = 0;
    for (int y = 0; y < fine.height(); ++y)
        for (int x = 0; x < fine.width(); ++x)
            differing += fine.pixel(x, y) != screen.pixel(x, y);
    QVERIFY2(differing < fine.width() * fine.height() / 1000, qPrintable(QString::number(differing)));
}

void TestScopeCopies::failedSaveIsReported()
{
    Window w(false);
    w.fill();
    auto copy = w.frame->makePrintableCopy(false);
    ScopeExportDialog dialog(copy.get(), w.frame);
    QVERIFY(!dialog.saveTo(dir.path() + QStringLiteral("/no/such/folder/chart.png"), QStringLiteral("png"), 400, 300));
    QCOMPARE(prompter.asked.size(), std::size_t(1));
    QCOMPARE(prompter.asked[0].caption, QStringLiteral("Fehler"));
    QVERIFY(prompter.asked[0].text.startsWith(QStringLiteral("Die Grafik konnte nicht gespeichert werden")));
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/no/such/folder/chart.png")));
}

void TestScopeCopies::printToPdf()
{
    Window w(false);
    w.fill();
    auto copy = w.frame->makePrintableCopy(false);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString out = dir.path() + QStringLiteral("/print.pdf");
    printer.setOutputFileName(out);
    QVERIFY(TframeScope::printCopy(copy.get(), &printer));
    QVERIFY(QFileInfo(out).size() > 1000);
    QCOMPARE(pdfPageCount(out), 1);
    QVERIFY(!TframeScope::printCopy(nullptr, &printer));
}

// The library's files on a file system with no room left: the previous file stays whole and no
// temporary file is left behind; an export says so, the slide (a scratch copy) says nothing.
void TestScopeCopies::fullVolumeKeepsThePreviousFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<VersionWriter>("write");
    QTest::addColumn<bool>("reported");
    auto picture = [](const QString& format) {
        return VersionWriter([format](const QString& path, int v) {
            Window w(false);
            w.fill(2, 30 * v);
            auto copy = w.frame->makePrintableCopy(false);
            ScopeExportDialog dialog(copy.get(), w.frame);
            dialog.saveTo(path, format, 400 * v, 300);
        });
    };
    QTest::newRow("picture") << QStringLiteral("chart.png") << picture(QStringLiteral("png")) << true;
    QTest::newRow("pdf") << QStringLiteral("chart.pdf") << picture(QStringLiteral("pdf")) << true;
    QTest::newRow("series text") << QStringLiteral("series.csv") << VersionWriter([this](const QString& path, int v) {
        Window w(false);
        w.fill(2, 30 * v);
        prompter.fileAnswers.push_back({path});
        w.frame->export2file(true);
    }) << true;
    QTest::newRow("result grid") << QStringLiteral("grid.csv") << VersionWriter([this](const QString& path, int v) {
        TfrmMemoGrid g(nullptr);
        g.setRowCount(10 * v);
        for (int r = 0; r < 10 * v; ++r)
            g.setCell(0, r, QStringLiteral("Mittelwert %1").arg(r));
        prompter.fileAnswers.push_back({path});
        g.btnSaveClick();
    }) << true;
    QTest::newRow("slide") << QStringLiteral("tmp9.tee") << VersionWriter([](const QString& path, int v) {
        Window w(false);
        w.fill(2, 30 * v);
        w.frame->setTempDir(QFileInfo(path).path() + QLatin1Char('/'), 9);
        w.frame->saveChartToTemp();
    }) << false;
}

void TestScopeCopies::fullVolumeKeepsThePreviousFile()
{
    QFETCH(QString, name);
    QFETCH(VersionWriter, write);
    QFETCH(bool, reported);
    testsupport::FullVolume volume;
    QVERIFY(volume.isValid());
    const QString path = volume.filePath(name);
    auto contents = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    write(path, 1);
    const QByteArray previous = contents();
    QVERIFY(!previous.isEmpty());
    QVERIFY(prompter.messages().isEmpty());

    QVERIFY(volume.fill());
    write(path, 2);
    volume.release();
    QCOMPARE(contents(), previous);
    QCOMPARE(volume.files(), QStringList{name});
    QCOMPARE(prompter.messages().size(), reported ? 1 : 0);

    prompter.clear();
    write(path, 2);
    QVERIFY(contents() != previous);
    QVERIFY(prompter.messages().isEmpty());
}

// Without a usable temporary folder there is no slide: nothing is written to the working folder, and
// a file there of the slide's name is not taken for one.
void TestScopeCopies::slideNeverInTheWorkingFolder_data()
{
    QTest::addColumn<QString>("folder");  // the frame's folder text; "-" for none to be had
    QTest::newRow("no temporary folder") << QStringLiteral("-");
    QTest::newRow("empty folder text") << QString();
    QTest::newRow("relative folder text") << QStringLiteral("slides/");
}

void TestScopeCopies::slideNeverInTheWorkingFolder()
{
    QFETCH(QString, folder);
    QTemporaryDir work;
    QVERIFY(QDir(work.path()).mkdir(QStringLiteral("slides")));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    struct Back {
        QString path;
        ~Back() { QDir::setCurrent(path); }
    } back{before};

    std::unique_ptr<Window> w;
    if (folder == QLatin1String("-")) {
        // TMPDIR names no folder: the user's temporary folder cannot be had.
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(work.filePath(QStringLiteral("gone"))));
        w = std::make_unique<Window>(false);
        tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmp);
        QVERIFY(w->frame->tempDir().isEmpty());
    } else {
        w = std::make_unique<Window>(false);
        w->frame->setTempDir(folder, std::nullopt);
    }
    w->fill();
    w->frame->saveChartToTemp();
    QVERIFY(w->frame->loadChartFromStream(recordedStream(2, 10), false));
    w->frame->finishSlideWrite();
    const QStringList written = QDir(work.path()).entryList(QDir::Files | QDir::NoDotAndDotDot) +
                                QDir(work.filePath(QStringLiteral("slides"))).entryList(QDir::Files | QDir::NoDotAndDotDot);
    QCOMPARE(written, QStringList());
    QVERIFY(prompter.messages().isEmpty());

    // A chart file of the slide's name in the working folder is left alone.
    QFile planted(w->frame->tempSlideFileName());
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write(recordedStream(3, 5)->data());
    planted.close();
    w->frame->cleanChart();
    w->frame->restoreGraph();
    QCOMPARE(w->frame->getSeriesCount(), 0);
    w.reset();
    QVERIFY(QFile::exists(planted.fileName()));
}

QTEST_MAIN(TestScopeCopies)
#include "tst_scope_copies.moc"
