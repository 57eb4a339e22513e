#pragma once

// A programmer's recording for the session tests: the channel recording with its record files
// (RecordedChart.h) and the real program run bound to it, the run's view side of the test's own.
//
// Threads: everything on the test's (user-interface) thread.

#include "ChannelRecording.h"
#include "ProgramSession.h"
#include "RecordedChart.h"
#include "SessionTestSupport.h"

#include "ChannelTestSupport.h"
#include "Classcommandinterpreter.h"
#include "Classprogrammer.h"
#include "ProgramNodes.h"
#include "ProgramRunControl.h"
#include "PromptedRunHost.h"
#include "classChannelInterface.h"
#include "classIdentification.h"

#include "Clock.h"
#include "Prompts.h"

#include <Classlanguage.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace sessiontest {

// The programmer window's side of a run: the frames the run queues (the recording serves them) and
// the run protocol (the recording keeps it), read for the test.
class RunHost final : public PromptedRunHost {
public:
    RunHost(ChannelRecording& recording, QStringList& events)
        : recording_(recording)
    {
        QObject::connect(&recording, &ChannelRecording::runFrameQueued, [this, &events](const QString& frame) {
            events << QStringLiteral("frame ") + frame;
            frames << frame;
        });
    }
    void showProfile(const ProgramProfile&) override {}
    void runStateChanged() override {}
    void showStatus(const QString&) override {}
    bool hasProgramNodes() const override { return true; }
    TreeNodeRef selectedNode() const override { return node(0); }

    // Lines of the run's protocol that hold part.
    int protocolCount(const QString& part) const
    {
        int n = 0;
        for (const QString& line : recording_.protocolLines())
            n += int(line.count(part));
        return n;
    }

    QStringList frames;

private:
    ChannelRecording& recording_;
};

// A programmer's recording: devicesim, the recording with its files and the run bound to it; the
// test ticks.
struct Programmer1 {
    explicit Programmer1(sessiontest::Link link = sessiontest::Link::Tcp)
        : r(link)
        , runHost(r.recording, events)
        , store(*r.recording.openProgramSession(1, runHost).store())
        , run(*r.recording.programRun())
    {
        CLanguage::getInstance()->setLanguage(CLanguage::English);
        platform::setPrompter(&prompter);
        r.host.programmer = true;
        r.host.holdRun = [this] { return run.pauseForLinkFault(); };
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded,
                         [this](double, const std::vector<double>& values) {
                             events << QStringLiteral("row");
                             rows.push_back(values);
                         });
        QObject::connect(&r.recording, &ChannelRecording::segmentMark,
                         [this](double, const QString& mark) { events << mark; });
    }
    ~Programmer1()
    {
        r.recording.closeProgramSession();
        platform::setPrompter(nullptr);
    }

    // Program "P" in slot 0 (node 0), segments S1.. on nodes 1.. .
    void addProgram(const std::vector<SegmentParameters>& segments, int cycles = 1, bool continueAfter = false)
    {
        putProgram(store, segments, cycles, continueAfter, true, true);
    }
    // Identified at 3 s per tick; the timer runs until the test stops it.
    bool startAndIdentify()
    {
        if (!r.device.started())
            return false;
        r.recording.setRecordRate(3);
        if (r.recording.start(r.device.parameters(), linkLibraryHandle(), std::make_unique<Identification>())
            != RecordingSession::StartResult::started)
            return false;
        return serveUntil([this] { return r.session.isConnected() || r.session.identificationFailed(); }, 30000)
            && r.session.isConnected();
    }
    // As startAndIdentify; then the test ticks.
    bool startForTicks()
    {
        if (!startAndIdentify())
            return false;
        r.recording.stopTicks();
        return true;
    }
    bool tick(int count = 1) { return r.tick(count); }
    // The device's control mode letter, as devicesim reports it.
    QString deviceMode()
    {
        for (const QString& word : r.device.control("state").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (word.startsWith(QLatin1String("mode=")))
                return word.mid(5);
        }
        return {};
    }
    int address() const { return r.session.channel() ? r.session.channel()->getAddress() : 1; }
    QString g(const char* mode = nullptr, std::optional<double> sp = std::nullopt) const
    {
        return CommandInterpreter::buildCommandG(address(), mode ? std::optional<QString>(QLatin1String(mode))
                                                                 : std::nullopt,
                                                 sp);
    }
    // One tick after a complete polling cycle; the frames it queued, the limits requests ("L",
    // sent once the chart holds its points) counted apart.
    QStringList tickFrames()
    {
        runHost.frames.clear();
        if (!tick(1))
            return {QStringLiteral("tick failed")};
        QStringList f;
        for (const QString& frame : runHost.frames) {
            if (frame == CommandInterpreter::buildCommandL(address()))
                ++limitRequests;
            else
                f << frame;
        }
        return f;
    }

    // Ticks the recording (and with it the run), each a second later on clock, until the session
    // has seen the device's answers stop; between ticks it waits for the link to give up on a
    // request. False when they never stopped.
    bool tickUntilAnswersStopped(platform::SettableClock& clock)
    {
        RecordingSession& session = r.session;
        for (int i = 0; i < 20 && !session.answersStopped(); ++i) {
            clock.advanceSeconds(1);
            r.recording.tick();
            if (!session.answersStopped()
                && !serveUntil([&] { return session.channel() && session.channel()->timeoutFlag.load(); }, 30000))
                return false;
        }
        return session.answersStopped();
    }

    QStringList events;
    Recording r;
    std::vector<std::vector<double>> rows;
    int limitRequests = 0;
    platform::ScriptedPrompter prompter;
    RunHost runHost;
    Programmer& store;
    ProgramRunControl& run;
};

} // namespace sessiontest
