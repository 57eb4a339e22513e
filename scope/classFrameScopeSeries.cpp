// Series set-up, live data, the time window and the value-axis fits.
#include "classFrameScope.h"

#include "FormatSettings.h"
#include "Prompts.h"

#include <algorithm>
#include <cmath>

// Sets the chart up for recording or viewing, feeds it live rows and fits its axes to the data.
// setupDataRecord or setupDataVisual picks the mode, setupSeries adds the curves, and each live
// row then goes through appendLivePoints and, once accepted, on to liveRowsTaken. While recording,
// that step also refreshes the current values and calls autoScaleAxes, which sets the time axis
// before the value axes because their fits may read its range. Times are counted in days, so 1.0 /
// 86400.0 is one second.
void TframeScope::setupLanguage(int language)
{
    // The parameter hides the member of the same name, so this-> is needed to reach the text
    // table.
    this->language->setLanguage(language);
    setLegendTitle(this->language->getText(4));
    setOptionsLanguage(language);
}

void TframeScope::setupDataRecord()
{
    recordMode = true;
    cleanChart();
    // 1/48 of a day is a window of 30 minutes; setTimeWindow can replace it later.
    timeWindow_ = 1.0 / 48.0;
    bottomAxis()->setIncrement(1.0 / 86400.0);
    setLeftAxisIncrement();
    setRightAxisIncrement();
    updateOptions();
    title.lines = QStringList{language->getText(36) + QString::number(frameNumber_)};
    refreshTitles();
    statBar->setPanelWidth(0, 100);
    computeLegendNameWidth();
    optionsRecordLayout();
}

void TframeScope::setupDataVisual()
{
    visualMode = true;
    cleanChart();
    savedAutoScale_ = {false, false, false};
    title.lines = QStringList{language->getText(37) + QString::number(frameNumber_)};
    refreshTitles();
    showDates = true;
    statBar->setPanelWidth(0, 160);
    optionsVisualLayout();
}

// Adds one chart series per list entry. Hidden and bit-field entries count as well:
// appendLivePoints hands out values by position, so a live row must carry a value for them too. A
// null list changes nothing.
void TframeScope::setupSeries(std::vector<series>* list)
{
    if (!list)
        return;
    quint32 bitfieldColour = 0;
    for (const series& e : *list) {
        ScopeSeries* s = addSeries();
        if (slideMode) {
            // totalFocus recognises slide-mode curves by this " F" ending, so the suffix must stay
            // the same in both places.
            s->setTitle(e.title + QStringLiteral(" F"));
            s->horizAxis = ScopeAxisId::Top;
            s->setPenWidth(3);
        } else {
            s->setTitle(e.title);
        }
        s->tag = e.tag;
        if (e.bitfield) {
            // Bit-field series ignore the colour in their entry and get 0, 20000, 40000 and so on,
            // in list order.
            s->setColour(bitfieldColour);
            bitfieldColour += 20000;
            s->vertAxis = ScopeAxisId::Custom1;
            s->showInLegend = false;
        } else {
            s->setColour(e.colour);
            if (e.axis == 3) {
                s->vertAxis = ScopeAxisId::Custom0;
                statBar->setPanelWidth(3, 90);
                statBar->setPanelWidth(5, 30);
            } else {
                // 1 is the right axis; 0 and every value the chart cannot place draw on the left axis.
                s->vertAxis = e.axis == 1 ? ScopeAxisId::Right : ScopeAxisId::Left;
            }
            // A hidden series is still added and still receives points; it is only kept out of the
            // legend and the editor.
            if (e.hidden) {
                s->showInLegend = false;
                s->showInEditor = false;
            } else {
                s->inGroup0 = hasSeriesGroup;
            }
        }
        s->setActive(e.active);
        placeSeries(s);
    }
    refreshLegend();
    computeLegendNameWidth();
    updateAxes();
}

void TframeScope::seriesMouseLeave(ScopeSeries*)
{
    mouseOverSeries = false;
}

// Counts characters, not pixels: the longest title plus one, and at least 2. A longest title of 11
// characters gives 12.
void TframeScope::computeLegendNameWidth()
{
    int width = 2;
    for (const ScopeSeries* s : chartSeries)
        width = std::max(width, int(s->title().size()) + 1);
    legendNameWidth_ = width;
}

void TframeScope::updateChart(datarecord* row)
{
    if (row && appendLivePoints(row->time, row->values))
        liveRowsTaken(row->values);
}

