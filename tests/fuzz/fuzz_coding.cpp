// Feeds arbitrary bytes to every reader of the coding library: container headers and bodies,
// old containers, the coded file list and coded strings; and codes the bytes, which must decode to
// what was coded.
#include "Codingfuncs.h"

#include "Cp1252.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

std::shared_ptr<QBuffer> openBuffer(const QByteArray& content)
{
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(content);
    buffer->open(QIODevice::ReadWrite);
    return buffer;
}

// One folder for the whole run; "list.zyk" in it is rewritten for every input.
QTemporaryDir g_folder;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first byte picks a type index, in range or not.
    const int index = size > 0 ? int(data[0] % 12) - 1 : 0;

    auto stream = openBuffer(bytes);
    if (readZykHeader(stream, index)) {
        auto plain = openBuffer({});
        decryptBlob(stream, plain, index % 2 == 0);
    }
    (void)getType(index);

    auto oldPlain = openBuffer({});
    decryptOldBlob(openBuffer(bytes), oldPlain, bytes.left(index + 2));

    (void)decryptString(platform::fromCp1252(bytes));

    // What was coded decodes to itself: a container (its zero bytes are not kept) and a text.
    {
        auto coded = openBuffer({});
        if (encryptBlob(openBuffer(bytes), coded) != 0)
            __builtin_trap();
        coded->seek(0);
        auto plain = openBuffer({});
        if (!readZykHeader(coded, 0) || decryptBlob(coded, plain, false) != 0
            || plain->data() != QByteArray(bytes).replace('\0', QByteArray()))
            __builtin_trap();
        const QString text = platform::fromCp1252(QByteArray(bytes).replace('\0', QByteArray()));
        const CodingResult codedText = encryptString(text);
        if (!codedText.success)
            __builtin_trap();
        const CodingResult back = decryptString(codedText.text);
        if (!back.success || back.text != text)
            __builtin_trap();
    }

    if (g_folder.isValid()) {
        QFile file(g_folder.filePath("list.zyk"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()) {
            file.close();
            decryptFileList(g_folder.path() + "/");
            (void)getFiles();
        }
    }
    return 0;
}
