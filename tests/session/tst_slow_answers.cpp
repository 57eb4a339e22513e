// Rows without values are told once per stretch, by what emptied them: a device that answers more slowly
// than the rate (told once an answer after such a row shows it, naming the stretch's first row, and not
// again until the device has kept up for some periods), a device that stops answering ("No answer" ...
// "answers again", never told as slow), and the program's own stall (never told as the device's). The
// channel recording on its own timer against devicesim on a pseudo-terminal and on 127.0.0.1, its device
// logging its requests; the record file is saved and read back at the end.
#include "ChannelRecording.h"
#include "RecordingSession.h"
#include "SlowAnswerWatch.h"

#include "PolledDevice.h"

#include "MonotonicClock.h"

#include <Classlanguage.h>

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace polltest;

namespace {

// What the device does from a phase on, for so many rows (or ticks).
//   fast: answers at once; busy: takes 1.5 s per request and no other meanwhile; late900: answers each
//   request 900 ms after it; gone: stops answering (a pseudo-terminal's device goes silent, the one on
//   127.0.0.1 ends); back: answers again (the one on 127.0.0.1 starts anew on its port); stall: the
//   user-interface thread is busy for 1.4 s right after the next tick; tardy: from then on the ticks come
//   0, 40 and 80 ms late by turns (the user-interface thread busy over their due time), so that a tick
//   often comes after the time-out of the request the tick before sent.
struct Phase {
    QString behaviour;
    int rows = 0;
    std::size_t firstRow = 0;  // where its rows begin
};

std::vector<Phase> parsePhases(const QString& script)
{
    std::vector<Phase> phases;
    for (const QString& part : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(QLatin1Char(' '));
        phases.push_back({words.value(0), words.value(1).toInt()});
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

} // namespace

class TestSlowAnswers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void toldOnceByCause_data();
    void toldOnceByCause();
};

void TestSlowAnswers::toldOnceByCause_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("script");
    // The phases of busy answers whose first empty row a slow line names, counted from 0; the rest
    // belong to the stretch before them.
    QTest::addColumn<QList<int>>("toldPhases");
    QTest::addColumn<bool>("outage");  // one "No answer", one "answers again"

    const int keptUp = SlowAnswerWatch::keptUpPeriods;
    for (const Link link : {Link::Pty, Link::Tcp}) {
        const char* name = link == Link::Pty ? "pty" : "tcp";
        QTest::addRow("%s, rate 1, slow device", name) << link << 1 << QStringLiteral("fast 2; busy 12") << QList<int>{1} << false;
        QTest::addRow("%s, rate 1, slow, fast, slow", name)
            << link << 1 << QStringLiteral("fast 2; busy 6; fast %1; busy 6").arg(keptUp + 3) << QList<int>{1, 3} << false;
        // Five ticks: 25 s at rate 5.
        for (const int rate : {1, 5}) {
            QTest::addRow("%s, rate %d, device gone", name, rate)
                << link << rate << QStringLiteral("fast 1; gone 5; back 2") << QList<int>{} << true;
        }
        QTest::addRow("%s, rate 1, 900 ms device after a stall", name)
            << link << 1 << QStringLiteral("late900 3; stall 5") << QList<int>{} << false;
    }
    // Over TCP/IP the link's time-out reaches the user-interface thread before a tick held up with it.
    QTest::addRow("tcp, rate 1, slow device, ticks late by turns")
        << Link::Tcp << 1 << QStringLiteral("fast 2; tardy 0; busy 12") << QList<int>{2} << false;
}

