#pragma once

#include "ProgramFile.h"

#include <QByteArray>
#include <QString>

// The older ".tp" program text files (read only).
namespace programs {

// Reads a whole ".tp" text; the program is named after path. 152 for an empty text, 153 for any
// faulty or incomplete content (nothing is created from it).
ProgramLoadResult readProgramTp(const QByteArray& bytes, const QString& path);
// The same from a file; 152 when it does not exist or cannot be read.
ProgramLoadResult loadProgramTpFile(const QString& path);

// The text of a ".tp" file: a byte-order mark decides, else UTF-8 when valid, else Windows-1252.
QString decodeTpText(const QByteArray& bytes);

} // namespace programs
