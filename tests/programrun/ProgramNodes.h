#pragma once

// The pieces of a program the run tests put into a store: tree nodes that are only addresses, and
// a time-stable segment.

#include "Classprogrammer.h"

#include <cstdint>

inline TreeNodeRef node(int i)
{
    return reinterpret_cast<TreeNodeRef>(std::uintptr_t(0x20000 + 16 * i));
}

// A time-stable segment that leaves the outputs and the pump as they are.
inline SegmentParameters seg(int duration, double endTemperature, bool process = false, int type = 0)
{
    SegmentParameters p;
    p.duration = duration;
    p.endTemperature = endTemperature;
    p.processControl = process;
    p.type = type;
    p.analogueOut = -1;
    p.contact = 2;
    p.setpointChange = 0;
    p.timeConstant = 1;
    p.pumpMode = 0;
    return p;
}
