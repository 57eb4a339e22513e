#pragma once

// The simulated thermostat's logic, without any transport: request frames in, answer bytes out.
// Time is passed in (milliseconds on a monotonic clock) so tests can drive it.

#include "DeviceLimits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace devicesim {

// What goes wrong with an answer. Silence, lateness and dropping are carried out by the transport.
// Late: each answer comes lateMs after its request, however many are on their way. Busy: the device works
// lateMs on a request and takes none meanwhile (those that come are never answered), as a slow unit does.
// InOrder: the device serves one request at a time, in the order they came, as a serial unit does: a request
// starts when it comes or when the answer before it has gone, whichever is later, and is answered lateMs on.
enum class FaultKind { None, Silent, Late, Garbage, BadChecksum, ErrorAnswer, Drop, Busy, InOrder };

struct FaultPlan {
    FaultKind kind = FaultKind::None;
    QString letters;        // request letters it applies to; empty: every request
    int lateMs = 1500;      // delay of a late answer, a busy or in-order device's time per request
                            // (the link gives up after 1000 ms)
    bool listing = true;    // false: the device does not answer 'Z' (no variable listing)
    int fromRequest = 1;    // the fault starts with this request of the device (counted from 1)
    int requests = 0;       // requests the device has taken so far
    int missRequest = 0;    // this request (counted like requests) is lost: no answer, no effect; 0: none

    bool appliesTo(QChar letter) const
    {
        return requests >= fromRequest && (letters.isEmpty() || letters.contains(letter));
    }
};

std::optional<FaultKind> faultKindFromName(const QString& name);
QString faultKindName(FaultKind kind);

// What the transport is to do with one request.
struct Reply {
    QByteArray bytes;    // empty: say nothing
    int delayMs = 0;
    bool drop = false;   // close the connection instead of answering
};

struct SimVariable {
    int number = 0;
    int exponent = 0;
    QString unit;
    QString name;
    QString colour;       // empty: no optional block in the listing
    QString description;
    QString formatCode;
    bool normalListing = true;  // also listed by the normal listing, not only by the service one
};

class SimulatedDevice {
public:
    explicit SimulatedDevice(int address = 1, qint64 nowMs = 0);

    int address() const { return busAddress; }

    // One request frame (CR optional). Requests that are not well-formed frames get no answer.
    Reply handleRequest(const QByteArray& request, qint64 nowMs);

    // Moves the temperatures toward their targets up to nowMs.
    void advance(qint64 nowMs);

    FaultPlan faults;

    // Device state, readable by the control channel and tests.
    QChar mode() const { return controlMode; }  // 'O' off, 'C' circulation, 'I' internal, 'E' process
    double setpoint() const { return setpointC; }
    double internalTemperature() const { return internalC; }
    double processTemperature() const { return processC; }
    int pumpSpeed() const { return int(std::lround(pumpSpeedRpm)); }
    int deviceState() const;  // variable 945: 0 off, 2 circulation, 4 temperature control
    bool setMode(QChar letter);
    bool setSetpoint(double value);
    // Another unit on the same link: the serial number its 'F' answer gives (0 to 2^31 - 1).
    bool setSerialNumber(qint64 value);
    // The name its 'V' answer gives, sent in UTF-8 like every answer: printable, 1 to 40 characters.
    bool setName(const QString& value);
    QString name() const { return deviceName; }
    // Length digits and checksums count the bytes sent, not the characters (they differ only where
    // an answer holds a character outside ASCII: a unit, a description, the name).
    void setCountsBytes(bool bytes) { countsBytes = bytes; }
    QString stateLine() const;
    // Requests that came while an answer to an earlier one was still to go out: a program that waits for
    // each answer before it asks again makes none.
    int overlaps() const { return overlapCount; }

    static const std::vector<SimVariable>& variables();

private:
    std::optional<QString> answerData(QChar letter, const QString& data);
    std::optional<QString> listingAnswer(const QString& data) const;
    QString controlStateData() const;
    std::optional<int> rawValue(int variable) const;
    QString fieldOf(int variable) const;

    int busAddress;
    QString serialDigits;
    QString deviceName = QStringLiteral("CaldiSim CX 400 V1.0");
    bool countsBytes = false;
    qint64 lastAdvanceMs;
    QChar controlMode = QLatin1Char('O');
    double setpointC = 25.0;
    double internalC = 20.0;
    double processC = 20.0;
    double pumpSpeedRpm = 0.0;
    double heatingPercent = 0.0;
    double coolingPercent = 0.0;
    int analogueOut = 0;
    bool contact = false;
    qint64 busyUntilMs = 0;  // a busy device works on a request until then
    qint64 servedUntilMs;    // the latest answer given goes out then
    int overlapCount = 0;
    std::map<int, int> written;  // values written with 'Q'
    std::vector<int> recordedList;
};

// Frames the input of one link: requests end with CR; an endless line is dropped.
class RequestFramer {
public:
    std::vector<QByteArray> feed(const QByteArray& bytes);
    static constexpr int maxRequestLength = maxAnswerLength;  // a request is a frame too

private:
    QByteArray pending;
    bool discarding = false;
};

// The devices behind one link: one point-to-point device that answers every address, or RS485
// devices that answer only the frames carrying their own bus address.
class DeviceBus {
public:
    explicit DeviceBus(const std::vector<int>& rs485Addresses = {}, qint64 nowMs = 0);

    Reply handleRequest(const QByteArray& request, qint64 nowMs);
    void advance(qint64 nowMs);

    // Devices selected by address; 0 selects every device.
    std::vector<SimulatedDevice*> select(int address);
    bool isBus() const { return bus; }

    // A control command (one line from stdin); returns the reply line.
    QString control(const QString& line, qint64 nowMs);

private:
    bool bus;
    std::map<int, SimulatedDevice> devices;
};

} // namespace devicesim
