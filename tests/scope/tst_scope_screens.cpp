// Pictures of the chart for a person to look at: a live recording, a chart with split axes, a zoomed
// chart, a legend with current values and a printed page.
#include "ScopeExportDialog.h"
#include "ScopeTestSupport.h"
#include "ScopePlot.h"
#include "classFrameScope.h"

#include <QDir>
#include <QPrinter>
#include <QtTest>

#include <cmath>

namespace {

// Draws the scope chart in several typical states and saves each as a picture for a person to
// judge, while the checks cover what can be measured: axis ranges, legend widths, scroll position,
// stray ink. The chart tests each build their own frame, choose record or visual mode, set up the
// series, feed records through updateChart, and only then zoom, split or read values. Screen
// pictures go through save, which shows and redraws the page first; printed and exported ones are
// painted from a printable copy. One test compares the chart widget's paint buffers with the
// plotting library's own. Times are day numbers, so a second is 1/86400.
constexpr double kSecond = 1.0 / 86400.0;

// Keeps the flag arguments of makeSeries in one place. The bitfield flag is the only one a test
// here can vary, and just the "Status bits" series of the split chart sets it.
series colouredSeries(const QString& title, int tag, quint8 axis, quint32 colour, bool bitfield = false)
{
    return makeSeries(title, tag, axis, true, bitfield, false, colour);
}

// Showing the page and handling the pending events lets the layout give the plot its size before
// replotNow draws it; in another order the picture could show a chart laid out for an earlier
// size. Tests that turn axis values into pixels afterwards rely on this redraw too.
bool save(QWidget& page, TframeScope* frame, const QString& name)
{
    page.show();
    QCoreApplication::processEvents();
    frame->replotNow();
    return saveScreenshot(page, name);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot it is named after. The class holds no state, so any slot can also be run
// alone.
class TestScopeScreens : public QObject {
    Q_OBJECT

private slots:
    void liveChart();
    void splitAxesChart();
    void zoomedChart();
    void legendWithValues();
    void printPage();
    void exportedPicture();
    void ownPaintBuffersDrawAsPixmapsDo();
    void tileSizes_data();
    void tileSizes();
};

// Feeds 2701 records, one per second, through updateChart as a running measurement would, then
// checks the width of the time window. The five series use the axis numbers 0, 1 and 3, so more
// than one value scale has to be drawn.
void TestScopeScreens::liveChart()
{
    ScopeFrames w(ScopeFrames::ChartOnly{});
    QWidget& page = w.chartTab;
    page.resize(1200, 650);
    TframeScope* frame = w.frame;
    frame->setupDataRecord();
    frame->addChartTitle(QStringLiteral("Thermostat 1 / SN 123456"), false);
    std::vector<series> list{colouredSeries("Internal temperature", 1, 0, 0x0000FF),
                             colouredSeries("External temperature", 2, 0, 0x008000),
                             colouredSeries("Setpoint", 3, 0, 0x000000),
                             colouredSeries("Heating power", 4, 1, 0xFF0000),
                             colouredSeries("Pump pressure", 5, 3, 0x008080)};
    frame->setupSeries(&list);
    // 45 minutes at 1 s: the 30-minute window shows the newest part.
    for (int s = 0; s <= 45 * 60; ++s) {
        const double t = s * kSecond;
        const double target = s < 600 ? 20.0 : 60.0;
        // The exponent is held at 0 until the step at 600 s, so the curve has no jump there: 60 -
        // 40 * exp(0) = 20, the value before the step. At 900 s it is 60 - 40 * exp(-1), about
        // 45.3.
        const double inner = target - (target - 20.0) * std::exp(-std::max(0, s - 600) / 300.0);
        // The values stand in the order of the series list above, the time comes last. The heating
        // power jumps from 5 to 80 + 10 = 90 at 600 s and then falls towards 10.
        datarecord r{{inner + 0.05 * std::sin(s * 0.3), inner - 1.5 + 0.3 * std::sin(s * 0.01), target,
                      s < 600 ? 5.0 : 80.0 * std::exp(-std::max(0, s - 600) / 500.0) + 10.0,
                      0.8 + 0.05 * std::sin(s * 0.05)},
                     t};
        frame->updateChart(&r);
    }
    // 1/48 day is 30 minutes. The records span 45 minutes, so an axis that simply grew with the
    // data would be 1/32 day wide and fail here.
    CALDI_COMPARE_NEAR(frame->bottomAxis()->maximum() - frame->bottomAxis()->minimum(), 1.0 / 48, 1e-9);
    QVERIFY(save(page, frame, QStringLiteral("scope_live.png")));
}

// Loads six hours of data first and splits the axes afterwards, so the split has to rearrange a
// chart that is already filled.
void TestScopeScreens::splitAxesChart()
{
    ScopeFrames w(ScopeFrames::ChartOnly{});
    QWidget& page = w.chartTab;
    page.resize(1200, 650);
    TframeScope* frame = w.frame;
    frame->setupDataVisual();
    std::vector<series> list{colouredSeries("Bath", 1, 0, 0x0000FF), colouredSeries("Return", 2, 0, 0x008000),
                             colouredSeries("Power", 3, 1, 0xFF0000), colouredSeries("Flow", 4, 3, 0x800080),
                             colouredSeries("Status bits", 5, 0, 0, true)};
    frame->setupSeries(&list);
    const double start = 46000.5;  // a recorded day
    for (int s = 0; s < 6 * 3600; s += 5) {
        const double t = start + s * kSecond;
        // The last value belongs to the bit series. The integer division makes it change every
        // half hour: 0 up to 1799 s, 1 from 1800 s to 3599 s, then 0 again.
        datarecord r{{25 + 10 * std::sin(s / 3000.0), 24 + 9 * std::sin(s / 3000.0 - 0.2),
                      400 + 300 * std::cos(s / 2000.0), 12 + 2 * std::sin(s / 700.0), double((s / 1800) % 2)},
                     t};
        frame->updateChart(&r);
    }
    frame->setOptionChecked(OptionBox::SplitAxes, true);
    frame->applySplitAxes(true);
    // Checked before the picture is taken, so that an unsplit chart cannot be saved under the
    // split chart's name.
    QVERIFY(frame->splitView());
    // A time line crosses both halves.
    frame->setCurrentValuesTool(frame->makeLineTool(frame->bottomAxis()));
    frame->currentValuesTool()->setColour(Qt::darkGray);
    frame->currentValuesTool()->setPenWidth(2);
    frame->currentValuesTool()->setActive(false);
    frame->currentValues();
    QVERIFY(save(page, frame, QStringLiteral("scope_split.png")));
}

// Takes a picture of the whole chart, drags a rectangle with real mouse events on the plot, and
// checks that the time axis now covers the dragged range.
void TestScopeScreens::zoomedChart()
{
    ScopeFrames w(ScopeFrames::ChartOnly{});
    QWidget& page = w.chartTab;
    page.resize(1200, 650);
    TframeScope* frame = w.frame;
    frame->setupDataVisual();
    frame->setUpChart();
    std::vector<series> list{colouredSeries("Bath", 1, 0, 0x0000FF), colouredSeries("Return", 2, 0, 0x008000),
                             colouredSeries("Power", 3, 1, 0xFF0000)};
    frame->setupSeries(&list);
    // Day numbers count from midnight, so the .5 puts the first record at noon and the two hours
    // stay within one day.
    const double start = 46000.5;
    for (int s = 0; s < 2 * 3600; s += 5) {
        datarecord r{{25 + 10 * std::sin(s / 900.0), 24 + 9 * std::sin(s / 900.0 - 0.2), 400 + 300 * std::cos(s / 600.0)},
                     start + s * kSecond};
        frame->updateChart(&r);
    }
    frame->totalFocus();
    // More than a picture: this redraw settles the axis ranges and the plot's size, and the pixel
    // positions worked out below are only right for that state.
    QVERIFY(save(page, frame, QStringLiteral("scope_unzoomed.png")));
    // A rubber band over the second quarter of the time axis and the upper half of Y1.
    QCPAxis* x = frame->bottomAxis()->drawn();
    QCPAxis* y = frame->leftAxis()->drawn();
    const double t0 = start + 1800 * kSecond, t1 = start + 3600 * kSecond;
    // Pixel rows grow downwards, so the value 33 is the upper edge of the rectangle and 21 the
    // lower one. Both lie inside the 15 to 35 that the Bath series covers.
    const QPoint from(int(x->coordToPixel(t0)), int(y->coordToPixel(33))),
        to(int(x->coordToPixel(t1)), int(y->coordToPixel(21)));
    QTest::mousePress(frame->plot(), Qt::LeftButton, {}, from);
    QTest::mouseMove(frame->plot(), to);
    QTest::mouseRelease(frame->plot(), Qt::LeftButton, {}, to);
    QVERIFY(frame->isZoomed());
    // The mouse works in whole pixels. Two hours on a plot at most 1200 pixels wide make 6 s or
    // more per pixel, so the axis ends can miss the wanted times by several seconds; 30 s leaves
    // room for that.
    CALDI_COMPARE_NEAR(frame->bottomAxis()->minimum(), t0, 30 * kSecond);
    CALDI_COMPARE_NEAR(frame->bottomAxis()->maximum(), t1, 30 * kSecond);
    QVERIFY(save(page, frame, QStringLiteral("scope_zoomed.png")));
}

// Puts 20 series into a chart only 420 pixels high, so the legend cannot show all its rows and has
// to scroll. A long name, an inactive series, a multiplier and a large negative value are mixed in
// to strain the column widths.
void TestScopeScreens::legendWithValues()
{
    ScopeFrames w(ScopeFrames::ChartOnly{});
    QWidget& page = w.chartTab;
    page.resize(1000, 420);
    TframeScope* frame = w.frame;
    frame->setupDataVisual();
    frame->setUpChart();
    std::vector<series> list;
    // Seven colours for 20 series: the index is taken modulo 7 below, so series 0, 7 and 14 share
    // one. Changing the number of colours means changing that modulus.
    const quint32 colours[] = {0x0000FF, 0x008000, 0xFF0000, 0x800080, 0x008080, 0x000080, 0x808000};
    for (int i = 0; i < 20; ++i)
        list.push_back(colouredSeries(i == 3 ? QStringLiteral("Bath temperature %1").arg(i) : QStringLiteral("T%1").arg(i),
                                  i + 1, i % 3 == 2 ? 1 : 0, colours[i % 7]));
    // Has to be changed before setupSeries, which is given the list on the next line.
    list[5].active = false;
    frame->setupSeries(&list);
    frame->setMultiplier(3, 2.5);
    const double start = 46000.5;
    for (int s = 0; s <= 3600; s += 10) {
        datarecord r;
        // Multiplying by 100, rounding and dividing again leaves two decimals. Series 7 is shifted
        // by -1234.5 and so stays near -1199.5, a value with far more characters than its
        // neighbours have.
        for (int i = 0; i < 20; ++i)
            r.values.push_back(std::round(100 * (i * 5.0 + 3 * std::sin(s / 600.0 + i) + (i == 7 ? -1234.5 : 0))) / 100);
        r.time = start + s * kSecond;
        frame->updateChart(&r);
    }
    frame->totalFocus();
    frame->currentValues();
    QVERIFY(frame->legendNameWidth() >= 2);
    QVERIFY(save(page, frame, QStringLiteral("scope_legend.png")));
    // The clicks below would prove nothing on a legend that shows all its rows, so the need to
    // scroll is checked first.
    QVERIFY(frame->chartLegend()->scrollable());
    // Three clicks on the lower half of the scroll bar.
    const QRect box = frame->chartLegend()->boxRect();
    // QRect::right() and bottom() name the last pixel inside, so the point is 4 pixels in from the
    // right edge and 10 up from the lower one. Each click is expected to move the list by one row,
    // hence first row 3 after three clicks.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(frame->plot(), Qt::LeftButton, {}, QPoint(box.right() - 4, box.bottom() - 10));
    QCOMPARE(frame->chartLegend()->firstRow(), 3);
    QVERIFY(save(page, frame, QStringLiteral("scope_legend_scrolled.png")));
}

// Prints the chart twice from one printable copy: as a PDF through printCopy, and into an image
// through paintCopyOnPage, where the pixels can be examined. The copy is made after the page has
// been shown and redrawn with its titles and values.
void TestScopeScreens::printPage()
{
    ScopeFrames w(ScopeFrames::ChartOnly{});
    QWidget& page = w.chartTab;
    page.resize(1200, 650);
    TframeScope* frame = w.frame;
    frame->setupDataVisual();
    frame->setUpChart();
    frame->addChartTitle(QStringLiteral("Thermostat 1 / SN 123456"), false);
    std::vector<series> list{colouredSeries("Bath", 1, 0, 0x0000FF), colouredSeries("Return", 2, 0, 0x008000),
                             colouredSeries("Power", 3, 1, 0xFF0000)};
    frame->setupSeries(&list);
    const double start = 46000.5;
    for (int s = 0; s < 2 * 3600; s += 5) {
        datarecord r{{25 + 10 * std::sin(s / 900.0), 24 + 9 * std::sin(s / 900.0 - 0.2), 400 + 300 * std::cos(s / 600.0)},
                     start + s * kSecond};
        frame->updateChart(&r);
    }
    frame->totalFocus();
    frame->setTitleLines(ScopeTitleId::SubTitle, QStringList{QStringLiteral("Sample 7")});
    frame->refreshTitles();
    frame->setExportAufNr(4711);
    frame->setPrintValues(true);
    frame->currentValues();
    page.show();
    frame->replotNow();
    // The preview's page: the printable copy painted the way the print path paints it, on a landscape A4
    // page at a resolution a picture can hold.
    auto copy = frame->makePrintableCopy(false);
    const QString pdf = QStringLiteral(CALDI_SCREENSHOT_DIR "/scope_print_page.pdf");
    // The folder has to exist before the PDF is written, because the printer does not create it.
    QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QVERIFY(TframeScope::printCopy(copy.get(), &printer));
    // The same painting on a picture of the page's paint area at 150 dpi: like a printer, a device whose
    // resolution is not the screen's.
    QPrinter sheet(QPrinter::ScreenResolution);
    sheet.setPageOrientation(QPageLayout::Landscape);
    const QSize area = (sheet.pageLayout().paintRect(QPageLayout::Inch).size() * 150).toSize();
    QImage image(area, QImage::Format_ARGB32);
    // An image states its resolution in dots per metre: 150 / 0.0254 is 5905.5, rounded to 5906.
    // Without it the image would report a screen-like resolution and the check would lose its
    // point.
    image.setDotsPerMeterX(int(std::lround(150 / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(150 / 0.0254)));
    // A new QImage has undefined content, and the count of dark pixels below needs a white ground.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved and read.
        QCPPainter painter(&image);
        TframeScope::paintCopyOnPage(copy.get(), &painter, QSizeF(area));
    }
    QVERIFY(image.save(QStringLiteral(CALDI_SCREENSHOT_DIR "/scope_print_page.png")));
    // Nothing of the legend beyond its box, and the box clear of the page's right edge.
    const QSize chart = copy->plot()->size();
    // The smaller ratio keeps the whole chart on the page without distorting it. A chart of 1000 x
    // 500 on an area of 1600 x 1100 gives min(1.6, 2.2) = 1.6, so the width decides.
    const double scale = std::min(double(area.width()) / chart.width(), double(area.height()) / chart.height());
    const QRect box = copy->chartLegend()->boxRect();
    // right() + 1 is the edge just past the box, in chart pixels; scaled, it must leave more than
    // 4 image pixels free.
    QVERIFY2((box.right() + 1) * scale < area.width() - 4,
             qPrintable(QStringLiteral("box ends at %1 of %2").arg((box.right() + 1) * scale).arg(area.width())));
    int inked = 0;
    // Looks only at the rows of the legend box, from its right edge to the edge of the page.
    // Starting one pixel beyond the rounded-up edge leaves out the soft border of the frame line;
    // a lightness below 200 counts as ink, white being 255.
    for (int y = int(box.top() * scale); y < int((box.bottom() + 1) * scale) && y < image.height(); ++y)
        for (int x = int(std::ceil((box.right() + 1) * scale)) + 1; x < image.width(); ++x)
            inked += image.pixelColor(x, y).lightness() < 200;
    QCOMPARE(inked, 0);
}

// Saves the same chart through the export dialog twice, as a plain and as a readable copy, both at
// 1600 x 800. The page has the same 2:1 shape, so the two can be compared with the screen.
void TestScopeScreens::exportedPicture()
{
    ScopeFrames w(ScopeFrames::ChartOnly{});
    QWidget& page = w.chartTab;
    page.resize(1000, 500);
    TframeScope* frame = w.frame;
    frame->setupDataVisual();
    frame->setUpChart();
    std::vector<series> list{colouredSeries("Bath", 1, 0, 0x0000FF), colouredSeries("Power", 2, 1, 0xFF0000)};
    frame->setupSeries(&list);
    for (int s = 0; s < 3600; s += 5) {
        datarecord r{{25 + 10 * std::sin(s / 900.0), 400 + 300 * std::cos(s / 600.0)}, 46000.5 + s * kSecond};
        frame->updateChart(&r);
    }
    frame->totalFocus();
    page.show();
    frame->replotNow();
    // A picture larger than the screen, as the export page saves it: labels as dense as the size allows.
    QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR));
    {
        // The dialog gets a bare pointer to the copy. Being declared after it, the dialog is
        // destroyed first and the pointer stays valid for its whole life.
        auto copy = frame->makePrintableCopy(false);
        ScopeExportDialog dialog(copy.get(), frame);
        QVERIFY(dialog.saveTo(QStringLiteral(CALDI_SCREENSHOT_DIR "/scope_export.png"), QStringLiteral("png"), 1600, 800));
    }
    {
        auto copy = frame->makePrintableCopy(true);  // readable: wide lines, large fonts
        ScopeExportDialog dialog(copy.get(), frame);
        QVERIFY(dialog.saveTo(QStringLiteral(CALDI_SCREENSHOT_DIR "/scope_export_readable.png"), QStringLiteral("png"),
                              1600, 800));
    }
}

