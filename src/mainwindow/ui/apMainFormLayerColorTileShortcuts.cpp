/*
 * Registers keyboard-only commands for layers, the light table, plane visibility, colour and
 * gradient stepping, tile-map edit modes and the floating palette. Each command looks up the
 * current project, and often its active layer, at the moment of the press, acts, and then sends a
 * UI update event naming what to refresh; nothing is kept between presses. The helpers in the
 * detail namespace share this fetch, act and notify pattern. Temporary tile-mode keys register a
 * handler with the form's temporary shortcut processor that restores the earlier mode on release.
 */
#include "mainwindow/ui/apMainFormLayerColorTileShortcuts.h"

#include <any>
#include <memory>
#include <string>
#include <utility>

#include "appframe/apMenuModel.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "colourui/ui/apDlgFloatingPalette.h"
#include "document/history/frames/hiFramePositionRotateOperation.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apMouseWheelProcessing.h"
#include "mainwindow/ui/apKeyboardProcessing.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tilemap/tmTileMapEngine.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

namespace layerColorTileShortcutsDetail {

using E = TUiUpdateElements;

// Without a queue the event is discarded.
void sendEvent(std::unique_ptr<TAppEvent> event) {
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(std::move(event));
}

void sendUiUpdate(TUiUpdateElementsSet elements) {
    sendEvent(std::make_unique<TUiUpdateEvent>(elements));
}

void layersUi() {
    sendUiUpdate(TUiUpdateElementsSet{E::ueActiveFramePixelDisplay, E::ueLayers});
}

void cursorRefresh() {
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(true);
}

// The project out-parameter is set even when no layer is returned; callers use it only after
// getting a non-null layer.
TProjectLayer* activeLayer(TProject*& project) {
    project = getCurrentProject();
    return project != nullptr ? project->getLayerStack().getActiveLayer() : nullptr;
}

bool hasEnabledEffects(const TProjectLayer& layer) {
    // Short-circuit: the effect stack is read only for layers that support effects.
    return layer.supportsEffects() && layer.getEffectStack()->isAnyEffectEnabled();
}

// A command on the project alone (the layer utilities).
void onProject(TMainForm& form, const char* name, void (*action)(TProject&)) {
    // The action is a plain function pointer captured by value, so the command does not depend on
    // this call's frame.
    form.setCommand(name, [action] {
        if (TProject* project = getCurrentProject()) {
            action(*project);
            layersUi();
        }
    });
}

// A command on the project and its active layer.
void onActiveLayer(TMainForm& form, const char* name, void (*action)(TProject&, TProjectLayer*)) {
    form.setCommand(name, [action] {
        TProject* project = nullptr;
        if (TProjectLayer* layer = activeLayer(project)) {
            action(*project, layer);
            layersUi();
        }
    });
}

// One plane's visibility switched, only while the other plane is visible:
// the two keys never hide both planes.
void togglePlane(TFrameContainerType plane, TFrameContainerType other) {
    TProject* project = getCurrentProject();
    // Plane toggling applies only to projects with alpha enabled.
    if (project == nullptr || !project->isAlphaEnabled()) return;
    TProjectLayerStack& stack = project->getLayerStack();
    TPlaneTypeSet planes = stack.getVisiblePlanes();
    // Example: with both planes visible, hiding colour leaves {alpha}; the colour key then shows
    // colour again, while the alpha key does nothing because its other plane, colour, is hidden.
    if (!planes.contains(other)) return;
    if (planes.contains(plane))
        planes.exclude(plane);
    else
        planes.include(plane);
    stack.setVisiblePlanes(planes);
    layersUi();
}

void shiftFramePositions(TMainForm& form, bool forward) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    TOperationHistory& history = project->getOperationHistory();
    auto operation = std::make_unique<TFramePositionRotateOperation>(&history);
    // The operation is appended to the history only after it executes successfully; a failed
    // rotation leaves the history untouched. Forward maps to rdRight.
    if (!operation->execute(forward ? TRotateDirection::rdRight : TRotateDirection::rdLeft)) return;
    // The active frame's data is backed up after the rotation and before the operation is
    // recorded.
    project->backupActiveFrameData();
    history.append(std::move(operation));
    sendEvent(std::make_unique<TUiUpdateEvent>(
        &form, TUiUpdateElementsSet{E::ueActiveFramePixelDisplay, E::ueAnimationSettings, E::ueColorPalettes}));
}

