#pragma once

#include "Classlanguage.h"
#include "Classprogrammer.h"

#include <QMetaType>
#include <QStringList>

#include <cstdint>

// Distinct tree references for tests: the store never looks behind them.
inline TreeNodeRef node(int i)
{
    return reinterpret_cast<TreeNodeRef>(std::uintptr_t(0x10000 + 16 * i));
}

// A window stand-in that records what the store asks of it.
class RecordingHost : public ProgrammerHost {
public:
    bool running = false;
    bool held = false;
    int finishedCalls = 0;
    int markCountdown = 0;
    int armed = 0;
    QStringList protocol;
    ProgramProfile lastProfile;
    int profiles = 0;

    bool isProgramRunning() const override { return running; }
    bool isSegmentHeld() const override { return held; }
    void programFinished() override
    {
        ++finishedCalls;
        running = false;
    }
    void setSegmentMarkCountdown(int ticks) override { markCountdown = ticks; }
    void armTargetCheck() override { ++armed; }
    void addProtocolLine(const QString& line) override { protocol << line; }
    void showProfile(const ProgramProfile& p) override
    {
        lastProfile = p;
        ++profiles;
    }
    QString text(int id) const override { return CLanguage::getInstance()->getText(id); }
};

// A segment block with the given values and the rest at the node defaults.
inline SegmentParameters segment(int duration, double endTemperature, int type = 0, int setpointChange = 0,
                                 int timeConstant = 60)
{
    SegmentParameters p;
    p.duration = duration;
    p.endTemperature = endTemperature;
    p.type = type;
    p.setpointChange = setpointChange;
    p.timeConstant = timeConstant;
    return p;
}

Q_DECLARE_METATYPE(SegmentParameters)
