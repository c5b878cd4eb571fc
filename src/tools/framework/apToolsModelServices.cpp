/*
 * Registers two settings records and two callbacks with lower layers at start-up. Each record's
 * transfer function passes every key through one TSettingsTransfer, which serves both loading and
 * saving, with a default for each key. The paint-mode record also brings create and free
 * functions, and the tool record a loaded hook that validates values after reading. The callbacks
 * let pen pressure scale the drawing opacity and let tile-map code learn the brush size from brush
 * events.
 */
#include "tools/framework/apToolsModelServices.h"

#include <utility>

#include "appframe/apSettingsRecords.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "core/apFileUtils.h"
#include "tilemap/tmTileMapEngine.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apPenPressureTranslator.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace {

// The paint-mode keys; the pattern's file name belongs to the halftone
// pattern library's record (colourui), which knows the default pattern.
void transferPaintModeSettingsRecord(TSettingsTransfer& t) {
    // Null settings leave the whole record untransferred in both directions.
    TPaintModeSettings* settings = getPaintModeSettings();
    if (!settings) return;
    t.integer("PM_Brighten", settings->Brighten, 25);
    t.integer("PM_Translucent", settings->Translucent, 63);
    t.integer("PM_Saturation", settings->Saturation, 25);
    t.integer("PM_Hue", settings->Hue, 25);
    // The stored shade is written but never read back: every start uses 15.
    if (t.isWriting())
        t.integer("PM_AlphaShade", settings->alphaShade, 15);
    else
        settings->alphaShade = 15;
    t.integer("PM_halftonePatternSlot", settings->halftonePatternSlot, 0);
    // The user folder is the default only when reading; on writing the default is empty and
    // settingsUserFolder is not called.
    t.text("PM_halftonePatternsFolder", settings->halftonePatternsFolder,
           t.isWriting() ? "" : settingsUserFolder(getPatternsFolder));
    t.enumeration("paintModeSettings.transparencyLockType", settings->transparencyLockType,
                  TTransparencyLockType::tlTransparent, TTransparencyLockType::tlImage);
    t.boolean("paintModeSettings.mixPaintOnAlpha", settings->mixPaintOnAlpha, true);
}

