#pragma once

// The series records the chart tests set up their frames with.
#include "series.h"

#include <QString>

inline series makeSeries(const QString& title, int tag, quint8 axis = 0, bool active = true,
                         bool bitfield = false, bool hidden = false, quint32 colour = 0x0000FF)
{
    series s;
    s.title = title;
    s.tag = tag;
    s.axis = axis;
    s.active = active;
    s.bitfield = bitfield;
    s.hidden = hidden;
    s.colour = colour;
    return s;
}
