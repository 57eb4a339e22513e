/*
 * Draws the chart's legend as a layout element with one row per series that asks to be shown, plus
 * optional check boxes and a scroll bar. The layout asks for the size hints first, then draw
 * paints the rows from first_ on; hit tests use the same boxRect and row height, so clicks match
 * the picture. Row texts and the size hint are kept for the length of one replot, measured widths
 * and the painted pixmap beyond it. On screen draw repaints only what differs from that pixmap,
 * while vector output skips it.
 */
#include "ScopeLegend.h"

#include "ScopePlot.h"
#include "classFrameScope.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kPad = 4;
constexpr int kBox = 11;
constexpr int kIcon = 18;
} // namespace

ScopeLegend::ScopeLegend(TframeScope* frame) : QCPLayoutElement(frame->plot()), frame_(frame)
{
    setLayer(QStringLiteral("legend"));
    font_ = QFont(QStringLiteral("Lucida Console"));
    font_.setStyleHint(QFont::Monospace);
    font_.setPixelSize(13);
    fontKey_ = font_.toString();
    setMinimumMargins(QMargins(0, 0, 0, 0));
    // A replot asks for the legend's size several times and then draws it: the row texts stay the same
    // meanwhile, outside a replot they are read anew.
    connect(frame->plot(), &QCustomPlot::beforeReplot, this, [this] {
        inReplot_ = true;
        // Cleared at both ends of a replot: at the start so that it works with current texts, at
        // the end so that later calls do not see its leftovers.
        textsFresh_ = hintFresh_ = false;
    });
    connect(frame->plot(), &QCustomPlot::afterReplot, this, [this] {
        inReplot_ = false;
        textsFresh_ = hintFresh_ = false;
    });
}

void ScopeLegend::setFont(const QFont& f)
{
    font_ = f;
    // Spelled out once: a live chart asks for the size every tick.
    fontKey_ = font_.toString();
    hintFresh_ = false;
}

std::vector<ScopeSeries*> ScopeLegend::entries() const
{
    std::vector<ScopeSeries*> out;
    for (int i = 0; i < frame_->seriesCount(); ++i)
        if (ScopeSeries* s = frame_->seriesAt(i); s->showInLegend)
            out.push_back(s);
    return out;
}

int ScopeLegend::rowHeight() const
{
    // Two spare pixels above and two below the text. Painting, hit tests and the size hint take
    // the row height from here, so they stay in step.
    return QFontMetrics(font_).height() + 4;
}

int ScopeLegend::visibleRows() const
{
    const int h = rect().height() - 2 * kPad;
    // Never below 1, even before the layout has given the element a height. With rows of 17 pixels
    // a height of 100 holds (100 - 8) / 17 = 5 rows.
    return std::max(1, h / rowHeight());
}

bool ScopeLegend::scrollable() const
{
    return int(entries().size()) > visibleRows();
}

void ScopeLegend::setFirstRow(int row)
{
    const int rows = int(entries().size());
    // The inner max keeps the upper bound from going below 0 when the rows fit, as std::clamp
    // needs ordered bounds. With 20 rows and 5 visible, first_ ends at 15 at most.
    first_ = std::clamp(row, 0, std::max(0, rows - visibleRows()));
}

QStringList ScopeLegend::texts() const
{
    QStringList out;
    for (ScopeSeries* s : entries())
        out << rowText(s);
    return out;
}

QString ScopeLegend::rowText(ScopeSeries* s) const
{
    return textOf ? textOf(s) : frame_->legendText(s);
}

// The reference points to a member that the next call outside a replot fills anew, so it must not
// be held across such calls.
const QStringList& ScopeLegend::rowTexts() const
{
    if (!textsFresh_) {
        texts_ = texts();
        textsFresh_ = inReplot_;
    }
    return texts_;
}

QRect ScopeLegend::boxRect() const
{
    const std::vector<ScopeSeries*> rows = entries();
    // Can be negative while first_ still belongs to a longer list, hence the max with 0 in the
    // next line.
    const int shown = std::min(int(rows.size()) - first_, visibleRows());
    const int h = std::max(0, shown) * rowHeight() + 2 * kPad;
    // On paper the margin is part of the element's width but stays blank to the right of the box.
    const int w = rect().width() - (forPaper ? paperMargin : 0);
    return QRect(rect().left(), rect().top(), std::max(0, w), std::min(h, rect().height()));
}

