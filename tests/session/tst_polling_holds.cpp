// The edges of a hold of the program: the whole program (a paused virtual machine, a debugger) or its
// user-interface thread held while a request is open, the program and its device held together and let go at
// once (anywhere in the request's wait), the program held twice, or the device silent a while (an outage). The
// tick after the hold asks in its period; the answer to the request open at the hold stands in the hole's first
// gap row; every answer the device gave stands in exactly one row, read from the device's own log; after a second
// hold or an outage the requests are back on the ticks within two periods. A hole whose rows wait longer than 64
// periods to be written (a machine too slow to write them) keeps every reading the ticks due meanwhile asked for,
// each for its row. The channel recording on its own timer against devicesim on a pseudo-terminal and on
// 127.0.0.1.
#include "ChannelRecording.h"
#include "RecordingSession.h"
#include "LinkFaultWatch.h"

#include "PolledDevice.h"

#include "Classcommandinterpreter.h"
#include "Classtransceiver.h"
#include "classChannelInterface.h"

#include "Clock.h"
#include "DateTime.h"
#include "MonotonicClock.h"

#include <Classlanguage.h>

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using namespace polltest;

namespace {

enum class Hold {
    programStopped,  // every thread of the program
    threadBusy,      // its user-interface thread only
    deviceHeldToo,   // the program and the device, let go together
    deviceSilent,    // the device only: it reads and answers nothing (an outage), the program goes on
};

const char* holdName(Hold hold)
{
    switch (hold) {
    case Hold::programStopped: return "program stopped";
    case Hold::threadBusy: return "thread busy";
    case Hold::deviceHeldToo: return "device held too";
    case Hold::deviceSilent: return "device silent";
    }
    return "";
}

// Where the device's internal temperature stands in a row, and how the answers that carry it begin in the log:
// a device that lists its variables answers them all in one 'Y'.
struct Temperature {
    std::size_t column = 0;
    QByteArray answer;
};

std::optional<Temperature> temperatureOf(const LoggedRecording& lr)
{
    const std::optional<std::size_t> column = lr.column(QStringLiteral("TI"));
    if (!column)
        return std::nullopt;
    const int address = lr.r.session.channel()->getAddress();
    return Temperature{*column, QStringLiteral("[S%1Y").arg(address, 2, 10, QLatin1Char('0')).toLatin1()};
}

// An answer of the device's log and the temperature it carried.
struct Answer {
    qint64 ms = 0;
    double value = NAN;
};

// The answers logged in [from, to) that carry the temperature, decoded as the channel decodes them (a 'Y'
// answer may lead with the device's state, which the rows do not hold).
std::vector<Answer> temperatureAnswers(const LoggedRecording& lr, const Temperature& t, qint64 from, qint64 to)
{
    const std::shared_ptr<CommandInterpreter> interpreter = lr.r.session.channel()->getInterpreter();
    const std::size_t width = lr.r.host.variables.size();
    std::vector<Answer> answers;
    for (const LogLine& line : readLog(lr.log)) {
        if (line.kind != 'A' || line.ms < from || line.ms >= to || !line.frame.startsWith(t.answer))
            continue;
        DataAnswer decoded;
        interpreter->parseAnswer(QString::fromLatin1(line.frame) + QLatin1Char('\r'), decoded);
        const std::size_t at = t.column + (decoded.values.size() > width ? decoded.values.size() - width : 0);
        answers.push_back({line.ms, at < decoded.values.size() && decoded.values[at] ? *decoded.values[at] : NAN});
    }
    return answers;
}

// The rows from `from` to before `to` stand on the ticks' grid: each late as a tick may be (below half a
// period) after a tick's due time, every period one row. The grid's phase is that of the row that stands
// least late (a gap row stands where its tick was due). Empty when so, else the first row that is not.
QString offGrid(const std::vector<Row>& rows, std::size_t from, std::size_t to, qint64 periodMs)
{
    to = std::min(to, rows.size());
    const auto offMs = [&](std::size_t i) {
        return qint64(std::llround((rows[i].time - rows[from].time) * platform::msPerDay));
    };
    qint64 phaseMs = 0;
    for (std::size_t i = from; i < to; ++i) {
        const qint64 off = offMs(i);
        const qint64 nearest = (off >= 0 ? off + periodMs / 2 : off - periodMs / 2) / periodMs;
        phaseMs = std::min(phaseMs, off - nearest * periodMs);
    }
    for (std::size_t i = from; i < to; ++i) {
        const qint64 sinceDue = offMs(i) - phaseMs;
        const qint64 slot = sinceDue / periodMs;
        const qint64 lateMs = sinceDue - slot * periodMs;
        if (lateMs >= periodMs / 2 || slot != qint64(i - from))
            return QStringLiteral("row %1 stands %2 periods and %3 ms after row %4's tick was due")
                .arg(i).arg(slot).arg(lateMs).arg(from);
    }
    return {};
}

// The device answers nothing for ms while the program goes on, then answers late again.
bool silenceDeviceFor(LoggedRecording& lr, qint64 ms)
{
    const qint64 until = platform::monotonicMs() + ms;
    return lr.r.device.control("fault silent").startsWith(QLatin1String("ok"))
        && serveUntil([&] { return platform::monotonicMs() >= until; }, hangMs)
        && lr.r.device.control("fault late").startsWith(QLatin1String("ok"));
}

} // namespace

