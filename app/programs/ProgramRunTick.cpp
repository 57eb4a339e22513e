// The run's steps of the recording's tick: final reset, segment stepping, calendar start, segment
// outputs and marks, the setpoint request with its control letter, the target check and the
// remaining time.
#include "ProgramRunControl.h"

#include "Classcommandinterpreter.h"
#include "Classlanguage.h"
#include "Clock.h"
#include "DeviceVariables.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double unknownLimit = 999.9;
constexpr platform::TDateTime calendarWindow = 5.0 / 1440.0;  // a calendar start fires up to 5 min late

// The absolute bound serves values near zero, the relative one larger values: around 999.9 a
// difference up to about 0.01 counts as equal, so 999.895 still matches.
bool approximatelyEqual(double a, double b)
{
    const double d = std::abs(a - b);
    return d <= 1e-5 || d <= 1e-5 * std::max(std::abs(a), std::abs(b));
}

bool isControlLetter(const QByteArray& s)
{
    return s == "E" || s == "I";
}

} // namespace

// Failures are reported here, so callers may ignore the result. An empty frame counts as refused.
// The first frame that is queued again ends the condition and clears its notice.
bool ProgramRunControl::send(const QString& frame)
{
    if (!device.deviceState().identified) {
        beginCondition(sendCondition, text(542));
        return false;
    }
    if (frame.isEmpty() || !device.queueFrame(frame)) {
        beginCondition(sendCondition, text(541));
        return false;
    }
    endCondition(sendCondition);
    return true;
}

bool ProgramRunControl::requestSetpointLimits()
{
    const RunDeviceState state = device.deviceState();
    // Tested before send, so an absent or unidentified device leaves the request pending without
    // raising the send condition.
    if (!state.identified || state.withoutDevice)
        return false;
    return send(CommandInterpreter::buildCommandL(state.address));
}

ProgramRunControl::Sample ProgramRunControl::stepBeforeSample(bool first)
{
    if (!first) {
        // runEndPending was set by the previous tick's sendProgramSetpoint, so the end request was
        // issued before the run is reset.
        if (runEndPending)
            finalReset();
        // Must come before runTick, which then sees in this same tick that the segment no longer
        // waits. The target check stays off until the store arms it again through armTargetCheck.
        if (segmentAdvanceRequested) {
            store.waitForTarget = false;
            segmentAdvanceRequested = false;
            targetCheckArmed = false;
        }
        if (programRunning)
            store.runTick(recordRate(), runSlot);
    }
    const Sample sample = checkCalendarStart();
    // Only a plain record turns into suspended. A restartRecord passes through, as
    // checkCalendarStart has already enabled the recording.
    return sample == Sample::record && !recordingEnabled ? Sample::suspended : sample;
}

void ProgramRunControl::startAfterRestart()
{
    // A successful start tells the host itself. After a refusal it must be told here, because the
    // calendar start is no longer armed and the controls change.
    if (!startProgram(true))
        host.runStateChanged();
}

void ProgramRunControl::stepAfterSample()
{
    countDownSegment();
}

void ProgramRunControl::stepRequests(int chartPoints)
{
    // Kept pending until the request is really queued: a start never loses it.
    if (limitsRequestPending && chartPoints >= 5 && requestSetpointLimits())
        limitsRequestPending = false;

    sendProgramSetpoint();

    // Runs once the ramp is over. The result takes effect in the next tick's stepBeforeSample, by
    // the same path as a user's request for the next segment.
    if (!store.rampActive && programRunning && targetCheckArmed) {
        const RunDeviceState state = device.deviceState();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // An unknown temperature is never "reached".
        segmentAdvanceRequested = store.isTargetReached(state.processTemperature.value_or(nan),
                                                        state.internalTemperature.value_or(nan),
                                                        store.currentEndTemperature());
    }
    host.showStatus(remainingTimeText());
}

QStringList ProgramRunControl::takeSegmentMarks()
{
    return std::exchange(segmentMarks, {});
}

// Runs one tick after the end request. Clearing the node, programEnded and runEndPending together
// makes runExists false, which allows starting, loading and deleting again.
void ProgramRunControl::finalReset()
{
    store.rampActive = false;
    programRunning = false;
    runProgramNode = nullptr;
    store.clearRamp();
    programEnded = false;
    endedNormally = false;
    stoppedByUser = false;
    runEndPending = false;
    segmentHeld = false;
    limitsRequestPending = false;
    segmentMarkCountdown = 0;
    pendingSegment = nullptr;
    // The run's own conditions end with it; a link that takes no frames stays reported.
    endCondition(deviceOffCondition);
    endCondition(limitsCondition);
    host.hideWaitBox();
    host.runStateChanged();
}

