#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace qv::apCanvasMath {

// The geometry keeps 32-bit coordinates; a value beyond that range (a huge
// zoom of a far position) is clamped instead of overflowing, and
// not-a-number gives 0.
inline int32_t clampToInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Truncation toward zero.
inline int32_t truncToInt(double v) {
    return clampToInt32(std::trunc(v));
}
// Halves away from zero.
inline int32_t roundHalfAway(double v) {
    return clampToInt32(std::round(v));
}
// Halves to the even neighbour.
inline int32_t roundHalfEven(double v) {
    return clampToInt32(std::nearbyint(v));
}
// The zoom factors below 1:1 are 1/n, which a single-precision scale holds
// only nearly (1/3 is 0.33333334): n for such a scale, else 0.
inline int32_t zoomDivisor(double scale) {
    if (!(scale > 0.0 && scale < 1.0)) return 0;
    const double n = std::round(1.0 / scale);
    return std::fabs(1.0 / scale - n) < 1e-4 ? static_cast<int32_t>(n) : 0;
}
// The scale taken exactly: 1/n for the zooms below 1:1. The screen and the
// cursor both convert with it, so the cursor meets the pixel shown.
inline double exactScale(double scale) {
    const int32_t n = zoomDivisor(scale);
    return n > 0 ? 1.0 / n : scale;
}

// Integer division toward zero, as the layout arithmetic uses it.
inline int32_t divTrunc(int32_t a, int32_t b) {
    return b == 0 ? 0 : static_cast<int32_t>(int64_t(a) / b);
}

} // namespace qv::apCanvasMath
