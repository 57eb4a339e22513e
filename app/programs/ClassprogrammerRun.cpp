// The run: one setpoint per tick, segment stepping, cycles, the target test, the run protocol and
// the profile. Setpoints are computed when a tick takes them, so a long or endless program costs
// no memory.
#include "Classprogrammer.h"

#include "Clock.h"
#include "Cp1252.h"
#include "FormatSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A NaN or infinite value is ignored and the previous start temperature stays, since the run uses
// it as a ramp start.
void Programmer::setStartTemperature(double t)
{
    if (std::isfinite(t))
        startTemperature = t;
}

// Value of the ramp after k ticks. Linear from 20 to 50 over 30 ticks gives 30 at k = 10;
// exponential with an interval of 1 and a time constant of 60 gives about 39 at k = 60, because
// 1/e of the 30 degrees is still left.
double Programmer::rampValue(const RampPiece& piece, double k)
{
    double value = 0;
    if (piece.setpointChange == 1) {
        // A time constant of zero or less is replaced by the interval, which keeps the division
        // valid.
        const double tau = piece.timeConstant > 0 ? double(piece.timeConstant) : double(piece.interval);
        value = piece.target + (piece.start - piece.target) * std::exp(-k * piece.interval / tau);
    } else {
        // computeSetpoint passes segmentTicks, which can be 0, hence the lower bound of 1 on the
        // divisor.
        value = piece.start + k * (piece.target - piece.start) / double(std::max(piece.ticks, 1));
    }
    // The setpoint never passes the target.
    return piece.start < piece.target ? std::min(value, piece.target) : std::max(value, piece.target);
}

// Evaluates the current segment's curve at tick k without touching the queue. The length is
// segmentTicks, so the result depends on the latest appendRamp call.
double Programmer::computeSetpoint(int interval, double start, double target, double k) const
{
    RampPiece piece;
    piece.ticks = segmentTicks;
    piece.interval = std::max(interval, 1);
    piece.start = start;
    piece.target = target;
    piece.setpointChange = currentSetpointChange();
    piece.timeConstant = currentTimeConstant();
    return rampValue(piece, k);
}

// Takes the curve shape from currentSegment, so the caller must have set that first. The tick
// count and the host's countdown are updated even when no piece is queued.
void Programmer::appendRamp(int ticks, int interval, double start, double target)
{
    segmentTicks = ticks;
    if (host_)
        host_->setSegmentMarkCountdown(2);
    if (ticks <= 0 || !std::isfinite(start) || !std::isfinite(target))
        return;
    RampPiece piece;
    piece.ticks = ticks;
    piece.interval = std::max(interval, 1);
    piece.start = start;
    piece.target = target;
    piece.setpointChange = currentSetpointChange();
    piece.timeConstant = currentTimeConstant();
    ramp.push_back(piece);
}

void Programmer::buildRamp(int ticks, int interval, double start, double target)
{
    appendRamp(ticks, interval, start, target);
}

// Once the queue is empty or rampActive is off, the current segment's end temperature is held.
double Programmer::nextSetpoint()
{
    while (!ramp.empty() && ramp.front().taken >= ramp.front().ticks)
        ramp.pop_front();
    if (!rampActive || ramp.empty())
        return currentEndTemperature();
    RampPiece& piece = ramp.front();
    // The count rises before the value is computed, so the first setpoint is already one step from
    // the start and a linear ramp's last one is exactly the target.
    const double value = rampValue(piece, double(++piece.taken));
    if (piece.taken >= piece.ticks)
        ramp.pop_front();
    return value;
}

int Programmer::remainingTicks() const
{
    // Summed in 64 bits and capped, so that several long pieces cannot overflow the int result.
    qint64 sum = 0;
    for (const RampPiece& p : ramp)
        sum += std::max(p.ticks - p.taken, 0);
    return int(std::min<qint64>(sum, std::numeric_limits<int>::max()));
}

void Programmer::clearRamp()
{
    ramp.clear();
}

// Both bounds are exclusive: for a target of 50, a reading of 49.1 counts as reached and 49.0 does
// not.
bool Programmer::isTargetReached(double processTemperature, double internalTemperature, double target) const
{
    const double t = isCurrentProcessControl() ? processTemperature : internalTemperature;
    return target - 1.0 < t && t < target + 1.0;
}

