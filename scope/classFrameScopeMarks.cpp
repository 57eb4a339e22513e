// Marks: vertical lines at times (error marks, segment marks, a third list) and horizontal lines at
// levels of the Y1 axis, with their texts for the pointer read-out.
#include "classFrameScope.h"

#include "Colors.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "ScopeTools.h"

#include <algorithm>
#include <cmath>

namespace {

// Red sits in the lowest byte and green in the next: 255 is red, 65280 is green, and their sum
// 65535 is yellow.
constexpr platform::TColor kWhite = 16777215;
constexpr platform::TColor kRed = 255;
constexpr platform::TColor kYellow = 65535;
constexpr platform::TColor kBlue = 15570276;
constexpr platform::TColor kGreen = 65280;

// Green is also how resetHighlightMark recognises a highlighted line, so no list may use it as its
// normal colour.
QColor highlightColour()
{
    return platform::toQColor(kGreen);
}

// The library's date and time text to the second.
QString secondText(double t)
{
    const platform::FormatSettings& fs = platform::formatSettings();
    return platform::formatDateTime(fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat, t);
}

// Whole seconds between two date-times, as the class library counts them (truncated).
qint64 wholeSecondsBetween(double a, double b)
{
    // Days become milliseconds, rounded first so that floating-point noise cannot lose a second,
    // then cut to seconds: 2999.9999 ms counts as 3 seconds, and so does 3999 ms.
    return qint64(std::llround(std::fabs(a - b) * 86400000.0) / 1000);
}

} // namespace

void TColorLineTool::setDrawBehind(bool behind)
{
    // Layer "grid" lies under the graphs, "axes" above them. The lower half of a time line follows
    // at the next setActive.
    item_->setLayer(behind ? QStringLiteral("grid") : QStringLiteral("axes"));
}

bool TColorLineTool::drawBehind() const
{
    return item_->layer() && item_->layer()->name() == QLatin1String("grid");
}

bool TframeScope::compareMarkTimes(const std::pair<double, QString>& a, const std::pair<double, QString>& b)
{
    return a.first < b.first;
}

// The line starts hidden and cannot be dragged. setDrawBehind comes before setActive because
// setActive passes the layer on to the lower half. A colour type outside 0 to 3 keeps the tool's
// initial colour.
TColorLineTool* TframeScope::createLineTool(bool vertical, int colourType)
{
    TColorLineTool* t = makeLineTool(vertical ? bottomAxis() : leftAxis());
    t->allowDrag = false;
    t->setDrawBehind(true);
    t->setActive(false);
    switch (colourType) {
    case 0: t->setColour(platform::toQColor(kWhite)); break;
    case 1: t->setColour(platform::toQColor(kRed)); break;
    case 2: t->setColour(platform::toQColor(kYellow)); break;
    case 3: t->setColour(platform::toQColor(kBlue)); break;
    default: break;
    }
    t->setPenWidth(2);
    return t;
}

void TframeScope::createHintTool()
{
    // One annotation serves all marks, so the many callers can ask for it freely; after
    // freeChartTools the next call makes a new one.
    if (readoutAnnotation)
        return;
    readoutAnnotation = new TAnnotationTool(chartData);
    readoutAnnotation->autoSize = true;
    QFont f(QStringLiteral("Consolas"));
    // Lets the font system pick another fixed-width face where Consolas is not installed.
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(8);
    readoutAnnotation->setFont(f);
    readoutAnnotation->setActive(false);
}

// Stores one mark and makes its line at once, still hidden. Only types 1 and 2 are accepted; an
// empty text or another type adds neither mark nor line.
void TframeScope::createVerticalMark(QString text, unsigned int type, bool useTime, double time)
{
    if (text.isEmpty())
        return;
    createHintTool();
    if (!useTime) {
        // The time of the newest sample; without one there is nothing to mark.
        const ScopeSeries* third = seriesAt(2);
        if (!third || third->count() == 0)
            return;
        time = third->points().lastX();
    }
    std::vector<std::pair<double, QString>>* marks = nullptr;
    std::vector<TColorLineTool*>* lines = nullptr;
    if (type == 2) {
        marks = &segmentMarks_;
        lines = &segmentMarkLines_;
    } else if (type == 1) {
        marks = &errorMarks_;
        lines = &errorMarkLines_;
    } else {
        return;
    }
    // Mark and line are kept apart: freeChartTools drops the line, and createMarkTools can make it
    // again from the stored mark.
    marks->emplace_back(time, text);
    TColorLineTool* t = createLineTool(true, int(type));
    t->text = text;
    t->setValue(time);
    lines->push_back(t);
}

