#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/history/hiOperationHistory.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

class TGradient;
class TGradientCollection;

enum class TGradientOperationType { gopModification, gopAdd, gopDelete };

// One gradient of the colour or the alpha collection, changed, added or
// deleted. The gradient is named by its id; a deleted gradient comes back
// with its id at its old position.
class TGradientOperation : public TProcessedOperation {
public:
    TGradientOperation(TOperationHistory* operationHistory, std::string caption, std::string gradientId,
                       TFrameContainerType plane, TGradientOperationType operationType);
    ~TGradientOperation() override;

    // Records the gradient's position and, for a change or a deletion (stored
    // before it), its settings; for an addition it is stored after the
    // gradient was added. Holds no change when there is no such gradient.
    void store();
    void undo() override;
    void redo() override;

    int32_t getGradientIndex() const { return FGradientIndex; }
    TGradientOperationType getOperationType() const { return FOperationType; }

    std::string gradientId;

private:
    TGradientCollection* collection() const;
    // A new gradient with the settings and the id, at FGradientIndex.
    void insert(const TGradient& settings);
    // Selects the gradient with the id when there is one.
    void select(const std::string& id);
    void forwardToConnectedProjects();

    TProject* FProject;
    TFrameContainerType FPlane;
    int32_t FGradientIndex = -1;
    std::unique_ptr<TGradient> FUndoData;
    std::unique_ptr<TGradient> FRedoData;
    TGradientOperationType FOperationType;
    // The selected gradient before and after an addition or a deletion,
    // which moves the selection when it removes the selected gradient.
    std::string FUndoSelectedId;
    std::string FRedoSelectedId;
};

} // namespace qv
