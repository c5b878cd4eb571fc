#include "document/history/pixels/hiCanvasOperations.h"

#include <functional>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/history/selection/hiFloatingSelectionRemoveOperation.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "tilemap/tmTileMapEngineServices.h"

namespace qv {

namespace {

const TUiUpdateElementsSet kCanvasEvents{TUiUpdateElements::ueActiveFramePixelDisplay,
                                         TUiUpdateElements::uePixelSelectionChanged,
                                         TUiUpdateElements::ueTileLibrary};
const TUiUpdateElementsSet kRotateEvents{
    TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueCanvasOverlaysChanged,
    TUiUpdateElements::uePixelSelectionChanged, TUiUpdateElements::ueTileLibrary};

} // namespace

// TCanvasFlipOperation

TCanvasFlipOperation::TCanvasFlipOperation(TProject& project, TFlipMode mode)
    : TProcessedOperation(&project.getOperationHistory(), ""), FProject(&project), FFlipMode(mode) {
    setContainsChanges(true);
}

std::unique_ptr<TCanvasFlipOperation> TCanvasFlipOperation::execute(TProject& project, TFlipMode mode) {
    std::unique_ptr<TCanvasFlipOperation> operation(new TCanvasFlipOperation(project, mode));
    operation->redo();
    return operation;
}

void TCanvasFlipOperation::redo() {
    FProject->flip(FFlipMode);
}

void TCanvasFlipOperation::undo() {
    FProject->flip(FFlipMode);
}

void TCanvasFlipOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.process(std::make_unique<TUiUpdateEvent>(kCanvasEvents));
}

// TCanvasRotateOperation

TCanvasRotateOperation::TCanvasRotateOperation(TProject& project, TRotationMode mode)
    : TProcessedOperation(&project.getOperationHistory(), ""), FProject(&project), FRotationMode(mode) {
    setContainsChanges(true);
}

TRotationMode TCanvasRotateOperation::inverse(TRotationMode mode) {
    switch (mode) {
    case TRotationMode::rm90:
        return TRotationMode::rm270;
    case TRotationMode::rm270:
        return TRotationMode::rm90;
    default:
        return TRotationMode::rm180;
    }
}

std::unique_ptr<TCanvasRotateOperation> TCanvasRotateOperation::execute(TProject& project,
                                                                        TRotationMode mode) {
    if (!project.rotate(mode)) return nullptr;
    return std::unique_ptr<TCanvasRotateOperation>(new TCanvasRotateOperation(project, mode));
}

// A turn that cannot be had leaves the project as it was; the user is told
// and the history's jump ends before this step.
void TCanvasRotateOperation::undo() {
    if (!FProject->rotate(inverse(FRotationMode))) raiseOperationStepFailure(getText("STRING_CONST.0016"));
}

void TCanvasRotateOperation::redo() {
    if (!FProject->rotate(FRotationMode)) raiseOperationStepFailure(getText("STRING_CONST.0016"));
}

void TCanvasRotateOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.process(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueAllProjectElements}));
}

// TPatternDrawingEnableOperation

TPatternDrawingEnableOperation::TPatternDrawingEnableOperation(TProject& project, bool enable)
    : TProcessedOperation(&project.getOperationHistory(), ""), FProject(&project), FEnable(enable) {
    setContainsChanges(true);
}

std::unique_ptr<TPatternDrawingEnableOperation> TPatternDrawingEnableOperation::execute(TProject& project,
                                                                                        bool enable) {
    std::unique_ptr<TPatternDrawingEnableOperation> operation(
        new TPatternDrawingEnableOperation(project, enable));
    operation->redo();
    return operation;
}

// A switch that cannot be had (no memory for the repeated picture) leaves
// the project as it was; the user is told and the jump ends before this step.
// (A switch that only had to let a spare frame go has been made.)
void TPatternDrawingEnableOperation::redo() {
    FProject->enablePatternDrawing(FEnable);
    if (FProject->isPatternDrawingEnabled() != FEnable)
        raiseOperationStepFailure(getText("STRING_CONST.0016"));
}

