/*
 * Drives the floating palette window. It keeps a working copy of the active frame's palette, the
 * palette as last stored with its backup, and a display that previews selections, moves, pasted
 * overlays and hue, saturation, brightness and contrast deltas. Edits change the working copy and
 * reach the project as previews without history. storePaletteChange and writePaletteToProject turn
 * them into one undo step, optionally remapping pixels, while the cancel paths write the stored
 * palette back. Page changes, project or frame switches and removal commands first settle what is
 * pending.
 */
#include "colourui/apFloatingPaletteEditCycle.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "colourui/apClipboard.h"
#include "colourui/apColorImportMapping.h"
#include "colourui/apPixelMover.h"
#include "colourui/apStencilFileAccessor.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/pixels/hiPaletteOperation.h"
#include "document/history/project/hiGradientOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tilemap/tmTileMapEngine.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

namespace floatingPaletteCycle {

// Returns the indexed-colour plane of the active frame, the frame whose tables this cycle reads
// and compares. Returns null without a project.
TFrame* paletteCycleFrame(TProject* project) {
    if (project == nullptr) return nullptr;
    return project->getFramePlane(project->getActiveFrameIndex(), TFrameContainerType::fctIndexedColor);
}

// Compares only red, green and blue of each entry. Any other field of an entry is not compared, so
// a difference there alone still counts as the same table.
bool paletteCycleSameTable(const TRGBTable8& a, const TRGBTable8& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return false;
    return true;
}

// Bit depths 1 to 7 are kept. Anything else, such as 0, a negative value or 9, becomes 8.
int32_t paletteCycleBits(int32_t bits) {
    return bits >= 1 && bits < 8 ? bits : 8;
}

// Reads only digits and upper-case A to F. Any other character counts as 0, which is why
// parseWebColor upper-cases its text first.
int32_t paletteCycleHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

} // namespace floatingPaletteCycle

using namespace floatingPaletteCycle;

// Both stored tables start all zero, and the display gets the render options of the default page
// before any project is loaded.
TFloatingPaletteEditCycle::TFloatingPaletteEditCycle() {
    FUndoPalette.fill(TRGBTableEntry{});
    FUndoBackupPalette.fill(TRGBTableEntry{});
    applyPageOptions();
}

TFloatingPaletteEditCycle::~TFloatingPaletteEditCycle() = default;

// Reports through showError when it is set. Otherwise it shows an error popup through the event
// queue, or writes to standard error when no queue exists.
void TFloatingPaletteEditCycle::reportError(const std::string& text) {
    if (showError) {
        showError(text);
        return;
    }
    TAppEventQueue* queue = getAppEventQueue();
    if (queue == nullptr) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    TMessagePopupEvent box(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    queue->process(&box, false);
}

// Without a project the answer is true. With the hook installed, the hook decides. A project
// without tile mapping or without an engine has no connected projects and counts as loaded.
bool TFloatingPaletteEditCycle::connectedLoaded() {
    if (FProject == nullptr) return true;
    if (connectedProjectsLoaded) return connectedProjectsLoaded(*FProject);
    TTileMapEngine* engine = FProject->getTileMapEngine();
    if (!FProject->isTileMappingEnabled() || engine == nullptr) return true;
    const TProjectPartFactories& parts = getProjectPartFactories();
    // A tile-map project whose engine cannot answer (a program part that
    // installed no answer) counts as not loaded, so that no palette moves
    // without the pixels of its connected projects.
    if (parts.areAllConnectedProjectsLoaded == nullptr) return false;
    return parts.areAllConnectedProjectsLoaded(*engine);
}

// ---- Loading

void TFloatingPaletteEditCycle::loadDataFromProject(TProject* project) {
    // With no project, pending work is cancelled only if a project was loaded before. The channel
    // bits are reset, and the grid shows the shared table when one exists.
    if (project == nullptr) {
        if (FProject != nullptr) cancelPendingOperations();
        FProject = nullptr;
        FChannelBits.reset();
        if (TColorTable* shared = getSharedColorTable()) {
            FCurrentPalette.setPalette(shared->rgbTable());
            FDisplay.setPaletteColors(shared->rgbTable());
        }
        FDisplay.setStencil(nullptr);
        return;
    }
    // Pending edits belong to one project and frame, so switching either one cancels them before
    // they could be stored into the wrong frame. Reloading the same project and frame keeps them.
    if (project != FProject || project->getActiveFrameIndex() != FCurrentFrameIdx) cancelPendingOperations();
    FProject = project;
    FDisplay.setStencil(&project->getStencil());
    FCurrentFrameIdx = project->getActiveFrameIndex();
    FQuickActionPending = TQuickPaletteAction::qpaNone;
    // When the main edit plane is alpha, alpha mode is on: the channel bits stay at their reset
    // values and the page is forced to RGB below.
    FAlphaPaletteMode = project->getLayerStack().getMainEditPlane() == TFrameContainerType::fctAlpha;
    TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
    FDisplay.setTransparentColor(layer != nullptr ? layer->getTransparentColor() : -1);
    FChannelBits.reset();
    if (!FAlphaPaletteMode) {
        // Each channel's depth comes from the project settings and is normalised by
        // paletteCycleBits, so a setting of 0 means 8 bits.
        const TChannelBitDepthSettings& bits = project->getProjectSettings().getChannels();
        FChannelBits.redBits = paletteCycleBits(bits.redBits);
        FChannelBits.greenBits = paletteCycleBits(bits.greenBits);
        FChannelBits.blueBits = paletteCycleBits(bits.blueBits);
    }
    FCurrentPalette.setChannelBitDepthSettings(FChannelBits);
    if (FAlphaPaletteMode) {
        FPage = TFloatingPalettePage::fppRGB;
        applyPageOptions();
    }
    // The palette is taken after the channel bits are set. The drawing colours are followed last,
    // so the grid marks the current foreground and background.
    takePaletteFromProject();
    followDrawingColors();
}

void TFloatingPaletteEditCycle::takePaletteFromProject() {
    const TFrame* frame = paletteCycleFrame(FProject);
    if (frame == nullptr) return;
    FUndoPalette = *frame->getRgbTablePtr();
    FUndoBackupPalette = *frame->getBackupRgbTablePtr();
    FCurrentPalette.setPalette(FUndoPalette);
    // A move or paste in progress keeps its preview; the base colours follow.
    FDisplay.setPaletteColors(FUndoPalette);
    if (FDisplay.isMovementActive()) FDisplay.applyMovement();
    // Pending contrast deltas are reapplied on the new base colours in the same way as a move
    // preview.
    if (isContrastPending()) FDisplay.applyHsbc();
}

// ---- Pages

void TFloatingPaletteEditCycle::applyPageOptions() {
    using O = TRenderOption;
    // Outside the edit area, every page renders like the RGB page, with no selection or marks.
    switch (FEditArea ? FPage : TFloatingPalettePage::fppRGB) {
    case TFloatingPalettePage::fppRGB:
    case TFloatingPalettePage::fppHSL:
        FDisplay.setRenderOptions({O::roSingleColor, O::roTransparentColor});
        break;
    case TFloatingPalettePage::fppEdit:
        FDisplay.setRenderOptions({O::roSingleColor, O::roSelection, O::roMarks, O::roTransparentColor});
        // The edit and contrast pages each keep their own selection mode. The current boolean
        // selection is passed along, so switching pages keeps the marked entries.
        FDisplay.setSelectionMode(editSelectionMode, FDisplay.getBooleanSelection());
        break;
    case TFloatingPalettePage::fppContrast:
        FDisplay.setRenderOptions({O::roSingleColor, O::roSelection, O::roMarks, O::roTransparentColor});
        FDisplay.setSelectionMode(contrastSelectionMode, FDisplay.getBooleanSelection());
        break;
    case TFloatingPalettePage::fppStencil:
        FDisplay.setRenderOptions({O::roSingleColor, O::roStencil, O::roTransparentColor});
        FDisplay.setSelectionMode(TColorSelectionMode::csmSingle, FDisplay.getBooleanSelection());
        break;
    }
}

void TFloatingPaletteEditCycle::setPage(TFloatingPalettePage page) {
    if (page == FPage) return;
    // Whatever is pending on the old page is stored before the page changes, and any armed quick
    // action is dropped.
    finalizePendingOperations();
    FPage = page;
    FQuickActionPending = TQuickPaletteAction::qpaNone;
    applyPageOptions();
}

void TFloatingPaletteEditCycle::setEditArea(bool editArea) {
    if (editArea == FEditArea) return;
    finalizePendingOperations();
    FEditArea = editArea;
    applyPageOptions();
}

void TFloatingPaletteEditCycle::setPageSelectionMode(TColorSelectionMode mode) {
    // Only the edit and contrast pages remember a mode. On other pages the call only reapplies the
    // render options.
    if (FPage == TFloatingPalettePage::fppEdit) editSelectionMode = mode;
    if (FPage == TFloatingPalettePage::fppContrast) contrastSelectionMode = mode;
    applyPageOptions();
}

// ---- Drawing colours

void TFloatingPaletteEditCycle::setForegroundDrawingColor(int32_t entry) {
    // Entries outside 0..255 are clamped. The brush keeps its own transparent colour while taking
    // the new foreground.
    entry = std::clamp(entry, 0, 255);
    if (TBitmapBrush* brush = getCurrentBrush())
        brush->setColors(uint8_t(entry), brush->getTransparentColor());
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) values->setForegroundDrawingColor(entry);
    FDisplay.setForegroundColor(entry);
    // Other listeners learn of the change at once through the event queue.
    processAppEventNow(std::make_unique<TDrawingColorChangedEvent>());
}

