/*
 * Moves a set of frames to another place as an undoable step, using one TItemMovement prepared in
 * execute and kept for the operation's life. applyMovement runs that movement, forwards or
 * reversed, over each layer's frame planes, the tile maps, the delays and the timeline, then makes
 * the destination or the source frame active. undo and redo only call it with the direction.
 */
#include "document/history/frames/hiFrameMoveOperation.h"

#include <algorithm>
#include <numeric>

#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apItemMovement.h"
#include "tilemap/tmTileMapEngineFrameMaps.h"

namespace qv {

TFrameMoveOperation::TFrameMoveOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()),
      FItemMovement(std::make_unique<TItemMovement>()) {}

TFrameMoveOperation::~TFrameMoveOperation() = default;

bool TFrameMoveOperation::execute(const std::vector<int32_t>& framesToMove, int32_t destinationFrameIndex,
                                  int32_t sourceFrameIndex) {
    if (!FProject) return false;
    const int32_t frameCount = FProject->getFrameCount();
    std::vector<int32_t> frames = framesToMove;
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    if (frames.empty() || frames.front() < 1 || frames.back() > frameCount || destinationFrameIndex < 1 ||
        destinationFrameIndex > frameCount)
        return false;
    FSourceFrameIndex = sourceFrameIndex;
    FDestinationFrameIndex = destinationFrameIndex;
    // Prepared from the sorted list; undo and redo reuse this same movement.
    FItemMovement->prepare(frames, destinationFrameIndex, true);
    // Moves that end where they began (frames dropped onto themselves) are
    // not recorded.
    std::vector<int32_t> order(size_t(frameCount) + 1);
    // Slot i holds i, slot 0 included, so the array stands for the frame numbers and any change
    // after apply means some frame moves.
    std::iota(order.begin(), order.end(), 0);
    std::vector<int32_t> moved = order;
    FItemMovement->apply(moved);
    if (moved == order) return false;
    // The selection is saved only for a move that is recorded.
    FInitialSelection = FProject->getTimeLine().getSelection().getSelections();
    applyMovement(false);
    setContainsChanges(true);
    return true;
}

void TFrameMoveOperation::applyMovement(bool reverse) {
    TProject& project = *FProject;
    const TItemMovement& movement = *FItemMovement;
    for (const auto& layer : project.getLayerStack().getLayers())
        if (layer->hasFrames()) layer->getFramePlanes()->moveFrames(movement, reverse);
    if (project.isTileMappingEnabled() && project.getTileMapEngine())
        moveMaps(*project.getTileMapEngine(), movement, reverse);
    // Delays are moved through a TWordArray copy and written back over the same positions.
    TWordArray delays(project.delays.begin(), project.delays.end());
    if (reverse)
        movement.applyReverse(delays);
    else
        movement.apply(delays);
    std::copy(delays.begin(), delays.end(), project.delays.begin());
    TTimeLine& timeLine = project.getTimeLine();
    timeLine.applyMovement(movement, reverse);
    // Only undo restores the saved selection; a forward move leaves the selection to the
    // timeline's own movement.
    if (reverse) timeLine.getSelection().setSelections(FInitialSelection);
    project.setActiveFrameIndex(reverse ? FSourceFrameIndex : FDestinationFrameIndex);
    timeLine.getSelection().setFocused(project.getActiveFrameIndex());
}

void TFrameMoveOperation::undo() {
    if (FProject) applyMovement(true);
}

void TFrameMoveOperation::redo() {
    if (FProject) applyMovement(false);
}

} // namespace qv
