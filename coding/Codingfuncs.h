#pragma once

// The coding library: coded ".zyk" containers, the coded file list "list.zyk", coded strings and
// containers of the older, header-less kind.
//
// Result codes of the int functions: 0 success, -1 registering AES failed, -2 any other failure caught
// inside (bad stream, unusable input, memory), otherwise libtomcrypt's error code, passed on unchanged.

#include "Export.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Result of encryptString/decryptString; on every failure the text is empty and success false.
struct CodingResult {
    QString text;
    bool success = false;
};

// Codes `in` from its position to its end into a new container written to `out` at its position:
// the 144-byte header with a fresh initialisation vector, then the cipher blocks.
CALDI_EXPORT int encryptBlob(std::shared_ptr<QBuffer> in, std::shared_ptr<QBuffer> out);

// Decodes the complete cipher blocks of `in` from its position with the current initialisation vector
// (the one readZykHeader read last) and appends the plain bytes to `out`, dropping zero bytes unless
// keepZeroBytes.
CALDI_EXPORT int decryptBlob(std::shared_ptr<QBuffer> in, std::shared_ptr<QBuffer> out, bool keepZeroBytes);

// Reads a container header from the start of `stream`, keeps its type under `index` (0..9) and its
// initialisation vector for decryptBlob, and leaves the stream behind "[CT]".
CALDI_EXPORT bool readZykHeader(std::shared_ptr<QBuffer> stream, int index);

// The type the last header read under `index` carried; empty for an index outside 0..9.
CALDI_EXPORT QString getType(int index);

// Reads "<folder>list.zyk" (folder given with its trailing separator) into the module's file list.
// -1: no such file; -2: the file cannot be read or holds no coded list; a positive value is
// libtomcrypt's code. On any failure the file list stays as it was.
CALDI_EXPORT int decryptFileList(QString folder);

// The module's file list; the same object on every call, so a holder sees later refills.
CALDI_EXPORT std::shared_ptr<QStringList> getFiles();

// Codes a text into a text of Windows-1252 characters and back (initialisation vector all zero).
CALDI_EXPORT CodingResult encryptString(QString text);
CALDI_EXPORT CodingResult decryptString(QString coded);

// Decodes an old container (CBC body, then 16 bytes of initialisation vector and 3 unused bytes) into
// `out`. `keyPart` fills key bytes 24..31; only its first 8 bytes count.
CALDI_EXPORT int decryptOldBlob(std::shared_ptr<QBuffer> in, std::shared_ptr<QBuffer> out, QByteArray keyPart);
