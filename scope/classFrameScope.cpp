/*
 * Builds the chart frame and keeps its model: series, seven logical axes, titles, legend and one
 * or two stacked axis rects. Each logical axis holds one or more drawn axes as twins, and
 * relayoutAxisRects picks the twin in use from the axes' start positions; placeSeries then binds
 * each series to the drawn axes that fit. Changes to the model end in requestReplot, which merges
 * them into one queued repaint, and the tick counts are set just before that repaint. layOutAt
 * does the same layout work for a picture painted off screen. buildChart has to run before the
 * other methods, because it creates the plot and the axes they use.
 */
#include "classFrameScope.h"

#include "ScopeTextElement.h"
#include "classAddOns.h"

#include "ChartStream.h"
#include "Folders.h"
#include "FormatSettings.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

int TframeScope::liveFrameCount = 0;

namespace {
// Shared by every frame of the library; replaced as a whole by setControlDescriptions.
std::map<QString, QString> libraryControlDescriptions;
} // namespace

// Hands out the shared map itself, so a change made through the reference is seen by every frame.
std::map<QString, QString>& TframeScope::controlDescriptions()
{
    return libraryControlDescriptions;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

TframeScope::TframeScope(QWidget* owner, bool liveFrame) : QWidget(owner), liveFrame_(liveFrame)
{
    language = ScopeLanguage::getInstance();
    tempDir_ = platform::userTempFolder();
    buildChart();
    // Must follow buildChart, which creates the axis objects; before it rightAxis() is null.
    y2Axis_ = rightAxis();

    // The frame fills its tab page.
    if (owner) {
        QLayout* l = owner->layout();
        if (!l) {
            l = new QVBoxLayout(owner);
            l->setContentsMargins(0, 0, 0, 0);
        }
        l->addWidget(this);
    }

    if (liveFrame_) {
        ++liveFrameCount;
        // The count already includes this frame, so the first live frame gets number 1. A
        // printable copy skips this block and keeps frame number and slide serial at 0.
        frameNumber_ = liveFrameCount;
        slideSerial = nextSlideSerial();
    }
    platform::formatSettings().thousandSeparator = QChar();
    hasSeriesGroup = true;
    addOns = new TfrmAddOns(this);  // a child: it goes with the frame
}

// The order matters. The running slide write is awaited before the slide file is removed, or the
// worker could still be writing it. Tools and series go while the plot and the legend still exist,
// since removeAllSeries also refreshes the legend.
TframeScope::~TframeScope()
{
    if (QWidget* p = parentWidget()) {
        if (p->layout())
            p->layout()->removeWidget(this);
    }
    optionsFrame = nullptr;
    finishSlideWrite();
    // A slide under a name of our own making is nobody else's: it goes with the frame.
    if (slideWritten && !slideNumber && slideFolderUsable())
        QFile::remove(tempSlideFileName());
    freeChartTools();
    removeAllSeries();
    if (liveFrame_)
        --liveFrameCount;
    // The plot is a child widget, deleted by the QWidget destructor after this body has run and
    // the frame's own members are gone. Its signals must not reach the frame's handlers by then.
    disconnect(chartData, nullptr, this, nullptr);
    // Title and layout elements that are out of the layout at the moment are ours to free.
    for (QCPTextElement* e : titleElements)
        if (e && !e->layout())
            delete e;
    if (rectLower && !rectLower->layout())
        delete rectLower;
}

void TframeScope::buildChart()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    chartData = new ScopePlot(this);
    // Series are not entered in the plot's built-in legend, which stays hidden; the frame's own
    // legend shows them.
    chartData->setAutoAddPlottableToLegend(false);
    chartData->setNoAntialiasingOnDrag(true);
    chartData->setBackground(Qt::white);
    // The chart's layout sets no minimum size on the frame: a small frame narrows the legend instead.
    chartData->setMinimumSize(1, 1);
    column->addWidget(chartData, 1);

    statBar = new ScopeStatusBar(this);
    // The panels keep their widths; a narrow frame (ten tiled windows) shows those that fit, so the
    // status bar sets no minimum width on the frame.
    auto* statusView = new QScrollArea(this);
    statusView->setFrameShape(QFrame::NoFrame);
    statusView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    statusView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    statusView->setWidgetResizable(true);
    statusView->setWidget(statBar);
    statusView->setFixedHeight(statBar->height());
    statusView->setMinimumWidth(1);
    column->addWidget(statusView);
    static constexpr int kWidths[ScopeStatusBar::kPanels] = {100, 90, 90, 90, 120, 0, 0, 0, 450, 50};
    for (int i = 0; i < ScopeStatusBar::kPanels; ++i)
        statBar->setPanelWidth(i, kWidths[i]);
    // Panel 3, the Y3 read-out, starts with no width in spite of the 90 the table gives it.
    statBar->setPanelWidth(3, 0);
    statBar->setPanelText(0, QStringLiteral("X: -"));
    statBar->setPanelText(1, QStringLiteral("Y1: -"));
    statBar->setPanelText(2, QStringLiteral("Y2: -"));
    statBar->setPanelText(3, QStringLiteral("Y3: -"));
    statBar->setPanelRightAligned(9, true);

    tmrInfo = new QTimer(this);
    tmrInfo->setInterval(30000);
    // Stopping itself makes the timer fire once per start: a text in panel 9 is cleared 30 seconds
    // after the timer was last started, and nothing runs until the next start.
    connect(tmrInfo, &QTimer::timeout, this, [this] {
        statBar->setPanelText(9, QString());
        tmrInfo->stop();
    });

    // Layout: title rows, the body (axis rects beside the legend), foot rows.
    QCPLayoutGrid* top = chartData->plotLayout();
    rectMain = chartData->axisRect(0);
    // take() releases the plot's default axis rect without deleting it, and simplify() drops the
    // emptied cell. The body can then go into cell (0, 0), which has to be free for addElement.
    top->take(rectMain);
    top->simplify();
    auto* body = new QCPLayoutGrid;
    top->addElement(0, 0, body);
    rectsGrid = new QCPLayoutGrid;
    rectsGrid->setRowSpacing(0);
    body->addElement(0, 0, rectsGrid);
    rectsGrid->addElement(0, 0, rectMain);

    // Made without default axes, so it has just the three added below. It stays outside the layout
    // until relayoutAxisRects finds the chart split.
    rectLower = new QCPAxisRect(chartData, false);
    marginGroup = new QCPMarginGroup(chartData);
    // The margin group gives both rects equal left and right margins, so that a given time stands
    // at the same x position in the upper and the lower half.
    rectMain->setMarginGroup(QCP::msLeft | QCP::msRight, marginGroup);
    rectLower->setVisible(false);

    QCPAxis* c0A = rectMain->addAxis(QCPAxis::atRight);
    QCPAxis* c1A = rectMain->addAxis(QCPAxis::atRight);
    QCPAxis* c2A = rectMain->addAxis(QCPAxis::atLeft);
    QCPAxis* bottomB = rectLower->addAxis(QCPAxis::atBottom);
    QCPAxis* c2B = rectLower->addAxis(QCPAxis::atLeft);
    QCPAxis* c0B = rectLower->addAxis(QCPAxis::atRight);

    for (int i = 0; i < 7; ++i)
        axes[size_t(i)] = std::make_unique<ScopeAxis>(this, ScopeAxisId(i));
    // The order of the twins is a rule: the first lies in the main rect, the second, where there
    // is one, in the lower rect. relayoutAxisRects relies on front() and [1] for this. Left,
    // right, top and custom axis 1 have a single twin and so stay in the main rect.
    bottomAxis()->addTwin(rectMain->axis(QCPAxis::atBottom));
    bottomAxis()->addTwin(bottomB);
    topAxis()->addTwin(rectMain->axis(QCPAxis::atTop));
    leftAxis()->addTwin(rectMain->axis(QCPAxis::atLeft));
    rightAxis()->addTwin(rectMain->axis(QCPAxis::atRight));
    customAxis(0)->addTwin(c0A);
    customAxis(0)->addTwin(c0B);
    customAxis(1)->addTwin(c1A);
    customAxis(2)->addTwin(c2A);
    customAxis(2)->addTwin(c2B);

    // The stored settings of the chart.
    bottomAxis()->setTitle(QStringLiteral("Zeit in hh:mm:ss"));
    bottomAxis()->setLabelFormat(QStringLiteral("hh:nn:ss"));
    leftAxis()->setTitle(QStringLiteral("Temperatur in °C"));
    rightAxis()->setTitle(QStringLiteral("Inkremente"));
    rightAxis()->setGridVisible(false);
    topAxis()->setVisible(false);
    topAxis()->setLabelFormat(QStringLiteral("hh:nn:ss"));
    for (int i = 0; i < 3; ++i)
        customAxis(i)->setVisible(false);
    customAxis(0)->setTitleDistance(0);
    customAxis(1)->setColour(Qt::blue);
    customAxis(1)->setPositionPercent(100);
    customAxis(2)->setTitle(QStringLiteral("Inkremente"));
    // 51 lies past the limit of 50 in relayoutAxisRects: once this axis is shown together with one
    // that stays above, the chart splits. Until then the axis is hidden and has no effect on the
    // layout.
    customAxis(2)->setStartPosition(51);

    // Legend in a column of its own to the right of the plot, with its title above.
    legendColumn = new QCPLayoutGrid;
    body->addElement(0, 1, legendColumn);
    // Stretch factors share out the spare width, and they must be above zero. With 0.001 against
    // the plot column's default of 1 the legend keeps to about its minimum width and the plot
    // takes the rest.
    body->setColumnStretchFactor(1, 0.001);
    legendTitleElement = new ScopeTextElement(chartData, QString());
    QFont legendFont(QStringLiteral("Lucida Console"));
    legendFont.setStyleHint(QFont::Monospace);
    legendFont.setPixelSize(13);
    legendTitleElement->setFont(legendFont);
    legendColumn->addElement(0, 0, legendTitleElement);
    // The chart's own legend stays hidden; ours has check boxes and value columns.
    chartData->legend->setVisible(false);
    legend = new ScopeLegend(this);
    legendColumn->addElement(1, 0, legend);
    setLegendTitle(QStringLiteral("Wertereihen"));

    for (size_t k = 0; k < titleElements.size(); ++k) {
        // The index is fixed as 0 title, 1 sub-title, 2 foot, 3 sub-foot. The elements start
        // outside the layout; refreshTitles puts in those that have something to show.
        titleElements[k] = new ScopeTextElement(chartData, QString());
        QFont f = titleElements[k]->font();
        f.setPointSize(k == 0 ? 11 : 9);
        f.setBold(k == 0);
        titleElements[k]->setFont(f);
    }
    title.lines = QStringList{QStringLiteral("Datenaufzeichnung")};
    // The blocks need these fonts because refreshTitles sets each element's font from its block
    // and would otherwise replace them with the default font.
    title.font = titleElements[0]->font();
    subTitle.font = titleElements[1]->font();
    foot.font = titleElements[2]->font();
    subFoot.font = titleElements[3]->font();
    top->simplify();
    refreshTitles();

    connect(chartData, &QCustomPlot::mouseMove, this, &TframeScope::chartDataMouseMove);
    connect(chartData, &QCustomPlot::mousePress, this, &TframeScope::chartDataMouseDown);
    connect(chartData, &QCustomPlot::mouseRelease, this, &TframeScope::chartDataMouseUp);
    connect(chartData, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        // Dragging: the rubber band follows, panning moves the axes.
        if (drag == Drag::Zoom && rubberBand)
            rubberBand->setGeometry(QRect(dragStart, e->position().toPoint()).normalized());
        else if (drag == Drag::Pan) {
            panBy(e->position() - panLast);
            // Moving the reference point along makes each call of panBy shift the axes by the last
            // step alone, not by the whole way since the button went down.
            panLast = e->position();
        }
    });
    connect(chartData, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* e) {
        if (legend && legend->boxRect().contains(e->position().toPoint())) {
            // One row per wheel event, whatever the size of the turn; turning up goes towards the
            // first row.
            legend->setFirstRow(legend->firstRow() + (e->angleDelta().y() > 0 ? -1 : 1));
            requestReplot();
        }
    });
    connect(chartData, &QCustomPlot::beforeReplot, this, [this] {
        // Cleared before the drawing starts, so that a change made from here on can queue a
        // repaint of its own.
        replotPending = false;
        adjustTickCounts();
    });
    relayoutAxisRects();
}

