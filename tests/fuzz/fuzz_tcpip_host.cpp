// The TCP/IP link's host-text check: any text gives an answer, the same every time; a text holding a
// dotted quad of numbers 0..255 is an address.
#include "Classtcpip.h"
#include "FuzzApplication.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    application();
    // A mode that builds no connection: only the text check is used.
    static TCPIP link(2, 0, QString(), 0, 1000);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool address = link.isIPAddress(text);
    if (link.isIPAddress(text) != address)
        __builtin_trap();
    if (size >= 4) {
        const QString quad = QStringLiteral("%1.%2.%3.%4").arg(data[0]).arg(data[1]).arg(data[2]).arg(data[3]);
        if (!link.isIPAddress(quad) || !link.isIPAddress(QStringLiteral("host ") + quad))
            __builtin_trap();
    }
    return 0;
}
