// Barrier pairs on a shown (offscreen) chart: switching, dragging with the mouse, the result table of
// every statistic kind, the stability search and the area cut.
#include "Classmemogrid.h"
#include "ScopeTestSupport.h"
#include "classAddOns.h"
#include "classFrameOptions.h"
#include "classFrameScope.h"

#include "DateTime.h"
#include "FormatSettings.h"
#include "Prompts.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cmath>

namespace {

// Drives a chart window through its barrier pairs, vertical lines that mark stretches of time, and
// checks the statistics, the stability search and the cut that work on those stretches. A test
// builds a Window, feeds it points with known values, shows pairs and places them, then calls the
// frame. Dialogs opened on the way go to the shared scripted prompter, so their answers must be
// queued before the call, in the order in which the dialogs appear. Times are day numbers whose
// fraction is the time of day, so one second is 1/86400.
constexpr double kDay = 46000.0;
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kMinute = 60.0 * kSecond;
const double kStart = kDay + 10.0 / 24.0;  // 10:00:00

// Times are compared as text in whole seconds, because sums such as kStart + 7 * kMinute may
// differ from a stored time in the last bits of the double.
QString dateTime(double t)
{
    return platform::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), t);
}

// The tab is shown at construction because the drag tests and the top-axis tests need a real
// layout to turn times into pixels.
struct Window : ScopeFrames {
    Window() : ScopeFrames(false) { chartTab.show(); }
    // The record lives on this stack frame and the chart receives its address, so it is valid for
    // the duration of updateChart only.
    void feed(double t, std::vector<double> v)
    {
        datarecord r{std::move(v), t};
        frame->updateChart(&r);
    }
    // The first replot and the event loop let pending layout changes take effect; the second
    // replot draws with the final geometry. Call it before px(), whose pixel positions come from
    // the drawn axis.
    void settle()
    {
        frame->replotNow();
        QCoreApplication::processEvents();
        frame->replotNow();
    }
    // Series A = minute index, B = 100 + minute index, C (hidden) = -1, one point a minute for 20 minutes.
    void fillMinutes(bool hideThird = true)
    {
        // The straight lines make expected figures easy to work out: over minutes 5 to 10, A
        // averages 7.5 and B exactly 100 more.
        std::vector<series> list{makeSeries("A", 1), makeSeries("B", 2), makeSeries("C", 3)};
        frame->setupSeries(&list);
        for (int m = 0; m <= 20; ++m)
            feed(kStart + m * kMinute, {double(m), 100.0 + m, -1.0});
        // A hidden series gets no row in the result table, so tests that keep the default expect
        // rows for A and B alone.
        if (hideThird)
            frame->seriesAt(2)->setActive(false);
        // Fits the axes to the data first, since addBarriers puts new lines at the ends of the
        // time axis.
        frame->totalFocus();
        settle();
    }
    TColorLineTool* line(int i) const { return frame->barrierLine(i); }
    void placePair(int pair, double a, double b)
    {
        line(2 * pair)->setValue(a);
        line(2 * pair + 1)->setValue(b);
    }
    int px(double t) const { return int(std::lround(frame->bottomAxis()->drawn()->coordToPixel(t))); }
    QWidget* plot() const { return frame->plot(); }
};

// What the result window held when it was shown.
struct Grid {
    int cols = 0, rows = 0;
    QString name;
    std::vector<QStringList> cells;  // cells[row][col]
    // Cells outside the grid read as an empty string, so a comparison with QString() holds both
    // for a blank cell and for an absent one.
    QString at(int col, int row) const { return row < int(cells.size()) && col < cells[row].size() ? cells[row][col] : QString(); }
};