void TframeScope::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (liveFrame_)
        fitLayoutToWidth();
}

void TframeScope::fitLayoutToWidth()
{
    // The legend takes at most a third of the frame's width (a normal window's legend keeps its own
    // width); too narrow to show the start of a name it folds away. No title makes the chart wider
    // than the frame.
    constexpr int kFoldBelow = 90;
    // For example, a frame 300 pixels wide limits the legend to 100. At 240 the third is 80, below
    // 90, so the limit becomes 0 and the legend folds away.
    const int third = width() / 3;
    const int legendLimit = third < kFoldBelow ? 0 : third;
    legend->setWidthLimit(legendLimit);
    // The cast holds because buildChart creates this element and the four title elements as
    // ScopeTextElement, though the members are declared with the base type.
    static_cast<ScopeTextElement*>(legendTitleElement)->setWidthLimit(legendLimit);
    for (QCPTextElement* e : titleElements)
        static_cast<ScopeTextElement*>(e)->setWidthLimit(width());
    requestReplot();
}

// Each twin is measured by its own axis rect, so the halves of a split chart get counts that fit
// their heights. A plot 660 pixels wide asks for 6 time labels, one 150 wide for the minimum of 2;
// 400 pixels of height ask for 10 value labels. The sizes are those of the latest layout.
void TframeScope::adjustTickCounts()
{
    // Label density follows the size of the plot: about one time label per 110 pixels.
    for (QCPAxis* a : bottomAxis()->twins())
        a->ticker()->setTickCount(std::max(2, a->axisRect()->width() / 110));
    for (QCPAxis* a : topAxis()->twins())
        a->ticker()->setTickCount(std::max(2, a->axisRect()->width() / 110));
    for (int id = int(ScopeAxisId::Left); id <= int(ScopeAxisId::Custom2); ++id)
        for (QCPAxis* a : axis(ScopeAxisId(id))->twins())
            a->ticker()->setTickCount(std::max(2, a->axisRect()->height() / 40));
}

