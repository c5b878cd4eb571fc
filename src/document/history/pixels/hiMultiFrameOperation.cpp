/*
 * Records one change spread over several frames and layers by driving a pixel part and, when asked
 * for, a colour-table part in step. beginStorage resets both parts and the union area, store is
 * called once per frame area, and endStorage closes both parts; storeRedoData, undo, redo or
 * revert follow. Each call goes to the pixel part first and reaches the table part only when the
 * pixel part succeeded. After a failed pixel store, nothing more is stored and the operation
 * reports no change.
 */
#include "document/history/pixels/hiMultiFrameOperation.h"

#include <utility>

#include "document/project/prProject.h"

namespace qv {

TMultiFrameOperation::TMultiFrameOperation(TOperationHistory* operationHistory, std::string caption,
                                           TMultiFrameOperationType operationType, bool includePalette)
    : TProcessedOperation(operationHistory, caption),
      multiBitmapOperation(std::make_unique<TMultiBitmapOperation>(operationHistory, caption)),
      operationType(operationType), FProject(getProject()) {
    if (includePalette)
        multiPaletteOperation = std::make_unique<TMultiPaletteOperation>(operationHistory, caption);
}

void TMultiFrameOperation::beginStorage() {
    multiBitmapOperation->beginStorage();
    if (multiPaletteOperation) multiPaletteOperation->beginStorage();
    overallArea = TRectangle{};
}

bool TMultiFrameOperation::store(const std::string& layerId, int32_t frameNumber, const TRectangle& area,
                                 TPlaneTypeSet planesToStore) {
    // Once a pixel store has failed, no later area is recorded.
    if (hasStoreFailed()) return false;
    if (!FProject) return true;
    TRectangle clipped = area;
    // Clipping first keeps parts of an area outside the picture out of overallArea and the stored
    // pixels.
    clipped.clip(FProject->getSizeAsRectangle());
    // The first stored area seeds the union even when it is empty; after that, empty areas are
    // skipped so they cannot change it.
    if (overallArea.isEmpty())
        overallArea = clipped;
    else if (!clipped.isEmpty())
        overallArea.include(clipped);
    // Modification records take the old pixels and tables from the project's backup frames,
    // because the live frames already hold the change.
    const bool useBackupDelta = operationType == TMultiFrameOperationType::mfotModification;
    // Colour tables are stored only for a frame whose pixel part was written.
    if (multiBitmapOperation->store(layerId, frameNumber, clipped, planesToStore, useBackupDelta) &&
        multiPaletteOperation) {
        multiPaletteOperation->skipGlobalPaletteRecognition = skipGlobalPaletteRecognition;
        multiPaletteOperation->store(layerId, frameNumber, useBackupDelta);
    }
    updateContainsChanges();
    return !hasStoreFailed();
}

void TMultiFrameOperation::endStorage() {
    multiBitmapOperation->endStorage();
    if (multiPaletteOperation) multiPaletteOperation->endStorage();
    updateContainsChanges();
}

void TMultiFrameOperation::updateContainsChanges() {
    const bool palette = multiPaletteOperation && multiPaletteOperation->getContainsChanges();
    // A failed store always reads as no change, even if earlier parts held changes.
    setContainsChanges(!hasStoreFailed() && (multiBitmapOperation->getContainsChanges() || palette));
}

bool TMultiFrameOperation::storeRedoData() {
    // Redo tables are taken only after the pixel redo record was written.
    if (!multiBitmapOperation->storeRedoData()) return false;
    if (multiPaletteOperation) multiPaletteOperation->storeRedoData();
    return true;
}

// Every redo record is written and every pixel record read whole before any
// frame or table changes; the part that fails has told the user.
void TMultiFrameOperation::undo() {
    // Pixels go first, so if they raise EOperationStepFailed the tables are left untouched.
    multiBitmapOperation->undo();
    if (multiPaletteOperation) multiPaletteOperation->undo();
}

void TMultiFrameOperation::redo() {
    multiBitmapOperation->redo();
    if (multiPaletteOperation) multiPaletteOperation->redo();
}

bool TMultiFrameOperation::revert() {
    if (!multiBitmapOperation->revertParts()) return false;
    if (multiPaletteOperation) multiPaletteOperation->revert();
    return true;
}

bool TMultiFrameOperation::isSingleFrameBitmapModification() const {
    // Needs exactly one pixel part; a table part that stored no change does not rule it out.
    return operationType == TMultiFrameOperationType::mfotModification &&
           !(multiPaletteOperation && multiPaletteOperation->getContainsChanges()) &&
           multiBitmapOperation->bitmapOperations.size() == 1;
}

int32_t TMultiFrameOperation::getModifiedFrameIndex() const {
    if (multiBitmapOperation->bitmapOperations.empty()) return -1;
    // Only the first part counts, even when several frames were stored.
    return multiBitmapOperation->bitmapOperations.front()->frameNumber();
}

} // namespace qv
