#include "ScopeSeries.h"

#include "Colors.h"

#include "ScopePlot.h"

#include <QCoreApplication>
#include <QRegion>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <utility>

ScopeSeries::ScopeSeries(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis)
{
    setSelectable(QCP::stNone);
    setBrush(Qt::NoBrush);
    setColour(0);
    // Made with the first series, so it sees the chart's next replot begin.
    lines_ = FrameLines::of(parentPlot());
}

ScopeSeries::~ScopeSeries() = default;

void ScopeSeries::setColour(quint32 c)
{
    colour_ = c;
    QPen p(platform::toQColor(c));
    p.setWidth(penWidth_);
    p.setCosmetic(true);
    setPen(p);
}

void ScopeSeries::setPenWidth(int w)
{
    penWidth_ = std::max(1, w);
    setColour(colour_);
}

double ScopeSeries::selectTest(const QPointF&, bool, QVariant*) const
{
    return -1.0;
}

QCPRange ScopeSeries::getKeyRange(bool& foundRange, QCP::SignDomain) const
{
    foundRange = !data_.empty() && !std::isnan(data_.minX());
    return foundRange ? QCPRange(data_.minX(), data_.maxX()) : QCPRange();
}

QCPRange ScopeSeries::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange& inKeyRange) const
{
    double lo = 0, hi = 0;
    if (inKeyRange == QCPRange()) {
        foundRange = data_.hasValues();
        lo = data_.minY();
        hi = data_.maxY();
    } else {
        foundRange = data_.valueExtremesInTime(inKeyRange.lower, inKeyRange.upper, lo, hi);
    }
    return foundRange ? QCPRange(lo, hi) : QCPRange();
}

namespace {

bool onUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The drawn line's points, for every series of every chart the user-interface thread draws: a
// buffer per series would be fresh memory for each at a chart's first drawing (page by page, a
// third of that drawing's time), and each series' room kept for good. It keeps the room its widest
// drawing needed, so a live tick allocates nothing.
QVector<QPointF>& uiLineBuffer()
{
    static QVector<QPointF> line;
    return line;
}

} // namespace

bool ScopeSeries::lineGeometry(LineGeometry& g) const
{
    const QCPAxis* kAx = keyAxis();
    const QCPAxis* vAx = valueAxis();
    if (!kAx || !vAx || data_.empty())
        return false;
    const QCPRange kr = kAx->range();
    const QCPRange vr = vAx->range();
    if (!(kr.size() > 0.0))
        return false;
    // A replot of a part of the chart: of the part, only what lies in the plot area can show a line
    // (the drawing is clipped to it, a pixel beyond it either way to be safe). A part without any (a
    // strip of titles or an axis of a window under others) draws no line at all.
    const auto* plot = dynamic_cast<const ScopePlot*>(parentPlot());
    const QRegion part = plot ? plot->partBeingDrawn() : QRegion();
    const QRect area = clipRect().adjusted(-1, -1, 1, 1);
    if (plot && plot->partMisses(area))
        return false;
    g = LineGeometry();
    g.kLower = kr.lower;
    g.kUpper = kr.upper;
    g.k0 = kAx->coordToPixel(kr.lower);
    g.kScale = (kAx->coordToPixel(kr.upper) - g.k0) / kr.size();
    g.vLower = vr.lower;
    g.v0 = vAx->coordToPixel(vr.lower);
    g.vScale = vr.size() > 0.0 ? (vAx->coordToPixel(vr.upper) - g.v0) / vr.size() : 0.0;
    // Only the columns near the part are walked (one ordered run, left to right on the screen; else
    // all of them).
    if (!part.isEmpty() && data_.runCount() == 1 && g.kScale > 0.0 && kAx->orientation() == Qt::Horizontal) {
        // Wider by what a stroke, its joins and their smoothing reach beyond a point.
        const double reach = penWidth_ + 3.0;
        const QRect r = (part & area).boundingRect();
        g.part = true;
        g.partFrom = kr.lower + (r.left() - reach - g.k0) / g.kScale;
        g.partTo = kr.lower + (r.right() + 1 + reach - g.k0) / g.kScale;
    }
    return true;
}

void ScopeSeries::draw(QCPPainter* painter)
{
    LineGeometry g;
    if (!lineGeometry(g))
        return;
    painter->setPen(pen());
    painter->setBrush(Qt::NoBrush);
    applyDefaultAntialiasingHint(painter);

    const bool ui = onUiThread();
    if (ui && lines_ && lines_->strokePrepared(painter, this, g))
        return;
    // At most two points a pixel column, and a few beyond the edges: room for all of them at once.
    QVector<QPointF> own;
    QVector<QPointF>& buffer = ui ? uiLineBuffer() : own;
    if (const QCPAxisRect* rect = keyAxis()->axisRect()) {
        const qsizetype room = 2 * qsizetype(std::max(rect->width(), rect->height())) + 8;
        if (buffer.capacity() < room)
            buffer.reserve(std::min<qsizetype>(room, 2 * qsizetype(data_.size()) + 2));
    }
    drawSeriesLine(painter, data_, g, buffer);
}

void ScopeSeries::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    painter->setPen(pen());
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}
