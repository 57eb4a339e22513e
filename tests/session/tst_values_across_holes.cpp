// No value crosses a hole in a recording's ticks: an answer keeps the time its request was sent, so
// a value requested before the hole is written in the hole's first gap row (the row a tick on time
// would have taken) and in no row after it, and it is never lost. The channel recording on its own
// timer against devicesim on a pseudo-terminal and on 127.0.0.1, its record files in a temporary
// folder, a clock of the test's that follows real time. The device stands still (switched off) with
// a known setpoint; at the hole it gets another one, so each row tells when its values were read.
// The hole comes while the polling cycle of the last row before it is through, while its request
// for the recorded values is on its way, or while its answers wait unread by this thread; the clock
// jumps (the computer slept) or this thread is busy for real.
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "HoleBook.h"
#include "RecordedChart.h"
#include "SameValue.h"
#include "SessionTestSupport.h"

#include "Classcommandinterpreter.h"
#include "Classtransceiver.h"
#include "classChannelInterface.h"

#include "Clock.h"

#include <Classlanguage.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/ioctl.h>

using holebook::busyFor;
using rowvalues::sameValue;
using sessiontest::Link;
using sessiontest::Recording;

namespace {

constexpr double oldSetpoint = 31.5;
constexpr double newSetpoint = 42.5;
// Bounds a hang only: every wait ends on the event it waits for.
constexpr int hangMs = 30000;

enum class Situation {
    through,   // the polling cycle of the last row before the hole is through and taken
    inFlight,  // the request for the recorded values is on its way; the device answers 600 ms later
    unread,    // the device answered, and this thread has not taken the answers yet
};
enum class Hole {
    jump,  // the clock jumps (the computer slept): no tick came, no event was served
    busy,  // this thread is busy for real and serves no event
};

struct Row {
    double time = 0;             // on the clock
    std::vector<double> values;
    qint64 ms = 0;               // platform::clockElapsedMs() when it came
    int tick = -1;               // the tick that gave it
};

// Holds this thread until done(), serving no timer and reading no port; false when it never was
// (a hang bound only). writes: the requests the polling thread handed to this thread for a serial
// link still go out.
bool holdUntil(const std::function<bool()>& done, bool writes = false)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (writes)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        if (t.elapsed() > hangMs)
            return false;
    }
    return true;
}

// This process's end of the pseudo-terminal the ports table names COM5 (the link's port), or -1.
int portFd()
{
    QFile table(qEnvironmentVariable("CALDIMOREX_PORTS"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QString path;
    for (const QByteArray& line : table.readAll().split('\n')) {
        if (line.trimmed().startsWith("COM5="))
            path = QString::fromLocal8Bit(line.trimmed().mid(5));
    }
    if (path.isEmpty())
        return -1;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (ok && fd > 2 && QFile::symLinkTarget(fds.filePath(name)) == path)
            return fd;
    }
    return -1;
}

// Bytes the device sent that wait in the port, unread.
int bytesWaiting(int fd)
{
    int count = 0;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

} // namespace

Q_DECLARE_METATYPE(Situation)
Q_DECLARE_METATYPE(Hole)

class TestValuesAcrossHoles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void valuesStayOnTheirSide_data();
    void valuesStayOnTheirSide();
};

void TestValuesAcrossHoles::valuesStayOnTheirSide_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<Hole>("hole");
    QTest::addColumn<qint64>("holeMs");
    const qint64 hour = 3600 * 1000;
    QTest::newRow("pty, cycle through, sleep 5 s") << Link::Pty << Situation::through << Hole::jump << qint64(5000);
    QTest::newRow("tcp, cycle through, sleep 1 h") << Link::Tcp << Situation::through << Hole::jump << hour;
    QTest::newRow("pty, request in flight, sleep 5 s") << Link::Pty << Situation::inFlight << Hole::jump << qint64(5000);
    QTest::newRow("tcp, request in flight, sleep 5 s") << Link::Tcp << Situation::inFlight << Hole::jump << qint64(5000);
    QTest::newRow("pty, answer unread, busy 3 s") << Link::Pty << Situation::unread << Hole::busy << qint64(3000);
    QTest::newRow("tcp, answers unread, busy 3 s") << Link::Tcp << Situation::unread << Hole::busy << qint64(3000);
    QTest::newRow("tcp, answers unread, sleep 5 s") << Link::Tcp << Situation::unread << Hole::jump << qint64(5000);
}

