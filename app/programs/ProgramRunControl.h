#pragma once

// The run of one temperature program against the device of a programmer window: start checks,
// hold, continue, next segment, stop, the end of the program, and its steps of a tick with the
// setpoint and output requests. The run has no tick or timer of its own: the channel's recording
// (ChannelRecording) calls its steps in the order of its one tick and does what they return; the
// window shows what the run tells. No widgets; tests call the steps tick by tick with a settable
// clock. The run never drives the recording.
//
// Threads: user-interface thread only, all of it. Questions and refusals of user actions go to the
// host, which shows them; nothing that a step does opens a modal box (its reports go to the run
// protocol and the status line each time their condition begins; the notice goes when it ends).
// The recording enters no step while its tick runs.

#include "Classprogrammer.h"
#include "DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class CLanguage;

// What the run reads of the channel. Unknown temperatures never count as "target reached".
struct RunDeviceState {
    bool identified = false;
    bool withoutDevice = false;
    QByteArray controlState;                    // letter of the latest "G" answer; empty before it
    std::optional<double> internalTemperature;  // the channel's latest values
    std::optional<double> processTemperature;
    double setpointMin = -999.9;                // -999.9 / 999.9: the device reported none
    double setpointMax = 999.9;
    bool closing = false;                       // the link is being closed after a fault
    int address = 1;
};

// Enabling of the programmer panel's controls for the current run state.
struct RunActions {
    int startStopTag = 1;      // 1: the start/stop action starts, 0: it stops
    bool startStop = true;
    bool progLoad = true;
    bool progDelete = true;    // the window also needs a program in its tree
    bool segPause = false;
    bool segCancel = false;
    bool editorFields = true;  // enableEditorFields / disableEditorFields
    bool operator==(const RunActions&) const = default;
};

// The device side of a run, served by the channel's recording: what the run reads of the device,
// the record rate, the frames it queues and the run protocol.
class ProgramRunDevice {
public:
    virtual ~ProgramRunDevice() = default;

    virtual RunDeviceState deviceState() const = 0;
    // Seconds per recorded sample; the recording owns it, the run only reads it.
    virtual int recordRate() const { return 3; }
    // Queues a complete request frame on the channel; false when the channel refused it.
    virtual bool queueFrame(const QString& frame) = 0;
    // A line of the run protocol (the record file's memo may take it).
    virtual void addProtocolLine(const QString& line) = 0;
    virtual void resetSetpointLimits() {}                     // both back to -999.9 / 999.9
};

// The view side of a run, the channel window's: the profile, the status line and its notices, the
// boxes, the program tree's selection.
class ProgramRunHost {
public:
    virtual ~ProgramRunHost() = default;

    virtual void showProfile(const ProgramProfile& profile) = 0;
    // The run state changed: apply ProgramRunControl::actions() and refresh the main window.
    virtual void runStateChanged() = 0;
    virtual void showStatus(const QString& text) = 0;        // the chart's status line
    virtual void showNotice(const QString& text) { Q_UNUSED(text); }  // non-modal, on the status line
    // The condition of a notice ended: the status line drops it if it still shows that text.
    virtual void clearNotice(const QString& text) { Q_UNUSED(text); }
    virtual void showWaitBox(const QString& text) { Q_UNUSED(text); }
    virtual void hideWaitBox() {}
    virtual bool hasProgramNodes() const = 0;                 // treeTProgram holds a node
    virtual TreeNodeRef selectedNode() const = 0;             // program or segment node; null
    // The refusals of and the questions before user actions, shown by the window: a message box
    // without icon, and a question with a warning icon (true for yes).
    virtual void showMessage(const QString& caption, const QString& text) = 0;
    virtual bool askYesNo(const QString& caption, const QString& text, const QString& yesText,
                          const QString& noText) = 0;
};

// The pump setpoint an editor text stands for: mode 1 whole revolutions, mode 2 bar in thousandths,
// modes 3 and 4 l/min in hundredths, each rounded to the nearest unit ("2,3" l/min is 230). None
// for mode 0, a text that is no number, or a value the device variable cannot carry.
std::optional<int> pumpSetpointFromText(int pumpMode, QStringView text);

