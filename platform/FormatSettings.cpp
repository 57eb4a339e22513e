/*
 * Turns numbers into text and text back into numbers under a replaceable set of separators. The
 * formatting side lets printf choose the digits, then rewrites its '.' and exponent into the
 * program's form. The parsing side goes the other way: it rebuilds the input as plain ASCII with
 * '.', which from_chars then reads. Callers that pass no settings share one process-wide object,
 * so a change to it shows in their next call.
 */
#include "FormatSettings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {

FormatSettings& formatSettings()
{
    static FormatSettings settings;
    return settings;
}

QString floatToStr(double value, const FormatSettings& fs)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    char buf[64];
    // %G switches to the exponent form outside -4..14, as the class library does.
    std::snprintf(buf, sizeof buf, "%.15G", value);
    QString out;
    const char* e = std::strchr(buf, 'E');
    const size_t mantissaLen = e ? size_t(e - buf) : std::strlen(buf);
    for (size_t i = 0; i < mantissaLen; ++i)
        out += buf[i] == '.' ? fs.decimalSeparator : QChar(QLatin1Char(buf[i]));
    // printf pads the exponent and signs it: "1E+20" becomes "1E20" and "1E-05" becomes "1E-5".
    if (e) {
        ++e;
        bool negative = false;
        if (*e == '+' || *e == '-')
            negative = *e++ == '-';
        // The look-ahead keeps the last digit, so an exponent can't be stripped to nothing.
        while (*e == '0' && e[1] != '\0')
            ++e;
        out += QLatin1Char('E');
        if (negative)
            out += QLatin1Char('-');
        out += QLatin1String(e);
    }
    if (out == QLatin1String("-0"))
        out = QStringLiteral("0");
    return out;
}

QString floatToStrFixed(double value, int decimals, const FormatSettings& fs)
{
    if (!std::isfinite(value))
        return floatToStr(value, fs);
    // The largest double has 309 integer digits; with sign, point, 18 decimals and the terminator
    // that is 330 bytes.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 18), value);
    QString out = QString::fromLatin1(buf);
    out.replace(QLatin1Char('.'), fs.decimalSeparator);
    return out;
}

bool tryStrToFloat(const QString& text, double& value, const FormatSettings& fs)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 300)
        return false;
    std::string ascii;
    ascii.reserve(t.size());
    bool seenSeparator = false;
    bool seenExponent = false;
    bool seenDigit = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == fs.decimalSeparator && !seenSeparator && !seenExponent) {
            seenSeparator = true;
            ascii += '.';
        } else if (c.isDigit() && c.unicode() < 128) {
            seenDigit = true;
            ascii += char(c.unicode());
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && seenDigit && !seenExponent) {
            seenExponent = true;
            ascii += 'e';
            if (i + 1 < t.size() && (t[i + 1] == QLatin1Char('+') || t[i + 1] == QLatin1Char('-')))
                ascii += char(t[++i].unicode());
        } else if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && i == 0) {
            // A leading '+' is accepted but dropped, because from_chars takes no plus sign before
            // the mantissa.
            if (c == QLatin1Char('-'))
                ascii += '-';
        } else {
            return false;
        }
    }
    // seenDigit is tested first: it guarantees that ascii is not empty when back() is called.
    if (!seenDigit || ascii.back() == 'e' || ascii.back() == '+' || ascii.back() == '-')
        return false;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    // A number out of range, such as "1e400", fails here with value still untouched.
    if (ec != std::errc() || ptr != ascii.data() + ascii.size())
        return false;
    value = v;
    return true;
}

bool tryStrToInt(const QString& text, int& value)
{
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // Parsing in 64 bits lets the range be checked before narrowing: "$FFFFFFFF" is 4294967295 and
    // is refused, not wrapped to -1.
    if (!ok || v < INT_MIN || v > INT_MAX)
        return false;
    value = int(v);
    return true;
}

} // namespace platform
