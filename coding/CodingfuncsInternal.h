#pragma once

// Pieces the coding functions share: module state, keys, the cipher set-up and the 15 + 1 block packing.

#include <QBuffer>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <tomcrypt.h>

#include <array>
#include <cstdint>
#include <memory>

namespace coding {

inline constexpr int kBlockSize = 16;
inline constexpr int kDataPerBlock = 15; // the 16th byte of every plain block is zero
inline constexpr int kFieldSize = 16;
inline constexpr int kHeaderSize = 144;
inline constexpr int kTypeCount = 10;
inline constexpr int kKeySize = 32;
inline constexpr int kOldKeyTextSize = 24;

// Result codes besides libtomcrypt's own (which are all positive).
inline constexpr int kOk = 0;
inline constexpr int kRegisterFailed = -1;
inline constexpr int kFailed = -2;

using Block = std::array<unsigned char, kBlockSize>;

// One instance per loaded library; used from one thread only.
struct ModuleState {
    Block initVector{};
    std::array<QString, kTypeCount> types;
    std::shared_ptr<QStringList> files = std::make_shared<QStringList>();
};
ModuleState& state();

// The fixed key of containers, file lists and coded strings.
const std::array<unsigned char, kKeySize>& containerKey();
// Key bytes 0..23 of old containers.
const std::array<unsigned char, kOldKeyTextSize>& oldKeyText();

// Registers AES with libtomcrypt; the cipher's index, or -1.
int registerAes();

// Counter mode over the whole block, counted big-endian, released on destruction.
class CtrCipher {
public:
    CtrCipher() = default;
    ~CtrCipher();
    CtrCipher(const CtrCipher&) = delete;
    CtrCipher& operator=(const CtrCipher&) = delete;

    // 0 or libtomcrypt's code.
    int start(int cipher, const unsigned char* key, const Block& iv);
    // Codes len bytes in place; coding and decoding are the same. 0 or libtomcrypt's code.
    int process(unsigned char* data, unsigned long len);
    // Codes len bytes of `from` into `to`.
    int process(const unsigned char* from, unsigned char* to, unsigned long len);

private:
    symmetric_CTR ctr_{};
    bool started_ = false;
};

// Packs everything `in` holds from its position on into 15 + 1 blocks, codes them and writes them to
// `out`; `in` is left at its end.
int encodePacked(CtrCipher& cipher, QBuffer& in, QBuffer& out);
// Decodes the complete blocks `in` holds from its position on into `out`; an incomplete tail is passed
// over and `in` is left at its end.
int decodePacked(CtrCipher& cipher, QBuffer& in, QBuffer& out, bool keepZeroBytes);

// Sixteen fresh bytes from the system's random source, each 0..254; false when none can be had.
bool drawInitVector(Block& iv);

// A header field as text: its bytes up to the first NUL, ASCII upper-cased (a tag compares the same
// whatever the reader's locale).
QByteArray fieldText(QByteArrayView field);

} // namespace coding
