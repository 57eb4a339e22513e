// A computer that sleeps while a recording window records: the wall clock and the elapsed clock jump
// ahead together, the recording's own timer (monotonic) does not. The real main window and a data
// recording window against devicesim on 127.0.0.1, one row a second on the recording's timer, the
// test's clock following real time; then the sleep, a few more rows, the close with its final save,
// and every numbered record file read back by the record-file library, alone and as one chain.
//
// Each sleep is recorded once (on its first use) and looked at by every test function.

#include "RecordRoad.h"
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"
#include "WindowTestSupport.h"

#include "Classdataprocess.h"
#include "FileViewSession.h"
#include "RecordFileNames.h"
#include "classChannelInterface.h"

#include "ChartStream.h"
#include "Clock.h"
#include "DateTime.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <sys/resource.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace windowtest;
using recordroad::Options;
using recordroad::Road;

namespace {

constexpr double msPerDay = 86400000.0;
constexpr double oldSetpoint = 31.5;
constexpr double newSetpoint = 42.5;
// A row stands at the time it was taken, give or take this (a tick read late, tenths cut off).
constexpr double toleranceMs = 1500;

struct Emitted {
    double wall = 0;       // the test clock when the row reached the chart
    bool gaps = false;     // every cell a gap
    double setpoint = NAN; // the setpoint cell
};

struct FileRow {
    double time = 0;  // absolute: the file's [DATE]/[TIME] and the row's time
    bool gaps = false;
    double setpoint = NAN;
};

struct FileBack {
    QString path;
    QByteArray bytes;
    int result = -1;
    std::vector<FileRow> rows;
    std::vector<std::pair<double, QString>> protocol;
};

struct Run {
    QString failure;  // a step of the recording that did not come
    qint64 sleepMs = 0;
    std::vector<Emitted> emitted;
    std::size_t beforeSleep = 0;  // rows that reached the chart before the sleep
    double wake = 0;              // the wall clock right after the sleep
    std::size_t setpointColumn = 0;
    std::vector<FileBack> files;
    int chainResult = -1;
    QString chainMessage;
    int chainRows = 0;
    QStringList told;  // what the program said (boxes)
    QString eventReport;  // the window's event report before the close
};

bool allGaps(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isnan(v))
            return false;
    return !values.empty();
}

QString stamp(double t)
{
    return platform::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz"), t);
}

double apartMs(double earlier, double later)
{
    return (later - earlier) * msPerDay;
}

// The hole's text without its two times.
QString holeTextStart()
{
    return CLanguage::getTextForLanguage(CLanguage::English, CLanguage::textNoValuesRead).section(QLatin1Char('%'), 0, 0);
}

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

// The setpoint's column: the chart series the device's setpoint goes to.
std::optional<std::size_t> setpointColumn(TmdiSubWindow* w)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    w->scope()->saveChartToStream(&buffer);
    platform::ChartStreamData chart;
    if (!platform::decodeChartStream(buffer.data(), chart))
        return std::nullopt;
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
        const QString title = chart.series[i].title.section(QLatin1Char('\r'), 0, 0).trimmed();
        if (title == QLatin1String("SP") || title == QLatin1String("Setpoint"))
            return i;
    }
    return std::nullopt;
}

#define REQUIRE(condition, text)                                                                                         \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            run.failure = QStringLiteral(text);                                                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

// Records a few rows, sleeps, records a few more and closes the window; the files read back.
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
        oldRows += std::fabs(e.setpoint - oldSetpoint) < 0.006 ? 1 : 0;
        newRowsAfterSleep += afterSleep && std::fabs(e.setpoint - newSetpoint) < 0.006 ? 1 : 0;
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
    REQUIRE(road.serveUntil([&] { return newRowsAfterSleep >= 3; }, 300000), "no rows after the sleep");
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

// Where each row of the files (in order, across the files) should stand: a row read at the time it
// was taken, a gap at the time its tick would have had, a period after the row before it.
std::vector<double> expectedTimes(const Run& run)
{
    std::vector<double> expected;
    for (const Emitted& e : run.emitted) {
        // The rows of a hole come together after it, each where its tick was due: a period after
        // the one before. The first holds what was read before the sleep.
        const bool inHole = !expected.empty() && (e.gaps || apartMs(expected.back(), e.wall) > toleranceMs);
        if (inHole)
            expected.push_back(std::min(e.wall, expected.back() + 1000 / msPerDay));
        else
            expected.push_back(e.wall);
    }
    return expected;
}

std::vector<const FileRow*> chainRows(const Run& run)
{
    std::vector<const FileRow*> rows;
    for (const FileBack& f : run.files)
        for (const FileRow& r : f.rows)
            rows.push_back(&r);
    return rows;
}

// The protocol lines that tell a hole, with their file's name.
std::vector<std::pair<QString, std::pair<double, QString>>> holeLines(const Run& run)
{
    std::vector<std::pair<QString, std::pair<double, QString>>> lines;
    for (const FileBack& f : run.files)
        for (const auto& entry : f.protocol)
            if (entry.second.startsWith(holeTextStart()))
                lines.push_back({QFileInfo(f.path).fileName(), entry});
    return lines;
}

} // namespace

class TestSleepRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(windowtest::useTempFolderIn(temp));
    }

    // Every file reads alone, and the chain opens and appends.
    void filesReadBack_data() { sleeps(); }
    void filesReadBack()
    {
        const Run& run = current();
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QVERIFY(!run.files.empty());
        for (const FileBack& f : run.files)
            QVERIFY2(f.result == 0, qPrintable(QStringLiteral("%1: %2").arg(f.path).arg(f.result)));
        QVERIFY2(run.chainResult == 0, qPrintable(QStringLiteral("%1 %2").arg(run.chainResult).arg(run.chainMessage)));
        QCOMPARE(std::size_t(run.chainRows), chainRows(run).size());
    }

    // The time column never goes back nor repeats, within a file and from one file to the next.
    void timeColumnRunsOn_data() { sleeps(); }
    void timeColumnRunsOn()
    {
        const Run& run = current();
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const std::vector<const FileRow*> rows = chainRows(run);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            if (rows[i]->time <= rows[i - 1]->time)
                QFAIL(qPrintable(QStringLiteral("row %1 at %2 after %3").arg(i).arg(stamp(rows[i]->time), stamp(rows[i - 1]->time))));
        }
    }

    // Each row stands where the time that passed puts it: no row stamped late after the sleep.
    void rowsStandWhenTaken_data() { sleeps(); }
    void rowsStandWhenTaken()
    {
        const Run& run = current();
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const std::vector<const FileRow*> rows = chainRows(run);
        QCOMPARE(rows.size(), run.emitted.size());
        const std::vector<double> expected = expectedTimes(run);
        QStringList off;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double d = apartMs(expected[i], rows[i]->time);
            if (std::fabs(d) > toleranceMs && off.size() < 6)
                off << QStringLiteral("row %1 at %2, taken %3 (%4 s)").arg(i).arg(stamp(rows[i]->time), stamp(expected[i])).arg(d / 1000, 0, 'f', 1);
        }
        QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; "))));
    }

    // The sleep's hole is told once, at its first row without values, to its last: the first row
    // after the sleep holds what was read before it (the polling cycle was through), the rows after
    // it are gaps up to the late tick's row, a gap too.
    void holeToldOnce_data() { sleeps(); }
    void holeToldOnce()
    {
        const Run& run = current();
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QStringList lines;
        std::pair<double, QString> hole;
        for (const auto& [file, entry] : holeLines(run)) {
            if (entry.first < run.wake) {
                lines << file + QLatin1Char(' ') + stamp(entry.first) + QLatin1Char(' ') + entry.second;
                hole = entry;
            }
        }
        QVERIFY2(lines.size() == 1, qPrintable(lines.join(QStringLiteral(" | "))));
        const std::vector<const FileRow*> rows = chainRows(run);
        QVERIFY(rows.size() > run.beforeSleep + 1);
        const double lastBefore = rows[run.beforeSleep - 1]->time;
        // A period after the last row before the sleep: the tick due then, with what it had read.
        const FileRow& first = *rows[run.beforeSleep];
        QVERIFY2(!first.gaps && std::fabs(first.setpoint - oldSetpoint) < 0.006,
                 qPrintable(QStringLiteral("first row of the hole: setpoint %1").arg(first.setpoint)));
        QVERIFY2(std::fabs(apartMs(lastBefore, first.time) - 1000) < 600, qPrintable(stamp(first.time)));
        const std::size_t firstEmpty = run.beforeSleep + 1;
        QVERIFY(rows[firstEmpty]->gaps);
        QVERIFY2(std::fabs(apartMs(rows[firstEmpty]->time, hole.first)) < 50,
                 qPrintable(stamp(hole.first) + QLatin1Char(' ') + stamp(rows[firstEmpty]->time)));
        static const QRegularExpression stamps(QStringLiteral("(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d)"));
        std::vector<double> span;
        for (auto it = stamps.globalMatch(hole.second); it.hasNext();) {
            double t = 0;
            if (platform::tryStrToDateTime(it.next().captured(1), t))
                span.push_back(t);
        }
        QCOMPARE(span.size(), std::size_t(2));
        // Whole seconds in the text.
        QVERIFY2(std::fabs(apartMs(rows[firstEmpty]->time, span[0])) < 1000,
                 qPrintable(hole.second + QStringLiteral(" / first row without values ") + stamp(rows[firstEmpty]->time)));
        // The rows without values run to the last the line names: the late tick's row among them.
        std::size_t lastEmpty = firstEmpty;
        while (lastEmpty + 1 < rows.size() && rows[lastEmpty + 1]->gaps)
            ++lastEmpty;
        QVERIFY2(std::fabs(apartMs(rows[lastEmpty]->time, span[1])) < 1000,
                 qPrintable(hole.second + QStringLiteral(" / last row without values ") + stamp(rows[lastEmpty]->time)));
        QVERIFY(rows[lastEmpty]->time >= run.wake);
        QVERIFY(lastEmpty + 1 < rows.size());
        QVERIFY2(apartMs(rows[lastEmpty]->time, rows[lastEmpty + 1]->time) >= 500,
                 qPrintable(stamp(rows[lastEmpty]->time) + QLatin1Char(' ') + stamp(rows[lastEmpty + 1]->time)));
    }

    // The user at the window still sees the hole's line, also where the file changed after it and
    // the event report was renewed for the new file.
    void holeStaysInView_data() { sleeps(); }
    void holeStaysInView()
    {
        const Run& run = current();
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QString hole;
        for (const auto& [file, entry] : holeLines(run))
            if (entry.first < run.wake)
                hole = entry.second;
        QVERIFY(!hole.isEmpty());
        int shown = 0;
        for (const QString& line : run.eventReport.split(QLatin1Char('\n')))
            shown += line.endsWith(QLatin1Char(' ') + hole) ? 1 : 0;
        QVERIFY2(shown == 1, qPrintable(hole + QStringLiteral(" shown %1 times in:\n").arg(shown) + run.eventReport));
    }

    // No other hole: the program's own work on the sleep's hole (its gap rows through the chart, the
    // save and the next file) keeps the user-interface thread free enough for every tick.
    void noFurtherHole_data() { sleeps(); }
    void noFurtherHole()
    {
        const Run& run = current();
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QStringList lines;
        for (const auto& [file, entry] : holeLines(run))
            if (entry.first >= run.wake)
                lines << file + QLatin1Char(' ') + stamp(entry.first) + QLatin1Char(' ') + entry.second;
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QStringLiteral(" | "))));
    }

    // The rows of the hole are gaps, one a period, but the first, which holds what was read before
    // the sleep; the rows after it hold only values read after the sleep, and the values come back.
    void holeRowsAreGaps_data() { sleeps(); }
    void holeRowsAreGaps()
    {
        const Run& run = current();
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const std::vector<const FileRow*> rows = chainRows(run);
        QVERIFY(rows.size() > run.beforeSleep);
        for (std::size_t i = 0; i < run.beforeSleep; ++i) {
            if (!rows[i]->gaps && std::fabs(rows[i]->setpoint - oldSetpoint) >= 0.006)
                QFAIL(qPrintable(QStringLiteral("row %1 before the sleep holds setpoint %2").arg(i).arg(rows[i]->setpoint)));
        }
        // The hole: the rows before the wake. The first holds what was read before the sleep.
        int gapRows = 0;
        std::size_t i = run.beforeSleep;
        for (; i < rows.size() && rows[i]->time < run.wake; ++i) {
            if (i == run.beforeSleep && std::fabs(rows[i]->setpoint - oldSetpoint) < 0.006)
                continue;
            if (!rows[i]->gaps)
                QFAIL(qPrintable(QStringLiteral("row %1 at %2 in the hole holds values").arg(i).arg(stamp(rows[i]->time))));
            // Every tick of the hole has its row.
            if (apartMs(rows[i - 1]->time, rows[i]->time) >= 1600)
                QFAIL(qPrintable(QStringLiteral("rows %1 and %2: %3 and %4").arg(i - 1).arg(i).arg(stamp(rows[i - 1]->time), stamp(rows[i]->time))));
            ++gapRows;
        }
        QVERIFY2(gapRows >= int(run.sleepMs / 1000) - 2, qPrintable(QString::number(gapRows)));
        // After it: values read after the sleep, or gaps.
        int backRows = 0;
        QStringList stale;
        for (; i < rows.size(); ++i) {
            const double v = rows[i]->setpoint;
            if (std::isnan(v))
                continue;
            if (std::fabs(v - newSetpoint) < 0.006)
                ++backRows;
            else if (stale.size() < 4)
                stale << QStringLiteral("row %1 at %2 holds setpoint %3").arg(i).arg(stamp(rows[i]->time)).arg(v);
        }
        QVERIFY2(stale.isEmpty(), qPrintable(stale.join(QStringLiteral("; ")) + QStringLiteral(" (read before the sleep)")));
        QVERIFY2(backRows >= 3, qPrintable(QString::number(backRows)));
    }

private:
    void sleeps()
    {
        QTest::addColumn<qint64>("sleepMs");
        QTest::newRow("59 min 50 s") << qint64(3590000);
        QTest::newRow("60 min") << qint64(3600000);
        QTest::newRow("61 min") << qint64(3660000);
        QTest::newRow("3 days") << qint64(3 * 86400000LL);
    }
    // The recording of the current row's sleep, made on its first use.
    const Run& current()
    {
        QFETCH(qint64, sleepMs);
        auto it = runs.find(sleepMs);
        if (it == runs.end()) {
            it = runs.emplace(sleepMs, Run{}).first;
            record(it->second, sleepMs);
        }
        return it->second;
    }

    QTemporaryDir temp;
    std::map<qint64, Run> runs;
};

QTEST_MAIN(TestSleepRun)
#include "tst_sleep_run.moc"
