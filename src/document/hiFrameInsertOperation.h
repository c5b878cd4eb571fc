#pragma once

#include <cstdint>
#include <string>

#include "document/hiOperationHistory.h"

namespace qv {

// Inserts frames into every layer.
//
// Seam: the frame structure operations come with their own work; this keeps
// what appending frames needs: the insertion with its refusal at the frame
// limit, the active frame, and undo and redo. The timeline selection and the
// audio track are not restored yet.
class TFrameInsertOperation : public TProcessedOperation {
public:
    TFrameInsertOperation(TOperationHistory* operationHistory, std::string caption);

    // False, nothing changed, unless frame count + numberOfFrames < 10000
    // and the layers can take the frames. The last new frame becomes active.
    bool execute(int32_t frameToInsertBefore, int32_t numberOfFrames, bool createCopies);
    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

    TProject* FProject;
    int32_t FFrameToInsertBefore = 1;
    int32_t FNumFramesToInsert = 0;
    bool FCreateCopies = false;
    int32_t FInitialFramePosition = 1;
};

} // namespace qv
