/*
 * Plays the thermostat's side of the protocol: a request frame and a time go in, a Reply with
 * bytes, delay and drop flag comes out. handleRequest first moves the thermal model to the given
 * time, then checks and counts the frame and applies the fault plan; answerData works out the
 * data, changing device state where the request writes, and answerFrame wraps it. Times come from
 * the caller, so one device must be given one clock throughout. What 'Q' writes is shared state:
 * rawValue reads it back and advance takes the pump's target from it. RequestFramer stands apart
 * and cuts a link's byte stream into the CR-ended requests handleRequest takes.
 */
#include "SimulatedDevice.h"

#include "Classcommandinterpreter.h"
#include "DeviceVariables.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace devicesim {

namespace {

constexpr double ambientC = 20.0;
// Both limits go out in the 'L' answer as signed hundredths in four digits: -40.00 is -4000, sent
// as F060, and 200.00 is 20000, sent as 4E20. setSetpoint refuses what lies outside them.
constexpr double lowerLimitC = -40.0;
constexpr double upperLimitC = 200.0;
constexpr int pumpModes = 5;        // speed and flow control
// Used while a pump runs and no 'Q' has written devicevar::pumpSpeedSetpoint.
constexpr int defaultPumpRpm = 3000;
// At four digits an entry, 59 entries make 236 characters and a frame length of 243 (F3). The
// length has two hex digits, so the limit must stay at or below 62 entries (248 + 7 = 255).
constexpr int maxListEntries = 59;
// An in-order device's input holds at most this much waiting work; what comes beyond it is lost, so the
// answers a flood leaves on their way stay bounded.
constexpr qint64 maxQueuedMs = 600'000;

// The quotes are part of the data. Returning this gives a well-formed error frame, while
// answerData's nullopt means no answer.
const QString errorData = QStringLiteral("\"EY\"");

// Negative values come out in two's complement: -5 at width 4 is FFFB. Digits beyond the width are
// cut off without notice. The width must stay below 16, or the shift would reach all 64 bits.
QString hex(qint64 value, int width)
{
    const quint64 mask = (quint64(1) << (4 * width)) - 1;
    return QString::number(quint64(value) & mask, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

// The device's own field reading, strict like ours.
std::optional<int> hexField(const QString& text)
{
    const auto value = readHex(text);
    // Fewer than four digits pass here, so callers that need a full field check the length of
    // their data themselves. The sign is theirs too: the 'Q' branch casts to qint16.
    if (!value || text.size() > 4)
        return std::nullopt;
    return int(*value);
}

// The answer as it leaves the device, in UTF-8. Its length digits and checksum count the characters,
// or (countBytes) the bytes sent, as a unit's firmware counts them; both agree on ASCII answers.
QByteArray answerFrame(const QString& address, QChar letter, const QString& data, int checksumOffset = 0,
                       bool countBytes = false)
{
    const QByteArray dataBytes = data.toUtf8();
    // The 7 stands for "[S", two address digits, the letter and the two length digits; checksum
    // and CR are not counted. A unit of "°C" adds 2 when characters count and 3 when bytes do.
    const qsizetype length = 7 + (countBytes ? dataBytes.size() : data.size());
    const QByteArray text = (QStringLiteral("[S") + address + letter + hex(length, 2)).toUtf8() + dataBytes;
    int sum = 0;
    if (countBytes) {
        for (char byte : text)
            sum += static_cast<unsigned char>(byte);
    } else {
        sum = int(readHex(CommandInterpreter::calcChecksum(QString::fromUtf8(text))).value_or(0));
    }
    // The mask keeps the checksum at two digits. With an offset of 1 it differs from the right one
    // for each sum, FF included, which wraps to 00.
    const int checksum = (sum + checksumOffset) & 0xFF;
    return text + hex(checksum, 2).toLatin1() + '\r';
}

// First-order lag: after tau seconds about 63 % of the way is done, so from 20 toward 60 with tau
// 40 the value is about 45.3 after 40 s. The exponential form does not overshoot however long the
// step, and with a fixed target two short steps end where one long step does.
double approach(double value, double target, double seconds, double tau)
{
    return value + (target - value) * (1.0 - std::exp(-seconds / tau));
}

QString degreesC()
{
    return QString(QChar(0x00B0)) + QLatin1Char('C');
}

// The variables the device lists: the normal listing and, in the service listing, also the
// ones the program reads by number.
const std::vector<SimVariable> simVariables = {
    {devicevar::setpoint, -2, degreesC(), QStringLiteral("SP"), QStringLiteral("800000"),
     QStringLiteral("Setpoint temperature controller / Sollwert Regeltemperatur"), QStringLiteral("T2"), true},
    {devicevar::internalTemperature, -2, degreesC(), QStringLiteral("TI"), QStringLiteral("008000"),
     QStringLiteral("Internal temperature / Interntemperatur"), QStringLiteral("T2"), true},
    {2, -2, degreesC(), QStringLiteral("TR"), {}, {}, {}, true},
    {devicevar::processTemperature, -2, degreesC(), QStringLiteral("TE"), QStringLiteral("0000FF"),
     QStringLiteral("Process temperature / Prozesstemperatur"), QStringLiteral("T2"), true},
    {445, -1, QStringLiteral("%"), QStringLiteral("PH"), QStringLiteral("0000FF"),
     QStringLiteral("Heating power / Heizleistung"), QStringLiteral("S2"), true},
    {448, -1, QStringLiteral("%"), QStringLiteral("PC Comp"), QStringLiteral("FF0000"),
     QString::fromUtf8("Cooling power compressor / K\u00e4lteleistung Kompressor"), QStringLiteral("S2"), true},
    {411, 0, QStringLiteral("1/min"), QStringLiteral("nPmp"), {}, {}, {}, true},
    {201, 0, QStringLiteral("mbar"), QStringLiteral("pPmp"), QStringLiteral("008080"),
     QStringLiteral("Pump pressure (abs.) / Druck Pumpe (abs.)"), QStringLiteral("S2"), true},
    {devicevar::deviceState, 0, QStringLiteral("-"), QStringLiteral("State"), QStringLiteral("000000"),
     QString::fromUtf8("Device state / Ger\u00e4tezustand"), QStringLiteral("S2"), false},
    {devicevar::pumpControlPresent, 0, QStringLiteral("-"), QStringLiteral("PmpCtrl"), QStringLiteral("000000"),
     QStringLiteral("Pump control present / Pumpenregelung vorhanden"), QStringLiteral("S2"), false},
    {devicevar::pumpControlModes, 0, QStringLiteral("BF"), QStringLiteral("PmpModes"), QStringLiteral("000000"),
     QStringLiteral("Pump control modes / Pumpenregelarten"), QStringLiteral("S2"), false},
    {20, -2, degreesC(), QStringLiteral("TAmb"), QStringLiteral("000000"),
     QStringLiteral("Ambient temperature / Umgebungstemperatur"), QStringLiteral("T2"), false},
    {311, -2, QStringLiteral("A"), QStringLiteral("I"), QStringLiteral("000000"),
     QStringLiteral("Current / Strom"), QStringLiteral("S2"), false},
};

} // namespace

// Compares the lower-cased name with faultKindName of each kind in the list, so "Late" finds Late.
// A new kind must be added to this list as well as to faultKindName, or it cannot be chosen by
// name.
std::optional<FaultKind> faultKindFromName(const QString& name)
{
    for (FaultKind kind : {FaultKind::None, FaultKind::Silent, FaultKind::Late, FaultKind::Garbage,
                           FaultKind::BadChecksum, FaultKind::ErrorAnswer, FaultKind::Drop, FaultKind::Busy,
                           FaultKind::InOrder}) {
        if (faultKindName(kind) == name.toLower())
            return kind;
    }
    return std::nullopt;
}

// The names must be lower case, as faultKindFromName lowers its input before comparing.
QString faultKindName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::None: return QStringLiteral("none");
    case FaultKind::Silent: return QStringLiteral("silent");
    case FaultKind::Late: return QStringLiteral("late");
    case FaultKind::Garbage: return QStringLiteral("garbage");
    case FaultKind::BadChecksum: return QStringLiteral("badchecksum");
    case FaultKind::ErrorAnswer: return QStringLiteral("error");
    case FaultKind::Drop: return QStringLiteral("drop");
    case FaultKind::Busy: return QStringLiteral("busy");
    case FaultKind::InOrder: return QStringLiteral("inorder");
    }
    return {};
}

