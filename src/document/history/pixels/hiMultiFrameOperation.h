#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/pixels/hiPaletteOperation.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

// mfotModification: the pixels were changed in place and the project's
// backup frames still hold the old ones; mfotCompleteBackup: the frames are
// stored before the change from the live frames.
enum class TMultiFrameOperationType { mfotModification, mfotCompleteBackup };

// Changes over any number of frames and layers: the pixels of each stored
// area and, when asked for, the frames' colour tables.
class TMultiFrameOperation : public TProcessedOperation {
public:
    TMultiFrameOperation(TOperationHistory* operationHistory, std::string caption,
                         TMultiFrameOperationType operationType, bool includePalette);

    // Empties overallArea.
    void beginStorage();
    // Stores the area of the layer's frame (and its colour tables). After a
    // part that could not be written (reported once) nothing more is
    // stored, the operation holds no change, and this and every later call
    // answer false.
    [[nodiscard]] bool store(const std::string& layerId, int32_t frameNumber, const TRectangle& area,
                             TPlaneTypeSet planesToStore);
    void endStorage();
    // False, reported, when a pixel record could not be written.
    [[nodiscard]] bool storeRedoData();
    // A record that cannot be written or read is reported once, changes
    // nothing and raises EOperationStepFailed.
    void undo() override;
    void redo() override;
    // Puts the stored frames and colour tables back as they were before the
    // change, without recording the state after it: takes back a change
    // whose recording failed. False when a record could not be read
    // (reported).
    [[nodiscard]] bool revert();

    // One frame's pixels changed in place and no colour table changed.
    bool isSingleFrameBitmapModification() const;
    // The frame of the first stored area; -1 when none was stored.
    int32_t getModifiedFrameIndex() const;
    bool hasStoreFailed() const { return multiBitmapOperation->hasStoreFailed(); }

    std::unique_ptr<TMultiBitmapOperation> multiBitmapOperation;
    // Only with includePalette.
    std::unique_ptr<TMultiPaletteOperation> multiPaletteOperation;
    TMultiFrameOperationType operationType;
    bool skipGlobalPaletteRecognition = false;
    // The union of all stored areas.
    TRectangle overallArea;
    // After undo or redo the changed frame may become the active one.
    bool switchToFrameWanted = true;
    void setProject(TProject* value) { FProject = value; }

private:
    void updateContainsChanges();
    TProject* FProject;
};

} // namespace qv