// ---------------------------------------------------------------------------------------------
// Chart model

ScopeSeries* TframeScope::seriesAt(int index) const
{
    return index >= 0 && index < seriesCount() ? chartSeries[size_t(index)] : nullptr;
}

ScopeSeries* TframeScope::seriesByTag(int tag) const
{
    for (ScopeSeries* s : chartSeries)
        if (s->tag == tag)
            return s;
    return nullptr;
}

// Compares addresses without following them, so null or a pointer to a removed series simply gives
// -1.
int TframeScope::indexOfSeries(const ScopeSeries* s) const
{
    const auto it = std::find(chartSeries.begin(), chartSeries.end(), s);
    return it == chartSeries.end() ? -1 : int(it - chartSeries.begin());
}

ScopeAxis* TframeScope::customAxis(int index) const
{
    if (index < 0 || index > 2)
        return nullptr;
    return axis(ScopeAxisId(int(ScopeAxisId::Custom0) + index));
}

ScopeSeries* TframeScope::addSeries()
{
    // The constructor registers the series with the plot its axes belong to, and the plot owns it
    // from then on. chartSeries only keeps the order and must never delete.
    auto* s = new ScopeSeries(rectMain->axis(QCPAxis::atBottom), rectMain->axis(QCPAxis::atLeft));
    chartSeries.push_back(s);
    placeSeries(s);
    requestReplot();
    return s;
}

