/*
 * Rectangle, oval and polygon selection tools, each built on a shape or polygon tool and owning a
 * TSelectionToolsExtraBehavior that does the selection-mode work. cursorStartDraw refreshes the
 * mode from the keys before a stroke. startDrawing lets the behaviour clear the selection at the
 * first start and repaints what was cleared. continueDrawing may hand a buttonless move to a
 * temporary selection move. stop lets the behaviour take back its own changes, and finish or
 * postProcessAndStoreChanges closes it. The bounding-rectangle tools skip the behaviour while in
 * extended (handle) mode.
 */
#include "tools/apSelectionTools.h"

#include <memory>
#include <string>

#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "tools/apPolygonCanvasSelectionProcessor.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace selectiontools {

// Called after each stop so that what the behaviour changed there is processed; does nothing when
// the tool has no framework.
void processSelectionViewUpdates(const TCanvasTool& tool) {
    if (TDrawingFramework* framework = tool.getDrawingFramework()) framework->processPendingViewUpdates();
}

// The mode's underlying value, used as a cursor index by both tool kinds.
int32_t selectionModeIndex(const TSelectionToolsExtraBehavior& extra) {
    return int32_t(extra.getSelectionModificationMode());
}

} // namespace selectiontools

// ---------------------------------------------------------------------------
// TBoundingRectangleSelectionTool

TBoundingRectangleSelectionTool::TBoundingRectangleSelectionTool(TDrawingFramework* drawingFramework)
    : TFilledBoundingRectangleShapeTool(drawingFramework, TFilledShapeToolMode::fsmSelection),
      FSelectionToolsExtraBehavior(std::make_unique<TSelectionToolsExtraBehavior>(*this)) {
    // Selections ignore layer visibility, lock and frames, and use no alpha, pressure or smart
    // copy; the temporary layer mover stays allowed.
    FRespectLayerVisibility = false;
    FRequiresLayerWithFrames = false;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    FSupportsAlpha = false;
    FSupportsPressure = false;
    FSupportsSmartCopy = false;
    FStartWithSinglePixel = false;
}

TBoundingRectangleSelectionTool::~TBoundingRectangleSelectionTool() = default;

void TBoundingRectangleSelectionTool::cursorStartDraw(TCursorDrawAction drawAction,
                                                      const TFloatPoint& projectPos) {
    // Only a fresh stroke outside extended mode reads the key state. The mode has to be current
    // before the behaviour chooses the draw action.
    if (getModificationMode() != TModificationMode::mmExtended &&
        FInitialDrawAction == TCursorDrawAction::cdaNone) {
        FSelectionToolsExtraBehavior->refreshModeFromKeyState();
        // Subtracting is a background stroke from the start, so that the
        // selection made ready for it is the same as for the other button.
        drawAction = FSelectionToolsExtraBehavior->startDrawAction(drawAction, true);
    }
    TFilledBoundingRectangleShapeTool::cursorStartDraw(drawAction, projectPos);
}

void TBoundingRectangleSelectionTool::startDrawing(const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    // Without a project or in extended mode the base tool alone handles the start.
    if (project == nullptr || getModificationMode() == TModificationMode::mmExtended) {
        TFilledBoundingRectangleShapeTool::startDrawing(projectPos);
        return;
    }
    // The behaviour processes the start first. The rectangle returned by the reset is the area
    // whose selection was cleared, and it is repainted.
    FSelectionToolsExtraBehavior->processStartDraw(true);
    const TRectangle cleared =
        FSelectionToolsExtraBehavior->resetSelectionOnInitialStartDraw(project->getPixelSelection());
    if (!cleared.isEmpty()) invalidateArea(cleared);
    TFilledBoundingRectangleShapeTool::startDrawing(projectPos);
}

void TBoundingRectangleSelectionTool::continueDrawing(const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    // With no draw action active, outside extended mode and at a real position, the behaviour may
    // take the move for a temporary selection move. When it does, the shape tool does not see the
    // move.
    if (project != nullptr && FInitialDrawAction == TCursorDrawAction::cdaNone &&
        FActiveDrawAction == TCursorDrawAction::cdaNone && !projectPos.isEmpty() &&
        getModificationMode() != TModificationMode::mmExtended &&
        FSelectionToolsExtraBehavior->controlTemporarySelectionMoveTool(project->getPixelSelection(),
                                                                        projectPos))
        return;
    TFilledBoundingRectangleShapeTool::continueDrawing(projectPos);
}

void TBoundingRectangleSelectionTool::postProcessAndStoreChanges() {
    // The base stores the shape before the behaviour is finished.
    TFilledBoundingRectangleShapeTool::postProcessAndStoreChanges();
    // Stored and closed: a later stop has nothing to take back.
    FSelectionToolsExtraBehavior->finish();
}

void TBoundingRectangleSelectionTool::reset() {
    TFilledBoundingRectangleShapeTool::reset();
    // The behaviour is reset only when it exists.
    if (FSelectionToolsExtraBehavior) FSelectionToolsExtraBehavior->reset();
}

