#pragma once

#include <cstdint>

namespace qv {

// x * y / 255 rounded to the nearest for bytes x and y (the quotient never
// ends in a half): the alpha multiply table's value in plain arithmetic, so
// that row loops using it vectorise. The alpha union of x and y is
// x + y - multiplyAlphaBytes(x, y).
inline uint32_t multiplyAlphaBytes(uint32_t x, uint32_t y) {
    const uint32_t t = x * y + 128u;
    return (t + (t >> 8)) >> 8;
}

} // namespace qv
