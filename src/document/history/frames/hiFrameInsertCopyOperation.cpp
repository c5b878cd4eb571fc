/*
 * Inserts copies of listed frames into every layer as an undoable step: a block of empty frames is
 * first inserted at the destination, then each is filled from its source frame, along with its
 * delay and, when tile mapping is on, its tile maps. execute checks the list and records the
 * selection and audio start before perform runs; undo removes the block and puts those back, and
 * redo runs perform again.
 */
#include "document/history/frames/hiFrameInsertCopyOperation.h"

#include "appframe/laLanguageManagement.h"
#include "document/history/frames/hiFrameInsertOperation.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "tilemap/tmTileMapEngineFrameMaps.h"

namespace qv {

TFrameInsertCopyOperation::TFrameInsertCopyOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

bool TFrameInsertCopyOperation::execute(const std::vector<int32_t>& framesToCopy,
                                        int32_t destinationFrameIndex, int32_t sourceFrameIndex) {
    if (!FProject) return false;
    const int32_t frameCount = FProject->getFrameCount();
    // The limit counts every copy, repeats included, since the list is not deduplicated; a frame
    // listed twice is copied twice.
    if (!TFrameInsertOperation::isWithinFrameLimit(frameCount, int64_t(framesToCopy.size()))) return false;
    for (int32_t frame : framesToCopy)
        if (frame < 1 || frame > frameCount) return false;
    TTimeLine& timeLine = FProject->getTimeLine();
    FFramesToCopy = framesToCopy;
    FDestinationFrameIndex = destinationFrameIndex;
    FSourceFrameIndex = sourceFrameIndex;
    // Saved before perform changes them, for undo.
    FInitialSelection = timeLine.getSelection().getSelections();
    FInitialAudioStartFrame = timeLine.getAudio().startFrame;
    // A refused insertion is not recorded: its undo would remove the user's frames.
    if (!perform()) return false;
    setContainsChanges(true);
    return true;
}

bool TFrameInsertCopyOperation::perform() {
    TProject& project = *FProject;
    const int32_t count = int32_t(FFramesToCopy.size());
    // The insertion comes first, so sources behind the destination must be renumbered for the new
    // block in front of them.
    if (!project.insertFrames(FDestinationFrameIndex, count, false)) return false;
    TProjectLayerStack& stack = project.getLayerStack();
    TTileMapEngine* engine = project.isTileMappingEnabled() ? project.getTileMapEngine() : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // A source at or after the destination has moved up by count: copying {3, 5} before frame
        // 4 reads frames 3 and 7 into frames 4 and 5.
        const int32_t source =
            FFramesToCopy[size_t(i)] + (FFramesToCopy[size_t(i)] >= FDestinationFrameIndex ? count : 0);
        const int32_t destination = FDestinationFrameIndex + i;
        stack.copyFrame(source, destination);
        // Delays are indexed by frame number, the same numbers as source and destination here.
        project.delays[size_t(destination)] = project.delays[size_t(source)];
        if (engine) copyMaps(*engine, source, destination);
    }
    TTimeLine& timeLine = project.getTimeLine();
    timeLine.getSelection().move(FDestinationFrameIndex);
    project.setActiveFrameIndex(FDestinationFrameIndex);
    TFrameInsertOperation::moveAudioStartOnInsert(timeLine, FDestinationFrameIndex, count);
    return true;
}

void TFrameInsertCopyOperation::undo() {
    if (!FProject || FFramesToCopy.empty()) return;
    // The copies are the count frames starting at the destination, so removing that block undoes
    // perform.
    FProject->removeFrames(FDestinationFrameIndex, int32_t(FFramesToCopy.size()));
    TTimeLine& timeLine = FProject->getTimeLine();
    timeLine.getSelection().setSelections(FInitialSelection);
    timeLine.getAudio().startFrame = FInitialAudioStartFrame;
    FProject->setActiveFrameIndex(FSourceFrameIndex);
    timeLine.getSelection().setFocused(FProject->getActiveFrameIndex());
}

void TFrameInsertCopyOperation::redo() {
    if (!FProject || FFramesToCopy.empty()) return;
    if (!TFrameInsertOperation::isWithinFrameLimit(FProject->getFrameCount(), int64_t(FFramesToCopy.size())))
        raiseOperationStepFailure(getText("STRING_CONST.0011"));
    if (!perform()) raiseOperationStepFailure(getText("STRING_CONST.028D"));
}

} // namespace qv