Q_DECLARE_METATYPE(Hold)

class TestPollingHolds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void theTickAfterAHoldAsks_data();
    void theTickAfterAHoldAsks();
    // Each link in a run of its own (two test entries, run side by side).
    void readingsAcrossAHoldOverPty_data() { readingsAcrossAHold_data(); }
    void readingsAcrossAHoldOverPty() { readingsAcrossAHold(Link::Pty); }
    void readingsAcrossAHoldOverTcp_data() { readingsAcrossAHold_data(); }
    void readingsAcrossAHoldOverTcp() { readingsAcrossAHold(Link::Tcp); }
    void readingsWhileAHoleWaits_data();
    void readingsWhileAHoleWaits();

private:
    void readingsAcrossAHold_data();
    void readingsAcrossAHold(Link link);
};

void TestPollingHolds::theTickAfterAHoldAsks_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("wholeProgram");  // else the user-interface thread alone
    QTest::addColumn<int>("holdMs");
    QTest::newRow("pty, rate 1, program stopped 3 s") << Link::Pty << 1 << true << 3000;
    QTest::newRow("tcp, rate 1, program stopped 3 s") << Link::Tcp << 1 << true << 3000;
    QTest::newRow("tcp, rate 5, program stopped 5 s") << Link::Tcp << 5 << true << 5000;
    QTest::newRow("pty, rate 5, thread busy 8 s") << Link::Pty << 5 << false << 8000;
    QTest::newRow("tcp, rate 1, thread busy 1 s") << Link::Tcp << 1 << false << 1000;
    QTest::newRow("tcp, rate 5, thread busy 5 s") << Link::Tcp << 5 << false << 5000;
}

// The whole program or its user-interface thread held while a request is open, by a device answering
// in 900 ms: the first tick after the hold asks the device in its period, and no reading stands in two rows.
void TestPollingHolds::theTickAfterAHoldAsks()
{
    QFETCH(Link, link);
    QFETCH(int, rate);
    QFETCH(bool, wholeProgram);
    QFETCH(int, holdMs);
    LoggedRecording lr(link, heatingDevice());
    QVERIFY(lr.r.startAndIdentify());
    const std::optional<std::size_t> column = lr.column(QStringLiteral("TI"));
    QVERIFY(column);
    QVERIFY(lr.answerLate(900));
    QVERIFY(lr.rateInForce(rate));
    const std::size_t first = lr.rows.size();
    lr.r.recording.startTicks();
    QVERIFY(lr.rowsUntil(first + 1));

    // Right after the next tick asked (its request is on its way), the hold.
    const std::size_t before = lr.rows.size();
    QVERIFY(lr.rowsUntil(before + 1));
    const qint64 tickMs = lr.rows.back().tickMs;
    QVERIFY(serveUntil([&] { return lr.askedBetween(tickMs, tickMs + 100000); }, hangMs));
    const qint64 holdStart = platform::monotonicMs();
    if (wholeProgram)
        QVERIFY(stopProcessFor(holdMs));
    else
        busyFor(holdMs);
    const qint64 holdEnd = platform::monotonicMs();
    QVERIFY(holdEnd - holdStart >= holdMs);

    // The first tick after the hold, and two more.
    QVERIFY(serveUntil([&] { return !lr.tickStarts.empty() && lr.tickStarts.back() >= holdEnd; }, hangMs));
    const qint64 lateTick = lr.tickStarts.back();
    QVERIFY(serveUntil([&] { return lr.tickStarts.size() >= 3 && lr.tickStarts[lr.tickStarts.size() - 3] >= lateTick; },
                       hangMs));
    lr.r.recording.stopTicks();
    QVERIFY(lr.r.cycleDone());

    const std::vector<qint64> requests = lr.requestTimes();
    const QString dump = dumpRows(lr.rows, *column, requests, first);
    qInfo().noquote() << "hold from" << holdStart << "to" << holdEnd << "ms; rows:" << dump;
    QVERIFY2(lr.askedBetween(lateTick, lateTick + rate * 1000),
             qPrintable(QStringLiteral("the tick at %1 ms after the hold asked nothing").arg(lateTick) + dump));
    // Every row on the ticks' grid, the late tick's too: one a period.
    const QString off = offGrid(lr.rows, first, lr.rows.size(), rate * 1000);
    QVERIFY2(off.isEmpty(), qPrintable(off + dump));
    // The temperature moves with every reading: a value in two rows is one reading recorded twice.
    const std::optional<std::size_t> repeated = lr.repeatedRow(first, *column);
    QVERIFY2(!repeated, qPrintable(QStringLiteral("row %1 repeats the row before").arg(repeated.value_or(0)) + dump));
}

