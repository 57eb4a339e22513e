// Start, hold, continue, next segment, stop and end of a program run.
#include "ProgramRunControl.h"

#include "Classlanguage.h"
#include "Clock.h"
#include "Cp1252.h"
#include "FormatSettings.h"
#include "ProgramValues.h"

#include <algorithm>
#include <cmath>

namespace {
// The start check compares with >=, so a last segment that ends at exactly 95.0 is already refused
// when the device has pump control and the program has no end action set.
constexpr double endTemperatureLimit = 95.0;  // devices that cannot switch off hotter than this
}

std::optional<int> pumpSetpointFromText(int pumpMode, QStringView text)
{
    if (pumpMode < 1 || pumpMode > 4)
        return std::nullopt;
    double value = 0;
    if (pumpMode == 1) {
        qint32 whole = 0;
        if (!programs::parseInteger(text.trimmed(), whole))
            return std::nullopt;
        value = whole;
    } else {
        if (!programs::parseDecimal(text.trimmed(), value))
            return std::nullopt;
        // Rounding is needed because the final int cast truncates: 2.3 * 100 is 229.99999999999997
        // in a double and would become 229 instead of 230. In mode 2 a text of 0.25 gives 250.
        value = std::round(value * (pumpMode == 2 ? 1000.0 : 100.0));
    }
    // Written as a negated range test so that a NaN is refused too. It has to stand before the
    // cast, because casting a double outside the range of int is undefined.
    if (!(value >= 0 && value <= programs::maxPumpSetpoint))
        return std::nullopt;
    return int(value);
}

ProgramRunControl::ProgramRunControl(Programmer& s, ProgramRunDevice& d, ProgramRunHost& h, const CLanguage& lang)
    : store(s), device(d), host(h), language(lang)
{
    store.setHost(this);
    calendarStartTime = platform::clockNow();
}

ProgramRunControl::~ProgramRunControl()
{
    // The store still holds a pointer to this object until this call, so the store must outlive
    // the run control.
    store.setHost(nullptr);
}

int ProgramRunControl::recordRate() const
{
    // The lower bound of 1 also protects initProgramRun, which divides segment durations by this
    // value.
    return std::max(1, device.recordRate());
}

void ProgramRunControl::setPumpControlCapabilities(quint16 word)
{
    // Each bit can switch its capability on but not off: a word of 5 sets speed and flow and
    // leaves pressure as it was.
    pumpSpeed = pumpSpeed || (word & 1);
    pumpPressure = pumpPressure || (word & 2);
    pumpFlow = pumpFlow || (word & 4);
}

QString ProgramRunControl::text(int id) const
{
    return language.getText(id);
}

QString ProgramRunControl::stamp() const
{
    // The clock is read once, so date and time in the stamp belong to the same moment even around
    // midnight.
    const platform::FormatSettings& fs = platform::formatSettings();
    const platform::TDateTime t = platform::clockNow();
    return platform::formatDateTime(fs.shortDateFormat, t) + QLatin1Char(' ')
        + platform::formatDateTime(fs.longTimeFormat, t);
}

void ProgramRunControl::message(int textId, int captionId, const QString& extra)
{
    host.showMessage(text(captionId), text(textId) + extra);
}

bool ProgramRunControl::ask(int textId)
{
    return host.askYesNo(text(198), text(textId), text(196), text(197));
}

void ProgramRunControl::report(const QString& line)
{
    // No box from the tick: a box per tick would pile up while the timer keeps firing.
    device.addProtocolLine(stamp() + QLatin1Char(' ') + line);
    host.showNotice(line);
}

void ProgramRunControl::beginCondition(Condition c, const QString& line)
{
    // A condition that holds over many ticks comes here again with the same text and is reported
    // once. A different text, such as 541 after 542 for the send condition, takes down the old
    // notice and is reported as new.
    if (conditionText[c] == line)
        return;
    endCondition(c);
    conditionText[c] = line;
    report(line);
}

void ProgramRunControl::endCondition(Condition c)
{
    if (conditionText[c].isEmpty())
        return;
    host.clearNotice(conditionText[c]);
    // Emptying the text is what lets the same condition be reported again the next time it begins.
    conditionText[c].clear();
}

void ProgramRunControl::refuse(int textId, bool fromTick, const QString& extra)
{
    if (fromTick)
        report(text(textId) + extra);
    else
        message(textId, 265, extra);
}

