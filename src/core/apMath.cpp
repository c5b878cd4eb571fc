#include "core/apMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::apMath {

bool isZero(double v, double epsilon) {
    if (epsilon == 0.0) epsilon = 1e-12;
    return std::fabs(v) <= epsilon;
}

bool sameValue(double a, double b, double epsilon) {
    if (epsilon == 0.0) epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    if (a > b) return a - b <= epsilon;
    return b - a <= epsilon;
}

int compareValue(double a, double b, double epsilon) {
    if (sameValue(a, b, epsilon)) return 0;
    return a < b ? -1 : 1;
}

int sign(double v) {
    if (v > 0.0) return 1;
    if (v < 0.0) return -1;
    return 0;
}

int64_t truncToInt64(double v) {
    if (std::isnan(v)) return 0;
    // 2^63 is exactly representable; everything at or above it is clamped.
    constexpr double limit = 9223372036854775808.0;
    if (v >= limit) return std::numeric_limits<int64_t>::max();
    if (v <= -limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

int64_t truncTolerant(double v) {
    if (v >= 0.0) return truncToInt64(v + 1e-13);
    return truncToInt64(v);
}

double roundToHalf(double v) {
    const double t = std::trunc(v);
    const double f = v - t;
    if (f >= 0.75) return t + 1.0;
    if (f >= 0.25) return t + 0.5;
    return t;
}

int32_t gcd(int32_t a, int32_t b) {
    // 64-bit so that the remainder of the smallest integer by -1 is defined.
    int64_t x = a;
    int64_t y = b;
    while (y != 0) {
        const int64_t r = x % y;
        x = y;
        y = r;
    }
    return static_cast<int32_t>(x);
}

int32_t greatestCommonDivisor(int32_t a, int32_t b) {
    if (std::min(a, b) <= 0) return 1;
    // For positive inputs the first divisor counting down from the smaller
    // one is exactly the Euclidean gcd, found without the long count-down.
    return gcd(a, b);
}

int64_t leastCommonMultiple(int32_t a, int32_t b) {
    if (a == b) return a;
    const int64_t larger = std::max(a, b);
    const int64_t smaller = std::min(a, b);
    if (smaller == 0) return larger;
    if (larger == 0) return 0;
    // k * larger is divisible by smaller exactly when k is a multiple of
    // |smaller| / gcd(|larger|, |smaller|): the first such multiple, directly.
    const int64_t absSmaller = smaller < 0 ? -smaller : smaller;
    int64_t x = larger < 0 ? -larger : larger;
    int64_t y = absSmaller;
    while (y != 0) {
        const int64_t r = x % y;
        x = y;
        y = r;
    }
    return larger * (absSmaller / x);
}

std::vector<int32_t> createSequence(int32_t start, int32_t n) {
    std::vector<int32_t> result;
    if (n <= 0) return result;
    result.reserve(static_cast<size_t>(n));
    // Wraps past the largest integer rather than overflowing.
    for (int32_t i = 0; i < n; ++i)
        result.push_back(static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(i)));
    return result;
}

} // namespace qv::apMath
