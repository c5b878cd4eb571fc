/*
 * Removes the floating selection as an undoable step and keeps its pixel data in the operation's
 * data file. prepare refuses when there is no active floating selection. Otherwise it notes
 * whether a pixel selection is on and writes the data file through store; when that write fails it
 * shows an error notification and returns null, with nothing removed. execute is prepare followed
 * by redo. Depending on the flag, redo either turns the floating mask into the pixel selection or
 * saves a copy of the live selection and clears it; it then tears down the overlay, releases the
 * definition and announces the change. undo reads the file back through restore and brings back
 * the saved selection.
 */
#include "document/history/selection/hiFloatingSelectionRemoveOperation.h"

#include "appframe/apDlgNotification.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "tilemap/tmTileMapEngineServices.h"

namespace qv {

namespace {

// Duration of error notifications in milliseconds, 20 seconds.
constexpr int32_t kErrorNotificationMs = 20000;

IFloatingPixelsOverlay* floatingOverlay(TProject& project) {
    return findFloatingPixelsOverlay(project.getLayerStack().getOverlays(),
                                     kProjectFloatingSelectionOverlayId);
}

void announceFloatingState(TProject* project) {
    // When there is no app event queue, nothing is sent.
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TProjectEvent>(
            TProjectEventElementsSet{TProjectEventElements::peFloatingSelectionStateChanged}, project));
}

void showError(const std::string& text) {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError, text,
                                                                   kErrorNotificationMs));
}

} // namespace

TFloatingSelectionRemoveOperation::TFloatingSelectionRemoveOperation(TOperationHistory* operationHistory,
                                                                     std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

std::unique_ptr<TFloatingSelectionRemoveOperation>
TFloatingSelectionRemoveOperation::execute(TProject* project, bool keepAsSelection, bool activateOverlay) {
    std::unique_ptr<TFloatingSelectionRemoveOperation> operation =
        prepare(project, keepAsSelection, activateOverlay);
    // prepare only writes the data file, and the removal itself happens in redo.
    if (operation) operation->redo();
    return operation;
}

std::unique_ptr<TFloatingSelectionRemoveOperation>
TFloatingSelectionRemoveOperation::prepare(TProject* project, bool keepAsSelection, bool activateOverlay) {
    if (project == nullptr) return nullptr;
    const TFloatingPixelDefinition* definition = project->getFloatingPixelDefinition();
    if (definition == nullptr || !definition->isActive()) return nullptr;
    auto operation = std::make_unique<TFloatingSelectionRemoveOperation>(&project->getOperationHistory(), "");
    // Replaces the project that the constructor took from getProject() with the one passed in.
    operation->FProject = project;
    operation->FPixelSelectionInitiallyActive = project->getPixelSelection().getActive();
    operation->FKeepAsSelection = keepAsSelection;
    operation->FActivateOverlay = activateOverlay;
    // The write happens before anything is removed. A failed write therefore leaves the floating
    // selection in place and gives no operation to record.
    const std::string error = operation->store();
    if (!error.empty()) {
        showError(error);
        return nullptr;
    }
    return operation;
}

std::string TFloatingSelectionRemoveOperation::store() {
    // restore later relies on FInfo's area and its tile-map flag together with this file.
    FLatestError = writeFloatingDataFile(getDataFileName(), *FProject->getFloatingPixelDefinition(), FInfo);
    return FLatestError;
}

void TFloatingSelectionRemoveOperation::redo() {
    if (FKeepAsSelection) {
        TFloatingSelectionUtils::applySelectionToProject(*FProject, true);
    } else {
        // The selection is cleared by this redo, so undo must not switch it on by itself; it comes
        // back from FSelectionBefore instead.
        FPixelSelectionInitiallyActive = false;
        TPixelSelection& selection = FProject->getPixelSelection();
        // The copy is cleared first so that a repeated redo cannot leave a stale mask behind.
        FSelectionBefore.reset();
        if (selection.getActive() && selection.getMap() != nullptr) {
            auto copy = std::make_unique<TBooleanMap>();
            // When the copy cannot be assigned, FSelectionBefore stays null and undo leaves the
            // selection off.
            if (copy->assign(*selection.getMap())) FSelectionBefore = std::move(copy);
        }
        selection.reset();
    }
    if (FActivateOverlay)
        if (IFloatingPixelsOverlay* overlay = floatingOverlay(*FProject)) overlay->tearDown();
    // The definition is released only after the overlay has been torn down.
    if (TFloatingPixelDefinition* definition = FProject->getFloatingPixelDefinition()) definition->release();
    announceFloatingState(FProject);
}

void TFloatingSelectionRemoveOperation::undo() {
    // When the pixel selection cannot be switched back on, undo stops here. Nothing is restored
    // and no state change is announced.
    if (FPixelSelectionInitiallyActive && !FProject->enablePixelSelection(true)) return;
    const std::string error = restore();
    if (!error.empty()) showError(error);
    // The saved mask is only used in the mode that dropped the selection. It needs the pixel
    // selection to be switched on first.
    if (!FKeepAsSelection && FSelectionBefore && FProject->enablePixelSelection(true))
        FProject->getPixelSelection().setData(*FSelectionBefore);
    announceFloatingState(FProject);
}

std::string TFloatingSelectionRemoveOperation::restore() {
    TFloatingPixelDefinition* definition = FProject->getFloatingPixelDefinition();
    // With no definition there is nothing to read into. The error is cleared, so undo shows
    // nothing.
    if (definition == nullptr) return FLatestError = {};
    TPoint tileSize{0, 0};
    // The tile size stays (0, 0) unless the stored data had tile maps and the project has a tile
    // map engine. In that case it is the width and height of the tile area over the stored area.
    if (FInfo.containsTileMaps && FProject->getTileMapEngine() != nullptr) {
        const TRectangle tileArea = getTileArea(*FProject->getTileMapEngine(), FInfo.area);
        tileSize = TPoint{tileArea.width, tileArea.height};
    }
    bool setupFailed = false;
    FLatestError = readFloatingDataFile(getDataFileName(), *definition, FInfo, FProject->getFrameCount(),
                                        tileSize, &setupFailed);
    // A failed setup or an inactive definition returns at once, without touching the enabled state
    // or the overlay.
    if (setupFailed || !definition->isActive()) return FLatestError;
    // The enabled state follows activateOverlay. It is set even when the read reported an error.
    definition->setEnabled(FActivateOverlay);
    if (!FLatestError.empty()) return FLatestError;
    // The floating data follows the project's current frame, which may differ from the frame at
    // removal time.
    definition->getPixelData()->setActiveProjectFrameIndex(FProject->getActiveFrameIndex());
    if (FKeepAsSelection) TFloatingSelectionUtils::applySelectionToProject(*FProject, true);
    if (FActivateOverlay)
        if (IFloatingPixelsOverlay* overlay = floatingOverlay(*FProject)) {
            // The offset is given to the overlay before setUp hands it the pixel data.
            overlay->setPlainModeOffset(definition->getOffset());
            overlay->setUp(definition->getPixelDataRef());
        }
    return FLatestError;
}

void TFloatingSelectionRemoveOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    // The same updates are sent after undo and after redo.
    queue.process(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{
        TUiUpdateElements::uePixelSelectionChanged, TUiUpdateElements::ueEnablePixelSelectionDisplay}));
}

} // namespace qv
