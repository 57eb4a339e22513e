// The RS485 bus link's own byte delivery: any bytes on the shared port (a pseudo-terminal, in whatever pieces the
// terminal hands them over) reach each listening slot as exactly the frames that start with "[S" and the slot's
// address, without the CR, none longer than an answer can be; no slot gets another slot's frames.
#include "Classrs485.h"
#include "LinkDelivery.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kCom = 8;
struct Listener {
    unsigned slot;
    unsigned address;
    QByteArray start;
};
const Listener kListeners[] = {{1, 1, "[S01"}, {2, 12, "[S12"}};
// Ends every input with a frame for each slot, so each input starts from framers that hunt.
const QByteArray kSentinel = QByteArrayLiteral("[S01#\r[S12#\r");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace linkfuzz;
    application();
    static Pty pty(kCom);
    static Collector collector;
    static RS485 link(1, kCom, 9600, 8, 0, 1, 60000);
    static PacketFramer references[] = {PacketFramer(kListeners[0].start), PacketFramer(kListeners[1].start)};
    static const bool opened = [] {
        bool ok = true;
        for (const Listener& l : kListeners) {
            link.initCallback(l.slot, l.address, &collector);
            ok = link.openDevice(l.slot) && ok;
        }
        return ok;
    }();
    check(opened);

    const QByteArray bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) + kSentinel;
    QList<QByteArray> expected[2];
    for (int i = 0; i < 2; ++i) {
        for (QByteArray frame : references[i].feed(bytes)) {
            frame.chop(1);  // the slot gets its answers without the CR
            expected[i].append(frame);
        }
        check(!expected[i].isEmpty() && expected[i].back() == kListeners[i].start + '#');
    }
    collector.clear();
    pump(bytes, [](QByteArrayView b) { return pty.writeSome(b); }, [&] {
        return collector.of(1).size() >= expected[0].size() && collector.of(2).size() >= expected[1].size();
    });
    for (int i = 0; i < 2; ++i) {
        const QList<QByteArray>& got = collector.of(kListeners[i].slot);
        check(got == expected[i]);
        for (const QByteArray& frame : got) {
            check(frame.size() >= 4 && frame.size() < kMaxAnswerBytes);
            check(qstrnicmp(frame.constData(), kListeners[i].start.constData(), 4) == 0);
            check(!frame.contains('\r'));
        }
    }
    check(collector.of(0).isEmpty());
    pty.drain();
    return 0;
}
