/*
 * Implements the processors a canvas tool chains for its cursor actions. The default processor
 * turns start, move and end into the tool's drawing hooks and keeps the initial and active draw
 * actions consistent; the start processor only records the action and the stroke's start point;
 * the position-info processor reports the colour and alpha under the cursor through the pipette
 * tool. The movement-lock processor corrects the position in place, first locking it to one axis
 * while only Shift is held, then snapping it to a grid. Because the position is passed by
 * reference, processors placed after the movement-lock one see the corrected point.
 */
#include "tools/framework/apCursorActionProcessor.h"

#include "document/history/hiFrameModificationProcessing.h"

#include <cmath>
#include <memory>
#include <optional>

#include "canvas/apDrawingFramework.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "tools/framework/apBitmapBrush.h"
#include "core/apGrid.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

// ---------------------------------------------------------------------------
// Default processor

void TDefaultToolCursorActionProcessor::process(TCursorAction cursorAction, TCursorDrawAction drawAction,
                                                TFloatPoint& projectPos) {
    TCanvasTool& tool = *FTool;
    if (!tool.canApplyOperation()) {
        // The release still ends the running action: a tool that lost its
        // layer or project mid-stroke must not stay in the drawing state,
        // where the canvas would never start another stroke with that button.
        if (cursorAction == TCursorAction::caEndDraw) tool.setActiveDrawAction(TCursorDrawAction::cdaNone);
        return;
    }
    switch (cursorAction) {
    case TCursorAction::caMove:
        tool.continueDrawing(projectPos);
        break;
    case TCursorAction::caStartDraw:
        // A start with no button behind it begins no stroke.
        if (drawAction == TCursorDrawAction::cdaNone) return;
        // While an interaction begun with one button runs, a start with another is ignored: left
        // down gives cdaForeground, a later right press brings cdaBackground and returns here
        // without a second startDrawing.
        if (tool.getInitialDrawAction() != TCursorDrawAction::cdaNone &&
            tool.getInitialDrawAction() != drawAction)
            return;
        tool.setInitialDrawAction(drawAction);
        tool.setActiveDrawAction(drawAction);
        tool.startDrawing(projectPos);
        break;
    case TCursorAction::caEndDraw:
        // drawAction is the tool's active action; when it differs from the one the interaction
        // began with and the tool stops on the other button, the stroke is cancelled instead of
        // ended, otherwise it ends only if an interaction actually began.
        if (drawAction != tool.getInitialDrawAction() && tool.getStopOnOtherMouseButton())
            tool.stop(false);
        else if (tool.getInitialDrawAction() != TCursorDrawAction::cdaNone)
            tool.endDrawing(projectPos);
        // The active action is cleared in every branch; the initial action stays until the tool is
        // reset.
        tool.setActiveDrawAction(TCursorDrawAction::cdaNone);
        break;
    case TCursorAction::caAny:
        break;
    }
}

// ---------------------------------------------------------------------------
// Start processor

void TCanvasToolStartProcessor::process(TCursorAction /*cursorAction*/, TCursorDrawAction drawAction,
                                        TFloatPoint& projectPos) {
    // The kind of action is not checked here: any call that carries a button, while the tool can
    // work, marks a stroke as running from projectPos.
    if (drawAction == TCursorDrawAction::cdaNone || !FCanvasTool->canApplyOperation()) return;
    FCanvasTool->setActiveDrawAction(drawAction);
    FCanvasTool->setStrokeStartPosition(projectPos);
}

// ---------------------------------------------------------------------------
// Colour under the cursor

void TCanvasPositionInfoProcessor::process(TCursorAction /*cursorAction*/, TCursorDrawAction /*drawAction*/,
                                           TFloatPoint& projectPos) {
    TToolManager* manager = getToolManager();
    TCanvasTool* pipette = manager != nullptr ? manager->findTool(TToolIdentifier::tlPipette) : nullptr;
    // No event is sent without a pipette tool or for an empty position.
    if (pipette == nullptr || projectPos.isEmpty()) return;
    const TPoint pixel = projectPos.intPoint(false);
    const int32_t colorIndex = pipette->getColorIndexUnderCursor(pixel);
    const int32_t alpha = pipette->getAlphaUnderCursor(pixel);
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TColorUnderCursorChangedEvent>(colorIndex, alpha));
}

// ---------------------------------------------------------------------------
// Movement lock

TMovementLockProcessor::TMovementLockProcessor(TDrawingFramework* drawingFramework)
    : FDrawingFramework(drawingFramework) {}

void TMovementLockProcessor::process(TCursorAction /*cursorAction*/, TCursorDrawAction /*drawAction*/,
                                     TFloatPoint& projectPos) {
    processMoveLock(projectPos);
    processGridLock(projectPos);
}

