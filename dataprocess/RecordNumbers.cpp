/*
 * Reads the text of record cells into doubles and 64-bit integers, ignoring blanks at both ends.
 * parseNumber gathers digits into an integer, folds the comma position, written exponent and
 * caller's scale into one power of ten, then finishes with a single floating-point operation or
 * with std::from_chars on a rebuilt text. When either parser returns false, the caller's value is
 * left unchanged.
 */
#include "RecordNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace dataprocess {

namespace {

// Stops at 1e22 because that is the last power of ten a double holds exactly; parseNumber's limits
// of -22 and 22 depend on this length.
const double exactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

QByteArrayView trimmed(QByteArrayView cell)
{
    qsizetype b = 0, e = cell.size();
    // The cast keeps UTF-8 bytes from 128 up from comparing as negative, and so as blanks, where
    // char is signed.
    while (b < e && quint8(cell[b]) <= 32)
        ++b;
    while (e > b && quint8(cell[e - 1]) <= 32)
        --e;
    return cell.sliced(b, e - b);
}

bool equalsUpper(QByteArrayView cell, const char* word)
{
    qsizetype i = 0;
    for (; word[i] != '\0'; ++i) {
        if (i >= cell.size())
            return false;
        char c = cell[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    // A longer cell must not match: "INFO" against "INF" leaves i at 3 with size 4.
    return i == cell.size();
}

// The 15 significant digits of the largest double round up past it: "1,79769313486232E308" is that
// double as the writer gives it, not an overflow. digits x 10^exp10, digits without leading zeros.
bool roundedFromLargest(std::string digits, long long exp10)
{
    static const std::string largest = "179769313486232";
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exp10;
    }
    // The sum is the number of digits before the decimal point: 15 digits with exp10 294 give 309,
    // the magnitude of the largest double.
    if (qint64(digits.size()) + exp10 != 309)
        return false;
    // With equal magnitude and no leading zeros, text order is numeric order.
    return digits <= largest;
}

} // namespace

bool isBlank(QByteArrayView cell)
{
    return trimmed(cell).isEmpty();
}

bool parseNumber(QByteArrayView cellIn, int scale, double& value)
{
    const char* p = cellIn.data();
    const char* end = p + cellIn.size();
    while (p < end && quint8(*p) <= 32)
        ++p;
    while (end > p && quint8(end[-1]) <= 32)
        --end;
    if (p == end)
        return false;
    const char* const begin = p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }

    // Mantissa: its digits as an integer, and how many of them follow the decimal point.
    const char* const mantissaBegin = p;
    quint64 mantissa = 0;
    int significant = 0;
    int fractionDigits = 0;
    bool anyDigit = false, separator = false;
    for (; p < end; ++p) {
        const unsigned d = unsigned(quint8(*p)) - unsigned('0');
        if (d <= 9) {
            anyDigit = true;
            // Zeros after the comma count too: "0,05" gives mantissa 5 with two fraction digits.
            fractionDigits += separator;
            if (significant == 0 && d == 0)
                continue;
            // Nineteen digits always fit in 64 bits; later ones are only counted, which sends the
            // cell to the text path.
            if (++significant <= 19)
                mantissa = mantissa * 10 + d;
        } else if (*p == ',' && !separator) {
            separator = true;
        } else {
            break;
        }
    }
    const char* const mantissaEnd = p;
    if (!anyDigit) {
        const QByteArrayView word(mantissaBegin, end - mantissaBegin);
        // An infinity is a number beyond any double, as "1e400" is: no value to show or to write back.
        if (equalsUpper(word, "INF"))
            return false;
        // A signed "NAN" does not read.
        if (begin == mantissaBegin && equalsUpper(word, "NAN")) {
            value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        return false;
    }
    long long exponent = 0;
    if (p < end) {
        if (*p != 'e' && *p != 'E')
            return false;
        ++p;
        bool expNegative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            expNegative = *p == '-';
            ++p;
        }
        if (p >= end)
            return false;
        for (; p < end; ++p) {
            const unsigned d = unsigned(quint8(*p)) - unsigned('0');
            if (d > 9)
                return false;
            // Capped so that a long exponent cannot overflow, while its remaining characters are
            // still checked.
            if (exponent < 100000)
                exponent = exponent * 10 + d;
        }
        if (expNegative)
            exponent = -exponent;
    }
    // Settled before the range checks, so "0e999" reads as zero.
    if (significant == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    // "1,2e-5" with scale 0 becomes 12 x 10^-6.
    const long long exp10 = exponent - fractionDigits + scale;

    // Up to 15 digits and a power of ten that doubles hold exactly: one correctly rounded operation.
    if (significant <= 15 && exp10 >= -22 && exp10 <= 22) {
        double v = double(mantissa);
        // Negative powers divide because 0.1 and its like are inexact: "20,5" is 205 / 10.
        v = exp10 >= 0 ? v * exactPowers[exp10] : v / exactPowers[-exp10];
        value = negative ? -v : v;
        return true;
    }
    if (exp10 + significant > 400)
        return false;  // beyond any double
    if (exp10 + significant < -400) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    std::string text;
    text.reserve(size_t(mantissaEnd - mantissaBegin) + 8);
    // Copies from the cell, not from mantissa, so digits past the nineteenth still take part in
    // the rounding.
    for (const char* q = mantissaBegin; q < mantissaEnd; ++q)
        if (*q != ',' && !(text.empty() && *q == '0'))
            text.push_back(*q);
    text += 'e';
    text += std::to_string(exp10);
    double v = 0.0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        if (exp10 > 0 && !roundedFromLargest(text.substr(0, text.find('e')), exp10))
            return false;
        v = exp10 > 0 ? std::numeric_limits<double>::max() : 0.0;
    } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

bool parseInteger(QByteArrayView cellIn, qint64& value)
{
    const QByteArrayView cell = trimmed(cellIn);
    if (cell.isEmpty())
        return false;
    qint64 v = 0;
    const char* begin = cell.data();
    // std::from_chars accepts '-' but not '+'; "+-5" keeps its plus and therefore fails.
    if (*begin == '+' && cell.size() > 1 && begin[1] != '-')
        ++begin;
    const auto res = std::from_chars(begin, cell.data() + cell.size(), v);
    if (res.ec != std::errc() || res.ptr != cell.data() + cell.size() || begin == cell.data() + cell.size())
        return false;
    // The result is 64 bits wide, yet only int values pass: "2147483648" is refused.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = v;
    return true;
}

} // namespace dataprocess
