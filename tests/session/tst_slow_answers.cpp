// Rows without values are told once per stretch, by what emptied them: a device that answers more slowly
// than the rate, however much (told once an answer after such a row shows it, naming the stretch's first row,
// and not again until the device has kept up for a while; an outage ends nothing), a device that stops
// answering ("No answer" ... "answers again", never told as slow, never told of one that answers late), a
// silence too short for that (paused, the link lost and back, a request lost: one line naming its rows, and
// the serial number asked), and the program's own stall, late ticks or reconnect (never told as the
// device's). The
// channel recording on its own timer against devicesim on a pseudo-terminal and on 127.0.0.1, its device
// logging its requests; the record file is saved and read back at the end.
#include "ChannelRecording.h"
#include "RecordingSession.h"
#include "SlowAnswerWatch.h"

#include "PolledDevice.h"

#include "MonotonicClock.h"

#include <Classlanguage.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <signal.h>

using namespace polltest;

namespace {

// What the device does from a phase on, for so many rows (or ticks).
//   fast: answers at once; busy: takes 1.5 s per request (busyMS: MS) and no other meanwhile; lateMS: answers
//   each request MS after it; gone: stops answering (a pseudo-terminal's device goes silent, the one on
//   127.0.0.1 ends); back: answers again as before it went (the one on 127.0.0.1 starts anew on its port, its
//   link connects again); stall: the user-interface thread is busy for 1.4 s right after the next tick;
//   inorderMS: serves one request at a time, in order, MS each; miss: the next request is lost (no answer);
//   tardyMS: from then on the ticks come 0, MS/2 and MS late by turns (the user-interface thread busy over
//   their due time), so that a tick often comes after the time-out of the request the tick before sent;
//   stallMS: as stall, busy for MS; pauseMS: the device's process is stopped for MS (it keeps what it was sent
//   and answers it on waking); lossMS: the link is lost for MS and a device is back (the one on 127.0.0.1 ends
//   and starts anew on its port, the pseudo-terminal's cable is pulled and put back: the device hears nothing).
struct Phase {
    QString behaviour;
    int ms = 0;  // the number after the behaviour's name
    int rows = 0;
    std::size_t firstRow = 0;  // where its rows begin
    qint64 startMs = 0;        // when it began (monotonic clock)
};

std::vector<Phase> parsePhases(const QString& script)
{
    std::vector<Phase> phases;
    for (const QString& part : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(QLatin1Char(' '));
        const QString word = words.value(0);
        qsizetype digits = word.size();
        while (digits > 0 && word.at(digits - 1).isDigit())
            --digits;
        phases.push_back({word.left(digits), word.mid(digits).toInt(), words.value(1).toInt()});
    }
    return phases;
}

QString text(int id)
{
    return CLanguage::getInstance()->getText(id);
}

// The slow device's line for a stretch whose first row stands at `first`.
QString slowText(double first)
{
    return text(CLanguage::textSlowDevice).arg(holebook::stampText(first));
}

bool isSlowLine(const QString& line)
{
    return line.contains(text(CLanguage::textSlowDevice).section(QStringLiteral("%1"), 1));
}

// Every row without values is told once: by a line naming a stretch it lies in (the hole's, the device's
// silence, the program's), by a slow line naming the first row of its stretch (its rows go on through the slow
// phases and an outage among them, and a few rows of the phase after, while the device shows it keeps up), or
// by the link's pair (the rows of a device gone, until it answers again). A line names only rows without
// values.
void checkEveryEmptyRowTold(const LoggedRecording& lr, std::size_t column, std::size_t first,
                            const std::vector<Phase>& phases, const QSignalSpy& events, const QString& dump)
{
    const std::vector<Row>& rows = lr.rows;
    const auto empty = [&](std::size_t i) { return std::isnan(rows[i].values[column]); };
    // A stamp has whole seconds: of the rows it may name (a gap row and the late tick's share one), the first
    // without values, or the last such from `from` on.
    const auto rowAt = [&](const QString& stamp, std::optional<std::size_t> from = std::nullopt) {
        std::optional<std::size_t> found;
        for (std::size_t i = from.value_or(first); i < rows.size(); ++i) {
            if (holebook::stampText(rows[i].time) == stamp && empty(i)) {
                found = i;
                if (!from)
                    break;
            }
        }
        return found;
    };
    const auto phaseOf = [&](std::size_t row) {
        std::size_t p = 0;
        while (p + 1 < phases.size() && phases[p + 1].firstRow <= row)
            ++p;
        return p;
    };
    const auto slowPhase = [&](std::size_t p) {
        const QString& b = phases[p].behaviour;
        return b == QLatin1String("busy") || ((b == QLatin1String("inorder") || b == QLatin1String("late")) && phases[p].ms > 1000);
    };
    const auto outagePhase = [&](std::size_t p) {
        return phases[p].behaviour == QLatin1String("gone") || phases[p].behaviour == QLatin1String("back");
    };
    std::vector<int> named(rows.size(), 0);
    std::vector<bool> covered(rows.size(), false);
    // The lines that name a stretch: "...%1...%2...", the two row times in their places.
    std::vector<QRegularExpression> rangeLines;
    for (const int id : {CLanguage::textNoValuesRead, CLanguage::textNoValuesReadHeld, CLanguage::textNoValuesReadSilent,
                         CLanguage::textNoValuesReadProgram}) {
        const QStringList around = text(id).split(QStringLiteral("%1"));
        const QStringList after = around.value(1).split(QStringLiteral("%2"));
        rangeLines.emplace_back(QRegularExpression::escape(around.value(0)) + QStringLiteral("(.+)")
                                + QRegularExpression::escape(after.value(0)) + QStringLiteral("(.+)")
                                + QRegularExpression::escape(after.value(1)) + QLatin1Char('$'));
    }
    for (const QList<QVariant>& line : events) {
        const QString told = line.at(0).toString();
        for (const QRegularExpression& rangeLine : rangeLines) {
            const QRegularExpressionMatch match = rangeLine.match(told);
            if (!match.hasMatch())
                continue;
            const std::optional<std::size_t> from = rowAt(match.captured(1));
            const std::optional<std::size_t> to = from ? rowAt(match.captured(2), from) : std::nullopt;
            QVERIFY2(from && to && *from <= *to, qPrintable(QStringLiteral("a line names no rows: ") + told + dump));
            for (std::size_t i = *from; i <= *to; ++i) {
                QVERIFY2(empty(i), qPrintable(QStringLiteral("a line names row %1, which holds values: ").arg(i) + told + dump));
                ++named[i];
            }
        }
        for (std::size_t i = first; i < rows.size(); ++i) {
            if (!told.endsWith(slowText(rows[i].time)))
                continue;
            for (std::size_t j = i; j < rows.size(); ++j) {
                const std::size_t p = phaseOf(j);
                const bool afterSlow = p > 0 && (slowPhase(p - 1) || outagePhase(p - 1)) && j < phases[p].firstRow + 3;
                if (!slowPhase(p) && !outagePhase(p) && !afterSlow && phaseOf(i) != p)
                    break;
                covered[j] = true;
            }
        }
    }
    // The outage's rows: from its phase (the row before, where it began in a period) until the device answers
    // again.
    for (std::size_t p = 0; p < phases.size(); ++p) {
        if (phases[p].behaviour != QLatin1String("gone"))
            continue;
        std::size_t i = phases[p].firstRow > first ? phases[p].firstRow - 1 : first;
        for (; i < rows.size() && phaseOf(i) <= p; ++i)
            covered[i] = true;
        for (; i < rows.size() && empty(i); ++i)
            covered[i] = true;
    }
    // A stretch is told by the tick after the row with values that ends it, or where no answer judged it (the
    // ticks came late on a loaded machine) a few ticks later: the rows of one that ends that near the end, or
    // runs to the end, may wait still.
    for (std::size_t i = first; i < rows.size(); ++i) {
        std::size_t read = i;
        while (read < rows.size() && empty(read))
            ++read;
        if (read + 2 + std::size_t(SlowAnswerWatch::undecidedPolls) >= rows.size())
            break;
        QVERIFY2(named[i] <= 1, qPrintable(QStringLiteral("row %1 is named by %2 lines").arg(i).arg(named[i]) + dump));
        QVERIFY2(!empty(i) || named[i] == 1 || covered[i],
                 qPrintable(QStringLiteral("row %1 holds no value and no line tells it").arg(i) + dump));
    }
}

} // namespace

