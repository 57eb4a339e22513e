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
    ProgramRunControl run{store, host, *CLanguage::getInstance()};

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

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            run.tick();
            clock->advanceSeconds(run.recordRate());
        }
    }
};
