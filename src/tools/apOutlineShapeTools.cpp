/*
 * Draws the outlines of ovals and rectangles with a brush. A drag sets a bounding rectangle, and
 * each whole-pixel step of the cursor reverts the outline and paints it again as a preview. On
 * release the tool either stores the outline or, when the line settings ask for it, hands the
 * shape to an edit session with handles. THollowBrushShapeTool holds the paint path both tools
 * share: drawShape paints the main shape, drawSymmetricCopies paints its symmetric copies,
 * redrawPreview repaints both, and commitShape paints the main shape before
 * postProcessAndStoreChanges adds the copies and stores the change.
 * THollowBoundingRectangleShapeTool owns the rectangle definition and the edit session; the
 * session's handler callbacks post info events, repaint the preview and append transformation
 * steps to the project's history. TOvalTool and TRectangleTool only bind a shape member and map
 * the session's dimensions onto it.
 */
#include "tools/apOutlineShapeTools.h"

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
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "tools/apFourPointTransformationOperation.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace outlineshape {

using O = TCanvasModificationProcessingOption;

// The option set passed to processCanvasChanges by both preview paths, redrawPreview and the drag
// in continueDrawing; commitShape does not pass it.
const TCanvasModificationProcessingOptions kOutlinePreviewOptions{
    O::cmpoRestorByPixelSelection, O::cmpoPatternDrawing, O::cmpoSimpleStereoDrawing,
    O::cmpoTileMappingPreview};

// Flushes queued view updates so the preview shows at once; does nothing when the tool has no
// drawing framework.
void processOutlinePendingViewUpdates(const TCanvasTool& tool) {
    if (TDrawingFramework* framework = tool.getDrawingFramework()) framework->processPendingViewUpdates();
}

// Passes app events to the tool's processAppEvent, which ignores them unless the tool is active
// and in extended mode.
class TOutlineShapeToolEventHandler : public TAppEventHandler {
public:
    explicit TOutlineShapeToolEventHandler(THollowBoundingRectangleShapeTool& tool) : FTool(tool) {}
    bool canProcess(const TAppEvent& event) override {
        // A UI update counts only if its set holds at least one of the listed elements; a UI
        // update with none of them is refused before the type checks below run.
        if (const auto* ui = dynamic_cast<const TUiUpdateEvent*>(&event)) {
            using U = TUiUpdateElements;
            const TUiUpdateElementsSet elements = ui->getElements();
            for (const U element : {U::ueBeforePaintModeSettingUpdate, U::uePaintModeSettingUpdate,
                                    U::ueDrawingTransparencyUpdate, U::ueLineSettings, U::ueSymmetrySettings,
                                    U::ueSnapGridSettings})
                if (elements.contains(element)) return true;
            return false;
        }
        return dynamic_cast<const TTransformationOperationTriggered*>(&event) != nullptr ||
               dynamic_cast<const TDrawingColorChangedEvent*>(&event) != nullptr ||
               dynamic_cast<const TBrushModificationEvent*>(&event) != nullptr ||
               dynamic_cast<const TBrushRedefinitionEvent*>(&event) != nullptr ||
               dynamic_cast<const TOperationHistoryEvent*>(&event) != nullptr ||
               dynamic_cast<const TCursorRefreshEvent*>(&event) != nullptr ||
               dynamic_cast<const TCursorRefreshEvent*>(&event) != nullptr ||
               dynamic_cast<const TProjectEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override { FTool.processAppEvent(event); }

private:
    THollowBoundingRectangleShapeTool& FTool;
};

} // namespace outlineshape

// ---------------------------------------------------------------------------
// THollowBrushShapeTool

THollowBrushShapeTool::THollowBrushShapeTool(TDrawingFramework* drawingFramework)
    : TBrushDrawTool(drawingFramework) {
    // The movement lock aligns the brush but applies no move lock.
    auto lock = std::make_unique<TMovementLockProcessor>(drawingFramework);
    lock->setAlignBrush(true);
    lock->setApplyMoveLock(false);
    // The four processors are added in this order: lock, position info, stroke start, default
    // brush handling.
    addCursorActionProcessor(std::move(lock));
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultBrushDrawToolCursorActionProcessor>(this));
}

THollowBrushShapeTool::~THollowBrushShapeTool() = default;

void THollowBrushShapeTool::reset() {
    TBrushDrawTool::reset();
    // The qualified call runs TBrushShape's own reset and skips any override in the concrete
    // shape; a tool without a shape skips it.
    if (FBrushShape != nullptr) FBrushShape->TBrushShape::reset();
}