void TFloatingPaletteEditCycle::setBackgroundDrawingColor(int32_t entry) {
    entry = std::clamp(entry, 0, 255);
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) values->setBackgroundDrawingColor(entry);
    FDisplay.setBackgroundColor(entry);
    processAppEventNow(std::make_unique<TDrawingColorChangedEvent>());
}

// Pulls the drawing colours from the shared UI values into the grid. Returns whether either colour
// changed, so the caller can skip a redraw; returns false when no shared values exist.
bool TFloatingPaletteEditCycle::followDrawingColors() {
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    if (values == nullptr) return false;
    const int32_t fg = std::clamp(values->getForegroundColor(), 0, 255);
    const int32_t bg = std::clamp(values->getBackgroundColor(), 0, 255);
    const bool changed = fg != FDisplay.getForegroundColor() || bg != FDisplay.getBackgroundColor();
    FDisplay.setForegroundColor(fg);
    FDisplay.setBackgroundColor(bg);
    return changed;
}

bool TFloatingPaletteEditCycle::acceptsEvent(const TAppEvent& event) const {
    // Ignores update events this cycle sent itself, so its own writes do not cause a reload. Other
    // updates count only when they report a pixel-selection or palette change.
    if (const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event)) {
        if (update->getSender() == this) return false;
        const TUiUpdateElementsSet elements = update->getElements();
        return elements.contains(TUiUpdateElements::uePixelSelectionChanged) ||
               elements.contains(TUiUpdateElements::ueColorPalettes);
    }
    return dynamic_cast<const TDrawingColorChangedEvent*>(&event) != nullptr;
}

// A UI update reloads the whole state and asks for a full refresh. A drawing-colour change only
// refreshes, and only when a colour actually differed.
void TDlgFloatingPaletteAppEventHandler::process(TAppEvent& event) {
    if (dynamic_cast<TUiUpdateEvent*>(&event) != nullptr) {
        FCycle.loadDataFromProject(getCurrentProject());
        if (FRefresh) FRefresh(true);
        return;
    }
    if (FCycle.followDrawingColors() && FRefresh) FRefresh(false);
}

// ---- Mouse

void TFloatingPaletteEditCycle::startDrag() {
    // Remembers the movement at the start of the drag. mouseMove adds the pointer's offset to it.
    FColorDragMode = TColorDragMode::cdmDrag;
    FDragStartMovement = FDisplay.getMovement();
}

void TFloatingPaletteEditCycle::mousePress(int32_t entry, TMouseButton button, TShiftState shift) {
    entry = std::clamp(entry, 0, 255);
    FLatestColorClicked = entry;
    FLeftHeld = button == TMouseButton::mbLeft;
    FRightHeld = button == TMouseButton::mbRight;
    FMiddleHeld = button == TMouseButton::mbMiddle;
    // On the pick pages (outside the edit area, or RGB and HSL), a press picks drawing colours. On
    // the other pages it selects, drags or paints the stencil.
    const bool pickPage =
        !FEditArea || FPage == TFloatingPalettePage::fppRGB || FPage == TFloatingPalettePage::fppHSL;
    // With autoSelectFirstColor on the edit and contrast pages, a press also sets a drawing
    // colour, unless a quick action is waiting for its target.
    if (switches.autoSelectFirstColor && FQuickActionPending == TQuickPaletteAction::qpaNone && !pickPage &&
        FPage != TFloatingPalettePage::fppStencil) {
        if (button == TMouseButton::mbLeft) setForegroundDrawingColor(entry);
        if (button == TMouseButton::mbRight) setBackgroundDrawingColor(entry);
    }
    if (pickPage) {
        // A slider edit is stored before picking, so its undo step holds the colour just edited.
        // If a quick action is armed, a left press completes it instead of picking a colour.
        storePaletteChange();
        if (button == TMouseButton::mbRight) setBackgroundDrawingColor(entry);
        if (button == TMouseButton::mbLeft && !applyQuickAction(entry)) setForegroundDrawingColor(entry);
        return;
    }
    const bool shiftOrCtrl =
        shift.contains(TShiftStateItem::ssShift) || shift.contains(TShiftStateItem::ssCtrl);
    switch (FPage) {
    case TFloatingPalettePage::fppEdit: {
        if (button != TMouseButton::mbLeft) return;
        FColorDragMode = TColorDragMode::cdmSelect;
        FDragStartColor = entry;
        const bool floating = FDisplay.getTransportMode() == TColorTransportMode::ctmFloating &&
                              FDisplay.overlayPalette() != nullptr;
        // During a move, or with a pasted overlay, a press inside the selection keeps dragging it.
        // A press outside it commits the pending move or paste first.
        if (FDisplay.isMovementActive() || floating) {
            if (FDisplay.inSelection(entry)) {
                startDrag();
                return;
            }
            finalizePendingCEOperations();
        }
        const TColorSelectionMode mode = FDisplay.getSelectionMode();
        // In range modes, a press outside the selection starts a one-entry range that mouseMove
        // extends. In single mode, Shift or Ctrl toggles the entry, and a plain press selects only
        // that entry and starts dragging.
        if (mode != TColorSelectionMode::csmSingle) {
            if (FDisplay.inSelection(entry))
                startDrag();
            else
                FDisplay.selectRange(entry, entry);
        } else if (shiftOrCtrl) {
            FDisplay.selectSingle(shift, !FDisplay.inSelection(entry), entry);
        } else {
            if (!FDisplay.inSelection(entry)) {
                FDisplay.clearSelection();
                FDisplay.selectSingle(TShiftState{}, true, entry);
            }
            startDrag();
        }
        break;
    }
    case TFloatingPalettePage::fppContrast:
        if (button != TMouseButton::mbLeft) return;
        FColorDragMode = TColorDragMode::cdmSelect;
        FDragStartColor = entry;
        if (FDisplay.getSelectionMode() != TColorSelectionMode::csmSingle) {
            FDisplay.selectRange(entry, entry);
        } else {
            FDisplay.selectSingle(shift, true, entry);
            FCtrlSelectStartColor = entry;
        }
        // Deltas set meanwhile preview on the new selection.
        if (isContrastPending()) {
            FDisplay.applyHsbc();
            FCurrentPalette.setPalette(FDisplay.renderPalette().rgbTable());
            if (startPreviewTimer) startPreviewTimer();
        }
        break;
    case TFloatingPalettePage::fppStencil:
        stencilPress(entry, button);
        break;
    default:
        break;
    }
}

