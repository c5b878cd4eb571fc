// Keeping maps and tiles in step with pixel changes: the canvas update of
// one map after a stroke, and the propagation of changed tiles to the other
// cells that show them.

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "tilemap/tmCanvasModificationMerger.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapModificationRecorder.h"

namespace qv {

namespace {

// The answer the confirmation box gives for Yes; checkNewTileLimit compares the box result with
// it, so any other result, including the 0 left when no box was shown, counts as No.
constexpr int32_t kModalResultYes = 6;
// The library's not-found index, used in TCanvasSyncState as the preferredTileIndex that means no
// preferred tile.
constexpr uint16_t kNoTile = TTileReference::kNotFoundIndex;

// Processes the event at once rather than queueing it; the cell procedures use it for reports they
// send at most once per call.
void sendEngineEvent(TTileMapEngineEventElements element, TProject* project) {
    processAppEventNow(std::make_unique<TTileMapEngineEvent>(TTileMapEngineEventElementsSet{element}, project));
}

// The cells of the tile area whose whole block lies inside the frame and
// inside the map: a map or frame of a hostile size reads nothing outside.
TRectangle usableTileArea(const TRectangle& tileArea, const TTileMap& map, const TFrame& frame,
                          int32_t tileWidth, int32_t tileHeight) {
    // Clipped first to the map's cells, then to the whole tiles of the frame; the integer division
    // drops a partial block, so a frame 100 pixels wide with 16-pixel tiles gives 6 usable columns
    // and column 6 (pixels 96 to 111) is left out.
    TRectangle area = tileArea;
    area.clip(map.getSizeAsRectangle());
    area.clip(TRectangle::fromValues(0, 0, frame.getWidth() / tileWidth, frame.getHeight() / tileHeight));
    return area;
}

// A changed tile's mask, kept as packed rows (the boolean map's own layout)
// when tiles are whole bytes wide, so that every cell of the tile takes it
// in with a few byte operations.
struct TPropagatedTileMask {
    // Borrowed from the merger's change maps, which outlive the propagation loop; packedRows stays
    // empty when the mask is not packable, and orTileMaskIntoChanges takes that as the
    // pixel-by-pixel path.
    const TBooleanMap* mask = nullptr;
    std::vector<uint8_t> packedRows; // tileHeight rows of tileWidth / 8 bytes
    std::vector<int32_t> setRows;    // the rows that hold a set bit
};

// Packing needs whole-byte tile rows and a mask of exactly the tile's size: 16-pixel-wide tiles
// pack, 12-pixel-wide tiles never do.
bool tileMaskPackable(const TBooleanMap& mask, int32_t tileWidth, int32_t tileHeight) {
    return tileWidth % 8 == 0 && mask.getWidth() == tileWidth && mask.getHeight() == tileHeight;
}

// Expects entry.mask set and tileMaskPackable true; for 16 x 16 tiles rowBytes is 2 and packedRows
// holds 32 bytes. Rows without a set bit are left out of setRows so the byte copy can skip them.
void packTileMask(TPropagatedTileMask& entry, int32_t tileWidth, int32_t tileHeight) {
    const size_t rowBytes = size_t(tileWidth / 8);
    entry.packedRows.assign(rowBytes * size_t(tileHeight), 0);
    for (int32_t r = 0; r < tileHeight; ++r) {
        uint8_t* row = entry.packedRows.data() + rowBytes * size_t(r);
        entry.mask->getAsBits(0, r, tileWidth, row);
        if (std::any_of(row, row + rowBytes, [](uint8_t b) { return b != 0; })) entry.setRows.push_back(r);
    }
}

// Sets the mask's bits in the changes at the cell's position: whole bytes
// where the cell starts on a byte of the changes and lies inside them,
// otherwise pixel by pixel.
void orTileMaskIntoChanges(TBooleanMap& changes, const TPropagatedTileMask& entry, TPoint p,
                           int32_t tileWidth, int32_t tileHeight) {
    // The byte path needs a packed mask, a cell starting on a byte boundary of the changes (x of
    // 24 starts at byte 3) and the whole block inside the changes; the bounds are summed in 64
    // bits so a large position cannot overflow.
    const bool wholeBytes = !entry.packedRows.empty() && p.x % 8 == 0 && p.x >= 0 && p.y >= 0 &&
                            int64_t{p.x} + tileWidth <= changes.getWidth() &&
                            int64_t{p.y} + tileHeight <= changes.getHeight();
    if (!wholeBytes) {
        changes.logicOr(p.x, p.y, *entry.mask, TRectangle::fromValues(0, 0, tileWidth, tileHeight));
        return;
    }
    // A packed mask with no set row adds nothing, so the bookkeeping call below is not needed
    // either.
    if (entry.setRows.empty()) return;
    // The row stride comes from the internal (padded) width, not the logical width, so each row
    // lands on its own row of bits.
    const int64_t changesRowBytes = changes.getInternalWidth() / 8;
    const size_t rowBytes = size_t(tileWidth / 8);
    for (int32_t r : entry.setRows) {
        const uint8_t* set = entry.packedRows.data() + rowBytes * size_t(r);
        // Row y + r of the changes, offset by the cell's byte column; the bounds check above keeps
        // every byte inside the map.
        uint8_t* target = changes.getBits() + (int64_t{p.y} + r) * changesRowBytes + p.x / 8;
        for (size_t b = 0; b < rowBytes; ++b)
            target[b] = uint8_t(target[b] | set[b]);
    }
    // Written past the map's own calls: its bookkeeping learns of the new bits.
    changes.bitsWritten();
}

} // namespace

// Per-call state that updateAfterMapCanvasModification builds and hands to placeTileInCell,
// modifyTileInCell and checkNewTileLimit for each changed cell; the flags make reports and the
// many-tiles question happen at most once per call.
struct TTileMapEngine::TCanvasSyncState {
    TTileMap* map = nullptr;
    TFrame* colorFrame = nullptr;
    TFrame* alphaFrame = nullptr;
    const TBooleanMap* changesMap = nullptr;
    uint16_t preferredTileIndex = kNoTile;
    TTileLibraryModificationRecorder* libraryRecorder = nullptr;
    // Raised to kNewTileLimitAfterYes once the user answers Yes, so the question comes back only
    // after that higher count.
    int32_t newTileLimit = kNewTileQuestionLimit;
    // The library's tile count when the call began, so the limit counts only the tiles this call
    // added.
    int32_t startTileCount = 0;
    // Set on a No: later cells get false without the question being shown again.
    bool refused = false;
    // Sticky; updateAfterMapCanvasModification answers its negation.
    bool failed = false;
    bool misplacementReported = false;
    bool missingProjectsReported = false;
    // Sampled once per call; when false, modifyTileInCell reports once and marks the call failed
    // while still working through every cell.
    bool allConnectedProjectsLoaded = true;
    // Tiles already changed in this call; a later cell of one of them is not
    // changed again.
    std::unordered_set<int32_t> modifiedTiles;
    // Duplicate mode: matched tile index -> index of its copy.
    std::unordered_map<int32_t, int32_t> duplicatedTiles;
    // The tiles made in this call (merge mode), and the engine index of
    // each: entry i of newTileIndexes belongs to tile i of the scratch
    // library (entry 0, the empty tile, to none).
    std::unique_ptr<TTileLibrary> newTiles;
    // -1 marks a scratch tile that has no engine tile (yet or any more), so merge mode does not
    // reuse it.
    std::vector<int32_t> newTileIndexes;