// A series that is not in the list is ignored. removePlottable deletes the object, so the pointers
// to it in the list and in hoveredSeries are dropped first.
void TframeScope::removeSeries(ScopeSeries* s)
{
    const auto it = std::find(chartSeries.begin(), chartSeries.end(), s);
    if (it == chartSeries.end())
        return;
    chartSeries.erase(it);
    if (hoveredSeries == s)
        hoveredSeries = nullptr;
    chartData->removePlottable(s);
    // A selection by index may now point elsewhere; it no longer names the series pointed at.
    selectedSeries_.reset();
    refreshLegend();
    requestReplot();
}

void TframeScope::removeAllSeries()
{
    for (ScopeSeries* s : chartSeries)
        chartData->removePlottable(s);
    // After the loop the list holds pointers to deleted series; it has to be emptied before
    // anything below reads it.
    chartSeries.clear();
    liveTimes.restartAt(0);
    hoveredSeries = nullptr;
    selectedSeries_.reset();
    refreshLegend();
    requestReplot();
}

void TframeScope::setSeriesVertAxis(ScopeSeries* s, ScopeAxisId id)
{
    if (!s || id == ScopeAxisId::Bottom || id == ScopeAxisId::Top)
        return;
    // The logical axis is stored first because placeSeries works out the drawn axes from it. A
    // null series or a horizontal axis is refused without a change.
    s->vertAxis = id;
    placeSeries(s);
    requestReplot();
}

