#pragma once

#include <QtGlobal>

namespace platform {

// Milliseconds on a clock that never steps back (time-outs, elapsed times). Not wall time.
qint64 monotonicMs();

} // namespace platform
