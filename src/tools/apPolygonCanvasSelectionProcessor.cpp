/*
 * Runs a state machine over press, move, release and key events. The first press turns stNone into
 * stDraw. Every release that does not close moves to stLinePreview with a rubber band, and the
 * next press fixes the band's end as a corner and returns to stDraw. Closing ends in stFinalized,
 * where presses and moves add nothing until reset. Corner edges, with their symmetric copies, go
 * into the fixed lines of the shared line overlay; the rubber band and its copies are its dynamic
 * lines. Overlays are looked up on each use, and every step skips them when they are absent.
 */
#include "tools/apPolygonCanvasSelectionProcessor.h"

#include <memory>
#include <utility>

#include "appframe/apKeyboardShortCuts.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "canvas/apPixelLineCanvasOverlay.h"
#include "canvas/apSharedCanvasElements.h"
#include "core/apSymmetry.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "tools/framework/apDrawTool.h"
#include "tools/framework/apInputUtils.h"

namespace qv {

namespace polygonentry {

// The gap within which a release next to the first corner closes.
constexpr double kCloseGap = 3.0;

// Prefers the stack of the framework's project parts and falls back to the project's own stack.
TCanvasElementStack* elementStack(TProject& project) {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework != nullptr && framework->getProjectParts() != nullptr)
        return framework->getProjectParts()->getCanvasElementStack(project);
    return project.getCanvasElementStack();
}

} // namespace polygonentry

TPolygonCanvasSelectionProcessor::TPolygonCanvasSelectionProcessor(TDrawTool* drawTool)
    : FDrawTool(drawTool), FPolygon(std::make_unique<TPolygon2d>()) {
    FPolygon->setOptimize(true);
    // Starts in stNone with an empty polygon and clears whatever the shared overlays still show.
    reset();
}

TPolygonCanvasSelectionProcessor::~TPolygonCanvasSelectionProcessor() {
    // Only the dynamic lines are cleared here; fixed edges left on the shared overlay stay until
    // something else clears them.
    if (TMultiLineShapeCanvasOverlay* overlay = lineOverlay()) overlay->clearDynamicLines();
}

TProject* TPolygonCanvasSelectionProcessor::project() const {
    return FDrawTool != nullptr ? FDrawTool->getActiveProject() : nullptr;
}

TMultiLineShapeCanvasOverlay* TPolygonCanvasSelectionProcessor::lineOverlay() const {
    TProject* active = project();
    TCanvasElementStack* stack = active != nullptr ? polygonentry::elementStack(*active) : nullptr;
    if (stack == nullptr) return nullptr;
    // The dynamic_cast yields null when the element is missing or has another type; callers then
    // skip all drawing.
    return dynamic_cast<TMultiLineShapeCanvasOverlay*>(stack->findElement(cCanvasElementLimeShape));
}

TSinglePixelCanvasOverlay* TPolygonCanvasSelectionProcessor::pixelMarker() const {
    TProject* active = project();
    TCanvasElementStack* stack = active != nullptr ? polygonentry::elementStack(*active) : nullptr;
    if (stack == nullptr) return nullptr;
    return dynamic_cast<TSinglePixelCanvasOverlay*>(stack->findElement(cCanvasElementSinglePixelPosition));
}

bool TPolygonCanvasSelectionProcessor::isSymmetryEnabled() const {
    TProject* active = project();
    return active != nullptr && active->getSymmetry().getEnabled();
}

void TPolygonCanvasSelectionProcessor::queueOverlayUpdate(const TRectangle& area) {
    TDrawingFramework* framework = FDrawTool != nullptr ? FDrawTool->getDrawingFramework() : nullptr;
    // Only overlays are redrawn, and an empty area queues nothing.
    if (framework != nullptr && !area.isEmpty())
        framework->includeForViewUpdate(TViewUpdateMode::vumOverlaysOnly, area);
}

void TPolygonCanvasSelectionProcessor::reset() {
    FFirstStrokeStartPosition = TFloatPoint::asEmpty();
    FCurrentPosition = TFloatPoint::asEmpty();
    FFirstDrawAction = TCursorDrawAction::cdaNone;
    FActiveDrawAction = TCursorDrawAction::cdaNone;
    FState = TState::stNone;
    removeRubberBand();
    removeVisualSelection(false);
    if (TSinglePixelCanvasOverlay* marker = pixelMarker()) marker->hideDot();
    FPolygon->reset();
    FIsometricLineLock = false;
    // Re-arms closing by the extra key, which a press in stNone can disarm.
    FCloseOnNextClickValid = true;
}

