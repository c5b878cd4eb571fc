#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/hiBitmapOperation.h"
#include "document/hiOperationHistory.h"
#include "document/hiPaletteOperation.h"

namespace qv {

// A whole frame of one layer, pixels and colour tables; frame number 0 is
// the project's spare frame.
class TFrameOperation : public TProcessedOperation {
public:
    TFrameOperation(TOperationHistory* operationHistory, std::string caption, int32_t frameNumber,
                    std::string layerId);

    // The pixels of every enabled plane over the whole picture, then the
    // colour tables. A pixel record that could not be written is reported by
    // the bitmap part, and the operation then holds no change.
    void store();
    void storeRedoData();
    // A spare frame that is gone is made again first.
    void undo() override;
    void redo() override;

    int32_t frameNumber() const { return FFrameNumber; }
    TBitmapOperation& getBitmapOperation() const { return *FBitmapOperation; }
    TPaletteOperation& getPaletteOperation() const { return *FPaletteOperation; }

    bool useBackupData = false;
    TProject* FProject;

private:
    void ensureSpareFrame();

    int32_t FFrameNumber;
    std::unique_ptr<TBitmapOperation> FBitmapOperation;
    std::unique_ptr<TPaletteOperation> FPaletteOperation;
};

} // namespace qv
