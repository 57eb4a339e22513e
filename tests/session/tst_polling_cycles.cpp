// Every tick's poll reaches the device, and a reading stands in one row only. The channel recording on
// its own timer against devicesim on a pseudo-terminal and on 127.0.0.1; the device logs every request and
// answer with its time on the system's monotonic clock, which this process reads too, so the test sees
// when each tick asked. The device heats towards a far setpoint: its temperature moves with every reading.
#include "ChannelRecording.h"
#include "RecordingSession.h"

#include "PolledDevice.h"

#include "Classcommandinterpreter.h"
#include "Classtransceiver.h"
#include "ValueGroups.h"
#include "classChannelInterface.h"

#include "Clock.h"
#include "MonotonicClock.h"

#include <Classlanguage.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include <unistd.h>

using sessiontest::Link;
using sessiontest::Recording;

using namespace polltest;

class TestPollingCycles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void everyTickAsks_data();
    void everyTickAsks();
    void aGapRowWritesTheReadingItCounts();
};

void TestPollingCycles::everyTickAsks_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("answerMs");
    for (const Link link : {Link::Pty, Link::Tcp}) {
        const char* name = link == Link::Pty ? "pty" : "tcp";
        for (const int ms : {0, 500, 900})
            QTest::addRow("%s, answers in %d ms", name, ms) << link << ms;
    }
}

// Twenty ticks at rate 1: the device is asked in every tick's period, and no reading stands in two rows.
void TestPollingCycles::everyTickAsks()
{
    QFETCH(Link, link);
    QFETCH(int, answerMs);
    LoggedRecording lr(link, heatingDevice());
    QVERIFY(lr.r.startAndIdentify());
    const std::optional<std::size_t> column = lr.column(QStringLiteral("TI"));
    QVERIFY(column);
    qInfo() << "polling list:" << lr.r.session.channel()->getCommandList();
    QCOMPARE(lr.r.session.channel()->getCommandList().size(), std::size_t(1));
    if (answerMs > 0)
        QVERIFY(lr.answerLate(answerMs));
    QSignalSpy events(&lr.r.session, &RecordingSession::eventLine);
    const std::size_t first = lr.rows.size();
    lr.r.recording.startTicks();
    QVERIFY(lr.rowsUntil(first + 21));
    lr.r.recording.stopTicks();
    QVERIFY(lr.r.cycleDone());

    const std::vector<qint64> requests = lr.requestTimes();
    const QString dump = dumpRows(lr.rows, *column, requests, first);
    qInfo().noquote() << "rows:" << dump;
    // The period of each of the twenty ticks, from its beginning to the next one's. Judged per tick: a late
    // tick's gap rows share its beginning, and the next tick, due where the late one's own was due and a
    // period on, may follow it closely: the late tick's request has half a period.
    for (int tick = lr.rows[first].tick; tick < lr.rows.back().tick; ++tick) {
        const qint64 from = lr.tickStarts[std::size_t(tick) - 1];
        const qint64 to = std::max(lr.tickStarts[std::size_t(tick)], from + 500);
        if (!lr.askedBetween(from, to))
            QFAIL(qPrintable(QStringLiteral("no request in the period of tick %1 (%2 to %3 ms)").arg(tick).arg(from).arg(to) + dump));
    }
    // The temperature moves with every reading: a value in two rows is one reading recorded twice.
    const std::optional<std::size_t> repeated = lr.repeatedRow(first, *column);
    QVERIFY2(!repeated, qPrintable(QStringLiteral("row %1 repeats the row before").arg(repeated.value_or(0)) + dump));
    // A device that keeps up leaves no row without values unless the program was late; a line about a
    // slow device never comes without such a row (tst_slow_answers tells which rows are told).
    const int empty = int(std::count_if(lr.rows.begin() + qsizetype(first), lr.rows.end(),
                                        [&](const Row& row) { return std::isnan(row.values[*column]); }));
    const QString slow = CLanguage::getInstance()->getText(CLanguage::textSlowDevice).section(QLatin1Char(':'), 1);
    const int told = int(std::count_if(events.begin(), events.end(),
                                       [&](const QList<QVariant>& line) { return line.at(0).toString().contains(slow); }));
    QVERIFY2(told <= empty, qPrintable(QStringLiteral("%1 empty rows, %2 told").arg(empty).arg(told) + dump));
}

