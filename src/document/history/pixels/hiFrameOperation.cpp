#include "document/history/pixels/hiFrameOperation.h"

#include <utility>

#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"

namespace qv {

TFrameOperation::TFrameOperation(TOperationHistory* operationHistory, std::string caption,
                                 int32_t frameNumber, std::string layerId)
    : TProcessedOperation(operationHistory, caption), FProject(getProject()), FFrameNumber(frameNumber),
      FBitmapOperation(std::make_unique<TBitmapOperation>(operationHistory, caption, frameNumber, layerId)),
      FPaletteOperation(
          std::make_unique<TPaletteOperation>(operationHistory, caption, frameNumber, layerId)) {}

bool TFrameOperation::store() {
    setContainsChanges(false);
    if (!FProject) return true;
    if (!FBitmapOperation->store(FProject->getSizeAsRectangle(), FProject->getLayerStack().getEnabledPlanes(),
                                 useBackupData))
        return false;
    FPaletteOperation->store(useBackupData);
    setContainsChanges(FBitmapOperation->getContainsChanges() || FPaletteOperation->getContainsChanges());
    return true;
}

bool TFrameOperation::storeRedoData() {
    if (!FBitmapOperation->storeRedoData()) return false;
    FPaletteOperation->storeRedoData();
    return true;
}

bool TFrameOperation::ensureSpareFrame() {
    if (FFrameNumber != 0 || !FProject || FProject->isSpareFrameEnabled()) return false;
    return FProject->createSpareFrame();
}

// Pixels that cannot be undone or redone leave the tables as they are too,
// and a spare frame made for the step goes again.
void TFrameOperation::undo() {
    // A spare frame deleted since then comes back (blank) before the parts
    // take the state after the change from it.
    const bool made = ensureSpareFrame();
    try {
        FBitmapOperation->undo();
    } catch (...) {
        if (made) FProject->deleteSpareFrame();
        throw;
    }
    FPaletteOperation->undo();
}

void TFrameOperation::redo() {
    const bool made = ensureSpareFrame();
    try {
        FBitmapOperation->redo();
    } catch (...) {
        if (made) FProject->deleteSpareFrame();
        throw;
    }
    FPaletteOperation->redo();
}

} // namespace qv