void TPatternDrawingEnableOperation::undo() {
    FProject->enablePatternDrawing(!FEnable);
    if (FProject->isPatternDrawingEnabled() == FEnable)
        raiseOperationStepFailure(getText("STRING_CONST.0016"));
}

void TPatternDrawingEnableOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.process(std::make_unique<TUiUpdateEvent>(
        TUiUpdateElementsSet{TUiUpdateElements::uePatternDrawingModeChanged}));
}

// TFrameScrollOperation

TFrameScrollOperation::TFrameScrollOperation(TProject& project)
    : TProcessedOperation(&project.getOperationHistory(), ""), FProject(&project),
      FMode(TFramePlanes::TScrollMode::smLeft) {
    setContainsChanges(true);
}

TFrameScrollOperation::~TFrameScrollOperation() = default;

TFramePlanes::TScrollMode TFrameScrollOperation::inverse(TFramePlanes::TScrollMode mode) {
    using TMode = TFramePlanes::TScrollMode;
    switch (mode) {
    case TMode::smLeft:
        return TMode::smRight;
    case TMode::smRight:
        return TMode::smLeft;
    case TMode::smUp:
        return TMode::smDown;
    default:
        return TMode::smUp;
    }
}

std::unique_ptr<TFrameScrollOperation>
TFrameScrollOperation::execute(TProject& project, const std::vector<std::string>& layerIds,
                               const std::vector<int32_t>& frameIndexes, TFramePlanes::TScrollMode mode,
                               const TRectangle& area) {
    std::unique_ptr<TFrameScrollOperation> operation(new TFrameScrollOperation(project));
    operation->FLayerIds = layerIds;
    operation->FFrameIndexes = frameIndexes;
    operation->FMode = mode;
    operation->FArea = area;
    // A scroll that moves nothing would be an undo step that does nothing.
    if (!operation->movesPixels()) return nullptr;
    operation->redo();
    // Only the first execution brings the tile maps in step; from then on
    // the step keeps the form it took. When the maps cannot follow, the
    // pixels are back as they were and there is no step.
    TTileMapEngine* engine = project.getTileMapEngine();
    const TProjectPartFactories& factories = getProjectPartFactories();
    if (project.isTileMappingEnabled() && engine != nullptr &&
        factories.isTileMapEngineInSyncMode != nullptr && factories.isTileMapEngineInSyncMode(*engine)) {
        TTileMapCanvasUpdate tiles = TTileMappingUtils::updateFromCanvasChanges(project, area, layerIds, frameIndexes);
        if (tiles.failed) return nullptr;
        operation->FTileLibraryOperation = std::move(tiles.operation);
    }
    return operation;
}

namespace {

// The listed frames a scroll reaches in a layer: frame 1 alone of a
// single-frame layer, else the listed frames the layer has.
std::vector<int32_t> scrolledFrames(const TFramePlanes& planes, const std::vector<int32_t>& frameIndexes) {
    if (planes.isSingleFrameInstance()) return {1};
    std::vector<int32_t> frames;
    for (int32_t index : frameIndexes)
        if (index >= 1 && index <= planes.getFrameCount()) frames.push_back(index);
    return frames;
}

} // namespace

bool TFrameScrollOperation::movesPixels() const {
    using TMode = TFramePlanes::TScrollMode;
    TRectangle area = FArea;
    area.clip(FProject->getSizeAsRectangle());
    if (area.isEmpty()) return false;
    // A one-pixel-wide strip wraps onto itself.
    if ((FMode == TMode::smLeft || FMode == TMode::smRight) ? area.width < 2 : area.height < 2) return false;
    for (const std::string& id : FLayerIds) {
        const TProjectLayer* layer = FProject->getLayerStack().getLayerById(id);
        if (layer && layer->hasFrames() && !scrolledFrames(*layer->getFramePlanes(), FFrameIndexes).empty())
            return true;
    }
    return false;
}