// Discards the preview and all drawing state; toolSwitch makes no difference here.
void THollowBrushShapeTool::stop(bool /*toolSwitch*/) {
    revertAllModified();
    hideBrushPreview();
    reset();
    outlineshape::processOutlinePendingViewUpdates(*this);
}

void THollowBrushShapeTool::prepareBrushShape(TBrushShape& shape) {
    // Ensures the pixel selection first, passing whether the stroke was begun with the background
    // action.
    ensurePixelSelection(FInitialDrawAction == TCursorDrawAction::cdaBackground);
    shape.setPaintModeDrawHandler(FPaintModeDrawHandler.get());
    shape.setDottingSettings(lineSettings.dottingSettings);
    shape.setAnimPainting(FAnimPaintingActive);
    shape.setOnFrameSwitch([this] { continueAnimPainting(); });
    shape.setBrush(getUsedBrush());
    shape.setProject(getActiveProject());
    // prepare comes last, after the shape has received the handler, dotting, animation, brush and
    // project it works from.
    shape.prepare();
}

TRectangle THollowBrushShapeTool::drawSymmetricCopies(TBrushShape& shape) {
    TRectangle area = TRectangle::emptyRectangle();
    TProject* project = getActiveProject();
    // With no project or symmetry switched off there are no copies, and the empty rectangle tells
    // the caller nothing was painted.
    if (project == nullptr || !project->getSymmetry().getEnabled()) return area;
    TBooleanMap& map = project->getModificationMap();
    TBooleanMap kept;
    // kept snapshots the modification map before any copy paints; if the copy fails, no copies are
    // drawn and the map is left as it was.
    if (!kept.assign(map)) return area;
    std::vector<std::unique_ptr<TBrushShape>> copies = shape.createSymmetricShapes(project->getSymmetry());
    // Index 0 is skipped; only the symmetric copies from index 1 on are painted here.
    for (size_t i = 1; i < copies.size(); ++i) {
        TBrushShape& copy = *copies[i];
        // Clearing the map lets each copy paint its full outline even where the main shape or an
        // earlier copy already marked pixels. For example, two mirrored ovals that cross both
        // paint the crossing pixels.
        map.clear();
        prepareBrushShape(copy);
        rewindAnimBrush();
        FPaintModeDrawHandler->prepareStroke();
        const TRectangle painted = copy.draw();
        FPaintModeDrawHandler->finalizeStroke();
        // A copy that painted nothing adds neither area nor bits.
        if (painted.isEmpty()) continue;
        area.include(painted);
        // The stamps reach beyond the dots by the brush: merge all they painted.
        kept.logicOr(painted, map);
    }
    // The map ends up holding the original marks plus every copy's marks, so a later revert or
    // store covers all of them.
    map.assign(kept);
    return area;
}

// Reverting first keeps pixels from the last preview from staying in the frame when the shape
// shrinks or moves.
void THollowBrushShapeTool::redrawPreview() {
    revertAllModified();
    const TRectangle area = drawShape(TDrawShapeMode::dsmShapeAndCopies);
    FModifiedArea.include(area);
    if (!area.isEmpty())
        FModifiedArea.include(processCanvasChanges(area, outlineshape::kOutlinePreviewOptions));
    invalidateArea(extendAreaForProjectModes(FModifiedArea));
    outlineshape::processOutlinePendingViewUpdates(*this);
}

// The main shape is painted alone here; postProcessAndStoreChanges then adds the symmetric copies,
// so the copies are drawn once whether storing starts here or elsewhere.
void THollowBrushShapeTool::commitShape() {
    revertAllModified();
    const TRectangle area = drawShape(TDrawShapeMode::dsmShapeOnly);
    FModifiedArea.include(area);
    invalidateArea(extendAreaForProjectModes(FModifiedArea));
    postProcessAndStoreChanges();
    outlineshape::processOutlinePendingViewUpdates(*this);
}

void THollowBrushShapeTool::postProcessAndStoreChanges() {
    const TRectangle copies = drawShape(TDrawShapeMode::dsmCopiesOnly);
    FModifiedArea.include(copies);
    // The draw action is read before storeModifications and reset run, so the colour cycle follows
    // the stroke just stored.
    const bool foreground = FInitialDrawAction == TCursorDrawAction::cdaForeground;
    storeModifications(true);
    if (foreground) cycleDrawingColor(true);
    reset();
}

