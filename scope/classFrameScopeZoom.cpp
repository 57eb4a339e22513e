// Mouse gestures on the chart: rubber-band zoom, the un-zoom drag, right-button panning, legend clicks.
#include "classFrameScope.h"

#include "DateTime.h"

#include <QRubberBand>

#include <algorithm>
#include <cmath>

namespace {
// Turns mouse gestures on the chart into axis ranges. A press decides between a legend action, a
// zoom drag and a pan and stores that in drag; the release reads it back and either zooms in or
// takes a level back. zoomTo and undoZoom keep the ranges of the four standard axes as a stack in
// zoomHistory, then hand on to chartDataZoom and chartDataUndoZoom, which do the same for the Y3
// axis and refresh options, increments and line read-outs.
constexpr int kMinimumDrag = 5;  // pixels; a shorter drag is a click

QString secondText(double t)
{
    return platform::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), t);
}

void setRangeFromPixels(ScopeAxis* a, double p0, double p1)
{
    if (!a || !a->drawn())
        return;
    const double v0 = a->drawn()->pixelToCoord(p0), v1 = a->drawn()->pixelToCoord(p1);
    // Pixel rows grow downwards while values usually grow upwards, so the ends are sorted: pixels
    // 100 and 300 giving 8 and 2 set the range 2 to 8.
    a->setMinMax(std::min(v0, v1), std::max(v0, v1));
}
} // namespace

void TframeScope::chartDataMouseDown(QMouseEvent* event)
{
    mouseDown = true;
    const QPointF pos = event->position();
    // The legend is tested before the plot, so a press on a legend lying over the plot never
    // starts a zoom or pan.
    if (legend && legend->realVisibility() && legend->boxRect().contains(pos.toPoint())) {
        drag = Drag::None;
        if (const int part = legend->scrollPartAt(pos)) {
            legend->setFirstRow(legend->firstRow() + part);
            requestReplot();
            return;
        }
        if (event->button() == Qt::LeftButton && legend->onCheckBox(pos)) {
            ScopeSeries* s = legend->entries()[size_t(legend->rowAt(pos))];
            // There is no return after the toggle: chartDataClickLegend gets the same press as
            // well.
            s->setActive(!s->active());
            requestReplot();
        }
        chartDataClickLegend(event);
        return;
    }
    if (!plotRect().contains(pos))
        return;
    dragStart = pos.toPoint();
    if (event->button() == Qt::LeftButton) {
        drag = Drag::Zoom;
        if (!rubberBand)
            rubberBand = new QRubberBand(QRubberBand::Rectangle, chartData);
        rubberBand->setGeometry(QRect(dragStart, QSize()));
        rubberBand->show();
    } else if (event->button() == Qt::RightButton) {
        drag = Drag::Pan;
        panLast = pos;
    }
}

void TframeScope::chartDataMouseUp(QMouseEvent* event)
{
    mouseDown = false;
    const QPoint end = event->position().toPoint();
    // Resets the gesture before any early return, so a finished drag cannot act on a later
    // release.
    const Drag was = std::exchange(drag, Drag::None);
    if (rubberBand)
        rubberBand->hide();
    if (was == Drag::Zoom && event->button() == Qt::LeftButton) {
        const QPoint d = end - dragStart;
        // Both distances must be short to count as a click: (3, 2) does nothing, (80, 0) is a drag
        // and, not pointing downwards, takes a zoom level back.
        if (std::abs(d.x()) < kMinimumDrag && std::abs(d.y()) < kMinimumDrag)
            return;
        // Towards the lower right zooms in; any other direction takes one zoom level back.
        if (d.x() > 0 && d.y() > 0)
            zoomTo(QRectF(dragStart, end));
        else
            undoZoom();
        return;
    }
    if (event->button() == Qt::RightButton)
        updateLineReadouts();
}

