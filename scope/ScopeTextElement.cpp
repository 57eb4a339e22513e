/*
 * Draws a chart text from a cached picture and gives the layout its size from a cached
 * measurement, so unchanged text is neither measured nor rasterised again. Each cache keeps the
 * values it was made from and is rebuilt when one of them differs. A width limit caps the minimum
 * width, and at 0 nothing is drawn.
 */
#include "ScopeTextElement.h"

#include <algorithm>

ScopeTextElement::ScopeTextElement(QCustomPlot* parentPlot, const QString& text) : QCPTextElement(parentPlot, text)
{
}

QSize ScopeTextElement::textSize() const
{
    const QFont& font = mainFont();
    if (!measuredValid_ || mText != measuredText_ || mTextFlags != measuredFlags_ || font != measuredFont_) {
        const QFontMetrics metrics(font);
        measured_ = metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, mText).size();
        measuredText_ = mText;
        measuredFont_ = font;
        measuredFlags_ = mTextFlags;
        measuredValid_ = true;
    }
    return measured_;
}

QSize ScopeTextElement::minimumOuterSizeHint() const
{
    // As the base measures it (with the font in use), from the measure kept for this text.
    QSize result = textSize();
    // The limit applies after the margins: a text 300 wide with margins of 4 and 4 under a limit
    // of 200 asks for 200, not 308.
    result.rwidth() = std::min(result.width() + mMargins.left() + mMargins.right(), widthLimit_);
    result.rheight() += mMargins.top() + mMargins.bottom();
    return result;
}

QSize ScopeTextElement::maximumOuterSizeHint() const
{
    QSize result = textSize();
    result.setWidth(QWIDGETSIZE_MAX);
    result.rheight() += mMargins.top() + mMargins.bottom();
    return result;
}

void ScopeTextElement::draw(QCPPainter* painter)
{
    if (widthLimit_ == 0)
        return;
    const QFont font = mainFont();
    const QColor colour = mainTextColor();
    // Vector output and painters that forbid caching get real text from the base class, and an
    // empty rectangle leaves no pixmap to paint on.
    if (painter->modes().testFlag(QCPPainter::pmVectorized) || painter->modes().testFlag(QCPPainter::pmNoCaching)
        || mRect.isEmpty()) {
        QCPTextElement::draw(painter);
        return;
    }
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Of the rectangle only the size counts, so an element that merely moved reuses its picture.
    if (picture_.isNull() || mText != pictureText_ || font != pictureFont_ || colour != pictureColour_
        || mTextFlags != pictureFlags_ || mRect.size() != pictureRect_.size()
        || !qFuzzyCompare(picture_.devicePixelRatioF(), dpr)) {
        QPixmap pm(mRect.size() * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QCPPainter p(&pm);
        p.setRenderHints(painter->renderHints());
        p.setFont(font);
        p.setPen(QPen(colour));
        // The bounds are taken relative to the picture's corner, so they stay valid when the
        // element moves.
        p.drawText(QRect(QPoint(0, 0), mRect.size()), mTextFlags, mText, &pictureBounds_);
        p.end();
        picture_ = pm;
        pictureText_ = mText;
        pictureFont_ = font;
        pictureColour_ = colour;
        pictureFlags_ = mTextFlags;
    }
    pictureRect_ = mRect;
    // The clicked area of the title is where its text stands.
    mTextBoundingRect = pictureBounds_.translated(mRect.topLeft());
    painter->drawPixmap(mRect.topLeft(), picture_);
}
