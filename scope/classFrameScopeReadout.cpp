// What the chart tells about the point under the mouse: status panels, hints and the legend's texts.
#include "classFrameScope.h"

#include "ControlText.h"
#include "DateTime.h"
#include "FloatText.h"
#include "FormatSettings.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {
// Shared by every frame of the library: a bit field's description is asked from the host once per title.
std::map<QString, QString> libraryBitfieldDescriptions;

// Turns the mouse position into status panel texts, a hint box and legend rows. chartDataMouseMove
// looks for a series under the pointer, reports leaving and entering, then handles either the plot
// with its mark lines or, outside it, the legend row. While the pointer is on a series, the hint
// box is left to seriesMouseEnter. showSeriesReadout fills the panels for one series and records
// it in selectedSeries_. Series and mark lines share this one hit tolerance in pixels, so it does
// not change with the zoom.
constexpr double kHitPixels = 4.0;

// Drops fractions of a second, so two times within the same second give equal texts;
// collectMarksNearTime relies on that.
QString secondText(double t)
{
    return platform::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), t);
}

double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    // The share t says where along the segment the nearest point lies. Two equal end points would
    // divide by zero, so t is 0 there and the distance is measured to a.
    double t = len2 > 0 ? ((p - a).x() * ab.x() + (p - a).y() * ab.y()) / len2 : 0.0;
    // Keeps the nearest point on the segment. From (0,0) to (10,0) with the pointer at (13,4), t
    // falls from 1.3 to 1 and the distance is 5, not the 4 to the endless line.
    t = std::clamp(t, 0.0, 1.0);
    const QPointF c = a + t * ab;
    return std::hypot(p.x() - c.x(), p.y() - c.y());
}
} // namespace

// Hands out the map itself, so the caller can add to it. The key is the title alone: series with
// equal titles share one description, across frames too.
std::map<QString, QString>& TframeScope::bitfieldDescriptionCache()
{
    return libraryBitfieldDescriptions;
}

QRectF TframeScope::plotRect() const
{
    QRectF r = rectMain->rect();
    if (splitLayout)
        r = r.united(rectLower->rect());
    return r;
}

// Returns the first hit in the order of chartSeries, so where curves overlap the earlier series
// wins. pointIndex is written only on a hit.
ScopeSeries* TframeScope::seriesUnderPointer(const QPointF& pos, int* pointIndex) const
{
    for (ScopeSeries* s : chartSeries) {
        if (!s->active() || s->points().empty() || !s->keyAxis() || !s->valueAxis())
            continue;
        // Each series is tested only inside its own axis rectangle, which matters when the layout
        // is split into two.
        if (!s->keyAxis()->axisRect()->rect().contains(pos.toPoint()))
            continue;
        const SeriesData& d = s->points();
        QCPAxis* k = s->keyAxis();
        QCPAxis* v = s->valueAxis();
        const double t = k->pixelToCoord(pos.x());
        auto pixel = [&](std::size_t i) { return QPointF(k->coordToPixel(d.x(i)), v->coordToPixel(d.y(i))); };
        // The binary search needs times in order, which holds only within a run, so each run is
        // searched by itself. The step from one run to the next is not tested as a segment.
        for (std::size_t r = 0; r < d.runCount(); ++r) {
            const std::size_t j = d.lowerBound(r, t);
            const std::size_t b = d.runBegin(r), e = d.runEnd(r);
            std::optional<std::size_t> hit;
            if (j > b && j < e) {
                // A NaN at either end is a gap in the curve, and nothing can be hit there.
                // Otherwise the hit is the end nearer in time: at 14 between 10 and 20 that is the
                // point at 10, and a tie also goes to the earlier one.
                if (!std::isnan(d.y(j - 1)) && !std::isnan(d.y(j)) &&
                    distanceToSegment(pos, pixel(j - 1), pixel(j)) <= kHitPixels)
                    hit = (t - d.x(j - 1) <= d.x(j) - t) ? j - 1 : j;
            } else {
                // The pointer lies before the first or after the last point of the run, so there
                // is no segment around it and only that end point is tested. This also covers runs
                // of a single point.
                const std::size_t only = j >= e ? e - 1 : j;
                const QPointF p = pixel(only);
                if (std::hypot(p.x() - pos.x(), p.y() - pos.y()) <= kHitPixels)
                    hit = only;
            }
            if (hit) {
                if (pointIndex)
                    *pointIndex = int(*hit);
                return s;
            }
        }
    }
    return nullptr;
}

