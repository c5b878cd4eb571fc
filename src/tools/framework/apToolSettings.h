#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "core/apLineSettings.h"
#include "document/project/apShapeFillModeSettings.h"
#include "pixeldata/apHalftonePattern.h"

namespace qv {

// The enumerations and records of the tool options, and the process-wide tool
// settings that the tool options window edits, the tools read and the
// settings store keeps.

// What becomes transparent in a picked-up brush.
enum class TBrushPickupTransparencyMode : uint8_t { bptSecondColor, bptLayer, bptAuto, bptNoTransparency };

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

// How the four-point transformation maps pixels, and what it does before and
// after mapping.
enum class TTransformationType : uint8_t { ttLinear, ttPerspective };
enum class TTransformationPreProcessing : uint8_t { tprNone, tprScale3x };
enum class TTransformationPostProcessing : uint8_t { tpoNone, tpoBilinear };

// The elements of the transformation settings; a change event names the ones
// it changed.
enum class TTransformationSettingsElement : uint8_t {
    tsReferencePoint,
    tsTransformationMode,
    tsPreprocessing,
    tsPostprocessing,
    tsPreviewProcessing,
    tsHandlesVisibility
};

// A set of TTransformationSettingsElement values, bit i for value i.
class TTransformationSettingsElements {
public:
    constexpr TTransformationSettingsElements() = default;
    constexpr TTransformationSettingsElements(std::initializer_list<TTransformationSettingsElement> items) {
        for (TTransformationSettingsElement item : items)
            include(item);
    }
    constexpr bool contains(TTransformationSettingsElement item) const { return (FBits & bit(item)) != 0; }
    constexpr bool isEmpty() const { return FBits == 0; }
    constexpr void include(TTransformationSettingsElement item) { FBits = uint8_t(FBits | bit(item)); }
    constexpr void exclude(TTransformationSettingsElement item) { FBits = uint8_t(FBits & ~bit(item)); }
    constexpr uint8_t asByte() const { return FBits; }
    friend constexpr bool operator==(TTransformationSettingsElements,
                                     TTransformationSettingsElements) = default;

private:
    static constexpr uint8_t bit(TTransformationSettingsElement item) {
        return uint8_t(1u << unsigned(item));
    }
    uint8_t FBits = 0;
};

// The switches of the transformation tools.
struct TTransformationSettings {
    TTransformationType transformationMode = TTransformationType::ttLinear;
    TTransformationPreProcessing preprocessing = TTransformationPreProcessing::tprNone;
    TTransformationPostProcessing postprocessing = TTransformationPostProcessing::tpoNone;
    bool previewProcessing = true;
    bool showHandles = true;
    bool relativeReferencePoint = false;
    friend bool operator==(const TTransformationSettings&, const TTransformationSettings&) = default;
};

struct TSelectionToolSettings {
    bool extendedEditMode = false; // shape selections
    bool autoClose = false;        // polygon selection
};

struct TFilledShapeSettings {
    bool extendedEditMode = false;
};

struct TMagnifierSettings {
    bool relativeZoom = false;
};

struct TMoveLayerSettings {
    bool autoSelectLayer = false;
};

struct TMagicWandBrushPickupSettings {
    int32_t tolerance = 0;
    uint8_t isolated = 1;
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
extern TDottedPaintingSettings dottedPainting;
extern TContinuousPaintingSettings continuousPaintingSettings;
extern TPipetteSettings pipette;
extern TTransformationSettings transformationSettings;
extern TSelectionToolSettings selectionToolSettings;
extern TFilledShapeSettings filledShapeSettings;
extern TLineSettings lineSettings;
extern TMagnifierSettings magnifier;
extern TMoveLayerSettings moveLayer;
extern TMagicWandBrushPickupSettings magicWandBrushPickup;
extern TBrushPickupSettings brushPickup;
extern TMagicWandSelectionSettings magicWandSelection;
extern TGlobalMiscToolSettings globalMiscToolSettings;

void initializeToolSettings();
void freeToolSettings();

// Limits of the stored and edited counts: a dot space, a line's dot count or
// a number of frames to grab below 1 or beyond these would divide by zero or
// run for ages.
inline constexpr int32_t kMaxDotSpace = 1024;
inline constexpr int32_t kMaxLineDotCount = 4096;
inline constexpr int32_t kMaxAnimBrushFramesToGrab = 1024;
// Colour distances and alpha differences never exceed this.
inline constexpr int32_t kMaxFillTolerance = 255;

// Brings every process-wide record into its valid range: counts and spaces
// to at least 1 and their caps, tolerances to 0..kMaxFillTolerance, byte
// switches to their listed values. The settings store runs it after reading.
void validateToolSettings();

} // namespace qv