void ProgramRunControl::acquisitionStarted()
{
    store.rampActive = false;
    segmentAdvanceRequested = false;
    targetCheckArmed = true;
    host.runStateChanged();
}

// Puts the run into the same held state as a user's hold, so holdOrContinueSegment can resume it.
// A run already held returns false and is not redrawn.
bool ProgramRunControl::pauseForLinkFault()
{
    if (!programRunning)
        return false;
    segmentHeld = true;
    store.rampActive = false;
    programRunning = false;
    drawRun();
    host.runStateChanged();
    return true;
}

ProgramRunControl::Sample ProgramRunControl::checkCalendarStart()
{
    if (!calendarStartActive)
        return Sample::record;
    const platform::TDateTime now = platform::clockNow();
    // Times are in days, so a start set for 10:00 is missed at 10:06, as 6/1440 exceeds 5/1440,
    // but still fires at 10:04.
    if (now - calendarStartTime > calendarWindow) {
        // Too late to start: disarm, so the buttons come back, and say what happened.
        const platform::TDateTime missed = calendarStartTime;
        // Overwrites calendarStartTime with the present time, which is why the missed time was
        // copied before.
        clearCalendarStart();
        const platform::FormatSettings& fs = platform::formatSettings();
        report(text(371) + QLatin1Char(' ') + platform::formatDateTime(fs.shortDateFormat, missed) + QLatin1Char(' ')
               + platform::formatDateTime(fs.longTimeFormat, missed) + QStringLiteral(": ") + text(398));
        host.runStateChanged();
        return Sample::record;
    }
    if (platform::clockNow() < calendarStartTime)
        return Sample::record;
    // Disarmed before the attempt, so a refused start is not tried again in each tick of the five
    // minutes.
    calendarStartActive = false;
    if (!recordingEnabled) {
        // The record restarts with this tick's sample; the program starts after it.
        recordingEnabled = true;
        return Sample::restartRecord;
    }
    if (!startProgram(true))
        host.runStateChanged();
    return Sample::record;
}

void ProgramRunControl::setSegmentMarkCountdown(int ticks)
{
    // A segment that ended before its countdown ran still gets its mark and its outputs.
    if (segmentMarkCountdown > 0 && pendingSegment)
        runSegmentActions(pendingSegment);
    segmentMarkCountdown = ticks;
    // The node is kept because store.currentSegment may have moved on by the time the countdown
    // ends.
    pendingSegment = store.currentSegment;
}

void ProgramRunControl::countDownSegment()
{
    // The actions run in the call that finds 1: a countdown of 3 goes to 2, then 1, and the third
    // call runs them. A value of 0 means nothing is due.
    if (segmentMarkCountdown == 1) {
        segmentMarkCountdown = 0;
        const TreeNodeRef segment = pendingSegment ? pendingSegment : store.currentSegment;
        pendingSegment = nullptr;
        runSegmentActions(segment);
    } else if (segmentMarkCountdown >= 2) {
        --segmentMarkCountdown;
    }
}

void ProgramRunControl::runSegmentActions(TreeNodeRef segment)
{
    segmentMarks << QStringLiteral("Segment: ") + store.getSegmentName(segment);
    const int address = device.deviceState().address;

    // The floating contact is the program's only when it says it uses it.
    const int contact = store.isContactUsed(runSlot) ? store.getSegmentContact(segment) : 2;
    const int analogue = store.getSegmentAnalogueOut(segment);
    // A value left empty stays out of the request. Contact 2 or analogue -1 therefore leaves that
    // output alone, and with both empty no frame is sent.
    std::optional<int> contactValue;
    std::optional<int> analogueValue;
    if (contact == 0 || contact == 1)
        contactValue = contact;
    if (analogue >= 0 && analogue <= 1000)
        analogueValue = analogue;
    if (contactValue || analogueValue)
        send(CommandInterpreter::buildCommandC(address, analogueValue, contactValue));

    const int mode = store.getSegmentPumpMode(segment);
    const std::optional<int> setpoint = store.getSegmentPumpSetpoint(segment);
    if (mode < 1 || mode > 4 || !setpoint)
        return;
    // Indexed by mode - 1. Modes 3 and 4 share the flow setpoint variable and differ only in the
    // control mode written afterwards.
    static constexpr int setpointVariable[] = {devicevar::pumpSpeedSetpoint, devicevar::pumpPressureSetpoint,
                                               devicevar::pumpFlowSetpoint, devicevar::pumpFlowSetpoint};
    // The setpoint is queued ahead of the mode, so the new value precedes the switch. The mode
    // variable counts from 0: mode 3 is written as 2.
    send(CommandInterpreter::buildCommandQ(address, setpointVariable[mode - 1], {*setpoint}));
    send(CommandInterpreter::buildCommandQ(address, devicevar::pumpControlMode, {mode - 1}));
}

