/*
 * Implements the pipette, used either as a chosen tool or as a temporary tool started by a
 * modifier key over another tool. The press runs finish, which calls pick. pick tries, in order:
 * opacity by a modifier combination, replacing the picked colour index on the layer's frame,
 * selecting that index in the palette window, and otherwise taking colour and/or opacity into the
 * shared UI values. A double click also schedules a colour edit through the picking-tool hooks. A
 * replacement records its area and layer, which postProcessAndStoreChanges stores afterwards.
 */
#include "tools/apPipetteTool.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apKeyState.h"
#include "projectfile/prProjectManager.h"
#include "tools/apPickingToolServices.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace {

constexpr TCursor cPipetteCursor = 28;
constexpr TShortCut cPipetteAltShortCut = TShortCut(vk::Menu) | scAlt;
constexpr TShortCut cPipetteCtrlShortCut = TShortCut(vk::Control) | scCtrl;

// Returns null for a missing layer or plane and for a frame index outside 1 to the frame count;
// frame indices are one-based here.
const TFrame* pipettePlaneFrame(const TProjectLayer* layer, TFrameContainerType plane, int32_t frameIndex) {
    if (layer == nullptr) return nullptr;
    const TFramePlanes* planes = layer->getFramePlanes();
    if (planes == nullptr || !planes->contains(plane)) return nullptr;
    if (frameIndex < 1 || frameIndex > planes->getFrameCount()) return nullptr;
    return planes->getFrame(plane, frameIndex);
}

// Outside the frame the nearest edge pixel.
int32_t pipettePixelClamped(const TFrame& frame, TPoint pos) {
    // An empty frame yields 0. Otherwise each coordinate is clamped into the frame; for example,
    // on a 16×8 frame the point (−3, 20) reads pixel (0, 7).
    if (frame.getWidth() < 1 || frame.getHeight() < 1) return 0;
    const int32_t x = std::clamp(pos.x, 0, frame.getWidth() - 1);
    const int32_t y = std::clamp(pos.y, 0, frame.getHeight() - 1);
    return frame.getPixel(x, y);
}

