#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "ChannelSettings.h"

// The per-channel settings file and the rules that give its values their meaning on the
// connection tab. No widgets; UI thread (files of one slot are never touched by two threads).

// "Caldimorex_" + major + minor + "_" + slot + ".ini" in tempFolder (the per-user temporary
// folder); empty when tempFolder is empty.
QString channelSettingsPath(const QString& tempFolder, const QString& versionMajor,
                            const QString& versionMinor, int slot);

// Reads section "Communication Parameters". A missing folder, file or key gives the default;
// an integer key takes decimal or "0x" hexadecimal text and otherwise its default; defaultFileSize
// is "12 " + the text for hours in the current language.
ChannelSettings readChannelSettingsFile(const QString& path, const QString& defaultFileSize);

// Writes the thirteen keys in their fixed order; other keys and sections of the file stay. False
// with a message in error when the file could not be written. Without a folder (path empty or its
// folder missing) nothing is written and the result is true: there is nothing to report. A file that
// is no ini file (binary bytes) is not written over: it is renamed, keptAs gets its new name, and the
// settings are written to a new file.
bool writeChannelSettingsFile(const QString& path, const ChannelSettings& settings, QString* error = nullptr,
                              QString* keptAs = nullptr);

// The items of the connection tab's lists.
QStringList baudrateItems();
QStringList databitsItems();
QStringList stopbitsItems();
QStringList parityItems();
inline constexpr int rs485ClientCount = 30;

// A stored item index is applied to a list only when it names an item: 0 <= index < count.
inline bool indexApplies(int index, int count)
{
    return index >= 0 && index < count;
}

// "SlaveNumber" holds an index into the full client list "1".."30", so the same device is chosen
// again whatever other windows have taken out of the list since: the window selects the item whose
// text is that client number, or leaves its first item when the number is taken or not stored.
int slaveIndexForClient(int clientNumber);          // 0 for a number outside 1..30
std::optional<int> clientForSlaveIndex(int index);  // empty: leave the list at its first item

// Stop bits of a list item: "1" and "2". "1.5" has no whole-number form and serial ports on this
// system cannot set it: empty.
std::optional<int> stopBitsForItem(const QString& itemText);

// The check a start makes before it creates anything: empty when the chosen values can be used,
// else the message to show (language 0 German, otherwise English).
QString connectionSettingsRefusal(int interfacePage, const QString& stopBitsItemText, int language);

// The TCP/IP port of the connection tab: a whole number from 1 to 65535 in decimal digits, else empty.
std::optional<int> tcpPortNumber(const QString& text);
// The check of the port a start on the TCP/IP page (page 0) dials: empty when it can be used, else the
// message to show. Other pages dial no port.
QString tcpPortRefusal(int interfacePage, const QString& portText, int language);

// A running channel as the RS485 client list sees it.
struct BusClient {
    QString port;       // "COM" + number
    int address = 0;    // client number on the bus
    int interfaceType = 0;  // 1 RS485
};

// The client items "1".."30" for a window on port, without the numbers that running RS485 channels on
// the same port already use.
QStringList rs485ClientItems(const QString& port, const std::vector<BusClient>& running);
