#pragma once

// Two doubles count as equal when they differ by at most 1e-5 absolutely or relatively;
// never when either is not a number.
bool isNearlyEqual(double a, double b);

// Rounding to the nearest whole number / tenth, halves to the even neighbour.
double roundHalfEven(double v);
double roundTenthHalfEven(double v);