void TFloatingPaletteEditCycle::mouseMove(int32_t entry, int32_t unclampedEntry, TShiftState shift) {
    // Holding Ctrl freezes the selection during a move. Outside the edit area, moves do nothing.
    if (shift.contains(TShiftStateItem::ssCtrl)) return;
    if (!FEditArea) return;
    entry = std::clamp(entry, 0, 255);
    const TColorSelectionMode mode = FDisplay.getSelectionMode();
    if (FPage == TFloatingPalettePage::fppEdit && FLeftHeld) {
        if (FColorDragMode == TColorDragMode::cdmSelect) {
            if (mode != TColorSelectionMode::csmSingle)
                FDisplay.selectRange(FDragStartColor, entry);
            else
                startDrag();
        } else {
            // In single mode, the moved entries are packed together while they move.
            FDisplay.setCompactWhenMoving(mode == TColorSelectionMode::csmSingle);
            // The movement is the start movement plus the pointer's offset from the pressed entry.
            // The unclamped entry lets a drag reach past the grid edge. Example: pressed at 10
            // with movement 0, the pointer at 14 gives 4 and at -2 gives -12.
            FDisplay.setMovement(unclampedEntry + FDragStartMovement - FDragStartColor);
            if (startPreviewTimer) startPreviewTimer();
        }
        // The working palette follows the preview, so the sliders and details show the moved
        // colours.
        FCurrentPalette.setPalette(FDisplay.renderPalette().rgbTable());
    } else if (FPage == TFloatingPalettePage::fppContrast && FLeftHeld) {
        if (mode != TColorSelectionMode::csmSingle)
            FDisplay.selectRange(FDragStartColor, entry);
        else
            FDisplay.selectSingle(shift, true, entry);
        // The working palette is reset to the stored colours before the deltas are applied to the
        // new selection, so entries that left the selection lose their preview.
        FCurrentPalette.setPalette(FUndoPalette);
        FDisplay.applyHsbc();
        FCurrentPalette.setPalette(FDisplay.renderPalette().rgbTable());
        if (isContrastPending() && startPreviewTimer) startPreviewTimer();
    } else if (FMiddleHeld && mode == TColorSelectionMode::csmSingle &&
               ((FPage == TFloatingPalettePage::fppEdit && FColorDragMode == TColorDragMode::cdmSelect) ||
                FPage == TFloatingPalettePage::fppContrast)) {
        // The middle button takes entries out of a single-mode selection while it is held.
        FDisplay.selectSingle(shift, false, entry);
    } else if (FPage == TFloatingPalettePage::fppStencil && (FLeftHeld || FRightHeld)) {
        stencilDrag(entry, FLeftHeld ? TMouseButton::mbLeft : TMouseButton::mbRight);
    }
}

void TFloatingPaletteEditCycle::mouseRelease(TMouseButton button) {
    if (button == TMouseButton::mbLeft) FLeftHeld = false;
    if (button == TMouseButton::mbRight) FRightHeld = false;
    if (button == TMouseButton::mbMiddle) FMiddleHeld = false;
    // With autoCommitMovement, a left release ends a plain move as one stored step. A floating
    // paste stays open.
    if (FEditArea && FPage == TFloatingPalettePage::fppEdit && button == TMouseButton::mbLeft &&
        switches.autoCommitMovement && FDisplay.isMovementActive() &&
        FDisplay.getTransportMode() != TColorTransportMode::ctmFloating)
        finalizePendingCEOperations();
    // Drag mode returns to select, ready for the next press.
    FColorDragMode = TColorDragMode::cdmSelect;
}

// Chooses a cursor from the page, the hovered entry, pending operations and the selection mode.
// The numbers are passed on unchanged.
int32_t TFloatingPaletteEditCycle::cursorNumber(int32_t hoveredEntry, bool leftButtonHeld) const {
    const TColorSelectionMode mode = FDisplay.getSelectionMode();
    auto byMode = [mode] {
        return mode == TColorSelectionMode::csmSingle     ? 25
               : mode == TColorSelectionMode::csmFloating ? 34
                                                          : 33;
    };
    if (!FEditArea || FPage == TFloatingPalettePage::fppRGB || FPage == TFloatingPalettePage::fppHSL)
        return FQuickActionPending != TQuickPaletteAction::qpaNone ? 35 : 28;
    switch (FPage) {
    case TFloatingPalettePage::fppEdit:
        if (FDisplay.inSelection(hoveredEntry)) return 26;
        if (isMovePending()) return leftButtonHeld ? 26 : 27;
        return byMode();
    case TFloatingPalettePage::fppContrast:
        return byMode();
    default:
        return 30;
    }
}

// ---- The edit cycle

bool TFloatingPaletteEditCycle::isMovePending() const {
    // A move is pending while the display has a movement or a floating overlay.
    return FDisplay.isMovementActive() || FDisplay.overlayPalette() != nullptr;
}

// Any non-zero delta on the four bars counts as a pending contrast change.
bool TFloatingPaletteEditCycle::isContrastPending() const {
    return FDisplay.hueDelta != 0 || FDisplay.saturationDelta != 0 || FDisplay.brightnessDelta != 0 ||
           FDisplay.contrastDelta != 0;
}

// Sent with this cycle as sender, so acceptsEvent makes this cycle ignore its own update.
void TFloatingPaletteEditCycle::sendPaletteUpdate() {
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(this, TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes}));
}

// Writes the working palette into the current frame without an undo step, so the canvas previews
// it, then announces a palette update.
void TFloatingPaletteEditCycle::previewTimerFired() {
    if (stopPreviewTimer) stopPreviewTimer();
    if (FProject == nullptr) return;
    TProjectLayer* layer = FProject->getLayerStack().getActiveLayerWithFrames();
    if (layer == nullptr) return;
    FProject->setColorPalette(layer->getId(), FProject->getActiveFrameIndex(), FCurrentPalette.rgbTable(),
                              TFramePaletteStorageMode::fpsOnlyWriteCurrent, true);
    sendPaletteUpdate();
}

// Slider edits reach the project at once as a preview without history. The timer announces the
// change later.
void TFloatingPaletteEditCycle::applyPaletteToProject() {
    if (FProject != nullptr)
        if (TProjectLayer* layer = FProject->getLayerStack().getActiveLayerWithFrames())
            FProject->setColorPalette(layer->getId(), FProject->getActiveFrameIndex(),
                                      FCurrentPalette.rgbTable(),
                                      TFramePaletteStorageMode::fpsOnlyWriteCurrent, true);
    FDisplay.setPaletteColors(FCurrentPalette.rgbTable());
    if (startPreviewTimer) startPreviewTimer();
}

