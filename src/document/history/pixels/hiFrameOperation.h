#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/history/hiOperationHistory.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/pixels/hiPaletteOperation.h"

namespace qv {

// A whole frame of one layer, pixels and colour tables; frame number 0 is
// the project's spare frame.
class TFrameOperation : public TProcessedOperation {
public:
    TFrameOperation(TOperationHistory* operationHistory, std::string caption, int32_t frameNumber,
                    std::string layerId);

    // The pixels of every enabled plane over the whole picture, then the
    // colour tables. A pixel record that could not be written is reported by
    // the bitmap part, the operation then holds no change and the answer is
    // false.
    [[nodiscard]] bool store();
    // False, reported, when the pixel record could not be written.
    [[nodiscard]] bool storeRedoData();
    // A spare frame that is gone is made again first. A pixel record that
    // cannot be written or read raises EOperationStepFailed (the bitmap part
    // has told the user) with the pixels and tables as they were.
    void undo() override;
    void redo() override;

    int32_t frameNumber() const { return FFrameNumber; }
    TBitmapOperation& getBitmapOperation() const { return *FBitmapOperation; }
    TPaletteOperation& getPaletteOperation() const { return *FPaletteOperation; }

    bool useBackupData = false;
    void setProject(TProject* value) { FProject = value; }

private:
    // True when it made the spare frame.
    bool ensureSpareFrame();

    TProject* FProject;
    int32_t FFrameNumber;
    std::unique_ptr<TBitmapOperation> FBitmapOperation;
    std::unique_ptr<TPaletteOperation> FPaletteOperation;
};

} // namespace qv