class TestSlowAnswers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    // Each link a run of its own: the rows of both would outlast a test function's watch.
    void toldOnceByCauseOverPty_data() { toldOnceByCause_data(Link::Pty); }
    void toldOnceByCauseOverPty() { toldOnceByCause(); }
    void toldOnceByCauseOverTcp_data() { toldOnceByCause_data(Link::Tcp); }
    void toldOnceByCauseOverTcp() { toldOnceByCause(); }
    // Stretches too short for "No answer", a late tick, a slow stretch begun late: runs of their own too.
    void shortStretchesOverPty_data() { shortStretches_data(Link::Pty); }
    void shortStretchesOverPty() { toldOnceByCause(); }
    void shortStretchesOverTcp_data() { shortStretches_data(Link::Tcp); }
    void shortStretchesOverTcp() { toldOnceByCause(); }

private:
    void columns();
    void toldOnceByCause_data(Link only);
    void shortStretches_data(Link link);
    void toldOnceByCause();
};

void TestSlowAnswers::columns()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("script");
    // The phases of busy answers whose first empty row a slow line names, counted from 0; the rest
    // belong to the stretch before them.
    QTest::addColumn<QList<int>>("toldPhases");
    QTest::addColumn<bool>("outage");  // one "No answer", one "answers again"
    // How long a device told slow keeps up before its stretch ends: a minute, or short for the rows that
    // show an end.
    QTest::addColumn<int>("keptUpMs");
}

