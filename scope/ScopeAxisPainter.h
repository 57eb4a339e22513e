#pragma once

class QCPAxis;

// Gives a chart axis a painter that keeps what a live chart asks for at every tick and that changes
// only with the axis's look: the title's measured bounds and the tick labels' parameter key. It draws
// exactly what QCustomPlot's own axis painter draws. UI thread only, as the axis itself.
void installCachingAxisPainter(QCPAxis* axis);
