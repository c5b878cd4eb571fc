/*
 * Edits the project's stencil, a set of colour indices, by clicking on the canvas. The foreground
 * action adds the index under the cursor and the background action removes it, and each change is
 * applied to the pixel-selection mask and shown. startDrawing saves the stencil and whether the
 * selection was on, and switches the selection on with a backup when needed. finish turns the
 * whole drag into one pixel-selection undo step whose undo stencil is that saved copy, while stop
 * puts the stencil and the selection back. The index is read from the layer that the pipette's
 * layer-selection setting points to.
 */
#include "tools/apStencilDefinitionTool.h"

#include <algorithm>
#include <memory>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "tools/apPickingToolServices.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace {

// getCursor shows this only when the base tool reports the default cursor.
constexpr TCursor cStencilDefinitionCursor = 30;

// Tells the UI at once that the overlays and the selection changed; withDisplay also asks for the
// selection display to be switched on.
void stencilPostSelectionUpdate(bool withDisplay) {
    TUiUpdateElementsSet elements{TUiUpdateElements::ueCanvasOverlaysChanged,
                                  TUiUpdateElements::uePixelSelectionChanged};
    if (withDisplay) elements.include(TUiUpdateElements::ueEnablePixelSelectionDisplay);
    processAppEventNow(std::make_unique<TUiUpdateEvent>(elements));
}

} // namespace

// FInitialStencil is created here, so startDrawing, finish and stop can assign to it without a
// check.
TStencilDefinitionTool::TStencilDefinitionTool(TDrawingFramework* drawingFramework)
    : TCanvasTool(drawingFramework), FInitialStencil(std::make_unique<TStencil>()) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = true;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = false;
    FSupportsDoubleClick = false;
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    reset();
}

TStencilDefinitionTool::~TStencilDefinitionTool() = default;

std::string TStencilDefinitionTool::getHint() const {
    return getText("STRING_CONST.tool.stencilDefinition.usage.hint");
}

TCursor TStencilDefinitionTool::getCursor() const {
    const TCursor cursor = TCanvasTool::getCursor();
    return cursor == crDefault ? cStencilDefinitionCursor : cursor;
}

void TStencilDefinitionTool::reset() {
    TCanvasTool::reset();
    FMaskInitiallyActive = false;
}

// The flag is cleared after the base prepare, and the base's result is passed on.
bool TStencilDefinitionTool::prepare() {
    const bool prepared = TCanvasTool::prepare();
    reset();
    return prepared;
}

// Only key releases act: cancel undoes the drag through stop and finish commits it, and both
// consume the key.
bool TStencilDefinitionTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    if (down) return false;
    if (activeShortcutMatches("shortCutCancelOperation", key, extraKeys)) {
        stop(false);
        return true;
    }
    if (activeShortcutMatches("shortCutFinishOperation", key, extraKeys)) {
        finish();
        return true;
    }
    return false;
}

// Layer selection 0 uses the active layer. 1 searches for the first non-transparent layer at the
// point with the active layer passed, and any other value searches with none passed. A failed
// search also falls back to the active layer.
TProjectLayer* TStencilDefinitionTool::getStencilAccessLayer(TPoint projectPos) const {
    TProject* project = getActiveProject();
    if (project == nullptr) return nullptr;
    const TProjectLayerStack& stack = project->getLayerStack();
    TProjectLayer* layer = nullptr;
    if (pipette.layerSelection == 1)
        layer = stack.getFirstNonTransparentLayer(project->getActiveFrameIndex(), projectPos.x, projectPos.y,
                                                  stack.getActiveLayer());
    else if (pipette.layerSelection != 0)
        layer = stack.getFirstNonTransparentLayer(project->getActiveFrameIndex(), projectPos.x, projectPos.y,
                                                  nullptr);
    return layer != nullptr ? layer : stack.getActiveLayer();
}

// -1 means no index. That covers no project or layer, a layer without frames or without the main
// edit plane, an active frame outside 1 .. frame count, and a point outside the frame.
int32_t TStencilDefinitionTool::getStencilColorIndexAt(TPoint projectPos) const {
    TProject* project = getActiveProject();
    const TProjectLayer* layer = getStencilAccessLayer(projectPos);
    if (project == nullptr || layer == nullptr || !layer->hasFrames()) return -1;
    const TFramePlanes& planes = *layer->getFramePlanes();
    const TFrameContainerType plane = project->getLayerStack().getMainEditPlane();
    const int32_t frameIndex = project->getActiveFrameIndex();
    if (!planes.contains(plane) || frameIndex < 1 || frameIndex > planes.getFrameCount()) return -1;
    const TFrame* frame = planes.getFrame(plane, frameIndex);
    if (frame == nullptr ||
        !TRectangle::fromValues(0, 0, frame->getWidth(), frame->getHeight()).isInArea(projectPos))
        return -1;
    return frame->getPixel(projectPos.x, projectPos.y);
}