void TestSlowAnswers::toldOnceByCause_data(Link only)
{
    columns();
    const int minute = int(SlowAnswerWatch::keptUpMsDefault);
    const int keptUp = 3000;
    for (const Link link : {only}) {
        const char* name = link == Link::Pty ? "pty" : "tcp";
        // The slow devices are serial units: one request at a time, in order. The program asks one only once it
        // is free, so nothing waits in its line and its slowness shows.
        QTest::addRow("%s, rate 1, slow device", name)
            << link << 1 << QStringLiteral("fast 2; inorder1500 12") << QList<int>{1} << false << minute;
        // Slower than the rate by a little: it keeps up for some rows between two empty ones.
        QTest::addRow("%s, rate 1, 1.2 s device", name)
            << link << 1 << QStringLiteral("fast 2; inorder1200 18") << QList<int>{1} << false << minute;
        // Slower than the rate by a twentieth: its first late answer leaves a row empty.
        QTest::addRow("%s, rate 1, 1.05 s device", name)
            << link << 1 << QStringLiteral("fast 2; inorder1050 12") << QList<int>{1} << false << minute;
        // Slower than the link's wait: each request times out, and its answer comes after.
        QTest::addRow("%s, rate 1, 2 s device", name)
            << link << 1 << QStringLiteral("fast 2; inorder2000 12") << QList<int>{1} << false << minute;
        QTest::addRow("%s, rate 5, 6 s device", name)
            << link << 5 << QStringLiteral("fast 2; inorder6000 6") << QList<int>{1} << false << minute;
        QTest::addRow("%s, rate 1, slow, fast, slow", name)
            << link << 1 << QStringLiteral("fast 2; inorder1500 6; fast 6; inorder1500 9") << QList<int>{1, 3} << false
            << keptUp;
        // An outage inside a slow stretch ends nothing, and the device slow after it is the same stretch;
        // keeping up after it ends it.
        QTest::addRow("%s, rate 1, slow, gone, back slow, fast, slow", name)
            << link << 1 << QStringLiteral("fast 2; inorder1500 6; gone 0; back 3; fast 6; inorder1500 9")
            << QList<int>{1, 5} << true << keptUp;
        // One request lost on the line costs its reading: one row, told as the device's silence, never as slow.
        QTest::addRow("%s, rate 1, 50 ms device, one request missed", name)
            << link << 1 << QStringLiteral("inorder50 3; miss 0; inorder50 10") << QList<int>{} << false << minute;
        // Five ticks: 25 s at rate 5.
        for (const int rate : {1, 5}) {
            QTest::addRow("%s, rate %d, device gone", name, rate)
                << link << rate << QStringLiteral("fast 1; gone 5; back 2") << QList<int>{} << true << minute;
        }
        // After it answers again the program asks its serial number first: the tick's request goes out late.
        QTest::addRow("%s, rate 1, 400 ms device reconnected", name)
            << link << 1 << QStringLiteral("late400 2; gone 0; back 6") << QList<int>{} << true << minute;
        QTest::addRow("%s, rate 1, 900 ms device after a stall", name)
            << link << 1 << QStringLiteral("late900 3; stall 5") << QList<int>{} << false << minute;
        QTest::addRow("%s, rate 1, 950 ms device, ticks late by turns", name)
            << link << 1 << QStringLiteral("fast 2; tardy60 0; late950 15") << QList<int>{} << false << minute;
    }
    // Over TCP/IP the link's time-out reaches the user-interface thread before a tick held up with it.
    QTest::addRow("tcp, rate 1, slow device, ticks late by turns")
        << Link::Tcp << 1 << QStringLiteral("fast 2; tardy80 0; inorder1500 12") << QList<int>{2} << false << minute;
}

