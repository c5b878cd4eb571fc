/*
 * Tools that drag out a filled oval or rectangle, preview it while the cursor moves and store it
 * as one modification. startDrawing and continueDrawing update the bounding rectangle definition
 * and call drawShape. drawShape refreshes the filled shape's geometry and runs prepareShape and
 * paintPreparedShape on the shape and on its symmetric copies, all through the project's
 * modification map and FModifiedArea. endDrawing leads to finish, which either opens an extended
 * edit session driven by a four-point transformation handler with history steps, or calls
 * applyFill. For direction fill types, applyFill hands the shape to the prepared shape fill tool,
 * which later calls applyPreparedFill or reset. postProcessAndStoreChanges then adds the copies,
 * stores everything and resets.
 */
#include "tools/apFilledShapeTools.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "core/apBooleanMap.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "platform/apKeyState.h"
#include "tools/apFourPointTransformationOperation.h"
#include "tools/apPreparedShapeFillTool.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace filledshapetool {

using O = TCanvasModificationProcessingOption;

// Options for every preview pass: continueDrawing and redrawPreview use them, and the final fill
// does not.
const TCanvasModificationProcessingOptions kFilledPreviewOptions{
    O::cmpoRestorByPixelSelection, O::cmpoPatternDrawing, O::cmpoSimpleStereoDrawing,
    O::cmpoTileMappingPreview};

// Without a framework there are no views to update.
void processFilledPendingViewUpdates(const TCanvasTool& tool) {
    if (TDrawingFramework* framework = tool.getDrawingFramework()) framework->processPendingViewUpdates();
}

// Without a settings object the plain paint-mode fill is assumed.
TShapeFillMode filledSettingsFillMode() {
    return shapeFillModeSettings ? shapeFillModeSettings->fillMode : TShapeFillMode::ftPaintMode;
}

class TFilledShapeToolEventHandler : public TAppEventHandler {
public:
    // Holds a reference to the tool, so the destructor removes the handler from the slot.
    explicit TFilledShapeToolEventHandler(TFilledBoundingRectangleShapeTool& tool) : FTool(tool) {}
    bool canProcess(const TAppEvent& event) override {
        // UI updates are accepted only when they carry at least one of the listed elements; any
        // other UI update is ignored.
        if (const auto* ui = dynamic_cast<const TUiUpdateEvent*>(&event)) {
            using U = TUiUpdateElements;
            const TUiUpdateElementsSet elements = ui->getElements();
            for (const U element : {U::ueBeforePaintModeSettingUpdate, U::uePaintModeSettingUpdate,
                                    U::ueDrawingTransparencyUpdate, U::ueFillSettings, U::ueSymmetrySettings,
                                    U::ueSnapGridSettings})
                if (elements.contains(element)) return true;
            return false;
        }
        // Colour, history, cursor, transformation and project events are accepted by type.
        // processAppEvent still ignores them unless an extended session is open.
        return dynamic_cast<const TDrawingColorChangedEvent*>(&event) != nullptr ||
               dynamic_cast<const TOperationHistoryEvent*>(&event) != nullptr ||
               dynamic_cast<const TCursorRefreshEvent*>(&event) != nullptr ||
               dynamic_cast<const TCursorRefreshEvent*>(&event) != nullptr ||
               dynamic_cast<const TTransformationOperationTriggered*>(&event) != nullptr ||
               dynamic_cast<const TProjectEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override { FTool.processAppEvent(event); }

private:
    TFilledBoundingRectangleShapeTool& FTool;
};

} // namespace filledshapetool

// ---------------------------------------------------------------------------
// TFilledShapeTool

TFilledShapeTool::TFilledShapeTool(TDrawingFramework* drawingFramework, TFilledShapeToolMode mode)
    : TDrawTool(drawingFramework), FToolMode(mode) {}

TFilledShapeTool::~TFilledShapeTool() = default;

// Selection tools never use the paint mode. Normal tools use it only while the global fill type is
// the plain paint-mode fill.
bool TFilledShapeTool::usesPaintMode() const {
    if (FToolMode == TFilledShapeToolMode::fsmSelection) return false;
    return filledshapetool::filledSettingsFillMode() == TShapeFillMode::ftPaintMode;
}

