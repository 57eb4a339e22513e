#include "ScopeAxisPainter.h"

#include "ScopePlot.h"

#include <qcustomplot.h>

#include <QFontMetrics>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

class CachingAxisPainter : public QCPAxisPainterPrivate {
public:
    CachingAxisPainter(QCustomPlot* plot, const QCPAxisPainterPrivate& from) : QCPAxisPainterPrivate(plot)
    {
        // The axis wrote its settings into the painter it was built with: take them all over.
        type = from.type;
        basePen = from.basePen;
        lowerEnding = from.lowerEnding;
        upperEnding = from.upperEnding;
        labelPadding = from.labelPadding;
        labelFont = from.labelFont;
        labelColor = from.labelColor;
        label = from.label;
        tickLabelPadding = from.tickLabelPadding;
        tickLabelRotation = from.tickLabelRotation;
        tickLabelSide = from.tickLabelSide;
        substituteExponent = from.substituteExponent;
        numberMultiplyCross = from.numberMultiplyCross;
        tickLengthIn = from.tickLengthIn;
        tickLengthOut = from.tickLengthOut;
        subTickLengthIn = from.subTickLengthIn;
        subTickLengthOut = from.subTickLengthOut;
        tickPen = from.tickPen;
        subTickPen = from.subTickPen;
        tickLabelFont = from.tickLabelFont;
        tickLabelColor = from.tickLabelColor;
        axisRect = from.axisRect;
        viewportRect = from.viewportRect;
        offset = from.offset;
        abbreviateDecimalPowers = from.abbreviateDecimalPowers;
        reversedEndings = from.reversedEndings;
        subTickPositions = from.subTickPositions;
        tickPositions = from.tickPositions;
        tickLabels = from.tickLabels;
    }

    void draw(QCPPainter* painter) override
    {
        // A part-replot that draws nothing on this axis's side of its rectangle: everything it would
        // draw is clipped away.
        if (const auto* plot = dynamic_cast<const ScopePlot*>(mParentPlot); plot && plot->partMisses(reach()))
            return;
        // Printing and exports measure for their own device: the base painter does all of it there.
        if (label.isEmpty() || !painter->device()
            || painter->modes().testAnyFlags(QCPPainter::pmVectorized | QCPPainter::pmNoCaching)) {
            QCPAxisPainterPrivate::draw(painter);
            return;
        }
        // Everything but the title as the base draws it; then the title where the base puts it, with
        // its bounds measured once per text, font and device resolution.
        QString title;
        std::swap(title, label);
        drawnTickLabels_ = QSize(0, 0);
        QCPAxisPainterPrivate::draw(painter);
        std::swap(title, label);

        const bool horizontal = QCPAxis::orientation(type) == Qt::Horizontal;
        const int tickOut = qMax(tickLengthOut, subTickLengthOut);
        int margin = qMax(0, tickOut);
        const int tickLabelsSize = horizontal ? drawnTickLabels_.height() : drawnTickLabels_.width();
        if (tickLabelSide == QCPAxis::lsOutside && !tickLabels.isEmpty())
            margin += tickLabelPadding + tickLabelsSize;
        margin += labelPadding;
        painter->setFont(labelFont);
        painter->setPen(QPen(labelColor));
        const QRect labelBounds = titleBounds(painter);
        QPoint origin;
        switch (type) {
        case QCPAxis::atLeft: origin = axisRect.bottomLeft() + QPoint(-offset, 0); break;
        case QCPAxis::atRight: origin = axisRect.bottomRight() + QPoint(+offset, 0); break;
        case QCPAxis::atTop: origin = axisRect.topLeft() + QPoint(0, -offset); break;
        case QCPAxis::atBottom: origin = axisRect.bottomLeft() + QPoint(0, +offset); break;
        }
        if (type == QCPAxis::atLeft) {
            const QTransform oldTransform = painter->transform();
            painter->translate((origin.x() - margin - labelBounds.height()), origin.y());
            painter->rotate(-90);
            painter->drawText(0, 0, axisRect.height(), labelBounds.height(), Qt::TextDontClip | Qt::AlignCenter, label);
            painter->setTransform(oldTransform);
        } else if (type == QCPAxis::atRight) {
            const QTransform oldTransform = painter->transform();
            painter->translate((origin.x() + margin + labelBounds.height()), origin.y() - axisRect.height());
            painter->rotate(90);
            painter->drawText(0, 0, axisRect.height(), labelBounds.height(), Qt::TextDontClip | Qt::AlignCenter, label);
            painter->setTransform(oldTransform);
        } else if (type == QCPAxis::atTop) {
            painter->drawText(origin.x(), origin.y() - margin - labelBounds.height(), axisRect.width(),
                              labelBounds.height(), Qt::TextDontClip | Qt::AlignCenter, label);
        } else {
            painter->drawText(origin.x(), origin.y() + margin, axisRect.width(), labelBounds.height(),
                              Qt::TextDontClip | Qt::AlignCenter, label);
        }
        // The title's selection box, as the base would have set it.
        const int size = labelBounds.height();
        const int at = tickOut + (!tickLabels.isEmpty() && tickLabelSide == QCPAxis::lsOutside
                                      ? tickLabelPadding + tickLabelsSize
                                      : 0)
                       + labelPadding;
        switch (type) {
        case QCPAxis::atLeft:
            mLabelSelectionBox.setCoords(origin.x() - at - size, axisRect.top(), origin.x() - at, axisRect.bottom());
            break;
        case QCPAxis::atRight:
            mLabelSelectionBox.setCoords(origin.x() + at + size, axisRect.top(), origin.x() + at, axisRect.bottom());
            break;
        case QCPAxis::atTop:
            mLabelSelectionBox.setCoords(axisRect.left(), origin.y() - at - size, axisRect.right(), origin.y() - at);
            break;
        case QCPAxis::atBottom:
            mLabelSelectionBox.setCoords(axisRect.left(), origin.y() + at + size, axisRect.right(), origin.y() + at);
            break;
        }
        mLabelSelectionBox = mLabelSelectionBox.normalized();
    }

protected:
    void placeTickLabel(QCPPainter* painter, double position, int distanceToAxis, const QString& text,
                        QSize* tickLabelsSize) override
    {
        QCPAxisPainterPrivate::placeTickLabel(painter, position, distanceToAxis, text, tickLabelsSize);
        // The largest label drawn so far: the title stands beyond the largest of them all.
        drawnTickLabels_ = *tickLabelsSize;
    }