namespace {

// The chart widget's paint buffers, which a test may look at.
class PeekPlot : public ScopePlot {
public:
    // mPaintBuffers is protected in QCustomPlot, so a derived class is needed to look at it. A
    // single pixmap buffer is enough for a no, and so is an empty list, which would otherwise pass
    // without anything having been examined.
    bool hasOwnBuffers() const
    {
        if (mPaintBuffers.isEmpty())
            return false;
        for (const auto& b : mPaintBuffers)
            if (dynamic_cast<QCPPaintBufferPixmap*>(b.data()))
                return false;
        return true;
    }
};

// Lines, a filled graph and a buffered layer on top, the same in any plot.
void drawSample(QCustomPlot& plot)
{
    // At 4 bytes a pixel this is 2.8 MB for each buffer; the later sizes, 800 x 500 and 500 x 300,
    // need 1.6 MB and 0.6 MB.
    plot.resize(1000, 700);  // buffers of several huge pages
    for (int g = 0; g < 3; ++g) {
        QCPGraph* graph = plot.addGraph();
        graph->setPen(QPen(QColor::fromHsv(g * 100, 200, 180), 1 + g));
        // The half-transparent fill makes the comparison cover blending as well as opaque lines.
        if (g == 2)
            graph->setBrush(QColor(0, 0, 255, 60));
        for (int i = 0; i < 300; ++i)
            graph->addData(i, std::sin(i * 0.05 + g) * (10 + g));
    }
    plot.rescaleAxes();
    plot.addLayer(QStringLiteral("marks"), nullptr, QCustomPlot::limAbove);
    // A buffered layer gets a paint buffer of its own, so the plot has to combine several buffers
    // into one picture.
    plot.layer(QStringLiteral("marks"))->setMode(QCPLayer::lmBuffered);
    // The item registers itself with the plot, which then owns and deletes it.
    auto* line = new QCPItemStraightLine(&plot);
    line->setLayer(QStringLiteral("marks"));
    line->point1->setCoords(120, 0);
    line->point2->setCoords(120, 1);
    line->setPen(QPen(Qt::red, 2));
}

} // namespace

