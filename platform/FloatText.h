#pragma once

namespace platform {

// The text of floatToStr (general format, 15 significant digits, "1E-5" form) written as bytes into
// buf, for paths that format millions of numbers. buf must hold 32 bytes; returns the length.
int floatToChars(double value, char* buf, char decimalSeparator);

} // namespace platform
