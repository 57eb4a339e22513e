/*
 * Draws a crosshair and a text box on the plot's overlay layer, and turns mouse drags into new
 * axis ranges or line values. The crosshair, the axis scroller and the line dragger see the mouse
 * through event filters on the plot: returning true keeps an event from the plot, returning false
 * passes it on. Positions are widget pixels, converted to axis values only while dragging. The
 * crosshair and the text box repaint through replotOverlay(), whereas a dragged line queues a
 * replot of the whole chart.
 */
#include "ScopeTools.h"

#include "ScopeAxis.h"
#include "ScopePlot.h"
#include "classFrameScope.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// The first visible axis rect in the layout that holds the pixel, or null over margins and gaps.
QCPAxisRect* rectAt(QCustomPlot* plot, const QPointF& pos)
{
    for (QCPAxisRect* r : plot->axisRects())
        if (r->visible() && r->layout() && r->rect().contains(pos.toPoint()))
            return r;
    return nullptr;
}

// Tools on the overlay repaint only that layer, once the chart has been drawn and so has the layer's
// buffer; before that, or while the chart waits for a replot anyway, the next full replot shows them
// (a layer's replot with stale buffers would be a whole replot at once).
void replotOverlay(QCustomPlot* plot)
{
    QCPLayer* l = plot->layer(QStringLiteral("overlay"));
    // Null for a plot of another class, which then counts as ready and falls back on QCustomPlot's
    // own queued replot.
    auto* scopePlot = dynamic_cast<ScopePlot*>(plot);
    if (l && l->mode() == QCPLayer::lmBuffered && plot->isVisible() && !plot->size().isEmpty() &&
        (!scopePlot || scopePlot->layerReplotReady()))
        l->replot();
    else if (scopePlot)
        scopePlot->queueReplot();
    else
        plot->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Crosshair

TCursorTool::TCursorTool(QCustomPlot* plot) : QObject(plot), plot_(plot)
{
    const QPen pen(QColor(0, 0, 0), 1, Qt::SolidLine);
    vertical_ = new QCPItemStraightLine(plot_);
    horizontal_ = new QCPItemStraightLine(plot_);
    for (QCPItemStraightLine* l : {vertical_, horizontal_}) {
        l->setLayer(QStringLiteral("overlay"));
        l->setSelectable(false);
        l->setPen(pen);
        // Pixel positions keep the cross under the pointer whatever the axis ranges are.
        l->point1->setType(QCPItemPosition::ptAbsolute);
        l->point2->setType(QCPItemPosition::ptAbsolute);
        l->setVisible(false);
    }
    plot_->installEventFilter(this);
}

TCursorTool::~TCursorTool()
{
    plot_->removeItem(vertical_);
    plot_->removeItem(horizontal_);
}

void TCursorTool::setActive(bool on)
{
    active_ = on;
    // Switching on draws nothing yet: the lines appear with the next place(), which knows where
    // the pointer is.
    if (!on) {
        vertical_->setVisible(false);
        horizontal_->setVisible(false);
        replotOverlay(plot_);
    }
}

void TCursorTool::place(const QPointF& pos)
{
    QCPAxisRect* rect = rectAt(plot_, pos);
    const bool shown = active_ && rect;
    // Taken even where no axis rect lies under the pointer and the lines are hidden.
    position_ = pos;
    vertical_->setVisible(shown);
    horizontal_->setVisible(shown);
    if (shown) {
        // A straight line has no ends, so it is clipped to the rect under the pointer and does not
        // run across the others.
        for (QCPItemStraightLine* l : {vertical_, horizontal_})
            l->setClipAxisRect(rect);
        // Two points give each line its direction: at (120, 80) the vertical runs through (120, 0)
        // and (120, 1), the horizontal through (0, 80) and (1, 80).
        vertical_->point1->setCoords(pos.x(), 0);
        vertical_->point2->setCoords(pos.x(), 1);
        horizontal_->point1->setCoords(0, pos.y());
        horizontal_->point2->setCoords(1, pos.y());
    }
    replotOverlay(plot_);
}

bool TCursorTool::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == plot_ && active_ && followMouse && event->type() == QEvent::MouseMove)
        place(static_cast<QMouseEvent*>(event)->position());
    return false;
}

// ---------------------------------------------------------------------------------------------
// Axis scroll tool

TAxisScrollTool::TAxisScrollTool(QCustomPlot* plot, ScopeAxis* axis) : QObject(plot), plot_(plot), axis_(axis)
{
    plot_->installEventFilter(this);
}

TAxisScrollTool::~TAxisScrollTool() = default;

bool TAxisScrollTool::onAxis(const QPointF& pos) const
{
    const QCPAxis* a = axis_ && axis_->visible() ? axis_->drawn() : nullptr;
    // selectTest() gives a negative number for a miss; false lets axes that are not selectable
    // count too.
    return a && a->visible() && a->selectTest(pos, false) >= 0.0;
}

