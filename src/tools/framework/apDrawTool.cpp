/*
 * Implements the base of drawing tools. At stroke start the start processor runs the canvas tool's
 * checks and then, if the tool can act, fixes floating pixels, makes sure selection tools have a
 * selection, and seeds the smart-copy stereo shift. During a stroke processCanvasChanges runs the
 * post-processing on an area without recording it. At the end storeModifications passes
 * FModifiedArea through the recording processing and appends the recorded operation to the
 * history, or revertAllModified restores the backed-up pixels. Each of these paths chooses between
 * the frame planes and the pixel selection through modifiesPixelSelection().
 */
#include "tools/framework/apDrawTool.h"

#include <memory>
#include <utility>

#include "appframe/apSharedGlobalUIValues.h"
#include "canvas/apDrawingFramework.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

namespace {

using O = TCanvasModificationProcessingOption;

// Hands the event straight to the queue's process call; with no queue the unique_ptr goes out of
// scope and the event is freed unprocessed.
void processEventNow(std::unique_ptr<TAppEvent> event) {
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(std::move(event));
}

void postUiUpdate(TUiUpdateElementsSet elements) {
    processEventNow(std::make_unique<TUiUpdateEvent>(elements));
}

} // namespace

TDrawTool::TDrawTool(TDrawingFramework* drawingFramework) : TCanvasTool(drawingFramework) {}

TDrawTool::~TDrawTool() = default;

// Null without an active project; the layer stack's active layer may also be null, and every
// caller here checks for that.
TProjectLayer* TDrawTool::getTargetLayer() const {
    TProject* project = getActiveProject();
    return project != nullptr ? project->getLayerStack().getActiveLayer() : nullptr;
}

// A selection tool writes only the selection, so it needs no layer; a pixel tool needs a target
// layer that has frames.
bool TDrawTool::canApplyOperation() const {
    if (!TCanvasTool::canApplyOperation()) return false;
    if (modifiesPixelSelection()) return true;
    const TProjectLayer* layer = getTargetLayer();
    return layer != nullptr && layer->hasFrames();
}

// Example: with smart copy on, {tdmSmartCopy} gives true and {tdmCopy} false; with it off,
// {tdmCopy} or {tdmClone} gives true and {tdmSmartCopy} false.
bool TDrawTool::isStereoDrawingEnabled(TStereoDrawModeSet modeOneOf) const {
    TProject* project = getActiveProject();
    if (project == nullptr || !project->isStereoDrawingEnabled()) return false;
    // The project tells the smart-copy mode apart from the copying ones.
    if (project->isStereoDrawingSmartCopyEnabled()) return modeOneOf.contains(TStereoDrawMode::tdmSmartCopy);
    return modeOneOf.contains(TStereoDrawMode::tdmCopy) || modeOneOf.contains(TStereoDrawMode::tdmClone);
}

void TDrawTool::preProcessCanvasChanges() {
    // Floating pixels go into their layers first, as a step of their own
    // before the stroke's; a selection stroke keeps their mask as the
    // selection to work on.
    if (TProject* project = getActiveProject())
        TFloatingSelectionUtils::fixate(*project, false, modifiesPixelSelection());
    // The whole canvas is selected only when a background stroke has to switch the selection on; a
    // foreground stroke starts without that fill.
    if (modifiesPixelSelection()) ensurePixelSelection(FActiveDrawAction == TCursorDrawAction::cdaBackground);
}

// With nothing modified it returns before revertArea, so the modification map is left as it is in
// that case.
void TDrawTool::revertAllModified() {
    if (FModifiedArea.isEmpty()) return;
    revertArea(FModifiedArea);
    // Reset so that a later store or revert of this stroke finds nothing to do.
    FModifiedArea = TRectangle::emptyRectangle();
}

// The modification map is cleared whenever there is a project, even when the area is empty or
// falls wholly outside the project after widening and clipping; in those cases nothing is restored
// or invalidated.
void TDrawTool::revertArea(const TRectangle& area) {
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    project->clearModificationMap();
    if (area.isEmpty()) return;
    TRectangle extended = extendAreaForProjectModes(area);
    extended.clip(project->getSizeAsRectangle());
    if (extended.isEmpty()) return;
    // Restores from the backup that matches the target: the selection backup for selection tools,
    // the frame planes otherwise.
    if (modifiesPixelSelection())
        project->restorePixelSelectionFromBackup(extended);
    else
        project->restoreFramePlanes(extended);
    invalidateArea(extended);
}

// closeCombined additionally closes the history's combined operation after this step is appended.
void TDrawTool::storeModifications(bool closeCombined) {
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    if (!FModifiedArea.isEmpty()) {
        if (modifiesPixelSelection())
            storePixelSelectionChanges();
        else
            storeFrameChanges();
    }
    project->clearModificationMap();
    if (closeCombined) project->getOperationHistory().closeCombinedOperation();
}

