#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "pixeldata/apHalftonePattern.h"

namespace qv {

// tlTransparent protects transparent pixels; tlImage lets only transparent
// pixels change.
enum class TTransparencyLockType : uint8_t { tlTransparent, tlImage };

// The process-wide parameters of the paint modes. This first form holds the
// values the settings store keeps; the operations come with the paint modes.
class TPaintModeSettings {
public:
    int32_t Brighten = 25;
    int32_t Translucent = 63;
    int32_t Saturation = 25;
    int32_t Hue = 25;
    int32_t alphaShade = 15;
    int32_t halftonePatternSlot = 0;
    // The pattern of the halftone paint mode and of dithering while drawing.
    std::unique_ptr<TManagedHalftonePattern> halftonePattern = std::make_unique<TManagedHalftonePattern>();
    std::string halftonePatternsFolder;
    bool ditherInverse = false;
    bool ditherWhileDrawing = false;
    bool transparencyLockEnabled = false;
    TTransparencyLockType transparencyLockType = TTransparencyLockType::tlTransparent;
    bool mixPaintOnAlpha = true;

    // The level (0..256) of the selected slot of the halftone pattern.
    int32_t getActiveHalfToneLevel256() const {
        const auto& levels = halftonePattern->levels;
        const auto slot = std::clamp<int32_t>(halftonePatternSlot, 0, int32_t(levels.size()) - 1);
        return std::clamp<int32_t>(levels[size_t(slot)], 0, 256);
    }
};

} // namespace qv