bool TFilledShapeTool::modifiesPixelSelection() const {
    if (FToolMode == TFilledShapeToolMode::fsmSelection) return true;
    const TDrawingFramework* framework = getDrawingFramework();
    // A normal tool writes into the selection only when it fills in paint mode and the framework's
    // paint mode is selection.
    return filledshapetool::filledSettingsFillMode() == TShapeFillMode::ftPaintMode && framework != nullptr &&
           framework->getPaintMode() == TPaintMode::PMSelection;
}

TPaintMode TFilledShapeTool::getFillPaintMode() const {
    if (FToolMode == TFilledShapeToolMode::fsmSelection) return TPaintMode::PMSelection;
    const TDrawingFramework* framework = getDrawingFramework();
    // PMNone means the fill type, not the paint mode, decides how pixels change.
    if (usesPaintMode() && framework != nullptr) return framework->getPaintMode();
    return TPaintMode::PMNone;
}

TShapeFillMode TFilledShapeTool::proposedFillMode() const {
    const TProject* project = getActiveProject();
    // The project's proposed fill type comes first; the global setting is used only when no
    // project is active.
    return project != nullptr ? project->getProposedShapeFillType()
                              : filledshapetool::filledSettingsFillMode();
}

void TFilledShapeTool::setUpFillHandler(TPaintMode fillPaintMode, TShapeFillMode fillMode, bool inverse,
                                        bool preview) {
    // Without a project the handler keeps its previous setup.
    if (TProject* project = getActiveProject())
        TToolUtils::prepareFillHandler(FFillHandler, *project, inverse, fillPaintMode, fillMode, preview);
}

void TFilledShapeTool::preparePreviewFill() {
    // A stroke begun with the background action previews as an inverse fill.
    setUpFillHandler(getFillPaintMode(), proposedFillMode(),
                     FInitialDrawAction == TCursorDrawAction::cdaBackground, true);
}

void TFilledShapeTool::reset() {
    TDrawTool::reset();
    if (FFilledShape != nullptr) FFilledShape->reset();
    // Clearing the direction points makes later symmetric copies undirected until applyFill sets
    // them again.
    FPostFillToolRequired = false;
    FFillOrientationStart = gUndefinedPoint;
    FFillOrientationEnd = gUndefinedPoint;
}

void TFilledShapeTool::stop(bool /*toolSwitch*/) {
    // While the prepared shape fill tool holds this shape, the preview and state must stay so its
    // callbacks can finish or reset it.
    if (FPostFillToolRequired) return;
    revertAllModified();
    reset();
    filledshapetool::processFilledPendingViewUpdates(*this);
}

void TFilledShapeTool::prepareShape(TFilledShape& shape) {
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    // Made before the map and mask are attached, so a background stroke can ask for its inverse
    // selection first.
    if (modifiesPixelSelection())
        ensurePixelSelection(FInitialDrawAction == TCursorDrawAction::cdaBackground);
    shape.setFillHandler(&FFillHandler);
    shape.setFillMap(&project->getModificationMap());
    shape.setPlaneEditMode(project->getLayerStack().getPlaneEditMode());
    // The selection limits the mask only when the tool paints pixels; a tool that rewrites the
    // selection must not be clipped by it.
    shape.setMask(project->isPixelSelectionEnabled() && !modifiesPixelSelection()
                      ? project->getPixelSelection().getMap()
                      : nullptr);
    // Runs last, because writeMask uses the handler, map and mask set above.
    shape.prepare();
}

void TFilledShapeTool::paintPreparedShape(TFilledShape& shape) {
    TProject* project = getActiveProject();
    // An empty bounding rectangle means prepare wrote nothing.
    if (project == nullptr || shape.getBoundingRectangle().isEmpty()) return;
    if (modifiesPixelSelection()) {
        // Selection-mode shapes paint into the selection map and never touch the frames.
        if (TBooleanMap* selection = project->getPixelSelection().getMap()) shape.drawSelection(*selection);
        return;
    }
    TFrame* color = project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    // The alpha plane is passed only when the project has alpha enabled.
    TFrame* alpha =
        project->isAlphaEnabled() ? project->getSelectedFramePlane(TFrameContainerType::fctAlpha) : nullptr;
    shape.draw(color, alpha);
}

