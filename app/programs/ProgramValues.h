#pragma once

#include "ProgramNode.h"

#include <QString>
#include <QStringView>

#include <optional>

// Ranges and number forms shared by the store, the program files and the editor.
namespace programs {

// What a setpoint frame can carry (hundredths of a degree in four hex digits).
constexpr double minEndTemperature = -151.11;
constexpr double maxEndTemperature = 504.24;
// Long enough for any real program, short enough that tick and remaining-time sums stay in an int.
constexpr qint32 maxSegmentDuration = 99999 * 3600;
constexpr qint32 maxTimeConstant = maxSegmentDuration;
constexpr qint32 maxAnalogueOut = 1000;
constexpr qint32 maxPumpSetpoint = 0xFFFF;
constexpr int maxCycles = 0xFFFF;
// Most segments the editor and the ".tp" reader put into one program.
constexpr int segmentLimit = 200;

// Decimal integer: leading blanks, optional sign, digits, nothing after; false on overflow.
bool parseInteger(QStringView text, qint32& value);

// The one parser of a cycles count (editor field and program files): blanks around, decimal
// digits only, 0 (endless) to maxCycles. Anything else is no count.
std::optional<int> parseCycles(QStringView text);

// A decimal number with "," or "." as the separator (not both), no group separators; finite only.
bool parseDecimal(QStringView text, double& value);

// End temperature as the program file holds it: thousandths of a degree, shortest fixed-point form
// with at most 15 significant digits and "," before a fraction (20.1234 °C gives "20123,4").
QString endTemperatureText(double celsius);
// Its reverse; false for a text that is no number or a temperature outside the frame's range.
bool parseEndTemperature(QStringView text, double& celsius);

bool isValidEndTemperature(double celsius);
// Every field within what the device and the file format can carry.
bool isValidSegment(const SegmentParameters& p);

} // namespace programs

namespace programs {
// The file name without its folder ("/" or "\" separates).
QString fileNameOf(const QString& path);
// A ".tp" program's name: the file name without the first ".tp" (any case), upper-cased.
QString programNameOfTpFile(const QString& path);
} // namespace programs
