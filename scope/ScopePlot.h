#pragma once

#include <qcustomplot.h>

// The chart widget. A resize does not redraw the chart at once: it asks for one replot when the
// events of the moment are done, and a paint that comes first draws the chart then. A window that is
// created, laid out, shown and maximised in one go so draws its chart once, at its final size, and the
// paint buffers are made once for that size. (User-interface thread only.)
class ScopePlot : public QCustomPlot {
public:
    explicit ScopePlot(QWidget* parent = nullptr);

    // One replot after the events of the moment, however often it is asked for.
    void queueReplot();
    // Whether a layer may be redrawn on its own: every paint buffer exists and holds the last replot.
    bool layerReplotReady() { return !paintBuffersMissing() && !hasInvalidatedPaintBuffers(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool paintBuffersMissing() const { return mPaintBuffers.isEmpty(); }
    // Before the first replot: the paint buffers the layers need, in memory that comes in huge pages
    // where the system has them (a buffer the size of the chart is thousands of fresh pages).
    void prepareOwnPaintBuffers();
    bool replotDue = false;
};
