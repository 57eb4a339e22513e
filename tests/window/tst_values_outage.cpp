// The window's current values during an outage: the chart's legend of a recording window against
// the simulated device, which goes silent. From the tick that records a gap, the legend shows the
// values as not read (the names alone), never the last values read as if current.
#include "RecordRoad.h"
#include "WindowTestSupport.h"

#include "Clock.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace windowtest;
using recordroad::Link;
using recordroad::Options;
using recordroad::Road;

namespace {

// The legend's rows as the window shows them.
QStringList legendRows(QWidget* window)
{
    for (QObject* o : window->findChildren<QObject*>()) {
        if (QByteArray(o->metaObject()->className()) == "ScopeLegend")
            return o->property("rowTexts").toStringList();
    }
    return {};
}

bool everyRowHasAValue(const QStringList& rows, bool value)
{
    if (rows.isEmpty())
        return false;
    for (const QString& row : rows)
        if (row.contains(QLatin1Char(':')) != value)
            return false;
    return true;
}

} // namespace

class TestValuesOutage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(windowtest::useTempFolderIn(temp)); }

    void outageShowsValuesNotRead_data()
    {
        QTest::addColumn<Link>("link");
        QTest::newRow("tcp") << Link::Tcp;
        QTest::newRow("pty") << Link::Pty;
    }

    void outageShowsValuesNotRead()
    {
        QFETCH(Link, link);
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Program p;
        Options o;
        o.link = link;
        Road road(p, o);
        QVERIFY(road.startAndIdentify());
        TmdiSubWindow* w = road.window;
        QVERIFY(road.tick(3));
        QVERIFY2(everyRowHasAValue(legendRows(w), true), qPrintable(legendRows(w).join(QLatin1Char('|'))));

        QVERIFY(!road.device.control("fault silent").isEmpty());
        bool gap = false;
        for (int i = 0; i < 20 && !gap; ++i) {
            clock->advanceSeconds(1);
            QVERIFY(road.tick(1));
            gap = std::isnan(w->scope()->getSeriesYValue(0));
            // Until the tick that records the gap, the values shown are those read.
            if (!gap)
                QVERIFY(everyRowHasAValue(legendRows(w), true));
        }
        QVERIFY(gap);
        QVERIFY2(everyRowHasAValue(legendRows(w), false), qPrintable(legendRows(w).join(QLatin1Char('|'))));

        QVERIFY(!road.device.control("fault none").isEmpty());
        bool read = false;
        for (int i = 0; i < 20 && !read; ++i) {
            clock->advanceSeconds(1);
            QVERIFY(road.tick(1));
            read = !std::isnan(w->scope()->getSeriesYValue(0));
        }
        QVERIFY(read);
        QVERIFY2(everyRowHasAValue(legendRows(w), true), qPrintable(legendRows(w).join(QLatin1Char('|'))));
    }

private:
    QTemporaryDir temp;
};

QTEST_MAIN(TestValuesOutage)
#include "tst_values_outage.moc"
