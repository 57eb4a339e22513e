// The chart stream: the whole chart with every point, for the record-file library and for reloading.
#include "classFrameScope.h"

#include "ChartStream.h"
#include "SlidePoints.h"
#include "Colors.h"
#include "FormatSettings.h"
#include "Prompts.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

using platform::ChartStreamAxis;
using platform::ChartStreamData;
using platform::ChartStreamSeries;

// The counterpart of penStyleOf(): the two tables must agree, or a grid changes its style on
// reloading. A style without a code of its own is stored as 0 and comes back solid.
quint8 gridStyleOf(Qt::PenStyle s)
{
    switch (s) {
    case Qt::DashLine: return 1;
    case Qt::DotLine: return 2;
    case Qt::DashDotLine: return 3;
    default: return 0;
    }
}

Qt::PenStyle penStyleOf(quint8 s)
{
    switch (s) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    default: return Qt::SolidLine;
    }
}

ChartStreamAxis axisToStream(const ScopeAxis* a, bool otherSide)
{
    ChartStreamAxis s;
    s.visible = a->visible();
    s.title = a->title();
    s.minimum = a->minimum();
    s.maximum = a->maximum();
    s.automatic = a->automatic();
    s.automaticMinimum = a->automaticMinimum();
    s.automaticMaximum = a->automaticMaximum();
    s.increment = a->increment();
    s.gridVisible = a->gridVisible();
    // One axis can be drawn by several twins. axisFromStream() gives them all the same grid pen,
    // so the first speaks for the rest; without twins, colour and style keep the defaults of the
    // stream record.
    if (!a->twins().empty()) {
        const QPen grid = a->twins().front()->grid()->pen();
        s.gridColor = platform::fromQColor(grid.color());
        s.gridStyle = gridStyleOf(grid.style());
    }
    s.startPosition = a->startPosition();
    s.endPosition = a->endPosition();
    s.positionPercent = a->positionPercent();
    s.horizontal = a->horizontal();
    s.otherSide = otherSide;
    return s;
}

// Puts the stored settings on an axis the frame already has. The fields horizontal and otherSide
// are written by axisToStream() but not read back here.
void axisFromStream(ScopeAxis* a, const ChartStreamAxis& s)
{
    a->setVisible(s.visible);
    a->setTitle(s.title);
    a->setMinMax(s.minimum, s.maximum);
    a->setAutomatic(s.automatic);
    a->setAutomaticMinimum(s.automaticMinimum);
    a->setAutomaticMaximum(s.automaticMaximum);
    a->setIncrement(s.increment);
    a->setGridVisible(s.gridVisible);
    // Width 0 is Qt's cosmetic pen, one pixel wide at any scale.
    for (QCPAxis* twin : a->twins())
        twin->grid()->setPen(QPen(platform::toQColor(s.gridColor), 0, penStyleOf(s.gridStyle)));
    a->setStartPosition(s.startPosition);
    a->setEndPosition(s.endPosition);
    a->setPositionPercent(s.positionPercent);
}

} // namespace

// The series' points as the encoder takes them.
class TframeScope::SeriesPoints final : public platform::ChartStreamPoints {
public:
    // Only a reference is held: the chart must outlive this object, and its series must not change
    // while the encoder asks for counts and then copies. Index i is the place in seriesAt(), the
    // same order as the series records of the stream data.
    explicit SeriesPoints(const TframeScope& chart) : m_chart(chart) {}
    std::size_t pointCount(std::size_t i) const override { return m_chart.seriesAt(int(i))->points().size(); }
    void copyTimes(std::size_t i, char* at) const override { m_chart.seriesAt(int(i))->points().copyTimesTo(at); }
    void copyValues(std::size_t i, char* at) const override { m_chart.seriesAt(int(i))->points().copyValuesTo(at); }

private:
    const TframeScope& m_chart;
};

// ---------------------------------------------------------------------------------------------
// The chart as stream data

