#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"

namespace qv {

class TProjectLayerStack;

// The reversal of a frame range in some layers. The project reverses the
// frames itself and records this operation afterwards; undo and redo both
// reverse the range again, with the delays and timeline entries when every
// layer with frames was reversed (they are shared by all layers, so they stay
// when only some layers were reversed).
class TFrameRevertOperation : public TProcessedOperation {
public:
    // Whether the timeline goes along is taken from the stack as it is now.
    TFrameRevertOperation(TOperationHistory* operationHistory, std::string caption,
                          std::vector<std::string> layerIds, int32_t firstFrame, int32_t lastFrame);

    // Every layer of the stack that has frames is named in layerIds (groups
    // have none and do not count).
    static bool coversEveryLayerWithFrames(const TProjectLayerStack& stack,
                                           const std::vector<std::string>& layerIds);

    // Nothing to keep: the reversal is its own inverse.
    void store() {}
    void undo() override;
    void redo() override;

    int32_t getFirstFrame() const { return FFirstFrame; }
    int32_t getLastFrame() const { return FLastFrame; }
    const std::vector<std::string>& getLayerIds() const { return FLayerIds; }
    bool getRevertsTimeLine() const { return FRevertsTimeLine; }

private:
    void revert();

    TProject* FProject;
    int32_t FFirstFrame;
    int32_t FLastFrame;
    std::vector<std::string> FLayerIds;
    bool FRevertsTimeLine = false;
};

} // namespace qv
