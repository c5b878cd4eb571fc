#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "document/history/hiOperationHistory.h"

namespace qv {

// Inserts copies of chosen frames, in their order, before a frame of every layer.
class TFrameInsertCopyOperation : public TProcessedOperation {
public:
    explicit TFrameInsertCopyOperation(TOperationHistory* operationHistory, std::string caption = "");

    // False, nothing changed, when a frame to copy lies outside the project,
    // when frame count + the number of copies would reach 10000, or when
    // the layers cannot take the frames. The first copy becomes active.
    bool execute(const std::vector<int32_t>& framesToCopy, int32_t destinationFrameIndex,
                 int32_t sourceFrameIndex);
    // Removes the copies; sourceFrameIndex becomes active again.
    void undo() override;
    // Raises EOperationStepFailed, after telling the user, when the layers
    // cannot take the frames again.
    void redo() override;

private:
    bool perform();
    TProject* FProject;
    int32_t FSourceFrameIndex = 1;
    std::vector<int32_t> FFramesToCopy;
    int32_t FDestinationFrameIndex = 1;
    TBoolArray FInitialSelection;
    int32_t FInitialAudioStartFrame = 1;
};

} // namespace qv
