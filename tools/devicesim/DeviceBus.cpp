// The devices behind one link and the control commands that steer them.

#include "SimulatedDevice.h"

#include <QStringList>

#include <cmath>

namespace devicesim {

// An empty address list means a plain link with a single device, stored under number 1. Otherwise
// each address gets its own device. try_emplace keeps the first entry, so the addresses 3, 3, 5
// give two devices.
DeviceBus::DeviceBus(const std::vector<int>& rs485Addresses, qint64 nowMs)
    : bus(!rs485Addresses.empty())
{
    if (!bus) {
        devices.try_emplace(1, 1, nowMs);
        return;
    }
    for (int address : rs485Addresses)
        devices.try_emplace(address, address, nowMs);
}

// Brings every device up to nowMs before one of them answers. An empty Reply stands for silence,
// which is what the bus gives for a malformed frame or an address nobody has.
Reply DeviceBus::handleRequest(const QByteArray& request, qint64 nowMs)
{
    advance(nowMs);
    // On a plain link the frame goes to the only device unchecked, whatever address it carries.
    if (!bus)
        return devices.begin()->second.handleRequest(request, nowMs);
    // On the bus only the device whose address the frame carries answers.
    if (request.size() < 4 || !request.startsWith("[M"))
        return {};
    bool ok = false;
    // The two characters after "[M" are the address: "[M05" gives 5. Text that is not a number
    // gives 0 with ok false, so ok is tested along with the lookup.
    const int address = request.mid(2, 2).toInt(&ok);
    const auto device = devices.find(address);
    if (!ok || device == devices.end())
        return {};
    return device->second.handleRequest(request, nowMs);
}

void DeviceBus::advance(qint64 nowMs)
{
    for (auto& [address, device] : devices)
        device.advance(nowMs);
}

// Address 0 selects every device, and without a bus any address selects the single one. The
// pointers lead into the devices map and are meant for use within the current command.
std::vector<SimulatedDevice*> DeviceBus::select(int address)
{
    std::vector<SimulatedDevice*> chosen;
    for (auto& [number, device] : devices) {
        if (address == 0 || number == address || !bus)
            chosen.push_back(&device);
    }
    return chosen;
}

// Runs one line of the form "[@address] command [arguments]" and returns the reply text. "@5 late
// 200" delays the answers of device 5 by 200 ms; without the prefix the command goes to all
// devices.
QString DeviceBus::control(const QString& line, qint64 nowMs)
{
    advance(nowMs);
    QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int address = 0;
    if (!words.isEmpty() && words.first().startsWith(QLatin1Char('@'))) {
        bool ok = false;
        address = words.takeFirst().mid(1).toInt(&ok);
        // A written "@0" is refused, because 0 is used internally for "no address given".
        if (!ok || address <= 0)
            return QStringLiteral("error bad address");
    }
    if (words.isEmpty())
        return QStringLiteral("error empty command");
    const std::vector<SimulatedDevice*> chosen = select(address);
    if (chosen.empty())
        return QStringLiteral("error no device at that address");
    // Only the command word ignores case: "LISTING on" works, "listing ON" does not. A missing
    // argument becomes an empty string, which the checks of the single commands turn down.
    const QString command = words.takeFirst().toLower();
    const QString argument = words.value(0);

    if (command == QLatin1String("fault")) {
        const auto kind = faultKindFromName(argument);
        if (!kind)
            return QStringLiteral("error unknown fault");
        for (SimulatedDevice* device : chosen) {
            device->faults.kind = *kind;
            // Without a second argument the letters become empty, so nothing is left over from an
            // earlier fault command.
            device->faults.letters = words.value(1);
        }
        return QStringLiteral("ok fault %1").arg(faultKindName(*kind));
    }
    if (command == QLatin1String("late")) {
        bool ok = false;
        const int ms = argument.toInt(&ok);
        if (!ok || ms < 0 || ms > 60000)
            return QStringLiteral("error bad delay");
        for (SimulatedDevice* device : chosen)
            device->faults.lateMs = ms;
        return QStringLiteral("ok late %1").arg(ms);
    }
    if (command == QLatin1String("miss")) {
        bool ok = false;
        const int count = argument.toInt(&ok);
        if (!ok || count < 0 || count > 1'000'000)
            return QStringLiteral("error miss takes 0 to 1000000");
        // Stored as an absolute request number, counted for each device by itself. With 12
        // requests so far, "miss 3" gives 15; "miss 0" resets it to 0.
        for (SimulatedDevice* device : chosen)
            device->faults.missRequest = count == 0 ? 0 : device->faults.requests + count;
        return QStringLiteral("ok miss %1").arg(count);
    }
    if (command == QLatin1String("overlaps")) {
        int total = 0;
        for (SimulatedDevice* device : chosen)
            total += device->overlaps();
        return QStringLiteral("ok overlaps %1").arg(total);
    }
    if (command == QLatin1String("listing")) {
        if (argument != QLatin1String("on") && argument != QLatin1String("off"))
            return QStringLiteral("error listing on|off");
        for (SimulatedDevice* device : chosen)
            device->faults.listing = argument == QLatin1String("on");
        return QStringLiteral("ok listing %1").arg(argument);
    }
    if (command == QLatin1String("setpoint")) {
        bool ok = false;
        const double value = argument.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return QStringLiteral("error setpoint is not a number");
        for (SimulatedDevice* device : chosen) {
            if (!device->setSetpoint(value))
                return QStringLiteral("error setpoint out of range");
        }
        return QStringLiteral("ok setpoint %1").arg(argument);
    }
    if (command == QLatin1String("mode")) {
        for (SimulatedDevice* device : chosen) {
            // The length is tested first, since at(0) must not be called on an empty argument.
            if (argument.size() != 1 || !device->setMode(argument.at(0)))
                return QStringLiteral("error mode O|C|I|E");
        }
        return QStringLiteral("ok mode %1").arg(argument);
    }
    if (command == QLatin1String("serial")) {
        bool ok = false;
        const qint64 value = argument.toLongLong(&ok);
        for (SimulatedDevice* device : chosen) {
            // At least one device is chosen at this point, so testing ok inside the loop is enough
            // to refuse an unreadable number.
            if (!ok || !device->setSerialNumber(value))
                return QStringLiteral("error serial takes 0 to 2147483647");
        }
        return QStringLiteral("ok serial %1").arg(value);
    }
    // The one command whose reply can span several lines, one for each chosen device.
    if (command == QLatin1String("state")) {
        QStringList lines;
        for (SimulatedDevice* device : chosen)
            lines << device->stateLine();
        return lines.join(QLatin1Char('\n'));
    }
    return QStringLiteral("error unknown command");
}

} // namespace devicesim
