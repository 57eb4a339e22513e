// A series draws its points reduced to pixel columns: per column the first, lowest, highest and last
// value, a dense column as one vertical stroke. However it gets there (whole columns at a time from
// the block summaries), the chart must come out pixel for pixel as walking every point one by one
// does: dense and sparse data, gaps, a clock that steps back, equal times, a zoom, a reversed axis.
#include "Colors.h"
#include "ScopePlot.h"
#include "ScopeSeries.h"
#include "SeriesLines.h"

#include <QImage>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The reduction written plainly: every point in turn.
class PointByPoint : public QCPAbstractPlottable {
public:
    PointByPoint(QCPAxis* k, QCPAxis* v, std::vector<double> xs, std::vector<double> ys, const QPen& pen)
        : QCPAbstractPlottable(k, v), xs_(std::move(xs)), ys_(std::move(ys))
    {
        setPen(pen);
        setBrush(Qt::NoBrush);
    }
    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }
    QCPRange getKeyRange(bool& found, QCP::SignDomain) const override
    {
        found = false;
        return {};
    }
    QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override
    {
        found = false;
        return {};
    }

protected:
    void drawLegendIcon(QCPPainter*, const QRectF&) const override {}
    void draw(QCPPainter* painter) override
    {
        const QCPRange kr = keyAxis()->range(), vr = valueAxis()->range();
        const double k0 = keyAxis()->coordToPixel(kr.lower);
        const double kScale = (keyAxis()->coordToPixel(kr.upper) - k0) / kr.size();
        const double v0 = valueAxis()->coordToPixel(vr.lower);
        const double vScale = (valueAxis()->coordToPixel(vr.upper) - v0) / vr.size();
        painter->setPen(pen());
        painter->setBrush(Qt::NoBrush);
        applyDefaultAntialiasingHint(painter);
        auto kp = [&](double x) { return k0 + (x - kr.lower) * kScale; };
        auto vp = [&](double y) { return std::clamp(v0 + (y - vr.lower) * vScale, -1e6, 1e6); };
        QVector<QPointF> line;
        bool open = false;
        double col = 0, first = 0, lo = 0, hi = 0, last = 0, firstPx = 0, lastPx = 0;
        int n = 0;
        auto flushColumn = [&] {
            if (!open)
                return;
            open = false;
            if (n <= 2) {
                line.append(QPointF(firstPx, vp(first)));
                if (n == 2)
                    line.append(QPointF(lastPx, vp(last)));
                return;
            }
            const bool rising = first <= last;
            line.append(QPointF(col + 0.5, vp(rising ? lo : hi)));
            line.append(QPointF(col + 0.5, vp(rising ? hi : lo)));
        };
        auto flushLine = [&] {
            if (line.size() == 1)
                painter->drawPoint(line.front());
            else if (line.size() > 1)
                painter->drawPolyline(line.constData(), int(line.size()));
            line.clear();
        };
        // The points within the range and one beyond each edge of it, per stretch of rising times.
        std::vector<bool> drawn(xs_.size(), false);
        std::size_t runStart = 0;
        for (std::size_t i = 0; i <= xs_.size(); ++i) {
            if (i < xs_.size() && (i == 0 || xs_[i] >= xs_[i - 1]))
                continue;
            std::size_t a = runStart, b = i;
            while (a < b && xs_[a] < kr.lower)
                ++a;
            std::size_t e = a;
            while (e < b && xs_[e] <= kr.upper)
                ++e;
            for (std::size_t j = (a > runStart ? a - 1 : a); j < (e < b ? e + 1 : e); ++j)
                drawn[j] = true;
            runStart = i;
        }
        for (std::size_t i = 0; i < xs_.size(); ++i) {
            if (!drawn[i])
                continue;
            const double x = xs_[i], y = ys_[i];
            if (std::isnan(x) || std::isnan(y)) {
                flushColumn();
                flushLine();
                continue;
            }
            const double px = kp(x), c = std::floor(px);
            if (open && c == col) {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
                last = y;
                lastPx = px;
                ++n;
                continue;
            }
            flushColumn();
            open = true;
            col = c;
            first = lo = hi = last = y;
            firstPx = lastPx = px;
            n = 1;
        }
        flushColumn();
        flushLine();
    }

