// The program actions of the editor: create, delete, load and save a program, keeping the tree's
// roots and the store's slots in step (root k is slot k).
#include "TmdiSubWindow.h"

#include "TmdiSubWindowEditorShared.h"
#include "TmdiSubWindowEditorValues.h"

#include "AppParameterFile.h"
#include "Classprogrammer.h"
#include "ProgramFile.h"
#include "ProgramRunControl.h"
#include "ProgramTp.h"
#include "ProgramValues.h"
#include "ProgramXml.h"
#include "classMainWindow.h"

#include "Cp1252.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

using namespace editorpanel;

namespace editorpanel {

QIcon programIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
}

QIcon segmentIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

QTreeWidgetItem* makeProgramItem(const QString& name)
{
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setData(0, imageRole, 0);
    item->setIcon(0, programIcon());
    return item;
}

} // namespace editorpanel

namespace {

QString tempFolderOfMainWindow()
{
    return frmMainWindow ? frmMainWindow->tempFolder : QString();
}

} // namespace

void TmdiSubWindow::actProgCreateExecute()
{
    const HandlerScope busy(this);
    if (!programmer)
        return;
    const int slot = programmer->findFreeSlot();
    if (slot < 0) {
        warn(this, 347);
        return;
    }
    const QString name = programmer->makeProgramName();
    QTreeWidgetItem* node = makeProgramItem(name);
    treeTProgram->addTopLevelItem(node);
    programmer->addProgram(slot, node, name);
    programmer->setProgramSettings(slot, leadingInteger(edIterations->text()), cmbEndofProgram->currentIndex() > 0,
                                   cmbStirrer->currentIndex() > 0, cmbPoko->currentIndex() > 0);
    treeTProgram->setCurrentItem(node);
    editorNode = nullptr;
    actSegAddExecute();
    refreshMainWindow();
}

void TmdiSubWindow::actProgDeleteExecute()
{
    const HandlerScope busy(this);
    QTreeWidgetItem* node = treeTProgram->currentItem();
    if (!node || !programmer) {
        refreshMainWindow();
        return;
    }
    if (node->parent())
        node = node->parent();
    // The run points into its program's nodes: nothing is freed while a run exists.
    if (!mayChangePrograms() || !ask(this, 267)) {
        refreshMainWindow();
        return;
    }
    const int k = treeTProgram->indexOfTopLevelItem(node);
    programmer->freeProgram(k);
    programmer->removeSlot(k);
    valuesModified = false;
    {
        const QSignalBlocker quiet(treeTProgram);
        delete node;
    }
    editorNode = nullptr;
    if (treeTProgram->topLevelItemCount() == 0) {
        disableEditorFields();
        for (QAction* a : {actProgDelete, actSegAdd, actSegInsert, actProgSave, actSegDelete})
            a->setEnabled(false);
        actProgCreate->setEnabled(true);
        programFile.clear();
    } else if (QTreeWidgetItem* next = treeTProgram->currentItem()) {
        treeTProgramChange(next);
    }
    refreshMainWindow();
}

void TmdiSubWindow::actProgLoadExecute()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    const HandlerScope busy(this);
    if (!programmer) {
        refreshMainWindow();
        return;
    }
    if (windowKind == WindowKind::programEditor) {
        const int slot = programmer->findFreeSlot();
        if (slot < 0) {
            warn(this, 347);
            return;
        }
        const QString path = platform::prompter().openFileName(this, dlgOpenDialog2.title, programOpenFileName,
                                                               dlgOpenDialog2.filter);
        if (!path.isEmpty()) {
            programOpenFileName = path;
            if (loadProgramFile(slot, path))
                for (QAction* a : {actSegAdd, actSegInsert, actProgCreate})
                    a->setEnabled(true);
        }
        treeTProgram->viewport()->update();
        refreshMainWindow();
        return;
    }

    // A programmer window holds one program; a run keeps it until it ended normally.
    if (programRunning || (runControl && !runControl->mayLoadProgram())) {
        refreshMainWindow();
        return;
    }
    const bool hadProgram = programmer->findFreeSlot() != 0;
    if (hadProgram) {
        // Asked again after the answer: the tick may have moved the run on meanwhile.
        if (!ask(this, 266) || programRunning || (runControl && !runControl->releaseEndedProgram())) {
            refreshMainWindow();
            return;
        }
        programmer->freeProgram(0);
        programmer->removeSlot(0);
        valuesModified = false;
        {
            const QSignalBlocker quiet(treeTProgram);
            treeTProgram->clear();
        }
        editorNode = nullptr;
    }
    const int slot = programmer->findFreeSlot();
    const QString path = platform::prompter().openFileName(this, dlgOpenDialog2.title, programOpenFileName,
                                                           dlgOpenDialog2.filter);
    if (!path.isEmpty()) {
        programOpenFileName = path;
        if (loadProgramFile(slot, path)) {
            actProgSave->setEnabled(true);
            actSegDelete->setEnabled(true);
            if (!hadProgram)
                actProgDelete->setEnabled(true);
        }
    }
    treeTProgram->viewport()->update();
    refreshMainWindow();
}