void TFrameScrollOperation::scroll(TFramePlanes::TScrollMode mode) {
    for (const std::string& id : FLayerIds) {
        TProjectLayer* layer = FProject->getLayerStack().getLayerById(id);
        if (!layer || !layer->hasFrames()) continue;
        TFramePlanes* planes = layer->getFramePlanes();
        const std::vector<int32_t> frames = scrolledFrames(*planes, FFrameIndexes);
        if (!frames.empty()) planes->scroll(mode, FArea, frames);
    }
}

void TFrameScrollOperation::redo() {
    if (FTileLibraryOperation) {
        FTileLibraryOperation->redo();
        return;
    }
    scroll(FMode);
}

void TFrameScrollOperation::undo() {
    if (FTileLibraryOperation) {
        // The engine restores maps and tiles and renders the maps into the
        // pixels.
        FTileLibraryOperation->undo();
        return;
    }
    scroll(inverse(FMode));
}

void TFrameScrollOperation::applyEvents(TAppEventQueue& queue, bool undo) {
    if (FTileLibraryOperation) {
        FTileLibraryOperation->applyEvents(queue, undo);
        return;
    }
    queue.process(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay}));
}

// TFrameRotateOperation

namespace {

TFloatingPixelDefinition* activeFloatingSelection(TProject& project) {
    TFloatingPixelDefinition* definition = project.getFloatingPixelDefinition();
    return definition != nullptr && definition->isActive() ? definition : nullptr;
}

// The tile-map engine whose update mode stays at modifying tiles (never
// placing them) while frame contents turn; null without tile mapping.
TTileMapEngine* tileEngineOf(TProject& project) {
    return project.isTileMappingEnabled() ? project.getTileMapEngine() : nullptr;
}

// The change (turn or flip) of the lifted pixels between their lift and
// their placing, as a part of the recorded step, so that redoing the parts
// in order repeats it. Without a pixel selection of its own the lift
// selected everything; the selection is reset again here.
class TLiftedPixelsChange : public TProcessedOperation {
public:
    // change(definition, undo) changes the floating pixels, or takes the
    // change back.
    using TChange = std::function<void(TFloatingPixelDefinition&, bool)>;
    TLiftedPixelsChange(TProject& project, TChange change, bool resetPixelSelection)
        : TProcessedOperation(&project.getOperationHistory(), ""), FProject(&project),
          FChange(std::move(change)), FResetPixelSelection(resetPixelSelection) {
        setContainsChanges(true);
    }
    void redo() override {
        if (FResetPixelSelection) FProject->getPixelSelection().reset();
        if (TFloatingPixelDefinition* definition = activeFloatingSelection(*FProject))
            FChange(*definition, false);
    }
    void undo() override {
        if (TFloatingPixelDefinition* definition = activeFloatingSelection(*FProject))
            FChange(*definition, true);
    }

private:
    TProject* FProject;
    TChange FChange;
    bool FResetPixelSelection;
};

// Changes the selected pixels (all of them without a pixel selection) of
// the selected unlocked layers and frames through a floating selection:
// lifts them into a disabled floating selection, changes it, places it,
// makes its changed mask the pixel selection when there was one, places it
// again and drops it. Answers the recorded step, or null when nothing could
// be lifted or a part failed (then everything done is taken back).
std::unique_ptr<TCombinedOperation> changeThroughFloatingSelection(TProject& project,
                                                                   const TLiftedPixelsChange::TChange& change,
                                                                   bool& pixelSelectionInitiallyActive) {
    TTileMapUpdateModeScope updateMode(tileEngineOf(project), TTileMapUpdateMode::tmumModifyTiles);
    TPixelSelection& selection = project.getPixelSelection();
    const bool keepAsSelection = selection.getActive();
    pixelSelectionInitiallyActive = keepAsSelection;
    auto combined = std::make_unique<TCombinedOperation>(&project.getOperationHistory(), "");
    // Whatever was done is taken back when a later part fails: cut pixels
    // must not stay off the canvas, nor a floating selection stay behind.
    auto takeBack = [&] {
        try {
            combined->undo();
        } catch (const EOperationStepFailed&) {
            // The part that could not be taken back has told the user.
        }
        if (TFloatingPixelDefinition* definition = project.getFloatingPixelDefinition())
            definition->release();
        project.backupActiveFrameData();
    };

    TRectangle modifiedArea = TRectangle::emptyRectangle();
    if (!keepAsSelection) selection.selectAll();
    std::unique_ptr<TFloatingSelectionCreateOperation> create =
        TFloatingSelectionUtils::createFromSelection(project, true, false);
    TFloatingPixelDefinition* definition = activeFloatingSelection(project);
    if (!create || definition == nullptr) {
        // Nothing could be lifted, so nothing changed.
        if (!keepAsSelection) selection.reset();
        return nullptr;
    }
    // Lifted but not shown: the pixels go back at once.
    definition->setEnabled(false);
    combined->addOperation(std::move(create));

    modifiedArea.include(definition->getProjectArea());
    auto changeStep = std::make_unique<TLiftedPixelsChange>(project, change, !keepAsSelection);
    changeStep->redo();
    combined->addOperation(std::move(changeStep));
    modifiedArea.include(definition->getProjectArea());

    std::unique_ptr<TCombinedOperation> place = TFloatingSelectionUtils::placeToCanvas(project, modifiedArea);
    if (!place) {
        takeBack();
        return nullptr;
    }
    combined->addOperation(std::move(place));

    if (keepAsSelection) {
        // The backup still holds the mask before the change: the record
        // takes the old mask from it.
        TFloatingSelectionUtils::applySelectionToProject(project, false);
        auto record = std::make_unique<TPixelSelectionOperation>(&project.getOperationHistory(), "");
        if (!record->storeModification(modifiedArea, true)) {
            selection.restoreBackup();
            takeBack();
            return nullptr;
        }
        combined->addOperation(std::move(record));
        project.backupPixelSelection(modifiedArea);
    }

    std::unique_ptr<TFloatingSelectionRemoveOperation> remove =
        TFloatingSelectionRemoveOperation::execute(&project, keepAsSelection, false);
    if (!remove) {
        takeBack();
        return nullptr;
    }
    combined->addOperation(std::move(remove));
    project.setUnsavedChanges(true);
    return combined;
}

// The recorded step again (redo) or back (undo), from the state it left.
void replayThroughFloatingSelection(TProject& project, TCombinedOperation& step,
                                    bool pixelSelectionInitiallyActive, bool undo) {
    TTileMapUpdateModeScope updateMode(tileEngineOf(project), TTileMapUpdateMode::tmumModifyTiles);
    if (undo) {
        step.undo();
        if (TFloatingPixelDefinition* definition = project.getFloatingPixelDefinition())
            definition->release();
        return;
    }
    // The lift selected everything when there was no pixel selection.
    if (!pixelSelectionInitiallyActive) project.getPixelSelection().selectAll();
    step.redo();
}

// Shows a floating selection at its changed position.
void showFloatingSelectionOffset(TProject& project, TFloatingPixelDefinition& definition) {
    if (auto* overlay = findFloatingPixelsOverlay(project.getLayerStack().getOverlays(),
                                                  kProjectFloatingSelectionOverlayId))
        overlay->setPlainModeOffset(definition.getOffset());
}

} // namespace