// ---------------------------------------------------------------------------
// THollowBoundingRectangleShapeTool

THollowBoundingRectangleShapeTool::THollowBoundingRectangleShapeTool(TDrawingFramework* drawingFramework)
    : THollowBrushShapeTool(drawingFramework),
      FBoundingRectangleDefinition(std::make_unique<TBoundingRectangleDefinition>(this)) {
    FRespectLayerVisibility = true;
    FRespectLayerLock = true;
    FRequiresLayerWithFrames = true;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    FSupportsPressure = false;
    FSupportsSmartCopy = false;

    TFourPointTransformationHandler& handler = FEditSession.handler();
    // Entering a handle and changing the operation options both announce new canvas options and
    // refresh the size and position info.
    handler.onCursorEnterHandle = [this](TFourPointTransformationHandler::THandleType) {
        processAppEventNow(std::make_unique<TToolEvent>(
            TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
        postShapeInfo(FEditSession.handler().getCurrentCursorPos());
    };
    handler.onOperationOptionsChanged = [this] {
        processAppEventNow(std::make_unique<TToolEvent>(
            TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
        postShapeInfo(FEditSession.handler().getCurrentCursorPos());
    };
    handler.onCursorLeaveHandle = [](TFourPointTransformationHandler::THandleType) {};
    handler.onCanvasCursorMove = [this](const TFloatPoint& position) { postShapeInfo(position); };
    // Changes outside the extended mode are ignored. While an undo or redo of a handle step runs,
    // only the dimensions follow and the frame stays free of the preview.
    handler.onTransformationChanged = [this](TFourPointTransformation&, TFourPointTransformation&) {
        if (!FEditSession.isExtended()) return;
        updateShapeDimensions();
        if (FRedrawAfterHistoryStep) return;
        redrawPreview();
        postShapeInfo(FEditSession.handler().getCurrentCursorPos());
    };
    // Each finished handle drag becomes one history step holding the new transformation and the
    // previous one, so undo can go back to the old shape.
    handler.onTansformationChangeFinalized = [this](TFourPointTransformation& previous) {
        TProject* project = getActiveProject();
        if (project == nullptr || !FEditSession.isExtended()) return;
        TOperationHistory& history = project->getOperationHistory();
        // The history copies the frame when a step is added: without the preview.
        revertAllModified();
        history.append(std::make_unique<TFourPointTransformationOperation>(
            &history, std::string(), FEditSession.handler().getTransformation(), previous));
        redrawPreview();
    };
    // The handler is registered here as well as in prepare, and the destructor removes it.
    registerEventHandler();
}

THollowBoundingRectangleShapeTool::~THollowBoundingRectangleShapeTool() {
    unregisterEventHandler();
}

void THollowBoundingRectangleShapeTool::registerEventHandler() {
    FEventHandlerSlot.add(
        [this] { return std::make_unique<outlineshape::TOutlineShapeToolEventHandler>(*this); });
}

void THollowBoundingRectangleShapeTool::unregisterEventHandler() {
    FEventHandlerSlot.remove();
}

bool THollowBoundingRectangleShapeTool::allowsTemporaryPipette() const {
    // While handles are shown or a stroke runs, neither the pipette nor the layer mover may take
    // over.
    if (FEditSession.isExtended() || FActiveDrawAction != TCursorDrawAction::cdaNone) return false;
    return THollowBrushShapeTool::allowsTemporaryPipette();
}

bool THollowBoundingRectangleShapeTool::allowsTemporaryLayerMover() const {
    if (FEditSession.isExtended() || FActiveDrawAction != TCursorDrawAction::cdaNone) return false;
    return THollowBrushShapeTool::allowsTemporaryLayerMover();
}

TRectangle THollowBoundingRectangleShapeTool::getShapeArea() const {
    // The shape's own bounding rectangle; empty when no shape is bound.
    return FBrushShape != nullptr ? FBrushShape->getBoundingRectangle() : TRectangle::emptyRectangle();
}

std::string THollowBoundingRectangleShapeTool::getHint() const {
    // In extended mode the session's hint replaces the shape's usage hint.
    if (FEditSession.isExtended()) return FEditSession.getHint();
    return getText(getShapeHintKey());
}

TCursor THollowBoundingRectangleShapeTool::getCursor() const {
    const TCursor cursor = THollowBrushShapeTool::getCursor();
    // A cursor set by the base tool wins; otherwise the handler's cursor applies in extended mode
    // and the shape's own cursor applies outside it.
    if (cursor != crDefault) return cursor;
    if (FEditSession.isExtended()) return FEditSession.handler().getCursor();
    return getShapeCursor();
}

bool THollowBoundingRectangleShapeTool::isShortCutUsed(TShortCut shortCut) const {
    // Shortcuts are claimed only while handles are shown, and only those the handler uses.
    return FEditSession.isExtended() && FEditSession.handler().isShortCutUsed(shortCut);
}

bool THollowBoundingRectangleShapeTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // In extended mode the handler sees the key first, and Shift and Ctrl no longer switch the
    // square and centred modes.
    if (FEditSession.isExtended()) {
        if (FEditSession.handler().processKeyToggle(key, extraKeys, down)) return true;
    } else if (key == vk::Shift) {
        // A repeated key-down with the mode already set changes nothing and causes no redraw.
        if (FSquareMode != down) {
            FSquareMode = down;
            refreshOperation();
        }
    } else if (key == vk::Control) {
        if (FCenteredMode != down) {
            FCenteredMode = down;
            refreshOperation();
        }
    }
    // Cancel and finish react only on key release; key-downs, including Shift and Ctrl, are never
    // reported as consumed.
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

void THollowBoundingRectangleShapeTool::refreshOperation() {
    // Clearing the last drawn position makes needsRedraw true on the next continueDrawing, so a
    // Shift or Ctrl toggle shows even if the cursor has not moved.
    if (FBrushShape != nullptr) FBrushShape->TBrushShape::reset();
    // The next move redraws.
    FLastDrawnPosition = TFloatPoint::asEmpty();
    THollowBrushShapeTool::refreshOperation();
}

bool THollowBoundingRectangleShapeTool::prepare() {
    // The handler is registered and the state reset whatever the base prepare returns; only its
    // answer is passed on.
    const bool result = THollowBrushShapeTool::prepare();
    registerEventHandler();
    reset();
    return result;
}

void THollowBoundingRectangleShapeTool::reset() {
    THollowBrushShapeTool::reset();
    // Leaving the session also discards any pending handle edit; the project may be null here.
    FEditSession.leave(getActiveProject());
    FRedrawAfterHistoryStep = false;
    FBoundingRectangleDefinition->reset();
    FSquareMode = false;
    FCenteredMode = false;
    FLastDrawnPosition = TFloatPoint::asEmpty();
}

void THollowBoundingRectangleShapeTool::stop(bool /*toolSwitch*/) {
    revertAllModified();
    hideBrushPreview();
    reset();
    outlineshape::processOutlinePendingViewUpdates(*this);
}

// The brush preview would otherwise stay on the canvas after the cursor has gone.
void THollowBoundingRectangleShapeTool::cursorLeave() {
    THollowBrushShapeTool::cursorLeave();
    hideBrushPreview();
    outlineshape::processOutlinePendingViewUpdates(*this);
}

TRectangle THollowBoundingRectangleShapeTool::drawShape(TDrawShapeMode mode) {
    TRectangle area = TRectangle::emptyRectangle();
    // Without a shape or a project nothing is painted and the empty rectangle is returned.
    if (FBrushShape == nullptr || getActiveProject() == nullptr) return area;
    // The shape takes its size, centre and rotation from the session and definition before every
    // paint, so handle edits and drags both reach it.
    updateShapeDimensions();
    // dsmCopiesOnly skips the main shape and dsmShapeOnly skips the copies; dsmShapeAndCopies
    // paints both.
    if (mode != TDrawShapeMode::dsmCopiesOnly) {
        rewindAnimBrush();
        FPaintModeDrawHandler->prepareStroke();
        prepareBrushShape(*FBrushShape);
        area = FBrushShape->draw();
        FPaintModeDrawHandler->finalizeStroke();
    }
    if (mode != TDrawShapeMode::dsmShapeOnly) area.include(drawSymmetricCopies(*FBrushShape));
    return area;
}

void THollowBoundingRectangleShapeTool::cursorStartDraw(TCursorDrawAction drawAction,
                                                        const TFloatPoint& projectPos) {
    // While handles are shown, a press or release belongs to the handler, not to a new stroke.
    if (FEditSession.isExtended()) return;
    THollowBrushShapeTool::cursorStartDraw(drawAction, projectPos);
}

void THollowBoundingRectangleShapeTool::cursorEndDraw(const TFloatPoint& projectPos) {
    if (FEditSession.isExtended()) return;
    THollowBrushShapeTool::cursorEndDraw(projectPos);
}

void THollowBoundingRectangleShapeTool::startDrawing(const TFloatPoint& projectPos) {
    if (FEditSession.isExtended()) return;
    const TDrawingFramework* framework = getDrawingFramework();
    // The paint mode handler is set up at the brush origin of the press; with no framework the
    // plain paint mode is used.
    preparePaintModeDrawHandler(getBrushOrigin(projectPos),
                                FActiveDrawAction == TCursorDrawAction::cdaBackground, false,
                                framework != nullptr ? framework->getPaintMode() : TPaintMode::PMPaint);
    // An empty last position forces the first continueDrawing to draw.
    FLastDrawnPosition = TFloatPoint::asEmpty();
    continueDrawing(projectPos);
}

void THollowBoundingRectangleShapeTool::continueDrawing(const TFloatPoint& projectPos) {
    if (FEditSession.isExtended()) return;
    // This is the rectangle from the previous update: it is read before updateBoundingRectangle
    // runs below.
    const TRectangle& rectangle = FBoundingRectangleDefinition->getTopLeftAlignedRectangle();
    // A redraw is needed only when the cursor enters another whole pixel, when either position is
    // empty, or while a drag still has an empty rectangle. For example, 10.2 to 10.9 keeps floor
    // 10 and is skipped, while 10.9 to 11.0 redraws.
    const bool needsRedraw = FLastDrawnPosition.isEmpty() || projectPos.isEmpty() ||
                             std::floor(FLastDrawnPosition.Fx) != std::floor(projectPos.Fx) ||
                             std::floor(FLastDrawnPosition.Fy) != std::floor(projectPos.Fy) ||
                             FLastDrawnPosition.hasZeroCrossing(projectPos) ||
                             (rectangle.isEmpty() && isDrawing());
    if (!needsRedraw) return;
    FLastDrawnPosition = projectPos;
    // Hovering without a stroke only moves the brush preview.
    if (!isDrawing()) {
        showBrushPreview(projectPos);
        outlineshape::processOutlinePendingViewUpdates(*this);
        return;
    }
    TBoundingRectangleDefinition& definition = *FBoundingRectangleDefinition;
    // The definition uses the brush's size and handle offset, so the rectangle fits whole brush
    // dots.
    if (const TBitmapBrush* brush = getUsedBrush()) {
        definition.setDotSizes(brush->getWidth(), brush->getHeight());
        definition.setOffset(brush->handle.getObjectOffset(brush->getWidth(), brush->getHeight()));
    }
    definition.setSquareMode(FSquareMode);
    definition.setCenteredMode(FCenteredMode);
    definition.updateBoundingRectangle(FStrokeStartPosition, projectPos);
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
    // An empty rectangle clears the start, end and size info instead of showing stale values.
    if (definition.getTopLeftAlignedRectangle().isEmpty()) {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
    } else {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(definition.getEffectiveStartPosition(),
                                                                      definition.getEffectiveEndPosition()));
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(definition.getTopLeftAlignedRectangle()));
    }
    hideBrushPreview();
    revertAllModified();
    // The rectangle only decides whether anything is painted; once painting happens, the painted
    // area takes its place.
    FModifiedArea = definition.getTopLeftAlignedRectangle();
    if (FModifiedArea.isEmpty()) {
        processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
    } else {
        const TRectangle area = drawShape(TDrawShapeMode::dsmShapeAndCopies);
        FModifiedArea = area;
        if (!area.isEmpty())
            FModifiedArea.include(processCanvasChanges(area, outlineshape::kOutlinePreviewOptions));
        ensurePositionVisible(projectPos);
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(getShapeWidth(), getShapeHeight()));
        invalidateArea(extendAreaForProjectModes(FModifiedArea));
    }
    outlineshape::processOutlinePendingViewUpdates(*this);
}

void THollowBoundingRectangleShapeTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    // In extended mode the release ends a handle drag, not the shape.
    if (!FEditSession.isExtended()) finish();
}

