#pragma once

// What the editor's source files share: how a tree item says whether it is a program or a segment,
// and the message helpers. UI thread only.

#include "ProgramNode.h"

#include <QIcon>
#include <QTreeWidgetItem>

class ProgramEditorPage;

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

// Plain message (caption "Warning") and the yes/no question, in the window's language.
void warn(ProgramEditorPage& page, int textId);
bool ask(ProgramEditorPage& page, int textId);
void refreshMainWindow(const ProgramEditorPage& page);

} // namespace editorpanel
