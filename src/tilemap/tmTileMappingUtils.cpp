/*
 * Carries out the tile set window's library commands and the brush's tile picking for a
 * tile-mapping project. Each library command first needs an engine and a library change that
 * checkLibraryChange allows; a refusal is shown as an error box. The engine then writes into fresh
 * map and library recorders: when it refuses, those records are reverted through the broker,
 * otherwise they become one TTileEngineOperation in the project's history. The brush helpers set
 * the brush's tile number from the library and send the brush-tile event. registerTileMappingUtils
 * installs updateBrushTileIndex, through tileUtilsBrushTileUpdater, as the engine's hook for
 * keeping the current brush's number.
 */
#include "tilemap/tmTileMappingUtils.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apTileMappingCommands.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apItemSelection.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapModificationRecorder.h"
#include "tilemap/tmTileMapOperationBroker.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace qv {

namespace tileMappingUtilsDetail {

// Brush tile number for "not a single tile"; the same 65535 the broker reports.
constexpr uint16_t kNoBrushTile = 65535;

// Null when tile mapping is off, so every command below returns early without touching anything.
TTileMapEngine* tileUtilsEngineOf(TProject& project) {
    return project.isTileMappingEnabled() ? project.getTileMapEngine() : nullptr;
}

// The refusal as an error box; true when the change may go ahead.
bool tileUtilsLibraryChangeAllowed(TProject& project) {
    const std::string refusal = TTileSetCommands::checkLibraryChange(project);
    if (refusal.empty()) return true;
    getTileMapEngineDialogs().showError(refusal);
    return false;
}

// A null recorder counts as empty, so a caller may pass nullptr for the part it did not use, as
// emptyTiles does for the maps.
bool tileUtilsNothingRecorded(const TTileMapModificationRecorder* maps,
                              const TTileLibraryModificationRecorder* library) {
    return (maps == nullptr || maps->isEmpty()) && (library == nullptr || library->isEmpty());
}

// The records as one step of the project's history; none when empty.
bool tileUtilsAppendStep(TProject& project, std::unique_ptr<TTileMapModificationRecorder> maps,
                         std::unique_ptr<TTileLibraryModificationRecorder> library) {
    // With nothing recorded no step is added, the function returns false and the recorders are
    // freed on return.
    if (tileUtilsNothingRecorded(maps.get(), library.get())) return false;
    TOperationHistory& history = project.getOperationHistory();
    history.append(std::make_unique<TTileEngineOperation>(&history, "", std::move(maps), std::move(library)));
    return true;
}

// What an engine call that refused left behind is taken back.
void tileUtilsTakeBack(TProject& project, std::unique_ptr<TTileMapModificationRecorder> maps,
                       std::unique_ptr<TTileLibraryModificationRecorder> library) {
    // Reverting is skipped when nothing was recorded, so an untouched project is not redrawn and
    // sends no events.
    if (!tileUtilsNothingRecorded(maps.get(), library.get()))
        TTileMapOperationBroker::revertRecordedModifications(project, std::move(maps), std::move(library));
}

void tileUtilsSendBrushTileChanged(TProject& project) {
    processAppEventNow(std::make_unique<TTileMapEngineEvent>(
        TTileMapEngineEventElementsSet{TTileMapEngineEventElements::tmBrushTileChanged}, &project));
}

// The brush takes the whole tile, the tile number and the project's tables.
bool tileUtilsPickTile(TBitmapBrush& brush, TProject& project, TTileMapEngine& engine, int32_t tileIndex) {
    ITileLibrary& library = engine.getTileLibrary();
    // An index outside the library is rejected before anything changes, leaving the brush as it
    // was.
    if (tileIndex < 0 || tileIndex >= library.getTileCount()) return false;
    TTile* tile = library.getTile(tileIndex);
    // A null slot stands for the empty tile, so the brush then takes the empty tile's pixels.
    if (tile == nullptr) tile = &library.getEmptyTile();
    const TRectangle area = TRectangle::fromValues(0, 0, engine.getTileWidth(), engine.getTileHeight());
    if (!brush.pickFromFrames(tile->getColorFrame(), tile->getAlphaFrame(), area,
                              project.getTransparentColorIndex()))
        return false;
    // The number is set only after the pixels were picked, so a failed pick leaves the old number;
    // the cast holds because index is below the count.
    brush.setTileNumber(uint16_t(tileIndex));
    // The brush's colour tables are copied from the project's selected planes, the alpha plane
    // only when the project has alpha enabled.
    if (const TFrame* colours = project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor))
        if (TFrame* target = brush.getCurrentFrame(TFrameContainerType::fctIndexedColor))
            target->setPalettes(*colours);
    if (project.isAlphaEnabled())
        if (const TFrame* alpha = project.getSelectedFramePlane(TFrameContainerType::fctAlpha))
            if (TFrame* target = brush.getCurrentFrame(TFrameContainerType::fctAlpha))
                target->setPalettes(*alpha);
    return true;
}

