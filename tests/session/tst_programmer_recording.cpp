// A programmer's recording without a window: the channel recording against devicesim on 127.0.0.1,
// its tick run by the real program run, which calls back the recording's steps. The first step at
// the hand-over, one row per tick, and a run's tick in its order: the row, the segment mark, then
// the setpoint request, which reaches the device.
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"

#include "ChannelTestSupport.h"
#include "SessionTestSupport.h"

#include "Classcommandinterpreter.h"
#include "Classdataprocess.h"
#include "Classprogrammer.h"
#include "ProgramRunControl.h"
#include "ValueGroups.h"
#include "classChannelInterface.h"
#include "classIdentification.h"

#include "ChartStream.h"
#include "Clock.h"
#include "Prompts.h"

#include <Classlanguage.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdint>

using sessiontest::Link;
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

// The record files of the programmer's recording: the real record-file object, the rows as the chart
// would hold them.
class RowFiles final : public RecordFileKeeper::Host {
public:
    std::optional<RecordFileKeeper::SaveInput> saveInput() override
    {
        platform::ChartStreamData chart;
        for (std::size_t i = 0; i < width; ++i) {
            platform::ChartStreamSeries s;
            s.tag = int(i) + 1;
            s.title = QStringLiteral("V%1").arg(i + 1);
            units[s.tag] = QStringLiteral("K");
            exponents[s.tag] = 0;
            for (const auto& [time, values] : rows) {
                s.x.push_back(time);
                s.y.push_back(i < values.size() ? values[i] : 0.0);
            }
            chart.series.push_back(s);
        }
        record->setMetaUnits(&units);
        record->setMetaExponents(&exponents);
        RecordFileKeeper::SaveInput in;
        in.record = record;
        in.headerDevice = QStringLiteral("Testthermostat / TCP/IP 127.0.0.1");
        in.serialNumber = 1;
        in.points = rows.size();
        in.chart = [chart] { return platform::encodeChartStream(chart); };
        return in;
    }
    std::shared_ptr<ProcessInterface> recordObject() override { return record; }
    int channel() const override { return 1; }
    bool serviceRecording() const override { return false; }
    void beginRecordFile(int, double, std::size_t) override {}
    void recordSavingChanged(bool) override {}
    void showSaveFailure(const QString& caption, const QString& text) override { failures << caption + QLatin1Char('|') + text; }
    QString text(int id) const override { return CLanguage::getInstance()->getText(id); }

    std::shared_ptr<DataProcess> record = std::make_shared<DataProcess>();
    std::vector<std::pair<double, std::vector<double>>> rows;
    std::size_t width = 0;
    std::map<int, QString> units;
    std::map<int, int> exponents;
    QStringList failures;
};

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
                         [this](double time, const std::vector<double>& values) {
                             events << QStringLiteral("row");
                             rows.push_back(values);
                             files.rows.emplace_back(time, values);
                             files.width = std::max(files.width, values.size());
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
    RowFiles files;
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

    // A device outage under a programmer's recording, as under a data recording: the record file's
    // protocol has a line at the row where answers stopped and where they came back, and a request
    // the device did not answer is reported.
    void outageInTheRecordProtocol()
    {
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        QTemporaryDir dir;
        Programmer1 p;
        QSignalSpy dropped(&p.session, &RecordingSession::commandsDropped);
        QVERIFY(p.startAndIdentify());
        p.recording.tickTimer().stop();
        RecordFileKeeper& keeper = p.recording.files();
        keeper.setNames(QFile::encodeName(dir.filePath("rec")), "rec", QFile::encodeName(dir.filePath("rec_11.csv")));
        keeper.start();
        const auto tickOnce = [&] {
            clock->advanceSeconds(1);
            p.recording.tick();
        };
        // Programmer ticks until the session sees the answers stop (or come back); between ticks the
        // link gives up on a request, or the polling cycle ends.
        const auto tickUntil = [&](bool stopped) {
            for (int i = 0; i < 20 && p.session.answersStopped() != stopped; ++i) {
                tickOnce();
                const bool served = serveUntil([&] {
                    const ChannelInterface* c = p.session.channel();
                    return c && (stopped ? c->timeoutFlag.load() : !c->timeoutFlag || !c->pollRequested);
                }, 30000);
                if (p.session.answersStopped() != stopped && !served)
                    return false;
            }
            return p.session.answersStopped() == stopped;
        };
        QVERIFY(p.tick(2));
        QVERIFY(!p.device.control("fault silent").isEmpty());
        QVERIFY(tickUntil(true));
        QVERIFY(p.session.queueCommand(CommandInterpreter::buildCommandF(1)));
        for (int i = 0; i < 20 && dropped.isEmpty(); ++i) {
            serveUntil([&] { return p.session.channel() && p.session.channel()->commandDropped.load(); }, 30000);
            tickOnce();
        }
        QCOMPARE(dropped.count(), 1);
        QVERIFY(dropped.first().at(0).toStringList().contains(CommandInterpreter::buildCommandF(1)));
        QVERIFY(!p.device.control("fault none").isEmpty());
        QVERIFY(tickUntil(false));
        QVERIFY(p.tick(2));
        QVERIFY(!keeper.saveBeforeClose([] {}));
        QVERIFY(p.files.failures.isEmpty());

        QFile f(dir.filePath("rec_11.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains("Error: No answer from the device!"), text.constData());
        QVERIFY2(text.contains("Error: Device answers again!"), text.constData());
        QVERIFY(text.indexOf("No answer from the device!") < text.indexOf("Device answers again!"));
    }
};

QTEST_GUILESS_MAIN(TestProgrammerRecording)
#include "tst_programmer_recording.moc"
