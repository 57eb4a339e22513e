/*
 * Converts between the texts of the editor panel and the numbers of a segment, and checks those
 * numbers. Small parsers return an empty optional for a text they cannot read, which keeps "no
 * number" (text 124) apart from "out of bounds" (text 270). The two readings at the end build on
 * them: the apply takes all fields or none, while a new segment begins with fixed values and takes
 * over each field that passes. The functions keep no state, and the caller shows the message and
 * does the storing.
 */
#include "ProgramEditorValues.h"

#include "ProgramRunControl.h"
#include "ProgramValues.h"

#include "FormatSettings.h"

#include <algorithm>
#include <cmath>

namespace editorpanel {

// The stricter of two limits counts: the larger of the lower bounds here, the smaller of the upper
// bounds below.
double minEndTemperature() { return std::max(-327.27, programs::minEndTemperature); }
double maxEndTemperature() { return std::min(655.35, programs::maxEndTemperature); }

// Negative durations show as zero and left-over seconds are cut, not rounded: 3725 gives "01:02".
// The width of 2 is a minimum, so 360000 gives "100:00".
QString durationText(qint32 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 3600, 2, 10, QLatin1Char('0')).arg((s % 3600) / 60, 2, 10, QLatin1Char('0'));
}

namespace {

// Signs, blanks and digits of other scripts are refused, as is an empty text. The limit on the
// length also keeps the sum far from overflow.
std::optional<qint64> digitsOnly(QStringView t, int maxDigits)
{
    if (t.isEmpty() || t.size() > maxDigits)
        return std::nullopt;
    qint64 v = 0;
    for (QChar c : t) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

} // namespace

// Minutes above 59 simply add up: "1:90" is 3600 + 5400 = 9000 seconds. The upper limit of a
// segment is not checked here; both readings do that before they narrow the result to 32 bits.
std::optional<qint64> parseDuration(QStringView text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const auto hours = digitsOnly(text.left(colon).trimmed(), 5);
    const auto minutes = digitsOnly(text.mid(colon + 1).trimmed(), 2);
    if (!hours || !minutes)
        return std::nullopt;
    return *hours * 3600 + *minutes * 60;
}

std::optional<double> parseTemperature(QStringView text)
{
    double v = 0;
    if (text.contains(QLatin1Char('.')) || !platform::tryStrToFloat(text.toString(), v) || !std::isfinite(v))
        return std::nullopt;
    // nearbyint in the default rounding mode takes ties to the even hundredth.
    return std::nearbyint(v * 100.0) / 100.0;
}

std::optional<int> parseWhole(QStringView text)
{
    qint32 v = 0;
    if (!programs::parseInteger(text, v))
        return std::nullopt;
    return v;
}

// Only finds where blanks, one sign and ASCII digits end, then leaves the conversion to
// parseWhole. A sign without digits gives 0.
int leadingInteger(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && text[end] == QLatin1Char(' '))
        ++end;
    if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
        ++end;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    return parseWhole(text.left(end)).value_or(0);
}

std::optional<int> parsePumpSetpoint(int pumpMode, QStringView text)
{
    // The process number format has a decimal comma: "1.5" is no number here.
    if (text.contains(QLatin1Char('.')))
        return std::nullopt;
    return pumpSetpointFromText(pumpMode, text);
}

// The stored value is a whole number whose unit depends on the mode: 1500 in mode 2 shows 1.5, and
// 250 in mode 3 or 4 shows 2.5. Other modes have no text.
QString pumpSetpointText(int pumpMode, int value)
{
    switch (pumpMode) {
    case 1: return QString::number(value);
    case 2: return platform::floatToStr(value / 1000.0);
    case 3:
    case 4: return platform::floatToStr(value / 100.0);
    default: return QString();
    }
}

QString pumpUnit(int pumpMode)
{
    switch (pumpMode) {
    case 1: return QStringLiteral("U/min");
    case 2: return QStringLiteral("bar");
    case 3:
    case 4: return QStringLiteral("l/min");
    default: return QString();
    }
}

bool isUnchangedWord(const QString& text)
{
    return text == QStringLiteral("unverändert") || text == QLatin1String("unchanged");
}

