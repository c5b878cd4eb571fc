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
// Integer division toward zero, as the layout arithmetic uses it.
inline int32_t divTrunc(int32_t a, int32_t b) {
    return b == 0 ? 0 : static_cast<int32_t>(int64_t(a) / b);
}

} // namespace qv::apCanvasMath