// Builds the answer for a result window. It keeps a reference to g, so the Grid must outlive the
// statistic call, and it appends rows, so use a fresh Grid for each capture. Another kind of
// dialog is rejected and leaves g untouched.
std::function<int(QDialog&)> captureGrid(Grid& g, const QString& screenshot = QString())
{
    return [&g, screenshot](QDialog& d) {
        auto* m = qobject_cast<TfrmMemoGrid*>(&d);
        if (!m)
            return int(QDialog::Rejected);
        g.cols = m->colCount();
        g.rows = m->rowCount();
        g.name = m->defaultFileName;
        // The grid is addressed as cell(column, row) but stored by row, so that whole rows can be
        // compared with a list of texts.
        for (int r = 0; r < g.rows; ++r) {
            QStringList row;
            for (int c = 0; c < g.cols; ++c)
                row << m->cell(c, r);
            g.cells.push_back(row);
        }
        if (!screenshot.isEmpty()) {
            m->show();
            QCoreApplication::processEvents();
            QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR));
            m->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/") + screenshot);
            m->hide();
        }
        return int(QDialog::Accepted);
    };
}

// Builds the answer for the search dialog: k goes into the limit field and w into the window
// length. The texts are captured by value, but proposedK is a plain pointer whose target must
// still exist when the dialog runs.
std::function<int(QDialog&)> searchAnswer(const QString& k, const QString& w, QString* proposedK = nullptr)
{
    return [=](QDialog& d) {
        auto* a = qobject_cast<TfrmAddOns*>(&d);
        if (!a)
            return int(QDialog::Rejected);
        // Has to be read before setText below overwrites the proposal.
        if (proposedK)
            *proposedK = a->Edit1->text();
        // A disabled button ends in a rejection, so a test cannot go on as if the search had
        // started.
        if (!a->Button1->isEnabled())
            return int(QDialog::Rejected);
        a->Edit1->setText(k);
        a->Edit2->setText(w);
        a->Button1->click();
        // Hands back the result that the button's own handler left in the dialog instead of
        // assuming success.
        return d.result();
    };
}

} // namespace

class TestScopeBarriers : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pairsShowInOrder();
    void hideKeepsValuesAndAddStartsAgain();
    void nothingWithoutSeriesOrLines();
    void keepRedOnlyNotice();
    void dragWithMouse();
    void resultTable();
    void skippedRedPairStillLaysOutRows();
    void kindsOutOfRangeShowNothing_data();
    void kindsOutOfRangeShowNothing();
    void slopeFileNameAndIntegralUnits();
    void stabilitySearchFindsWindow();
    void stabilitySearchNotFound();
    void stabilitySearchBadLimit();
    void stabilitySearchWithoutPair();
    void slideSeriesRows();
    void cut_data();
    void cut();
    void cutWithinOneSecond();
    void cutTimesSteppingBack();
    void cutSlideSeriesAtScreenColumns();
    void cutWithoutSeries();

private:
    // Takes its answers from dialogAnswers in order and records what was shown in asked;
    // messages() gives the message texts alone, so asked.size() can be larger.
    platform::ScriptedPrompter prompter;
};

void TestScopeBarriers::init()
{
    // A new object drops answers and records left over from the previous test, which would
    // otherwise shift the order of this one's dialogs.
    prompter = platform::ScriptedPrompter();
    platform::setPrompter(&prompter);
    // The expected texts are written with a decimal comma and in German, so both settings are
    // fixed here rather than taken from the machine.
    platform::formatSettings().decimalSeparator = QLatin1Char(',');
    ScopeLanguage::getInstance()->setLanguage(0);
}

void TestScopeBarriers::cleanup()
{
    // The global pointer must not outlive the prompter, which is a member of this test object.
    platform::setPrompter(nullptr);
    // The stability search test leaves the separator at a point; this undoes it.
    platform::formatSettings().decimalSeparator = QLatin1Char(',');
}

void TestScopeBarriers::pairsShowInOrder()
{
    Window w;
    w.fillMinutes();
    for (int call = 0; call < 7; ++call) {
        w.frame->addBarriers();
        for (int i = 0; i < 12; ++i)
            QCOMPARE(w.line(i)->active(), i / 2 <= std::min(call, 5));
        QCOMPARE(w.frame->checkBarriersActive(), true);
        QCOMPARE(w.frame->checkAllBarriersActive(), call >= 5);
    }
    // Each line stands on a sample time of series 0, at the ends of the time axis.
    const SeriesData& s0 = w.frame->seriesAt(0)->points();
    QCOMPARE(w.line(0)->value(), s0.firstX());
    QCOMPARE(w.line(1)->value(), s0.lastX());
    QCOMPARE(w.line(0)->penWidth(), 3);
}

