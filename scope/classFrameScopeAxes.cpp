// Arrangement of the vertical axes, their label increments and the bit-field axis fit.
#include "classFrameScope.h"

#include <algorithm>

// Rebuilds the visible axis arrangement from the series that are active now. It first collects
// which axes are in use, then sets position, grid and title for each, and finally refits ranges
// unless the chart is zoomed. Unused axes are hidden rather than left as they were.
void TframeScope::updateAxes()
{
    bool hasY1 = false, hasY2 = false, hasY3 = false, hasBits = false, usesTop = false;
    for (const ScopeSeries* s : chartSeries) {
        if (!s->active())
            continue;
        switch (s->vertAxis) {
        case ScopeAxisId::Left:
            hasY1 = true;
            break;
        case ScopeAxisId::Right:
            hasY2 = true;
            break;
        case ScopeAxisId::Custom0:
            hasY3 = true;
            break;
        case ScopeAxisId::Custom1:
            hasBits = true;
            break;
        default:
            break;
        }
        // In split mode applySplitAxes moves Y2 series to Custom2, which the switch does not
        // handle, so the current Y2 axis is compared by id here.
        if (y2Axis_ && s->vertAxis == y2Axis_->id())
            hasY2 = true;
        if (s->horizAxis == ScopeAxisId::Top)
            usesTop = true;
        if (hasY1 && hasY2 && hasY3 && hasBits && usesTop)
            break;
    }
    const bool split = optionChecked(OptionBox::SplitAxes);

    ScopeAxis* left = leftAxis();
    if (hasY1) {
        // When split, the left axis ends at 49 and its partner starts at 51, which leaves a small
        // gap. Without a partner it keeps the full 100.
        left->setEndPosition(split && (hasY2 || hasY3) ? 49 : 100);
        left->setTitle(optionText(OptionEdit::TempAxisLabel));
        left->setGridVisible(true);
        left->setVisible(true);
    } else {
        left->setVisible(false);
        left->setGridVisible(false);
        left->setTitle(QString());
    }

    ScopeAxis* y2 = y2Axis_ ? y2Axis_ : rightAxis();
    if (hasY2) {
        if (split) {
            y2->setGridVisible(true);
            y2->setTitleDistance(0);
        } else {
            // Overlaid axes share one plot area, so Y2 draws its grid only if the left axis does
            // not.
            y2->setGridVisible(!hasY1);
            y2->setTitleDistance(hasY3 ? 60 : 0);
        }
        y2->setStartPosition(split && hasY1 ? 51 : 0);
        y2->setTitle(optionText(OptionEdit::PowerAxisLabel));
        y2->setVisible(true);
    } else {
        y2->setVisible(false);
        y2->setGridVisible(false);
        y2->setTitle(QString());
    }

    ScopeAxis* y3 = customAxis(0);
    if (hasY3) {
        if (split) {
            y3->setStartPosition(hasY1 ? 51 : 0);
            y3->setGridVisible(!hasY2);
            y3->setPositionPercent(0);
        } else {
            // The start position is not set in this branch; applySplitAxes puts it back to 0 when
            // the split ends.
            y3->setGridVisible(!hasY1 && !hasY2);
            y3->setPositionPercent(hasY2 ? -65 : 0);
        }
        y3->setVisible(true);
    } else {
        y3->setVisible(false);
        y3->setGridVisible(false);
        y3->setPositionPercent(0);
    }

    ScopeAxis* bits = customAxis(1);
    if (hasBits) {
        bits->setGridVisible(!hasY1 && !hasY2 && !hasY3);
        bits->setVisible(true);
    } else if (bits->visible()) {
        bits->setVisible(false);
    }

    bottomAxis()->setVisible(hasY1 || hasY2 || hasY3 || hasBits);
    topAxis()->setVisible(usesTop);
    relayoutAxisRects();

    // A zoomed range must survive this call. The fits come after the visibility changes because
    // fitBitfieldAxis returns at once for a hidden axis.
    if (!zoomed) {
        if (left->visible())
            alignSeriesLeft();
        if (y2->visible())
            alignSeriesRight();
        if (bits->visible())
            fitBitfieldAxis();
    }
    requestReplot();
}

namespace {
void setIncrementManual(ScopeAxis* a, double step)
{
    a->setIncrement(step);
    a->setAutomatic(false);
    a->setAutomaticMinimum(false);
    a->setAutomaticMaximum(false);
    a->setMinorTickCount(0);
}

// Returns the smallest power of ten, from 0.1 upward, whose tenfold is at least a tenth of the
// range. A range of 500 gives e = 50 and goes 0.1, 1, 10. The 1e300 bound ends the loop even for
// an infinite range.
double decadeIncrement(const ScopeAxis* a)
{
    const double e = (a->maximum() - a->minimum()) / 10.0;
    double step = 0.1;
    while (e > 10.0 * step && step < 1e300)
        step *= 10.0;
    return step;
}
} // namespace