bool TAxisScrollTool::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != plot_ || !active_ || !axis_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && onAxis(e->position())) {
            dragging_ = true;
            last_ = e->position();
            // Taken, so that the plot does not start a drag or zoom of its own.
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (dragging_) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QCPAxis* a = axis_->drawn();
            // The drag stays on and last_ stays put, so the next move with a drawn axis covers the
            // whole distance.
            if (!a)
                return true;
            const bool across = a->orientation() == Qt::Horizontal;
            // Both pixels are converted with the present range, as every step shifts it. On a
            // linear axis of 0 to 100 over 200 pixels, 10 pixels to the right give a delta of 5
            // and the range -5 to 95, so the chart follows the pointer.
            const double from = a->pixelToCoord(across ? last_.x() : last_.y());
            const double to = a->pixelToCoord(across ? e->position().x() : e->position().y());
            const double delta = to - from;
            if (std::isfinite(delta))
                axis_->setMinMax(axis_->minimum() - delta, axis_->maximum() - delta);
            // The range has moved by this step already; measuring from the old point again would
            // add it twice.
            last_ = e->position();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (dragging_) {
            dragging_ = false;
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Annotation

TAnnotationTool::TAnnotationTool(QCustomPlot* plot) : QObject(plot), plot_(plot)
{
    item_ = new QCPItemText(plot_);
    item_->setLayer(QStringLiteral("overlay"));
    item_->setSelectable(false);
    // Lets the box lie over the margins as well as inside an axis rect.
    item_->setClipToAxisRect(false);
    item_->position->setType(QCPItemPosition::ptAbsolute);
    // The position is the top left corner of the box, from which the text extends right and down.
    item_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    item_->setTextAlignment(Qt::AlignLeft);
    item_->setPadding(QMargins(4, 3, 4, 3));
    item_->setPen(QPen(Qt::black));
    item_->setBrush(QBrush(QColor(255, 255, 225)));
    item_->setVisible(false);
}

TAnnotationTool::~TAnnotationTool()
{
    plot_->removeItem(item_);
}

void TAnnotationTool::setActive(bool on)
{
    active_ = on;
    item_->setVisible(on);
    replotOverlay(plot_);
}

void TAnnotationTool::setText(const QString& text)
{
    text_ = text;
    // text() gives back what was set; only the shown copy is changed. "a\r\nb\r\n" is shown as
    // "a\nb", since line ends at the close would add empty lines to the box.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    item_->setText(shown);
    // A hidden box needs no repaint; setActive(true) does it later.
    if (active_)
        replotOverlay(plot_);
}

void TAnnotationTool::setPosition(double left, double top)
{
    position_ = QPointF(left, top);
    item_->position->setCoords(left, top);
    if (active_)
        replotOverlay(plot_);
}

void TAnnotationTool::setFont(const QFont& font)
{
    item_->setFont(font);
}

// ---------------------------------------------------------------------------------------------
// Dragging line tools

TLineDragger::TLineDragger(QCustomPlot* plot, ToolList tools) : QObject(plot), plot_(plot), tools_(std::move(tools))
{
    plot_->installEventFilter(this);
}

TLineDragger::~TLineDragger() = default;

// The first match in list order wins, not the nearest: with lines at 100 and 103, a press at 102
// takes whichever is listed first.
TColorLineTool* TLineDragger::toolAt(const QPointF& pos) const
{
    constexpr double kTolerance = 4.0;  // pixels
    for (TColorLineTool* t : tools_()) {
        if (!t->active() || !t->allowDrag || !t->axis())
            continue;
        const QCPAxis* a = t->axis()->drawn();
        if (!a || !a->axisRect()->rect().contains(pos.toPoint()))
            continue;
        const double px = a->coordToPixel(t->value());
        // The line stands across its axis, so only the distance along the axis counts.
        const double at = a->orientation() == Qt::Horizontal ? pos.x() : pos.y();
        if (std::fabs(px - at) <= kTolerance)
            return t;
    }
    return nullptr;
}

bool TLineDragger::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != plot_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        dragged_ = toolAt(e->position());
        return dragged_ != nullptr;  // the chart starts no zoom under a line being dragged
    }
    case QEvent::MouseMove: {
        if (!dragged_)
            return false;
        // The tool may have gone since the press. The list is asked anew and only the pointer
        // compared, before anything is read through it.
        if (!tools_().contains(dragged_)) {
            dragged_ = nullptr;
            return false;
        }
        auto* e = static_cast<QMouseEvent*>(event);
        ScopeAxis* axis = dragged_->axis();
        const QCPAxis* a = axis ? axis->drawn() : nullptr;
        if (!a)
            return true;
        double v = a->pixelToCoord(a->orientation() == Qt::Horizontal ? e->position().x() : e->position().y());
        // The axis may run backwards, while clamp needs the lower bound first: on an axis from 10
        // to 0, a value of 12 becomes 10.
        if (dragged_->limitDrag)
            v = std::clamp(v, std::min(axis->minimum(), axis->maximum()), std::max(axis->minimum(), axis->maximum()));
        // A value that is not finite leaves the line where it was.
        if (std::isfinite(v))
            dragged_->setValue(v);
        // Queued, so that a burst of moves can share one replot.
        plot_->replot(QCustomPlot::rpQueuedReplot);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // Cleared before the callback runs, so that no drag is under way while the owner reacts.
        TColorLineTool* t = std::exchange(dragged_, nullptr);
        if (!t)
            return false;
        // The end is reported even if the mouse never moved between press and release.
        if (tools_().contains(t) && t->onEndDrag)
            t->onEndDrag(t);
        return true;
    }
    default:
        return false;
    }
}
