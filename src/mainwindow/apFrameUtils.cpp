/*
 * Frame-level edits on a project: placing pixels from other frame planes into a layer, marking the
 * pixels where two frames differ, clearing frames and swapping two colour indexes. Each editing
 * path backs up a frame before changing it, stores the change in one record, and appends that
 * record to the operation history only when every store succeeded. On a failed store, the frames
 * already changed are put back from copies, from the record, or by swapping again. The paths end
 * with backupActiveFrameData. In tile-map sync mode, clearing goes through the tile-map broker and
 * swapping changes the library tiles instead of the pixels.
 */
#include "mainwindow/apFrameUtils.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apItemSelection.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapModificationRecorder.h"
#include "tilemap/tmTileMapOperationBroker.h"
#include "document/selection/apPixelSelection.h"
#include "document/project/apTimeLine.h"

namespace qv {

TRectangle TFrameUtils::placePixels(TProjectLayer& targetLayer, int32_t targetStartFrameIndex, TPoint targetPos,
                                    TFramePlanes& sourceFrames, const std::vector<int32_t>& sourceFrameIndices,
                                    int32_t firstSourceFrameIndex, int32_t numFramesToPlace, TRectangle sourceArea,
                                    int32_t sourceTransparentColor, TProject& hostProject) {
    using O = TCanvasModificationProcessingOption;
    TRectangle overall = TRectangle::emptyRectangle();
    // A layer without frame planes gets nothing placed and no undo step.
    if (!targetLayer.hasFrames()) return overall;
    TFramePlanes& target = *targetLayer.getFramePlanes();
    // The destination starts at targetPos with the size of sourceArea and is clipped to the target
    // canvas; sourceArea is handed to clipAndDelta as well.
    TRectangle destination = TRectangle::fromValues(targetPos, sourceArea.width, sourceArea.height);
    destination.clipAndDelta(sourceArea, TRectangle::fromValues(target.getWidth(), target.getHeight()));
    // Once both rectangles are clipped, the destination takes the clipped source size, so every
    // row copies the same number of pixels from source to target.
    sourceArea.clip(TRectangle::fromValues(sourceFrames.getWidth(), sourceFrames.getHeight()));
    if (destination.isEmpty() || sourceArea.isEmpty()) return overall;
    destination.width = sourceArea.width;
    destination.height = sourceArea.height;

    TOperationHistory& history = hostProject.getOperationHistory();
    // One multi-bitmap record collects every placed frame, so the whole placement undoes in one
    // step.
    auto record = std::make_unique<TMultiBitmapOperation>(&history, "");
    record->beginStorage();
    const TPlaneTypeSet planes = hostProject.getLayerStack().getEnabledPlanes();
    // The processing records only what the propagations add; the placed
    // frames are recorded here, as deltas against their backups.
    TFrameModificationProcessing processing(&hostProject, true, planes);
    processing.recordFrameUndoData = false;
    TBooleanMap copied;
    // The copied map covers only the destination. When it cannot be sized, the call returns before
    // any frame is touched.
    if (!copied.resize(destination.width, destination.height, false)) return overall;
    // row and mask each hold one destination row, and are reused for every plane and every frame.
    std::vector<uint8_t> row(static_cast<size_t>(destination.width)), mask(row.size());
    const bool tileMapping = hostProject.isTileMappingEnabled();
    bool failed = false;
    for (int32_t i = 0; i < numFramesToPlace && size_t(i) < sourceFrameIndices.size(); ++i) {
        // Copy i lands on frame targetStartFrameIndex + sourceFrameIndices[i] - 1. With a start of
        // 5 and indices {1, 3}, the copies go to frames 5 and 7.
        const int32_t frame = targetStartFrameIndex + sourceFrameIndices[size_t(i)] - 1;
        // A target frame past the layer's last frame ends the loop, so later copies are not tried
        // even if their indices are smaller.
        if (frame > target.getFrameCount()) break;
        // Target frames before the first are skipped like those past the end.
        if (frame < 1) continue;
        // The source frame advances one per copy from firstSourceFrameIndex, whatever
        // sourceFrameIndices holds. A source frame outside the planes skips only this copy.
        const int32_t sourceFrame = firstSourceFrameIndex + i;
        if (sourceFrame < 1 || sourceFrame > sourceFrames.getFrameCount()) continue;
        // The backup is taken before any plane is written, so restoreFrameData can return this
        // frame to its prior state if the store fails.
        hostProject.backupFrameData(&targetLayer, frame);
        // The map is cleared for each frame, so it holds only this frame's placed pixels.
        copied.clear();
        const TFrame* sourceColor = sourceFrames.getFrame(TFrameContainerType::fctIndexedColor, sourceFrame);
        for (int32_t y = 0; y < destination.height; ++y) {
            if (sourceColor != nullptr) {
                // A pixel whose colour index equals sourceTransparentColor is masked out. A
                // negative value never equals a byte from 0 to 255, so every pixel is copied.
                sourceColor->getPixels(sourceArea.left, sourceArea.top + y, row.data(), destination.width);
                for (size_t x = 0; x < row.size(); ++x)
                    mask[x] = int32_t(row[x]) != sourceTransparentColor ? 1 : 0;
            } else {
                // Source planes without an indexed colour frame copy every pixel of the area.
                std::fill(mask.begin(), mask.end(), uint8_t(1));
            }
            copied.setAsBytes(0, y, destination.width, mask.data());
            // Every plane type present in both the source and the target is copied with the same
            // mask, so the planes stay aligned pixel for pixel.
            for (TFrameContainerType plane : kAllPlaneTypes) {
                const TFrame* from = sourceFrames.getFrame(plane, sourceFrame);
                TFrame* to = target.contains(plane) ? target.getFrame(plane, frame) : nullptr;
                if (from == nullptr || to == nullptr) continue;
                from->getPixels(sourceArea.left, sourceArea.top + y, row.data(), destination.width);
                to->setPixels(destination.left, destination.top + y, row.data(), destination.width, mask.data());
            }
        }
        // The modification map is reset and then filled with exactly the masked pixels at the
        // destination, so the processing sees only this frame's placement.
        hostProject.clearModificationMap();
        hostProject.getModificationMap().setValues(destination.left, destination.top, copied);
        // The returned area includes what pattern, stereo or tile-mapping propagation added around
        // the placed pixels.
        const TRectangle changed = processing.processModification(
            targetLayer.getId(), frame, destination, {O::cmpoPatternDrawing, O::cmpoSimpleStereoDrawing, O::cmpoTileMapping});
        overall.include(changed);
        // With tile mapping enabled, no bitmap delta is stored. Otherwise the changed area is
        // stored, or the destination when the processing reported an empty area.
        if (!tileMapping && !record->store(targetLayer.getId(), frame, changed.isEmpty() ? destination : changed,
                                           planes, true)) {
            // Reported by the record: the frame and the frames placed
            // before it go back.
            hostProject.restoreFrameData(&targetLayer, frame, hostProject.getSizeAsRectangle());
            failed = true;
            break;
        }
    }
    // Storage is ended before the record is either reverted or appended.
    record->endStorage();
    if (failed) {
        // revertParts puts back the frames that were stored before the failing one.
        if (!record->revertParts()) {
            // The record that could not be read was reported.
        }
        hostProject.clearModificationMap();
        // The active frame backup is refreshed after the revert, so it matches the restored
        // pixels.
        hostProject.backupActiveFrameData();
        return TRectangle::emptyRectangle();
    }
    // The placement record goes into the history before the propagation operation, keeping the two
    // steps in that order.
    if (!record->isEmpty()) history.append(std::move(record));
    if (processing.hasRecordedOperation()) history.append(processing.consumeRecordedOperation());
    hostProject.clearModificationMap();
    // Only the changed area of the active frame backup is refreshed.
    if (!overall.isEmpty()) hostProject.backupActiveFrameData(overall);
    return overall;
}

void TFrameUtils::recordDifferences(const TFrame& frame1, const TFrame& frame2, TBooleanMap& map,
                                    const TRectangle& area) {
    // The area is clipped to both frames. When the clipped area is empty, the map stays as it was.
    TRectangle clipped = area;
    clipped.clip(frame1.getRectangle());
    clipped.clip(frame2.getRectangle());
    if (clipped.isEmpty()) return;
    const size_t count = size_t(clipped.width);
    std::vector<uint8_t> row1(count), row2(count), differs(count);
    for (int32_t y = clipped.top; y < clipped.top + clipped.height; ++y) {
        frame1.getPixels(clipped.left, y, row1.data(), clipped.width);
        frame2.getPixels(clipped.left, y, row2.data(), clipped.width);
        // Bytes are compared index by index. For rows {3,4,5} and {3,7,5}, differs becomes
        // {0,1,0}, so only the middle bit is set.
        for (size_t i = 0; i < count; ++i)
            differs[i] = row1[i] != row2[i] ? 1 : 0;
        map.logicOr(clipped.left, y, clipped.width, differs.data());
    }
}

void TFrameUtils::clearFrames(TProject& project, int32_t firstFrame, int32_t lastFrame,
                              TFrameLayerSelection layerSelection, int32_t fillColor, bool storeUndo) {
    // The selection is sized one past the larger bound so that index is valid. First 8 and last 3
    // give a size of 9 with frames 3 to 8 selected.
    TItemSelection frames(std::max(firstFrame, lastFrame) + 1);
    frames.select(std::min(firstFrame, lastFrame), std::max(firstFrame, lastFrame), true);
    clearFrames(project, frames, layerSelection, fillColor, storeUndo);
}

namespace {

// The planes of one cleared frame as they were, to put back when the
// record of the change cannot be written.
struct TClearedFrameCopy {
    // The layer whose frame was cleared.
    TProjectLayer* layer;
    int32_t frame;
    // One saved copy for each plane type the layer holds.
    std::vector<std::pair<TFrameContainerType, std::unique_ptr<TFrame>>> planes;
};

// Copies every plane the layer has at this frame. If any copy cannot be created, the function
// answers false and the partial copy is dropped rather than added.
bool copyClearedFrame(TProjectLayer& layer, int32_t frame, std::vector<TClearedFrameCopy>& copies) {
    TClearedFrameCopy copy{&layer, frame, {}};
    TFramePlanes& planes = *layer.getFramePlanes();
    for (TFrameContainerType plane : kAllPlaneTypes) {
        if (!planes.contains(plane)) continue;
        std::unique_ptr<TFrame> saved = TFrame::create(*planes.getFrame(plane, frame));
        if (!saved) return false;
        copy.planes.emplace_back(plane, std::move(saved));
    }
    copies.push_back(std::move(copy));
    return true;
}

// Assigns each saved plane back to its frame, undoing the clear without going through the history.
void putClearedFramesBack(std::vector<TClearedFrameCopy>& copies) {
    for (TClearedFrameCopy& copy : copies)
        for (auto& [plane, saved] : copy.planes)
            copy.layer->getFramePlanes()->getFrame(plane, copy.frame)->assign(*saved);
}

} // namespace

void TFrameUtils::clearFrames(TProject& project, const TItemSelection& frameSelection,
                              TFrameLayerSelection layerSelection, int32_t fillColor, bool storeUndo) {
    using TType = TProjectLayer::TLayerType;
    // Only multi-frame and single-frame layers are cleared.
    const TProjectLayerStack::TLayerList layers = project.getLayerStack().getLayers(
        layerSelection, TLayerTypeSet{TType::ltMultiFrame, TType::ltSingleFrame}, {});
    if (layers.empty()) return;
    std::vector<int32_t> frames;
    // The selection starts at index 1; selected frames beyond the project's frame count are
    // dropped.
    for (int32_t i = 1; i < frameSelection.getSize(); ++i)
        if (frameSelection.isSelected(i) && i <= project.getFrameCount()) frames.push_back(i);
    if (frames.empty()) frames.push_back(project.getActiveFrameIndex());

    const TProjectPartFactories& factories = getProjectPartFactories();
    // Sync mode is asked through the factory hook, and only when the hook is set.
    if (project.isTileMappingEnabled() && project.getTileMapEngine() != nullptr &&
        factories.isTileMapEngineInSyncMode != nullptr &&
        factories.isTileMapEngineInSyncMode(*project.getTileMapEngine())) {
        // In sync mode the maps are cleared and the pixels follow them: one
        // step over every cleared frame.
        TTileMapOperationBroker* broker = getTileMapOperationBroker();
        // Without a broker, nothing is cleared at all.
        if (broker == nullptr) return;
        TOperationHistory& history = project.getOperationHistory();
        // opened records whether this call began the combined operation, so it closes only what it
        // opened.
        const bool opened = history.openCombinedOperation();
        for (int32_t frame : frames)
            if (!broker->clearMaps(project, layerSelection, frame, frame)) break;
        if (opened) history.closeCombinedOperation();
        project.backupActiveFrameData();
        return;
    }

    // Without storeUndo there is no record, and every record access below is guarded by storeUndo.
    std::unique_ptr<TMultiFrameOperation> record;
    if (storeUndo) {
        record = std::make_unique<TMultiFrameOperation>(&project.getOperationHistory(), "",
                                                        TMultiFrameOperationType::mfotModification, true);
        record->beginStorage();
    }
    std::vector<TClearedFrameCopy> copies;
    bool failed = false;
    const TRectangle canvas = project.getSizeAsRectangle();
    for (TProjectLayer* layer : layers) {
        // After a failure, the remaining layers are left untouched.
        if (failed) break;
        if (layer->isEffectivelyLocked() || !layer->hasFrames()) continue;
        const int32_t transparent = layer->getTransparentColor();
        // The fill index is chosen in order: the transparent colour, then fillColor, then 0. A
        // transparent colour of -1 with fillColor 12 gives 12.
        const int32_t index = transparent >= 0 ? transparent : fillColor >= 0 ? fillColor : 0;
        for (int32_t frame : frames) {
            // Frames beyond this layer's own frame count are skipped, while other layers still get
            // them.
            if (frame > layer->getFramePlanes()->getFrameCount()) continue;
            if (storeUndo) {
                project.backupFrameData(layer, frame);
                // The copy is taken before the clear, so putClearedFramesBack can restore the
                // frame if the record fails.
                if (!copyClearedFrame(*layer, frame, copies)) {
                    failed = true;
                    break;
                }
            }
            // Only the low byte of the index is passed, with the top bit set beside it. An index
            // of 260 becomes 4.
            project.clearFrame(layer, frame, int32_t(0x80000000u | uint32_t(index & 0xFF)), 0);
            if (storeUndo &&
                !record->store(layer->getId(), frame, canvas, project.getLayerStack().getEnabledPlanes())) {
                failed = true;
                break;
            }
        }
    }
    if (storeUndo) {
        record->endStorage();
        if (failed) {
            // The record was reported where it failed; no cleared frame stays
            // without its undo.
            putClearedFramesBack(copies);
        } else if (record->getContainsChanges()) {
            project.getOperationHistory().append(std::move(record));
        }
    }
    project.backupActiveFrameData();
}

namespace {

// Whether a swap of the two colours would change a pixel of the frame (inside
// the mask when there is one): frames it would leave alone get no backup and
// no part in the undo step.
bool frameHoldsEitherColour(const TFrame& frame, uint8_t colour1, uint8_t colour2, const TBooleanMap* mask) {
    // Equal colours make the swap a no-op, so no frame is counted as changed.
    if (colour1 == colour2) return false;
    // A negative width gives an empty row buffer instead of a huge allocation.
    std::vector<uint8_t> row(size_t(std::max(frame.getWidth(), 0)));
    for (int32_t y = 0; y < frame.getHeight(); ++y) {
        frame.getPixels(0, y, row.data(), frame.getWidth());
        for (int32_t x = 0; x < frame.getWidth(); ++x) {
            const uint8_t pixel = row[size_t(x)];
            // The function answers true at the first pixel with either colour that lies inside the
            // mask. Without a mask, every pixel counts.
            if ((pixel == colour1 || pixel == colour2) && (mask == nullptr || mask->getValue(x, y))) return true;
        }
    }
    return false;
}

// The two colours swapped in the colour frame of every tile of the library,
// which also takes the palette of the active colour frame; one tile-engine
// step records the changed tiles, and the maps of the group show them.
bool swapColorsInTiles(TProject& project, TTileMapEngine& engine, uint8_t colour1, uint8_t colour2) {
    // The palette comes from the active layer's colour frame at the active frame. With no such
    // layer, tiles keep their own palettes.
    const TFrame* paletteSource = nullptr;
    if (TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames())
        paletteSource =
            layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, project.getActiveFrameIndex());
    ITileLibrary& library = engine.getTileLibrary();
    auto recorder = std::make_unique<TTileLibraryModificationRecorder>();
    for (int32_t index = 0; index < library.getTileCount(); ++index) {
        TTile* tile = library.getTile(index);
        if (tile == nullptr) continue;
        // The tile's prior state is kept both for comparison and for the undo entry.
        TTile before(*tile);
        if (paletteSource != nullptr) tile->getColorFrame().setPalettes(*paletteSource);
        tile->getColorFrame().swapColors(colour1, colour2);
        // Hashes are reset after the pixels change, so the comparison below sees the new content.
        tile->resetHashes();
        // Only tiles that actually changed get an undo entry.
        if (!tile->matches(before))
            recorder->getModificationEntries().push_back(
                std::make_unique<TTileModification>(&project, index, before, *tile));
    }
    // When no tile changed, nothing is rendered or recorded and the answer is false.
    if (recorder->isEmpty()) return false;
    engine.renderMaps(true);
    TOperationHistory& history = project.getOperationHistory();
    history.append(std::make_unique<TTileEngineOperation>(&history, "", nullptr, std::move(recorder)));
    // Every loaded project connected to the engine is marked as changed, since they share the
    // library.
    for (TProject* member : engine.getLoadedConnectedProjects())
        member->setUnsavedChanges(true);
    return true;
}

} // namespace

