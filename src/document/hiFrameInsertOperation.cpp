/*
 * Inserts frames into the project hosted by the operation history. execute validates the request,
 * inserts the frames and makes the last new frame active. Undo removes the same range and restores
 * the earlier active frame; redo repeats the insertion.
 */
#include "document/hiFrameInsertOperation.h"

#include "document/prProject.h"

namespace qv {

TFrameInsertOperation::TFrameInsertOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)),
      FProject(operationHistory ? operationHistory->getHostedProject() : nullptr) {}

bool TFrameInsertOperation::execute(int32_t frameToInsertBefore, int32_t numberOfFrames, bool createCopies) {
    if (!FProject || numberOfFrames < 1) return false;
    FFrameToInsertBefore = frameToInsertBefore;
    FNumFramesToInsert = numberOfFrames;
    FCreateCopies = createCopies;
    FInitialFramePosition = FProject->getActiveFrameIndex();
    // The sum is taken in 64 bits so it cannot overflow. For example, 9998 frames plus 2 reaches
    // 10000 and is refused.
    if (int64_t(FProject->getFrameCount()) + numberOfFrames >= 10000) return false;
    if (!FProject->insertFrames(frameToInsertBefore, numberOfFrames, createCopies)) return false;
    // For example, inserting 3 frames before frame 5 makes frame 7 active.
    FProject->setActiveFrameIndex(frameToInsertBefore + numberOfFrames - 1);
    setContainsChanges(true);
    return true;
}

void TFrameInsertOperation::undo() {
    FProject->removeFrames(FFrameToInsertBefore, FNumFramesToInsert);
    FProject->setActiveFrameIndex(FInitialFramePosition);
}

void TFrameInsertOperation::redo() {
    // If the insertion fails on redo, the active frame is left as it was.
    if (FProject->insertFrames(FFrameToInsertBefore, FNumFramesToInsert, FCreateCopies))
        FProject->setActiveFrameIndex(FFrameToInsertBefore + FNumFramesToInsert - 1);
}

void TFrameInsertOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.enqueue(std::make_unique<TUiUpdateEvent>(frameChangeUiUpdateElements));
}

} // namespace qv
