/*
 * Keeps one edit of a four-point transformation as a history step: the before-state is copied when
 * the step is made, the after-state is read from the live target at the first undo and reused from
 * then on, and undo and redo overwrite that target in place. Both directions post the same
 * transformation-modified event.
 */
#include "tools/apFourPointTransformationOperation.h"

#include <memory>

#include "tools/apFourPointTransformationHandler.h"

namespace qv {

TFourPointTransformationOperation::TFourPointTransformationOperation(
    TOperationHistory* operationHistory, std::string caption, TFourPointTransformation& targetTransformation,
    const TFourPointTransformation& previousState)
    : TProcessedOperation(operationHistory, std::move(caption)),
      FProject(operationHistory != nullptr ? operationHistory->getHostedProject() : nullptr),
      FTargetTransformation(&targetTransformation) {
    FUndoTransformation.assign(previousState);
}

bool TFourPointTransformationOperation::storeRedoData() {
    if (!FRedoDataStored) {
        FRedoTransformation.assign(*FTargetTransformation);
        FRedoDataStored = true;
    }
    return true;
}

void TFourPointTransformationOperation::undo() {
    // Must come before the overwrite, or the after-state would be lost; the flag keeps later undos
    // from capturing the restored before-state instead.
    storeRedoData();
    FTargetTransformation->assign(FUndoTransformation);
}

void TFourPointTransformationOperation::redo() {
    // A redo always follows an undo of this step, which stored the after-state.
    if (FRedoDataStored) FTargetTransformation->assign(FRedoTransformation);
}

void TFourPointTransformationOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.process(std::make_unique<TTransformationOperationTriggered>(
        TTransformationOperationTriggered::TOperation::opTransformationModifiedSeparately));
}

} // namespace qv
