/*
 * Gathers bitmap records, and palette records when asked, for many layers and frames into one undo
 * step. Callers call beginStorage, then store once for each layer and frame, then endStorage. The
 * bitmap part holds the pixels and the palette part the colour tables, while this class keeps the
 * union of the stored areas and whether anything was kept. Undo first takes the after-change data,
 * then restores pixels before palettes.
 */
#include "document/hiMultiFrameOperation.h"

#include <utility>

#include "document/prProject.h"

namespace qv {

TMultiFrameOperation::TMultiFrameOperation(TOperationHistory* operationHistory, std::string caption,
                                           TMultiFrameOperationType operationType, bool includePalette)
    : TProcessedOperation(operationHistory, caption),
      multiBitmapOperation(std::make_unique<TMultiBitmapOperation>(operationHistory, caption)),
      operationType(operationType), FProject(getProject()) {
    // Without a palette request the palette part stays null, and every later step checks for that
    // before using it.
    if (includePalette)
        multiPaletteOperation = std::make_unique<TMultiPaletteOperation>(operationHistory, caption);
}

void TMultiFrameOperation::beginStorage() {
    multiBitmapOperation->beginStorage();
    if (multiPaletteOperation) multiPaletteOperation->beginStorage();
    overallArea = TRectangle{};
}

void TMultiFrameOperation::store(const std::string& layerId, int32_t frameNumber, const TRectangle& area,
                                 TPlaneTypeSet planesToStore) {
    // After a failed store, later calls add nothing, and updateContainsChanges then reports no
    // change.
    if (!FProject || hasStoreFailed()) return;
    TRectangle clipped = area;
    clipped.clip(FProject->getSizeAsRectangle());
    // The first clipped area starts the union and later non-empty areas are included into it, so
    // an empty clip never resets it.
    if (overallArea.isEmpty())
        overallArea = clipped;
    else if (!clipped.isEmpty())
        overallArea.include(clipped);
    // Only a modification asks the bitmap and palette parts to use the backup data; every other
    // kind passes false.
    const bool useBackupDelta = operationType == TMultiFrameOperationType::mfotModification;
    multiBitmapOperation->store(layerId, frameNumber, clipped, planesToStore, useBackupDelta);
    // The palette store is skipped when the bitmap store has just failed, so the two parts stay in
    // step.
    if (multiPaletteOperation && !hasStoreFailed()) {
        multiPaletteOperation->skipGlobalPaletteRecognition = skipGlobalPaletteRecognition;
        multiPaletteOperation->store(layerId, frameNumber, useBackupDelta);
    }
    updateContainsChanges();
}

void TMultiFrameOperation::endStorage() {
    multiBitmapOperation->endStorage();
    if (multiPaletteOperation) multiPaletteOperation->endStorage();
    updateContainsChanges();
}

void TMultiFrameOperation::updateContainsChanges() {
    const bool palette = multiPaletteOperation && multiPaletteOperation->getContainsChanges();
    setContainsChanges(!hasStoreFailed() && (multiBitmapOperation->getContainsChanges() || palette));
}

void TMultiFrameOperation::storeRedoData() {
    multiBitmapOperation->storeRedoData();
    if (multiPaletteOperation) multiPaletteOperation->storeRedoData();
}

// Every pixel record is read whole before any frame or table changes.
void TMultiFrameOperation::undo() {
    // The after-change data is taken before anything is restored, so that redo can return to it.
    storeRedoData();
    // If any record cannot be read, undo stops before a frame or palette is touched.
    if (!multiBitmapOperation->canReadRecords(false)) return;
    multiBitmapOperation->undoParts();
    if (multiPaletteOperation) multiPaletteOperation->undo();
}

void TMultiFrameOperation::redo() {
    if (!multiBitmapOperation->canReadRecords(true)) return;
    multiBitmapOperation->redoParts();
    if (multiPaletteOperation) multiPaletteOperation->redo();
}

// True only for a modification with no palette change and exactly one bitmap record.
bool TMultiFrameOperation::isSingleFrameBitmapModification() const {
    return operationType == TMultiFrameOperationType::mfotModification &&
           !(multiPaletteOperation && multiPaletteOperation->getContainsChanges()) &&
           multiBitmapOperation->bitmapOperations.size() == 1;
}

int32_t TMultiFrameOperation::getModifiedFrameIndex() const {
    if (multiBitmapOperation->bitmapOperations.empty()) return -1;
    return multiBitmapOperation->bitmapOperations.front()->frameNumber();
}

} // namespace qv
