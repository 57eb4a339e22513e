#pragma once

// The editor panel's texts and the values they stand for, without widgets: what a field shows for
// a stored value, and how the apply and the new-segment actions read the fields back.
// Thread: user-interface thread (plain functions; the process number format is read).

#include "ProgramNode.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace editorpanel {

// Bounds of the panel that also fit what the store and a setpoint frame carry.
double minEndTemperature();
double maxEndTemperature();
constexpr int maxCyclesInSegmentApply = 100;
constexpr int minTimeConstant = 1;
constexpr int maxTimeConstant = 194400;

// "hh:mm" (hours not cut to two digits).
QString durationText(qint32 seconds);
// Hours before ":", minutes after it (each digits only, minutes not checked against 59).
std::optional<qint64> parseDuration(QStringView text);
// A number in the process number format (decimal comma), taken to the nearest hundredth, ties
// to even. A decimal point is no number here.
std::optional<double> parseTemperature(QStringView text);
// Decimal integer: leading blanks, optional sign, nothing after the digits.
std::optional<int> parseWhole(QStringView text);
// The integer at the start of a text, 0 when it does not start with one ("12ab" is 12).
int leadingInteger(QStringView text);
// The pump setpoint of a text in mode 1..4 (rounded to the unit); none for mode 0 or no number.
std::optional<int> parsePumpSetpoint(int pumpMode, QStringView text);
QString pumpSetpointText(int pumpMode, int value);
QString pumpUnit(int pumpMode);
// "unverändert" or "unchanged", the analogue field's word in either language.
bool isUnchangedWord(const QString& text);

// What the segment fields hold.
struct SegmentFields {
    QString duration, temperature, analogue, cycles, timeConstant, pumpSetpoint;
    int contact = 2, control = 0, execution = 0, function = 0, pumpMode = 0;
    QString unchangedWord;  // text 367 in the current language
};

// The apply: every value read and checked before anything is stored. textId 0 when the block and
// cycles may be stored; 124 for a text that is no number, 270 for a value out of bounds.
struct ApplyReading {
    int textId = 0;
    SegmentParameters block;
    int cycles = 1;
};
ApplyReading readForApply(const SegmentFields& f);

// A new segment: start values, each replaced by an accepted field; out-of-range entries keep their
// start value (textId 270), a text that is no number ends the reading (textId 124).
struct NewSegmentReading {
    int textId = 0;
    SegmentParameters block;
};
NewSegmentReading readForNewSegment(const SegmentFields& f);

} // namespace editorpanel
