#pragma once

// Whether two values of a row are the same: a gap (NaN) is the same as a gap only, two numbers are
// the same when equal or closer than a tolerance. By default two readings are one value when they
// lie closer than half a hundredth (the devices give their values to two decimals); a test that
// needs a number back to its last digits, or exactly, says how close.
//
// Threads: any.

#include <cmath>

namespace rowvalues {

// Half the last decimal of a device's value.
constexpr double readingTolerance = 0.005;

inline bool sameValue(double a, double b, double tolerance = readingTolerance)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b || std::fabs(a - b) < tolerance;
}

} // namespace rowvalues
