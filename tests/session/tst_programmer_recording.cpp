// A programmer's recording without a window: the channel recording against devicesim on 127.0.0.1,
// its tick run by the real program run, which calls back the recording's steps. The first step at
// the hand-over, one row per tick, and a run's tick in its order: the row, the segment mark, then
// the setpoint request, which reaches the device.
#include "ChannelRecording.h"

#include "ChannelTestSupport.h"
#include "SessionTestSupport.h"

#include "Classcommandinterpreter.h"
#include "Classprogrammer.h"
#include "ProgramRunControl.h"
#include "ValueGroups.h"
#include "classChannelInterface.h"
#include "classIdentification.h"

#include "Prompts.h"

#include <Classlanguage.h>

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstdint>

using sessiontest::Link;
using sessiontest::NoFiles;
using sessiontest::SimDevice;
using sessiontest::TestHost;

namespace {

TreeNodeRef node(int i)
{
    return reinterpret_cast<TreeNodeRef>(std::uintptr_t(0x20000 + 16 * i));
}

// The programmer window's side of a run: the device as the session knows it, frames to its channel.
class RunHost final : public ProgramRunHost {
public:
    explicit RunHost(RecordingSession& session, QStringList& events)
        : session_(session)
        , events_(events)
    {
    }
    RunDeviceState deviceState() const override
    {
        RunDeviceState d;
        const ChannelInterface* channel = session_.channel();
        d.identified = session_.isConnected() && channel;
        d.controlState = session_.deviceControlState();
        d.setpointMin = session_.setpointMin();
        d.setpointMax = session_.setpointMax();
        if (channel) {
            d.address = channel->getAddress();
            d.closing = channel->closeRequested.load();
            const double internal = channel->latestValues[std::size_t(valuegroups::slotOfRow(0))];
            if (std::isfinite(internal))
                d.internalTemperature = internal;
        }
        return d;
    }
    bool queueFrame(const QString& frame) override
    {
        events_ << QStringLiteral("frame ") + frame;
        return session_.queueCommand(frame);
    }
    void addProtocolLine(const QString& line) override { protocol << line; }
    void showProfile(const ProgramProfile&) override {}
    void runStateChanged() override {}
    void showStatus(const QString&) override {}
    bool hasProgramNodes() const override { return true; }
    TreeNodeRef selectedNode() const override { return node(0); }

    QStringList protocol;

private:
    RecordingSession& session_;
    QStringList& events_;
};

SegmentParameters segment(int duration, double endTemperature)
{
    SegmentParameters p;
    p.duration = duration;
    p.endTemperature = endTemperature;
    p.processControl = false;
    p.type = 0;
    p.analogueOut = -1;
    p.contact = 2;
    p.setpointChange = 0;
    p.timeConstant = 1;
    p.pumpMode = 0;
    return p;
}

// A programmer's recording: devicesim, the recording with the run bound to it; the test ticks.
struct Programmer1 {
    Programmer1()
        : device(Link::Tcp, {})
        , recording(&host, files)
        , session(recording.session())
        , runHost(session, events)
        , run(store, runHost)
    {
        CLanguage::getInstance()->setLanguage(CLanguage::English);
        platform::setPrompter(&prompter);
        host.session = &session;
        host.recording = &recording;
        host.programmer = true;
        host.run = &run;
        run.setRecording(&recording.programSteps());
        QObject::connect(&recording, &ChannelRecording::rowRecorded,
                         [this](double, const std::vector<double>& values) {
                             events << QStringLiteral("row");
                             rows.push_back(values);
                         });
        QObject::connect(&recording, &ChannelRecording::segmentMark,
                         [this](double, const QString& text) { events << text; });
    }
    ~Programmer1() { platform::setPrompter(nullptr); }

    bool startAndIdentify()
    {
        if (!device.started())
            return false;
        recording.setRecordRate(3);
        if (recording.start(device.parameters(), linkLibraryHandle(), std::make_unique<Identification>())
            != RecordingSession::StartResult::started)
            return false;
        return serveUntil([this] { return session.isConnected() || session.identificationFailed(); }, 30000)
            && session.isConnected();
    }
    // count ticks, each after the previous polling cycle (and the frames queued) went through.
    bool tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            if (!sessiontest::pollingCycleDone(session))
                return false;
            recording.tick();
        }
        return sessiontest::pollingCycleDone(session);
    }

    SimDevice device;
    TestHost host;
    NoFiles files;
    ChannelRecording recording;
    RecordingSession& session;
    QStringList events;
    std::vector<std::vector<double>> rows;
    platform::ScriptedPrompter prompter;
    Programmer store{1};
    RunHost runHost;
    ProgramRunControl run;
};

} // namespace

class TestProgrammerRecording : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(linkLibraryHandle()); }

    // The hand-over gives the run its first recording step (a sample before any poll: gaps only),
    // then the one timer runs at the record rate; each tick records one row of what was polled.
    void firstStepThenOneRowPerTick()
    {
        Programmer1 p;
        QVERIFY(p.startAndIdentify());
        QVERIFY(p.recording.tickTimer().isActive());
        QCOMPARE(p.recording.tickTimer().interval(), 3000);
        p.recording.tickTimer().stop();
        QCOMPARE(int(p.rows.size()), 1);
        QVERIFY(!p.rows.front().empty());
        for (double v : p.rows.front())
            QVERIFY(std::isnan(v));
        QCOMPARE(p.session.tickCount(), 1);
        QVERIFY(p.tick(3));
        QCOMPARE(int(p.rows.size()), 4);
        QCOMPARE(p.session.tickCount(), 4);
        // Every value was polled before its tick: none is a gap.
        QCOMPARE(p.rows.back().size(), p.rows.front().size());
        for (double v : p.rows.back())
            QVERIFY(std::isfinite(v));
        // No run: no request of the run's.
        QVERIFY(p.events.filter(QStringLiteral("frame ")).isEmpty());
    }

    // A running program's tick in its order: the row, the segment's mark one tick after the
    // segment began, then the setpoint request; the setpoints reach the device.
    void runTickRecordsThenSends()
    {
        Programmer1 p;
        p.store.addProgram(0, node(0), QStringLiteral("P"));
        p.store.setProgramSettings(0, 1, false, false, false);
        p.store.addSegment(node(1), QStringLiteral("S1"), 0);
        p.store.setSegmentParameters(node(1), segment(9, 20.0));
        p.store.addSegment(node(2), QStringLiteral("S2"), 0);
        p.store.setSegmentParameters(node(2), segment(9, 26.0));
        QVERIFY(p.startAndIdentify());
        p.recording.tickTimer().stop();
        QVERIFY(p.tick(1));
        QVERIFY(p.run.startProgram());
        p.events.clear();
        QVERIFY(p.tick(2));
        const QString first = CommandInterpreter::buildCommandG(1, QStringLiteral("I"), 20.0);
        const QString second = CommandInterpreter::buildCommandG(1, QStringLiteral("*"), 20.0);
        QCOMPARE(p.events, (QStringList{QStringLiteral("row"), QStringLiteral("frame ") + first, QStringLiteral("row"),
                                        QStringLiteral("Segment: S1"), QStringLiteral("frame ") + second}));
        QCOMPARE(p.device.stateValue(QStringLiteral("setpoint")), 20.0);
        QCOMPARE(p.session.tickCount(), 4);
    }
};

QTEST_GUILESS_MAIN(TestProgrammerRecording)
#include "tst_programmer_recording.moc"
