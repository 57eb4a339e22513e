// Answer framing of the RS485 bus link: two slots with their own addresses listen to the same bytes; each gets
// only frames that start with its own start string, whatever the chunking.
#include <AnswerFraming.h>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

QByteArray startOf(uint8_t address)
{
    return "[S" + QByteArray::number(address % 31).rightJustified(2, '0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 3, qsizetype(size - 3));
    const qsizetype step = std::max<qsizetype>(1, data[2]);
    for (const uint8_t address : {data[0], data[1]}) {
        const QByteArray start = startOf(address);
        PacketFramer whole(start);
        PacketFramer pieces(start);
        const QList<QByteArray> frames = whole.feed(bytes);
        QList<QByteArray> chunked;
        for (qsizetype at = 0; at < bytes.size(); at += step)
            chunked += pieces.feed(bytes.sliced(at, std::min(step, bytes.size() - at)));
        check(chunked == frames);
        for (const QByteArray& frame : frames) {
            check(frame.size() > start.size() && frame.size() <= kMaxAnswerBytes);
            check(qstrnicmp(frame.constData(), start.constData(), size_t(start.size())) == 0);
            check(frame.endsWith('\r') && frame.count('\r') == 1);
        }
    }
    return 0;
}
