#include "Helperfunctions.h"

#include <algorithm>
#include <cmath>

bool isNearlyEqual(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    const double eps = double(1e-5f);
    const double d = std::fabs(a - b);
    return d <= eps || d <= eps * std::max(std::fabs(a), std::fabs(b));
}

namespace {
// Halves go to the even neighbour. A product such as 3 * 0.05 lands a hair off the half in binary;
// the decision follows the decimal value the user reads, so near-halves count as halves.
double roundScaled(double scaled)
{
    const double lo = std::floor(scaled);
    const double frac = scaled - lo;
    if (std::fabs(frac - 0.5) < 1e-9)
        return std::fmod(lo, 2.0) == 0.0 ? lo : lo + 1.0;
    return std::nearbyint(scaled);
}
} // namespace

double roundHalfEven(double v)
{
    if (!std::isfinite(v))
        return v;
    return roundScaled(v);
}

double roundTenthHalfEven(double v)
{
    if (!std::isfinite(v))
        return v;
    return roundScaled(v * 10.0) / 10.0;
}
