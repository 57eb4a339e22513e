#pragma once

#include "SeriesData.h"

#include <cstdint>

// Figures of one series over a stretch of time [start, end] (date-times on the series' own time axis,
// start <= end). Every function returns 0 when end is not after start or the series has no point.
// Pure functions: they keep nothing and change nothing.

// Half the spread of the values with start <= x <= end; 0 for fewer than two points.
double statisticStability(const SeriesData& series, double start, double end);
// Mean of the values with start <= x <= end; 0 for fewer than two points.
double statisticMean(const SeriesData& series, double start, double end);
// Population variance (divisor n) of the values with start <= x <= end; 0 for fewer than two points.
double statisticVariance(const SeriesData& series, double start, double end);
// Change of value per minute from the first point at or after start to the last point at or before end.
double statisticSlope(const SeriesData& series, double start, double end);
// Value at end minus value at start: the first point at or after start, and the point of the end's
// second (or else the last point at or before end).
double statisticDifference(const SeriesData& series, double start, double end);
// Trapezoid integral in value x hours over every segment whose right end lies in (start, end].
double statisticIntegral(const SeriesData& series, double start, double end);

// A date-time as whole milliseconds (days x 86,400,000 plus the time of day rounded to the millisecond).
std::int64_t dateTimeToMs(double t);
