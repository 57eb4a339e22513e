#pragma once

// A recording on its own timer against devicesim that logs every request and answer with its time on the
// system's monotonic clock, which this process reads too: the polling tests see when each tick asked. The
// rows come with the monotonic time their tick began.
//
// Threads: everything on the test's (user-interface) thread.

#include "ChannelRecording.h"
#include "HoleBook.h"
#include "RecordedChart.h"
#include "SameValue.h"
#include "SessionTestSupport.h"

#include "MonotonicClock.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <unistd.h>

namespace polltest {

using sessiontest::Link;
using sessiontest::Recording;
using holebook::busyFor;
using rowvalues::sameValue;

// Bounds a hang only: every wait ends on the event it waits for.
constexpr int hangMs = 120000;

struct LogLine {
    char kind = 0;  // 'R' a request came, 'A' an answer went out
    qint64 ms = 0;  // monotonic clock
    QByteArray frame;
};

inline std::vector<LogLine> readLog(const QString& path)
{
    std::vector<LogLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() >= 3 && words[0].size() == 1)
            lines.push_back({words[0][0], words[1].toLongLong(), words.mid(2).join(' ')});
    }
    return lines;
}

// Stops this whole process (every thread) for ms, as a paused virtual machine or a debugger does, and
// lets it go on: a shell of its own sends the signals. alsoPid: a process held and let go with it (the
// device, when the machine that was paused held its network too). Returns when it has gone on.
inline bool stopProcessFor(qint64 ms, qint64 alsoPid = 0)
{
    const QString pids = alsoPid > 0 ? QStringLiteral("%1 %2").arg(::getpid()).arg(alsoPid) : QString::number(::getpid());
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("kill -STOP %1; sleep %2; kill -CONT %1")
                                           .arg(pids)
                                           .arg(double(ms) / 1000.0, 0, 'f', 3)});
    return shell.waitForStarted(10000) && shell.waitForFinished(hangMs) && shell.exitCode() == 0;
}

// A device that heats towards a far setpoint: its temperature moves with every reading.
inline QStringList heatingDevice()
{
    return {QStringLiteral("--mode"), QStringLiteral("I"), QStringLiteral("--setpoint"), QStringLiteral("150")};
}

// A row as it came, with the monotonic time its tick began.
struct Row {
    int tick = 0;
    qint64 tickMs = 0;
    double time = 0;
    std::vector<double> values;
    // When the row came (monotonic clock): the recording read its clock for the tick between tickMs and this.
    qint64 rowMs = 0;
};

// The recording on its own timer, its device logging, the rows and the ticks' times kept.
struct LoggedRecording {
    explicit LoggedRecording(Link link, const QStringList& extra = {})
        : log(logDir.filePath(QStringLiteral("device.log")))
        , r(link, extra + QStringList{QStringLiteral("--log"), log})
    {
        r.host.atTickBegin = [this] { tickStarts.push_back(platform::monotonicMs()); };
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded, [this](double time, const std::vector<double>& values) {
            rows.push_back({r.host.ticksBegun, tickStarts.empty() ? 0 : tickStarts.back(), time, values,
                            platform::monotonicMs()});
        });
    }
    // The column of the device's internal temperature.
    std::optional<std::size_t> column(const QString& name) const
    {
        for (std::size_t i = 0; i < r.host.variables.size(); ++i) {
            if (r.host.variables[i].name == name)
                return i;
        }
        return std::nullopt;
    }
    std::vector<qint64> requestTimes() const
    {
        std::vector<qint64> times;
        for (const LogLine& line : readLog(log)) {
            if (line.kind == 'R')
                times.push_back(line.ms);
        }
        return times;
    }
    // A request came to the device in [from, to).
    bool askedBetween(qint64 from, qint64 to) const
    {
        const std::vector<qint64> times = requestTimes();
        return std::any_of(times.begin(), times.end(), [&](qint64 t) { return t >= from && t < to; });
    }
    // The lines of kind ('R' requests, 'A' answers) logged in [from, to) whose frame starts with prefix.
    int logged(char kind, qint64 from, qint64 to, const QByteArray& prefix = {}) const
    {
        int count = 0;
        for (const LogLine& line : readLog(log))
            count += line.kind == kind && line.ms >= from && line.ms < to && line.frame.startsWith(prefix) ? 1 : 0;
        return count;
    }
    // The record rate in force now: it takes force at the end of a tick, after the cycle running is through;
    // the next cycle is through too.
    bool rateInForce(int rate)
    {
        if (!r.recording.setRecordRate(rate) || !r.cycleDone())
            return false;
        r.recording.tick();
        return r.recording.recordRate() == rate && r.cycleDone();
    }
    // The device answers every request ms after it begins it from now on, one at a time and in order, as a
    // serial unit does.
    bool answerLate(int ms)
    {
        return r.device.control("late " + QByteArray::number(ms)).startsWith(QLatin1String("ok"))
            && r.device.control("fault inorder").startsWith(QLatin1String("ok"));
    }
    // Requests that came while the device still worked on an earlier one.
    int overlaps()
    {
        const QString reply = r.device.control("overlaps");
        return reply.startsWith(QLatin1String("ok overlaps ")) ? reply.section(QLatin1Char(' '), 2).toInt() : -1;
    }
    // The first row from `first` on that holds the reading of the row before again in column (the device's
    // temperature moves with every reading), if any.
    std::optional<std::size_t> repeatedRow(std::size_t first, std::size_t column) const
    {
        for (std::size_t i = first + 1; i < rows.size(); ++i) {
            const double now = rows[i].values[column];
            if (!std::isnan(now) && sameValue(rows[i - 1].values[column], now))
                return i;
        }
        return std::nullopt;
    }
    bool rowsUntil(std::size_t count)
    {
        return serveUntil([&] { return rows.size() >= count; }, hangMs);
    }

    QTemporaryDir logDir;
    QString log;
    Recording r;
    std::vector<qint64> tickStarts;
    std::vector<Row> rows;
};

inline QString dumpRows(const std::vector<Row>& rows, std::size_t column, const std::vector<qint64>& requests,
                 std::size_t from = 0)
{
    QString text;
    for (std::size_t i = from; i < rows.size(); ++i) {
        const qint64 start = rows[i].tickMs;
        const qint64 end = i + 1 < rows.size() ? rows[i + 1].tickMs : start + 1000000;
        QStringList asked;
        for (qint64 t : requests) {
            if (t >= start && t < end)
                asked << QString::number(t - start);
        }
        text += QStringLiteral("\n  row %1 (tick %2 at %3 ms): %4, requests at +%5 ms")
                    .arg(i)
                    .arg(rows[i].tick)
                    .arg(start)
                    .arg(column < rows[i].values.size() ? rows[i].values[column] : NAN)
                    .arg(asked.join(QStringLiteral(", +")));
    }
    return text;
}

} // namespace polltest
