#include "ScopeAxisPainter.h"

#include "ScopePlot.h"

#include <qcustomplot.h>

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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
        // The clip the title is drawn under, in device pixels, before the title's own transform.
        const QRegion clip = drawnClip(painter);
        const QTransform oldTransform = painter->transform();
        if (type == QCPAxis::atLeft) {
            painter->translate((origin.x() - margin - labelBounds.height()), origin.y());
            painter->rotate(-90);
            drawTitle(painter, QRect(0, 0, axisRect.height(), labelBounds.height()), clip);
        } else if (type == QCPAxis::atRight) {
            painter->translate((origin.x() + margin + labelBounds.height()), origin.y() - axisRect.height());
            painter->rotate(90);
            drawTitle(painter, QRect(0, 0, axisRect.height(), labelBounds.height()), clip);
        } else if (type == QCPAxis::atTop) {
            drawTitle(painter, QRect(origin.x(), origin.y() - margin - labelBounds.height(), axisRect.width(),
                                     labelBounds.height()), clip);
        } else {
            drawTitle(painter, QRect(origin.x(), origin.y() + margin, axisRect.width(), labelBounds.height()), clip);
        }
        painter->setTransform(oldTransform);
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
    // The image a painter draws on when its pixels can be read and written one to one (a raster
    // image at one device pixel per pixel, as the chart's own buffers are); else null.
    static QImage* plainImage(QCPPainter* painter)
    {
        QPaintDevice* device = painter->device();
        if (!device || device->devType() != QInternal::Image || !painter->paintEngine()
            || painter->paintEngine()->type() != QPaintEngine::Raster)
            return nullptr;
        auto* image = static_cast<QImage*>(device);
        if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1.0)
            return nullptr;
        return image;
    }
    // Called where the painter draws in device pixels (no transform at all): else empty.
    static QRegion drawnClip(QCPPainter* painter)
    {
        const QImage* image = plainImage(painter);
        if (!image || !painter->deviceTransform().isIdentity())
            return QRegion();
        QRegion clip = painter->hasClipping() ? painter->clipRegion() : QRegion(image->rect());
        const QRegion system = painter->paintEngine()->systemClip();
        return system.isEmpty() ? clip : clip & system;
    }
    static bool samePixels(const QImage& image, const QRect& area, const QImage& pixels)
    {
        if (pixels.size() != area.size())
            return false;
        const size_t bytes = size_t(area.width()) * 4;
        for (int y = 0; y < area.height(); ++y)
            if (std::memcmp(image.constScanLine(area.top() + y) + size_t(area.left()) * 4, pixels.constScanLine(y), bytes) != 0)
                return false;
        return true;
    }
    // Whether the outermost pixels of two pictures of one area are the same; open: the sides of the
    // area that lie on the edge of the picture it was cut from, beyond which nothing is drawn (left,
    // top, right, bottom).
    static bool sameBorder(const QImage& a, const QImage& b, const std::array<bool, 4>& open)
    {
        const int w = a.width();
        const int h = a.height();
        if (w < 3 || h < 3 || b.size() != a.size())
            return false;
        const size_t row = size_t(w) * 4;
        if ((!open[1] && std::memcmp(a.constScanLine(0), b.constScanLine(0), row) != 0)
            || (!open[3] && std::memcmp(a.constScanLine(h - 1), b.constScanLine(h - 1), row) != 0))
            return false;
        for (int y = 0; y < h; ++y) {
            const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            if ((!open[0] && la[0] != lb[0]) || (!open[2] && la[w - 1] != lb[w - 1]))
                return false;
        }
        return true;
    }

    // The title as drawText draws it within box (current coordinates). A live chart draws the same
    // title onto the same pixels at every tick: the pixels it made are kept with the pixels it was
    // drawn on, and while the same title meets the same pixels under the same clip they are put
    // back as they were, with no text laid out. clip: where the painter draws (device pixels),
    // empty when unknown.
    void drawTitle(QCPPainter* painter, const QRect& box, const QRegion& clip)
    {
        constexpr int flags = Qt::TextDontClip | Qt::AlignCenter;
        QImage* image = plainImage(painter);
        if (!image || clip.isEmpty() || painter->opacity() != 1.0
            || painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
            titleMemo_.valid = false;
            painter->drawText(box, flags, label);
            return;
        }
        // Where the text can reach: its lines' box (measured, centred in box) and box, with a few
        // pixels' room for what stands out of them; a picture of the title is kept only when its
        // outermost pixels stayed as they were.
        constexpr int room = 3;
        const QSize text = titleBounds(painter).size();
        const QRect lines = QRect(box.center() - QPoint(text.width() / 2, text.height() / 2), text) | box;
        // The clip was taken with no transform: the title's own is all there is to device pixels.
        const QTransform to = painter->deviceTransform();
        const QRect reach = to.mapRect(QRectF(lines.adjusted(-room, -room, room, room))).toAlignedRect();
        const QRect area = reach & image->rect();
        const QPainter::RenderHints hints = painter->renderHints();
        TitleMemo& m = titleMemo_;
        const bool sameTitle = m.valid && m.text == label && m.font == labelFont && m.colour == labelColor
                               && m.box == box && m.transform == to && m.hints == hints && m.area == area
                               && m.clip == clip;
        if (sameTitle && samePixels(*image, area, m.before)) {
            painter->save();
            painter->resetTransform();
            painter->setCompositionMode(QPainter::CompositionMode_Source);
            painter->drawImage(area.topLeft(), m.after);
            painter->restore();
            return;
        }
        m.valid = false;
        if (area.width() < 3 || area.height() < 3) {
            painter->drawText(box, flags, label);
            return;
        }
        QImage before = image->copy(area);
        painter->drawText(box, flags, label);
        QImage after = image->copy(area);
        const QRect all = image->rect();
        const std::array<bool, 4> open{reach.left() < all.left(), reach.top() < all.top(), reach.right() > all.right(),
                                       reach.bottom() > all.bottom()};
        if (!sameBorder(before, after, open))
            return;
        m = TitleMemo{true, label, labelFont, labelColor, box, to, hints, area, clip, std::move(before), std::move(after)};
    }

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

    struct TitleMemo {
        bool valid = false;
        QString text;
        QFont font;
        QColor colour;
        QRect box;
        QTransform transform;
        QPainter::RenderHints hints;
        QRect area;    // device pixels
        QRegion clip;  // device pixels
        QImage before; // the area before the title was drawn, and after
        QImage after;
    };
    TitleMemo titleMemo_;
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
