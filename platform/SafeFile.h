#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Writes bytes as the whole new content of path, through a temporary file beside it and a rename.
// Every byte is flushed and counted on the disk, and synced, before the rename: a full disk, a
// file-size limit or a failing device leaves the previous file exactly as it was (never a shorter
// or empty one) and no temporary file behind. Returns false on any failure, with the system's
// reason in errorText when given. Runs on any thread; the sync can take a while on a slow disk, so
// work that must not wait (the user interface) writes small files only. A name that stands for a
// pipe, a device or a folder is refused and left as it is.
bool writeFileSafely(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);

} // namespace platform
