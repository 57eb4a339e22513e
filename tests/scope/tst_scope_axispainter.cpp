// The chart's axes keep a title's measured bounds, the tick labels' key and the labels of the last
// ticks between replots. What they
// draw, and where a click selects the title, must be exactly what QCustomPlot's own axes give, for
// titles on every side, after the title's text, font or colour changed, and with tick labels inside,
// outside or off.
#include "ScopeAxis.h"
#include "ScopeAxisPainter.h"
#include "ScopePlot.h"
#include "FormatSettings.h"
#include "ScopeTestSupport.h"
#include "classFrameScope.h"

#include <qcustomplot.h>

#include <QImage>
#include <QtTest>

#include <functional>

namespace {

// Two charts set up alike, each drawing into the chart's own paint buffers; only the second draws
// through the caching painters.
struct PlotPair {
    ScopePlot plain;
    ScopePlot cached;

    PlotPair()
    {
        for (QCustomPlot* p : {&plain, &cached}) {
            p->resize(520, 380);
            p->setPlottingHints(QCP::phCacheLabels);
            QCPAxisRect* rect = p->axisRect();
            for (QCPAxis* a : rect->axes()) {
                a->setVisible(true);
                if (p == &cached)
                    installCachingAxisPainter(a);
            }
            // A second axis at the left, moved out by its offset, as the chart's third axis.
            QCPAxis* extra = rect->addAxis(QCPAxis::atLeft);
            if (p == &cached)
                installCachingAxisPainter(extra);
            extra->setRange(-3.0, 117.5);
            extra->setLabel(QStringLiteral("Third axis"));
            p->xAxis->setRange(0.0, 1800.0);
            p->yAxis->setRange(-20.0, 250.0);
            p->xAxis2->setRange(0.0, 1.0);
            p->yAxis2->setRange(1000.0, 100.0);
        }
    }
    void each(const std::function<void(QCustomPlot&)>& change)
    {
        change(plain);
        change(cached);
    }
    // What a chart shows after a replot, and again after a second one (a title that meets the pixels
    // it was drawn on is put back from the first); the two must be the same.
    static QImage shown(QCustomPlot& p, const char* what)
    {
        p.replot(QCustomPlot::rpImmediateRefresh);
        const QImage first = p.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        p.replot(QCustomPlot::rpImmediateRefresh);
        const QImage second = p.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        if (first != second)
            qWarning("%s: a second replot shows something else", what);
        return first == second ? first : QImage();
    }
    // The same pixels and, at every point, the same part of every axis under a click.
    void compare(const char* what)
    {
        const QImage a = shown(plain, what);
        const QImage b = shown(cached, what);
        QVERIFY2(!a.isNull() && a.size() == b.size(), what);
        QRect differ;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    differ |= QRect(x, y, 1, 1);
        QVERIFY2(differ.isNull(), qPrintable(QStringLiteral("%1: pixels differ within x %2..%3, y %4..%5")
                                                 .arg(QLatin1String(what))
                                                 .arg(differ.left())
                                                 .arg(differ.right())
                                                 .arg(differ.top())
                                                 .arg(differ.bottom())));
        const QList<QCPAxis*> axesA = plain.axisRect()->axes();
        const QList<QCPAxis*> axesB = cached.axisRect()->axes();
        QCOMPARE(axesA.size(), axesB.size());
        for (int i = 0; i < axesA.size(); ++i)
            for (int y = 0; y < plain.height(); y += 3)
                for (int x = 0; x < plain.width(); x += 3)
                    if (axesA[i]->getPartAt(QPointF(x, y)) != axesB[i]->getPartAt(QPointF(x, y)))
                        QFAIL(qPrintable(QStringLiteral("%1: axis %2 selects another part at %3, %4")
                                             .arg(QLatin1String(what)).arg(i).arg(x).arg(y)));
    }
};

} // namespace

class TestScopeAxisPainter : public QObject {
    Q_OBJECT

private slots:
    void titlesDrawAsTheLibraryDrawsThem_data();
    void titlesDrawAsTheLibraryDrawsThem();
    void titleFollowsItsTextFontAndColour();
    void tickLabelsFollowTheFormats();
};

void TestScopeAxisPainter::titlesDrawAsTheLibraryDrawsThem_data()
{
    QTest::addColumn<int>("side");  // QCPAxis::LabelSide of the tick labels
    QTest::addColumn<bool>("tickLabels");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("offset");
    QTest::newRow("outside") << int(QCPAxis::lsOutside) << true << 5 << 0;
    QTest::newRow("outside, far title, offset") << int(QCPAxis::lsOutside) << true << 23 << 7;
    QTest::newRow("inside") << int(QCPAxis::lsInside) << true << 5 << 0;
    QTest::newRow("no tick labels") << int(QCPAxis::lsOutside) << false << 9 << 3;
}

