#pragma once

// Helpers for the coding tests: open memory streams, hand-built headers and an independent
// counter-mode reference built from single AES block encryptions.

#include "CodingfuncsInternal.h"

#include <QBuffer>
#include <QByteArray>

#include <tomcrypt.h>

#include <memory>
#include <utility>
#include <vector>

namespace codingtest {

inline std::shared_ptr<QBuffer> openBuffer(const QByteArray& content = {})
{
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(content);
    buffer->open(QIODevice::ReadWrite);
    return buffer;
}

// A 16-byte header field: the text padded with NUL bytes.
inline QByteArray field(const QByteArray& text)
{
    QByteArray f = text.left(16);
    f.append(QByteArray(16 - f.size(), '\0'));
    return f;
}

inline QByteArray header(const std::vector<std::pair<QByteArray, QByteArray>>& pairs)
{
    QByteArray out;
    for (const auto& [tag, value] : pairs) {
        out += field(tag);
        if (!value.isNull())
            out += value.size() == 16 ? value : field(value);
    }
    return out;
}

// The 15 + 1 packing: every 15 data bytes followed by a zero, the last block zero-filled.
inline QByteArray packed(const QByteArray& data)
{
    QByteArray out;
    for (qsizetype at = 0; at < data.size(); at += 15) {
        QByteArray block = data.mid(at, 15);
        block.append(QByteArray(16 - block.size(), '\0'));
        out += block;
    }
    return out;
}

// Counter mode done by hand: block k is combined with AES(key, iv + k), the sum taken over all
// 16 bytes as one big-endian number.
inline QByteArray referenceCtr(const unsigned char* key, const coding::Block& iv, const QByteArray& data)
{
    symmetric_key schedule;
    aes_setup(key, 32, 0, &schedule);
    QByteArray out = data;
    coding::Block counter = iv;
    for (qsizetype at = 0; at < out.size(); at += 16) {
        unsigned char pad[16];
        aes_ecb_encrypt(counter.data(), pad, &schedule);
        for (qsizetype i = 0; i < 16 && at + i < out.size(); ++i)
            out[at + i] = char(static_cast<unsigned char>(out[at + i]) ^ pad[i]);
        for (int i = 15; i >= 0; --i)
            if (++counter[i] != 0)
                break;
    }
    aes_done(&schedule);
    return out;
}

inline coding::Block blockFrom(const QByteArray& bytes)
{
    coding::Block b{};
    for (int i = 0; i < 16 && i < bytes.size(); ++i)
        b[i] = static_cast<unsigned char>(bytes[i]);
    return b;
}

// Printable text without zero bytes.
inline QByteArray sampleText(qsizetype size)
{
    QByteArray text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        text[i] = char(' ' + (i * 7 + i / 95) % 95);
    return text;
}

} // namespace codingtest
