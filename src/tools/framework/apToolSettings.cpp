/*
 * Defines the process-wide tool settings, resets them to their start values, and clamps them into
 * range after they are read.
 */
#include "tools/framework/apToolSettings.h"

#include <algorithm>

namespace qv {

// Unlike the other records, this one is heap-allocated. It is null before initializeToolSettings
// and after freeToolSettings, and validateToolSettings skips it while it is null.
std::unique_ptr<TShapeFillModeSettings> shapeFillModeSettings;
TDottedPaintingSettings dottedPainting;
TContinuousPaintingSettings continuousPaintingSettings;
TPipetteSettings pipette;
TTransformationSettings transformationSettings;
TSelectionToolSettings selectionToolSettings;
TFilledShapeSettings filledShapeSettings;
TLineSettings lineSettings;
TMagnifierSettings magnifier;
TMoveLayerSettings moveLayer;
TMagicWandBrushPickupSettings magicWandBrushPickup;
TBrushPickupSettings brushPickup;
TMagicWandSelectionSettings magicWandSelection;
TGlobalMiscToolSettings globalMiscToolSettings;

void initializeToolSettings() {
    shapeFillModeSettings = std::make_unique<TShapeFillModeSettings>();
    dottedPainting = TDottedPaintingSettings{};
    continuousPaintingSettings = TContinuousPaintingSettings{};
    pipette = TPipetteSettings{};
    transformationSettings = TTransformationSettings{};
    selectionToolSettings = TSelectionToolSettings{};
    filledShapeSettings = TFilledShapeSettings{};
    lineSettings = TLineSettings{};
    // Lines start with 8 dots, overriding the record's default.
    lineSettings.dottingSettings.n = 8;
    magnifier = TMagnifierSettings{};
    moveLayer = TMoveLayerSettings{};
    magicWandBrushPickup = TMagicWandBrushPickupSettings{};
    brushPickup = TBrushPickupSettings{};
    magicWandSelection = TMagicWandSelectionSettings{};
    globalMiscToolSettings = TGlobalMiscToolSettings{};
}

void freeToolSettings() {
    // Only the fill settings are freed. The other records keep their values until the next
    // initialisation.
    shapeFillModeSettings.reset();
}

void validateToolSettings() {
    // limit clamps at both ends, while limitByte caps only from above because an unsigned byte
    // cannot fall below 0. For example, dotSpace 0 becomes 1 and 5000 becomes 1024.
    auto limit = [](int32_t& value, int32_t low, int32_t high) { value = std::clamp(value, low, high); };
    auto limitByte = [](uint8_t& value, uint8_t high) { value = std::min(value, high); };
    if (shapeFillModeSettings) limit(shapeFillModeSettings->tolerance, 0, kMaxFillTolerance);
    limitByte(dottedPainting.mode, 1);
    limit(dottedPainting.dotSpace, 1, kMaxDotSpace);
    limit(lineSettings.dottingSettings.n, 1, kMaxLineDotCount);
    limit(magicWandBrushPickup.tolerance, 0, kMaxFillTolerance);
    limitByte(magicWandBrushPickup.isolated, 1);
    // limitType accepts 0, 1 and 2, so a stored 7 becomes 2.
    limitByte(magicWandBrushPickup.limitType, 2);
    limit(magicWandSelection.tolerance, 0, kMaxFillTolerance);
    limitByte(magicWandSelection.isolated, 1);
    limit(brushPickup.animBrushFramesToGrab, 1, kMaxAnimBrushFramesToGrab);
}

} // namespace qv
