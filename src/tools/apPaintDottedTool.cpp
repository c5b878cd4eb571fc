/*
 * Paints separate brush dabs along a freehand stroke. startDrawing prepares the draw handler and
 * places the first dot, and each move through continueDrawing calls placeDot. placeDot decides by
 * dottedPainting.mode whether to paint: in mode 0 the top-left must be at least dotSpace from the
 * last dot, and in mode 1 the point snaps to brush-sized cells anchored at the stroke start and
 * must reach a new cell. Each dot is painted for every symmetric copy and added to FModifiedArea.
 * endDrawing stores the stroke through finish, and postProcessAndStoreChanges then also advances
 * the animated brush and the colour.
 */
#include "tools/apPaintDottedTool.h"

#include <cmath>
#include <memory>

#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "platform/apKeyState.h"
#include "tools/apSymmetryUtils.h"
#include "tools/framework/apBitmapBrush.h"
#include "core/apGrid.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace {

using O = TCanvasModificationProcessingOption;

constexpr TCursor kFreehandCursor = 1;

// The non-negative remainder, so that a grid anchored left of or above the
// origin still has its lines where the anchor says.
int32_t positiveMod(int32_t value, int32_t divisor) {
    // C++ % keeps the sign of value: for value -3 and divisor 8 it gives -3, which becomes 5.
    const int32_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

} // namespace

TPaintDottedTool::TPaintDottedTool(TDrawingFramework* drawingFramework)
    : TPaintFreehandTool(drawingFramework) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = true;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FShowBrushSymmentry = true;
    FSupportsPressure = true;
    FRespectLayerLock = true;
    FSupportsAlpha = true;
    FRewindAnimBrushAfterUse = true;
    FSupportsDoubleClick = false;
    FSupportsSmartCopy = false;
    installCursorActionProcessors();
}

TPaintDottedTool::~TPaintDottedTool() = default;

std::string TPaintDottedTool::getHint() const {
    return getText("STRING_CONST.tool.paintDotted.usage.hint") + getAnimHints();
}

TCursor TPaintDottedTool::getCursor() const {
    const TCursor cursor = TPaintFreehandTool::getCursor();
    return cursor == crDefault ? kFreehandCursor : cursor;
}

bool TPaintDottedTool::isShortCutUsed(TShortCut shortCut) const {
    const TShortCut altKey = TShortCut(vk::Menu);
    // Unlike the continuous tool, there is no per-instance switch for animation painting.
    if (shortCut == TShortCut(altKey | scAlt) && globalMiscToolSettings.animPainting) return true;
    return shortCut == TShortCut(altKey | scAlt | scCtrl) && isMultiFrameStampAvailable();
}

// FLastDotPaintPos is left alone here; startDrawing and refreshOperation clear it.
void TPaintDottedTool::reset() {
    TBrushDrawTool::reset();
    resetMovementLock();
}

void TPaintDottedTool::finish() {
    FSkipMoveLockReset = true;
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    if (isDrawing()) postProcessAndStoreChanges();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
    TPaintFreehandTool::finish();
}

void TPaintDottedTool::postProcessAndStoreChanges() {
    storeModifications(true);
    FModifiedArea = TRectangle::emptyRectangle();
    // Advancing here as well, on top of the per-dot advance in placeDot, moves the brush and the
    // colour on once more after each stored stroke.
    advanceAnimBrush();
    cycleDrawingColor(true);
    continueAnimPainting();
}

void TPaintDottedTool::refreshOperation() {
    // Clearing the last dot lets the replay at the mouse position paint even if the cell or
    // spacing has not changed; placeDot only runs if a stroke is in progress.
    FLastDotPaintPos = TRectangle::emptyRectangle();
    if (TDrawingFramework* framework = getDrawingFramework()) {
        const TFloatPoint mouse = framework->getMouseProjectPos();
        if (!mouse.isEmpty()) continueDrawing(mouse);
    }
}

void TPaintDottedTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    // Ending a stroke goes through finish, which stores it.
    finish();
}