void TMovementLockProcessor::processMoveLock(TFloatPoint& pos) {
    // Unless the lock is wanted and Shift is the only key held, all lock state is dropped, so
    // releasing Shift frees the movement and the next Shift press picks a new anchor.
    if (!FApplyMoveLock || !TInputUtils::isOnlyKeyDown(vk::Shift)) {
        FMovementIsLockedX = false;
        FMovementIsLockedY = false;
        FMovementLockPrepared = false;
        return;
    }
    if (pos.isEmpty()) return;
    // The first position under Shift becomes the anchor; the lock falls on the axis the cursor has
    // left less. Anchor (10,10), then (16,12): dx 6, dy 2, so y is locked to 10 once 6 reaches
    // kAxisLockThreshold. With dx equal to dy nothing locks yet.
    if (!FMovementIsLockedX && !FMovementIsLockedY) {
        if (!FMovementLockPrepared) {
            FMovementLockPosition = pos;
            FMovementLockPrepared = true;
        } else {
            const double dx = std::abs(FMovementLockPosition.Fx - pos.Fx);
            const double dy = std::abs(FMovementLockPosition.Fy - pos.Fy);
            if (dx > dy && dx >= kAxisLockThreshold) {
                FMovementIsLockedY = true; // horizontal movement
                FMovementLockPrepared = false;
            } else if (dy > dx && dy >= kAxisLockThreshold) {
                FMovementIsLockedX = true; // vertical movement
                FMovementLockPrepared = false;
            }
        }
    }
    if (FMovementIsLockedX) pos.Fx = FMovementLockPosition.Fx;
    if (FMovementIsLockedY) pos.Fy = FMovementLockPosition.Fy;
}

void TMovementLockProcessor::processGridLock(TFloatPoint& pos) {
    if (pos.isEmpty()) return;
    // A provider, when set, is asked for each position; the fixed flag aligns the brush either
    // way.
    const bool alignBrush = (FAlignBrushProvider && FAlignBrushProvider(pos)) || FAlignBrush;
    const TBitmapBrush* brush = getCurrentBrush();

    TPoint brushOrigin = pos.intPoint(false);
    // The brush rectangle follows the cursor on every call with a brush, even when no grid snaps
    // it afterwards.
    if (brush != nullptr) {
        brushOrigin = brush->getOrigin(pos, true);
        FBrushPosition =
            TRectangle::fromValues(brushOrigin.x, brushOrigin.y, brush->getWidth(), brush->getHeight());
    }

    const bool withBrush = alignBrush && brush != nullptr;
    TPoint objectPosition = withBrush ? brushOrigin : pos.intPoint(true);
    int32_t objectWidth = withBrush ? brush->getWidth() : 1;
    int32_t objectHeight = withBrush ? brush->getHeight() : 1;

    std::optional<TGrid> grid;
    // A grid given to the processor wins over any grid of the project.
    if (FGrid != nullptr) {
        grid = *FGrid;
    } else {
        TDrawingFramework* framework =
            FDrawingFramework != nullptr ? FDrawingFramework : getDrawingFramework();
        TProject* project = framework != nullptr ? framework->getProject() : getCurrentProject();
        // Without a project nothing snaps.
        if (project == nullptr) return;
        TGrid tileGrid;
        // Placing tiles snaps to the cells; drawing that changes tiles is free.
        const TCanvasModificationServices& services = getCanvasModificationServices();
        const bool placesTiles = project->isTileMappingEnabled() && project->getTileMapEngine() != nullptr &&
                                 services.getTileMapUpdateMode != nullptr &&
                                 services.getTileMapUpdateMode(*project->getTileMapEngine()) ==
                                     TTileMapUpdateMode::tmumPlaceTiles;
        // While tiles are placed, the snapped object is one tile cell, whatever the brush size;
        // without a tile grid nothing snaps.
        if (placesTiles) {
            if (TToolUtils::getTileMapGrid(*project, tileGrid)) {
                grid = tileGrid;
                objectWidth = tileGrid.getWidth();
                objectHeight = tileGrid.getHeight();
            }
        } else if (project->getLockGrid().Enabled) {
            grid = static_cast<const TGrid&>(project->getLockGrid());
        }
    }
    // Without a grid pos stays as the axis lock left it.
    if (!grid) return;

    const TPoint snapped = grid->getSnapPosition(objectPosition, objectWidth, objectHeight);
    // With the brush aligned, the snapped point is the brush's origin, so pos becomes the handle
    // for that origin and the brush rectangle moves there, keeping its size.
    if (withBrush) {
        pos = brush->getHandlePosition(snapped);
        FBrushPosition.left = snapped.x;
        FBrushPosition.top = snapped.y;
    } else {
        pos = TFloatPoint::from(snapped);
    }
}

void TMovementLockProcessor::reset() {
    // The brush rectangle and the axis lock are forgotten; the next Shift press picks a new
    // anchor.
    FBrushPosition = TRectangle::emptyRectangle();
    FMovementIsLockedX = false;
    FMovementIsLockedY = false;
    FMovementLockPrepared = false;
}

} // namespace qv
