#pragma once

#include <cstdint>
#include <string>

#include "document/history/hiOperationHistory.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

class TGradientCollection;

// One gradient of the colour or the alpha collection moved to another place
// in the list. The gradient is named by its id, so that undo finds it
// wherever it is.
class TGradientMoveOperation : public TProcessedOperation {
public:
    TGradientMoveOperation(TOperationHistory* operationHistory, std::string caption,
                           TFrameContainerType plane);

    // Moves the gradient at position from to position to and records it.
    // False, nothing changed and no change held, when either position lies
    // outside the collection or both are the same.
    bool execute(int32_t from, int32_t to);
    void undo() override;
    void redo() override;

    int32_t getFrom() const { return FFrom; }
    int32_t getTo() const { return FTo; }

private:
    TGradientCollection* collection() const;
    // Moves the gradient with the id to the position.
    void moveTo(int32_t position);

    TProject* FProject;
    TFrameContainerType FPlane;
    std::string FGradientId;
    int32_t FFrom = -1;
    int32_t FTo = -1;
};

} // namespace qv
