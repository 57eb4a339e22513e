#include "Statisticfunctions.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "DateTime.h"
#include "FormatSettings.h"

namespace {

bool noRange(const SeriesData& s, double start, double end)
{
    return !(end > start) || s.empty();
}

// Calls fn(from, to) for each stretch of indices whose times lie in [start, end]. Each run of
// non-decreasing times is searched by bisection, so a stretch costs its own length only.
template <typename Fn> void forEachInClosedRange(const SeriesData& s, double start, double end, Fn fn)
{
    for (std::size_t r = 0; r < s.runCount(); ++r) {
        const std::size_t a = s.lowerBound(r, start);
        const std::size_t b = s.upperBound(r, end);
        if (a < b)
            fn(a, b);
    }
}

std::size_t countInRange(const SeriesData& s, double start, double end)
{
    std::size_t n = 0;
    forEachInClosedRange(s, start, end, [&](std::size_t a, std::size_t b) { n += b - a; });
    return n;
}

// The first index (in index order) whose time is >= t.
std::optional<std::size_t> firstAtOrAfter(const SeriesData& s, double t)
{
    for (std::size_t r = 0; r < s.runCount(); ++r) {
        const std::size_t a = s.lowerBound(r, t);
        if (a < s.runEnd(r))
            return a;
    }
    return std::nullopt;
}

// The last index at or after from whose time is <= t.
std::optional<std::size_t> lastAtOrBefore(const SeriesData& s, std::size_t from, double t)
{
    for (std::size_t r = s.runCount(); r-- > 0;) {
        if (s.runEnd(r) <= from)
            break;
        const std::size_t b = s.upperBound(r, t);  // one past the last <= t in this run
        if (b > std::max(from, s.runBegin(r)))
            return b - 1;
    }
    return std::nullopt;
}

QString secondText(double t)
{
    const platform::FormatSettings& fs = platform::formatSettings();
    return platform::formatDateTime(fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat, t);
}

} // namespace

std::int64_t dateTimeToMs(double t)
{
    const double day = std::floor(t);
    return std::int64_t(day) * 86400000 + std::llround((t - day) * 86400000.0);
}

double statisticStability(const SeriesData& s, double start, double end)
{
    if (noRange(s, start, end) || countInRange(s, start, end) < 2)
        return 0.0;
    double lo = 0.0, hi = 0.0;
    if (!s.valueExtremesInTime(start, end, lo, hi))
        return 0.0;
    return (hi - lo) * 0.5;
}

namespace {
// Sum and count of the values in [start, end].
std::size_t sumInRange(const SeriesData& s, double start, double end, double& sum)
{
    sum = 0.0;
    std::size_t n = 0;
    forEachInClosedRange(s, start, end, [&](std::size_t a, std::size_t b) {
        for (std::size_t i = a; i < b; ++i)
            sum += s.y(i);
        n += b - a;
    });
    return n;
}
} // namespace

double statisticMean(const SeriesData& s, double start, double end)
{
    if (noRange(s, start, end))
        return 0.0;
    double sum = 0.0;
    const std::size_t n = sumInRange(s, start, end, sum);
    return n < 2 ? 0.0 : sum / double(n);
}

double statisticVariance(const SeriesData& s, double start, double end)
{
    if (noRange(s, start, end))
        return 0.0;
    double sum = 0.0;
    const std::size_t n = sumInRange(s, start, end, sum);
    if (n < 2)
        return 0.0;
    const double mean = sum / double(n);
    double squares = 0.0;
    forEachInClosedRange(s, start, end, [&](std::size_t a, std::size_t b) {
        for (std::size_t i = a; i < b; ++i) {
            const double d = s.y(i) - mean;
            squares += d * d;
        }
    });
    return squares / double(n);
}

double statisticSlope(const SeriesData& s, double start, double end)
{
    if (noRange(s, start, end))
        return 0.0;
    // A point not found counts as time 0 and value 0.
    double t0 = 0.0, y0 = 0.0, t1 = 0.0, y1 = 0.0;
    if (const auto first = firstAtOrAfter(s, start)) {
        t0 = s.x(*first);
        y0 = s.y(*first);
        if (const auto last = lastAtOrBefore(s, *first, end)) {
            t1 = s.x(*last);
            y1 = s.y(*last);
        }
    }
    const std::int64_t ms = std::llabs(dateTimeToMs(t1) - dateTimeToMs(t0));
    const double minutes = ms < 1 ? 1.0 / 60000.0 : double(ms) / 60000.0;
    return (y1 - y0) / minutes;
}

double statisticDifference(const SeriesData& s, double start, double end)
{
    if (noRange(s, start, end))
        return 0.0;
    double startValue = 0.0, endValue = 0.0;
    if (const auto first = firstAtOrAfter(s, start))
        startValue = s.y(*first);
    // The point of the end's second; when no point lies in that second, the last one before the end
    // (an end between two samples would otherwise count as 0).
    const QString wanted = secondText(end);
    std::optional<std::size_t> atEnd;
    forEachInClosedRange(s, end - 1.0 / 86400.0, end + 1.0 / 86400.0, [&](std::size_t a, std::size_t b) {
        for (std::size_t i = a; i < b && !atEnd; ++i)
            if (secondText(s.x(i)) == wanted)
                atEnd = i;
    });
    if (!atEnd)
        atEnd = lastAtOrBefore(s, 0, end);
    if (atEnd)
        endValue = s.y(*atEnd);
    return endValue - startValue;
}

double statisticIntegral(const SeriesData& s, double start, double end)
{
    if (noRange(s, start, end))
        return 0.0;
    // Steps in milliseconds: with 1 s records and timer jitter (999 ms) whole seconds would drop most steps.
    double sum = 0.0;
    for (std::size_t r = 0; r < s.runCount(); ++r) {
        const std::size_t a = std::max<std::size_t>(s.upperBound(r, start), 1);
        const std::size_t b = s.upperBound(r, end);
        if (a >= b)
            continue;
        std::int64_t previousMs = dateTimeToMs(s.x(a - 1));
        double previousY = s.y(a - 1);
        for (std::size_t i = a; i < b; ++i) {
            const std::int64_t ms = dateTimeToMs(s.x(i));
            const double y = s.y(i);
            const double dt = double(std::llabs(ms - previousMs)) / 1000.0;
            sum += previousY * dt + (y - previousY) * dt * 0.5;
            previousMs = ms;
            previousY = y;
        }
    }
    return sum / 3600.0;
}