// Only the first match is replaced; text without the placeholder comes back unchanged.
std::string pipetteReplaceFirst(std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

void pipettePostUiUpdate(TUiUpdateElementsSet elements) {
    processAppEventNow(std::make_unique<TUiUpdateEvent>(elements));
}

// The project the colour edit was asked for, if it is still open.
TProject* pipetteFindProjectAgain(TProject* remembered, const std::string& uid) {
    // With a project manager, a non-empty uid decides by lookup; with an empty uid, the remembered
    // pointer counts only if it is still registered. Without a manager, the current project counts
    // only if it is the same pointer and its uid matches.
    if (TProjectManager* manager = getProjectManager()) {
        if (!uid.empty()) return manager->findByUid(uid);
        return manager->exists(remembered) ? remembered : nullptr;
    }
    TProject* current = getCurrentProject();
    return current == remembered && current != nullptr && current->getUid() == uid ? current : nullptr;
}

// The colour edit of a double click: the dialog works on the access layer's
// table at the active frame; OK records one palette step.
void runPipetteColorEdit(TProject* rememberedProject, const std::string& projectUid,
                         const std::string& layerId) {
    // The project is looked up by uid and the layer by id rather than through stored pointers,
    // because this may run after a delay.
    TProject* project = pipetteFindProjectAgain(rememberedProject, projectUid);
    if (project == nullptr) return;
    TProjectLayer* layer = project->getLayerStack().getLayerById(layerId);
    const int32_t frameIndex = project->getActiveFrameIndex();
    TFrame* frame =
        const_cast<TFrame*>(pipettePlaneFrame(layer, TFrameContainerType::fctIndexedColor, frameIndex));
    if (frame == nullptr) return;
    TPickingToolServices& services = getPickingToolServices();
    // A temporary tool is released only if it is still the pipette, so a tool that took its place
    // in the meantime is left alone.
    auto releaseTemporary = [] {
        TToolManager* manager = getToolManager();
        if (manager != nullptr && manager->getTemporaryTool() != nullptr &&
            manager->getTemporaryTool()->getId() == TToolIdentifier::tlPipette)
            manager->releaseTemporaryTool();
    };
    if (!services.editColor) {
        // The main window installs the single-colour dialog; without it (a
        // program without windows) the edit is refused.
        refusePickingToolService("pipetteColorEdit", "The colour editor is not available.");
        releaseTemporary();
        return;
    }
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    // The edited index is the foreground colour clamped to 0..255, or 0 without shared values.
    const int32_t index = std::clamp(values != nullptr ? values->getForegroundColor() : 0, 0, 255);
    // The whole table is copied because the live preview writes each edited colour straight into
    // the frame's table, posting a palette update every time.
    const TRGBTable8 backup = *frame->getRgbTablePtr();
    const std::optional<TRGBTableEntry> chosen =
        services.editColor(*project, index, backup[size_t(index)], [frame, index](const TRGBTableEntry& rgb) {
            TRGBTableEntry& entry = (*frame->getRgbTablePtr())[size_t(index)];
            entry.red = rgb.red;
            entry.green = rgb.green;
            entry.blue = rgb.blue;
            pipettePostUiUpdate({TUiUpdateElements::ueColorPalettes});
        });
    // The dialog may have run events: look everything up once more.
    project = pipetteFindProjectAgain(rememberedProject, projectUid);
    layer = project != nullptr ? project->getLayerStack().getLayerById(layerId) : nullptr;
    frame = const_cast<TFrame*>(pipettePlaneFrame(layer, TFrameContainerType::fctIndexedColor, frameIndex));
    // If the project, layer or frame disappeared during the dialog, nothing is restored or
    // recorded.
    if (frame == nullptr) return;
    *frame->getRgbTablePtr() = backup;
    // The table has just been put back to the backup, on OK and cancel alike. On OK the floating
    // selection is fixated and a palette step is saved. Then the backup, with only the index's
    // red, green and blue changed, is set as the palette.
    if (chosen) {
        const TFloatingPixelDefinition* floating = project->getFloatingPixelDefinition();
        // The last argument is true unless a floating selection exists that was created by paste.
        TFloatingSelectionUtils::fixate(*project, false,
                                        floating == nullptr || !floating->getCreatedByPaste());
        TOperationUtil::savePaletteOperation(project, layerId, frameIndex, false);
        TRGBTable8 table = backup;
        TRGBTableEntry& entry = table[size_t(index)];
        entry.red = chosen->red;
        entry.green = chosen->green;
        entry.blue = chosen->blue;
        project->setColorPalette(layerId, frameIndex, table, TFramePaletteStorageMode::fpsBackupCurrent,
                                 true);
    }
    // The palette display is refreshed and a temporary pipette released on every path that reaches
    // here, OK or cancel.
    pipettePostUiUpdate({TUiUpdateElements::ueColorPalettes});
    releaseTemporary();
}

} // namespace

// Unlike the pick-layer tool, it respects layer visibility, allows a temporary layer mover and
// supports double clicks, which lead to the colour edit.
TPipetteTool::TPipetteTool(TDrawingFramework* drawingFramework) : TDrawTool(drawingFramework) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = false;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = false;
    FSupportsDoubleClick = true;
    FSupportsAlpha = true;
    FSupportsPressure = false;
    FSupportsSmartCopy = false;
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
}

TCursor TPipetteTool::getCursor() const {
    // The base cursor wins unless it is crDefault.
    const TCursor cursor = TCanvasTool::getCursor();
    return cursor == crDefault ? cPipetteCursor : cursor;
}

std::string TPipetteTool::getHint() const {
    // The two placeholders get the display text of the keys that currently mean replace colour and
    // select in palette. An opacity hint is added only when the alpha plane is enabled, chosen by
    // whether Alt or Ctrl started the pipette.
    std::string hint = getText("STRING_CONST.tool.pipette.usage.hint");
    hint = pipetteReplaceFirst(hint, "%1", shortCutToDisplayText(getReplaceColorKey()));
    hint = pipetteReplaceFirst(hint, "%2", shortCutToDisplayText(getSelectInPaletteKey()));
    const TProject* project = getActiveProject();
    if (project != nullptr &&
        project->getLayerStack().getEnabledPlanes().contains(TFrameContainerType::fctAlpha)) {
        if (isActivatedByAlt())
            hint += getText("STRING_CONST.tool.pipette.shiftAndCtrlPicksOpacity.usage.hint");
        else if (isActivatedByCtrl())
            hint += getText("STRING_CONST.tool.pipette.shiftAndAltPicksOpacity.usage.hint");
    }
    return hint;
}