void ProgramRunControl::drawRun()
{
    store.drawProgram(runSlot);
}

bool ProgramRunControl::runExists() const
{
    // All three are needed. After releaseEndedProgram the node is null while the end is still
    // being handled, and sendProgramSetpoint clears programEnded in the same step in which it sets
    // runEndPending. The run is over once finalReset has cleared them all.
    return runProgramNode || programEnded || runEndPending;
}

bool ProgramRunControl::mayChangePrograms(bool reportIt)
{
    if (!runExists())
        return true;
    if (reportIt)
        message(392, 130);
    return false;
}

bool ProgramRunControl::mayLoadProgram(bool reportIt)
{
    // endedNormally stays set from programFinished until finalReset, so loading is possible during
    // the whole closing phase, although runExists is still true then.
    if (endedNormally)
        return true;
    return mayChangePrograms(reportIt);
}

bool ProgramRunControl::releaseEndedProgram()
{
    if (!runExists())
        return true;
    if (!endedNormally)
        return false;
    // The outstanding mark and outputs are read from the segment's node through the store, so they
    // must run before the caller replaces the program.
    if (segmentMarkCountdown > 0 && pendingSegment)
        runSegmentActions(pendingSegment);
    segmentMarkCountdown = 0;
    pendingSegment = nullptr;
    // programEnded or runEndPending is left alone, so runExists stays true and a new start is
    // refused until finalReset.
    runProgramNode = nullptr;
    store.currentSegment = nullptr;
    store.clearRamp();
    return true;
}

// Walks the segments behind the head and stops at the first mode without its capability. Modes
// outside 1 to 4 need no pump and pass; mode 4 needs both flow and pressure. With flow alone,
// segments with modes 0, 3 and 4 give 4.
int ProgramRunControl::checkPumpControlModes(TreeNodeRef programNode) const
{
    if (!programNode)
        return -1;
    const ProgramNode* head = store.programHead(store.slotOfNode(programNode));
    for (const ProgramNode* s = head ? head->next : nullptr; s; s = s->next) {
        const int mode = s->parameters.pumpMode;
        const bool offered = (mode == 1 && pumpSpeed) || (mode == 2 && pumpPressure) || (mode == 3 && pumpFlow)
            || (mode == 4 && pumpFlow && pumpPressure) || mode < 1 || mode > 4;
        if (!offered)
            return mode;
    }
    return 0;
}

bool ProgramRunControl::startProgram()
{
    return startProgram(false);
}

// Every refusal comes before the first change to the run's state, so a refused start leaves
// nothing to undo. New checks belong above the assignment of runProgramNode. fromTick decides
// whether a refusal opens a box or goes to the protocol and status line.
bool ProgramRunControl::startProgram(bool fromTick)
{
    if (!host.hasProgramNodes() || startGuard) {
        refuse(274, fromTick);
        return false;
    }
    if (runExists()) {
        refuse(273, fromTick);
        return false;
    }
    TreeNodeRef selected = host.selectedNode();
    // A calendar start runs the window's program even when nothing is selected in the tree.
    if (!selected && fromTick)
        selected = store.getProgramNode(0);
    // A user start without a selection returns without a message; a calendar start reports it,
    // since nobody may be at the screen.
    if (!selected) {
        if (fromTick)
            refuse(274, fromTick);
        return false;
    }
    // An unidentified device cannot take the run: say so and keep no trace of the attempt.
    if (!device.deviceState().identified) {
        refuse(542, fromTick);
        return false;
    }
    const int slot = store.slotOfNode(selected);
    const ProgramNode* head = store.programHead(slot);
    if (!head) {
        refuse(274, fromTick);
        return false;
    }
    const TreeNodeRef programNode = store.getProgramNode(slot);

    const int pump = checkPumpControlModes(programNode);
    if (pump != 0) {
        // The first missing mode picks the added explanation, text 525 for mode 1 up to 528 for
        // mode 4. A result of -1 adds nothing.
        refuse(529, fromTick, pump >= 1 && pump <= 4 ? QStringLiteral("\r\n\r\n") + text(524 + pump) : QString());
        return false;
    }
    // The check reads the same stored end action that the run will use.
    if (hasPumpControl && head->next && !store.getEndAction(slot)
        && head->lastNode()->parameters.endTemperature >= endTemperatureLimit) {
        refuse(534, fromTick);
        return false;
    }
    if (!head->next) {
        refuse(272, fromTick);
        return false;
    }

    runProgramNode = programNode;
    runSlot = slot;
    store.rampActive = true;
    // Until initProgramRun clears the guard, a second start is refused and stopProgram returns
    // false, so neither can act on a half-prepared run.
    startGuard = true;
    device.addProtocolLine(stamp() + text(284) + store.getProgramName(slot) + text(311));
    initProgramRun();
    // Limits the device has not reported yet: no limit warning until its "L" answer arrives.
    device.resetSetpointLimits();
    limitsRequestPending = true;
    host.runStateChanged();
    return true;
}

