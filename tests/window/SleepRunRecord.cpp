// A sleep of the computer while a recording window records, and the record files read back.
#include "SleepRun.h"

#include "RecordRoad.h"
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"
#include "WindowTestSupport.h"

#include "Classdataprocess.h"
#include "FileViewSession.h"
#include "HoleBook.h"
#include "RecordFileNames.h"
#include "SameValue.h"
#include "classChannelInterface.h"

#include "ChartStream.h"
#include "Clock.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace windowtest;
using holebook::allGaps;
using recordroad::Options;
using recordroad::Road;
using recordroad::setpointColumn;
using rowvalues::sameValue;

namespace sleeprun {
namespace {

std::shared_ptr<QBuffer> streamOf(const QByteArray& bytes)
{
    auto b = std::make_shared<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    return b;
}

FileBack readBack(const QString& path, std::size_t setpointColumn)
{
    FileBack back;
    back.path = path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return back;
    back.bytes = f.readAll();
    DataProcess process;
    process.registerScopeCallbacks(nullptr, [&](datarecord* r) {
        back.rows.push_back({r->time, allGaps(r->values), setpointColumn < r->values.size() ? r->values[setpointColumn] : NAN});
    }, nullptr, nullptr, nullptr, nullptr);
    back.result = process.convertCSVToChart(streamOf(back.bytes), false);
    back.protocol = process.readDataProtocol();
    return back;
}

// File > Open of the first file, File > Append of each next: the result of the first that fails (0
// when none did), and the rows that reached the view.
void readChain(Run& run)
{
    FileViewSession view;
    DataProcess process;
    int rows = 0;
    process.registerScopeCallbacks([](std::vector<series>*) {}, [&rows](datarecord* row) { rows += row ? 1 : 0; },
                                   [](QString, bool) {}, [](QString, unsigned, bool, double) {},
                                   [](std::map<int, QString>*) {}, [](std::map<int, QString>*) {});
    view.beginOpen();
    run.chainResult = 0;
    for (std::size_t i = 0; i < run.files.size() && run.chainResult == 0; ++i) {
        const FileViewSession::ReadResult r =
            view.read(process, run.files[i].path, streamOf(run.files[i].bytes), i > 0, 0, QString());
        run.chainResult = r.result;
        if (r.message)
            run.chainMessage = QFileInfo(run.files[i].path).fileName() + QStringLiteral(": ") + r.message->text;
    }
    run.chainRows = rows;
}

// The file's lines of one kind: after its [DATA] line, or from its [PROTOCOL] line, to the next blank
// or tagged line.
QList<QByteArray> sectionLines(const QByteArray& bytes, const QByteArray& tag, bool withTagLine)
{
    QList<QByteArray> lines;
    bool in = false;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        if (line.startsWith(tag + ';') || line == tag) {
            in = true;
            if (withTagLine)
                lines << line;
            continue;
        }
        if (in && (line.isEmpty() || line.startsWith('[')))
            break;
        if (in)
            lines << line;
    }
    return lines;
}

// What a person pastes into a note: the file's start, its first and last rows, the rows around the
// hole's ends and the protocol.
void printExcerpt(const FileBack& file)
{
    qInfo().noquote() << "==" << QFileInfo(file.path).fileName() << "result" << file.result << "rows" << file.rows.size()
                      << "bytes" << file.bytes.size();
    for (const QByteArray& line : file.bytes.split('\n'))
        if (line.startsWith("[DATE]") || line.startsWith("[TIME]"))
            qInfo().noquote() << "  " << line.trimmed();
    const QList<QByteArray> data = sectionLines(file.bytes, "[DATA]", false);
    std::vector<bool> shown(std::size_t(data.size()), false);
    const auto show = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = std::max<qsizetype>(0, from); i < std::min(to, data.size()); ++i)
            shown[std::size_t(i)] = true;
    };
    show(0, 5);
    show(data.size() - 5, data.size());
    // The ends of each run of gap rows.
    for (std::size_t i = 0; i < file.rows.size() && i < shown.size(); ++i) {
        const bool gap = file.rows[i].gaps;
        const bool before = i > 0 && file.rows[i - 1].gaps;
        if (gap != before && i > 0)
            show(qsizetype(i) - 3, qsizetype(i) + 3);
    }
    bool skipped = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (!shown[std::size_t(i)]) {
            skipped = true;
            continue;
        }
        if (skipped)
            qInfo().noquote() << "   ...";
        skipped = false;
        qInfo().noquote() << "  " << data[i];
    }
    if (skipped)
        qInfo().noquote() << "   ...";
    for (const QByteArray& line : sectionLines(file.bytes, "[PROTOCOL]", true))
        qInfo().noquote() << "  " << line;
}

long peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

#define REQUIRE(condition, text)                                                                                         \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            run.failure = QStringLiteral(text);                                                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

} // namespace

