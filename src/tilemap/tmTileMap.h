#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apMemory.h"
#include "core/apRectangle.h"
#include "tilemap/tmTile.h"

namespace qv {

// A grid of cells, one map per layer and frame of a tile-map project. The
// cells are one flat block of four-byte TTileReference values, row-major,
// rows top to bottom, followed by the block's 8 spare bytes: project files,
// chunks, undo records and the map formats copy it as it is. Every cell
// written keeps its mirror bytes 0 or 1. A new map is 16 x 16 empty cells.
class TTileMap {
public:
    // Maps of more cells (1 GiB of cells) are refused by resize.
    static constexpr int64_t kMaxCells = int64_t{1} << 28;

    TTileMap();
    // Raises std::bad_alloc when the cells cannot be had.
    TTileMap(int32_t width, int32_t height);
    TTileMap(const TTileMap& map);
    TTileMap& operator=(const TTileMap&) = delete;
    ~TTileMap();

    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    const std::string& getName() const { return FName; }
    void setName(const std::string& name) { FName = name; }
    int32_t getOpacity() const { return FOpacity; }
    void setOpacity(int32_t opacity) { FOpacity = opacity; }
    // The cell block; writers keep the mirror bytes 0 or 1.
    const TMemory& getMemory() const { return FMapData; }
    TMemory& getMemory() { return FMapData; }

    // Same size: true, nothing changes. Otherwise every cell becomes 0 at the
    // new size; when the new block cannot be had (or the size is negative or
    // beyond kMaxCells) the answer is false and the map keeps its old block,
    // size and cells.
    bool resize(int32_t width, int32_t height);

    // Cells outside the map are ignored.
    void setTile(int32_t x, int32_t y, int32_t tileIndex);
    void setTile(int32_t x, int32_t y, int32_t tileIndex, TTileOrientation orientation);
    void setTile(int32_t x, int32_t y, TTileReference tileReference);
    void setTile(int32_t x, int32_t y, const TTileReference* tileReference);
    // The cell itself (writes go into the map); null outside the map.
    TTileReference* getTile(int32_t x, int32_t y);
    const TTileReference* getTile(int32_t x, int32_t y) const;

    // The area clipped to the map: every cell gets the index without mirror.
    void fill(const TRectangle& mapArea, int32_t tileIndex);
    void clear();
    // Adds 1 per cell at the cell's tile index; the counter grows to hold
    // every index that occurs.
    void updateTileUsage(std::vector<int32_t>& tileUsageCounter) const;
    bool isTileUsed(int32_t tileIndex) const;
    // Row by row: a cell whose index is a key gets the value as index, its
    // orientation kept; each change is reported to changed when given.
    using TCellChange =
        std::function<void(int32_t x, int32_t y, TTileReference previous, TTileReference next)>;
    void relocateTileIndexes(const std::map<int32_t, int32_t>& tileIndexRemapTable,
                             const TCellChange& changed = {});

    // Size and cells of the other map (name and opacity stay); false when
    // the size cannot be had. Null: nothing, true.
    bool assign(const TTileMap* otherMap);
    // Raises std::bad_alloc when the cells cannot be had.
    std::unique_ptr<TTileMap> clone() const;
    // The area clipped to this map into the same cells of destMap (clipped to it too).
    void copyTo(TTileMap& destMap, const TRectangle& area) const;
    // A new map of the area clipped to this map; null when that is empty.
    std::unique_ptr<TTileMap> getCopy(const TRectangle& area) const;
    void setData(int32_t x, int32_t y, const TTileMap& sourceMap);
    // The source area with its top-left cell at (x, y): the destination is
    // clipped to this map and the source area cut by the same amounts, and
    // clipped to the source map.
    void setData(int32_t x, int32_t y, const TTileMap& sourceMap, const TRectangle& sourceArea);

    // Cell (x, y) of a W x H map goes to (y, W-1-x) for rm90, (W-1-x, H-1-y)
    // for rm180, (H-1-y, x) for rm270; cells keep their mirror flags.
    // Nothing changes when the turned map cannot be had.
    void rotate(TRotationMode rotation);
    void flip(TFlipMode flipMode);
    // The smallest rectangle of areaToCheck (which lies inside both maps)
    // holding every differing cell; the empty rectangle (all 0) when the
    // maps differ in size or no cell differs.
    TRectangle getMinDifference(const TTileMap& otherMap, const TRectangle& areaToCheck) const;
    TRectangle getSizeAsRectangle() const { return TRectangle::fromValues(0, 0, FWidth, FHeight); }

    // Whether both maps have the same size and cells.
    bool sameCells(const TTileMap& otherMap) const;

private:
    uint8_t* cellBytes(int32_t x, int32_t y) const {
        return FMapData.getPointer() + (static_cast<intptr_t>(y) * FWidth + x) * 4;
    }
    bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < FWidth && y < FHeight; }

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::string FName;
    int32_t FOpacity = 0;
    TMemory FMapData;
};

} // namespace qv
