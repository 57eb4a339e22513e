#include "FloatText.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include <QtGlobal>

namespace platform {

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
    // Most values of a data file are integers once scaled, give or take the last bits: the
    // 15-digit text is then the integer itself. Clear cases only; the rest goes the exact way.
    const double a = std::fabs(value);
    if (a >= 1.0 && a < 1e15) {
        const double r = std::nearbyint(a);
        const quint64 whole = quint64(r);
        int digits = 1;
        for (quint64 t = whole; t >= 10; t /= 10)
            ++digits;
        static constexpr double scale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
        if (digits <= 15 && std::fabs(a - r) * scale[15 - digits] < 0.4) {
            int n = 0;
            if (value < 0)
                buf[n++] = '-';
            const auto res = std::to_chars(buf + n, buf + 32, whole);
            return int(res.ptr - buf);
        }
    }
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

} // namespace platform
