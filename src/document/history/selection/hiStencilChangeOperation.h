#pragma once

#include <memory>
#include <string>

#include "document/history/hiOperationHistory.h"

namespace qv {

class TStencil;

// A change of the stencil. The caller changes the stencil itself and
// records the states before and after.
class TStencilChangeOperation : public TProcessedOperation {
public:
    explicit TStencilChangeOperation(TOperationHistory* operationHistory, std::string caption = "");
    ~TStencilChangeOperation() override;

    void store(bool maskInitiallyEnabled, const TStencil& stencilBeforeChange,
               const TStencil& stencilAfterChange);
    // The stencil before; the pixel selection goes off when it was off
    // before, and otherwise is on with the former stencil applied to it.
    void undo() override;
    // The stencil after, applied to the pixel selection of the selected
    // frame; an empty stencil switches the pixel selection off.
    void redo() override;
    const std::unique_ptr<TStencil>& getRedoStencil() const { return FRedoStencil; }
    const std::unique_ptr<TStencil>& getUndoStencil() const { return FUndoStencil; }

private:
    TProject* FProject;
    std::unique_ptr<TStencil> FUndoStencil;
    std::unique_ptr<TStencil> FRedoStencil;
    bool FMaskInitiallyEnabled = false;
};

} // namespace qv
