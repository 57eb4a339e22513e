// Queries about the chart's data and the small commands the channel window gives the chart.
#include "classFrameScope.h"

#include "ChartStream.h"
#include "FormatSettings.h"

#include <algorithm>

// Answers questions about the chart's data and changes what the chart shows. Time span, emptiness
// and value count come from the first series alone, which stands for the whole chart. The commands
// change series, axes or titles first and ask for the redraw or refresh afterwards. currentValues
// toggles the value line, and readValuesAtLine snaps it to a point and fills currentValueNumbers,
// keyed by series tag, from which the legend takes its numbers.
double TframeScope::getGraphStart()
{
    if (chartSeries.empty() || chartSeries.front()->points().empty())
        return 0.0;
    return chartSeries.front()->points().firstX();
}

double TframeScope::getGraphEnd()
{
    if (chartSeries.empty() || chartSeries.front()->points().empty())
        return 0.0;
    return chartSeries.front()->points().lastX();
}

bool TframeScope::checkEmptyGraph()
{
    return chartSeries.empty() || chartSeries.front()->points().empty();
}

int TframeScope::getValueCount()
{
    return chartSeries.empty() ? 0 : chartSeries.front()->count();
}

// Gives the last stored value. An index without a series and a series without points both give
// 0.0, which a caller cannot tell from a real zero.
double TframeScope::getSeriesYValue(int index)
{
    const ScopeSeries* s = seriesAt(index);
    if (!s || s->points().empty())
        return 0.0;
    return s->points().lastY();
}

QString TframeScope::getTitleDevice()
{
    return title.lines.isEmpty() ? QString() : title.lines.front();
}

bool TframeScope::emptySign()
{
    return signalDescriptions_.empty() || unitTexts_.empty();
}

bool TframeScope::emptyUnt()
{
    return unitTexts_.empty();
}

bool TframeScope::appendAbort()
{
    return appendAborted;
}

// Empties the chart and puts its axes and titles back to their defaults, with the ranges of time,
// Y1 and Y2 at 0 to 0.
void TframeScope::cleanChart()
{
    firstLiveSeries_ = 0;
    // Must come before removeAllSeries, because it reaches the point data by walking chartSeries.
    // It also sets liveTimes back to 0.
    clearSeries();
    removeAllSeries();
    hasSeriesGroup = true;
    customAxesInChart = 3;
    customAxesPastOwn.clear();
    if (visualMode)
        clearMultiplierList();
    topAxis()->setVisible(false);
    bottomAxis()->setMinMax(0, 0);
    freeChartTools();
    leftAxis()->setMinMax(0, 0);
    setLeftAxisIncrement();
    // The Y2 role belongs to y2Axis_ when that is set and to the right axis otherwise. Other
    // methods here make the same choice, so they must change together.
    ScopeAxis* y2 = y2Axis_ ? y2Axis_ : rightAxis();
    y2->setMinMax(0, 0);
    setRightAxisIncrement();
    leftAxis()->setTitle(language->getText(18) + QStringLiteral("[\u00B0C]"));
    y2->setTitle(language->getText(19));
    bottomAxis()->setTitle(language->getText(20));
    requestReplot();
}

// Removes the points but keeps the series objects, so pointers to them stay valid. The live time
// store restarts with them, as no point is left that it could belong to.
void TframeScope::clearSeries()
{
    for (ScopeSeries* s : chartSeries)
        s->points().clear();
    liveTimes.restartAt(0);
    requestReplot();
}

void TframeScope::showSelectedSeries(std::vector<int>* tags)
{
    // A null or empty list leaves the series as they are and only refreshes axes and focus. With
    // tags 3 and 5, every series with one of these tags becomes active and all others inactive.
    if (tags && !tags->empty()) {
        for (ScopeSeries* s : chartSeries)
            s->setActive(std::find(tags->begin(), tags->end(), s->tag) != tags->end());
    }
    updateAxes();
    totalFocus();
}