void TframeScope::setSeriesHorizAxis(ScopeSeries* s, ScopeAxisId id)
{
    if (!s || (id != ScopeAxisId::Bottom && id != ScopeAxisId::Top))
        return;
    s->horizAxis = id;
    placeSeries(s);
    requestReplot();
}

// Turns the two logical axes of a series into drawn ones. Both must lie in the same axis rect,
// since a series is clipped to the area its two axes share and would vanish across two rects. The
// value axis therefore decides the rect and the time axis is taken from it.
void TframeScope::placeSeries(ScopeSeries* s)
{
    ScopeAxis* v = axis(s->vertAxis);
    QCPAxis* valueAxis = v->drawn() ? v->drawn() : v->twins().front();
    QCPAxisRect* rect = valueAxis->axisRect();
    QCPAxis* keyAxis = s->horizAxis == ScopeAxisId::Top ? rectMain->axis(QCPAxis::atTop) : rect->axis(QCPAxis::atBottom);
    // The top axis exists in the main rect alone, so a series timed by it has to stay there. With
    // custom axis 2 drawn in the lower half, such a series goes back to that axis's first twin.
    if (s->horizAxis == ScopeAxisId::Top && rect != rectMain) {
        valueAxis = v->twins().front();
    }
    s->setKeyAxis(keyAxis);
    s->setValueAxis(valueAxis);
}

// Works in a fixed order: decide on the split, switch the axes to their twins, change the grid,
// then attach series and tools again, as both depend on the twins now in use. It can be called at
// any time, and does nothing until buildChart has made the rects.
void TframeScope::relayoutAxisRects()
{
    if (!rectLower || !rectsGrid)
        return;
    // Split when one shown vertical axis starts in the lower half and another one stays above it.
    bool lower = false, upper = false;
    for (int id = int(ScopeAxisId::Left); id <= int(ScopeAxisId::Custom2); ++id) {
        const ScopeAxis* a = axis(ScopeAxisId(id));
        if (!a->visible())
            continue;
        // An axis with a single twin counts as upper wherever it starts, as it has no place below.
        // With the left axis at 0 and custom axis 2 at 51, both shown, the chart splits; with
        // custom axis 2 alone it does not, and that axis is drawn in the main rect.
        if (a->startPosition() >= 50.0 && a->twins().size() > 1)
            lower = true;
        else
            upper = true;
    }
    const bool split = lower && upper;
    for (int id = int(ScopeAxisId::Left); id <= int(ScopeAxisId::Custom2); ++id) {
        ScopeAxis* a = axis(ScopeAxisId(id));
        const bool inLower = split && a->startPosition() >= 50.0 && a->twins().size() > 1;
        QCPAxis* want = inLower ? a->twins()[1] : a->twins().front();
        if (a->drawn() != want)
            a->useTwin(want);
    }
    // The grid is touched only when the state changes; adding a rect that is already in its cell
    // would fail.
    if (split != splitLayout) {
        splitLayout = split;
        if (split) {
            rectsGrid->addElement(1, 0, rectLower);
            rectLower->setMarginGroup(QCP::msLeft | QCP::msRight, marginGroup);
            rectLower->setVisible(true);
        } else {
            rectsGrid->take(rectLower);
            rectsGrid->simplify();
            // Out of the margin group, the hidden rect no longer influences the margins of the
            // main one.
            rectLower->setMarginGroup(QCP::msLeft | QCP::msRight, nullptr);
            rectLower->setVisible(false);
        }
        // The time axis in use is the one at the very bottom of the chart, below the lower rect
        // while there are two.
        bottomAxis()->useTwin(split ? bottomAxis()->twins()[1] : bottomAxis()->twins().front());
    }
    for (ScopeSeries* s : chartSeries)
        placeSeries(s);
    for (TColorLineTool* t : tools)
        t->place();
    requestReplot();
}

