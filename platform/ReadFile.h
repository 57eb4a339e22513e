#pragma once

#include <QFile>
#include <QString>

namespace platform {

// Opens file (its name set) for reading when it names a regular file, and only then. A pipe, a
// device or a socket under a file's name is refused at once: the open of a pipe that no one writes
// waits for ever, and a device such as /dev/zero reads without end and has no size to check first.
// A folder is refused too. Returns false with the reason in errorText when given.
bool openRegularFile(QFile& file, QString* errorText = nullptr);

// Why a name that is there but no regular file is refused: a folder's system text, else one text for
// a pipe, a device or a socket.
QString notRegularFileText(bool folder);

} // namespace platform