// The order of the list matters: listingAnswer counts positions along it. The eight variables of
// the normal listing come first, so their positions are the same in both listings.
const std::vector<SimVariable>& SimulatedDevice::variables()
{
    return simVariables;
}

// Address 1 gets serial number 1234567, sent as 0012D687, and other addresses get their own. Both
// times start at nowMs, so the first advance does not make up for time before the device existed
// and the first request is not taken for an overlap.
SimulatedDevice::SimulatedDevice(int address, qint64 nowMs)
    : busAddress(address), serialDigits(hex(1234566 + address, 8)), lastAdvanceMs(nowMs), servedUntilMs(nowMs)
{
    setMode(QLatin1Char('I'));
}

bool SimulatedDevice::setMode(QChar letter)
{
    if (!QStringLiteral("OCIE").contains(letter))
        return false;
    controlMode = letter;
    return true;
}

bool SimulatedDevice::setSetpoint(double value)
{
    // The finite check is needed for NaN, which would pass both comparisons. The limits themselves
    // are allowed.
    if (!std::isfinite(value) || value < lowerLimitC || value > upperLimitC)
        return false;
    // Kept in whole hundredths, the resolution of the frames: 21.237 becomes 21.24.
    setpointC = std::round(value * 100.0) / 100.0;
    return true;
}

