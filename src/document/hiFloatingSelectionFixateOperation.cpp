/*
 * Places an active floating selection onto the canvas as one undoable step made of two
 * sub-operations. One is the frame operation produced by writing the floating pixels onto the
 * layers; the other drops the floating selection. execute refuses without a project or an active
 * floating definition. Undo and redo forward to the sub-operations in the same order, pixels first
 * and removal second, then announce the floating-state change; applyEvents forwards to both.
 */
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
    // The announcement is sent only when an app event queue exists, and it is processed at once
    // rather than queued.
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
    // The operation is created with an empty caption, and the target project is set directly
    // afterwards.
    auto operation = std::make_unique<TFloatingSelectionFixateOperation>(&project->getOperationHistory(), "");
    operation->FProject = project;
    operation->FKeepAsSelection = keepAsSelection;
    // The placement happens before the announcement, so listeners see the state after the
    // fixation.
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
    // When prepare gives nothing, no pixel is written, and undo and redo only send the
    // announcement.
    if (!FFloatingSelectionRemoveOperation) return;
    TRectangle modifiedArea;
    FFrameOperation = TFloatingSelectionUtils::placeToCanvas(*FProject, modifiedArea);
    // The selection is dropped only after its pixels are on the canvas, because placeToCanvas
    // reads the project's floating data.
    FFloatingSelectionRemoveOperation->redo();
}

void TFloatingSelectionFixateOperation::undo() {
    if (FFrameOperation) FFrameOperation->undo();
    // Either sub-operation may be absent, so each one is checked separately.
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
