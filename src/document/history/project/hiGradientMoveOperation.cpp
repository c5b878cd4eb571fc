/*
 * Records moving one gradient inside the gradient collection of a fixed plane and replays that
 * move. execute checks both positions, keeps the moved gradient's id and the two positions, and
 * makes the move. undo and redo then find the gradient by that id and move it to the kept from or
 * to position. After each replayed move, and only then, the gradients are forwarded to the tile
 * map engine when tile mapping is on. execute never forwards.
 */
#include "document/history/project/hiGradientMoveOperation.h"

#include <algorithm>
#include <utility>

#include "document/project/prProject.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tilemap/tmTileMapEngineForwarding.h"

namespace qv {

TGradientMoveOperation::TGradientMoveOperation(TOperationHistory* operationHistory, std::string caption,
                                               TFrameContainerType plane)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()), FPlane(plane) {}

TGradientCollection* TGradientMoveOperation::collection() const {
    return FProject ? &FProject->getGradients(FPlane) : nullptr;
}

bool TGradientMoveOperation::execute(int32_t from, int32_t to) {
    // This is cleared first, so a rejected call leaves no change even on an operation that was
    // executed before. For example, with 3 gradients execute(0, 3) fails because 3 >= getCount().
    setContainsChanges(false);
    TGradientCollection* gradients = collection();
    if (!gradients || from == to || from < 0 || to < 0 || from >= gradients->getCount() ||
        to >= gradients->getCount())
        return false;
    FGradientId = gradients->getGradient(from)->getId();
    FFrom = from;
    FTo = to;
    gradients->moveGradient(from, to);
    setContainsChanges(true);
    return true;
}

void TGradientMoveOperation::moveTo(int32_t position) {
    TGradientCollection* gradients = collection();
    if (!gradients) return;
    TGradient* gradient = gradients->getGradientById(FGradientId);
    if (!gradient) return;
    // The source is the gradient's current position, not FTo. The target is clamped to the last
    // index: if only 2 gradients remain, undo to FFrom 4 moves it to position 1.
    gradients->moveGradient(gradients->getGradientPosition(gradient),
                            std::min(position, gradients->getCount() - 1));
    if (FProject->isTileMappingEnabled() && FProject->getTileMapEngine())
        forwardGradients(*FProject->getTileMapEngine());
}

void TGradientMoveOperation::undo() {
    moveTo(FFrom);
}

void TGradientMoveOperation::redo() {
    moveTo(FTo);
}

} // namespace qv
