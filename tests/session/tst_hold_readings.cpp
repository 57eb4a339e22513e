// The two edges of a hold of the program: the request open when it began and the first request after
// it. The whole program stopped (a paused virtual machine, a debugger), its user-interface thread busy,
// or the program and its device held together and let go at once, while the device answers a request
// 400 or 900 ms late. Where every reading went is read from the device's own log: the answer to the
// request open at the hold stands in the hole's first gap row, the tick after the hold asks in its
// period, and every answer the device gave stands in exactly one row. The channel recording on its own
// timer against devicesim on a pseudo-terminal and on 127.0.0.1.
#include "ChannelRecording.h"
#include "RecordingSession.h"

#include "PolledDevice.h"

#include "classChannelInterface.h"

#include "MonotonicClock.h"

#include <Classlanguage.h>

#include <QtTest>

#include <cmath>
#include <optional>
#include <vector>

using namespace polltest;

namespace {

enum class Hold {
    programStopped,  // every thread of the program
    threadBusy,      // its user-interface thread only
    deviceHeldToo,   // the program and the device, let go together
};

const char* holdName(Hold hold)
{
    switch (hold) {
    case Hold::programStopped: return "program stopped";
    case Hold::threadBusy: return "thread busy";
    case Hold::deviceHeldToo: return "device held too";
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

} // namespace

Q_DECLARE_METATYPE(Hold)

class TestHoldReadings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void everyAnswerStandsInItsRow_data();
    void everyAnswerStandsInItsRow();
};

void TestHoldReadings::everyAnswerStandsInItsRow_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<Hold>("hold");
    QTest::addColumn<int>("answerMs");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("twoRequests");
    for (const Link link : {Link::Pty, Link::Tcp}) {
        const char* name = link == Link::Pty ? "pty" : "tcp";
        for (const Hold hold : {Hold::programStopped, Hold::threadBusy}) {
            for (const int ms : {400, 900}) {
                for (const int rate : {1, 5})
                    QTest::addRow("%s, %s, answers in %d ms, rate %d", name, holdName(hold), ms, rate)
                        << link << hold << ms << rate << false;
            }
        }
        // The stall ends while the second request of the hole's first period is still out.
        QTest::addRow("%s, thread busy, two requests in 850 ms each, rate 1", name)
            << link << Hold::threadBusy << 850 << 1 << true;
        // The answer to the request open at the hold comes right after it.
        for (const int rate : {1, 5})
            QTest::addRow("%s, device held too, answers in 400 ms, rate %d", name, rate)
                << link << Hold::deviceHeldToo << 400 << rate << false;
    }
}

void TestHoldReadings::everyAnswerStandsInItsRow()
{
    QFETCH(Link, link);
    QFETCH(Hold, hold);
    QFETCH(int, answerMs);
    QFETCH(int, rate);
    QFETCH(bool, twoRequests);
    LoggedRecording lr(link, heatingDevice());
    QVERIFY(lr.r.startAndIdentify());
    const std::optional<Temperature> temperature = temperatureOf(lr);
    QVERIFY(temperature);
    const std::optional<std::size_t> setpoint = lr.column(QStringLiteral("SP"));
    QVERIFY(setpoint);
    const std::vector<QString> list = lr.r.session.channel()->getCommandList();
    QCOMPARE(list.size(), std::size_t(1));
    // The rate takes force at the end of a tick.
    QVERIFY(lr.r.recording.setRecordRate(rate));
    QVERIFY(lr.r.cycleDone());
    lr.r.recording.tick();
    QCOMPARE(lr.r.recording.recordRate(), rate);
    QVERIFY(lr.r.cycleDone());
    QVERIFY(lr.answerLate(answerMs));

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
    const qint64 holdMs = twoRequests ? askedAt + 1550 - platform::monotonicMs() : periodMs + periodMs * 6 / 10 + 400;
    QVERIFY2(holdMs > 0, "the second request went out too late for the stall");
    const qint64 holdStart = platform::monotonicMs();
    if (hold == Hold::threadBusy)
        busyFor(holdMs);
    else
        QVERIFY(stopProcessFor(holdMs, hold == Hold::deviceHeldToo ? lr.r.device.pid() : 0));
    const qint64 holdEnd = platform::monotonicMs();

    // The tick after the hold and two more; then the recording stops, and one last tick takes what is left.
    QVERIFY(serveUntil([&] { return !lr.tickStarts.empty() && lr.tickStarts.back() >= holdEnd; }, hangMs));
    const qint64 lateTick = lr.tickStarts.back();
    QVERIFY(serveUntil([&] { return lr.tickStarts.size() >= 3 && lr.tickStarts[lr.tickStarts.size() - 3] >= lateTick; },
                       hangMs));
    lr.r.recording.stopTicks();
    QVERIFY(lr.r.cycleDone());
    const qint64 lastTick = platform::monotonicMs();
    lr.r.recording.tick();
    QVERIFY(lr.r.cycleDone());

    const std::size_t column = temperature->column;
    const QString dump = dumpRows(lr.rows, column, lr.requestTimes(), lastBefore);
    qInfo().noquote() << "hold from" << holdStart << "to" << holdEnd << "ms; rows:" << dump;
    // The hole's first gap row holds the answer to the request open at the hold.
    QVERIFY(lr.rows.size() > lastBefore + 2);
    QVERIFY2(lr.rows[lastBefore + 1].tick > lr.rows[lastBefore].tick,
             qPrintable(QStringLiteral("no gap row after the hold") + dump));
    QVERIFY2(!std::isnan(lr.rows[lastBefore + 1].values[column]),
             qPrintable(QStringLiteral("the hole's first gap row holds no value") + dump));
    if (twoRequests)
        QVERIFY2(sameValue(lr.rows[lastBefore + 1].values[*setpoint], newSetpoint),
                 qPrintable(QStringLiteral("the hole's first gap row holds setpoint %1, not the later reading's")
                                .arg(lr.rows[lastBefore + 1].values[*setpoint]) + dump));
    // The tick after the hold asked in its period.
    QVERIFY2(lr.askedBetween(lateTick, lateTick + periodMs),
             qPrintable(QStringLiteral("the tick at %1 ms after the hold asked nothing").arg(lateTick) + dump));
    // Every answer the device gave from the hold's request on stands in one row: as many rows with a value as
    // answers, and none holding the reading of the row before again (the temperature moves with every reading).
    // Of two readings in one period the later stands.
    const int answers = lr.logged('A', askedAt, lastTick, temperature->answer) - (twoRequests ? 1 : 0);
    int read = 0;
    for (std::size_t i = lastBefore + 1; i < lr.rows.size(); ++i)
        read += std::isnan(lr.rows[i].values[column]) ? 0 : 1;
    QVERIFY2(read == answers, qPrintable(QStringLiteral("%1 answers, %2 rows with a value").arg(answers).arg(read) + dump));
    const std::optional<std::size_t> repeated = lr.repeatedRow(lastBefore, column);
    QVERIFY2(!repeated, qPrintable(QStringLiteral("row %1 repeats the row before").arg(repeated.value_or(0)) + dump));
}

QTEST_GUILESS_MAIN(TestHoldReadings)
#include "tst_hold_readings.moc"