TGradientCollection* mainGradients(TProject& project) {
    // Uses the layer stack's main edit plane, unlike selectGradientCommand, which always uses the
    // indexed-colour plane.
    return &project.getGradients(project.getLayerStack().getMainEditPlane());
}

void selectNextGradient(TMainForm& form, bool forward) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    TGradientCollection* gradients = mainGradients(*project);
    // With an empty collection there is nothing to step through, so the display is left as it is.
    if (gradients->getCount() == 0) return;
    gradients->selectNextGradient(forward);
    form.updateGradientDisplay();
    cursorRefresh();
}

void flipGradient(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    TGradient* gradient = mainGradients(*project)->getSelectedGradient();
    if (gradient == nullptr) return;
    gradient->flip();
    form.updateGradientDisplay();
    cursorRefresh();
}

// The background drawing colour becomes the active layer's transparent
// colour (the stack's background colour index when the layer has none),
// marked as transparent.
void selectTransparencyAsBackground(TMainForm& form) {
    TProject* project = nullptr;
    TProjectLayer* layer = activeLayer(project);
    TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    if (project == nullptr || values == nullptr) return;
    // -1 marks an active layer that is missing. Any index outside 0 to 255 falls back to the
    // stack's background colour index. For example, a layer colour of -1 with a stack index of 0
    // gives 0. If the fallback is also out of range, nothing changes.
    int32_t index = layer != nullptr ? layer->getTransparentColor() : -1;
    if (index < 0 || index > 255) index = project->getLayerStack().backgroundColorIndex;
    if (index < 0 || index > 255) return;
    values->setBackgroundDrawingColor(index);
    values->setForceBackgroundColorTransparent(true);
    sendEvent(std::make_unique<TDrawingColorChangedEvent>());
    form.updateColorSelectors();
    form.updateGradientDisplay();
    cursorRefresh();
}

// The tile edit modes: the key of the active mode switches it back to the
// base mode; a temporary key restores the mode before its press on release.
template <typename TMode>
void switchTileEditMode(TMainForm& form, TMode wanted, TMode base, bool temporary, const char* item,
                        TMode (TTileMapEngine::*get)() const, void (TTileMapEngine::*set)(TMode)) {
    TProject* project = getCurrentProject();
    // Requires tile mapping on the current project, and forces the engine's update mode to modify
    // tiles on every press.
    if (project == nullptr || !project->isTileMappingEnabled()) return;
    TTileMapEngine* engine = project->getTileMapEngine();
    if (engine == nullptr) return;
    engine->setUpdateMode(TTileMapUpdateMode::tmumModifyTiles);
    const TMode present = (engine->*get)();
    // Pressing the key of the active mode returns to base. For example, present etemModify with
    // wanted etemAutoPlaceMatching gives AutoPlaceMatching, and a second press gives etemModify.
    TMode mode = present == wanted ? base : wanted;
    // The restore handler is registered only when switching into the wanted mode. Its key comes
    // from the menu item of the same name, and a key of 0 leaves no handler, so the switch then
    // stays.
    if (present != wanted && temporary) {
        const TMenuItem* menuItem = form.getMainMenu().getItems().find(item);
        const TShortCut key = menuItem != nullptr ? menuItem->getShortCut() : TShortCut(0);
        if (key != 0) {
            // The mode in force before the press travels as the std::any value and is set back
            // when the handler runs.
            form.getTemporaryShortcutProcessor().activate(
                key,
                [&form, engineProject = project, get, set](std::any& value) {
                    // The project may have been closed meanwhile.
                    if (getCurrentProject() != engineProject || !value.has_value()) return;
                    TTileMapEngine* current = engineProject->getTileMapEngine();
                    if (current == nullptr) return;
                    (current->*set)(std::any_cast<TMode>(value));
                    form.updateTileMappingMenus();
                    form.refreshTileMappingOptions();
                },
                false, std::any(present));
        }
    }
    (engine->*set)(mode);
    form.updateTileMappingMenus();
    form.refreshTileMappingOptions();
    sendUiUpdate(TUiUpdateElementsSet{E::ueTileMappingEditOptions});
}

