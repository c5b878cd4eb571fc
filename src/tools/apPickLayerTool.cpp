/*
 * Implements the pick-layer tool. A press marks the pixel under the cursor, and moves refresh that
 * marker only when the integer pixel changes. The release runs finish, which looks up the top-most
 * layer with a non-transparent pixel there at the active frame. Under Shift it flips that layer's
 * selection and the tool stays; otherwise the layer becomes active and the previous tool returns.
 * In both cases the layer's parent groups are opened, the stack rereads its selection states and a
 * layers UI update is posted. The marker overlay is found through the picking-tool helpers, and
 * each visible change ends by processing pending view updates.
 */
#include "tools/apPickLayerTool.h"

#include <cmath>
#include <memory>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apPixelLineCanvasOverlay.h"
#include "canvas/apSharedCanvasElements.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "tools/apPickingToolServices.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace {

constexpr TCursor cPickLayerCursor = 32;

} // namespace

// Turns off the base options, so the tool ignores layer visibility and lock, accepts layers
// without frames, and offers no temporary pipette or layer mover, auto-scroll or double click. The
// processor chain is position info, tool start, then the default cursor actions, in that order.
TPickLayerTool::TPickLayerTool(TDrawingFramework* drawingFramework) : TCanvasTool(drawingFramework) {
    FRespectLayerVisibility = false;
    FRequiresLayerWithFrames = false;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = false;
    FAutoScroll = false;
    FSupportsDoubleClick = false;
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
}

std::string TPickLayerTool::getHint() const {
    return getText("STRING_CONST.tool.pickLayer.usage.hint");
}

// The base cursor wins unless it is crDefault; only then is the tool's own cursor id used.
TCursor TPickLayerTool::getCursor() const {
    const TCursor cursor = TCanvasTool::getCursor();
    return cursor == crDefault ? cPickLayerCursor : cursor;
}

// reset runs after the base preparation so that no position or draw action from an earlier use
// remains; the base result is returned unchanged.
bool TPickLayerTool::prepare() {
    const bool prepared = TCanvasTool::prepare();
    reset();
    return prepared;
}

// With no active project there is no canvas element stack to search, so nothing is hidden and no
// view update is processed.
void TPickLayerTool::hideDot() {
    if (getActiveProject() == nullptr) return;
    if (auto* dot = dynamic_cast<TSinglePixelCanvasOverlay*>(
            findPickingToolCanvasElement(*this, cCanvasElementSinglePixelPosition)))
        dot->hideDot();
    processPickingToolViewUpdates(*this);
}

// State is cleared before the dot is hidden; toolSwitch makes no difference here.
void TPickLayerTool::stop(bool /*toolSwitch*/) {
    reset();
    hideDot();
}

void TPickLayerTool::cursorLeave() {
    TCanvasTool::cursorLeave();
    hideDot();
}

// Acts only on key release; a press is never consumed. Cancel drops the pick through stop, and
// finish picks at the current position.
bool TPickLayerTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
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

// An empty position posts nothing. Otherwise the position event goes out at once and the
// single-pixel overlay marks the integer pixel given by intPoint(false).
void TPickLayerTool::showPosition(const TFloatPoint& projectPos) {
    if (projectPos.isEmpty()) return;
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
    if (auto* dot = dynamic_cast<TSinglePixelCanvasOverlay*>(
            findPickingToolCanvasElement(*this, cCanvasElementSinglePixelPosition)))
        dot->showDot(projectPos.intPoint(false));
    processPickingToolViewUpdates(*this);
}

void TPickLayerTool::startDrawing(const TFloatPoint& projectPos) {
    showPosition(projectPos);
}

void TPickLayerTool::continueDrawing(const TFloatPoint& projectPos) {
    // Sub-pixel moves inside the same integer pixel as the previous position post no events and
    // redraw nothing.
    if (!FPreviousPosition.isEmpty() && FPreviousPosition.intPoint(false) == projectPos.intPoint(false))
        return;
    showPosition(projectPos);
}

void TPickLayerTool::finish() {
    // With no draw action started (cdaNone), only the state is cleared, and no layer lookup or
    // tool switch happens.
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    FStrokeEndPosition = FCurrentPosition;
    TProject* project = getActiveProject();
    bool returnToPrevious = false;
    if (project != nullptr && !FCurrentPosition.isEmpty()) {
        TProjectLayerStack& stack = project->getLayerStack();
        const TPoint pos = FCurrentPosition.intPoint(false);
        TProjectLayer* layer =
            stack.getFirstNonTransparentLayer(project->getActiveFrameIndex(), pos.x, pos.y, nullptr);
        if (layer != nullptr) {
            // Shift flips the layer's selection flag directly and keeps the tool. A plain click
            // passes whether the layer was unselected as setActiveLayer's second argument and
            // marks the tool for handing back.
            if (TInputUtils::isShiftDown()) {
                layer->setIsSelected(!layer->isSelected());
                stack.setActiveLayer(layer, false);
            } else {
                stack.setActiveLayer(layer, !layer->isSelected());
                returnToPrevious = true;
            }
            // The stack rereads selection states from the layers because the Shift branch changed
            // a layer's flag directly.
            TLayerUtils::openParentGroups(layer);
            stack.readSelectionStatesFromLayers();
            processAppEventNow(
                std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueLayers}));
        }
    }
    // The previous tool is restored last, after the state is reset and the views are updated.
    reset();
    processPickingToolViewUpdates(*this);
    if (returnToPrevious)
        if (TToolManager* manager = getToolManager()) manager->gotoPreviousTool();
}

} // namespace qv