void ProgramRunControl::sendProgramSetpoint()
{
    const RunDeviceState state = device.deviceState();
    const int address = state.address;
    if (!programRunning) {
        // A normal end sends one last request: without a letter if the end action is to continue,
        // otherwise with "O". Swapping programEnded for runEndPending keeps it from being sent
        // twice and triggers finalReset in the next tick.
        if (programEnded && !stoppedByUser) {
            send(runEndActionContinue ? CommandInterpreter::buildCommandG(address)
                                      : CommandInterpreter::buildCommandG(address, QStringLiteral("O")));
            runEndPending = true;
            programEnded = false;
        } else if (segmentHeld) {
            send(CommandInterpreter::buildCommandG(address));
        } else if (stoppedByUser) {
            runEndPending = true;
            programEnded = false;
            stoppedByUser = false;
            send(CommandInterpreter::buildCommandG(address));
        }
        return;
    }
    if (!state.identified || state.withoutDevice)
        return;

    const QString wanted = store.currentControlLetter();
    const QByteArray& reported = state.controlState;
    // While the device reports "O" or "C" the letter is sent in each tick. Any other state ends
    // the phase, with the letter going out once more.
    if (startPhase) {
        if (reported != "O" && reported != "C")
            startPhase = false;
        sendControlLetter = true;
    }
    // The device is controlling, but under the other letter, for example "E" where "I" is wanted,
    // so the letter is sent again.
    if (wanted.toLatin1() != reported && isControlLetter(reported)) {
        sendControlLetter = true;
        deviceOffNoticed = false;
    } else if (isControlLetter(reported)) {
        deviceOffNoticed = false;
    } else if (reported == "O" && !startPhase && !deviceOffNoticed) {
        // Returning at once means no setpoint is requested in the tick that finds the device off.
        deviceOffHold(state.closing);
        return;
    }

    const QString mode = sendControlLetter ? wanted : QStringLiteral("*");
    sendControlLetter = false;
    const double setpoint = store.nextSetpoint();
    // Both limits must hold their default to count as unknown; one real limit is enough for the
    // comparison.
    const bool limitsKnown = !(approximatelyEqual(-unknownLimit, state.setpointMin)
                               && approximatelyEqual(unknownLimit, state.setpointMax));
    if (limitsKnown) {
        // The limit check only warns. The setpoint is still sent unchanged, and the notice is
        // cleared when a later one lies within the limits.
        if (setpoint < state.setpointMin || setpoint > state.setpointMax) {
            if (!setpointLimitWarned) {
                setpointLimitWarned = true;
                beginCondition(limitsCondition, text(275));
            }
        } else {
            setpointLimitWarned = false;
            endCondition(limitsCondition);
        }
    }
    send(CommandInterpreter::buildCommandG(address, mode, setpoint));
}

void ProgramRunControl::deviceOffHold(bool closing)
{
    // Stays set until the device reports "E" or "I", so continuing with a device that remains off
    // does not hold the run a second time.
    deviceOffNoticed = true;
    programRunning = false;
    segmentHeld = true;
    store.rampActive = false;
    drawRun();
    host.runStateChanged();
    if (!closing)
        beginCondition(deviceOffCondition, text(401));
}

QString ProgramRunControl::remainingTimeText() const
{
    // Two ticks are added to the store's count: 1200 ticks at 3 s give 1202 * 3 = 3606 s, shown as
    // 01:00 because seconds are dropped. The cast keeps the product in 64 bits.
    const qint64 secs = (qint64(store.remainingTicks()) + 2) * recordRate();
    const qint64 h = secs / 3600;
    const qint64 m = (secs % 3600) / 60;
    const bool underMinute = h == 0 && m == 0;
    const QString hhmm = QString::asprintf("%02lld:%02lld", h, m);
    if (programRunning) {
        if (!underMinute)
            return text(340) + hhmm;
        // Below a minute "<1 min" appears only while a ramp is active; without one the remaining
        // time is not known.
        return text(340) + (store.rampActive ? QStringLiteral("<1 min") : QStringLiteral("--:--"));
    }
    if (segmentHeld)
        return text(422);
    if (!underMinute)
        return text(340) + hhmm;
    if (calendarStartActive) {
        const platform::FormatSettings& fs = platform::formatSettings();
        return text(397) + platform::formatDateTime(fs.shortDateFormat, calendarStartTime) + QLatin1Char(' ')
            + platform::formatDateTime(fs.longTimeFormat, calendarStartTime);
    }
    return text(340) + QStringLiteral("--:--");
}