// Writes the stored palette and its backup back into the frame, undoing every preview write, and
// resets the working palette as well. The backup is written first, in override mode, and the
// current table after it.
void TFloatingPaletteEditCycle::restoreProjectPalette() {
    FCurrentPalette.setPalette(FUndoPalette);
    if (FProject == nullptr) return;
    TProjectLayer* layer = FProject->getLayerStack().getActiveLayerWithFrames();
    if (layer == nullptr) return;
    const int32_t frameIndex = FProject->getActiveFrameIndex();
    FProject->setColorPalette(layer->getId(), frameIndex, FUndoBackupPalette,
                              TFramePaletteStorageMode::fpsOverrideBackup, true);
    FProject->setColorPalette(layer->getId(), frameIndex, FUndoPalette,
                              TFramePaletteStorageMode::fpsOnlyWriteCurrent, true);
}

void TFloatingPaletteEditCycle::storePaletteChange() {
    if (FProject == nullptr) return;
    const TFrame* frame = paletteCycleFrame(FProject);
    if (frame == nullptr) return;
    // There is nothing to store when the working palette, the frame's table and its backup all
    // equal the stored copies, so clicks without an edit add no undo step.
    if (paletteCycleSameTable(FCurrentPalette.rgbTable(), FUndoPalette) &&
        paletteCycleSameTable(*frame->getRgbTablePtr(), FUndoPalette) &&
        paletteCycleSameTable(*frame->getBackupRgbTablePtr(), FUndoBackupPalette))
        return;
    // Without the connected projects nothing may be stored: the pending work is dropped and the
    // frame gets its stored palette back.
    if (!connectedLoaded()) {
        cancelPendingOperations();
        restoreProjectPalette();
        FDisplay.setPaletteColors(FUndoPalette);
        reportError(getText("STRING_CONST.tileMapping.error.connectedProjectsNotLoaded"));
        return;
    }
    const TColorTransportMode mode = FDisplay.getTransportMode();
    // Pixels follow only for the remove, swap and move transports of an active movement, and only
    // when autoApplyColorMovementsToPixels is on.
    const bool applyMove = switches.autoApplyColorMovementsToPixels && FDisplay.isMovementActive() &&
                           (mode == TColorTransportMode::ctmRemove || mode == TColorTransportMode::ctmSwap ||
                            mode == TColorTransportMode::ctmMove);
    const TIntArray8 moveMap = FDisplay.overallMoveMap();
    writePaletteToProject(applyMove ? &moveMap : nullptr);
}

// Makes the working palette one undo step, with the pixels remapped by moveMap when one is given.
// Returns false and leaves the stored palette in the frame in these cases: no project or layer,
// connected projects not loaded, or a failed pixel move.
bool TFloatingPaletteEditCycle::writePaletteToProject(const TIntArray8* moveMap) {
    if (stopPreviewTimer) stopPreviewTimer();
    if (FProject == nullptr) return false;
    TProjectLayer* layer = FProject->getLayerStack().getActiveLayerWithFrames();
    if (layer == nullptr) return false;
    const TRGBTable8 newPalette = FCurrentPalette.rgbTable();
    // pixelsFollow needs a map, the switch, and a transport other than floating, so a floating
    // paste never remaps pixels.
    const bool pixelsFollow = moveMap != nullptr && switches.autoApplyColorMovementsToPixels &&
                              FDisplay.getTransportMode() != TColorTransportMode::ctmFloating;
    // Whatever calls this (store, flip, sort): without the connected
    // projects the pixels cannot follow, and the palette alone must not move.
    if (moveMap != nullptr && !connectedLoaded()) {
        restoreProjectPalette();
        FDisplay.setPaletteColors(FUndoPalette);
        if (FDisplay.isMovementActive()) FDisplay.resetMovement();
        reportError(getText("STRING_CONST.tileMapping.error.connectedProjectsNotLoaded"));
        return false;
    }
    // Preview writes are undone first, so the palette operation below stores the frame as it was
    // before the edit.
    restoreProjectPalette();
    const int32_t frameIndex = FProject->getActiveFrameIndex();
    TOperationHistory& history = FProject->getOperationHistory();
    auto combined = std::make_unique<TCombinedOperation>(&history, "");
    // The pixel remapping and the palette change go into one combined operation, so a single undo
    // reverts both.
    if (moveMap != nullptr) {
        std::string errorText;
        if (applyMovementToPixels(*FProject, *moveMap, combined.get(), errorText) ==
            TPixelMoveResult::pmrFailed) {
            // No pixel changed: the taken palette stays in the project.
            FDisplay.setPaletteColors(FUndoPalette);
            if (FDisplay.isMovementActive()) FDisplay.resetMovement();
            if (!errorText.empty()) reportError(errorText);
            return false;
        }
    }
    auto palette = std::make_unique<TPaletteOperation>(&history, "", frameIndex, layer->getId());
    palette->store(false);
    combined->addOperation(std::move(palette));
    FProject->setColorPalette(layer->getId(), frameIndex, newPalette,
                              pixelsFollow ? TFramePaletteStorageMode::fpsOverrideBackup
                                           : TFramePaletteStorageMode::fpsBackupCurrent,
                              true);
    history.append(std::move(combined));
    FProject->setUnsavedChanges(true);
    FDisplay.setTransportMode(dragTransportMode);
    processAppEventNow(std::make_unique<TUiUpdateEvent>(
        this, TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes,
                                   TUiUpdateElements::ueActiveFramePixelDisplay}));
    // The stored palette is the new base; the grid keeps its move preview
    // until the commit.
    const TFrame* frame = paletteCycleFrame(FProject);
    if (frame != nullptr) {
        FUndoPalette = *frame->getRgbTablePtr();
        FUndoBackupPalette = *frame->getBackupRgbTablePtr();
    }
    // The working palette becomes what was written. The usage counts are marked stale because
    // pixels may have been remapped.
    FCurrentPalette.setPalette(newPalette);
    statisticsUpToDate = false;
    return true;
}

// Ends a preview. The grid takes the working colours as its base, drops the overlay, moves the
// selection along with the moved entries and clears the movement. Pending deltas are then
// reapplied on the new base.
void TFloatingPaletteEditCycle::commitDisplayChanges() {
    FDisplay.setTransportMode(dragTransportMode);
    statisticsUpToDate = false;
    FDisplay.setPaletteColors(FCurrentPalette.rgbTable());
    FDisplay.resetOverlayPalette();
    FDisplay.applyMovementToSelection();
    FDisplay.resetMovement();
    if (isContrastPending()) FDisplay.applyHsbc();
    if (FShowUnused) refreshMarks();
}

void TFloatingPaletteEditCycle::finalizePendingCEOperations() {
    if (FEditArea && FPage == TFloatingPalettePage::fppContrast && isContrastPending()) {
        // Enter on the contrast page is its OK: the adjusted colours are
        // stored once and the bars start again from them.
        contrastOk();
        return;
    }
    // The rendered preview becomes the working palette before storing, so the stored step holds
    // exactly what was shown.
    FCurrentPalette.setPalette(FDisplay.renderPalette().rgbTable());
    storePaletteChange();
    commitDisplayChanges();
}

// Drops a move, paste or quick action. restoreProjectPalette also resets the working palette to
// the stored one, so commitDisplayChanges rebuilds the grid from the stored colours.
void TFloatingPaletteEditCycle::cancelColorEditOperations() {
    FQuickActionPending = TQuickPaletteAction::qpaNone;
    FDisplay.setTransportMode(dragTransportMode);
    restoreProjectPalette();
    commitDisplayChanges();
    if (startPreviewTimer) startPreviewTimer();
}

