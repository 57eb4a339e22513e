#include "FloatText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include <QtGlobal>

namespace platform {

namespace {

constexpr std::uint64_t pow10[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
    100000000ull, 1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull, 10000000000000000000ull};

constexpr std::uint64_t lowest15 = pow10[14];
constexpr std::uint64_t beyond15 = pow10[15];

// The general text made by printf, for what the exact digits do not cover.
int generalText(double value, char* buf, char decimalSeparator)
{
    // Same digits as printf("%.15g"): fixed notation for exponents -4..14.
    char tmp[48];
    const auto res = std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::general, 15);
    const char* end = res.ptr;
    const char* e = static_cast<const char*>(std::memchr(tmp, 'e', size_t(end - tmp)));
    const char* mantissaEnd = e ? e : end;
    int n = 0;
    for (const char* p = tmp; p < mantissaEnd; ++p)
        buf[n++] = *p == '.' ? decimalSeparator : *p;
    if (e) {
        ++e;
        buf[n++] = 'E';
        if (*e == '-')
            buf[n++] = '-';
        if (*e == '+' || *e == '-')
            ++e;
        while (*e == '0' && e + 1 < end)
            ++e;
        while (e < end)
            buf[n++] = *e++;
    }
    if (n == 2 && buf[0] == '-' && buf[1] == '0') {
        buf[0] = '0';
        n = 1;
    }
    return n;
}

} // namespace

bool significantDigits15(double value, std::uint64_t& digits, int& exponent)
{
    const double a = std::fabs(value);
    if (!(a >= 1e-5 && a < 1e15))
        return false;
    // A first guess of the exponent; the powers below 1 are not exact, the check below mends that.
    static constexpr double bounds[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4, 1e5,
                                        1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14};
    int x = int(std::upper_bound(std::begin(bounds), std::end(bounds), a) - std::begin(bounds)) - 5;

    // a = m x 2^-shift exactly (a normal double here, 3 <= shift <= 69), so a x 10^(14 - x) is
    // m x 10^(14 - x) / 2^shift: below 2^117, an exact 128-bit product, and its rounding is exact.
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int shift = 1075 - int(bits >> 52);
    for (int tries = 0; tries < 3 && x >= -5 && x <= 14; ++tries) {
        const unsigned __int128 p = static_cast<unsigned __int128>(m) * pow10[14 - x];
        unsigned __int128 q = p >> shift;
        if (q >= beyond15) {
            ++x;
            continue;
        }
        if (q < lowest15) {
            --x;
            continue;
        }
        const unsigned __int128 rest = p - (q << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1u)))
            ++q;
        if (q == beyond15) {  // 9.99...95 rounds up to the next power of ten
            q = lowest15;
            ++x;
        }
        if (x > 14)
            return false;
        digits = std::uint64_t(q);
        exponent = x;
        return true;
    }
    return false;
}

int digitChars15(std::uint64_t digits, char* out)
{
    // Trailing zeros (at most 14) found by halving steps rather than digit by digit: most values
    // have a few digits and many zeros.
    int zeros = 0;
    std::uint64_t rest = digits;
    for (const int step : {8, 4, 2, 1}) {
        if (rest % pow10[step] == 0) {
            rest /= pow10[step];
            zeros += step;
        }
    }
    // All fifteen places at fixed positions, two at a time.
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    const auto two = [](std::uint32_t v, char* at) { std::memcpy(at, pairs + 2 * v, 2); };
    const auto four = [&two](std::uint32_t v, char* at) {
        two(v / 100, at);
        two(v % 100, at + 2);
    };
    const std::uint32_t high = std::uint32_t(digits / 100000000u);  // 7 places
    const std::uint32_t low = std::uint32_t(digits % 100000000u);    // 8 places
    out[0] = char('0' + high / 1000000u);
    two(high / 10000u % 100u, out + 1);
    four(high % 10000u, out + 3);
    four(low / 10000u, out + 7);
    four(low % 10000u, out + 11);
    return 15 - zeros;
}

int floatToChars(double value, char* buf, char decimalSeparator)
{
    if (std::isnan(value)) {
        std::memcpy(buf, "NAN", 3);
        return 3;
    }
    if (std::isinf(value)) {
        if (value > 0) {
            std::memcpy(buf, "INF", 3);
            return 3;
        }
        std::memcpy(buf, "-INF", 4);
        return 4;
    }
    // Nearly every value met in practice has its digits worked out exactly here, without the
    // general (and much slower) conversion.
    std::uint64_t digits = 0;
    int x = 0;
    if (!significantDigits15(value, digits, x))
        return generalText(value, buf, decimalSeparator);
    char d[16];
    const int len = digitChars15(digits, d);
    int n = 0;
    if (value < 0)
        buf[n++] = '-';
    if (x >= 0) {
        std::memcpy(buf + n, d, size_t(x + 1));
        n += x + 1;
        if (len > x + 1) {
            buf[n++] = decimalSeparator;
            std::memcpy(buf + n, d + x + 1, size_t(len - x - 1));
            n += len - x - 1;
        }
    } else if (x >= -4) {
        buf[n++] = '0';
        buf[n++] = decimalSeparator;
        for (int i = -1; i > x; --i)
            buf[n++] = '0';
        std::memcpy(buf + n, d, size_t(len));
        n += len;
    } else {
        buf[n++] = d[0];
        if (len > 1) {
            buf[n++] = decimalSeparator;
            std::memcpy(buf + n, d + 1, size_t(len - 1));
            n += len - 1;
        }
        std::memcpy(buf + n, "E-5", 3);
        n += 3;
    }
    return n;
}

} // namespace platform