void TPipetteTool::reset() {
    // Also forgets the layer a replacement modified, so getTargetLayer falls back to the base
    // choice.
    TCanvasTool::reset();
    FModifiedLayer = nullptr;
}

bool TPipetteTool::prepare() {
    const bool prepared = TCanvasTool::prepare();
    reset();
    return prepared;
}

void TPipetteTool::stop(bool /*toolSwitch*/) {
    reset();
}

bool TPipetteTool::isTemporary() const {
    const TToolManager* manager = getToolManager();
    // True only while the tool manager holds this very tool as its temporary tool.
    return manager != nullptr && manager->getTemporaryTool() == this;
}

bool TPipetteTool::isActivatedByAlt() const {
    // Compared with the Alt combination defined above; any other activation shortcut gives false
    // here and in isActivatedByCtrl.
    return FTemporaryActivationShortCut == cPipetteAltShortCut;
}

bool TPipetteTool::isActivatedByCtrl() const {
    return FTemporaryActivationShortCut == cPipetteCtrlShortCut;
}

uint8_t TPipetteTool::getReplaceColorKey() const {
    // When Alt started a temporary pipette, Ctrl takes over replacing, since Alt is already held;
    // otherwise Alt replaces.
    return isTemporary() && isActivatedByAlt() ? vk::Control : vk::Menu;
}

uint8_t TPipetteTool::getSelectInPaletteKey() const {
    const TShortCut shiftShortCut = TShortCut(vk::Shift) | scShift;
    // Likewise, Ctrl selects in the palette when Shift started a temporary pipette, and Shift does
    // otherwise.
    return isTemporary() && FTemporaryActivationShortCut == shiftShortCut ? vk::Control : vk::Shift;
}

TProjectLayer* TPipetteTool::getPipetteAccessLayer(TPoint projectPos) const {
    TProject* project = getActiveProject();
    if (project == nullptr) return nullptr;
    const TProjectLayerStack& stack = project->getLayerStack();
    TProjectLayer* layer = nullptr;
    // layerSelection 1 searches for the top-most non-transparent layer at the pixel, passing the
    // active layer as the last argument. Any other non-zero value searches without it, and 0 skips
    // the search. A failed or skipped search falls back to the active layer with frames.
    if (pipette.layerSelection == 1)
        layer = stack.getFirstNonTransparentLayer(project->getActiveFrameIndex(), projectPos.x, projectPos.y,
                                                  stack.getActiveLayer());
    else if (pipette.layerSelection != 0)
        layer = stack.getFirstNonTransparentLayer(project->getActiveFrameIndex(), projectPos.x, projectPos.y,
                                                  nullptr);
    return layer != nullptr ? layer : stack.getActiveLayerWithFrames();
}

int32_t TPipetteTool::getColorIndexUnderCursor(TPoint discretePosition) const {
    const TProject* project = getActiveProject();
    // Reads the main edit plane of the access layer at the active frame; no project, layer or
    // frame gives 0.
    if (project == nullptr) return 0;
    const TFrame* frame =
        pipettePlaneFrame(getPipetteAccessLayer(discretePosition),
                          project->getLayerStack().getMainEditPlane(), project->getActiveFrameIndex());
    return frame != nullptr ? pipettePixelClamped(*frame, discretePosition) : 0;
}

int32_t TPipetteTool::getAlphaUnderCursor(TPoint discretePosition) const {
    const TProject* project = getActiveProject();
    // −1 means no project or no alpha frame, which keeps it apart from a fully transparent 0.
    if (project == nullptr) return -1;
    const TFrame* frame = pipettePlaneFrame(getPipetteAccessLayer(discretePosition),
                                            TFrameContainerType::fctAlpha, project->getActiveFrameIndex());
    return frame != nullptr ? pipettePixelClamped(*frame, discretePosition) : -1;
}

bool TPipetteTool::canApplyOperation() const {
    // Without a position only a project is needed; with one, an access layer must exist at that
    // pixel.
    if (getActiveProject() == nullptr || FCurrentPosition.isEmpty()) return getActiveProject() != nullptr;
    return getPipetteAccessLayer(FCurrentPosition.intPoint(false)) != nullptr;
}

TProjectLayer* TPipetteTool::getTargetLayer() const {
    // After a colour replacement, the layer it changed is reported as the target instead of the
    // base tool's choice.
    return FModifiedLayer != nullptr ? FModifiedLayer : TDrawTool::getTargetLayer();
}