// A move or paste is cancelled before contrast deltas are. A floating transport without an overlay
// is still reset.
void TFloatingPaletteEditCycle::cancelPendingOperations() {
    if (isMovePending())
        cancelColorEditOperations();
    else if (isContrastPending())
        contrastCancel();
    else if (FDisplay.getTransportMode() == TColorTransportMode::ctmFloating)
        cancelColorEditOperations();
}

// Stores whatever is pending as one step. With nothing pending, it still stores plain slider edits
// and clears the bars.
void TFloatingPaletteEditCycle::finalizePendingOperations() {
    if (FProject == nullptr) return;
    if (isMovePending()) {
        FCurrentPalette.setPalette(FDisplay.renderPalette().rgbTable());
        storePaletteChange();
        commitDisplayChanges();
    } else if (isContrastPending()) {
        contrastOk();
    } else {
        storePaletteChange();
        FDisplay.setTransportMode(dragTransportMode);
        resetContrastControls();
        commitDisplayChanges();
    }
}

// ---- Colour editing

int32_t TFloatingPaletteEditCycle::channelBitsOf(int32_t channel) const {
    return channel == 0   ? FChannelBits.redBits
           : channel == 1 ? FChannelBits.greenBits
                          : FChannelBits.blueBits;
}

void TFloatingPaletteEditCycle::setChannel(int32_t channel, int32_t position) {
    // The position is clamped to 0..255 and reduced to the channel's bit depth before it becomes
    // that channel of the foreground entry. Channel numbers other than 0, 1 and 2 change nothing.
    const int32_t value = TColorProcessing::rebit(std::clamp(position, 0, 255), channelBitsOf(channel));
    const uint8_t entry = uint8_t(foregroundEntry());
    TRGBTableEntry color = FCurrentPalette.getColorEntry(entry);
    if (channel == 0) color.red = uint8_t(value);
    if (channel == 1) color.green = uint8_t(value);
    if (channel == 2) color.blue = uint8_t(value);
    FCurrentPalette.setColorEntry(entry, color);
    applyPaletteToProject();
}

int32_t TFloatingPaletteEditCycle::stepSize(int32_t bits, bool pageStep) {
    const int32_t line = TColorProcessing::getChannelBitStepSize(paletteCycleBits(bits));
    // A page step is at least 30. Depths whose line step is larger keep their own step.
    return pageStep ? std::max(line, 30) : line;
}

int32_t TFloatingPaletteEditCycle::steppedChannelValue(int32_t channel, int32_t position, int32_t direction,
                                                       bool pageStep) const {
    const int32_t bits = channelBitsOf(channel);
    // Moves one step up or down from the position, clamps to 0..255, and fits the result to the
    // channel's depth.
    const int32_t moved = std::clamp(position + (direction < 0 ? -1 : 1) * stepSize(bits, pageStep), 0, 255);
    return TColorProcessing::rebit(moved, bits);
}

void TFloatingPaletteEditCycle::setHSL(int32_t hue, int32_t saturation, int32_t lightness) {
    const uint8_t entry = uint8_t(foregroundEntry());
    // The table converts from HSL, then each channel is reduced to its bit depth, so the stored
    // colour fits the project's channel depths.
    FCurrentPalette.setColorHSL(entry, hue, saturation, lightness);
    TRGBTableEntry color = FCurrentPalette.getColorEntry(entry);
    color.red = uint8_t(TColorProcessing::rebit(color.red, FChannelBits.redBits));
    color.green = uint8_t(TColorProcessing::rebit(color.green, FChannelBits.greenBits));
    color.blue = uint8_t(TColorProcessing::rebit(color.blue, FChannelBits.blueBits));
    FCurrentPalette.setColorEntry(entry, color);
    applyPaletteToProject();
}

std::string TFloatingPaletteEditCycle::webColorText() const {
    const TRGBTableEntry color = FCurrentPalette.getColorEntry(uint8_t(foregroundEntry()));
    char text[8];
    // Six upper-case hex digits and the terminator exactly fill the eight-byte buffer.
    std::snprintf(text, sizeof text, "%02X%02X%02X", color.red, color.green, color.blue);
    return text;
}

TRGBTableEntry TFloatingPaletteEditCycle::parseWebColor(const std::string& text,
                                                        const TChannelBitDepthSettings& bits) {
    // The input is upper-cased and padded with '0' to six characters. Characters past six are
    // ignored, and non-hex ones count as 0. Example: "1a2" becomes "1A2000", giving red 0x1A=26
    // and green 0x20=32 before rebit, and blue 0.
    std::string code;
    for (char c : text)
        code.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    while (code.size() < 6)
        code.push_back('0');
    auto channel = [&code](size_t at, int32_t channelBits) {
        const int32_t value = paletteCycleHexDigit(code[at]) * 16 + paletteCycleHexDigit(code[at + 1]);
        return uint8_t(TColorProcessing::rebit(value, paletteCycleBits(channelBits)));
    };
    return TRGBTableEntry{channel(0, bits.redBits), channel(2, bits.greenBits), channel(4, bits.blueBits), 0};
}

void TFloatingPaletteEditCycle::setWebColorText(const std::string& text) {
    FCurrentPalette.setColorEntry(uint8_t(foregroundEntry()), parseWebColor(text, FChannelBits));
    applyPaletteToProject();
}

// ---- Contrast

void TFloatingPaletteEditCycle::setContrastDeltas(int32_t hue, int32_t saturation, int32_t brightness,
                                                  int32_t contrast) {
    // Hue moves up to half a turn either way, saturation and brightness up to 100, and contrast up
    // to 255. The preview updates at once.
    FDisplay.hueDelta = std::clamp(hue, -180, 180);
    FDisplay.saturationDelta = std::clamp(saturation, -100, 100);
    FDisplay.brightnessDelta = std::clamp(brightness, -100, 100);
    FDisplay.contrastDelta = std::clamp(contrast, -255, 255);
    FDisplay.applyHsbc();
    FCurrentPalette.setPalette(FDisplay.renderPalette().rgbTable());
    if (startPreviewTimer) startPreviewTimer();
}

void TFloatingPaletteEditCycle::resetContrastControls() {
    FDisplay.clearHSBC();
}

// The adjusted colours become the working palette and are stored. The bars then reset, and the
// grid takes those colours as its new base.
void TFloatingPaletteEditCycle::contrastOk() {
    FCurrentPalette.setPalette(FDisplay.renderPalette().rgbTable());
    storePaletteChange();
    resetContrastControls();
    FDisplay.setPaletteColors(FCurrentPalette.rgbTable());
}

// Clears the deltas and puts the stored palette back into the frame, the grid and the working
// copy.
void TFloatingPaletteEditCycle::contrastCancel() {
    FDisplay.clearHSBC();
    restoreProjectPalette();
    FQuickActionPending = TQuickPaletteAction::qpaNone;
    FDisplay.setPaletteColors(FUndoPalette);
    FCurrentPalette.setPalette(FUndoPalette);
    if (startPreviewTimer) startPreviewTimer();
}

// ---- Quick actions

