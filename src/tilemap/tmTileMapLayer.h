#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/apRectangle.h"
#include "tilemap/tmTileMap.h"

namespace qv {

class TItemMovement;

// The maps of one project layer: entry 0 holds no map and entry n is the map
// of frame n, so the list has frame count + 1 entries. A single-map layer
// shows one shared map in every frame (single-frame layers are made so); a
// multi-map layer owns one map per frame.
//
// Positions outside the list raise std::out_of_range.
class TTileMapLayer {
public:
    TTileMapLayer(int32_t mapWidth, int32_t mapHeight, bool singleMapInstance);
    ~TTileMapLayer();
    TTileMapLayer(const TTileMapLayer&) = delete;
    TTileMapLayer& operator=(const TTileMapLayer&) = delete;

    bool getSingleMapInstance() const { return FSingleMapInstance; }
    int32_t getMapWidth() const { return FMapWidth; }
    int32_t getMapHeight() const { return FMapHeight; }

    // Only entry 0 is left.
    void clear();
    // Entries, entry 0 included.
    int32_t getCount() const { return static_cast<int32_t>(FMaps.size()); }
    // Null for entry 0.
    TTileMap* getMap(int32_t mapIdx) const;
    // Every entry in order (entry 0 null; single-map: one map many times).
    std::vector<TTileMap*> getMaps() const;
    // tileMapCount counts entries, entry 0 included: entries are removed from
    // the end or appended (a new map of the layer's size, or the shared map).
    // False when a new map cannot be had; appending stops there.
    bool setMapCount(int32_t tileMapCount);
    // A map (new, a copy of the one before with copyPrevious, or the shared
    // one) before indexToInsertBefore, appended when that is beyond the list.
    // False, nothing inserted, when the new map cannot be had; a layer
    // without a map raises std::out_of_range.
    bool insertMap(int32_t indexToInsertBefore, bool copyPrevious);
    // Removes entry idx when 0 < idx < count.
    void deleteMap(int32_t idx);
    // The size of new maps and of every map; cells are cleared when the size
    // changes. False when a map could not take the size (it keeps its own).
    bool setMapSize(int32_t width, int32_t height);
    // setMapSize with the area's size; the maps are rebuilt by the caller.
    bool cropMaps(const TRectangle& tileArea);
    // Takes the other's mode and copies its maps entry by entry; the other
    // having fewer entries raises std::out_of_range after the maps before it
    // were copied.
    void assign(const TTileMapLayer& other);
    // One map for all frames, holding the content of mapIndexToCopy's map.
    void turnIntoSingleMap(int32_t mapIndexToCopy);
    // Every frame gets its own copy of the shared map.
    void turnIntoMultipleMaps();
    void updateTileUsage(std::vector<int32_t>& tileUsageCounter) const;
    bool isTileUsed(int32_t tileIndex) const;
    // The maps follow their frames' recorded moves (reversed: undone).
    void moveMaps(const TItemMovement& movement, bool reverse);

private:
    // A map of the layer's size; null when it cannot be had.
    std::unique_ptr<TTileMap> newMap() const;

    // Multi-map: the owned maps; single-map: entry 1 owns the shared map and
    // later entries are null (getMap answers the shared map for them).
    std::vector<std::unique_ptr<TTileMap>> FMaps;
    bool FSingleMapInstance;
    int32_t FMapWidth;
    int32_t FMapHeight;
};

} // namespace qv