int SimulatedDevice::deviceState() const
{
    switch (controlMode.unicode()) {
    case u'C': return 2;
    case u'I':
    case u'E': return devicevar::stateTemperatureControlOn;
    default: return 0;
    }
}

bool SimulatedDevice::setSerialNumber(qint64 value)
{
    if (value < 0 || value > 0x7FFFFFFF)
        return false;
    serialDigits = hex(int(value), 8);
    return true;
}

// The 40 are UTF-16 units, each at most three bytes in UTF-8. Even with bytes counted the frame
// length is at most 120 + 7 = 127 and fits its two digits. A refused name leaves the old one in
// place.
bool SimulatedDevice::setName(const QString& value)
{
    // A name must stay one frame: no CR, no control characters, and short enough for any answer.
    if (value.isEmpty() || value.size() > 40)
        return false;
    for (QChar c : value)
        if (!c.isPrint())
            return false;
    deviceName = value;
    return true;
}

// Shows the state as of the last advance; it does not move time itself, so a caller that wants
// current temperatures advances first.
QString SimulatedDevice::stateLine() const
{
    return QStringLiteral("state address=%1 mode=%2 setpoint=%3 internal=%4 process=%5 pump=%6 fault=%7 overlaps=%8")
        .arg(busAddress)
        .arg(controlMode)
        .arg(setpointC, 0, 'f', 2)
        .arg(internalC, 0, 'f', 2)
        .arg(processC, 0, 'f', 2)
        .arg(pumpSpeed())
        .arg(faultKindName(faults.kind))
        .arg(overlapCount);
}