// Hiding switches lines off without moving them. Adding afterwards starts over with the red pair
// alone, back at the ends of the axis, although two pairs were shown before.
void TestScopeBarriers::hideKeepsValuesAndAddStartsAgain()
{
    Window w;
    w.fillMinutes();
    w.frame->addBarriers();
    w.frame->addBarriers();
    w.placePair(0, kStart + 5 * kMinute, kStart + 7 * kMinute);
    w.frame->hideBarriers();
    QVERIFY(!w.frame->checkBarriersActive());
    for (int i = 0; i < 12; ++i)
        QVERIFY(!w.line(i)->active());
    QCOMPARE(w.line(0)->value(), kStart + 5 * kMinute);
    w.frame->addBarriers();
    QVERIFY(w.frame->checkBarriersActive());
    QVERIFY(!w.line(2)->active());
    QCOMPARE(w.line(0)->value(), kStart);  // the old positions are gone
}

void TestScopeBarriers::nothingWithoutSeriesOrLines()
{
    Window w;
    w.frame->addBarriers();  // no series
    QVERIFY(!w.frame->checkBarriersActive());
    w.fillMinutes();
    // With the lines gone, every call below has to cope with their absence; a cut must then leave
    // all 21 points in place.
    w.frame->freeChartTools();
    w.frame->addBarriers();
    w.frame->hideBarriers();
    QVERIFY(!w.frame->checkBarriersActive());
    QVERIFY(!w.frame->checkAllBarriersActive());
    w.frame->statisticCalculation(0);
    QVERIFY(prompter.asked.size() == 1);  // the empty table only
    w.frame->cutArea(false);
    QCOMPARE(w.frame->seriesAt(0)->count(), 21);
}

// The notice appears only when another pair has to be taken away, so the first call, with red
// alone, stays silent.
void TestScopeBarriers::keepRedOnlyNotice()
{
    Window w;
    w.fillMinutes();
    w.frame->addBarriers();
    w.frame->keepRedBarriersOnly();
    QVERIFY(prompter.asked.empty());
    w.frame->addBarriers();
    w.frame->keepRedBarriersOnly();
    QCOMPARE(prompter.messages(), QStringList{QStringLiteral("Diese Funktion berücksichtigt nur die roten Barrieren!")});
    QCOMPARE(prompter.asked.front().caption, QStringLiteral("Hinweis"));
    QVERIFY(w.line(0)->active() && !w.line(2)->active() && !w.line(3)->active());
}

void TestScopeBarriers::dragWithMouse()
{
    Window w;
    w.fillMinutes();
    w.frame->addBarriers();
    w.settle();
    const int y = w.plot()->height() / 2;
    const QPoint from(w.px(w.line(0)->value()), y);
    // Dropped a little after 10:07: the line settles on the sample at 10:07:00.
    const QPoint to(w.px(kStart + 7.2 * kMinute), y);
    QTest::mousePress(w.plot(), Qt::LeftButton, {}, from);
    // The stop halfway makes this a drag with several moves, as a real mouse would send, before
    // the target is reached.
    QTest::mouseMove(w.plot(), QPoint((from.x() + to.x()) / 2, y));
    QTest::mouseMove(w.plot(), to);
    QTest::mouseRelease(w.plot(), Qt::LeftButton, {}, to);
    QCOMPARE(dateTime(w.line(0)->value()), dateTime(kStart + 7 * kMinute));
    QVERIFY(!w.frame->isZoomed());  // a line drag starts no zoom

    // Dragged past its partner: the figures and "t1" follow the ordered lines.
    w.settle();
    const QPoint second(w.px(w.line(1)->value()) - 1, y), left(w.px(kStart + 3 * kMinute), y);
    QTest::mousePress(w.plot(), Qt::LeftButton, {}, second);
    QTest::mouseMove(w.plot(), left);
    QTest::mouseRelease(w.plot(), Qt::LeftButton, {}, left);
    QCOMPARE(dateTime(w.line(1)->value()), dateTime(kStart + 3 * kMinute));
    Grid g;
    prompter.dialogAnswers.push_back(captureGrid(g));
    w.frame->statisticCalculation(5);  // difference
    QCOMPARE(g.at(1, 3), QStringLiteral("4"));
    QCOMPARE(g.at(0, 6), QStringLiteral("t1"));
    QCOMPARE(g.at(1, 6), dateTime(kStart + 3 * kMinute));
}