std::vector<int32_t> tileUtilsSelectedTiles(const TItemSelection& selection) {
    return selection.getSelectionIndexes(true);
}

void tileUtilsBrushTileUpdater(TProject& project) {
    // Without a current brush the hook does nothing.
    if (TBitmapBrush* brush = getCurrentBrush()) TTileMappingUtils::updateBrushTileIndex(*brush, project);
}

} // namespace tileMappingUtilsDetail

using namespace tileMappingUtilsDetail;

// ---------------------------------------------------------------------------
// TTileMappingUtils: the brush and the library commands of the window

void TTileMappingUtils::updateBrushTileIndex(TBitmapBrush& brush, TProject& project) {
    TTileMapEngine* engine = tileUtilsEngineOf(project);
    if (engine == nullptr) return;
    ITileLibrary& library = engine->getTileLibrary();
    // A brush that is not exactly one tile in size gets 65535 and no event is sent.
    if (brush.getWidth() != library.getTileWidth() || brush.getHeight() != library.getTileHeight()) {
        brush.setTileNumber(kNoBrushTile);
        return;
    }
    const TFrame* colour = brush.getCurrentFrame(TFrameContainerType::fctIndexedColor);
    if (colour == nullptr) return;
    const bool alpha = library.getIsAlphaEnabled();
    // The probe is a tile built from the brush's pixels; the alpha plane is used only when both
    // the library and the brush have alpha, else none is given.
    TTile probe(library.getTileWidth(), library.getTileHeight(), alpha);
    probe.setData(*colour,
                  alpha && brush.isAlphaEnabled() ? brush.getCurrentFrame(TFrameContainerType::fctAlpha)
                                                  : nullptr,
                  TPoint{0, 0});
    int32_t number = -1;
    const int32_t current = brush.getTileNumber();
    // The current number is kept when its tile still matches the probe in any of the four flip
    // combinations; a number outside the library skips this check.
    if (current < library.getTileCount())
        if (TTile* tile = library.getTile(current))
            for (const TTileOrientation orientation :
                 {TTileOrientation(false, false), TTileOrientation(false, true),
                  TTileOrientation(true, false), TTileOrientation(true, true)})
                if (tile->matches(probe, orientation)) {
                    number = current;
                    break;
                }
    // Only when the current tile no longer matches is the library searched; no match falls back to
    // tile 0.
    if (number < 0) {
        const TTileReference found = library.findMatchingTile(probe);
        number = found.isNotFound() ? 0 : found.tileIndex;
    }
    // The event is sent only when the number really changed, e.g. current 3 no longer matching and
    // tile 5 found gives number 5 and one event.
    if (number == current) return;
    brush.setTileNumber(uint16_t(number));
    tileUtilsSendBrushTileChanged(project);
}

bool TTileMappingUtils::cycleBrushTile(TBitmapBrush& brush, TProject& project, int32_t delta) {
    TTileMapEngine* engine = tileUtilsEngineOf(project);
    // A brush without a tile number (65535) cannot cycle, and a zero step does nothing.
    if (engine == nullptr || delta == 0 || brush.getTileNumber() == kNoBrushTile) return false;
    const int32_t count = engine->getTileLibrary().getTileCount();
    if (count < 1) return false;
    // The sum is taken in 64 bits so a large delta cannot overflow.
    const int64_t next = int64_t(brush.getTileNumber()) + delta;
    // Wraps forward by modulo but any negative result goes to the last tile: with 10 tiles, 9 + 1
    // gives 0, 0 - 1 gives 9, and 2 - 5 also gives 9.
    const int32_t index = next < 0 ? count - 1 : int32_t(next % count);
    if (!tileUtilsPickTile(brush, project, *engine, index)) return false;
    processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(&brush));
    tileUtilsSendBrushTileChanged(project);
    return true;
}

