/*
 * Turns a text into glyph indexes and positions for one font and draws them as a single glyph run.
 * Measuring and drawing both go through the same layout step, which fills shared buffers and a
 * cache of characters; until a font is set, both report failure.
 */
#include "LegendGlyphs.h"

#include <QGlyphRun>
#include <QPainter>

namespace {
// Latin, Greek and Cyrillic without combining marks: one glyph per character, advances add up.
bool simpleCharacter(char16_t c)
{
    return c >= 0x20 && c < 0x0530 && !(c >= 0x7F && c < 0xA0) && !(c >= 0x0300 && c < 0x0370);
}
} // namespace

void LegendGlyphs::setFont(const QFont& font)
{
    // ready_ lets the first call through even when font equals the default font_; raw_ would
    // otherwise stay invalid.
    if (ready_ && font == font_)
        return;
    font_ = font;
    raw_ = QRawFont::fromFont(font);
    ready_ = true;
    glyphs_.clear();
}

bool LegendGlyphs::layOut(const QString& text)
{
    if (!raw_.isValid())
        return false;
    indexes_.resize(text.size());
    positions_.resize(text.size());
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        auto it = glyphs_.constFind(c);
        if (it == glyphs_.cend()) {
            if (!simpleCharacter(c))
                return false;
            Glyph g;
            const QList<quint32> index = raw_.glyphIndexesForString(QString(QChar(c)));
            if (index.size() == 1 && index[0] != 0) {
                g.index = index[0];
                const QList<QPointF> advance = raw_.advancesForGlyphIndexes(index, QRawFont::SeparateAdvances);
                g.advance = advance.isEmpty() ? 0 : advance[0].x();
            }
            // A character the font lacks is kept too, with index 0, so the next text holding it
            // fails without another lookup.
            it = glyphs_.insert(c, g);
        }
        if (it->index == 0)  // not in the font: the text needs a fallback font
            return false;
        indexes_[i] = it->index;
        positions_[i] = QPointF(x, 0);
        // Advances of 6 and 7 put the glyphs at 0 and 6 and give a width of 13.
        x += it->advance;
    }
    width_ = x;
    return true;
}

qreal LegendGlyphs::width(const QString& text)
{
    return layOut(text) ? width_ : -1;
}

bool LegendGlyphs::draw(QPainter& painter, const QPointF& origin, const QString& text)
{
    if (!layOut(text))
        return false;
    if (text.isEmpty())
        return true;
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(indexes_);
    run.setPositions(positions_);
    painter.drawGlyphRun(origin, run);
    return true;
}