void TestScopeBarriers::resultTable()
{
    Window w;
    w.fillMinutes();
    w.frame->setTitleLines(ScopeTitleId::Title, QStringList{QStringLiteral("Thermostat A1 / 12345 / 10.12.2026 14:30:15")});
    w.frame->addBarriers();
    w.frame->addBarriers();
    // Placed in reverse on purpose. The table must still list 10:05 as t1 and average 5 to 10
    // including both ends: 45 / 6 = 7.5.
    w.placePair(0, kStart + 10 * kMinute, kStart + 5 * kMinute);
    w.placePair(1, kStart, kStart + 20 * kMinute);
    Grid g;
    prompter.dialogAnswers.push_back(captureGrid(g, QStringLiteral("scope_statistics_grid.png")));
    w.frame->statisticCalculation(0);
    // Row order of a result: name of the statistic, blank, pair colours, one row per visible
    // series, blank, then the times. Other tests address cells by these row numbers.
    const std::vector<QStringList> expected{
        {"Mittelwert", "", ""},
        {"", "", ""},
        {"", "rot", "grün"},
        {"A", "7,5", "10"},
        {"B", "107,5", "110"},
        {"", "", ""},
        {"t1", dateTime(kStart + 5 * kMinute), dateTime(kStart)},
        {"t2", dateTime(kStart + 10 * kMinute), dateTime(kStart + 20 * kMinute)},
        {"~t2-t1", "00:05:00", "00:20:00"},
    };
    QCOMPARE(g.cells, expected);
    // The name is built from the statistic and the title's parts: number, then date and time as
    // yyyymmdd_hhmmss, then the device with its space turned into an underscore.
    QCOMPARE(g.name, QStringLiteral("Mittelwert_12345_20261210_143015_Thermostat_A1"));
    QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR));
    w.settle();
    QVERIFY(w.chartTab.grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/scope_barriers.png")));
}

void TestScopeBarriers::skippedRedPairStillLaysOutRows()
{
    Window w;
    w.fillMinutes();
    w.frame->addBarriers();
    w.frame->addBarriers();
    w.placePair(0, kStart + 4 * kMinute, kStart + 4 * kMinute);  // same time: skipped
    w.placePair(1, kStart, kStart + 2 * kMinute);
    Grid g;
    prompter.dialogAnswers.push_back(captureGrid(g));
    w.frame->statisticCalculation(2);  // variance
    // The skipped red pair keeps its empty column, so green stays in column 2 and is not moved to
    // the left.
    QCOMPARE(g.cols, 3);
    QCOMPARE(g.at(1, 2), QString());
    QCOMPARE(g.at(2, 2), QStringLiteral("grün"));
    QCOMPARE(g.at(0, 3), QStringLiteral("A"));
    // A is 0, 1, 2 here: squared deviations 1 + 0 + 1, divided by the count of 3, give 0.67.
    // Dividing by 2 would give 1.
    QCOMPARE(g.at(2, 3), QStringLiteral("0,67"));
    QCOMPARE(g.at(0, 4), QStringLiteral("B"));
    QCOMPARE(g.at(0, 8), QStringLiteral("~t2-t1"));
    QCOMPARE(g.at(2, 8), QStringLiteral("00:02:00"));
}

// The values just beyond either end of the valid kinds, 0 to 6.
void TestScopeBarriers::kindsOutOfRangeShowNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("7") << 7;
    QTest::newRow("-1") << -1;
}

void TestScopeBarriers::kindsOutOfRangeShowNothing()
{
    QFETCH(int, kind);
    Window w;
    w.fillMinutes();
    w.frame->addBarriers();
    w.frame->statisticCalculation(StatisticKind(kind));
    QVERIFY(prompter.asked.empty());
}

