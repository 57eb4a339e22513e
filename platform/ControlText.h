#pragma once

#include <QString>

namespace platform {

// The text without blanks and control characters (code <= 32) at either end, as the class library's
// Trim does; characters inside are kept.
QString trimControls(const QString& text);

} // namespace platform