TRectangle TFilledShapeTool::drawSymmetricCopies(TFilledShape& shape) {
    TRectangle area = TRectangle::emptyRectangle();
    TProject* project = getActiveProject();
    // Without a project or with symmetry off, there are no copies and the area is empty.
    if (project == nullptr || !project->getSymmetry().getEnabled()) return area;
    TBooleanMap& map = project->getModificationMap();
    TBooleanMap saved;
    // If the map cannot be saved, no copies are drawn.
    if (!saved.assign(map)) return area;
    // Directions are mapped only when both points are set; during a preview they are undefined, so
    // the copies keep the handler's current direction.
    const bool directed = FFillOrientationStart != gUndefinedPoint && FFillOrientationEnd != gUndefinedPoint;
    TMultiSymmetry directions(project->getSymmetry(), 2);
    if (directed) {
        directions.getEntries()[0]->calculatePoints(FFillOrientationStart);
        directions.getEntries()[1]->calculatePoints(FFillOrientationEnd);
    }
    std::vector<std::unique_ptr<TFilledShape>> copies = shape.createSymmetricShapes(project->getSymmetry());
    // Entry 0 is the shape's own twin, already drawn by drawShape, so copies start at 1.
    for (size_t i = 1; i < copies.size(); ++i) {
        TFilledShape& copy = *copies[i];
        // Each copy starts on an empty map, so its mask and fill area hold only that copy's
        // pixels.
        map.clear();
        if (directed) {
            // Index i picks the same symmetry image in both direction entries, so each copy's fill
            // direction is mapped like its outline.
            FFillHandler.setDirectionStartPosition(
                directions.getEntries()[0]->getPoint(int32_t(i)).intPoint(false));
            FFillHandler.setDirectionEndPosition(
                directions.getEntries()[1]->getPoint(int32_t(i)).intPoint(false));
        }
        prepareShape(copy);
        paintPreparedShape(copy);
        const TRectangle painted = copy.getBoundingRectangle();
        if (painted.isEmpty()) continue;
        area.include(painted);
        // Collects each painted copy into the saved map. Afterwards the map holds the main shape
        // plus every copy.
        saved.logicOr(painted, map);
    }
    map.assign(saved);
    return area;
}

void TFilledShapeTool::redrawPreview() {
    revertAllModified();
    // Preview mode draws the shape and its copies; the reverted area stays in FModifiedArea so
    // stale pixels are invalidated too.
    const TRectangle area = drawShape(TDrawShapeMode::dsmPreview);
    FModifiedArea.include(area);
    if (!area.isEmpty())
        FModifiedArea.include(processCanvasChanges(area, filledshapetool::kFilledPreviewOptions));
    invalidateArea(extendAreaForProjectModes(FModifiedArea));
    filledshapetool::processFilledPendingViewUpdates(*this);
}