void TestScopeBarriers::slopeFileNameAndIntegralUnits()
{
    Window w;
    // C stays visible here, so the integral table has three series rows, 3 to 5.
    w.fillMinutes(false);
    w.frame->setTitleLines(ScopeTitleId::Title, QStringList{QStringLiteral("Gerät / 7 / 01.02.2026 03:04:05")});
    w.frame->addBarriers();
    Grid slope;
    prompter.dialogAnswers.push_back(captureGrid(slope));
    w.frame->statisticCalculation(3);
    QCOMPARE(slope.at(0, 0), QStringLiteral("Steigung in K/min"));
    // The file name carries the bare word without the unit from the heading; the slash in "K/min"
    // could not be part of a file name.
    QVERIFY2(slope.name.startsWith(QStringLiteral("Steigung_7_20260201_030405")), qPrintable(slope.name));
    QCOMPARE(slope.at(1, 3), QStringLiteral("1"));

    const std::map<int, QString> units{{1, QStringLiteral("K")}, {2, QStringLiteral("%")}, {3, QStringLiteral(" - ")}};
    w.frame->setUnits(&units);
    Grid integral;
    prompter.dialogAnswers.push_back(captureGrid(integral));
    w.frame->statisticCalculation(6);
    // The integral adds a unit column beside the value. It is filled for A, in K, and blank for
    // the other two series.
    QCOMPARE(integral.cols, 3);
    QCOMPARE(integral.at(0, 0), QStringLiteral("Integral"));
    QCOMPARE(integral.at(1, 3), QStringLiteral("3,33"));  // 0..20 over 20 minutes: 10 x 1/3 h
    QCOMPARE(integral.at(2, 3), QStringLiteral("K * h"));
    QCOMPARE(integral.at(2, 4), QString());
    QCOMPARE(integral.at(2, 5), QString());
}

void TestScopeBarriers::stabilitySearchFindsWindow()
{
    Window w;
    std::vector<series> list{makeSeries("T", 1)};
    w.frame->setupSeries(&list);
    // Forty stable minutes (spread 0.1), then a ramp.
    for (int i = 0; i <= 360; ++i) {
        // Samples come every 10 seconds, so i = 240 is minute 40. Before it the values alternate
        // between 20.0 and 20.1; after it they climb by 0.05 per sample.
        const double y = i < 240 ? 20.0 + 0.1 * (i % 2) : 20.0 + 0.05 * (i - 240);
        w.feed(kStart + i * 10 * kSecond, {y});
    }
    w.settle();
    w.frame->totalFocus();
    w.frame->addBarriers();
    w.frame->addBarriers();  // green goes, with the notice
    w.placePair(0, kStart + 50 * kMinute, kStart + 55 * kMinute);  // the search ignores where the lines stand
    for (const QChar sep : {QLatin1Char(','), QLatin1Char('.')}) {
        // The proposed limit "0,1" converts whatever the decimal separator.
        platform::formatSettings().decimalSeparator = sep;
        prompter.asked.clear();
        Grid g;
        // The search dialog opens before the result window, so its answer is queued first.
        prompter.dialogAnswers.push_back(searchAnswer(QStringLiteral("0,1"), QStringLiteral("00:30:00")));
        prompter.dialogAnswers.push_back(captureGrid(g));
        w.frame->statisticCalculation(4);
        QCOMPARE(g.at(0, 0), QStringLiteral("Konstanz"));
        // The figure is half the spread: (20.1 - 20.0) / 2 = 0.05, which is within the limit of
        // 0.1.
        QCOMPARE(g.at(1, 3), QStringLiteral("0") + sep + QStringLiteral("05"));
        // The view moves to the window found, here the first 30 minutes, since the data is stable
        // from the start.
        QCOMPARE(w.frame->bottomAxis()->minimum(), kStart);
        QCOMPARE(w.frame->bottomAxis()->maximum(), kStart + 30 * kMinute);
        QVERIFY(!w.line(2)->active());
        QCOMPARE(prompter.messages().size(), sep == QLatin1Char(',') ? 1 : 0);  // the green pair's notice
    }
    // A second search proposes the limit entered for the first.
    QString proposed;
    prompter.dialogAnswers.push_back(searchAnswer(QStringLiteral("0,2"), QStringLiteral("00:30:00")));
    // An empty answer stands for the result window, whose contents don't matter here.
    prompter.dialogAnswers.push_back(nullptr);
    w.frame->statisticCalculation(4);
    prompter.dialogAnswers.push_back(searchAnswer(QStringLiteral("0,2"), QStringLiteral("00:30:00"), &proposed));
    prompter.dialogAnswers.push_back(nullptr);
    w.frame->statisticCalculation(4);
    // The separator is a point since the loop's last round, yet the comma comes back: the proposal
    // is the text as it was typed.
    QCOMPARE(proposed, QStringLiteral("0,2"));
}

