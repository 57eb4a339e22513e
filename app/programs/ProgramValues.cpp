/*
 * Converts numbers between text and the ranges a program may hold, for the file readers and the
 * XML writer. Parsers with an output argument write it only on success, so a caller's default
 * survives a bad text. parseEndTemperature builds on parseDecimal and adds the unit change and the
 * range check, while endTemperatureText goes the other way. The last two functions derive file and
 * program names from a path.
 */
#include "ProgramValues.h"

#include "FormatSettings.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace programs {

bool parseInteger(QStringView text, qint32& value)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Blanks alone or a bare sign end here.
    if (i >= text.size())
        return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // Stops v long before it could overflow, yet lets the magnitude 2147483648 through for a
        // negative number: "-2147483648" is accepted, "2147483648" fails the range check below.
        if (v > qint64(std::numeric_limits<qint32>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return false;
    value = qint32(v);
    return true;
}

std::optional<int> parseCycles(QStringView text)
{
    const QStringView t = text.trimmed();
    // Five digits keep v at or below 99999, so the sum cannot overflow; 65536 and above fall to
    // the maxCycles test.
    if (t.isEmpty() || t.size() > 5)
        return std::nullopt;
    int v = 0;
    for (QChar c : t) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    if (v > maxCycles)
        return std::nullopt;
    return v;
}

bool parseDecimal(QStringView text, double& value)
{
    QString t = text.toString();
    const bool comma = t.contains(QLatin1Char(','));
    const bool point = t.contains(QLatin1Char('.'));
    if (comma && point)
        return false;
    // The conversion is told to expect a comma, so "20.5" is rewritten to "20,5" first.
    if (point)
        t.replace(QLatin1Char('.'), QLatin1Char(','));
    platform::FormatSettings fs;
    fs.decimalSeparator = QLatin1Char(',');
    double v = 0;
    if (!platform::tryStrToFloat(t, v, fs) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

QString endTemperatureText(double celsius)
{
    const double v = celsius * 1000.0;
    if (!std::isfinite(v))
        return QString();
    // Negative zero compares equal as well and so loses its sign.
    if (v == 0.0)
        return QStringLiteral("0");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    // buf: [-]d.dddddddddddddde[+-]xx
    const char* p = buf;
    QString out;
    if (*p == '-') {
        out += QLatin1Char('-');
        ++p;
    }
    QString digits;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits += QLatin1Char(*p);
    const int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    // The exponent places the comma. For 20.1234 °C the digits are "201234" and the exponent is 4,
    // so five digits precede the comma: "20123,4". For 20 °C the digits shrink to "2" and four
    // zeros are padded back: "20000".
    if (exponent >= 0) {
        const int intDigits = exponent + 1;
        if (digits.size() <= intDigits) {
            out += digits + QString(intDigits - digits.size(), QLatin1Char('0'));
        } else {
            out += digits.left(intDigits) + QLatin1Char(',') + digits.mid(intDigits);
        }
    } else {
        // 0.00005 °C makes v 0.05 with exponent -2, so one zero goes before the digit: "0,05".
        out += QStringLiteral("0,") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return out;
}

bool isValidEndTemperature(double celsius)
{
    return std::isfinite(celsius) && celsius >= minEndTemperature && celsius <= maxEndTemperature;
}

bool parseEndTemperature(QStringView text, double& celsius)
{
    double thousandths = 0;
    if (!parseDecimal(text, thousandths))
        return false;
    const double c = thousandths / 1000.0;
    if (!isValidEndTemperature(c))
        return false;
    celsius = c;
    return true;
}

// An analogue output of -1 (off) and an absent pump setpoint are valid.
bool isValidSegment(const SegmentParameters& p)
{
    return p.duration >= 0 && p.duration <= maxSegmentDuration
        && isValidEndTemperature(p.endTemperature)
        && p.analogueOut >= -1 && p.analogueOut <= maxAnalogueOut
        && p.contact >= 0 && p.contact <= 2
        && p.type >= 0 && p.type <= 2
        && p.setpointChange >= 0 && p.setpointChange <= 1
        && p.timeConstant >= 0 && p.timeConstant <= maxTimeConstant
        && p.pumpMode >= 0 && p.pumpMode <= 4
        && (!p.pumpSetpoint || (*p.pumpSetpoint >= 0 && *p.pumpSetpoint <= maxPumpSetpoint));
}

} // namespace programs

namespace programs {

QString fileNameOf(const QString& path)
{
    // lastIndexOf gives -1 when nothing is found, so a bare name is returned whole.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString programNameOfTpFile(const QString& path)
{
    // The folder goes first, so a ".tp" in a folder name cannot match.
    QString name = fileNameOf(path);
    const qsizetype at = name.toLower().indexOf(QLatin1String(".tp"));
    if (at >= 0)
        name.remove(at, 3);
    return name.toUpper();
}

} // namespace programs
