#pragma once

#include <QtGlobal>

namespace platform {

// Colours are kept as TColor values (0x00BBGGRR: red is 0x0000FF) and converted only at the Qt edge
// (Colors.h, in the UI part).
using TColor = quint32;

} // namespace platform
