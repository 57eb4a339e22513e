#pragma once

// Programs for the programmer-window tests: put into the window's tree and store as a load would.

#include "Classprogrammer.h"
#include "ProgramEditorPage.h"
#include "TmdiSubWindow.h"

#include <QTreeWidget>

#include <optional>
#include <vector>

namespace programmertest {


struct Segment {
    const char* name;
    double temperature;
    int duration;
    bool process = false;
    int contact = 2;
    int analogue = -1;
    int type = 0;
    int pumpMode = 0;
    std::optional<int> pumpSetpoint = std::nullopt;
};

// Puts one program into the window's tree and store, as a load would, and selects it.
inline QTreeWidgetItem* addProgram(TmdiSubWindow* w, const QString& name, const std::vector<Segment>& segments, int cycles,
                            bool endContinue, bool contactUsed = true)
{
    w->editorPage().treeTProgram()->clear();
    Programmer& store = *w->editorPage().programmer();
    if (!store.isSlotFree(0)) {
        store.freeProgram(0);
        store.removeSlot(0);
    }
    auto* program = new QTreeWidgetItem(w->editorPage().treeTProgram(), QStringList(name));
    store.addProgram(0, program, name);
    store.setProgramSettings(0, cycles, endContinue, true, contactUsed);
    for (const Segment& s : segments) {
        auto* item = new QTreeWidgetItem(program, QStringList(QString::fromLatin1(s.name)));
        store.addSegment(item, QString::fromLatin1(s.name), 0);
        SegmentParameters p;
        p.duration = s.duration;
        p.endTemperature = s.temperature;
        p.processControl = s.process;
        p.contact = s.contact;
        p.analogueOut = s.analogue;
        p.type = s.type;
        p.timeConstant = 1;
        p.pumpMode = s.pumpMode;
        p.pumpSetpoint = s.pumpSetpoint;
        store.setSegmentParameters(item, p);
    }
    w->editorPage().treeTProgram()->setCurrentItem(program);
    return program;
}

} // namespace programmertest