void SimulatedDevice::advance(qint64 nowMs)
{
    // A time earlier than the last one counts as no time, and a gap of more than an hour counts as
    // one hour.
    const double seconds = std::clamp(double(nowMs - lastAdvanceMs) / 1000.0, 0.0, 3600.0);
    lastAdvanceMs = std::max(lastAdvanceMs, nowMs);
    // The heating and cooling figures stay as they were too: a new mode or setpoint shows in them
    // only once time has passed.
    if (seconds <= 0.0)
        return;
    const bool controlling = controlMode == QLatin1Char('I') || controlMode == QLatin1Char('E');
    const bool circulating = controlling || controlMode == QLatin1Char('C');
    if (controlling) {
        // Internal control drives the jacket to the setpoint; process control overdrives it.
        double target = setpointC;
        // Half the process error is added, at most 20 degrees either way. With setpoint 50 and
        // process at 30 the jacket aims for 60; from an error of 40 on the limit holds.
        if (controlMode == QLatin1Char('E'))
            target += std::clamp((setpointC - processC) * 0.5, -20.0, 20.0);
        // The jacket moves first and the process then follows its new value, not the setpoint
        // directly.
        internalC = approach(internalC, target, seconds, 40.0);
        processC = approach(processC, internalC, seconds, 80.0);
        // 20 % per degree, full power from 5 degrees on. With target 50 and jacket at 48 the
        // demand is 40 % heating; a negative demand becomes cooling, so one of the two is zero.
        const double demand = std::clamp((target - internalC) * 20.0, -100.0, 100.0);
        heatingPercent = std::max(demand, 0.0);
        coolingPercent = std::max(-demand, 0.0);
    } else {
        internalC = approach(internalC, ambientC, seconds, 300.0);
        processC = approach(processC, internalC, seconds, 300.0);
        heatingPercent = coolingPercent = 0.0;
    }
    const auto speedSetpoint = written.find(devicevar::pumpSpeedSetpoint);
    // A written speed of 0 counts as written and stops the pump; the default applies only when
    // there is no entry.
    const double targetRpm = circulating ? (speedSetpoint != written.end() ? speedSetpoint->second : defaultPumpRpm) : 0.0;
    pumpSpeedRpm = approach(pumpSpeedRpm, targetRpm, seconds, 2.0);
}

// Gives a variable as the integer its field carries, scaled by the exponent in its listing: a
// setpoint of 25.00 with exponent -2 is 2500. nullopt marks a number the device does not know,
// which 'T' turns into an error answer.
std::optional<int> SimulatedDevice::rawValue(int variable) const
{
    switch (variable) {
    case devicevar::setpoint: return int(std::lround(setpointC * 100.0));
    case devicevar::internalTemperature: return int(std::lround(internalC * 100.0));
    case 2: return int(std::lround((internalC - 0.4) * 100.0));
    case devicevar::processTemperature: return int(std::lround(processC * 100.0));
    case 445: return int(std::lround(heatingPercent * 10.0));
    case 448: return int(std::lround(coolingPercent * 10.0));
    case 411: return pumpSpeed();
    // At 3000 rpm this gives 1600.
    case 201: return 1000 + pumpSpeed() / 5;
    case devicevar::deviceState: return deviceState();
    case devicevar::pumpControlPresent: return 1;
    case devicevar::pumpControlModes: return pumpModes;
    case 20: return 2250;
    case 311: return 350 + int(std::lround(heatingPercent * 10.0));
    case devicevar::pumpControlMode:
    case devicevar::pumpSpeedSetpoint:
    case devicevar::pumpPressureSetpoint:
    case devicevar::pumpFlowSetpoint: {
        // These settings exist only as what 'Q' stored, and read 0 until then.
        const auto value = written.find(variable);
        return value != written.end() ? value->second : 0;
    }
    default: return std::nullopt;
    }
}

// An unknown variable gives 0000 here, so a caller that must tell it from a real zero asks
// rawValue first, as 'T' does. -5.00 degrees is -500 and goes out as FE0C.
QString SimulatedDevice::fieldOf(int variable) const
{
    return hex(rawValue(variable).value_or(0), 4);
}

QString SimulatedDevice::controlStateData() const
{
    // The channel reads the three fields as setpoint, internal and process temperature.
    return QString(controlMode) + QLatin1Char('1') + fieldOf(devicevar::setpoint) + fieldOf(devicevar::internalTemperature) + fieldOf(devicevar::processTemperature);
}