void THollowBoundingRectangleShapeTool::finish() {
    // With no stroke begun there is nothing to keep, so only the state is reset.
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    if (FEditSession.isExtended()) {
        FEditSession.handler().hideCanvasElements();
        commitShape();
    } else if (!canApplyOperation()) {
        stop(false);
    } else if (usesExtendedEditMode() &&
               !FBoundingRectangleDefinition->getTopLeftAlignedRectangle().isEmpty()) {
        enterExtendedMode();
    } else {
        commitShape();
    }
    outlineshape::processOutlinePendingViewUpdates(*this);
}

void THollowBoundingRectangleShapeTool::enterExtendedMode() {
    TProject* project = getActiveProject();
    // If there is no project or the session refuses to start, the shape is stored directly so the
    // drawn outline is not lost.
    if (project == nullptr ||
        !FEditSession.enter(*project, FBoundingRectangleDefinition->getTopLeftAlignedRectangle())) {
        commitShape();
        return;
    }
    processAppEventNow(std::make_unique<TToolEvent>(
        TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
}

void THollowBoundingRectangleShapeTool::postShapeInfo(const TFloatPoint& position) {
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(position, false));
    processAppEventNow(
        std::make_unique<TObjectSizeInfoEvent>(getShapeWidth(), getShapeHeight(), getShapeAngle()));
    const TRectangle area = getShapeArea();
    if (area.isEmpty())
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
    else
        processAppEventNow(
            std::make_unique<TObjectStartEndInfoEvent>(area.getTopLeft(), area.getBottomRight()));
}

void THollowBoundingRectangleShapeTool::redrawAfterSettingChange() {
    revertAllModified();
    const TDrawingFramework* framework = getDrawingFramework();
    // The handler is set up again at origin 0,0 with the action the stroke began with, since no
    // cursor press is available here.
    preparePaintModeDrawHandler(TPoint{0, 0}, FInitialDrawAction == TCursorDrawAction::cdaBackground, false,
                                framework != nullptr ? framework->getPaintMode() : TPaintMode::PMPaint);
    if (FBrushShape != nullptr) FBrushShape->TBrushShape::reset();
    redrawPreview();
}

void THollowBoundingRectangleShapeTool::processAppEvent(TAppEvent& event) {
    // Events matter only while the tool is active and handles are shown.
    if (!FActive || !FEditSession.isExtended()) return;
    // The hooks let the session revert, clear and invalidate the modified area, repaint and flush
    // views around its own history work.
    const TShapeEditSession::TPreviewHooks hooks{
        [this] { revertAllModified(); },
        [this] {
            revertArea(FModifiedArea);
            invalidateArea(FModifiedArea);
        },
        [this] { redrawPreview(); }, [this] { outlineshape::processOutlinePendingViewUpdates(*this); }};
    // Events the session does not take, such as brush, colour or paint mode changes, repaint the
    // preview with the new settings.
    if (FEditSession.processExtendedModeEvent(event, FRedrawAfterHistoryStep, hooks)) return;
    redrawAfterSettingChange();
}

// ---------------------------------------------------------------------------
// TOvalTool / TRectangleTool

TOvalTool::TOvalTool(TDrawingFramework* drawingFramework)
    : THollowBoundingRectangleShapeTool(drawingFramework) {
    FShowBrushSymmentry = true;
    FRewindAnimBrushAfterUse = true;
    FSupportsAlpha = true;
    // The shape is a member of the tool; FBrushShape only points to it and stays valid for the
    // tool's lifetime.
    FBrushShape = &FRotatedOval;
    // Runs reset again now that FBrushShape is set, so the shape's own reset also runs.
    reset();
}

void TOvalTool::updateShapeDimensions() {
    // Maps the session's width, height, centre and rotation target onto the oval.
    FRotatedOval.setDimensions(getShapeWidth(), getShapeHeight(), getShapeCenter(), getShapeRotationTarget());
}

bool TOvalTool::usesExtendedEditMode() const {
    // The line settings decide whether a finished drag enters the handle mode.
    return lineSettings.extendedEditMode;
}

TRectangleTool::TRectangleTool(TDrawingFramework* drawingFramework)
    : THollowBoundingRectangleShapeTool(drawingFramework) {
    // Like the oval: a box drawn on a picture with an alpha plane paints it too.
    FShowBrushSymmentry = true;
    FRewindAnimBrushAfterUse = true;
    FSupportsAlpha = true;
    // Binds the rectangle member as the shape, as the oval tool binds its oval.
    FBrushShape = &FRotatedRectangle;
    reset();
}

void TRectangleTool::updateShapeDimensions() {
    // Maps the session's width, height, centre and rotation target onto the rectangle.
    FRotatedRectangle.setDimensions(getShapeWidth(), getShapeHeight(), getShapeCenter(),
                                    getShapeRotationTarget());
}

bool TRectangleTool::usesExtendedEditMode() const {
    // The same line-settings switch as for the oval decides whether handles are offered.
    return lineSettings.extendedEditMode;
}

} // namespace qv
