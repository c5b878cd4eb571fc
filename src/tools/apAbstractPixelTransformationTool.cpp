/*
 * Shared base of the pixel transformation tools. prepare takes a source (the current brush, or
 * floating pixels that are either already active or cut from the selection), bookmarks the
 * project's undo history and builds the layer data provider, the transformation provider and
 * mapper and the overlay that shows them. While the tool is active, a history guard registered on
 * the app event queue aborts any undo that would reach the bookmark or the initial cut, and stop
 * rolls the history back to the bookmark. On finish, subclasses render every layer with
 * buildTransformedPixels and write it through the globally installed pixel placer as one combined
 * operation, or build new floating pixels with createFloatingPixelsFromTransformation.
 * setTransformationPixelPlacer must be called before any placing, or placing throws.
 */
#include "tools/apAbstractPixelTransformationTool.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/laFloatingPixelsOverlay.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/layers/apLayerDataProvider.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
#include "pixeldata/apScaling.h"
#include "tools/apFourPointTransformationOperation.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/apTransformation.h"

namespace qv {

namespace pixeltransformationtool {

// Global writer for rendered pixels, shared by every transformation tool; it stays null until
// setTransformationPixelPlacer installs one, and placeTransformedPixels throws std::logic_error
// while it is null.
TTransformationPixelPlacer gPixelPlacer = nullptr;

// Registered on the app event queue, which owns it. It hands only operation history events to the
// tool, which can then veto an undo by setting abortOperation.
class TPixelTransformationHistoryGuard : public TAppEventHandler {
public:
    explicit TPixelTransformationHistoryGuard(TAbstractPixelTransformationTool& tool) : FTool(tool) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TOperationHistoryEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override { FTool.processHistoryEvent(event); }

private:
    TAbstractPixelTransformationTool& FTool;
};

// Halves away from zero, clamped to 0 .. maxIndex.
int32_t maskNearestIndex(float v, int32_t maxIndex) {
    // The negated comparison also sends NaN to 0, because any comparison with NaN is false.
    // Examples with maxIndex 9: -0.3 gives 0, 2.5 gives 3, 12.0 gives 9.
    if (!(v > 0.0f)) return 0;
    if (v >= static_cast<float>(maxIndex)) return maxIndex;
    return static_cast<int32_t>(std::round(v));
}

} // namespace pixeltransformationtool

// Replaces any placer installed before; the setting is global, not per tool.
void setTransformationPixelPlacer(TTransformationPixelPlacer placer) {
    pixeltransformationtool::gPixelPlacer = placer;
}

// Each set map entry at (j, i) holds a source coordinate; the target pixel at (j, i) plus
// targetPosition is set when the nearest source pixel is set. Without a usable map the source is
// copied at targetPosition unchanged. The target is always cleared first, so an empty source
// leaves it empty.
void TTransformationUtils::apply(ITransformationProvider& transformationProvider, const TBooleanMap& source,
                                 TBooleanMap& target, TPoint targetPosition) {
    target.clear();
    const TTransFormationMap* map = transformationProvider.getTransFormationMap();
    if (map == nullptr || map->isEmpty() || map->getEntries() == nullptr) {
        target.setValues(targetPosition.x, targetPosition.y, source);
        return;
    }
    const int32_t w1 = source.getWidth() - 1;
    const int32_t h1 = source.getHeight() - 1;
    if (w1 < 0 || h1 < 0) return;
    for (int32_t i = 0; i < map->getHeight(); ++i) {
        // Row offsets are computed in 64 bits so that i times the map width cannot overflow.
        const TTransFormationMapEntry* entry = map->getEntries() + int64_t{i} * map->getWidth();
        const int64_t y = int64_t{i} + targetPosition.y;
        // Rows and columns that fall outside the target are skipped; the 64-bit sums keep a large
        // targetPosition from wrapping into range.
        if (y < 0 || y >= target.getHeight()) continue;
        for (int32_t j = 0; j < map->getWidth(); ++j, ++entry) {
            if (!entry->isSet()) continue;
            const int64_t x = int64_t{j} + targetPosition.x;
            if (x < 0 || x >= target.getWidth()) continue;
            // Example: for a 5x4 source, entry (3.6, 0.2) reads source pixel (4, 0).
            if (source.getValue(pixeltransformationtool::maskNearestIndex(entry->x, w1),
                                pixeltransformationtool::maskNearestIndex(entry->y, h1)))
                target.setValue(static_cast<int32_t>(x), static_cast<int32_t>(y));
        }
    }
}

// Transformation tools start with a brush as their source and refuse the temporary pipette and
// layer mover. The guard is registered here if a queue already exists; prepare tries again
// otherwise.
TAbstractPixelTransformationTool::TAbstractPixelTransformationTool(TDrawingFramework* drawingFramework)
    : TCanvasTool(drawingFramework) {
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = false;
    FAutoScroll = true;
    FWorkSpaceRestrictions = TWorkspaceRestrictions{TWorkspaceRestriction::wsrReinitOnProjectSwitch};
    FSourceType = TSourceType::stBrush;
    registerHistoryGuard();
}

void TAbstractPixelTransformationTool::registerHistoryGuard() {
    TAppEventQueue* queue = getAppEventQueue();
    // Returns early when a guard already sits on this same queue. For a different queue, a new
    // guard is added and the stored pointers now refer to it.
    if (queue == nullptr || (FHistoryGuard != nullptr && FHistoryGuardQueue == queue)) return;
    auto guard = std::make_unique<pixeltransformationtool::TPixelTransformationHistoryGuard>(*this);
    FHistoryGuard = guard.get();
    FHistoryGuardQueue = queue;
    queue->addHandler(std::move(guard));
}

// Removal is only attempted while the current queue is still the one that holds the guard.
TAbstractPixelTransformationTool::~TAbstractPixelTransformationTool() {
    // A queue freed before the tool took its handlers with it.
    if (FHistoryGuard != nullptr && FHistoryGuardQueue != nullptr && getAppEventQueue() == FHistoryGuardQueue)
        FHistoryGuardQueue->removeHandler(FHistoryGuard);
}

void TAbstractPixelTransformationTool::processHistoryEvent(TAppEvent& event) {
    auto* historyEvent = dynamic_cast<TOperationHistoryEvent*>(&event);
    // A bookmark of -1 means nothing is guarded: either the tool was never prepared or it was
    // already rolled back.
    if (historyEvent == nullptr || !FActive || FUndoHistoryBookmark == -1) return;
    if (historyEvent->operationEventType != TOperationEventType::oetBeforeUndo) return;
    if (historyEvent->operationHistory == nullptr) return;
    // Undo is aborted while the history position is at or below the higher bookmark. Example:
    // bookmark 4, cut at 5. At position 5 the undo is aborted, which protects the cut. At 6, a
    // handle step, it goes through.
    historyEvent->abortOperation = std::max(FUndoHistoryBookmark, FUndoHistoryBookmarkInitialCutOperation) >=
                                   historyEvent->operationHistory->getPosition();
}

// Returns the tool to idle: no mode, guard disarmed by the -1 bookmarks, overlay torn down and all
// providers and source pointers dropped.
void TAbstractPixelTransformationTool::reset() {
    TCanvasTool::reset();
    FMode = TMode::tmNone;
    FUndoHistoryBookmark = -1;
    FUndoHistoryBookmarkInitialCutOperation = -1;
    FBookmarkedProject = nullptr;
    if (TFloatingPixelsOverlay* overlay = getPixelTransformationOverlay()) overlay->tearDown();
    FLayerDataProvider.reset();
    FTransformationProvider.reset();
    FTransformationMapper.reset();
    FBrushFrameProvider.reset();
    FBrush = nullptr;
    FFloatingPixelDefinition = nullptr;
    FFloatingPixelInitiallyActive = false;
    FFloatingSelectionCreateOperation = nullptr;
}

// Null when there is no active project, or when the overlay registered under the id is not a
// floating pixels overlay.
TFloatingPixelsOverlay* TAbstractPixelTransformationTool::getPixelTransformationOverlay() const {
    TProject* project = getActiveProject();
    if (project == nullptr) return nullptr;
    return dynamic_cast<TFloatingPixelsOverlay*>(
        project->getLayerStack().getOverlays().find(kPixelTransformationOverlayId));
}

void TAbstractPixelTransformationTool::setProjectFloatingSelectionOverlayVisible(bool visible) {
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    if (TProjectOverlay* overlay =
            project->getLayerStack().getOverlays().find(kProjectFloatingSelectionOverlayId))
        overlay->setVisible(visible);
}

bool TAbstractPixelTransformationTool::prepare() {
    TCanvasTool::prepare();
    // A queue made after the tool (a new start-up order, a test) gets the guard now.
    registerHistoryGuard();
    TProject* project = getActiveProject();
    if (project == nullptr) {
        reset();
        return false;
    }
    FBookmarkedProject = project;
    // The bookmark is taken before any cut, so rolling back also removes the cut.
    FUndoHistoryBookmark = project->getOperationHistory().getPosition();
    // A brush first follows the cursor until it is placed; canvas pixels are already in place and
    // can be transformed right away.
    FMode = FSourceType == TSourceType::stBrush ? TMode::tmPlace : TMode::tmTransform;
    if (FSourceType == TSourceType::stCanvas && !prepareCanvasSource()) {
        reset();
        return false;
    }
    createLayerDataProvider();
    initializeSource();
    if (FLayerDataProvider == nullptr) {
        // By now a canvas cut may already be in the history; rolling back removes it before the
        // state is reset.
        rollBackToBookmark();
        reset();
        return false;
    }
    // The order matters: the frame processor needs the layer data provider, and the overlay is set
    // up last because it takes the provider and mapper fields as they stand after these calls.
    updateFrameProcessor(true);
    createTransformationProvider();
    createTransformationMapper(true);
    if (TFloatingPixelsOverlay* overlay = getPixelTransformationOverlay())
        overlay->setUp(FLayerDataProvider, FTransformationProvider, FTransformationMapper);
    return true;
}

// Uses floating pixels that are already active. Otherwise it cuts the active selection into new
// floating pixels through a history operation. Either way, the project's own floating overlay is
// then hidden and the definition disabled, so only the tool's overlay shows the pixels;
// restoreFloatingSelection and finish enable them again.
bool TAbstractPixelTransformationTool::prepareCanvasSource() {
    TProject* project = getActiveProject();
    if (project == nullptr) return false;
    TFloatingPixelDefinition* definition = project->getFloatingPixelDefinition();
    if (definition != nullptr && definition->isActive()) {
        FFloatingPixelInitiallyActive = true;
    } else {
        // Only selected pixels are cut: without a selection there is nothing
        // to transform (lifting every opaque pixel is not what was asked).
        const TPixelSelection& selection = project->getPixelSelection();
        if (!selection.getActive() || selection.isEmpty()) return false;
        std::unique_ptr<TFloatingSelectionCreateOperation> operation =
            TFloatingSelectionUtils::createFromSelection(*project, true, true);
        if (operation == nullptr) return false;
        FFloatingSelectionCreateOperation = operation.get();
        TOperationHistory& history = project->getOperationHistory();
        history.append(std::move(operation));
        // The position just after the cut becomes the second bookmark; the guard then refuses any
        // undo that would take the cut back while the tool runs.
        FUndoHistoryBookmarkInitialCutOperation = history.getPosition();
        // The UI update is processed at once so the project's floating definition is read back
        // only after the new selection change has been handled.
        processAppEventNow(std::make_unique<TUiUpdateEvent>(
            TUiUpdateElementsSet{TUiUpdateElements::uePixelSelectionChanged}));
        definition = project->getFloatingPixelDefinition();
        if (definition == nullptr || !definition->isActive()) return false;
    }
    setProjectFloatingSelectionOverlayVisible(false);
    definition->setEnabled(false);
    return true;
}

// For a brush, a fresh frame provider is wrapped as a single-layer source and filled by
// initializeSource. For the canvas, the floating definition's own pixel data is shared. Any other
// case leaves the provider null, which prepare treats as failure.
void TAbstractPixelTransformationTool::createLayerDataProvider() {
    FLayerDataProvider.reset();
    FBrushFrameProvider.reset();
    if (FSourceType == TSourceType::stBrush) {
        FBrushFrameProvider = std::make_shared<TStandardFrameProvider>();
        FLayerDataProvider = std::make_shared<TSingleLayerDataProvider>(FBrushFrameProvider);
    } else if (FSourceType == TSourceType::stCanvas) {
        TProject* project = getActiveProject();
        TFloatingPixelDefinition* definition =
            project != nullptr ? project->getFloatingPixelDefinition() : nullptr;
        if (definition != nullptr && definition->isActive())
            FLayerDataProvider = definition->getPixelDataRef();
    }
}

void TAbstractPixelTransformationTool::initializeSource() {
    if (FSourceType == TSourceType::stBrush) {
        FBrush = getCurrentBrush();
        if (FBrush != nullptr && FBrushFrameProvider != nullptr) {
            // The provider is given a pointer to the brush's frame planes, together with its
            // transparent colour and current frame.
            FBrushFrameProvider->setSourceFramePlanes(&FBrush->getFramePlanes());
            FBrushFrameProvider->setTransparentColorIndex(FBrush->getTransparentColor());
            FBrushFrameProvider->setActiveFrameIndex(FBrush->getCurrentFrameIndex());
            FBrushFrameProvider->refresh();
        }
    } else if (FSourceType == TSourceType::stCanvas) {
        TProject* project = getActiveProject();
        FFloatingPixelDefinition = project != nullptr ? project->getFloatingPixelDefinition() : nullptr;
    }
}

// Takes the first layer's frame size; returns (0, 0) when there is no provider, no layer or no
// frames.
TPoint TAbstractPixelTransformationTool::getSourceSize() const {
    if (FLayerDataProvider == nullptr) return TPoint{0, 0};
    const std::vector<std::string> ids = FLayerDataProvider->getLayerIds();
    if (ids.empty()) return TPoint{0, 0};
    std::shared_ptr<IFrameProvider> frames = FLayerDataProvider->getFrames(ids.front());
    if (frames == nullptr) return TPoint{0, 0};
    return TPoint{frames->getFrameWidth(), frames->getFrameHeight()};
}

bool TAbstractPixelTransformationTool::isPreviewProcessingActive() const {
    return transformationSettings.previewProcessing;
}

void TAbstractPixelTransformationTool::updateFrameProcessor(bool forPreview) {
    if (FLayerDataProvider == nullptr) return;
    TTransformationPreProcessing preprocessing = transformationSettings.preprocessing;
    // A preview with preview processing switched off always runs unprocessed, whatever the setting
    // says.
    if (forPreview && !isPreviewProcessingActive()) preprocessing = TTransformationPreProcessing::tprNone;
    if (preprocessing == TTransformationPreProcessing::tprScale3x)
        FLayerDataProvider->setFrameProcessor(std::make_shared<TScale3xFrameProcessor>());
    else
        FLayerDataProvider->setFrameProcessor(nullptr);
    // Refreshes the provider so that frames already handed out reflect the processor just chosen.
    FLayerDataProvider->refresh();
}

std::shared_ptr<ITransformationMapper>
TAbstractPixelTransformationTool::createTransformationMapper(bool forPreview) {
    // Bilinear only when the setting asks for it and this is not a preview without processing.
    // With preview processing off, the preview is nearest-neighbour and the final render is
    // bilinear.
    const bool bilinear =
        transformationSettings.postprocessing == TTransformationPostProcessing::tpoBilinear &&
        !(forPreview && !isPreviewProcessingActive());
    if (bilinear)
        FTransformationMapper = std::make_shared<TBilinearTransformationMapper>();
    else
        FTransformationMapper = std::make_shared<TNearestNeighbourTransformationMapper>();
    return FTransformationMapper;
}

// The base ignores updateOverlay; only the frame processor follows the preview flag.
void TAbstractPixelTransformationTool::refreshProcessing(bool forPreview, bool /*updateOverlay*/) {
    updateFrameProcessor(forPreview);
}

// Runs only for the project that was bookmarked, so a project switch cannot roll back the wrong
// history.
void TAbstractPixelTransformationTool::rollBackToBookmark() {
    TProject* project = getActiveProject();
    if (FUndoHistoryBookmark != -1 && project != nullptr && project == FBookmarkedProject) {
        // The cut bookmark is cleared first; otherwise the guard would abort undoing the cut
        // below.
        FUndoHistoryBookmarkInitialCutOperation = -1;
        TOperationHistory& history = project->getOperationHistory();
        const int32_t bookmark = FUndoHistoryBookmark;
        // The handle steps describe positions only: they go without being undone.
        history.removeFrom(bookmark + 1, TProcessedOperation::classTest<TFourPointTransformationOperation>());
        // The guard lets these steps through: the bookmark is below each of them.
        history.jumpTo(std::min(bookmark, history.getCount() - 1), nullptr);
        history.removeFrom(bookmark + 1);
    }
    // Cleared in every case, which disarms the guard even when no rollback took place.
    FUndoHistoryBookmark = -1;
}

void TAbstractPixelTransformationTool::restoreFloatingSelection() {
    if (FSourceType != TSourceType::stCanvas) return;
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    // The project's floating overlay is shown again only if the floating pixels were there before
    // the tool started. For a fresh cut, the rollback has already taken them away.
    if (FFloatingPixelInitiallyActive) setProjectFloatingSelectionOverlayVisible(true);
    if (TFloatingPixelDefinition* definition = project->getFloatingPixelDefinition())
        definition->setEnabled(true);
}

// The base only tears down the overlay and enables the floating pixels again; it leaves the
// history as it is. Applying the result is left to subclasses.
void TAbstractPixelTransformationTool::finish() {
    if (!FActive) return;
    if (TFloatingPixelsOverlay* overlay = getPixelTransformationOverlay()) overlay->tearDown();
    if (TProject* project = getActiveProject())
        if (TFloatingPixelDefinition* definition = project->getFloatingPixelDefinition())
            definition->setEnabled(true);
}

void TAbstractPixelTransformationTool::stop(bool /*toolSwitch*/) {
    if (!FActive) return;
    // In tmPlace, with a brush, no floating selection was taken, so there is nothing to restore.
    const bool transforming = FMode == TMode::tmTransform;
    rollBackToBookmark();
    if (TFloatingPixelsOverlay* overlay = getPixelTransformationOverlay()) overlay->tearDown();
    if (FSourceType == TSourceType::stCanvas && transforming) restoreFloatingSelection();
}

bool TAbstractPixelTransformationTool::isShortCutUsed(TShortCut shortCut) const {
    const TKeyboardShortcuts* shortcuts = nullptr;
    // With no shortcut table available, activeShortcuts throws logic_error and the tool claims no
    // shortcuts.
    try {
        shortcuts = &activeShortcuts();
    } catch (const std::logic_error&) {
        return false;
    }
    if (shortcuts->matches("shortCutCancelOperation", shortCut) ||
        shortcuts->matches("shortCutFinishOperation", shortCut))
        return true;
    // Sending the brush to its container is only claimed once the transformation is live; removing
    // the floating object is claimed only for canvas pixels.
    if (FMode == TMode::tmTransform && shortcuts->matches("shortCutSendBrushToContainer", shortCut))
        return true;
    return FMode == TMode::tmTransform && FSourceType == TSourceType::stCanvas &&
           shortcuts->matches("shortCutRemoveFloatingObject", shortCut);
}

bool TAbstractPixelTransformationTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // Cancel and finish act on key release.
    if (!down) {
        if (activeShortcutMatches("shortCutCancelOperation", key, extraKeys)) {
            stop(false);
            return true;
        }
        if (activeShortcutMatches("shortCutFinishOperation", key, extraKeys)) {
            finish();
            return true;
        }
        return false;
    }
    // The press of the finish and cancel keys belongs to the tool too (they act
    // on release): passed on, the floating selection under the tool would
    // take it and place its untransformed pixels.
    if (activeShortcutMatches("shortCutCancelOperation", key, extraKeys) ||
        activeShortcutMatches("shortCutFinishOperation", key, extraKeys))
        return FMode != TMode::tmNone;
    // The transformed brush is built into a local brush; the key press is still reported as
    // unhandled.
    if (FMode == TMode::tmTransform &&
        activeShortcutMatches("shortCutSendBrushToContainer", key, extraKeys)) {
        auto brush = std::make_unique<TBitmapBrush>();
        if (createTransformedBrush(*brush))
            processAppEventNow(std::make_unique<TBrushAddToCurrentContainerEvent>(brush.get(), false));
    }
    return false;
}