// Appends the same values at each of the given times, but refreshes the display only once for the
// whole batch. A null times pointer ends the loop before its first pass.
void TframeScope::updateChartRows(const double* times, std::size_t count, const std::vector<double>& values)
{
    bool taken = false;
    // The append call stands left of the || so that it runs for each row; the other way round, the
    // first accepted row would keep all later ones from being stored.
    for (std::size_t k = 0; times && k < count; ++k)
        taken = appendLivePoints(times[k], values) || taken;
    if (taken)
        liveRowsTaken(values);
}

// Series below firstLiveSeries_ keep their points. With 5 of those and 3 live series, values[0]
// goes to series 5 and values[2] to series 7. Extra values at the end are ignored.
bool TframeScope::appendLivePoints(double time, const std::vector<double>& values)
{
    // Outside slide mode every series is live, so an offset left over from slide mode must not
    // shift the values.
    if (!slideMode)
        firstLiveSeries_ = 0;
    const int first = std::max(0, firstLiveSeries_);
    // A row without a value for every live series is refused whole, so the series stay in step.
    if (first < seriesCount() && values.size() < std::size_t(seriesCount() - first))
        return false;
    if (first < seriesCount()) {
        // The row's time goes once into the column; series in step with it share it. After a clear,
        // a load or a series added, the column starts again where the first live series stands.
        const std::size_t at = chartSeries[size_t(first)]->points().size();
        if (liveTimes.size() != at)
            liveTimes.restartAt(at);
        liveTimes.append(time);
    }
    for (int i = first; i < seriesCount(); ++i)
        chartSeries[size_t(i)]->points().append(liveTimes, values[size_t(i - first)]);
    // Also reached when there is no live series at all: the row then counts as taken although
    // nothing was stored.
    return true;
}

// Expects a row that appendLivePoints has accepted, since lastValues is indexed here without a
// further size check.
void TframeScope::liveRowsTaken(const std::vector<double>& lastValues)
{
    const int first = std::max(0, firstLiveSeries_);
    // Current values are kept only while recording; otherwise the table is emptied and the axes
    // stay as they are.
    if (!recordMode) {
        currentValueNumbers.clear();
        requestReplot();
        return;
    }
    for (int i = first; i < seriesCount(); ++i) {
        const ScopeSeries* s = chartSeries[size_t(i)];
        const double v = lastValues[size_t(i - first)];
        // A value not read (a gap) is shown as not read, never as the last one read.
        if (std::isnan(v))
            currentValueNumbers.erase(s->tag);
        else
            currentValueNumbers[s->tag] = v;
    }
    // The table holds the last row's values alone. The same series come every row, so their entries
    // were written over rather than made anew; those of tags no live series has go.
    for (auto it = currentValueNumbers.begin(); it != currentValueNumbers.end();) {
        const int tag = it->first;
        // The start is capped at the series count, because firstLiveSeries_ may be larger once
        // series are gone and an iterator past the end would be invalid.
        const bool live = std::any_of(chartSeries.begin() + std::min<std::ptrdiff_t>(first, seriesCount()), chartSeries.end(),
                                      [tag](const ScopeSeries* s) { return s->tag == tag; });
        it = live ? std::next(it) : currentValueNumbers.erase(it);
    }
    autoScaleAxes();
    requestReplot();
}

// Tags whose last value was a gap have no entry here, so a caller must treat a missing tag as not
// read.
std::map<int, QString> TframeScope::currentValueTexts() const
{
    std::map<int, QString> out;
    for (const auto& [tag, v] : currentValueNumbers)
        out[tag] = platform::floatToStr(v);
    return out;
}

void TframeScope::autoScaleAxes()
{
    // A zoom gives way as soon as one of the three automatic scales is on; otherwise the next live
    // row would work against the zoomed range.
    if (zoomed && (optionChecked(OptionBox::AutomaticScale) || optionChecked(OptionBox::AutomaticScaleY) ||
                   optionChecked(OptionBox::AutomaticScaleY2)))
        clearZoomHistory();
    if (chartSeries.empty())
        return;
    const bool timeAuto = optionEnabledChecked(OptionBox::AutomaticScale);
    timeWindowActive = optionEnabledChecked(OptionBox::TimeWindow);

    // The chart's own time span: over every series on the time axis.
    ExtremesMerge times;
    for (const ScopeSeries* s : chartSeries) {
        if (s->horizAxis == ScopeAxisId::Bottom && !s->points().empty())
            times.add(s->points().minX(), s->points().maxX());
    }
    const double span = times.hi - times.lo;
    const SeriesData& first = chartSeries.front()->points();
    // The window applies only once the data fills it. With a 30-minute window, data from 10:00 to
    // 10:20 is shown whole, while data from 10:00 to 11:00 shows 10:30 to 11:00. The span covers
    // all series on the bottom axis, but the shown end comes from the first series.
    if (span >= timeWindow_ && timeAuto && timeWindowActive && !first.empty())
        bottomAxis()->setMinMax(first.lastX() - timeWindow_, first.lastX());
    else if (timeAuto && !first.empty())
        bottomAxis()->setMinMax(first.firstX(), first.lastX());

    if (optionChecked(OptionBox::AutomaticScaleY))
        alignSeriesLeft();
    if (optionChecked(OptionBox::AutomaticScaleY2))
        alignSeriesRight();
}

