#pragma once

#include <cstdint>
#include <vector>

namespace qv::apMath {

// Tolerance used by the geometry types for equality and is-zero tests.
inline constexpr double kDefaultPrecision = 1e-6;

// |v| <= epsilon; an epsilon of 0 means 1e-12.
bool isZero(double v, double epsilon = 0.0);
// |a - b| <= epsilon; an epsilon of 0 means max(min(|a|, |b|) * 1e-12, 1e-12).
bool sameValue(double a, double b, double epsilon = 0.0);
// 0 when a and b are the same value within epsilon, else -1 (a < b) or 1 (a > b).
int compareValue(double a, double b, double epsilon = 0.0);
// -1, 0 or 1 (0 for both +0 and -0, and for not-a-number).
int sign(double v);

// Truncates toward zero into 64 bits; out-of-range values are clamped and
// not-a-number gives 0.
int64_t truncToInt64(double v);

// Truncation toward zero where a non-negative value less than 1e-13 below an
// integer counts as that integer; negative values are truncated plainly.
int64_t truncTolerant(double v);

// Rounds to a multiple of 0.5 by the fraction f: below 0.25 (every negative
// value) truncates, 0.25 up to 0.75 gives trunc + 0.5, from 0.75 trunc + 1.
double roundToHalf(double v);

// Greatest common divisor by Euclid's remainder loop; gcd(a, 0) = a.
int32_t gcd(int32_t a, int32_t b);
// The largest value from the smaller input down to 1 that divides both; 1
// when the smaller input is 0 or negative.
int32_t greatestCommonDivisor(int32_t a, int32_t b);
// a when a = b; the larger when the smaller is 0; else the first multiple of
// the larger that the smaller divides. 64-bit so that it cannot overflow.
int64_t leastCommonMultiple(int32_t a, int32_t b);

// start, start + 1, ..., start + n - 1 (empty for n <= 0).
std::vector<int32_t> createSequence(int32_t start, int32_t n);

} // namespace qv::apMath
