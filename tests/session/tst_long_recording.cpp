// A lab leaves a recording running for days: one recording against devicesim on 127.0.0.1 with its
// record files on a file system of their own, the test clock half an hour on per tick, over four 12 h
// files, while the world misbehaves again and again: the device stops answering for a while, goes
// away and comes back on the same port (also across a rotation), the record folder's file system
// fills up and is freed again (at an hourly save, also with room for half a file or while the device
// is silent, at a rotation's save, which is retried, and at the stop), the current file is cut
// short. After the normal stop and its final save every file is read back with the record-file
// library: every row the recording emitted is in exactly one file, in time order, with its values; a
// tick after which the device said nothing holds gaps, a value read holds the setpoint the device had
// then; every fault was reported; no temporary file is left. The ticks are the test's; every wait is
// for an event (an answer, the polling cycle's end, the link's time-out, the save's result).
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "ChannelTestSupport.h"
#include "FullVolume.h"
#include "RecordedChart.h"
#include "SameValue.h"
#include "SessionTestSupport.h"

#include "Classdataprocess.h"
#include "RecordFileNames.h"
#include "classChannelInterface.h"

#include "Clock.h"
#include "DateTime.h"

#include <Classlanguage.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

using sessiontest::Link;
using sessiontest::Recording;
using sessiontest::FileRow;
using sessiontest::ReadBack;
using sessiontest::readRecordFile;
using rowvalues::sameValue;

namespace {

// Seconds of the test's clock per ordinary tick.
constexpr double tickSeconds = 1800;

// What the test knows of the time before a tick (since the tick before it).
struct TickNote {
    double time = 0;
    // The device's setpoint at the tick before: whatever it answered since, it answered this.
    double setpoint = 0;
    // The device said nothing since the tick before: every value of the row is a gap.
    bool silent = false;
    // A whole polling cycle was asked and answered since the tick before: every value is read.
    bool answered = false;
};

// How a tick waits: not at all, for an answer since the tick before, or for the polling cycle's end.
enum class Wait { none, answer, cycle };

// Times as the file keeps them: to the tenth of a second.
bool sameTime(platform::TDateTime a, platform::TDateTime b)
{
    return std::fabs(a - b) * 86400.0 < 0.1;
}

// How close a number comes back when it is the same to its last digits, not only the same reading.
double lastDigits(double a)
{
    return 1e-9 * std::max(1.0, std::fabs(a));
}

QString describe(const std::vector<double>& values)
{
    QStringList cells;
    for (double v : values)
        cells << QString::number(v);
    return cells.join(QLatin1Char(';'));
}

} // namespace