void TestValuesAcrossHoles::valuesStayOnTheirSide()
{
    QFETCH(Link, link);
    QFETCH(Situation, situation);
    QFETCH(Hole, hole);
    QFETCH(qint64, holeMs);
    auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
    platform::ScopedClock scoped(clock);
    Recording r(link, {QStringLiteral("--mode"), QStringLiteral("O"), QStringLiteral("--setpoint"),
                       QString::number(oldSetpoint)});
    QVERIFY(r.startAndIdentify());
    ChannelInterface* channel = r.session.channel();
    QVERIFY(channel && channel->getTransceiver());
    Transceiver* transceiver = channel->getTransceiver();
    // The setpoint is one of the recorded values, all read by one request.
    std::optional<std::size_t> column;
    for (std::size_t i = 0; i < r.host.variables.size(); ++i) {
        if (r.host.variables[i].name == QLatin1String("SP"))
            column = i;
    }
    QVERIFY(column);
    const std::vector<QString>& list = channel->getCommandList();
    const auto y = std::find(list.begin(), list.end(), CommandInterpreter::buildCommandY(channel->getAddress()));
    QVERIFY(y != list.end());
    const unsigned afterY = unsigned(y - list.begin()) + 1;
    if (situation == Situation::inFlight) {
        QVERIFY(r.device.control("late 600").startsWith(QLatin1String("ok")));
        QVERIFY(r.device.control("fault late Y").startsWith(QLatin1String("ok")));
    }

    enum class Step { rows, arming, after, done };
    Step step = Step::rows;
    std::vector<Row> rows;
    int oldRows = 0;
    int newRows = 0;
    std::size_t lastBefore = 0;  // the last row before the hole
    qint64 holeAtMs = 0;         // the clock when the hole began
    bool posted = false;
    // The situation as the hole found it: the answer to come, or the answers unread.
    bool situationMet = situation == Situation::through;
    QString problem;
    QObject::connect(&r.recording, &ChannelRecording::rowRecorded, [&](double time, const std::vector<double>& values) {
        rows.push_back({time + r.recording.timeBase(), values, clock->elapsedMs(), r.host.inTick ? r.host.ticksBegun : -1});
        const double sp = *column < values.size() ? values[*column] : NAN;
        if (step == Step::after || step == Step::done) {
            newRows += sameValue(sp, newSetpoint) ? 1 : 0;
            if (newRows >= 3)
                step = Step::done;
            return;
        }
        oldRows += sameValue(sp, oldSetpoint) ? 1 : 0;
        // From the first row with the setpoint on, each row may be the last before the hole: the
        // situation is set up anew for the polling cycle it armed.
        if (oldRows >= 1) {
            step = Step::arming;
            lastBefore = rows.size() - 1;
            posted = false;
        }
    });

    // Looks for the situation after each row until the hole begins.
    QTimer watch;
    watch.setInterval(1);
    // The hole itself, and the setpoint changed while it lasts; the rows after it show when their
    // values were read.
    const auto changeSetpoint = [&] {
        if (!r.device.control("setpoint " + QByteArray::number(newSetpoint)).startsWith(QLatin1String("ok")))
            problem = QStringLiteral("setpoint refused");
    };
    // The answer to the request on its way has come: read by the polling thread (TCP/IP), or
    // waiting in this thread's port (serial). For a serial link the hold lets the request out first.
    const int port = link == Link::Pty ? portFd() : -1;
    QVERIFY(link == Link::Tcp || port >= 0);
    const auto answerIn = [&] {
        if (link == Link::Tcp)
            return transceiver->currentIndex() >= afterY && transceiver->isAnswerReceived();
        return bytesWaiting(port) > 0;
    };
    // Every answer of the cycle read by the polling thread (TCP/IP), or the answer in the port.
    const auto cycleRead = [&] {
        if (link == Link::Tcp)
            return transceiver->currentIndex() >= list.size() && transceiver->isAnswerReceived();
        return bytesWaiting(port) > 0;
    };
    const auto beginHole = [&](const std::function<bool()>& answered) {
        step = Step::after;
        watch.stop();
        QElapsedTimer held;
        held.start();
        holeAtMs = clock->elapsedMs();
        const bool handedOver = channel->pendingAnswerNews().recorded;
        if (situation == Situation::inFlight)
            situationMet = !handedOver && !answerIn();
        if (situation == Situation::unread)
            situationMet = !handedOver && cycleRead();
        if (hole == Hole::jump)
            clock->advanceMs(holeMs);
        if (answered && !holdUntil(answered, link == Link::Pty))
            problem = QStringLiteral("the device's answer never came");
        changeSetpoint();
        if (hole == Hole::busy)
            busyFor(holeMs - held.elapsed());
    };
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (step != Step::arming || !problem.isEmpty())
            return;
        switch (situation) {
        case Situation::through:
            if (!channel->pollPending())
                beginHole(nullptr);
            return;
        case Situation::inFlight:
        case Situation::unread: {
            // The request for the recorded values went out and is not answered yet. A serial link
            // writes it on this thread, from a hand-over that the hold below still serves.
            const bool waiting = transceiver->currentIndex() == afterY && !transceiver->isAnswerReceived()
                && !channel->pendingAnswerNews().recorded;
            if (!waiting || posted)
                return;
            posted = true;
            QTimer::singleShot(0, &watch, [&, mark = rows.size()] {
                if (step != Step::arming || mark != rows.size() || transceiver->isAnswerReceived()
                    || channel->pendingAnswerNews().recorded)
                    return;
                if (situation == Situation::inFlight) {
                    // The clock jumps (or the thread is held) first, then the answer comes.
                    beginHole(answerIn);
                    return;
                }
                // The answers come while this thread is held; then the hole.
                if (!holdUntil(cycleRead, link == Link::Pty)) {
                    problem = QStringLiteral("the device's answers never came");
                    return;
                }
                beginHole(nullptr);
            });
            return;
        }
        }
    });
    watch.start();
    r.recording.startTicks();
    QTRY_VERIFY_WITH_TIMEOUT(step == Step::done || !problem.isEmpty(), 120000);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(situationMet, "the hole did not find the situation it was set up for");
    r.recording.stopTicks();
    QVERIFY(r.cycleDone());
    QVERIFY(!r.keeper.saveBeforeClose([] {}));

    // The rows as they came.
    const auto setpoint = [&](std::size_t i) { return *column < rows[i].values.size() ? rows[i].values[*column] : NAN; };
    const auto dump = [&] {
        QString text;
        for (std::size_t i = lastBefore >= 3 ? lastBefore - 3 : 0; i < rows.size() && i < lastBefore + 12; ++i)
            text += QStringLiteral("\n  row %1: %2 ms after the last before the hole, tick %3, came %4 ms after the "
                                   "hole began, setpoint %5")
                        .arg(i)
                        .arg(holebook::msBetween(rows[lastBefore].time, rows[i].time))
                        .arg(rows[i].tick)
                        .arg(rows[i].ms - holeAtMs)
                        .arg(setpoint(i));
        if (rows.size() > lastBefore + 12)
            text += QStringLiteral("\n  ... %1 rows").arg(rows.size());
        return text;
    };
    const std::size_t first = lastBefore + 1;  // the hole's first gap row
    qInfo().noquote() << "rows around the hole:" << dump();
    QVERIFY2(rows.size() > first + 1, qPrintable(dump()));
    // The tick after the hole: its gap rows from the first on, then its own row.
    const int late = rows[first].tick;
    std::size_t own = first;
    while (own + 1 < rows.size() && rows[own + 1].tick == late)
        ++own;
    QVERIFY2(late > rows[lastBefore].tick && own > first, qPrintable(QStringLiteral("no gap rows") + dump()));
    const qint64 apart = holebook::msBetween(rows[lastBefore].time, rows[first].time);
    QVERIFY2(apart >= 500 && apart <= 1500, qPrintable(dump()));
    for (std::size_t i = 0; i <= lastBefore; ++i) {
        const double v = setpoint(i);
        if (!std::isnan(v) && !sameValue(v, oldSetpoint))
            QFAIL(qPrintable(QStringLiteral("row %1 before the hole holds %2").arg(i).arg(v) + dump()));
    }
    // The value requested before the hole: in the hole's first row, never dropped. A row holds what
    // its tick found answered before it armed the next cycle, so the last row before the hole never
    // holds the cycle it armed: that cycle's value belongs in the hole's first row.
    QVERIFY2(sameValue(setpoint(first), oldSetpoint),
             qPrintable(QStringLiteral("the hole's first row lost the value requested before it") + dump()));
    // The rest of the hole: nothing; the late tick's own row: only what was requested after the hole.
    for (std::size_t i = first + 1; i < own; ++i) {
        if (!std::isnan(setpoint(i)))
            QFAIL(qPrintable(QStringLiteral("gap row %1 holds a value").arg(i) + dump()));
    }
    // After the hole: never the old value.
    int after = 0;
    for (std::size_t i = own; i < rows.size(); ++i) {
        const double v = setpoint(i);
        if (!std::isnan(v) && !sameValue(v, newSetpoint))
            QFAIL(qPrintable(QStringLiteral("row %1 after the hole holds %2").arg(i).arg(v) + dump()));
        after += std::isnan(v) ? 0 : 1;
    }
    QVERIFY(after >= 3);

    // The record files hold the same rows.
    std::vector<sessiontest::FileRow> fileRows;
    for (int c = 1; c <= r.keeper.counter(); ++c) {
        if (!QFile::exists(r.file(c)))
            continue;
        const sessiontest::ReadBack back = sessiontest::readRecordFile(r.file(c));
        QCOMPARE(back.result, 0);
        fileRows.insert(fileRows.end(), back.rows.begin(), back.rows.end());
    }
    QCOMPARE(fileRows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The time column counts tenths of a second from a start it gives in tenths.
        if (std::llabs(holebook::msBetween(rows[i].time, fileRows[i].time)) >= 200
            || (i > 0 && !(fileRows[i].time > fileRows[i - 1].time)))
            QFAIL(qPrintable(QStringLiteral("row %1 in the file at another time").arg(i)));
        QCOMPARE(fileRows[i].values.size(), rows[i].values.size());
        for (std::size_t k = 0; k < rows[i].values.size(); ++k) {
            if (!sameValue(fileRows[i].values[k], rows[i].values[k]))
                QFAIL(qPrintable(QStringLiteral("row %1, value %2: %3 in the file, %4 recorded")
                                     .arg(i).arg(k).arg(fileRows[i].values[k]).arg(rows[i].values[k])));
        }
    }
}

QTEST_GUILESS_MAIN(TestValuesAcrossHoles)
#include "tst_values_across_holes.moc"