void TframeScope::chartDataMouseMove(QMouseEvent* event)
{
    // Readouts stand still while a mouse button is held.
    if (mouseDown)
        return;
    const QPointF pos = event->position();

    // Series under the pointer: leave the old one, enter the new one.
    int index = -1;
    ScopeSeries* under = seriesUnderPointer(pos, &index);
    // Leave and enter are reported only on a change, with leave first. Moving on along the same
    // series does not report again, so its hint keeps the point of entry.
    if (under != hoveredSeries) {
        if (hoveredSeries)
            seriesMouseLeave(hoveredSeries);
        hoveredSeries = under;
        if (under)
            seriesMouseEnter(under, index);
    }

    const QRectF plot = plotRect();
    if (plot.contains(pos)) {
        auto valueOn = [&](const ScopeAxis* a, bool horizontal, double& out) {
            if (!a || !a->visible() || !a->drawn())
                return false;
            out = a->drawn()->pixelToCoord(horizontal ? pos.x() : pos.y());
            // The smaller and larger limit are sorted out first, so an axis with swapped limits
            // works too. A value beyond them counts as missing and shows as "-".
            return out >= std::min(a->minimum(), a->maximum()) && out <= std::max(a->minimum(), a->maximum());
        };
        double t = 0, y1 = 0, y2 = 0, y3 = 0;
        const bool hasT = valueOn(bottomAxis(), true, t);
        const bool hasY1 = valueOn(leftAxis(), false, y1);
        const bool hasY2 = valueOn(y2Axis_, false, y2);
        const bool hasY3 = valueOn(customAxis(0), false, y3);
        // Without a time and at least one Y value, the four panels keep their last texts.
        if (hasT && (hasY1 || hasY2 || hasY3)) {
            const platform::FormatSettings& fs = platform::formatSettings();
            const QString when = showDates
                                     ? platform::formatDateTime(fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat, t)
                                     : platform::formatDateTime(fs.longTimeFormat, t);
            statBar->setPanelText(0, QStringLiteral("X: ") + when);
            auto value = [](const char* name, bool has, double v) {
                return QString::fromLatin1(name) + (has ? platform::floatToStrFixed(v, 2) : QStringLiteral("-"));
            };
            statBar->setPanelText(1, value("Y1: ", hasY1, y1));
            statBar->setPanelText(2, value("Y2: ", hasY2, y2));
            statBar->setPanelText(3, value("Y3: ", hasY3, y3));
        }
        // On a series the hint box already belongs to seriesMouseEnter, and going on would
        // overwrite or hide it.
        if (mouseOverSeries || !readoutAnnotation)
            return;

        QStringList lines;
        bool fixedPlace = false;
        // Horizontal marks first: the first line under the pointer gives its text.
        for (size_t i = 0; i < horizontalMarkLines_.size(); ++i) {
            TColorLineTool* l = horizontalMarkLines_[i];
            if (!l || !l->active() || !l->axis() || !l->axis()->drawn())
                continue;
            if (std::fabs(l->axis()->drawn()->coordToPixel(l->value()) - pos.y()) > kHitPixels)
                continue;
            // Lines and marks belong together by index, and this guards against a line that has no
            // mark entry.
            if (i < horizontalMarks_.size())
                lines << horizontalMarks_[i].second;
            fixedPlace = true;
            break;
        }
        // A horizontal line under the pointer rules out the vertical marks, even if it brought no
        // text.
        if (!fixedPlace) {
            // Vertical marks: error list, segment list, type-3 list, each while its lines are shown.
            struct ListRef {
                const std::vector<TColorLineTool*>* tools;
                const std::vector<std::pair<double, QString>>* marks;
                bool shown;
            };
            const ListRef lists[3] = {{&errorMarkLines_, &errorMarks_, markLinesShown[2]},
                                      {&segmentMarkLines_, &segmentMarks_, markLinesShown[0]},
                                      {&type3MarkLines_, &type3Marks_, markLinesShown[1]}};
            std::optional<double> found;
            for (const ListRef& l : lists) {
                // The first hit ends the search, so where lines overlap the error list goes before
                // the segment list and that before the type-3 list.
                if (!l.shown || found)
                    continue;
                for (TColorLineTool* tool : *l.tools) {
                    if (!tool || !tool->active() || !tool->axis() || !tool->axis()->drawn())
                        continue;
                    if (std::fabs(tool->axis()->drawn()->coordToPixel(tool->value()) - pos.x()) <= kHitPixels) {
                        found = tool->value();
                        break;
                    }
                }
            }
            // The line that was hit supplies only its time. The texts come from all shown lists,
            // so marks of different kinds close together appear in one hint.
            if (found) {
                std::vector<std::pair<double, QString>> near;
                for (const ListRef& l : lists)
                    if (l.shown)
                        collectMarksNearTime(*l.marks, *found, near);
                // Orders the marks by time. Being stable, the sort keeps error, segment, type-3
                // order for marks of equal time.
                std::stable_sort(near.begin(), near.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                for (const auto& m : near) {
                    if (!lines.isEmpty())
                        lines << QString();
                    lines << platform::trimControls(m.second).split(QStringLiteral("\r\n"));
                }
            }
        }
        if (!lines.isEmpty()) {
            readoutAnnotation->setText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
            readoutAnnotation->setActive(true);
            if (fixedPlace || hintOnTop)
                readoutAnnotation->setPosition(70, 10);
            else
                readoutAnnotation->setPosition(pos.x() + 10, pos.y() + 25);
        } else {
            readoutAnnotation->setActive(false);
        }
        // The code below is for a pointer outside the plot.
        return;
    }

    statBar->setPanelText(0, QStringLiteral("X: -"));
    statBar->setPanelText(1, QStringLiteral("Y1: -"));
    statBar->setPanelText(2, QStringLiteral("Y2: -"));
    statBar->setPanelText(3, QStringLiteral("Y3: -"));
    if (!legend || !legend->realVisibility())
        return;
    const int row = legend->rowAt(pos);
    if (row < 0)
        return;
    ScopeSeries* s = legend->entries()[size_t(row)];
    showSeriesReadout(s);
    if (!readoutAnnotation)
        return;
    QString description;
    if (s->vertAxis == ScopeAxisId::Custom1) {
        // The host is asked once per title. An empty answer is stored as well, so it is not asked
        // again on every mouse move over the row.
        auto& cache = bitfieldDescriptionCache();
        const auto it = cache.find(s->title());
        if (it != cache.end()) {
            description = it->second;
        } else if (bitfieldDescription_) {
            description = bitfieldDescription_(s->tag, s->title());
            cache[s->title()] = description;
        }
    }
    if (!description.isEmpty()) {
        readoutAnnotation->setText(wrapHintText(description, 80));
        readoutAnnotation->setActive(true);
        readoutAnnotation->setPosition(70, 10);
    } else {
        readoutAnnotation->setActive(false);
    }
}

// Appends the marks within 0.25 percent of the visible time span around the given time. On an axis
// from 0 to 200 the limit is 0.5: for time 100, a mark at 100.4 is taken and one at 100.6 is not.
void TframeScope::collectMarksNearTime(const std::vector<std::pair<double, QString>>& list, double time,
                                       std::vector<std::pair<double, QString>>& out) const
{
    const double lo = bottomAxis()->minimum(), hi = bottomAxis()->maximum();
    double span = hi - lo;
    // If both ends fall in the same second the span may be zero or tiny, so 1.0 takes its place in
    // the division below.
    if (secondText(lo) == secondText(hi))
        span = 1.0;
    // The list must be sorted by time: the first mark that is too far past the time ends the loop,
    // and any closer mark behind it would be lost.
    for (const auto& m : list) {
        const double t = m.first;
        if (t < lo || t > hi)
            continue;
        if (std::fabs(time - t) / span < 0.0025)
            out.push_back(m);
        else if (t > time)
            break;
    }
}

QString TframeScope::wrapHintText(const QString& text, int n)
{
    // Below 2 a line would have no characters, and the loop would not advance.
    if (text.size() <= n || n < 2)
        return text;
    static const QString kBreaks = QStringLiteral(" \t\n\v\f\r(),-.;|");
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        if (text.size() - start < n) {
            lines << text.mid(start);
            break;
        }
        // The line ends at the last break character among its first n - 1 characters; a stretch
        // without one is cut after n - 1 characters.
        qsizetype end = -1;
        // Searches backwards from the last character that still fits. With "ab cd ef" and n = 6 it
        // starts at "d" and stops at the blank at index 2, so the lines before trimming are "ab "
        // and "cd ef".
        for (qsizetype i = start + n - 2; i >= start; --i)
            if (kBreaks.contains(text.at(i))) {
                end = i;
                break;
            }
        // The break character stays at the end of its own line, so no text is lost between lines.
        const qsizetype len = end >= 0 ? end - start + 1 : n - 1;
        lines << text.mid(start, len);
        start += len;
    }
    // Trimming waits until all cuts are made, because start counts in the untrimmed text.
    for (QString& l : lines)
        l = platform::trimControls(l);
    return lines.join(QStringLiteral("\r\n"));
}