// Works on the series that showSeriesReadout last recorded in selectedSeries_. If that series is
// already inactive, nothing changes and the selection stays.
void TframeScope::deactivateSelectedSeries()
{
    if (!selectedSeries_ || chartSeries.empty())
        return;
    ScopeSeries* s = seriesAt(*selectedSeries_);
    if (!s || !s->active())
        return;
    s->setActive(false);
    selectedSeries_.reset();
    // showSeriesReadout wrote title, unit, tag and description of this series here, and they would
    // otherwise outlive the selection.
    for (int panel : {4, 6, 7, 8})
        statBar->setPanelText(panel, QString());
    const bool anyActive = std::any_of(chartSeries.begin(), chartSeries.end(), [](const ScopeSeries* x) { return x->active(); });
    // With the last active series gone the axes have nothing to measure. Hiding the bottom axis
    // also makes readValuesAtLine return early.
    if (!anyActive) {
        ScopeAxis* y2 = y2Axis_ ? y2Axis_ : rightAxis();
        y2->setGridVisible(false);
        leftAxis()->setTitle(QString());
        y2->setTitle(QString());
        leftAxis()->setVisible(false);
        y2->setVisible(false);
        bottomAxis()->setVisible(false);
    }
    requestReplot();
}

void TframeScope::setVerticalAxesTitles(QString y1Title, QString y2Title)
{
    leftAxis()->setTitle(y1Title);
    (y2Axis_ ? y2Axis_ : rightAxis())->setTitle(y2Title);
    // Keeps the label edits in step with the axes. Without an options frame these calls do nothing
    // and only the axes carry the titles.
    setOptionText(OptionEdit::TempAxisLabel, y1Title);
    setOptionText(OptionEdit::PowerAxisLabel, y2Title);
}

void TframeScope::addChartTitle(QString text, bool clearFirst)
{
    // In slide mode the old heading moves to the foot, the subtitle before the title. With title
    // "A", no subtitle and new text "B", the foot becomes "A" and the title becomes language text
    // 59, two spaces and "B".
    if (slideMode) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(12);
        foot.font = f;
        foot.colour = Qt::black;
        QStringList previous;
        if (!subTitle.lines.join(QString()).isEmpty()) {
            previous = subTitle.lines;
            subTitle.lines.clear();
        } else if (!title.lines.join(QString()).isEmpty()) {
            previous = title.lines;
            title.lines.clear();
        }
        if (!previous.isEmpty()) {
            foot.lines = previous;
            bottomAxis()->setTitleVisible(false);
        } else {
            foot.lines = title.lines;
        }
        // The prefix makes the text non-empty, so in slide mode a title line is appended even for
        // an empty argument.
        text = language->getText(59) + QStringLiteral("  ") + text;
    }
    if (clearFirst)
        title.lines.clear();
    if (!text.isEmpty())
        title.lines.append(text);
    refreshTitles();
}

void TframeScope::printStatusInfo(QString text)
{
    statBar->setPanelText(9, text);
}

void TframeScope::updateScope()
{
    applyPendingOptions();
}

void TframeScope::showSeriesID()
{
    statBar->setPanelWidth(7, 50);
}

void TframeScope::showBitfields(bool show)
{
    if (!visualMode)
        return;
    bitfieldsShown = show;
    for (ScopeSeries* s : chartSeries) {
        // Series on axis Custom1 are the bit fields; all others keep their state.
        if (s->vertAxis != ScopeAxisId::Custom1)
            continue;
        s->setActive(show);
        s->showInLegend = show;
        s->showInEditor = show;
    }
    refreshLegend();
    updateAxes();
}

void TframeScope::showCrosshairs(bool show)
{
    if (!visualMode || show == crosshairShown)
        return;
    // The wish is recorded even when there is no crosshair object to switch.
    crosshairShown = show;
    if (crosshair)
        crosshair->setActive(show);
    requestReplot();
}