TFrameRotateOperation::TFrameRotateOperation(TProject& project, TRotationMode mode)
    : TProcessedOperation(&project.getOperationHistory(), ""), FProject(&project), FRotationMode(mode) {
    setContainsChanges(true);
}

TFrameRotateOperation::~TFrameRotateOperation() = default;

std::unique_ptr<TFrameRotateOperation> TFrameRotateOperation::execute(TProject& project, TRotationMode mode) {
    std::unique_ptr<TFrameRotateOperation> operation(new TFrameRotateOperation(project, mode));
    // The step keeps the form it takes now for its whole life.
    operation->FFloatingSelectionInitiallyActive = activeFloatingSelection(project) != nullptr;
    if (operation->FFloatingSelectionInitiallyActive) {
        operation->redo();
        return operation;
    }
    if (!operation->turnThroughFloatingSelection()) return nullptr;
    return operation;
}

void TFrameRotateOperation::turnFloatingSelection(TRotationMode mode) {
    TFloatingPixelDefinition* definition = activeFloatingSelection(*FProject);
    if (definition == nullptr) return;
    definition->rotate(mode);
    showFloatingSelectionOffset(*FProject, *definition);
}

bool TFrameRotateOperation::turnThroughFloatingSelection() {
    const TRotationMode mode = FRotationMode;
    FFinalOperation = changeThroughFloatingSelection(
        *FProject,
        [mode](TFloatingPixelDefinition& definition, bool undo) {
            definition.rotate(undo ? TCanvasRotateOperation::inverse(mode) : mode);
        },
        FPixelSelectionInitiallyActive);
    return FFinalOperation != nullptr;
}

