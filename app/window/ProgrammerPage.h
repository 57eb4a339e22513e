#pragma once

// The programmer's side of a channel window: the run of the window's programs (the channel
// recording's, which ticks it) shown on the window's actions and program tab; start, stop, hold,
// next segment, the single ramp and the calendar start forwarded to it; the programmer graph tab with
// its legend and the run protocol, which is the recording's. The run state lives in the programs.
//
// Threads: user-interface thread only.

#include "ProgramRunControl.h"

#include <QByteArray>
#include <QWidget>

#include <memory>

class ProgramEditorPage;
class ProgramProfileView;
class ProgramSession;
class QAction;
class QGroupBox;
class QPlainTextEdit;
class QSplitter;
class ChannelPageHost;
namespace platform {
class TextBindings;
}

// The window's side of a run (its view), with the notice dropped at each start and calendar start.
class ProgrammerRunHost : public ProgramRunHost {
public:
    virtual void dropNotice() = 0;
};

class ProgrammerPage : public QWidget {
    Q_OBJECT
public:
    // The page is the window's programmer graph tab sheet; window, editor and the window's programs
    // outlive it.
    ProgrammerPage(ChannelPageHost& window, ProgramEditorPage& editor, ProgramSession& programs, QWidget* parent);
    ~ProgrammerPage() override;

    void bindTexts(platform::TextBindings& texts);
    // Kind set-up: an editor window shows the selected program's profile only; a programmer window
    // offers the run actions.
    void setupForKind(bool editor);

    // --- the run ---
    // Once per programmer window, after the session's run was opened: the actions start, stop,
    // hold and step it.
    void wireRunActions();
    // The run protocol as the recording keeps it: a line added, or the whole renewed.
    void appendProtocolLine(const QString& line);
    void showProtocol(const QStringList& lines);

    // --- actions and handlers ---
    QAction* actProgStartStop() const { return actProgStartStop_; }
    QAction* actSegPause() const { return actSegPause_; }
    QAction* actSegCancel() const { return actSegCancel_; }
    // Load, delete and the single ramp: refused with text 392 while a run exists (held included).
    bool mayChangePrograms();
    void startProgram();
    // Unless forced (the window closes) the user is asked first.
    void stopProgram(bool forced);
    void actProgStartStopExecute();
    void actSegPauseExecute();
    void actSegCancelExecute();
    void runSingleRamp(double& startTemperature, double& endTemperature, int& duration, bool& processControl);
    // The calendar start as the main window hands it over.
    void armCalendarStart(double startTime, const QByteArray& file, bool recording);
    void clearCalendarStart();
    // Puts the run's state on the window's actions and editor fields.
    void applyRunState();
    void setRunEditorFields(bool enabled);
    // A time-out reported by the fault watch holds a running program; true when one was.
    bool holdProgramOnFault();
    // The close of a connected window: the run ends with its stop line, the calendar start goes.
    void endRunForClose();
    // The graph tab shown: the selected program's profile, or the run protocol's end.
    void tabProgrammerGraphShow();

    // --- the graph tab, as the run shows itself on it ---
    QPlainTextEdit* memProtocol() const { return memProtocol_; }
    ProgramProfileView* programProfileView() const { return programProfileView_; }

private:
    void createActions();
    void createGraphTab();
    QString text(int id) const;

    ChannelPageHost& w_;
    ProgramEditorPage& editor_;
    ProgramSession& programs_;
    bool runLocksEditorFields_ = false;

    QAction* actProgStartStop_ = nullptr;
    QAction* actSegPause_ = nullptr;
    QAction* actSegCancel_ = nullptr;
    QSplitter* Splitter2_ = nullptr;
    QGroupBox* grpProgrammerGraph_ = nullptr;
    QWidget* graProgrammerGraph_ = nullptr;
    QGroupBox* grpProgrammerLegend_ = nullptr;
    QGroupBox* grpProgrammerProtocol_ = nullptr;
    QPlainTextEdit* memProtocol_ = nullptr;
    ProgramProfileView* programProfileView_ = nullptr;
};
