#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// The fixed catalogue of numbered device variables. Both tables are constant data (no start-up
// code runs for them); texts are 8-bit Windows-1252, an absent value is the empty text.
// A bit-name text is "name:count" entries separated by ';' whose counts add up to eight.
struct DeviceVariableDefinition {
    quint16 id;
    const char* name;
    const char* unit;
    qint16 exponent;       // raw value times ten to this power is the value in unit
    const char* bitNames1;
    const char* bitNames2;
    const char* format;    // "T2", "S2", or empty on the time row
    const char* colour;    // six hex digits, blue-green-red from the most significant byte
    const char* description;
};

inline constexpr int deviceVariableRowCount = 32;
inline constexpr int serviceVariableRowCount = 306;

// Row 0 of both tables is the time row (id 0).
extern const std::array<DeviceVariableDefinition, deviceVariableRowCount> deviceVariableTable;
// Reference data: nothing in the program reads it, it travels with the program.
extern const std::array<DeviceVariableDefinition, serviceVariableRowCount> serviceVariableTable;

// The row of deviceVariableTable for a device variable, searching rows 1 to 31 only (the time
// row never matches); null when none matches, also for numbers outside 0..65535.
const DeviceVariableDefinition* findDeviceVariable(int id);

// What the catalogue offers for a series a device did not fully describe.
struct CatalogueDefaults {
    QString colour;       // six hex digits
    QString description;  // may be empty
};
// Colour and description of the variable's row, converted from Windows-1252; nothing without a row.
std::optional<CatalogueDefaults> catalogueDefaults(int id);

// Sum of the bit counts of one bit-name text; -1 when an entry has no valid count.
int bitNameCount(const char* bitNames);