void TestScopeAxisPainter::titlesDrawAsTheLibraryDrawsThem()
{
    QFETCH(int, side);
    QFETCH(bool, tickLabels);
    QFETCH(int, padding);
    QFETCH(int, offset);
    PlotPair pair;
    pair.each([&](QCustomPlot& p) {
        const QStringList titles{QStringLiteral("Time"), QStringLiteral("Temperature [°C]"),
                                 QStringLiteral("Setpoint"), QStringLiteral("Pump stage / Valve")};
        int i = 0;
        for (QCPAxis* a : p.axisRect()->axes()) {
            a->setTickLabelSide(QCPAxis::LabelSide(side));
            a->setTickLabels(tickLabels);
            a->setLabelPadding(padding);
            a->setOffset(offset);
            if (a->label().isEmpty())
                a->setLabel(titles[i % titles.size()]);
            ++i;
        }
    });
    pair.compare("first replot");
    // A live tick: the ranges move, the titles stay.
    for (int tick = 1; tick <= 3; ++tick) {
        pair.each([&](QCustomPlot& p) {
            p.xAxis->setRange(tick * 7.0, 1800.0 + tick * 7.0);
            p.yAxis->setRange(-20.0 - tick * 900.0, 250.0 + tick * 1000.0);
        });
        pair.compare("tick");
    }
    // Ticks whose labels stay, then a resize that moves every title and the tick labels under them.
    for (int tick = 4; tick <= 5; ++tick) {
        pair.each([&](QCustomPlot& p) { p.xAxis->setRange(21.0 + tick * 1e-6, 1821.0 + tick * 1e-6); });
        pair.compare("tick, same labels");
    }
    pair.each([&](QCustomPlot& p) { p.resize(p.size() - QSize(37, 23)); });
    pair.compare("resized");
    // So low that the titles stand over the chart's edges, cut there.
    pair.each([&](QCustomPlot& p) { p.resize(p.width(), 64); });
    for (int tick = 6; tick <= 7; ++tick) {
        pair.each([&](QCustomPlot& p) { p.xAxis->setRange(21.0 + tick * 1e-6, 1821.0 + tick * 1e-6); });
        pair.compare("low, titles cut at the edges");
    }
}

void TestScopeAxisPainter::titleFollowsItsTextFontAndColour()
{
    PlotPair pair;
    pair.each([](QCustomPlot& p) {
        for (QCPAxis* a : p.axisRect()->axes())
            a->setLabel(QStringLiteral("Internal temperature"));
    });
    pair.compare("titles set");
    pair.each([](QCustomPlot& p) { p.yAxis->setLabel(QStringLiteral("Tj")); });
    pair.compare("a shorter title");
    pair.each([](QCustomPlot& p) {
        QFont big(QStringLiteral("DejaVu Serif"));
        big.setPixelSize(26);
        big.setItalic(true);
        for (QCPAxis* a : p.axisRect()->axes())
            a->setLabelFont(big);
    });
    pair.compare("a larger font");
    pair.each([](QCustomPlot& p) {
        for (QCPAxis* a : p.axisRect()->axes()) {
            a->setLabelColor(QColor(200, 30, 40));
            a->setTickLabelColor(QColor(20, 130, 40));
        }
    });
    pair.compare("other colours");
    pair.each([](QCustomPlot& p) {
        QFont small = p.xAxis->tickLabelFont();
        small.setPixelSize(9);
        for (QCPAxis* a : p.axisRect()->axes())
            a->setTickLabelFont(small);
    });
    pair.compare("smaller tick labels");
    pair.each([](QCustomPlot& p) { p.xAxis2->setLabel(QString()); });
    pair.compare("a title taken away");
}

// Labels kept from the last replot are the ones a fresh axis makes, after the decimal separator, the
// time format or the increment changed too.
void TestScopeAxisPainter::tickLabelsFollowTheFormats()
{
    // The process-wide formats as they were, whatever the test's end.
    struct Restore {
        platform::FormatSettings saved = platform::formatSettings();
        ~Restore() { platform::formatSettings() = saved; }
    } restore;
    ScopeFrames f(true);
    f.chartTab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.chartTab));
    f.addSeries({makeSeries(QStringLiteral("T"), 1, 0, true, false, false, 0xC00000)});
    f.feedRamp(120, {20.0}, 0.01);
    ScopeAxis* left = f.frame->leftAxis();
    ScopeAxis* bottom = f.frame->bottomAxis();
    left->setAutomatic(false);
    left->setAutomaticMinimum(false);
    left->setAutomaticMaximum(false);
    left->setMinMax(0.0, 2.5);
    left->setIncrement(0.5);
    const auto labels = [&](ScopeAxis* a) {
        f.frame->replotNow();
        return a->drawn()->tickVectorLabels();
    };
    platform::formatSettings().decimalSeparator = QLatin1Char(',');
    QCOMPARE(labels(left), (QVector<QString>{"0", "0,5", "1", "1,5", "2", "2,5"}));
    QCOMPARE(labels(left), (QVector<QString>{"0", "0,5", "1", "1,5", "2", "2,5"}));
    platform::formatSettings().decimalSeparator = QLatin1Char('.');
    QCOMPARE(labels(left), (QVector<QString>{"0", "0.5", "1", "1.5", "2", "2.5"}));
    left->setIncrement(1.0);
    QCOMPARE(labels(left), (QVector<QString>{"0", "1", "2"}));

    const QVector<QString> seconds = labels(bottom);
    QVERIFY(!seconds.isEmpty());
    QVERIFY2(seconds.front().count(QLatin1Char(':')) == 2, qPrintable(seconds.front()));
    bottom->setLabelFormat(QStringLiteral("hh:nn"));
    const QVector<QString> minutes = labels(bottom);
    QCOMPARE(minutes.size(), seconds.size());
    for (int i = 0; i < minutes.size(); ++i)
        QCOMPARE(minutes[i], seconds[i].left(5));
    platform::formatSettings().timeSeparator = QLatin1Char('.');
    QCOMPARE(labels(bottom).front(), QString(minutes.front()).replace(QLatin1Char(':'), QLatin1Char('.')));
}

QTEST_MAIN(TestScopeAxisPainter)
#include "tst_scope_axispainter.moc"