// The chart's own paint buffers (memory in huge pages) give the very pixels the library's do.
void TestScopeScreens::ownPaintBuffersDrawAsPixmapsDo()
{
    PeekPlot own;
    QCustomPlot library;
    drawSample(own);
    drawSample(library);
    own.show();
    library.show();
    QVERIFY(QTest::qWaitForWindowExposed(&own));
    QVERIFY(QTest::qWaitForWindowExposed(&library));
    own.replot();
    library.replot();
    QVERIFY(own.hasOwnBuffers());
    // QImage's comparison also fails on differing formats, so both pictures are brought to one
    // format and only the pixels count.
    const QImage a = own.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage b = library.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(a.size(), b.size());
    QVERIFY(a == b);
    // Resized, the buffers follow: one huge page, only partly used; small ones in ordinary memory.
    for (const QSize size : {QSize(800, 500), QSize(500, 300)}) {
        own.resize(size);
        library.resize(size);
        own.replot();
        library.replot();
        QVERIFY(own.grab().toImage().convertToFormat(QImage::Format_ARGB32)
                == library.grab().toImage().convertToFormat(QImage::Format_ARGB32));
    }
}

// The generated moc source is included here because the class with Q_OBJECT is declared in this
// source file. The test functions defined further down still run, as the class already declares
// them.
QTEST_MAIN(TestScopeScreens)
#include "tst_scope_screens.moc"

