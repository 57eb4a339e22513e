#pragma once

#include <qcustomplot.h>

#include <QImage>

#include <vector>

// The chart widget. A resize does not redraw the chart at once: it asks for one replot when the
// events of the moment are done, and a paint that comes first draws the chart then. A window that is
// created, laid out, shown and maximised in one go so draws its chart once, at its final size, and the
// paint buffers are made once for that size.
// What no one sees is not drawn: a queued replot of a chart that other windows cover entirely waits
// for the paint that shows it again, and one of a chart covered in part draws only the part that shows
// (the rest of its buffers is drawn before a paint reaches it); a small part that shows what it
// showed is not painted again. What a queued replot drew reaches the screen with the main window's
// next paint, together with the other charts of the moment. (User-interface thread only.)
class ScopePlot : public QCustomPlot {
public:
    explicit ScopePlot(QWidget* parent = nullptr);

    // One replot after the events of the moment, however often it is asked for.
    void queueReplot();
    // Queued replots asked for while held (counted) wait for the last release, then go as one.
    void holdReplots() { ++holds_; }
    void releaseReplots();
    // Whether a layer may be redrawn on its own: every paint buffer exists and holds the last replot.
    bool layerReplotReady() { return !paintBuffersMissing() && !hasInvalidatedPaintBuffers(); }
    // A replot that draws only within the given part of the chart (widget coordinates); an empty
    // region draws everything. What lies outside keeps what it showed before.
    void replotWithin(const QRegion& part);
    // The part of the chart the last replot drew (the whole chart after a full one).
    QRegion drawnRegion() const { return drawn_; }
    // While a part-replot draws: that part; else empty.
    QRegion partBeingDrawn() const { return within_; }
    // Whether a part-replot is under way that draws nothing within area (what is drawn there is
    // clipped away anyway, so it need not be drawn at all).
    bool partMisses(const QRect& area) const { return !within_.isEmpty() && !within_.intersects(area); }
    // Whether a replot is waiting (asked for and not yet drawn).
    bool replotWaiting() const { return replotDue; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool paintBuffersMissing() const { return mPaintBuffers.isEmpty(); }
    // Before the first replot: the paint buffers the layers need, in memory that comes in huge pages
    // where the system has them (a buffer the size of the chart is thousands of fresh pages).
    void prepareOwnPaintBuffers();
    void setBufferClip(const QRegion& part);
    // A small part-replot keeps the part's pixels before it and is painted again only when they changed.
    QRegion partInBuffers() const;
    void keepPartBefore();
    bool partChanged() const;
    bool replotDue = false;
    int holds_ = 0;
    bool heldDue_ = false;
    bool watchPart_ = false;
    bool holdingUpdate_ = false;
    std::vector<QImage> partBefore_;
    QRegion within_;  // the part the replot under way draws; empty: all
    QRegion drawn_;   // the part the buffers hold of the last replot
};
