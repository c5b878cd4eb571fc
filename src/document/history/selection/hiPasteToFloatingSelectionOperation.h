#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"

namespace qv {

class TFloatingPixelDefinition;
class TFrameClipboard;
class TPixelSelectionOperation;
class TProject;

// Makes the content of the frame clipboard the project's floating
// selection. A floating selection that exists is fixated first, inside the
// combined operation that the paste then joins.
class TPasteToFloatingSelectionOperation : public TProcessedOperation {
public:
    TPasteToFloatingSelectionOperation(TOperationHistory* operationHistory, std::string caption);
    ~TPasteToFloatingSelectionOperation() override;

    // Null when the clipboard gives nothing. Content whose place is unknown
    // or does not lie wholly inside the project is centred in the visible
    // area.
    static std::unique_ptr<TPasteToFloatingSelectionOperation> execute(TProject* project,
                                                                       TFrameClipboard& clipboard,
                                                                       const TRectangle& visibleProjectArea,
                                                                       bool anonymizeLayers);

    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

    const TFloatingPixelDefinition* getDataToPaste() const { return FDataToPaste.get(); }

private:
    TProject* FProject;
    std::unique_ptr<TFloatingPixelDefinition> FDataToPaste;
    int32_t FProjectStartFrame = 1;
    std::unique_ptr<TPixelSelectionOperation> FPixelSelectionRemoveOperation;
};

} // namespace qv