namespace {

// The four numbers both readings take, in the panel's order; fields that do not convert are empty.
struct Numbers {
    std::optional<double> temperature;
    std::optional<int> analogue;  // -1 for the word "unchanged"
    std::optional<int> cycles;
    std::optional<int> timeConstant;
};

bool temperatureInBounds(double t) { return t >= minEndTemperature() && t <= maxEndTemperature(); }

void fillChoices(const SegmentFields& f, SegmentParameters& b)
{
    b.contact = f.contact;
    b.processControl = f.control != 0;
    b.type = f.execution;
    b.setpointChange = f.function;
    b.pumpMode = f.pumpMode;
    // Stays empty for mode 0 and for a text that does not convert. No message is set here, so the
    // caller has to judge an empty setpoint.
    b.pumpSetpoint = f.pumpMode > 0 ? parsePumpSetpoint(f.pumpMode, f.pumpSetpoint) : std::nullopt;
}

} // namespace

ApplyReading readForApply(const SegmentFields& f)
{
    ApplyReading r;
    const auto duration = parseDuration(f.duration);
    const auto temperature = parseTemperature(f.temperature);
    // The word becomes -1, the same value a typed -1 gives, which is why the lower bound below is
    // -1.
    const std::optional<int> analogue = f.analogue == f.unchangedWord ? std::optional<int>(-1) : parseWhole(f.analogue);
    const auto cycles = parseWhole(f.cycles);
    const auto timeConstant = parseWhole(f.timeConstant);
    if (!duration || !temperature || !analogue || !cycles || !timeConstant) {
        r.textId = 124;
        return r;
    }
    if (*duration > programs::maxSegmentDuration || !temperatureInBounds(*temperature) || *analogue < -1
        || *analogue > 1000 || *cycles < 0 || *cycles > maxCyclesInSegmentApply || *timeConstant < minTimeConstant
        || *timeConstant > maxTimeConstant) {
        r.textId = 270;
        return r;
    }
    SegmentParameters& b = r.block;
    b.duration = qint32(*duration);
    b.endTemperature = *temperature;
    b.analogueOut = *analogue;
    b.timeConstant = *timeConstant;
    fillChoices(f, b);
    r.cycles = *cycles;
    // Checks the block as a whole, including the choices and the pump setpoint that the bounds
    // above do not cover. The block is already filled when this fails, so a caller must look at
    // textId before using it.
    if (!programs::isValidSegment(b))
        r.textId = 270;
    return r;
}

// The fields are taken one after the other, so a text that does not convert leaves every later
// field at its start value: a bad time constant keeps 1 and pump mode 0, while the duration and
// temperature before it are already in the block. The cycles are not read, since they belong to
// the program.
NewSegmentReading readForNewSegment(const SegmentFields& f)
{
    NewSegmentReading r;
    SegmentParameters& b = r.block;
    b.duration = 180;
    b.endTemperature = 20.0;
    b.contact = 2;
    b.processControl = false;
    b.analogueOut = -1;
    b.type = 0;
    b.setpointChange = 0;
    b.timeConstant = 1;
    b.pumpMode = 0;
    b.pumpSetpoint.reset();
    // Out-of-range values are only noted and reported at the end, so a later text that is no
    // number wins with 124 over 270.
    bool outOfRange = false;

    const auto duration = parseDuration(f.duration);
    if (!duration) {
        r.textId = 124;
        return r;
    }
    if (*duration <= programs::maxSegmentDuration)
        b.duration = qint32(*duration);
    else
        outOfRange = true;
    const auto temperature = parseTemperature(f.temperature);
    if (!temperature) {
        r.textId = 124;
        return r;
    }
    if (temperatureInBounds(*temperature))
        b.endTemperature = *temperature;
    else
        outOfRange = true;
    b.contact = f.contact;
    b.processControl = f.control != 0;
    if (f.analogue != f.unchangedWord) {
        const auto analogue = parseWhole(f.analogue);
        if (!analogue) {
            r.textId = 124;
            return r;
        }
        if (*analogue >= -1 && *analogue <= 1000)
            b.analogueOut = *analogue;
        else
            outOfRange = true;
    }
    b.type = f.execution;
    b.setpointChange = f.function;
    const auto timeConstant = parseWhole(f.timeConstant);
    if (!timeConstant) {
        r.textId = 124;
        return r;
    }
    if (*timeConstant >= minTimeConstant && *timeConstant <= maxTimeConstant)
        b.timeConstant = *timeConstant;
    else
        outOfRange = true;
    b.pumpMode = f.pumpMode;
    if (f.pumpMode > 0)
        b.pumpSetpoint = parsePumpSetpoint(f.pumpMode, f.pumpSetpoint);
    if (outOfRange)
        r.textId = 270;
    return r;
}

} // namespace editorpanel