platform::ChartStreamData TframeScope::chartToStreamData(bool withPoints) const
{
    // With withPoints false the x and y arrays stay empty, for callers that hand over the points
    // another way: through SeriesPoints, a snapshot or the slide's pieces.
    ChartStreamData d;
    d.title = title.lines;
    d.subTitle = subTitle.lines;
    d.foot = foot.lines;
    d.subFoot = subFoot.lines;
    d.legendVisible = legendVisible();
    d.legendTitle = legendTitle();
    d.backgroundColor = panelColour_;
    d.panelColor = panelColour_;
    d.backWallColor = backWallColour_;
    d.backWallTransparent = backWallTransparent;

    d.bottomAxis = axisToStream(bottomAxis(), false);
    d.topAxis = axisToStream(topAxis(), false);
    d.leftAxis = axisToStream(leftAxis(), false);
    d.rightAxis = axisToStream(rightAxis(), true);
    // The custom axes the chart carries, and those of its own the frame has come to use since: a save
    // adds no axis of its own, so a loaded chart loads back with the same axes in the same order.
    int customCount = customAxesInChart;
    // An axis is known in the stream by its place in the list, so the ones before it must be
    // written too. If the highest axis in use is Custom1, the count is at least 1 + 1 = 2 and
    // Custom0 goes along.
    for (const ScopeSeries* s : chartSeries)
        if (s->vertAxis >= ScopeAxisId::Custom0)
            customCount = std::max(customCount, int(s->vertAxis) - int(ScopeAxisId::Custom0) + 1);
    // The third custom axis can be in use as the second y axis without any series on it; all three
    // are then written.
    if (y2Axis_ == customAxis(2))
        customCount = 3;
    for (int i = 0; i < customCount; ++i)
        d.customAxes.push_back(axisToStream(customAxis(i), i != 2));
    // After a load this list is filled only if the stream had more than three custom axes.
    // customAxesInChart is then 3, so these follow at index 3 and up, as they were read.
    d.customAxes.insert(d.customAxes.end(), customAxesPastOwn.begin(), customAxesPastOwn.end());

    // A group without members is written as well, because loading sets hasSeriesGroup from the
    // mere presence of a group. Members are stored as series indexes, so they depend on the series
    // being written in seriesAt() order.
    if (hasSeriesGroup) {
        platform::ChartStreamGroup group0;
        for (int i = 0; i < seriesCount(); ++i)
            if (seriesAt(i)->inGroup0)
                group0.members.push_back(i);
        d.groups.push_back(std::move(group0));
    }

    d.series.reserve(size_t(seriesCount()));
    for (int i = 0; i < seriesCount(); ++i) {
        const ScopeSeries* s = seriesAt(i);
        ChartStreamSeries out;
        out.title = s->title();
        out.tag = s->tag;
        out.color = s->colour();
        out.penWidth = s->penWidth();
        switch (s->vertAxis) {
        case ScopeAxisId::Right:
            out.verticalAxis = platform::ChartStreamVAxis::Right;
            break;
        case ScopeAxisId::Custom0:
        case ScopeAxisId::Custom1:
        case ScopeAxisId::Custom2:
            out.verticalAxis = platform::ChartStreamVAxis::Custom;
            // The number counts from Custom0 and matches the place in d.customAxes filled above;
            // chartFromStreamData() turns it back by adding Custom0.
            out.customVerticalAxis = int(s->vertAxis) - int(ScopeAxisId::Custom0);
            break;
        default:
            out.verticalAxis = platform::ChartStreamVAxis::Left;
            break;
        }
        out.horizontalAxis =
            s->horizAxis == ScopeAxisId::Top ? platform::ChartStreamHAxis::Top : platform::ChartStreamHAxis::Bottom;
        out.active = s->active();
        out.showInLegend = s->showInLegend;
        out.showInEditor = s->showInEditor;
        if (withPoints)
            s->points().copyTo(out.x, out.y);
        d.series.push_back(std::move(out));
    }

    const auto lineToStream = [](const TColorLineTool* t, platform::ChartStreamLineRole role, int index) {
        platform::ChartStreamLine l;
        l.role = role;
        l.index = index;
        l.axis = 0;
        l.value = t->value();
        l.color = platform::fromQColor(t->colour());
        l.penWidth = t->penWidth();
        l.active = t->active();
        return l;
    };
    if (currentValuesLine)
        d.lines.push_back(lineToStream(currentValuesLine, platform::ChartStreamLineRole::CurrentValues, 0));
    // Empty slots are skipped, but each line keeps its slot number: lines in slots 0 and 3 are
    // stored with the indexes 0 and 3, so it stays known which lines form a pair.
    for (size_t i = 0; i < barrierLines.size(); ++i)
        if (barrierLines[i])
            d.lines.push_back(lineToStream(barrierLines[i], platform::ChartStreamLineRole::Barrier, int(i)));

    // The four lists end up in one, and only the type tells them apart afterwards.
    const auto marksToStream = [&d](const std::vector<std::pair<double, QString>>& marks, quint8 type) {
        for (const auto& [position, text] : marks)
            d.marks.push_back(platform::ChartStreamMark{type, position, text});
    };
    marksToStream(segmentMarks_, 2);
    marksToStream(errorMarks_, 1);
    marksToStream(type3Marks_, 3);
    marksToStream(horizontalMarks_, platform::chartStreamHorizontalMark);
    return d;
}

