#pragma once

// The pieces of a program the run tests put into a store: tree nodes that are only addresses, a
// time-stable segment, and program "P" made of such segments.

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

// Program "P" in slot 0 (node 0), segments S1.. on nodes 1.. .
template <typename Segments>
void putProgram(Programmer& store, const Segments& segments, int cycles, bool continueAfter, bool analogueUsed,
                bool contactUsed)
{
    store.addProgram(0, node(0), QStringLiteral("P"));
    store.setProgramSettings(0, cycles, continueAfter, analogueUsed, contactUsed);
    int i = 1;
    for (const SegmentParameters& p : segments) {
        store.addSegment(node(i), QStringLiteral("S") + QString::number(i), 0);
        store.setSegmentParameters(node(i), p);
        ++i;
    }
}