// Extremes of the series on one axis: inside the shown time range while zoomed or windowed, else over
// all their points (the chart's own extremes, which count only active series).
static void axisExtremes(const TframeScope& f, const std::vector<ScopeSeries*>& list, bool ranged, double& lo,
                         double& hi)
{
    lo = hi = 0.0;
    if (ranged) {
        if (f.seriesCount() > 0)
            TframeScope::extremesInTimeRange(list, f.bottomAxis()->minimum(), f.bottomAxis()->maximum(), lo, hi);
        return;
    }
    ExtremesMerge all;
    for (const ScopeSeries* s : list) {
        if (s->points().hasValues())
            all.add(s->points().minY(), s->points().maxY());
    }
    lo = all.lo;
    hi = all.hi;
}

// Fits the left axis with a margin of 5 % of the value range, rounded to tenths: 0 to 10 becomes
// -0.5 to 10.5. A flat or very narrow curve would get no margin, so 0.1 is used instead.
void TframeScope::alignSeriesLeft()
{
    ScopeAxis* a = leftAxis();
    if (!a->visible())
        return;
    double lo, hi;
    axisExtremes(*this, activeSeriesOn(ScopeAxisId::Left), zoomed || timeWindowActive, lo, hi);
    double margin = roundTenthHalfEven((hi - lo) * 0.05);
    if (margin == 0.0)
        margin = 0.1;
    // With a NaN extreme this comparison is false, and the axis keeps its former range.
    if ((hi + margin) - (lo - margin) > 0.005)
        a->setMinMax(lo - margin, hi + margin);
    setLeftAxisIncrement();
}

// Like the left fit, but in whole numbers. Values from 3 to 47 give a margin of 2.2, rounded to 2,
// and an axis from 1 to 49. When the margin rounds to 0, zeroMargin steps in: a flat curve at 5
// with 0.6 gives 4.4 to 5.6, rounded to 4 to 6.
void TframeScope::applyAlignedRange(ScopeAxis* a, const std::vector<ScopeSeries*>& list, double zeroMargin)
{
    double lo, hi;
    axisExtremes(*this, list, zoomed || timeWindowActive, lo, hi);
    double margin = roundHalfEven((hi - lo) * 0.05);
    if (margin == 0.0)
        margin = zeroMargin;
    const double newMax = roundHalfEven(hi + margin);
    const double newMin = roundHalfEven(lo - margin);
    if (newMax - newMin > 0.005)
        a->setMinMax(newMin, newMax);
}

void TframeScope::alignSeriesRight()
{
    if (y2Axis_ && y2Axis_->visible()) {
        // Only series on the right axis count while windowed; series moved to the split axis do not.
        const bool ranged = zoomed || timeWindowActive;
        applyAlignedRange(y2Axis_, activeSeriesOn(ranged ? ScopeAxisId::Right : y2Axis_->id()), 0.6);
        setRightAxisIncrement();
    }
    // Runs even when the right axis is missing or hidden, as the third axis has its own visibility
    // check.
    fitThirdAxis();
}

void TframeScope::fitThirdAxis()
{
    ScopeAxis* a = customAxis(0);
    if (!a->visible())
        return;
    applyAlignedRange(a, activeSeriesOn(ScopeAxisId::Custom0), 0.6);
    setThirdAxisIncrement();
}

// Drops the zoom and shows the whole recording, then refits all value axes to it.
void TframeScope::totalFocus()
{
    clearZoomHistory();
    if (chartSeries.empty())
        return;
    const SeriesData& s0 = chartSeries.front()->points();
    if (!s0.empty()) {
        // With the top axis shown, both time axes get the same span, so that curves can be
        // compared at one scale. If series 0 runs from 10:00 to 10:20 and the slide-mode curve
        // from 14:00 to 14:30, the bottom axis shows 10:00 to 10:30. Only the first active " F"
        // series is measured.
        if (topAxis()->visible()) {
            ScopeSeries* f = nullptr;
            for (ScopeSeries* s : chartSeries)
                if (s->active() && s->title().endsWith(QStringLiteral(" F"))) {
                    f = s;
                    break;
                }
            if (f && !f->points().empty()) {
                const SeriesData& fp = f->points();
                const double span0 = s0.lastX() - s0.firstX();
                const double spanF = fp.lastX() - fp.firstX();
                if (span0 < spanF) {
                    topAxis()->setMinMax(fp.firstX(), fp.lastX());
                    bottomAxis()->setMinMax(s0.firstX(), s0.firstX() + spanF);
                } else {
                    topAxis()->setMinMax(fp.firstX(), fp.firstX() + span0);
                    bottomAxis()->setMinMax(s0.firstX(), s0.lastX());
                }
            }
        } else {
            bottomAxis()->setMinMax(s0.firstX(), s0.lastX());
        }
    }
    alignSeriesLeft();
    alignSeriesRight();
    fitBitfieldAxis();
    updateOptions();
}

