#pragma once

// The answer groups of the fixed command set (G, S1, S2, S3, C, P): for each, the request that asks
// for it, the slot of the channel's current values each of its answer fields fills, and the
// standard value rows of a channel window it enables. A value slot's meaning is written here only.
//
// Threads: constant data; any thread.

#include <QString>

#include <array>
#include <span>

namespace valuegroups {

// The channel's current values and a window's standard value rows.
inline constexpr int slotCount = 20;
inline constexpr int standardRowCount = 20;

struct ValueGroup {
    const char* code;                 // the answer's code: "G", "S1", ...
    std::span<const int> fieldSlots;  // slot of each answer field, in field order
    // The standard rows the group enables, in the order the identification lists them.
    std::span<const int> rows;
};

// In the order the identification asks for them (G first, which it does not ask for).
std::span<const ValueGroup> groups();
// The group of an answer code; null for codes that are no value group ("L", "F", "Y", ...).
const ValueGroup* find(const QString& code);
// The request that asks the device at address for group's values.
QString request(const ValueGroup& group, int address);
// The slot whose value standard row k shows (0 <= k < standardRowCount).
int slotOfRow(int k);
// The text of standard row k: its name in the value lists.
int rowTextId(int k);

} // namespace valuegroups
