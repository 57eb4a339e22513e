#pragma once

#include <QString>

namespace platform {

// "COM<n>" maps to a device path through the ports table: the ini file named by CALDIMOREX_PORTS,
// else ~/.config/caldimorex/ports.ini, section [Ports], keys COM1..COM20. A port with no entry is
// /dev/ttyS<n-1>. Numbers outside 1..20 give the empty text.
QString serialDevicePath(int comNumber);

// Whether the port can be opened now: opens the device exclusively and closes it at once.
bool probeSerialPort(int comNumber);

} // namespace platform
