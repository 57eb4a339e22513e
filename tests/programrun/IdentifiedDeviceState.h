#pragma once

// What a run reads of a device that answered: identified, both temperatures at 20 °C.

#include "ProgramRunControl.h"

inline RunDeviceState identifiedDeviceState()
{
    RunDeviceState d;
    d.identified = true;
    d.internalTemperature = 20.0;
    d.processTemperature = 20.0;
    return d;
}