void TFilledShapeTool::applyFill(TPoint position) {
    revertAllModified();
    // The inverse flag and the direction are fixed here and reused by applyPreparedFill.
    FInverseOperationToApply = FInitialDrawAction == TCursorDrawAction::cdaBackground;
    FFillOrientationStart = position;
    FFillOrientationEnd = position;
    const TShapeFillMode proposed = proposedFillMode();
    const TDrawingFramework* framework = getDrawingFramework();
    // Selection output always uses the plain paint-mode fill, whatever the proposed type.
    if (modifiesPixelSelection()) {
        FPaintModeToApply = TPaintMode::PMSelection;
        FFillTypeToApply = TShapeFillMode::ftPaintMode;
    } else {
        FPaintModeToApply = framework != nullptr ? framework->getPaintMode() : TPaintMode::PMPaint;
        FFillTypeToApply = proposed;
    }
    // Direction fill types need a second step: the shape is drawn plainly now, and the prepared
    // shape fill tool asks for the direction.
    if (!modifiesPixelSelection() && !usesPaintMode() && isDirectionFillMode(proposed)) {
        // A plain placeholder until the user gives the direction.
        setUpFillHandler(TPaintMode::PMPaint, TShapeFillMode::ftPaintMode, FInverseOperationToApply, false);
        FPostFillToolRequired = true;
    } else {
        setUpFillHandler(getFillPaintMode(), proposed, FInverseOperationToApply, false);
    }
    // By default the direction is a single point at the position, for fills that need no drag.
    FFillHandler.setDirectionStartPosition(position);
    FFillHandler.setDirectionEndPosition(position);
    // Only the main shape here; the copies are drawn in postProcessAndStoreChanges once the
    // direction is final.
    const TRectangle area = drawShape(TDrawShapeMode::dsmShapeOnly);
    FModifiedArea.include(area);
    invalidateArea(extendAreaForProjectModes(FModifiedArea));
    if (FPostFillToolRequired) {
        TToolManager* manager = getToolManager();
        auto* prepared = manager != nullptr ? dynamic_cast<TPreparedShapeFillTool*>(
                                                  manager->findTool(TToolIdentifier::tlPreparedShapeFill))
                                            : nullptr;
        // The prepared tool receives the modified area, start point, inverse flag and this tool's
        // id. Its first callback completes the fill and its second drops it with reset.
        const bool started =
            prepared != nullptr &&
            prepared->start(
                FModifiedArea, FFillOrientationStart, FInverseOperationToApply, false, getId(),
                [this](TPoint start, TPoint end) { applyPreparedFill(start, end); }, [this] { reset(); });
        // If the tool is missing or refuses, the flag is cleared and the placeholder fill is
        // stored at once below.
        if (started)
            manager->setActiveTool(TToolIdentifier::tlPreparedShapeFill);
        else
            FPostFillToolRequired = false;
    }
    if (!FPostFillToolRequired) postProcessAndStoreChanges();
    filledshapetool::processFilledPendingViewUpdates(*this);
}

void TFilledShapeTool::applyPreparedFill(TPoint start, TPoint end) {
    // With both points set, drawSymmetricCopies now maps the chosen direction onto each copy.
    FFillOrientationStart = start;
    FFillOrientationEnd = end;
    setUpFillHandler(FPaintModeToApply, FFillTypeToApply, FInverseOperationToApply, false);
    // Cleared before storing so that stop and reset act normally again.
    FPostFillToolRequired = false;
    postProcessAndStoreChanges();
}

void TFilledShapeTool::postProcessAndStoreChanges() {
    // Copies are added last, with the handler and direction already final.
    const TRectangle copies = drawShape(TDrawShapeMode::dsmCopiesOnly);
    FModifiedArea.include(copies);
    const bool foreground = FInitialDrawAction == TCursorDrawAction::cdaForeground;
    storeModifications(true);
    // The drawing colour advances only after a foreground stroke.
    if (foreground) cycleDrawingColor(true);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->resetStereoDrawingShiftValues();
    reset();
}

// ---------------------------------------------------------------------------
// TFilledBoundingRectangleShapeTool

