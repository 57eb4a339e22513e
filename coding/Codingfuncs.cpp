// Coded containers: the 144-byte header and the counter-mode body.
#include "Codingfuncs.h"
#include "CodingfuncsInternal.h"

#include "Cp1252.h"

#include <cstring>

using namespace coding;

namespace {

// Writes and reads coded containers held in memory buffers. Writing puts out a fresh header and
// then the coded body; reading takes two calls, readZykHeader and then decryptBlob on the same
// stream. The initialisation vector passes between them through the shared module state, not
// through a parameter, so another header read or an encryptBlob in between replaces it and the
// body decodes to garbage.
constexpr char kTagId[] = "[ID]";
constexpr char kTagVersion[] = "[ENC_VERSION]";
constexpr char kTagType[] = "[TYPE]";
constexpr char kTagVector[] = "[IV]";
constexpr char kTagEnd[] = "[CT]";

// The text must fit 16 bytes, as nothing checks its length; the longest one used here,
// "[ENC_VERSION]", has 13.
void putField(char* at, const char* text)
{
    std::memset(at, 0, kFieldSize);
    std::memcpy(at, text, std::strlen(text));
}

// The header as the writer always lays it out; the vector goes into the eighth field.
QByteArray containerHeader(const Block& iv)
{
    QByteArray header(kHeaderSize, '\0');
    char* p = header.data();
    putField(p + 0, kTagId);
    putField(p + 16, "7");
    putField(p + 32, kTagVersion);
    putField(p + 48, "2.0");
    putField(p + 64, kTagType);
    putField(p + 80, "SERVICE_DATA");
    putField(p + 96, kTagVector);
    std::memcpy(p + 112, iv.data(), iv.size());
    putField(p + 128, kTagEnd);
    return header;
}

// Input and output must be two open streams over two different byte arrays: the input is read in place.
bool usable(const std::shared_ptr<QBuffer>& in, const std::shared_ptr<QBuffer>& out)
{
    return in && out && in->isReadable() && out->isWritable() && &in->data() != &out->data();
}

bool validIndex(int index)
{
    return index >= 0 && index < kTypeCount;
}

} // namespace

int encryptBlob(std::shared_ptr<QBuffer> in, std::shared_ptr<QBuffer> out)
{
    try {
        if (!usable(in, out))
            return kFailed;
        Block iv;
        if (!drawInitVector(iv))
            return kFailed;
        state().initVector = iv;
        // The header goes out first, so it is there even when the cipher cannot start.
        const QByteArray header = containerHeader(iv);
        if (out->write(header) != header.size())
            return kFailed;
        const int cipher = registerAes();
        if (cipher < 0)
            return kRegisterFailed;
        CtrCipher ctr;
        if (const int err = ctr.start(cipher, containerKey().data(), iv); err != CRYPT_OK)
            return err;
        return encodePacked(ctr, *in, *out);
    } catch (...) {
        return kFailed;
    }
}

int decryptBlob(std::shared_ptr<QBuffer> in, std::shared_ptr<QBuffer> out, bool keepZeroBytes)
{
    try {
        if (!usable(in, out))
            return kFailed;
        const int cipher = registerAes();
        if (cipher < 0)
            return kRegisterFailed;
        CtrCipher ctr;
        // The counter starts at the stored vector, so `in` must stand at the first body block;
        // from a later block the key stream would not match.
        if (const int err = ctr.start(cipher, containerKey().data(), state().initVector); err != CRYPT_OK)
            return err;
        // Twenty non-zero plain bytes were coded as two blocks: dropping zeros gives back 20
        // bytes, keepZeroBytes gives all 32 with the padding. Zeros that belonged to the data are
        // dropped as well.
        return decodePacked(ctr, *in, *out, keepZeroBytes);
    } catch (...) {
        return kFailed;
    }
}

bool readZykHeader(std::shared_ptr<QBuffer> stream, int index)
{
    if (!validIndex(index) || !stream || !stream->isReadable())
        return false;
    QString& type = state().types[index];
    type.clear();
    if (!stream->seek(0))
        return false;
    bool sawVersion = false;
    bool sawType = false;
    bool sawVector = false;
    // A field cut short by the end of the stream ends the header as unfinished.
    auto nextField = [&stream](QByteArray& field) {
        field = stream->read(kFieldSize);
        return field.size() == kFieldSize;
    };
    QByteArray field;
    QByteArray value;
    // A known tag takes two fields, an unknown one is skipped alone. For the writer's layout, four
    // pairs cover bytes 0..127 and "[CT]" ends at 144, where the body begins.
    while (nextField(field)) {
        const QByteArray tag = fieldText(field);
        if (tag == kTagEnd) {
            if (sawVersion && sawType && sawVector)
                return true;
            type.clear();
            return false;
        }
        // The value of "[ID]" is read too, though unused, so that it is not examined as a tag.
        if (tag == kTagId || tag == kTagVersion || tag == kTagType || tag == kTagVector) {
            if (!nextField(value))
                return false;
            if (tag == kTagVersion) {
                sawVersion = true;
            } else if (tag == kTagType) {
                type = platform::fromCp1252(fieldText(value));
                sawType = true;
            } else if (tag == kTagVector) {
                // Copied raw, because fieldText would cut the vector at a zero byte and change
                // bytes that look like lower-case letters.
                std::memcpy(state().initVector.data(), value.constData(), kBlockSize);
                sawVector = true;
            }
        }
    }
    return false;
}

QString getType(int index)
{
    return validIndex(index) ? state().types[index] : QString();
}