void ProgramRunControl::initProgramRun()
{
    const ProgramNode* head = store.programHead(runSlot);
    const ProgramNode* first = head ? head->next : nullptr;
    if (!first) {
        message(277, 265);
        return;
    }
    // Emptied directly, so a condition that still holds in the new run is reported afresh.
    for (QString& t : conditionText)
        t.clear();
    segmentMarkCountdown = 0;
    pendingSegment = nullptr;
    store.clearRamp();
    store.currentSegment = first->treeNode;
    runStartTemperature = first->parameters.endTemperature;
    // A first segment without duration gets three samples: at a rate of 3 s that is 9 s, and 9 / 3
    // gives 3 ramp steps below.
    const qint64 duration = first->parameters.duration != 0 ? first->parameters.duration : 3 * qint64(recordRate());
    // The cycles and end action come from the store, like the end-temperature check of the start.
    const int cycles = store.getCycles(runSlot);
    // Start and end are the same temperature, so the first segment is flat: its end temperature is
    // the start temperature of the run. The division drops a remainder, so 100 s at 3 s per sample
    // gives 33 steps.
    store.buildRamp(int(duration / recordRate()), recordRate(), runStartTemperature, runStartTemperature);
    store.waitForTarget = first->parameters.type != 0;
    store.cycleCount = 0;
    store.finalCycle = false;
    store.setCycleLimit(cycles);
    store.setStartTemperature(runStartTemperature);

    sendControlLetter = true;
    programRunning = true;
    // During the start phase sendProgramSetpoint accepts a device that still reports "O", instead
    // of holding the run at once.
    startPhase = true;
    runEndActionContinue = store.getEndAction(runSlot);
    targetCheckArmed = true;
    segmentAdvanceRequested = false;
    programEnded = false;
    endedNormally = false;
    stoppedByUser = false;
    runEndPending = false;
    segmentHeld = false;
    setpointLimitWarned = false;
    deviceOffNoticed = false;
    drawRun();
    store.writeSegmentProtocol();
    stopRequested = false;
    startGuard = false;
}

// Sets flags and sends nothing itself. The next sendProgramSetpoint queues the request and sets
// runEndPending, and the tick after that finalReset frees the run and hides the wait box opened
// here.
bool ProgramRunControl::stopProgram(bool forced)
{
    if (!forced && !ask(276))
        return false;
    // Tested after the answer: the run may have ended while the question was open. A run that
    // already ended keeps its own end action.
    if (stopRequested || startGuard || !runProgramNode || programEnded || runEndPending)
        return false;
    device.addProtocolLine(stamp() + text(284) + store.getProgramName(runSlot) + text(285));
    host.showWaitBox(text(402));
    programRunning = false;
    programEnded = true;
    stoppedByUser = true;
    stopRequested = true;
    segmentHeld = false;
    endCondition(deviceOffCondition);
    drawRun();
    clearCalendarStart();
    host.runStateChanged();
    return true;
}

void ProgramRunControl::programFinished()
{
    // The store calls this when the program is through. With programRunning off and programEnded
    // on, the next sendProgramSetpoint sends the end action instead of a setpoint.
    programRunning = false;
    programEnded = true;
    if (runProgramNode) {
        endedNormally = true;
        device.addProtocolLine(stamp() + text(284) + store.getProgramName(runSlot) + text(312));
        drawRun();
    }
    host.runStateChanged();
}

void ProgramRunControl::holdOrContinueSegment()
{
    if (!runProgramNode || programEnded || runEndPending)
        return;
    if (segmentHeld) {
        // The state is tested again after the answer, because the run may have ended or changed
        // while the question was open.
        if (ask(431) && runProgramNode && segmentHeld && !programEnded && !runEndPending) {
            endCondition(deviceOffCondition);
            segmentHeld = false;
            store.rampActive = true;
            programRunning = true;
            // The device may still be off after a hold, so continuing tolerates "O" again and
            // sends the control letter anew.
            startPhase = true;
            drawRun();
        }
    } else if (ask(430) && runProgramNode && programRunning) {
        segmentHeld = true;
        store.rampActive = false;
        programRunning = false;
        drawRun();
    }
    host.runStateChanged();
}