bool TFrameUtils::swapForegroundBackgroundColors(TProject& project, uint8_t foregroundColor,
                                                 uint8_t backgroundColor) {
    using TType = TProjectLayer::TLayerType;
    // The engine is used only when tile mapping is enabled. In sync mode the tiles are swapped
    // instead of the pixels.
    TTileMapEngine* engine = project.isTileMappingEnabled() ? project.getTileMapEngine() : nullptr;
    // With sync mode off the pixels lead and are swapped below; rendering
    // the maps then would overwrite what was drawn since.
    if (engine != nullptr && engine->getSyncModeEnabled()) {
        const bool swapped = swapColorsInTiles(project, *engine, foregroundColor, backgroundColor);
        project.backupActiveFrameData();
        return swapped;
    }
    // Layers in selected groups are included along with the selected layers.
    const TProjectLayerStack::TLayerList layers =
        project.getLayerStack().getLayers(TFrameLayerSelection::flsSelected,
                                          TLayerTypeSet{TType::ltMultiFrame, TType::ltSingleFrame},
                                          {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
    const TItemSelection& frameSelection = project.getTimeLine().getSelection();
    std::vector<int32_t> frames;
    // The frames come from the timeline's selection, with the same rules as in clearFrames.
    for (int32_t i = 1; i < frameSelection.getSize(); ++i)
        if (frameSelection.isSelected(i) && i <= project.getFrameCount()) frames.push_back(i);
    if (frames.empty()) frames.push_back(project.getActiveFrameIndex());

    const TPixelSelection& selection = project.getPixelSelection();
    // The mask is used only while the pixel selection is active.
    const TBooleanMap* mask = selection.getActive() ? selection.getMap() : nullptr;
    const TRectangle canvas = project.getSizeAsRectangle();
    // Only the colour plane is stored, because the swap changes nothing else.
    const TPlaneTypeSet planes{TFrameContainerType::fctIndexedColor};
    TOperationHistory& history = project.getOperationHistory();
    auto record = std::make_unique<TMultiBitmapOperation>(&history, "");
    record->beginStorage();
    struct TSwappedFrame {
        TProjectLayer* layer;
        int32_t frame;
    };
    std::vector<TSwappedFrame> swapped;
    bool failed = false;
    for (TProjectLayer* layer : layers) {
        if (failed) break;
        if (layer->isEffectivelyLocked() || !layer->hasFrames()) continue;
        TFramePlanes& planesOfLayer = *layer->getFramePlanes();
        for (int32_t frame : frames) {
            if (frame > planesOfLayer.getFrameCount()) continue;
            TFrame* color = planesOfLayer.getFrame(TFrameContainerType::fctIndexedColor, frame);
            // Frames without either colour inside the mask get no backup and no store.
            if (color == nullptr || !frameHoldsEitherColour(*color, foregroundColor, backgroundColor, mask))
                continue;
            project.backupFrameData(layer, frame);
            color->swapColors(foregroundColor, backgroundColor, mask);
            // The frame is listed before its store, so a failed store also swaps this frame back.
            swapped.push_back({layer, frame});
            if (!record->store(layer->getId(), frame, canvas, planes, true)) {
                // Reported by the record.
                failed = true;
                break;
            }
        }
    }
    record->endStorage();
    if (failed) {
        // Swapping again puts every changed frame back as it was.
        for (const TSwappedFrame& entry : swapped)
            if (TFrame* color =
                    entry.layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, entry.frame))
                color->swapColors(foregroundColor, backgroundColor, mask);
    } else if (!record->isEmpty()) {
        history.append(std::move(record));
    }
    project.backupActiveFrameData();
    // The answer is false after a failure and when no frame held either colour.
    return !failed && !swapped.empty();
}

} // namespace qv