void TestSlowAnswers::shortStretches_data(Link link)
{
    columns();
    const int minute = int(SlowAnswerWatch::keptUpMsDefault);
    const char* name = link == Link::Pty ? "pty" : "tcp";
    // A slow stretch that begins in the middle of a recording: told once, naming its first row.
    QTest::addRow("%s, rate 1, slow from 15 s on", name)
        << link << 1 << QStringLiteral("fast 15; inorder1500 12") << QList<int>{1} << false << minute;
    // Silences too short for "No answer": a device paused (it answers what it kept on waking), and the link
    // lost and a device back. One line names the rows; the device is asked its serial number.
    for (const int ms : {0, 400, 900}) {
        const QByteArray device = ms == 0 ? QByteArray("fast") : "inorder" + QByteArray::number(ms);
        for (const char* what : {"pause", "loss"}) {
            QTest::addRow("%s, rate 1, %d ms device, %s 3 s", name, ms, what)
                << link << 1 << QString::fromLatin1(device + " 3; " + what + "3000 12") << QList<int>{} << false
                << minute;
        }
    }
    for (const char* what : {"pause", "loss"}) {
        QTest::addRow("%s, rate 5, 400 ms device, %s 3 s", name, what)
            << link << 5 << QString::fromLatin1(QByteArray("inorder400 2; ") + what + "3000 9") << QList<int>{} << false
            << minute;
    }
    // A tick 0.6 of a period late: its own slot is the hole's, and the row after it, whose request went out
    // late, is the program's.
    QTest::addRow("%s, rate 1, 400 ms device, a tick 0.6 s late", name)
        << link << 1 << QStringLiteral("inorder400 3; stall1600 10") << QList<int>{} << false << minute;
    QTest::addRow("%s, rate 5, 400 ms device, a tick 3 s late", name)
        << link << 5 << QStringLiteral("inorder400 2; stall8000 8") << QList<int>{} << false << minute;
}