void Programmer::runTick(int interval, int slot)
{
    // The next segment is chosen only after nextSetpoint has used up the queue. Rejecting an
    // interval of zero or less also protects the division below.
    if (interval <= 0 || remainingTicks() > 0)
        return;
    // With rampActive off, nextSetpoint holds the end temperature; this method does not move on
    // until waitForTarget is cleared from outside.
    if (waitForTarget || finalCycle) {
        rampActive = false;
        return;
    }
    // Read before currentSegment changes, so the new ramp starts where the finished segment ended.
    double start = currentEndTemperature();
    if (!isUsed(slot) || !slotHeads[slot]->next) {
        // Nothing left to run.
        rampActive = false;
        // Makes later ticks stop at the check above instead of reporting the end again.
        finalCycle = true;
        if (host_)
            host_->programFinished();
        return;
    }
    ProgramNode* first = slotHeads[slot]->next;
    ProgramNode* current = findSegmentInSlot(currentSegment, slot);
    ProgramNode* nextSegment = nullptr;
    if (current && current->next) {
        nextSegment = current->next;
    } else if (current) {
        // A pass is counted when its last segment ends. With a limit of 2 the first end gives 1
        // and restarts, the second gives 2 and finishes; a limit of 0 repeats endlessly.
        ++cycleCount;
        if (cycleLimit != 0 && cycleCount >= cycleLimit) {
            finalCycle = true;
            rampActive = false;
            if (host_)
                host_->programFinished();
            return;
        }
        finalCycle = false;
        nextSegment = first;
    } else {
        // The running segment is gone: start again at the program's first segment.
        nextSegment = first;
        start = startTemperature;
        drawProgram(slot);
    }
    // Must come before appendRamp, drawProgram and writeSegmentProtocol, which all read the
    // current segment.
    currentSegment = nextSegment->treeNode;
    const SegmentParameters& p = nextSegment->parameters;
    // Only type 0 moves on by time alone; the other types hold after their ramp.
    waitForTarget = p.type != 0;
    // A duration of 0 becomes three ticks. Otherwise the division drops the remainder: 60 s at an
    // interval of 7 gives 8 ticks.
    const qint64 duration = p.duration != 0 ? qint64(p.duration) : 3 * qint64(interval);
    appendRamp(int(duration / interval), interval, start, p.endTemperature);
    drawProgram(slot);
    writeSegmentProtocol();
    rampActive = true;
    if (host_)
        host_->armTargetCheck();
}

void Programmer::writeSegmentProtocol()
{
    if (!host_)
        return;
    const platform::FormatSettings& fs = platform::formatSettings();
    const platform::TDateTime t = platform::clockNow();
    const SegmentParameters p = getSegmentParameters(currentSegment);
    auto text = [this](int id) { return host_->text(id); };

    host_->addProtocolLine(platform::formatDateTime(fs.shortDateFormat, t) + QLatin1Char(' ')
                           + platform::formatDateTime(fs.longTimeFormat, t) + text(278) + currentSegmentName()
                           + text(279));
    host_->addProtocolLine(text(280) + (p.analogueOut == -1 ? text(367) : QString::number(p.analogueOut)));
    QString contact;
    if (p.contact == 0)
        contact = text(234);
    else if (p.contact == 1)
        contact = text(235);
    else if (p.contact == 2)
        contact = text(367);
    host_->addProtocolLine(text(281) + contact);
    host_->addProtocolLine(text(282) + (p.processControl ? text(237) : text(236)));
    host_->addProtocolLine(text(283) + (p.type == 0 ? text(238) : text(239)));
    host_->addProtocolLine(text(439) + (p.setpointChange != 0 ? text(435) : text(434)));
    host_->addProtocolLine(text(440) + QString::number(p.timeConstant));
}

ProgramProfile Programmer::profileOf(int slot, bool running, bool held) const
{
    ProgramProfile profile;
    profile.legend << QString() << QString();
    if (!isUsed(slot))
        return profile;
    const ProgramNode* head = slotHeads[slot];
    int currentIndex = 0;
    for (const ProgramNode* n = head->next; n; n = n->next)
        if (currentSegment && n->treeNode == currentSegment) {
            // This number is compared with positions counted from 1 below, so segment numbers must
            // follow list order.
            currentIndex = n->number;
            break;
        }
    const bool showRun = running || held;
    auto colourOf = [&](int index) {  // index 0 is the start point
        if (!showRun)
            return profileColours::blue;
        // During a run whose current segment is not in this slot, the whole curve is yellow.
        if (currentIndex == 0)
            return profileColours::yellow;
        if (index < currentIndex)
            return profileColours::yellow;
        // With segment 3 current, points 0 to 2 are yellow, point 3 is yellow while running or red
        // when only held, and later points are blue.
        if (index == currentIndex)
            return running ? profileColours::yellow : profileColours::red;
        return profileColours::blue;
    };

    double lowest = 20.0, highest = 20.0;
    double t = 0;
    if (head->next) {
        lowest = highest = head->next->parameters.endTemperature;
        // The curve opens at the first segment's own end temperature, so that segment is drawn
        // flat.
        profile.points.push_back({t, head->next->parameters.endTemperature, colourOf(0)});
    }
    int n = 1;
    for (const ProgramNode* s = head->next; s; s = s->next, ++n) {
        // Time is in days: 3600 s advances it by about 0.042.
        t += double(s->parameters.duration) / 86400.0;
        profile.points.push_back({t, s->parameters.endTemperature, colourOf(n)});
        profile.legend << QString::number(n) + QStringLiteral(" - ") + platform::fromCp1252(s->name);
        lowest = std::min(lowest, s->parameters.endTemperature);
        highest = std::max(highest, s->parameters.endTemperature);
    }
    profile.axisMinimum = lowest - 2.0;
    profile.axisMaximum = highest + 2.0;
    return profile;
}

void Programmer::drawProgram(int slot)
{
    if (!host_)
        return;
    host_->showProfile(profileOf(slot, host_->isProgramRunning(), host_->isSegmentHeld()));
}
