#pragma once

// The value rows of a channel window and the description maps it hands to the record-file object
// and the chart view, without widgets. Everything here runs on the UI thread of one window.

#include "series.h"

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

struct VariableDescription;

// One of the 20 standard values that devices with fixed command groups deliver.
struct StandardValueRow {
    int textId;          // short name; its description is textId + 20
    quint32 colour;      // TColor
    quint8 axis;         // 0 left, 1 right
    const char16_t* unit;
    int exponent;
};

inline constexpr int standardValueRowCount = 20;
extern const std::array<StandardValueRow, standardValueRowCount> standardValueRows;

// The five maps keyed by value id, plus the control descriptions keyed by short name.
struct ValueMaps {
    std::map<int, QString> descriptions;  // English " / " German
    std::map<int, QString> axes;          // "1" left, "2" right
    std::map<int, QString> colors;        // "0x" + six hex digits
    std::map<int, QString> units;
    std::map<int, int> exponents;
};

// Where the device list placed the three values the program run reads.
struct ValueIndexes {
    std::optional<int> setpoint;      // variable 100
    std::optional<int> internalTemp;  // variable 1
    std::optional<int> processTemp;   // variable 3
};

using TextLookup = std::function<QString(int id)>;

// The 20 standard rows in row order, each disabled (tag 0), titled with its short name.
std::vector<series> defaultValueRows(const TextLookup& text);

// Marks the rows of one answer group as enabled (tag 1). Other texts change nothing; rows are never
// disabled. Returns whether the group was known.
bool enableValueRows(std::vector<series>& rows, const QString& group);

// Units and exponents of the standard rows keyed by row index.
void fillRecordMetaMaps(ValueMaps& maps);
// Fixed axes, colours, units and exponents per device variable, for file views.
void fillViewMetaMaps(ValueMaps& maps);

// The series list of standard mode: the enabled rows in row order, each tagged with its position.
// The record-file object names units and exponents by series tag, so units and exponents of each
// position are keyed by that tag too (a row after a disabled one keeps its own unit).
std::vector<series> standardSeriesList(const std::vector<series>& rows, ValueMaps& maps);

// One device variable from the device's own list: fills the maps for its id and returns its series
// (appended by the caller at position 'position'). Texts the device hands over are cleaned for the
// record file; a colour that is not exactly six hex digits counts as absent.
series describeDeviceValue(const VariableDescription& v, bool hidden, int position, ValueMaps& maps,
                           ValueIndexes& indexes);

// Short name (text 450 + k) to description (text 470 + k) of each standard row.
std::map<QString, QString> controlDescriptionMap(const TextLookup& text);

// A text as one record-file cell: ';' becomes ',', line breaks and other control characters blanks.
QString cleanRecordText(const QString& text);
// True for exactly six hexadecimal digits.
bool isColourText(const QString& text);
