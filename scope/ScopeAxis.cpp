#include "ScopeAxis.h"

#include "ScopeAxisPainter.h"

#include "DateTime.h"
#include "FormatSettings.h"
#include "classFrameScope.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

bool sameFormats(const platform::FormatSettings& a, const platform::FormatSettings& b)
{
    return a.decimalSeparator == b.decimalSeparator && a.thousandSeparator == b.thousandSeparator
           && a.dateSeparator == b.dateSeparator && a.timeSeparator == b.timeSeparator
           && a.listSeparator == b.listSeparator && a.shortDateFormat == b.shortDateFormat
           && a.longDateFormat == b.longDateFormat && a.shortTimeFormat == b.shortTimeFormat
           && a.longTimeFormat == b.longTimeFormat;
}

// The labels of the last ticks, kept while the formats and the ticker's own settings stay: a live
// chart's ticks mostly stay where they were from one replot to the next. A handful of ticks: a list
// searched in order is cheaper than a hash.
template <class Ticker>
class RememberingTicker : public Ticker {
protected:
    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale, QChar formatChar,
                                       int precision) override
    {
        const platform::FormatSettings& formats = platform::formatSettings();
        if (!sameFormats(formats, formats_) || !this->sameLabelSettings()) {
            labels_.clear();
            formats_ = formats;
            this->keepLabelSettings();
        }
        QVector<QString> result;
        result.reserve(ticks.size());
        kept_.clear();
        for (double tick : ticks) {
            const auto hit = std::find_if(labels_.cbegin(), labels_.cend(),
                                          [tick](const std::pair<double, QString>& l) { return l.first == tick; });
            QString text = hit != labels_.cend() ? hit->second : this->getTickLabel(tick, locale, formatChar, precision);
            kept_.emplace_back(tick, text);
            result.append(std::move(text));
        }
        std::swap(labels_, kept_);
        return result;
    }

private:
    std::vector<std::pair<double, QString>> labels_, kept_;
    platform::FormatSettings formats_;
};

// Value labels on the desired increment, or on a multiple of it where labels would crowd.
class IncrementLabels : public QCPAxisTicker {
public:
    double increment = 0.0;
    int minorTicks = 0;

protected:
    // What a label depends on besides its tick and the formats.
    bool sameLabelSettings() const { return labelIncrement_ == increment; }
    void keepLabelSettings() { labelIncrement_ = increment; }
    double labelIncrement_ = 0.0;
    double getTickStep(const QCPRange& range) override
    {
        if (!(increment > 0.0))
            return QCPAxisTicker::getTickStep(range);
        double step = increment;
        const double maxTicks = std::max(2, tickCount());
        static constexpr double kFactors[] = {2.0, 2.5, 2.0};  // 1, 2, 5, 10, 20, 50, ...
        int k = 0;
        // Ends for any range: the step grows past it (to infinity at worst).
        while (range.size() / step > maxTicks)
            step *= kFactors[k++ % 3];
        return step;
    }
    int getSubTickCount(double) override { return minorTicks; }
    QString getTickLabel(double tick, const QLocale&, QChar, int) override
    {
        if (std::fabs(tick) < 1e-12 * std::max(1.0, std::fabs(increment)))
            tick = 0.0;
        return platform::floatToStr(tick);
    }
};

// Time labels ("hh:nn:ss") on whole seconds, minutes, hours or days.
class TimeLabels : public QCPAxisTicker {
public:
    double increment = 0.0;  // days
    QString format = QStringLiteral("hh:nn:ss");

protected:
    bool sameLabelSettings() const { return labelFormat_ == format; }
    void keepLabelSettings() { labelFormat_ = format; }
    QString labelFormat_;
    double getTickStep(const QCPRange& range) override
    {
        static constexpr double kSeconds[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200,
                                              10800, 21600, 43200, 86400};
        const double maxTicks = std::max(2, tickCount());
        for (double s : kSeconds) {
            const double step = s / 86400.0;
            if (step + 1e-12 >= increment && range.size() / step <= maxTicks)
                return step;
        }
        // Whole days, doubled until the ticks fit: no cap on the step, so no range gives more ticks.
        const double perTick = range.size() / maxTicks;
        double days = perTick > 1.0 ? std::exp2(std::ceil(std::log2(perTick))) : 1.0;
        while (range.size() / days > maxTicks)
            days *= 2.0;
        return days;
    }
    int getSubTickCount(double) override { return 0; }
    QString getTickLabel(double tick, const QLocale&, QChar, int) override
    {
        // Snap to the millisecond so that 0.9999999 s does not read as the second before.
        const double snapped = std::round(tick * 86400000.0) / 86400000.0;
        return platform::formatDateTime(format, snapped);
    }
};

