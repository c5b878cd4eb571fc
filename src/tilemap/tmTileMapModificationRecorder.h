#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apRectangle.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"

namespace qv {

class TProject;
class TTileMap;

// One change of the cells of a map (layer id, map number = frame number
// from 1) of a project's tile-map engine, kept so that it can be taken back
// (reverse) and made again. A record whose project is no longer open, or
// whose map is gone, does nothing; cells outside the map are ignored.
class TMapModification {
public:
    TMapModification(TProject* project, std::string layerId, int32_t mapIdx);
    virtual ~TMapModification() = default;
    TMapModification(const TMapModification&) = delete;
    TMapModification& operator=(const TMapModification&) = delete;

    TProject* getProject() const { return FProject; }
    const std::string& getLayerId() const { return FLayerId; }
    int32_t getMapIdx() const { return FMapIdx; }
    virtual bool isEmpty() const { return false; }
    // Undo with reverse set, redo otherwise.
    void applyModifications(bool reverse);
    virtual void collectTouchedTileIndexes(TTouchedTileIndexes& /*indexes*/) const {}
    bool projectExists() const;

protected:
    virtual void apply(bool reverse) = 0;
    // The recorded map; null when it is gone.
    TTileMap* map() const;

private:
    TProject* FProject;
    uint64_t FProjectInstance;
    std::string FLayerId;
    int32_t FMapIdx;
};

// The smallest rectangle of a checked area in which a map differed before
// and after a change, both versions kept. Empty when nothing differed.
class TMapAreaModification : public TMapModification {
public:
    // areaToCheck in map cells; it is cut to both maps. Raises std::bad_alloc
    // when the copies cannot be had.
    TMapAreaModification(TProject* project, std::string layerId, int32_t mapIdx, const TTileMap& previousMap,
                         const TTileMap& newMap, const TRectangle& areaToCheck);
    ~TMapAreaModification() override;
    bool isEmpty() const override { return FPreviousMapData == nullptr; }
    // The stored rectangle in map cells, or the empty rectangle.
    TRectangle getArea() const;

protected:
    void apply(bool reverse) override;

private:
    int32_t FX = 0;
    int32_t FY = 0;
    std::unique_ptr<TTileMap> FPreviousMapData;
    std::unique_ptr<TTileMap> FNewMapData;
};

// One changed cell: 16 bytes.
struct TTileInMapModificationEntry {
    int32_t x;
    int32_t y;
    TTileReference previousState;
    TTileReference newState;
};
static_assert(sizeof(TTileInMapModificationEntry) == 16, "a changed cell is recorded in 16 bytes");

// Single changed cells of one map, in the order they changed. Redo sets
// the new states first to last; undo sets the previous states last to
// first, so that a cell changed twice gets back its first state.
class TMapEntriesModification : public TMapModification {
public:
    TMapEntriesModification(TProject* project, std::string layerId, int32_t mapIdx);
    void addTileMapEntryChange(int32_t x, int32_t y, TTileReference previousState, TTileReference newState);
    bool isEmpty() const override { return FTileInMapEntries.empty(); }
    const std::vector<TTileInMapModificationEntry>& getEntries() const { return FTileInMapEntries; }
    // The previous and the new index of every entry.
    void collectTouchedTileIndexes(TTouchedTileIndexes& indexes) const override;

protected:
    void apply(bool reverse) override;

private:
    std::vector<TTileInMapModificationEntry> FTileInMapEntries;
};

// The map changes of one step in the order they were made; whoever makes a
// change appends its record.
class TTileMapModificationRecorder {
public:
    std::vector<std::unique_ptr<TMapModification>>& getMapModificationEntries() {
        return FMapModificationEntries;
    }
    const std::vector<std::unique_ptr<TMapModification>>& getMapModificationEntries() const {
        return FMapModificationEntries;
    }
    bool isEmpty() const { return FMapModificationEntries.empty(); }
    // Every record, the last first when reverse (undo), else the first first.
    void applyModifications(bool reverse);
    void collectTouchedTileIndexes(TTouchedTileIndexes& indexes) const;

private:
    std::vector<std::unique_ptr<TMapModification>> FMapModificationEntries;
};

} // namespace qv
