/*
 * Renumbers indexed-colour pixels after a palette move. setRepositionMap turns the slot-to-source
 * map into a lookup table and a per-value change flag. applyMovement walks layers and frames, and
 * remapFrame records a bitmap undo step over each frame's changed rectangle before rewriting its
 * bytes. On success the collected steps go to the combined operation; on failure they are reverted
 * in reverse order. Tile-map projects in sync mode renumber the tile library instead.
 * commitPaletteMove puts a palette step, the optional renumbering and the palette change into one
 * history entry.
 */
#include "colourui/apPixelMover.h"

#include <algorithm>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/pixels/hiPaletteOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapModificationRecorder.h"

namespace qv {

namespace {

constexpr TFrameContainerType kPixelMoverPlane = TFrameContainerType::fctIndexedColor;

} // namespace

TPixelMover::TPixelMover(TProjectLayerStack& layerStack, TCombinedOperation* undoOperation)
    : FLayerStack(layerStack), FUndoOperation(undoOperation) {
    // The table starts as the identity, so a mover without a map changes no pixel.
    for (int32_t i = 0; i < 256; ++i)
        FRepositionLookupTable[size_t(i)] = uint8_t(i);
}

TPixelMover::~TPixelMover() = default;

void TPixelMover::setRepositionMap(const TIntArray8& repositionMap) {
    // The table is reset first so that nothing from an earlier map survives.
    for (int32_t i = 0; i < 256; ++i)
        FRepositionLookupTable[size_t(i)] = uint8_t(i);
    for (int32_t slot = 0; slot < 256; ++slot) {
        const int32_t source = repositionMap[size_t(slot)];
        // This inverts the map. Example: map[5] = 2 sets lookup[2] = 5, so pixels of value 2
        // become 5. A later slot naming the same source overwrites an earlier one, and -1 or other
        // out-of-range sources are skipped.
        if (source >= 0 && source < 256) FRepositionLookupTable[size_t(source)] = uint8_t(slot);
    }
    for (int32_t i = 0; i < 256; ++i)
        FMoves[size_t(i)] = FRepositionLookupTable[size_t(i)] != i;
}

void TPixelMover::remapBytes(uint8_t* bytes, size_t count, const TByteArray8& lookup) {
    for (size_t i = 0; i < count; ++i)
        bytes[i] = lookup[bytes[i]];
}

bool TPixelMover::remapFrame(TFrame& frame) {
    const int32_t width = frame.getWidth(), height = frame.getHeight();
    uint8_t* pixels = frame.Picture.getPointer();
    // An empty frame or a frame without pixels counts as success with nothing changed.
    if (width <= 0 || height <= 0 || pixels == nullptr) return true;
    // The rectangle of the pixels that change, found before anything changes
    // so that the undo step can take the old pixels from the frame itself.
    int32_t left = width, right = -1, top = -1, bottom = -1;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(width);
        int32_t first = 0;
        // Each row is scanned from both ends for its first and last moving pixel. Example: moving
        // pixels at x = 3 and x = 7 widen the rectangle to at least columns 3..7.
        while (first < width && !FMoves[row[first]])
            ++first;
        if (first == width) continue;
        int32_t last = width - 1;
        while (last > first && !FMoves[row[last]])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0) top = y;
        bottom = y;
    }
    // No moving pixel means no undo step, and FRenumbered is left as it was.
    if (top < 0) return true;
    const TRectangle area = TRectangle::fromValues(left, top, right - left + 1, bottom - top + 1);
    // A step is recorded only when there is an undo operation and a layer set by remapLayer, so a
    // direct call to remapFrame records nothing.
    if (FUndoOperation != nullptr && FLayerInProgress != nullptr) {
        auto step = std::make_unique<TBitmapOperation>(FUndoOperation->getOperationHistory(), "",
                                                       FFrameInProgress, FLayerInProgress->getId());
        // A failed store returns before any byte of this frame changes.
        if (!step->store(area, TPlaneTypeSet{kPixelMoverPlane}, false)) return false;
        if (step->getContainsChanges()) FRecorded.push_back(std::move(step));
    }
    // Every byte of the rectangle is remapped, but unmoved values map to themselves, so only
    // moving pixels change.
    for (int32_t y = top; y <= bottom; ++y)
        remapBytes(pixels + size_t(y) * size_t(width) + size_t(left), size_t(area.width),
                   FRepositionLookupTable);
    FRenumbered = true;
    return true;
}