void TestPollingHolds::readingsAcrossAHold_data()
{
    QTest::addColumn<Hold>("hold");
    QTest::addColumn<int>("answerMs");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("twoRequests");
    QTest::addColumn<int>("holdAfterMs");   // the hold begins this long after the device got the request
    QTest::addColumn<int>("secondHoldMs");  // a second hold of the same kind begins this long after the first ends
    QTest::addColumn<int>("holdMs");        // the hold's length (0: a period and a half and more)
    QTest::addColumn<bool>("missedBefore"); // one request before the hold's went unanswered (line noise)
    for (const Hold hold : {Hold::programStopped, Hold::threadBusy}) {
        for (const int ms : {400, 900}) {
            for (const int rate : {1, 5}) {
                QTest::addRow("%s, answers in %d ms, rate %d", holdName(hold), ms, rate)
                    << hold << ms << rate << false << 0 << 0 << 0 << false;
            }
        }
    }
    // The stall ends while the second request of the hole's first period is still out.
    QTest::addRow("thread busy, two requests in 850 ms each, rate 1") << Hold::threadBusy << 850 << 1 << true << 0 << 0 << 0 << false;
    // The answer to the request open at the hold comes right after it, wherever in its wait the hold began.
    for (const int rate : {1, 5})
        QTest::addRow("device held too, answers in 400 ms, rate %d", rate)
            << Hold::deviceHeldToo << 400 << rate << false << 0 << 0 << 0 << false;
    for (const int after : {300, 700}) {
        for (const int ms : {400, 900}) {
            for (const int rate : {1, 5}) {
                QTest::addRow("device held too %d ms into the wait, answers in %d ms, rate %d", after, ms, rate)
                    << Hold::deviceHeldToo << ms << rate << false << after << 0 << 0 << false;
            }
        }
    }
    // Held again while the first hole's gap row waits for that answer.
    for (const int again : {200, 500}) {
        QTest::addRow("device held too, again %d ms after the wake, answers in 900 ms, rate 1", again)
            << Hold::deviceHeldToo << 900 << 1 << false << 0 << again << 0 << false;
    }
    // The answer comes in the hold and waits in the port (the socket) for the program.
    QTest::addRow("program stopped 300 ms into the wait, answers in 400 ms, rate 1")
        << Hold::programStopped << 400 << 1 << false << 300 << 0 << 0 << false;
    // Two list entries: the program stopped in the first one's pass, its answer waiting; the second goes out
    // after it, and the first's answer is the first's.
    QTest::addRow("program stopped 300 ms into the wait, two requests in 400 ms each, rate 1")
        << Hold::programStopped << 400 << 1 << true << 300 << 0 << 0 << false;
    // A device slower than the link's wait, its time not known yet: the tick's next request is out (waiting in
    // the device's line) when the hold comes, and the answer written right after the wake is the given-up
    // request's.
    QTest::addRow("device held too 1200 ms into the wait, answers in 1500 ms, rate 1")
        << Hold::deviceHeldToo << 1500 << 1 << false << 1200 << 0 << 0 << false;
    // Held together right after a request to a device slower than the link's wait: the device has the request
    // alone, and its reading stands in the hole's first gap row.
    QTest::addRow("device held too 50 ms into the wait, answers in 1500 ms, rate 1")
        << Hold::deviceHeldToo << 1500 << 1 << false << 50 << 0 << 0 << false;
    QTest::addRow("device held too 50 ms into the wait for 2 s, answers in 1500 ms, rate 1")
        << Hold::deviceHeldToo << 1500 << 1 << false << 50 << 0 << 2000 << false;
    // One request lost a few before the hold costs its own reading and nothing else: the later answers keep
    // their own requests, the late tick's reading stands in its row, and no line tells a slow device.
    QTest::addRow("program stopped 300 ms into the wait for 2.5 s, a request missed before, answers in 50 ms, rate 1")
        << Hold::programStopped << 50 << 1 << false << 300 << 0 << 2500 << true;
    // An outage of a slow device, and the program stopped twice while the first hole's rows wait: the requests
    // are back on the ticks within two periods. The requests the device ignores keep the ticks' beat (at rate 1
    // the link's wait is a whole period); after 6 s the device is told gone and back, and its serial number is
    // asked after the tick's request, or in a tick's place where the device has no room for it in a period.
    for (const auto& [silentMs, answerMs] : {std::pair{3000, 900}, {6000, 400}, {6000, 900}}) {
        QTest::addRow("device silent %d s, answers in %d ms, rate 1", silentMs / 1000, answerMs)
            << Hold::deviceSilent << answerMs << 1 << false << 0 << 0 << silentMs << false;
    }
    for (const int again : {200, 500}) {
        QTest::addRow("program stopped twice, %d ms apart, answers in 900 ms, rate 1", again)
            << Hold::programStopped << 900 << 1 << false << 0 << again << 0 << false;
    }
}