// Replaces series, titles, legend, colours and axes by those of the stream data. Lines and marks
// in d are not applied here. The returned chart holds nothing but the points, and the series refer
// to the same arrays.
std::shared_ptr<platform::ChartStreamData> TframeScope::chartFromStreamData(platform::ChartStreamData&& d)
{
    // The points move into a chart of their own that the series share: a day of points is not copied.
    auto points = std::make_shared<ChartStreamData>();
    points->series.resize(d.series.size());
    for (size_t i = 0; i < d.series.size(); ++i) {
        ChartStreamSeries& p = points->series[i];
        // After the moves d still has the titles, tags and axis choices used below, but no points;
        // these are reached through the new chart only.
        p.x = std::move(d.series[i].x);
        p.y = std::move(d.series[i].y);
        // Times and values must pair up, so the longer array is cut: 100 times with 98 values
        // leave 98 points.
        const size_t n = std::min(p.x.size(), p.y.size());
        p.x.resize(n);
        p.y.resize(n);
    }

    removeAllSeries();
    clearZoomHistory();
    title.lines = d.title;
    subTitle.lines = d.subTitle;
    foot.lines = d.foot;
    subFoot.lines = d.subFoot;
    refreshTitles();
    setLegendVisible(d.legendVisible);
    setLegendTitle(d.legendTitle);
    panelColour_ = d.panelColor;
    backWallColour_ = d.backWallColor;
    backWallTransparent = d.backWallTransparent;
    applyBackWall();

    axisFromStream(bottomAxis(), d.bottomAxis);
    axisFromStream(topAxis(), d.topAxis);
    axisFromStream(leftAxis(), d.leftAxis);
    axisFromStream(rightAxis(), d.rightAxis);
    // Stands in for custom axes the stream does not have. They are reset and hidden, so that
    // nothing of the chart shown before remains on them.
    ChartStreamAxis absent;
    absent.visible = false;
    for (int i = 0; i < 3; ++i)
        axisFromStream(customAxis(i), i < int(d.customAxes.size()) ? d.customAxes[size_t(i)] : absent);
    // With five stored axes, three go to the frame's own and two are kept aside for the next save.
    // The minimum also keeps the iterator below within the list.
    customAxesInChart = int(std::min<size_t>(d.customAxes.size(), 3));
    customAxesPastOwn.assign(d.customAxes.begin() + customAxesInChart, d.customAxes.end());

    hasSeriesGroup = !d.groups.empty();
    std::vector<bool> inGroup0(d.series.size(), false);
    if (hasSeriesGroup)
        for (qint32 m : d.groups.front().members)
            if (m >= 0 && size_t(m) < inGroup0.size())
                inGroup0[size_t(m)] = true;

    for (size_t i = 0; i < d.series.size(); ++i) {
        const ChartStreamSeries& in = d.series[i];
        ScopeSeries* s = addSeries();
        s->setTitle(in.title);
        s->tag = in.tag;
        s->setPenWidth(in.penWidth);
        s->setColour(in.color);
        s->showInLegend = in.showInLegend;
        s->showInEditor = in.showInEditor;
        s->inGroup0 = inGroup0[i];
        s->setActive(in.active);
        // Left is the fallback for whatever does not fit, including a custom axis number outside 0
        // to 2: a series stored on custom axis 4 is drawn against the left axis.
        ScopeAxisId v = ScopeAxisId::Left;
        if (in.verticalAxis == platform::ChartStreamVAxis::Right)
            v = ScopeAxisId::Right;
        else if (in.verticalAxis == platform::ChartStreamVAxis::Custom && in.customVerticalAxis >= 0 &&
                 in.customVerticalAxis < 3)
            v = ScopeAxisId(int(ScopeAxisId::Custom0) + in.customVerticalAxis);
        setSeriesVertAxis(s, v);
        setSeriesHorizAxis(s, in.horizontalAxis == platform::ChartStreamHAxis::Top ? ScopeAxisId::Top
                                                                                    : ScopeAxisId::Bottom);
        const ChartStreamSeries& p = points->series[i];
        // The series is given raw pointers into the shared arrays together with the shared pointer
        // that keeps them alive. The arrays must not be resized after this, or the pointers would
        // dangle.
        s->points().adopt(points, p.x.data(), p.y.data(), p.x.size());
    }
    refreshLegend();
    requestReplot();
    return points;
}

