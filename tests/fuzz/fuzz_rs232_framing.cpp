// Answer framing of the RS232 link: any bytes, in any chunking, give the same bounded "[S" ... CR frames.
#include <AnswerFraming.h>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Feeds the bytes in pieces of the given step and joins the frames in order; the last piece may be
// shorter, as 8 bytes at step 3 go in as 3, 3 and 2.
QList<QByteArray> chunked(PacketFramer& framer, QByteArrayView bytes, uint8_t step)
{
    QList<QByteArray> frames;
    // A step of 0 would never move the loop on, so it counts as 1.
    const qsizetype size = std::max<qsizetype>(1, step);
    for (qsizetype at = 0; at < bytes.size(); at += size)
        frames += framer.feed(bytes.sliced(at, std::min(size, bytes.size() - at)));
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    PacketFramer whole;
    PacketFramer pieces;
    const QList<QByteArray> frames = whole.feed(bytes);
    // Each way of feeding has its own framer, because a framer carries an unfinished frame from
    // one feed to the next.
    check(chunked(pieces, bytes, data[0]) == frames);
    for (const QByteArray& frame : frames) {
        check(frame.size() >= 3 && frame.size() <= kMaxAnswerBytes);
        check(frame.startsWith("[S") || frame.startsWith("[s"));
        check(frame.endsWith('\r') && frame.count('\r') == 1);
    }
    return 0;
}
