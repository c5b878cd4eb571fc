#pragma once

#include <cstdint>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "document/history/hiOperationHistory.h"

namespace qv {

class TTimeLine;

// Inserts empty frames, or copies of the frame before each, into every layer.
class TFrameInsertOperation : public TProcessedOperation {
public:
    explicit TFrameInsertOperation(TOperationHistory* operationHistory, std::string caption = "");

    // False, nothing changed, unless frame count + numberOfFrames < 10000
    // and the layers can take the frames. The last new frame becomes active.
    bool execute(int32_t frameToInsertBefore, int32_t numberOfFrames, bool createCopies);
    void undo() override;
    // Raises EOperationStepFailed, after telling the user, when the layers
    // cannot take the frames again.
    void redo() override;

    // The sound's start frame after numberOfFrames frames were inserted
    // before frameToInsertBefore: it stays on the picture frame it started on.
    static void moveAudioStartOnInsert(TTimeLine& timeLine, int32_t frameToInsertBefore,
                                       int32_t numberOfFrames);
    // Whether a project of frameCount frames can take numberOfFrames more.
    static bool isWithinFrameLimit(int32_t frameCount, int64_t numberOfFrames);

private:
    bool perform();
    TProject* FProject;
    int32_t FFrameToInsertBefore = 1;
    int32_t FNumFramesToInsert = 0;
    bool FCreateCopies = false;
    TBoolArray FInitialSelection;
    int32_t FInitialFramePosition = 1;
    int32_t FInitialAudioStartFrame = 1;
};

} // namespace qv