void TFrameRotateOperation::redo() {
    if (FFloatingSelectionInitiallyActive) {
        turnFloatingSelection(FRotationMode);
        return;
    }
    if (FFinalOperation)
        replayThroughFloatingSelection(*FProject, *FFinalOperation, FPixelSelectionInitiallyActive, false);
}

void TFrameRotateOperation::undo() {
    if (FFloatingSelectionInitiallyActive) {
        turnFloatingSelection(TCanvasRotateOperation::inverse(FRotationMode));
        return;
    }
    if (FFinalOperation)
        replayThroughFloatingSelection(*FProject, *FFinalOperation, FPixelSelectionInitiallyActive, true);
}

void TFrameRotateOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.process(std::make_unique<TUiUpdateEvent>(kRotateEvents));
}

// TFrameFlipOperation

TFrameFlipOperation::TFrameFlipOperation(TProject& project, TFlipMode mode)
    : TProcessedOperation(&project.getOperationHistory(), ""), FProject(&project), FFlipMode(mode) {
    setContainsChanges(true);
}

TFrameFlipOperation::~TFrameFlipOperation() = default;

std::unique_ptr<TFrameFlipOperation> TFrameFlipOperation::execute(TProject& project, TFlipMode mode) {
    std::unique_ptr<TFrameFlipOperation> operation(new TFrameFlipOperation(project, mode));
    // The step keeps the form it takes now for its whole life.
    operation->FFloatingSelectionInitiallyActive = activeFloatingSelection(project) != nullptr;
    if (operation->FFloatingSelectionInitiallyActive) {
        operation->flipFloatingSelection();
        return operation;
    }
    operation->FFinalOperation = changeThroughFloatingSelection(
        project, [mode](TFloatingPixelDefinition& definition, bool) { definition.flip(mode); },
        operation->FPixelSelectionInitiallyActive);
    if (!operation->FFinalOperation) return nullptr;
    return operation;
}

void TFrameFlipOperation::flipFloatingSelection() {
    TFloatingPixelDefinition* definition = activeFloatingSelection(*FProject);
    if (definition == nullptr) return;
    definition->flip(FFlipMode);
    showFloatingSelectionOffset(*FProject, *definition);
}

void TFrameFlipOperation::redo() {
    if (FFloatingSelectionInitiallyActive) {
        flipFloatingSelection();
        return;
    }
    if (FFinalOperation)
        replayThroughFloatingSelection(*FProject, *FFinalOperation, FPixelSelectionInitiallyActive, false);
}

void TFrameFlipOperation::undo() {
    if (FFloatingSelectionInitiallyActive) {
        flipFloatingSelection();
        return;
    }
    if (FFinalOperation)
        replayThroughFloatingSelection(*FProject, *FFinalOperation, FPixelSelectionInitiallyActive, true);
}

void TFrameFlipOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.process(std::make_unique<TUiUpdateEvent>(kRotateEvents));
}

} // namespace qv
