#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/hiOperationHistory.h"

namespace qv {

// The reversal of a frame range in some layers. The project reverses the
// frames itself and records this operation afterwards; undo and redo both
// reverse the range again, with the delays and timeline entries when every
// layer of the stack was reversed.
class TFrameRevertOperation : public TProcessedOperation {
public:
    TFrameRevertOperation(TOperationHistory* operationHistory, std::string caption,
                          std::vector<std::string> layerIds, int32_t firstFrame, int32_t lastFrame);

    // Nothing to keep: the reversal is its own inverse.
    void store() {}
    void undo() override;
    void redo() override;

    int32_t getFirstFrame() const { return FFirstFrame; }
    int32_t getLastFrame() const { return FLastFrame; }
    const std::vector<std::string>& getLayerIds() const { return FLayerIds; }

    TProject* FProject;

private:
    void revert();

    int32_t FFirstFrame;
    int32_t FLastFrame;
    std::vector<std::string> FLayerIds;
};

} // namespace qv
