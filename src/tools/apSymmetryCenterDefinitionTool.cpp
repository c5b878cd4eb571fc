/*
 * Previews a symmetry centre under the cursor and makes it the project's centre on release. Press
 * and drag both go through showCandidate, which rounds the position with getCandidateCenter,
 * reports it in a position-info event and moves the cross-line overlay found in the canvas element
 * stack. The release or the finish shortcut calls finish. finish only acts after a press
 * (FInitialDrawAction not cdaNone): it lets pickCenter store the centre taken from
 * FCurrentPosition, hide the overlay and return to the previous tool, then switches symmetry on if
 * it was off. Cancel and leaving the canvas hide the cross without changing the project.
 */
#include "tools/apSymmetryCenterDefinitionTool.h"

#include <memory>
#include <stdexcept>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "canvas/apSharedCanvasElements.h"
#include "core/apMath.h"
#include "core/apSymmetry.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "tools/apRulerCrossLineCanvasOverlay.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace {

constexpr TCursor cSymmetryCenterCursor = 22;

} // namespace

TSymmetryCenterDefinitionTool::TSymmetryCenterDefinitionTool(TDrawingFramework* drawingFramework)
    : TCanvasTool(drawingFramework) {
    // The tool only changes the project's symmetry settings, never pixels, so it works on hidden,
    // locked or frameless layers, and the view does not scroll under it.
    FRespectLayerVisibility = false;
    FRequiresLayerWithFrames = false;
    FRespectLayerLock = false;
    FAutoScroll = false;
    FSupportsDoubleClick = false;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
}

TFloatPoint TSymmetryCenterDefinitionTool::getCandidateCenter(const TFloatPoint& projectPos) {
    // An empty point (no valid position) is passed back unchanged, so callers test isEmpty on the
    // result to skip it.
    if (projectPos.isEmpty()) return projectPos;
    return TFloatPoint::from(apMath::roundToHalf(projectPos.Fx), apMath::roundToHalf(projectPos.Fy));
}

std::string TSymmetryCenterDefinitionTool::getHint() const {
    return getText("STRING_CONST.tool.symmetryCenterDefinition.usage.hint");
}

TCursor TSymmetryCenterDefinitionTool::getCursor() const {
    // Any cursor the base class chooses is kept; only the plain default is replaced.
    const TCursor cursor = TCanvasTool::getCursor();
    return cursor == crDefault ? cSymmetryCenterCursor : cursor;
}

bool TSymmetryCenterDefinitionTool::prepare() {
    const bool prepared = TCanvasTool::prepare();
    // Resetting after the base preparation clears any position or draw action left from an earlier
    // use; the base result is still returned.
    reset();
    return prepared;
}

void TSymmetryCenterDefinitionTool::reset() {
    TCanvasTool::reset();
}

void TSymmetryCenterDefinitionTool::postProcessAndStoreChanges() {
    // Nothing is stored here: pickCenter has already written the centre into the project, so only
    // the per-use state is cleared.
    reset();
}

TRulerCrossLineCanvasOverlay* TSymmetryCenterDefinitionTool::getDefinitionOverlay() const {
    TProject* project = getActiveProject();
    if (project == nullptr) return nullptr;
    TDrawingFramework* framework = getDrawingFramework();
    TCanvasElementStack* stack = nullptr;
    // The drawing framework's project parts are asked first for this project's stack; the
    // project's own stack is the fallback when the framework, its parts or their stack is missing.
    if (framework != nullptr && framework->getProjectParts() != nullptr)
        stack = framework->getProjectParts()->getCanvasElementStack(*project);
    if (stack == nullptr) stack = project->getCanvasElementStack();
    if (stack == nullptr) return nullptr;
    // The cast yields null when the element with this id is not a cross-line overlay, and every
    // caller then skips the overlay step.
    return dynamic_cast<TRulerCrossLineCanvasOverlay*>(
        stack->findElement(cCanvasElementSymmetryPositionSelection));
}

void TSymmetryCenterDefinitionTool::processPendingViewUpdates() const {
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TSymmetryCenterDefinitionTool::hideCandidate() {
    if (getActiveProject() == nullptr) return;
    if (TRulerCrossLineCanvasOverlay* overlay = getDefinitionOverlay()) overlay->hide();
    // Repaints at once, so the hidden cross disappears without waiting for the next view refresh.
    processPendingViewUpdates();
}

void TSymmetryCenterDefinitionTool::showCandidate(const TFloatPoint& projectPos) {
    const TFloatPoint candidate = getCandidateCenter(projectPos);
    // A position outside the canvas shows nothing and leaves the previous cross as it was.
    if (candidate.isEmpty()) return;
    // The event carries the rounded point, so the position display shows the centre a release
    // would set, not the raw cursor position.
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(candidate, true));
    if (TRulerCrossLineCanvasOverlay* overlay = getDefinitionOverlay()) overlay->showCrossLine(candidate);
    processPendingViewUpdates();
}

void TSymmetryCenterDefinitionTool::startDrawing(const TFloatPoint& projectPos) {
    showCandidate(projectPos);
}

void TSymmetryCenterDefinitionTool::continueDrawing(const TFloatPoint& projectPos) {
    showCandidate(projectPos);
}

void TSymmetryCenterDefinitionTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    finish();
}

void TSymmetryCenterDefinitionTool::stop(bool /*toolSwitch*/) {
    reset();
    hideCandidate();
}

void TSymmetryCenterDefinitionTool::pickCenter() {
    TProject* project = getActiveProject();
    // The centre comes from FCurrentPosition: endDrawing ignores its own position and calls
    // finish.
    const TFloatPoint center = getCandidateCenter(FCurrentPosition);
    // With no project or no valid position only the state is reset; the tool stays active and the
    // symmetry is unchanged.
    if (project == nullptr || center.isEmpty()) {
        reset();
        return;
    }
    project->getSymmetry().setCenter(center);
    // The event is processed right after the centre is set, so its listeners already read the new
    // centre.
    processAppEventNow(std::make_unique<TProjectEvent>(
        TProjectEventElementsSet{TProjectEventElements::peSymmetryCenterPicked}, project));
    if (TRulerCrossLineCanvasOverlay* overlay = getDefinitionOverlay()) overlay->hide();
    reset();
    processPendingViewUpdates();
    // Returning to the previous tool is the last step, after the overlay is hidden and the state
    // reset.
    if (TToolManager* manager = getToolManager()) manager->gotoPreviousTool();
}

void TSymmetryCenterDefinitionTool::finish() {
    // A finish with no press before it, such as the finish shortcut alone, sets nothing.
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    TProject* project = getActiveProject();
    // This is the same test pickCenter uses, made before the call, so symmetry is switched on only
    // when a centre was really set.
    const bool wasPicked = project != nullptr && !getCandidateCenter(FCurrentPosition).isEmpty();
    pickCenter();
    if (!wasPicked) return;
    TSymmetry& symmetry = project->getSymmetry();
    // The settings UI is told only when the enabled state actually changes.
    if (!symmetry.getEnabled()) {
        symmetry.setEnabled(true);
        processAppEventNow(
            std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueSymmetrySettings}));
    }
}

bool TSymmetryCenterDefinitionTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // Shortcuts act on key release; a key press returns false and is left to other handlers.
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

void TSymmetryCenterDefinitionTool::cursorLeave() {
    TCanvasTool::cursorLeave();
    // The base handling runs first, then the cross is hidden so that no candidate stays on the
    // canvas while the cursor is outside it.
    hideCandidate();
}

} // namespace qv
