// The chart's fixed look, its own tool set, and the title that names the span of the data.
#include "classFrameScope.h"

#include "Colors.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "ScopeTools.h"

#include <algorithm>
#include <cmath>

namespace {

const QColor kGridGrey(128, 128, 128);

// Barrier pair colours, pair 0 to pair 5.
const QColor kBarrierColours[6] = {
    QColor(255, 99, 71), QColor(50, 205, 50), QColor(135, 206, 235),
    QColor(255, 215, 0), QColor(255, 192, 203), QColor(165, 42, 42),
};

void dashedGreyGrid(ScopeAxis* axis)
{
    for (QCPAxis* a : axis->twins())
        a->grid()->setPen(QPen(kGridGrey, 0, Qt::DashLine));
}

// The class library's standard date-and-time text: short date, a blank and the long time; the time
// is left out at exactly midnight.
QString dateTimeText(double t)
{
    const platform::FormatSettings& fs = platform::formatSettings();
    if (t == std::floor(t))
        return platform::formatDateTime(fs.shortDateFormat, t);
    return platform::formatDateTime(fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat, t);
}

} // namespace

void TframeScope::setUpChart()
{
    // 1.-3. Grids and label increments.
    dashedGreyGrid(leftAxis());
    y2Axis_->setIncrement(0.5);
    bottomAxis()->setIncrement(1.0 / 86400.0);
    dashedGreyGrid(bottomAxis());

    // 4. Zoom rectangle.
    if (QCPSelectionRect* r = chartData->selectionRect())
        r->setPen(QPen(Qt::black, 0, Qt::DashLine));

    // 5. Legend title.
    if (legendTitleElement) {
        QFont f = legendTitleElement->font();
        f.setPointSize(10);
        legendTitleElement->setFont(f);
        legendTitleElement->setTextColor(Qt::black);
    }

    // 6. An empty tool list: every tool still in the chart goes, with its pointer.
    freeChartTools();

    // 7.-8. The frame's tools, created and listed in the chart pack's order.
    legendScrollBar = new TLegendScrollBar(chartData);
    for (TColorLineTool*& line : barrierLines)
        line = makeLineTool(bottomAxis());
    topAxisScroll = new TAxisScrollTool(chartData, topAxis());
    bottomAxisScroll = new TAxisScrollTool(chartData, bottomAxis());
    currentValuesLine = makeLineTool(bottomAxis());
    crosshair = new TCursorTool(chartData);
    if (!lineDragger)
        lineDragger = new TLineDragger(chartData, [this] { return tools; });

    // 9. Read-out annotation and horizontal mark lines.
    createHorizontalMarkTools();

    // 10.-11. Barrier pairs and the current-values line: dragged along the time axis, in front.
    const auto readOnDrop = [this](TColorLineTool* t) { readValuesAtLine(t); };
    const auto dragLine = [&](TColorLineTool* t, const QColor& colour) {
        t->setActive(false);
        t->allowDrag = true;
        t->setDrawBehind(false);
        t->limitDrag = true;
        t->setPenWidth(3);
        t->onEndDrag = readOnDrop;
        t->setColour(colour);
    };
    for (int pair = 0; pair < 6; ++pair) {
        dragLine(barrierLines[size_t(2 * pair)], kBarrierColours[pair]);
        dragLine(barrierLines[size_t(2 * pair + 1)], kBarrierColours[pair]);
    }
    dragLine(currentValuesLine, kGridGrey);

    // 12.-14. Scroll tools, legend scroll bar, crosshair.
    topAxisScroll->setAxis(topAxis());
    topAxisScroll->setActive(false);
    bottomAxisScroll->setAxis(bottomAxis());
    bottomAxisScroll->setActive(false);
    legendScrollBar->size = 12;
    legendScrollBar->initialDelay = 250;
    legendScrollBar->setActive(true);
    crosshair->snap = false;
    crosshair->followMouse = true;
    crosshair->setActive(false);
    crosshairShown = false;
    requestReplot();
}

void TframeScope::freeChartTools()
{
    for (TColorLineTool*& line : barrierLines) {
        deleteLineTool(line);
        line = nullptr;
    }
    // The marks stay stored; only their lines go.
    for (auto* lines : {&horizontalMarkLines_, &segmentMarkLines_, &type3MarkLines_, &errorMarkLines_}) {
        const std::vector<TColorLineTool*> doomed = *lines;
        lines->clear();
        for (TColorLineTool* t : doomed)
            deleteLineTool(t);
    }
    deleteLineTool(currentValuesLine);
    currentValuesLine = nullptr;
    delete std::exchange(legendScrollBar, nullptr);
    delete std::exchange(topAxisScroll, nullptr);
    delete std::exchange(bottomAxisScroll, nullptr);
    delete std::exchange(readoutAnnotation, nullptr);
    delete std::exchange(crosshair, nullptr);
    // Any other line the frame made.
    const QList<TColorLineTool*> rest = tools;
    for (TColorLineTool* t : rest)
        deleteLineTool(t);
    currentValuesShown = false;
    requestReplot();
}

void TframeScope::setBackgroundGradient(bool on)
{
    backgroundGradient = on;
    if (on) {
        QLinearGradient g(0, 0, 0, 1);
        g.setCoordinateMode(QGradient::ObjectBoundingMode);
        g.setColorAt(0.0, Qt::white);
        g.setColorAt(1.0, QColor(0xE6, 0xE6, 0xE6));
        chartData->setBackground(QBrush(g));
    } else {
        chartData->setBackground(QBrush(platform::toQColor(panelColour_)));
    }
    requestReplot();
}

void TframeScope::applyBackWall()
{
    const QBrush wall = backWallTransparent ? QBrush(Qt::NoBrush) : QBrush(platform::toQColor(backWallColour_));
    for (QCPAxisRect* r : chartData->axisRects())
        r->setBackground(wall);
    requestReplot();
}

void TframeScope::correctHeader(bool useSubTitle)
{
    const ScopeTitle& source = useSubTitle ? subTitle : title;
    if (source.lines.isEmpty() || source.lines.front().isEmpty())
        return;
    // The span of the data; without a point there is no span to name and the title stays.
    const ScopeSeries* first = seriesAt(0);
    if (!first || first->count() == 0)
        return;
    QString text = source.lines.front();
    // Everything after the last "/" goes (at most 100 characters; without "/" from the start).
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    text.remove(slash + 1, 100);
    text += QLatin1Char(' ') + dateTimeText(first->points().firstX()) + QStringLiteral(" - ") +
            dateTimeText(first->points().lastX());
    if (useSubTitle) {
        title.lines.clear();
        subTitle.lines = QStringList{text};
    } else {
        title.lines = QStringList{text};
        subTitle.lines.clear();
    }
    refreshTitles();
}