void TestScopeBarriers::stabilitySearchNotFound()
{
    Window w;
    w.fillMinutes();  // 20 minutes: shorter than the window
    w.frame->addBarriers();
    Grid g;
    prompter.dialogAnswers.push_back(searchAnswer(QStringLiteral("0,1"), QStringLiteral("00:30:00")));
    prompter.dialogAnswers.push_back(captureGrid(g));
    w.frame->statisticCalculation(4);
    QCOMPARE(prompter.messages(), QStringList{QStringLiteral("Keinen entsprechenden Wertebereich gefunden!")});
    // The result window still opens after the message, with 0 because no window could be tested.
    QCOMPARE(g.at(1, 3), QStringLiteral("0"));

    // A window that fits but is never stable: the last figure tested.
    prompter.asked.clear();
    Grid h;
    prompter.dialogAnswers.push_back(searchAnswer(QStringLiteral("0,1"), QStringLiteral("00:18:00")));
    prompter.dialogAnswers.push_back(captureGrid(h));
    w.frame->statisticCalculation(4);
    QCOMPARE(prompter.messages().size(), 1);
    // A rises by 18 in any 18 minutes, so the figure is far above the limit of 0.1 wherever the
    // window lies.
    QCOMPARE(h.at(1, 3), QStringLiteral("9"));  // 10:01..10:19: (19 - 1) / 2
}

void TestScopeBarriers::stabilitySearchWithoutPair()
{
    Window w;
    w.fillMinutes();
    Grid g;
    prompter.dialogAnswers.push_back(captureGrid(g));
    w.frame->statisticCalculation(4);  // no barrier shown: no search dialog, an empty table
    QCOMPARE(prompter.asked.size(), size_t(1));
    QCOMPARE(g.at(0, 0), QStringLiteral("Konstanz"));
    // Only the name, the blank row and the colour row remain when there is no pair to calculate.
    QCOMPARE(g.rows, 3);
    QCOMPARE(g.cols, 2);
}

void TestScopeBarriers::stabilitySearchBadLimit()
{
    Window w;
    w.fillMinutes();
    w.frame->addBarriers();
    // Remembered so that the end of the test can show that a limit which is no number leaves the
    // view where it was.
    const double min = w.frame->bottomAxis()->minimum(), max = w.frame->bottomAxis()->maximum();
    prompter.dialogAnswers.push_back(searchAnswer(QStringLiteral("abc"), QStringLiteral("00:05:00")));
    w.frame->statisticCalculation(4);
    QCOMPARE(prompter.asked.size(), size_t(2));  // the search dialog and the error; no result window
    QCOMPARE(prompter.asked.back().kind, QStringLiteral("message"));
    QCOMPARE(w.frame->bottomAxis()->minimum(), min);
    QCOMPARE(w.frame->bottomAxis()->maximum(), max);
}

