// Maintenance of a tile-map engine: optimisation, renumbering, insertion,
// removal, movement and joining of tiles in every map of the group, usage,
// the integrity check, and the changes of the maps' geometry and alpha.

#include <algorithm>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapModificationRecorder.h"

namespace qv {

namespace {

// The progress source id is created on the first call and reused for every report after that.
int32_t maintenanceProgressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// Ends the progress report however the routine is left.
class TMaintenanceProgress {
public:
    // Sends 1 when created and -1 when destroyed, and report clamps percentages to 1..99, so
    // report(0) sends 1 and report(100) sends 99. Copying is deleted so that exactly one object
    // ends the report.
    TMaintenanceProgress() { sendProgress(maintenanceProgressSource(), 1); }
    ~TMaintenanceProgress() { sendProgress(maintenanceProgressSource(), -1); }
    TMaintenanceProgress(const TMaintenanceProgress&) = delete;
    TMaintenanceProgress& operator=(const TMaintenanceProgress&) = delete;
    void report(int32_t percent) { sendProgress(maintenanceProgressSource(), std::clamp(percent, 1, 99)); }
};

// One map of the group with the frames it stands for.
struct TMaintainedMap {
    TTileMapEngine* engine;
    TProject* project;
    TProjectLayer* layer;
    int32_t mapIndex;
    TTileMap* map;
    // Null when the layer has no frame of that number.
    TFrame* colorFrame;
    TFrame* alphaFrame;
};

// Every engine of the group, this one first.
std::vector<TTileMapEngine*> groupEngines(TTileMapEngine& engine) {
    std::vector<TTileMapEngine*> engines;
    for (TProject* project : engine.getLoadedConnectedProjects()) {
        TTileMapEngine* member = project == engine.getProject() ? &engine : project->getTileMapEngine();
        if (member != nullptr && member->getProject() != nullptr) engines.push_back(member);
    }
    return engines;
}

// Each project of the group, each layer with frames (top first), each frame
// number: a shared map is visited once, with the frames of number 1.
void forEachGroupMap(TTileMapEngine& engine, const std::function<void(TMaintainedMap&)>& visit) {
    for (TTileMapEngine* member : groupEngines(engine)) {
        TProject* project = member->getProject();
        for (const auto& layer : project->getLayerStack().getLayers()) {
            if (!layer->hasFrames()) continue;
            const TTileMapLayer* maps = member->getTileMapsOfLayer(layer->getId());
            if (maps == nullptr) continue;
            // A shared single-instance map is visited once. std::min makes a project with no
            // frames visit none.
            const int32_t count =
                maps->getSingleMapInstance() ? std::min(1, project->getFrameCount()) : project->getFrameCount();
            for (int32_t index = 1; index <= count; ++index) {
                TTileMap* map = member->getTileMap(layer->getId(), index);
                if (map == nullptr) continue;
                TMaintainedMap entry{member, project, layer.get(), index, map, nullptr, nullptr};
                // When getFrames fails, both frames are null. That makes blockColumns and
                // blockRows return 0, so the cell loops of the routines skip the map.
                if (!member->getFrames(*layer, index, entry.colorFrame, entry.alphaFrame))
                    entry.colorFrame = entry.alphaFrame = nullptr;
                visit(entry);
            }
        }
    }
}

// The cells whose block lies wholly inside the frames.
int32_t blockColumns(const TMaintainedMap& m, int32_t tileWidth) {
    // Example: a map 10 cells wide, a frame 150 pixels wide and 16-pixel tiles give 150 / 16 = 9
    // columns, so the tenth column, which lies partly outside the frame, is not processed. The
    // tile size must not be 0.
    return m.colorFrame == nullptr ? 0 : std::min(m.map->getWidth(), m.colorFrame->getWidth() / tileWidth);
}
int32_t blockRows(const TMaintainedMap& m, int32_t tileHeight) {
    return m.colorFrame == nullptr ? 0 : std::min(m.map->getHeight(), m.colorFrame->getHeight() / tileHeight);
}

// Null and empty records are dropped, so a map with no changed cell adds no step.
void appendMapRecord(std::unique_ptr<TMapEntriesModification> record, TTileMapModificationRecorder& recorder) {
    if (record && !record->isEmpty()) recorder.getMapModificationEntries().push_back(std::move(record));
}

// Records made aside, handed on when the routine succeeds and taken back
// (maps, then library) when it fails.
struct TAsideRecords {
    TTileMapModificationRecorder maps;
    TTileLibraryModificationRecorder tiles;

