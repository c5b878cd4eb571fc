#pragma once

#include <string>

#include "document/history/hiOperationHistory.h"
#include "tools/apFourPointTransformation.h"

namespace qv {

class TProject;

// One finished change of an interactive four-point transformation as an
// undo step. It keeps geometry only (the handles before and after) and does
// not count as a change of the project; undo and redo write the live
// transformation the owning tool edits, which must outlive the step (the
// tool removes its steps from the history when the transformation ends).
//
// The step is made after the change, so the after-state is taken from the
// target at the first undo and kept for every redo.
class TFourPointTransformationOperation : public TProcessedOperation {
public:
    TFourPointTransformationOperation(TOperationHistory* operationHistory, std::string caption,
                                      TFourPointTransformation& targetTransformation,
                                      const TFourPointTransformation& previousState);

    void undo() override;
    void redo() override;
    // Both directions ask the transformation tool to rebuild from the changed transformation.
    void applyEvents(TAppEventQueue& queue, bool undo) override;
    bool isProjectModification() const override { return false; }

    bool storeRedoData();

private:
    TProject* FProject;
    TFourPointTransformation FUndoTransformation;
    TFourPointTransformation FRedoTransformation;
    TFourPointTransformation* FTargetTransformation;
    bool FRedoDataStored = false;
};

} // namespace qv
