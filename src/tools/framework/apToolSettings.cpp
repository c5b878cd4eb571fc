#include "tools/framework/apToolSettings.h"

namespace qv {

std::unique_ptr<TShapeFillModeSettings> shapeFillModeSettings;
TDottedPaintingSettings dottedPainting;
TContinuousPaintingSettings continuousPaintingSettings;
TPipetteSettings pipette;
TTransformationSettings transformationSettings;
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
    magnifier = TMagnifierSettings{};
    moveLayer = TMoveLayerSettings{};
    magicWandBrushPickup = TMagicWandBrushPickupSettings{};
    brushPickup = TBrushPickupSettings{};
    magicWandSelection = TMagicWandSelectionSettings{};
    globalMiscToolSettings = TGlobalMiscToolSettings{};
}

void freeToolSettings() {
    shapeFillModeSettings.reset();
}

} // namespace qv
