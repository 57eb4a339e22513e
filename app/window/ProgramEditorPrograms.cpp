// The program actions of the editor: create, delete, load and save a program, keeping the tree's
// roots and the store's slots in step (root k is slot k).
#include "ProgramEditorPage.h"

#include "ChannelPageHost.h"

#include "ProgramEditorShared.h"
#include "ProgramEditorValues.h"

#include "AppParameterFile.h"
#include "Classprogrammer.h"
#include "ProgramFile.h"
#include "ProgramRunControl.h"
#include "ProgramSession.h"
#include "ProgramTp.h"
#include "ProgramValues.h"
#include "ProgramXml.h"
#include "ChannelWindowHost.h"
#include "Classlanguage.h"

#include "Cp1252.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QDir>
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

QString tempFolderOfHost(const ChannelPageHost& w)
{
    return w.host() ? w.host()->temporaryFolder() : QString();
}

// Said once: the file written now reads without a fault at the next load.
void rewriteFaultyAppFile(ChannelPageHost& w, const QString& version, const programs::AppParameters& inForce)
{
    const QString folder = tempFolderOfHost(w);
    QString text = w.language().getText(CLanguage::textParameterFileRewritten)
                       .arg(QDir::toNativeSeparators(folder + programs::appParameterFileName()));
    QString error;
    if (!programs::writeAppParameterFile(folder, version, inForce, &error))
        text += QStringLiteral("\r\n") + error;
    platform::prompter().message(w.widget(), w.language().getText(265), text, platform::MessageIcon::None);
}

} // namespace

void ProgramEditorPage::actProgCreateExecute()
{
    const ChannelPageHost::HandlerScope busy(w_);
    if (!programs_.store())
        return;
    const int slot = programs_.store()->findFreeSlot();
    if (slot < 0) {
        warn(*this, 347);
        return;
    }
    const QString name = programs_.store()->makeProgramName();
    QTreeWidgetItem* node = makeProgramItem(name);
    treeTProgram_->addTopLevelItem(node);
    programs_.store()->addProgram(slot, node, name);
    programs_.store()->setProgramSettings(slot, leadingInteger(edIterations_->text()), cmbEndofProgram_->currentIndex() > 0,
                                   cmbStirrer_->currentIndex() > 0, cmbPoko_->currentIndex() > 0);
    treeTProgram_->setCurrentItem(node);
    editorNode_ = nullptr;
    actSegAddExecute();
    refreshMainWindow(*this);
}

void ProgramEditorPage::actProgDeleteExecute()
{
    const ChannelPageHost::HandlerScope busy(w_);
    QTreeWidgetItem* node = treeTProgram_->currentItem();
    if (!node || !programs_.store()) {
        refreshMainWindow(*this);
        return;
    }
    if (node->parent())
        node = node->parent();
    // The run points into its program's nodes: nothing is freed while a run exists.
    if (!mayChangePrograms() || !ask(*this, 267)) {
        refreshMainWindow(*this);
        return;
    }
    const int k = treeTProgram_->indexOfTopLevelItem(node);
    programs_.store()->freeProgram(k);
    programs_.store()->removeSlot(k);
    valuesModified_ = false;
    {
        const QSignalBlocker quiet(treeTProgram_);
        delete node;
    }
    editorNode_ = nullptr;
    if (treeTProgram_->topLevelItemCount() == 0) {
        disableEditorFields();
        for (QAction* a : {actProgDelete_, actSegAdd_, actSegInsert_, actProgSave_, actSegDelete_})
            a->setEnabled(false);
        actProgCreate_->setEnabled(true);
        programs_.setProgramFile({});
    } else if (QTreeWidgetItem* next = treeTProgram_->currentItem()) {
        treeTProgramChange(next);
    }
    refreshMainWindow(*this);
}

void ProgramEditorPage::actProgLoadExecute()
{
    const platform::ReentryGuard reentry(w_.widget(), __func__);
    if (!reentry)
        return;
    const ChannelPageHost::HandlerScope busy(w_);
    if (!programs_.store()) {
        refreshMainWindow(*this);
        return;
    }
    if (w_.isEditor()) {
        const int slot = programs_.store()->findFreeSlot();
        if (slot < 0) {
            warn(*this, 347);
            return;
        }
        const QString path = platform::prompter().openFileName(w_.widget(), dlgOpenDialog2_.title,
                                                               programOpenFileName_, dlgOpenDialog2_.filter);
        if (!path.isEmpty()) {
            programOpenFileName_ = path;
            if (loadProgramFile(slot, path))
                for (QAction* a : {actSegAdd_, actSegInsert_, actProgCreate_})
                    a->setEnabled(true);
        }
        treeTProgram_->viewport()->update();
        refreshMainWindow(*this);
        return;
    }

    // A programmer window holds one program; a run keeps it until it ended normally (the run says
    // so, a running one included).
    ProgramRunControl* run = programs_.run();
    if (run && !run->mayLoadProgram()) {
        refreshMainWindow(*this);
        return;
    }
    const bool hadProgram = programs_.store()->findFreeSlot() != 0;
    if (hadProgram) {
        // Asked again after the answer: the tick may have moved the run on meanwhile.
        if (!ask(*this, 266) || programRunning() || (run && !run->releaseEndedProgram())) {
            refreshMainWindow(*this);
            return;
        }
        programs_.store()->freeProgram(0);
        programs_.store()->removeSlot(0);
        valuesModified_ = false;
        {
            const QSignalBlocker quiet(treeTProgram_);
            treeTProgram_->clear();
        }
        editorNode_ = nullptr;
    }
    const int slot = programs_.store()->findFreeSlot();
    const QString path = platform::prompter().openFileName(w_.widget(), dlgOpenDialog2_.title,
                                                           programOpenFileName_, dlgOpenDialog2_.filter);
    if (!path.isEmpty()) {
        programOpenFileName_ = path;
        if (loadProgramFile(slot, path)) {
            actProgSave_->setEnabled(true);
            actSegDelete_->setEnabled(true);
            if (!hadProgram)
                actProgDelete_->setEnabled(true);
        }
    }
    treeTProgram_->viewport()->update();
    refreshMainWindow(*this);
}