// ---------------------------------------------------------------------------------------------
// A snapshot for a save on another thread

namespace {

// Holds the frozen chunks and the point count of each series, so the points can be read without
// going back to the chart. Series are numbered in the order of add(), which must be the order of
// the layout's series.
class FrozenChart final : public platform::ChartSnapshot {
public:
    std::size_t pointCount(std::size_t s) const override { return counts_[s]; }
    void copyTimes(std::size_t s, char* at) const override { copy(s, at, false); }
    void copyValues(std::size_t s, char* at) const override { copy(s, at, true); }
    double time(std::size_t s, std::size_t i) const override
    {
        // The high bits of i choose the chunk and the low bits the place in it, which needs a
        // power of two as chunk size and full chunks before the last. With chunks of 1024, point
        // 2500 would be chunk 2, place 452.
        return series_[s][i >> SeriesData::kChunkBits].x[i & (SeriesData::kChunkSize - 1)];
    }
    double value(std::size_t s, std::size_t i) const override
    {
        return series_[s][i >> SeriesData::kChunkBits].y[i & (SeriesData::kChunkSize - 1)];
    }
    void add(const SeriesData& points)
    {
        series_.push_back(points.freeze());
        // Kept beside the chunks because copy() needs the total to know where to stop in the last
        // one.
        counts_.push_back(points.size());
    }

private:
    // The target must have room for counts_[s] doubles. It is a plain byte pointer into the stream
    // and may not be aligned for a double, which memcpy allows.
    void copy(std::size_t s, char* at, bool values) const
    {
        std::size_t left = counts_[s];
        for (const SeriesData::FrozenChunk& c : series_[s]) {
            // The last chunk is usually only partly filled. With chunks of 1024, 2500 points would
            // be copied as 1024, 1024 and 452.
            const std::size_t n = std::min(left, SeriesData::kChunkSize);
            std::memcpy(at, values ? c.y : c.x, n * sizeof(double));
            at += n * sizeof(double);
            left -= n;
        }
    }

    std::vector<std::vector<SeriesData::FrozenChunk>> series_;
    std::vector<std::size_t> counts_;
};

} // namespace

