// Request frames: "[M", two address digits, letter, two length digits, data, checksum, CR.

#include "Classcommandinterpreter.h"

#include <cmath>

namespace {

constexpr int maxFramedAddress = 99;
// 59 entries give a length of 7 + 4 * 59 = 243 (F3), within the 255 that two hex digits can
// express.
constexpr int maxListEntries = 59;
// The device reads a setpoint field above 50424 as negative, so only hundredths from
// -15111 to 50424 arrive as sent.
constexpr long long minSetpointHundredths = -15111;
// The two ends meet without overlap: -15111 is sent as 65536 - 15111 = 50425, the first pattern
// the device takes as negative.
constexpr long long maxSetpointHundredths = 50424;

bool addressFits(int address)
{
    return address >= 0 && address <= maxFramedAddress;
}

bool fitsFourDigits(int value)
{
    return value >= 0 && value <= 0xFFFF;
}

// Pads but never cuts: 10 at width 4 gives "000A", while a value too large would lengthen the
// field and shift all that follows. Callers check the range first.
QString hexDigits(unsigned value, int width)
{
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

// "[M" + address + body + checksum + CR; body holds letter, length digits and data.
QString frame(int address, const QString& body)
{
    // The checksum covers everything from "[" to the last data character, but neither itself nor
    // the CR. Address 5 with "V07" sums to 458, modulo 256 is 202, so the frame is "[M05V07CA" and
    // CR.
    QString text = QStringLiteral("[M") + CommandInterpreter::formatAddress(address) + body;
    return text + CommandInterpreter::calcChecksum(text) + QLatin1Char('\r');
}

// The body brings its own length digits, which count the seven characters "[M", address, letter
// and length plus the data. "L0F" therefore needs exactly eight characters after it: 7 + 8 = 15.
QString fixedRequest(int address, const char* body)
{
    if (!addressFits(address))
        return {};
    return frame(address, QString::fromLatin1(body));
}

} // namespace

// Pads 5 to "05" but does not shorten 100, so the range check is left to the builders.
QString CommandInterpreter::formatAddress(int address)
{
    return QString::number(address).rightJustified(2, QLatin1Char('0'));
}

QString CommandInterpreter::calcChecksum(const QString& text)
{
    unsigned sum = 0;
    for (QChar c : text)
        sum = (sum + c.unicode()) & 0xFF;
    return hexDigits(sum, 2);
}

QString CommandInterpreter::buildCommandV(int address) { return fixedRequest(address, "V07"); }
QString CommandInterpreter::buildCommandF(int address) { return fixedRequest(address, "F07"); }
QString CommandInterpreter::buildCommandL(int address) { return fixedRequest(address, "L0F********"); }
QString CommandInterpreter::buildCommandP(int address) { return fixedRequest(address, "P10*********"); }
QString CommandInterpreter::buildCommandY(int address) { return fixedRequest(address, "Y07"); }

QString CommandInterpreter::buildCommandS(int address, int block)
{
    if (!addressFits(address) || block < 1 || block > 3)
        return {};
    return frame(address, QStringLiteral("S08") + QString::number(block));
}

QString CommandInterpreter::buildCommandC(int address, std::optional<int> value, std::optional<int> switchState)
{
    if (!addressFits(address) || (value && !fitsFourDigits(*value)))
        return {};
    // Length 14 hex is 20: seven fixed characters, twelve for the value part and one for the
    // switch. Both forms of the value part must stay twelve long.
    QString body = QStringLiteral("C14");
    body += value ? hexDigits(unsigned(*value), 4) + QStringLiteral("********") : QStringLiteral("************");
    body += switchState ? (*switchState != 0 ? QLatin1Char('1') : QLatin1Char('0')) : QLatin1Char('*');
    return frame(address, body);
}

QString CommandInterpreter::buildCommandG(int address, std::optional<QString> mode, std::optional<double> setpoint)
{
    if (!addressFits(address))
        return {};
    // Length 0D is 13: seven fixed characters, the mode, one asterisk and four setpoint
    // characters. Absent arguments become asterisks so that the length holds.
    QString body = QStringLiteral("G0D");
    if (mode) {
        // One printable ASCII letter, or the length field would lie.
        if (mode->size() != 1 || mode->at(0).unicode() < 0x21 || mode->at(0).unicode() > 0x7E)
            return {};
        body += *mode;
    } else {
        body += QLatin1Char('*');
    }
    body += QLatin1Char('*');
    if (setpoint) {
        // Must come before the range check: NaN compares false with both limits and would reach
        // the integer conversion.
        if (!std::isfinite(*setpoint))
            return {};
        // Nearest hundredth: 0.29 * 100 is 28.999... in binary and must still give 29.
        const double scaled = std::round(*setpoint * 100.0);
        if (scaled < double(minSetpointHundredths) || scaled > double(maxSetpointHundredths))
            return {};
        // Negative values go out as 16-bit two's complement: -5.00 becomes -500 and then FE0C.
        body += hexDigits(unsigned(qint32(scaled)) & 0xFFFFu, 4);
    } else {
        body += QStringLiteral("****");
    }
    return frame(address, body);
}

QString CommandInterpreter::buildCommandZ(int address, bool service, std::optional<int> variable)
{
    if (!addressFits(address) || (variable && !fitsFourDigits(*variable)))
        return {};
    QString body = QStringLiteral("Z");
    // 08 counts the seven fixed characters and the listing letter; four variable digits make it
    // 12, hence 0C.
    body += variable ? QStringLiteral("0C") : QStringLiteral("08");
    body += service ? QLatin1Char('S') : QLatin1Char('U');
    if (variable)
        body += hexDigits(unsigned(*variable), 4);
    return frame(address, body);
}

QString CommandInterpreter::buildCommandQ(int address, int variable, const std::vector<int>& values)
{
    // 11 + 4 per value must fit the two length digits: at most 61 values.
    if (!addressFits(address) || !fitsFourDigits(variable) || values.size() > 61)
        return {};
    // The 11 is seven fixed characters plus the four digits of the variable. Two values give 19,
    // written "13"; an empty list is allowed and gives "0B".
    QString body = QStringLiteral("Q") + hexDigits(unsigned(11 + 4 * values.size()), 2) + hexDigits(unsigned(variable), 4);
    for (int value : values) {
        if (!fitsFourDigits(value))
            return {};
        body += hexDigits(unsigned(value), 4);
    }
    return frame(address, body);
}

QString CommandInterpreter::buildCommandT(int address, std::vector<int> variables)
{
    return buildListCommand(address, QLatin1Char('T'), std::move(variables));
}

QString CommandInterpreter::buildCommandX(int address, std::vector<int> variables)
{
    return buildListCommand(address, QLatin1Char('X'), std::move(variables));
}

QString CommandInterpreter::buildListCommand(int address, QChar letter, std::vector<int> variables)
{
    // Checked before the lock, so a wrong letter leaves both kept lists as they were.
    if (letter != QLatin1Char('T') && letter != QLatin1Char('X'))
        return {};
    // Held to the end, because the references below lead to guarded members and the formats are
    // read too. A decoder on another thread thus sees list and width as a pair. The mutex is not
    // recursive, so nothing called from here may lock it.
    std::lock_guard lock(mutex);
    // The kept list is replaced before any check: a refused request still leaves its list,
    // with width 0, so a later answer is refused as not fitting.
    const bool recorded = letter == QLatin1Char('X');
    // The list of a 'T' request is used to decode 'T' answers, that of an 'X' request to decode
    // 'Y' answers.
    std::vector<int>& kept = recorded ? recordedVars : readVars;
    int& width = recorded ? recordedW : readW;
    kept = std::move(variables);
    width = 0;

    if (kept.empty() || !addressFits(address) || kept.size() > std::size_t(maxListEntries))
        return {};
    for (int variable : kept) {
        if (!fitsFourDigits(variable))
            return {};
    }

    QString body = QString(letter) + hexDigits(unsigned(7 + 4 * kept.size()), 2);
    int sum = 0;
    for (int variable : kept) {
        sum += fieldWidth(formats, variable);
        body += hexDigits(unsigned(variable), 4);
    }
    // Set only once the whole request is accepted. Two variables, one of width 8 and one without a
    // format (width 4), give 12 expected characters.
    width = sum;
    return frame(address, body);
}

void CommandInterpreter::setExponents(const ExponentMap& map)
{
    std::lock_guard lock(mutex);
    exponents = map;
}

// Replaces the whole map. The widths of requests already built are not recomputed, so set the
// formats before building a list request whose answer is to be decoded with them.
void CommandInterpreter::setFormats(const FormatMap& map)
{
    std::lock_guard lock(mutex);
    formats = map;
}

// Returns a copy made under the lock. List and width fetched by two calls may belong to different
// requests.
std::vector<int> CommandInterpreter::readVariables() const
{
    std::lock_guard lock(mutex);
    return readVars;
}

std::vector<int> CommandInterpreter::recordedVariables() const
{
    std::lock_guard lock(mutex);
    return recordedVars;
}

int CommandInterpreter::readWidth() const
{
    std::lock_guard lock(mutex);
    return readW;
}

int CommandInterpreter::recordedWidth() const
{
    std::lock_guard lock(mutex);
    return recordedW;
}
