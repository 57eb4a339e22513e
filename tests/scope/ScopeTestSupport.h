#pragma once

// What the chart tests share: series records and a chart frame with its options frame on two tab pages,
// made and released through the library's own exports.
#include "classFrameScope.h"
#include "series.h"

#include <QString>
#include <QWidget>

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

struct ScopeFrames {
    QWidget chartTab, optionsTab;
    TframeScope* frame;
    explicit ScopeFrames(bool record)
    {
        chartTab.resize(1000, 600);
        frame = static_cast<TframeScope*>(createFrames(&chartTab, &optionsTab));
        if (record)
            frame->setupDataRecord();
        else
            frame->setupDataVisual();
        frame->setUpChart();
    }
    ~ScopeFrames() { deleteFrames(frame); }
    ScopeFrames(const ScopeFrames&) = delete;
    ScopeFrames& operator=(const ScopeFrames&) = delete;
};
