#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/apColorTypes.h"
#include "document/project/apStereoDrawSettings.h"
#include "pixeldata/apHalftonePattern.h"

namespace qv {

// tlTransparent protects transparent pixels; tlImage lets only transparent
// pixels change.
enum class TTransparencyLockType : uint8_t { tlTransparent, tlImage };

// The process-wide parameters of the paint modes; the settings store keeps
// the stored ones in the section "Presets".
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

    // The number of level slots of the halftone pattern.
    static constexpr int32_t kSlotCount = 8;

    // The level (0..256) of the selected slot of the halftone pattern.
    int32_t getActiveHalfToneLevel256() const {
        const auto& levels = halftonePattern->levels;
        return std::clamp<int32_t>(levels[activeSlot()], 0, 256);
    }
    // Sets the selected slot's level, clamped to 0..256.
    void setActiveHalftoneLevel256(int32_t level256);
    // The selected slot's level as a fraction 0..1.
    double getActiveHalftoneLevel() const { return getActiveHalfToneLevel256() / 256.0; }
    // Moves the selected slot by delta, stopping at the first and the last.
    void cycleHalftonePatternSlot(int32_t delta);

    // Shifts the halftone pattern for the copy of a stereo pair: by the first
    // shift value, or the settings' offset delta when there is none, and back
    // by the base offset within one pattern width.
    void applyStereoDrawingDeltaToHalftonePatternOffset(const TStereoDrawSettings& settings,
                                                        const std::vector<int32_t>& stereoDrawingShiftValues);
    void resetHalftonePatternOffset();

private:
    // The selected slot, brought into range (a stored slot may be anything).
    size_t activeSlot() const { return size_t(std::clamp<int32_t>(halftonePatternSlot, 0, kSlotCount - 1)); }
};

// The process-wide paint-mode settings, made and freed with the settings
// store (their settings record, apToolsModelServices); null outside that time.
TPaintModeSettings* getPaintModeSettings();
void createPaintModeSettings();
void freePaintModeSettings();

} // namespace qv
