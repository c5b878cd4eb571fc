#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"

namespace qv {

enum class TRotateDirection { rdLeft, rdRight };

// Shifts the frames of a range one place along in the selected, unlocked
// animation layers (the members of selected groups included): to the right
// the last frame of the range becomes its first, to the left the first
// becomes its last. Delays and timeline data stay where they are.
class TFramePositionRotateOperation : public TProcessedOperation {
public:
    // Takes the timeline's selected range.
    explicit TFramePositionRotateOperation(TOperationHistory* operationHistory, std::string caption = "");

    // False, nothing changed, for a range of one frame or when no layer qualifies.
    bool execute(TRotateDirection direction);
    // Rotates the other way.
    void undo() override;
    void redo() override;
    int32_t getFirstFrame() const { return FFirstFrame; }
    int32_t getLastFrame() const { return FLastFrame; }

private:
    void rotate(TRotateDirection direction);
    TProject* FProject;
    TRotateDirection FDirection = TRotateDirection::rdRight;
    int32_t FFirstFrame = 1;
    int32_t FLastFrame = 1;
    std::vector<std::string> FLayersToProcess;
};

} // namespace qv
