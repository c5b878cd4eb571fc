#pragma once

#include <cstdint>
#include <memory>

#include "pixeldata/apHalftonePattern.h"

namespace qv {

// How a closed shape or a flood fill is filled.
enum class TShapeFillMode : uint8_t {
    ftPaintMode,
    ftOutline,
    ftCircularGradient,
    ftHorizontalGradient,
    ftVerticalGradient,
    ftLinearGradient,
    ftRadialGradient,
    ftHorizLineContourGradient,
    ftVertLineContourGradient,
    ftContourGradient,
    ftOutlineGradient,
    ftBrushWrap,
    ftBrushPattern,
    ftAlignedBrushPattern
};

// The flood-fill and shape-fill settings.
struct TShapeFillModeSettings {
    TShapeFillMode fillMode = TShapeFillMode::ftPaintMode;
    int32_t tolerance = 0;
    bool isolated = false;
    bool autoClose = false;
    std::unique_ptr<TManagedHalftonePattern> halftonePattern = std::make_unique<TManagedHalftonePattern>();
    bool useHalftonePattern = false;
    bool stopOnVisibleLayers = false;

    // The pattern while the fill uses one, else null.
    THalftonePattern* getActiveHalftonePattern() {
        return useHalftonePattern ? &halftonePattern->getPattern() : nullptr;
    }
};

// The process-wide fill settings, made with the other tool settings at start-up.
extern std::unique_ptr<TShapeFillModeSettings> shapeFillModeSettings;

} // namespace qv
