#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"

namespace qv {

class TLayerStructureChangeOperation;
class TTileMapLayerOperation;

// Copies the selected layers, the members of selected groups included: each
// copy goes directly above its source, and the copies of a group's members
// go into the group's copy in their order. The copies end up selected and
// the first of them active. Redoing gives the copies the ids of the first
// run. Nothing happens when the stack would reach 256 layers.
class TDuplicateLayersOperation : public TProcessedOperation {
public:
    TDuplicateLayersOperation(TOperationHistory* operationHistory, std::string caption);
    ~TDuplicateLayersOperation() override;

    // Made and carried out; the caller appends it.
    static std::unique_ptr<TDuplicateLayersOperation> execute(TProject* project);

    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

    const std::vector<std::string>& getLayerIdsToDuplicate() const { return FLayerIdsToDuplicate; }
    // The ids of the copies in the order they were made; empty before the
    // first run made any.
    std::vector<std::string> getCreatedLayerIds() const {
        return FCreatedLayerIds ? *FCreatedLayerIds : std::vector<std::string>{};
    }

private:
    TProject* FProject;
    std::vector<std::string> FLayerIdsToDuplicate;
    std::optional<std::vector<std::string>> FCreatedLayerIds;
    std::unique_ptr<TLayerStructureChangeOperation> FStructureOperation;
    // The copies' maps in a tile-map project, made by the last run.
    std::vector<std::unique_ptr<TTileMapLayerOperation>> FTileMapLayerOperations;
    // The all-layers palette flag before the first run, which the
    // duplication of a lone layer may set.
    bool FLayerPalettesEqualBefore = false;
};

} // namespace qv
