#pragma once

#include "SeriesData.h"

#include <QObject>
#include <QPointF>
#include <QThreadPool>
#include <QVector>

#include <cstdint>
#include <memory>

class QCPPainter;
class QCustomPlot;
class ScopeSeries;

// Where a series' drawing puts its points: both axes are linear, one scale and offset each; a replot of
// a part of the chart walks only the times from partFrom to partTo.
struct LineGeometry {
    double kLower = 0.0, kUpper = 0.0, kScale = 0.0, k0 = 0.0;
    double vLower = 0.0, vScale = 0.0, v0 = 0.0;
    bool part = false;
    double partFrom = 0.0, partTo = 0.0;
    bool operator==(const LineGeometry&) const = default;
};

// The drawn line of a series: per pixel column the first, lowest, highest and last value, a dense
// column as one vertical stroke, one polyline per stretch without NaN values. line is working room
// (about two points per pixel column at most), painter's pen is set.
void drawSeriesLine(QCPPainter* painter, const SeriesData& data, const LineGeometry& geometry, QVector<QPointF>& line);

// The lines of a big replot worked out on helper threads: at the replot's first series drawing the
// line of every visible series dense enough (many points a pixel column) is handed out, and each
// series' drawing strokes its prepared line. While its own is not done it takes lines itself; one a
// helper is still at is drawn as usual rather than waited for (on a busy machine that helper may be
// waiting for a processor). The points only change on the user-interface thread, and it does not go
// on past the replot before every helper has left them, so helpers read them safely. A prepared line
// is used only in the replot it was made for, and only where series, points and geometry are still
// exactly the same. (User-interface thread only; one per chart, a child of it.)
class FrameLines : public QObject {
    Q_OBJECT

public:
    // The chart's, made at the first call.
    static FrameLines* of(QCustomPlot* plot);
    ~FrameLines() override;

    // Strokes the prepared line of series if there is one for this geometry; false: draw it as usual.
    bool strokePrepared(QCPPainter* painter, const ScopeSeries* series, const LineGeometry& geometry);

    // Lines handed to helpers so far, and lines drawn from their work, all charts together (for the
    // tests).
    static std::uint64_t linesHandedOut();
    static std::uint64_t preparedLinesDrawn();

    struct Work;

private:
    explicit FrameLines(QCustomPlot* plot);
    void prepare();
    void finish();

    QCustomPlot* plot_;
    QThreadPool helpers_;
    bool inReplot_ = false;
    bool prepared_ = false;  // this replot's lines were handed out (or none was worth it)
    std::shared_ptr<Work> work_;
};
