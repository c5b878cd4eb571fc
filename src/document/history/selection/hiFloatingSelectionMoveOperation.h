#pragma once

#include <memory>
#include <string>

#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"

namespace qv {

class TProject;

// A move of the floating selection: its project area before and after.
// Executed before the move; the caller then moves the selection and
// appends the operation.
class TFloatingSelectionPositionStoreOperation : public TProcessedOperation {
public:
    TFloatingSelectionPositionStoreOperation(TOperationHistory* operationHistory, std::string caption);

    // Null when the floating selection is inactive.
    static std::unique_ptr<TFloatingSelectionPositionStoreOperation> execute(TProject* project);

    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

    const TRectangle& getUndoArea() const { return FUndoArea; }
    const TRectangle& getRedoArea() const { return FRedoArea; }

private:
    void moveTo(const TRectangle& area);

    TProject* FProject;
    TRectangle FUndoArea;
    // Taken at the first undo.
    TRectangle FRedoArea;
};

} // namespace qv