// Collects layout and points in one call, before the save goes to another thread, so that both
// describe the same state of the chart. Without a scope there is no snapshot, and the caller has
// to expect a null pointer.
std::shared_ptr<platform::ChartSnapshot> snapshotChart(ScopeInterface* scope)
{
    if (!scope)
        return nullptr;
    // The cast is not checked at run time: the scope passed in has to be a TframeScope.
    const auto* frame = static_cast<const TframeScope*>(scope);
    auto snapshot = std::make_shared<FrozenChart>();
    // The layout carries no points; they are added series by series below, in the same order.
    snapshot->chart = frame->chartLayoutForStream();
    for (int i = 0; i < frame->seriesCount(); ++i)
        snapshot->add(frame->seriesAt(i)->points());
    return snapshot;
}

// ---------------------------------------------------------------------------------------------
// Saving and loading

platform::ChartStreamData TframeScope::chartLayoutForStream() const
{
    // Works on a copy, so a multiplier added to a title reaches the stream but never the chart on
    // the screen.
    ChartStreamData data = chartToStreamData(false);
    if (visualMode) {
        // A file view names the multiplier of a rescaled series in its title. The titles are made
        // apart from the chart, so a failure leaves the chart to be written as it is.
        try {
            std::vector<QString> titles;
            titles.reserve(data.series.size());
            for (const ChartStreamSeries& s : data.series) {
                const auto m = multipliers_.find(s.tag);
                // A multiplier of 1 changes nothing and is not named. A series "Flow" with the
                // multiplier 10 is written as "Flow x10".
                if (m != multipliers_.end() && m->second != 1.0)
                    titles.push_back(s.title + QStringLiteral(" x") + platform::floatToStr(m->second));
                else
                    titles.push_back(s.title);
            }
            // Reached only when all titles have been built. Moving a QString does not throw, so
            // either the whole set is replaced or none of it.
            for (size_t i = 0; i < titles.size(); ++i)
                data.series[i].title = std::move(titles[i]);
        } catch (const std::exception&) {
        }
    }
    return data;
}

void TframeScope::saveChartToStream(QBuffer* stream)
{
    if (!stream)
        return;
    // The points go from the series' own storage straight into a stream sized once.
    const ChartStreamData data = chartLayoutForStream();
    const SeriesPoints points(*this);
    QByteArray bytes = platform::encodeChartStream(data, points);
    if (!stream->isOpen())
        stream->open(QIODevice::ReadWrite);
    // Only a stream that is empty and at its start may have its buffer replaced. Any other gets
    // the bytes at its current position, so what stands before them is kept.
    if (stream->pos() == 0 && stream->size() == 0)
        stream->buffer() = std::move(bytes);  // the usual new, empty stream takes the bytes without a copy
    else
        stream->write(bytes);
    // Rewound so that the caller can read from the beginning instead of standing behind the last
    // byte.
    stream->seek(0);
}

