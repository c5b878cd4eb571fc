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

// The gradient fill modes (circular to outline gradient): only these use the
// halftone pattern of the fill settings.
constexpr bool isGradientFillMode(TShapeFillMode mode) {
    return mode >= TShapeFillMode::ftCircularGradient && mode <= TShapeFillMode::ftOutlineGradient;
}

// The brush fill modes: they paint the current brush with its own alpha and
// advance an animated brush after a flood fill.
constexpr bool isBrushFillMode(TShapeFillMode mode) {
    return mode == TShapeFillMode::ftBrushWrap || mode == TShapeFillMode::ftBrushPattern ||
           mode == TShapeFillMode::ftAlignedBrushPattern;
}

// The fill modes that need a direction from the user before they can fill.
constexpr bool isDirectionFillMode(TShapeFillMode mode) {
    switch (mode) {
    case TShapeFillMode::ftCircularGradient:
    case TShapeFillMode::ftHorizontalGradient:
    case TShapeFillMode::ftVerticalGradient:
    case TShapeFillMode::ftLinearGradient:
    case TShapeFillMode::ftRadialGradient:
    case TShapeFillMode::ftContourGradient:
        return true;
    default:
        return false;
    }
}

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
