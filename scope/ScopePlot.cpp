#include "ScopePlot.h"

ScopePlot::ScopePlot(QWidget* parent) : QCustomPlot(parent)
{
    // Any replot, queued or not, is the one that was due.
    connect(this, &QCustomPlot::beforeReplot, this, [this] { replotDue = false; });
}

void ScopePlot::queueReplot()
{
    if (replotDue)
        return;
    replotDue = true;
    QMetaObject::invokeMethod(this, [this] {
        if (replotDue)
            replot(rpRefreshHint);
    }, Qt::QueuedConnection);
}

void ScopePlot::resizeEvent(QResizeEvent*)
{
    setViewport(rect());
    // A chart of no size has nothing to draw (its paint buffers could not even be painted on).
    if (!rect().isEmpty())
        queueReplot();
}

void ScopePlot::paintEvent(QPaintEvent* event)
{
    // Drawn into the buffers before they are shown; the update this asks for repeats only the copy.
    if (replotDue)
        replot(rpQueuedRefresh);
    QCustomPlot::paintEvent(event);
}