    // Clearing after the undo keeps the reverted records from being applied again or handed on
    // later.
    void takeBack() {
        maps.applyModifications(true);
        tiles.applyModifications(true);
        maps.getMapModificationEntries().clear();
        tiles.getModificationEntries().clear();
    }
    // A null recorder drops that kind of record while the changes stay in place. The vectors are
    // cleared afterwards because their moved-from entries are null.
    void handOn(TTileMapModificationRecorder* mapRecorder, TTileLibraryModificationRecorder* libraryRecorder) {
        if (mapRecorder != nullptr)
            for (auto& entry : maps.getMapModificationEntries())
                mapRecorder->getMapModificationEntries().push_back(std::move(entry));
        if (libraryRecorder != nullptr)
            for (auto& entry : tiles.getModificationEntries())
                libraryRecorder->getModificationEntries().push_back(std::move(entry));
        maps.getMapModificationEntries().clear();
        tiles.getModificationEntries().clear();
    }
};

// The block as a new last tile of the library, recorded; false when full.
bool addBlockAsTile(ITileLibrary& library, TProject* project, const TMaintainedMap& m, TPoint position,
                    TTileLibraryModificationRecorder& tiles) {
    // The recorded addition copies the tile that was just appended at the last index.
    if (!library.addTile(*m.colorFrame, m.alphaFrame, position)) return false;
    tiles.getModificationEntries().push_back(
        std::make_unique<TTileAddition>(project, *library.getTile(library.getTileCount() - 1)));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Renumbering

bool TTileMapEngine::resolveUnknownTileMirrors(ITileLibrary& library, TTileMapModificationRecorder* mapRecorder,
                                               TTileLibraryModificationRecorder* libraryRecorder) {
    // Re-checks every used cell whose block fits the frames and sets it to the library's match for
    // those pixels, adding the block as a new tile when nothing matches. Changes collect in aside
    // records; if the library is full, all of them are taken back and false is returned.
    TAsideRecords aside;
    bool ok = true;
    forEachGroupMap(*this, [&](TMaintainedMap& m) {
        // After a failure, the remaining maps are skipped.
        if (!ok) return;
        auto record = std::make_unique<TMapEntriesModification>(m.project, m.layer->getId(), m.mapIndex);
        const int32_t tw = m.engine->getTileWidth();
        const int32_t th = m.engine->getTileHeight();
        const int32_t rows = blockRows(m, th);
        const int32_t columns = blockColumns(m, tw);
        for (int32_t y = 0; y < rows && ok; ++y)
            for (int32_t x = 0; x < columns; ++x) {
                TTileReference* cell = m.map->getTile(x, y);
                if (!cell->orientation.isUsed()) continue;
                const TTileReference previous = *cell;
                const TPoint position{x * tw, y * th};
                TTileReference next = library.findMatchingTile(*m.colorFrame, m.alphaFrame, position);
                if (next.isNotFound()) {
                    // A block the full library refuses would be drawn as the
                    // empty tile by the next render: the whole step fails.
                    if (!addBlockAsTile(library, FProject, m, position, aside.tiles)) {
                        ok = false;
                        break;
                    }
                    next = TTileReference(uint16_t(library.getTileCount() - 1), TTileOrientation());
                }
                if (next.tileIndex >= FTileLibrary->getTileCount()) next = TTileReference();
                if (next == previous) continue;
                *cell = next;
                record->addTileMapEntryChange(x, y, previous, next);
            }
        appendMapRecord(std::move(record), aside.maps);
    });
    if (!ok) {
        aside.takeBack();
        return false;
    }
    aside.handOn(mapRecorder, libraryRecorder);
    return true;
}

// Gives every cell whose index the table changes its new tile, but keeps that tile only if it
// still shows the block in an allowed orientation. Otherwise the library is searched, and the
// block is added if nothing matches. Example: table[5] = 3 moves cells of tile 5 to tile 3, and
// the pixels decide how tile 3 is turned or mirrored.
bool TTileMapEngine::remapTiles(const TTileIndexArray& indexTable, TTileMapModificationRecorder* mapRecorder,
                                TTileLibraryModificationRecorder* libraryRecorder) {
    ITileLibrary& library = *FTileLibrary;
    TAsideRecords aside;
    bool ok = true;
    forEachGroupMap(*this, [&](TMaintainedMap& m) {
        if (!ok) return;
        auto record = std::make_unique<TMapEntriesModification>(m.project, m.layer->getId(), m.mapIndex);
        const int32_t tw = m.engine->getTileWidth();
        const int32_t th = m.engine->getTileHeight();
        // With no frame, rows and columns are 0, so *m.colorFrame below is reached only when a
        // frame exists.
        const int32_t rows = blockRows(m, th);
        const int32_t columns = blockColumns(m, tw);
        for (int32_t y = 0; y < rows && ok; ++y)
            for (int32_t x = 0; x < columns; ++x) {
                TTileReference* cell = m.map->getTile(x, y);
                const TTileReference previous = *cell;
                // A hostile index beyond the table is never looked up.
                if (previous.tileIndex >= indexTable.size()) continue;
                const int32_t mapped = indexTable[previous.tileIndex];
                if (mapped == previous.tileIndex) continue;
                // A target beyond the library becomes tile 0. The orientation starts plain and is
                // set from the pixels below.
                TTileReference next(uint16_t(mapped < library.getTileCount() ? mapped : 0), TTileOrientation());
                const TPoint position{x * tw, y * th};
                const TTile* tile = library.getTile(next.tileIndex);
                TTileOrientation orientation;
                bool shown = tile != nullptr &&
                             tile->determineOrientation(*m.colorFrame, m.alphaFrame, position, orientation);
                // A match that needs a mirroring the library no longer allows counts as not shown,
                // which sends the cell to the full library search.
                if (shown && ((orientation.mirrorX && !library.getAllowMirrorX()) ||
                              (orientation.mirrorY && !library.getAllowMirrorY())))
                    shown = false;
                if (shown) {
                    next.orientation = orientation;
                } else {
                    next = library.findMatchingTile(*m.colorFrame, m.alphaFrame, position);
                    if (next.isNotFound()) {
                        if (!addBlockAsTile(library, FProject, m, position, aside.tiles)) {
                            ok = false;
                            break;
                        }
                        next = TTileReference(uint16_t(library.getTileCount() - 1), TTileOrientation());
                    }
                }
                if (next == previous) continue;
                *cell = next;
                record->addTileMapEntryChange(x, y, previous, next);
            }
        appendMapRecord(std::move(record), aside.maps);
    });
    if (!ok) {
        aside.takeBack();
        return false;
    }
    aside.handOn(mapRecorder, libraryRecorder);
    return true;
}

// Applies old→new pairs to every map of the group through TTileMap::relocateTileIndexes, without
// looking at pixels. One record is added to modifications for each map that changed; an empty
// dictionary returns at once.
void TTileMapEngine::relocateTileIndexes(const std::map<int32_t, int32_t>& remapDictionary,
                                         std::vector<std::unique_ptr<TMapModification>>& modifications) {
    if (remapDictionary.empty()) return;
    forEachGroupMap(*this, [&](TMaintainedMap& m) {
        auto record = std::make_unique<TMapEntriesModification>(m.project, m.layer->getId(), m.mapIndex);
        m.map->relocateTileIndexes(remapDictionary,
                                   [&](int32_t x, int32_t y, TTileReference previous, TTileReference next) {
                                       record->addTileMapEntryChange(x, y, previous, next);
                                   });
        if (!record->isEmpty()) modifications.push_back(std::move(record));
    });
}

void TTileMapEngine::relocateTileIndex(int32_t indexToReplace, int32_t replacement,
                                       std::vector<std::unique_ptr<TMapModification>>& modifications) {
    relocateTileIndexes({{indexToReplace, replacement}}, modifications);
}

// ---------------------------------------------------------------------------
// Optimisation

bool TTileMapEngine::optimize(TTileOptimizationSet tileOptimization,
                              TTileLibraryModificationRecorder* libraryRecorder,
                              TTileMapModificationRecorder* mapRecorder) {
    // For an empty set or a missing project, returns true having done nothing. Otherwise it counts
    // usage, folds duplicate and empty tiles into the tiles that take their cells, drops tiles
    // whose count is zero, renumbers every group map, and records the library change as one
    // overall step.
    if (tileOptimization.isEmpty() || FProject == nullptr) return true;
    TMaintenanceProgress progress;
    ITileLibrary& library = *FTileLibrary;
    const int32_t count = library.getTileCount();
    // There is one entry for every possible index up to kMaxTileCount, and merged counts are
    // summed in 64 bits.
    const size_t tableSize = size_t(kMaxTileCount) + 1;
    std::vector<int64_t> usage(tableSize, 0);
    TTileIndexArray table;
    for (size_t i = 0; i < tableSize; ++i)
        table[i] = uint16_t(i);

    std::unique_ptr<TTileLibrary> backup;
    try {
        // A full copy of the library, used to restore it on failure and to build the overall step.
        // If it cannot be allocated, the routine stops before any change.
        backup = std::make_unique<TTileLibrary>();
        backup->assign(library);
    } catch (const std::bad_alloc&) {
        getTileMapEngineDialogs().showError(getText("STRING_CONST.0016"));
        return false;
    }

    if (tileOptimization.contains(TTileOptimization::toRemoveUnusedTiles)) {
        // Counts come from every engine of the group, since every map of the group is renumbered
        // below.
        std::vector<int32_t> counters(tableSize, 0);
        for (TTileMapEngine* member : groupEngines(*this))
            member->updateTileUsage(counters);
        for (size_t i = 0; i < tableSize; ++i)
            usage[i] = counters[i];
    } else {
        // Without removal of unused tiles, every tile counts as used once, so only duplicate and
        // empty tiles can reach zero below.
        std::fill(usage.begin(), usage.end(), 1);
    }
    progress.report(20);

    // Duplicates name the first equal tile (empty tiles name tile 0); the
    // cells of a dropped tile count for the tile that takes them over.
    if (tileOptimization.contains(TTileOptimization::toRemoveDuplicateTiles)) {
        std::vector<TTileReference> duplicates;
        library.findDuplicateTiles(duplicates);
        // duplicates[i] names the first tile equal to tile i. Example: if tiles 3 and 7 are equal,
        // duplicates[7] is 3, so tile 3 takes tile 7's count, tile 7's count drops to 0 and
        // table[7] becomes 3. A tile that is its own first keeps its number, and tile 0 is never a
        // candidate.
        for (int32_t i = 1; i < count && size_t(i) < duplicates.size(); ++i) {
            const int32_t d = duplicates[size_t(i)].tileIndex;
            if (d < i) {
                usage[size_t(d)] += usage[size_t(i)];
                usage[size_t(i)] = 0;
            }
            table[size_t(i)] = uint16_t(std::min(d, i));
        }
    }
    progress.report(50);
    if (tileOptimization.contains(TTileOptimization::toRemoveEmptyTiles)) {
        const int32_t background = library.getBackgroundColor();
        for (int32_t i = 1; i < count; ++i) {
            const TTile* tile = library.getTile(i);
            // A missing tile, or one that is empty in the background colour, hands its count to
            // tile 0 and maps to it.
            if (tile == nullptr || tile->isEmpty(background)) {
                usage[0] += usage[size_t(i)];
                usage[size_t(i)] = 0;
                table[size_t(i)] = 0;
            }
        }
    }

    // The new index of every kept tile is its old one less the dropped
    // tiles below it; every entry then names its target's new index.
    std::vector<int32_t> removed;
    std::vector<uint16_t> newIndex(size_t(count), 0);
    // Example with count 6 and zero usage at tiles 2 and 4: removed is {2, 4} and newIndex gives
    // 1→1, 3→2 and 5→3, so an entry that pointed at 5 then reads 3.
    for (int32_t i = 1; i < count; ++i) {
        if (usage[size_t(i)] == 0)
            removed.push_back(i);
        else
            newIndex[size_t(i)] = uint16_t(i - int32_t(removed.size()));
    }
    for (int32_t i = 1; i < count; ++i) {
        const int32_t target = table[size_t(i)];
        // A target of 0, or one outside the library, maps to the empty tile.
        table[size_t(i)] = target > 0 && target < count ? newIndex[size_t(target)] : uint16_t(0);
    }
    // A removed tile that is its own target has no cells left (or cells the
    // pixels will place anew); its entry names the empty tile for now.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        library.removeTile(*it);
    // The removal above runs from the highest index down, so each index still waiting in removed
    // names its tile when its turn comes.
    progress.report(70);

    TAsideRecords aside;
    // Cells first take the new numbers, then mirrored cells are matched
    // afresh (mirroring may have been switched off since they were placed).
    bool ok = remapTiles(table, &aside.maps) && resolveUnknownTileMirrors(library, &aside.maps);
    // Neither step is given a library recorder, so tiles they add are covered by the backup. On
    // failure, the map changes are undone, the library is copied back from the backup and the
    // full-library error is shown.
    if (!ok) {
        aside.maps.applyModifications(true);
        library.assign(*backup);
        getTileMapEngineDialogs().showError(getText("STRING_CONST.tileMapping.error.tileLibraryFull"));
        return false;
    }
    // Ambiguity marks are refreshed once the final tile set is in place.
    library.markAmbiguousTiles();
    progress.report(90);
    // Nothing dropped and nothing added: the library is as it was, and a
    // step of no change is not recorded.
    if (removed.empty() && library.getTileCount() == backup->getTileCount()) {
        aside.handOn(mapRecorder, nullptr);
        return true;
    }
    std::unique_ptr<TOverallModification> overall;
    try {
        // The whole library before and after forms one step. An allocation failure here undoes the
        // map changes and restores the backup, as above.
        overall = std::make_unique<TOverallModification>(FProject, *backup, library);
    } catch (const std::bad_alloc&) {
        aside.maps.applyModifications(true);
        library.assign(*backup);
        getTileMapEngineDialogs().showError(getText("STRING_CONST.0016"));
        return false;
    }
    if (libraryRecorder != nullptr) libraryRecorder->getModificationEntries().push_back(std::move(overall));
    aside.handOn(mapRecorder, nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// Tile operations

bool TTileMapEngine::insertTile(int32_t position, const TTile& tile, TTileMapModificationRecorder* mapRecorder,
                                TTileLibraryModificationRecorder* libraryRecorder) {
    // Inserts a copy at position 1 to count, that is after tile 0 and at most at the end, and
    // shifts higher indexes in every group map. It refuses a full library, a tile of another size
    // or alpha state, and a group whose connected projects are not all loaded.
    ITileLibrary& library = *FTileLibrary;
    const int32_t count = library.getTileCount();
    if (FProject == nullptr || position < 1 || position > count || count >= kMaxTileCount) return false;
    if (tile.getWidth() != library.getTileWidth() || tile.getHeight() != library.getTileHeight() ||
        tile.isAlphaEnabled() != library.getIsAlphaEnabled())
        return false;
    if (!isAllConnectedProjectsLoaded(true)) return false;
    auto insertion = std::make_unique<TTileInsertion>(FProject, tile, position);
    std::unique_ptr<TTile> copy = std::make_unique<TTile>(tile);
    if (!library.insertTile(position, copy)) return false;
    std::map<int32_t, int32_t> dictionary;
    // The count has already grown by one, so getTileCount() - 2 is the last old index. Example:
    // old count 5 and insertion at 2 give 2→3, 3→4 and 4→5.
    for (int32_t k = position; k <= library.getTileCount() - 2; ++k)
        dictionary[k] = k + 1;
    TTileMapModificationRecorder maps;
    relocateTileIndexes(dictionary, maps.getMapModificationEntries());
    if (libraryRecorder != nullptr) libraryRecorder->getModificationEntries().push_back(std::move(insertion));
    if (mapRecorder != nullptr)
        for (auto& entry : maps.getMapModificationEntries())
            mapRecorder->getMapModificationEntries().push_back(std::move(entry));
    return true;
}

bool TTileMapEngine::removeTile(int32_t position, TTileMapModificationRecorder* mapRecorder,
                                TTileLibraryModificationRecorder* libraryRecorder) {
    ITileLibrary& library = *FTileLibrary;
    const int32_t count = library.getTileCount();
    // Tile 0 and indexes outside the library cannot be removed.
    if (FProject == nullptr || position < 1 || position >= count) return false;
    if (!isAllConnectedProjectsLoaded(true)) return false;
    // Cells showing the tile become tile 0 and higher indexes move down: count 5 and removal of
    // tile 2 give {2→0, 3→2, 4→3}. The deletion record copies the tile before it leaves the
    // library.
    std::map<int32_t, int32_t> dictionary{{position, 0}};
    for (int32_t k = position + 1; k < count; ++k)
        dictionary[k] = k - 1;
    auto deletion = std::make_unique<TTileDeletion>(FProject, *library.getTile(position), position);
    TTileMapModificationRecorder maps;
    relocateTileIndexes(dictionary, maps.getMapModificationEntries());
    library.removeTile(position);
    if (mapRecorder != nullptr)
        for (auto& entry : maps.getMapModificationEntries())
            mapRecorder->getMapModificationEntries().push_back(std::move(entry));
    if (libraryRecorder != nullptr) libraryRecorder->getModificationEntries().push_back(std::move(deletion));
    return true;
}

bool TTileMapEngine::removeTiles(std::vector<int32_t> tileIndexes, TTileMapModificationRecorder* mapRecorder,
                                 TTileLibraryModificationRecorder* libraryRecorder) {
    ITileLibrary& library = *FTileLibrary;
    const int32_t count = library.getTileCount();
    // Only removable tiles count: tile 0 and indexes outside the library are
    // left out, and each tile goes once.
    std::set<int32_t> members;
    for (int32_t index : tileIndexes)
        if (index >= 1 && index < count) members.insert(index);
    if (FProject == nullptr || members.empty()) return false;
    if (!isAllConnectedProjectsLoaded(true)) return false;
    std::map<int32_t, int32_t> dictionary;
    int32_t passed = 0;
    // Only indexes from the lowest member upward change. Example with members {2, 4} and count 6:
    // 2 is skipped (passed becomes 1), 3→2, 4 is skipped (passed becomes 2), 5→3.
    for (int32_t k = *members.begin(); k < count; ++k) {
        if (members.count(k) != 0) {
            ++passed;
            continue;
        }
        dictionary[k] = k - passed;
    }
    TTileMapModificationRecorder maps;
    relocateTileIndexes(dictionary, maps.getMapModificationEntries());
    TTileLibraryModificationRecorder tiles;
    // Removing from the highest index down keeps the lower members naming the same tiles. Each
    // deletion record is taken before its tile is removed.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        tiles.getModificationEntries().push_back(
            std::make_unique<TTileDeletion>(FProject, *library.getTile(*it), *it));
        library.removeTile(*it);
    }
    if (mapRecorder != nullptr)
        for (auto& entry : maps.getMapModificationEntries())
            mapRecorder->getMapModificationEntries().push_back(std::move(entry));
    if (libraryRecorder != nullptr)
        for (auto& entry : tiles.getModificationEntries())
            libraryRecorder->getModificationEntries().push_back(std::move(entry));
    return true;
}

bool TTileMapEngine::moveTile(int32_t startPosition, int32_t destinationPosition,
                              TTileMapModificationRecorder* mapRecorder,
                              TTileLibraryModificationRecorder* libraryRecorder) {
    ITileLibrary& library = *FTileLibrary;
    const int32_t count = library.getTileCount();
    if (FProject == nullptr || startPosition < 1 || startPosition >= count || destinationPosition < 1 ||
        destinationPosition >= count)
        return false;
    if (startPosition == destinationPosition) return true;
    if (!isAllConnectedProjectsLoaded(true)) return false;
    library.moveTile(startPosition, destinationPosition);
    // The library is moved first, then the maps. Moving 2 to 5 gives {2→5, 3→2, 4→3, 5→4}; moving
    // 4 to 1 gives {4→1, 1→2, 2→3, 3→4}.
    std::map<int32_t, int32_t> dictionary{{startPosition, destinationPosition}};
    if (destinationPosition >= startPosition) {
        for (int32_t k = startPosition + 1; k <= destinationPosition; ++k)
            dictionary[k] = k - 1;
    } else {
        for (int32_t k = destinationPosition; k < startPosition; ++k)
            dictionary[k] = k + 1;
    }
    TTileMapModificationRecorder maps;
    relocateTileIndexes(dictionary, maps.getMapModificationEntries());
    if (libraryRecorder != nullptr)
        libraryRecorder->getModificationEntries().push_back(
            std::make_unique<TTileMovement>(FProject, startPosition, destinationPosition));
    if (mapRecorder != nullptr)
        for (auto& entry : maps.getMapModificationEntries())
            mapRecorder->getMapModificationEntries().push_back(std::move(entry));
    return true;
}

bool TTileMapEngine::joinDuplicateTiles(int32_t tileIndex, TTileMapModificationRecorder* mapRecorder,
                                        TTileLibraryModificationRecorder* libraryRecorder) {
    ITileLibrary& library = *FTileLibrary;
    if (FProject == nullptr || tileIndex < 1 || tileIndex >= library.getTileCount()) return false;
    if (!isAllConnectedProjectsLoaded(true)) return false;
    // All tiles equal to the chosen one are joined into the lowest of them. For tile 7 matching
    // {3, 7, 9}: 3 is kept, table[7] and table[9] become 3, every map is remapped, and then 7 and
    // 9 are removed. A repeated index is dropped by unique.
    std::vector<int32_t> members = library.findAllMatchingTileIndices(*library.getTile(tileIndex));
    members.erase(std::remove(members.begin(), members.end(), tileIndex), members.end());
    if (members.empty()) return false;
    members.push_back(tileIndex);
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    const int32_t kept = members.front();
    TTileIndexArray table;
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint16_t(i);
    for (size_t i = 1; i < members.size(); ++i)
        table[size_t(members[i])] = uint16_t(kept);
    TAsideRecords aside;
    // When remapTiles fails it has already taken back its own changes, so only the error is left
    // to show.
    if (!remapTiles(table, &aside.maps, &aside.tiles)) {
        getTileMapEngineDialogs().showError(getText("STRING_CONST.tileMapping.error.tileLibraryFull"));
        return false;
    }
    members.erase(members.begin());
    // Tiles a block needed during the remap came at the end; they are kept
    // and renumbered with the rest.
    if (!removeTiles(members, &aside.maps, &aside.tiles)) {
        // If the removal fails, the remap and any tiles it added are taken back through aside.
        aside.takeBack();
        return false;
    }
    aside.handOn(mapRecorder, libraryRecorder);
    return true;
}

// ---------------------------------------------------------------------------
// Usage

void TTileMapEngine::updateTileUsage(std::vector<int32_t>& tileUsageCounters) const {
    // Adds the tile counts of this project's maps, with a shared map counted once, into counters
    // indexed by tile index. Callers size the vector kMaxTileCount + 1 and call this for every
    // engine of the group.
    if (FProject == nullptr) return;
    for (const auto& layer : FProject->getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        const TTileMapLayer* maps = getTileMapsOfLayer(layer->getId());
        if (maps == nullptr) continue;
        const int32_t count = maps->getSingleMapInstance() ? std::min(1, FProject->getFrameCount())
                                                           : FProject->getFrameCount();
        for (int32_t index = 1; index <= count; ++index)
            if (const TTileMap* map = getTileMap(layer->getId(), index)) map->updateTileUsage(tileUsageCounters);
    }
}

bool TTileMapEngine::isTileUsed(int32_t tileIndex) {
    bool used = false;
    // Once one map uses the tile, the remaining maps are still visited but no longer checked.
    forEachGroupMap(*this, [&](TMaintainedMap& m) {
        if (!used) used = m.map->isTileUsed(tileIndex);
    });
    return used;
}

std::vector<int32_t> TTileMapEngine::findUnusedTiles() {
    std::vector<int32_t> counters(size_t(kMaxTileCount) + 1, 0);
    for (TTileMapEngine* member : groupEngines(*this))
        member->updateTileUsage(counters);
    std::vector<int32_t> unused;
    // Counts cover the whole group, and tile 0 is never reported.
    for (int32_t i = 1; i < FTileLibrary->getTileCount(); ++i)
        if (counters[size_t(i)] == 0) unused.push_back(i);
    return unused;
}

// ---------------------------------------------------------------------------
// Integrity

std::string TTileMapEngine::checkIntegrity() {
    TMaintenanceProgress progress;
    ITileLibrary& library = *FTileLibrary;
    std::string result;
    // Compares every cell of every group map with the pixels it should show, including cells whose
    // block lies outside the frames. The first failing cell ends the check, and its message names
    // the project, the layer caption, the frame number and the cell as x:y.
    forEachGroupMap(*this, [&](TMaintainedMap& m) {
        if (!result.empty()) return;
        const int32_t tw = m.engine->getTileWidth();
        const int32_t th = m.engine->getTileHeight();
        const int32_t height = m.map->getHeight();
        for (int32_t y = 0; y < height && result.empty(); ++y) {
            for (int32_t x = 0; x < m.map->getWidth(); ++x) {
                const TTileReference cell = *m.map->getTile(x, y);
                const TTile* tile = cell.tileIndex < library.getTileCount() ? library.getTile(cell.tileIndex) : nullptr;
                // A block outside the frames, or a frame that is missing, fails too.
                const bool passes = tile != nullptr && m.colorFrame != nullptr &&
                                    tile->compareData(*m.colorFrame, m.alphaFrame, TPoint{x * tw, y * th},
                                                      cell.orientation);
                if (!passes) {
                    result = getTextWithArguments(
                        "STRING_CONST.tileMapping.error.integrityCheckFailed",
                        {m.project->getFilenameShortLabel(TFileNameLabelMode::fnlmProjectOnly),
                         m.layer->getCaption(), std::to_string(m.mapIndex),
                         std::to_string(x) + ":" + std::to_string(y)});
                    break;
                }
            }
            // Progress is reported per row: row 10 of 40 reports 25, and report clamps the value
            // to 1..99.
            if (height > 0) progress.report(int32_t(int64_t(y) * 100 / height));
        }
    });
    return result;
}

// ---------------------------------------------------------------------------
// Geometry

void TTileMapEngine::rotate(TRotationMode rotation) {
    // Turns this engine's maps and the library's tiles. rm180 is the only mode treated as a half
    // turn; every other mode is a quarter turn, which also swaps map size, tile size and mirror
    // flags.
    const bool quarterTurn = rotation != TRotationMode::rm180;
    for (auto& entry : FTileMapsPerLayer) {
        TTileMapLayer& maps = *entry.second;
        for (int32_t idx = 1; idx < maps.getCount(); ++idx) {
            // A shared map is turned once, at index 1.
            if (maps.getSingleMapInstance() && idx > 1) break;
            TTileMap* map = maps.getMap(idx);
            if (map == nullptr) continue;
            map->rotate(rotation);
            // A quarter turn of a mirrored block is the turned tile mirrored
            // the other way: the flags trade places.
            if (!quarterTurn) continue;
            for (int32_t y = 0; y < map->getHeight(); ++y)
                for (int32_t x = 0; x < map->getWidth(); ++x) {
                    TTileReference* cell = map->getTile(x, y);
                    std::swap(cell->orientation.mirrorX, cell->orientation.mirrorY);
                }
        }
    }
    if (quarterTurn) {
        std::swap(FMapWidth, FMapHeight);
        // New maps of every layer get the turned size; the turned maps have it already.
        for (auto& entry : FTileMapsPerLayer)
            entry.second->setMapSize(FMapWidth, FMapHeight);
    }
    // The tiles turn the same way as the maps, so each cell keeps showing its turned block.
    FTileLibrary->rotateTiles(rotation);
    if (quarterTurn) {
        // Tiles that are not square change shape: engine, library and grid
        // keep one tile size.
        std::swap(FTileWidth, FTileHeight);
        FGrid.setWidth(FTileWidth);
        FGrid.setHeight(FTileHeight);
        // A lock grid of whole tiles keeps snapping to whole tiles.
        if (FProject != nullptr && FTileWidth != FTileHeight) {
            TSnapGrid& lock = FProject->getLockGrid();
            // Example: 16×8 tiles become 8×16, so a lock grid of 16×8, the old tile size, is set
            // to 8×16. Any other lock grid is left alone.
            if (lock.getWidth() == FTileHeight && lock.getHeight() == FTileWidth) {
                lock.setWidth(FTileWidth);
                lock.setHeight(FTileHeight);
            }
        }
    }
}

// Flips this engine's maps, with a shared map flipped once, and then the library's tiles. Unlike a
// quarter turn, a flip swaps no sizes or flags here.
void TTileMapEngine::flip(TFlipMode flipMode) {
    for (auto& entry : FTileMapsPerLayer) {
        TTileMapLayer& maps = *entry.second;
        for (int32_t idx = 1; idx < maps.getCount(); ++idx) {
            if (maps.getSingleMapInstance() && idx > 1) break;
            if (TTileMap* map = maps.getMap(idx)) map->flip(flipMode);
        }
    }
    FTileLibrary->flipTiles(flipMode);
}

// Empties each map of this engine, with a shared map emptied once; the library is not touched.
void TTileMapEngine::clearMapContents() {
    for (auto& entry : FTileMapsPerLayer) {
        TTileMapLayer& maps = *entry.second;
        for (int32_t idx = 1; idx < maps.getCount(); ++idx) {
            if (maps.getSingleMapInstance() && idx > 1) break;
            if (TTileMap* map = maps.getMap(idx)) map->clear();
        }
    }
}

// ---------------------------------------------------------------------------
// Alpha

bool TTileMapEngine::enableAlpha(bool enable, int32_t alphaBitDepth) {
    // The library switches first. If it runs out of memory, an error is shown and no project is
    // touched; otherwise every group project follows and the maps are rendered anew.
    ITileLibrary& library = *FTileLibrary;
    const uint8_t background = library.getBackgroundColor();
    try {
        library.enableAlpha(enable, background, alphaBitDepth);
    } catch (const std::bad_alloc&) {
        getTileMapEngineDialogs().showError(getText("STRING_CONST.0016"));
        return false;
    }
    for (TTileMapEngine* member : groupEngines(*this)) {
        TProject* project = member->getProject();
        // The project that asked has switched already; this does nothing for it.
        project->enableAlpha(enable, alphaBitDepth);
        // The library's background colour index becomes each project's transparent colour, in both
        // the layer stack and the project.
        project->getLayerStack().setTransparentColor(background);
        project->setTransparentColorIndex(background);
        // Each project's undo history is cleared and the project is marked unsaved, so no earlier
        // step is undone across the alpha switch.
        project->getOperationHistory().clear();
        project->setUnsavedChanges(true);
    }
    renderMaps(true);
    return true;
}

} // namespace qv