void TframeScope::seriesMouseEnter(ScopeSeries* s, int pointIndex)
{
    if (!s)
        return;
    // Set before the checks below, so chartDataMouseMove leaves the hint box alone even when no
    // state text follows.
    mouseOverSeries = true;
    showSeriesReadout(s);
    // A hint that is already showing keeps its text, and without all three callbacks there is no
    // state text at all.
    if (!readoutAnnotation || !stateQuery_ || !stateTextGerman_ || !stateTextOther_ || readoutAnnotation->active())
        return;
    if (!stateQuery_(s->tag))
        return;
    if (pointIndex < 0 || pointIndex >= s->count())
        return;
    const double y = s->yValue(pointIndex);
    // Cuts towards zero, so -2.7 becomes -2. NaN, infinity and magnitudes from 2147483647 up
    // become 0, because converting a double that does not fit into an int is undefined.
    const int value = std::isfinite(y) && std::fabs(y) < 2147483647.0 ? int(std::trunc(y)) : 0;
    // Zero-filled, so a callback that writes nothing gives an empty text.
    char buffer[64] = {};
    StateTextCallback& cb = language->language() == 0 ? stateTextGerman_ : stateTextOther_;
    cb(s->tag, value, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';  // read up to the first NUL, never past the buffer
    readoutAnnotation->setText(QString::fromUtf8(buffer, qsizetype(qstrnlen(buffer, sizeof buffer))));
    readoutAnnotation->setActive(true);
    const QPoint cursor = chartData->mapFromGlobal(QCursor::pos());
    // If the cursor has already left the chart, the hint goes to the point's own place instead.
    const QPointF at = chartData->rect().contains(cursor) ? QPointF(cursor) : QPointF(s->keyAxis()->coordToPixel(s->xValue(pointIndex)),
                                                                                      s->valueAxis()->coordToPixel(y));
    readoutAnnotation->setPosition(at.x() + 10, at.y() + 25);
}

void TframeScope::showSeriesReadout(ScopeSeries* s)
{
    if (!s)
        return;
    statBar->setPanelText(4, s->title());
    QString axisName;
    // Y2 is tested first because y2Axis_ may be an axis with another id than Right. If it were
    // Custom0, the panel would show "Y2" and not "Y3".
    if (s->vertAxis == ScopeAxisId::Right || (y2Axis_ && s->vertAxis == y2Axis_->id()))
        axisName = QStringLiteral("Y2");
    else if (s->vertAxis == ScopeAxisId::Left)
        axisName = QStringLiteral("Y1");
    else if (s->vertAxis == ScopeAxisId::Custom0)
        axisName = QStringLiteral("Y3");
    statBar->setPanelText(5, axisName);
    if (!unitTexts_.empty()) {
        const auto it = unitTexts_.find(s->tag);
        statBar->setPanelText(6, it == unitTexts_.end() ? QString() : it->second);
    }
    statBar->setPanelText(7, QString::number(s->tag));
    QString description;
    // Descriptions by tag go before those by title. The second map is used only when the first is
    // empty altogether, not when just this tag is missing from it.
    if (!signalDescriptions_.empty()) {
        const auto it = signalDescriptions_.find(s->tag);
        description = it == signalDescriptions_.end() ? QString() : it->second;
    } else if (!controlDescriptions().empty()) {
        const auto it = controlDescriptions().find(s->title());
        description = it == controlDescriptions().end() ? QString() : it->second;
    }
    statBar->setPanelText(8, description);
    // Remembers the series by index for deactivateSelectedSeries, which looks it up again through
    // seriesAt.
    selectedSeries_ = indexOfSeries(s);
}

namespace {
QString nameWithMultiplier(const TframeScope& f, const ScopeSeries* s)
{
    QString name = s->title();
    if (f.isVisualMode()) {
        const auto it = f.multipliers().find(s->tag);
        // A factor of 1 is not shown; with a factor of 10 the title "P" becomes "P x10".
        if (it != f.multipliers().end() && it->second != 1.0)
            name += QStringLiteral(" x") + platform::floatToStr(it->second);
    }
    return name;
}

QString withValue(const QString& name, int width, const QString& value)
{
    // The name with its colon is padded on the right to width, the value on the left to ten
    // places. For "P1", width 6 and "2.5", three blanks follow the colon, then the separating
    // blank, then seven blanks and the value.
    return QString::asprintf("%-*s %*s", width, qPrintable(name + QLatin1Char(':')), 10, qPrintable(value));
}

// The name's part of withValue's text (what stands before the value).
QString namePart(const QString& name, int width)
{
    return QString::asprintf("%-*s ", width, qPrintable(name + QLatin1Char(':')));
}

// floatToStr's text of a value, from the byte formatter while the separator is plain ASCII.
QString valueText(double value, QChar separator)
{
    if (separator.unicode() >= 0x80)
        return platform::floatToStr(value);
    char buf[32];
    const int n = platform::floatToChars(value, buf, char(separator.unicode()));
    return QString::fromLatin1(buf, n);
}

// withValue's text from its name part: the value right-aligned in ten places (plain ASCII is one
// byte a character, so it pads alike).
QString withValue(const QString& namePart, const QString& value)
{
    for (const QChar c : value)
        if (c.unicode() >= 0x80)
            return namePart + QString::asprintf("%*s", 10, qPrintable(value));
    QString text = namePart;
    // Longer values are appended whole, so such a row grows wider than the others instead of
    // losing digits.
    if (value.size() < 10)
        text += QString(10 - value.size(), QLatin1Char(' '));
    return text + value;
}
} // namespace

// Builds a legend row from name and current value and keeps it per series, so unchanged rows are
// not formatted again. A name width below 2 gives the bare title.
QString TframeScope::legendText(ScopeSeries* s) const
{
    if (!s || legendNameWidth_ < 2)
        return s ? s->title() : QString();
    const QString name = nameWithMultiplier(*this, s);
    if (currentValueNumbers.empty() || s->title().endsWith(QStringLiteral(" F")))
        return name;
    const auto it = currentValueNumbers.find(s->tag);
    if (it == currentValueNumbers.end())
        return name;
    // Compared as bits because NaN is never equal to itself; a row showing NaN would otherwise be
    // rebuilt on every call.
    const quint64 bits = std::bit_cast<quint64>(it->second);
    const QChar separator = platform::formatSettings().decimalSeparator;
    // A series not seen before gets an empty row here, whose null text forces the build below.
    // Name, value, width and separator are all compared, so an old row found under a reused
    // address is not shown for a new series.
    LegendRowText& row = legendRows_[s];
    if (row.text.isNull() || row.valueBits != bits || row.width != legendNameWidth_ || row.separator != separator
        || row.name != name) {
        // Rows of series gone long ago are dropped now and then (a row is remade from what it shows).
        if (legendRows_.size() > 2 * chartSeries.size() + 16) {
            // Clearing destroys the row that the reference points to, so the method starts over.
            // The second pass finds a map of one entry, which is under the limit, and cannot come
            // back here. With 10 series the limit is 36 rows.
            legendRows_.clear();
            return legendText(s);
        }
        // Must be tested before name and width are overwritten below, or a change would go
        // unnoticed and the old padding would stay.
        if (row.namePart.isNull() || row.width != legendNameWidth_ || row.name != name)
            row.namePart = namePart(name, legendNameWidth_);
        row.text = withValue(row.namePart, valueText(it->second, separator));
        row.name = name;
        row.width = legendNameWidth_;
        row.valueBits = bits;
        row.separator = separator;
    }
    return row.text;
}

// The export draws copies of the series, so the chart's own series is found by title, the first
// match winning, and supplies tag and multiplier. Values appear only when printValues is set.
QString TframeScope::exportLegendText(ScopeSeries* copySeries) const
{
    if (!copySeries || legendNameWidth_ < 2)
        return copySeries ? copySeries->title() : QString();
    const ScopeSeries* own = nullptr;
    for (const ScopeSeries* s : chartSeries)
        if (s->title() == copySeries->title()) {
            own = s;
            break;
        }
    if (!own)
        return copySeries->title();
    const QString name = nameWithMultiplier(*this, own);
    if (!printValues || currentValueNumbers.empty() || own->title().endsWith(QStringLiteral(" F")))
        return name;
    const auto it = currentValueNumbers.find(own->tag);
    if (it == currentValueNumbers.end())
        return name;
    return withValue(name, legendNameWidth_, platform::floatToStr(it->second));
}

void TframeScope::chartDataClickLegend(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && !recordMode && legend) {
        // Pending events run first, so both the row and the clicked series' active state are read
        // after they have taken effect.
        QCoreApplication::processEvents();
        const int row = legend->rowAt(event->position());
        if (row >= 0) {
            ScopeSeries* clicked = legend->entries()[size_t(row)];
            // While bit fields are hidden, a click on a group 0 series passes its state only to
            // group 0 series with the same tag. Otherwise every series sharing the tag follows.
            const bool group = !bitfieldsShown && clicked->inGroup0;
            for (ScopeSeries* s : chartSeries)
                if (s != clicked && s->tag == clicked->tag && (!group || s->inGroup0))
                    s->setActive(clicked->active());
        }
    }
    // Runs after any click, since the clicked series may have changed its state even when nothing
    // was passed on here.
    updateAxes();
}
