#include "document/history/selection/hiStencilChangeOperation.h"

#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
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
    setContainsChanges(FUndoStencil->getStencil() != FRedoStencil->getStencil());
}

namespace {

// The stencil's mask for the indexed colour frame of the selected frame.
void applyToSelection(TProject& project, const TStencil& stencil) {
    TPixelSelection& selection = project.getPixelSelection();
    if (!selection.getActive() || !selection.getMap()) return;
    if (const TFrame* frame = project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor)) {
        stencil.applyToMask(*selection.getMap(), *frame);
        // The recording of later selection changes compares against the backup.
        selection.backup();
    }
}

} // namespace

void TStencilChangeOperation::undo() {
    if (!FProject) return;
    FProject->getStencil().assign(*FUndoStencil);
    if (!FMaskInitiallyEnabled) {
        FProject->enablePixelSelection(false);
        return;
    }
    // The selection was on before the change: it comes back on (a redo of an
    // emptied stencil switched it off) and shows the former stencil again.
    if (FProject->enablePixelSelection(true) && !FUndoStencil->isEmpty())
        applyToSelection(*FProject, *FUndoStencil);
}

void TStencilChangeOperation::redo() {
    if (!FProject) return;
    const bool enable = !FRedoStencil->isEmpty();
    FProject->enablePixelSelection(enable);
    FProject->getStencil().assign(*FRedoStencil);
    if (enable) applyToSelection(*FProject, *FRedoStencil);
}

} // namespace qv
