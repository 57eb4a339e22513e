#pragma once

#include "LegendGlyphs.h"

#include <qcustomplot.h>

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class ScopeSeries;
class TframeScope;

// The chart's legend: one row per series shown in the legend, with a check box for its active state,
// its colour and its text in a fixed-width font (so names and current values form columns). When the
// rows do not fit, a scroll bar at its right edge moves them. The drawing is cached while nothing in
// it changes, so a live chart pays for the legend only when a text or state changes.
class ScopeLegend : public QCPLayoutElement {
    Q_OBJECT
    // The texts of the rows, as the legend shows them (names and current values).
    Q_PROPERTY(QStringList rowTexts READ texts)

public:
    explicit ScopeLegend(TframeScope* frame);

    QFont font() const { return font_; }
    void setFont(const QFont& f);
    bool checkBoxes = true;
    int scrollBarSize = 12;
    // On paper: texts are measured as a printer draws them (no hinting, fractional widths), and room
    // is kept free right of the box, which would otherwise end at the page's edge.
    bool forPaper = false;
    static constexpr int paperMargin = 8;
    // The text of a row; the frame's legend text unless replaced (the export copy uses its own).
    std::function<QString(ScopeSeries*)> textOf;

    std::vector<ScopeSeries*> entries() const;  // the series shown in the legend, in chart order
    QStringList texts() const;                  // the texts of entries(), made now
    int firstRow() const { return first_; }
    void setFirstRow(int row);                  // scroll position, kept within the rows
    int visibleRows() const;
    bool scrollable() const;
    // Row under a point (index into entries()), or -1; whether the point is on that row's check box;
    // -1 / +1 for the upper / lower half of the scroll bar, 0 elsewhere.
    int rowAt(const QPointF& pos) const;
    bool onCheckBox(const QPointF& pos) const;
    int scrollPartAt(const QPointF& pos) const;
    QRect boxRect() const;                      // the legend's frame on the chart
    // The most width the layout must give it (the texts are cut at the right); at 0 it is folded away.
    void setWidthLimit(int limit) { widthLimit_ = limit; }

    QSize minimumOuterSizeHint() const override;
    QSize maximumOuterSizeHint() const override;

protected:
    void draw(QCPPainter* painter) override;
    void applyDefaultAntialiasingHint(QCPPainter*) const override {}

private:
    int rowHeight() const;
    QString rowText(ScopeSeries* s) const;
    // Texts of all entries(); inside a replot made once and shared by the layout passes and the drawing.
    const QStringList& rowTexts() const;
    // The box with its rows (texts of the rows in view, from first_) in box coordinates.
    // fromGlyphs: texts drawn from cached glyphs where they can be (on screen; paper gets text).
    void paintBox(QPainter* painter, const QSize& size, const std::vector<ScopeSeries*>& rows,
                  const QStringList& texts, bool fromGlyphs = false) const;
    QRect rowTextRect(const QSize& size, int r) const;  // where row r (of those in view) has its text
    void paintRowText(QPainter& p, const QRect& textRect, const QRect& clip, const QString& text,
                      bool fromGlyphs) const;

    TframeScope* frame_;
    QFont font_;
    QString fontKey_;  // font_ as a string, part of what the text width is measured for
    int first_ = 0;
    // The picture of the box and what it shows: its look (sizes, scroll position, row colours and
    // states), font and row texts.
    QPixmap cache_;
    std::vector<qint64> cacheLook_;
    std::vector<qint64> look_;
    QFont cacheFont_;
    QStringList cacheTexts_;
    // The width each row's text was measured at, with the font (and device kind) it was measured for.
    int measuredWidth(const QString& text) const;
    mutable QString widthKey_;
    mutable QStringList measuredTexts_;
    mutable std::vector<int> rowWidths_;
    mutable int baseWidth_ = 0;
    mutable int textWidth_ = 0;
    mutable LegendGlyphs glyphs_;
    bool inReplot_ = false;
    mutable bool textsFresh_ = false;
    mutable QStringList texts_;
    mutable bool hintFresh_ = false;
    mutable QSize hint_;
    int widthLimit_ = QWIDGETSIZE_MAX;
};