void TestSlowAnswers::toldOnceByCause()
{
    QFETCH(Link, link);
    QFETCH(int, rate);
    QFETCH(QString, script);
    QFETCH(QList<int>, toldPhases);
    QFETCH(bool, outage);
    const QStringList deviceOptions = heatingDevice();
    LoggedRecording lr(link, deviceOptions);
    QVERIFY(lr.r.startAndIdentify());
    const std::optional<std::size_t> column = lr.column(QStringLiteral("TI"));
    QVERIFY(column);
    QVERIFY(lr.rateInForce(rate));
    QSignalSpy events(&lr.r.session, &RecordingSession::eventLine);
    const auto told = [&](int id) { return sessiontest::linesEndingWith(events, text(id)); };

    bool stallAtTickEnd = false;
    bool tardy = false;
    const qint64 periodMs = rate * 1000;
    qint64 scheduledFromMs = 0;
    lr.r.host.atTickEnd = [&] {
        if (tardy) {
            // Busy from just before the next tick is due until it is to come.
            const qint64 now = platform::monotonicMs();
            const qint64 next = (now - scheduledFromMs + periodMs / 2) / periodMs + 1;
            const int lateMs = int(next % 3) * 40;
            if (lateMs > 0) {
                const qint64 dueMs = scheduledFromMs + next * periodMs;
                QTimer::singleShot(std::max<qint64>(0, dueMs - 5 - now), Qt::PreciseTimer,
                                   [lateMs] { busyFor(5 + lateMs); });
            }
        }
        if (!std::exchange(stallAtTickEnd, false))
            return;
        // Right after the tick, outside it: the next tick comes late, its request goes out late.
        QTimer::singleShot(0, [] { busyFor(1400); });
    };
    const auto control = [&](const QByteArray& command) {
        return lr.r.device.control(command).startsWith(QLatin1String("ok"));
    };
    std::vector<Phase> phases = parsePhases(script);
    const std::size_t first = lr.rows.size();
    // The schedule counts from when the recording read its clock here: ticks are due a period apart from it.
    scheduledFromMs = platform::monotonicMs();
    lr.r.recording.startTicks();
    const qint64 scheduledByMs = platform::monotonicMs();
    for (Phase& phase : phases) {
        phase.firstRow = lr.rows.size();
        const QString& b = phase.behaviour;
        if (b == QLatin1String("fast")) {
            QVERIFY(control("fault none"));
        } else if (b == QLatin1String("busy")) {
            QVERIFY(control("late 1500") && control("fault busy"));
        } else if (b == QLatin1String("late900")) {
            QVERIFY(lr.answerLate(900));
        } else if (b == QLatin1String("gone")) {
            QVERIFY(link == Link::Pty ? control("fault silent") : lr.r.device.kill());
            QVERIFY(serveUntil([&] { return told(CLanguage::textNoAnswer) > 0; }, hangMs));
        } else if (b == QLatin1String("back")) {
            QVERIFY(link == Link::Pty ? control("fault none")
                                      : lr.r.device.restart(deviceOptions + QStringList{QStringLiteral("--log"), lr.log}));
            QVERIFY(serveUntil([&] { return told(CLanguage::textAnswersAgain) > 0; }, hangMs));
        } else if (b == QLatin1String("stall")) {
            stallAtTickEnd = true;
        } else if (b == QLatin1String("tardy")) {
            tardy = true;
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
        if (phase.behaviour == QLatin1String("busy"))
            QVERIFY2(gaps >= 2, qPrintable(QStringLiteral("a busy phase left %1 rows without values").arg(gaps) + dump));
        if (phase.behaviour == QLatin1String("stall"))
            QVERIFY2(gaps >= 1, qPrintable(QStringLiteral("the stall left no row without values") + dump));
    }

    // The slow device: one line per stretch, in the event report and the record file's protocol, naming
    // the stretch's first row without values that the device emptied (its cycle went out on time) and
    // standing at the row after it (whose tick showed it).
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
        QVERIFY2(entry != file.protocol.end() && std::fabs(entry->first - file.rows[*named + 1].time) * 86400.0 < 0.05,
                 qPrintable(QStringLiteral("the protocol's line is not at row %1").arg(*named + 1) + dump));
    }
    // A device that stops answering is told by the link's two lines alone.
    QCOMPARE(told(CLanguage::textNoAnswer), outage ? 1 : 0);
    QCOMPARE(told(CLanguage::textAnswersAgain), outage ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestSlowAnswers)
#include "tst_slow_answers.moc"