void TDrawTool::storeFrameChanges() {
    TProject* project = getActiveProject();
    TProjectLayer* layer = getTargetLayer();
    if (project == nullptr || layer == nullptr || FModifiedArea.isEmpty()) return;
    // A copy, so excluding the simple stereo step for a smart-copy tool never alters
    // FPostProcessingOptions.
    TCanvasModificationProcessingOptions options = FPostProcessingOptions;
    // Such a tool has drawn its own stereo copy already.
    if (FSupportsSmartCopy && isStereoDrawingEnabled({TStereoDrawMode::tdmSmartCopy}))
        options.exclude(O::cmpoSimpleStereoDrawing);

    TRectangle affected;
    {
        // The true argument selects the recording variant, unlike processFrameChanges; its
        // operation, if one was recorded, is moved into the history.
        TFrameModificationProcessing processing(project, true, project->getLayerStack().getEditablePlanes());
        processing.brushUsed = getUsedBrush();
        affected = processing.processModification(layer->getId(), project->getActiveFrameIndex(),
                                                  FModifiedArea, options);
        if (processing.hasRecordedOperation())
            project->getOperationHistory().append(processing.consumeRecordedOperation());
    }
    // The event also brings the stroke-start backup up to date for the next stroke.
    processEventNow(TFrameModificationEvent::createForActiveFrame(project, affected));
    // The affected area, which may be larger than FModifiedArea after post-processing, is what
    // gets redrawn.
    invalidateArea(affected);
}

// Records nothing when the selection is no longer enabled.
void TDrawTool::storePixelSelectionChanges() {
    TProject* project = getActiveProject();
    if (project == nullptr || !project->isPixelSelectionEnabled()) return;
    TRectangle affected;
    {
        TPixelSelectionModificationProcessing processing(project, true);
        affected = processing.processModification(FModifiedArea, FPostProcessingOptions);
        if (processing.hasRecordedOperation())
            project->getOperationHistory().append(processing.consumeRecordedOperation());
    }
    // Refreshes the selection backup over the affected area, so a revert in the next stroke
    // restores to this stored state.
    if (!affected.isEmpty()) project->backupPixelSelection(affected);
    bool changed = false;
    // A selection stroke takes the stencil protection away.
    if (project->getStencil().isEnabled(true)) {
        project->getStencil().clear();
        changed = true;
    }
    // A selection left empty by the stroke is switched off; one UI update then covers both the
    // stencil clear and the disable.
    disableEmptyPixelSelection(changed);
    if (changed)
        postUiUpdate(
            {TUiUpdateElements::ueCanvasOverlaysChanged, TUiUpdateElements::uePixelSelectionChanged});
    // Only the overlay is redrawn, since the frame pixels are unchanged.
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->includeForViewUpdate(TViewUpdateMode::vumOverlaysOnly, affected);
}

// Routes to the selection or frame variant by modifiesPixelSelection(), like storeModifications
// does.
TRectangle TDrawTool::processCanvasChanges(const TRectangle& area,
                                           TCanvasModificationProcessingOptions options) {
    return modifiesPixelSelection() ? processPixelSelectionChanges(area, options)
                                    : processFrameChanges(area, options);
}

TRectangle TDrawTool::processFrameChanges(const TRectangle& area,
                                          TCanvasModificationProcessingOptions options) {
    TProject* project = getActiveProject();
    TProjectLayer* layer = getTargetLayer();
    if (project == nullptr || layer == nullptr) return TRectangle::emptyRectangle();
    // Same exclusion as storeFrameChanges, so the live picture goes through the same steps as the
    // stored stroke.
    if (FSupportsSmartCopy && isStereoDrawingEnabled({TStereoDrawMode::tdmSmartCopy}))
        options.exclude(O::cmpoSimpleStereoDrawing);
    // The non-recording variant (false): nothing reaches the history, and only the affected area
    // is returned for redrawing.
    TFrameModificationProcessing processing(project, false, project->getLayerStack().getEditablePlanes());
    return processing.processModification(layer->getId(), project->getActiveFrameIndex(), area, options);
}

TRectangle TDrawTool::processPixelSelectionChanges(const TRectangle& area,
                                                   TCanvasModificationProcessingOptions options) {
    TProject* project = getActiveProject();
    if (project == nullptr) return TRectangle::emptyRectangle();
    // Unlike storePixelSelectionChanges, this does not check whether the selection is enabled.
    TPixelSelectionModificationProcessing processing(project, false);
    return processing.processModification(area, options);
}

