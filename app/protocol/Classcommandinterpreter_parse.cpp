// The frame check, hex fields and the general answer decoder (T, X, Y, L, S, P, C, F, Q).

#include "Classcommandinterpreter.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr double signLimit = 50424.0;  // 0xC4F8: the device's fields above it are negative
constexpr int maxFieldWidth = 255;      // longer than any answer's data

std::optional<int> hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return std::nullopt;
}

// Raw list field -> value by the variable's format code.
double convertByFormat(quint32 raw, int format, int width)
{
    // Only a raw value with all eight digits in use can turn negative here: FFFFFFFF is -1, while
    // FFFF stays 65535.
    const double asSigned32 = double(qint32(raw));
    switch (format) {
    case 0:
        return asSigned32 > signLimit ? asSigned32 - 65536.0 : asSigned32;
    case 1: {
        // Two's complement at the field's width: 7FFF is 32767, 8000 is -32768, FFFF is -1.
        if (width < 1 || width > 8)
            return double(raw);
        // Width 4 gives 65536 and width 8 gives 2^32, both exact in a double, so the subtraction
        // loses nothing.
        const double modulus = std::ldexp(1.0, 4 * width);
        return double(raw) >= modulus / 2 ? double(raw) - modulus : double(raw);
    }
    case 2:
        return double(raw);  // unsigned at every width
    case 3:
        return -asSigned32;
    default:
        return asSigned32;
    }
}

double applyExponent(double value, int exponent)
{
    // Dividing by an exact power of ten keeps 2537 * 10^-2 at the double nearest 25.37.
    if (exponent < 0)
        return value / std::pow(10.0, -double(exponent));
    return value * std::pow(10.0, double(exponent));
}

// Fixed field of a value group; a field that cannot be read is left out.
template <typename Scale>
void appendField(DataAnswer& result, const QString& data, int position, int width, Scale scale)
{
    // After a skipped field the later values move up in the list, so callers cannot rely on a
    // fixed index.
    if (const auto value = parseHexField(data, position, width))
        result.values.emplace_back(scale(*value));
}

// Divisions, not multiplications by 0.01: 2200 / 100 is exactly 22.
double hundredths(double raw) { return raw / 100.0; }
double tenths(double raw) { return raw / 10.0; }
double unscaled(double raw) { return raw; }
// A two-digit field holds 0 to 255, so results run from -100 to 155, and raw 100 is zero.
double percentOffset(double raw) { return raw - 100.0; }
double timesHundred(double raw) { return raw * 100.0; }

} // namespace

// Used both for the width expected from a request and for cutting the answer, so the two agree as
// long as the formats stay the same. The clamp stops a negative width from moving the cut
// backwards; a field of width 0 takes no characters and reads as absent.
int CommandInterpreter::fieldWidth(const FormatMap& formats, int variable)
{
    const auto entry = formats.find(variable);
    if (entry == formats.end())
        return 4;
    return std::clamp(entry->second.second, 0, maxFieldWidth);
}

std::optional<quint32> readHex(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        const auto digit = hexDigitValue(c);
        if (!digit)
            return std::nullopt;
        value = value * 16 + quint64(*digit);
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // Nine digits pass as "000000001" but fail as "100000000".
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return quint32(value);
}

std::optional<double> parseHexField(const QString& text, int position, int width)
{
    // The last character of the field is position + width - 1: position 5 with width 4 needs eight
    // characters. The sum is made in qsizetype so that large arguments cannot overflow int.
    if (position < 1 || width < 1 || qsizetype(position) + width - 1 > text.size())
        return std::nullopt;
    const auto raw = readHex(QStringView(text).mid(position - 1, width));
    if (!raw)
        return std::nullopt;
    // FE0C is 65036, above the limit, and becomes -500; C4F8 is exactly 50424 and stays positive.
    // An eight-digit field with its top bit set is already negative through qint32.
    const double value = double(qint32(*raw));
    return value > signLimit ? value - 65536.0 : value;
}

