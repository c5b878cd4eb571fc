/*
 * Turns drags on the canvas into whole-cell changes of the project's pixel selection. startDrawing
 * fetches the grid with getSelectionGrid (the tile grid first, then the enabled lock grid) and
 * shows an error when there is none. handleCellAt maps each handled position to its grid cell and
 * clips it to the project. It then fills the cell true on a left drag or false on a right drag,
 * adds it to FModifiedArea and repaints it. FLatestTileAreaUsed skips repeated work while the
 * cursor stays in one cell. Release and the finish shortcut store the stroke as one step through
 * finish; cancel reverts it through stop.
 */
#include "tools/apTileSelectionTool.h"

#include <memory>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "core/apBooleanMap.h"
#include "core/apGrid.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "platform/apMsgDlgTypes.h"
#include "tools/apPickingToolServices.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace {

constexpr TCursor cTileSelectionCursor = 36;

} // namespace

TTileSelectionTool::TTileSelectionTool(TDrawingFramework* drawingFramework) : TDrawTool(drawingFramework) {
    // The tool changes only the pixel selection, so layer visibility, lock and frames do not
    // matter to it.
    FRespectLayerVisibility = false;
    FRequiresLayerWithFrames = false;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = false;
    FSupportsDoubleClick = false;
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    // Clears FLatestTileAreaUsed so the first cell handled is never taken for a repeat.
    reset();
}

std::string TTileSelectionTool::getHint() const {
    return getText("STRING_CONST.tool.tileSelection.usage.hint");
}

TCursor TTileSelectionTool::getCursor() const {
    const TCursor cursor = TCanvasTool::getCursor();
    return cursor == crDefault ? cTileSelectionCursor : cursor;
}

void TTileSelectionTool::reset() {
    TCanvasTool::reset();
    // Emptied so that the first cell of the next stroke is always handled, even when it is the
    // cell that ended the previous stroke.
    FLatestTileAreaUsed = TRectangle::emptyRectangle();
}

bool TTileSelectionTool::prepare() {
    const bool prepared = TCanvasTool::prepare();
    reset();
    return prepared;
}

bool TTileSelectionTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // Shortcuts act on key release; key presses are left to other handlers.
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

bool TTileSelectionTool::getSelectionGrid(TGrid& grid) const {
    TProject* project = getActiveProject();
    if (project == nullptr) return false;
    // Tile mapping decides first: its grid is used, or its lookup's failure returned, even when a
    // lock grid is enabled.
    if (project->isTileMappingEnabled()) return TToolUtils::getTileMapGrid(*project, grid);
    if (!project->getLockGrid().Enabled) return false;
    // Only the TGrid part of the lock grid is copied into the caller's grid.
    grid = static_cast<const TGrid&>(project->getLockGrid());
    return true;
}

void TTileSelectionTool::startDrawing(const TFloatPoint& projectPos) {
    TGrid grid;
    if (!getSelectionGrid(grid)) {
        TMessagePopupEvent box(getText("STRING_CONST.tool.tileSelection.error.noGridEnabled"),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        // The popup is processed at once; the reset that follows leaves no draw action, so later
        // moves change nothing.
        if (TAppEventQueue* queue = getAppEventQueue()) queue->process(&box, false);
        // Nothing else happens: the press does not start a stroke.
        reset();
        return;
    }
    // The stroke's changed area starts empty and grows from the first cell.
    FModifiedArea = TRectangle::emptyRectangle();
    handleCellAt(projectPos, grid);
}

void TTileSelectionTool::continueDrawing(const TFloatPoint& projectPos) {
    // The position display follows every move, including moves that change nothing.
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
    // Only left (foreground) and right (background) drags edit cells.
    if (FActiveDrawAction != TCursorDrawAction::cdaForeground &&
        FActiveDrawAction != TCursorDrawAction::cdaBackground)
        return;
    TGrid grid;
    // When no grid is active any more, for example because it was switched off mid-stroke, the
    // move is ignored.
    if (getSelectionGrid(grid)) handleCellAt(projectPos, grid);
}

void TTileSelectionTool::handleCellAt(const TFloatPoint& projectPos, const TGrid& grid) {
    TProject* project = getActiveProject();
    if (project == nullptr || projectPos.isEmpty()) return;
    // This is the cell that holds the pixel under the cursor, clipped so that a cell on the
    // project edge covers only the part inside the project.
    TRectangle cell = grid.getRectangle(projectPos.intPoint(false));
    cell.clip(project->getSizeAsRectangle());
    // A cell fully outside the project, or the same cell as the last one handled, changes nothing,
    // so moving inside one cell fills it only once.
    if (cell.isEmpty() || cell == FLatestTileAreaUsed) return;
    if (FActiveDrawAction == TCursorDrawAction::cdaForeground) {
        // A pixel selection must exist before its map can be filled.
        ensurePixelSelection(false);
        if (TBooleanMap* mask = project->getPixelSelection().getMap()) mask->fill(cell, true);
    } else if (FActiveDrawAction == TCursorDrawAction::cdaBackground) {
        // A right drag without a selection has nothing to take away.
        if (!project->isPixelSelectionEnabled()) return;
        // An emptied selection goes off when the stroke is stored: switched
        // off now, the stroke's step could not be recorded.
        if (TBooleanMap* mask = project->getPixelSelection().getMap()) mask->fill(cell, false);
    } else {
        return;
    }
    // The first cell sets the stroke area; later cells widen it with include.
    if (FModifiedArea.isEmpty())
        FModifiedArea = cell;
    else
        FModifiedArea.include(cell);
    // Recorded only after a real change, so a right drag that found no selection does not block
    // the cell later.
    FLatestTileAreaUsed = cell;
    if (TDrawingFramework* framework = getDrawingFramework()) {
        // The repaint rectangle is the cell grown by one pixel on each side: cell (16, 0, 16, 16)
        // repaints (15, -1, 18, 18).
        framework->includeForViewUpdate(
            TViewUpdateMode::vumOverlaysOnly,
            TRectangle::fromValues(cell.left - 1, cell.top - 1, cell.width + 2, cell.height + 2));
        framework->processPendingViewUpdates();
    }
}

void TTileSelectionTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    // Every stroke is stored on its release, whether tile mapping is on or
    // off: a later store would only record the last stroke's area.
    finish();
}

void TTileSelectionTool::postProcessAndStoreChanges() {
    // Nothing is stored when the stroke changed no cell.
    if (!FModifiedArea.isEmpty()) storeModifications(true);
}

void TTileSelectionTool::finish() {
    // Only a started stroke is stored, but every finish resets the state.
    if (FInitialDrawAction != TCursorDrawAction::cdaNone) postProcessAndStoreChanges();
    reset();
}

void TTileSelectionTool::stop(bool /*toolSwitch*/) {
    if (FInitialDrawAction != TCursorDrawAction::cdaNone) {
        // Cancelling undoes every cell of the current stroke and repaints at once.
        revertAllModified();
        if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
    }
    reset();
}

} // namespace qv
