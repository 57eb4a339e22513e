// Several recording windows of the real main window while the computer sleeps for days: the test's
// clock (wall and elapsed time) jumps ahead, the recordings' own timers do not. Each window comes
// back to a hole of three days at one row a second and writes it in blocks, between which the event
// loop runs: the other windows write theirs and tick.
// - holesOfSeveralWindows: three windows (devicesim on a pseudo-terminal, a row every 5 s, and twice
//   on 127.0.0.1, a row a second): each tells its hole once and gets no second one; they write their
//   holes in turns; the poll of the late tick that is done first is answered while the others still
//   write their holes, and it stands in the window's next
//   row, a period on, as every late tick's poll does; the record files keep every row and the one
//   line of each hole. The longest time the event loop was held while the holes were written is
//   printed.
// - closeWhileHoleIsWritten: a window closed, or the program ended, while its hole is being written:
//   the blocks end, and the final save keeps every row written and the hole's line, once. A final save
//   that fails for want of room, and a window the user keeps then: the same hole goes on to its end and
//   is told once.

#include "FullVolume.h"
#include "Heartbeat.h"
#include "RecordRoad.h"
#include "HoleBook.h"
#include "SameValue.h"
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"
#include "WindowTestSupport.h"

#include "Classdataprocess.h"
#include "RecordFileNames.h"
#include "classChannelInterface.h"

#include "ChartStream.h"
#include "Clock.h"
#include "DateTime.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

using namespace windowtest;
using recordroad::Link;
using recordroad::Options;
using recordroad::Road;
using recordroad::setpointColumn;

