#pragma once

#include <qcustomplot.h>

#include <QPixmap>
#include <QSize>

// A title line of the chart (chart titles, legend title). Measuring and shaping its text cost a live
// chart more than the rest of its layout, each replot and for a text that rarely changes: the size is
// measured once per text and font, and on screen the text is drawn once into a picture that later
// replots copy. Printers and vector pages get the text itself. (User-interface thread only.)
class ScopeTextElement : public QCPTextElement {
public:
    ScopeTextElement(QCustomPlot* parentPlot, const QString& text);
    // The most width the layout must give it (a longer text is cut at its edges); at 0 it is folded
    // away and draws nothing.
    void setWidthLimit(int limit) { widthLimit_ = limit; }

protected:
    void draw(QCPPainter* painter) override;
    QSize minimumOuterSizeHint() const override;
    QSize maximumOuterSizeHint() const override;

private:
    QSize textSize() const;

    mutable QString measuredText_;
    mutable QFont measuredFont_;
    mutable int measuredFlags_ = 0;
    mutable QSize measured_;
    mutable bool measuredValid_ = false;
    int widthLimit_ = QWIDGETSIZE_MAX;

    QPixmap picture_;
    QString pictureText_;
    QFont pictureFont_;
    QColor pictureColour_;
    int pictureFlags_ = 0;
    QRect pictureRect_;
    QRect pictureBounds_;
};
