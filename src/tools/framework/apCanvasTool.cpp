/*
 * Implements the behaviour every canvas tool shares: the cursor protocol calls are run through the
 * tool's processor chain while the tool keeps its current and previous positions, and
 * canApplyOperation decides whether the active layer lets the tool work at all. The framework and
 * project are looked up again on each call, preferring the tool's own framework and falling back
 * to the process-wide one, then to the current project. Helpers show or hide the brush preview
 * overlay, bring the following views to an area and widen a change area for the project's drawing
 * modes. reset clears what an interaction leaves behind; prepare seeds both positions from the
 * mouse.
 */
#include "tools/framework/apCanvasTool.h"

#include "tilemap/tmTileMapEngine.h"

#include "appframe/apSystemPresets.h"
#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/laBrushOverlay.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "tilemap/tmTileMapEngine.h"
#include "tools/framework/apCursorActionProcessor.h"

namespace qv {

namespace {

// Null when the layer stack's overlays hold no overlay with the brush preview id; every caller
// then does nothing.
TProjectOverlay* brushPreviewOverlay(TProject& project) {
    return project.getLayerStack().getOverlays().find(kBrushPreviewOverlayId);
}

} // namespace

TCanvasTool::TCanvasTool(TDrawingFramework* drawingFramework) : FDrawingFramework(drawingFramework) {}

TCanvasTool::~TCanvasTool() = default;

bool TCanvasTool::allowsTemporaryPipette() const {
    // FInitialDrawAction stays set after a stroke ends until reset, so a held key cannot lend out
    // the pipette between the end of a stroke and the next reset either.
    return FAllowsTemporaryPipette && FInitialDrawAction == TCursorDrawAction::cdaNone;
}

bool TCanvasTool::allowsTemporaryLayerMover() const {
    return FAllowsTemporaryLayerMover && FInitialDrawAction == TCursorDrawAction::cdaNone;
}

bool TCanvasTool::autoScroll() const {
    // The half-transparent work window mode does not exist yet; it counts as off.
    return FAutoScroll && preferences.allowCanvasAutoScrolling;
}

void TCanvasTool::reset() {
    FModifiedArea = TRectangle::emptyRectangle();
    FStrokeStartPosition = TFloatPoint::asEmpty();
    FStrokeEndPosition = TFloatPoint::asEmpty();
    FPreviousPosition = TFloatPoint::asEmpty();
    FCurrentPosition = TFloatPoint::asEmpty();
    FActiveDrawAction = TCursorDrawAction::cdaNone;
    FInitialDrawAction = TCursorDrawAction::cdaNone;
}

bool TCanvasTool::prepare() {
    TDrawingFramework* framework = getDrawingFramework();
    // Without a framework both positions become empty, which also makes refreshOperation do
    // nothing until the next move.
    const TFloatPoint mouse = framework != nullptr ? framework->getMouseProjectPos() : TFloatPoint::asEmpty();
    FCurrentPosition = mouse;
    FPreviousPosition = mouse;
    return true;
}

TCursor TCanvasTool::getCursor() const {
    return canApplyOperation() ? crDefault : crNo;
}

void TCanvasTool::cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) {
    // A local copy because the dispatch takes the point by reference and processors may correct
    // it; the caller's point stays as it was.
    TFloatPoint pos = projectPos;
    dispatchCursorAction(TCursorAction::caStartDraw, drawAction, pos);
}

void TCanvasTool::cursorEndDraw(const TFloatPoint& projectPos) {
    TFloatPoint pos = projectPos;
    FCurrentPosition = pos;
    // The action that runs now, not the released button: after the other
    // button was pressed it differs from the one the stroke began with.
    dispatchCursorAction(TCursorAction::caEndDraw, FActiveDrawAction, pos);
}

void TCanvasTool::cursorMove(const TFloatPoint& projectPos) {
    TFloatPoint pos = projectPos;
    FCurrentPosition = pos;
    dispatchCursorAction(TCursorAction::caMove, FActiveDrawAction, pos);
    // Set only after the dispatch, so that the processors and hooks still see the earlier point as
    // previous during this move; it takes the position as the processors left it, for example
    // after axis locking or grid snapping.
    FPreviousPosition = pos;
}

void TCanvasTool::cursorLeave() {
    // With no previous position, refreshOperation does nothing until the cursor moves over the
    // canvas again.
    FPreviousPosition = TFloatPoint::asEmpty();
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TCursorPositionInfoEvent>());
}

bool TCanvasTool::canApplyOperation() const {
    TProject* project = getActiveProject();
    if (project == nullptr) return false;
    // The active layer is looked up only when one of the three checks is on; a tool with none of
    // them works as soon as a project exists.
    const bool checksLayer = respectLayerLock() || FRespectLayerVisibility || FRequiresLayerWithFrames;
    if (!checksLayer) return true;
    const TProjectLayer* layer = project->getLayerStack().getActiveLayer();
    // A tool that cares about the layer cannot work without one.
    if (layer == nullptr) return false;
    // The checks run in order lock, visibility, frames; the first one that fails gives false.
    if (respectLayerLock() && layer->isEffectivelyLocked()) return false;
    if (FRespectLayerVisibility && !layer->isEffectivelyVisible()) return false;
    if (FRequiresLayerWithFrames && !layer->hasFrames()) return false;
    return true;
}

void TCanvasTool::refreshOperation() {
    // The position is emptied before the replay, so the replayed move runs with no previous
    // position; cursorMove then stores it as previous again.
    if (FPreviousPosition.isEmpty()) return;
    const TFloatPoint position = FPreviousPosition;
    FPreviousPosition = TFloatPoint::asEmpty();
    cursorMove(position);
}