const ScopeTitle& TframeScope::titleBlock(ScopeTitleId id) const
{
    switch (id) {
    case ScopeTitleId::Title:
        return title;
    case ScopeTitleId::SubTitle:
        return subTitle;
    case ScopeTitleId::Foot:
        return foot;
    case ScopeTitleId::SubFoot:
        break;
    }
    return subFoot;
}

void TframeScope::setTitleBlock(ScopeTitleId id, const ScopeTitle& block)
{
    // The cast only saves a second switch: this method is not const, so the block behind the const
    // reference may be changed.
    const_cast<ScopeTitle&>(titleBlock(id)) = block;
}

void TframeScope::setTitleLines(ScopeTitleId id, const QStringList& lines)
{
    const_cast<ScopeTitle&>(titleBlock(id)).lines = lines;
}

void TframeScope::setTitleFont(ScopeTitleId id, const QFont& font)
{
    const_cast<ScopeTitle&>(titleBlock(id)).font = font;
}

void TframeScope::refreshTitles()
{
    QCPLayoutGrid* top = chartData->plotLayout();
    // All title elements come out first, which leaves the body as the only row after simplify().
    // The rows are then built up from that known state, however many were shown before.
    for (QCPTextElement* e : titleElements)
        if (e->layout())
            top->take(e);
    top->simplify();
    const ScopeTitle* blocks[4] = {&title, &subTitle, &foot, &subFoot};
    for (size_t k = 0; k < 4; ++k) {
        const ScopeTitle& t = *blocks[k];
        QCPTextElement* e = titleElements[k];
        e->setText(t.lines.join(QLatin1Char('\n')));
        e->setFont(t.font);
        e->setTextColor(t.colour);
    }
    // A block whose lines are all empty counts as not shown and takes up no row.
    auto shown = [](const ScopeTitle& t) { return t.visible && !t.lines.join(QString()).isEmpty(); };
    // Foot rows below the body, title rows above it.
    if (shown(foot)) {
        top->insertRow(top->rowCount());
        top->addElement(top->rowCount() - 1, 0, titleElements[2]);
    }
    if (shown(subFoot)) {
        top->insertRow(top->rowCount());
        top->addElement(top->rowCount() - 1, 0, titleElements[3]);
    }
    // Each of these goes in at row 0, so the sub-title comes before the title, which then pushes
    // it down. With all four shown the rows read title, sub-title, body, foot, sub-foot.
    if (shown(subTitle)) {
        top->insertRow(0);
        top->addElement(0, 0, titleElements[1]);
    }
    if (shown(title)) {
        top->insertRow(0);
        top->addElement(0, 0, titleElements[0]);
    }
    // The factors belong to rows, not to elements, and the rows have just moved, so every row is
    // set again: text rows keep to their own height and the body takes the rest.
    for (int r = 0; r < top->rowCount(); ++r)
        top->setRowStretchFactor(r, qobject_cast<QCPTextElement*>(top->element(r, 0)) ? 0.001 : 1.0);
    requestReplot();
}

bool TframeScope::legendVisible() const
{
    return legend->visible();
}

void TframeScope::setLegendVisible(bool on)
{
    legend->setVisible(on);
    legendTitleElement->setVisible(on);
    requestReplot();
}