namespace {

unsigned unitValue(QChar c)
{
    return c.unicode();
}

// Byte B0 counts as 176 whether or not the platform's char is signed.
unsigned unitValue(char byte)
{
    return static_cast<unsigned char>(byte);
}

std::optional<quint32> checksumField(QStringView digits)
{
    return readHex(digits);
}

// Latin-1 maps each byte to one character, so a non-ASCII byte stays one position and simply fails
// as a hex digit.
std::optional<quint32> checksumField(QByteArrayView digits)
{
    return readHex(QString::fromLatin1(digits));
}

// A request or answer frame whose checksum is right over its units: characters or bytes.
template <typename FrameView>
bool checksumRight(FrameView frame)
{
    // With seven units at least six remain after the CR is dropped, so the cuts below stay inside
    // the frame.
    if (frame.size() < 7 || unitValue(frame.at(0)) != '[')
        return false;
    if (unitValue(frame.at(1)) != 'S' && unitValue(frame.at(1)) != 'M')
        return false;
    // Only one CR is dropped, and only from this function's own view. A second one would be taken
    // as part of the checksum and fail.
    if (unitValue(frame.at(frame.size() - 1)) == '\r')
        frame.chop(1);
    // A checksum that is no hex number fails: counting it as 0 would pass corrupt frames.
    const auto checksum = checksumField(frame.last(2));
    if (!checksum)
        return false;
    unsigned sum = 0;
    // The same sum as calcChecksum, from "[" up to the checksum: "[M05V07CA" sums to 458, which
    // leaves CA.
    for (auto unit : frame.first(frame.size() - 2))
        sum = (sum + unitValue(unit)) & 0xFF;
    return (*checksum & 0xFF) == sum;
}

} // namespace

bool CommandInterpreter::checkFrame(const QString& text)
{
    return checksumRight(QStringView(text));
}

bool CommandInterpreter::checkFrameBytes(QByteArrayView bytes)
{
    return checksumRight(bytes);
}

namespace {

// Compiled once: every answer of every channel is matched against it (matching is thread-safe).
const QRegularExpression answerPattern(QStringLiteral("\\[S(\\d{2})([TXYLSPCFQ])([0-9A-F]{2})(.+)[0-9A-F]{2}"));

} // namespace