void TBoundingRectangleSelectionTool::stop(bool toolSwitch) {
    // The base stops first, then the behaviour takes back its changes, then pending view updates
    // are processed.
    TFilledBoundingRectangleShapeTool::stop(toolSwitch);
    FSelectionToolsExtraBehavior->stop();
    selectiontools::processSelectionViewUpdates(*this);
}

void TBoundingRectangleSelectionTool::finish() {
    TFilledBoundingRectangleShapeTool::finish();
    // In extended mode the tool is neither finished nor reset: only the combined operation is
    // closed, and the shape stays editable.
    if (getModificationMode() == TModificationMode::mmExtended) {
        // The handle steps are steps of their own after the clearing, which
        // stays to be taken back should the shape be cancelled.
        if (TProject* project = getActiveProject()) project->getOperationHistory().closeCombinedOperation();
        return;
    }
    // Outside extended mode the behaviour is closed and the tool reset for the next shape.
    FSelectionToolsExtraBehavior->finish();
    reset();
}

std::string TBoundingRectangleSelectionTool::getHint() const {
    if (getModificationMode() == TModificationMode::mmExtended)
        return TFilledBoundingRectangleShapeTool::getHint();
    // While drawing a drawing hint is shown; otherwise the shape hint carries the deselect key's
    // text.
    if (isDrawing()) return getText(getDrawingHintKey());
    return getTextWithArguments(getShapeHintKey(),
                                {TSelectionToolsExtraBehavior::getDeselectKeyDisplayText()});
}

TCursor TBoundingRectangleSelectionTool::getShapeCursor() const {
    // The cursor depends on the current selection mode.
    return getModeCursor(selectiontools::selectionModeIndex(*FSelectionToolsExtraBehavior));
}

bool TBoundingRectangleSelectionTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // Outside extended mode the behaviour sees the key first and announces option changes. The
    // base always gets the key too, and its answer is the one returned.
    if (getModificationMode() != TModificationMode::mmExtended &&
        FSelectionToolsExtraBehavior->processKeyToggle(key, extraKeys, down))
        FSelectionToolsExtraBehavior->announceCanvasOptionsChanged();
    return TFilledBoundingRectangleShapeTool::processKeyToggle(key, extraKeys, down);
}

bool TBoundingRectangleSelectionTool::isExtendedEditModeEnabled() const {
    // Read from the shared selection tool settings, not from this tool.
    return selectionToolSettings.extendedEditMode;
}

bool TBoundingRectangleSelectionTool::allowsSquareModeKey() const {
    // Square and centred modes follow the same behaviour flag.
    return FSelectionToolsExtraBehavior->getAllowExtraKeysForShapeOptions();
}

bool TBoundingRectangleSelectionTool::allowsCenteredModeKey() const {
    return FSelectionToolsExtraBehavior->getAllowExtraKeysForShapeOptions();
}

// ---------------------------------------------------------------------------
// TRectangleSelectionTool / TOvalSelectionTool

TRectangleSelectionTool::TRectangleSelectionTool(TDrawingFramework* drawingFramework)
    : TBoundingRectangleSelectionTool(drawingFramework) {
    // The shape pointer is set before reset so that reset works on this tool's shape.
    FFilledShape = &FFilledRotatedRectangle;
    reset();
}

void TRectangleSelectionTool::updateFilledShape() {
    // Copies the current width, height, centre and rotation target into the rotated rectangle.
    FFilledRotatedRectangle.setDimensions(getShapeWidth(), getShapeHeight(), getShapeCenter(),
                                          getShapeRotationTarget());
}

TOvalSelectionTool::TOvalSelectionTool(TDrawingFramework* drawingFramework)
    : TBoundingRectangleSelectionTool(drawingFramework) {
    FFilledShape = &FFilledRotatedOval;
    reset();
}

void TOvalSelectionTool::startDrawing(const TFloatPoint& projectPos) {
    // The flag is read before the start. If it turns true during the start, this start cleared the
    // selection.
    const bool clearedBefore = FSelectionToolsExtraBehavior->getExecuteUndoOnStop();
    TBoundingRectangleSelectionTool::startDrawing(projectPos);
    // The cleared selection shows at once.
    if (!clearedBefore && FSelectionToolsExtraBehavior->getExecuteUndoOnStop()) refreshCursorAndViews();
}

void TOvalSelectionTool::updateFilledShape() {
    FFilledRotatedOval.setDimensions(getShapeWidth(), getShapeHeight(), getShapeCenter(),
                                     getShapeRotationTarget());
}

// ---------------------------------------------------------------------------
// TPolygonSelectionTool

TPolygonSelectionTool::TPolygonSelectionTool(TDrawingFramework* drawingFramework)
    : TAbstractFilledPolygonTool(drawingFramework),
      FSelectionToolsExtraBehavior(std::make_unique<TSelectionToolsExtraBehavior>(*this)) {
    FRespectLayerVisibility = false;
    FRequiresLayerWithFrames = false;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    FStopOnOtherMouseButton = false;
    FSupportsAlpha = false;
    FSupportsPressure = false;
    FSupportsSmartCopy = false;
    reset();
}

