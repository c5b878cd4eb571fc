/*
 * Stores copies of the stencil from before and after a change, plus whether the selection mask was
 * on at the start. Undo puts the earlier stencil back and switches the selection off if it was off
 * at the start. Redo switches the selection on only for a non-empty stencil, restores the later
 * stencil and applies it again to the mask through the indexed-colour frame.
 */
#include "document/hiStencilChangeOperation.h"

#include "document/apPixelSelection.h"
#include "document/apStencil.h"
#include "document/prProject.h"
#include "pixeldata/apFrame.h"

namespace qv {

TStencilChangeOperation::TStencilChangeOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()),
      FUndoStencil(std::make_unique<TStencil>()), FRedoStencil(std::make_unique<TStencil>()) {}

TStencilChangeOperation::~TStencilChangeOperation() = default;

void TStencilChangeOperation::store(bool maskInitiallyEnabled, const TStencil& stencilBeforeChange,
                                    const TStencil& stencilAfterChange) {
    FMaskInitiallyEnabled = maskInitiallyEnabled;
    FUndoStencil->assign(stencilBeforeChange);
    FRedoStencil->assign(stencilAfterChange);
    // Equal stencils before and after mark the operation as holding no change.
    setContainsChanges(FUndoStencil->getStencil() != FRedoStencil->getStencil());
}

void TStencilChangeOperation::undo() {
    if (!FProject) return;
    FProject->getStencil().assign(*FUndoStencil);
    if (!FMaskInitiallyEnabled) FProject->enablePixelSelection(false);
}

void TStencilChangeOperation::redo() {
    if (!FProject) return;
    const bool enable = !FRedoStencil->isEmpty();
    FProject->enablePixelSelection(enable);
    FProject->getStencil().assign(*FRedoStencil);
    TPixelSelection& selection = FProject->getPixelSelection();
    if (!enable || !selection.getActive() || !selection.getMap()) return;
    // Without an indexed-colour frame the mask is left as it is.
    if (const TFrame* frame = FProject->getSelectedFramePlane(TFrameContainerType::fctIndexedColor)) {
        FRedoStencil->applyToMask(*selection.getMap(), *frame);
        // The recording of later selection changes compares against the backup.
        selection.backup();
    }
}

} // namespace qv