int ScopeLegend::rowAt(const QPointF& pos) const
{
    const QRect box = boxRect();
    if (!box.contains(pos.toPoint()) || entries().empty())
        return -1;
    // The exact opposite of the test in scrollPartAt, so a point in the box belongs either to a
    // row or to the scroll bar, not to both.
    if (scrollable() && pos.x() >= box.right() - scrollBarSize)
        return -1;
    // The conversion cuts toward zero, so a point in the top padding counts as the first visible
    // row: -3 / 17 becomes 0.
    const int r = int((pos.y() - box.top() - kPad) / rowHeight());
    const int row = first_ + r;
    if (r < 0 || r >= visibleRows() || row >= int(entries().size()))
        return -1;
    return row;
}

bool ScopeLegend::onCheckBox(const QPointF& pos) const
{
    return checkBoxes && rowAt(pos) >= 0 && pos.x() < boxRect().left() + kPad + kBox + 3;
}

// Returns -1 for the upper half of the bar, 1 for the lower half and 0 for a point off the bar or
// when nothing scrolls.
int ScopeLegend::scrollPartAt(const QPointF& pos) const
{
    const QRect box = boxRect();
    if (!scrollable() || !box.contains(pos.toPoint()) || pos.x() < box.right() - scrollBarSize)
        return 0;
    return pos.y() < box.center().y() ? -1 : 1;
}

QSize ScopeLegend::minimumOuterSizeHint() const
{
    // Applied on the way out and not stored in hint_, so a changed widthLimit_ takes effect even
    // while the hint is fresh.
    const auto limited = [this](QSize s) { return QSize(std::min(s.width(), widthLimit_), s.height()); };
    if (hintFresh_ && inReplot_)
        return limited(hint_);
    // Measuring text is slow next to a repaint of a live chart: only rows whose text changed are
    // measured again.
    const QString key = fontKey_ + (forPaper ? QLatin1Char('p') : QLatin1Char('s'));
    const QStringList& texts = rowTexts();
    // A new font, a switch between paper and screen or another number of rows makes the old widths
    // useless, so measuring starts over. Otherwise measuredTexts_ and rowWidths_ keep the same
    // length and order.
    if (key != widthKey_ || texts.size() != measuredTexts_.size()) {
        widthKey_ = key;
        measuredTexts_ = QStringList();
        rowWidths_.clear();
        const QFontMetrics fm(font_);
        baseWidth_ = fm.horizontalAdvance(QLatin1Char('W')) * 8;
    }
    bool changed = rowWidths_.empty();
    for (qsizetype r = 0; r < texts.size(); ++r) {
        if (r < measuredTexts_.size() && texts[r] == measuredTexts_[r])
            continue;
        const int w = measuredWidth(texts[r]);
        if (r < measuredTexts_.size()) {
            measuredTexts_[r] = texts[r];
            rowWidths_[size_t(r)] = w;
        } else {
            measuredTexts_ << texts[r];
            rowWidths_.push_back(w);
        }
        changed = true;
    }
    // The column is at least eight W wide, so short names or an empty legend do not make it
    // collapse.
    if (changed)
        textWidth_ = std::max(baseWidth_, rowWidths_.empty() ? 0 : *std::max_element(rowWidths_.begin(), rowWidths_.end()));
    const int textWidth = textWidth_;
    // Without check boxes and paper margin this is the text width plus 4 + 18 + 4 + 4 = 30 and the
    // scroll bar; check boxes add 15. Room for the bar is reserved even when nothing scrolls, so
    // the width does not jump when it appears.
    const int w = kPad + (checkBoxes ? kBox + 4 : 0) + kIcon + 4 + textWidth + kPad + scrollBarSize
                  + (forPaper ? paperMargin : 0);
    hint_ = QSize(w, rowHeight() + 2 * kPad);
    hintFresh_ = inReplot_;
    return limited(hint_);
}