void TPolygonCanvasSelectionProcessor::stop() {
    removeVisualSelection(false);
    // Releases the capture that a non-closing release in stDraw takes.
    if (FDrawTool != nullptr) FDrawTool->releaseViewCursor();
    reset();
}

void TPolygonCanvasSelectionProcessor::removeRubberBand() {
    FSelectionPreviewLine.reset();
    if (TMultiLineShapeCanvasOverlay* overlay = lineOverlay()) overlay->clearDynamicLines();
}

// Always clears the fixed lines. Copies are redrawn only when getPolygonsToRender returns more
// than one polygon: index 0 is the polygon itself and is skipped, and a copy with n dots gives n-1
// lines.
void TPolygonCanvasSelectionProcessor::removeVisualSelection(bool keepSymmetryEntries) {
    TMultiLineShapeCanvasOverlay* overlay = lineOverlay();
    if (overlay == nullptr) return;
    overlay->clearFixedLines();
    if (!keepSymmetryEntries || !isSymmetryEnabled()) return;
    const TPolygon2dList polygons = getPolygonsToRender();
    for (size_t i = 1; i < polygons.size(); ++i) {
        const TPolygon2d& copy = *polygons[i];
        for (int32_t d = 1; d < copy.getDotCount(); ++d)
            overlay->addFixedLine(
                std::make_unique<TLine>(copy.getDot(d - 1).intPoint(false), copy.getDot(d).intPoint(false)));
    }
}

// With symmetry off, or unsupported by the owner, the result is a single clone, so callers always
// own separate polygons.
TPolygon2dList TPolygonCanvasSelectionProcessor::getPolygonsToRender() const {
    TProject* active = project();
    if (FSupportsSymmetry && active != nullptr && active->getSymmetry().getEnabled())
        return TSymmetryUtils::getSymmetryPolygons(*FPolygon, active->getSymmetry());
    TPolygon2dList result;
    result.push_back(FPolygon->clone());
    return result;
}

void TPolygonCanvasSelectionProcessor::addCorner(TPoint p) {
    // The first corner gives a zero-length edge from p to p, so the starting pixel shows at once.
    const TPoint from = FPolygon->isEmpty() ? p : FPolygon->getLastDot().intPoint(false);
    TLine edge(from, p);
    if (TMultiLineShapeCanvasOverlay* overlay = lineOverlay()) {
        if (isSymmetryEnabled())
            for (std::unique_ptr<TLine>& copy : edge.getSymmetricLines(project()->getSymmetry()))
                overlay->addFixedLine(std::move(copy));
        overlay->addFixedLine(edge.clone());
    }
    // Only the edge's own area is queued for redraw.
    queueOverlayUpdate(edge.getArea());
    FPolygon->addDot(p, false);
}

void TPolygonCanvasSelectionProcessor::updateRubberBand(TPoint q) {
    // The band starts at the last corner. The isometric lock applies only when an existing band is
    // moved, not when it is first created.
    const TPoint f = FPolygon->isEmpty() ? q : FPolygon->getLastDot().intPoint(false);
    if (FSelectionPreviewLine) {
        // The old area is queued before the band moves, so the band's previous position is redrawn
        // too.
        queueOverlayUpdate(FSelectionPreviewLine->getArea());
        FSelectionPreviewLine->setFirstLastDot(f, FIsometricLineLock ? TLine::applyIsomentricLock(f, q) : q);
    } else {
        FSelectionPreviewLine = std::make_unique<TLine>(f, q);
    }
    if (TMultiLineShapeCanvasOverlay* overlay = lineOverlay()) {
        // The dynamic lines are replaced as a whole, so only one band and its copies show at a
        // time.
        overlay->clearDynamicLines();
        overlay->addDynamicLine(FSelectionPreviewLine->clone());
        if (isSymmetryEnabled())
            for (std::unique_ptr<TLine>& copy :
                 FSelectionPreviewLine->getSymmetricLines(project()->getSymmetry()))
                overlay->addDynamicLine(std::move(copy));
    }
    queueOverlayUpdate(FSelectionPreviewLine->getArea());
}

void TPolygonCanvasSelectionProcessor::closePolygon() {
    // Repeating the first corner as the last draws the closing edge before the polygon is closed.
    if (!FPolygon->isEmpty()) addCorner(FPolygon->getFirstDot().intPoint(false));
    FPolygon->close();
    FState = TState::stFinalized;
    if (FDrawTool != nullptr) FDrawTool->releaseViewCursor();
}

