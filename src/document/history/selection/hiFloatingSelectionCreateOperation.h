#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"

namespace qv {

class TProject;

// Lifting the selected pixels of the selected layers and frames into the
// project's floating selection, by cutting (the pixels leave the layers) or
// copying. Locked layers are copied from but never cut.
class TFloatingSelectionCreateOperation : public TProcessedOperation {
public:
    TFloatingSelectionCreateOperation(TOperationHistory* operationHistory, std::string caption);
    ~TFloatingSelectionCreateOperation() override;

    // Always the new operation, already carried out; its overall affected
    // area is empty when nothing could be lifted.
    static std::unique_ptr<TFloatingSelectionCreateOperation> execute(TProject* project, bool cut,
                                                                      bool activateOverlay);

    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

    const TRectangle& getOverallAffectedArea() const { return FOverallAffectedArea; }
    // Hands the record of the cut to the caller; the operation forgets it.
    std::unique_ptr<TCombinedOperation> extractFrameCutOperation() { return std::move(FFrameCutOperation); }
    const std::vector<std::string>& getSelectedLayerIds() const { return FSelectedLayerIds; }
    const std::vector<int32_t>& getSelectedFrameIndices() const { return FSelectedFrameIndices; }
    bool isCut() const { return FCut; }

private:
    TProject* FProject;
    std::vector<std::string> FSelectedLayerIds;
    std::vector<int32_t> FSelectedFrameIndices;
    bool FCut = false;
    bool FActivateOverlay = false;
    TRectangle FOverallAffectedArea;
    uint8_t FAlternativeCutFillColor = 0;
    // Made on the first redo, replayed afterwards.
    std::unique_ptr<TCombinedOperation> FFrameCutOperation;
    // The pixel selection lifted by the first redo (null when none was
    // active): later redos lift the same pixels whatever the selection is
    // then, so that the replayed cut clears what was lifted.
    std::unique_ptr<TBooleanMap> FSourceMask;
    bool FSourceTaken = false;
};

} // namespace qv
