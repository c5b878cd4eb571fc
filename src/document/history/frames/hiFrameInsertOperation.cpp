/*
 * Inserts a block of frames into every layer as an undoable step, empty or as copies as
 * createCopies asks of insertFrames. execute records the active frame, selection and audio start;
 * perform inserts the block, makes its last frame active and shifts the sound's start; undo
 * removes the same block and restores the recorded values.
 */
#include "document/history/frames/hiFrameInsertOperation.h"

#include "appframe/laLanguageManagement.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"

namespace qv {

TFrameInsertOperation::TFrameInsertOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

bool TFrameInsertOperation::isWithinFrameLimit(int32_t frameCount, int64_t numberOfFrames) {
    // The sum is taken in 64 bits so a huge request cannot overflow; with 9990 frames, 9 more pass
    // and 10 are refused.
    return numberOfFrames >= 1 && int64_t(frameCount) + numberOfFrames < 10000;
}

void TFrameInsertOperation::moveAudioStartOnInsert(TTimeLine& timeLine, int32_t frameToInsertBefore,
                                                   int32_t numberOfFrames) {
    TAudioSettings& audio = timeLine.getAudio();
    // A sound starting at or after the insertion point moves by the count: with a start of 5,
    // inserting 3 frames before 5 gives 8, while inserting before 6 leaves 5.
    if (audio.hasAudioFile() && audio.startFrame >= frameToInsertBefore) audio.startFrame += numberOfFrames;
}

bool TFrameInsertOperation::execute(int32_t frameToInsertBefore, int32_t numberOfFrames, bool createCopies) {
    if (!FProject || !isWithinFrameLimit(FProject->getFrameCount(), numberOfFrames)) return false;
    TTimeLine& timeLine = FProject->getTimeLine();
    FFrameToInsertBefore = frameToInsertBefore;
    FNumFramesToInsert = numberOfFrames;
    FCreateCopies = createCopies;
    FInitialFramePosition = FProject->getActiveFrameIndex();
    FInitialAudioStartFrame = timeLine.getAudio().startFrame;
    FInitialSelection = timeLine.getSelection().getSelections();
    // An insertion the project refuses (no memory, a place outside the
    // frames) is not recorded: its undo would remove the user's frames.
    if (!perform()) return false;
    setContainsChanges(true);
    return true;
}

bool TFrameInsertOperation::perform() {
    if (!FProject->insertFrames(FFrameToInsertBefore, FNumFramesToInsert, FCreateCopies)) return false;
    // Inserting 3 frames before 4 makes frames 4 to 6 new, with 6 active.
    FProject->setActiveFrameIndex(FFrameToInsertBefore + FNumFramesToInsert - 1);
    moveAudioStartOnInsert(FProject->getTimeLine(), FFrameToInsertBefore, FNumFramesToInsert);
    return true;
}

void TFrameInsertOperation::undo() {
    if (!FProject) return;
    FProject->removeFrames(FFrameToInsertBefore, FNumFramesToInsert);
    TTimeLine& timeLine = FProject->getTimeLine();
    timeLine.getSelection().setSelections(FInitialSelection);
    timeLine.getAudio().startFrame = FInitialAudioStartFrame;
    FProject->setActiveFrameIndex(FInitialFramePosition);
    timeLine.getSelection().setFocused(FProject->getActiveFrameIndex());
}

void TFrameInsertOperation::redo() {
    if (!FProject) return;
    // The limit is checked against the current frame count, which may differ from the one execute
    // saw.
    if (!isWithinFrameLimit(FProject->getFrameCount(), FNumFramesToInsert))
        raiseOperationStepFailure(getText("STRING_CONST.0011"));
    if (!perform()) raiseOperationStepFailure(getText("STRING_CONST.028D"));
}

} // namespace qv
