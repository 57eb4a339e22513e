#pragma once

#include <QString>
#include <QtGlobal>

// One value series as the program, the chart view and the record-file library exchange it.
// Field order is part of the contract.
struct series {
    QString title;
    qint32 tag = -1;          // series id; key of every per-series table; -1 for an older-layout file
    quint32 colour = 0;       // TColor, 0x00BBGGRR
    quint8 axis = 0;          // 0 left (Y1), 1 right (Y2), 3 third axis (custom axis 0)
    bool bitfield = false;    // a bit group of another series' value, drawn on custom axis 1
    bool hidden = false;      // out of the legend and the chart editor
    bool active = false;      // shown when created
};
