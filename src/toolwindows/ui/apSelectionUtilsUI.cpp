/*
 * Wraps the selection by transparency in one undoable step. The selection state is stored, the
 * pixel selection switched on and the stencil cleared; then the new selection is made, the step
 * recorded and the canvas told to redraw.
 */
#include "toolwindows/ui/apSelectionUtilsUI.h"

#include <memory>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/project/prProject.h"
#include "document/selection/apSelectionUtils.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"

namespace qv {

namespace {

// Turns the caller's mode numbers into modification modes; 2 and any unknown number replace the
// selection.
TSelectionModificationMode transparencySelectionMode(int mode) {
    switch (mode) {
    case 0:
        return TSelectionModificationMode::smmAdd;
    case 1:
        return TSelectionModificationMode::smmRemove;
    case 3:
        return TSelectionModificationMode::smmAnd;
    default:
        return TSelectionModificationMode::smmSet;
    }
}

void transparencySelectionError(const std::string& key) {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        // Shows a one-button error box through the queue; without a queue nothing is shown.
        TMessagePopupEvent box(getText(key), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

} // namespace

bool TSelectionUtilsUI::selectByTransparency(TProject& project, const TProjectLayer* layer, int mode) {
    if (layer == nullptr) return false;
    TOperationHistory& history = project.getOperationHistory();
    // The step keeps the selection and the stencil as they are now; it is
    // recorded only once the selection has changed.
    auto operation = std::make_unique<TPixelSelectionOperation>(&history, "");
    // Stored before anything changes, so a failure here leaves nothing to undo.
    if (!operation->storeModification(false)) return false;
    if (!project.enablePixelSelection(true)) {
        transparencySelectionError("STRING_CONST.000D");
        return false;
    }
    if (project.getStencil().isEnabled(true)) project.getStencil().clear();
    TSelectionUtils::selectByTransparency(project, layer, transparencySelectionMode(mode));
    project.backupPixelSelection();
    // The step enters the history only after the selection has changed; an early return drops the
    // operation unrecorded.
    history.append(std::move(operation));
    processAppEventNow(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{
        TUiUpdateElements::ueCanvasOverlaysChanged, TUiUpdateElements::uePixelSelectionChanged,
        TUiUpdateElements::ueEnablePixelSelectionDisplay}));
    return true;
}

} // namespace qv