namespace {

constexpr double msPerDay = 86400000.0;
constexpr qint64 sleepMs = 3 * 86400000LL;
constexpr double oldSetpoint = 31.5;
constexpr double newSetpoint = 42.5;
// A moment between a tick's reading of the clock and its row's going out, on a loaded machine.
constexpr double jitterMs = 50;
// How long the user leaves the final save's question open: some ticks fall due meanwhile.
constexpr qint64 questionMs = 30000;

using holebook::allGaps;
using rowvalues::sameValue;

QString stamp(double t)
{
    return platform::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz"), t);
}

// Either hole line of the text table, without its times (by its cause: the lines of other stretches begin
// alike).
bool isHoleText(const QString& text)
{
    for (int id : {CLanguage::textNoValuesRead, CLanguage::textNoValuesReadHeld}) {
        const QString cause = CLanguage::getTextForLanguage(CLanguage::English, id).section(QStringLiteral("%2"), 1);
        if (text.endsWith(cause))
            return true;
    }
    return false;
}

// A row as a window gave it to its chart.
struct Row {
    double wall = 0;        // the test's clock then
    bool gaps = false;
    double setpoint = NAN;
    qint64 seq = 0;         // its place among the rows of every window
    bool inBlock = false;   // a row of a hole's block
    double due = 0;         // its time: when its tick was due (a gap) or read the clock, on the test's clock
};

// What one window did.
struct Watch {
    std::vector<Row> rows;
    std::size_t beforeSleep = 0;
    std::optional<std::size_t> column;
    bool inBlock = false;
    int blocks = 0;
    QStringList holeLines;  // event-report lines of a hole, after the sleep
    bool awake = false;
};

// Follows window w's rows, blocks and event lines into watch; seq numbers the rows of every window.
void follow(TmdiSubWindow* w, Watch& watch, qint64& seq, const std::shared_ptr<platform::FollowingClock>& clock)
{
    ChannelRecording* recording = &w->channelRecording();
    QObject::connect(recording, &ChannelRecording::holeBlockBegins, [&watch] {
        watch.inBlock = true;
        ++watch.blocks;
    });
    QObject::connect(recording, &ChannelRecording::holeBlockEnds, [&watch] { watch.inBlock = false; });
    QObject::connect(recording, &ChannelRecording::rowRecorded, [&watch, &seq, clock, w](double time, const std::vector<double>& v) {
        if (!watch.column)
            watch.column = setpointColumn(w);
        const double setpoint = watch.column && *watch.column < v.size() ? v[*watch.column] : NAN;
        watch.rows.push_back({clock->now(), allGaps(v), setpoint, ++seq, watch.inBlock, time + w->channelRecording().timeBase()});
    });
    QObject::connect(&w->recording(), &RecordingSession::eventLine, [&watch](const QString& line) {
        if (watch.awake && isHoleText(line))
            watch.holeLines << line;
    });
}

struct FileRow {
    double time = 0;
    bool gaps = false;
};

struct FileBack {
    int result = -1;
    std::vector<FileRow> rows;
    std::vector<std::pair<double, QString>> protocol;
};

FileBack readBack(const QString& path)
{
    FileBack back;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return back;
    auto stream = std::make_shared<QBuffer>();
    stream->setData(f.readAll());
    stream->open(QIODevice::ReadOnly);
    DataProcess process;
    process.registerScopeCallbacks(nullptr, [&back](datarecord* r) { back.rows.push_back({r->time, allGaps(r->values)}); },
                                   nullptr, nullptr, nullptr, nullptr);
    back.result = process.convertCSVToChart(stream, false);
    back.protocol = process.readDataProtocol();
    return back;
}

// Every numbered file of a recording, one after the other.
struct Files {
    QString base;
    int slot = 0;
    int counter = 0;
};

Files filesOf(TmdiSubWindow* w, int slot)
{
    return {QFile::decodeName(w->recordFiles().basePath()), slot, w->recordFiles().counter()};
}

// The rows and protocol lines of a recording's files, in order; empty when a file did not read.
FileBack readAll(const Files& files)
{
    FileBack all;
    all.result = 0;
    for (int c = 1; c <= files.counter + 1; ++c) {
        const QString path = operation::recordFileName(files.base, files.slot, c);
        if (!QFileInfo::exists(path))
            continue;
        const FileBack one = readBack(path);
        if (one.result != 0)
            all.result = one.result;
        all.rows.insert(all.rows.end(), one.rows.begin(), one.rows.end());
        all.protocol.insert(all.protocol.end(), one.protocol.begin(), one.protocol.end());
    }
    return all;
}

// Empty when the files hold every row the window gave (times never going back), and the sleep's
// hole line once, at the hole's first row without values, beside heldLines lines of rows the program held;
// else what is wrong.
QString filesKeepHole(const FileBack& back, const Watch& watch, int heldLines = 0)
{
    if (back.result != 0)
        return QStringLiteral("a file did not read: %1").arg(back.result);
    if (back.rows.size() != watch.rows.size())
        return QStringLiteral("%1 rows in the files, %2 given").arg(back.rows.size()).arg(watch.rows.size());
    for (std::size_t i = 1; i < back.rows.size(); ++i) {
        if (back.rows[i].time <= back.rows[i - 1].time)
            return QStringLiteral("row %1 at %2 after %3").arg(i).arg(stamp(back.rows[i].time), stamp(back.rows[i - 1].time));
    }
    std::optional<double> firstEmpty;
    for (std::size_t i = watch.beforeSleep; i < back.rows.size() && !firstEmpty; ++i) {
        if (back.rows[i].gaps)
            firstEmpty = back.rows[i].time;
    }
    if (!firstEmpty)
        return QStringLiteral("no row without values after the sleep");
    const QString heldCause = CLanguage::getTextForLanguage(CLanguage::English, CLanguage::textNoValuesReadHeld)
                                  .section(QStringLiteral("%2"), 1);
    QStringList lines;
    int held = 0;
    for (const auto& [at, text] : back.protocol) {
        if (isHoleText(text))
            lines << stamp(at) + QLatin1Char(' ') + text;
        held += isHoleText(text) && text.endsWith(heldCause) ? 1 : 0;
    }
    if (lines.size() != 1 + heldLines || held != heldLines)
        return QStringLiteral("%1 hole lines in the files: %2").arg(lines.size()).arg(lines.join(QStringLiteral(" | ")));
    for (const auto& [at, text] : back.protocol) {
        if (isHoleText(text) && !text.endsWith(heldCause) && std::fabs(at - *firstEmpty) * msPerDay >= 50)
            return QStringLiteral("the hole's line at %1, its first empty row at %2").arg(stamp(at), stamp(*firstEmpty));
    }
    return {};
}

// Rows with the setpoint read after the sleep.
int newRows(const Watch& watch)
{
    int n = 0;
    for (std::size_t i = watch.beforeSleep; i < watch.rows.size(); ++i)
        n += sameValue(watch.rows[i].setpoint, newSetpoint) ? 1 : 0;
    return n;
}

Options recordingOptions(Link link, int com, int rateSeconds = 1)
{
    Options o;
    o.link = link;
    o.com = com;
    o.recordRate = QString::number(rateSeconds);
    o.manualTicks = false;  // the recording's own timer
    // Switched off: the values stand still, the setpoint says when it was read.
    o.simArguments = {QStringLiteral("--mode"), QStringLiteral("O"), QStringLiteral("--setpoint"), QString::number(oldSetpoint)};
    o.limitMs = 60000;
    return o;
}

} // namespace

class TestSleepWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(windowtest::useTempFolderIn(temp)); }

    void holesOfSeveralWindows()
    {
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        // What the windows give outlives them.
        const std::vector<Link> links{Link::Pty, Link::Tcp, Link::Tcp};
        const std::vector<int> rates{5, 1, 1};
        std::vector<Watch> watches(links.size());
        qint64 seq = 0;
        Program p;
        std::vector<std::unique_ptr<Road>> roads;
        for (std::size_t i = 0; i < links.size(); ++i) {
            roads.push_back(std::make_unique<Road>(p, recordingOptions(links[i], 7, rates[i])));
            QVERIFY(roads.back()->openWindow());
            // Followed from the start: a window identified first records while the others still wait.
            follow(roads[i]->window, watches[i], seq, clock);
            QVERIFY(roads.back()->pressStart());
        }
        // Each confirmation presses the first identification window that waits for its OK.
        for (auto& road : roads)
            QVERIFY(road->confirmIdentification());
        for (std::size_t i = 0; i < roads.size(); ++i) {
            QVERIFY(roads[i]->waitIdentified());
            QCOMPARE(roads[i]->window->channelRecording().tickIntervalMs(), rates[i] * 1000);
        }

        // A few rows each.
        QVERIFY(roads.front()->serveUntil([&] {
            return std::all_of(watches.begin(), watches.end(), [](const Watch& w) {
                return std::count_if(w.rows.begin(), w.rows.end(), [](const Row& r) { return sameValue(r.setpoint, oldSetpoint); }) >= 3;
            });
        }));
        // One phase for every window's ticks; the clock jumps after the fourth tick of those that
        // tick every second, a second before the first tick of the other: every late tick comes in
        // the same turn of the event loop, and their holes are written in the order they came.
        std::vector<std::size_t> restartedAt;
        for (std::size_t i = 0; i < roads.size(); ++i) {
            restartedAt.push_back(watches[i].rows.size());
            roads[i]->window->channelRecording().startTicks();
        }
        QVERIFY(roads.front()->serveUntil([&] {
            for (std::size_t i = 0; i < roads.size(); ++i) {
                if (rates[i] == 1 && watches[i].rows.size() < restartedAt[i] + std::size_t(rates[0] - 1))
                    return false;
            }
            return true;
        }));
        QCOMPARE(watches[0].rows.size(), restartedAt[0]);
        // What the devices answer after the sleep tells the rows that were read after it.
        for (auto& road : roads)
            QVERIFY(road->device.control("setpoint " + QByteArray::number(newSetpoint)).startsWith(QLatin1String("ok")));
        for (Watch& watch : watches) {
            watch.beforeSleep = watch.rows.size();
            watch.awake = true;
        }
        Heartbeat heartbeat;
        heartbeat.start();
        clock->advanceMs(sleepMs);
        // Each hole written (they are written in turns: the last may still write the rows due since the
        // wake when the others record again).
        QVERIFY(roads.front()->serveUntil([&] {
            return std::all_of(watches.begin(), watches.end(), [](const Watch& w) { return newRows(w) >= 3; })
                && std::none_of(roads.begin(), roads.end(), [](const auto& road) {
                       return road->window->channelRecording().writingHole();
                   });
        }, 600000));
        const double longestBlockMs = heartbeat.longestMs();
        // A second hole would follow the first within a few ticks.
        const qint64 settleFrom = seq;
        QVERIFY(roads.front()->serveUntil([&] {
            return std::all_of(watches.begin(), watches.end(), [&](const Watch& w) { return w.rows.back().seq > settleFrom + 6; });
        }, 60000));

        // Each window's hole: its rows in blocks, the late tick's own slot the last of them.
        struct Hole {
            std::size_t first = 0;  // the hole's first row
            std::size_t own = 0;    // the late tick's own row, where its tick was due
        };
        std::vector<Hole> holes(watches.size());
        for (std::size_t i = 0; i < watches.size(); ++i) {
            const Watch& w = watches[i];
            const auto first = std::find_if(w.rows.begin() + qsizetype(w.beforeSleep), w.rows.end(), [](const Row& r) { return r.inBlock; });
            QVERIFY2(first != w.rows.end(), qPrintable(QStringLiteral("window %1 wrote no hole").arg(i)));
            auto after = first;
            while (after != w.rows.end() && after->inBlock)
                ++after;
            QVERIFY(after != w.rows.end());
            holes[i] = {std::size_t(first - w.rows.begin()), std::size_t(after - w.rows.begin()) - 1};
            qInfo("window %zu (%s, a row every %d s): %zu rows in %d blocks, rows %lld to %lld of all windows", i,
                  links[i] == Link::Pty ? "pseudo-terminal" : "127.0.0.1", rates[i], holes[i].own - holes[i].first, w.blocks,
                  w.rows[holes[i].first].seq, w.rows[holes[i].own].seq);
        }
        qInfo("longest time the event loop was held while the holes were written: %.1f ms", longestBlockMs);

        // Each told its hole once, first, as the ticks that did not come. A tick that came half a period late
        // after it (a loaded machine) is a short hole of its own, told as such after it.
        const auto span = [](const QString& line) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(" from (.+) to (.+): ")).match(line);
            const auto at = [](const QString& text) {
                return QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy hh:mm:ss")).toMSecsSinceEpoch();
            };
            return std::pair{at(m.captured(1)), at(m.captured(2))};
        };
        for (std::size_t i = 0; i < watches.size(); ++i) {
            const Watch& w = watches[i];
            const QString all = QStringLiteral("window %1: %2").arg(i).arg(w.holeLines.join(QStringLiteral(" | ")));
            QVERIFY2(!w.holeLines.isEmpty(), qPrintable(all));
            const QString noticed = CLanguage::getTextForLanguage(CLanguage::English, CLanguage::textNoValuesRead).section(QStringLiteral("%2"), 1);
            for (const QString& line : w.holeLines)
                QVERIFY2(line.endsWith(noticed), qPrintable(all));
            const auto [from, to] = span(w.holeLines.front());
            QVERIFY2(to - from > sleepMs / 2, qPrintable(all));
            for (qsizetype k = 1; k < w.holeLines.size(); ++k) {
                const auto [laterFrom, laterTo] = span(w.holeLines.at(k));
                QVERIFY2(laterFrom > to && laterTo - laterFrom < 60000, qPrintable(all));
            }
            for (std::size_t r = holes[i].own + 1; r < w.rows.size(); ++r)
                QVERIFY2(!w.rows[r].inBlock, qPrintable(QStringLiteral("window %1: a hole's row after its late tick").arg(i)));
            QVERIFY2(holes[i].own + 1 - holes[i].first >= std::size_t(sleepMs / (1000 * rates[i])) - 1,
                     qPrintable(QString::number(holes[i].own + 1 - holes[i].first)));
        }

        // The event loop runs between the blocks: a window's late tick ran while another wrote its hole.
        bool tickedAmongBlocks = false;
        for (std::size_t i = 0; i < watches.size(); ++i) {
            const qint64 from = watches[i].rows[holes[i].first].seq;
            const qint64 to = watches[i].rows[holes[i].own - 1].seq;
            for (std::size_t j = 0; j < watches.size(); ++j) {
                if (j == i)
                    continue;
                for (std::size_t r = holes[j].own; r < watches[j].rows.size(); ++r)
                    tickedAmongBlocks = tickedAmongBlocks || (watches[j].rows[r].seq > from && watches[j].rows[r].seq < to);
            }
        }
        QVERIFY(tickedAmongBlocks);

        // The late tick's poll stands in the window's next row, a tick's own a period on. The hole done
        // first has its poll answered (through the event loop) while the others still write theirs.
        std::size_t firstDone = 0;
        for (std::size_t i = 1; i < watches.size(); ++i) {
            if (watches[i].rows[holes[i].own].seq < watches[firstDone].rows[holes[firstDone].own].seq)
                firstDone = i;
        }
        for (std::size_t i = 0; i < watches.size(); ++i) {
            const Watch& w = watches[i];
            QVERIFY(holes[i].own + 1 < w.rows.size());
            const Row& own = w.rows[holes[i].own];
            const Row& next = w.rows[holes[i].own + 1];
            QVERIFY2(!next.inBlock && sameValue(next.setpoint, newSetpoint),
                     qPrintable(QStringLiteral("window %1: the row after the late tick holds setpoint %2").arg(i).arg(next.setpoint)));
            // The next tick is due a period after the late tick's own slot, and comes less than half a
            // period after it is due (later it were a hole of its own, which the one hole each above
            // rules out). The own row itself is written when the hole's last block ends, anywhere in
            // that period.
            const double periods = (next.due - own.due) * msPerDay / (1000.0 * rates[i]);
            const double lateMs = (next.wall - own.due) * msPerDay - 1000.0 * rates[i];
            QVERIFY2(std::fabs(periods - 1) < 0.5 && lateMs > -jitterMs && lateMs < 500.0 * rates[i],
                     qPrintable(QStringLiteral("window %1: the next row %2 periods after the late tick's own, %3 ms after "
                                               "it was due").arg(i).arg(periods).arg(lateMs)));
        }
        const qint64 polledAt = watches[firstDone].rows[holes[firstDone].own].seq;
        qint64 othersLast = 0;
        for (std::size_t j = 0; j < watches.size(); ++j) {
            if (j != firstDone)
                othersLast = std::max(othersLast, watches[j].rows[holes[j].own - 1].seq);
        }
        qInfo("rows of the other holes after the first late tick's poll: %lld", othersLast - polledAt);
        QVERIFY2(othersLast > polledAt + 1000, "the other holes were written before the first late tick's poll");

        // The files keep every row and each hole's line once.
        std::vector<Files> files;
        for (auto& road : roads)
            files.push_back(filesOf(road->window, road->slot));
        p.prompts.yesNoAnswers = {true};
        QVERIFY(p.main->close());
        flushDeletes();
        for (std::size_t i = 0; i < watches.size(); ++i) {
            const QString wrong = filesKeepHole(readAll(files[i]), watches[i]);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("window %1: %2").arg(i).arg(wrong)));
        }

        // The holes are written in turns, not block by block: the writer changes only where a hole's next row
        // waits (for a request open at the sleep, for the ticks' answers at its end). Counted once the
        // windows are closed: the ticks would wait meanwhile.
        std::vector<std::uint8_t> writer(std::size_t(seq) + 1, std::uint8_t(watches.size()));
        for (std::size_t i = 0; i < watches.size(); ++i) {
            for (const Row& row : watches[i].rows) {
                if (row.inBlock)
                    writer[std::size_t(row.seq)] = std::uint8_t(i);
            }
        }
        int switches = 0;
        std::uint8_t lastWriter = std::uint8_t(watches.size());
        for (const std::uint8_t w : writer) {
            if (w == watches.size())
                continue;
            switches += lastWriter != watches.size() && lastWriter != w ? 1 : 0;
            lastWriter = w;
        }
        qInfo("the writer of the holes changed %d times", switches);
        QVERIFY2(switches <= 4 * int(watches.size()), qPrintable(QString::number(switches)));
    }

    void closeWhileHoleIsWritten_data()
    {
        QTest::addColumn<bool>("programEnds");
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("window closed") << false << false;
        QTest::newRow("program ends") << true << false;
        QTest::newRow("final save fails, window kept") << false << true;
    }
    void closeWhileHoleIsWritten()
    {
        QFETCH(bool, programEnds);
        QFETCH(bool, saveFails);
        // Room for the files of three days' rows.
        testsupport::FullVolume volume(qint64(256) << 20);
        QVERIFY(volume.isValid());
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Watch watch;
        qint64 seq = 0;
        Program p;
        Options o = recordingOptions(Link::Tcp, 7);
        if (saveFails)
            o.fileAnswer = volume.filePath(QStringLiteral("rec"));
        Road road(p, o);
        QVERIFY(road.startAndIdentify());
        QPointer<TmdiSubWindow> w = road.window;
        follow(w, watch, seq, clock);
        QVERIFY(road.serveUntil([&] { return watch.rows.size() >= 3 && !w->recording().channel()->pollPending(); }));
        watch.beforeSleep = watch.rows.size();
        watch.awake = true;
        clock->advanceMs(sleepMs);
        const double wake = clock->now();
        // A few blocks written, far from the hole's end.
        QVERIFY(road.serveUntil([&] { return watch.blocks >= 3 && !watch.inBlock; }, 120000));
        QVERIFY(w->channelRecording().writingHole());
        const Files files = filesOf(w, road.slot);
        if (saveFails) {
            // The final save finds no room; the user keeps the window (the close is asked for, the data that is
            // in no file is not given up). The question stays open for half a minute; the blocks go on after
            // it, the same hole, and the ticks due while it was open are the program's.
            QVERIFY(volume.fill(0));
            p.prompts.yesNoAnswers = {true, false};
            // The save's failure, then whether the data in no file may go (the close's own question comes first).
            const QString keepQuestion =
                QStringLiteral("\r\n") + CLanguage::getTextForLanguage(CLanguage::English, 122).section(QLatin1Char('$'), 0, 0);
            std::optional<double> questionFrom;
            std::optional<double> questionTo;
            for (int i = 0; i < 4; ++i) {
                p.prompts.whileOpen.push_back([&] {
                    if (questionFrom || !p.prompts.asked.back().text.contains(keepQuestion))
                        return;
                    questionFrom = clock->now();
                    clock->advanceMs(questionMs);
                    questionTo = clock->now();
                });
            }
            QVERIFY(!w->close());
            QVERIFY(w);
            p.prompts.whileOpen.clear();
            QVERIFY(questionFrom && questionTo);
            volume.release();
            QVERIFY(road.serveUntil([&] { return !w->channelRecording().writingHole(); }, 300000));
            const std::size_t after = watch.rows.size();
            QVERIFY(road.serveUntil([&] { return watch.rows.size() >= after + 2; }));
            p.prompts.yesNoAnswers = {true};
            QVERIFY(w->close());
            flushDeletes();
            QVERIFY(!w);
            // Two lines, each by its cause: the sleep's rows, and those due while the question was open.
            const QString heldLine = CLanguage::getTextForLanguage(CLanguage::English, CLanguage::textNoValuesReadHeld);
            const QString fromText = heldLine.section(QStringLiteral("%1"), 0, 0);
            const QString heldCause = heldLine.section(QStringLiteral("%2"), 1);
            QVERIFY2(watch.holeLines.size() == 2 && !watch.holeLines.front().endsWith(heldCause)
                         && watch.holeLines.back().endsWith(heldCause),
                     qPrintable(watch.holeLines.join(QStringLiteral(" | "))));
            // Its first row was due while the question was open (the line's times are whole seconds).
            platform::TDateTime heldFrom = 0;
            QVERIFY(platform::tryStrToDateTime(
                watch.holeLines.back().section(fromText, 1).section(QStringLiteral(" to "), 0, 0), heldFrom));
            QVERIFY2(heldFrom > *questionFrom - 1000 / msPerDay && heldFrom <= *questionTo,
                     qPrintable(watch.holeLines.back() + QStringLiteral(", question from %1 to %2")
                                                            .arg(stamp(*questionFrom), stamp(*questionTo))));
            const FileBack back = readAll(files);
            const QString wrong = filesKeepHole(back, watch, 1);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            // Its one stretch of rows without values reaches the wake.
            std::size_t last = watch.beforeSleep;
            while (last < back.rows.size() && !back.rows[last].gaps)
                ++last;
            while (last + 1 < back.rows.size() && back.rows[last + 1].gaps)
                ++last;
            QVERIFY2(last < back.rows.size() && back.rows[last].time >= wake - 2000 / msPerDay,
                     qPrintable(QStringLiteral("the hole's rows end at %1, the wake at %2").arg(stamp(back.rows[last].time), stamp(wake))));
            return;
        }
        p.prompts.yesNoAnswers = {true};
        if (programEnds)
            QVERIFY(p.main->close());
        else
            QVERIFY(w->close());
        flushDeletes();
        QVERIFY(!w);
        // The blocks ended with the close: no row came after it.
        const std::size_t rows = watch.rows.size();
        QTest::qWait(200);
        QCOMPARE(watch.rows.size(), rows);
        QVERIFY2(rows - watch.beforeSleep < std::size_t(sleepMs / 1000) / 2, qPrintable(QString::number(rows)));
        QCOMPARE(watch.holeLines.size(), 1);
        const QString wrong = filesKeepHole(readAll(files), watch);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

private:
    QTemporaryDir temp;
};

QTEST_MAIN(TestSleepWindows)
#include "tst_sleep_windows.moc"
