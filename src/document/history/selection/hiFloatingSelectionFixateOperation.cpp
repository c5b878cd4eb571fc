#include "document/history/selection/hiFloatingSelectionFixateOperation.h"

#include "core/apRectangle.h"
#include "document/history/selection/hiFloatingSelectionRemoveOperation.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "events/apAppEventQueue.h"

namespace qv {

namespace {

void announceFloatingState(TProject* project) {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TProjectEvent>(
            TProjectEventElementsSet{TProjectEventElements::peFloatingSelectionStateChanged}, project));
}

} // namespace

TFloatingSelectionFixateOperation::TFloatingSelectionFixateOperation(TOperationHistory* operationHistory,
                                                                     std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

TFloatingSelectionFixateOperation::~TFloatingSelectionFixateOperation() = default;

std::unique_ptr<TFloatingSelectionFixateOperation>
TFloatingSelectionFixateOperation::execute(TProject* project, bool keepAsSelection) {
    if (project == nullptr) return nullptr;
    const TFloatingPixelDefinition* definition = project->getFloatingPixelDefinition();
    if (definition == nullptr || !definition->isActive()) return nullptr;
    auto operation = std::make_unique<TFloatingSelectionFixateOperation>(&project->getOperationHistory(), "");
    operation->FProject = project;
    operation->FKeepAsSelection = keepAsSelection;
    operation->placeAndRemove();
    announceFloatingState(project);
    return operation;
}

void TFloatingSelectionFixateOperation::placeAndRemove() {
    // The floating data is recorded before any pixel is written: when it
    // cannot be, the layers stay untouched and the floating selection stays,
    // so that a later fixation does not write its pixels a second time.
    FFloatingSelectionRemoveOperation =
        TFloatingSelectionRemoveOperation::prepare(FProject, FKeepAsSelection, true);
    if (!FFloatingSelectionRemoveOperation) return;
    TRectangle modifiedArea;
    bool recordFailed = false;
    FFrameOperation = TFloatingSelectionUtils::placeToCanvas(*FProject, modifiedArea, &recordFailed);
    // Pixels placed without their undo data could not be taken back: nothing
    // is placed, the floating selection stays and no step is recorded (the
    // record has told the user).
    if (recordFailed) {
        FFloatingSelectionRemoveOperation.reset();
        return;
    }
    FFloatingSelectionRemoveOperation->redo();
}

// A part that cannot be undone or redone has the other part turned back
// before the failure goes on, so the step stays whole.
void TFloatingSelectionFixateOperation::undo() {
    if (FFrameOperation) FFrameOperation->undo();
    if (FFloatingSelectionRemoveOperation) {
        try {
            FFloatingSelectionRemoveOperation->undo();
        } catch (...) {
            if (FFrameOperation) FFrameOperation->redo();
            throw;
        }
    }
    announceFloatingState(FProject);
}

void TFloatingSelectionFixateOperation::redo() {
    if (FFrameOperation) FFrameOperation->redo();
    if (FFloatingSelectionRemoveOperation) {
        try {
            FFloatingSelectionRemoveOperation->redo();
        } catch (...) {
            if (FFrameOperation) FFrameOperation->undo();
            throw;
        }
    }
    announceFloatingState(FProject);
}

void TFloatingSelectionFixateOperation::applyEvents(TAppEventQueue& queue, bool undo) {
    if (FFrameOperation) FFrameOperation->applyEvents(queue, undo);
    if (FFloatingSelectionRemoveOperation) FFloatingSelectionRemoveOperation->applyEvents(queue, undo);
}

} // namespace qv
