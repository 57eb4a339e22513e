// One statistic over every shown series and every active barrier pair, shown in the result table;
// the stability search looks for the first window of the record that is stable enough.
#include "classFrameScope.h"

#include "Classmemogrid.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "OpenBoxes.h"
#include "Prompts.h"
#include "Statisticfunctions.h"
#include "classAddOns.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kPairs = 6;
constexpr double kSearchStep = 1.0 / 1440.0;  // one minute

// The class library's date-and-time text; the time is left out at exactly midnight.
QString dateTimeText(double t)
{
    const platform::FormatSettings& fs = platform::formatSettings();
    if (t == std::floor(t))
        return platform::formatDateTime(fs.shortDateFormat, t);
    return platform::formatDateTime(fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat, t);
}

using Statistic = double (*)(const SeriesData&, double, double);

// The proposed limit "0,1" must convert whatever the decimal separator: either separator is taken.
bool parseLimit(const QString& text, double& value)
{
    // A copy, because the separator is swapped below and the shared settings must keep theirs.
    // With "." set, "0,1" fails the first conversion and passes the second.
    platform::FormatSettings fs = platform::formatSettings();
    if (platform::tryStrToFloat(text, value, fs))
        return true;
    fs.decimalSeparator = fs.decimalSeparator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    return platform::tryStrToFloat(text, value, fs);
}

// Decides which series get no unit in the integral's extra column. Characters up to and including
// the space are trimmed at both ends, so " % " counts as blank and "kW" does not.
bool isBlankUnit(const QString& unit)
{
    qsizetype a = 0, b = unit.size();
    while (a < b && unit[a] <= QLatin1Char(' '))
        ++a;
    // The test b > a stops this loop for a text of blanks alone, where a has already reached the
    // end; the core is then empty.
    while (b > a && unit[b - 1] <= QLatin1Char(' '))
        --b;
    const QString core = unit.mid(a, b - a);
    return core.isEmpty() || core == QLatin1String("%") || core == QLatin1String("-");
}
} // namespace

