/*
 * Keeps undoable records of tile-library changes, each able to apply itself forward (redo) or
 * backward (undo) to the library of its project's tile-map engine. The base class re-checks that
 * the project is still live and has an engine, then dispatches to each subclass's apply. Most
 * subclasses bound-check indexes, and those that insert or overwrite tiles also check tile size
 * and alpha before acting. The recorder groups the records of one step, replays them first-to-last
 * on redo and last-to-first on undo, and gathers the tile indexes they touch.
 */
#include "tilemap/tmTileLibraryModificationRecorder.h"

#include <algorithm>
#include <new>

#include "document/project/prLiveProjects.h"
#include "document/project/prProject.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

namespace {

// Whether a kept tile still fits the library: tiles of another size or
// alpha setting (the library was turned or its alpha switched since) are
// never put into it.
bool tileFitsLibraryOfRecord(const TTile& tile, const ITileLibrary& library) {
    return tile.getWidth() == library.getTileWidth() && tile.getHeight() == library.getTileHeight() &&
           tile.isAlphaEnabled() == library.getIsAlphaEnabled();
}

} // namespace

// The live-project number is captured here so that a later project created at the same address is
// not taken for this one.
TTileLibraryModification::TTileLibraryModification(TProject* project)
    : FProject(project), FProjectInstance(getLiveProjectNumber(project)) {}

bool TTileLibraryModification::projectExists() const {
    // The pointer and the captured instance number must both still match.
    return FProject != nullptr && isLiveProject(FProject, FProjectInstance);
}

ITileLibrary* TTileLibraryModification::library() const {
    // FProject is dereferenced without a check; applyModifications calls this only after
    // projectExists.
    TTileMapEngine* engine = FProject->getTileMapEngine();
    return engine != nullptr ? &engine->getTileLibrary() : nullptr;
}

void TTileLibraryModification::applyModifications(bool reverse) {
    if (isEmpty() || !projectExists()) return;
    if (ITileLibrary* target = library()) apply(*target, reverse);
}

// ---------------------------------------------------------------------------

TTileAddition::TTileAddition(TProject* project, const TTile& tile)
    : TTileLibraryModification(project), FTile(freshCopy(tile)) {}

// Undo removes the last tile. This matches the added tile when later records were undone first,
// which the recorder's reverse order provides.
void TTileAddition::apply(ITileLibrary& library, bool reverse) {
    if (reverse) {
        // The library keeps tile 0 whatever happens.
        library.removeTile(library.getTileCount() - 1);
        return;
    }
    if (tileFitsLibraryOfRecord(*FTile, library)) library.addTile(*FTile);
}

TTileInsertion::TTileInsertion(TProject* project, const TTile& tile, int32_t position)
    : TTileLibraryModification(project), FTile(freshCopy(tile)), FPosition(position) {}

void TTileInsertion::apply(ITileLibrary& library, bool reverse) {
    if (reverse) {
        library.removeTile(FPosition);
        return;
    }
    // A position equal to the count is accepted and appends at the end: with 10 tiles, 10 is taken
    // and 11 is refused.
    if (FPosition < 0 || FPosition > library.getTileCount() || !tileFitsLibraryOfRecord(*FTile, library))
        return;
    // A new copy each time keeps the record's own tile intact for later redos.
    std::unique_ptr<TTile> tile = freshCopy(*FTile);
    library.insertTile(FPosition, tile);
}

TTileDeletion::TTileDeletion(TProject* project, const TTile& tile, int32_t position)
    : TTileLibraryModification(project), FTile(freshCopy(tile)), FPosition(position) {}

// Redo removes the tile at the position. Undo puts a copy of the kept tile back under the same
// bounds and fit checks as an insertion.
void TTileDeletion::apply(ITileLibrary& library, bool reverse) {
    if (!reverse) {
        library.removeTile(FPosition);
        return;
    }
    if (FPosition < 0 || FPosition > library.getTileCount() || !tileFitsLibraryOfRecord(*FTile, library))
        return;
    std::unique_ptr<TTile> tile = freshCopy(*FTile);
    library.insertTile(FPosition, tile);
}

TTileMovement::TTileMovement(TProject* project, int32_t positionFrom, int32_t positionTo)
    : TTileLibraryModification(project), FPositionFrom(positionFrom), FPositionTo(positionTo) {}

void TTileMovement::apply(ITileLibrary& library, bool reverse) {
    // Undo swaps the ends: a move from 2 to 5 is undone as a move from 5 to 2.
    const int32_t from = reverse ? FPositionTo : FPositionFrom;
    const int32_t to = reverse ? FPositionFrom : FPositionTo;
    const int32_t count = library.getTileCount();
    if (from < 0 || from >= count || to < 0 || to >= count) return;
    library.moveTile(from, to);
}

TTileModification::TTileModification(TProject* project, int32_t tileIndex, const TTile& initialTile,
                                     const TTile& newTile)
    : TTileLibraryModification(project), FTileIndex(tileIndex), FInitialTile(freshCopy(initialTile)),
      FNewTile(freshCopy(newTile)) {}

void TTileModification::apply(ITileLibrary& library, bool reverse) {
    // The index is checked against the current count before the tile is fetched. The chosen
    // version is then copied into the existing tile.
    if (FTileIndex < 0 || FTileIndex >= library.getTileCount()) return;
    TTile* tile = library.getTile(FTileIndex);
    const TTile& source = reverse ? *FInitialTile : *FNewTile;
    if (tile == nullptr || !tileFitsLibraryOfRecord(source, library)) return;
    tile->assign(&source);
}

void TTileModification::collectTouchedTileIndexes(TTouchedTileIndexes& indexes) const {
    indexes.insert(FTileIndex);
}

TOverallModification::TOverallModification(TProject* project, ITileLibrary& initialLibrary,
                                           ITileLibrary& newLibrary)
    : TTileLibraryModification(project), FInitialLibrary(std::make_unique<TTileLibrary>()),
      FNewLibrary(std::make_unique<TTileLibrary>()) {
    FInitialLibrary->assign(initialLibrary);
    FNewLibrary->assign(newLibrary);
}

TOverallModification::~TOverallModification() = default;

void TOverallModification::apply(ITileLibrary& library, bool reverse) {
    // The whole library is replaced by the kept copy, so no bounds checks are needed.
    library.assign(reverse ? *FInitialLibrary : *FNewLibrary);
}

void TOverallModification::collectTouchedTileIndexes(TTouchedTileIndexes& indexes) const {
    // The larger count is used because the library may have grown or shrunk: with 12 tiles before
    // and 20 after, indexes 0 to 19 are reported.
    const int32_t count = std::max(FInitialLibrary->getTileCount(), FNewLibrary->getTileCount());
    for (int32_t idx = 0; idx < count; ++idx)
        indexes.insert(idx);
}

// ---------------------------------------------------------------------------

void TTileLibraryModificationRecorder::applyModifications(bool reverse) {
    if (reverse) {
        // Undo runs last-first, so a later record built on an earlier one is taken back first.
        for (auto it = FModificationEntries.rbegin(); it != FModificationEntries.rend(); ++it)
            (*it)->applyModifications(true);
    } else {
        for (auto& entry : FModificationEntries)
            entry->applyModifications(false);
    }
}

void TTileLibraryModificationRecorder::collectTouchedTileIndexes(TTouchedTileIndexes& indexes) const {
    // The set merges indexes that several records touch.
    for (const auto& entry : FModificationEntries)
        entry->collectTouchedTileIndexes(indexes);
}

} // namespace qv
