#pragma once

#include <cstdint>
#include <memory>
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
// The execute routines change the engine at once and answer the operation
// itself; redo runs the same execute again. Where the maps are dropped or
// merged, a backup of every map of the layer (one TTileMapOperation per map
// number) is taken first, and undo writes it back.
class TTileMapLayerOperation : public TProcessedOperation {
public:
    TTileMapLayerOperation(TOperationHistory* operationHistory, std::string caption);
    ~TTileMapLayerOperation() override;

    TTileMapLayerOperation* executeAddLayer(const std::string& layerId);
    TTileMapLayerOperation* executeRemoveLayer(const std::string& layerId);
    TTileMapLayerOperation* executeDuplicaterLayer(const std::string& sourceLayerId,
                                                   const std::string& duplicateLayerId);
    TTileMapLayerOperation* executeCompleteBackup(const std::string& layerId);
    TTileMapLayerOperation* executeTurnToSingleMapLayer(const std::string& layerId, int32_t mapIndex);
    TTileMapLayerOperation* executeTurnToMultiMapLayer(const std::string& layerId);

    void undo() override;
    void redo() override;

    TTileMapLayerOperationType getOperationType() const { return FOperation; }
    const std::string& getLayerId() const { return FLayerId; }
    const std::string& getDuplicateLayerId() const { return FDuplicateLayerId; }
    int32_t getMapIndex() const { return FMapIndex; }

private:
    TProject* FProject;

    // Replaces any earlier backup with one of every map of the layer; false
    // (reported once) when a map could not be kept.
    bool backup();
    // Writes the backup back, the last map first; a missing backup fails the step.
    void restoreBackup();

    std::string FLayerId;
    std::string FDuplicateLayerId;
    int32_t FMapIndex = 0;
    TTileMapLayerOperationType FOperation = TTileMapLayerOperationType::tmlotAddLayer;
    std::unique_ptr<TCombinedOperation> FMapDataStorageOperation;
};

} // namespace qv