    // Without a recorder the addition happens anyway but leaves no undo entry.
    void recordAddition(TProject* project, const TTile& tile) {
        if (libraryRecorder != nullptr)
            libraryRecorder->getModificationEntries().push_back(std::make_unique<TTileAddition>(project, tile));
    }
};

// FCanvasPropagationArea is the pixel area the last propagateCanvasChanges covered, empty when it
// covered nothing, so the result is at least the area passed in.
TRectangle TTileMapEngine::getPropagatedArea(const TRectangle& areaToJoin) const {
    TRectangle joined = areaToJoin;
    joined.include(FCanvasPropagationArea);
    return joined;
}

bool TTileMapEngine::checkNewTileLimit(TCanvasSyncState& state) {
    // Example: with startTileCount 100, the call may go on adding tiles without asking while the
    // library holds fewer than 100 + newTileLimit tiles.
    if (FTileLibrary->getTileCount() - state.startTileCount < state.newTileLimit) return true;
    if (state.refused) return false;
    // Stays 0, read as No, when there is no event queue to show the box.
    int32_t answer = 0;
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(getText("STRING_CONST.tileMapping.warning.manyTilesToBeCreated"),
                               TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
        queue->process(&box, false);
        answer = box.getMsgDlgResult();
    }
    if (answer == kModalResultYes) {
        state.newTileLimit = kNewTileLimitAfterYes;
        return true;
    }
    // No answer counts as No: nobody agreed to the tiles.
    state.refused = true;
    state.failed = true;
    return false;
}

// Place mode: the pixels never become tile content; the cell takes a library tile that shows them,
// else the tile it showed is drawn back. A cell index the library does not hold is drawn back as
// the empty tile without orientation.
void TTileMapEngine::placeTileInCell(TCanvasSyncState& state, int32_t x, int32_t y) {
    ITileLibrary& library = *FTileLibrary;
    TTileReference* cell = state.map->getTile(x, y);
    const TPoint p{x * FTileWidth, y * FTileHeight};
    const TTile* current = cell->tileIndex < library.getTileCount() ? library.getTile(cell->tileIndex) : nullptr;
    const TTileOrientation drawBackOrientation = current != nullptr ? cell->orientation : TTileOrientation();
    if (current == nullptr) current = &library.getEmptyTile();
    auto drawBack = [&] {
        current->placeData(*state.colorFrame, state.alphaFrame, p, drawBackOrientation, nullptr);
    };

    // When no tile shows the pixels, the current tile is drawn back so frame and map agree again;
    // the misplacement is reported only for the first such cell of the call.
    TTileReference match = library.findMatchingTile(*state.colorFrame, state.alphaFrame, p);
    if (match.isNotFound()) {
        if (!state.misplacementReported) {
            state.misplacementReported = true;
            sendEngineEvent(TTileMapEngineEventElements::tmTileMisplacementReverted, FProject);
        }
        drawBack();
        return;
    }
    // Without duplicate mode, or for the empty tile, the cell takes the match; the preferred tile
    // wins when a search limited to that one index also finds it.
    if (!FDuplicateModeEnabled || match.tileIndex == 0) {
        if (state.preferredTileIndex != kNoTile && state.preferredTileIndex < library.getTileCount()) {
            const TTileReference preferred = library.findMatchingTile(
                *state.colorFrame, state.alphaFrame, p, state.preferredTileIndex, state.preferredTileIndex);
            if (!preferred.isNotFound() && preferred.tileIndex == state.preferredTileIndex) match = preferred;
        }
        *cell = match;
        return;
    }
    // Duplicate mode copies each matched tile once per call: later cells that match it take the
    // same copy, each with its own orientation.
    const auto known = state.duplicatedTiles.find(match.tileIndex);
    if (known != state.duplicatedTiles.end()) {
        *cell = TTileReference(uint16_t(known->second), match.orientation);
        return;
    }
    const TTile* matched = library.getTile(match.tileIndex);
    std::unique_ptr<TTile> copy = matched != nullptr ? std::make_unique<TTile>(*matched) : nullptr;
    // On success the copy is taken to be the last tile of the library; a failed add leaves the
    // cell and its pixels as they were.
    if (copy == nullptr || !library.addTile(copy)) {
        // The library is full: the cell keeps its tile, drawn back.
        drawBack();
        return;
    }
    const int32_t copyIndex = library.getTileCount() - 1;
    state.duplicatedTiles[match.tileIndex] = copyIndex;
    state.recordAddition(FProject, *library.getTile(copyIndex));
    *cell = TTileReference(uint16_t(copyIndex), match.orientation);
}

// Modify mode: chooses from the edit modes whether the cell keeps, reuses, creates or auto-places
// a tile, creates it if needed, sets the cell, then writes the pixels into the cell's tile. Index
// 0 and out-of-range indexes are handled as empty cells.
void TTileMapEngine::modifyTileInCell(TCanvasSyncState& state, int32_t x, int32_t y) {
    ITileLibrary& library = *FTileLibrary;
    TTileReference* cell = state.map->getTile(x, y);
    const TPoint p{x * FTileWidth, y * FTileHeight};
    // A cell of an index the library does not hold (a hostile map) counts
    // as an empty cell.
    const bool knownTile = cell->tileIndex != 0 && cell->tileIndex < library.getTileCount();
    const TTile* current = knownTile ? library.getTile(cell->tileIndex) : &library.getEmptyTile();
    const TTileOrientation cellOrientation = knownTile ? cell->orientation : TTileOrientation();
    auto drawBack = [&] {
        current->placeData(*state.colorFrame, state.alphaFrame, p, cellOrientation, nullptr);
    };

    if (!state.allConnectedProjectsLoaded) {
        if (!state.missingProjectsReported) {
            state.missingProjectsReported = true;
            sendEngineEvent(TTileMapEngineEventElements::tmTileChangeRevertedDueToMissingProjects, FProject);
        }
        // The cell is still processed; only the call's answer turns false.
        state.failed = true;
    }

    bool create = false;
    bool modify = true;
    int32_t resultIndex = -1;
    TTileOrientation resultOrientation;
    std::unique_ptr<TTile> candidate;
    int32_t newTilesEntry = -1;

    // An empty or unknown cell: its pixels become a candidate tile, and when they show only the
    // background the cell becomes tile 0 and nothing is created.
    if (!knownTile) {
        candidate = std::make_unique<TTile>(FTileWidth, FTileHeight, library.getIsAlphaEnabled());
        candidate->setData(*state.colorFrame, library.getIsAlphaEnabled() ? state.alphaFrame : nullptr, p);
        if (candidate->isEmpty(library.getBackgroundColor())) {
            cell->tileIndex = 0;
            cell->orientation = TTileOrientation();
            return;
        }
        switch (FNewTilesEditMode) {
        case TNewTilesEditMode::ntemCreateTiles:
            create = true;
            break;
        // Merge mode: the same new content drawn in several cells of one call shares one new tile,
        // found through the scratch library, whose entries map to engine indexes.
        case TNewTilesEditMode::ntemMergeNewTiles: {
            const TTileReference found = state.newTiles->findMatchingTile(*candidate);
            if (!found.isNotFound() && found.tileIndex < state.newTileIndexes.size() &&
                state.newTileIndexes[found.tileIndex] >= 0) {
                resultIndex = state.newTileIndexes[found.tileIndex];
                resultOrientation = found.orientation;
                candidate.reset();
            } else {
                // When the scratch library refuses the tile, it is still created in the engine,
                // only without a scratch entry for later cells to reuse.
                if (state.newTiles->addTile(*candidate)) {
                    newTilesEntry = state.newTiles->getTileCount() - 1;
                    state.newTileIndexes.resize(size_t(newTilesEntry) + 1, -1);
                }
                create = true;
            }
            break;
        }
        case TNewTilesEditMode::ntemReuseMatching: {
            const TTileReference found = library.findMatchingTile(*candidate);
            if (!found.isNotFound()) {
                resultIndex = found.tileIndex;
                resultOrientation = found.orientation;
                candidate.reset();
            } else {
                create = true;
            }
            break;
        }
        }
    } else {
        switch (FExistingTilesEditMode) {
        case TExistingTilesEditMode::etemModify:
            break;
        // A non-empty library tile that matches the pixels, with the changes considered, replaces
        // the cell's tile and is drawn into the frame; modify goes false so no tile content
        // changes.
        case TExistingTilesEditMode::etemAutoPlaceMatching: {
            const TTileReference match =
                library.findMatchingTile(*state.colorFrame, state.alphaFrame, *state.changesMap, p);
            if (!match.isNotFound() && match.tileIndex != 0) {
                resultIndex = match.tileIndex;
                resultOrientation = match.orientation;
                if (const TTile* placed = library.getTile(match.tileIndex)) {
                    placed->placeData(*state.colorFrame, state.alphaFrame, p, match.orientation, nullptr);
                    modify = false;
                }
            }
            break;
        }
        // The current tile is copied and the copy takes the changed pixels; it becomes a new tile
        // for the cell while the original tile and its other cells stay as they were.
        case TExistingTilesEditMode::etemDuplicateAndModify:
            candidate = std::make_unique<TTile>(*current);
            candidate->updateData(*state.colorFrame, candidate->isAlphaEnabled() ? state.alphaFrame : nullptr, p,
                                  cellOrientation, *state.changesMap);
            // The copy keeps the tile's own orientation: the cell shows it as before.
            resultOrientation = cellOrientation;
            create = true;
            modify = false;
            break;
        }
    }

    if (create) {
        // Takes back the scratch entry of this cell, so later cells cannot reuse a tile that never
        // reached the library, and redraws the tile the cell showed.
        auto giveUp = [&] {
            if (newTilesEntry >= 0) {
                state.newTiles->removeTile(newTilesEntry);
                state.newTileIndexes.resize(size_t(newTilesEntry));
            }
            drawBack();
        };
        // A refusal marks the call failed inside checkNewTileLimit; an agreed limit lets the add
        // go on.
        if (!checkNewTileLimit(state)) {
            giveUp();
            return;
        }
        if (!library.addTile(candidate)) {
            // The library is full: the stroke cannot be followed and is
            // taken back as a whole.
            state.failed = true;
            giveUp();
            return;
        }
        // The added tile is taken to be the last one; merge mode links its scratch entry to this
        // index.
        resultIndex = library.getTileCount() - 1;
        if (newTilesEntry >= 0) state.newTileIndexes[size_t(newTilesEntry)] = resultIndex;
        state.recordAddition(FProject, *library.getTile(resultIndex));
    }

    // Set by reuse, merge, auto-place or creation; in plain modify mode the cell keeps its
    // reference.
    if (resultIndex >= 0) *cell = TTileReference(uint16_t(resultIndex), resultOrientation);

    // Each tile's content is updated once per call, from the first cell of it that changed; the
    // copy taken before goes into the undo entry only when updateData reports a change.
    if (modify && cell->tileIndex != 0 && cell->tileIndex < library.getTileCount() &&
        state.modifiedTiles.count(cell->tileIndex) == 0) {
        TTile* tile = library.getTile(cell->tileIndex);
        const TTile before(*tile);
        if (tile->updateData(*state.colorFrame, tile->isAlphaEnabled() ? state.alphaFrame : nullptr, p,
                             cell->orientation)) {
            state.modifiedTiles.insert(cell->tileIndex);
            if (state.libraryRecorder != nullptr)
                state.libraryRecorder->getModificationEntries().push_back(
                    std::make_unique<TTileModification>(FProject, cell->tileIndex, before, *tile));
        }
    }
}

// False on early exits (no project, map, layer, frames or usable cells) and when a cell marked the
// call failed; the map change is recorded over the whole tile area from a clone taken before any
// cell changes.
bool TTileMapEngine::updateAfterMapCanvasModification(
    const TRectangle& areaToUpdate, const TBooleanMap& changesMap, const std::string& layerId, int32_t mapIdx,
    uint16_t preferredTileIndex, TTileMapModificationRecorder* tileMapModificationRecorder,
    TTileLibraryModificationRecorder* tileLibraryModificationRecorder) {
    if (FProject == nullptr) return false;
    const std::string id = determineLayerId(layerId);
    TTileMap* map = getTileMap(id, mapIdx);
    TProjectLayer* layer = FProject->getLayerStack().getLayerById(id);
    if (map == nullptr || layer == nullptr) return false;
    TCanvasSyncState state;
    state.map = map;
    if (!getFrames(*layer, mapIdx, state.colorFrame, state.alphaFrame)) return false;
    // Without alpha in the library, matching and drawing ignore the alpha frame.
    if (!FTileLibrary->getIsAlphaEnabled()) state.alphaFrame = nullptr;

    TRectangle area = areaToUpdate;
    area.clip(state.colorFrame->getRectangle());
    if (area.isEmpty()) return false;
    const TRectangle tileArea = usableTileArea(getTileArea(area), *map, *state.colorFrame, FTileWidth, FTileHeight);
    if (tileArea.isEmpty()) return false;

    const std::unique_ptr<TTileMap> previousMap = map->clone();
    state.changesMap = &changesMap;
    state.preferredTileIndex = preferredTileIndex;
    state.libraryRecorder = tileLibraryModificationRecorder;
    state.allConnectedProjectsLoaded = isAllConnectedProjectsLoaded(false);
    state.startTileCount = FTileLibrary->getTileCount();
    state.newTiles = std::make_unique<TTileLibrary>();
    state.newTiles->initialize(FTileWidth, FTileHeight, FTileLibrary->getIsAlphaEnabled());
    state.newTiles->setAllowMirrorX(FTileLibrary->getAllowMirrorX());
    state.newTiles->setAllowMirrorY(FTileLibrary->getAllowMirrorY());
    // Entry 0 stands for the scratch library's empty tile, which has no engine tile.
    state.newTileIndexes.assign(1, -1);

    ITileLibrary& library = *FTileLibrary;
    for (int32_t y = tileArea.top; y < tileArea.top + tileArea.height; ++y)
        for (int32_t x = tileArea.left; x < tileArea.left + tileArea.width; ++x) {
            const TTileReference* cell = map->getTile(x, y);
            const TPoint p{x * FTileWidth, y * FTileHeight};
            // Unlike modifyTileInCell, index 0 counts as known here, so an empty cell whose pixels
            // are still empty is skipped.
            const bool knownTile = cell->tileIndex < library.getTileCount();
            const TTile* current = knownTile ? library.getTile(cell->tileIndex) : &library.getEmptyTile();
            const TTileOrientation orientation = knownTile ? cell->orientation : TTileOrientation();
            // A hostile index is never left in a cell that looks empty: it
            // goes through the procedures like any other change.
            if (knownTile && current->compareData(*state.colorFrame, state.alphaFrame, p, orientation)) continue;
            if (FUpdateMode == TTileMapUpdateMode::tmumPlaceTiles)
                placeTileInCell(state, x, y);
            else
                modifyTileInCell(state, x, y);
        }

    if (tileMapModificationRecorder != nullptr) {
        // Compares the clone with the map over the tile area; an empty comparison adds no undo
        // entry.
        auto record = std::make_unique<TMapAreaModification>(FProject, id, mapIdx, *previousMap, *map, tileArea);
        if (!record->isEmpty()) tileMapModificationRecorder->getMapModificationEntries().push_back(std::move(record));
    }
    return !state.failed;
}

// Redraws, within the maximum area, every cell that shows a tile changed in the modified area, and
// adds the tile's change mask to the changes. The covered area is reset first, so an early return
// leaves it empty; duplicate-and-modify leaves the original tiles unchanged, so nothing
// propagates.
void TTileMapEngine::propagateCanvasChanges(const TRectangle& areaWithModifications,
                                            const TRectangle& maxPropagationArea, TBooleanMap* changesMap,
                                            const std::string& layerId, int32_t mapIdx) {
    FCanvasPropagationArea = TRectangle::emptyRectangle();
    if (FProject == nullptr || changesMap == nullptr) return;
    TRectangle modified = areaWithModifications;
    modified.clip(FProject->getSizeAsRectangle());
    TRectangle maximum = maxPropagationArea;
    maximum.clip(FProject->getSizeAsRectangle());
    if (modified.isEmpty() || maximum.isEmpty() ||
        FExistingTilesEditMode == TExistingTilesEditMode::etemDuplicateAndModify)
        return;
    const std::string id = determineLayerId(layerId);
    TProjectLayer* layer = FProject->getLayerStack().getLayerById(id);
    TTileMap* map = getTileMap(id, mapIdx);
    TFrame* colorFrame = nullptr;
    TFrame* alphaFrame = nullptr;
    if (layer == nullptr || map == nullptr || !getFrames(*layer, mapIdx, colorFrame, alphaFrame)) return;
    if (!FTileLibrary->getIsAlphaEnabled()) alphaFrame = nullptr;
    const TRectangle tileArea = usableTileArea(getTileArea(modified), *map, *colorFrame, FTileWidth, FTileHeight);
    const TRectangle maxTileArea = usableTileArea(getTileArea(maximum), *map, *colorFrame, FTileWidth, FTileHeight);
    if (tileArea.isEmpty() || maxTileArea.isEmpty()) return;

    // Collects the tiles changed by the pixels of the modified cells, with a change mask per tile.
    TCanvasModificationMerger merger(FTileLibrary);
    merger.mergeModification(*colorFrame, alphaFrame, tileArea, *changesMap, *map);
    const auto& modifiedTiles = merger.getModifiedTiles();
    const auto& changeMaps = merger.getModifiedTilesChangeMaps();
    if (modifiedTiles.isEmpty()) return;
    // The merged tiles by index, for a lookup per cell without hashing.
    uint16_t highestIndex = 0;
    for (const auto& entry : modifiedTiles)
        highestIndex = std::max(highestIndex, entry.first);
    std::vector<const TTile*> tileOfIndex(size_t(highestIndex) + 1, nullptr);
    std::vector<TPropagatedTileMask> maskOfIndex(size_t(highestIndex) + 1);
    for (const auto& entry : modifiedTiles) {
        tileOfIndex[entry.first] = entry.second.get();
        if (const TBooleanMap* mask = changeMaps.getValue(entry.first)) {
            TPropagatedTileMask& packed = maskOfIndex[entry.first];
            packed.mask = mask;
            if (tileMaskPackable(*mask, FTileWidth, FTileHeight))
                packTileMask(packed, FTileWidth, FTileHeight);
        }
    }
    for (int32_t y = maxTileArea.top; y < maxTileArea.top + maxTileArea.height; ++y) {
        // The cells of a row lie side by side.
        const TTileReference* cells = map->getTile(maxTileArea.left, y);
        for (int32_t i = 0; i < maxTileArea.width; ++i) {
            const TTileReference cell = cells[i];
            if (cell.tileIndex > highestIndex) continue;
            const TTile* tile = tileOfIndex[cell.tileIndex];
            if (tile == nullptr) continue;
            const TPoint p{(maxTileArea.left + i) * FTileWidth, y * FTileHeight};
            bool redraw = true;
            // In auto-place mode a cell whose pixels some library tile already matches is not
            // redrawn.
            if (FExistingTilesEditMode == TExistingTilesEditMode::etemAutoPlaceMatching)
                redraw = FTileLibrary->findMatchingTile(*colorFrame, alphaFrame, *changesMap, p).isNotFound();
            if (redraw) {
                tile->placeData(*colorFrame, alphaFrame, p, cell.orientation, nullptr);
                // The tile's changed pixels join the changes, as the block mask lies.
                const TPropagatedTileMask& mask = maskOfIndex[cell.tileIndex];
                if (mask.mask != nullptr)
                    orTileMaskIntoChanges(*changesMap, mask, p, FTileWidth, FTileHeight);
            }
            // Every visited cell of a changed tile joins the covered area, redrawn or not.
            FCanvasPropagationArea.include(TRectangle::fromValues(p.x, p.y, FTileWidth, FTileHeight));
        }
    }
}

} // namespace qv