void TPipetteTool::postProcessAndStoreChanges() {
    // Stores only when a replacement recorded an area; reset then clears the modified layer.
    if (!FModifiedArea.isEmpty()) storeModifications(true);
    reset();
}

void TPipetteTool::postPositionInfo(const TFloatPoint& projectPos) {
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
}

void TPipetteTool::startDrawing(const TFloatPoint& projectPos) {
    // The pick happens on the press itself, since finish runs at once; a double click schedules
    // the colour edit before that.
    postPositionInfo(projectPos);
    if (FActiveDrawAction == TCursorDrawAction::cdaDoubleClick) scheduleColorEdit();
    finish();
}

void TPipetteTool::continueDrawing(const TFloatPoint& projectPos) {
    // Sub-pixel moves within the same integer pixel post no position event.
    if (!FPreviousPosition.isEmpty() && FPreviousPosition.intPoint(false) == projectPos.intPoint(false))
        return;
    postPositionInfo(projectPos);
}

void TPipetteTool::finish() {
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    FStrokeEndPosition = FCurrentPosition;
    TProject* project = getActiveProject();
    // Only a foreground or background action picks; any other action, or a position outside the
    // project, just resets.
    const bool pickAction = FInitialDrawAction == TCursorDrawAction::cdaForeground ||
                            FInitialDrawAction == TCursorDrawAction::cdaBackground;
    if (project != nullptr && pickAction && !FCurrentPosition.isEmpty() &&
        project->getSizeAsRectangle().isInArea(FCurrentPosition.intPoint(false))) {
        pick();
        postProcessAndStoreChanges();
        // Both colour selectors and the palettes are refreshed after every pick, since the
        // variants may change any of them.
        pipettePostUiUpdate({TUiUpdateElements::ueForegroundColorSelector,
                             TUiUpdateElements::ueBackgroundColorSelector,
                             TUiUpdateElements::ueColorPalettes});
    } else {
        reset();
    }
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TPipetteTool::pick() {
    // The variants are tried in order, and the first one that returns true ends the pick.
    // pickColor runs only when none has claimed the click, and all of them need an access layer.
    const TPoint pos = FCurrentPosition.intPoint(false);
    TProjectLayer* layer = getPipetteAccessLayer(pos);
    if (layer == nullptr) return;
    if (pickOpacityByModifiers(*layer, pos)) return;
    if (replaceColor(*layer, pos)) return;
    if (selectInPalette(pos)) return;
    pickColor(*layer, pos);
}

void TPipetteTool::setOpacity(int32_t percent) {
    // The shared opacity is clamped to 0..100; the selector update is posted even when there are
    // no shared values.
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues())
        values->opacity100 = std::clamp(percent, 0, 100);
    pipettePostUiUpdate({TUiUpdateElements::ueOpacitySelector});
}

bool TPipetteTool::pickOpacityByModifiers(TProjectLayer& /*layer*/, TPoint pos) {
    // With Alt activation, Shift+Ctrl picks opacity; with Ctrl activation, Shift+Alt does. Alpha
    // becomes a percent by integer division, so 128 gives 50. Without an alpha frame the click
    // falls through to the next variant.
    const bool shift = TInputUtils::isKeyDown(vk::Shift);
    const bool byAlt = isActivatedByAlt() && shift && TInputUtils::isKeyDown(vk::Control);
    const bool byCtrl = isActivatedByCtrl() && shift && TInputUtils::isKeyDown(vk::Menu);
    if (!byAlt && !byCtrl) return false;
    const int32_t alpha = getAlphaUnderCursor(pos);
    if (alpha < 0) return false;
    setOpacity(alpha * 100 / 255);
    return true;
}