// Either replaces the chart or, with append, adds the stream's points to the series already there.
// False means the stream could not be decoded or does not fit the chart, and the user has been
// told. A null stream counts as success and only runs the updates at the end.
bool TframeScope::loadChartFromStream(std::shared_ptr<QBuffer> stream, bool append)
{
    // Set again only when a readable stream does not match the chart's series; a stream that
    // cannot be decoded returns false but leaves this false.
    appendAborted = false;
    bool result = true;
    if (stream) {
        // The whole stream is read and checked before the chart changes, so a broken stream leaves
        // the chart as it was.
        QString failure;
        ChartStreamData data;
        if (!platform::decodeChartStream(QByteArrayView(stream->data()), data, &failure)) {
            result = false;
        } else if (!append) {
            freeChartTools();
            std::shared_ptr<ChartStreamData> points = chartFromStreamData(std::move(data));
            QFont titleFont(QStringLiteral("Arial"));
            titleFont.setPointSize(12);
            title.font = titleFont;
            title.colour = Qt::black;
            subTitle.font = titleFont;
            subTitle.colour = Qt::black;
            QFont axisFont(QStringLiteral("Arial"));
            axisFont.setPointSize(10);
            for (ScopeAxis* a : {bottomAxis(), leftAxis(), y2Axis_}) {
                a->setColour(Qt::black);
                for (QCPAxis* twin : a->twins())
                    twin->setLabelFont(axisFont);
            }
            for (int i = 0; i < seriesCount(); ++i)
                seriesAt(i)->showInLegend = true;
            refreshLegend();
            // Called while the stored foot lines and axis titles are still in place; the lines
            // below clear the foot and take the axis titles from the options. The points are
            // handed over as the shared chart, not copied.
            saveLoadedChartToTemp(std::move(points));
            foot.lines.clear();
            subFoot.lines.clear();
            refreshTitles();
            leftAxis()->setTitle(optionText(OptionEdit::TempAxisLabel));
            y2Axis_->setTitle(optionText(OptionEdit::PowerAxisLabel));
            bottomAxis()->setTitle(optionText(OptionEdit::TimeAxisLabel));
            setLegendTitle(language->getText(25));
            if (seriesCount() > 0)
                topAxis()->setVisible(false);
            setUpChart();
            // A loaded chart gets a grey, opaque back wall whatever was stored; it is applied
            // again only if something differs.
            if (backWallColour_ != 0xC0C0C0 || backWallTransparent) {
                backWallColour_ = 0xC0C0C0;
                backWallTransparent = false;
                applyBackWall();
            }
            // The axes the series use are shown before the focus fits them: a stored chart whose axis
            // visibility does not match its series would otherwise be fitted by that stale visibility,
            // and would load back as another chart once saved.
            updateAxes();
            totalFocus();
            updateAxes();
            requestReplot();
        } else if (int(data.series.size()) != seriesCount()) {
            appendAborted = true;
            failure = language->getText(27);
            result = false;
        } else {
            for (int i = 0; i < seriesCount() && result; ++i) {
                if (data.series[size_t(i)].tag != seriesAt(i)->tag) {
                    appendAborted = true;
                    failure = language->getText(28);
                    result = false;
                }
            }
            if (result) {
                // The slide is written by a worker from the points as they were, shared or copied, and
                // the appended arrays themselves: the longer chart is not copied once more.
                const std::shared_ptr<SlidePoints> slide = slidePointsSnapshot();
                const auto incoming = std::make_shared<const ChartStreamData>(std::move(data));
                // The slide's pieces below are raw pointers into these arrays. As an owner, the
                // slide keeps them alive until the worker is done with it.
                slide->owners.push_back(incoming);
                for (int i = 0; i < seriesCount(); ++i) {
                    const ChartStreamSeries& in = incoming->series[size_t(i)];
                    const std::size_t n = std::min(in.x.size(), in.y.size());
                    seriesAt(i)->points().append(in.x.data(), in.y.data(), n);
                    // A series that got no new points adds no empty piece.
                    if (n > 0)
                        slide->series[size_t(i)].push_back({in.x.data(), in.y.data(), n});
                }
                // The layout is made here, before the tools and the header are touched, and
                // without points, which the worker takes from the slide.
                writeSlideInBackground(std::make_shared<const ChartStreamData>(chartToStreamData(false)), slide);
                freeChartTools();
                correctHeader(true);
                totalFocus();
                requestReplot();
            }
        }
        // For a broken stream the reason comes from the decoder, for a mismatch from the language
        // texts 27 and 28.
        if (!result)
            platform::prompter().message(this, QStringLiteral("Error"),
                                         QStringLiteral("Corrupted file!\r\n") + failure, platform::MessageIcon::None);
    }

    // Always: legend name width, multipliers and the options frame follow the chart.
    legendNameWidth_ = 2;
    for (int i = 0; i < seriesCount(); ++i) {
        const int len = int(seriesAt(i)->title().size());
        // Ends at the longest title plus one, and at no less than 2. Titles of 5, 12 and 9
        // characters give 6, then 13, and the last changes nothing.
        if (len >= legendNameWidth_)
            legendNameWidth_ = len + 1;
    }
    setupMultiplicator();
    updateOptions();
    return result;
}