TAbstractPixelTransformationTool::TTransformedPixels::TTransformedPixels() = default;
TAbstractPixelTransformationTool::TTransformedPixels::~TTransformedPixels() = default;

// Returns null with failed left false when inputs are missing or no frames fit. failed becomes
// true only when a layer's planes cannot be sized or transformed. Frame indices start at 1.
std::unique_ptr<TAbstractPixelTransformationTool::TTransformedPixels>
TAbstractPixelTransformationTool::buildTransformedPixels(bool allFrames, bool& failed) {
    failed = false;
    TProject* project = getActiveProject();
    if (project == nullptr || FLayerDataProvider == nullptr || FTransformationProvider == nullptr)
        return nullptr;
    const std::vector<std::string> layerIds = FLayerDataProvider->getLayerIds();
    if (layerIds.empty()) return nullptr;
    std::shared_ptr<IFrameProvider> first = FLayerDataProvider->getFrames(layerIds.front());
    if (first == nullptr) return nullptr;
    TFloatingPixelData* floatingData =
        FFloatingPixelDefinition != nullptr ? FFloatingPixelDefinition->getPixelData() : nullptr;
    if (FSourceType == TSourceType::stCanvas && floatingData == nullptr) return nullptr;

    auto result = std::make_unique<TTransformedPixels>();
    int32_t firstSourceFrame = 1;
    result->firstProjectFrame = project->getActiveFrameIndex();
    result->count = 1;
    // The brush's current frame is lined up with the project's active frame. Example: project
    // active frame 5, brush frame 3, so project frames start at 3. With project frame 1 and brush
    // frame 3 the start would be -1, so source frames are skipped instead: source starts at 3 and
    // project at 1.
    if (allFrames) {
        firstSourceFrame = 1;
        if (FSourceType == TSourceType::stBrush)
            result->firstProjectFrame =
                project->getActiveFrameIndex() - (FBrush != nullptr ? FBrush->getCurrentFrameIndex() : 1) + 1;
        else
            result->firstProjectFrame = floatingData->getFirstProjectFrameIndex();
        if (result->firstProjectFrame < 1) {
            firstSourceFrame += 1 - result->firstProjectFrame;
            result->firstProjectFrame = 1;
        }
        if (first->getFrameCount() < firstSourceFrame) return nullptr;
        // Only frames present in both the source and the project are rendered. Example: a 6-frame
        // brush starting at source frame 3 and project frame 1 in a 10-frame project gives min(4,
        // 10) = 4 frames.
        result->count = std::min(first->getFrameCount() - firstSourceFrame + 1,
                                 project->getFrameCount() - result->firstProjectFrame + 1);
        if (result->count < 1) return nullptr;
    } else {
        firstSourceFrame = first->getActiveFrameIndex();
    }
    // Canvas pixels spread over frames keep their own frame indices; every other case numbers them
    // 1..count.
    if (FSourceType == TSourceType::stBrush || !allFrames) {
        for (int32_t i = 1; i <= result->count; ++i)
            result->sourceFrameIndices.push_back(i);
    } else {
        result->sourceFrameIndices = floatingData->getFrameIndices();
    }

    // When the preview runs unprocessed, the final render switches to full processing and switches
    // back afterwards, even when rendering failed.
    const bool switchProcessing = !isPreviewProcessingActive();
    if (switchProcessing) {
        createTransformationMapper(false);
        updateFrameProcessor(false);
    }
    // Every layer is rendered before anything is written: one that cannot
    // be had leaves all of them unplaced.
    for (const std::string& layerId : layerIds) {
        std::shared_ptr<IFrameProvider> frames = FLayerDataProvider->getFrames(layerId);
        // Layers without frames are skipped rather than counted as failures.
        if (frames == nullptr) continue;
        auto planes = std::make_unique<TFramePlanes>(false);
        if (!planes->setDimensions(frames->getEnabledFramePlanes(), 1, 1, result->count) ||
            !transformFrames(*frames, firstSourceFrame, *planes)) {
            failed = true;
            break;
        }
        result->layers.push_back(
            TTransformedPixels::TLayerFrames{layerId, std::move(planes), frames->getTransparentColorIndex()});
    }
    if (switchProcessing) refreshProcessing(true, false);
    if (failed) return nullptr;
    return result;
}