// Finds the frame, stores address and code, then reads the data by its letter. 'T' and 'Y' answers
// do not describe themselves and need the list kept by the request before them; the other letters
// have fixed layouts.
void CommandInterpreter::parseAnswer(const QString& text, DataAnswer& result) const
{
    result = DataAnswer{};
    if (text.size() > maxAnswerLength)
        return;
    const QRegularExpressionMatch match = answerPattern.match(text);
    if (!match.hasMatch())
        return;

    result.address = match.captured(1).toInt();
    result.code = match.captured(2);
    const QString data = match.captured(4);
    // The length counts "[S", address, letter and length digits, seven in all, plus the data:
    // eight data characters need "0F". On a mismatch the status stays parsed, with address and
    // code but no values.
    if (readHex(match.capturedView(3)).value_or(0) != quint32(data.size() + 7))
        return;

    const QChar letter = result.code.at(0);
    switch (letter.unicode()) {
    case u'T':
    case u'Y': {
        // Only list answers touch shared members, so only they lock. The lock must cover the whole
        // decoding, since list, width, formats and exponents are read in place.
        std::lock_guard lock(mutex);
        if (letter == QLatin1Char('T'))
            decodeListAnswer(data, readVars, readW, result);
        else
            decodeListAnswer(data, recordedVars, recordedW, result);
        return;
    }
    case u'X':
    case u'Q': {
        if (data.size() % 4 != 0)
            return;
        // Values are raw and unsigned, without the device's sign rule. A bad field ends an 'X'
        // answer with an error status, keeping the values before it; in a 'Q' answer it becomes an
        // empty entry, so later values keep their index.
        for (qsizetype at = 0; at < data.size(); at += 4) {
            const auto chunk = readHex(QStringView(data).mid(at, 4));
            if (chunk) {
                result.values.emplace_back(double(*chunk));
            } else if (letter == QLatin1Char('X')) {
                result.status = DataAnswer::configurationError;
                return;
            } else {
                result.values.emplace_back(std::nullopt);
            }
        }
        return;
    }
    case u'L':
        appendField(result, data, 1, 4, hundredths);
        appendField(result, data, 5, 4, hundredths);
        return;
    case u'S': {
        // The pattern demands at least one data character, so the first one exists. The code
        // becomes "S1", for example, and the fields start at position 2 behind that digit.
        result.code += data.at(0);
        const QChar block = data.at(0);
        if (block == QLatin1Char('1') || block == QLatin1Char('3')) {
            appendField(result, data, 2, 4, hundredths);
            appendField(result, data, 6, 4, hundredths);
            appendField(result, data, 10, 4, hundredths);
        } else if (block == QLatin1Char('2')) {
            // Four two-digit fields fill positions 2 to 9, then a four-digit one starts at 10.
            // Positions 14 to 17 are not read.
            appendField(result, data, 2, 2, unscaled);
            appendField(result, data, 4, 2, unscaled);
            appendField(result, data, 6, 2, unscaled);
            appendField(result, data, 8, 2, percentOffset);
            appendField(result, data, 10, 4, hundredths);
            appendField(result, data, 18, 4, tenths);
        }
        return;
    }
    case u'P':
        appendField(result, data, 2, 4, unscaled);
        appendField(result, data, 6, 4, unscaled);
        return;
    case u'C':
        appendField(result, data, 5, 4, unscaled);
        // A single hex digit times 100: "1" gives 100 and "F" gives 1500.
        appendField(result, data, 17, 1, timesHundred);
        appendField(result, data, 18, 1, timesHundred);
        return;
    case u'F':
        // Read without parseHexField, whose sign rule would turn 0000C4F9 (50425) into -15111.
        // Shorter data is read as far as it goes.
        if (const auto serial = readHex(QStringView(data).left(8)))
            result.values.emplace_back(double(qint32(*serial)));
        return;
    default:
        return;
    }
}

// The caller must hold the mutex; locking it again here would deadlock.
void CommandInterpreter::decodeListAnswer(const QString& data, const std::vector<int>& variables, int width,
                                          DataAnswer& result) const
{
    // Must come before the width check: the error text is four characters long, just like the
    // answer for a single variable of width 4.
    if (data == QLatin1String("\"EY\"")) {
        result.status = DataAnswer::errorAnswer;
        return;
    }
    // A refused request left width 0, which data of at least one character never equals, so its
    // answer ends here.
    if (variables.empty() || data.size() != width) {
        result.status = DataAnswer::listMismatch;
        return;
    }
    QStringView rest(data);
    for (int variable : variables) {
        const auto format = formats.find(variable);
        // Without a format the field is four digits, unsigned, and no exponent is applied even if
        // one is set for the variable.
        if (format == formats.end()) {
            if (rest.size() < 4)
                return;
            const auto raw = readHex(rest.left(4));
            result.values.emplace_back(raw ? std::optional<double>(double(*raw)) : std::nullopt);
            rest = rest.mid(4);
            continue;
        }
        const int fieldW = fieldWidth(formats, variable);
        // The expected width was summed when the request was built; if the formats have changed
        // since, the text can run out early, and the values read so far are kept.
        if (rest.size() < fieldW)
            return;
        const auto raw = readHex(rest.left(fieldW));
        if (!raw) {
            // An empty entry keeps the values in step with the variable list, so equal indexes
            // belong together.
            result.values.emplace_back(std::nullopt);
        } else {
            // The sign is settled before scaling: FF9C in format 1 at width 4 is 65436 - 65536 =
            // -100, and exponent -2 makes it -1.0. Scaling the raw number first would give 654.36.
            double value = convertByFormat(*raw, format->second.first, fieldW);
            const auto exponent = exponents.find(variable);
            if (exponent != exponents.end())
                value = applyExponent(value, exponent->second);
            result.values.emplace_back(value);
        }
        rest = rest.mid(fieldW);
    }
}