bool TFloatingPaletteEditCycle::applyQuickAction(int32_t target) {
    // Completes an armed quick action, using the clicked entry as the second end. Returns false
    // when none is armed, so the press picks a colour instead.
    const TQuickPaletteAction action = FQuickActionPending;
    if (action == TQuickPaletteAction::qpaNone) return false;
    const int32_t first = foregroundEntry();
    // Two entries in the same column (same index modulo 16) ramp down the column with a step of
    // 16; otherwise the ramp runs along the row. Example: first 3 and target 51 give step 16,
    // start 3, length 49; first 3 and target 7 give step 1, start 3, length 5.
    const int32_t step = first % 16 == target % 16 ? 16 : 1;
    const int32_t start = std::min(first, target);
    const int32_t length = std::abs(target - first) + 1;
    switch (action) {
    case TQuickPaletteAction::qpaRampRGB:
        FCurrentPalette.ramp(start, length, step);
        break;
    case TQuickPaletteAction::qpaRampHSL:
        FCurrentPalette.RampHSL(start, length, step);
        break;
    case TQuickPaletteAction::qpaSwap:
        FCurrentPalette.swap(uint8_t(first), uint8_t(target));
        break;
    case TQuickPaletteAction::qpaCopy:
        FCurrentPalette.copy(uint8_t(first), uint8_t(target));
        break;
    default:
        break;
    }
    storePaletteChange();
    FDisplay.setPaletteColors(FCurrentPalette.rgbTable());
    // The action is one-shot and is disarmed after use.
    FQuickActionPending = TQuickPaletteAction::qpaNone;
    return true;
}

// ---- Palette commands

void TFloatingPaletteEditCycle::flipColors() {
    // Does nothing without a project or while a move is pending.
    if (FProject == nullptr || isMovePending()) return;
    TIntArray8 map{};
    const TRGBTable8 before = FCurrentPalette.rgbTable();
    const int32_t first = FDisplay.firstSelected(), last = FDisplay.lastSelected();
    if (FDisplay.getSelectionMode() == TColorSelectionMode::csmFloating) {
        // Floating mode reverses the selected span, or the whole palette when nothing is selected.
        // Other modes mirror the selection within rows of 16. Both return the entry map used for
        // the pixels.
        map = first >= 0 ? FCurrentPalette.flip(first, last) : FCurrentPalette.flip(0, 255);
    } else {
        map = FCurrentPalette.flipHorizontal(FDisplay.getBooleanSelection(), 16);
    }
    // The transparent entry is put back in its own slot before writing.
    keepTransparentEntry(map, before);
    if (switches.autoApplyColorMovementsToPixels)
        writePaletteToProject(&map);
    else
        writePaletteToProject(nullptr);
    FDisplay.setPaletteColors(FCurrentPalette.rgbTable());
}

void TFloatingPaletteEditCycle::grayColors() {
    FCurrentPalette.gray(FDisplay.getBooleanSelection());
    storePaletteChange();
    FDisplay.setPaletteColors(FCurrentPalette.rgbTable());
}

void TFloatingPaletteEditCycle::invertColors() {
    FCurrentPalette.Invert(FDisplay.getBooleanSelection());
    storePaletteChange();
    FDisplay.setPaletteColors(FCurrentPalette.rgbTable());
}

void TFloatingPaletteEditCycle::blackenColors() {
    FCurrentPalette.fillRgb(FDisplay.getBooleanSelection(), 0, 0, 0);
    storePaletteChange();
    FDisplay.setPaletteColors(FCurrentPalette.rgbTable());
}

void TFloatingPaletteEditCycle::rampColors(bool hsl) {
    const TBoolArray8 selection = FDisplay.getBooleanSelection();
    const int32_t first = FDisplay.firstSelected(), last = FDisplay.lastSelected();
    if (first < 0) return;
    // Ramps between two entries, both included, one step at a time.
    auto ramp = [this, hsl](int32_t start, int32_t length) {
        if (hsl)
            FCurrentPalette.RampHSL(start, length, 1);
        else
            FCurrentPalette.ramp(start, length, 1);
    };
    // A scattered single-mode selection ramps each gap between neighbouring selected entries.
    // Example: entries 2, 5 and 9 give ramps over 2..5 and 5..9.
    if (FDisplay.getSelectionMode() == TColorSelectionMode::csmSingle &&
        !FDisplay.isConsecutiveRangeSelected()) {
        int32_t previous = -1;
        for (int32_t i = 0; i < 256; ++i) {
            if (!selection[size_t(i)]) continue;
            if (previous >= 0) ramp(previous, i - previous + 1);
            previous = i;
        }
    } else if (FDisplay.getSelectionMode() != TColorSelectionMode::csmRectangle ||
               FDisplay.isConsecutiveRangeSelected()) {
        ramp(first, last - first + 1);
    } else if (hsl) {
        FCurrentPalette.RampHSL(selection);
    } else {
        FCurrentPalette.ramp(selection);
    }
    storePaletteChange();
    FDisplay.setPaletteColors(FCurrentPalette.rgbTable());
}

void TFloatingPaletteEditCycle::selectAllColors() {
    FDisplay.selectAll();
}

void TFloatingPaletteEditCycle::selectNoColors() {
    // Pending edits are cancelled before the selection they act on is cleared.
    cancelPendingOperations();
    FDisplay.clearSelection();
}

void TFloatingPaletteEditCycle::invertColorSelection() {
    FDisplay.invertSelection();
}

// Sorts the selected entries, or all entries except the transparent one, and writes the result as
// one step. Pixels follow when the switch is on.
void TFloatingPaletteEditCycle::sortColors(TPaletteSortOrder order) {
    if (FProject == nullptr || isMovePending()) return;
    std::unique_ptr<TColorSorter> sorter;
    switch (order) {
    case TPaletteSortOrder::psoBrightness:
        sorter = std::make_unique<TColorSorterByBrightness>();
        break;
    case TPaletteSortOrder::psoHue:
        sorter = std::make_unique<TColorSorterByHue>();
        break;
    case TPaletteSortOrder::psoSaturation:
        sorter = std::make_unique<TColorSorterBySaturation>();
        break;
    case TPaletteSortOrder::psoColor:
        sorter = std::make_unique<TColorSorterByColor>();
        break;
    case TPaletteSortOrder::psoPopularity:
        // Sorting by popularity needs current usage counts.
        if (!statisticsUpToDate) updateStatistics();
        sorter = std::make_unique<TColorSorterByPopularity>(&FStatistics);
        break;
    case TPaletteSortOrder::psoAppearance:
        sorter = std::make_unique<TColorSorterByAppearance>(
            FProject->getSelectedFramePlane(TFrameContainerType::fctIndexedColor));
        break;
    }
    TBoolArray8 flags = FDisplay.getBooleanSelection();
    const TProjectLayer* layer = FProject->getLayerStack().getActiveLayerWithFrames();
    // The layer's transparent entry never takes part in the sort.
    const int32_t transparent = layer != nullptr ? layer->getTransparentColor() : -1;
    const bool hasTransparent = transparent >= 0 && transparent <= 255;
    if (hasTransparent) flags[size_t(transparent)] = false;
    // At most one entry besides the transparent one: the whole palette. The
    // transparent entry keeps its place even then, so that no pixel turns
    // transparent or opaque by a sort.
    if (std::count(flags.begin(), flags.end(), true) <= 1) {
        flags.fill(true);
        if (hasTransparent) flags[size_t(transparent)] = false;
    }
    sorter->applySelection(flags);
    // The sorter returns a swap map. The same map reorders the working palette and, when pixels
    // follow, the pixels.
    const TIntArray8 swapMap = sorter->sort(FCurrentPalette);
    FCurrentPalette.applySwapMap(swapMap);
    // Records whether the counts were current before the write, because the write marks them
    // stale.
    const bool counted = statisticsUpToDate;
    const bool written = writePaletteToProject(switches.autoApplyColorMovementsToPixels ? &swapMap : nullptr);
    // A failed write puts the stored colours back into the working palette.
    if (!written) FCurrentPalette.setPalette(FUndoPalette);
    if (written && counted && switches.autoApplyColorMovementsToPixels) {
        // The counts follow the entries they moved with.
        FStatistics.applySwap(swapMap);
        statisticsUpToDate = true;
    }
    FDisplay.setPaletteColors(FCurrentPalette.rgbTable());
    refreshMarks();
}

