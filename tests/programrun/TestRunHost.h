#pragma once

#include "Classcommandinterpreter.h"
#include "ProgramNodes.h"
#include "ProgramRunControl.h"
#include "PromptedRunHost.h"
#include "SimulatedDevice.h"

#include <QStringList>

#include <cstdint>
#include <functional>

// A programmer window stand-in: the simulated device takes every queued frame at once, and its
// "G" answers become the reported control state, as the channel layer would make them.
class TestRunHost : public PromptedRunHost, public ProgramRunDevice {
public:
    RunDeviceState device;
    devicesim::SimulatedDevice sim{1, 0};
    bool useSimulator = true;
    bool followAnswers = true;   // take the control state from the simulated "G" answers
    bool refuseFrames = false;
    bool treeHasNodes = true;
    TreeNodeRef selection = nullptr;
    int chartPoints = -1;

    QStringList frames;          // every frame queued, in order
    QStringList unanswered;      // frames the simulated device did not answer
    QStringList protocol;
    QStringList notices;
    QStringList clearedNotices;  // notices whose condition ended
    QStringList marks;
    QStringList statusLines;
    QStringList events;          // recording steps and wait box, in order
    ProgramProfile lastProfile;
    int stateChanges = 0;
    int limitsResets = 0;
    std::function<void()> duringRecording;  // runs inside the recording step

    RunDeviceState deviceState() const override { return device; }
    bool queueFrame(const QString& frame) override
    {
        if (refuseFrames)
            return false;
        frames << frame;
        if (useSimulator) {
            const devicesim::Reply reply = sim.handleRequest(frame.toLatin1(), 0);
            if (reply.bytes.isEmpty())
                unanswered << frame;
            const QString answer = QString::fromLatin1(reply.bytes);
            if (followAnswers && answer.startsWith(QLatin1String("[S")) && answer.mid(4, 1) == QLatin1String("G")) {
                const GAnswer g = CommandInterpreter::parseAnswerG(answer);
                if (!g.controlState.isEmpty())
                    device.controlState = g.controlState.toLatin1();
            }
        }
        return true;
    }
    void addProtocolLine(const QString& line) override { protocol << line; }
    void showProfile(const ProgramProfile& profile) override { lastProfile = profile; }
    void runStateChanged() override { ++stateChanges; }
    void showStatus(const QString& text) override { statusLines << text; }
    void showNotice(const QString& text) override { notices << text; }
    void clearNotice(const QString& text) override { clearedNotices << text; }
    void showWaitBox(const QString& text) override { events << QStringLiteral("wait ") + text; }
    void hideWaitBox() override { events << QStringLiteral("hide wait"); }
    void resetSetpointLimits() override
    {
        ++limitsResets;
        device.setpointMin = -999.9;
        device.setpointMax = 999.9;
    }
    bool hasProgramNodes() const override { return treeHasNodes; }
    TreeNodeRef selectedNode() const override { return selection; }
    // The recording's steps of a tick, as the fixture's tick calls them.
    QString armPollingAndCheckFaults()
    {
        events << QStringLiteral("poll");
        if (duringRecording)
            duringRecording();
        return {};
    }
    void recordSample(const QString&)
    {
        events << QStringLiteral("sample");
        if (chartPoints >= 0)
            ++chartPoints;
    }
    void markSegment(const QString& text)
    {
        marks << text;
        events << text;
    }
    void finishRecording() { events << QStringLiteral("finish"); }
    void restartRecord(const QString&) { events << QStringLiteral("restart record"); }
    int chartPointCount() const { return chartPoints; }

    // The frames queued since the last call.
    QStringList takeFrames()
    {
        QStringList f = frames;
        frames.clear();
        return f;
    }
};

// The frames the request builders make, for expectations.
inline QString frameG(const char* mode = nullptr, std::optional<double> setpoint = std::nullopt)
{
    return CommandInterpreter::buildCommandG(1, mode ? std::optional<QString>(QString::fromLatin1(mode)) : std::nullopt,
                                             setpoint);
}
