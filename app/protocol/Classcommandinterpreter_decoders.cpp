// Decoders of the answers with their own layout: "V" (device name), "G" (control state) and
// "Z" (variable listing). Pure functions of the text; the first match counts.

#include "Classcommandinterpreter.h"

#include <QRegularExpression>

namespace {

// The numbers are the cases of convertByFormat; an unknown letter keeps the format passed in.
int formatFromCode(QChar first, int current)
{
    switch (first.unicode()) {
    case u'T': return 0;
    case u'S': return 1;
    case u'U': return 2;
    case u'N': return 3;
    default: return current;
    }
}

// Needs a successful match of zDescriptionPattern, which guarantees the hex digits. The text
// 0001FE"°C""Temp" gives variable 1, exponent -2, unit °C, name Temp and, through the unit, format
// 0 with the default width 4.
VariableDescription describeVariable(const QRegularExpressionMatch& match)
{
    VariableDescription description;
    description.variable = int(readHex(match.capturedView(1)).value_or(0));
    const QString exponentDigits = match.captured(2);
    // Two hex digits, of which only F0 to FF count as negative: FE is 254 - 256 = -2, while EF
    // stays 239.
    description.exponent = int(parseHexField(exponentDigits, 1, 2).value_or(0));
    if (exponentDigits.startsWith(QLatin1Char('F')))
        description.exponent -= 256;
    description.unit = match.captured(3);
    description.name = match.captured(4);

    // The start is -1 when the optional tail with colour, description and format took no part in
    // the match.
    if (match.capturedStart(5) >= 0) {
        description.colour = match.captured(6);
        description.description = match.captured(7);
        const QString formatCode = match.captured(8);
        // A longer code leaves the default format and width. In a two-character code the digit is
        // doubled into hex digits: "U4" is unsigned with width 8.
        if (formatCode.size() <= 2) {
            description.format = formatFromCode(formatCode.at(0), description.format);
            if (formatCode.size() == 2 && formatCode.at(1).unicode() >= u'0' && formatCode.at(1).unicode() <= u'9')
                description.width = 2 * (formatCode.at(1).unicode() - u'0');
        }
    } else if (description.unit.size() >= 2 && description.unit.at(0) == QChar(0x00B0)
               && description.unit.at(1) == QLatin1Char('C')) {
        description.format = 0;
    }
    return description;
}

// Compiled once: every answer of every channel is matched against them (matching is thread-safe).
const QRegularExpression vPattern(QStringLiteral("\\[S(\\d{2})(V)[0-9A-F]{2}(.+)[0-9A-F]{2}"));
// The patterns are not anchored, so characters before "[S" are skipped. The greedy data group
// reaches as far as it can and leaves just the last two hex digits, the checksum, outside.
const QRegularExpression gPattern(
    QStringLiteral("\\[S(\\d{2})(G)([0-9A-F]{2})([A-Z])([A-Z0-9])(.+)[0-9A-F]{2}"));
const QRegularExpression zPattern(
    QStringLiteral("\\[S(\\d{2})(Z)[0-9A-F]{2}([SU])([0-9A-F]{4})(.*)[0-9A-F]{2}"));
// The lazy groups stop at the first quote sequence that lets the rest match, so one field does not
// swallow the next.
const QRegularExpression zDescriptionPattern(QStringLiteral(
    "([0-9A-F]{4})([0-9A-F]{2})\"(.+?)\"\"(.+?)\"(\"([0-9A-F]{6})\"\"(.+?)\"\"(.+?)\")?"));

} // namespace

VAnswer CommandInterpreter::parseAnswerV(const QString& text)
{
    VAnswer answer;
    if (text.size() > maxAnswerLength)
        return answer;
    const QRegularExpressionMatch match = vPattern.match(text);
    if (!match.hasMatch())
        return answer;
    answer.address = match.captured(1).toInt();
    answer.code = match.captured(2);
    answer.deviceName = match.captured(3);
    return answer;
}

GAnswer CommandInterpreter::parseAnswerG(const QString& text)
{
    GAnswer answer;
    if (text.size() > maxAnswerLength)
        return answer;
    const QRegularExpressionMatch match = gPattern.match(text);
    if (!match.hasMatch())
        return answer;
    answer.address = match.captured(1).toInt();
    answer.code = match.captured(2);
    answer.controlState = match.captured(4);
    answer.secondCode = match.captured(5);

    // The length digits count "[S", address, letter, length and both codes: data + 9.
    const QString data = match.captured(6);
    // Twelve data characters need 21, written "15". On a mismatch address, code and both state
    // letters stay set, but no values are read.
    if (readHex(match.capturedView(3)).value_or(0) != quint32(data.size() + 9))
        return answer;
    // Positions are 1-based. An unreadable field is skipped and later values move up, so an index
    // names a field only when all three were read.
    for (int position : {1, 5, 9}) {
        if (const auto value = parseHexField(data, position, 4))
            answer.values.emplace_back(*value / 100.0);
    }
    return answer;
}

void CommandInterpreter::parseAnswerZ(const QString& text, ZAnswer& result)
{
    result = ZAnswer{};
    if (text.size() > maxAnswerLength)
        return;
    const QRegularExpressionMatch frame = zPattern.match(text);
    if (!frame.hasMatch())
        return;
    result.address = frame.captured(1).toInt();
    result.code = frame.captured(2);
    result.listing = frame.captured(3);
    result.variable = int(readHex(frame.capturedView(4)).value_or(0));

    const QString rest = frame.captured(5);
    // Such an answer still delivers address, listing and number; just the description stays
    // absent.
    if (rest.isEmpty() || rest == QLatin1String("EP"))
        return;
    const QRegularExpressionMatch description = zDescriptionPattern.match(rest);
    if (description.hasMatch())
        result.variableDescription = describeVariable(description);
}
