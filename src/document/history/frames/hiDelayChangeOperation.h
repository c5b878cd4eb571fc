#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"

namespace qv {

// The frame delays of a project, entries 0 .. frame count.
class TDelayChangeOperation : public TProcessedOperation {
public:
    TDelayChangeOperation(TOperationHistory* operationHistory, std::string caption);

    // Records the delays before the change.
    void store();
    // The delays after the change are taken at the first undo.
    void undo() override;
    void redo() override;

    const std::vector<uint16_t>& getUndoDelays() const { return FUndoDelays; }
    const std::vector<uint16_t>& getRedoDelays() const { return FRedoDelays; }

private:
    std::vector<uint16_t> currentDelays() const;
    void writeBack(const std::vector<uint16_t>& delays);

    TProject* FProject;
    std::vector<uint16_t> FUndoDelays;
    std::vector<uint16_t> FRedoDelays;
    bool FRedoDataStored = false;
};

} // namespace qv