private:
    std::vector<double> xs_, ys_;
};

struct Points {
    std::vector<double> xs, ys;
};

constexpr quint32 kColour = 0x800000;  // TColor
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t kMaxHelpers = 3;  // helper threads a chart uses at most

// Rows at one second (as days), a slow wave with fast ripple.
Points wave(int count, double step = 1.0 / 86400.0)
{
    Points p;
    for (int i = 0; i < count; ++i) {
        p.xs.push_back(45000.0 + i * step);
        p.ys.push_back(20.0 + 5.0 * std::sin(i * 0.0007) + 0.8 * std::sin(i * 0.37) + ((i * 7919) % 13) * 0.05);
    }
    return p;
}

enum class Drawn { nothing, pointByPoint, series };

QImage render(const Points& p, Drawn what, const QCPRange& keys, bool reversed, int penWidth)
{
    QCustomPlot plot;
    plot.resize(1000, 500);
    plot.xAxis->setRange(keys);
    plot.xAxis->setRangeReversed(reversed);
    plot.yAxis->setRange(10.0, 30.0);
    if (what == Drawn::pointByPoint) {
        QPen pen(platform::toQColor(kColour));
        pen.setWidth(penWidth);
        pen.setCosmetic(true);
        new PointByPoint(plot.xAxis, plot.yAxis, p.xs, p.ys, pen);
    } else if (what == Drawn::series) {
        auto* s = new ScopeSeries(plot.xAxis, plot.yAxis);
        s->setPenWidth(penWidth);
        s->setColour(kColour);
        s->points().append(p.xs.data(), p.ys.data(), p.xs.size());
    }
    return plot.toPixmap(1000, 500).toImage();
}

// A chart's replot of several series as a user sees it: the series' lines, or the same points drawn
// one by one; hidden series stay in the chart. Also counts the lines that came from prepared work.
struct Replotted {
    QImage image;
    std::uint64_t handedOut = 0;
    std::uint64_t prepared = 0;
};

Replotted replotted(const std::vector<Points>& all, bool sharedTimes, Drawn what, const QCPRange& keys, bool reversed,
                    int hidden, double appendFrom)
{
    ScopePlot plot;
    plot.resize(1000, 500);
    plot.xAxis->setRange(keys);
    plot.xAxis->setRangeReversed(reversed);
    plot.yAxis->setRange(10.0, 30.0);
    std::vector<ScopeSeries*> series;
    SeriesTimes times;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const quint32 colour = kColour + quint32(k) * 0x001830;
        QCPAbstractPlottable* drawn = nullptr;
        if (what == Drawn::pointByPoint) {
            QPen pen(platform::toQColor(colour));
            pen.setCosmetic(true);
            drawn = new PointByPoint(plot.xAxis, plot.yAxis, all[k].xs, all[k].ys, pen);
        } else {
            auto* s = new ScopeSeries(plot.xAxis, plot.yAxis);
            s->setColour(colour);
            series.push_back(s);
            drawn = s;
        }
        drawn->setVisible(int(k) != hidden);
    }
    // The points up to appendFrom (a part of each series) first, the rest after one replot.
    auto fill = [&](double from, double to) {
        const std::size_t rows = all.front().xs.size();
        for (std::size_t i = std::size_t(from * double(rows)); i < std::size_t(to * double(rows)); ++i) {
            if (sharedTimes)
                times.append(all.front().xs[i]);
            for (std::size_t k = 0; k < series.size(); ++k) {
                if (sharedTimes)
                    series[k]->points().append(times, all[k].ys[i]);
                else if (i < all[k].xs.size())
                    series[k]->points().append(all[k].xs[i], all[k].ys[i]);
            }
        }
    };
    fill(0.0, appendFrom);
    plot.show();
    if (!QTest::qWaitForWindowExposed(&plot))
        return {};
    if (appendFrom < 1.0) {
        plot.replot();
        fill(appendFrom, 1.0);
    }
    const std::uint64_t handedBefore = FrameLines::linesHandedOut();
    const std::uint64_t before = FrameLines::preparedLinesDrawn();
    plot.replot();
    Replotted r;
    r.handedOut = FrameLines::linesHandedOut() - handedBefore;
    r.prepared = FrameLines::preparedLinesDrawn() - before;
    r.image = plot.grab().toImage();
    return r;
}

} // namespace