// Nested calls share one combined history operation: the method opens one only if none is open and
// closes only the one it opened. Brush pixels all go to the active layer. Canvas pixels go to the
// layer with the same id, and missing layers are skipped. The union of all touched areas is
// returned and marked for a view update.
TRectangle TAbstractPixelTransformationTool::placeTransformedPixels(TPoint targetPosition,
                                                                    const TTransformedPixels& pixels) {
    TProject* project = getActiveProject();
    if (project == nullptr) return TRectangle::emptyRectangle();
    if (pixeltransformationtool::gPixelPlacer == nullptr)
        throw std::logic_error("no pixel placer installed for the transformation tools");
    TRectangle result = TRectangle::emptyRectangle();
    TOperationHistory& history = project->getOperationHistory();
    const bool opened = !history.isCombinedOperationOpen() && history.openCombinedOperation();
    for (const TTransformedPixels::TLayerFrames& frames : pixels.layers) {
        TProjectLayer* layer = FSourceType == TSourceType::stBrush
                                   ? project->getLayerStack().getActiveLayer()
                                   : project->getLayerStack().getLayerById(frames.layerId);
        if (layer == nullptr) continue;
        const TRectangle area = pixeltransformationtool::gPixelPlacer(
            *layer, pixels.firstProjectFrame, targetPosition, *frames.planes, pixels.sourceFrameIndices, 1,
            pixels.count, frames.planes->getSizeAsRectangle(), frames.transparentColor, *project);
        result.include(area);
    }
    if (opened) history.closeCombinedOperation();
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->includeForViewUpdate(TViewUpdateMode::vumAll, result);
    return result;
}