void TestScopeBarriers::slideSeriesRows()
{
    Window w;
    w.fillMinutes();
    ScopeSeries* f = w.frame->addSeries();
    f->setTitle(QStringLiteral("A F"));
    w.frame->setSeriesHorizAxis(f, ScopeAxisId::Top);
    w.frame->topAxis()->setVisible(true);
    const double other = kDay - 3.0;  // three days earlier
    for (int m = 0; m <= 20; ++m)
        f->points().append(other + 10.0 / 24.0 + m * kMinute, 50.0 + m);
    // Both axes span 20 minutes, so a screen column means the same minute on each: a barrier at
    // 10:05 below stands for 10:05 three days earlier above.
    w.frame->topAxis()->setMinMax(other + 10.0 / 24.0, other + 10.0 / 24.0 + 20 * kMinute);
    w.frame->bottomAxis()->setMinMax(kStart, kStart + 20 * kMinute);
    w.settle();
    w.frame->addBarriers();
    w.frame->addBarriers();
    w.placePair(0, kStart + 5 * kMinute, kStart + 10 * kMinute);
    Grid g;
    prompter.dialogAnswers.push_back(captureGrid(g));
    w.frame->statisticCalculation(0);
    QCOMPARE(g.at(0, 5), QStringLiteral("A F"));
    QCOMPARE(g.at(0, 7), QStringLiteral("t1"));
    // Series on the top axis add two rows with their own times, because the barrier times on the
    // bottom axis fall on another day. The difference moves down to row 11.
    QCOMPARE(g.at(0, 9), QStringLiteral("t1 F"));
    QCOMPARE(g.at(0, 10), QStringLiteral("t2 F"));
    QCOMPARE(g.at(0, 11), QStringLiteral("~t2-t1"));
    QVERIFY2(g.at(1, 9).startsWith(dateTime(other).left(10)), qPrintable(g.at(1, 9)));
    QVERIFY(!g.at(2, 9).isEmpty() && !g.at(2, 11).isEmpty());
    // The slide series' mean over its own stretch of the same screen columns: about 57.5.
    bool ok = false;
    const double mean = QString(g.at(1, 5)).replace(',', '.').toDouble(&ok);
    // Minutes 5 to 10 give 55 to 60, mean 57.5. Pixel rounding may lose an end point, and 55 to 59
    // gives 57, hence the tolerance.
    QVERIFY2(ok && std::fabs(mean - 57.5) < 1.0, qPrintable(g.at(1, 5)));
}

void TestScopeBarriers::cut_data()
{
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("swapped");
    QTest::newRow("cut") << false << false;
    QTest::newRow("cut, lines swapped") << false << true;
    QTest::newRow("cut and shift") << true << false;
}

void TestScopeBarriers::cut()
{
    QFETCH(bool, shift);
    QFETCH(bool, swapped);
    Window w;
    std::vector<series> list{makeSeries("A", 1), makeSeries("B", 2)};
    w.frame->setupSeries(&list);
    const double first = kDay + platform::encodeTime(14, 30, 15, 0);
    // Sampling starts 100 seconds before the first line, so sample 100 lies on it and sample 300
    // on the second. The cut keeps 100 to 300, which is 201 points.
    for (int i = 0; i < 600; ++i)
        w.feed(first - 100 * kSecond + i * kSecond, {double(i), -double(i)});
    w.settle();
    w.frame->addBarriers();
    w.frame->addBarriers();
    if (swapped)
        w.placePair(0, first + 200 * kSecond, first);
    else
        w.placePair(0, first, first + 200 * kSecond);
    w.frame->cutArea(shift);
    QCOMPARE(prompter.messages().size(), 1);  // the green pair went with the notice
    // Shifting subtracts the first line's time of day: 14:30:15 becomes 00:00:00 on the same day,
    // and the axis then stops showing dates.
    const double offset = shift ? platform::encodeTime(14, 30, 15, 0) : 0.0;
    for (int s = 0; s < 2; ++s) {
        const SeriesData& d = w.frame->seriesAt(s)->points();
        QCOMPARE(int(d.size()), 201);  // the points on the lines stay
        QCOMPARE(dateTime(d.firstX()), dateTime(first - offset));
        QCOMPARE(d.y(0), s == 0 ? 100.0 : -100.0);
        QCOMPARE(dateTime(d.lastX()), dateTime(first + 200 * kSecond - offset));
    }
    QCOMPARE(w.frame->showsDates(), !shift);
    QCOMPARE(dateTime(w.frame->bottomAxis()->minimum()), dateTime(first - offset));
    QCOMPARE(dateTime(w.frame->bottomAxis()->maximum()), dateTime(first + 200 * kSecond - offset));
    // After the cut the lines stand at the ends of the new axis range.
    QCOMPARE(w.line(0)->value(), w.frame->bottomAxis()->minimum());
    QCOMPARE(w.line(1)->value(), w.frame->bottomAxis()->maximum());
    QVERIFY(!w.frame->options()->btnRefresh->isEnabled());
    QCOMPARE(w.frame->options()->edTimeMin->text(), dateTime(w.frame->bottomAxis()->minimum()));
}