void TframeScope::setLegendTitle(const QString& text)
{
    legendTitleText = text;
    legendTitleElement->setText(text);
    requestReplot();
}

void TframeScope::refreshLegend()
{
    if (legend)
        legend->setFirstRow(legend->firstRow());
    requestReplot();
}

// Further calls return at once until beforeReplot clears the flag, so a hundred changes in one go
// cost a single repaint. Callers can't expect the chart to be redrawn on return; replotNow is for
// that.
void TframeScope::requestReplot()
{
    if (replotPending || !chartData)
        return;
    replotPending = true;
    chartData->queueReplot();
}

void TframeScope::holdReplots()
{
    if (chartData)
        chartData->holdReplots();
}

void TframeScope::releaseReplots()
{
    if (chartData)
        chartData->releaseReplots();
}

void TframeScope::replotNow()
{
    chartData->replot(QCustomPlot::rpImmediateRefresh);
}

// Changes the fonts for good and does not put them back, so it suits a copy made for painting. A
// later refreshTitles would bring the titles' point sizes back from their blocks.
void TframeScope::layOutAt(const QSize& size)
{
    // Texts are measured on the screen, but a font in points is drawn at the resolution of the device:
    // on a printer or PDF page it would come out larger or smaller than its place. In pixels it keeps
    // its screen size on any device.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    const auto inPixels = [dpi](QFont f) {
        // A font of 9 points at 96 dpi becomes 9 * 96 / 72 = 12 pixels. A font already set in
        // pixels passes unchanged, so a second call does no harm.
        if (f.pixelSize() <= 0 && f.pointSizeF() > 0)
            f.setPixelSize(std::max(1, int(std::lround(f.pointSizeF() * dpi / 72.0))));
        return f;
    };
    for (QCPTextElement* t : chartData->findChildren<QCPTextElement*>()) {
        t->setFont(inPixels(t->font()));
        t->setSelectedFont(inPixels(t->selectedFont()));
    }
    for (QCPItemText* t : chartData->findChildren<QCPItemText*>())
        t->setFont(inPixels(t->font()));
    for (QCPAxisRect* r : chartData->axisRects())
        for (QCPAxis* a : r->axes()) {
            a->setTickLabelFont(inPixels(a->tickLabelFont()));
            a->setLabelFont(inPixels(a->labelFont()));
            a->setSelectedTickLabelFont(inPixels(a->selectedTickLabelFont()));
            a->setSelectedLabelFont(inPixels(a->selectedLabelFont()));
        }
    if (legend)
        legend->setFont(inPixels(legend->font()));

    // A picture is painted from the layout of the last replot; a copy that was never shown has none
    // at its size, and a picture larger or smaller than the screen wants other tick counts.
    chartData->setViewport(QRect(QPoint(0, 0), size));
    for (int pass = 0; pass < 2; ++pass) {
        for (auto phase : {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
            chartData->plotLayout()->update(phase);
        adjustTickCounts();  // the second pass sets the margins from the labels of these counts
    }
}

// Forgets the steps only; the axes keep the ranges they have.
void TframeScope::clearZoomHistory()
{
    zoomHistory.clear();
    y3ZoomHistory_.clear();
    zoomed = false;
}

// lo and hi are written only when a point was found; on false they keep the caller's values. An
// empty list gives false.
bool TframeScope::extremesInTimeRange(const std::vector<ScopeSeries*>& list, double t0, double t1, double& lo,
                                      double& hi)
{
    ExtremesMerge all;
    for (const ScopeSeries* s : list) {
        double l, h;
        if (s->points().valueExtremesInTime(t0, t1, l, h))
            all.add(l, h);
    }
    if (all.found) {
        lo = all.lo;
        hi = all.hi;
    }
    return all.found;
}

// Goes by the logical axis, not the drawn one, so the result is the same whether the chart is
// split or not. The list is in creation order.
std::vector<ScopeSeries*> TframeScope::activeSeriesOn(ScopeAxisId id) const
{
    std::vector<ScopeSeries*> out;
    for (ScopeSeries* s : chartSeries)
        if (s->active() && s->vertAxis == id)
            out.push_back(s);
    return out;
}
