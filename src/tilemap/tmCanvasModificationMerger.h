#pragma once

#include <cstdint>
#include <memory>

#include "core/apRectangle.h"
#include "core/apTypeUtils.h"
#include "tilemap/tmTile.h"

namespace qv {

class ITileLibrary;
class TBooleanMap;
class TFrame;
class TTileMap;

// Gathers the canvas changes of one stroke per tile: every changed cell's
// pixels reach one merged copy of its tile through the cell's orientation,
// and a tile-size mask collects where the tile's cells changed (in cell
// space, not mirrored). Lives for one propagation.
class TCanvasModificationMerger {
public:
    explicit TCanvasModificationMerger(std::shared_ptr<ITileLibrary> tileLibrary);
    ~TCanvasModificationMerger();

    // tileArea is in cells and lies inside the map; modificationMap has the
    // canvas size. Cells of tile 0 or of an index the library does not hold
    // are passed over; where two cells of a tile changed the same tile pixel
    // the later cell (row by row) wins.
    void mergeModification(const TFrame& colorFrame, const TFrame* alphaFrame, const TRectangle& tileArea,
                           const TBooleanMap& modificationMap, const TTileMap& tileMap);

    const TObjectHashMap<uint16_t, TTile>& getModifiedTiles() const { return FModifiedTiles; }
    const TObjectHashMap<uint16_t, TBooleanMap>& getModifiedTilesChangeMaps() const {
        return FModifiedTilesChangeMaps;
    }

private:
    TObjectHashMap<uint16_t, TTile> FModifiedTiles;
    TObjectHashMap<uint16_t, TBooleanMap> FModifiedTilesChangeMaps;
    std::shared_ptr<ITileLibrary> FTileLibrary;
};

} // namespace qv