void TestScopeBarriers::cutWithinOneSecond()
{
    Window w;
    w.fillMinutes();
    w.frame->addBarriers();
    w.frame->addBarriers();
    // Less than a second apart counts as no stretch at all, so the points stay as they are.
    w.placePair(0, kStart + 5 * kMinute, kStart + 5 * kMinute + 0.4 * kSecond);
    w.frame->cutArea(true);
    QCOMPARE(w.frame->seriesAt(0)->count(), 21);
    QVERIFY(!w.line(2)->active());  // the other pairs went all the same
    QCOMPARE(prompter.messages().size(), 1);
}

void TestScopeBarriers::cutTimesSteppingBack()
{
    Window w;
    w.fillMinutes();
    // A clock change: time steps back into the kept stretch and out of it again.
    for (double m : {3.0, 7.0, 30.0, 8.0})
        w.frame->seriesAt(1)->points().append(kStart + m * kMinute, 500 + m);
    w.frame->addBarriers();
    w.placePair(0, kStart + 5 * kMinute, kStart + 10 * kMinute);
    w.frame->cutArea(true);
    const SeriesData& d = w.frame->seriesAt(1)->points();
    // Each point is tested by its own time. Cutting between the first and last matching index
    // would also keep the points at minutes 3 and 30.
    QCOMPARE(int(d.size()), 8);  // 10:05 .. 10:10, then 10:07 and 10:08
    QCOMPARE(d.y(6), 507.0);
    QCOMPARE(d.y(7), 508.0);
    QCOMPARE(dateTime(d.x(6)), dateTime(kDay + 2 * kMinute));  // shifted by 10:05:00
}

void TestScopeBarriers::cutSlideSeriesAtScreenColumns()
{
    Window w;
    w.fillMinutes();
    ScopeSeries* f = w.frame->addSeries();
    f->setTitle(QStringLiteral("A F"));
    w.frame->setSeriesHorizAxis(f, ScopeAxisId::Top);
    w.frame->topAxis()->setVisible(true);
    const double other = kDay - 3.0 + 10.0 / 24.0;  // 10:00:00 three days earlier
    for (int m = 0; m <= 20; ++m)
        f->points().append(other + m * kMinute, 50.0 + m);
    w.frame->topAxis()->setMinMax(other, other + 20 * kMinute);
    w.frame->bottomAxis()->setMinMax(kStart, kStart + 20 * kMinute);
    w.settle();
    w.frame->addBarriers();
    w.placePair(0, kStart + 5 * kMinute, kStart + 10 * kMinute);
    w.frame->cutArea(false);
    // The series on the bottom axis is cut by time, so exactly minutes 5 to 10 remain; the slide
    // is cut by screen column and may lose an end point.
    QCOMPARE(w.frame->seriesAt(0)->count(), 6);
    // The same screen columns on the top axis: minutes 5 to 10 of the slide, give or take a pixel.
    const SeriesData& d = f->points();
    QVERIFY2(d.size() >= 5 && d.size() <= 6, qPrintable(QString::number(d.size())));
    for (std::size_t i = 0; i < d.size(); ++i)
        QVERIFY(d.x(i) >= other + 5 * kMinute - 2 * kSecond && d.x(i) <= other + 10 * kMinute + 2 * kSecond);
}

void TestScopeBarriers::cutWithoutSeries()
{
    Window w;
    w.frame->bottomAxis()->setMinMax(kStart, kStart + kMinute);
    // The pair is placed without being shown first, and there is no data to cut; lines and axis
    // must still agree afterwards.
    w.placePair(0, kStart + 10 * kSecond, kStart + 20 * kSecond);
    w.frame->cutArea(false);
    QCOMPARE(w.line(0)->value(), w.frame->bottomAxis()->minimum());
    QCOMPARE(w.line(1)->value(), w.frame->bottomAxis()->maximum());
}

// Creates the application object and runs the private slots, with init and cleanup around every
// test and every data row.
QTEST_MAIN(TestScopeBarriers)
#include "tst_scope_barriers.moc"