// Makes the lines of one list from its stored marks, all hidden until showVerticalLines. Types 0
// and 2 share the segment list but differ in line colour, white and yellow.
void TframeScope::createMarkTools(int type)
{
    createHintTool();
    // The range the time axis has at this moment decides which marks get a line; marks exactly on
    // either end are included.
    const double lo = bottomAxis()->minimum();
    const double hi = bottomAxis()->maximum();
    std::vector<std::pair<double, QString>>* marks = nullptr;
    std::vector<TColorLineTool*>* lines = nullptr;
    switch (type) {
    case 0:
    case 2:
        marks = &segmentMarks_;
        lines = &segmentMarkLines_;
        break;
    case 3:
        marks = &type3Marks_;
        lines = &type3MarkLines_;
        break;
    case 1:
        marks = &errorMarks_;
        lines = &errorMarkLines_;
        break;
    default:
        return;
    }
    // A list that already holds a line is left alone, which prevents doubles. To build lines for
    // another axis range, the old ones must go first.
    if (!lines->empty())
        return;
    for (const auto& [time, text] : *marks) {
        if (time < lo || time > hi)
            continue;
        TColorLineTool* t = createLineTool(true, type);
        t->text = text;
        t->setValue(time);
        lines->push_back(t);
    }
}

// Lines of one layer are drawn in the order they were added, so where marks coincide, error lines
// made here lie over segment lines, and those over type 3.
void TframeScope::createVerticalMarks()
{
    createMarkTools(3);
    createMarkTools(0);
    createMarkTools(1);
}

// Replaces the stored marks of one list and makes no lines; createMarkTools does that. Missing,
// empty or unequal lists leave the old marks as they were.
void TframeScope::setupVerticalMarks(std::vector<double>* times, std::vector<QString>* texts, linetooltype type)
{
    if (!times || !texts || times->empty() || texts->empty() || times->size() != texts->size())
        return;
    std::vector<std::pair<double, QString>>* marks = nullptr;
    switch (int(type)) {
    case 0:
    case 2: marks = &segmentMarks_; break;
    case 3: marks = &type3Marks_; break;
    case 1: marks = &errorMarks_; break;
    default: return;
    }
    marks->clear();
    for (size_t i = 0; i < times->size(); ++i)
        marks->emplace_back((*times)[i], (*texts)[i]);
    // Lines are later made in this order, and highlightMark compares neighbours in the list, so
    // marks of the same second must stand together.
    std::sort(marks->begin(), marks->end(), compareMarkTimes);
}

void TframeScope::setupHorizontalMarks(std::vector<double>* values, std::vector<QString>* texts)
{
    // Unusable input keeps the stored levels, and the call below still makes lines from them if
    // there are none.
    if (values && texts && !values->empty() && !texts->empty() && values->size() == texts->size()) {
        horizontalMarks_.clear();
        for (size_t i = 0; i < values->size(); ++i)
            horizontalMarks_.emplace_back((*values)[i], (*texts)[i]);
    }
    createHorizontalMarkTools();
}

void TframeScope::createHorizontalMarkTools()
{
    createHintTool();
    if (!horizontalMarkLines_.empty())
        return;
    for (const auto& [value, text] : horizontalMarks_) {
        TColorLineTool* t = createLineTool(false, 0);
        t->text = text;
        // Levels are stored as ten times the axis value: 500 puts the line at 50.0 on the Y1 axis.
        t->setValue(value / 10.0);
        horizontalMarkLines_.push_back(t);
    }
}

// Switches the lines of one type on or off, but only once the first series has a point, since its
// first and last times give the span.
void TframeScope::showVerticalLines(linetooltype type, bool show)
{
    const ScopeSeries* first = seriesAt(0);
    if (!first || first->count() == 0)
        return;
    const double from = first->points().firstX();
    const double to = first->points().lastX();
    std::vector<TColorLineTool*>* lines = nullptr;
    bool* shownFlag = nullptr;
    bool everyLineInRecordMode = true;
    switch (int(type)) {
    case 0:
    case 2:
        lines = &segmentMarkLines_;
        shownFlag = &markLinesShown[0];
        break;
    case 1:
        lines = &errorMarkLines_;
        shownFlag = &markLinesShown[2];
        break;
    case 3:
        lines = &type3MarkLines_;
        shownFlag = &markLinesShown[1];
        everyLineInRecordMode = false;
        break;
    default:
        return;
    }
    for (TColorLineTool* t : *lines) {
        const bool inSpan = t->value() >= from && t->value() <= to;
        // In visual mode only lines within the span are switched, both ends included. In record
        // mode the span does not matter, but type 3 lines are left out. A line that fails both
        // tests keeps its state, and the shown flag changes only when a line was switched.
        const bool switched = (visualMode && inSpan) || (recordMode && everyLineInRecordMode);
        if (!switched)
            continue;
        t->setActive(show);
        *shownFlag = show;
    }
    requestReplot();
}

