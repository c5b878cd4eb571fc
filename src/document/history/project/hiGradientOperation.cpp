/*
 * Records one gradient being changed, added or deleted in the collection of a fixed plane, and
 * replays it. store keeps the gradient's position, the selected id and a settings copy (none for
 * an addition). undo first copies the current settings as redo data (not for a deletion) and the
 * current selection, then restores the earlier state. redo applies that redo data. Both do nothing
 * while FGradientIndex is -1, so store must have found the gradient, and undo must run before redo
 * has data. Both end by forwarding the gradients to the tile map engine.
 */
#include "document/history/project/hiGradientOperation.h"

#include <algorithm>
#include <utility>

#include "document/project/prProject.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tilemap/tmTileMapEngineForwarding.h"

namespace qv {

TGradientOperation::TGradientOperation(TOperationHistory* operationHistory, std::string caption,
                                       std::string gradientId, TFrameContainerType plane,
                                       TGradientOperationType operationType)
    : TProcessedOperation(operationHistory, std::move(caption)), gradientId(std::move(gradientId)),
      FProject(getProject()), FPlane(plane), FOperationType(operationType) {}

TGradientOperation::~TGradientOperation() = default;

// The collection of the operation's own plane, for storing as for undo and
// redo, so that the gradient is looked for where it was recorded.
TGradientCollection* TGradientOperation::collection() const {
    return FProject ? &FProject->getGradients(FPlane) : nullptr;
}

void TGradientOperation::store() {
    // Everything is reset, so a repeated store starts clean. If the id is not found,
    // FGradientIndex stays -1 and undo and redo do nothing.
    setContainsChanges(false);
    FGradientIndex = -1;
    FUndoData.reset();
    TGradientCollection* gradients = collection();
    TGradient* gradient = gradients ? gradients->getGradientById(gradientId) : nullptr;
    if (!gradient) return;
    FGradientIndex = gradients->getGradientPosition(gradient);
    // The id is empty when nothing is selected. select only changes the selection when a gradient
    // with the id exists.
    FUndoSelectedId = gradients->getSelectedGradient() ? gradients->getSelectedGradient()->getId() : "";
    // For an addition, the gradient as it is now is the redo state, and undo copies it just before
    // removing it. So no undo copy is needed.
    if (FOperationType != TGradientOperationType::gopAdd) FUndoData = std::make_unique<TGradient>(*gradient);
    setContainsChanges(true);
}

void TGradientOperation::select(const std::string& id) {
    if (TGradient* gradient = collection()->getGradientById(id)) collection()->setSelectedGradient(gradient);
}

void TGradientOperation::insert(const TGradient& settings) {
    TGradientCollection* gradients = collection();
    // The gradient is added at the end and then moved to min(FGradientIndex, count - 1). For
    // example, recorded index 5 with 3 gradients after the add goes to 2 and stays last.
    TGradient* gradient = gradients->addGradient();
    gradient->assign(settings);
    // The restored gradient keeps its recorded id, so later operations that name it find it.
    gradient->setId(gradientId);
    // Gradients removed in the meantime leave it nearer the end.
    gradients->moveGradient(gradients->getCount() - 1, std::min(FGradientIndex, gradients->getCount() - 1));
}

void TGradientOperation::forwardToConnectedProjects() {
    if (FProject->isTileMappingEnabled() && FProject->getTileMapEngine())
        forwardGradients(*FProject->getTileMapEngine());
}

void TGradientOperation::undo() {
    TGradientCollection* gradients = collection();
    if (!gradients || FGradientIndex < 0) return;
    TGradient* gradient = gradients->getGradientById(gradientId);
    // A deleted gradient is normally absent at this point. Only changes and additions take redo
    // settings.
    if (FOperationType != TGradientOperationType::gopDelete && gradient)
        FRedoData = std::make_unique<TGradient>(*gradient);
    // The selection is taken before the switch, because removing or inserting a gradient can move
    // it.
    FRedoSelectedId = gradients->getSelectedGradient() ? gradients->getSelectedGradient()->getId() : "";
    switch (FOperationType) {
    case TGradientOperationType::gopModification:
        if (gradient && FUndoData) gradient->assign(*FUndoData);
        break;
    case TGradientOperationType::gopAdd:
        if (gradient) gradients->removeGradient(gradient);
        select(FUndoSelectedId);
        break;
    case TGradientOperationType::gopDelete:
        // Nothing is inserted while a gradient with the id still exists, so the id is never
        // doubled.
        if (!gradient && FUndoData) insert(*FUndoData);
        select(FUndoSelectedId);
        break;
    }
    forwardToConnectedProjects();
}

void TGradientOperation::redo() {
    TGradientCollection* gradients = collection();
    if (!gradients || FGradientIndex < 0) return;
    TGradient* gradient = gradients->getGradientById(gradientId);
    switch (FOperationType) {
    case TGradientOperationType::gopModification:
        if (gradient && FRedoData) gradient->assign(*FRedoData);
        break;
    case TGradientOperationType::gopAdd:
        // An addition comes back at FGradientIndex, which store read after the gradient had been
        // added.
        if (!gradient && FRedoData) insert(*FRedoData);
        select(FRedoSelectedId);
        break;
    case TGradientOperationType::gopDelete:
        if (gradient) gradients->removeGradient(gradient);
        select(FRedoSelectedId);
        break;
    }
    // A change made here reaches the tile map engine only when tile mapping is enabled and an
    // engine exists.
    forwardToConnectedProjects();
}

} // namespace qv