void transferToolSettingsRecord(TSettingsTransfer& t) {
    t.boolean("continuousPaintingSettings.pixelPerfectDrawingEnabled",
              continuousPaintingSettings.pixelPerfectDrawingEnabled, false);
    // Without the fill-mode settings object, none of its keys are read or written.
    if (TShapeFillModeSettings* fill = shapeFillModeSettings.get()) {
        // The fill mode is only read; nothing is written under its key.
        if (!t.isWriting())
            t.enumeration("FloodFillMode", fill->fillMode, TShapeFillMode::ftPaintMode,
                          TShapeFillMode::ftAlignedBrushPattern);
        t.boolean("FloodFill.useHalftonePattern", fill->useHalftonePattern, false);
        t.integer("FloodFillTolerance", fill->tolerance, 0);
        t.boolean("FloodFill.isolated", fill->isolated, true);
        t.boolean("FloodFill.autoClose", fill->autoClose, false);
    }
    // The shape tools keep a finished drag open for the handles.
    t.boolean("lineSettings.extendedEditMode", lineSettings.extendedEditMode, false);
    t.boolean("filledShapeSettings.extendedEditMode", filledShapeSettings.extendedEditMode, false);
    // Default flsVisible, with 0 and flsPredefined as the bounds passed, the enum cast to fit the
    // byte field.
    t.ranged("pipette.layerSelection", pipette.layerSelection, uint8_t(TFrameLayerSelection::flsVisible), 0,
             int32_t(TFrameLayerSelection::flsPredefined));
    t.boolean("pipette.pickOnce", pipette.pickOnce, true);
    t.boolean("magnifier.relativeZoom", magnifier.relativeZoom, false);
    t.boolean("moveLayer.autoSelectLayer", moveLayer.autoSelectLayer, true);

    t.boolean("globalMiscToolSettings.stampAnimBrush", globalMiscToolSettings.stampAnimBrush, true);
    t.boolean("globalMiscToolSettings.animPainting", globalMiscToolSettings.animPainting, false);
    t.boolean("transformationSettings.relativeReferencePoint", transformationSettings.relativeReferencePoint,
              false);
    t.integer("dottedPainting.dotSpace", dottedPainting.dotSpace, 1);
    // Default 0, bounds 0 and 1: two modes.
    t.ranged("dottedPainting.mode", dottedPainting.mode, uint8_t(0), 0, 1);
    t.byte("magicWandBrushPickup.limitType", magicWandBrushPickup.limitType, 2);
    t.integer("magicWandBrushPickup.tolerance", magicWandBrushPickup.tolerance, 0);
    t.byte("magicWandBrushPickup.isolated", magicWandBrushPickup.isolated, 1);
    t.byte("magicWandSelection.isolated", magicWandSelection.isolated, 1);
    t.integer("magicWandSelection.tolerance", magicWandSelection.tolerance, 0);
    t.boolean("brushPickup.autoClose", brushPickup.autoClose, false);
    t.boolean("brushPickup.assignHandleOnBrushPickup", brushPickup.assignHandleOnBrushPickup, false);
    t.boolean("brushPickup.trimOnBrushPickup", brushPickup.trimOnBrushPickup, false);
    t.enumeration("brushPickup.brushPickupTransparencyMode", brushPickup.brushPickupTransparencyMode,
                  TBrushPickupTransparencyMode::bptLayer, TBrushPickupTransparencyMode::bptNoTransparency);
    t.integer("brushPickup.animBrushFramesToGrab", brushPickup.animBrushFramesToGrab, 10);
    t.boolean("brushPickup.pickAnimBrush", brushPickup.pickAnimBrush, true);
}

// The opacity percentage the pen's pressure makes of the set one.
int32_t penPressureOpacityPercent(int32_t opacity100) {
    const TPenPressureTranslator* translator = getPenPressureTranslator();
    // Without a translator, or with one that cannot apply opacity, the value passes through
    // unchanged; 80 stays 80.
    return translator && translator->canApplyOpacity() ? translator->getOpacityValue(opacity100) : opacity100;
}

// The size of the brush a redefinition or modification event is about.
bool readTileMapBrushEvent(const TAppEvent& event, TSize& brushSize) {
    // The base class supplies the brush; the second check keeps other brush events out, so they
    // give false and leave brushSize untouched.
    const auto* brushEvent = dynamic_cast<const TBrushEvent*>(&event);
    if (brushEvent == nullptr || brushEvent->getBrush() == nullptr) return false;
    if (dynamic_cast<const TBrushRedefinitionEvent*>(&event) == nullptr &&
        dynamic_cast<const TBrushModificationEvent*>(&event) == nullptr)
        return false;
    brushSize = TSize{brushEvent->getBrush()->getWidth(), brushEvent->getBrush()->getHeight()};
    return true;
}

} // namespace

void registerToolsModelServices() {
    TSettingsRecord paintMode;
    paintMode.name = "paintModeSettings";
    paintMode.create = &createPaintModeSettings;
    paintMode.free = &freePaintModeSettings;
    paintMode.transfer = &transferPaintModeSettingsRecord;
    // The record is moved into the registry, so paintMode is not used after this.
    registerSettingsRecord(std::move(paintMode));

    TSettingsRecord tools;
    tools.name = "toolSettings";
    // This record has no create or free function: its transfer reaches the tool settings objects
    // directly.
    tools.transfer = &transferToolSettingsRecord;
    // Stored counts and tolerances may be anything.
    tools.loaded = &validateToolSettings;
    registerSettingsRecord(std::move(tools));

    // Plain function pointers are installed; these functions have internal linkage and exist for
    // the whole program run.
    setPressureOpacitySource(&penPressureOpacityPercent);
    setTileMapBrushEventReader(&readTileMapBrushEvent);
}

} // namespace qv