bool ProgramEditorPage::loadProgramFile(int slot, const QString& path)
{
    const ChannelPageHost::HandlerScope busy(w_);
    if (!programs_.store() || slot < 0 || !programs_.store()->isSlotFree(slot))
        return false;
    if (!programs_.store()->isFileNotLoaded(path)) {
        warn(*this, 408);
        return false;
    }
    // The whole file is read and checked before anything reaches the tree or the store.
    const bool tp = programs::fileNameOf(path).endsWith(QLatin1String(".tp"), Qt::CaseInsensitive);
    const ProgramLoadResult read = tp ? programs::loadProgramTpFile(path) : programs::loadProgramXmlFile(path);
    if (!read.ok()) {
        warn(*this, read.textId);
        return false;
    }
    ProgramFileData data = read.program;
    if (!tp) {
        const programs::AppParameterRead app = programs::loadAppParameterFile(tempFolderOfHost(w_));
        if (app.status == programs::AppParameterRead::Faulty)
            // No reason to refuse the program: it keeps the editor's choices, and the file is made anew
            // from them.
            rewriteFaultyAppFile(w_, data.version, {cmbPoko_->currentIndex() > 0, cmbStirrer_->currentIndex() > 0});
        // The parameter file decides the output flags of every loaded XML program.
        if (app.status == programs::AppParameterRead::Loaded && app.hasParameters) {
            data.contactUsed = app.parameters.pokoEnabled;
            data.analogueOutUsed = app.parameters.aifEnabled;
        }
    }
    programs_.setProgramFile(platform::toCp1252(programs::fileNameOf(path)));

    ProgramSettings editorNow;
    editorNow.endActionContinue = cmbEndofProgram_->currentIndex() > 0;
    editorNow.analogueOutUsed = cmbStirrer_->currentIndex() > 0;
    editorNow.contactUsed = cmbPoko_->currentIndex() > 0;
    const ProgramSettings settings = programs::settingsForLoadedProgram(data, editorNow);
    QTreeWidgetItem* root = nullptr;
    QTreeWidgetItem* lastSegment = nullptr;
    const bool added = programs::addProgramToStore(
        *programs_.store(), slot, data, settings, [&](TreeNodeRef parent, const QString& text) -> TreeNodeRef {
            if (!parent) {
                root = makeProgramItem(text);
                treeTProgram_->addTopLevelItem(root);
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
    treeTProgram_->setCurrentItem(lastSegment ? lastSegment : root);
    QTreeWidgetItem* shown = treeTProgram_->currentItem();
    showSegment(shown);
    showProgramProperties(shown);
    enableEditorFields();
    btnApplyValues_->setEnabled(false);
    valuesModified_ = false;
    editorNode_ = nullptr;
    for (QAction* a : {actProgLoad_, actProgDelete_, actSegDelete_})
        a->setEnabled(true);
    return true;
}

void ProgramEditorPage::saveSelectedProgram()
{
    const platform::ReentryGuard reentry(w_.widget(), __func__);
    if (!reentry)
        return;
    const ChannelPageHost::HandlerScope busy(w_);
    QTreeWidgetItem* node = treeTProgram_->currentItem();
    if (!node || !programs_.store())
        return;
    if (imageIndex(node) == 1) {
        QTreeWidgetItem* program = node->parent();
        treeTProgram_->setCurrentItem(program);
        // A Yes to applying pending edits keeps the segment selected while they are applied;
        // once applied, the move goes through and the save follows.
        if (treeTProgram_->currentItem() == node && !valuesModified_)
            treeTProgram_->setCurrentItem(program);
        node = treeTProgram_->currentItem();
        if (!node || node->parent())
            return;  // the edits could not be applied: they are still pending
    } else if (!settleProgramEdits(node)) {
        return;
    }
    const QString name = node->text(0);
    const int k = treeTProgram_->indexOfTopLevelItem(node);
    QTreeWidgetItem* first = node->childCount() > 0 ? node->child(0) : nullptr;
    if (!first) {
        warn(*this, 272);
        return;
    }
    const QString chosen = platform::prompter().saveFileName(w_.widget(), dlgSaveDialog2_.title,
                                                             programSaveFileName_, dlgSaveDialog2_.filter);
    if (chosen.isEmpty())
        return;
    programSaveFileName_ = chosen;
    // The name is lower-cased as the program files have always been named; the folder is kept as
    // it is, since it names a real folder here.
    const QString fileName = programs::fileNameOf(chosen);
    const QString path = chosen.left(chosen.size() - fileName.size()) + fileName.toLower();
    // The dialog asked only about the name as chosen; the lower-cased name may be another file.
    if (programs::needsOverwriteQuestion(chosen, path) && !ask(*this, 333))
        return;
    const programs::ProgramSaveResult result = programs::saveProgramXML(
        *programs_.store(), first, path, name, k, appliedProgramSettings(k), tempFolderOfHost(w_));
    if (result.textId != 0) {
        warn(*this, result.textId);
        return;
    }
    if (!result.ok()) {
        // The failure's own words under "Fehler", as this box has always read in every language;
        // a failure without words gets the action's own message.
        if (!result.errorText.isEmpty())
            platform::prompter().message(w_.widget(), QStringLiteral("Fehler"), result.errorText,
                                         platform::MessageIcon::None);
        else
            warn(*this, 151);
    }
}
