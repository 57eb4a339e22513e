#pragma once

#include "Classlanguage.h"
#include "Clock.h"
#include "Prompts.h"
#include "TestRunHost.h"

#include <QList>

// One programmer window's run: a store, the test host with the simulated device, the run control,
// a scripted prompter and a clock standing at 12.12.2026 10:00:00.
struct RunFixture {
    std::shared_ptr<platform::SettableClock> clock = std::make_shared<platform::SettableClock>(
        platform::encodeDate(2026, 12, 12) + platform::encodeTime(10, 0, 0, 0));
    platform::ScopedClock scopedClock{clock};
    platform::ScriptedPrompter prompter;
    Programmer store{1};
    TestRunHost host;
    ProgramRunControl run{store, host, host, *CLanguage::getInstance()};
    bool inTick = false;

    RunFixture()
    {
        CLanguage::getInstance()->setLanguage(CLanguage::English);
        platform::setPrompter(&prompter);
        host.device.identified = true;
        host.selection = node(0);
    }
    ~RunFixture() { platform::setPrompter(nullptr); }

    // Program "P" in slot 0 (node 0), segments S1.. on nodes 1.. .
    void addProgram(const QList<SegmentParameters>& segments, int cycles = 1, bool continueAfter = false,
                    bool analogueUsed = false, bool contactUsed = false)
    {
        putProgram(store, segments, cycles, continueAfter, analogueUsed, contactUsed);
    }

    // The channel recording's part of a tick, its steps in its order around the run's; a tick
    // entered while one runs does nothing. first: the acquisition's first step.
    void tick(bool first = false)
    {
        if (inTick)
            return;
        inTick = true;
        host.armPollingAndCheckFaults();
        const ProgramRunControl::Sample sample = run.stepBeforeSample(first);
        takeMarks();
        if (sample == ProgramRunControl::Sample::record) {
            host.recordSample({});
            run.stepAfterSample();
            takeMarks();
            host.finishRecording();
        } else if (sample == ProgramRunControl::Sample::restartRecord) {
            host.restartRecord({});
            run.startAfterRestart();
        }
        if (!first)
            run.stepRequests(host.chartPointCount());
        inTick = false;
    }
    void takeMarks()
    {
        for (const QString& mark : run.takeSegmentMarks())
            host.markSegment(mark);
    }
    // The acquisition's start: the run's, then the first step.
    void firstStep()
    {
        run.acquisitionStarted();
        tick(true);
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            tick();
            clock->advanceSeconds(run.recordRate());
        }
    }
};
