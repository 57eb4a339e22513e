#pragma once

// What the editor's source files share: how a tree item says whether it is a program or a segment,
// the run state the panel reads, and the message helpers. UI thread only.

#include "ProgramNode.h"

#include <QIcon>
#include <QTreeWidgetItem>

class TmdiSubWindow;

namespace editorpanel {

// The item's image index: 0 program, 1 segment.
constexpr int imageRole = Qt::UserRole + 1;
inline int imageIndex(const QTreeWidgetItem* node)
{
    return node ? node->data(0, imageRole).toInt() : -1;
}
QIcon programIcon();
QIcon segmentIcon();
QTreeWidgetItem* makeSegmentItem(const QString& name);
QTreeWidgetItem* makeProgramItem(const QString& name);

// A run exists (running, held or ending): the panel only shows.
bool runOn(const TmdiSubWindow* w);
TreeNodeRef runProgramNode(const TmdiSubWindow* w);
bool calendarArmed(const TmdiSubWindow* w);

// Plain message (caption "Warning") and the yes/no question, in the window's language.
void warn(TmdiSubWindow* w, int textId);
bool ask(TmdiSubWindow* w, int textId);
void refreshMainWindow(const TmdiSubWindow* w);

} // namespace editorpanel
