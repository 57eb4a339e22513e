#pragma once

#include <QColor>
#include <QtGlobal>

namespace platform {

// Colours are kept as TColor values (0x00BBGGRR: red is 0x0000FF) and converted only at the Qt edge.
using TColor = quint32;

inline QColor toQColor(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline TColor fromQColor(const QColor& c)
{
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

} // namespace platform