void TestScopeScreens::tileSizes_data()
{
    // The two flags describe three states: whole, narrowed when both are false, and folded away.
    // The sizes stand for one normal window and two ways of arranging ten.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("legendWhole");  // every legend text fits
    QTest::addColumn<bool>("legendFolded");
    QTest::newRow("normal window") << QSize(1200, 650) << true << false;
    QTest::newRow("ten tiled") << QSize(470, 250) << false << false;
    QTest::newRow("ten side by side") << QSize(185, 880) << false << true;
}

// Ten windows arranged: the plot keeps most of a small chart, the legend narrows or folds away; a
// normal window's legend keeps its width.
void TestScopeScreens::tileSizes()
{
    QFETCH(QSize, size);
    QFETCH(bool, legendWhole);
    QFETCH(bool, legendFolded);
    ScopeFrames w(ScopeFrames::ChartOnly{});
    QWidget& page = w.chartTab;
    page.resize(size);
    TframeScope* frame = w.frame;
    frame->setupDataRecord();
    frame->addChartTitle(QStringLiteral("Thermostat A1 / 12345 / 10.12.2026 14:30:15"), false);
    std::vector<series> list;
    for (int i = 0; i < 20; ++i)
        list.push_back(colouredSeries(QStringLiteral("Temperature %1").arg(i), i + 1, i % 2, 0x0000FF));
    frame->setupSeries(&list);
    for (int s = 0; s <= 600; s += 10) {
        datarecord r;
        for (int i = 0; i < 20; ++i)
            r.values.push_back(i + std::sin(s / 60.0));
        r.time = 46000.5 + s * kSecond;
        frame->updateChart(&r);
    }
    frame->currentValues();
    page.show();
    QCoreApplication::processEvents();
    frame->replotNow();
    const ScopeLegend* legend = frame->chartLegend();
    QVERIFY(frame->plot()->width() <= frame->width());
    QVERIFY(frame->plotRect().width() >= 0.45 * frame->width());
    // Series 19 has a two-digit number and a two-digit value, so its text serves as the longest
    // one to measure the legend against.
    const int longest = QFontMetrics(legend->font()).horizontalAdvance(frame->legendText(frame->seriesAt(19)));
    // Compared with the flag instead of merely required, so a tiled legend that stays at full
    // width fails too. In the "ten tiled" row both comparisons must be false: some legend is left,
    // but no wider than the text.
    QCOMPARE(legend->rect().width() > longest, legendWhole);
    QCOMPARE(legend->rect().width() == 0, legendFolded);
    // The size is part of the name, as in scope_tile_470x250.png, so the rows do not overwrite
    // each other's pictures.
    QVERIFY(save(page, frame, QStringLiteral("scope_tile_%1x%2.png").arg(size.width()).arg(size.height())));
}