TCursorDrawAction TCanvasTool::cursorButtonToDrawingAction(TExtendedMouseButton button) {
    switch (button) {
    case TExtendedMouseButton::embLeft:
        return TCursorDrawAction::cdaForeground;
    case TExtendedMouseButton::embRight:
        return TCursorDrawAction::cdaBackground;
    default:
        return TCursorDrawAction::cdaNone;
    }
}

void TCanvasTool::dispatchCursorAction(const TCursorActionProcessorList& processors,
                                       TCursorAction cursorAction, TCursorDrawAction drawAction,
                                       TFloatPoint& pos) {
    // Stored before any processor runs, so FCurrentPosition holds the point as it came in, not the
    // corrections that later processors make to pos.
    FCurrentPosition = pos;
    // No early exit: each processor decides itself whether to act. By index,
    // so that a hook that adds a processor does not invalidate the walk.
    for (size_t i = 0; i < processors.size(); ++i) {
        TCursorActionProcessor* processor = processors[i].get();
        // A processor registered for caAny gets every kind of action; any other gets only the kind
        // it names.
        if (processor->getSupportedCursorAction() == cursorAction ||
            processor->getSupportedCursorAction() == TCursorAction::caAny)
            processor->process(cursorAction, drawAction, pos);
    }
}

TCursorActionProcessor*
TCanvasTool::addCursorActionProcessor(std::unique_ptr<TCursorActionProcessor> processor) {
    // A null processor is not appended and the caller gets null back.
    if (!processor) return nullptr;
    FCursorActionProcessors.push_back(std::move(processor));
    return FCursorActionProcessors.back().get();
}

TDrawingFramework* TCanvasTool::getDrawingFramework() const {
    // The tool's own framework is used when it was given one; otherwise the process-wide framework
    // is looked up anew on each call, so it may change between calls.
    return FDrawingFramework != nullptr ? FDrawingFramework : ::qv::getDrawingFramework();
}

TProject* TCanvasTool::getActiveProject() const {
    TDrawingFramework* framework = getDrawingFramework();
    // Only without any framework is the current project asked for directly.
    return framework != nullptr ? framework->getProject() : getCurrentProject();
}

bool TCanvasTool::isDrawing() const {
    // cdaNone and a double-click action both count as not drawing.
    return FActiveDrawAction == TCursorDrawAction::cdaForeground ||
           FActiveDrawAction == TCursorDrawAction::cdaBackground;
}

void TCanvasTool::showBrushPreview(const TFloatPoint& handlePos) {
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    TProjectOverlay* overlay = brushPreviewOverlay(*project);
    if (overlay == nullptr) return;
    // Marked as changed as well as visible so that it is repainted; only a TBrushOverlay gets the
    // handle position, any other overlay kind is just shown.
    overlay->setVisible(true);
    overlay->setHasChanged(true);
    if (auto* brushOverlay = dynamic_cast<TBrushOverlay*>(overlay))
        brushOverlay->setHandlePosition(handlePos);
}

void TCanvasTool::hideBrushPreview() {
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    // Hiding leaves the overlay's changed flag as it is.
    if (TProjectOverlay* overlay = brushPreviewOverlay(*project)) overlay->setVisible(false);
}

void TCanvasTool::refreshCursorAndViews() {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr) return;
    // The cursor is refreshed first, then the views' pending updates are processed.
    framework->cursorRefresh(false);
    framework->processPendingViewUpdates();
}

void TCanvasTool::captureViewCursor() {
    if (IDrawingAreaView* area = getActiveDrawingArea()) area->captureCursor();
}

void TCanvasTool::releaseViewCursor() {
    if (IDrawingAreaView* area = getActiveDrawingArea()) area->releaseCursorCapture();
}

// The views that follow the one drawn in are brought to the area. The view
// under the cursor itself only scrolls by auto-scrolling: were it centred on
// the brush whenever the brush touches its edge, it would jump by half its
// size under a still cursor, and the stroke would run on to wherever the
// cursor then points.
void TCanvasTool::ensureAreaVisible(const TRectangle& area) {
    TDrawingFramework* framework = getDrawingFramework();
    // Nothing moves without a framework, without an active drawing area, or for an empty area.
    if (framework == nullptr || getActiveDrawingArea() == nullptr || area.isEmpty()) return;
    framework->repositionViews(area, false);
}

void TCanvasTool::ensurePositionVisible(const TFloatPoint& pos) {
    if (pos.isEmpty()) return;
    const TPoint pixel = pos.intPoint(false);
    // The position becomes a one-pixel rectangle at its pixel; an empty position brings nothing
    // into view.
    ensureAreaVisible(TRectangle::fromValues(pixel.x, pixel.y, 1, 1));
}

IDrawingAreaView* TCanvasTool::getActiveDrawingArea() const {
    TDrawingFramework* framework = getDrawingFramework();
    return framework != nullptr ? framework->getActiveDrawingArea() : nullptr;
}

TRectangle TCanvasTool::extendAreaForProjectModes(const TRectangle& area) const {
    if (area.isEmpty()) return area;
    TProject* project = getActiveProject();
    if (project == nullptr) return area;
    // The modes are tried in order and only the first one that is enabled applies: pattern drawing
    // always yields the whole project, even when stereo drawing or tile mapping is on too.
    if (project->isPatternDrawingEnabled()) return project->getSizeAsRectangle();
    if (project->isStereoDrawingEnabled())
        if (const TStereoDrawProcessor* stereo = project->getStereoDrawProcessor())
            return stereo->recalculateRequiredSize(area);
    // Changed tiles were drawn into the other cells that show them.
    if (project->isTileMappingEnabled())
        if (const TTileMapEngine* engine = project->getTileMapEngine()) return engine->getPropagatedArea(area);
    return area;
}

} // namespace qv