bool TTileMappingUtils::emptyTiles(TProject& project, const std::vector<int32_t>& tileIndexes) {
    TTileMapEngine* engine = tileUtilsEngineOf(project);
    if (engine == nullptr || tileIndexes.empty()) return false;
    if (!tileUtilsLibraryChangeAllowed(project)) return false;
    // The running tool interaction is stopped before the library changes under it.
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    ITileLibrary& library = engine->getTileLibrary();
    auto libraryRecorder = std::make_unique<TTileLibraryModificationRecorder>();
    for (int32_t index : tileIndexes) {
        // Tile 0 is the empty tile already.
        if (index <= 0 || index >= library.getTileCount()) continue;
        TTile* tile = library.getTile(index);
        if (tile == nullptr) continue;
        // The replacement takes the empty tile's pixels but keeps the tile's own code; its hashes
        // are reset so none of the copied empty tile's remain.
        TTile emptied(library.getEmptyTile());
        emptied.setCode(tile->getCode());
        emptied.resetHashes();
        // The modification is built before assign so that it captures the tile's old contents as
        // well as the new.
        auto change = std::make_unique<TTileModification>(&project, index, *tile, emptied);
        tile->assign(&emptied);
        tile->resetHashes();
        libraryRecorder->getModificationEntries().push_back(std::move(change));
    }
    // Only library records are kept, since emptying changes pixels but no tile numbers in the
    // maps.
    return tileUtilsAppendStep(project, nullptr, std::move(libraryRecorder));
}

bool TTileMappingUtils::emptySelectedTiles(TProject& project, const TItemSelection& selection) {
    const std::vector<int32_t> indexes = tileUtilsSelectedTiles(selection);
    // An empty selection returns false before any check or error box.
    return !indexes.empty() && emptyTiles(project, indexes);
}

bool TTileMappingUtils::removeTiles(TProject& project, const std::vector<int32_t>& tileIndexes) {
    TTileMapEngine* engine = tileUtilsEngineOf(project);
    if (engine == nullptr || tileIndexes.empty()) return false;
    if (!tileUtilsLibraryChangeAllowed(project)) return false;
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    // Highest first, so that the indexes still to go keep their meaning.
    std::vector<int32_t> indexes = tileIndexes;
    std::sort(indexes.begin(), indexes.end());
    // Sorting and dropping repeats means an index given twice is not removed twice, which would
    // take a different tile: {3, 5, 3} becomes {3, 5}, and 5 is removed before 3.
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    auto mapRecorder = std::make_unique<TTileMapModificationRecorder>();
    auto libraryRecorder = std::make_unique<TTileLibraryModificationRecorder>();
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        if (*it > 0 && *it < engine->getTileLibrary().getTileCount())
            engine->removeTile(*it, mapRecorder.get(), libraryRecorder.get());
    return tileUtilsAppendStep(project, std::move(mapRecorder), std::move(libraryRecorder));
}

bool TTileMappingUtils::removeSelectedTiles(TProject& project, const TItemSelection& selection) {
    const std::vector<int32_t> indexes = tileUtilsSelectedTiles(selection);
    return !indexes.empty() && removeTiles(project, indexes);
}

// ---------------------------------------------------------------------------
// TTileSetCommands

std::string TTileSetCommands::checkLibraryChange(TProject& project) {
    return checkTileMappingGuard(project, true, true);
}

bool TTileSetCommands::moveTile(TProject& project, int32_t start, int32_t destination) {
    TTileMapEngine* engine = tileUtilsEngineOf(project);
    if (engine == nullptr) return false;
    const int32_t count = engine->getTileLibrary().getTileCount();
    // Tile 0 can neither move nor be displaced, so both positions must lie in 1 .. count - 1.
    if (start < 1 || start >= count || destination < 1 || destination >= count || start == destination)
        return false;
    if (!tileUtilsLibraryChangeAllowed(project)) return false;
    auto mapRecorder = std::make_unique<TTileMapModificationRecorder>();
    auto libraryRecorder = std::make_unique<TTileLibraryModificationRecorder>();
    // Whatever the engine recorded before refusing is taken back, leaving the project as before.
    if (!engine->moveTile(start, destination, mapRecorder.get(), libraryRecorder.get())) {
        tileUtilsTakeBack(project, std::move(mapRecorder), std::move(libraryRecorder));
        return false;
    }
    return tileUtilsAppendStep(project, std::move(mapRecorder), std::move(libraryRecorder));
}

