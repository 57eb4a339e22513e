#pragma once

#include <QString>

namespace platform {

class IniFile;

// "COM<n>" maps to a device path through the ports table: the ini file named by CALDIMOREX_PORTS,
// else ~/.config/caldimorex/ports.ini, section [Ports], keys COM1..COM20. A port with no entry is
// /dev/ttyS<n-1>. Numbers outside 1..20 give the empty text.
QString serialDevicePath(int comNumber);

// The ports table's file: CALDIMOREX_PORTS, else ~/.config/caldimorex/ports.ini.
QString portsTablePath();
// The ports table's file when it is there but could not be read (a folder, over 1 MiB, no permission):
// every COM number then falls back to /dev/ttyS<n-1>, which may be another device. Empty when the
// table was read or is missing.
QString unreadablePortsTable();

// The same from a ports table already read (the file's bytes, say: IniFile::fromBytes).
QString serialDevicePathIn(const IniFile& table, int comNumber);

// Whether the port can be opened now: opens the device exclusively and closes it at once. A port that
// this deliverable's links hold, or that anyone holds in exclusive mode, is not offered; its exclusive
// mode is left as it is (root could otherwise open it and clear its holder's exclusive mode).
bool probeSerialPort(int comNumber);

// The ports this deliverable's links hold open (by device path). Each deliverable has its own list, so
// the probe relies on the exclusive mode as well. Any thread.
// markPortHeld returns the key to hand to releasePortHeld (the device may be gone by then).
QString markPortHeld(const QString& devicePath);
void releasePortHeld(const QString& key);
bool portHeldHere(const QString& devicePath);

} // namespace platform