// The letter alone asks for the count: "U" gives U0008 and "S" gives S000D. The letter with four
// digits asks for the entry at that position. Other data gets nullopt and so no answer.
std::optional<QString> SimulatedDevice::listingAnswer(const QString& data) const
{
    if (!faults.listing || data.isEmpty())
        return std::nullopt;
    const QChar listing = data.at(0);
    if (listing != QLatin1Char('U') && listing != QLatin1Char('S'))
        return std::nullopt;
    // Positions count within the chosen listing, so the filter must run before the position is
    // looked up.
    std::vector<const SimVariable*> listed;
    for (const SimVariable& variable : variables()) {
        if (listing == QLatin1Char('S') || variable.normalListing)
            listed.push_back(&variable);
    }
    if (data.size() == 1)
        return QString(listing) + hex(qint64(listed.size()), 4);
    const auto position = hexField(data.mid(1));
    // hexField also takes shorter fields, hence the check for exactly one letter and four digits.
    if (data.size() != 5 || !position)
        return std::nullopt;
    QString answer = QString(listing) + hex(*position, 4);
    // Positions start at 1. Zero or one past the end still gets an answer, such as U0009EP, which
    // tells a reader where the listing stops.
    if (*position < 1 || std::size_t(*position) > listed.size())
        return answer + QStringLiteral("EP");
    const SimVariable& variable = *listed[std::size_t(*position - 1)];
    // "U0003" gives U0003, then 0002 for the number, FE for exponent -2, and "°C""TR". That entry
    // has no colour, so its answer ends there.
    answer += hex(variable.number, 4) + hex(variable.exponent, 2) + QLatin1Char('"') + variable.unit
        + QStringLiteral("\"\"") + variable.name + QLatin1Char('"');
    if (!variable.colour.isEmpty()) {
        answer += QLatin1Char('"') + variable.colour + QStringLiteral("\"\"") + variable.description
            + QStringLiteral("\"\"") + variable.formatCode + QLatin1Char('"');
    }
    return answer;
}