bool TPixelMover::remapFrameContainer(TFrameContainer& container) {
    // FFrameInProgress advances for every array slot, including null ones, so it tracks the
    // frame's position in the array.
    FFrameInProgress = 0;
    const TFrameArray frames = container.getAsArray();
    for (TFrame* frame : frames) {
        if (frame != nullptr) {
            if (!remapFrame(*frame)) return false;
            if (container.isSingleFrameInstance()) break;
        }
        ++FFrameInProgress;
    }
    return true;
}

bool TPixelMover::remapLayer(TProjectLayer& layer, int32_t frameIndex) {
    if (!layer.hasFrames()) return true;
    TFrameContainer* container = layer.getFramePlanes()->getPlane(kPixelMoverPlane);
    if (container == nullptr) return true;
    FLayerInProgress = &layer;
    // When the frames share one palette, every frame is renumbered. Otherwise only frameIndex is
    // renumbered, and it must lie in 1..frame count; an index outside that range changes nothing
    // and still succeeds.
    if (container->isPalettesEqual()) return remapFrameContainer(*container);
    if (frameIndex < 1 || frameIndex > container->getFrameCount()) return true;
    FFrameInProgress = frameIndex;
    TFrame* frame = container->getFrame(frameIndex);
    return frame == nullptr || remapFrame(*frame);
}

bool TPixelMover::applyMovement(const std::string& layerId, int32_t frameIndex) {
    bool done = true;
    // With shared palettes the loop stops at the first layer that fails.
    if (FLayerStack.isLayerColorPalettesEqual()) {
        for (const auto& layer : FLayerStack.getLayers())
            if (!(done = remapLayer(*layer, frameIndex))) break;
    } else if (TProjectLayer* layer = FLayerStack.getLayerById(layerId)) {
        done = remapLayer(*layer, frameIndex);
    }
    if (!done) {
        // Every frame changed so far is restored before the failure is reported.
        putBack();
        return false;
    }
    handOver();
    return true;
}

void TPixelMover::putBack() {
    // The steps recorded so far hold the old pixels of every frame changed.
    for (auto step = FRecorded.rbegin(); step != FRecorded.rend(); ++step)
        (void)(*step)->revert();
    FRecorded.clear();
    FRenumbered = false;
}

void TPixelMover::handOver() {
    // Without an undo operation the recorded steps are simply discarded.
    if (FUndoOperation != nullptr)
        for (auto& step : FRecorded)
            FUndoOperation->addOperation(std::move(step));
    FRecorded.clear();
}

bool TPixelMover::applyMovementToTileLibrary(TProject& project, std::string& errorText) {
    TTileMapEngine* engine = project.getTileMapEngine();
    if (engine == nullptr) {
        errorText = getText("STRING_CONST.tileMapping.error.tileLibraryNotAvailable");
        return false;
    }
    // The tiles' colour frames are renumbered in place; one tile-engine step
    // keeps every changed tile before and after, and the maps show the
    // renumbered tiles again.
    ITileLibrary& library = engine->getTileLibrary();
    auto recorder = std::make_unique<TTileLibraryModificationRecorder>();
    for (int32_t index = 0; index < library.getTileCount(); ++index) {
        TTile* tile = library.getTile(index);
        if (tile == nullptr) continue;
        // The copy taken before the remap is what lets matches decide whether the tile changed,
        // and it serves as the old state of the undo entry.
        TTile before(*tile);
        TFrame& colours = tile->getColorFrame();
        remapBytes(colours.Picture.getPointer(), size_t(colours.getWidth()) * size_t(colours.getHeight()),
                   FRepositionLookupTable);
        // The hashes are reset after the bytes change, before the comparison.
        tile->resetHashes();
        if (!tile->matches(before))
            recorder->getModificationEntries().push_back(
                std::make_unique<TTileModification>(&project, index, before, *tile));
    }
    // The maps are rendered again even when no tile changed.
    engine->renderMaps(true);
    // FRenumbered stays false when no tile changed, but applyMovementToPixels reports
    // pmrRenumbered on this path either way.
    if (recorder->isEmpty()) return true;
    FRenumbered = true;
    if (FUndoOperation != nullptr)
        FUndoOperation->addOperation(std::make_unique<TTileEngineOperation>(
            &project.getOperationHistory(), "", nullptr, std::move(recorder)));
    return true;
}