class TestLongRecording : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void faultsAgainAndAgainLoseNothing()
    {
        testsupport::FullVolume volume;
        QVERIFY(volume.isValid());
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        // A device with the fixed value groups: what it is asked for does not depend on what it was
        // told before it went away.
        const QStringList deviceOptions = {QStringLiteral("--no-listing")};
        double setpoint = 30.0;
        const auto optionsWithSetpoint = [&] {
            return deviceOptions + QStringList{QStringLiteral("--setpoint"), QString::number(setpoint, 'f', 2)};
        };
        Recording r(Link::Tcp, optionsWithSetpoint(), volume.path());
        RecordingSession& session = r.session;

        std::vector<FileRow> emitted;
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded,
                         [&](double time, const std::vector<double>& values) { emitted.push_back({time, values}); });
        // The window shows the fault watch's message outside the tick; once it is shown the channel
        // may send again.
        QStringList timeoutMessages;
        QObject::connect(&session, &RecordingSession::timeoutReported, &session, [&](const QString& message) {
            timeoutMessages << message;
            session.clearCloseRequest();
        }, Qt::QueuedConnection);
        QSignalSpy threadFaults(&session, &RecordingSession::threadFault);

        QVERIFY(r.startAndIdentify());
        // The setpoint is the row's third value (standard rows 0, 1 and 2 come first).
        QVERIFY(r.host.rows.count(0) && r.host.rows.count(1) && r.host.rows.count(2));
        const std::size_t setpointColumn = 2;

        // What a helper below found wrong when it returns false.
        QString failure;
        const auto fail = [&failure](const QString& why) {
            failure = why;
            return false;
        };

        // The test's knowledge of the device between ticks.
        std::vector<TickNote> notes;
        bool down = false;          // silent or gone
        bool downAtLastTick = false;
        bool changedSinceLastTick = false;
        bool lastTickAskedAll = false;  // the last tick armed a whole cycle on an answering device
        double setpointAtLastTick = setpoint;
        std::set<double> setpoints = {std::round(setpoint * 100.0)};  // every setpoint the device had, in hundredths

        // One tick `seconds` after the last. Wait::cycle: the previous polling cycle has ended first
        // (a device that answers), and the device gets a new setpoint for the next cycle.
        const auto tick = [&](double seconds, Wait wait) {
            const bool waitForCycle = wait == Wait::cycle;
            if (waitForCycle && !r.cycleDone())
                return fail(QStringLiteral("no end of the polling cycle"));
            ChannelInterface* channel = session.channel();
            if (!channel)
                return fail(QStringLiteral("no channel"));
            // An answer since the tick before; a cycle that ended before the last tick's request
            // brings none (the tick asks anew).
            if (wait == Wait::answer && !serveUntil([channel] {
                    channel->takeReadAnswers();
                    return channel->pendingAnswerNews().answered || !channel->pollPending();
                }, 30000))
                return fail(QStringLiteral("no answer"));
            const bool cycleOver = !channel->pollPending();
            if (waitForCycle && !down && cycleOver) {
                setpoint = 30.0 + 0.01 * double(notes.size() % 10000);
                setpoints.insert(std::round(setpoint * 100.0));
                const QByteArray command = "setpoint " + QByteArray::number(setpoint, 'f', 2);
                if (!r.device.control(command).startsWith(QLatin1String("ok")))
                    return fail(QStringLiteral("the device took no setpoint"));
            }
            clock->advanceSeconds(seconds);
            TickNote note;
            note.time = clock->now();
            note.setpoint = setpointAtLastTick;
            note.silent = down && downAtLastTick && !changedSinceLastTick;
            note.answered = lastTickAskedAll && !down && !changedSinceLastTick && cycleOver;
            notes.push_back(note);
            r.recording.tick();
            lastTickAskedAll = !down && cycleOver;
            downAtLastTick = down;
            changedSinceLastTick = false;
            setpointAtLastTick = setpoint;
            return true;
        };
        // A tick as the program has them, a good while apart: the save it starts has its result before
        // the next one. A rotation's save, and every fourth other one, has one more row come while it
        // runs (a tick at once, so its values are gaps).
        const auto step = [&](double seconds, Wait wait) {
            const bool rotating =
                (clock->now() + seconds / 86400.0 - r.keeper.fileStart()) * 86400.0 >= r.keeper.maxRecordSpan() - 1;
            if (!tick(seconds, wait))
                return false;
            if (r.keeper.saving() && (rotating || notes.size() % 4 == 0) && !tick(1, Wait::none))
                return false;
            r.keeper.waitForSave();
            QCoreApplication::processEvents();
            return true;
        };
        // Answers stop: the cycle in flight ends first, so nothing answered before is decoded after.
        const auto goesSilent = [&] {
            if (!r.cycleDone() || !r.device.control("fault silent").startsWith(QLatin1String("ok")))
                return fail(QStringLiteral("no end of the polling cycle, or the device did not go silent"));
            down = changedSinceLastTick = true;
            return true;
        };
        const auto goesAway = [&] {
            if (!r.cycleDone() || !r.device.kill())
                return fail(QStringLiteral("no end of the polling cycle, or the device did not end"));
            down = changedSinceLastTick = true;
            return true;
        };
        const auto answersAgain = [&] {
            if (!r.device.control("fault none").startsWith(QLatin1String("ok")))
                return fail(QStringLiteral("the device took no end of its silence"));
            down = false;
            changedSinceLastTick = true;
            return true;
        };
        const auto comesBack = [&] {
            if (!r.device.restart(optionsWithSetpoint()))
                return fail(QStringLiteral("the device did not come back on its port"));
            down = false;
            changedSinceLastTick = true;
            return true;
        };
        // Ticks, a second apart, until the session has seen answers stop (or come back); between
        // ticks the link gives up on a request, or the polling cycle ends.
        const auto tickUntil = [&](bool stopped) {
            for (int i = 0; i < 20 && session.answersStopped() != stopped; ++i) {
                if (!tick(1, Wait::none))
                    return false;
                const bool served = serveUntil([&] {
                    const ChannelInterface* c = session.channel();
                    return c && (stopped ? c->timeoutFlag.load() : !c->timeoutFlag || !c->pollPending());
                }, 30000);
                if (session.answersStopped() != stopped && !served)
                    return fail(QStringLiteral("the link neither gave up nor answered"));
            }
            return session.answersStopped() == stopped
                || fail(stopped ? QStringLiteral("answers did not stop") : QStringLiteral("answers did not come back"));
        };
        // An outage: answers stop, ticks go on past the fault watch's grace, answers come back.
        const auto outage = [&](bool deviceGoesAway, int ticks) {
            if (!(deviceGoesAway ? goesAway() : goesSilent()) || !tickUntil(true))
                return false;
            for (int i = 0; i < ticks; ++i) {
                if (!step(tickSeconds, Wait::none))
                    return false;
            }
            return (deviceGoesAway ? comesBack() : answersAgain()) && tickUntil(false);
        };
        // A save's message when the file system has no room for file.
        const auto noRoom = [&](const QString& file) {
            return r.host.text(151) + QLatin1Char('\n')
                + r.host.text(CLanguage::textFolderReason)
                      .arg(r.host.text(CLanguage::textSaveNotWritten).arg(file), QStringLiteral("No space left on device"));
        };
        const auto fill = [&](qint64 room) {
            r.keeper.waitForSave();
            return volume.fill(room);
        };
        const auto release = [&] {
            r.keeper.waitForSave();
            volume.release();
        };

        int outages = 0;
        int fullEpisodes = 0;
        std::set<int> rotationFaults;  // the files whose rotation met a fault
        int lastCounter = 1;
        int ticksInFile = 0;
        while (r.keeper.counter() < 4 || ticksInFile < 8) {
            QVERIFY(notes.size() < 500);
            const int file = r.keeper.counter();
            // The rotation is due with the next tick.
            const double toRotation =
                double(r.keeper.maxRecordSpan()) - (clock->now() - r.keeper.fileStart()) * 86400.0;
            const bool rotationNext = toRotation <= tickSeconds + 1;
            if (ticksInFile == 8 && file == 1) {
                // Answers stop for a while, and the hourly save meanwhile finds no room.
                QVERIFY(fill(0));
                QVERIFY2(outage(false, 2), qPrintable(failure));
                release();
                ++outages;
                ++fullEpisodes;
            } else if (ticksInFile == 8 && file == 2) {
                // The device goes away and comes back.
                QVERIFY2(outage(true, 2), qPrintable(failure));
                ++outages;
            } else if (ticksInFile == 15 && (file == 1 || file == 3)) {
                // The file system fills before an hourly save, which fails and is retried; in file 3
                // room for half the file is left, so the write fails part-way.
                QVERIFY(fill(file == 3 ? QFileInfo(r.file(file)).size() / 2 : 0));
                for (int i = 0; i < 3; ++i)
                    QVERIFY2(step(tickSeconds, Wait::answer), qPrintable(failure));
                release();
                ++fullEpisodes;
            } else if (rotationNext && file == 2 && rotationFaults.insert(file).second) {
                // The rotation's save finds no room: retried until there is room again.
                QVERIFY(fill(0));
                for (int i = 0; i < 3; ++i)
                    QVERIFY2(step(tickSeconds, Wait::answer), qPrintable(failure));
                QCOMPARE(r.keeper.counter(), file);
                release();
                ++fullEpisodes;
            } else if (ticksInFile == 18 && file == 2) {
                // The current file is cut short behind the recording's back: the next save writes
                // it whole again.
                QFile cut(r.file(file));
                QVERIFY(cut.exists());
                QVERIFY(cut.resize(cut.size() / 2));
            } else if (rotationNext && file == 3 && rotationFaults.insert(file).second) {
                // The device goes away across the rotation.
                QVERIFY2(outage(true, 2), qPrintable(failure));
                ++outages;
            }
            // Most ticks come faster than a polling cycle (its requests are paced), each after an
            // answer; two in each file wait for the cycle's end, so the second row holds a whole
            // cycle and the setpoint the device had at the first.
            const Wait wait = ticksInFile == 4 || ticksInFile == 5 ? Wait::cycle : Wait::answer;
            QVERIFY2(step(tickSeconds, wait), qPrintable(failure));
            if (r.keeper.counter() != lastCounter) {
                lastCounter = r.keeper.counter();
                ticksInFile = 0;
            } else {
                ++ticksInFile;
            }
        }
        QVERIFY(r.cycleDone());

        // The stop's save finds no room: the user is asked, stays, and the recording goes on.
        QVERIFY(fill(0));
        QCOMPARE(r.keeper.saveBeforeClose([] {}), std::optional<QString>(noRoom(r.file(r.keeper.counter()))));
        release();
        ++fullEpisodes;
        QVERIFY2(step(tickSeconds, Wait::answer), qPrintable(failure));
        QVERIFY(r.cycleDone());
        // The normal stop: the final save, then the channel goes.
        QCOMPARE(r.keeper.saveBeforeClose([] {}), std::optional<QString>());
        r.recording.closeChannel();
        QVERIFY(!session.channel());
        QVERIFY(!r.keeper.saving());

        const int files = r.keeper.counter();
        QCOMPARE(files, 4);
        // Nothing else in the folder: no temporary file of a failed or a good save.
        QStringList expectedNames;
        for (int k = 1; k <= files; ++k)
            expectedNames << QFileInfo(r.file(k)).fileName();
        const QStringList present =
            QDir(volume.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(present, expectedNames);

        // Every file read back, in order.
        std::vector<FileRow> stored;
        std::vector<std::pair<double, QString>> protocol;
        for (int k = 1; k <= files; ++k) {
            const ReadBack back = readRecordFile(r.file(k));
            QCOMPARE(back.result, 0);
            QVERIFY2(!back.rows.empty(), qPrintable(r.file(k)));
            // A protocol entry stands at a row of its own file.
            for (const auto& entry : back.protocol) {
                QVERIFY2(std::any_of(back.rows.begin(), back.rows.end(),
                                     [&](const FileRow& row) { return sameTime(row.time, entry.first); }),
                         qPrintable(QStringLiteral("file %1: %2").arg(k).arg(entry.second)));
            }
            stored.insert(stored.end(), back.rows.begin(), back.rows.end());
            protocol.insert(protocol.end(), back.protocol.begin(), back.protocol.end());
        }
        // Every row emitted is in exactly one file, in time order, with its values.
        QCOMPARE(stored.size(), emitted.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            QVERIFY2(sameTime(stored[i].time, emitted[i].time),
                     qPrintable(QStringLiteral("row %1: %2 / %3").arg(i).arg(stored[i].time, 0, 'f', 9)
                                    .arg(emitted[i].time, 0, 'f', 9)));
            if (i > 0)
                QVERIFY2(stored[i].time > stored[i - 1].time, qPrintable(QString::number(i)));
            QCOMPARE(stored[i].values.size(), emitted[i].values.size());
            for (std::size_t c = 0; c < stored[i].values.size(); ++c)
                QVERIFY2(sameValue(stored[i].values[c], emitted[i].values[c], lastDigits(stored[i].values[c])),
                         qPrintable(QStringLiteral("row %1: %2 / %3").arg(i).arg(describe(stored[i].values),
                                                                                 describe(emitted[i].values))));
        }
        // A row per tick, each holding what the device answered then: the setpoint of a row is one
        // the device had before its tick, never older than the row before's.
        QCOMPARE(emitted.size(), notes.size());
        int answeredRows = 0;
        int silentRows = 0;
        double lastSetpoint = 0;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const TickNote& note = notes[i];
            const std::vector<double>& values = emitted[i].values;
            const QString what =
                QStringLiteral("tick %1 (setpoint %2): %3").arg(i).arg(note.setpoint).arg(describe(values));
            QCOMPARE(emitted[i].time, note.time);
            QVERIFY2(values.size() > setpointColumn, qPrintable(what));
            for (double v : values) {
                if (note.silent)
                    QVERIFY2(std::isnan(v), qPrintable(what));
                if (note.answered)
                    QVERIFY2(std::isfinite(v), qPrintable(what));
            }
            const double sp = values[setpointColumn];
            if (note.answered)
                QVERIFY2(sameValue(sp, note.setpoint, lastDigits(sp)), qPrintable(what));
            if (!std::isnan(sp)) {
                const bool hadIt = setpoints.count(std::round(sp * 100.0)) != 0;
                QVERIFY2(hadIt && sp <= note.setpoint + 1e-9 && sp >= lastSetpoint - 1e-9, qPrintable(what));
                lastSetpoint = sp;
            }
            answeredRows += note.answered ? 1 : 0;
            silentRows += note.silent ? 1 : 0;
        }
        QVERIFY2(answeredRows >= 4, qPrintable(QString::number(answeredRows)));
        QVERIFY2(silentRows >= 2 * outages, qPrintable(QString::number(silentRows)));

        // Every fault was told: each outage in the protocol where answers stopped and where they came
        // back, and as the fault watch's message; each full file system once as a failed save.
        int stops = 0, backs = 0, timeouts = 0;
        for (const auto& entry : protocol) {
            // Stopped and back take turns, each outage's report between them.
            if (entry.second == QStringLiteral("Error: No answer from the device!")) {
                QCOMPARE(stops, backs);
                ++stops;
            } else if (entry.second == QStringLiteral("Error: Device answers again!")) {
                QCOMPARE(timeouts, stops);
                ++backs;
            } else if (entry.second == QStringLiteral("Error: Timeout!")) {
                QCOMPARE(stops, backs + 1);
                ++timeouts;
            }
        }
        QCOMPARE(outages, 3);
        QCOMPARE(stops, outages);
        QCOMPARE(backs, outages);
        QCOMPARE(timeouts, outages);
        QCOMPARE(timeoutMessages.size(), outages);
        // The stop's failure is the close's question, not a message of its own.
        QCOMPARE(fullEpisodes, 5);
        // Each names the file that found no room.
        const auto saveFailures = std::count_if(r.host.messages.begin(), r.host.messages.end(), [&](const QString& m) {
            for (int file = 1; file <= r.keeper.counter(); ++file)
                if (m == r.host.text(150) + QLatin1Char('|') + noRoom(r.file(file)))
                    return true;
            return false;
        });
        QCOMPARE(int(saveFailures), fullEpisodes - 1);
        QCOMPARE(r.host.messages.size(), fullEpisodes - 1);
        QCOMPARE(threadFaults.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLongRecording)
#include "tst_long_recording.moc"
