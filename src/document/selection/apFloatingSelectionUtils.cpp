/*
 * Places, cuts, fixates, removes, aborts and moves a project's floating selection, and holds
 * helpers for the project's pixel selection. Placing checks the floating layers against the layer
 * stack first. placePixels then copies each floating frame into a one-frame work buffer, builds
 * the mask of its opaque, selected pixels and composes it into the project frame where that frame
 * lies. Cutting clears the masked area the same way. Every changed frame is backed up before the
 * change, runs through modification processing and has its undo data stored; when a store fails,
 * revertRecorded takes back all earlier frames and the call returns null. The project's
 * modification map is shared state: it is cleared before each frame is marked and again when the
 * work ends. Key handling turns shortcuts into cancel, remove, finish or move steps, each recorded
 * in the operation history.
 */
#include "document/selection/apFloatingSelectionUtils.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiProcessedOperationUiConnector.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/history/selection/hiFloatingSelectionFixateOperation.h"
#include "document/history/selection/hiFloatingSelectionMoveOperation.h"
#include "document/history/selection/hiFloatingSelectionRemoveOperation.h"
#include "document/history/selection/hiPasteToFloatingSelectionOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "tilemap/tmTileMapEngineServices.h"

namespace qv {

namespace {

// Plane types used to read colour indices and alpha from the one-frame work buffer.
constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;
// Passed with every notification raised here; per its name, 5000 ms.
constexpr int32_t kLockNotificationMs = 5000;

// The event is handled at once, not queued; with no event queue it is simply destroyed when this
// returns.
void processEventNow(std::unique_ptr<TAppEvent> event) {
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(std::move(event));
}

// The text key is looked up through getText, so the user sees the translated string.
void notify(TNotificationKind kind, const char* textKey) {
    processEventNow(std::make_unique<TNotificationDisplayEvent>(kind, getText(textKey), kLockNotificationMs));
}

// False both when the project has no definition and when the definition holds no pixel data.
bool isActive(const TProject& project) {
    const TFloatingPixelDefinition* definition = project.getFloatingPixelDefinition();
    return definition != nullptr && definition->isActive();
}

// Every project layer the floating layers came from is locked (a floating
// layer whose project layer is gone counts as locked: nothing can be
// written there either).
bool areAllFloatingLayersLocked(const TProject& project) {
    // Callers check isActive first, so the definition and its pixel data exist. A floating layer
    // whose project layer is missing or has no frames never returns false here.
    const TFloatingPixelData* data = project.getFloatingPixelDefinition()->getPixelData();
    const TProjectLayerStack& stack = project.getLayerStack();
    for (const auto& layer : data->getLayers()) {
        const TProjectLayer* projectLayer = stack.getLayerById(layer->getLayerId());
        if (projectLayer != nullptr && projectLayer->hasFrames() && !projectLayer->isEffectivelyLocked())
            return false;
    }
    return true;
}

// Some floating layer still names a project layer with frames: there is
// somewhere to place the pixels.
bool hasAnyTargetLayer(const TProject& project) {
    // A layer id that the stack no longer knows returns null and is passed over.
    const TFloatingPixelData* data = project.getFloatingPixelDefinition()->getPixelData();
    const TProjectLayerStack& stack = project.getLayerStack();
    for (const auto& layer : data->getLayers()) {
        const TProjectLayer* projectLayer = stack.getLayerById(layer->getLayerId());
        if (projectLayer != nullptr && projectLayer->hasFrames()) return true;
    }
    return false;
}

// The applied step that made the current floating selection: the latest at
// or below the position that lifts or pastes one. -1 when a later applied
// step fixated or removed a floating selection first (the current one came
// from elsewhere) or there is none.
int32_t findMakingStep(const TOperationHistory& history) {
    // Walks back from the current position to 1, so later steps that were undone are never seen.
    // Example: steps 1 create, 2 move, 3 move at position 3 gives 1; steps 1 create, 2 fixate, 3
    // move gives -1.
    for (int32_t idx = history.getPosition(); idx >= 1; --idx) {
        const TProcessedOperation* operation = history.getOperation(idx);
        if (operation == nullptr) continue;
        if (operation->isOperation(TProcessedOperation::classTest<TFloatingSelectionCreateOperation>()) ||
            operation->isOperation(TProcessedOperation::classTest<TPasteToFloatingSelectionOperation>()))
            return idx;
        if (operation->isOperation(TProcessedOperation::classTest<TFloatingSelectionFixateOperation>()) ||
            operation->isOperation(TProcessedOperation::classTest<TFloatingSelectionRemoveOperation>()))
            return -1;
    }
    return -1;
}

// The tile route: tile-map data in the floating pixels, tile mapping on and
// the engine placing tiles.
bool isTilePlacing(TProject& project) {
    // Needs tile mapping switched on and an engine in place-tiles mode; with no engine this is
    // false.
    TTileMapEngine* engine = project.getTileMapEngine();
    return project.isTileMappingEnabled() && engine != nullptr &&
           getTileMapUpdateMode(*engine) == TTileMapUpdateMode::tmumPlaceTiles;
}

// May return null when no overlay with that id is present; callers check for it.
IFloatingPixelsOverlay* floatingOverlay(TProject& project) {
    return findFloatingPixelsOverlay(project.getLayerStack().getOverlays(),
                                     kProjectFloatingSelectionOverlayId);
}

// Any std::logic_error from the shortcut lookup counts as no match, so that a key press never
// throws out of processKeyToggle.
bool shortCutMatches(const char* name, uint16_t key, TShiftState extraKeys) {
    try {
        return activeShortcuts().matches(name, key, extraKeys);
    } catch (const std::logic_error&) {
        return false;
    }
}

// The opaque pixels of the work frame within the floating mask part.
void buildOpaqueMask(TFramePlanes& work, int32_t transparentColor, const TBooleanMap& maskPart,
                     TBooleanMap& opaque) {
    // The size comes from opaque, which placePixels resized to the source area, the same size as
    // work and maskPart.
    const int32_t width = opaque.getSize().width;
    const int32_t height = opaque.getSize().height;
    TFrame* color = work.getFrame(kColor, 1);
    TFrame* alpha = work.getFrame(kAlpha, 1);
    // One row buffer, kept empty for a negative width so that the vector is never asked for a huge
    // size.
    std::vector<uint8_t> row(size_t(width > 0 ? width : 0));
    // opaque is reused for every frame of every layer, so the previous frame's result is wiped
    // first.
    opaque.clear();
    for (int32_t y = 0; y < height; ++y) {
        // Example: with no alpha plane and transparentColor 0, the row [0, 5, 0] marks only x = 1;
        // with a colour outside 0..255 (such as -1) the whole row counts as opaque.
        if (alpha != nullptr) {
            alpha->getPixels(0, y, row.data(), width);
            for (int32_t x = 0; x < width; ++x)
                if (row[size_t(x)] != 0) opaque.setValue(x, y);
        } else if (transparentColor >= 0 && transparentColor <= 255) {
            color->getPixels(0, y, row.data(), width);
            for (int32_t x = 0; x < width; ++x)
                if (row[size_t(x)] != uint8_t(transparentColor)) opaque.setValue(x, y);
        } else {
            opaque.fill(0, y, width, true);
        }
    }
    // Keeps only the opaque pixels that are also selected in the floating mask.
    opaque.logicAnd(opaque.getSize(), maskPart);
}

// Takes back the changes of a cut or placement whose recording failed: the
// frames recorded so far come back from their undo records (a record that
// cannot be read is reported by its part).
void revertRecorded(TMultiFrameOperation* multiFrame, TFrameModificationProcessing& processing) {
    // Recorded parts are reverted newest first, the reverse of the order they were made; parts
    // that are not multi-frame operations are skipped.
    if (processing.hasRecordedOperation()) {
        std::unique_ptr<TCombinedOperation> recorded = processing.consumeRecordedOperation();
        for (int32_t i = recorded->getCount() - 1; i >= 0; --i)
            if (auto* part = dynamic_cast<TMultiFrameOperation*>(recorded->getOperation(i)))
                (void)part->revert();
    }
    // Null when cutPixels made no multi-frame operation (pattern drawing or tile sync).
    if (multiFrame != nullptr) (void)multiFrame->revert();
}

std::unique_ptr<TCombinedOperation> placePixels(TProject& project, TRectangle& modifiedArea,
                                                bool& recordFailed) {
    TFloatingPixelDefinition& definition = *project.getFloatingPixelDefinition();
    TFloatingPixelData& data = *definition.getPixelData();
    // source starts as the whole floating area in its own coordinates and target as that area on
    // the canvas; clipping target to the project cuts source by the same amount, so both keep one
    // size. Example: 10 x 10 at offset (-3, 2) gives target left 0, width 7, and source left 3,
    // width 7.
    TRectangle source = TRectangle::fromValues(definition.getSize().x, definition.getSize().y);
    TRectangle target = definition.getProjectArea();
    target.clipAndDelta(source, project.getSizeAsRectangle());
    // Wholly outside the canvas: nothing is placed and recordFailed stays false.
    if (source.isEmpty() || target.isEmpty()) return nullptr;

    // The part of the floating mask under source, aligned with work at (0, 0).
    std::unique_ptr<TBooleanMap> maskPart = definition.getSelectionMap()->createCopy(source);
    auto opaque = std::make_unique<TBooleanMap>();
    auto work = std::make_unique<TFramePlanes>(true);
    // Any allocation failure returns before the project is touched.
    if (!maskPart || !opaque->resize(source.width, source.height, false) ||
        !work->setDimensions(data.getEnabledFramePlanes(), source.width, source.height, 1))
        return nullptr;

    TOperationHistory* history = &project.getOperationHistory();
    auto combined = std::make_unique<TCombinedOperation>(history, "");
    // Holds the undo data of every frame changed below; it goes first into the combined operation.
    auto multiFrame =
        std::make_unique<TMultiFrameOperation>(history, "", TMultiFrameOperationType::mfotModification, true);
    multiFrame->switchToFrameWanted = false;
    multiFrame->beginStorage();
    TRectangle affected;
    TFrameModificationProcessing processing(&project, true, project.getLayerStack().getEnabledPlanes());
    // Frames are stored by multiFrame below, so processing is told not to record the frame undo
    // data itself; it may still record operations of its own.
    processing.recordFrameUndoData = false;
    const TCanvasModificationProcessingOptions options{
        TCanvasModificationProcessingOption::cmpoPatternDrawing,
        TCanvasModificationProcessingOption::cmpoSimpleStereoDrawing,
        TCanvasModificationProcessingOption::cmpoTileMapping};
    // The lock warning is shown once per placement, however many locked layers there are.
    bool warned = false;
    const TPoint destination{target.left, target.top};
    for (const auto& floatingLayer : data.getLayers()) {
        TProjectLayer* layer = project.getLayerStack().getLayerById(floatingLayer->getLayerId());
        // Layers that are gone or have no frames are skipped without a message.
        if (layer == nullptr || !layer->hasFrames()) continue;
        if (layer->isEffectivelyLocked()) {
            if (!warned)
                notify(TNotificationKind::nkWarning,
                       "STRING_CONST.layerModification.warning.atLeastOneLayerLocked");
            warned = true;
            continue;
        }
        IFrameProvider& provider = *floatingLayer->getFrameProvider();
        TFramePlanes* floatingPlanes = provider.getSourceFramePlanes();
        if (floatingPlanes == nullptr) continue;
        // Floating frames count from 1. A frame whose placed project frame is -1 (an earlier
        // floating frame lies on the same project frame) or outside the project is skipped.
        for (int32_t i = 1; i <= provider.getFrameCount(); ++i) {
            const int32_t p = data.getPlacedProjectFrameIndex(i);
            if (p < 1 || p > project.getFrameCount()) continue;
            // Copies only the visible source part of floating frame i into work frame 1.
            floatingPlanes->copyFrame(i, *work, 1, source, TPoint{0, 0});
            buildOpaqueMask(*work, provider.getTransparentColorIndex(), *maskPart, *opaque);
            // The target area is backed up before any change, so restoreFrameData can bring it
            // back if storing fails.
            project.backupFrameData(layer, p, target);
            // The map is cleared for each frame and then marks exactly the pixels that will be
            // written, at their canvas position.
            project.clearModificationMap();
            project.getModificationMap().setValues(destination.x, destination.y, *opaque);
            // Composing by alpha goes by the work alpha alone: nothing
            // outside the mask may take part.
            if (TFrame* workAlpha = work->getFrame(kAlpha, 1)) {
                // outside is every pixel of the source area except the opaque ones; their alpha is
                // set to 0.
                TBooleanMap outside;
                if (outside.resize(source.width, source.height, false)) {
                    outside.fill();
                    outside.subtract(0, 0, *opaque);
                    workAlpha->fill(outside, 0, 0, 0);
                }
            }
            // Writes work frame 1 into project frame p at the target corner, limited to the opaque
            // pixels.
            work->combine(1, *opaque, *layer->getFramePlanes(), p, destination.x, destination.y);
            // The area processing reports as changed is what gets stored and added to affected.
            const TRectangle changed = processing.processModification(layer->getId(), p, target, options);
            affected.include(changed);
            if (!multiFrame->store(layer->getId(), p, changed, layer->getFramePlanes()->getFramePlanes())) {
                // Nothing is placed without its undo data (the record has
                // told the user): this frame comes back from the backup,
                // the earlier ones from their records.
                project.restoreFrameData(layer, p, target);
                multiFrame->endStorage();
                revertRecorded(multiFrame.get(), processing);
                // The active frame's backup is renewed over whatever had been changed before the
                // failure.
                if (!affected.isEmpty()) project.backupActiveFrameData(affected);
                project.clearModificationMap();
                recordFailed = true;
                return nullptr;
            }
        }
    }
    multiFrame->endStorage();
    combined->addOperation(std::move(multiFrame));
    // Operations recorded by processing follow the frame undo data in the combined operation.
    if (processing.hasRecordedOperation()) combined->addOperation(processing.consumeRecordedOperation());
    // modifiedArea is only grown, never reset, so the caller may gather several calls in it.
    modifiedArea.include(affected);
    // Shows the floating frame that lies on the project's active frame again.
    data.setActiveProjectFrameIndex(project.getActiveFrameIndex());
    if (!affected.isEmpty()) project.backupActiveFrameData(affected);
    project.clearModificationMap();
    return combined;
}

// Null, with nothing cut, when the cut could not be recorded (reported).
std::unique_ptr<TCombinedOperation> cutPixels(TProject& project, TFloatingPixelDefinition& definition,
                                              uint8_t alternativeFillColor) {
    TFloatingPixelData& data = *definition.getPixelData();
    TOperationHistory* history = &project.getOperationHistory();
    auto combined = std::make_unique<TCombinedOperation>(history, "");
    TMultiFrameOperation* multiFrame = nullptr;
    TTileMapEngine* engine = project.getTileMapEngine();
    // Tile sync needs the factory hook to be set and to report the engine in sync mode; a missing
    // hook counts as not in sync.
    const bool tileSync = project.isTileMappingEnabled() && engine != nullptr &&
                          getProjectPartFactories().isTileMapEngineInSyncMode != nullptr &&
                          getProjectPartFactories().isTileMapEngineInSyncMode(*engine);
    // With pattern drawing or tile sync no multi-frame operation is made; the undo data then comes
    // only from what processing records.
    if (!project.isPatternDrawingEnabled() && !tileSync) {
        auto operation = std::make_unique<TMultiFrameOperation>(
            history, "", TMultiFrameOperationType::mfotModification, true);
        multiFrame = operation.get();
        multiFrame->beginStorage();
        combined->addOperation(std::move(operation));
    }
    // Only the backup and stored area is clipped; the mask and offset are passed whole to
    // clearFrame.
    TRectangle area = definition.getProjectArea();
    area.clip(project.getSizeAsRectangle());
    const TPoint offset = definition.getOffset();
    TFrameModificationProcessing processing(&project, true, project.getLayerStack().getEnabledPlanes());
    const TCanvasModificationProcessingOptions options{
        TCanvasModificationProcessingOption::cmpoPatternCopy,
        TCanvasModificationProcessingOption::cmpoSimpleStereoDrawing,
        TCanvasModificationProcessingOption::cmpoTileMapping};
    const TBooleanMap& mask = *definition.getSelectionMap();
    if (!area.isEmpty())
        for (const auto& floatingLayer : data.getLayers()) {
            TProjectLayer* layer = project.getLayerStack().getLayerById(floatingLayer->getLayerId());
            if (layer == nullptr || !layer->hasFrames()) continue;
            // Example: a layer with transparent colour -1 and an alternativeFillColor of 7 is
            // cleared to 7; a layer with transparent colour 3 is cleared to 3.
            const int32_t fill = layer->getTransparentColor() >= 0 ? layer->getTransparentColor()
                                                                   : int32_t(alternativeFillColor);
            const int32_t providerFrames = floatingLayer->getFrameProvider()->getFrameCount();
            for (int32_t i = 1; i <= providerFrames; ++i) {
                const int32_t p = data.getPlacedProjectFrameIndex(i);
                // Bounded by the layer's own frame count, not the project's.
                if (p < 1 || p > layer->getFramePlanes()->getFrameCount()) continue;
                project.backupFrameData(layer, p, area);
                project.clearModificationMap();
                project.getModificationMap().setValues(offset.x, offset.y, mask);
                layer->getFramePlanes()->clearFrame(p, mask, offset, fill);
                // Without a multi-frame operation there is nothing to store, so this step counts
                // as done.
                bool stored =
                    multiFrame == nullptr ||
                    multiFrame->store(layer->getId(), p, area, project.getLayerStack().getEnabledPlanes());
                if (stored) {
                    processing.processModification(layer->getId(), p, area, options);
                    // A failed record inside processing is treated like a failed store.
                    stored = !processing.hasRecordFailed();
                }
                if (!stored) {
                    // Nothing is cut without its undo data (the record has
                    // told the user): this frame comes back from the backup,
                    // the earlier ones from their records.
                    project.restoreFrameData(layer, p, area);
                    if (multiFrame != nullptr) multiFrame->endStorage();
                    revertRecorded(multiFrame, processing);
                    project.backupActiveFrameData(area);
                    project.clearModificationMap();
                    return nullptr;
                }
            }
        }
    if (multiFrame != nullptr) multiFrame->endStorage();
    // Only processing's recorded operation is added here; the multi-frame operation was added when
    // it was made.
    if (processing.hasRecordedOperation()) combined->addOperation(processing.consumeRecordedOperation());
    project.clearModificationMap();
    return combined;
}

} // namespace

// recordFailed may be null. It is reset first and ends true only when storing undo data failed.
// Null is also returned when nothing is active, nothing can take the pixels, every layer is locked
// (reported) or nothing is visible.
std::unique_ptr<TCombinedOperation>
TFloatingSelectionUtils::placeToCanvas(TProject& project, TRectangle& modifiedArea, bool* recordFailed) {
    if (recordFailed != nullptr) *recordFailed = false;
    if (!isActive(project)) return nullptr;
    // With none of its layers left there is nothing to place (the fixation
    // says why); that is no lock.
    if (!hasAnyTargetLayer(project)) return nullptr;
    if (areAllFloatingLayersLocked(project)) {
        notify(TNotificationKind::nkError, "STRING_CONST.layerModification.error.allLayersLocked");
        return nullptr;
    }
    // The tile route (placing tile-map excerpts) waits for the tile-map
    // engine; until it exists the pixels are placed.
    bool failed = false;
    // failed is gathered locally so that a null recordFailed needs no separate path.
    std::unique_ptr<TCombinedOperation> placed = placePixels(project, modifiedArea, failed);
    if (recordFailed != nullptr) *recordFailed = failed;
    return placed;
}

std::unique_ptr<TCombinedOperation>
TFloatingSelectionUtils::cutOff(TProject& project, TFloatingPixelDefinition& floatingPixelDefinition,
                                uint8_t alternativeFillColor) {
    // Null both when nothing is floating and when the cut could not be recorded.
    if (!floatingPixelDefinition.isActive()) return nullptr;
    // As with placing, cutting tile maps waits for the tile-map engine.
    std::unique_ptr<TCombinedOperation> combined =
        cutPixels(project, floatingPixelDefinition, alternativeFillColor);
    if (!combined) return nullptr;
    TRectangle area = floatingPixelDefinition.getProjectArea();
    area.clip(project.getSizeAsRectangle());
    // The active frame's backup is renewed only where the floating area lies on the canvas.
    if (!area.isEmpty()) project.backupActiveFrameData(area);
    project.setUnsavedChanges(true);
    return combined;
}

// Replaces the project selection with the floating mask at its offset. overrideBackup also makes
// it the selection's backup.
void TFloatingSelectionUtils::applySelectionToProject(TProject& project, bool overrideBackup) {
    if (!isActive(project)) return;
    TPixelSelection& selection = project.getPixelSelection();
    // ensurePixelSelection resets and enables the selection, so a map exists before it is written.
    if (!selection.getActive()) TPixelSelectionUtil::ensurePixelSelection(project, false);
    TBooleanMap* map = selection.getMap();
    if (map == nullptr) return;
    const TFloatingPixelDefinition& definition = *project.getFloatingPixelDefinition();
    map->clear();
    if (definition.getSelectionMap() != nullptr)
        map->setValues(definition.getOffset().x, definition.getOffset().y, *definition.getSelectionMap());
    if (overrideBackup) selection.backup();
}

void TFloatingSelectionUtils::fixate(TProject& project, bool startCombinedOperation, bool keepAsSelection) {
    if (!isActive(project)) return;
    // With no target layer it only warns and goes on, so the fixation drops the floating pixels as
    // one undoable step; all layers locked stops with an error.
    if (!hasAnyTargetLayer(project)) {
        // The layers it came from are gone: it is dropped as one step that
        // undo takes back, rather than kept where nothing can take it.
        notify(TNotificationKind::nkWarning, "STRING_CONST.layerModification.warning.floatingLayersRemoved");
    } else if (areAllFloatingLayersLocked(project)) {
        notify(TNotificationKind::nkError, "STRING_CONST.layerModification.error.allLayersLocked");
        return;
    }
    std::unique_ptr<TFloatingSelectionFixateOperation> operation =
        TFloatingSelectionFixateOperation::execute(&project, keepAsSelection);
    // An operation that changed nothing is not put into the history.
    if (!operation || operation->isEmpty()) return;
    TOperationHistory& history = project.getOperationHistory();
    // Tells whether this call opened a combined operation; only one opened here is closed here.
    const bool opened = history.openCombinedOperation();
    // The raw pointer stays valid after the append because the history now owns the operation.
    TProcessedOperation* added = operation.get();
    history.append(std::move(operation));
    TProcessedOperationUiConnector::buildAndprocess(added);
    if (TAppEventQueue* queue = getAppEventQueue()) added->applyEvents(*queue, false);
    // With startCombinedOperation the combined operation stays open, so the caller can add further
    // steps to it.
    if (opened && !startCombinedOperation) history.closeCombinedOperation();
}

void TFloatingSelectionUtils::remove(TProject& project, bool keepAsSelection) {
    if (!isActive(project)) return;
    // A failed removal adds nothing to the history.
    std::unique_ptr<TProcessedOperation> operation =
        TFloatingSelectionRemoveOperation::execute(&project, keepAsSelection, true);
    if (!operation) return;
    TProcessedOperation* added = operation.get();
    project.getOperationHistory().append(std::move(operation));
    if (TAppEventQueue* queue = getAppEventQueue()) added->applyEvents(*queue, false);
}

std::unique_ptr<TFloatingSelectionCreateOperation>
TFloatingSelectionUtils::createFromSelection(TProject& project, bool cut, bool activateOverlay) {
    std::unique_ptr<TFloatingSelectionCreateOperation> operation =
        TFloatingSelectionCreateOperation::execute(&project, cut, activateOverlay);
    // An operation that affected no area is destroyed here and null returned, so nothing empty
    // reaches the history.
    if (!operation || operation->getOverallAffectedArea().isEmpty()) return nullptr;
    return operation;
}

void TFloatingSelectionUtils::abort(TProject& project) {
    if (!isActive(project)) return;
    TOperationHistory& history = project.getOperationHistory();
    const int32_t position = findMakingStep(history);
    // findMakingStep gives -1 when there is nothing to take back; it never returns 0.
    if (position <= 0) return;
    // Everything since is undone, the newest first, so that no later step is
    // left applied without its record; a step that cannot be undone ends it
    // there (the user has been told) and nothing is forgotten.
    TProcessedOperationUiConnector connector(&project);
    // Example: made at step 4 with the history at 6, steps 6, 5 and 4 are undone and then trimmed,
    // leaving 3; if the jump stops early the history keeps everything.
    if (!history.jumpTo(position - 1, &connector)) return;
    history.trimTo(position - 1);
}

void TFloatingSelectionUtils::moveBy(TProject& project, TDrawingFramework* drawingFramework, int32_t dx,
                                     int32_t dy) {
    if (!isActive(project)) return;
    // The old position is stored first, so the move can be undone.
    std::unique_ptr<TFloatingSelectionPositionStoreOperation> operation =
        TFloatingSelectionPositionStoreOperation::execute(&project);
    if (!operation) return;
    project.getOperationHistory().append(std::move(operation));
    TFloatingPixelDefinition& definition = *project.getFloatingPixelDefinition();
    const TRectangle formerArea = definition.getProjectArea();
    // New offset before snapping to tiles.
    TPoint offset{definition.getOffset().x + dx, definition.getOffset().y + dy};
    if (isTilePlacing(project)) {
        const TSize tile = getTileSize(project);
        if (tile.cx > 0 && tile.cy > 0) {
            // floor rounds toward minus infinity, so negative offsets snap correctly: -5 with an
            // 8-pixel tile gives floor(-0.625) = -1, so -8, where truncation would give 0.
            offset.x = int32_t(std::floor(double(offset.x) / tile.cx)) * tile.cx;
            offset.y = int32_t(std::floor(double(offset.y) / tile.cy)) * tile.cy;
        }
    }
    definition.setOffset(offset);
    // The overlay, when present, is given the snapped offset as well.
    if (IFloatingPixelsOverlay* overlay = floatingOverlay(project)) overlay->setPlainModeOffset(offset);
    const TRectangle area = definition.getProjectArea();
    // The canvas showing the project draws the former and the new place again.
    if (drawingFramework != nullptr) {
        processEventNow(std::make_unique<TRenderCanvasEvent>(formerArea));
        processEventNow(std::make_unique<TRenderCanvasEvent>(area));
    }
    processEventNow(std::make_unique<TObjectStartEndInfoEvent>(area));
    processEventNow(std::make_unique<TObjectSizeInfoEvent>(area));
}

bool TFloatingSelectionUtils::processKeyToggle(TProject* project, TDrawingFramework* drawingFramework,
                                               uint16_t key, TShiftState extraKeys, bool /*down*/) {
    if (project == nullptr || !isActive(*project)) return false;
    const bool cancel = shortCutMatches("shortCutCancelOperation", key, extraKeys);
    const bool removeKey = shortCutMatches("shortCutRemoveFloatingObject", key, extraKeys);
    const bool finish = shortCutMatches("shortCutFinishOperation", key, extraKeys);
    // Cancel wins over remove, and remove over finish, when one key matches several shortcuts.
    if (cancel || removeKey || finish) {
        if (cancel) {
            // A pasted selection has no history step to go back to, so it is removed; a lifted one
            // is aborted, which undoes the lift.
            if (project->getFloatingPixelDefinition()->getCreatedByPaste())
                remove(*project, false);
            else
                abort(*project);
        } else if (removeKey) {
            remove(*project, false);
            project->getPixelSelection().reset();
        } else {
            // The floating mask is kept as the selection only when a project selection is active.
            fixate(*project, false, project->getPixelSelection().getActive());
        }
        // Both info events are sent without an area once the floating selection has been handled.
        processEventNow(std::make_unique<TObjectSizeInfoEvent>());
        processEventNow(std::make_unique<TObjectStartEndInfoEvent>());
        return true;
    }
    int32_t small = 1;
    int32_t large = 10;
    int32_t smallY = 1;
    int32_t largeY = 10;
    // In tile-placing mode both steps become one tile, e.g. 16 x 8 tiles move by 16 across and 8
    // down for the small and the large keys alike.
    if (isTilePlacing(*project)) {
        const TSize tile = getTileSize(*project);
        small = large = tile.cx;
        smallY = largeY = tile.cy;
    }
    struct TMove {
        const char* name;
        int32_t dx, dy;
    };
    const TMove moves[] = {
        {"shortCutMoveObjectRight", small, 0},     {"shortCutMoveObjectLeft", -small, 0},
        {"shortCutMoveObjectUp", 0, -smallY},      {"shortCutMoveObjectDown", 0, smallY},
        {"shortCutMoveObjectRight10px", large, 0}, {"shortCutMoveObjectLeft10px", -large, 0},
        {"shortCutMoveObjectUp10px", 0, -largeY},  {"shortCutMoveObjectDown10px", 0, largeY},
    };
    // The first matching name in the table wins and one move is made per key press.
    for (const TMove& move : moves)
        if (shortCutMatches(move.name, key, extraKeys)) {
            moveBy(*project, drawingFramework, move.dx, move.dy);
            return true;
        }
    return false;
}

void TPixelSelectionUtil::ensurePixelSelection(TProject& project, bool fillIfEmpty) {
    TPixelSelection& selection = project.getPixelSelection();
    // The selection is always reset, so any earlier selection is lost.
    selection.reset();
    project.enablePixelSelection(true);
    project.backupPixelSelection();
    // With fillIfEmpty an empty map is filled entirely and that full selection is backed up too.
    if (fillIfEmpty && selection.getMap() != nullptr && selection.getMap()->isEmpty()) {
        selection.getMap()->fill();
        project.backupPixelSelection();
    }
}

// Overwrites every mask pixel the frame covers: set where the pixel equals colorIndex, cleared
// elsewhere. Example: colorIndex 3 and row [3, 0, 3] gives set, clear, set; a colorIndex outside
// 0..255 clears them all.
void TPixelSelectionUtil::applyPixelsToSelection(const TFrame& frame, int32_t colorIndex, TBooleanMap& mask) {
    const int32_t width = frame.getWidth();
    std::vector<uint8_t> row(size_t(width > 0 ? width : 0));
    for (int32_t y = 0; y < frame.getHeight(); ++y) {
        frame.getPixels(0, y, row.data(), width);
        for (int32_t x = 0; x < width; ++x)
            if (int32_t(row[size_t(x)]) == colorIndex)
                mask.setValue(x, y);
            else
                mask.clearValue(x, y);
    }
}

std::unique_ptr<TCombinedOperation> TPixelSelectionUtil::cutSelection(TProject& project,
                                                                      TRectangle& overallAffectedArea) {
    using TFilter = TProjectLayerStack::TFilterOption;
    TProjectLayerStack& stack = project.getLayerStack();
    // Only selected, unlocked multi-frame or single-frame layers, including the layers of selected
    // groups.
    const std::vector<std::string> layerIds =
        stack.getLayerIds(TFrameLayerSelection::flsSelected,
                          {TProjectLayer::TLayerType::ltMultiFrame, TProjectLayer::TLayerType::ltSingleFrame},
                          {TFilter::foNotLocked, TFilter::foIncludeLayersOfSelectedGroups});
    const std::vector<int32_t> frames = project.getTimeLine().getSelectedFrames();
    TPixelSelection& selection = project.getPixelSelection();
    const TBooleanMap* mask = selection.getActive() ? selection.getMap() : nullptr;
    // With an active selection only its smallest enclosing area is backed up and stored; without
    // one the whole canvas is cleared.
    TRectangle area = mask != nullptr ? mask->getMinArea(mask->getSize()) : project.getSizeAsRectangle();

    TOperationHistory* history = &project.getOperationHistory();
    auto combined = std::make_unique<TCombinedOperation>(history, "");
    auto multiFrame =
        std::make_unique<TMultiFrameOperation>(history, "", TMultiFrameOperationType::mfotModification, true);
    multiFrame->beginStorage();
    // Reset first, so on failure or with nothing to cut the caller sees an empty area.
    overallAffectedArea = TRectangle();
    TFrameModificationProcessing processing(&project, true, stack.getEnabledPlanes());
    const TCanvasModificationProcessingOptions options{
        TCanvasModificationProcessingOption::cmpoPatternCopy,
        TCanvasModificationProcessingOption::cmpoSimpleStereoDrawing,
        TCanvasModificationProcessingOption::cmpoTileMapping};
    // Cleared once here, not per frame; each frame writes the same marks again.
    project.clearModificationMap();
    if (!area.isEmpty())
        for (const std::string& id : layerIds) {
            TProjectLayer* layer = stack.getLayerById(id);
            if (layer == nullptr || !layer->hasFrames()) continue;
            // Layers without a transparent colour are cleared to index 0.
            const int32_t fill = layer->getTransparentColor() >= 0 ? layer->getTransparentColor() : 0;
            for (int32_t frame : frames) {
                // Selected frames the layer does not have are skipped.
                if (frame < 1 || frame > layer->getFramePlanes()->getFrameCount()) continue;
                project.backupFrameData(layer, frame, area);
                if (mask != nullptr) {
                    project.getModificationMap().setValues(0, 0, *mask);
                    layer->getFramePlanes()->clearFrame(frame, *mask, fill);
                } else {
                    project.getModificationMap().fill(area, true);
                    layer->getFramePlanes()->clearFrame(frame, fill);
                }
                bool stored = multiFrame->store(id, frame, area, layer->getFramePlanes()->getFramePlanes());
                if (stored) {
                    overallAffectedArea.include(processing.processModification(id, frame, area, options));
                    stored = !processing.hasRecordFailed();
                }
                if (!stored) {
                    // As with a lift: nothing is cleared without its undo data.
                    project.restoreFrameData(layer, frame, area);
                    multiFrame->endStorage();
                    revertRecorded(multiFrame.get(), processing);
                    project.backupActiveFrameData(area);
                    project.clearModificationMap();
                    // The area reported so far is dropped along with the reverted changes.
                    overallAffectedArea = TRectangle();
                    return nullptr;
                }
            }
        }
    multiFrame->endStorage();
    combined->addOperation(std::move(multiFrame));
    if (processing.hasRecordedOperation()) combined->addOperation(processing.consumeRecordedOperation());
    // The active frame's backup is renewed only when processing reported a changed area.
    if (!overallAffectedArea.isEmpty()) project.backupActiveFrameData(overallAffectedArea);
    project.clearModificationMap();
    return combined;
}

} // namespace qv
