#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/selection/apFrameClipboard.h"

namespace qv {

class TAddLayerOperation;
class TLayerStructureChangeOperation;
class TPasteToFloatingSelectionOperation;

// Pastes the frame clipboard into new animation layers, one per layer the
// clipboard holds, made above the active layer: the clipboard's pixels
// become a floating selection over them. Redoing makes the layers again
// with the ids of the first run, in the same order.
class TPasteToNewLayersOperation : public TProcessedOperation {
public:
    TPasteToNewLayersOperation(TOperationHistory* operationHistory, std::string caption);
    ~TPasteToNewLayersOperation() override;

    // Made and carried out; the caller appends it.
    static std::unique_ptr<TPasteToNewLayersOperation> execute(TProject* project, TFrameClipboard& clipboard,
                                                               const TRectangle& visibleProjectArea);

    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

    // The ids of the layers made, in the order they were made.
    std::vector<std::string> getCreatedLayerIds() const;
    // Whether the clipboard's content became a floating selection.
    bool hasFloatingSelectionOperation() const { return FPasteToFloatingSelectionOperation != nullptr; }

private:
    TProject* FProject;
    TFrameClipboard* FFrameClipboard = nullptr;
    TRectangle FVisibleProjectArea;
    std::string FInitialActiveLayerId;
    std::unique_ptr<TLayerStructureChangeOperation> FLayerStructureChangeOperation;
    std::unique_ptr<TPasteToFloatingSelectionOperation> FPasteToFloatingSelectionOperation;
    TFrameClipboard::TDetails FInitialClipboarDetails;
    std::vector<std::unique_ptr<TAddLayerOperation>> FAddLayerOperations;
    bool FExecuted = false;
};

} // namespace qv
