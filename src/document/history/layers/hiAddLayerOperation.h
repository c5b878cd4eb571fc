#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"

namespace qv {

class TLayerStructureChangeOperation;
class TTileMapLayerOperation;

// Adds a layer or a group. A layer goes above the active layer in its group,
// or into the active layer as its first member when that is an open group.
// A group goes above the first selected layer; with several selected layers,
// or when grouping is forced, the selected layers and their groups' members
// move into it. Redoing gives the layer the id it had the first time.
class TAddLayerOperation : public TProcessedOperation {
public:
    TAddLayerOperation(TOperationHistory* operationHistory, std::string caption);
    ~TAddLayerOperation() override;

    // Made and carried out; the caller sends its events and appends it.
    static std::unique_ptr<TAddLayerOperation> execute(TProject* project, TProjectLayer::TLayerType layerType,
                                                       bool forceGrouping);

    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

    // Empty until the first run has added the layer.
    const std::string& getLayerId() const { return FLayerId; }

private:
    // False when the stack could not make the layer.
    bool addLayer();
    bool addGroup();
    // The new layer takes the id of the first run.
    void takeId(TProjectLayer& layer);

    TProject* FProject;
    TProjectLayer::TLayerType FLayerType = TProjectLayer::TLayerType::ltMultiFrame;
    std::string FLayerId;
    std::vector<std::string> FSelectedLayerIds;
    bool FForceGrouping = false;
    std::unique_ptr<TLayerStructureChangeOperation> FLayerStructureChangeOperation;
    std::unique_ptr<TTileMapLayerOperation> FTileMapLayerOperation;
};

} // namespace qv
