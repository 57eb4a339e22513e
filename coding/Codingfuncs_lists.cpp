// The coded file list, coded strings and containers of the older, header-less kind.
#include "Codingfuncs.h"
#include "CodingfuncsInternal.h"

#include "ControlText.h"
#include "Cp1252.h"
#include "ReadFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace coding;

namespace {

constexpr char kListFileName[] = "list.zyk";
// A list of file names is small; anything beyond this is not one and is not read into memory.
constexpr qint64 kMaxListFileSize = 64 * 1024 * 1024;
constexpr qint64 kReadPiece = 1024 * 1024;
// Old containers end in 16 bytes of initialisation vector and 3 unused bytes.
constexpr qint64 kOldTrailerSize = 19;
constexpr int kOldKeyPartSize = kKeySize - kOldKeyTextSize;

class CbcCipher {
public:
    CbcCipher() = default;
    ~CbcCipher()
    {
        if (started_)
            cbc_done(&cbc_);
        zeromem(&cbc_, sizeof cbc_);
    }
    CbcCipher(const CbcCipher&) = delete;
    CbcCipher& operator=(const CbcCipher&) = delete;

    int start(int cipher, const unsigned char* key, const Block& iv)
    {
        const int err = cbc_start(cipher, iv.data(), key, kKeySize, 0, &cbc_);
        started_ = err == CRYPT_OK;
        return err;
    }
    int decrypt(unsigned char* data, unsigned long len) { return cbc_decrypt(data, data, len, &cbc_); }

private:
    symmetric_CBC cbc_{};
    bool started_ = false;
};

bool readWholeFile(const QString& path, QByteArray& content)
{
    QFile file(path);
    if (!platform::openRegularFile(file))
        return false;
    const qint64 size = file.size();
    if (size > kMaxListFileSize)
        return false;
    content.resize(size);
    for (qint64 done = 0; done < size;) {
        const qint64 got = file.read(content.data() + done, std::min(size - done, kReadPiece));
        if (got <= 0)
            return false; // a read error, or the file shrank meanwhile
        done += got;
    }
    char more;
    return file.read(&more, 1) == 0; // nor may it have grown
}

// Scans the 16-byte fields from the start for "[IV]"; the stream is left where the body starts.
bool findListVector(QBuffer& stream, Block& iv)
{
    bool found = false;
    for (;;) {
        const QByteArray field = stream.read(kFieldSize);
        if (field.size() < kFieldSize)
            return found;
        if (fieldText(field) == "[IV]") {
            const QByteArray value = stream.read(kBlockSize);
            if (value.size() < kBlockSize)
                return false;
            std::memcpy(iv.data(), value.constData(), kBlockSize);
            found = true;
        } else if (stream.pos() >= kHeaderSize) {
            return found;
        }
    }
}

// Every entry ends with CR or LF; bytes after the last line end belong to no entry.
QStringList parseFileList(const QByteArray& text)
{
    QStringList entries;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        const QString entry = platform::trimControls(platform::fromCp1252(QByteArrayView(text).sliced(start, i - start)));
        if (!entry.isEmpty())
            entries.append(entry);
        start = i + 1;
    }
    return entries;
}

// Codes or decodes the bytes of a coded string with the zero initialisation vector.
bool codeString(const QByteArray& source, QByteArray& result, bool encode)
{
    const int cipher = registerAes();
    if (cipher < 0)
        return false;
    CtrCipher ctr;
    if (ctr.start(cipher, containerKey().data(), Block{}) != CRYPT_OK)
        return false;
    QByteArray input = source;
    QBuffer in(&input);
    QBuffer out(&result);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const int err = encode ? encodePacked(ctr, in, out) : decodePacked(ctr, in, out, false);
    return err == kOk;
}

CodingResult codeText(const QString& text, bool encode)
{
    try {
        // A character without a byte in the code page could not come back.
        if (!platform::fitsCp1252(text))
            return {};
        QByteArray result;
        if (!codeString(platform::toCp1252(text), result, encode))
            return {};
        return {platform::fromCp1252(result), true};
    } catch (...) {
        return {};
    }
}

} // namespace

int decryptFileList(QString folder)
{
    try {
        const QString path = folder + QLatin1String(kListFileName);
        const QFileInfo info(path);
        if (!info.exists())
            return -1;
        QByteArray content;
        if (!info.isFile() || !readWholeFile(path, content))
            return kFailed;
        QBuffer stream(&content);
        if (!stream.open(QIODevice::ReadOnly))
            return kFailed;
        Block iv;
        if (!findListVector(stream, iv))
            return kFailed;
        state().initVector = iv;
        // -1 means a missing file here, so a cipher that cannot be registered counts as any other failure.
        const int cipher = registerAes();
        if (cipher < 0)
            return kFailed;
        CtrCipher ctr;
        if (const int err = ctr.start(cipher, containerKey().data(), iv); err != CRYPT_OK)
            return err;
        QByteArray plain;
        QBuffer out(&plain);
        if (!out.open(QIODevice::WriteOnly))
            return kFailed;
        if (const int err = decodePacked(ctr, stream, out, false); err != kOk)
            return err;
        *state().files = parseFileList(plain);
        return kOk;
    } catch (...) {
        return kFailed;
    }
}

std::shared_ptr<QStringList> getFiles()
{
    return state().files;
}

CodingResult encryptString(QString text)
{
    return codeText(text, true);
}

CodingResult decryptString(QString coded)
{
    return codeText(coded, false);
}

int decryptOldBlob(std::shared_ptr<QBuffer> in, std::shared_ptr<QBuffer> out, QByteArray keyPart)
{
    try {
        if (!in || !out || !in->isReadable() || !out->isWritable() || &in->data() == &out->data())
            return kFailed;
        const int cipher = registerAes();
        if (cipher < 0)
            return kRegisterFailed;
        const qint64 size = in->size();
        if (size < kOldTrailerSize)
            return kFailed;
        const qint64 bodySize = size - kOldTrailerSize;
        if (!in->seek(bodySize))
            return kFailed;
        const QByteArray ivBytes = in->read(kBlockSize);
        if (ivBytes.size() != kBlockSize)
            return kFailed;
        std::memcpy(state().initVector.data(), ivBytes.constData(), kBlockSize);

        // Key bytes 24..31 come from the caller's text, cut to 8 bytes and padded with zeros.
        std::array<unsigned char, kKeySize> key{};
        std::copy(oldKeyText().begin(), oldKeyText().end(), key.begin());
        std::memcpy(key.data() + kOldKeyTextSize, keyPart.constData(),
                    size_t(std::min<qsizetype>(keyPart.size(), kOldKeyPartSize)));
        CbcCipher cbc;
        const int err = cbc.start(cipher, key.data(), state().initVector);
        zeromem(key.data(), key.size());
        if (err != CRYPT_OK)
            return err;

        if (!in->seek(0))
            return kFailed;
        // An incomplete last block is not decoded.
        qint64 left = bodySize / kBlockSize * kBlockSize;
        std::vector<unsigned char> piece(size_t(std::min(left, kReadPiece)));
        while (left > 0) {
            const qint64 want = std::min(left, kReadPiece);
            if (in->read(reinterpret_cast<char*>(piece.data()), want) != want)
                return kFailed;
            if (const int e = cbc.decrypt(piece.data(), static_cast<unsigned long>(want)); e != CRYPT_OK)
                return e;
            if (out->write(reinterpret_cast<const char*>(piece.data()), want) != want)
                return kFailed;
            left -= want;
        }
        return kOk;
    } catch (...) {
        return kFailed;
    }
}