void TDrawTool::invalidateArea(const TRectangle& area) {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr || area.isEmpty()) return;
    // Selection tools redraw only overlays; frame tools need a full view update.
    framework->includeForViewUpdate(
        modifiesPixelSelection() ? TViewUpdateMode::vumOverlaysOnly : TViewUpdateMode::vumAll, area);
}

// The caller owns the result; without a project the symmetry keeps its default-constructed
// settings before the points are calculated.
std::unique_ptr<TSymmetry> TDrawTool::createSymmetryPoints(const TFloatPoint& referencePoint) const {
    auto symmetry = std::make_unique<TSymmetry>();
    if (TProject* project = getActiveProject()) symmetry->assign(project->getSymmetry());
    symmetry->calculatePoints(referencePoint);
    return symmetry;
}

void TDrawTool::cycleDrawingColor(bool foregroundOnly) {
    TDrawingFramework* framework = getDrawingFramework();
    TProject* project = getActiveProject();
    if (framework == nullptr || project == nullptr) return;
    // Acts only in the PMCycle paint mode and only for tools that use the paint mode.
    if (framework->getPaintMode() != TPaintMode::PMCycle || !usesPaintMode()) return;
    // With foregroundOnly, background strokes keep their colour.
    if (foregroundOnly && FActiveDrawAction != TCursorDrawAction::cdaForeground) return;
    TGradient* gradient = project->getGradients().getSelectedGradient();
    if (gradient == nullptr || gradient->isEmpty()) return;
    const int32_t index = gradient->getCycledNextPaletteIndex(true);
    // Indices outside the byte range are ignored because brush colours are uint8_t.
    if (index < 0 || index > 255) return;
    // Example: index 17 makes the brush colours (17, old transparent colour) and sets the shared
    // foreground colour to 17; the transparent colour is always kept.
    if (TBitmapBrush* brush = getUsedBrush()) brush->setColors(uint8_t(index), brush->getTransparentColor());
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) values->setForegroundDrawingColor(index);
    processEventNow(std::make_unique<TDrawingColorChangedEvent>());
}

void TDrawTool::ensurePixelSelection(bool fillIfEmpty) {
    if (!modifiesPixelSelection()) return;
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    // Posted even when the selection is already enabled, so its display gets switched on in either
    // case.
    postUiUpdate({TUiUpdateElements::ueEnablePixelSelectionDisplay});
    if (project->isPixelSelectionEnabled()) return;
    // If enabling fails, nothing is filled and no overlay update is posted.
    if (!project->enablePixelSelection(true)) return;
    if (fillIfEmpty) {
        project->getPixelSelection().selectAll();
        // Backing up the full selection makes a revert of the coming stroke return to "all
        // selected".
        project->backupPixelSelection();
        invalidateArea(project->getSizeAsRectangle());
    }
    postUiUpdate({TUiUpdateElements::ueCanvasOverlaysChanged, TUiUpdateElements::uePixelSelectionChanged});
}

void TDrawTool::dropEmptyPixelSelection() {
    if (!modifiesPixelSelection()) return;
    bool changed = false;
    disableEmptyPixelSelection(changed);
    if (changed)
        postUiUpdate(
            {TUiUpdateElements::ueCanvasOverlaysChanged, TUiUpdateElements::uePixelSelectionChanged});
}

// changed is only ever set to true and never reset, so a caller can collect several changes in one
// flag before posting one update.
void TDrawTool::disableEmptyPixelSelection(bool& changed) {
    TProject* project = getActiveProject();
    if (project == nullptr || !project->isPixelSelectionEnabled()) return;
    if (!project->getPixelSelection().isEmpty()) return;
    project->enablePixelSelection(false);
    changed = true;
}

// ---------------------------------------------------------------------------

void TDrawToolStartProcessor::process(TCursorAction cursorAction, TCursorDrawAction drawAction,
                                      TFloatPoint& projectPos) {
    // The base processor runs first and records the draw action and stroke start before any canvas
    // preparation.
    TCanvasToolStartProcessor::process(cursorAction, drawAction, projectPos);
    // A cdaNone action or a tool that cannot act leaves the canvas untouched.
    if (drawAction == TCursorDrawAction::cdaNone || !FDrawTool->canApplyOperation()) return;
    FDrawTool->preProcessCanvasChanges();
    TDrawingFramework* framework = FDrawTool->getDrawingFramework();
    // The stereo shift is seeded only while the framework holds no shift values yet.
    if (framework != nullptr && FDrawTool->isStereoDrawingEnabled({TStereoDrawMode::tdmSmartCopy}) &&
        framework->getStereoDrawingShiftValues().empty())
        framework->applyLatestOffsetToStereoDrawingShiftValue(0);
}

} // namespace qv
