#pragma once

#include <cstdint>
#include <string>

#include "document/history/hiOperationHistory.h"

namespace qv {

// A change of the playback range of the timeline.
class TFrameRangeSelectionChange : public TProcessedOperation {
public:
    explicit TFrameRangeSelectionChange(TOperationHistory* operationHistory, std::string caption = "");

    // Keeps the current range and sets the new one.
    void execute(int32_t newFirstFrame, int32_t newLastFrame);
    void undo() override;
    void redo() override;

private:
    void setRange(int32_t firstFrame, int32_t lastFrame);
    TProject* FProject;
    int32_t FPreviousFirstFrame = 1;
    int32_t FPreviousLastFrame = 1;
    int32_t FNewFirstFrame = 1;
    int32_t FNewLastFrame = 1;
};

} // namespace qv
