// Pictures of the chart for a person to look at: a live recording and a chart with split axes.
#include "classFrameScope.h"

#include <QDir>
#include <QtTest>

#include <cmath>

namespace {

constexpr double kSecond = 1.0 / 86400.0;

series makeSeries(const QString& title, int tag, quint8 axis, quint32 colour, bool bitfield = false)
{
    series s;
    s.title = title;
    s.tag = tag;
    s.axis = axis;
    s.colour = colour;
    s.active = true;
    s.bitfield = bitfield;
    return s;
}

bool save(QWidget& page, TframeScope* frame, const QString& name)
{
    page.show();
    QCoreApplication::processEvents();
    frame->replotNow();
    QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR));
    return page.grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/") + name);
}

} // namespace

class TestScopeScreens : public QObject {
    Q_OBJECT

private slots:
    void liveChart();
    void splitAxesChart();
};

void TestScopeScreens::liveChart()
{
    QWidget page;
    page.resize(1200, 650);
    auto* frame = new TframeScope(&page);
    frame->setupDataRecord();
    frame->addChartTitle(QStringLiteral("Thermostat 1 / SN 123456"), false);
    std::vector<series> list{makeSeries("Internal temperature", 1, 0, 0x0000FF),
                             makeSeries("External temperature", 2, 0, 0x008000),
                             makeSeries("Setpoint", 3, 0, 0x000000),
                             makeSeries("Heating power", 4, 1, 0xFF0000),
                             makeSeries("Pump pressure", 5, 3, 0x008080)};
    frame->setupSeries(&list);
    // 45 minutes at 1 s: the 30-minute window shows the newest part.
    for (int s = 0; s <= 45 * 60; ++s) {
        const double t = s * kSecond;
        const double target = s < 600 ? 20.0 : 60.0;
        const double inner = target - (target - 20.0) * std::exp(-std::max(0, s - 600) / 300.0);
        datarecord r{{inner + 0.05 * std::sin(s * 0.3), inner - 1.5 + 0.3 * std::sin(s * 0.01), target,
                      s < 600 ? 5.0 : 80.0 * std::exp(-std::max(0, s - 600) / 500.0) + 10.0,
                      0.8 + 0.05 * std::sin(s * 0.05)},
                     t};
        frame->updateChart(&r);
    }
    QVERIFY(std::fabs(frame->bottomAxis()->maximum() - frame->bottomAxis()->minimum() - 1.0 / 48) < 1e-9);
    QVERIFY(save(page, frame, QStringLiteral("scope_live.png")));
    delete frame;
}

void TestScopeScreens::splitAxesChart()
{
    QWidget page;
    page.resize(1200, 650);
    auto* frame = new TframeScope(&page);
    frame->setupDataVisual();
    std::vector<series> list{makeSeries("Bath", 1, 0, 0x0000FF), makeSeries("Return", 2, 0, 0x008000),
                             makeSeries("Power", 3, 1, 0xFF0000), makeSeries("Flow", 4, 3, 0x800080),
                             makeSeries("Status bits", 5, 0, 0, true)};
    frame->setupSeries(&list);
    const double start = 46000.5;  // a recorded day
    for (int s = 0; s < 6 * 3600; s += 5) {
        const double t = start + s * kSecond;
        datarecord r{{25 + 10 * std::sin(s / 3000.0), 24 + 9 * std::sin(s / 3000.0 - 0.2),
                      400 + 300 * std::cos(s / 2000.0), 12 + 2 * std::sin(s / 700.0), double((s / 1800) % 2)},
                     t};
        frame->updateChart(&r);
    }
    frame->setOptionChecked(OptionBox::SplitAxes, true);
    frame->applySplitAxes(true);
    QVERIFY(frame->splitView());
    // A time line crosses both halves.
    frame->currentValuesLine = frame->makeLineTool(frame->bottomAxis());
    frame->currentValuesLine->setColour(Qt::darkGray);
    frame->currentValuesLine->setPenWidth(2);
    frame->currentValuesLine->setActive(false);
    frame->currentValues();
    QVERIFY(save(page, frame, QStringLiteral("scope_split.png")));
    delete frame;
}

QTEST_MAIN(TestScopeScreens)
#include "tst_scope_screens.moc"