TPixelMoveResult applyMovementToPixels(TProject& project, const TIntArray8& moveMap, TCombinedOperation* undo,
                                       std::string& errorText) {
    errorText.clear();
    TPixelMover mover(project.getLayerStack(), undo);
    mover.setRepositionMap(moveMap);
    const TProjectPartFactories& parts = getProjectPartFactories();
    TTileMapEngine* engine = project.getTileMapEngine();
    // The tile path is taken only when tile mapping is on, an engine exists and the sync-mode hook
    // is present and reports sync.
    const bool tilesInSync = project.isTileMappingEnabled() && engine != nullptr &&
                             parts.isTileMapEngineInSyncMode != nullptr &&
                             parts.isTileMapEngineInSyncMode(*engine);
    TPixelMoveResult result = TPixelMoveResult::pmrUnchanged;
    if (tilesInSync) {
        // This check runs before any tile is touched, so pmrFailed here leaves everything
        // unchanged.
        if (parts.areAllConnectedProjectsLoaded != nullptr && !parts.areAllConnectedProjectsLoaded(*engine)) {
            errorText = getText("STRING_CONST.tileMapping.error.connectedProjectsNotLoaded");
            return TPixelMoveResult::pmrFailed;
        }
        if (!mover.applyMovementToTileLibrary(project, errorText)) return TPixelMoveResult::pmrFailed;
        result = TPixelMoveResult::pmrRenumbered;
    } else {
        TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
        // This early return skips backupActiveFrameData; only the paths that reach the end call
        // it.
        if (layer == nullptr) return TPixelMoveResult::pmrUnchanged;
        if (!mover.applyMovement(layer->getId(), project.getActiveFrameIndex()))
            return TPixelMoveResult::pmrFailed;
        result = mover.hasRenumbered() ? TPixelMoveResult::pmrRenumbered : TPixelMoveResult::pmrUnchanged;
    }
    project.backupActiveFrameData();
    return result;
}

bool commitPaletteMove(TProject& project, const TIntArray8& moveMap, const TRGBTable8& newPalette,
                       bool renumberPixels, std::string& errorText) {
    errorText.clear();
    TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
    if (layer == nullptr) return false;
    const int32_t frameIndex = project.getActiveFrameIndex();
    TOperationHistory& history = project.getOperationHistory();
    auto combined = std::make_unique<TCombinedOperation>(&history, "");
    auto palette = std::make_unique<TPaletteOperation>(&history, "", frameIndex, layer->getId());
    // The palette step is stored before any pixel changes, so undoing the combined operation
    // restores the palette together with the pixels.
    palette->store(false);
    combined->addOperation(std::move(palette));
    if (renumberPixels &&
        applyMovementToPixels(project, moveMap, combined.get(), errorText) == TPixelMoveResult::pmrFailed)
        return false;
    project.setColorPalette(layer->getId(), frameIndex, newPalette,
                            TFramePaletteStorageMode::fpsBackupCurrent, true);
    // The combined entry joins the history only after the palette has been set.
    history.append(std::move(combined));
    project.setUnsavedChanges(true);
    return true;
}

} // namespace qv