void TPaintDottedTool::cursorLeave() {
    TPaintFreehandTool::cursorLeave();
    hideBrushPreview();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TPaintDottedTool::startDrawing(const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    TDrawingFramework* framework = getDrawingFramework();
    if (project == nullptr) return;
    if (isMultiFrameStampRequested()) {
        multiFrameStamp(projectPos);
        reset();
        if (framework != nullptr) framework->processPendingViewUpdates();
        return;
    }
    // Animation painting starts only when the stroke paints pixels, not the selection.
    if (globalMiscToolSettings.animPainting && isAnimPaintingKeyHeld() && !modifiesPixelSelection()) {
        FAnimPaintingActive = true;
        project->getOperationHistory().openCombinedOperation();
    }
    if (modifiesPixelSelection()) {
        ensurePixelSelection(FActiveDrawAction == TCursorDrawAction::cdaBackground);
        if (!project->isPixelSelectionEnabled()) {
            reset();
            return;
        }
    } else {
        hideBrushPreview();
    }
    FLastDotPaintPos = TRectangle::emptyRectangle();
    preparePaintModeDrawHandler(getBrushOrigin(projectPos),
                                FActiveDrawAction == TCursorDrawAction::cdaBackground, true,
                                framework != nullptr ? framework->getPaintMode() : TPaintMode::PMPaint);
    // isMove false, and FLastDotPaintPos is empty, so the first dot is always painted.
    placeDot(projectPos, false);
    if (framework != nullptr) framework->processPendingViewUpdates();
}

void TPaintDottedTool::continueDrawing(const TFloatPoint& point) {
    postPositionInfo(point, getBrushAreaAt(point), true);
    if (isDrawing()) placeDot(point, true);
    if (isDrawing() && !modifiesPixelSelection())
        hideBrushPreview();
    else
        showBrushPreview(point);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TPaintDottedTool::placeDot(const TFloatPoint& projectPoint, bool isMove) {
    TProject* project = getActiveProject();
    TBitmapBrush* brush = getUsedBrush();
    if (project == nullptr || brush == nullptr || projectPoint.isEmpty()) return;
    TFloatPoint point = projectPoint;

    // Snaps the point to brush-sized cells aligned to the stroke start. With an 8-pixel-wide brush
    // whose start origin has x -3, the cells begin at x = 5 mod 8.
    if (dottedPainting.mode == 1 && !FStrokeStartPosition.isEmpty()) {
        const TPoint origin = getBrushOrigin(FStrokeStartPosition);
        TGrid grid;
        grid.setWidth(brush->getWidth());
        grid.setHeight(brush->getHeight());
        grid.setAlignLeft(positiveMod(origin.x, brush->getWidth()));
        grid.setAlignTop(positiveMod(origin.y, brush->getHeight()));
        TMovementLockProcessor snap(getDrawingFramework());
        snap.setAlignBrush(true);
        snap.setGrid(&grid);
        snap.processGridLock(point);
    }

    const TRectangle area = getBrushAreaAt(point);
    postPositionInfo(point, area, true);
    ensureAreaVisible(area);

    // Spacing tests apply only to moves with a previous dot; modes other than 0 and 1 paint on
    // every move.
    if (isMove && !FLastDotPaintPos.isEmpty()) {
        if (dottedPainting.mode == 1) {
            // The point is already snapped, so an equal area means the cursor is still in the same
            // cell.
            if (area == FLastDotPaintPos) return;
        } else if (dottedPainting.mode == 0) {
            const double dx = double(area.left) - FLastDotPaintPos.left;
            const double dy = double(area.top) - FLastDotPaintPos.top;
            // Distance between the top-left corners, rounded: dx 3 and dy 4 give 5, which is
            // skipped when dotSpace is 6.
            if (std::round(std::hypot(dx, dy)) < dottedPainting.dotSpace) return;
        }
    }

    // Before every dot except the first, the previous dab is finalized and the animated brush,
    // colour and animation painting move on.
    if (!FLastDotPaintPos.isEmpty()) {
        FPaintModeDrawHandler->finalizeStroke();
        advanceAnimBrush();
        cycleDrawingColor(true);
        continueAnimPainting();
    }
    FLastDotPaintPos = area;

    TMovementLockProcessor copySnap(getDrawingFramework());
    copySnap.setAlignBrush(true);
    const TPointArray topLefts =
        TSymmetryUtils::getSymmetryPoints(*brush, project->getSymmetry(), &copySnap, point);
    TRectangle movePainted;
    for (size_t i = 0; i < topLefts.size(); ++i) {
        // The primary copy uses the snapped area's top-left; only the other copies come from the
        // symmetry points.
        const TPoint topLeft = i == 0 ? area.getTopLeft() : topLefts[i];
        const TRectangle painted = FPaintModeDrawHandler->paintBrush(topLeft);
        TRectangle dabArea = getBrushAreaFromTopLeft(topLeft);
        // Adds the painted rectangle, which may reach past the brush area.
        dabArea.include(painted);
        const TRectangle dabProcessed =
            processCanvasChanges(dabArea, {O::cmpoRestorByPixelSelection, O::cmpoSimpleStereoDrawing});
        FModifiedArea.include(dabProcessed);
        movePainted.include(dabProcessed);
    }
    // Whole-stroke pass for pattern drawing and the tile-mapping preview.
    const TRectangle processed =
        processCanvasChanges(FModifiedArea, {O::cmpoPatternDrawing, O::cmpoTileMappingPreview});
    invalidateArea(extendAreaForProjectModes(getMoveUpdateArea(movePainted, processed)));
}

} // namespace qv
