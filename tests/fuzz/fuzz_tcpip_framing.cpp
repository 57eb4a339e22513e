// Answer framing of the TCP/IP link: one answer per CR, bounded, independent of how the bytes arrive.
#include <AnswerFraming.h>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype step = std::max<qsizetype>(1, data[0]);
    LineFramer whole;
    LineFramer pieces;
    const QList<QByteArray> lines = whole.feed(bytes);
    QList<QByteArray> chunked;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        chunked += pieces.feed(bytes.sliced(at, std::min(step, bytes.size() - at)));
    check(chunked == lines);
    check(lines.size() <= bytes.count('\r'));
    for (const QByteArray& line : lines) {
        check(line.size() < kMaxAnswerBytes);
        check(!line.contains('\r'));
        // Noise in front of a frame is cut off.
        const qsizetype start = std::max(line.lastIndexOf("[S"), line.lastIndexOf("[s"));
        check(start <= 0);
    }
    return 0;
}