void TStencilDefinitionTool::showStencilPage() {
    TPickingToolServices& services = getPickingToolServices();
    if (services.showStencilPage)
        services.showStencilPage();
    else
        // The palette window installs its stencil page; without that
        // window the stencil shows as the selection alone.
        refusePickingToolService("stencilPage", "The palette window is not available.");
}

void TStencilDefinitionTool::startDrawing(const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    // The selection state and the stencil are saved before anything changes, because stop restores
    // from them and finish puts the copy into the undo step.
    FMaskInitiallyActive = project->isPixelSelectionEnabled();
    FInitialStencil->assign(project->getStencil());
    if (!project->isPixelSelectionEnabled()) {
        project->enablePixelSelection(true);
        // The backup is taken right after the selection is switched on, so stop can restore this
        // state before switching it off again.
        project->backupPixelSelection();
        // A right click on an empty stencil takes one colour out of the full stencil.
        if (FActiveDrawAction == TCursorDrawAction::cdaBackground && project->getStencil().isEmpty())
            project->getStencil().invert();
        stencilPostSelectionUpdate(false);
    }
    showStencilPage();
    applyStencilAt(projectPos);
}

void TStencilDefinitionTool::continueDrawing(const TFloatPoint& projectPos) {
    // A drag that stays on the same pixel does not apply the stencil again.
    if (!FPreviousPosition.isEmpty() && FPreviousPosition.intPoint(false) == projectPos.intPoint(false))
        return;
    applyStencilAt(projectPos);
}

void TStencilDefinitionTool::applyStencilAt(const TFloatPoint& projectPos) {
    if (projectPos.isEmpty()) return;
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
    TProject* project = getActiveProject();
    // Nothing is applied while the selection is off.
    if (project == nullptr || !project->isPixelSelectionEnabled()) return;
    const int32_t index = getStencilColorIndexAt(projectPos.intPoint(false));
    if (index < 0) return;
    TStencil& stencil = project->getStencil();
    // Any action other than foreground or background changes nothing and returns before the
    // updates.
    if (FActiveDrawAction == TCursorDrawAction::cdaForeground)
        stencil.setStencil(uint8_t(index));
    else if (FActiveDrawAction == TCursorDrawAction::cdaBackground)
        stencil.clearStencil(uint8_t(index));
    else
        return;
    const TFrame* frame = project->getSelectedFramePlane();
    TBooleanMap* mask = project->getPixelSelection().getMap();
    // The mask is recomputed from the selected frame with the changed stencil. The overlay update
    // covers the whole project because any pixel may change.
    if (frame != nullptr && mask != nullptr) stencil.applyToMask(*mask, *frame);
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->includeForViewUpdate(TViewUpdateMode::vumOverlaysOnly, project->getSizeAsRectangle());
    showStencilPage();
    stencilPostSelectionUpdate(true);
    processPickingToolViewUpdates(*this);
}

void TStencilDefinitionTool::finish() {
    TProject* project = getActiveProject();
    if (FInitialDrawAction == TCursorDrawAction::cdaNone || project == nullptr) {
        reset();
        return;
    }
    TOperationHistory& history = project->getOperationHistory();
    auto operation = std::make_unique<TPixelSelectionOperation>(&history, "");
    // storeModification records the current selection. The undo stencil is then set to the copy
    // from before the drag, so undo brings that stencil back.
    const bool stored = operation->storeModification(true);
    operation->undoStencil->assign(*FInitialStencil);
    // A record that could not be written was reported; the change stays
    // without an undo step rather than with a wrong one.
    if (stored) history.append(std::move(operation));
    // The backup now holds the committed selection, so a later restore starts from it.
    project->backupPixelSelection();
    reset();
    processPickingToolViewUpdates(*this);
}

void TStencilDefinitionTool::stop(bool /*toolSwitch*/) {
    TProject* project = getActiveProject();
    if (FInitialDrawAction == TCursorDrawAction::cdaNone || project == nullptr) {
        reset();
        return;
    }
    // The stencil and the mask go back to what startDrawing saved, with the mask restored over the
    // whole project.
    project->getStencil().assign(*FInitialStencil);
    project->restorePixelSelectionFromBackup(project->getSizeAsRectangle());
    // The drag may have had to switch the selection on: it goes off again.
    if (!FMaskInitiallyActive) project->enablePixelSelection(false);
    processPickingToolViewUpdates(*this);
    stencilPostSelectionUpdate(true);
    reset();
}

} // namespace qv