void TframeScope::showHorizontalLines(bool show, int type)
{
    if (seriesCount() == 0 || horizontalMarkLines_.empty())
        return;
    for (size_t i = 0; i < horizontalMarkLines_.size(); ++i) {
        TColorLineTool* t = horizontalMarkLines_[i];
        // Marks and lines are matched by position; a line beyond the stored marks is judged by its
        // own text.
        const QString text = i < horizontalMarks_.size() ? horizontalMarks_[i].second : t->text;
        if (!show) {
            t->setActive(false);
        } else if (type == 0) {
            // Type 0 shows every line, type 1 passes over texts with "60Hz" and type 2 those with
            // "50Hz". A line passed over is not hidden: it keeps its state until a call with show
            // false.
            t->setActive(true);
        } else if (type == 1) {
            if (!text.contains(QLatin1String("60Hz")))
                t->setActive(true);
        } else if (type == 2) {
            if (!text.contains(QLatin1String("50Hz")))
                t->setActive(true);
        }
    }
    requestReplot();
}

void TframeScope::highlightMark(double time, linetooltype type)
{
    // Type 2 names the segment list everywhere else; it highlights like type 0.
    std::vector<TColorLineTool*>* lines = nullptr;
    bool nearMatch = false;
    switch (int(type)) {
    case 0:
    case 2:
        lines = &segmentMarkLines_;
        nearMatch = true;
        break;
    case 1: lines = &errorMarkLines_; break;
    case 3: lines = &type3MarkLines_; break;
    default: return;
    }
    // Hidden lines never match. Segment lines may lie up to 3 whole seconds from the time, while
    // the other lists need exactly the same value.
    const auto matches = [&](const TColorLineTool* t) {
        if (!t->active())
            return false;
        return nearMatch ? wholeSecondsBetween(t->value(), time) <= 3 : t->value() == time;
    };
    const QString wanted = secondText(time);
    const size_t n = lines->size();
    // The first match is passed over only while the next line shows the wanted second. For
    // 10:00:05, lines at :03 and :05 give the second one, whereas lines at :03 and :06 give the
    // first.
    for (size_t i = 0; i < n; ++i) {
        if (!matches((*lines)[i]))
            continue;
        // Of several lines within the same second the last one is taken.
        if (i + 1 == n || secondText((*lines)[i + 1]->value()) != wanted) {
            (*lines)[i]->setColour(highlightColour());
            (*lines)[i]->setPenWidth(4);
            // One line is enough per call; an earlier highlight stays green until
            // resetHighlightMark.
            requestReplot();
            return;
        }
    }
}

// Finds the highlighted line by its colour alone and gives it back its list's colour and the width
// 2 that createLineTool sets. It stops at the first one found, so each call undoes one highlight.
void TframeScope::resetHighlightMark()
{
    const std::pair<std::vector<TColorLineTool*>*, platform::TColor> lists[] = {
        {&segmentMarkLines_, kWhite}, {&type3MarkLines_, kBlue}, {&errorMarkLines_, kRed}};
    for (const auto& [lines, colour] : lists) {
        for (TColorLineTool* t : *lines) {
            if (t->colour() == highlightColour()) {
                t->setColour(platform::toQColor(colour));
                t->setPenWidth(2);
                requestReplot();
                return;
            }
        }
    }
}

// Unlike freeChartTools, this forgets the stored marks as well, so their lines cannot be made
// again without new input.
void TframeScope::clearMarks()
{
    for (auto* lines : {&horizontalMarkLines_, &segmentMarkLines_, &type3MarkLines_, &errorMarkLines_}) {
        // deleteLineTool erases from these same lists, so the loop runs over a copy.
        const std::vector<TColorLineTool*> doomed = *lines;
        lines->clear();
        for (TColorLineTool* t : doomed)
            deleteLineTool(t);
    }
    horizontalMarks_.clear();
    segmentMarks_.clear();
    type3Marks_.clear();
    errorMarks_.clear();
    requestReplot();
}
