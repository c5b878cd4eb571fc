#pragma once

#include <cstdint>
#include <memory>

#include "pixeldata/apHalftonePattern.h"

namespace qv {

// The tool-settings records that pixel lines read, and the process-wide tool
// settings that the settings store keeps. The tool framework adds the rest.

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

// What becomes transparent in a picked-up brush.
enum class TBrushPickupTransparencyMode : uint8_t { bptSecondColor, bptLayer, bptAuto, bptNoTransparency };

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

struct TDottedPaintingSettings {
    uint8_t mode = 0; // 0 dot space, 1 brush-size aligned
    int32_t dotSpace = 0;
};

struct TContinuousPaintingSettings {
    bool pixelPerfectDrawingEnabled = false;
};

struct TPipetteSettings {
    uint8_t layerSelection = 1;
    uint8_t pickMode = 0;
    bool pickOnce = false;
};

// The switches of the transformation tools that the settings keep; the mode
// fields come with the transformation tools.
struct TTransformationSettings {
    bool previewProcessing = true;
    bool showHandles = true;
    bool relativeReferencePoint = false;
};

struct TMagnifierSettings {
    bool relativeZoom = false;
};

struct TMoveLayerSettings {
    bool autoSelectLayer = false;
};

struct TMagicWandBrushPickupSettings {
    int32_t tolerance = 0;
    uint8_t isolated = 0;
    uint8_t limitType = 2;
};

struct TBrushPickupSettings {
    bool assignHandleOnBrushPickup = false;
    bool trimOnBrushPickup = false;
    TBrushPickupTransparencyMode brushPickupTransparencyMode = TBrushPickupTransparencyMode::bptSecondColor;
    bool autoClose = false;
    int32_t animBrushFramesToGrab = 0;
    bool pickAnimBrush = false;
};

struct TMagicWandSelectionSettings {
    int32_t tolerance = 0;
    uint8_t isolated = 1;
};

struct TGlobalMiscToolSettings {
    bool stampAnimBrush = false;
    bool animPainting = false;
};

// The process-wide tool settings; initializeToolSettings creates the fill
// settings and sets every record to its start value, freeToolSettings frees
// the fill settings again.
extern std::unique_ptr<TShapeFillModeSettings> shapeFillModeSettings;
extern TDottedPaintingSettings dottedPainting;
extern TContinuousPaintingSettings continuousPaintingSettings;
extern TPipetteSettings pipette;
extern TTransformationSettings transformationSettings;
extern TMagnifierSettings magnifier;
extern TMoveLayerSettings moveLayer;
extern TMagicWandBrushPickupSettings magicWandBrushPickup;
extern TBrushPickupSettings brushPickup;
extern TMagicWandSelectionSettings magicWandSelection;
extern TGlobalMiscToolSettings globalMiscToolSettings;

void initializeToolSettings();
void freeToolSettings();

} // namespace qv
