/*
 * Converts between the packed colour number and QColor; transparency is dropped in one direction
 * and opaque in the other.
 */
#pragma once

#include "ColorValue.h"

#include <QColor>

namespace platform {

inline QColor toQColor(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline TColor fromQColor(const QColor& c)
{
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

} // namespace platform
