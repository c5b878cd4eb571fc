/*
 * Applies one gradient-list edit, either a move or a toggle or speed change. When the project owns
 * the collection, the edit goes through an undo operation. For any other collection, the project
 * is ignored and the collection is changed directly. It returns false for an invalid or no-op
 * change.
 */
#include "colourui/apGradientListChanges.h"

#include <memory>

#include "document/history/hiOperationHistory.h"
#include "document/history/project/hiGradientMoveOperation.h"
#include "document/history/project/hiGradientOperation.h"
#include "document/project/prProject.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"

namespace qv {

bool applyGradientListChange(TGradientCollection& gradients, const TGradientListChange& change,
                             TProject* project) {
    // The project records only changes of its own collections.
    if (project && &project->getGradients(gradients.getPlaneType()) != &gradients) project = nullptr;
    if (change.kind == TGradientListChange::TKind::gcMove) {
        const int32_t count = gradients.getCount();
        // A move needs two different positions, both within 0..count-1.
        if (change.from == change.to || change.from < 0 || change.to < 0 || change.from >= count ||
            change.to >= count)
            return false;
        if (!project) {
            gradients.moveGradient(change.from, change.to);
            return true;
        }
        TOperationHistory& history = project->getOperationHistory();
        auto operation = std::make_unique<TGradientMoveOperation>(&history, "", gradients.getPlaneType());
        // If the operation cannot perform the move, nothing is appended and the call reports no
        // change.
        if (!operation->execute(change.from, change.to)) return false;
        history.append(std::move(operation));
        return true;
    }
    TGradient* gradient = change.gradient;
    // The gradient must belong to this collection.
    if (!gradient || gradients.getGradientPosition(gradient) < 0) return false;
    const bool speed = change.kind == TGradientListChange::TKind::gcSpeed;
    // gcSpeed and gcColorCycling both work on cycleEnabled; only gcMultiShade works on
    // multiShadeEnabled.
    bool& flag = change.kind == TGradientListChange::TKind::gcMultiShade ? gradient->multiShadeEnabled
                                                                         : gradient->cycleEnabled;
    // A speed change counts as a no-op only when the speed is equal and cycling is already on. For
    // example, speed 5 with cycling off and a new speed of 5 still goes ahead and turns cycling
    // on.
    if (speed ? gradient->speed == change.speed && flag : flag == change.value) return false;
    std::unique_ptr<TGradientOperation> operation;
    if (project) {
        operation = std::make_unique<TGradientOperation>(&project->getOperationHistory(), "",
                                                         gradient->getId(), gradients.getPlaneType(),
                                                         TGradientOperationType::gopModification);
        // The state is stored before the gradient is modified, so the operation can compare it
        // with the new state.
        operation->store();
    }
    if (speed) {
        gradient->speed = change.speed;
        flag = true;
    } else {
        flag = change.value;
    }
    // An operation with no recorded difference is dropped rather than appended.
    if (operation && operation->getContainsChanges())
        project->getOperationHistory().append(std::move(operation));
    return true;
}

} // namespace qv