void TframeScope::panBy(const QPointF& delta)
{
    auto shift = [](ScopeAxis* a, double pixels) {
        if (!a || !a->visible() || !a->drawn())
            return;
        QCPAxis* q = a->drawn();
        // Moves the lower end by the drag in pixels and reads the value there. With 0 to 100 over
        // 500 pixels, a drag of 50 to the right gives d = -10 and the range -10 to 90, so the
        // curves follow the mouse.
        const double d = q->pixelToCoord(q->coordToPixel(a->minimum()) - pixels) - a->minimum();
        a->setMinMax(a->minimum() + d, a->maximum() + d);
    };
    shift(bottomAxis(), delta.x());
    shift(topAxis(), delta.x());
    shift(leftAxis(), delta.y());
    shift(rightAxis(), delta.y());
    requestReplot();
}

void TframeScope::zoomTo(const QRectF& r)
{
    // All four ranges must be saved before the first one changes, the top axis even when hidden,
    // because undoZoom restores all four.
    ZoomStep step{QCPRange(bottomAxis()->minimum(), bottomAxis()->maximum()),
                  QCPRange(topAxis()->minimum(), topAxis()->maximum()),
                  QCPRange(leftAxis()->minimum(), leftAxis()->maximum()),
                  QCPRange(rightAxis()->minimum(), rightAxis()->maximum())};
    zoomHistory.push_back(step);
    zoomed = true;
    // The chart zooms its standard axes; the custom axes are the frame's business.
    setRangeFromPixels(bottomAxis(), r.left(), r.right());
    if (topAxis()->visible())
        setRangeFromPixels(topAxis(), r.left(), r.right());
    setRangeFromPixels(leftAxis(), r.top(), r.bottom());
    setRangeFromPixels(rightAxis(), r.top(), r.bottom());
    chartDataZoom(r);
}

void TframeScope::chartDataZoom(const QRectF& r)
{
    if (recordMode)
        optionsManualScaling();
    ScopeAxis* y3 = customAxis(0);
    if (y3->visible()) {
        y3ZoomHistory_.emplace_back(y3->minimum(), y3->maximum());
        setRangeFromPixels(y3, r.bottom(), r.top());
    }
    setLeftAxisIncrement();
    setRightAxisIncrement();
    updateOptions();
    updateLineReadouts();
    requestReplot();
}

void TframeScope::undoZoom()
{
    if (!zoomHistory.empty()) {
        // A copy, since pop_back destroys the stored element.
        const ZoomStep step = zoomHistory.back();
        zoomHistory.pop_back();
        bottomAxis()->setMinMax(step.bottom.lower, step.bottom.upper);
        topAxis()->setMinMax(step.top.lower, step.top.upper);
        leftAxis()->setMinMax(step.left.lower, step.left.upper);
        rightAxis()->setMinMax(step.right.lower, step.right.upper);
    }
    // Must be set before chartDataUndoZoom, which reads it to tell whether the last level is gone.
    // With an empty history that call still runs.
    zoomed = !zoomHistory.empty();
    chartDataUndoZoom();
}

void TframeScope::chartDataUndoZoom()
{
    // Each un-zoom takes back one Y3 level as well, so nested zooms unwind step by step.
    if (!y3ZoomHistory_.empty()) {
        const auto [lo, hi] = y3ZoomHistory_.back();
        y3ZoomHistory_.pop_back();
        customAxis(0)->setMinMax(lo, hi);
    }
    if (zoomed) {
        // A zoom level remains: nothing else to restore.
    } else if (recordMode) {
        optionsRestoreAutoScaling();
    } else if (visualMode && !chartSeries.empty() && !chartSeries.front()->points().empty()) {
        const SeriesData& s0 = chartSeries.front()->points();
        // Compares the times as text to the second, so smaller differences don't count; totalFocus
        // runs only if both ends differ.
        if (secondText(s0.firstX()) != secondText(bottomAxis()->minimum()) &&
            secondText(s0.lastX()) != secondText(bottomAxis()->maximum()))
            totalFocus();
    }
    requestReplot();
    setLeftAxisIncrement();
    setRightAxisIncrement();
    updateOptions();
    updateLineReadouts();
}

void TframeScope::updateLineReadouts()
{
    if (!visualMode)
        return;
    if (currentValuesLine && currentValuesLine->active())
        readValuesAtLine(currentValuesLine);
    for (TColorLineTool* b : barrierLines)
        if (b && b->active())
            readValuesAtLine(b);
}