// Rebuilds the map and the working palette so the layer's transparent entry stays at its index
// while the other entries keep their order around it. map[slot] names the old entry a slot takes,
// or -1 for none. Example: transparent 2 and a flip of 0..3 giving 3,2,1,0: slots 0, 1 and 3 take
// old entries 3, 1 and 0, and slot 2 keeps its colour.
void TFloatingPaletteEditCycle::keepTransparentEntry(TIntArray8& map, const TRGBTable8& before) {
    const TProjectLayer* layer =
        FProject != nullptr ? FProject->getLayerStack().getActiveLayerWithFrames() : nullptr;
    const int32_t transparent = layer != nullptr ? layer->getTransparentColor() : -1;
    if (transparent < 0 || transparent > 255) return;
    // The entry counts as moved when its own slot takes another entry or another slot takes it.
    bool moved = map[size_t(transparent)] >= 0 && map[size_t(transparent)] != transparent;
    for (int32_t slot = 0; slot < 256; ++slot)
        moved = moved || (slot != transparent && map[size_t(slot)] == transparent);
    if (!moved) return;
    // The slots in order and the entries they take, both without the
    // transparent entry: the others keep their rearrangement around it.
    std::vector<int32_t> slots, sources;
    for (int32_t slot = 0; slot < 256; ++slot) {
        if (map[size_t(slot)] < 0) continue;
        if (slot != transparent) slots.push_back(slot);
        if (map[size_t(slot)] != transparent) sources.push_back(map[size_t(slot)]);
    }
    map.fill(-1);
    TRGBTable8 table = before;
    // When the two lists differ in length, the spare slots get -1 and keep their old colour.
    for (size_t i = 0; i < slots.size() && i < sources.size(); ++i) {
        map[size_t(slots[i])] = sources[i];
        table[size_t(slots[i])] = before[size_t(sources[i])];
    }
    FCurrentPalette.setPalette(table);
}

// When unused entries are shown, they are marked, with the counts refreshed first if stale.
// Otherwise the marks are removed.
void TFloatingPaletteEditCycle::refreshMarks() {
    if (!FShowUnused) {
        FDisplay.removeMarks();
        return;
    }
    if (!statisticsUpToDate) updateStatistics();
    FDisplay.setMarks(FStatistics.getUnusedColors());
}

void TFloatingPaletteEditCycle::setShowUnusedColors(bool show) {
    FShowUnused = show;
    refreshMarks();
}

// Switches to single mode and selects every entry the statistics count as unused.
void TFloatingPaletteEditCycle::selectUnusedColors() {
    if (!statisticsUpToDate) updateStatistics();
    editSelectionMode = TColorSelectionMode::csmSingle;
    if (FPage == TFloatingPalettePage::fppContrast) contrastSelectionMode = TColorSelectionMode::csmSingle;
    FDisplay.setSelectionMode(TColorSelectionMode::csmSingle);
    FDisplay.setBooleanSelection(FStatistics.getUnusedColors());
}

std::string TFloatingPaletteEditCycle::getSelectedColorsAsText() const {
    std::vector<std::pair<int32_t, uint32_t>> items;
    for (int32_t i = 0; i < 256; ++i) {
        if (!FDisplay.inSelection(i)) continue;
        const TRGBTableEntry color = FCurrentPalette.getColorEntry(uint8_t(i));
        // Collects each selected entry with its colour packed as 0xRRGGBB; red 255, green 128,
        // blue 0 gives 0xFF8000. An empty selection gives an empty text.
        items.emplace_back(i, uint32_t(color.red) << 16 | uint32_t(color.green) << 8 | color.blue);
    }
    if (items.empty()) return {};
    return TClipboardUtils::paletteSelectionText(items);
}

bool TFloatingPaletteEditCycle::pasteColorsFromText(const std::string& text) {
    TRGBTable8 colors{};
    TBoolArray8 flags{};
    // Colours are read against the working palette, and flags mark the entries the text supplies.
    // Unreadable text leaves everything unchanged.
    if (!TClipboardUtils::readPaletteSelectionText(text, FCurrentPalette.rgbTable(), colors, flags)) return false;
    // Whatever was pending is settled first, so that the paste floats alone.
    if (isMovePending() || isContrastPending()) finalizePendingCEOperations();
    auto overlay = std::make_unique<TColorTable>();
    overlay->setPalette(colors);
    // The pasted colours float over the grid as an overlay on the flagged entries until they are
    // committed or cancelled.
    FDisplay.setTransportMode(TColorTransportMode::ctmFloating);
    FDisplay.setOverlayPalette(std::move(overlay));
    FDisplay.setBooleanSelection(flags);
    FCurrentPalette.setPalette(FDisplay.renderPalette().rgbTable());
    return true;
}

void TFloatingPaletteEditCycle::addSelectionToGradient(TGradient& gradient) const {
    // Each selected entry becomes a key slot, in index order. The gradient's colours are then
    // computed from the working palette.
    for (int32_t i = 0; i < 256; ++i) {
        if (!FDisplay.inSelection(i)) continue;
        TGradientSlot* slot = gradient.addSlot();
        slot->paletteIndex = i;
        slot->isKeyIndex = true;
    }
    gradient.update(FCurrentPalette.rgbTable());
}

TGradient* TFloatingPaletteEditCycle::addGradientFromSelection() {
    if (FProject == nullptr || !FDisplay.isSelectionActive()) return nullptr;
    // Gradients belong to the main edit plane, so the alpha and colour planes keep separate lists.
    TGradientCollection& gradients = FProject->getGradients(FProject->getLayerStack().getMainEditPlane());
    // At the stored limit nothing is added, and the user is told.
    if (gradients.getCount() >= TGradientCollection::kMaxStoredGradients) {
        reportError(getText("STRING_CONST.gradient.maxReached"));
        return nullptr;
    }
    TGradient* gradient = gradients.addGradient();
    addSelectionToGradient(*gradient);
    return gradient;
}

// Pairs with addGradientFromSelection. The added gradient is either removed, or kept as an undo
// step, selected and, in tile-mapping projects, forwarded through the engine.
void TFloatingPaletteEditCycle::finishGradientFromSelection(TGradient* gradient, bool keep) {
    if (FProject == nullptr || gradient == nullptr) return;
    const TFrameContainerType plane = FProject->getLayerStack().getMainEditPlane();
    TGradientCollection& gradients = FProject->getGradients(plane);
    if (!keep) {
        gradients.removeGradient(gradient);
    } else {
        TOperationHistory& history = FProject->getOperationHistory();
        auto step = std::make_unique<TGradientOperation>(&history, "", gradient->getId(), plane,
                                                         TGradientOperationType::gopAdd);
        step->store();
        history.append(std::move(step));
        gradients.setSelectedGradient(gradient);
        FProject->setUnsavedChanges(true);
        if (FProject->isTileMappingEnabled())
            if (TTileMapEngine* engine = FProject->getTileMapEngine()) engine->forwardGradients();
    }
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(this, TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes}));
}

// Returns false without a project or when the removal fails; a non-empty error text is reported.
bool TFloatingPaletteEditCycle::removeColors(TColorRemovalMethod method, TColorRemovalDetection detection) {
    if (FProject == nullptr) return false;
    // Pending edits are stored first, so the remover sees the palette as it is shown.
    finalizePendingOperations();
    std::string errorText;
    TColorRemover remover(*FProject);
    if (!remover.removeColors(method, detection, errorText)) {
        if (!errorText.empty()) reportError(errorText);
        return false;
    }
    FProject->setUnsavedChanges(true);
    statisticsUpToDate = false;
    processAppEventNow(std::make_unique<TUiUpdateEvent>(
        this, TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay,
                                   TUiUpdateElements::ueForegroundColorSelector,
                                   TUiUpdateElements::ueBackgroundColorSelector,
                                   TUiUpdateElements::ueColorPalettes, TUiUpdateElements::ueTileLibrary}));
    // The palettes are reloaded from the project because the removal rewrote them outside this
    // cycle.
    loadDataFromProject(FProject);
    refreshMarks();
    return true;
}