void TframeScope::statisticCalculation(StatisticKind kind)
{
    const platform::OwnedBox<TfrmMemoGrid> grid(this);
    // Must come before searchHasRange() and the pair loop, which both read the barrier lines that
    // remain.
    if (kind == 4)
        keepRedBarriersOnly();
    // The cast lets one comparison guard both ends of the tables below: a kind of -1 becomes 65535
    // and is turned away too.
    if (quint16(kind) > 6)
        return;

    // Both tables are indexed by kind and must stay in step. Kinds 1 and 4 share function and
    // title; kind 4 is the search and reaches its figure through searchStableWindow() instead of
    // this pointer.
    static constexpr Statistic kStatistics[7] = {statisticMean, statisticStability, statisticVariance, statisticSlope,
                                                 statisticStability, statisticDifference, statisticIntegral};
    static constexpr int kTitles[7] = {29, 30, 31, 32, 30, 57, 58};
    const Statistic statistic = kStatistics[kind];
    QString title = language->getText(kTitles[kind]);
    grid->setCell(0, 0, title);

    // The stability search runs over the whole of series 0.
    const double s0 = getGraphStart(), s1 = getGraphEnd();

    // The search's parameters are asked before the table is built, so that no loop over the series or
    // the lines spans the dialog's event loop (the chart goes on living while it is open).
    double limit = 0.0, window = 0.0;
    // Starts as true so that the message at the end appears only after a search that ran and found
    // nothing.
    bool windowFound = true;
    if (kind == 4 && searchHasRange()) {
        addOns->Button1->setEnabled(true);
        platform::prompter().runDialog(*addOns);
        if (!parseLimit(addOns->Edit1->text(), limit)) {
            platform::prompter().message(this, language->getText(49),
                                         QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(addOns->Edit1->text()),
                                         platform::MessageIcon::Error);
            return;
        }
        // The window is a fraction of a day like the other times, so 00:30 gives about 0.0208. A
        // text that does not convert ends the call before any table is shown.
        if (!platform::tryStrToTime(addOns->Edit2->text(), window)) {
            platform::prompter().message(this, language->getText(49),
                                         QStringLiteral("'%1' ist keine gültige Zeit").arg(addOns->Edit2->text()),
                                         platform::MessageIcon::Error);
            return;
        }
    }

    // The first computed pair lays out the rows; the others fill the same rows in their own column.
    bool rowsLaidOut = false;
    for (int p = 0; p < kPairs; ++p) {
        TColorLineTool* l1 = barrierLines[size_t(2 * p)];
        TColorLineTool* l2 = barrierLines[size_t(2 * p + 1)];
        // Equal lines enclose no interval. A skipped pair keeps its column number: if only pair 2
        // counts, its figures still go to column 3.
        if (!l1 || !l2 || !l1->active() || !l2->active() || l1->value() == l2->value())
            continue;
        const int col = p + 1;
        grid->setColCount(p + 2);
        grid->setCell(col, 2, language->getText(40 + p));
        double b1 = l1->value(), b2 = l2->value();
        double a1 = 0.0, a2 = 0.0;
        bool slideConverted = false;
        int k = 0;
        for (ScopeSeries* s : chartSeries) {
            if (!s->active())
                continue;
            double lo = b1, hi = b2;
            if (s->title().endsWith(QLatin1String(" F")) && !slideConverted) {
                // A slide series runs on the top axis: the lines' screen columns read back on its scale.
                const QCPAxis* bottom = bottomAxis()->drawn();
                const QCPAxis* own = s->keyAxis();
                if (bottom && own) {
                    // The value goes to a screen column on the bottom axis, is rounded to a whole
                    // pixel and is read back on the series' own axis. The slide limits are
                    // therefore only as fine as the screen's pixels.
                    a1 = own->pixelToCoord(double(std::lround(bottom->coordToPixel(b1))));
                    a2 = own->pixelToCoord(double(std::lround(bottom->coordToPixel(b2))));
                } else {
                    a1 = b1;
                    a2 = b2;
                }
                slideConverted = true;
                lo = a1;
                hi = a2;
            }
            // The lines may stand in either order. The sorted range is kept in b1 and b2, so a
            // second slide series takes the converted range without converting it again.
            const double start = std::min(lo, hi), end = std::max(lo, hi);
            b1 = start;
            b2 = end;
            double figure = 0.0;
            // The search runs over s0 to s1, not between the lines, and only for the first active
            // series, as the loop ends after it.
            if (kind == 4) {
                figure = searchStableWindow(s->points(), s0, s1, limit, window, windowFound);
            } else {
                figure = statistic(s->points(), start, end);
            }
            const QString text = statisticFigureText(figure);
            if (!rowsLaidOut) {
                const int r = grid->rowCount();
                grid->setRowCount(r + 1);
                grid->setCell(0, r, s->title());
                grid->setCell(col, r, text);
            } else {
                // Row k + 3 is the row the first pair appended for the same series, provided a new
                // grid starts with three rows.
                grid->setCell(col, k + 3, text);
            }
            ++k;
            if (kind == 4)
                break;
        }

        // Taken from the lines again, because b1 and b2 may by now hold the slide's range.
        const double t1 = std::min(l1->value(), l2->value()), t2 = std::max(l1->value(), l2->value());
        QStringList labels{QStringLiteral("t1"), QStringLiteral("t2")};
        QStringList texts{dateTimeText(t1), dateTimeText(t2)};
        if (slideConverted) {
            labels << QStringLiteral("t1 F") << QStringLiteral("t2 F");
            texts << dateTimeText(a1) << dateTimeText(a2);
        }
        labels << QStringLiteral("~t2-t1");
        texts << barrierSpanText(t1, t2);
        const int r = grid->rowCount();
        const int n = int(texts.size());
        if (!rowsLaidOut) {
            // One row stays blank between figures and times. With two series in rows 3 and 4, r is
            // 5 and three texts go to rows 6 to 8; a later pair finds nine rows and starts at 9 -
            // 3 = 6.
            grid->setRowCount(r + n + 1);
            for (int i = 0; i < n; ++i) {
                grid->setCell(0, r + 1 + i, labels[i]);
                grid->setCell(col, r + 1 + i, texts[i]);
            }
        } else {
            for (int i = 0; i < n; ++i)
                grid->setCell(col, r - n + i, texts[i]);
        }
        rowsLaidOut = true;
    }

    // Changes only the default file name; the table's heading cell was filled with the earlier
    // title.
    if (kind == 3)
        title = language->getText(39);
    if (kind == 6 && !unitTexts_.empty()) {
        grid->setColCount(grid->colCount() + 1);
        const int last = grid->colCount() - 1;
        int row = 3;
        for (ScopeSeries* s : chartSeries) {
            if (!s->active())
                continue;
            const auto it = unitTexts_.find(s->tag);
            if (it != unitTexts_.end() && !isBlankUnit(it->second))
                grid->setCell(last, row, it->second + QStringLiteral(" * h"));
            // Counts active series without a unit too, which keeps the units level with the
            // figures.
            ++row;
        }
    }
    grid->defaultFileName = title + QLatin1Char('_') + createFileName();
    if (!windowFound)
        platform::prompter().message(this, language->getText(50), language->getText(26),
                                     platform::MessageIcon::Information);
    platform::prompter().runDialog(*grid);
}

// Repeats the pair loop's conditions for the first pair, so the dialog opens only when that pair
// will lead to a search.
bool TframeScope::searchHasRange() const
{
    const TColorLineTool* l1 = barrierLines[0];
    const TColorLineTool* l2 = barrierLines[1];
    if (!l1 || !l2 || !l1->active() || !l2->active() || l1->value() == l2->value())
        return false;
    return std::any_of(chartSeries.begin(), chartSeries.end(), [](const ScopeSeries* s) { return s->active(); });
}

// Moves a window of fixed length through the record minute by minute and stops at the first figure
// within the limit. Without a hit it returns the last figure tried, or 0 if the window does not
// fit.
double TframeScope::searchStableWindow(const SeriesData& points, double s0, double s1, double limit, double window,
                                       bool& found)
{
    double figure = 0.0;
    double t = s0;
    found = false;
    while (s1 > t) {
        // A window reaching the record's end is not tried: in a two-hour record a 30-minute window
        // starts before minute 90.
        if (t + window >= s1)
            break;
        figure = statisticStability(points, t, t + window);
        if (figure <= limit) {
            bottomAxis()->setMinMax(t, t + window);  // the time axis shows the window found
            found = true;
            requestReplot();
            break;
        }
        t += kSearchStep;
    }
    return figure;
}