class TestScopeLineDraw : public QObject {
    Q_OBJECT

private slots:
    void columnsAsPointByPoint_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("from");  // the key range, as parts of the data's span
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<int>("penWidth");
        QTest::newRow("a day of seconds") << 0 << 0.0 << 1.0 << false << 1;
        QTest::newRow("three days") << 1 << 0.0 << 1.0 << false << 1;
        QTest::newRow("fewer points than columns") << 2 << 0.0 << 1.0 << false << 1;
        QTest::newRow("gaps: single values and stretches") << 3 << 0.0 << 1.0 << false << 1;
        QTest::newRow("the clock steps back") << 4 << 0.0 << 1.0 << false << 1;
        QTest::newRow("many equal times") << 5 << 0.0 << 1.0 << false << 1;
        QTest::newRow("zoomed into the middle") << 0 << 0.41 << 0.43 << false << 1;
        QTest::newRow("zoomed, a few points a column") << 0 << 0.3 << 0.33 << false << 2;
        QTest::newRow("reversed time axis") << 3 << 0.0 << 1.0 << true << 1;
        QTest::newRow("wide pen, a part of it") << 4 << 0.2 << 0.7 << false << 3;
        QTest::newRow("gaps, zoomed") << 3 << 0.48 << 0.52 << false << 1;
    }
    void columnsAsPointByPoint()
    {
        QFETCH(int, kind);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, reversed);
        QFETCH(int, penWidth);
        Points p;
        switch (kind) {
        case 0:
            p = wave(86400);
            break;
        case 1:
            p = wave(3 * 86400);
            break;
        case 2:
            p = wave(700, 60.0 / 86400.0);
            break;
        case 3:
            p = wave(86400);
            // Lone gaps at every place in a block, stretches across blocks and columns.
            for (int i = 500; i < 86400; i += 977)
                p.ys[std::size_t(i)] = kNaN;
            for (int i = 30000; i < 30300; ++i)
                p.ys[std::size_t(i)] = kNaN;
            for (int i = 60001; i < 60017; ++i)
                p.ys[std::size_t(i)] = kNaN;
            break;
        case 4: {
            // An hour back at half the day, then on again: two stretches over the same columns.
            p = wave(86400);
            for (std::size_t i = 43200; i < p.xs.size(); ++i)
                p.xs[i] -= 3600.0 / 86400.0;
            break;
        }
        case 5:
            // Rows in bursts of 40 with one time each.
            p = wave(86400);
            for (std::size_t i = 0; i < p.xs.size(); ++i)
                p.xs[i] = p.xs[i - i % 40];
            break;
        }
        const double first = p.xs.front(), span = p.xs.back() - first;
        const QCPRange keys(first + from * span, first + to * span);
        const QImage reference = render(p, Drawn::pointByPoint, keys, reversed, penWidth);
        const QImage drawn = render(p, Drawn::series, keys, reversed, penWidth);
        QCOMPARE(drawn.size(), reference.size());
        QVERIFY(drawn == reference);
        // The line is there at all.
        const QImage empty = render(p, Drawn::nothing, keys, reversed, penWidth);
        int linePixels = 0;
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x)
                linePixels += reference.pixel(x, y) != empty.pixel(x, y);
        QVERIFY2(linePixels > 200, qPrintable(QString::number(linePixels)));
    }

    // A big replot works the lines out on helper threads and strokes them after: the chart must come
    // out as the points drawn one by one, and only dense series visible in a full replot take part.
    void preparedLinesAsPointByPoint_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("sharedTimes");
        QTest::addColumn<double>("from");  // the key range, as parts of the data's span
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<int>("hidden");  // a series switched off, or -1
        QTest::addColumn<double>("appendFrom");  // the part of the points there at a first replot
        QTest::addColumn<int>("prepared");  // lines handed to helpers
        QTest::newRow("twenty series sharing one time column") << 0 << true << 0.0 << 1.0 << false << -1 << 1.0 << 20;
        QTest::newRow("gaps, a clock that steps back, equal times, a sparse one")
            << 1 << false << 0.0 << 1.0 << false << -1 << 1.0 << 4;
        QTest::newRow("one series hidden") << 0 << true << 0.0 << 1.0 << false << 7 << 1.0 << 19;
        QTest::newRow("reversed time axis, gaps") << 1 << false << 0.0 << 1.0 << true << 2 << 1.0 << 3;
        QTest::newRow("a part of it") << 1 << false << 0.2 << 0.7 << false << -1 << 1.0 << 4;
        QTest::newRow("appended after a replot") << 0 << true << 0.0 << 1.0 << false << -1 << 0.6 << 20;
        QTest::newRow("zoomed in: few points a column, drawn as usual")
            << 0 << true << 0.41 << 0.43 << false << -1 << 1.0 << 0;
    }
    void preparedLinesAsPointByPoint()
    {
        QFETCH(int, kind);
        QFETCH(bool, sharedTimes);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, reversed);
        QFETCH(int, hidden);
        QFETCH(double, appendFrom);
        QFETCH(int, prepared);
        std::vector<Points> all;
        if (kind == 0) {
            for (int k = 0; k < 20; ++k) {
                Points p = wave(86400);
                for (double& y : p.ys)
                    y += 0.9 * (k - 10);
                all.push_back(std::move(p));
            }
        } else {
            Points gaps = wave(86400);
            for (int i = 500; i < 86400; i += 977)
                gaps.ys[std::size_t(i)] = kNaN;
            for (int i = 30000; i < 30300; ++i)
                gaps.ys[std::size_t(i)] = kNaN;
            Points back = wave(86400);
            for (std::size_t i = 43200; i < back.xs.size(); ++i)
                back.xs[i] -= 3600.0 / 86400.0;
            Points bursts = wave(86400);
            for (std::size_t i = 0; i < bursts.xs.size(); ++i)
                bursts.xs[i] = bursts.xs[i - i % 40];
            Points plain = wave(86400);
            for (double& y : plain.ys)
                y = 40.0 - y;
            Points sparse = wave(700, 120.0 / 86400.0);
            all = {gaps, back, bursts, sparse, plain};
        }
        const double first = all.front().xs.front(), span = all.front().xs.back() - first;
        const QCPRange keys(first + from * span, first + to * span);
        const Replotted reference =
            replotted(all, sharedTimes, Drawn::pointByPoint, keys, reversed, hidden, appendFrom);
        const Replotted drawn = replotted(all, sharedTimes, Drawn::series, keys, reversed, hidden, appendFrom);
        QVERIFY(!reference.image.isNull());
        QCOMPARE(drawn.image.size(), reference.image.size());
        QVERIFY(drawn.image == reference.image);
        QCOMPARE(drawn.handedOut, std::uint64_t(prepared));
        // A line a helper is still at when its turn comes is drawn at once instead: at most one a helper.
        QVERIFY2(drawn.prepared + kMaxHelpers >= drawn.handedOut, qPrintable(QString::number(drawn.prepared)));
        QVERIFY(drawn.prepared <= drawn.handedOut);
    }

    // A fresh chart's very first replot (a file just opened into a new window) is a big one too.
    void firstReplotIsPrepared()
    {
        ScopePlot plot;
        plot.resize(1000, 500);
        const Points p = wave(86400);
        plot.xAxis->setRange(p.xs.front(), p.xs.back());
        plot.yAxis->setRange(10.0, 30.0);
        for (int k = 0; k < 3; ++k) {
            auto* s = new ScopeSeries(plot.xAxis, plot.yAxis);
            s->points().append(p.xs.data(), p.ys.data(), p.xs.size());
        }
        const std::uint64_t before = FrameLines::linesHandedOut();
        plot.replot();
        QCOMPARE(FrameLines::linesHandedOut() - before, std::uint64_t(3));
    }
};

QTEST_MAIN(TestScopeLineDraw)
#include "tst_scope_linedraw.moc"