TPolygonSelectionTool::~TPolygonSelectionTool() = default;

bool TPolygonSelectionTool::hasStarted() const {
    // Started means the polygon processor has left its initial state.
    return !FPolygonCanvasSelectionProcessor->isInitial();
}

bool TPolygonSelectionTool::allowsTemporaryLayerMover() const {
    // The layer mover is offered only before the polygon starts.
    return !hasStarted() && TAbstractFilledPolygonTool::allowsTemporaryLayerMover();
}

void TPolygonSelectionTool::cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) {
    // The mode is taken from the keys only before the polygon starts, so keys pressed while it is
    // under way do not change the mode.
    if (!hasStarted() && FInitialDrawAction == TCursorDrawAction::cdaNone)
        FSelectionToolsExtraBehavior->refreshModeFromKeyState();
    TAbstractFilledPolygonTool::cursorStartDraw(drawAction, projectPos);
}

void TPolygonSelectionTool::startDrawing(const TFloatPoint& projectPos) {
    // processStartDraw runs at every start, including later points; the selection is cleared only
    // before the polygon has started.
    FSelectionToolsExtraBehavior->processStartDraw(false);
    TProject* project = getActiveProject();
    if (project != nullptr && !hasStarted()) {
        const TRectangle cleared =
            FSelectionToolsExtraBehavior->resetSelectionOnInitialStartDraw(project->getPixelSelection());
        if (!cleared.isEmpty()) {
            invalidateArea(cleared);
            refreshCursorAndViews();
        }
    }
    TAbstractFilledPolygonTool::startDrawing(projectPos);
}

void TPolygonSelectionTool::continueDrawing(const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    // A temporary selection move is possible only before the first point, with no draw action
    // active.
    if (project != nullptr && !hasStarted() && FInitialDrawAction == TCursorDrawAction::cdaNone &&
        FActiveDrawAction == TCursorDrawAction::cdaNone && !projectPos.isEmpty() &&
        FSelectionToolsExtraBehavior->controlTemporarySelectionMoveTool(project->getPixelSelection(),
                                                                        projectPos))
        return;
    TAbstractFilledPolygonTool::continueDrawing(projectPos);
}

void TPolygonSelectionTool::postProcessAndStoreChanges() {
    // The base stores the polygon before the behaviour is finished.
    TAbstractFilledPolygonTool::postProcessAndStoreChanges();
    FSelectionToolsExtraBehavior->finish();
}

void TPolygonSelectionTool::reset() {
    TAbstractFilledPolygonTool::reset();
    // The behaviour is reset only when it exists.
    if (FSelectionToolsExtraBehavior) FSelectionToolsExtraBehavior->reset();
}

bool TPolygonSelectionTool::prepare() {
    // The tool is reset after the base prepares, and the base's result is returned.
    const bool result = TAbstractFilledPolygonTool::prepare();
    reset();
    return result;
}

void TPolygonSelectionTool::stop(bool toolSwitch) {
    TAbstractFilledPolygonTool::stop(toolSwitch);
    // A polygon cancelled after its first point brings the old selection back.
    FSelectionToolsExtraBehavior->stop();
    selectiontools::processSelectionViewUpdates(*this);
}

void TPolygonSelectionTool::finish() {
    // The base finishes first, then the behaviour is closed.
    TAbstractFilledPolygonTool::finish();
    FSelectionToolsExtraBehavior->finish();
}

std::string TPolygonSelectionTool::getHint() const {
    return getTextWithArguments("STRING_CONST.tool.polygonSelection.usage.hint",
                                {TSelectionToolsExtraBehavior::getDeselectKeyDisplayText()});
}

TCursor TPolygonSelectionTool::getCursor() const {
    // The base's cursor wins unless it is the default; otherwise the cursor is offset by the
    // selection mode index.
    const TCursor cursor = TAbstractFilledPolygonTool::getCursor();
    if (cursor != crDefault) return cursor;
    return 43 + selectiontools::selectionModeIndex(*FSelectionToolsExtraBehavior);
}

bool TPolygonSelectionTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // The base handles the key first here. The behaviour only sees it before the polygon starts,
    // and the base's answer is returned.
    const bool handled = TAbstractFilledPolygonTool::processKeyToggle(key, extraKeys, down);
    if (!hasStarted() && FSelectionToolsExtraBehavior->processKeyToggle(key, extraKeys, down))
        FSelectionToolsExtraBehavior->announceCanvasOptionsChanged();
    return handled;
}

bool TPolygonSelectionTool::isAutoCloseEnabled() const {
    // Read from the shared selection tool settings.
    return selectionToolSettings.autoClose;
}

bool TPolygonSelectionTool::isInverseOperation() const {
    // Subtract mode makes the fill inverse, and the base's own inverse state also counts.
    return FSelectionToolsExtraBehavior->getSelectionModificationMode() ==
               TSelectionToolsExtraBehavior::TSelectionModificationMode::smSubtract ||
           TAbstractFilledPolygonTool::isInverseOperation();
}

} // namespace qv
