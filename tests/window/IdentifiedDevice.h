#pragma once

// A device side for runs that need no channel: an identified device that takes every frame, and
// the window's programs opened anew with their run against it, as a device that answered would
// leave them. The run's view is the device's too: it reads the selection of a tree the test names.

#include "ChannelRecording.h"
#include "ProgramSession.h"
#include "TmdiSubWindow.h"

#include "Classprogrammer.h"
#include "IdentifiedDeviceState.h"
#include "ProgramRunControl.h"
#include "PromptedRunHost.h"

#include <QStringList>
#include <QTreeWidget>

namespace windowtest {

class IdentifiedDeviceHost : public PromptedRunHost, public IdentifiedRunDevice {
public:
    explicit IdentifiedDeviceHost(QTreeWidget*& tree) : tree_(tree) {}
    void showProfile(const ProgramProfile&) override {}
    void runStateChanged() override {}
    void showStatus(const QString&) override {}
    bool hasProgramNodes() const override { return tree_->topLevelItemCount() > 0; }
    TreeNodeRef selectedNode() const override { return tree_->currentItem(); }

private:
    QTreeWidget*& tree_;
};

// The window's programs closed and opened again, the run against `device` (which outlives the
// window), the store empty.
inline ProgramRunControl& runAgainst(TmdiSubWindow* w, IdentifiedDeviceHost& device)
{
    ProgramSession& programs = w->channelRecording().programs();
    programs.close();
    programs.openRun(w->tag(), device, device, w->language());
    return *programs.run();
}

// Program "P" of one segment in slot 0 of the store, its nodes in `tree`, the program selected.
inline void selectOneSegmentProgram(Programmer& store, QTreeWidget& tree)
{
    auto* program = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("P")));
    store.addProgram(0, program, QStringLiteral("P"));
    store.setProgramSettings(0, 1, true, true, true);
    auto* segment = new QTreeWidgetItem(program, QStringList(QStringLiteral("S")));
    store.addSegment(segment, QStringLiteral("S"), 0);
    SegmentParameters p;
    p.duration = 30;
    p.endTemperature = 21.0;
    p.timeConstant = 1;
    store.setSegmentParameters(segment, p);
    tree.setCurrentItem(program);
}

} // namespace windowtest
