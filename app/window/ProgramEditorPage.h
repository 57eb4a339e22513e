#pragma once

// The program tab of a channel window: the program tree, the store that holds the applied values of
// its programs (root k of the tree is slot k of the store), the editor panel with its fields, and the
// program and segment actions. The store and the run are the window's programs' (ProgramSession),
// shown here. The run reads the store, never the panel's fields; the page asks the run whether one
// exists before it lets programs change.
//
// Threads: user-interface thread only.

#include "ProgramNode.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class Programmer;
class ProgramSession;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class ChannelPageHost;
struct ProgramSettings;
namespace editorpanel {
struct SegmentFields;
}
namespace platform {
class TextBindings;
}

class ProgramEditorPage : public QWidget {
    Q_OBJECT
public:
    // The page is the window's program tab sheet; window and the window's programs outlive it.
    ProgramEditorPage(ChannelPageHost& window, ProgramSession& programs, QWidget* parent);
    ~ProgramEditorPage() override;

    // The run actions get their buttons below the page's own and their place in the pop-up menu.
    void addRunActions(QAction* startStop, QAction* pause, QAction* cancel);
    void bindTexts(platform::TextBindings& texts);
    // Kind set-up: an editor window (true) or a programmer window (false) enables and hides the
    // actions by kind and shows the hint only to the programmer.
    void setupForKind(bool editor);

    // --- the store ---
    // The store of the window's programs; null in a window without programs.
    Programmer* programmer() const;
    // The store holds the applied values only.
    ProgramSettings appliedProgramSettings(int slot) const;
    // The close of an editor window: each program not saved is offered for saving.
    void offerSaveOfUnsavedPrograms();

    // --- widgets the window and the run reach ---
    QTreeWidget* treeTProgram() const { return treeTProgram_; }
    QAction* actProgDelete() const { return actProgDelete_; }
    QAction* actProgLoad() const { return actProgLoad_; }
    QComboBox* cmbStirrer() const { return cmbStirrer_; }
    QComboBox* cmbPoko() const { return cmbPoko_; }
    QPushButton* btnApplyValues() const { return btnApplyValues_; }

    // --- state ---
    // Edits in the panel that are not applied yet.
    bool valuesModified() const { return valuesModified_; }
    // The start of a run drops the edits not applied.
    void dropPendingEdits() { valuesModified_ = false; }
    // Titles and filters (in Qt's form) of the program file dialogs.
    struct FileDialogTexts {
        QString title;
        QString filter;
    };
    const FileDialogTexts& dlgOpenDialog2() const { return dlgOpenDialog2_; }
    const FileDialogTexts& dlgSaveDialog2() const { return dlgSaveDialog2_; }

    // The save of one program: the real save unless replaced (the form's test seam); null saves nothing.
    void setActProgSaveExecute(std::function<void()> save) { actProgSaveExecute_ = std::move(save); }
    void actProgSaveExecute();

    // --- the panel ---
    void showSegment(QTreeWidgetItem* node);
    void showProgramProperties(QTreeWidgetItem* node);
    void disableSegmentFields();
    void enableEditorFields();
    void disableEditorFields();
    editorpanel::SegmentFields segmentFields() const;

    // --- handlers ---
    // The tree's handlers: before the selection moves (false keeps it), after it moved, a press.
    bool treeTProgramChanging(QTreeWidgetItem* node);
    // Edits pending on a selected program node, before its save: asked as a move away would ask.
    // false when they are still pending (a Yes whose apply was refused).
    bool settleProgramEdits(QTreeWidgetItem* programNode);
    void treeTProgramChange(QTreeWidgetItem* node);
    void treeTProgramMouseDown(QTreeWidgetItem* node, Qt::MouseButton button);
    void programmerChanged();
    void cmbFunctionChange();
    void cmbPumpControlChange();
    void cmbStirrerSelect();
    void cmbPokoSelect();
    // Apply of the panel to the selected node: true when stored. On any error nothing is stored,
    // the fields keep what the user typed and the edits stay pending.
    bool btnApplyValuesClick();
    // The tree tab shown during a run: the running segment is selected.
    void tabSegmoraShow();
    void actProgCreateExecute();
    void actProgDeleteExecute();
    void actProgLoadExecute();
    void saveSelectedProgram();  // the real save behind actProgSaveExecute
    void actSegAddExecute();
    void actSegInsertExecute();
    void actSegDeleteExecute();
    // Reads a program file (".tp" by its extension, else XML) into a free slot, tree and store.
    bool loadProgramFile(int slot, const QString& path);

    ChannelPageHost& window() const { return w_; }
    QString text(int id) const;

private:
    void createTree();
    void createEditorPanel();
    void bindEditorTexts(platform::TextBindings& texts);
    void wireEditorPanel();
    // What the run says: a run exists, its program's node, an armed calendar start, a running program.
    bool runOn() const;
    TreeNodeRef runProgramNode() const;
    bool calendarArmed() const;
    bool programRunning() const;
    bool mayChangePrograms();

    ChannelPageHost& w_;
    ProgramSession& programs_;
    static constexpr int segmentLimit = 200;

    QTreeWidget* treeTProgram_ = nullptr;
    QWidget* Panel1_ = nullptr;
    QVBoxLayout* panelColumn_ = nullptr;
    QLabel* txtHint1_ = nullptr;
    QToolButton* btnSaveTP_ = nullptr;  // the button of actProgSave
    QAction* actProgDelete_ = nullptr;
    QAction* actProgLoad_ = nullptr;
    QAction* actProgSave_ = nullptr;
    QAction* actProgCreate_ = nullptr;
    QAction* actSegInsert_ = nullptr;
    QAction* actSegAdd_ = nullptr;
    QAction* actSegDelete_ = nullptr;
    QMenu* puProgrammer_ = nullptr;

    QGroupBox* grpProgrammeditor_ = nullptr;
    QLineEdit* edProgramName_ = nullptr;
    QLineEdit* edIterations_ = nullptr;
    QComboBox* cmbEndofProgram_ = nullptr;
    QComboBox* cmbStirrer_ = nullptr;
    QComboBox* cmbPoko_ = nullptr;
    QLineEdit* edCurrentSegment_ = nullptr;
    QLineEdit* edDuration_ = nullptr;
    QLineEdit* edTemperature_ = nullptr;
    QLineEdit* edStirrer_ = nullptr;
    QComboBox* cmbPoko2_ = nullptr;
    QComboBox* cmbTemperatureControl_ = nullptr;
    QComboBox* cmbExecution_ = nullptr;
    QComboBox* cmbFunction_ = nullptr;
    QLineEdit* edConstant_ = nullptr;
    QWidget* pnlPumpControl_ = nullptr;
    QComboBox* cmbPumpControl_ = nullptr;
    QWidget* pnlPumpSetpoint_ = nullptr;
    QLineEdit* edPumpSetpoint_ = nullptr;
    QLabel* pnlPumpSetpointUnit_ = nullptr;
    QPushButton* btnApplyValues_ = nullptr;

    bool valuesModified_ = false;
    QTreeWidgetItem* editorNode_ = nullptr;
    QString programOpenFileName_;  // last file chosen in the load dialog
    QString programSaveFileName_;  // last name chosen in the save dialog
    Qt::MouseButton treePressButton_ = Qt::NoButton;
    bool selectionReverting_ = false;  // a refused move puts the selection back
    FileDialogTexts dlgOpenDialog2_;
    FileDialogTexts dlgSaveDialog2_;
    std::function<void()> actProgSaveExecute_;
};
