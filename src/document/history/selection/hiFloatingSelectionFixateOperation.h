#pragma once

#include <memory>
#include <string>

#include "document/history/hiOperationHistory.h"

namespace qv {

class TFloatingSelectionRemoveOperation;
class TProject;

// Writes the floating pixels into their layers and drops the floating
// selection through a removal it owns.
class TFloatingSelectionFixateOperation : public TProcessedOperation {
public:
    TFloatingSelectionFixateOperation(TOperationHistory* operationHistory, std::string caption);
    ~TFloatingSelectionFixateOperation() override;

    // Null when the floating selection is inactive. When the floating data
    // cannot be recorded nothing is placed and the floating selection stays,
    // so that a later fixation does not write its pixels twice; the
    // operation then records nothing (isEmpty).
    static std::unique_ptr<TFloatingSelectionFixateOperation> execute(TProject* project,
                                                                      bool keepAsSelection);

    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

    // The record of the pixels written; null when nothing was placed.
    TCombinedOperation* getFrameOperation() const { return FFrameOperation.get(); }
    TFloatingSelectionRemoveOperation* getRemoveOperation() const {
        return FFloatingSelectionRemoveOperation.get();
    }
    // Neither pixels placed nor the floating selection dropped.
    bool isEmpty() const { return !FFrameOperation && !FFloatingSelectionRemoveOperation; }

private:
    void placeAndRemove();

    TProject* FProject;
    bool FKeepAsSelection = false;
    std::unique_ptr<TCombinedOperation> FFrameOperation;
    std::unique_ptr<TFloatingSelectionRemoveOperation> FFloatingSelectionRemoveOperation;
};

} // namespace qv
