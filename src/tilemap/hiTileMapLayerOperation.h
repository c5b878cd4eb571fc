#pragma once

#include <cstdint>
#include <string>

#include "document/history/hiOperationHistory.h"

namespace qv {

class TProject;

enum class TTileMapLayerOperationType {
    tmlotAddLayer,
    tmlotRemoveLayer,
    tmlotDuplicateLayer,
    tmlotCompleteBackup,
    tmlotTurnToSingleMapLayer,
    tmlotTurnToMultiMapLayer
};

// Keeps a layer's tile maps in step with changes of the layer structure:
// maps are added, removed, copied or reduced to one along with the layer.
//
// Seam: the engine's backups of the maps for layer changes come with the
// tile-mapping undo operations. Until then every execute routine records the
// kind and the layers only and returns the operation; undo and redo change
// no maps, so after them the maps of the layers involved no longer follow
// (the pixels are not touched).
class TTileMapLayerOperation : public TProcessedOperation {
public:
    TTileMapLayerOperation(TOperationHistory* operationHistory, std::string caption);

    TTileMapLayerOperation* executeAddLayer(const std::string& layerId);
    TTileMapLayerOperation* executeRemoveLayer(const std::string& layerId);
    TTileMapLayerOperation* executeDuplicaterLayer(const std::string& sourceLayerId,
                                                   const std::string& duplicateLayerId);
    TTileMapLayerOperation* executeCompleteBackup(const std::string& layerId);
    TTileMapLayerOperation* executeTurnToSingleMapLayer(const std::string& layerId, int32_t mapIndex);
    TTileMapLayerOperation* executeTurnToMultiMapLayer(const std::string& layerId);

    void undo() override {}
    void redo() override {}

    TTileMapLayerOperationType getOperationType() const { return FOperation; }
    const std::string& getLayerId() const { return FLayerId; }
    const std::string& getDuplicateLayerId() const { return FDuplicateLayerId; }
    int32_t getMapIndex() const { return FMapIndex; }

    TProject* FProject;

private:
    TTileMapLayerOperation* record(TTileMapLayerOperationType operation, const std::string& layerId);

    std::string FLayerId;
    std::string FDuplicateLayerId;
    int32_t FMapIndex = 0;
    TTileMapLayerOperationType FOperation = TTileMapLayerOperationType::tmlotAddLayer;
};

} // namespace qv