// Picks from a fixed ladder by a tenth of the range: a range of 40 gives 4 and a step of 5, a
// range of 20 gives 2 and a step of 1. Above 75 the step stays at 10.
void TframeScope::setLeftAxisIncrement()
{
    ScopeAxis* a = leftAxis();
    const double e = (a->maximum() - a->minimum()) / 10.0;
    double step;
    if (e > 7.5)
        step = 10;
    else if (e > 2.5)
        step = 5;
    else if (e > 0.75)
        step = 1;
    else if (e > 0.35)
        step = 0.5;
    else if (e > 0.15)
        step = 0.1;
    else if (e > 0.075)
        step = 0.05;
    else if (e > 0.03)
        step = 0.01;
    else if (e > 0.005)
        step = 0.005;
    else
        step = 0.001;
    setIncrementManual(a, step);
}

void TframeScope::setRightAxisIncrement()
{
    ScopeAxis* a = y2Axis_ ? y2Axis_ : rightAxis();
    setIncrementManual(a, decadeIncrement(a));
    // The third axis is updated along with Y2, so callers need only this method for both.
    setThirdAxisIncrement();
}

void TframeScope::setThirdAxisIncrement()
{
    ScopeAxis* a = customAxis(0);
    setIncrementManual(a, decadeIncrement(a));
}

void TframeScope::setBitfieldAxisIncrement()
{
    ScopeAxis* a = customAxis(1);
    const double e = (a->maximum() - a->minimum()) / 10.0;
    // The step stays at 1 while a tenth of the range is below 10; a range of 250 gives 25 and so a
    // step of 10.
    double step = 1;
    if (e > 1000.5)
        step = 1000;
    else if (e >= 100 && e < 1000)
        step = 100;
    else if (e >= 10 && e < 100)
        step = 10;
    setIncrementManual(a, step);
}

void TframeScope::fitBitfieldAxis()
{
    ScopeAxis* a = customAxis(1);
    if (!visualMode || !a->visible())
        return;
    const std::vector<ScopeSeries*> list = activeSeriesOn(ScopeAxisId::Custom1);
    double lo = 0.0, hi = 0.0;
    if (zoomed || timeWindowActive) {
        if (chartSeries.empty())
            return;
        extremesInTimeRange(list, bottomAxis()->minimum(), bottomAxis()->maximum(), lo, hi);
    } else {
        ExtremesMerge all;
        for (const ScopeSeries* s : list) {
            if (s->points().hasValues())
                all.add(s->points().minY(), s->points().maxY());
        }
        // With series present but no values found, the fit goes on with the initial limits of
        // ExtremesMerge.
        if (!all.found && chartSeries.empty())
            return;
        lo = all.lo;
        hi = all.hi;
    }
    double margin = roundHalfEven((hi - lo) * 0.05);
    // A flat or narrow range rounds its margin to zero. Adding 0.6 is enough to push the rounded
    // limits outward, so 0 and 1 become -1 and 2.
    if (margin == 0.0)
        margin = 0.6;
    const double newMax = roundHalfEven(hi + margin);
    const double newMin = roundHalfEven(lo - margin);
    if (newMax - newMin > 0.005)
        a->setMinMax(newMin, newMax);
    setBitfieldAxisIncrement();
}

// Switches Y2 between the right axis and Custom2. The series ids and y2Axis_ must change together,
// since updateAxes finds Y2 series through both.
void TframeScope::applySplitAxes(bool split)
{
    if (split) {
        for (ScopeSeries* s : chartSeries)
            if (s->vertAxis == ScopeAxisId::Right)
                s->vertAxis = ScopeAxisId::Custom2;
        leftAxis()->setEndPosition(49);
        // The old axis has to be hidden before the pointer moves on, because updateAxes only
        // reaches the axis that y2Axis_ names.
        if (y2Axis_)
            y2Axis_->setVisible(false);
        y2Axis_ = customAxis(2);
        y2Axis_->setVisible(true);
        customAxis(0)->setStartPosition(51);
    } else {
        for (ScopeSeries* s : chartSeries)
            if (s->vertAxis == ScopeAxisId::Custom2)
                s->vertAxis = ScopeAxisId::Right;
        customAxis(0)->setStartPosition(0);
        if (y2Axis_)
            y2Axis_->setVisible(false);
        y2Axis_ = rightAxis();
        y2Axis_->setVisible(true);
        leftAxis()->setEndPosition(100);
    }
    for (ScopeSeries* s : chartSeries)
        placeSeries(s);
    // updateAxes reads the split state from the SplitAxes option, not from the parameter, so the
    // two must agree when this is called.
    updateAxes();
    totalFocus();
}