bool TPipetteTool::replaceColor(TProjectLayer& layer, TPoint pos) {
    // Either the current replace key or the right Alt key starts a replacement.
    if (!TInputUtils::isKeyDown(getReplaceColorKey()) && !TInputUtils::isKeyDown(vk::RMenu)) return false;
    // A locked layer keeps its pixels, and no other variant runs.
    if (layer.isEffectivelyLocked()) return true;
    TProject* project = getActiveProject();
    const int32_t frameIndex = project->getActiveFrameIndex();
    // Replacement needs the indexed colour plane as the main edit plane; otherwise the click moves
    // on to the next variant.
    if (project->getLayerStack().getMainEditPlane() != TFrameContainerType::fctIndexedColor) return false;
    TFrame* frame =
        const_cast<TFrame*>(pipettePlaneFrame(&layer, TFrameContainerType::fctIndexedColor, frameIndex));
    if (frame == nullptr) return false;
    // The frame is backed up before any pixel changes.
    project->backupFrameData(&layer, frameIndex);
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    // A foreground action uses the foreground colour and any other the background colour, or 0
    // without shared values. The old index is the pixel under the cursor, and the frame's
    // replaceColor turns that index into the new one.
    const int32_t newIndex = values == nullptr ? 0
                             : FInitialDrawAction == TCursorDrawAction::cdaForeground
                                 ? values->getForegroundColor()
                                 : values->getBackgroundColor();
    const uint8_t oldIndex = uint8_t(pipettePixelClamped(*frame, pos));
    TRect changed{};
    if (!frame->replaceColor(oldIndex, uint8_t(std::clamp(newIndex, 0, 255)), changed)) return false;
    // An inverted changed rectangle is treated as no change. Otherwise its inclusive bounds become
    // a width and height; for example, left 2 and right 5 give width 4.
    if (changed.left > changed.right || changed.top > changed.bottom) return false;
    FModifiedArea = TRectangle::fromValues(changed.left, changed.top, changed.right - changed.left + 1,
                                           changed.bottom - changed.top + 1);
    // The area and layer recorded here are what postProcessAndStoreChanges later stores.
    invalidateArea(FModifiedArea);
    FModifiedLayer = &layer;
    return true;
}

bool TPipetteTool::selectInPalette(TPoint pos) {
    // Once its key is held, this variant claims the click even when the palette hook is missing,
    // so no later variant runs. The select flag is true for a foreground action.
    if (!TInputUtils::isKeyDown(getSelectInPaletteKey())) return false;
    TPickingToolServices& services = getPickingToolServices();
    if (!services.selectColorInPalette) {
        // The palette window installs the selection; without that window
        // (a program without windows) the variant is refused.
        refusePickingToolService("pipetteSelectInPalette", "The palette window is not available.");
        return true;
    }
    services.selectColorInPalette(getColorIndexUnderCursor(pos),
                                  FInitialDrawAction == TCursorDrawAction::cdaForeground);
    return true;
}

void TPipetteTool::pickColor(TProjectLayer& layer, TPoint pos) {
    TProject* project = getActiveProject();
    TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    const bool foreground = FInitialDrawAction == TCursorDrawAction::cdaForeground;
    const int32_t alpha = getAlphaUnderCursor(pos);
    // pickMode 0 or 2 takes the colour, and 1 or 2 takes the opacity, so 2 does both.
    if (values != nullptr && (pipette.pickMode == 0 || pipette.pickMode == 2)) {
        const bool alphaEdited = project->getLayerStack().getMainEditPlane() == TFrameContainerType::fctAlpha;
        // A zero alpha counts as transparent only while colour, not alpha, is being edited.
        const bool transparentPixel = alpha == 0 && !alphaEdited;
        int32_t index = getColorIndexUnderCursor(pos);
        // A transparent pixel gives the layer's transparent index, forced transparent.
        if (transparentPixel && layer.getTransparentColor() >= 0) index = layer.getTransparentColor();
        if (foreground) {
            values->setForegroundDrawingColor(index);
            values->setForceForegroundColorTransparent(transparentPixel);
            // A foreground pick also gives the current brush the index, keeping the brush's
            // transparent colour.
            if (TBitmapBrush* brush = getCurrentBrush())
                brush->setColors(uint8_t(index), brush->getTransparentColor());
        } else {
            values->setBackgroundDrawingColor(index);
            values->setForceBackgroundColorTransparent(transparentPixel);
        }
        processAppEventNow(std::make_unique<TDrawingColorChangedEvent>());
    }
    if (pipette.pickMode == 1 || pipette.pickMode == 2)
        setOpacity(alpha < 0 ? 100 : (alpha & 0xFF) * 100 / 255);
    // pickOnce sends a chosen pipette back to the previous tool; a temporary one stays until its
    // key releases it.
    if (pipette.pickOnce && !isTemporary())
        if (TToolManager* manager = getToolManager()) manager->gotoPreviousTool();
}