namespace tileMappingUtilsDetail {

bool tileUtilsInsertCopy(TProject& project, int32_t position, bool duplicate) {
    TTileMapEngine* engine = tileUtilsEngineOf(project);
    if (engine == nullptr) return false;
    ITileLibrary& library = engine->getTileLibrary();
    if (position < 1 || position >= library.getTileCount()) return false;
    if (!tileUtilsLibraryChangeAllowed(project)) return false;
    // A duplicate copies the tile at position, otherwise the empty tile; a null slot at position
    // makes the duplicate fail.
    const TTile* source = duplicate ? library.getTile(position) : &library.getEmptyTile();
    if (source == nullptr) return false;
    TTile tile(*source);
    // The copy's hashes are reset so it does not carry the source's.
    tile.resetHashes();
    auto mapRecorder = std::make_unique<TTileMapModificationRecorder>();
    auto libraryRecorder = std::make_unique<TTileLibraryModificationRecorder>();
    if (!engine->insertTile(position, tile, mapRecorder.get(), libraryRecorder.get())) {
        tileUtilsTakeBack(project, std::move(mapRecorder), std::move(libraryRecorder));
        return false;
    }
    return tileUtilsAppendStep(project, std::move(mapRecorder), std::move(libraryRecorder));
}

} // namespace tileMappingUtilsDetail

bool TTileSetCommands::insertEmptyTile(TProject& project, int32_t position) {
    return tileUtilsInsertCopy(project, position, false);
}

bool TTileSetCommands::insertDuplicateTile(TProject& project, int32_t position) {
    return tileUtilsInsertCopy(project, position, true);
}

bool TTileSetCommands::joinDuplicateTiles(TProject& project, int32_t index) {
    TTileMapEngine* engine = tileUtilsEngineOf(project);
    // Unlike moving and inserting, index 0 is accepted here.
    if (engine == nullptr || index < 0 || index >= engine->getTileLibrary().getTileCount()) return false;
    if (!tileUtilsLibraryChangeAllowed(project)) return false;
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    auto mapRecorder = std::make_unique<TTileMapModificationRecorder>();
    auto libraryRecorder = std::make_unique<TTileLibraryModificationRecorder>();
    if (!engine->joinDuplicateTiles(index, mapRecorder.get(), libraryRecorder.get())) {
        tileUtilsTakeBack(project, std::move(mapRecorder), std::move(libraryRecorder));
        return false;
    }
    return tileUtilsAppendStep(project, std::move(mapRecorder), std::move(libraryRecorder));
}

void TTileSetCommands::updateAfterLibraryChange(TProject& project) {
    TTileMapEngine* engine = tileUtilsEngineOf(project);
    if (engine == nullptr) return;
    // Marks the group unsaved, refreshes the duplicate marks and draws every map into the pixels,
    // in that order, before the frame data is backed up.
    engine->setUnsavedChangesToAllProjects();
    engine->getTileLibrary().markAmbiguousTiles();
    engine->renderMaps(true);
    // The next stroke is recorded against the pixels the maps show now.
    project.backupActiveFrameData();
    // The events go out only after the backup, so the windows see the frame the next stroke is
    // recorded against.
    processAppEventNow(TFrameModificationEvent::createForActiveFrame(&project));
    processAppEventNow(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{
        TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueTileLibrary}));
}

bool TTileSetCommands::useTileAsBrush(TBitmapBrush& brush, TProject& project, int32_t tileIndex,
                                      bool autoActivatePlaceMode) {
    TTileMapEngine* engine = tileUtilsEngineOf(project);
    if (engine == nullptr || !tileUtilsPickTile(brush, project, *engine, tileIndex)) return false;
    processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(&brush));
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueCanvasOverlaysChanged}));
    // Place mode is switched on only when the engine is in another mode; the edit mode attributes
    // are forwarded and the options window is told.
    if (autoActivatePlaceMode && engine->getUpdateMode() != TTileMapUpdateMode::tmumPlaceTiles) {
        engine->setUpdateMode(TTileMapUpdateMode::tmumPlaceTiles);
        forwardEditModeAttributes(*engine);
        processAppEventNow(std::make_unique<TUiUpdateEvent>(
            TUiUpdateElementsSet{TUiUpdateElements::ueTileMappingEditOptions}));
    }
    return true;
}

void registerTileMappingUtils() {
    // Lets the engine update the brush's tile number without depending on this unit.
    setTileMapBrushTileUpdater(&tileUtilsBrushTileUpdater);
}

} // namespace qv
