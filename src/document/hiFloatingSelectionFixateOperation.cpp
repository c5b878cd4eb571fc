#include "document/hiFloatingSelectionFixateOperation.h"

#include "core/apRectangle.h"
#include "document/apAppEventQueue.h"
#include "document/apFloatingPixelDefinition.h"
#include "document/apFloatingSelectionUtils.h"
#include "document/hiFloatingSelectionRemoveOperation.h"
#include "document/prProject.h"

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
    TRectangle modifiedArea;
    FFrameOperation = TFloatingSelectionUtils::placeToCanvas(*FProject, modifiedArea);
    FFloatingSelectionRemoveOperation = TFloatingSelectionRemoveOperation::execute(FProject, FKeepAsSelection, true);
    if (!FFloatingSelectionRemoveOperation && FFrameOperation) {
        // The floating selection stays: its pixels must not stay written as
        // well, or the next fixation would place them a second time.
        FFrameOperation->undo();
        FFrameOperation.reset();
    }
}

void TFloatingSelectionFixateOperation::undo() {
    if (FFrameOperation) FFrameOperation->undo();
    if (FFloatingSelectionRemoveOperation) FFloatingSelectionRemoveOperation->undo();
    announceFloatingState(FProject);
}

void TFloatingSelectionFixateOperation::redo() {
    if (FFrameOperation) FFrameOperation->redo();
    if (FFloatingSelectionRemoveOperation) FFloatingSelectionRemoveOperation->redo();
    announceFloatingState(FProject);
}

void TFloatingSelectionFixateOperation::applyEvents(TAppEventQueue& queue, bool undo) {
    if (FFrameOperation) FFrameOperation->applyEvents(queue, undo);
    if (FFloatingSelectionRemoveOperation) FFloatingSelectionRemoveOperation->applyEvents(queue, undo);
}

} // namespace qv