void TPolygonCanvasSelectionProcessor::cursorStartDraw(TCursorDrawAction drawAction,
                                                       const TFloatPoint& projectPos) {
    FActiveDrawAction = drawAction;
    FCurrentPosition = projectPos;
    const TPoint p = projectPos.intPoint(false);
    // An extra key already held at the first press disarms closing by that key until
    // processKeyToggle sees both the key and all mouse buttons up.
    if (FState == TState::stNone && TInputUtils::isKeyDown(uint8_t(FExtraKeyToCloseOnNextClick)))
        FCloseOnNextClickValid = false;
    if (FState == TState::stNone) {
        FFirstDrawAction = drawAction;
        FFirstStrokeStartPosition = projectPos;
        FState = TState::stDraw;
        FPolygon->reset();
        addCorner(p);
    } else if (FState == TState::stLinePreview) {
        if (drawAction == FFirstDrawAction && FSelectionPreviewLine) {
            // The corner is where the (locked) rubber band ends; a press
            // that no move brought the band to takes it there first.
            if (FSelectionPreviewLine->getLastDot() != p) updateRubberBand(p);
            addCorner(FSelectionPreviewLine->getLastDot());
        }
        removeRubberBand();
        FState = TState::stDraw;
    }
}

void TPolygonCanvasSelectionProcessor::cursorMove(const TFloatPoint& projectPos) {
    const TPoint p = projectPos.intPoint(false);
    // Moves within the same pixel are dropped. After cursorLeave the empty position lets the first
    // move back in through.
    if (!FCurrentPosition.isEmpty() && FCurrentPosition.intPoint(false) == p) return;
    FCurrentPosition = projectPos;
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
    if (TSinglePixelCanvasOverlay* marker = pixelMarker()) marker->showDot(p);
    if (FState == TState::stDraw) {
        // Dragging with the first button adds a corner for each new pixel, which gives the
        // freehand edge; a drag with the other button adds nothing.
        if (FActiveDrawAction != FFirstDrawAction) return;
        addCorner(p);
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
    } else if (FState == TState::stLinePreview) {
        updateRubberBand(p);
        const TLine& band = *FSelectionPreviewLine;
        const TRectangle area = band.getArea();
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(band.getFirstDot(), band.getLastDot()));
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(
            area.width, area.height, TLine::getDegree(band.getFirstDot(), band.getLastDot())));
    }
}

void TPolygonCanvasSelectionProcessor::cursorEndDraw(const TFloatPoint& projectPos) {
    const bool otherButton = FActiveDrawAction != FFirstDrawAction;
    // Computed before the state is checked, so it is always evaluated. Any release by a button
    // other than the first closes the polygon whatever the other-button setting says. The
    // near-first-corner test needs more than two dots, so a polygon that has just begun does not
    // close on its own start. With autoClose, the first release already closes.
    const bool closes =
        (FCloseOnNextClickValid && TInputUtils::isKeyDown(uint8_t(FExtraKeyToCloseOnNextClick))) ||
        FAutoClose || (otherButton && FCloseOnOtherMouseButton) ||
        (FPolygon->getDotCount() > 2 && FPolygon->lastDotCloses(polygonentry::kCloseGap)) || otherButton;
    if (FState == TState::stDraw || FState == TState::stLinePreview) {
        if (closes) {
            removeRubberBand();
            closePolygon();
        } else if (FState == TState::stDraw) {
            if (FDrawTool != nullptr) FDrawTool->captureViewCursor();
            // The band starts at the release pixel, with zero length, until the next move
            // stretches it.
            updateRubberBand(projectPos.intPoint(false));
            FState = TState::stLinePreview;
        }
    }
    FActiveDrawAction = TCursorDrawAction::cdaNone;
}

void TPolygonCanvasSelectionProcessor::cursorLeave() {
    if (TSinglePixelCanvasOverlay* marker = pixelMarker()) marker->hideDot();
    FCurrentPosition = TFloatPoint::asEmpty();
}

bool TPolygonCanvasSelectionProcessor::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    bool consumed = false;
    // Both shortcuts act on key release only. Cancel works in any state, including stFinalized.
    if (!down && activeShortcutMatches("shortCutCancelOperation", key, extraKeys)) {
        removeVisualSelection(false);
        reset();
        consumed = true;
    } else if (!down && activeShortcutMatches("shortCutFinishOperation", key, extraKeys) &&
               !FPolygon->isEmpty() && FState == TState::stLinePreview) {
        removeRubberBand();
        closePolygon();
        FActiveDrawAction = TCursorDrawAction::cdaNone;
        consumed = true;
    }
    // Checked on every key event, whether or not a shortcut was consumed, so releasing the extra
    // key with no button down re-arms closing for later clicks.
    if (!TInputUtils::isKeyDown(uint8_t(FExtraKeyToCloseOnNextClick)) && !TInputUtils::isAnyMouseButtonDown())
        FCloseOnNextClickValid = true;
    return consumed;
}

} // namespace qv