// Two answers of one value around a gap row: the polling list's G, requested before the first missed tick
// was due, and a queued G requested after it. The gap row writes the reading it counts, requested before
// its time; the queued reading stands in the one row of its period, later in the hole.
void TestPollingCycles::aGapRowWritesTheReadingItCounts()
{
    constexpr double oldSetpoint = 31.5;
    constexpr double newSetpoint = 42.5;
    auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
    platform::ScopedClock scoped(clock);
    LoggedRecording lr(Link::Tcp, {QStringLiteral("--no-listing"), QStringLiteral("--mode"), QStringLiteral("O"),
                                   QStringLiteral("--setpoint"), QString::number(oldSetpoint)});
    QVERIFY(lr.r.startAndIdentify());
    ChannelInterface* channel = lr.r.session.channel();
    QVERIFY(channel && channel->getTransceiver());
    Transceiver* transceiver = channel->getTransceiver();
    // The setpoint's column among the standard rows the recording shows.
    const valuegroups::ValueGroup* g = valuegroups::find(QStringLiteral("G"));
    QVERIFY(g);
    std::optional<std::size_t> column;
    std::size_t index = 0;
    for (int row : lr.r.host.rows) {
        if (valuegroups::slotOfRow(row) == g->fieldSlots[0])
            column = index;
        ++index;
    }
    QVERIFY(column);
    const QString request = CommandInterpreter::buildCommandG(channel->getAddress());
    QVERIFY(std::find(channel->getCommandList().begin(), channel->getCommandList().end(), request)
            != channel->getCommandList().end());
    // The G answers come 600 ms late: the queued one leaves well after the list's.
    QVERIFY(lr.r.device.control("late 600").startsWith(QLatin1String("ok")));
    QVERIFY(lr.r.device.control("fault late G").startsWith(QLatin1String("ok")));

    enum class Step { rows, queued, held, done };
    Step step = Step::rows;
    std::size_t lastBefore = 0;
    QString problem;
    lr.r.host.atTickEnd = [&] {
        if (step != Step::rows || lr.rows.empty() || !sameValue(lr.rows.back().values[*column], oldSetpoint))
            return;
        // This tick's cycle asks G from its list; a G queued now follows the list.
        step = Step::queued;
        lastBefore = lr.rows.size() - 1;
        if (!lr.r.session.queueCommand(request))
            problem = QStringLiteral("the queue refused the G");
    };
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (step != Step::queued)
            return;
        // The list's G is on its way: the device takes a new setpoint, and the clock jumps past the next
        // tick's time before the queued G leaves; this thread is held until the queued G is answered, so
        // the next tick finds both answers.
        const std::vector<LogLine> lines = readLog(lr.log);
        const qint64 tickMs = lr.rows[lastBefore].tickMs;
        if (std::none_of(lines.begin(), lines.end(), [&](const LogLine& l) { return l.kind == 'R' && l.ms >= tickMs; }))
            return;
        step = Step::held;
        watch.stop();
        if (!lr.r.device.control("setpoint " + QByteArray::number(newSetpoint)).startsWith(QLatin1String("ok")))
            problem = QStringLiteral("setpoint refused");
        clock->advanceMs(1500);
        // Both G answers are out (the device's log) and read: the answer after the second G request since the
        // tick (an answer to the G of a cycle before it may go out after the tick began).
        const auto queuedAnswered = [&] {
            int requests = 0;
            for (const LogLine& l : readLog(lr.log)) {
                if (l.ms < tickMs || l.frame.mid(4, 1) != "G")
                    continue;
                if (l.kind == 'R' && l.frame.startsWith("[M"))
                    ++requests;
                else if (l.kind == 'A' && l.frame.startsWith("[S") && requests >= 2)
                    return true;
            }
            return false;
        };
        QElapsedTimer held;
        held.start();
        while (!(queuedAnswered() && transceiver->queuedCount() == 0 && transceiver->isAnswerReceived())) {
            if (held.elapsed() > hangMs) {
                problem = QStringLiteral("the queued G was never answered");
                break;
            }
            QThread::msleep(1);
        }
    });
    watch.start();
    lr.r.recording.startTicks();
    QVERIFY(serveUntil([&] { return (step == Step::held && lr.rows.size() >= lastBefore + 6) || !problem.isEmpty(); },
                       hangMs));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    lr.r.recording.stopTicks();

    QString dump;
    for (std::size_t i = lastBefore; i < lr.rows.size(); ++i)
        dump += QStringLiteral("\n  row %1, tick %2: setpoint %3").arg(i).arg(lr.rows[i].tick).arg(lr.rows[i].values[*column]);
    qInfo().noquote() << "rows from the last before the hole:" << dump;
    // The late tick: its gap rows (the ticks due while the clock jumped and this thread was held), its own the
    // last.
    const std::size_t gap = lastBefore + 1;
    std::size_t own = gap;
    while (own + 1 < lr.rows.size() && lr.rows[own + 1].tick == lr.rows[gap].tick)
        ++own;
    QVERIFY2(lr.rows[gap].tick > lr.rows[lastBefore].tick && own >= gap + 2,
             qPrintable(QStringLiteral("no hole of two gap rows") + dump));
    QVERIFY2(sameValue(lr.rows[gap].values[*column], oldSetpoint),
             qPrintable(QStringLiteral("the first gap row holds a reading requested after its time") + dump));
    // The queued reading stands in the one row of its period, the rest of the tick's rows hold none: a row of
    // the hole, or, requested after the late tick's own was due, the next tick's (which holds the latest
    // answer since).
    int queued = 0;
    for (std::size_t i = gap + 1; i <= own; ++i) {
        const double v = lr.rows[i].values[*column];
        QVERIFY2(std::isnan(v) || sameValue(v, newSetpoint), qPrintable(QStringLiteral("row %1").arg(i) + dump));
        queued += std::isnan(v) ? 0 : 1;
    }
    QVERIFY(own + 1 < lr.rows.size());
    const bool inNext = queued == 0 && sameValue(lr.rows[own + 1].values[*column], newSetpoint);
    QVERIFY2(queued == 1 || inNext,
             qPrintable(QStringLiteral("the queued reading stands in %1 rows").arg(queued) + dump));
    for (std::size_t i = own + 1; i < lr.rows.size(); ++i) {
        if (!std::isnan(lr.rows[i].values[*column]) && !sameValue(lr.rows[i].values[*column], newSetpoint))
            QFAIL(qPrintable(QStringLiteral("row %1 after the hole").arg(i) + dump));
    }
}

QTEST_GUILESS_MAIN(TestPollingCycles)
#include "tst_polling_cycles.moc"
