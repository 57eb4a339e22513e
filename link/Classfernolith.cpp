#include "Classfernolith.h"

#include "Classrs232.h"
#include "Classrs485.h"
#include "Classtcpip.h"

#include <QCoreApplication>

#include <memory>
#include <mutex>

namespace {

// The shared RS485 link. It goes when the library is unloaded, or, if the library stays loaded to the end of the
// process, when the application object goes (its ports must not outlive the event loop they use).
struct SharedRS485 {
    std::mutex mutex;
    std::unique_ptr<RS485> link;

    static void destroyAtExit();

    ~SharedRS485()
    {
        if (link)
            qRemovePostRoutine(&SharedRS485::destroyAtExit);
    }
};

SharedRS485 sharedRS485;

void SharedRS485::destroyAtExit()
{
    sharedRS485.link.reset();
}

} // namespace

Interface* createRS232(int id, int comNumber, int baud, int dataBits, int parity, int stopBits)
{
    return new RS232(id, comNumber, baud, dataBits, parity, stopBits, kSerialResponseTimeoutMs);
}

Interface* createRS485(int id, int comNumber, int baud, int dataBits, int parity, int stopBits)
{
    const std::lock_guard lock(sharedRS485.mutex);
    if (!sharedRS485.link) {
        sharedRS485.link = std::make_unique<RS485>(id, comNumber, baud, dataBits, parity, stopBits,
                                                   kSerialResponseTimeoutMs);
        qAddPostRoutine(&SharedRS485::destroyAtExit);
    }
    return sharedRS485.link.get();
}

Interface* createSocket(int mode, int channel, QString host, int port, int responseTimeoutMs, int)
{
    return new TCPIP(mode, channel, host, port, responseTimeoutMs);
}
