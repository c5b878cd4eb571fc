#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/apRectangle.h"

namespace qv {

// A grid of tile cells, one map per layer and frame of a tile-map project.
//
// Seam: the tile mapping work builds the full map (tile flags, the library
// link, file formats) behind this. So far it holds the cells and the two
// copies the floating selection takes of a map.
class TTileMap {
public:
    TTileMap(int32_t width, int32_t height);

    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    // 0 outside the map.
    int32_t getCell(int32_t x, int32_t y) const;
    void setCell(int32_t x, int32_t y, int32_t value);

    // A new map of the cells of area clipped to this map; null when that is empty.
    std::unique_ptr<TTileMap> getCopy(const TRectangle& area) const;
    std::unique_ptr<TTileMap> clone() const;

private:
    int32_t FWidth;
    int32_t FHeight;
    std::vector<int32_t> FCells;
};

} // namespace qv
