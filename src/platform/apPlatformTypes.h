#pragma once

#include <cstdint>
#include <vector>

namespace qv {

// Integer point of the windowing layer (32-bit x and y).
struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

using TPointArray = std::vector<TPoint>;

// Rectangle of the windowing layer: left, top, right, bottom. Whether right
// and bottom are inclusive is up to each conversion that fills it.
struct TRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Integer size of the windowing layer.
struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

} // namespace qv