int ScopeLegend::measuredWidth(const QString& text) const
{
    const QFontMetrics fm(font_);
    if (!forPaper) {
        glyphs_.setFont(font_);
        const qreal fromGlyphs = glyphs_.width(text);
        // A negative width means that the glyph store cannot serve this text; the font metrics
        // step in, just as paintRowText falls back to drawText.
        return fromGlyphs >= 0 ? int(std::ceil(fromGlyphs)) : fm.horizontalAdvance(text);
    }
    // A printer draws the font unhinted: its texts can come out wider than the screen measures.
    QFont unhinted = font_;
    unhinted.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF exact(unhinted);
    return std::max(fm.horizontalAdvance(text), int(std::ceil(exact.horizontalAdvance(text))) + 1);
}

QSize ScopeLegend::maximumOuterSizeHint() const
{
    // Same width as the minimum, so the layout cannot stretch the legend sideways; only its height
    // is free.
    return QSize(minimumOuterSizeHint().width(), QWIDGETSIZE_MAX);
}

void ScopeLegend::draw(QCPPainter* painter)
{
    const std::vector<ScopeSeries*> rows = entries();
    if (rows.empty() || widthLimit_ == 0)
        return;
    // Series may have been hidden since the last scroll, so the first row is clamped again before
    // it is used as an index.
    setFirstRow(first_);
    const QRect box = boxRect();
    // Covered where it stands: the rows kept in the picture are brought up to date when it shows.
    if (const auto* plot = dynamic_cast<const ScopePlot*>(parentPlot()); plot && plot->partMisses(box))
        return;
    const int shown = std::min(int(rows.size()) - first_, visibleRows());
    const QStringList& all = rowTexts();
    QStringList texts;
    texts.reserve(shown);
    for (int r = 0; r < shown; ++r)
        texts << all[first_ + r];
    if (painter->modes().testFlag(QCPPainter::pmVectorized)) {
        // Printer and PDF: vector text and lines at the device's resolution, no screen-sized picture.
        painter->save();
        // paintBox works from the origin, for the pixmap as well as here, so the painter is moved
        // to the box.
        painter->translate(box.topLeft());
        paintBox(painter, box.size(), rows, texts);
        painter->restore();
        return;
    }
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Everything of the picture but the row texts; while it stays, only rows whose text changed (a
    // live chart's current values) are painted again.
    look_.clear();
    // The ratio is stored as a whole number, 1.25 as 1250, so the look can be compared as a plain
    // list of integers.
    look_.insert(look_.end(), {rect().width(), rect().height(), first_, checkBoxes ? 1 : 0, qint64(rows.size()),
                               scrollBarSize, qint64(std::lround(dpr * 1000))});
    for (int r = 0; r < shown; ++r) {
        const ScopeSeries* s = rows[size_t(first_ + r)];
        look_.insert(look_.end(), {qint64(s->colour()), s->active() ? 1 : 0, s->penWidth()});
    }
    const bool sameLook = look_ == cacheLook_ && font_ == cacheFont_ && cache_.size() == box.size() * dpr
                          && cacheTexts_.size() == texts.size();
    if (!sameLook) {
        QPixmap pm(box.size() * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::white);
        QCPPainter p(&pm);
        paintBox(&p, box.size(), rows, texts, !forPaper);
        p.end();
        cache_ = pm;
        // Swapping instead of copying lets both lists keep their memory for the next draw.
        std::swap(cacheLook_, look_);
        cacheFont_ = font_;
        cacheTexts_ = texts;
    } else if (texts != cacheTexts_) {
        QCPPainter p(&cache_);
        p.setFont(font_);
        for (int r = 0; r < shown; ++r) {
            if (texts[r] == cacheTexts_[r])
                continue;
            ScopeSeries* s = rows[size_t(first_ + r)];
            const QRect textRect = rowTextRect(box.size(), r);
            QRect area = textRect;
            // The scroll bar stands over the ends of the texts.
            if (int(rows.size()) > shown && scrollBarSize > 0)
                area.setRight(std::min(area.right(), box.width() - scrollBarSize - 2));
            // The old text is wiped first, and only inside area, so the bar stays intact: with a
            // box 200 wide and a bar of 12, area ends at 186 and the bar begins at 187.
            p.fillRect(area, Qt::white);
            p.setPen(s->active() ? Qt::black : Qt::gray);
            paintRowText(p, textRect, area, texts[r], !forPaper);
        }
        p.end();
        cacheTexts_ = texts;
    }
    painter->drawPixmap(box.topLeft(), cache_);
}

// Must give the same rectangle as the one paintBox builds row by row, or a text repainted alone
// would land beside its old place.
QRect ScopeLegend::rowTextRect(const QSize& size, int r) const
{
    const int x = kPad + (checkBoxes ? kBox + 4 : 0) + kIcon + 4;
    return QRect(x, kPad + r * rowHeight(), size.width() - x - kPad, rowHeight());
}

void ScopeLegend::paintRowText(QPainter& p, const QRect& textRect, const QRect& clip, const QString& text,
                               bool fromGlyphs) const
{
    p.save();
    // Intersecting keeps a clip that the painter already has; a text that is too long is cut at
    // the row's edge.
    p.setClipRect(clip, Qt::IntersectClip);
    bool drawn = false;
    if (fromGlyphs) {
        // Where the text would stand, vertically centred in its row.
        glyphs_.setFont(font_);
        const QFontMetrics metrics(font_);
        const qreal baseline = textRect.top() + (rowHeight() - metrics.height()) / 2.0 + metrics.ascent();
        drawn = glyphs_.draw(p, QPointF(textRect.left(), baseline), text);
    }
    if (!drawn)
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
    p.restore();
}

void ScopeLegend::paintBox(QPainter* painter, const QSize& size, const std::vector<ScopeSeries*>& rows,
                           const QStringList& texts, bool fromGlyphs) const
{
    QPainter& p = *painter;
    const int shown = int(texts.size());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRect(QPoint(0, 0), size));
    p.setPen(QPen(Qt::gray));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0));
    p.setFont(font_);
    for (int r = 0; r < shown; ++r) {
        ScopeSeries* s = rows[size_t(first_ + r)];
        const int top = kPad + r * rowHeight();
        const int mid = top + rowHeight() / 2;
        int x = kPad;
        if (checkBoxes) {
            const QRect cb(x, mid - kBox / 2, kBox, kBox);
            p.setPen(QPen(Qt::darkGray));
            p.setBrush(Qt::white);
            p.drawRect(cb);
            if (s->active()) {
                p.setPen(QPen(Qt::black, 2));
                p.drawLine(QPointF(cb.left() + 2, cb.center().y()), QPointF(cb.left() + 4.5, cb.bottom() - 2));
                p.drawLine(QPointF(cb.left() + 4.5, cb.bottom() - 2), QPointF(cb.right() - 1.5, cb.top() + 2));
            }
            x += kBox + 4;
        }
        QPen line = s->pen();
        // Thick curves are shown at most 3 pixels wide so that their sample stays within the row,
        // and a width of 0 becomes 1.
        line.setWidth(std::min(3, std::max(1, s->penWidth())));
        p.setPen(line);
        p.drawLine(QLineF(x, mid, x + kIcon, mid));
        x += kIcon + 4;
        p.setPen(s->active() ? Qt::black : Qt::gray);
        const QRect textRect(x, top, size.width() - x - kPad, rowHeight());
        paintRowText(p, textRect, textRect, texts[r], fromGlyphs);
    }
    if (int(rows.size()) > shown && scrollBarSize > 0) {
        // Scroll bar: the thumb shows which part of the rows is in view.
        const QRect bar(size.width() - scrollBarSize - 1, 1, scrollBarSize, size.height() - 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 235, 235));
        p.drawRect(bar);
        const double total = double(rows.size());
        // With 20 rows, 5 shown from row 10 and a bar 91 high, the thumb starts at 1 + 45 = 46 and
        // is 22 high. The minimum of 8 keeps it visible in long lists.
        const int thumbTop = bar.top() + int(bar.height() * first_ / total);
        const int thumbH = std::max(8, int(bar.height() * shown / total));
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(QRect(bar.left() + 2, thumbTop, bar.width() - 4, thumbH));
    }
}