// While a drag is active, reapplies the movement to the preview; otherwise does nothing.
void TFloatingPaletteEditCycle::refreshDragPreview() {
    if (FColorDragMode != TColorDragMode::cdmDrag) return;
    FDisplay.applyMovement();
    FCurrentPalette.setPalette(FDisplay.renderPalette().rgbTable());
}

// ---- Stencil

void TFloatingPaletteEditCycle::stencilPress(int32_t entry, TMouseButton button) {
    if (FProject == nullptr || (button != TMouseButton::mbLeft && button != TMouseButton::mbRight)) return;
    // The selection and the stencil as they are now: one undo step brings
    // both back.
    if (!TOperationUtil::savePixelSelectionData(FProject, false, true)) return;
    TStencil& stencil = FProject->getStencil();
    // A right press on an empty stencil inverts it before the drag applies.
    if (stencil.isEmpty() && button == TMouseButton::mbRight) stencil.invert();
    stencilDrag(entry, button);
}

void TFloatingPaletteEditCycle::stencilDrag(int32_t entry, TMouseButton button) {
    if (FProject == nullptr) return;
    const TFrame* frame = FProject->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    if (frame == nullptr) frame = paletteCycleFrame(FProject);
    if (frame == nullptr) return;
    // The left button passes true and the right passes false. The entry and the tolerance are both
    // clamped to 0..255.
    FProject->getStencil().applyByTolerance(button == TMouseButton::mbLeft, std::clamp(entry, 0, 255), *frame,
                                            std::clamp(stencilTolerance, 0, 255));
    // With a timer, the mask update is deferred so that fast drags coalesce. Without one, it runs
    // at once.
    if (startStencilTimer)
        startStencilTimer();
    else
        stencilUpdate();
}

// Applies the stencil to the selection mask, counts the update, and redraws only the overlays.
void TFloatingPaletteEditCycle::stencilUpdate() {
    if (stopStencilTimer) stopStencilTimer();
    if (FProject == nullptr) return;
    ++FStencilUpdates;
    FProject->applyStencilToMask();
    processAppEventNow(std::make_unique<TUiUpdateEvent>(
        this, TUiUpdateElementsSet{TUiUpdateElements::uePixelSelectionChanged}));
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->updateViews(TViewUpdateMode::vumOverlaysOnly);
}

void TFloatingPaletteEditCycle::invertStencil() {
    if (FProject == nullptr) return;
    if (!TOperationUtil::savePixelSelectionData(FProject, false, true)) return;
    FProject->getStencil().invert();
    stencilUpdate();
}

void TFloatingPaletteEditCycle::clearStencil() {
    if (FProject == nullptr) return;
    if (!TOperationUtil::savePixelSelectionData(FProject, false, true)) return;
    FProject->getStencil().clear();
    // Clearing also empties and disables the pixel selection.
    if (FProject->isPixelSelectionEnabled()) {
        if (TBooleanMap* map = FProject->getPixelSelection().getMap()) map->clear();
        FProject->enablePixelSelection(false);
    }
    stencilUpdate();
}

bool TFloatingPaletteEditCycle::loadStencil(const std::string& fileName) {
    if (FProject == nullptr) return false;
    TBoolArray8 flags{};
    std::string errorText;
    TStencilFileAccessor().load(flags, fileName, errorText);
    // A load error is reported, and nothing changes, not even the undo data.
    if (!errorText.empty()) {
        reportError(errorText);
        return false;
    }
    // The undo data is saved only after the file has been read, so a failed read adds no undo
    // step.
    if (!TOperationUtil::savePixelSelectionData(FProject, false, true)) return false;
    FProject->getStencil().setStencil(flags);
    FProject->enablePixelSelection(true);
    // The loaded stencil is applied to the selection mask of the selected plane, and the selection
    // backup is then refreshed.
    if (TFrame* frame = FProject->getSelectedFramePlane())
        if (TBooleanMap* map = FProject->getPixelSelection().getMap())
            FProject->getStencil().applyToMask(*map, *frame);
    FProject->backupPixelSelection();
    ++FStencilUpdates;
    processAppEventNow(std::make_unique<TUiUpdateEvent>(
        this,
        TUiUpdateElementsSet{TUiUpdateElements::ueCanvasOverlaysChanged, TUiUpdateElements::ueQuickSigns,
                             TUiUpdateElements::uePixelSelectionChanged,
                             TUiUpdateElements::ueEnablePixelSelectionDisplay}));
    return true;
}

std::string TFloatingPaletteEditCycle::stencilFileName(const std::string& chosen) {
    // Forces the .stn extension: "a/b.png" becomes "a/b.stn" and "name" becomes "name.stn".
    std::filesystem::path path(chosen);
    path.replace_extension(".stn");
    return path.string();
}

bool TFloatingPaletteEditCycle::saveStencil(const std::string& chosenName) {
    if (FProject == nullptr) return false;
    const std::string fileName = stencilFileName(chosenName);
    std::error_code ignored;
    // An existing file is overwritten only when confirmOverwrite is set and agrees. An error from
    // the existence check is ignored.
    if (std::filesystem::exists(fileName, ignored) && !(confirmOverwrite && confirmOverwrite(fileName)))
        return false;
    std::string errorText;
    TStencilFileAccessor().save(FProject->getStencil().getStencil(), fileName, errorText);
    if (!errorText.empty()) {
        reportError(errorText);
        return false;
    }
    return true;
}

// ---- Status

void TFloatingPaletteEditCycle::updateStatistics() {
    // Every layer that shares the palette counts: an entry unused in the
    // active layer may be what another layer shows.
    if (FProject != nullptr)
        FStatistics = projectPaletteStatistics(*FProject);
    else
        FStatistics.reset();
    // The counts are marked current even without a project, where they are empty after the reset.
    statisticsUpToDate = true;
}

// Formats the index, the hex index and the colour; for example entry 10 in pure red gives
// "10/$0A=255,0,0 #FF0000". Alpha mode shows only the red value. Usage is appended only when the
// counts are current.
std::string TFloatingPaletteEditCycle::colorDetailsText(int32_t entry) {
    entry = std::clamp(entry, 0, 255);
    const TRGBTableEntry color = FDisplay.renderPalette().getColorEntry(uint8_t(entry));
    char text[96];
    if (FAlphaPaletteMode)
        std::snprintf(text, sizeof text, "%d/$%02X=%d/$%02X", entry, entry, color.red, color.red);
    else
        std::snprintf(text, sizeof text, "%d/$%02X=%d,%d,%d #%02X%02X%02X", entry, entry, color.red,
                      color.green, color.blue, color.red, color.green, color.blue);
    std::string result = text;
    if (statisticsUpToDate) {
        const int32_t count = FStatistics.getColorCounts()[size_t(entry)];
        result += count > 0 ? " used:" + std::to_string(count) : std::string(" unused");
    }
    return result;
}

// Snaps a height to three sizes: below 250 gives 250, 250 to 500 gives 350, and above 500 gives
// 500. Example: 400 gives 350.
int32_t TFloatingPaletteEditCycle::preferredHeight(int32_t precalculated) {
    if (precalculated < 250) return 250;
    if (precalculated <= 500) return 350;
    return 500;
}

} // namespace qv
