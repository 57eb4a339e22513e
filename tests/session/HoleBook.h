#pragma once

// What a test of a hole in a recording's ticks keeps: every row as it came (its time, whether it holds
// only gaps, the clock's elapsed time then and the tick that gave it), the rows grouped by tick, the
// line a hole is told by, and whether it was told once.
//
// Threads: the test's (user-interface) thread.

#include "Clock.h"
#include "DateTime.h"
#include "FormatSettings.h"

#include <Classlanguage.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QElapsedTimer>
#include <QVariant>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace holebook {

// A row as the recording gave it (rowRecorded).
struct Row {
    double time = 0;    // on the clock (the chart's time and its base)
    bool gaps = false;  // no value read
    qint64 ms = 0;      // platform::clockElapsedMs() when it came
    int tick = 0;       // the tick that gave it (counted from 1), or -1: no tick's (a new file's opening row)
};

// The rows of one tick: the gap rows of the ticks it found missed, then its own row.
struct TickRows {
    int tick = 0;
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t own() const { return first + count - 1; }
    std::size_t gaps() const { return count - 1; }
};

inline std::vector<TickRows> byTick(const std::vector<Row>& rows)
{
    std::vector<TickRows> ticks;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (ticks.empty() || ticks.back().tick != rows[i].tick || rows[i].tick < 0)
            ticks.push_back({rows[i].tick, i, 0});
        ++ticks.back().count;
    }
    return ticks;
}

// A row with no value read: every cell a gap.
inline bool allGaps(const std::vector<double>& values)
{
    return !values.empty() && std::all_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
}

// The thread does something else for ms: no timer, no hand-over, no event served meanwhile.
inline void busyFor(qint64 ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
    }
}

// Whole milliseconds from one row time to another.
inline qint64 msBetween(double from, double to)
{
    return qint64(std::llround((to - from) * platform::msPerDay));
}

// A time as the event report and the record protocol write it.
inline QString stampText(double t)
{
    const platform::FormatSettings& fs = platform::formatSettings();
    return platform::formatDateTime(fs.shortDateFormat, t) + QLatin1Char(' ') + platform::formatDateTime(fs.longTimeFormat, t);
}

// The hole's line for text id (no values read: ticks that did not come, or held by the program).
inline QString holeText(int id, double from, double to)
{
    return CLanguage::getInstance()->getText(id).arg(stampText(from), stampText(to));
}

// Either hole line, without its times.
inline bool isHoleText(const QString& text)
{
    for (int id : {CLanguage::textNoValuesRead, CLanguage::textNoValuesReadHeld}) {
        const QString start = CLanguage::getInstance()->getText(id).section(QLatin1Char('%'), 0, 0);
        const QString end = CLanguage::getInstance()->getText(id).section(QStringLiteral("%2"), 1);
        if (text.contains(start) && text.endsWith(end))
            return true;
    }
    return false;
}

// A hole told once: one line of the event report (what a spy on RecordingSession::eventLine caught)
// that ends with one of texts (its reason may be either), and one entry of the record files' protocol
// that is one of them, at the hole's first empty row as the file has it (give or take 50 ms). Empty
// when so, else what is wrong.
inline QString toldOnce(const QList<QList<QVariant>>& events, const std::vector<std::pair<double, QString>>& protocol,
                        const QStringList& texts, double firstEmptyRowTime)
{
    int lines = 0;
    for (const QList<QVariant>& line : events) {
        for (const QString& text : texts)
            lines += line.at(0).toString().endsWith(QLatin1Char(' ') + text) ? 1 : 0;
    }
    int entries = 0;
    QStringList elsewhere;
    for (const auto& [at, entry] : protocol) {
        if (!texts.contains(entry))
            continue;
        ++entries;
        if (std::fabs(at - firstEmptyRowTime) * 86400.0 >= 0.05)
            elsewhere << stampText(at);
    }
    const QString said = texts.join(QStringLiteral(" / "));
    if (lines != 1)
        return said + QStringLiteral(": told %1 times in the event report").arg(lines);
    if (entries != 1)
        return said + QStringLiteral(": %1 times in the record files' protocol").arg(entries);
    if (!elsewhere.isEmpty())
        return said + QStringLiteral(": in the protocol at %1, its first empty row at %2")
                          .arg(elsewhere.front(), stampText(firstEmptyRowTime));
    return {};
}

} // namespace holebook