class ProgramRunControl : private ProgrammerHost {
public:
    enum class State { Idle, Running, Held, Ended, Closing };

    struct SingleRamp {
        double startTemperature = 20.0;
        double endTemperature = 30.0;
        int duration = 180;          // s
        bool processControl = true;
    };
    struct SingleRampNodes {
        TreeNodeRef program = nullptr;
        TreeNodeRef start = nullptr;
        TreeNodeRef ramp = nullptr;
    };

    // The store's host becomes this object for its lifetime; texts come from the window's language.
    ProgramRunControl(Programmer& store, ProgramRunDevice& device, ProgramRunHost& host, const CLanguage& language);
    ~ProgramRunControl() override;
    ProgramRunControl(const ProgramRunControl&) = delete;
    ProgramRunControl& operator=(const ProgramRunControl&) = delete;

    // The recording's rate, never below one second.
    int recordRate() const;

    // --- what the channel reports about the device ---
    void setPumpControlCapabilities(quint16 word);  // capabilities only accumulate
    void setHasPumpControl() { hasPumpControl = true; }

    // --- user and main-window operations ---
    // Starts the selected program (or the program of the selected segment). False when refused;
    // a refusal shows its message and leaves no run state behind.
    bool startProgram();
    // Stops the run. Unless forced (the window is closing) the user is asked first.
    bool stopProgram(bool forced = false);
    // Hold or continue the current segment, after the user's answer.
    void holdOrContinueSegment();
    // Leave the current segment at the next tick, after the user's answer.
    void nextSegment();
    // 0: every segment's pump mode is offered; 1..4 the first mode that is not; -1 no program node.
    int checkPumpControlModes(TreeNodeRef programNode) const;

    // Load, delete and the single ramp replace programs the run points into: refused (text 392)
    // while a run exists, held or ended runs included.
    bool runExists() const;
    bool mayChangePrograms(bool report = true);
    // After a normal end only the final request and the final reset remain, and a new program
    // may be loaded (the load action is offered then). Refused (text 392) otherwise while a run exists.
    bool mayLoadProgram(bool report = true);
    // Lets go of the ended program's nodes before the window replaces it: due segment actions run
    // now, the final request and the final reset still follow. False while a run needs its program.
    bool releaseEndedProgram();

    // Replaces the program of slot 0 by the two-segment ramp program. The window has emptied its
    // tree and made the three nodes; it then selects the ramp node and starts the program.
    bool installSingleRamp(const SingleRampNodes& nodes, const SingleRamp& ramp, bool analogueOutUsed,
                           bool contactUsed);

    // --- calendar start ---
    void armCalendarStart(platform::TDateTime startTime, const QString& programFile, bool recordingEnabled);
    void clearCalendarStart();
    bool isCalendarStartActive() const { return calendarStartActive; }
    platform::TDateTime getCalendarStartTime() const { return calendarStartTime; }
    QString getCalendarProgramFile() const { return calendarProgramFile; }
    bool isRecordingEnabled() const { return recordingEnabled; }

    // --- the steps of the recording's tick: it calls them in this order ---
    // What the recording does with the tick's sample.
    enum class Sample {
        record,         // the sample, the step after it, the record files
        suspended,      // nothing recorded until the calendar start
        restartRecord,  // the calendar start: the record restarts in its next file with this
                        // sample, then startAfterRestart; nothing else is recorded in this tick
    };
    // After the poll and the fault watch: the final reset of an ended run, a segment change asked
    // for, the store's step and the calendar start. first: the acquisition's first step (after
    // acquisitionStarted), the calendar start only.
    Sample stepBeforeSample(bool first = false);
    // The record restarted at the calendar start: its program starts.
    void startAfterRestart();
    // After the sample: the segment countdown, its mark and its outputs.
    void stepAfterSample();
    // After the record files: the limits request (once the chart holds five points; chartPoints -1
    // without chart), the setpoint, the target check and the status line.
    void stepRequests(int chartPoints);
    // The segment marks ("Segment: name") made since the last call, oldest first: the recording
    // puts them on the chart and into the record protocol at its latest sample.
    QStringList takeSegmentMarks();
    // The acquisition started after the identification: the recording takes its first step next.
    void acquisitionStarted();
    // The fault watch gave up on the link: a running program is held. True when one was running
    // (the window then adds text 552 to its time-out message).
    bool pauseForLinkFault();

