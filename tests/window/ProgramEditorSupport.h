#pragma once

// The program editor tests' common parts: opening the editor window, reading the tree and the
// store side by side, typing into the panel; the device side for runs that need no channel is in
// IdentifiedDevice.h.

#include "WindowTestSupport.h"

#include "Classprogrammer.h"
#include "ProgramFile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

using namespace windowtest;

namespace editortest {

inline TmdiSubWindow* openEditor(Program& p)
{
    p.main->actSegmoraExecute();
    for (int n = 1; n <= TfrmMainWindow::channelCount; ++n)
        if (TmdiSubWindow* w = channelWindow(n); w && w->kind() == WindowKind::programEditor)
            return w;
    return nullptr;
}

inline QTreeWidgetItem* root(TmdiSubWindow* w, int k)
{
    return w->editorPage().treeTProgram()->topLevelItem(k);
}

inline QStringList childNames(QTreeWidgetItem* program)
{
    QStringList names;
    for (int i = 0; i < program->childCount(); ++i)
        names << program->child(i)->text(0);
    return names;
}

// The store's segment names of a slot, in list order, with their numbers.
inline QStringList storeNames(const Programmer& store, int slot)
{
    QStringList names;
    const ProgramNode* head = store.programHead(slot);
    int expected = 1;
    for (const ProgramNode* n = head ? head->next : nullptr; n; n = n->next, ++expected) {
        if (n->number != expected)
            return {QStringLiteral("numbering broken")};
        names << QString::fromLatin1(n->name);
    }
    return names;
}

// Every tree item is the store's node of the same name, at the same place.
inline void verifyInStep(TmdiSubWindow* w)
{
    for (int k = 0; k < w->editorPage().treeTProgram()->topLevelItemCount(); ++k) {
        QTreeWidgetItem* program = root(w, k);
        QCOMPARE(w->editorPage().programmer()->getProgramNode(k), static_cast<TreeNodeRef>(program));
        QCOMPARE(storeNames(*w->editorPage().programmer(), k), childNames(program));
        const ProgramNode* head = w->editorPage().programmer()->programHead(k);
        int i = 0;
        for (const ProgramNode* n = head->next; n; n = n->next, ++i)
            QCOMPARE(n->treeNode, static_cast<TreeNodeRef>(program->child(i)));
    }
    const int roots = w->editorPage().treeTProgram()->topLevelItemCount();
    QCOMPARE(w->editorPage().programmer()->findFreeSlot(), roots < 10 ? roots : -1);
}

inline void typeInto(TmdiSubWindow* w, QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    w->editorPage().programmerChanged();
}

inline void choose(TmdiSubWindow* w, QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    w->editorPage().programmerChanged();
}

} // namespace editortest

using namespace editortest;