void TestPollingHolds::readingsAcrossAHold(Link link)
{
    QFETCH(Hold, hold);
    QFETCH(int, answerMs);
    QFETCH(int, rate);
    QFETCH(bool, twoRequests);
    QFETCH(int, holdAfterMs);
    QFETCH(int, secondHoldMs);
    QFETCH(int, holdMs);
    QFETCH(bool, missedBefore);
    LoggedRecording lr(link, heatingDevice());
    QVERIFY(lr.r.startAndIdentify());
    const std::optional<Temperature> temperature = temperatureOf(lr);
    QVERIFY(temperature);
    const std::optional<std::size_t> setpoint = lr.column(QStringLiteral("SP"));
    QVERIFY(setpoint);
    const std::vector<QString> list = lr.r.session.channel()->getCommandList();
    QCOMPARE(list.size(), std::size_t(1));
    QVERIFY(lr.rateInForce(rate));
    QVERIFY(lr.answerLate(answerMs));
    QSignalSpy events(&lr.r.session, &RecordingSession::eventLine);
    if (missedBefore) {
        // The lost request, then two answered ones.
        const qint64 from = platform::monotonicMs();
        QVERIFY(lr.r.device.control("miss 1").startsWith(QLatin1String("ok")));
        for (int i = 0; i < 3; ++i) {
            lr.r.recording.tick();
            QVERIFY(lr.r.cycleDone());
        }
        QCOMPARE(lr.logged('R', from, platform::monotonicMs() + 1) - lr.logged('A', from, platform::monotonicMs() + 1), 1);
    }

    // A tick asks, and the schedule starts with it: its first tick falls in the hold. With two requests the
    // list's is asked once more right after it, and the device's setpoint changes between the two: the
    // second reading is the one the period keeps.
    const qint64 askedAt = platform::monotonicMs();
    lr.r.recording.tick();
    const std::size_t lastBefore = lr.rows.size() - 1;
    lr.r.recording.startTicks();
    constexpr double newSetpoint = 149.5;
    if (twoRequests) {
        QVERIFY(lr.r.session.queueCommand(list.front()));
        QVERIFY(serveUntil([&] { return lr.logged('R', askedAt, askedAt + hangMs) >= 1; }, hangMs));
        QVERIFY(lr.r.device.control("setpoint " + QByteArray::number(newSetpoint)).startsWith(QLatin1String("ok")));
    }
    const qint64 periodMs = rate * 1000;
    // The hold begins while its request is out (with two, while the second is) and lasts past one tick
    // and a half; the stall ends while the second request is still out, in the hole's first tick's period.
    QVERIFY(serveUntil([&] { return lr.logged('R', askedAt, askedAt + hangMs) >= (twoRequests ? 2 : 1); }, hangMs));
    const qint64 periodHoldMs = periodMs + periodMs * 6 / 10 + 400;
    if (holdAfterMs > 0) {
        qint64 reachedAt = 0;
        for (const LogLine& line : readLog(lr.log)) {
            if (line.kind == 'R' && line.ms >= askedAt) {
                reachedAt = line.ms;
                break;
            }
        }
        QVERIFY(reachedAt > 0);
        QVERIFY(serveUntil([&] { return platform::monotonicMs() >= reachedAt + holdAfterMs; }, hangMs));
    }
    const qint64 heldMs = holdMs > 0   ? holdMs
                          : twoRequests ? askedAt + 1550 - platform::monotonicMs()
                                        : periodHoldMs;
    QVERIFY2(heldMs > 0, "the second request went out too late for the stall");
    const bool outage = hold == Hold::deviceSilent;
    const auto holdOnce = [&](qint64 ms) {
        if (hold == Hold::threadBusy)
            busyFor(ms);
        else if (outage)
            QVERIFY(silenceDeviceFor(lr, ms));
        else
            QVERIFY(stopProcessFor(ms, hold == Hold::deviceHeldToo ? lr.r.device.pid() : 0));
    };
    const qint64 holdStart = platform::monotonicMs();
    holdOnce(heldMs);
    const qint64 firstHoldEnd = platform::monotonicMs();
    if (secondHoldMs > 0) {
        QVERIFY(serveUntil([&] { return platform::monotonicMs() >= firstHoldEnd + secondHoldMs; }, hangMs));
        holdOnce(heldMs);
    }
    const qint64 holdEnd = platform::monotonicMs();
    // After an outage (from the device's first answer after it) or a second hold the requests are back on
    // the ticks within two periods; seven periods from then on show whether they stay there.
    const bool settles = outage || secondHoldMs > 0;
    qint64 backAt = holdEnd;
    if (outage) {
        QVERIFY(serveUntil([&] { return lr.logged('A', holdEnd, holdEnd + hangMs) > 0; }, hangMs));
        const std::vector<LogLine> log = readLog(lr.log);
        backAt = std::find_if(log.begin(), log.end(), [&](const LogLine& l) {
                     return l.kind == 'A' && l.ms >= holdEnd;
                 })->ms;
    }
    const qint64 settledFrom = backAt + 2 * periodMs;
    const auto ticksFrom = [&](qint64 from) {
        return std::count_if(lr.tickStarts.begin(), lr.tickStarts.end(), [&](qint64 t) { return t >= from; });
    };

    // The tick after the hold and two more; then the recording stops, and one last tick takes what is left.
    QVERIFY(serveUntil([&] { return !lr.tickStarts.empty() && lr.tickStarts.back() >= holdEnd; }, hangMs));
    const qint64 lateTick =
        *std::find_if(lr.tickStarts.begin(), lr.tickStarts.end(), [&](qint64 t) { return t >= holdEnd; });
    QVERIFY(serveUntil([&] { return ticksFrom(lateTick) >= 3 && (!settles || ticksFrom(settledFrom) >= 8); },
                       hangMs));
    lr.r.recording.stopTicks();
    QVERIFY(lr.r.cycleDone());
    const qint64 lastTick = platform::monotonicMs();
    lr.r.recording.tick();
    QVERIFY(lr.r.cycleDone());

    const std::size_t column = temperature->column;
    const QString dump = dumpRows(lr.rows, column, lr.requestTimes(), lastBefore);
    qInfo().noquote() << "hold from" << holdStart << "to" << holdEnd << "ms, back at" << backAt << "ms; rows:"
                      << dump;
    QVERIFY(lr.rows.size() > lastBefore + 2);
    // The device had one request at a time, but for the one it was asked when it grew slower than the link
    // waits without warning.
    const int overlaps = lr.overlaps();
    QVERIFY2(overlaps >= 0 && overlaps <= (answerMs > Transceiver::responseTimeoutMs ? 1 : 0),
             qPrintable(QStringLiteral("%1 requests came while the device still worked").arg(overlaps) + dump));
    const QByteArray polled = list.front().toLatin1().left(5);
    if (settles) {
        // The list's requests go out on the ticks from then on: in the first half of a period, one at most,
        // not at each answer (those drift through the period, a period at a time). A tick may ask nothing
        // where the request sent late before it was still open (its answer is the period's), never two in a row.
        std::vector<qint64> ticks;
        std::copy_if(lr.tickStarts.begin(), lr.tickStarts.end(), std::back_inserter(ticks),
                     [&](qint64 t) { return t >= settledFrom; });
        // A request that waited in its period for an answer to an earlier one was pushed back by it: a tick late
        // under load pushes the next one a little, never three in a row (a drift pushes every one, for as many
        // periods as the device's spare time per period takes to make up the delay).
        const std::vector<LogLine> log = readLog(lr.log);
        int unasked = 0;
        int pushed = 0;
        for (std::size_t j = 0; j + 1 < ticks.size(); ++j) {
            const int asked = lr.logged('R', ticks[j], ticks[j + 1], polled);
            const int onTick = lr.logged('R', ticks[j], std::min(ticks[j] + periodMs / 2, ticks[j + 1]), polled);
            unasked = asked == 0 ? unasked + 1 : 0;
            QVERIFY2(asked == onTick && asked <= 1 && unasked < 2,
                     qPrintable(QStringLiteral("the tick at %1 ms: %2 requests in its period, %3 in its first half")
                                    .arg(ticks[j]).arg(asked).arg(onTick) + dump));
            const auto request = std::find_if(log.begin(), log.end(), [&](const LogLine& l) {
                return l.kind == 'R' && l.ms >= ticks[j] && l.ms < ticks[j + 1] && l.frame.startsWith(polled);
            });
            if (request == log.end())
                continue;
            const bool waited = std::any_of(log.begin(), request, [&](const LogLine& l) {
                return l.kind == 'A' && l.ms >= ticks[j] && l.ms < request->ms;
            });
            pushed = waited ? pushed + 1 : 0;
            QVERIFY2(pushed < 3, qPrintable(QStringLiteral("the request of the tick at %1 ms is the third in a row "
                                                           "that waited for an earlier answer").arg(ticks[j]) + dump));
        }
    }
    // A lost request is no slow device and no silence.
    if (missedBefore) {
        const QString slow = CLanguage::getInstance()->getText(CLanguage::textSlowDevice).section(QStringLiteral("%1"), 1);
        const QString silent = CLanguage::getInstance()->getText(CLanguage::textNoAnswer);
        for (const QList<QVariant>& line : events) {
            const QString t = line.at(0).toString();
            QVERIFY2(!t.contains(slow) && !t.endsWith(silent), qPrintable(QStringLiteral("told: ") + t + dump));
        }
    }
    // A device told gone and back is asked its serial number once (another may have been plugged in).
    if (outage && holdMs > LinkFaultWatch::silenceFloorMs + Transceiver::responseTimeoutMs) {
        const QByteArray serialQuestion = polled.left(4) + 'F';
        QVERIFY2(lr.logged('R', backAt, lastTick, serialQuestion) == 1,
                 qPrintable(QStringLiteral("the serial number was asked %1 times after the outage")
                                .arg(lr.logged('R', backAt, lastTick, serialQuestion)) + dump));
    }
    // The hole's first gap row holds the answer to the request open at the hold: the first row written after
    // the hold (a hold late in a period may follow a row of its own). An outage makes no hole.
    std::size_t firstGap = lastBefore + 1;
    while (firstGap < lr.rows.size() && lr.rows[firstGap].tickMs < firstHoldEnd)
        ++firstGap;
    if (!outage) {
        QVERIFY2(firstGap + 1 < lr.rows.size() && lr.rows[firstGap].tick > lr.rows[firstGap - 1].tick,
                 qPrintable(QStringLiteral("no gap row after the hold") + dump));
        QVERIFY2(!std::isnan(lr.rows[firstGap].values[column]),
                 qPrintable(QStringLiteral("the hole's first gap row holds no value") + dump));
        if (twoRequests)
            QVERIFY2(sameValue(lr.rows[firstGap].values[*setpoint], newSetpoint),
                     qPrintable(QStringLiteral("the hole's first gap row holds setpoint %1, not the later reading's")
                                    .arg(lr.rows[firstGap].values[*setpoint]) + dump));
    }
    // From the hole's first gap row to the last tick's row, every row on the ticks' grid: one a period.
    const QString off = offGrid(lr.rows, lastBefore + 1, lr.rows.size() - 1, periodMs);
    QVERIFY2(off.isEmpty(), qPrintable(off + dump));
    // The tick after the hold asked in its period; behind a device slower than the wait, as soon as the request
    // still out at the wake ended (the device may have ignored it). After an outage the ticks' requests are
    // looked at above.
    const qint64 askWithinMs = answerMs > 1000 ? periodMs + 1100 : periodMs;
    QVERIFY2(outage || lr.askedBetween(lateTick, lateTick + askWithinMs),
             qPrintable(QStringLiteral("the tick at %1 ms after the hold asked nothing").arg(lateTick) + dump));
    // Every answer the device gave from the hold's request on, decoded from its log as the channel decodes it,
    // stands in one row, in their order (the temperature moves with every reading) ...
    const std::vector<Answer> answers = temperatureAnswers(lr, *temperature, askedAt, lastTick);
    QString told;
    for (const Answer& a : answers)
        told += QStringLiteral(" %1 at %2 ms;").arg(a.value).arg(a.ms);
    const QString both = dump + QStringLiteral("\n  answers:") + told;
    const auto inItsPeriod = [&](qint64 answeredMs) {
        const auto tick = std::find_if(lr.tickStarts.rbegin(), lr.tickStarts.rend(),
                                       [&](qint64 t) { return t <= answeredMs; });
        std::optional<qint64> asked;
        for (const LogLine& line : readLog(lr.log)) {
            if (line.kind == 'R' && line.frame.startsWith(polled) && line.ms <= answeredMs - answerMs)
                asked = line.ms;
        }
        return tick != lr.tickStarts.rend() && *tick >= settledFrom && asked && *asked >= *tick;
    };
    std::vector<std::optional<std::size_t>> heldAnswer(lr.rows.size());
    std::size_t next = 0;
    for (std::size_t i = lastBefore + 1; i < lr.rows.size(); ++i) {
        const double v = lr.rows[i].values[column];
        if (std::isnan(v))
            continue;
        while (next < answers.size() && !sameValue(answers[next].value, v))
            ++next;
        QVERIFY2(next < answers.size(), qPrintable(QStringLiteral("row %1 holds %2, no answer after the one before").arg(i).arg(v) + both));
        heldAnswer[i] = next++;
    }
    // ... the first gap row the one open at the hold (of two in its period the later) ...
    // A device slower than the link's wait, held after its first request was given up, has two requests out at
    // the hold (the given-up one, and the next, written while its time was not known yet) and answers both after
    // the wake: the first gap row holds one of them, and the other may be lost at the hole (its request went out
    // before it), never dated after it. Held earlier in the wait, it has the one.
    const std::size_t outAtHold = answerMs > 1000 && holdAfterMs >= 1000 ? 2 : 1;
    if (outage) {
        // No hole: nothing was open at a hold.
    } else if (outAtHold == 2) {
        QVERIFY2(heldAnswer[firstGap] && *heldAnswer[firstGap] < outAtHold,
                 qPrintable(QStringLiteral("the hole's first gap row holds another answer") + both));
        for (std::size_t i = firstGap + 1; i < lr.rows.size(); ++i)
            QVERIFY2(!heldAnswer[i] || *heldAnswer[i] >= outAtHold,
                     qPrintable(QStringLiteral("row %1 after the hole holds an answer from before it").arg(i) + both));
    } else {
        QVERIFY2(heldAnswer[firstGap] == std::size_t(twoRequests ? 1 : 0),
                 qPrintable(QStringLiteral("the hole's first gap row holds another answer") + both));
    }
    // ... and an answer in no row only where a later one took its place: of two readings in one period the
    // later stands. The first row with a value after it came holds a later one, and none of the rows that
    // began half a period or more after it holds no value before that row.
    for (std::size_t k = outAtHold == 2 ? outAtHold : 0; k < answers.size(); ++k) {
        if (std::find(heldAnswer.begin(), heldAnswer.end(), std::optional<std::size_t>(k)) != heldAnswer.end())
            continue;
        std::optional<std::size_t> row;
        for (std::size_t i = lastBefore + 1; i < lr.rows.size() && !row; ++i) {
            if (lr.rows[i].tickMs <= answers[k].ms)
                continue;
            if (heldAnswer[i])
                row = i;
            else
                QVERIFY2(lr.rows[i].tickMs < answers[k].ms + periodMs / 2,
                         qPrintable(QStringLiteral("answer %1 is in no row, row %2 after it holds none").arg(k).arg(i) + both));
        }
        QVERIFY2(row && *heldAnswer[*row] > k, qPrintable(QStringLiteral("answer %1 is in no row").arg(k) + both));
        // Once the requests are back on the ticks, every reading that came in its request's period stands in a
        // row (the device answers a request no sooner than answerMs after it; one the load made cross a tick
        // may give way to the next period's, as above).
        QVERIFY2(!settles || !inItsPeriod(answers[k].ms),
                 qPrintable(QStringLiteral("answer %1 at %2 ms is in no row").arg(k).arg(answers[k].ms) + both));
    }
}

