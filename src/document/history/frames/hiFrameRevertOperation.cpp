/*
 * Records a reversal of a frame range in the named layers, so the history can apply it again.
 * Reversing is its own inverse, so undo and redo both run revert. The constructor decides once
 * whether the shared bookmarks and delays go along. revert checks the range against the stack's
 * current frame count before it touches any layer.
 */
#include "document/history/frames/hiFrameRevertOperation.h"

#include <algorithm>
#include <utility>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

TFrameRevertOperation::TFrameRevertOperation(TOperationHistory* operationHistory, std::string caption,
                                             std::vector<std::string> layerIds, int32_t firstFrame,
                                             int32_t lastFrame)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()),
      FFirstFrame(firstFrame), FLastFrame(lastFrame), FLayerIds(std::move(layerIds)) {
    // The step counts as a change only when some layer is named and the first and last frames
    // differ.
    setContainsChanges(!FLayerIds.empty() && firstFrame != lastFrame);
    // This is fixed from the stack as it is now; layers that gain or lose frames later do not
    // change it. Without a project it stays false.
    FRevertsTimeLine = FProject && coversEveryLayerWithFrames(FProject->getLayerStack(), FLayerIds);
}

bool TFrameRevertOperation::coversEveryLayerWithFrames(const TProjectLayerStack& stack,
                                                       const std::vector<std::string>& layerIds) {
    // A stack in which no layer has frames returns false, so its timeline entries are never
    // reversed.
    bool any = false;
    for (const auto& layer : stack.getLayers()) {
        if (!layer->hasFrames()) continue;
        if (std::find(layerIds.begin(), layerIds.end(), layer->getId()) == layerIds.end()) return false;
        any = true;
    }
    return any;
}

void TFrameRevertOperation::revert() {
    if (!FProject) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    // A range the layers no longer have (frames removed outside the
    // history) is left alone rather than half reversed.
    if (FFirstFrame < 1 || FLastFrame > stack.getFrameCount() || FFirstFrame >= FLastFrame) return;
    for (const std::string& id : FLayerIds) {
        TProjectLayer* layer = stack.getLayerById(id);
        // An id whose layer is gone, or has no frames, is skipped; the other layers are still
        // reversed.
        if (layer && layer->hasFrames()) layer->getFramePlanes()->revertFrames(FFirstFrame, FLastFrame);
    }
    if (FRevertsTimeLine) FProject->revertFrameBookmarksAndDelays(FFirstFrame, FLastFrame);
}

void TFrameRevertOperation::undo() {
    revert();
}

void TFrameRevertOperation::redo() {
    revert();
}

} // namespace qv
