/*
 * Undo and redo for the changes to a layer's tile maps that go with changes to the layer
 * structure. Each execute routine records which change it is and the layer ids it needs, then
 * changes the engine of the project taken at construction; redo calls the same routine again.
 * Removing a layer and reducing it to one map both take a backup first, and they change the engine
 * only when that backup succeeded. Undo can therefore tell from the presence of a backup whether
 * there is anything to take back, and it reverses each kind of change in its own way.
 */
#include "tilemap/hiTileMapLayerOperation.h"

#include <utility>

#include "document/project/prProject.h"
#include "tilemap/hiTileMapOperation.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapLayer.h"

namespace qv {

// The project is looked up once, here, and every later step works on it. With no project, no step
// changes any map.
TTileMapLayerOperation::TTileMapLayerOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

TTileMapLayerOperation::~TTileMapLayerOperation() = default;

bool TTileMapLayerOperation::backup() {
    // The old backup is dropped first, so after a failure there is no backup at all rather than an
    // older one.
    FMapDataStorageOperation.reset();
    auto storage = std::make_unique<TCombinedOperation>(getOperationHistory(), "");
    TTileMapEngine* engine = FProject != nullptr ? FProject->getTileMapEngine() : nullptr;
    if (engine != nullptr) {
        if (const TTileMapLayer* maps = engine->getTileMapsOfLayer(FLayerId)) {
            const int32_t count = maps->getCount();
            // Map numbers from 1 up to count - 1 are kept, one TTileMapOperation each, each over
            // the whole project area. With a count of 4, that is maps 1, 2 and 3.
            for (int32_t mapIndex = 1; mapIndex < count; ++mapIndex) {
                auto map = std::make_unique<TTileMapOperation>(getOperationHistory(), "", FLayerId, mapIndex);
                // One map that cannot be kept abandons the whole backup, and the maps kept so far
                // are discarded along with the local storage.
                if (!map->store(FProject->getSizeAsRectangle())) return false;
                storage->addOperation(std::move(map));
            }
        }
    }
    // Only a complete backup is committed to the member.
    FMapDataStorageOperation = std::move(storage);
    return true;
}

void TTileMapLayerOperation::restoreBackup() {
    if (!FMapDataStorageOperation)
        raiseOperationStepFailure("The tile maps of this layer were not kept: the step cannot be undone.");
    FMapDataStorageOperation->undo();
}

TTileMapLayerOperation* TTileMapLayerOperation::executeAddLayer(const std::string& layerId) {
    FOperation = TTileMapLayerOperationType::tmlotAddLayer;
    FLayerId = layerId;
    if (TTileMapEngine* engine = FProject != nullptr ? FProject->getTileMapEngine() : nullptr)
        if (engine->getTileMapsOfLayer(FLayerId) == nullptr) engine->addTileMapsForLayer(FLayerId);
    return this;
}

TTileMapLayerOperation* TTileMapLayerOperation::executeRemoveLayer(const std::string& layerId) {
    FOperation = TTileMapLayerOperationType::tmlotRemoveLayer;
    FLayerId = layerId;
    TTileMapEngine* engine = FProject != nullptr ? FProject->getTileMapEngine() : nullptr;
    if (engine == nullptr) return this;
    // Maps that could not be kept are not dropped: the layer's maps stay
    // unused until the layer comes back, and nothing is lost.
    if (backup()) engine->removeMapsOfLayer(FLayerId);
    return this;
}

TTileMapLayerOperation* TTileMapLayerOperation::executeDuplicaterLayer(const std::string& sourceLayerId,
                                                                       const std::string& duplicateLayerId) {
    FOperation = TTileMapLayerOperationType::tmlotDuplicateLayer;
    FLayerId = sourceLayerId;
    FDuplicateLayerId = duplicateLayerId;
    if (TTileMapEngine* engine = FProject != nullptr ? FProject->getTileMapEngine() : nullptr)
        engine->duplicateLayer(FLayerId, FDuplicateLayerId);
    return this;
}

TTileMapLayerOperation* TTileMapLayerOperation::executeCompleteBackup(const std::string& layerId) {
    FOperation = TTileMapLayerOperationType::tmlotCompleteBackup;
    FLayerId = layerId;
    // The result is not checked. If the backup fails, undo of this step finds no backup and fails
    // the step.
    backup();
    return this;
}

TTileMapLayerOperation* TTileMapLayerOperation::executeTurnToSingleMapLayer(const std::string& layerId,
                                                                            int32_t mapIndex) {
    FOperation = TTileMapLayerOperationType::tmlotTurnToSingleMapLayer;
    FLayerId = layerId;
    FMapIndex = mapIndex;
    TTileMapEngine* engine = FProject != nullptr ? FProject->getTileMapEngine() : nullptr;
    if (engine == nullptr) return this;
    // Without a backup the maps of the other frames could never come back:
    // they are then kept, one per frame, and undo has nothing to bring back.
    if (!backup()) return this;
    // A layer without maps is left as it is, even though the backup has been taken.
    if (TTileMapLayer* maps = engine->getTileMapsOfLayer(FLayerId)) maps->turnIntoSingleMap(FMapIndex);
    return this;
}

TTileMapLayerOperation* TTileMapLayerOperation::executeTurnToMultiMapLayer(const std::string& layerId) {
    FOperation = TTileMapLayerOperationType::tmlotTurnToMultiMapLayer;
    FLayerId = layerId;
    if (TTileMapEngine* engine = FProject != nullptr ? FProject->getTileMapEngine() : nullptr)
        if (TTileMapLayer* maps = engine->getTileMapsOfLayer(FLayerId)) maps->turnIntoMultipleMaps();
    return this;
}

// Without a project or an engine, undo changes nothing.
void TTileMapLayerOperation::undo() {
    TTileMapEngine* engine = FProject != nullptr ? FProject->getTileMapEngine() : nullptr;
    if (engine == nullptr) return;
    switch (FOperation) {
    case TTileMapLayerOperationType::tmlotAddLayer:
        // Drops the maps that the add created.
        engine->removeMapsOfLayer(FLayerId);
        break;
    case TTileMapLayerOperationType::tmlotRemoveLayer:
        // Without a backup the maps were never dropped.
        if (!FMapDataStorageOperation) break;
        // The layer's maps are created again first, so the backup has maps to write into.
        engine->addTileMapsForLayer(FLayerId);
        restoreBackup();
        break;
    case TTileMapLayerOperationType::tmlotDuplicateLayer:
        // Only the copy is removed; the source layer was never changed.
        engine->removeMapsOfLayer(FDuplicateLayerId);
        break;
    case TTileMapLayerOperationType::tmlotCompleteBackup:
        restoreBackup();
        break;
    case TTileMapLayerOperationType::tmlotTurnToSingleMapLayer:
        // Without a backup the maps were never merged.
        if (!FMapDataStorageOperation) break;
        // The layer is split back into separate maps before the stored maps are written into them.
        if (TTileMapLayer* maps = engine->getTileMapsOfLayer(FLayerId)) maps->turnIntoMultipleMaps();
        restoreBackup();
        break;
    case TTileMapLayerOperationType::tmlotTurnToMultiMapLayer:
        // Every map written into the one shared map in turn, map 1 last.
        if (!backup()) throw EOperationStepFailed("the tile maps of a layer could not be kept");
        if (TTileMapLayer* maps = engine->getTileMapsOfLayer(FLayerId)) maps->turnIntoSingleMap(FMapIndex);
        restoreBackup();
        break;
    }
}

// Redo runs the routine of the recorded kind again with the stored ids. For removal and merging,
// this takes a fresh backup of the maps as they are at that moment.
void TTileMapLayerOperation::redo() {
    switch (FOperation) {
    case TTileMapLayerOperationType::tmlotAddLayer:
        executeAddLayer(FLayerId);
        break;
    case TTileMapLayerOperationType::tmlotRemoveLayer:
        executeRemoveLayer(FLayerId);
        break;
    case TTileMapLayerOperationType::tmlotDuplicateLayer:
        executeDuplicaterLayer(FLayerId, FDuplicateLayerId);
        break;
    case TTileMapLayerOperationType::tmlotCompleteBackup:
        executeCompleteBackup(FLayerId);
        break;
    case TTileMapLayerOperationType::tmlotTurnToSingleMapLayer:
        executeTurnToSingleMapLayer(FLayerId, FMapIndex);
        break;
    case TTileMapLayerOperationType::tmlotTurnToMultiMapLayer:
        executeTurnToMultiMapLayer(FLayerId);
        break;
    }
}

} // namespace qv