void checkTileMapIntegrity() {
    TProject* project = getCurrentProject();
    if (project == nullptr || !project->isTileMappingEnabled()) return;
    TTileMapEngine* engine = project->getTileMapEngine();
    if (engine == nullptr) return;
    // The check runs only in sync mode; otherwise an error popup is shown.
    if (!engine->getSyncModeEnabled()) {
        showMessagePopup(getText("STRING_CONST.tileMapping.error.syncModeRequired"), TMsgDlgType::mtError,
                         {TMsgDlgBtn::mbOK});
        return;
    }
    // An empty string from checkIntegrity means the check passed.
    const std::string error = engine->checkIntegrity();
    if (!error.empty())
        showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    else
        showMessagePopup(getText("STRING_CONST.tileMapping.info.integrityCheckPassed"),
                         TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

} // namespace layerColorTileShortcutsDetail

void swapForegroundBackgroundDrawingColors() {
    using namespace layerColorTileShortcutsDetail;
    TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    if (values == nullptr) return;
    const int32_t foreground = values->getForegroundDrawingColor();
    const int32_t background = values->getBackgroundDrawingColor();
    // Background is set first and foreground second, each followed by its own colour-changed
    // event, and both force-transparent flags are cleared.
    values->setBackgroundDrawingColor(foreground);
    values->setForceBackgroundColorTransparent(false);
    sendEvent(std::make_unique<TDrawingColorChangedEvent>());
    values->setForegroundDrawingColor(background);
    values->setForceForegroundColorTransparent(false);
    sendEvent(std::make_unique<TDrawingColorChangedEvent>());
    if (TBitmapBrush* brush = getCurrentBrush())
        brush->setColors(uint8_t(background), brush->getTransparentColor());
    cursorRefresh();
}

void installLayerColorTileShortcuts(TMainForm& form) {
    using namespace layerColorTileShortcutsDetail;

    // ---- Layers
    form.setCommand("shortCutToggleLightTable", [] {
        TProject* project = nullptr;
        if (TProjectLayer* layer = activeLayer(project)) {
            layer->enableOnionSkin = !layer->enableOnionSkin;
            layersUi();
        }
    });
    // The new state is the opposite of the active layer's state. It is applied to every other
    // effectively visible layer and to the active layer even if that one is hidden. For example,
    // an active layer with onion skin on turns it off on all of them.
    form.setCommand("shortCutLightTableToggleAllLayers", [] {
        TProject* project = nullptr;
        TProjectLayer* active = activeLayer(project);
        if (active == nullptr) return;
        const bool enable = !active->enableOnionSkin;
        for (const auto& layer : project->getLayerStack().getLayers())
            if (layer.get() != active && layer->isEffectivelyVisible()) layer->enableOnionSkin = enable;
        active->enableOnionSkin = enable;
        layersUi();
    });
    form.setCommand("shortCutToggleLightTableTintMode", [] {
        TProject* project = getCurrentProject();
        if (project == nullptr) return;
        project->lightTableSettings.tint = !project->lightTableSettings.tint;
        sendUiUpdate(TUiUpdateElementsSet{E::ueActiveFramePixelDisplay});
    });
    form.setCommand("shortCutNextLayer", [] {
        if (TProject* project = getCurrentProject()) {
            project->getLayerStack().gotoNextLayer();
            sendUiUpdate(TUiUpdateElementsSet{E::ueLayerSelection});
        }
    });
    form.setCommand("shortCutPreviousLayer", [] {
        if (TProject* project = getCurrentProject()) {
            project->getLayerStack().gotoPreviousLayer();
            sendUiUpdate(TUiUpdateElementsSet{E::ueLayerSelection});
        }
    });
    onProject(form, "shortCutMoveLayerBottom", &TLayerUtils::moveLayersBottom);
    onProject(form, "shortCutMoveLayerTopmost", &TLayerUtils::moveLayersTop);
    onProject(form, "shortCutMoveLayerDown", &TLayerUtils::moveLayersDown);
    onProject(form, "shortCutMoveLayerUp", &TLayerUtils::moveLayersUp);
    onProject(form, "shortCutUnGroupSelectedLayers", &TLayerUtils::ungroupSelectedLayers);
    onProject(form, "shortCutGroupSelectedLayers", &TLayerUtils::groupSelectedLayers);
    onActiveLayer(form, "shortCutToggleLayerLock", &TLayerUtils::toggleLayerLock);
    onActiveLayer(form, "shortCutToggleLayerCollapseState", &TLayerUtils::toggleLayerCollapseState);
    form.setCommand("shortCutOpenLayerEffectsSettings", [] {
        TProject* project = nullptr;
        if (TProjectLayer* layer = activeLayer(project)) {
            TLayerUtils::editLayerEffects(*project, layer);
            layersUi();
        }
    });
    form.setCommand("shortCutToggleLayerVisibility", [] {
        TProject* project = nullptr;
        TProjectLayer* layer = activeLayer(project);
        if (layer == nullptr) return;
        TProjectLayerStack& stack = project->getLayerStack();
        // The solo-mode store is emptied first, so a plain visibility change is not undone by a
        // later solo restore.
        stack.emptySoloModeLayerStore();
        stack.setSelectedVisible(!layer->isVisible(), layer);
        layersUi();
    });
    form.setCommand("shortCutToggleLayerSoloMode", [] {
        TProject* project = nullptr;
        TProjectLayer* layer = activeLayer(project);
        if (layer == nullptr) return;
        TProjectLayerStack& stack = project->getLayerStack();
        const std::string id = layer->getId();
        // The same key enables solo mode for the layer or restores the layers saved when it was
        // enabled.
        if (stack.isSoloModeEnabled(id))
            stack.restoreSoloModeLayers(id);
        else
            stack.enableSoloMode(id);
        layersUi();
    });
    form.setCommand("shortCutToggleColorPlaneVisibility", [] {
        togglePlane(TFrameContainerType::fctIndexedColor, TFrameContainerType::fctAlpha);
    });
    form.setCommand("shortCutToggleAlphaPlane", [] {
        togglePlane(TFrameContainerType::fctAlpha, TFrameContainerType::fctIndexedColor);
    });
    form.setCommand("shortCutToggleLayerEffects", [] {
        TProject* project = nullptr;
        TProjectLayer* layer = activeLayer(project);
        // Layers without any enabled effect are left alone, so the key does nothing on them.
        if (layer == nullptr || !hasEnabledEffects(*layer)) return;
        TLayerEffectStack* effects = layer->getEffectStack();
        effects->setEnableEffects(!effects->getEnableEffects());
        layersUi();
    });
    form.setCommand("shortCutToggleAllLayerEffects", [] {
        TProject* project = getCurrentProject();
        if (project == nullptr) return;
        const auto& layers = project->getLayerStack().getLayers();
        bool decided = false;
        bool enable = false;
        // The first qualifying layer from the bottom decides; the stack lists
        // its layers from the top.
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            TProjectLayer* layer = it->get();
            if (!layer->isEffectivelyVisible() || !hasEnabledEffects(*layer)) continue;
            if (!decided) {
                // Example: if the bottom qualifying layer has effects on, every qualifying layer
                // is switched off, whatever its own state was.
                enable = !layer->getEffectStack()->getEnableEffects();
                decided = true;
            }
            layer->getEffectStack()->setEnableEffects(enable);
        }
        if (decided) layersUi();
    });
    form.setCommand("shortCutShiftLayerFramePositionForward", [&form] { shiftFramePositions(form, true); });
    form.setCommand("shortCutShiftLayerFramePositionBackward", [&form] { shiftFramePositions(form, false); });

    // ---- Colour navigation
    auto wheel = [](void (TMouseWheelProcessing::*step)(int32_t), int32_t delta) {
        return [step, delta] {
            if (TMouseWheelProcessing* processing = getMouseWheelProcessing()) (processing->*step)(delta);
        };
    };
    form.setCommand("shortCutSelectPreviousColor", wheel(&TMouseWheelProcessing::cycleColorSlot, -1));
    form.setCommand("shortCutSelectNextColor", wheel(&TMouseWheelProcessing::cycleColorSlot, 1));
    form.setCommand("shortCutSelectColorOfPreviousRow", wheel(&TMouseWheelProcessing::cycleColorSlot, -16));
    form.setCommand("shortCutSelectColorNextRow", wheel(&TMouseWheelProcessing::cycleColorSlot, 16));
    form.setCommand("shortCutPreviousGradientColor", wheel(&TMouseWheelProcessing::cycleGradientColorSlot, -1));
    form.setCommand("shortCutNextGradientColor", wheel(&TMouseWheelProcessing::cycleGradientColorSlot, 1));
    form.setCommand("shortCutPreviousGradient", [&form] { selectNextGradient(form, false); });
    form.setCommand("shortCutNextGradient", [&form] { selectNextGradient(form, true); });
    form.setCommand("shortCutFlipGradientDirection", [&form] { flipGradient(form); });
    form.setCommand("shortCutSwapForegroungBackgroundColor", [&form] {
        swapForegroundBackgroundDrawingColors();
        form.updateColorSelectors();
        form.updateGradientDisplay();
    });
    form.setCommand("shortCutSelectTransparencyAsBackgroundColor",
                    [&form] { selectTransparencyAsBackground(form); });

    // ---- Tile mapping
    auto tile = [](int32_t delta) {
        // Tile stepping needs tile mapping on the current project as well as the wheel processing.
        return [delta] {
            TProject* project = getCurrentProject();
            if (project == nullptr || !project->isTileMappingEnabled()) return;
            if (TMouseWheelProcessing* processing = getMouseWheelProcessing()) processing->switchBrushTile(delta);
        };
    };
    form.setCommand("shortCutNextTile", tile(1));
    form.setCommand("shortCutPreviousTile", tile(-1));
    struct TExistingItem {
        const char* name;
        TExistingTilesEditMode mode;
        bool temporary;
    };
    for (const TExistingItem& item :
         {TExistingItem{"shortCutEnableEditModeAutoPlaceMatching", TExistingTilesEditMode::etemAutoPlaceMatching, false},
          TExistingItem{"shortCutTempEditModeAutoPlaceMatching", TExistingTilesEditMode::etemAutoPlaceMatching, true},
          TExistingItem{"shortCutEnableEditModeDuplicateAndModify", TExistingTilesEditMode::etemDuplicateAndModify,
                        false},
          TExistingItem{"shortCutTempEditModeDuplicateAndModify", TExistingTilesEditMode::etemDuplicateAndModify,
                        true}}) {
        // The item is captured by value because the initializer list it comes from is gone once
        // the loop ends.
        form.setCommand(item.name, [&form, item] {
            switchTileEditMode(form, item.mode, TExistingTilesEditMode::etemModify, item.temporary, item.name,
                               &TTileMapEngine::getExistingTilesEditMode, &TTileMapEngine::setExistingTilesEditMode);
        });
    }
    struct TNewItem {
        const char* name;
        TNewTilesEditMode mode;
        bool temporary;
    };
    for (const TNewItem& item :
         {TNewItem{"shortCutEnableEditModeReuseMatchingTiles", TNewTilesEditMode::ntemReuseMatching, false},
          TNewItem{"shortCutTempEditModeReuseMatchingTiles", TNewTilesEditMode::ntemReuseMatching, true},
          TNewItem{"shortCutEnableEditModeMergeNewTiles", TNewTilesEditMode::ntemMergeNewTiles, false},
          TNewItem{"shortCutTempEditModeMergeNewTiles", TNewTilesEditMode::ntemMergeNewTiles, true}}) {
        // The base for new-tile modes is ntemCreateTiles, just as etemModify is the base for
        // existing-tile modes.
        form.setCommand(item.name, [&form, item] {
            switchTileEditMode(form, item.mode, TNewTilesEditMode::ntemCreateTiles, item.temporary, item.name,
                               &TTileMapEngine::getNewTilesEditMode, &TTileMapEngine::setNewTilesEditMode);
        });
    }
    form.setCommand("shortCutCheckTileMapIntegrity", [] { checkTileMapIntegrity(); });

    // ---- Palette window
    form.setCommand("shortCutToggleSelectEditColorArea", [] {
        // Does nothing when no floating palette exists.
        if (TDlgFloatingPalette* palette = getFloatingPalette()) palette->toggleSelectEditArea();
    });
}

} // namespace qv
