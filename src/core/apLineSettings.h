#pragma once

#include <cstdint>

namespace qv {

// The settings of a drawn line, shared by the line calculation and the tool
// options.

// How a line places its dots: every pixel, a dot whenever the distance to the
// last dot reaches n, or exactly n dots spread over the line.
enum class TDotMode : uint8_t { DContinous, DNthPixel, DNDots };

// stEvenStep makes a line whose runs all have the same length.
enum class TLineSnapType : uint8_t { stIsometric, stEvenStep };

struct TDottingSettings {
    int32_t n = 0;
    TDotMode mode = TDotMode::DContinous;
    friend bool operator==(const TDottingSettings&, const TDottingSettings&) = default;
};

struct TLineSettings {
    TDottingSettings dottingSettings;
    bool extendedEditMode = false;
    TLineSnapType snapType = TLineSnapType::stIsometric;
    friend bool operator==(const TLineSettings&, const TLineSettings&) = default;
};

} // namespace qv