void record(Run& run, qint64 sleepMs)
{
    run.sleepMs = sleepMs;
    QElapsedTimer real;
    real.start();
    // The test's clock follows the time that passes, as the system's boot-time clock does, also
    // while the user-interface thread is busy; the sleep moves it on at once.
    auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
    platform::ScopedClock scoped(clock);

    // What the row handler fills; it outlives the window.
    std::optional<std::size_t> column;
    qint64 burstStart = -1;
    qint64 burstEnd = -1;
    qint64 rotated = -1;
    int oldRows = 0;
    int newRowsAfterSleep = 0;
    std::vector<qint64> emittedAt;  // real milliseconds

    Program p;
    Options o;
    o.manualTicks = false;  // the recording's own timer
    // Switched off: the values stand still, the setpoint says when it was read.
    o.simArguments = {QStringLiteral("--mode"), QStringLiteral("O"), QStringLiteral("--setpoint"), QString::number(oldSetpoint)};
    o.limitMs = 60000;
    Road road(p, o);
    REQUIRE(road.openWindow(), "no recording window");
    TmdiSubWindow* w = road.window;
    QObject::connect(&w->channelRecording(), &ChannelRecording::rowRecorded, [&, w](double, const std::vector<double>& values) {
        // The series are laid out once the device is identified, before its first row.
        if (!column)
            column = setpointColumn(w);
        if (!column)
            return;
        Emitted e;
        e.wall = clock->now();
        e.gaps = allGaps(values);
        e.setpoint = *column < values.size() ? values[*column] : NAN;
        const bool afterSleep = run.beforeSleep > 0;
        if (afterSleep) {
            if (e.gaps && burstStart < 0)
                burstStart = real.elapsed();
            if (!e.gaps && burstStart >= 0 && burstEnd < 0)
                burstEnd = real.elapsed();
        }
        oldRows += sameValue(e.setpoint, oldSetpoint) ? 1 : 0;
        newRowsAfterSleep += afterSleep && sameValue(e.setpoint, newSetpoint) ? 1 : 0;
        run.emitted.push_back(e);
        emittedAt.push_back(real.elapsed());
    });
    QObject::connect(&w->recordFiles(), &RecordFileKeeper::recordFileBegun, [&](int counter, double) {
        qInfo("file %d begun %lld ms after the start", counter, real.elapsed());
        rotated = real.elapsed();
    });
    REQUIRE(road.pressStart() && road.confirmIdentification() && road.waitIdentified(), "not identified");
    if (!column)
        column = setpointColumn(w);
    REQUIRE(column, "no setpoint series");
    run.setpointColumn = *column;
    REQUIRE(w->channelRecording().isTicking() && w->channelRecording().tickIntervalMs() == 1000, "not ticking once a second");

    // Three rows, and the polling cycle of the last one through: what the next row holds was read now.
    REQUIRE(road.serveUntil([&] {
        return oldRows >= 3 && w->recording().channel() && !w->recording().channel()->pollPending();
    }),
            "no rows before the sleep");
    run.beforeSleep = run.emitted.size();
    // The sleep: wall and elapsed time jump together; the recording's timer did not count it. The
    // device meanwhile was given another setpoint, so a row tells when its values were read.
    clock->advanceMs(sleepMs);
    run.wake = clock->now();
    REQUIRE(road.device.control("setpoint " + QByteArray::number(newSetpoint)).startsWith(QLatin1String("ok")),
            "setpoint refused");
    const qint64 slept = real.elapsed();
    // The ticks that fall due while the hole is written ask as they come: rows with values may come before
    // its end.
    REQUIRE(road.serveUntil([&] { return newRowsAfterSleep >= 3 && !w->channelRecording().writingHole(); }, 300000),
            "no rows after the sleep");
    const qint64 rowsBack = real.elapsed();

    run.eventReport = w->serialDataText();
    const QString base = QFile::decodeName(w->recordFiles().basePath());
    const int counter = w->recordFiles().counter();
    const int slot = road.slot;
    p.prompts.yesNoAnswers = {true};
    QElapsedTimer closing;
    closing.start();
    REQUIRE(w->close(), "window not closed");
    flushDeletes();
    const qint64 closeMs = closing.elapsed();
    run.told = p.prompts.messages();

    QElapsedTimer reading;
    reading.start();
    for (int c = 1; c <= counter + 1; ++c) {
        const QString path = operation::recordFileName(base, slot, c);
        if (QFileInfo::exists(path))
            run.files.push_back(readBack(path, run.setpointColumn));
    }
    readChain(run);
    qInfo("sleep %lld ms: %zu rows, %zu files; sleep to 3 rows back %lld ms (gap burst through the chart %lld ms, "
          "rotation %s), close %lld ms, reading %lld ms, all %lld ms, peak RSS %ld MB",
          sleepMs, run.emitted.size(), run.files.size(), rowsBack - slept,
          burstStart >= 0 && burstEnd >= 0 ? burstEnd - burstStart : -1LL,
          rotated >= 0 ? qPrintable(QStringLiteral("%1 ms after the sleep").arg(rotated - slept)) : "none",
          closeMs, reading.elapsed(), real.elapsed(), peakRssMb());
    // Where the user-interface thread stood still after the sleep: rows more than a period and a half apart.
    QStringList stalls;
    for (std::size_t i = run.beforeSleep + 1; i < emittedAt.size(); ++i)
        if (emittedAt[i] - emittedAt[i - 1] > 1500)
            stalls << QStringLiteral("%1 ms before row %2").arg(emittedAt[i] - emittedAt[i - 1]).arg(i);
    if (!stalls.isEmpty())
        qInfo().noquote() << "rows late after the sleep:" << stalls.join(QStringLiteral(", "));
    qInfo().noquote() << "last row before the sleep" << stamp(run.emitted[run.beforeSleep - 1].wall) << "wake"
                      << stamp(run.wake);
    for (const FileBack& f : run.files)
        printExcerpt(f);
    if (!run.told.isEmpty())
        qInfo().noquote() << "told:" << run.told.join(QStringLiteral(" | "));
}

#undef REQUIRE

} // namespace sleeprun