void ProgramRunControl::nextSegment()
{
    if (!ask(288) || !runProgramNode || programEnded || runEndPending)
        return;
    store.clearRamp();
    // Acts in the next stepBeforeSample, which drops the wait for the target before the store's
    // step.
    segmentAdvanceRequested = true;
}

bool ProgramRunControl::installSingleRamp(const SingleRampNodes& nodes, const SingleRamp& ramp,
                                          bool analogueOutUsed, bool contactUsed)
{
    if (!mayChangePrograms())
        return false;
    // Validation comes before slot 0 is freed, so bad nodes, a negative duration or an invalid
    // temperature leave the present program in place.
    if (!nodes.program || !nodes.start || !nodes.ramp || ramp.duration < 0
        || !programs::isValidEndTemperature(ramp.startTemperature)
        || !programs::isValidEndTemperature(ramp.endTemperature))
        return false;
    if (!store.isSlotFree(0)) {
        store.freeProgram(0);
        store.removeSlot(0);
    }
    const int slot = store.findFreeSlot();
    if (slot != 0)
        return false;
    store.addProgram(slot, nodes.program, text(383));
    store.setProgramSettings(slot, 1, true, analogueOutUsed, contactUsed);

    SegmentParameters p;
    // -1 lies outside 0 to 1000, so runSegmentActions sends no analogue value for these segments;
    // pump mode 0 likewise sends no pump request.
    p.analogueOut = -1;
    p.contact = 0;
    p.processControl = ramp.processControl;
    p.type = 0;
    p.setpointChange = 0;
    p.timeConstant = 1;
    p.pumpMode = 0;
    p.pumpSetpoint.reset();
    // The start segment lasts one sample, so initProgramRun gives it a single ramp step before the
    // real ramp follows.
    p.duration = recordRate();
    p.endTemperature = ramp.startTemperature;
    store.addSegment(nodes.start, QStringLiteral("Start"), slot);
    store.setSegmentParameters(nodes.start, p);
    p.duration = ramp.duration;
    p.endTemperature = ramp.endTemperature;
    store.addSegment(nodes.ramp, text(400), slot);
    store.setSegmentParameters(nodes.ramp, p);
    return true;
}

void ProgramRunControl::armCalendarStart(platform::TDateTime startTime, const QString& programFile,
                                         bool recording)
{
    calendarStartActive = true;
    calendarStartTime = startTime;
    calendarProgramFile = programFile;
    recordingEnabled = recording;
    host.runStateChanged();
}

void ProgramRunControl::clearCalendarStart()
{
    // Also used when a start time was missed. Setting recordingEnabled back to true matters there:
    // otherwise stepBeforeSample would go on answering suspended.
    calendarStartActive = false;
    calendarProgramFile = QStringLiteral("none");
    calendarStartTime = platform::clockNow();
    recordingEnabled = true;
}

ProgramRunControl::State ProgramRunControl::state() const
{
    // The end states are tested first because runProgramNode can still be set during them.
    if (runEndPending)
        return State::Closing;
    if (programEnded)
        return State::Ended;
    if (runProgramNode && programRunning)
        return State::Running;
    if (runProgramNode && segmentHeld)
        return State::Held;
    return State::Idle;
}

RunActions ProgramRunControl::actions() const
{
    RunActions a;
    if (!runExists()) {
        // While a calendar start is armed and no run exists, every control is disabled, the
        // start/stop action included.
        if (calendarStartActive)
            a = RunActions{0, false, false, false, false, false, false};
        return a;
    }
    a.startStopTag = 0;
    a.progLoad = false;
    a.progDelete = false;
    a.editorFields = false;
    if (programRunning) {
        // A running segment can be held or left; a held one can be continued but not skipped.
        a.segPause = a.segCancel = true;
    } else if (segmentHeld) {
        a.segPause = true;
    } else if (stoppedByUser || runEndPending || endedNormally) {
        // Until the final reset nothing but the stop that is already under way; after a normal
        // end a new program may already be loaded.
        a.segPause = a.segCancel = false;
        a.progLoad = endedNormally;
    }
    return a;
}
