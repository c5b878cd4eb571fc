/*
 * Records changes to tile-map cells so that they can be replayed forwards for redo or backwards
 * for undo. Each record names its map by project, layer id and map index, and looks the map up
 * again through the project's tile-map engine only at replay time, after checking that the project
 * is still live. Area records keep before and after copies of the smallest differing rectangle,
 * while entry records keep single-cell changes in order. The recorder holds records in the order
 * they were made and replays them first to last, or last to first for undo.
 */
#include "tilemap/tmTileMapModificationRecorder.h"

#include <utility>

#include "document/project/prLiveProjects.h"
#include "document/project/prProject.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

// The live-project number taken here is compared later together with the pointer.
TMapModification::TMapModification(TProject* project, std::string layerId, int32_t mapIdx)
    : FProject(project), FProjectInstance(getLiveProjectNumber(project)), FLayerId(std::move(layerId)),
      FMapIdx(mapIdx) {}

bool TMapModification::projectExists() const {
    // Replay needs both the pointer and the stored number to match a live project.
    return FProject != nullptr && isLiveProject(FProject, FProjectInstance);
}

TTileMap* TMapModification::map() const {
    // FProject is dereferenced without a check; apply reaches this only through
    // applyModifications, which checks the project first.
    TTileMapEngine* engine = FProject->getTileMapEngine();
    return engine != nullptr ? engine->getTileMap(FLayerId, FMapIdx) : nullptr;
}

void TMapModification::applyModifications(bool reverse) {
    // Empty records and records of closed projects return here, so apply in subclasses can rely on
    // stored data being present.
    if (isEmpty() || !projectExists()) return;
    apply(reverse);
}

// ---------------------------------------------------------------------------

TMapAreaModification::TMapAreaModification(TProject* project, std::string layerId, int32_t mapIdx,
                                           const TTileMap& previousMap, const TTileMap& newMap,
                                           const TRectangle& areaToCheck)
    : TMapModification(project, std::move(layerId), mapIdx) {
    // The checked area is cut to both maps; for example, (−2,−2,10,10) on two 8×8 maps leaves
    // (0,0,8,8).
    const TRectangle area =
        areaToCheck.getOverlay(previousMap.getSizeAsRectangle()).getOverlay(newMap.getSizeAsRectangle());
    if (area.isEmpty()) return;
    // Only the smallest differing rectangle is stored, and both copies cover it, so getArea can
    // take the size from either copy.
    const TRectangle difference = previousMap.getMinDifference(newMap, area);
    if (difference.isEmpty()) return;
    FPreviousMapData = previousMap.getCopy(difference);
    FNewMapData = newMap.getCopy(difference);
    // If either copy is missing, both are dropped, so the record reads as empty and is never half
    // applied; FX and FY stay 0.
    if (!FPreviousMapData || !FNewMapData) {
        FPreviousMapData.reset();
        FNewMapData.reset();
        return;
    }
    FX = difference.left;
    FY = difference.top;
}

TMapAreaModification::~TMapAreaModification() = default;

TRectangle TMapAreaModification::getArea() const {
    if (isEmpty()) return TRectangle::emptyRectangle();
    // Both copies share one rectangle, so the previous copy's size stands for both.
    return TRectangle::fromValues(FX, FY, FPreviousMapData->getWidth(), FPreviousMapData->getHeight());
}

void TMapAreaModification::apply(bool reverse) {
    TTileMap* target = map();
    if (target == nullptr) return;
    // Undo writes the stored before block and redo writes the after block, at the same corner.
    target->setData(FX, FY, reverse ? *FPreviousMapData : *FNewMapData);
}

// ---------------------------------------------------------------------------

TMapEntriesModification::TMapEntriesModification(TProject* project, std::string layerId, int32_t mapIdx)
    : TMapModification(project, std::move(layerId), mapIdx) {}

void TMapEntriesModification::addTileMapEntryChange(int32_t x, int32_t y, TTileReference previousState,
                                                    TTileReference newState) {
    FTileInMapEntries.push_back(TTileInMapModificationEntry{x, y, previousState, newState});
}

void TMapEntriesModification::collectTouchedTileIndexes(TTouchedTileIndexes& indexes) const {
    for (const TTileInMapModificationEntry& entry : FTileInMapEntries) {
        // Both states count as touched, since undo and redo each put one of them back into the
        // map.
        indexes.insert(entry.previousState.tileIndex);
        indexes.insert(entry.newState.tileIndex);
    }
}

void TMapEntriesModification::apply(bool reverse) {
    TTileMap* target = map();
    if (target == nullptr) return;
    if (reverse) {
        for (auto it = FTileInMapEntries.rbegin(); it != FTileInMapEntries.rend(); ++it)
            target->setTile(it->x, it->y, it->previousState);
    } else {
        for (const TTileInMapModificationEntry& entry : FTileInMapEntries)
            target->setTile(entry.x, entry.y, entry.newState);
    }
}

// ---------------------------------------------------------------------------

void TTileMapModificationRecorder::applyModifications(bool reverse) {
    if (reverse) {
        // Undo walks the records last to first, mirroring the order in which they changed the
        // maps.
        for (auto it = FMapModificationEntries.rbegin(); it != FMapModificationEntries.rend(); ++it)
            (*it)->applyModifications(true);
    } else {
        for (auto& entry : FMapModificationEntries)
            entry->applyModifications(false);
    }
}

void TTileMapModificationRecorder::collectTouchedTileIndexes(TTouchedTileIndexes& indexes) const {
    for (const auto& entry : FMapModificationEntries)
        entry->collectTouchedTileIndexes(indexes);
}

} // namespace qv
