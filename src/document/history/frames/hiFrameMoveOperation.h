#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "document/history/hiOperationHistory.h"

namespace qv {

class TItemMovement;

// Moves frames, with their delays, timeline data and tile maps, to another
// place in every layer.
class TFrameMoveOperation : public TProcessedOperation {
public:
    explicit TFrameMoveOperation(TOperationHistory* operationHistory, std::string caption = "");
    ~TFrameMoveOperation() override;

    // Gathers the frames (ascending numbers; repeats are taken once) at the
    // destination in their order. False, nothing changed, when a number lies
    // outside the project or when no frame changes its place.
    bool execute(const std::vector<int32_t>& framesToMove, int32_t destinationFrameIndex,
                 int32_t sourceFrameIndex);
    void undo() override;
    void redo() override;

private:
    void applyMovement(bool reverse);
    TProject* FProject;
    std::unique_ptr<TItemMovement> FItemMovement;
    int32_t FSourceFrameIndex = 1;
    int32_t FDestinationFrameIndex = 1;
    TBoolArray FInitialSelection;
};

} // namespace qv
