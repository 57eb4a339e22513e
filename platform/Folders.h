#pragma once

#include <QString>

namespace platform {

// The per-user temporary folder "<tmp>/caldimorex-<uid>/" (with the trailing slash), created with
// mode 0700. Returns the empty text when it exists but is a symlink, not a folder, or not ours:
// callers then have nowhere safe to write and must say so.
QString userTempFolder();

// The folder of the running executable, with the trailing slash.
QString programFolder();

} // namespace platform
