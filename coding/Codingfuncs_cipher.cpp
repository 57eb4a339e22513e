// Module state, keys, cipher set-up and the 15 + 1 block packing shared by all coding functions.
#include "CodingfuncsInternal.h"

#include "LargeBuffer.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace coding {
namespace {

ModuleState g_state;

constexpr std::array<unsigned char, kKeySize> kContainerKey = {
    0x3a, 0x9c, 0x51, 0xe7, 0x08, 0xb4, 0x6d, 0x22, 0xf1, 0x7e, 0x95, 0x4b, 0xc0, 0x1d, 0x68, 0xa3,
    0x5f, 0xe2, 0x37, 0x8a, 0xd4, 0x19, 0x76, 0xbb, 0x2c, 0x90, 0x4e, 0xf5, 0x63, 0x0a, 0xc8, 0x81,
};

// 24 ASCII characters, no terminating NUL.
constexpr std::array<unsigned char, kOldKeyTextSize> kOldKeyText = {
    'M', 'o', 'r', 'v', 'a', 'd', 'e', 'l', 'C', 'o', 'd', 'e',
    'd', 'C', 'o', 'n', 't', 'a', 'i', 'n', 'e', 'r', '0', '1',
};

// Blocks coded per pass: small enough that packing, coding and copying out stay in the cache.
constexpr qint64 kChunkBlocks = 4096;

// Room for `more` bytes at the output position, taken at once instead of growing pass by pass.
void reserveBehind(QBuffer& out, qint64 more)
{
    QByteArray& bytes = out.buffer();
    const qint64 needed = out.pos() + more;
    if (needed > bytes.capacity()) {
        bytes.reserve(needed);
        // The coded copy of a day's recording is megabytes of fresh memory: in large pages its first
        // writes cost next to nothing.
        platform::preferHugePages(bytes.data(), size_t(bytes.capacity()));
    }
}

// Removes the zero bytes in place; the length left. Most blocks hold 15 data bytes and the packing zero.
qint64 dropZeroBytes(unsigned char* data, qint64 bytes)
{
    qint64 kept = 0;
    for (qint64 at = 0; at < bytes; at += kBlockSize) {
        const unsigned char* block = data + at;
        if (block[kDataPerBlock] == 0 && !std::memchr(block, 0, kDataPerBlock)) {
            std::memmove(data + kept, block, kDataPerBlock);
            kept += kDataPerBlock;
            continue;
        }
        for (int i = 0; i < kBlockSize; ++i) {
            data[kept] = block[i];
            kept += block[i] != 0;
        }
    }
    return kept;
}

} // namespace

ModuleState& state()
{
    return g_state;
}

const std::array<unsigned char, kKeySize>& containerKey()
{
    return kContainerKey;
}

const std::array<unsigned char, kOldKeyTextSize>& oldKeyText()
{
    return kOldKeyText;
}

int registerAes()
{
    // Registering again is harmless and gives the same index.
    return register_cipher(&aes_desc);
}

CtrCipher::~CtrCipher()
{
    if (started_)
        ctr_done(&ctr_);
    zeromem(&ctr_, sizeof ctr_);
}

int CtrCipher::start(int cipher, const unsigned char* key, const Block& iv)
{
    // Counter length 0 means the whole block is the counter.
    const int err = ctr_start(cipher, iv.data(), key, kKeySize, 0, CTR_COUNTER_BIG_ENDIAN, &ctr_);
    started_ = err == CRYPT_OK;
    return err;
}

int CtrCipher::process(unsigned char* data, unsigned long len)
{
    return ctr_encrypt(data, data, len, &ctr_);
}

int CtrCipher::process(const unsigned char* from, unsigned char* to, unsigned long len)
{
    return ctr_encrypt(from, to, len, &ctr_);
}

int encodePacked(CtrCipher& cipher, QBuffer& in, QBuffer& out)
{
    // The input is read in place; only the packed, coded blocks pass through the scratch buffer.
    const QByteArray& source = in.data();
    const qint64 begin = std::min<qint64>(in.pos(), source.size());
    const qint64 length = source.size() - begin;
    const char* src = source.constData() + begin;
    const qint64 totalBlocks = (length + kDataPerBlock - 1) / kDataPerBlock;
    reserveBehind(out, totalBlocks * kBlockSize);

    std::vector<unsigned char> scratch(size_t(std::min(totalBlocks, kChunkBlocks)) * kBlockSize);
    qint64 done = 0;
    while (done < length) {
        const qint64 take = std::min(length - done, kChunkBlocks * kDataPerBlock);
        const qint64 whole = take / kDataPerBlock;
        unsigned char* dst = scratch.data();
        const char* from = src + done;
        for (qint64 b = 0; b < whole; ++b, dst += kBlockSize, from += kDataPerBlock) {
            std::memcpy(dst, from, kDataPerBlock);
            dst[kDataPerBlock] = 0;
        }
        qint64 blocks = whole;
        if (const qint64 rest = take - whole * kDataPerBlock; rest > 0) {
            std::memset(dst, 0, kBlockSize);
            std::memcpy(dst, from, size_t(rest));
            ++blocks;
        }
        const qint64 bytes = blocks * kBlockSize;
        if (const int err = cipher.process(scratch.data(), static_cast<unsigned long>(bytes)); err != CRYPT_OK)
            return err;
        if (out.write(reinterpret_cast<const char*>(scratch.data()), bytes) != bytes)
            return kFailed;
        done += take;
    }
    in.seek(begin + length);
    return kOk;
}

int decodePacked(CtrCipher& cipher, QBuffer& in, QBuffer& out, bool keepZeroBytes)
{
    const QByteArray& source = in.data();
    const qint64 begin = std::min<qint64>(in.pos(), source.size());
    const qint64 length = source.size() - begin;
    // The bytes of an incomplete last block are passed over, not decoded.
    const qint64 complete = length / kBlockSize * kBlockSize;
    const auto* src = reinterpret_cast<const unsigned char*>(source.constData() + begin);
    reserveBehind(out, complete);

    std::vector<unsigned char> scratch(size_t(std::min(complete, kChunkBlocks * kBlockSize)));
    for (qint64 done = 0; done < complete;) {
        const qint64 bytes = std::min(complete - done, kChunkBlocks * kBlockSize);
        if (const int err = cipher.process(src + done, scratch.data(), static_cast<unsigned long>(bytes)); err != CRYPT_OK)
            return err;
        const qint64 kept = keepZeroBytes ? bytes : dropZeroBytes(scratch.data(), bytes);
        if (out.write(reinterpret_cast<const char*>(scratch.data()), kept) != kept)
            return kFailed;
        done += bytes;
    }
    in.seek(begin + length);
    return kOk;
}

bool drawInitVector(Block& iv)
{
    // Bytes are drawn until sixteen lie in 0..254: rejecting 255 keeps them evenly spread.
    size_t filled = 0;
    unsigned char pool[32];
    while (filled < iv.size()) {
        const ssize_t got = getrandom(pool, sizeof pool, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t i = 0; i < got && filled < iv.size(); ++i)
            if (pool[i] != 255)
                iv[filled++] = pool[i];
    }
    zeromem(pool, sizeof pool);
    return true;
}

QByteArray fieldText(QByteArrayView field)
{
    QByteArray text = field.first(std::min<qsizetype>(field.size(), kFieldSize)).toByteArray();
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        text.truncate(nul);
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

} // namespace coding
