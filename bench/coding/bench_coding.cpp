// Coding a 20 MB record text into a container and back, against raw libtomcrypt counter mode over
// the same bytes in the same run. Goal: the container functions reach at least 0.8 of the raw speed.
#include "Codingfuncs.h"
#include "CodingfuncsInternal.h"

#include <QBuffer>

#include <tomcrypt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr qsizetype kTextSize = 20 * 1024 * 1024;
constexpr int kRounds = 7;

QByteArray recordText()
{
    QByteArray text;
    // The loop stops only after a whole row was appended, so the text can pass kTextSize by part
    // of a row. The 64 spare bytes hold that tail without a reallocation; row 12, for example,
    // takes 18 bytes with its line end.
    text.reserve(kTextSize + 64);
    for (int row = 0; text.size() < kTextSize; ++row)
        text += QByteArray::number(row) + ";20," + QByteArray::number(row % 10) + ";21,5;0;1\r\n";
    // Cuts the last row wherever the limit falls: mbPerSecond divides by kTextSize, so the length
    // must match it exactly.
    text.truncate(kTextSize);
    return text;
}

std::shared_ptr<QBuffer> openBuffer(const QByteArray& content = {})
{
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(content);
    buffer->open(QIODevice::ReadWrite);
    return buffer;
}

// Seconds one run takes, or a negative value when it failed.
double timed(const std::function<bool()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    if (!run())
        return -1;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

double mbPerSecond(double seconds)
{
    return double(kTextSize) / (1024.0 * 1024.0) / seconds;
}

} // namespace

int main()
{
    const QByteArray text = recordText();
    // ctr_start finds AES by this index, so the registration comes first. A failed registration
    // gives -1, which ctr_start rejects, and the run then ends as failed.
    const int cipher = register_cipher(&aes_desc);
    const coding::Block iv{};

    // Shares its bytes with text until raw asks for a writable pointer. That 20 MB copy falls into
    // the first raw round, and taking the best round keeps it out of the result.
    QByteArray work = text;
    const auto raw = [&] {
        symmetric_CTR ctr;
        if (ctr_start(cipher, iv.data(), coding::containerKey().data(), 32, 0, CTR_COUNTER_BIG_ENDIAN, &ctr) != CRYPT_OK)
            return false;
        auto* bytes = reinterpret_cast<unsigned char*>(work.data());
        // Works in place, so each round encrypts the previous round's output; the cost of counter
        // mode does not depend on the content.
        const bool ok = ctr_encrypt(bytes, bytes, static_cast<unsigned long>(work.size()), &ctr) == CRYPT_OK;
        ctr_done(&ctr);
        return ok;
    };

    QByteArray coded;
    const auto encrypt = [&] {
        auto in = openBuffer(text);
        auto out = openBuffer();
        if (encryptBlob(in, out) != 0)
            return false;
        // decrypt reads this in the same round, so encrypt has to run before it.
        coded = out->data();
        return true;
    };

    QByteArray plain;
    const auto decrypt = [&] {
        auto in = openBuffer(coded);
        auto out = openBuffer();
        if (!readZykHeader(in, 0) || decryptBlob(in, out, false) != 0)
            return false;
        plain = out->data();
        return true;
    };

    // Rounds alternate between the three, so a busy machine slows all of them alike; the best round counts.
    double rawBest = 1e9;
    double encryptBest = 1e9;
    double decryptBest = 1e9;
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
        const double r = timed(raw);
        const double e = timed(encrypt);
        const double d = timed(decrypt);
        // A failed run gives -1, which also lands in the best times below, but ok ends the loop
        // and main returns before they are printed. Comparing plain with text stays outside the
        // timing.
        ok = r > 0 && e > 0 && d > 0 && plain == text;
        rawBest = std::min(rawBest, r);
        encryptBest = std::min(encryptBest, e);
        decryptBest = std::min(decryptBest, d);
    }
    if (!ok) {
        std::printf("coding failed\n");
        return 1;
    }
    std::printf("text: %lld bytes, best of %d rounds\n", qlonglong(kTextSize), kRounds);
    std::printf("raw libtomcrypt CTR: %8.1f ms  %7.1f MB/s\n", rawBest * 1e3, mbPerSecond(rawBest));
    // The ratio is raw time over container time, so higher is better: 40 ms raw against 50 ms here
    // gives 0.80.
    std::printf("encryptBlob:         %8.1f ms  %7.1f MB/s  ratio %.2f\n", encryptBest * 1e3,
                mbPerSecond(encryptBest), rawBest / encryptBest);
    std::printf("decryptBlob:         %8.1f ms  %7.1f MB/s  ratio %.2f\n", decryptBest * 1e3,
                mbPerSecond(decryptBest), rawBest / decryptBest);
    std::printf("goal: ratio >= 0.80\n");
    return 0;
}