// failed reports only a render failure, which also brings the out-of-memory notice; missing inputs
// just return an empty rectangle.
TRectangle TAbstractPixelTransformationTool::placeTransformedPixels(TPoint targetPosition, bool allFrames,
                                                                    bool* failed) {
    bool notBuilt = false;
    std::unique_ptr<TTransformedPixels> pixels = buildTransformedPixels(allFrames, notBuilt);
    if (failed != nullptr) *failed = notBuilt;
    if (notBuilt) notifyOutOfMemory();
    if (pixels == nullptr) return TRectangle::emptyRectangle();
    return placeTransformedPixels(targetPosition, *pixels);
}

void TAbstractPixelTransformationTool::notifyOutOfMemory() {
    processAppEventNow(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError,
                                                                   getText("STRING_CONST.0016"), 5000));
}

// Builds a new floating definition over the provider's effective target area, keeping the source's
// frame layout. Each layer is transformed from source frame 1 and takes its caption, blend mode
// and opacity from the matching source layer. The selection mask goes through
// TTransformationUtils::apply at offset 0.
std::unique_ptr<TFloatingPixelDefinition>
TAbstractPixelTransformationTool::createFloatingPixelsFromTransformation() {
    TProject* project = getActiveProject();
    if (project == nullptr || FTransformationProvider == nullptr || FLayerDataProvider == nullptr ||
        FFloatingPixelDefinition == nullptr || FFloatingPixelDefinition->getPixelData() == nullptr)
        return nullptr;
    TFloatingPixelData& source = *FFloatingPixelDefinition->getPixelData();
    auto result = std::make_unique<TFloatingPixelDefinition>(project->getUid());
    if (!result->setup(FTransformationProvider->getEffectiveTargetArea(), source.getFrameIndices(),
                       source.getEnabledFramePlanes(), source.getFirstProjectFrameIndex(),
                       source.getFrameCount())) {
        notifyOutOfMemory();
        return nullptr;
    }
    const bool switchProcessing = !isPreviewProcessingActive();
    if (switchProcessing) {
        createTransformationMapper(false);
        updateFrameProcessor(false);
    }
    TFloatingPixelData& target = *result->getPixelData();
    bool built = true;
    for (const std::string& layerId : FLayerDataProvider->getLayerIds()) {
        std::shared_ptr<IFrameProvider> frames = FLayerDataProvider->getFrames(layerId);
        if (frames == nullptr) continue;
        TFloatingPixelLayer* layer = nullptr;
        // A layer that cannot be added leaves layer null, which counts as a failed render below.
        if (target.addLayer(layerId, frames->getTransparentColorIndex())) layer = target.getLayer(layerId);
        TFramePlanes* planes = layer != nullptr ? layer->getFrameProvider()->getSourceFramePlanes() : nullptr;
        if (planes == nullptr || !transformFrames(*frames, 1, *planes)) {
            built = false;
            break;
        }
        if (const TFloatingPixelLayer* sourceLayer = source.getLayer(layerId)) {
            layer->setCaption(sourceLayer->getCaption());
            layer->setBlendModeId(sourceLayer->getBlendModeId());
            layer->setOpacity(sourceLayer->getOpacity());
        }
    }
    if (built && FFloatingPixelDefinition->getSelectionMap() != nullptr &&
        result->getSelectionMap() != nullptr)
        TTransformationUtils::apply(*FTransformationProvider, *FFloatingPixelDefinition->getSelectionMap(),
                                    *result->getSelectionMap(), TPoint{0, 0});
    if (switchProcessing) refreshProcessing(true, false);
    if (!built) {
        // The copy or cut of the result takes nothing; the user learns why.
        notifyOutOfMemory();
        return nullptr;
    }
    // A result without layers is null, and no notice is shown.
    if (target.getLayers().empty()) return nullptr;
    // Keeps the source's active frame, raised to 1 when it is below 1.
    target.setActiveFrameIndex(std::max(source.getActiveFrameIndex(), 1));
    return result;
}

} // namespace qv
