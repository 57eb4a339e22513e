// The RS232 link's own byte delivery: any bytes arriving on its port (a pseudo-terminal, in whatever pieces the
// terminal hands them over) reach the callback as exactly the frames the answer framing finds in them, each from
// "[S" to its CR and no longer than an answer can be.
#include "Classrs232.h"
#include "LinkDelivery.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kCom = 7;
// Ends every input with a frame of its own, so each input starts from a framer that hunts.
const QByteArray kSentinel = QByteArrayLiteral("[S#\r");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace linkfuzz;
    application();
    static Pty pty(kCom);
    static Collector collector;
    static RS232 link(1, kCom, 9600, 8, 0, 1, 60000);
    static PacketFramer reference;
    static const bool opened = [] {
        link.initCallback(0, 0, &collector);
        return link.openDevice(0);
    }();
    check(opened);

    const QByteArray bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) + kSentinel;
    const QList<QByteArray> expected = reference.feed(bytes);
    check(!expected.isEmpty() && expected.back() == kSentinel);
    collector.clear();
    QList<QByteArray>& got = collector.of(1);
    pump(bytes, [](QByteArrayView b) { return pty.writeSome(b); }, [&] { return got.size() >= expected.size(); });
    check(got == expected);
    for (const QByteArray& frame : got) {
        check(frame.size() >= 3 && frame.size() <= kMaxAnswerBytes);
        check(frame.startsWith("[S") || frame.startsWith("[s"));
        check(frame.endsWith('\r') && frame.count('\r') == 1);
    }
    return 0;
}
