/*
 * Turns the frame clipboard's content into the project's floating selection as an undoable step.
 * execute reads the clipboard into the operation's own definition, FDataToPaste. It then
 * optionally removes layer ids, realigns the data to the active layer, places it, records the
 * start frame and runs redo; a failed step makes execute return null. redo fixates any existing
 * floating selection and keeps a full backup of an active pixel selection in a nested selection
 * operation. It then copies FDataToPaste into the project's definition and fits it to the
 * project's frames, alpha and layers. undo removes the pasted selection and replays the nested
 * backup.
 */
#include "document/history/selection/hiPasteToFloatingSelectionOperation.h"

#include <algorithm>
#include <cmath>

#include "appframe/apDlgNotification.h"
#include "appframe/laLanguageManagement.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apFrameClipboard.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"

namespace qv {

namespace {

IFloatingPixelsOverlay* floatingOverlay(TProject& project) {
    return findFloatingPixelsOverlay(project.getLayerStack().getOverlays(),
                                     kProjectFloatingSelectionOverlayId);
}

// The start of content of the given length centred on centre, kept inside
// the project; 0 when it is as long as the project or longer.
int32_t centredStart(int32_t contentLength, int32_t projectLength, double centre) {
    // For example, content 100 long, a project 400 long and a centre at 250.5 give trunc(250.5 -
    // 50) = 200. A centre at 30 gives -20, which is raised to 0.
    if (contentLength >= projectLength) return 0;
    return std::max(0, int32_t(std::trunc(centre - double(contentLength) / 2.0)));
}

} // namespace

TPasteToFloatingSelectionOperation::TPasteToFloatingSelectionOperation(TOperationHistory* operationHistory,
                                                                       std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

TPasteToFloatingSelectionOperation::~TPasteToFloatingSelectionOperation() = default;

std::unique_ptr<TPasteToFloatingSelectionOperation>
TPasteToFloatingSelectionOperation::execute(TProject* project, TFrameClipboard& clipboard,
                                            const TRectangle& visibleProjectArea, bool anonymizeLayers) {
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
    // When the clipboard gives no size, nothing is created.
    if (!clipboard.getDetails(contentWidth, contentHeight)) return nullptr;
    auto operation =
        std::make_unique<TPasteToFloatingSelectionOperation>(&project->getOperationHistory(), "");
    operation->FDataToPaste = std::make_unique<TFloatingPixelDefinition>(project->getUid());
    // When pasting fails or gives inactive data, the new operation is dropped.
    if (!clipboard.pasteTo(*operation->FDataToPaste) || !operation->FDataToPaste->isActive()) return nullptr;
    TFloatingPixelDefinition& data = *operation->FDataToPaste;
    if (anonymizeLayers) data.getPixelData()->removeLayerIds();
    TRectangle visible = visibleProjectArea;
    const TRectangle projectArea = project->getSizeAsRectangle();
    // The visible area is clipped so that centring uses only the part that lies on the project.
    visible.clip(projectArea);
    // The data is realigned to the active layer that has frames, when there is one.
    if (const TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames())
        data.getPixelData()->realignSingleLayer(layer->getId());
    const TPoint offset = data.getOffset();
    // The place counts as unknown when either coordinate is undefined.
    const bool undefined = offset.x == kUndefinedCoordinate || offset.y == kUndefinedCoordinate;
    if (undefined || !projectArea.isCovering(data.getProjectArea())) {
        // For example, a visible area of 300 by 200 at (0,0) gives the centre (150, 100). Content
        // of 100 by 50 in a 400 by 300 project then gets the offset (100, 75).
        const double centreX = visible.left + visible.width / 2.0;
        const double centreY = visible.top + visible.height / 2.0;
        data.setOffset(TPoint{centredStart(contentWidth, projectArea.width, centreX),
                              centredStart(contentHeight, projectArea.height, centreY)});
    }
    // The frame is taken once here, so every redo pastes from the same frame even after the active
    // frame has changed.
    operation->FProjectStartFrame = project->getActiveFrameIndex();
    try {
        // Only EOperationStepFailed is turned into null, and other exceptions pass through.
        operation->redo();
    } catch (const EOperationStepFailed&) {
        return nullptr;
    }
    return operation;
}

void TPasteToFloatingSelectionOperation::redo() {
    TFloatingPixelDefinition* definition = FProject->getFloatingPixelDefinition();
    if (definition == nullptr) return;
    TPixelSelection& selection = FProject->getPixelSelection();
    // Any existing floating selection is committed first and is told whether a pixel selection is
    // on.
    if (definition->isActive()) TFloatingSelectionUtils::fixate(*FProject, true, selection.getActive());
    // The backup is made only once, at the first redo that finds an active selection; later redos
    // reuse it.
    if (selection.getActive() && !FPixelSelectionRemoveOperation) {
        FPixelSelectionRemoveOperation =
            std::make_unique<TPixelSelectionOperation>(getOperationHistory(), "");
        // Without a record the selection could not come back: nothing is
        // pasted (the selection operation has told the user).
        if (!FPixelSelectionRemoveOperation->storeFullBackup()) {
            const std::string error = FPixelSelectionRemoveOperation->getLatestError();
            // Dropping the nested operation lets the next redo try the backup again.
            FPixelSelectionRemoveOperation.reset();
            throw EOperationStepFailed(error);
        }
    }
    // The selection and the old definition are cleared before the new data is assigned.
    selection.reset();
    definition->release();
    // On failure the definition is left released and an error notification is shown. No exception
    // is raised.
    if (!definition->assign(*FDataToPaste)) {
        definition->release();
        if (TAppEventQueue* queue = getAppEventQueue())
            queue->process(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError,
                                                                       getText("STRING_CONST.0016"), 20000));
        return;
    }
    TFloatingPixelData& data = *definition->getPixelData();
    // The alpha plane is dropped when the project has alpha switched off.
    if (!FProject->isAlphaEnabled() && data.getEnabledFramePlanes().contains(TFrameContainerType::fctAlpha))
        data.removeAlpha();
    // The pasted frames start at the recorded start frame and span the project's current frame
    // count.
    data.setFirstProjectFrameIndex(FProjectStartFrame);
    data.setProjectFrameCount(FProject->getFrameCount());
    data.setActiveProjectFrameIndex(FProject->getActiveFrameIndex());
    data.harmonize(FProject->getLayerStack());
    definition->setCreatedByPaste(true);
    // The pasted mask becomes the project's pixel selection.
    TFloatingSelectionUtils::applySelectionToProject(*FProject, true);
    if (IFloatingPixelsOverlay* overlay = floatingOverlay(*FProject)) {
        overlay->setUp(definition->getPixelDataRef());
        overlay->setPlainModeOffset(FDataToPaste->getOffset());
    }
}

// The order is: tear down the overlay, release the definition, switch the selection off, then
// restore the backup.
void TPasteToFloatingSelectionOperation::undo() {
    if (IFloatingPixelsOverlay* overlay = floatingOverlay(*FProject)) overlay->tearDown();
    if (TFloatingPixelDefinition* definition = FProject->getFloatingPixelDefinition()) definition->release();
    FProject->getPixelSelection().setActive(false);
    // The nested undo switches the selection back on with the saved mask, and it can raise
    // EOperationStepFailed.
    if (FPixelSelectionRemoveOperation) FPixelSelectionRemoveOperation->undo();
}

void TPasteToFloatingSelectionOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    // The same events are sent after undo and after redo.
    queue.process(std::make_unique<TProjectEvent>(
        TProjectEventElementsSet{TProjectEventElements::peFloatingSelectionStateChanged}, FProject));
    queue.process(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{
        TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::uePixelSelectionChanged}));
}

} // namespace qv
