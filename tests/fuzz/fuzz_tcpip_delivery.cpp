// The TCP/IP link's own byte delivery: any bytes a device sends over a loopback connection (in whatever pieces the
// socket hands them over) reach the callback as exactly the lines the line framing finds in them, without their
// CR and none longer than an answer can be.
#include "Classtcpip.h"
#include "LinkDelivery.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstddef>
#include <cstdint>

namespace {

constexpr unsigned kChannel = 1;
// Ends a partial line, then one line of its own, so each input starts from a framer at a line's start.
const QByteArray kSentinel = QByteArrayLiteral("\r#\r");

// The device side of the connection, accepted once.
QTcpSocket* device(QTcpServer& server, TCPIP& link)
{
    QTcpSocket* peer = nullptr;
    linkfuzz::pump({}, [](QByteArrayView) { return qsizetype(0); }, [&] {
        if (!peer && server.hasPendingConnections())
            peer = server.nextPendingConnection();
        return peer && link.isConnected(kChannel);
    });
    return peer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace linkfuzz;
    application();
    static QTcpServer server;
    static const bool listening = server.listen(QHostAddress::LocalHost, 0);
    check(listening);
    static Collector collector;
    static TCPIP link(0, int(kChannel), QStringLiteral("127.0.0.1"), server.serverPort(), 60000);
    static LineFramer reference;
    static QTcpSocket* peer = [] {
        link.initCallback(kChannel, 0, &collector);
        check(link.openDevice(kChannel));
        return device(server, link);
    }();
    check(peer != nullptr);

    const QByteArray bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) + kSentinel;
    const QList<QByteArray> expected = reference.feed(bytes);
    check(!expected.isEmpty() && expected.back() == "#");
    collector.clear();
    QList<QByteArray>& got = collector.of(kChannel);
    pump(bytes, [](QByteArrayView b) {
        const qint64 n = peer->write(b.data(), b.size());
        peer->flush();
        return qsizetype(std::max<qint64>(n, 0));
    }, [&] { return got.size() >= expected.size(); });
    check(got.size() == expected.size());
    // The device's texts are UTF-8; a line that is not is handed on in the code page. Either way the
    // text turns back into exactly the bytes of the line.
    const QList<QString>& texts = collector.texts[kChannel];
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QByteArray& line = expected[i];
        check((line.isValidUtf8() ? texts[i].toUtf8() : platform::toCp1252(texts[i])) == line);
        check(line.size() < kMaxAnswerBytes);
        check(!line.contains('\r'));
    }
    check(link.isConnected(kChannel));
    return 0;
}
