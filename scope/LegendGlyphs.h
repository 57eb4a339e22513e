#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

class QPainter;

// Row texts of the legend drawn from glyphs looked up once per character and font. A live legend
// changes a few digits of every row each tick; shaping every row anew each time cost more than the
// rest of the legend. Only texts that need no shaping (characters of simple scripts that the font
// has, no controls or combining marks) go this way; the caller draws the others as text.
// (User-interface thread only.)
class LegendGlyphs {
public:
    void setFont(const QFont& font);
    // Width of text in pixels, or -1 when it is not drawn from glyphs.
    qreal width(const QString& text);
    // Draws text with its baseline from origin; false, and nothing drawn, when it is not drawn from glyphs.
    bool draw(QPainter& painter, const QPointF& origin, const QString& text);

private:
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
    };
    bool layOut(const QString& text);

    QFont font_;
    QRawFont raw_;
    bool ready_ = false;
    QHash<char16_t, Glyph> glyphs_;
    QList<quint32> indexes_;
    QList<QPointF> positions_;
    qreal width_ = 0;
};