void TframeScope::currentValues()
{
    if (!currentValuesLine)
        return;
    // Cleared when switching on as well as off: with an empty map legendText gives names without
    // values.
    currentValueNumbers.clear();
    if (currentValuesLine->active()) {
        currentValuesLine->setActive(false);
        currentValuesShown = false;
    } else {
        const ScopeAxis* b = bottomAxis();
        // Starts in the middle of the visible range, for example at 15 on an axis from 10 to 20;
        // readValuesAtLine then moves the line to a point.
        currentValuesLine->setValue(b->minimum() + (b->maximum() - b->minimum()) * 0.5);
        currentValuesLine->setActive(true);
        currentValuesShown = true;
        readValuesAtLine(currentValuesLine);
    }
    requestReplot();
}

// Snaps the line to a point of the first series. For the current values line it then reads the
// other series at the same index, not at the same time, so the values belong together only where
// the series share their point times.
void TframeScope::readValuesAtLine(TColorLineTool* line)
{
    if (!line || !bottomAxis()->visible() || chartSeries.empty() || chartSeries.front()->points().empty())
        return;
    const SeriesData& s0 = chartSeries.front()->points();
    const std::size_t n = s0.size();
    const double v = line->value();
    const double min = bottomAxis()->minimum(), max = bottomAxis()->maximum();
    std::optional<std::size_t> found;
    auto moveTo = [&](std::size_t k) {
        line->setValue(s0.x(k));
        found = k;
    };
    if (s0.x(n - 1) <= v) {
        moveTo(n - 1);
    } else if (n >= 2) {
        // Times in order: no point before the first candidate can decide, so skip there at once.
        std::size_t start = 0;
        if (s0.ordered()) {
            const std::size_t j = s0.lowerBound(0, std::max(min, v));
            // The loop tests the point after i, so it must start one before the first candidate.
            // With times 0, 10, 20, 30 and the line at 14, the bound is 2 and the start 1.
            start = j > 0 ? j - 1 : 0;
        }
        for (std::size_t i = start; i + 1 < n; ++i) {
            const std::size_t j = i + 1;
            if (!(s0.x(j) >= min && s0.x(j) >= v))
                continue;
            const double xi = s0.x(i), xj = s0.x(j);
            // The nearer neighbour wins and a tie goes to the left one: between 10 and 20, a line
            // at 14 moves to 10 and one at 17 to 20. The right point is taken only if it lies
            // below the axis maximum, and a left point before the minimum gives way to it.
            if (xj - v < v - xi)
                moveTo(xj < max ? j : i);
            else if (xi < min)
                moveTo(xj < max ? j : i);
            else
                moveTo(i);
            break;
        }
    }
    // Any other line is only snapped; the legend's numbers belong to the current values line.
    if (line != currentValuesLine)
        return;
    computeLegendNameWidth();
    if (!found)
        return;
    for (ScopeSeries* s : chartSeries) {
        // legendText shows no value for titles ending in " F" either. Series too short for the
        // index are passed over.
        if (s->title().endsWith(QStringLiteral(" F")) || *found >= s->points().size())
            continue;
        currentValueNumbers[s->tag] = s->points().y(*found);
    }
    requestReplot();
}

void TframeScope::registerStateDescriptionCallbacks(StateQueryCallback query, StateTextCallback germanText,
                                                    StateTextCallback otherText)
{
    // seriesMouseEnter needs all three, so leaving one empty turns the state hint off.
    stateQuery_ = std::move(query);
    stateTextGerman_ = std::move(germanText);
    stateTextOther_ = std::move(otherText);
}

void TframeScope::registerBitfieldDescriptionCallback(BitfieldDescriptionCallback describe)
{
    // Descriptions already in the shared cache stay there, so a new callback is asked only about
    // titles not yet looked up.
    bitfieldDescription_ = std::move(describe);
}

void TframeScope::setCaldimorex()
{
    caldimorexFlag = true;
    // This reaches only an options frame that is already attached, so the frames must be paired
    // first.
    hideOptionControlsForProduct();
}