void TestSlowAnswers::toldOnceByCause()
{
    QFETCH(Link, link);
    QFETCH(int, rate);
    QFETCH(QString, script);
    QFETCH(QList<int>, toldPhases);
    QFETCH(bool, outage);
    QFETCH(int, keptUpMs);
    const QStringList deviceOptions = heatingDevice();
    LoggedRecording lr(link, deviceOptions);
    QVERIFY(lr.r.startAndIdentify());
    const std::optional<std::size_t> column = lr.column(QStringLiteral("TI"));
    QVERIFY(column);
    QVERIFY(lr.rateInForce(rate));
    lr.r.session.setSlowKeptUpMs(keptUpMs);
    QSignalSpy events(&lr.r.session, &RecordingSession::eventLine);
    const auto told = [&](int id) { return sessiontest::linesEndingWith(events, text(id)); };

    int stallAtTickEnd = 0;
    int tardyMs = 0;
    const qint64 periodMs = rate * 1000;
    qint64 scheduledFromMs = 0;
    lr.r.host.atTickEnd = [&] {
        if (tardyMs > 0) {
            // Busy from just before the next tick is due until it is to come.
            const qint64 now = platform::monotonicMs();
            const qint64 next = (now - scheduledFromMs + periodMs / 2) / periodMs + 1;
            const int lateMs = int(next % 3) * tardyMs / 2;
            if (lateMs > 0) {
                const qint64 dueMs = scheduledFromMs + next * periodMs;
                QTimer::singleShot(std::max<qint64>(0, dueMs - 5 - now), Qt::PreciseTimer,
                                   [lateMs] { busyFor(5 + lateMs); });
            }
        }
        const int stallMs = std::exchange(stallAtTickEnd, 0);
        if (stallMs <= 0)
            return;
        // Right after the tick, outside it: the next tick comes late, its request goes out late.
        QTimer::singleShot(0, [stallMs] { busyFor(stallMs); });
    };
    const auto control = [&](const QByteArray& command) {
        return lr.r.device.control(command).startsWith(QLatin1String("ok"));
    };
    // How the device answers after it comes back: as before it went.
    QList<QByteArray> answering{"fault none"};
    QStringList answeringOptions;
    std::vector<Phase> phases = parsePhases(script);
    const std::size_t first = lr.rows.size();
    // The schedule counts from when the recording read its clock here: ticks are due a period apart from it.
    scheduledFromMs = platform::monotonicMs();
    lr.r.recording.startTicks();
    const qint64 scheduledByMs = platform::monotonicMs();
    QList<int> shortSilences; // the phases of a pause or a loss
    for (std::size_t phaseIndex = 0; phaseIndex < phases.size(); ++phaseIndex) {
        Phase& phase = phases[phaseIndex];
        phase.firstRow = lr.rows.size();
        phase.startMs = platform::monotonicMs();
        const QString& b = phase.behaviour;
        const QByteArray ms = QByteArray::number(phase.ms);
        if (b == QLatin1String("fast")) {
            answering = {"fault none"};
            answeringOptions = {};
        } else if (b == QLatin1String("busy")) {
            answering = {"late " + (phase.ms > 0 ? ms : QByteArray("1500")), "fault busy"};
            answeringOptions = {QStringLiteral("--late-ms"), QString::fromLatin1(answering[0].mid(5)),
                                QStringLiteral("--fault"), QStringLiteral("busy")};
        } else if (b == QLatin1String("late")) {
            answering = {"late " + ms, "fault late"};
            answeringOptions = {QStringLiteral("--late-ms"), QString::fromLatin1(ms), QStringLiteral("--fault"),
                                QStringLiteral("late")};
        } else if (b == QLatin1String("inorder")) {
            answering = {"late " + ms, "fault inorder"};
            answeringOptions = {QStringLiteral("--late-ms"), QString::fromLatin1(ms), QStringLiteral("--fault"),
                                QStringLiteral("inorder")};
        }
        if (b == QLatin1String("fast") || b == QLatin1String("busy") || b == QLatin1String("late")
            || b == QLatin1String("inorder")) {
            for (const QByteArray& command : answering)
                QVERIFY(control(command));
        } else if (b == QLatin1String("miss")) {
            QVERIFY(control("miss 1"));
        } else if (b == QLatin1String("gone")) {
            QVERIFY(link == Link::Pty ? control("fault silent") : lr.r.device.kill());
            QVERIFY(serveUntil([&] { return told(CLanguage::textNoAnswer) > 0; }, hangMs));
        } else if (b == QLatin1String("back")) {
            if (link == Link::Pty) {
                for (const QByteArray& command : answering)
                    QVERIFY(control(command));
            } else {
                const QStringList logging{QStringLiteral("--log"), lr.log};
                QVERIFY(lr.r.device.restart(deviceOptions + answeringOptions + logging));
            }
            QVERIFY(serveUntil([&] { return told(CLanguage::textAnswersAgain) > 0; }, hangMs));
        } else if (b == QLatin1String("stall")) {
            stallAtTickEnd = phase.ms > 0 ? phase.ms : 1400;
        } else if (b == QLatin1String("pause") || b == QLatin1String("loss")) {
            // From just before a tick, so that its request falls in the silence (at rate 5 one that began after a
            // tick's answer could end before the next tick, and the device would miss nothing).
            const qint64 nextDueMs =
                scheduledFromMs + ((platform::monotonicMs() - scheduledFromMs) / periodMs + 1) * periodMs;
            QVERIFY(serveUntil([&] { return platform::monotonicMs() >= nextDueMs - 200; }, hangMs));
            const qint64 until = platform::monotonicMs() + phase.ms;
            const auto waitOut = [&] { return serveUntil([&] { return platform::monotonicMs() >= until; }, hangMs); };
            if (b == QLatin1String("pause")) {
                QVERIFY(::kill(pid_t(lr.r.device.pid()), SIGSTOP) == 0);
                QVERIFY(waitOut());
                QVERIFY(::kill(pid_t(lr.r.device.pid()), SIGCONT) == 0);
            } else if (link == Link::Pty) {
                QVERIFY(control("fault silent"));
                QVERIFY(waitOut());
                for (const QByteArray& command : answering)
                    QVERIFY(control(command));
            } else {
                QVERIFY(lr.r.device.kill());
                QVERIFY(waitOut());
                const QStringList logging{QStringLiteral("--log"), lr.log};
                QVERIFY(lr.r.device.restart(deviceOptions + answeringOptions + logging));
            }
            shortSilences << int(phaseIndex);
        } else if (b == QLatin1String("tardy")) {
            tardyMs = phase.ms;
        } else {
            QFAIL(qPrintable(QStringLiteral("no such phase: ") + b));
        }
        QVERIFY(lr.rowsUntil(phase.firstRow + std::size_t(phase.rows)));
    }
    lr.r.recording.stopTicks();
    QVERIFY(lr.r.cycleDone());
    QVERIFY(!lr.r.keeper.saveBeforeClose([] {}));

    QString dump = dumpRows(lr.rows, *column, lr.requestTimes(), first);
    dump += QStringLiteral("\n  schedule from %1 ms").arg(scheduledFromMs);
    for (const Phase& phase : phases)
        dump += QStringLiteral("\n  phase %1 from row %2").arg(phase.behaviour).arg(phase.firstRow);
    for (const QList<QVariant>& line : events)
        dump += QStringLiteral("\n  told: ") + line.at(0).toString();
    qInfo().noquote() << dump;
    const auto empty = [&](std::size_t i) { return std::isnan(lr.rows[i].values[*column]); };
    // How late the tick of a row came by the schedule; a tick a tenth of a period late or more sent the
    // request of the next row's period late. The recording read its clock for the schedule between the test's
    // two readings around the start, and for a tick between the tick's start and its row: its lateness lies
    // between the least and the most these give, however loaded the machine.
    const qint64 lateLimitMs = periodMs * SlowAnswerWatch::latePercentOfPeriod / 100;
    const auto lateOf = [&](qint64 ms) { return ms - (ms + periodMs / 2) / periodMs * periodMs; };
    const auto leastLateMs = [&](std::size_t row) { return lateOf(lr.rows[row].tickMs - scheduledByMs); };
    const auto mostLateMs = [&](std::size_t row) { return lateOf(lr.rows[row].rowMs - scheduledFromMs); };
    // The rows a slow line may name for a phase: a row without values whose cycle may have gone out on time,
    // all rows without values before it in the phase having had theirs go out late (the program's); the
    // first whose cycle surely went out on time is the last.
    const auto nameableRows = [&](const Phase& phase) {
        std::vector<std::size_t> rows;
        for (std::size_t i = phase.firstRow; i < phase.firstRow + std::size_t(phase.rows) && i < lr.rows.size(); ++i) {
            if (!empty(i))
                continue;
            if (leastLateMs(i - 1) < lateLimitMs)
                rows.push_back(i);
            if (mostLateMs(i - 1) < lateLimitMs)
                break;
        }
        return rows;
    };

    // Each busy phase leaves rows without values (every other row: a line at each would be many), and
    // a stall leaves one.
    for (const Phase& phase : phases) {
        int gaps = 0;
        for (std::size_t i = phase.firstRow; i < phase.firstRow + std::size_t(phase.rows); ++i)
            gaps += empty(i) ? 1 : 0;
        if (phase.behaviour == QLatin1String("inorder") && phase.ms > 1000)
            QVERIFY2(gaps >= 1, qPrintable(QStringLiteral("a slow phase left no row without values") + dump));
        if (phase.behaviour == QLatin1String("busy"))
            QVERIFY2(gaps >= 2, qPrintable(QStringLiteral("a busy phase left %1 rows without values").arg(gaps) + dump));
        if (phase.behaviour == QLatin1String("stall") && phase.ms == 0)
            QVERIFY2(gaps >= 1, qPrintable(QStringLiteral("the stall left no row without values") + dump));
    }

    // The slow device: one line per stretch, in the event report and the record file's protocol, naming
    // the stretch's first row without values that the device emptied and standing at a row after it (the
    // first tick after the device's late answer shows it, unless the answer may have waited for the program:
    // the next, for a device slower than the link's wait one or two later, under load later still).
    const sessiontest::ReadBack file = sessiontest::readRecordFile(lr.r.file(1));
    QCOMPARE(file.result, 0);
    QCOMPARE(file.rows.size(), lr.rows.size());
    const int slowLines = int(std::count_if(events.begin(), events.end(),
                                            [](const QList<QVariant>& line) { return isSlowLine(line.at(0).toString()); }));
    const int slowEntries = int(std::count_if(file.protocol.begin(), file.protocol.end(),
                                              [](const auto& entry) { return isSlowLine(entry.second); }));
    QVERIFY2(slowLines == toldPhases.size(), qPrintable(QStringLiteral("%1 slow lines").arg(slowLines) + dump));
    QVERIFY2(slowEntries == toldPhases.size(), qPrintable(QStringLiteral("%1 slow protocol entries").arg(slowEntries) + dump));
    for (const int p : toldPhases) {
        std::optional<std::size_t> named;
        QStringList nameable;
        for (const std::size_t row : nameableRows(phases[std::size_t(p)])) {
            nameable << QString::number(row);
            if (sessiontest::linesEndingWith(events, slowText(lr.rows[row].time)) == 1 && !named)
                named = row;
        }
        QVERIFY2(named && *named + 1 < file.rows.size(),
                 qPrintable(QStringLiteral("no line names row %1").arg(nameable.join(QStringLiteral(" or "))) + dump));
        const QString line = slowText(lr.rows[*named].time);
        const auto entry = std::find_if(file.protocol.begin(), file.protocol.end(),
                                        [&](const auto& e) { return e.second == line; });
        QVERIFY2(entry != file.protocol.end(),
                 qPrintable(QStringLiteral("no protocol line names row %1").arg(*named) + dump));
        bool atRowAfter = false;
        for (std::size_t j = *named + 1; j < file.rows.size(); ++j)
            atRowAfter = atRowAfter || std::fabs(entry->first - file.rows[j].time) * 86400.0 < 0.05;
        QVERIFY2(atRowAfter,
                 qPrintable(QStringLiteral("the protocol's line is not at a row after %1").arg(*named) + dump));
    }
    // An in-order device never had a request waiting in its line, but for the one it was asked each time it
    // grew slower than the link waits without warning; a missed request emptied its row alone.
    // A paused device reads what was sent meanwhile on waking, all at once.
    if (script.contains(QLatin1String("inorder")) && !script.contains(QLatin1String("pause"))) {
        int slowDowns = 0;
        bool slow = false;
        for (const Phase& phase : phases) {
            if (phase.behaviour != QLatin1String("fast") && phase.behaviour != QLatin1String("inorder"))
                continue;
            const bool nowSlow = phase.behaviour == QLatin1String("inorder") && phase.ms > 1000;
            slowDowns += nowSlow && !slow ? 1 : 0;
            slow = nowSlow;
        }
        const QString reply = lr.r.device.control("overlaps");
        QVERIFY2(reply.startsWith(QLatin1String("ok overlaps ")), qPrintable(reply));
        QVERIFY2(reply.section(QLatin1Char(' '), 2).toInt() <= slowDowns, qPrintable(reply + dump));
    }
    for (const Phase& phase : phases) {
        if (phase.behaviour != QLatin1String("miss"))
            continue;
        int gaps = 0;
        for (std::size_t i = phase.firstRow; i < lr.rows.size(); ++i)
            gaps += empty(i) ? 1 : 0;
        QVERIFY2(gaps <= 1, qPrintable(QStringLiteral("a missed request left %1 rows without values").arg(gaps) + dump));
    }
    // A device that stops answering is told by the link's two lines alone; a short silence by one line naming
    // its rows (checked below), or by the two where getting the link back took longer than their wait.
    if (shortSilences.isEmpty()) {
        QCOMPARE(told(CLanguage::textNoAnswer), outage ? 1 : 0);
        QCOMPARE(told(CLanguage::textAnswersAgain), outage ? 1 : 0);
    } else {
        QVERIFY2(told(CLanguage::textNoAnswer) <= 1 && told(CLanguage::textAnswersAgain) == told(CLanguage::textNoAnswer),
                 qPrintable(dump));
    }
    // A device back from a silence, however short, is asked its serial number (another may answer now).
    const QByteArray serialQuestion = lr.r.session.channel()->getCommandList().front().toLatin1().left(4) + 'F';
    for (const int p : shortSilences) {
        const qint64 to = std::size_t(p + 1) < phases.size() ? phases[std::size_t(p + 1)].startMs : platform::monotonicMs();
        QVERIFY2(lr.logged('R', phases[std::size_t(p)].startMs, to, serialQuestion) >= 1,
                 qPrintable(QStringLiteral("no serial question after phase %1").arg(p) + dump));
    }
    // A device that lost its recording list (the one on 127.0.0.1, started anew) gets it again right after
    // its first error answer, before the next tick's request.
    if (link == Link::Tcp) {
        const std::vector<LogLine> log = readLog(lr.log);
        const QByteArray listPrefix = serialQuestion.left(4) + 'X';
        for (const int p : shortSilences) {
            if (phases[std::size_t(p)].behaviour != QLatin1String("loss"))
                continue;
            const auto error = std::find_if(log.begin(), log.end(), [&](const LogLine& l) {
                return l.kind == 'A' && l.ms >= phases[std::size_t(p)].startMs && l.frame.contains("\"EY\"");
            });
            // The device started anew knows no list: its first 'Y' is an error answer.
            QVERIFY2(error != log.end(), qPrintable(QStringLiteral("no error answer after phase %1").arg(p) + dump));
            const auto next = std::find_if(error, log.end(), [](const LogLine& l) { return l.kind == 'R'; });
            QVERIFY2(next != log.end() && next->frame.startsWith(listPrefix),
                     qPrintable(QStringLiteral("the request after the first error answer: ")
                                + QString::fromLatin1(next != log.end() ? next->frame : QByteArray()) + dump));
        }
    }
    checkEveryEmptyRowTold(lr, *column, first, phases, events, dump);
}

QTEST_GUILESS_MAIN(TestSlowAnswers)
#include "tst_slow_answers.moc"
