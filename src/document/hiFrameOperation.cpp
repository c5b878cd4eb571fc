#include "document/hiFrameOperation.h"

#include <utility>

#include "document/laProjectLayerStack.h"
#include "document/prProject.h"

namespace qv {

TFrameOperation::TFrameOperation(TOperationHistory* operationHistory, std::string caption,
                                 int32_t frameNumber, std::string layerId)
    : TProcessedOperation(operationHistory, caption), FProject(getProject()), FFrameNumber(frameNumber),
      FBitmapOperation(std::make_unique<TBitmapOperation>(operationHistory, caption, frameNumber, layerId)),
      FPaletteOperation(
          std::make_unique<TPaletteOperation>(operationHistory, caption, frameNumber, layerId)) {}

void TFrameOperation::store() {
    setContainsChanges(false);
    if (!FProject) return;
    FBitmapOperation->store(FProject->getSizeAsRectangle(), FProject->getLayerStack().getEnabledPlanes(),
                            useBackupData);
    if (!FBitmapOperation->getLatestError().empty()) return;
    FPaletteOperation->store(useBackupData);
    setContainsChanges(FBitmapOperation->getContainsChanges() || FPaletteOperation->getContainsChanges());
}

void TFrameOperation::storeRedoData() {
    FBitmapOperation->storeRedoData();
    FPaletteOperation->storeRedoData();
}

void TFrameOperation::ensureSpareFrame() {
    if (FFrameNumber == 0 && FProject && !FProject->isSpareFrameEnabled()) FProject->createSpareFrame();
}

void TFrameOperation::undo() {
    // A spare frame deleted since then comes back (blank) before the parts
    // take the state after the change from it.
    ensureSpareFrame();
    FBitmapOperation->undo();
    // Pixels that could not be read leave the tables as they are too.
    if (!FBitmapOperation->hasLastStepFailed()) FPaletteOperation->undo();
}

void TFrameOperation::redo() {
    ensureSpareFrame();
    FBitmapOperation->redo();
    if (!FBitmapOperation->hasLastStepFailed()) FPaletteOperation->redo();
}

} // namespace qv
