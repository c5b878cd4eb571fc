/*
 * Lifts the selected pixels into the project's floating selection and records this for undo.
 * execute gathers the selected multi-frame and single-frame layers (only unlocked ones for a cut),
 * the selected frames and the background drawing colour as an 8-bit value, then runs the first
 * redo. A failed step gives null. redo sets up the floating definition from those layers and a
 * selection mask and may show it in the overlay. For a cut it makes or replays the cut record,
 * then backs up the active frame's area. undo reverses the cut, tears down the overlay and
 * releases the definition. Each change is announced through the app event queue.
 */
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"

namespace qv {

namespace {

// The overlay is looked up by its fixed id. When it is null, callers skip all overlay work.
IFloatingPixelsOverlay* floatingOverlay(TProject& project) {
    return findFloatingPixelsOverlay(project.getLayerStack().getOverlays(),
                                     kProjectFloatingSelectionOverlayId);
}

// Nothing is sent when there is no event queue.
void announceFloatingState(TProject* project) {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TProjectEvent>(
            TProjectEventElementsSet{TProjectEventElements::peFloatingSelectionStateChanged}, project));
}

} // namespace

TFloatingSelectionCreateOperation::TFloatingSelectionCreateOperation(TOperationHistory* operationHistory,
                                                                     std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

TFloatingSelectionCreateOperation::~TFloatingSelectionCreateOperation() = default;

std::unique_ptr<TFloatingSelectionCreateOperation>
TFloatingSelectionCreateOperation::execute(TProject* project, bool cut, bool activateOverlay) {
    using TFilter = TProjectLayerStack::TFilterOption;
    auto operation = std::make_unique<TFloatingSelectionCreateOperation>(&project->getOperationHistory(), "");
    operation->FCut = cut;
    operation->FActivateOverlay = activateOverlay;
    // Layers inside selected groups count as selected. A cut also excludes locked layers.
    TProjectLayerStack::TFilterOptions filter{TFilter::foIncludeLayersOfSelectedGroups};
    if (cut) filter.include(TFilter::foNotLocked);
    operation->FSelectedLayerIds = project->getLayerStack().getLayerIds(
        TFrameLayerSelection::flsSelected,
        {TProjectLayer::TLayerType::ltMultiFrame, TProjectLayer::TLayerType::ltSingleFrame}, filter);
    operation->FSelectedFrameIndices = project->getTimeLine().getSelectedFrames();
    if (const TSharedGlobalUIValues* values = getSharedGlobalUIValues())
        operation->FAlternativeCutFillColor = uint8_t(values->getBackgroundDrawingColor());
    // Only EOperationStepFailed is caught. Any other exception from the first redo reaches the
    // caller.
    try {
        operation->redo();
    } catch (const EOperationStepFailed&) {
        // Nothing was lifted; the record has told the user.
        return nullptr;
    }
    return operation;
}

void TFloatingSelectionCreateOperation::redo() {
    TFloatingPixelDefinition* definition = FProject->getFloatingPixelDefinition();
    // Without a definition, redo does nothing and the affected area stays as it was.
    if (definition == nullptr) return;
    const TPixelSelection& selection = FProject->getPixelSelection();
    const TBooleanMap* sourceMask = selection.getActive() ? selection.getMap() : nullptr;
    // On the first redo the active selection mask is copied. If createCopy gives null,
    // FSourceTaken stays false, so the next redo tries the copy again.
    if (!FSourceTaken) {
        if (sourceMask != nullptr) FSourceMask = sourceMask->createCopy();
        // Without a copy the live selection serves, as on this first redo.
        FSourceTaken = sourceMask == nullptr || FSourceMask != nullptr;
    } else {
        // A null FSourceMask here means no selection was active on the first redo, so no mask is
        // passed.
        sourceMask = FSourceMask.get();
    }
    definition->setup(FProject->getLayerStack(), FSelectedLayerIds, FProject->getTileMapEngine(),
                      FSelectedFrameIndices, FProject->getActiveFrameIndex(), FProject->getFrameCount(),
                      sourceMask);
    // The area is only taken from an active definition. When it is empty, redo returns before the
    // overlay, the cut and the announcement, and nothing is lifted.
    if (definition->isActive()) FOverallAffectedArea = definition->getProjectArea();
    if (FOverallAffectedArea.isEmpty()) return;
    // With pattern drawing on, the affected area grows to the whole project rectangle.
    if (FProject->isPatternDrawingEnabled()) FOverallAffectedArea = FProject->getSizeAsRectangle();
    if (FActivateOverlay)
        if (IFloatingPixelsOverlay* overlay = floatingOverlay(*FProject)) {
            overlay->setPlainModeOffset(definition->getOffset());
            overlay->setUp(definition->getPixelDataRef());
        }
    // The definition is enabled only when the overlay was requested.
    definition->setEnabled(FActivateOverlay);
    if (FCut) {
        // A cut that cannot be recorded, or whose record cannot be read
        // again, leaves the layers as they were and lifts nothing.
        auto dropFloat = [&] {
            if (FActivateOverlay)
                if (IFloatingPixelsOverlay* overlay = floatingOverlay(*FProject)) overlay->tearDown();
            definition->release();
            announceFloatingState(FProject);
        };
        // A later redo replays the recorded cut. If that fails, the float is dropped and the
        // exception goes on.
        if (FFrameCutOperation) {
            try {
                FFrameCutOperation->redo();
            } catch (...) {
                dropFloat();
                throw;
            }
        } else {
            // The first cut is made here. A null record drops the float and throws
            // EOperationStepFailed, which execute catches.
            FFrameCutOperation =
                TFloatingSelectionUtils::cutOff(*FProject, *definition, FAlternativeCutFillColor);
            if (!FFrameCutOperation) {
                dropFloat();
                throw EOperationStepFailed(getText("STRING_CONST.021E"));
            }
        }
        TRectangle area = definition->getProjectArea();
        // The backup covers only the part inside the project. For example, an area from x = -10
        // with width 30 on a 100-wide project backs up x 0 to 20.
        area.clip(FProject->getSizeAsRectangle());
        if (!area.isEmpty()) FProject->backupActiveFrameData(area);
    }
    announceFloatingState(FProject);
}

// The cut first: when its records cannot be read the step fails with the
// floating selection still there.
void TFloatingSelectionCreateOperation::undo() {
    if (FFrameCutOperation) FFrameCutOperation->undo();
    if (FActivateOverlay)
        if (IFloatingPixelsOverlay* overlay = floatingOverlay(*FProject)) overlay->tearDown();
    // The definition is released even when no overlay was used.
    if (TFloatingPixelDefinition* definition = FProject->getFloatingPixelDefinition()) definition->release();
    announceFloatingState(FProject);
}

void TFloatingSelectionCreateOperation::applyEvents(TAppEventQueue& queue, bool undo) {
    // With a cut, the cut's record posts its own events before the selection updates. A copy has
    // no record and asks for the active frame display along with them.
    if (FFrameCutOperation) {
        FFrameCutOperation->applyEvents(queue, undo);
        queue.process(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{
            TUiUpdateElements::uePixelSelectionChanged, TUiUpdateElements::ueEnablePixelSelectionDisplay}));
    } else {
        queue.process(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{
            TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::uePixelSelectionChanged,
            TUiUpdateElements::ueEnablePixelSelectionDisplay}));
    }
}

} // namespace qv
