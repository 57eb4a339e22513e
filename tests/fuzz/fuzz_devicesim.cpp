// Requests and control lines as the simulated device might receive them.

#include "Classcommandinterpreter.h"
#include "SimulatedDevice.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    // Without faults every answer the device gives is a sound frame.
    devicesim::DeviceBus devices({1, 2});
    devicesim::RequestFramer framer;
    qint64 now = 0;
    for (const QByteArray& request : framer.feed(input)) {
        now += 250;
        const devicesim::Reply reply = devices.handleRequest(request, now);
        if (!reply.bytes.isEmpty() && !CommandInterpreter::checkFrame(QString::fromUtf8(reply.bytes)))
            __builtin_trap();
    }

    devicesim::DeviceBus controlled;
    for (const QByteArray& line : input.split('\n'))
        controlled.control(QString::fromUtf8(line), now);
    return 0;
}
