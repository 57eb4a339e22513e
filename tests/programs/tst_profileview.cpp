// The profile tab on a real chart, offscreen: stretches and colours, legend, axis range, and a
// screenshot for a person to look at.
#include "Classlanguage.h"
#include "ProgramProfileView.h"
#include "TestHandles.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QtTest>

#include <qcustomplot.h>

// Each test fills a store, turns one program into a profile, hands it to a fresh view and reads
// chart and legend back. The first test gets its profile the way a window does, through the host
// that drawProgram reports to; the others call profileOf directly and need no host.
class TestProfileView : public QObject {
    Q_OBJECT

private slots:
    void showsRunningProgram();
    void emptyProgram();
    void axisFollowsBothWays();
};

namespace {
// The profile of a five-segment program held in its third segment.
ProgramProfile heldProfile(RecordingHost& host, Programmer& store)
{
    store.addProgram(0, node(1), QStringLiteral("Demo"));
    const std::vector<std::pair<QString, SegmentParameters>> segments{
        {QStringLiteral("Warm up"), segment(1800, 60.0)},
        {QStringLiteral("Hold"), segment(3600, 60.0)},
        {QStringLiteral("Cool"), segment(2700, -10.0)},
        {QStringLiteral("Step back"), segment(0, 25.0)},
        {QStringLiteral("Settle"), segment(1200, 25.0)},
    };
    // Parameters are addressed by segment handle, so each segment must be added before its values
    // are set.
    for (size_t i = 0; i < segments.size(); ++i) {
        store.addSegment(node(10 + int(i)), segments[i].first, 0);
        store.setSegmentParameters(node(10 + int(i)), segments[i].second);
    }
    // Handles start at node(10), so node(12) is the third segment. Position, held state and host
    // must all be set before drawProgram, because the host keeps the profile it receives during
    // that call.
    store.currentSegment = node(12);
    host.held = true;
    store.setHost(&host);
    store.drawProgram(0);
    return host.lastProfile;
}
} // namespace

void TestProfileView::showsRunningProgram()
{
    // Declared before the store and so destroyed after it, since the store is given a pointer to
    // this host.
    RecordingHost host;
    Programmer store(1);
    const ProgramProfile profile = heldProfile(host, store);
    ProgramProfileView view;
    view.resize(900, 420);
    view.setAxisTitles(CLanguage::getTextForLanguage(CLanguage::English, 260),
                       CLanguage::getTextForLanguage(CLanguage::English, 259));
    view.showProfile(profile);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Two yellow stretches lie before the current segment, the held third one is red, and the two
    // still to come are blue.
    QCOMPARE(view.stretchColours(), (QList<QColor>{QColor(255, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0),
                                                  QColor(0, 0, 255), QColor(0, 0, 255)}));
    // The end temperatures run from -10 to 60, and the axis adds 2 degrees at either end.
    QCOMPARE(view.chart()->yAxis->range().lower, -12.0);
    QCOMPARE(view.chart()->yAxis->range().upper, 62.0);
    QCOMPARE(view.legend()->toPlainText(), QStringLiteral("\n\n1 - Warm up\n2 - Hold\n3 - Cool\n4 - Step back\n5 - Settle"));
    QCOMPARE(view.chart()->xAxis->label(), QStringLiteral("Time in [hh:mm]"));
    // The stretch of segment 2 runs from 00:30 to 01:30 at 60 °C.
    const QCPGraph* hold = view.chart()->graph(3);
    QCOMPARE(hold->data()->size(), 2);
    // Keys are seconds from program start: Warm up ends at 1800, and 1800 + 3600 gives 5400.
    QCOMPARE(hold->data()->at(0)->key, 1800.0);
    QCOMPARE(hold->data()->at(1)->key, 5400.0);
    QCOMPARE(hold->data()->at(1)->value, 60.0);

    const QString dir = QStringLiteral(CALDI_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(dir));
    view.chart()->replot();
    QVERIFY(view.grab().save(dir + QStringLiteral("/program_profile.png")));
}

void TestProfileView::emptyProgram()
{
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("Empty"));
    ProgramProfileView view;
    view.showProfile(store.profileOf(0, false, false));
    QCOMPARE(view.chart()->graphCount(), 0);
    // Without segments the axis still gets a usable span, the same as for a flat program at 20
    // degrees.
    QCOMPARE(view.chart()->yAxis->range().lower, 18.0);
    QCOMPARE(view.chart()->yAxis->range().upper, 22.0);
    QCOMPARE(view.legend()->toPlainText(), QStringLiteral("\n"));
}

void TestProfileView::axisFollowsBothWays()
{
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("Hot"));
    store.addSegment(node(10), QStringLiteral("h"), 0);
    store.setSegmentParameters(node(10), segment(60, 200.0));
    store.addProgram(1, node(2), QStringLiteral("Mild"));
    store.addSegment(node(20), QStringLiteral("m"), 1);
    store.setSegmentParameters(node(20), segment(60, 20.0));
    ProgramProfileView view;
    view.showProfile(store.profileOf(1, false, false));
    // Going from 20 to 200 degrees and back shows that the range is set anew each time: a range
    // that only grew would keep 18 as its lower end here.
    view.showProfile(store.profileOf(0, false, false));
    QCOMPARE(view.chart()->yAxis->range().lower, 198.0);
    QCOMPARE(view.chart()->yAxis->range().upper, 202.0);
    view.showProfile(store.profileOf(1, false, false));
    QCOMPARE(view.chart()->yAxis->range().lower, 18.0);
    QCOMPARE(view.chart()->yAxis->range().upper, 22.0);
}

QTEST_MAIN(TestProfileView)
#include "tst_profileview.moc"