TFilledBoundingRectangleShapeTool::TFilledBoundingRectangleShapeTool(TDrawingFramework* drawingFramework,
                                                                     TFilledShapeToolMode mode)
    : TFilledShapeTool(drawingFramework, mode),
      FBoundingRectangleDefinition(std::make_unique<TBoundingRectangleDefinition>(this)) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = true;
    FRespectLayerLock = true;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    FSupportsAlpha = true;
    FSupportsPressure = false;
    FSupportsSmartCopy = false;
    // Movement lock processor with the move lock not applied.
    auto lock = std::make_unique<TMovementLockProcessor>(drawingFramework);
    lock->setApplyMoveLock(false);
    addCursorActionProcessor(std::move(lock));
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));

    TFourPointTransformationHandler& handler = FEditSession.handler();
    // Posts a canvas-options tool event and fresh shape info when the handle or the operation
    // options change.
    auto optionsChanged = [this] {
        processAppEventNow(std::make_unique<TToolEvent>(
            TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
        postShapeInfo(FEditSession.handler().getCurrentCursorPos());
    };
    handler.onCursorEnterHandle = [optionsChanged](TFourPointTransformationHandler::THandleType) {
        optionsChanged();
    };
    handler.onOperationOptionsChanged = optionsChanged;
    handler.onCursorLeaveHandle = [](TFourPointTransformationHandler::THandleType) {};
    handler.onCanvasCursorMove = [this](const TFloatPoint& position) { postShapeInfo(position); };
    handler.onTransformationChanged = [this](TFourPointTransformation&, TFourPointTransformation&) {
        // Geometry changes matter only inside an open session. While FRedrawAfterHistoryStep is
        // set, the shape is updated without a redraw.
        if (!FEditSession.isExtended()) return;
        updateFilledShape();
        if (FRedrawAfterHistoryStep) return;
        redrawPreview();
        postShapeInfo(FEditSession.handler().getCurrentCursorPos());
    };
    handler.onTansformationChangeFinalized = [this](TFourPointTransformation& previous) {
        TProject* project = getActiveProject();
        // Finalized changes outside a session add no history step.
        if (project == nullptr || !FEditSession.isExtended()) return;
        TOperationHistory& history = project->getOperationHistory();
        // The history copies the frame when a step is added: without the preview.
        revertAllModified();
        // The step keeps the new and the previous transformation, so undo can restore the shape.
        history.append(std::make_unique<TFourPointTransformationOperation>(
            &history, std::string(), FEditSession.handler().getTransformation(), previous));
        redrawPreview();
    };
    registerEventHandler();
}

TFilledBoundingRectangleShapeTool::~TFilledBoundingRectangleShapeTool() {
    unregisterEventHandler();
}

void TFilledBoundingRectangleShapeTool::registerEventHandler() {
    FEventHandlerSlot.add(
        [this] { return std::make_unique<filledshapetool::TFilledShapeToolEventHandler>(*this); });
}

void TFilledBoundingRectangleShapeTool::unregisterEventHandler() {
    FEventHandlerSlot.remove();
}

bool TFilledBoundingRectangleShapeTool::allowsTemporaryPipette() const {
    // No temporary pipette while a stroke or an edit session is in progress.
    if (FEditSession.isExtended() || FInitialDrawAction != TCursorDrawAction::cdaNone) return false;
    return TFilledShapeTool::allowsTemporaryPipette();
}

bool TFilledBoundingRectangleShapeTool::allowsTemporaryLayerMover() const {
    // No temporary layer mover while a stroke or an edit session is in progress.
    if (FEditSession.isExtended() || FInitialDrawAction != TCursorDrawAction::cdaNone) return false;
    return TFilledShapeTool::allowsTemporaryLayerMover();
}

std::string TFilledBoundingRectangleShapeTool::getHint() const {
    // Inside a session the session supplies the hint.
    if (FEditSession.isExtended()) return FEditSession.getHint();
    return getText(getShapeHintKey());
}

TCursor TFilledBoundingRectangleShapeTool::getCursor() const {
    const TCursor cursor = TFilledShapeTool::getCursor();
    // A non-default cursor from the base class wins over the session and shape cursors.
    if (cursor != crDefault) return cursor;
    if (FEditSession.isExtended()) return FEditSession.handler().getCursor();
    return getShapeCursor();
}

bool TFilledBoundingRectangleShapeTool::isShortCutUsed(TShortCut shortCut) const {
    return FEditSession.isExtended() && FEditSession.handler().isShortCutUsed(shortCut);
}

bool TFilledBoundingRectangleShapeTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    if (FEditSession.isExtended()) {
        // Inside a session the handler gets the key first, and Shift and Control are not read as
        // square or centred mode.
        if (FEditSession.handler().processKeyToggle(key, extraKeys, down)) return true;
    } else if (key == vk::Shift) {
        // True only while Shift is held and square mode is allowed; release always turns it off.
        const bool value = down && allowsSquareModeKey();
        if (FSquareMode != value) {
            FSquareMode = value;
            // Redraws only when the mode really changed, so auto-repeat key-downs do no work.
            refreshOperation();
        }
    } else if (key == vk::Control) {
        const bool value = down && allowsCenteredModeKey();
        if (FCenteredMode != value) {
            FCenteredMode = value;
            refreshOperation();
        }
    }
    // Cancel and finish are matched only on key release.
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

void TFilledBoundingRectangleShapeTool::refreshOperation() {
    // Inside a session the shape is rebuilt from the handler's geometry and the preview is
    // redrawn.
    if (FEditSession.isExtended()) {
        updateFilledShape();
        redrawPreview();
        return;
    }
    if (FFilledShape != nullptr) FFilledShape->reset();
    // An empty last position forces continueDrawing to redraw on the next move.
    FLastDrawnPosition = TFloatPoint::asEmpty();
    TFilledShapeTool::refreshOperation();
}

bool TFilledBoundingRectangleShapeTool::prepare() {
    const bool result = TFilledShapeTool::prepare();
    // Registration happens again whenever the tool is prepared.
    registerEventHandler();
    reset();
    return result;
}

void TFilledBoundingRectangleShapeTool::reset() {
    TFilledShapeTool::reset();
    // Leaves any open edit session, so a reset always returns to plain drag mode.
    FEditSession.leave(getActiveProject());
    FRedrawAfterHistoryStep = false;
    FBoundingRectangleDefinition->reset();
    FSquareMode = false;
    FCenteredMode = false;
    FInitialStrokeBeyondSinglePixelDone = false;
    FLastDrawnPosition = TFloatPoint::asEmpty();
}

void TFilledBoundingRectangleShapeTool::stop(bool toolSwitch) {
    // The shape waits in the prepared shape fill tool for its direction.
    if (FPostFillToolRequired) return;
    if (toolSwitch) {
        const TToolManager* manager = getToolManager();
        // applyFill switches to the prepared shape fill tool; stopping here would wipe the preview
        // that tool is about to finish.
        if (manager != nullptr && manager->getToolToActivate() == TToolIdentifier::tlPreparedShapeFill)
            return;
    }
    revertAllModified();
    reset();
    filledshapetool::processFilledPendingViewUpdates(*this);
}

void TFilledBoundingRectangleShapeTool::cursorLeave() {
    TFilledShapeTool::cursorLeave();
    filledshapetool::processFilledPendingViewUpdates(*this);
}

// Preview draws the shape and its copies, dsmShapeOnly draws only the shape, and dsmCopiesOnly
// draws only the copies.
TRectangle TFilledBoundingRectangleShapeTool::drawShape(TDrawShapeMode mode) {
    TRectangle area = TRectangle::emptyRectangle();
    if (FFilledShape == nullptr || getActiveProject() == nullptr) return area;
    // Geometry is refreshed first, so the mask matches the current drag or transformation.
    updateFilledShape();
    if (mode != TDrawShapeMode::dsmCopiesOnly) {
        prepareShape(*FFilledShape);
        paintPreparedShape(*FFilledShape);
        area = FFilledShape->getBoundingRectangle();
    }
    if (mode != TDrawShapeMode::dsmShapeOnly) area.include(drawSymmetricCopies(*FFilledShape));
    return area;
}

void TFilledBoundingRectangleShapeTool::cursorStartDraw(TCursorDrawAction drawAction,
                                                        const TFloatPoint& projectPos) {
    // Inside a session the transformation handler drives the cursor, so stroke starts are ignored.
    if (FEditSession.isExtended()) return;
    TFilledShapeTool::cursorStartDraw(drawAction, projectPos);
}

void TFilledBoundingRectangleShapeTool::cursorEndDraw(const TFloatPoint& projectPos) {
    // Inside a session the transformation handler drives the cursor, so stroke ends are ignored.
    if (FEditSession.isExtended()) return;
    TFilledShapeTool::cursorEndDraw(projectPos);
}

void TFilledBoundingRectangleShapeTool::startDrawing(const TFloatPoint& projectPos) {
    if (FEditSession.isExtended()) return;
    if (!canApplyOperation()) return;
    // The handler is set up before the first preview; clearing the last position makes that first
    // continueDrawing redraw.
    preparePreviewFill();
    FLastDrawnPosition = TFloatPoint::asEmpty();
    FInitialStrokeBeyondSinglePixelDone = false;
    continueDrawing(projectPos);
}

void TFilledBoundingRectangleShapeTool::continueDrawing(const TFloatPoint& projectPos) {
    if (FEditSession.isExtended() || projectPos.isEmpty()) return;
    const TRectangle& rectangle = FBoundingRectangleDefinition->getTopLeftAlignedRectangle();
    // Redraws only on a new pixel, a zero crossing, or an empty rectangle while drawing. A move
    // from (3.2, 4.9) to (3.8, 4.1) stays in pixel (3, 4) and is skipped.
    const bool needsRedraw =
        FLastDrawnPosition.isEmpty() || std::floor(FLastDrawnPosition.Fx) != std::floor(projectPos.Fx) ||
        std::floor(FLastDrawnPosition.Fy) != std::floor(projectPos.Fy) ||
        FLastDrawnPosition.hasZeroCrossing(projectPos) || (rectangle.isEmpty() && isDrawing());
    if (!needsRedraw) return;
    FLastDrawnPosition = projectPos;
    // Hovering without a stroke only reports the cursor position.
    if (!isDrawing()) {
        processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
        return;
    }
    // The shape appears only once the cursor leaves the start pixel: from (5.1, 5.1) a move to
    // (5.9, 5.4) is still pixel (5, 5) and draws nothing.
    if (!FStartWithSinglePixel && !FInitialStrokeBeyondSinglePixelDone) {
        if (std::floor(projectPos.Fx) == std::floor(FStrokeStartPosition.Fx) &&
            std::floor(projectPos.Fy) == std::floor(FStrokeStartPosition.Fy))
            return;
        FInitialStrokeBeyondSinglePixelDone = true;
    }
    TBoundingRectangleDefinition& definition = *FBoundingRectangleDefinition;
    definition.setSquareMode(FSquareMode);
    definition.setCenteredMode(FCenteredMode);
    definition.updateBoundingRectangle(FStrokeStartPosition, projectPos);
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
    // An empty rectangle clears the start/end and size read-outs.
    if (definition.getTopLeftAlignedRectangle().isEmpty()) {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
    } else {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(definition.getEffectiveStartPosition(),
                                                                      definition.getEffectiveEndPosition()));
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(definition.getTopLeftAlignedRectangle()));
    }
    // The previous preview is reverted before the new one is drawn.
    revertAllModified();
    // Seeded with the new rectangle; if that is empty nothing is drawn and the modified area stays
    // empty.
    FModifiedArea = definition.getTopLeftAlignedRectangle();
    if (!FModifiedArea.isEmpty()) {
        const TRectangle area = drawShape(TDrawShapeMode::dsmPreview);
        FModifiedArea = area;
        if (!area.isEmpty())
            FModifiedArea.include(processCanvasChanges(area, filledshapetool::kFilledPreviewOptions));
        ensurePositionVisible(projectPos);
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(getShapeWidth(), getShapeHeight()));
        invalidateArea(extendAreaForProjectModes(FModifiedArea));
    }
    filledshapetool::processFilledPendingViewUpdates(*this);
}

void TFilledBoundingRectangleShapeTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    // Releasing the drag finishes the shape unless a session is already open.
    if (!FEditSession.isExtended()) finish();
}

void TFilledBoundingRectangleShapeTool::finish() {
    // Without a started stroke there is nothing to finish.
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    if (FEditSession.isExtended()) {
        // Hides the handles so they are not part of the stored image.
        FEditSession.handler().hideCanvasElements();
        applyFill(getShapeCenter().intPoint(false));
    } else if (!canApplyOperation()) {
        stop(false);
    } else if (isExtendedEditModeEnabled() &&
               !FBoundingRectangleDefinition->getTopLeftAlignedRectangle().isEmpty()) {
        enterExtendedMode();
    } else if (!FBoundingRectangleDefinition->isEmpty()) {
        applyFill(getShapeCenter().intPoint(false));
    } else {
        stop(false);
    }
    filledshapetool::processFilledPendingViewUpdates(*this);
}

void TFilledBoundingRectangleShapeTool::enterExtendedMode() {
    TProject* project = getActiveProject();
    // If the session cannot open, the shape is filled immediately instead of being lost.
    if (project == nullptr ||
        !FEditSession.enter(*project, FBoundingRectangleDefinition->getTopLeftAlignedRectangle())) {
        applyFill(getShapeCenter().intPoint(false));
        return;
    }
    processAppEventNow(std::make_unique<TToolEvent>(
        TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
}

void TFilledBoundingRectangleShapeTool::postShapeInfo(const TFloatPoint& position) {
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(position, false));
    processAppEventNow(
        std::make_unique<TObjectSizeInfoEvent>(getShapeWidth(), getShapeHeight(), getShapeAngle()));
    // Start and end come from the last prepared bounding rectangle, not from the drag points.
    const TRectangle area = FFilledShape != nullptr ? FFilledShape->getBoundingRectangle() : TRectangle();
    if (area.isEmpty())
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
    else
        processAppEventNow(
            std::make_unique<TObjectStartEndInfoEvent>(area.getTopLeft(), area.getBottomRight()));
}

void TFilledBoundingRectangleShapeTool::processAppEvent(TAppEvent& event) {
    // Only an active tool with an open session reacts to events.
    if (!FActive || !FEditSession.isExtended()) return;
    const TShapeEditSession::TPreviewHooks hooks{
        [this] { revertAllModified(); },
        [this] {
            revertArea(FModifiedArea);
            invalidateArea(FModifiedArea);
        },
        [this] { redrawPreview(); }, [this] { filledshapetool::processFilledPendingViewUpdates(*this); }};
    // The session handles the event first, using the hooks to revert, restore or redraw the
    // preview.
    if (FEditSession.processExtendedModeEvent(event, FRedrawAfterHistoryStep, hooks)) return;
    revertAllModified();
    // Any other accepted event, such as a colour or fill-setting change, rebuilds the preview fill
    // and the shape from scratch.
    preparePreviewFill();
    if (FFilledShape != nullptr) FFilledShape->reset();
    redrawPreview();
}

// ---------------------------------------------------------------------------
// TFilledOvalTool / TFilledRectangleTool

TFilledOvalTool::TFilledOvalTool(TDrawingFramework* drawingFramework, TFilledShapeToolMode mode)
    : TFilledBoundingRectangleShapeTool(drawingFramework, mode) {
    // The tool draws through a pointer to its own member shape; reset runs only after that pointer
    // is set.
    FFilledShape = &FFilledRotatedOval;
    reset();
}

void TFilledOvalTool::updateFilledShape() {
    // Copies the tool's current width, height, centre and rotation target into the shape.
    FFilledRotatedOval.setDimensions(getShapeWidth(), getShapeHeight(), getShapeCenter(),
                                     getShapeRotationTarget());
}

bool TFilledOvalTool::isExtendedEditModeEnabled() const {
    // Whether finish opens a session comes from the shared filled-shape settings.
    return filledShapeSettings.extendedEditMode;
}

TFilledRectangleTool::TFilledRectangleTool(TDrawingFramework* drawingFramework)
    : TFilledBoundingRectangleShapeTool(drawingFramework, TFilledShapeToolMode::fsmNormal) {
    FFilledShape = &FFilledRotatedRectangle;
    reset();
}

void TFilledRectangleTool::updateFilledShape() {
    // Copies the tool's current width, height, centre and rotation target into the shape.
    FFilledRotatedRectangle.setDimensions(getShapeWidth(), getShapeHeight(), getShapeCenter(),
                                          getShapeRotationTarget());
}

bool TFilledRectangleTool::isExtendedEditModeEnabled() const {
    // Whether finish opens a session comes from the shared filled-shape settings.
    return filledShapeSettings.extendedEditMode;
}

} // namespace qv