void TPipetteTool::scheduleColorEdit() {
    TProject* project = getActiveProject();
    // No edit while playback runs or while the alpha plane is being edited.
    if (project == nullptr || project->isPlaybackRunning()) return;
    if (project->getLayerStack().getMainEditPlane() == TFrameContainerType::fctAlpha) return;
    const TProjectLayer* layer = getPipetteAccessLayer(FCurrentPosition.intPoint(false));
    if (layer == nullptr) return;
    // The call captures the project pointer with its uid and the layer id, so the edit can check
    // that they still exist. With a deferCall hook it runs after kColorEditDelayMs; without one it
    // runs at once.
    std::function<void()> call = [project, uid = project->getUid(), layerId = layer->getId()] {
        runPipetteColorEdit(project, uid, layerId);
    };
    TPickingToolServices& services = getPickingToolServices();
    if (services.deferCall)
        services.deferCall(kColorEditDelayMs, std::move(call));
    else
        call();
}

// The pipette becomes the temporary tool only if all of these hold: it is not already active; the
// key, folded from left or right, is its activation key and the only key down; the cursor is
// inside the project; the active tool neither uses the shortcut, refuses a temporary pipette nor
// has a draw action running; and stereo drawing does not use the shortcut.
void TPipetteTool::activateTemporaryOnKeyStroke(const TFloatPoint& position, uint16_t key) {
    TToolManager* manager = getToolManager();
    TProject* project = getActiveProject();
    if (manager == nullptr || project == nullptr) return;
    TCanvasTool* active = manager->getActiveTool(false);
    if (active == this) return;
    // The activation key is the shortcut with its modifier bits masked off; 0 means there is none,
    // and nothing activates.
    const uint16_t activationKey = uint16_t(FTemporaryActivationShortCut & ~scModifierMask);
    // The canvas reports the left or right modifier key.
    key = pickingGenericKey(key);
    if (activationKey == 0 || activationKey != key) return;
    if (!TInputUtils::isOnlyKeyDown(uint8_t(key))) return;
    if (position.isEmpty() || !project->getSizeAsRectangle().isInArea(position.intPoint(false))) return;
    if (active != nullptr &&
        (active->isShortCutUsed(FTemporaryActivationShortCut) || !active->allowsTemporaryPipette() ||
         active->getInitialDrawAction() != TCursorDrawAction::cdaNone))
        return;
    if (manager->isShortCutUsedByCurrentToolForStereoDrawing(FTemporaryActivationShortCut)) return;
    TDrawingFramework* framework = getDrawingFramework();
    manager->setTemporaryTool(this, framework != nullptr ? framework->getActiveDrawingArea() : nullptr, true);
}

bool TPipetteTool::isShortCutUsed(TShortCut shortCut) const {
    // Claims the activation key and all three generic modifiers, since the pick variants read them
    // while the tool is active.
    const uint16_t key = pickingGenericKey(uint16_t(shortCut & ~scModifierMask));
    const uint16_t activationKey = uint16_t(FTemporaryActivationShortCut & ~scModifierMask);
    return (activationKey != 0 && key == activationKey) || key == vk::Shift || key == vk::Control ||
           key == vk::Menu;
}

bool TPipetteTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    bool released = false;
    TToolManager* manager = getToolManager();
    // While temporary, the pipette is released on any non-modifier key press, on release of its
    // activation key, or on a press the underlying tool uses.
    if (manager != nullptr && isTemporary()) {
        const uint16_t activationKey = uint16_t(FTemporaryActivationShortCut & ~scModifierMask);
        const uint16_t generic = pickingGenericKey(key);
        const bool modifier = generic == vk::Shift || generic == vk::Control || generic == vk::Menu;
        const TCanvasTool* underlying = manager->getActiveTool(true);
        const bool usedByUnderlying =
            down && underlying != nullptr && underlying->isShortCutUsed(makeShortCut(key, extraKeys));
        if ((down && !modifier) || (!down && generic == activationKey) || usedByUnderlying) {
            manager->releaseTemporaryTool();
            released = true;
        }
    }
    // A press only reports whether it released the pipette. A release that did not release it is
    // checked for cancel and finish.
    if (down) return released;
    if (!released) {
        if (activeShortcutMatches("shortCutCancelOperation", key, extraKeys)) {
            stop(false);
            return true;
        }
        if (activeShortcutMatches("shortCutFinishOperation", key, extraKeys)) {
            finish();
            return true;
        }
    }
    return released;
}

} // namespace qv
