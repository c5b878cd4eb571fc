#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/hiOperationHistory.h"

namespace qv {

enum class TLayerOperationType {
    lotRemoveLayer,
    lotChangeSettings,
    lotCompleteBackup,
    lotTurnToImageLayer,
    lotTurnToAnimationLayer
};

// A change that concerns whole layers.
//
// Seam: the layer data operation (settings copies and pixels in temporary
// files) is built with the layer operations. Until then only the settings
// kind is kept, and of the settings only the transparent colour, which is
// what the resize routine changes.
class TLayerOperation : public TProcessedOperation {
public:
    TLayerOperation(TOperationHistory* operationHistory, std::string caption,
                    TLayerOperationType operationType, std::vector<std::string> layerIds);

    void store();
    void undo() override;
    void redo() override;

    TLayerOperationType getOperationType() const { return FOperationType; }
    TProject* FProject;

private:
    void swapTransparentColors();

    TLayerOperationType FOperationType;
    std::vector<std::string> FLayerIds;
    std::vector<int32_t> FTransparentColors;
};

} // namespace qv