    // --- state ---
    State state() const;
    RunActions actions() const;
    QString remainingTimeText() const;
    bool isProgramRunning() const override { return programRunning; }
    bool isSegmentHeld() const override { return segmentHeld; }
    TreeNodeRef getRunProgramNode() const { return runProgramNode; }
    int getRunSlot() const { return runSlot; }
    bool isProgramEnded() const { return programEnded; }
    bool isStoppedByUser() const { return stoppedByUser; }
    bool isRunEndPending() const { return runEndPending; }
    bool isStartPhase() const { return startPhase; }
    bool isSetpointLimitsRequestPending() const { return limitsRequestPending; }
    bool isTargetCheckArmed() const { return targetCheckArmed; }
    bool isSegmentAdvanceRequested() const { return segmentAdvanceRequested; }
    bool getRunEndActionContinue() const { return runEndActionContinue; }
    double getRunStartTemperature() const { return runStartTemperature; }
    int getSegmentMarkCountdown() const { return segmentMarkCountdown; }
    bool hasPumpSpeedControl() const { return pumpSpeed; }
    bool hasPumpPressureControl() const { return pumpPressure; }
    bool hasPumpFlowControl() const { return pumpFlow; }
    bool getHasPumpControl() const { return hasPumpControl; }

private:
    // ProgrammerHost: the store reports to the run.
    void programFinished() override;
    void setSegmentMarkCountdown(int ticks) override;
    void armTargetCheck() override { targetCheckArmed = true; }
    void addProtocolLine(const QString& line) override { device.addProtocolLine(line); }
    void showProfile(const ProgramProfile& profile) override { host.showProfile(profile); }
    QString text(int id) const override;

    bool startProgram(bool fromTick);
    void refuse(int textId, bool fromTick, const QString& extra = {});
    void initProgramRun();
    void finalReset();
    void sendProgramSetpoint();
    void deviceOffHold(bool closing);
    bool requestSetpointLimits();
    bool send(const QString& frame);
    void runSegmentActions(TreeNodeRef segment);
    void countDownSegment();
    // The calendar start's check; restartRecord when the record restarts first.
    Sample checkCalendarStart();
    void report(const QString& text);
    // A lasting condition (device off, setpoint beyond the limits, frames not sent) is reported
    // when it begins and its notice cleared when it ends.
    enum Condition { deviceOffCondition, limitsCondition, sendCondition, conditionCount };
    void beginCondition(Condition c, const QString& text);
    void endCondition(Condition c);
    void message(int textId, int captionId, const QString& extra = {});
    bool ask(int textId);
    QString stamp() const;
    void drawRun();

    Programmer& store;
    ProgramRunDevice& device;
    ProgramRunHost& host;
    const CLanguage& language;

    TreeNodeRef runProgramNode = nullptr;
    int runSlot = 0;
    double runStartTemperature = 20.0;
    bool programRunning = false;
    bool segmentHeld = false;
    bool startGuard = false;
    bool stopRequested = false;
    bool programEnded = false;
    bool endedNormally = false;
    bool stoppedByUser = false;
    bool runEndPending = false;
    bool startPhase = false;
    bool sendControlLetter = false;
    bool runEndActionContinue = false;
    bool setpointLimitWarned = false;
    bool deviceOffNoticed = false;
    bool segmentAdvanceRequested = false;
    bool targetCheckArmed = false;
    bool limitsRequestPending = false;
    int segmentMarkCountdown = 0;
    TreeNodeRef pendingSegment = nullptr;  // the segment whose actions the countdown runs
    bool pumpSpeed = false;
    bool pumpPressure = false;
    bool pumpFlow = false;
    bool hasPumpControl = false;

    bool calendarStartActive = false;
    platform::TDateTime calendarStartTime = 0;
    QString calendarProgramFile;
    bool recordingEnabled = true;

    QStringList segmentMarks;  // made since the recording last took them
    QString conditionText[conditionCount];  // the notice of each condition that holds; empty when not
};
