#include "tilemap/hiTileMapLayerOperation.h"

#include <utility>

namespace qv {

TTileMapLayerOperation::TTileMapLayerOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

TTileMapLayerOperation* TTileMapLayerOperation::record(TTileMapLayerOperationType operation,
                                                       const std::string& layerId) {
    FOperation = operation;
    FLayerId = layerId;
    return this;
}

TTileMapLayerOperation* TTileMapLayerOperation::executeAddLayer(const std::string& layerId) {
    return record(TTileMapLayerOperationType::tmlotAddLayer, layerId);
}

TTileMapLayerOperation* TTileMapLayerOperation::executeRemoveLayer(const std::string& layerId) {
    return record(TTileMapLayerOperationType::tmlotRemoveLayer, layerId);
}

TTileMapLayerOperation* TTileMapLayerOperation::executeDuplicaterLayer(const std::string& sourceLayerId,
                                                                       const std::string& duplicateLayerId) {
    FDuplicateLayerId = duplicateLayerId;
    return record(TTileMapLayerOperationType::tmlotDuplicateLayer, sourceLayerId);
}

TTileMapLayerOperation* TTileMapLayerOperation::executeCompleteBackup(const std::string& layerId) {
    return record(TTileMapLayerOperationType::tmlotCompleteBackup, layerId);
}

TTileMapLayerOperation* TTileMapLayerOperation::executeTurnToSingleMapLayer(const std::string& layerId,
                                                                            int32_t mapIndex) {
    FMapIndex = mapIndex;
    return record(TTileMapLayerOperationType::tmlotTurnToSingleMapLayer, layerId);
}

TTileMapLayerOperation* TTileMapLayerOperation::executeTurnToMultiMapLayer(const std::string& layerId) {
    return record(TTileMapLayerOperationType::tmlotTurnToMultiMapLayer, layerId);
}

} // namespace qv
