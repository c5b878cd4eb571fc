#include "tools/framework/apPaintModeSettings.h"

#include <cstdint>

namespace qv {

void TPaintModeSettings::setActiveHalftoneLevel256(int32_t level256) {
    halftonePattern->levels[activeSlot()] = std::clamp<int32_t>(level256, 0, 256);
}

void TPaintModeSettings::cycleHalftonePatternSlot(int32_t delta) {
    const int64_t slot = int64_t(halftonePatternSlot) + delta;
    halftonePatternSlot = int32_t(std::clamp<int64_t>(slot, 0, kSlotCount - 1));
}

void TPaintModeSettings::applyStereoDrawingDeltaToHalftonePatternOffset(
    const TStereoDrawSettings& settings, const std::vector<int32_t>& stereoDrawingShiftValues) {
    THalftonePattern& pattern = halftonePattern->getPattern();
    const int64_t delta =
        stereoDrawingShiftValues.empty() ? settings.offsetDelta : stereoDrawingShiftValues.front();
    // The remainder keeps the sign of the base offset; an empty pattern has no width to wrap in.
    const int64_t width = pattern.getWidth();
    const int64_t base = width > 0 ? int64_t(settings.baseOffset) % width : 0;
    // Only a shift of -2^31 leaves the 32-bit range; it stops at the edge.
    pattern.setOffsetX(int32_t(std::clamp<int64_t>(-delta - base, INT32_MIN, INT32_MAX)));
}

void TPaintModeSettings::resetHalftonePatternOffset() {
    halftonePattern->getPattern().setOffsetX(0);
}

namespace {
std::unique_ptr<TPaintModeSettings> gProcessPaintModeSettings;
}

TPaintModeSettings* getPaintModeSettings() {
    return gProcessPaintModeSettings.get();
}

void createPaintModeSettings() {
    gProcessPaintModeSettings = std::make_unique<TPaintModeSettings>();
}

void freePaintModeSettings() {
    gProcessPaintModeSettings.reset();
}

} // namespace qv
