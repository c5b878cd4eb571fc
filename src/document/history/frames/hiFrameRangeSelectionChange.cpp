#include "document/history/frames/hiFrameRangeSelectionChange.h"

#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"

namespace qv {

TFrameRangeSelectionChange::TFrameRangeSelectionChange(TOperationHistory* operationHistory,
                                                       std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

void TFrameRangeSelectionChange::setRange(int32_t firstFrame, int32_t lastFrame) {
    TTimeLine& timeLine = FProject->getTimeLine();
    // The start first: a start up to the end leaves the end alone, and the
    // end then cannot pull it back.
    timeLine.setPlaybackStartFrame(firstFrame);
    timeLine.setPlaybackEndFrame(lastFrame);
}

void TFrameRangeSelectionChange::execute(int32_t newFirstFrame, int32_t newLastFrame) {
    if (!FProject) return;
    const TTimeLine& timeLine = FProject->getTimeLine();
    FPreviousFirstFrame = timeLine.getPlaybackStartFrame();
    FPreviousLastFrame = timeLine.getPlaybackEndFrame();
    FNewFirstFrame = newFirstFrame;
    FNewLastFrame = newLastFrame;
    setRange(newFirstFrame, newLastFrame);
    // A range that ends up as it was is no step of its own.
    setContainsChanges(timeLine.getPlaybackStartFrame() != FPreviousFirstFrame ||
                       timeLine.getPlaybackEndFrame() != FPreviousLastFrame);
}

void TFrameRangeSelectionChange::undo() {
    if (!FProject) return;
    const TTimeLine& timeLine = FProject->getTimeLine();
    FNewFirstFrame = timeLine.getPlaybackStartFrame();
    FNewLastFrame = timeLine.getPlaybackEndFrame();
    setRange(FPreviousFirstFrame, FPreviousLastFrame);
}

void TFrameRangeSelectionChange::redo() {
    if (FProject) setRange(FNewFirstFrame, FNewLastFrame);
}

} // namespace qv