bool TmdiSubWindow::loadProgramFile(int slot, const QString& path)
{
    const HandlerScope busy(this);
    if (!programmer || slot < 0 || !programmer->isSlotFree(slot))
        return false;
    if (!programmer->isFileNotLoaded(path)) {
        warn(this, 408);
        return false;
    }
    // The whole file is read and checked before anything reaches the tree or the store.
    const bool tp = programs::fileNameOf(path).endsWith(QLatin1String(".tp"), Qt::CaseInsensitive);
    const ProgramLoadResult read = tp ? programs::loadProgramTpFile(path) : programs::loadProgramXmlFile(path);
    if (!read.ok()) {
        warn(this, read.textId);
        return false;
    }
    ProgramFileData data = read.program;
    if (!tp) {
        const programs::AppParameterRead app = programs::loadAppParameterFile(tempFolderOfMainWindow());
        if (app.status == programs::AppParameterRead::Faulty) {
            warn(this, 153);
            return false;
        }
        // The parameter file decides the output flags of every loaded XML program.
        if (app.status == programs::AppParameterRead::Loaded && app.hasParameters) {
            data.contactUsed = app.parameters.pokoEnabled;
            data.analogueOutUsed = app.parameters.aifEnabled;
        }
    }
    programFile = platform::toCp1252(programs::fileNameOf(path));

    ProgramSettings editorNow;
    editorNow.endActionContinue = cmbEndofProgram->currentIndex() > 0;
    editorNow.analogueOutUsed = cmbStirrer->currentIndex() > 0;
    editorNow.contactUsed = cmbPoko->currentIndex() > 0;
    const ProgramSettings settings = programs::settingsForLoadedProgram(data, editorNow);
    QTreeWidgetItem* root = nullptr;
    QTreeWidgetItem* lastSegment = nullptr;
    const bool added = programs::addProgramToStore(
        *programmer, slot, data, settings, [&](TreeNodeRef parent, const QString& text) -> TreeNodeRef {
            if (!parent) {
                root = makeProgramItem(text);
                treeTProgram->addTopLevelItem(root);
                return root;
            }
            lastSegment = makeSegmentItem(text);
            root->addChild(lastSegment);
            return lastSegment;
        });
    if (!added)
        return false;
    root->setExpanded(true);
    // The new program is shown as the user would see it after choosing its last segment.
    treeTProgram->setCurrentItem(lastSegment ? lastSegment : root);
    QTreeWidgetItem* shown = treeTProgram->currentItem();
    showSegment(shown);
    showProgramProperties(shown);
    enableEditorFields();
    btnApplyValues->setEnabled(false);
    valuesModified = false;
    editorNode = nullptr;
    for (QAction* a : {actProgLoad, actProgDelete, actSegDelete})
        a->setEnabled(true);
    return true;
}

void TmdiSubWindow::saveSelectedProgram()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    const HandlerScope busy(this);
    QTreeWidgetItem* node = treeTProgram->currentItem();
    if (!node || !programmer)
        return;
    if (imageIndex(node) == 1) {
        QTreeWidgetItem* program = node->parent();
        treeTProgram->setCurrentItem(program);
        // A Yes to applying pending edits keeps the segment selected while they are applied;
        // once applied, the move goes through and the save follows.
        if (treeTProgram->currentItem() == node && !valuesModified)
            treeTProgram->setCurrentItem(program);
        node = treeTProgram->currentItem();
        if (!node || node->parent())
            return;  // the edits could not be applied: they are still pending
    }
    const QString name = node->text(0);
    const int k = treeTProgram->indexOfTopLevelItem(node);
    QTreeWidgetItem* first = node->childCount() > 0 ? node->child(0) : nullptr;
    if (!first) {
        warn(this, 272);
        return;
    }
    const QString chosen = platform::prompter().saveFileName(this, dlgSaveDialog2.title, programSaveFileName,
                                                             dlgSaveDialog2.filter);
    if (chosen.isEmpty())
        return;
    programSaveFileName = chosen;
    // The name is lower-cased as the program files have always been named; the folder is kept as
    // it is, since it names a real folder here.
    const QString fileName = programs::fileNameOf(chosen);
    const QString path = chosen.left(chosen.size() - fileName.size()) + fileName.toLower();
    // The dialog asked only about the name as chosen; the lower-cased name may be another file.
    if (programs::needsOverwriteQuestion(chosen, path) && !ask(this, 333))
        return;
    const programs::ProgramSaveResult result = programs::saveProgramXML(
        *programmer, first, path, name, k, appliedProgramSettings(k), tempFolderOfMainWindow());
    if (result.textId != 0) {
        warn(this, result.textId);
        return;
    }
    if (!result.ok()) {
        // The failure's own words under "Fehler", as this box has always read in every language;
        // a failure without words gets the action's own message.
        if (!result.errorText.isEmpty())
            platform::prompter().message(this, QStringLiteral("Fehler"), result.errorText, platform::MessageIcon::None);
        else
            warn(this, 151);
    }
}