    // Serialising the font and colour is most of a live axis's drawing cost otherwise.
    QByteArray generateLabelParameterHash() const override
    {
        const double ratio = mParentPlot->bufferDevicePixelRatio();
        if (hashValid_ && ratio == hashRatio_ && tickLabelRotation == hashRotation_ && tickLabelSide == hashSide_
            && substituteExponent == hashExponent_ && numberMultiplyCross == hashCross_
            && tickLabelColor == hashColour_ && tickLabelFont == hashFont_)
            return hash_;
        hash_ = QCPAxisPainterPrivate::generateLabelParameterHash();
        hashRatio_ = ratio;
        hashRotation_ = tickLabelRotation;
        hashSide_ = tickLabelSide;
        hashExponent_ = substituteExponent;
        hashCross_ = numberMultiplyCross;
        hashColour_ = tickLabelColor;
        hashFont_ = tickLabelFont;
        hashValid_ = true;
        return hash_;
    }

    // Where this axis can draw: its side of the axis rectangle out to the chart's edge, and inside
    // it as far as its ticks (and a pen's width) reach; the whole chart when the tick labels stand
    // inside or the axis is moved into the rectangle.
    QRect reach() const
    {
        if (tickLabelSide != QCPAxis::lsOutside || offset < 0)
            return viewportRect;
        const double pen = std::max({basePen.widthF(), tickPen.widthF(), subTickPen.widthF(), 1.0});
        const int in = std::max({tickLengthIn, subTickLengthIn, 0}) + int(std::ceil(pen)) + 4;
        QRect r = viewportRect;
        switch (type) {
        case QCPAxis::atLeft: r.setRight(axisRect.left() + in); break;
        case QCPAxis::atRight: r.setLeft(axisRect.right() - in); break;
        case QCPAxis::atTop: r.setBottom(axisRect.top() + in); break;
        case QCPAxis::atBottom: r.setTop(axisRect.bottom() - in); break;
        }
        return r;
    }

private:
    QRect titleBounds(QCPPainter* painter)
    {
        const QPaintDevice* device = painter->device();
        const int dpiX = device->logicalDpiX();
        const int dpiY = device->logicalDpiY();
        if (!boundsValid_ || label != boundsText_ || labelFont != boundsFont_ || dpiX != boundsDpiX_
            || dpiY != boundsDpiY_) {
            bounds_ = painter->fontMetrics().boundingRect(0, 0, 0, 0, Qt::TextDontClip, label);
            boundsText_ = label;
            boundsFont_ = labelFont;
            boundsDpiX_ = dpiX;
            boundsDpiY_ = dpiY;
            boundsValid_ = true;
        }
        return bounds_;
    }

    QSize drawnTickLabels_;
    bool boundsValid_ = false;
    QString boundsText_;
    QFont boundsFont_;
    int boundsDpiX_ = 0, boundsDpiY_ = 0;
    QRect bounds_;

    mutable bool hashValid_ = false;
    mutable QByteArray hash_;
    mutable double hashRatio_ = 0.0, hashRotation_ = 0.0;
    mutable QCPAxis::LabelSide hashSide_ = QCPAxis::lsOutside;
    mutable bool hashExponent_ = false, hashCross_ = false;
    mutable QColor hashColour_;
    mutable QFont hashFont_;
};

// The axis keeps its painter to itself; a member pointer named through a subclass reaches it.
struct PainterOf : QCPAxis {
    static QCPAxisPainterPrivate*& of(QCPAxis* axis)
    {
        constexpr QCPAxisPainterPrivate* QCPAxis::*member = &PainterOf::mAxisPainter;
        return axis->*member;
    }
};

} // namespace

void installCachingAxisPainter(QCPAxis* axis)
{
    QCPAxisPainterPrivate*& painter = PainterOf::of(axis);
    if (!painter || dynamic_cast<CachingAxisPainter*>(painter))
        return;
    auto* replacement = new CachingAxisPainter(axis->parentPlot(), *painter);
    delete std::exchange(painter, replacement);
}
