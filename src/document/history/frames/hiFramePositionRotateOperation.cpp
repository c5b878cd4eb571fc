/*
 * Rotates the frames of a fixed range by one place in the chosen layers as an undoable step. The
 * range is the timeline's selected range read when the operation is created, and the layer list is
 * fixed when execute runs. rotate builds a single movement of one frame across the range and
 * applies it to those layers' frame planes and, with tile mapping on, to their maps. Undo rotates
 * the other way, and redo repeats the direction.
 */
#include "document/history/frames/hiFramePositionRotateOperation.h"

#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apItemMovement.h"
#include "tilemap/tmTileMapEngineFrameMaps.h"

namespace qv {

TFramePositionRotateOperation::TFramePositionRotateOperation(TOperationHistory* operationHistory,
                                                             std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {
    if (!FProject) return;
    const TTimeLine& timeLine = FProject->getTimeLine();
    FFirstFrame = timeLine.getSelectedRangeStart();
    FLastFrame = timeLine.getSelectedRangeEnd();
}

bool TFramePositionRotateOperation::execute(TRotateDirection direction) {
    if (!FProject) return false;
    using TFilterOption = TProjectLayerStack::TFilterOption;
    FLayersToProcess = FProject->getLayerStack().getLayerIds(
        TFrameLayerSelection::flsSelected, {TProjectLayer::TLayerType::ltMultiFrame},
        {TFilterOption::foNotLocked, TFilterOption::foIncludeLayersOfSelectedGroups});
    // A range of 2 to 5 passes; 3 to 3, or one ending past the last frame, does not.
    if (FFirstFrame < 1 || FLastFrame <= FFirstFrame || FLastFrame > FProject->getFrameCount() ||
        FLayersToProcess.empty())
        return false;
    FDirection = direction;
    rotate(direction);
    setContainsChanges(true);
    return true;
}

void TFramePositionRotateOperation::rotate(TRotateDirection direction) {
    TItemMovement movement;
    // For 2 to 5 to the right, frame 5 goes to 2 and frames 2 to 4 move to 3 to 5.
    if (direction == TRotateDirection::rdRight)
        movement.addMovement(FLastFrame, FFirstFrame);
    else
        movement.addMovement(FFirstFrame, FLastFrame);
    TProjectLayerStack& stack = FProject->getLayerStack();
    TTileMapEngine* engine = FProject->isTileMappingEnabled() ? FProject->getTileMapEngine() : nullptr;
    for (const std::string& id : FLayersToProcess) {
        TProjectLayer* layer = stack.getLayerById(id);
        // A layer removed or left without frames since execute is skipped.
        if (!layer || !layer->hasFrames()) continue;
        layer->getFramePlanes()->moveFrames(movement, false);
        if (engine) moveLayerMaps(*engine, id, movement, false);
    }
}

void TFramePositionRotateOperation::undo() {
    if (!FProject) return;
    rotate(FDirection == TRotateDirection::rdRight ? TRotateDirection::rdLeft : TRotateDirection::rdRight);
}

void TFramePositionRotateOperation::redo() {
    if (FProject) rotate(FDirection);
}

} // namespace qv
