#pragma once

// What a run reads of a device that answered: identified, both temperatures at 20 °C; and the device
// side of a run against such a device, which takes every frame.

#include "ProgramRunControl.h"

inline RunDeviceState identifiedDeviceState()
{
    RunDeviceState d;
    d.identified = true;
    d.internalTemperature = 20.0;
    d.processTemperature = 20.0;
    return d;
}

class IdentifiedRunDevice : public ProgramRunDevice {
public:
    RunDeviceState deviceState() const override { return identifiedDeviceState(); }
    bool queueFrame(const QString&) override { return true; }
    void addProtocolLine(const QString&) override {}
};
