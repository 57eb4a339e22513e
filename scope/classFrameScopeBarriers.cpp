// Barrier lines: six pairs of vertical lines on the time axis, switched on in pair order.
#include "classFrameScope.h"

#include "DateTime.h"
#include "FormatSettings.h"
#include "Prompts.h"
#include "Statisticfunctions.h"

#include <cmath>
#include <cstdlib>

namespace {
// Pair p occupies slots 2p and 2p + 1 of barrierLines, so six pairs fill its twelve entries.
constexpr int kPairs = 6;

bool pairExists(const std::array<TColorLineTool*, 12>& lines, int pair)
{
    return lines[size_t(2 * pair)] && lines[size_t(2 * pair + 1)];
}
} // namespace

// Switches on one pair per call, the first whose leading line is inactive. Nothing happens without
// series or when all pairs are on.
void TframeScope::addBarriers()
{
    for (int pair = 0; pair < kPairs; ++pair) {
        if (!pairExists(barrierLines, pair) || chartSeries.empty())
            continue;
        TColorLineTool* first = barrierLines[size_t(2 * pair)];
        TColorLineTool* second = barrierLines[size_t(2 * pair + 1)];
        if (first->active())
            continue;
        // The pair starts at the edges of the visible time range, and its values are read before
        // it is shown.
        first->setValue(bottomAxis()->minimum());
        readValuesAtLine(first);
        second->setValue(bottomAxis()->maximum());
        readValuesAtLine(second);
        first->setActive(true);
        second->setActive(true);
        requestReplot();
        return;
    }
}

void TframeScope::hideBarriers()
{
    for (int pair = 0; pair < kPairs; ++pair) {
        if (!pairExists(barrierLines, pair))
            continue;
        barrierLines[size_t(2 * pair)]->setActive(false);
        barrierLines[size_t(2 * pair + 1)]->setActive(false);
    }
    requestReplot();
}

bool TframeScope::checkBarriersActive()
{
    // Pairs are switched on from index 0, and keepRedBarriersOnly spares that pair, so its first
    // line stands for the whole set.
    return barrierLines[0] && barrierLines[0]->active();
}

bool TframeScope::checkAllBarriersActive()
{
    // Slot 10 is the first line of the last pair, which addBarriers reaches after the others.
    return barrierLines[10] && barrierLines[10]->active();
}

// Gives nullptr for an index out of range and also for an empty slot, so callers must check the
// result.
TColorLineTool* TframeScope::barrierLine(int index) const
{
    return index >= 0 && index < int(barrierLines.size()) ? barrierLines[size_t(index)] : nullptr;
}

void TframeScope::keepRedBarriersOnly()
{
    bool hidden = false;
    // Starting at 1 keeps pair 0. The message appears only if another pair was really hidden.
    for (int pair = 1; pair < kPairs; ++pair) {
        if (!pairExists(barrierLines, pair) || !barrierLines[size_t(2 * pair)]->active())
            continue;
        barrierLines[size_t(2 * pair)]->setActive(false);
        barrierLines[size_t(2 * pair + 1)]->setActive(false);
        hidden = true;
    }
    if (!hidden)
        return;
    replotNow();
    platform::prompter().message(this, QStringLiteral("Hinweis"),
                                 QStringLiteral("Diese Funktion berücksichtigt nur die roten Barrieren!"),
                                 platform::MessageIcon::Information);
}

QString TframeScope::barrierSpanText(double t1, double t2)
{
    // 64 bits: a span of 49.7 days or more must not wrap around.
    const std::int64_t m = std::llabs(dateTimeToMs(t2) - dateTimeToMs(t1));
    // Rounds up from 600 ms, so 1599 ms gives 1 and 1600 ms gives 2. Rounding before the split
    // lets carries through: 59.7 s becomes one full minute.
    const std::int64_t seconds = m / 1000 + (m % 1000 >= 600 ? 1 : 0);
    const std::int64_t days = seconds / 86400;
    const int hours = int(seconds / 3600 - 24 * days);
    const int minutes = int((seconds % 3600) / 60);
    const int secs = int(seconds % 60);
    const QString time = platform::formatDateTime(platform::formatSettings().longTimeFormat,
                                                  platform::encodeTime(hours, minutes, secs, 0));
    if (seconds < 86400)
        return time;
    // From one day on, the day count goes in front: 90062 seconds give 1 Tag and a time of 1 hour,
    // 1 minute, 2 seconds.
    return QString::number(days) + (seconds < 172800 ? QStringLiteral(" Tag ") : QStringLiteral(" Tage ")) + time;
}

QString TframeScope::statisticFigureText(double figure)
{
    // Hundredths, halves to the even hundredth, in extended precision.
    const long double scaled = std::nearbyint(static_cast<long double>(figure) * 100.0L);
    return platform::floatToStr(double(scaled * 0.01L));
}
