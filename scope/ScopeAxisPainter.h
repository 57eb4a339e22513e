#pragma once

class QCPAxis;

// Gives a chart axis a painter that keeps what a live chart asks for at every tick and that changes
// only with the axis's look: the title's measured bounds, the tick labels' parameter key and the
// pixels of a title that meets the pixels it was drawn on before. It draws exactly what QCustomPlot's
// own axis painter draws. UI thread only, as the axis itself.
void installCachingAxisPainter(QCPAxis* axis);
