#pragma once

#include <cstdint>

namespace platform {

// The text of floatToStr (general format, 15 significant digits, "1E-5" form) written as bytes into
// buf, for paths that format millions of numbers. buf must hold 32 bytes; returns the length.
int floatToChars(double value, char* buf, char decimalSeparator);

// The 15 significant digits of |value| rounded as printf rounds them (exactly, ties to even), and the
// decimal exponent of the first digit. Only for the exponents -5..14, where the general text is the
// fixed form or "d,dddE-5": returns false for any other value (zero, NaN and infinities included).
// digits then lies in [10^14, 10^15).
bool significantDigits15(double value, std::uint64_t& digits, int& exponent);

// The 15 characters of digits (10^14 <= digits < 10^15) and how many of them are left when trailing
// zeros are dropped.
int digitChars15(std::uint64_t digits, char* out);

} // namespace platform