using IncrementTicker = RememberingTicker<IncrementLabels>;
using TimeTicker = RememberingTicker<TimeLabels>;

} // namespace

ScopeAxis::ScopeAxis(TframeScope* frame, ScopeAxisId id) : frame_(frame), id_(id) {}

void ScopeAxis::addTwin(QCPAxis* a)
{
    twins_.push_back(a);
    installCachingAxisPainter(a);
    if (horizontal())
        a->setTicker(QSharedPointer<QCPAxisTicker>(new TimeTicker));
    else
        a->setTicker(QSharedPointer<QCPAxisTicker>(new IncrementTicker));
    if (!current_)
        current_ = a;
    push();
}

void ScopeAxis::useTwin(QCPAxis* a)
{
    current_ = a;
    push();
}

void ScopeAxis::push()
{
    pushLook();
    pushRange();
    pushTicker();
}

void ScopeAxis::pushLook()
{
    for (QCPAxis* a : twins_) {
        // A time axis shows its grid and ticks in every axis rect, its labels and title only below.
        const bool drawn = a == current_;
        const bool shown = visible_ && (drawn || horizontal());
        a->setVisible(shown);
        a->grid()->setVisible(shown && grid_);
        a->setTickLabels(drawn);
        a->setLabel(titleVisible_ && drawn ? title_ : QString());
        a->setLabelPadding(5 + std::max(0, titleDistance_));
        a->setSubTicks(minorTicks_ > 0);
        QPen pen = a->basePen();
        pen.setColor(colour_);
        a->setBasePen(pen);
        a->setTickPen(pen);
        a->setLabelColor(colour_);
        a->setTickLabelColor(colour_);
    }
}

void ScopeAxis::pushRange()
{
    // The drawing axis needs a range of some size; an empty range shows as one unit around it.
    double lo = std::min(min_, max_), hi = std::max(min_, max_);
    if (!(hi - lo > 1e-12 * std::max(1.0, std::fabs(hi)))) {
        lo -= 0.5;
        hi += 0.5;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return;
    for (QCPAxis* a : twins_)
        a->setRange(lo, hi);
}

void ScopeAxis::pushTicker()
{
    for (QCPAxis* a : twins_) {
        if (auto* t = dynamic_cast<IncrementTicker*>(a->ticker().data())) {
            t->increment = increment_;
            t->minorTicks = minorTicks_;
        } else if (auto* tt = dynamic_cast<TimeTicker*>(a->ticker().data())) {
            tt->increment = increment_;
            if (!labelFormat_.isEmpty())
                tt->format = labelFormat_;
        }
    }
}

void ScopeAxis::changed()
{
    if (frame_)
        frame_->requestReplot();
}

void ScopeAxis::setVisible(bool on)
{
    if (visible_ == on)
        return;
    visible_ = on;
    pushLook();
    changed();
    if (frame_ && !horizontal())
        frame_->relayoutAxisRects();
}

void ScopeAxis::setTitle(const QString& text)
{
    if (title_ == text)
        return;
    title_ = text;
    pushLook();
    changed();
}

void ScopeAxis::setTitleVisible(bool on)
{
    titleVisible_ = on;
    pushLook();
    changed();
}

void ScopeAxis::setMinMax(double lo, double hi)
{
    if (lo == min_ && hi == max_)
        return;
    min_ = lo;
    max_ = hi;
    pushRange();
    changed();
}

void ScopeAxis::setIncrement(double step)
{
    if (increment_ == step)
        return;
    increment_ = step;
    pushTicker();
    changed();
}

void ScopeAxis::setMinorTickCount(int n)
{
    n = std::max(0, n);
    if (minorTicks_ == n)
        return;
    minorTicks_ = n;
    pushLook();
    pushTicker();
    changed();
}

void ScopeAxis::setGridVisible(bool on)
{
    if (grid_ == on)
        return;
    grid_ = on;
    pushLook();
    changed();
}

void ScopeAxis::setStartPosition(double pct)
{
    start_ = pct;
    if (frame_)
        frame_->relayoutAxisRects();
}

void ScopeAxis::setEndPosition(double pct)
{
    end_ = pct;
    if (frame_)
        frame_->relayoutAxisRects();
}

void ScopeAxis::setPositionPercent(double pct)
{
    position_ = pct;
}

void ScopeAxis::setTitleDistance(int px)
{
    if (titleDistance_ == px)
        return;
    titleDistance_ = px;
    pushLook();
    changed();
}

void ScopeAxis::setColour(const QColor& c)
{
    colour_ = c;
    pushLook();
    changed();
}

void ScopeAxis::setLabelFormat(const QString& fmt)
{
    labelFormat_ = fmt;
    pushTicker();
    changed();
}