// Activates the first count series and switches off the rest; zero or a negative count switches
// off all of them.
void TframeScope::activateSeries(int count)
{
    for (int i = 0; i < seriesCount(); ++i)
        chartSeries[size_t(i)]->setActive(count > 0 && i < count);
    updateAxes();
    requestReplot();
}

void TframeScope::showAllSeries(bool active)
{
    // Series kept out of the legend, such as bit-field and hidden ones, keep their state.
    for (ScopeSeries* s : chartSeries)
        if (s->showInLegend)
            s->setActive(active);
    updateAxes();
    requestReplot();
}

int TframeScope::getSeriesCount()
{
    return seriesCount();
}

void TframeScope::setExportAufNr(int number)
{
    exportOrderNumber_ = number;
}

// Measures series 0 alone, from its smallest to its largest time, and returns 0 when there is
// nothing to measure.
int TframeScope::getSecondsBetween()
{
    if (chartSeries.empty())
        return 0;
    const SeriesData& s0 = chartSeries.front()->points();
    if (s0.empty())
        return 0;
    const double seconds = (s0.maxX() - s0.minX()) * 86400.0;
    // A hair below a whole second after the day-fraction arithmetic still counts as that second.
    return int(std::trunc(seconds + 1e-6));
}

void TframeScope::setControlDescriptions(const std::map<QString, QString>* descriptions)
{
    if (descriptions)
        controlDescriptions() = *descriptions;
}

// Merges into the existing table: tags not in the map keep their text. Only the half for the
// current language is stored, so the language has to be set beforehand.
void TframeScope::setSignalDescriptions(const std::map<int, QString>* descriptions)
{
    if (!descriptions)
        return;
    const QString sep = QStringLiteral(" / ");
    for (const auto& [tag, text] : *descriptions) {
        // The text is split at the first separator. From "A / B", language 0 takes "B" and every
        // other language "A"; a text without a separator is used whole.
        const qsizetype at = text.indexOf(sep);
        if (at < 0)
            signalDescriptions_[tag] = text;
        else if (language->language() == 0)
            signalDescriptions_[tag] = text.mid(at + sep.size());
        else
            signalDescriptions_[tag] = text.left(at);
    }
}

// Replaces the whole unit table, unlike setSignalDescriptions, which merges.
void TframeScope::setUnits(const std::map<int, QString>* units)
{
    if (!units)
        return;
    unitTexts_ = *units;
    statBar->setPanelWidth(6, 70);
}

void TframeScope::setElementTitle(QString text)
{
    if (text.isEmpty())
        return;
    // The old title must move down before it is overwritten. createFileName relies on this order:
    // it reads the subtitle as its source and appends the title.
    subTitle.lines = title.lines;
    title.lines = QStringList{text};
    refreshTitles();
}

void TframeScope::setHintOnTop(bool onTop)
{
    hintOnTop = onTop;
}

// Accepts 10 to 720 minutes, both ends included; other values bring up a warning and leave the
// window unchanged.
void TframeScope::setTimeWindow(int minutes)
{
    if (minutes < 10 || minutes > 720) {
        platform::prompter().message(this, language->getText(48), language->getText(23),
                                     platform::MessageIcon::Warning);
        return;
    }
    // 60 minutes become 60 / 1440, or 1/24 of a day. Without automatic time scaling a valid value
    // is dropped silently.
    if (optionChecked(OptionBox::AutomaticScale))
        timeWindow_ = minutes / 1440.0;
}

// Flips the option rather than clearing it, so a second call switches the time window on again.
void TframeScope::deactivateTimeWindow()
{
    setOptionChecked(OptionBox::TimeWindow, !optionChecked(OptionBox::TimeWindow));
}

// The cast is unchecked: a scope that is not null must really be a TframeScope.
void updateChartRows(ScopeInterface* scope, const double* times, std::size_t count, const std::vector<double>& values)
{
    if (scope)
        static_cast<TframeScope*>(scope)->updateChartRows(times, count, values);
}