// Returns the data of the answer, errorData for an error answer, or nullopt for silence. 'C', 'G',
// 'X' and 'Q' also change the device, so calling this is what makes a request take effect;
// handleRequest leaves it out for requests that are lost or refused.
std::optional<QString> SimulatedDevice::answerData(QChar letter, const QString& data)
{
    switch (letter.unicode()) {
    case u'V':
        return deviceName;
    case u'F':
        return serialDigits;
    case u'L':
        return hex(std::lround(lowerLimitC * 100.0), 4) + hex(std::lround(upperLimitC * 100.0), 4);
    case u'S':
        if (data == QLatin1String("1"))
            return QStringLiteral("1") + hex(std::lround((internalC - 30.0) * 100.0), 4) + hex(3500, 4) + hex(500, 4);
        if (data == QLatin1String("2")) {
            // Valve, HT, heating, F + 100, current in hundredths, spare, analogue input in tenths.
            return QStringLiteral("2") + hex(40, 2) + hex(12, 2) + hex(std::lround(heatingPercent), 2) + hex(150, 2)
                + hex(350 + std::lround(heatingPercent * 10.0), 4) + QStringLiteral("0000") + hex(42, 4);
        }
        if (data == QLatin1String("3"))
            return QStringLiteral("3") + hex(2250, 4) + hex(std::lround(processC * 100.0), 4) + hex(1800, 4);
        return std::nullopt;
    case u'C': {
        if (data.size() != 13)
            return std::nullopt;
        // The first four characters set the analogue output and the last one the contact. A part
        // that does not parse leaves the stored value alone, and the answer reports what is in
        // force.
        if (const auto value = hexField(data.left(4)))
            analogueOut = *value;
        if (data.at(12) == QLatin1Char('0') || data.at(12) == QLatin1Char('1'))
            contact = data.at(12) == QLatin1Char('1');
        return QStringLiteral("0000") + hex(analogueOut, 4) + QStringLiteral("00000000")
            + (contact ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char('0');
    }
    case u'P':
        // The dereference relies on rawValue having a case for 201.
        return QStringLiteral("0") + hex(pumpSpeed(), 4) + hex(*rawValue(201), 4);
    case u'G': {
        if (data.size() != 6)
            return std::nullopt;
        if (data.at(0) != QLatin1Char('*'))
            setMode(data.at(0));
        // A mode or setpoint that is refused is ignored without an error. The answer carries the
        // values in force, so the client can see there what was taken.
        if (const auto field = parseHexField(data, 3, 4))
            setSetpoint(*field / 100.0);
        return controlStateData();
    }
    case u'T':
    case u'X': {
        if (data.isEmpty() || data.size() % 4 != 0 || data.size() / 4 > maxListEntries)
            return errorData;
        // The whole list is parsed before anything is done with it, so one bad entry leaves the
        // list recorded earlier untouched.
        std::vector<int> list;
        for (int at = 0; at < data.size(); at += 4) {
            const auto variable = hexField(data.mid(at, 4));
            if (!variable)
                return errorData;
            list.push_back(*variable);
        }
        if (letter == QLatin1Char('X')) {
            // Replaces the list that later 'Y' requests answer from. The numbers are only echoed,
            // not checked against the known variables.
            recordedList = list;
            return data;
        }
        QString answer;
        for (int variable : list) {
            // One unknown variable turns the whole answer into an error, as a 0000 in its place
            // could not be told from a value.
            if (!rawValue(variable))
                return errorData;
            answer += fieldOf(variable);
        }
        return answer;
    }
    case u'Y': {
        if (recordedList.empty())
            return errorData;
        QString answer;
        // Values are read at the time of the 'Y', not of the 'X'. Unknown numbers in the list give
        // 0000.
        for (int variable : recordedList)
            answer += fieldOf(variable);
        return answer;
    }
    case u'Z':
        return listingAnswer(data);
    case u'Q': {
        if (data.size() < 4 || data.size() % 4 != 0)
            return std::nullopt;
        const auto variable = hexField(data.left(4));
        // Data of four characters names a variable without a value: nothing is written and the
        // data is echoed.
        const auto value = data.size() >= 8 ? hexField(data.mid(4, 4)) : std::nullopt;
        if (!variable)
            return std::nullopt;
        if (value) {
            // The setpoint lives in setpointC, not in the written map, and is signed: FC18 is
            // -1000, so -10.00 degrees. The limits of setSetpoint apply, but the echo does not
            // show whether it took the value.
            if (*variable == devicevar::setpoint)
                setSetpoint(double(qint16(*value)) / 100.0);
            else
                written[*variable] = *value;
        }
        return data;
    }
    default:
        return std::nullopt;
    }
}

Reply SimulatedDevice::handleRequest(const QByteArray& request, qint64 nowMs)
{
    // Runs before the frame is checked, so that answers and writes below work on the state at
    // nowMs.
    advance(nowMs);
    // Latin-1 gives one character per byte, so the length check below counts bytes.
    QString text = QString::fromLatin1(request);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    const QRegularExpression requestPattern(
        QStringLiteral("^\\[M(\\d{2})([A-Z])([0-9A-F]{2})(.*)[0-9A-F]{2}$"));
    const QRegularExpressionMatch match = requestPattern.match(text);
    if (!match.hasMatch() || !CommandInterpreter::checkFrame(text))
        return {};
    const QString address = match.captured(1);
    const QChar letter = match.captured(2).at(0);
    const QString data = match.captured(4);
    // The length covers the same seven leading characters as in an answer, so a request without
    // data must say 07.
    if (readHex(match.capturedView(3)).value_or(0) != quint32(7 + data.size()))
        return {};

    Reply reply;
    // Counts well-formed requests only, and before the fault checks: missRequest and appliesTo
    // both compare with the number of the current request, counted from 1.
    ++faults.requests;
    // Counted before the faults, so a request that then gets lost or stays unanswered is an
    // overlap too. One that comes exactly at servedUntilMs is not.
    if (nowMs < servedUntilMs)
        ++overlapCount;
    if (faults.requests == faults.missRequest) {
        // Lost on the way: the device never saw it, so it takes none of the device's time.
        faults.missRequest = 0;
        return reply;
    }
    // Left out before answerData, so a lost request has no effect on the device. With lateMs at
    // 1500 and a burst arriving in one millisecond, 401 requests are taken: after 400 the backlog
    // is 600000, which is not yet over the limit.
    if (faults.kind == FaultKind::InOrder && servedUntilMs - nowMs > maxQueuedMs)
        return reply;
    const bool faulty = faults.kind != FaultKind::None && faults.appliesTo(letter);
    if (faulty) {
        // The cases that return here do so before answerData, so a mode or setpoint in such a
        // request is not applied, and servedUntilMs does not move. Late, BadChecksum and InOrder
        // go on, take effect and are dealt with below.
        switch (faults.kind) {
        case FaultKind::Silent:
            return reply;
        case FaultKind::Drop:
            reply.drop = true;
            return reply;
        case FaultKind::Garbage:
            reply.bytes = QByteArray("[S") + address.toLatin1() + "?!#%&~ garbage ~*(\r";
            return reply;
        case FaultKind::ErrorAnswer:
            reply.bytes = answerFrame(address, letter, errorData, 0, countsBytes);
            return reply;
        case FaultKind::Busy:
            // With lateMs at 1500, a request at 1000 keeps the device busy until 2500: one at 2000
            // gets nothing, one at 2500 is taken.
            if (nowMs < busyUntilMs)
                return reply;
            busyUntilMs = nowMs + faults.lateMs;
            reply.delayMs = faults.lateMs;
            break;
        default:
            break;
        }
    }
    const auto data0 = answerData(letter, data);
    // Silence for data the device does not answer. In order, such a request takes no time either,
    // as servedUntilMs stays.
    if (!data0)
        return reply;
    const int checksumOffset = faulty && faults.kind == FaultKind::BadChecksum ? 1 : 0;
    // The device speaks UTF-8 on every link: a unit "°C" leaves it as the bytes C2 B0 43.
    reply.bytes = answerFrame(address, letter, *data0, checksumOffset, countsBytes);
    if (faulty && faults.kind == FaultKind::Late)
        reply.delayMs = faults.lateMs;
    if (faults.kind == FaultKind::InOrder) {
        // Requests the fault leaves out still wait their turn; they only take no time of their own.
        const qint64 start = std::max(nowMs, servedUntilMs);
        // With lateMs at 1500 and requests at 0 and 400, the first is answered at 1500; the second
        // starts then and goes out at 3000, a delay of 2600. The limit on queued work above keeps
        // the waiting part small enough for the int.
        reply.delayMs = int(start + (faulty ? faults.lateMs : 0) - nowMs);
    }
    // The maximum is needed because a prompt answer may follow a late one that is still waiting,
    // when the fault covers only some letters.
    servedUntilMs = std::max(servedUntilMs, nowMs + reply.delayMs);
    return reply;
}

// Returns the requests completed by these bytes, each with its CR. An unfinished line stays in
// pending for the next call, so a frame may arrive in pieces and several may arrive at once; each
// link therefore needs its own framer.
std::vector<QByteArray> RequestFramer::feed(const QByteArray& bytes)
{
    std::vector<QByteArray> requests;
    for (char byte : bytes) {
        if (byte == '\r') {
            // An empty line yields no request, nor does the end of a line that grew too long. The
            // CR ends the discarding either way, so the next line is read normally.
            if (!discarding && !pending.isEmpty())
                requests.push_back(pending + '\r');
            pending.clear();
            discarding = false;
        } else if (byte == '\n') {
            // Skipped wherever it stands, so lines ending in CR LF work and the LF does not become
            // the start of the next request.
            continue;
        } else if (!discarding) {
            pending.append(byte);
            // The limit is without the CR. Once it is passed, the rest of the line is thrown away
            // up to its CR; otherwise its tail would be taken for a request of its own.
            if (pending.size() > maxRequestLength) {
                pending.clear();
                discarding = true;
            }
        }
    }
    return requests;
}

} // namespace devicesim