void TestPollingHolds::readingsWhileAHoleWaits_data()
{
    QTest::addColumn<Link>("link");
    QTest::newRow("pty") << Link::Pty;
    QTest::newRow("tcp") << Link::Tcp;
}

// Ten minutes asleep, then the hole's rows wait for more than 64 periods before they are written (the test
// holds them back). The ticks due meanwhile ask the device, each in its own period: the test's clock moves on
// a period once the last ask was answered. Every answer the device gave meanwhile stands in a row of the
// hole, one row each, in their order (the temperature moves with every reading).
void TestPollingHolds::readingsWhileAHoleWaits()
{
    QFETCH(Link, link);
    constexpr int periods = 80;
    auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
    platform::ScopedClock scoped(clock);
    LoggedRecording lr(link, heatingDevice());
    QVERIFY(lr.r.startAndIdentify());
    const std::optional<Temperature> temperature = temperatureOf(lr);
    QVERIFY(temperature);
    QVERIFY(lr.rateInForce(1));
    lr.r.recording.holdHoleRows(true);
    lr.r.recording.startTicks();
    QVERIFY(lr.rowsUntil(lr.rows.size() + 2));
    QVERIFY(lr.r.cycleDone());

    const std::size_t beforeSleep = lr.rows.size();
    const qint64 wakeMs = platform::monotonicMs();
    clock->advanceMs(600000);
    QVERIFY(serveUntil([&] { return lr.r.recording.writingHole(); }, hangMs));
    const std::size_t held = lr.rows.size();
    QVERIFY(lr.r.cycleDone());
    const auto answered = [&] { return lr.logged('A', wakeMs, platform::monotonicMs() + 1, temperature->answer); };
    for (int i = 0; i < periods; ++i) {
        const int before = answered();
        clock->advanceMs(1000);
        QVERIFY2(serveUntil([&] { return answered() > before && !lr.r.session.channel()->pollPending(); }, hangMs),
                 qPrintable(QStringLiteral("period %1 after the wake: no answer").arg(i + 1)));
    }
    QCOMPARE(lr.rows.size(), held);
    const qint64 releaseMs = platform::monotonicMs();
    lr.r.recording.holdHoleRows(false);
    QVERIFY(serveUntil([&] { return !lr.r.recording.writingHole(); }, hangMs));
    // The last ask's reading may be the next tick's: one last tick takes what is left.
    lr.r.recording.stopTicks();
    QVERIFY(lr.r.cycleDone());
    lr.r.recording.tick();
    QVERIFY(lr.r.cycleDone());

    const std::size_t column = temperature->column;
    const std::vector<Answer> answers = temperatureAnswers(lr, *temperature, wakeMs, releaseMs);
    QVERIFY2(answers.size() > std::size_t(periods), qPrintable(QString::number(answers.size())));
    QString told;
    for (const Answer& a : answers)
        told += QStringLiteral(" %1 at %2 ms;").arg(a.value).arg(a.ms);
    const QString both =
        dumpRows(lr.rows, column, lr.requestTimes(), beforeSleep) + QStringLiteral("\n  answers:") + told;
    std::size_t row = beforeSleep;
    for (std::size_t k = 0; k < answers.size(); ++k) {
        while (row < lr.rows.size() && !sameValue(lr.rows[row].values[column], answers[k].value))
            ++row;
        QVERIFY2(row < lr.rows.size(), qPrintable(QStringLiteral("answer %1 (%2) stands in no row after the one before")
                                                      .arg(k)
                                                      .arg(answers[k].value) + both));
        ++row;
    }
}

QTEST_GUILESS_MAIN(TestPollingHolds)
#include "tst_polling_holds.moc"
