/*
 * Keeps the tile maps of one layer in a vector of owned pointers whose entry 0 is created empty,
 * so that entry n lines up with frame n. In single-map mode, entry 1 owns the one map and later
 * entries stay null, while getMap answers that map for every index from 1. In multi-map mode, each
 * entry from 1 owns its own map. Count, insert and delete keep the entries in step with the
 * frames, and the mode switches and assign rearrange which entries own maps. Allocation goes
 * through newMap, which turns a failure into a null so callers can return false.
 */
#include "tilemap/tmTileMapLayer.h"

#include <new>
#include <stdexcept>

#include "pixeldata/apItemMovement.h"

namespace qv {

TTileMapLayer::TTileMapLayer(int32_t mapWidth, int32_t mapHeight, bool singleMapInstance)
    : FSingleMapInstance(singleMapInstance), FMapWidth(mapWidth), FMapHeight(mapHeight) {
    // The constructor leaves only entry 0, so the layer holds no map until setMapCount adds
    // entries.
    clear();
}

TTileMapLayer::~TTileMapLayer() = default;

std::unique_ptr<TTileMap> TTileMapLayer::newMap() const {
    try {
        return std::make_unique<TTileMap>(FMapWidth, FMapHeight);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void TTileMapLayer::clear() {
    // Every map is released, a shared one included, and the empty entry 0 is put back so that
    // getCount is 1.
    FMaps.clear();
    FMaps.emplace_back();
}

TTileMap* TTileMapLayer::getMap(int32_t mapIdx) const {
    if (mapIdx < 0 || mapIdx >= getCount()) throw std::out_of_range("tile map index out of range");
    // Index 0 passes the range check but yields null, so callers looping from 0 must accept a null
    // first map.
    if (mapIdx == 0) return nullptr;
    // In single-map mode, entries past 1 are null, so every index from 1 reads entry 1.
    return FSingleMapInstance ? FMaps[1].get() : FMaps[static_cast<size_t>(mapIdx)].get();
}

std::vector<TTileMap*> TTileMapLayer::getMaps() const {
    std::vector<TTileMap*> maps;
    for (int32_t i = 0; i < getCount(); ++i)
        maps.push_back(getMap(i));
    return maps;
}

bool TTileMapLayer::setMapCount(int32_t tileMapCount) {
    // Shrinking stops at entry 0, and a target below 1 is raised to 1 before growing. For example,
    // count 5 with target 3 pops two entries, and target 0 pops down to 1.
    while (getCount() > tileMapCount && getCount() > 1)
        FMaps.pop_back();
    if (tileMapCount < 1) tileMapCount = 1;
    while (getCount() < tileMapCount) {
        // In single-map mode, only entry 1 is allocated; each further entry is a null that reads
        // the shared map.
        if (FSingleMapInstance && getCount() > 1) {
            FMaps.emplace_back();
            continue;
        }
        std::unique_ptr<TTileMap> map = newMap();
        // Entries added before the failure stay, so the count can end between the old value and
        // the requested one.
        if (!map) return false;
        FMaps.push_back(std::move(map));
    }
    return true;
}

bool TTileMapLayer::insertMap(int32_t indexToInsertBefore, bool copyPrevious) {
    // A count of 1 means only entry 0 exists, so there is no map to insert next to or to copy.
    if (getCount() < 2) throw std::out_of_range("the map layer has no map");
    if (FSingleMapInstance) {
        // Every entry shows the shared map: one more entry does it.
        FMaps.emplace_back();
        return true;
    }
    std::unique_ptr<TTileMap> map = newMap();
    if (!map) return false;
    // Indices 1 to count−1 insert in place; 0, negatives and indices past the end append.
    if (indexToInsertBefore >= 1 && indexToInsertBefore < getCount()) {
        // Before index 1 there is no map to copy, so copyPrevious does nothing there; the list is
        // untouched when the copy fails.
        if (copyPrevious && indexToInsertBefore > 1 && !map->assign(getMap(indexToInsertBefore - 1)))
            return false;
        FMaps.insert(FMaps.begin() + indexToInsertBefore, std::move(map));
    } else {
        if (copyPrevious && !map->assign(getMap(getCount() - 1))) return false;
        FMaps.push_back(std::move(map));
    }
    return true;
}

void TTileMapLayer::deleteMap(int32_t idx) {
    // Entry 0 and out-of-range indices are ignored silently.
    if (idx <= 0 || idx >= getCount()) return;
    // In single-map mode, the last entry goes whatever idx is, because all entries show the same
    // map; with only entry 1 left, resizing to 1 frees the shared map.
    if (FSingleMapInstance) {
        // The shared map stays while an entry shows it.
        if (getCount() > 2)
            FMaps.pop_back();
        else
            FMaps.resize(1);
        return;
    }
    // In multi-map mode, erasing shifts each later map down by one frame.
    FMaps.erase(FMaps.begin() + idx);
}

bool TTileMapLayer::setMapSize(int32_t width, int32_t height) {
    // The size is stored before any resize, so maps made later by newMap take it even when a
    // resize fails.
    FMapWidth = width;
    FMapHeight = height;
    bool resized = true;
    // Null entries are skipped, and a failing map does not stop the others from being resized.
    for (const auto& map : FMaps)
        if (map && !map->resize(width, height)) resized = false;
    return resized;
}

bool TTileMapLayer::cropMaps(const TRectangle& tileArea) {
    return setMapSize(tileArea.width, tileArea.height);
}

void TTileMapLayer::assign(const TTileMapLayer& other) {
    if (&other == this) return;
    // The mode is matched first so that maps are copied into the same layout; turnIntoSingleMap(1)
    // keeps this layer's first map, which is then overwritten.
    if (other.FSingleMapInstance != FSingleMapInstance) {
        if (other.FSingleMapInstance)
            turnIntoSingleMap(1);
        else
            turnIntoMultipleMaps();
    }
    if (FSingleMapInstance) {
        if (getCount() < 2 || other.getCount() < 2) throw std::out_of_range("the map layer has no map");
        // Only the shared map is copied, and this layer keeps its own entry count.
        if (!getMap(1)->assign(other.getMap(1))) throw std::bad_alloc();
        return;
    }
    // The loop runs over this layer's entries, so any extra entries of other are not copied.
    for (int32_t n = 1; n < getCount(); ++n) {
        TTileMap* source = other.getMap(n);
        TTileMap* target = getMap(n);
        if (source != nullptr && target != nullptr && !target->assign(source)) throw std::bad_alloc();
    }
}

void TTileMapLayer::turnIntoSingleMap(int32_t mapIndexToCopy) {
    if (FSingleMapInstance) return;
    FSingleMapInstance = true;
    if (getCount() < 2) return;
    // The swap moves the chosen map into entry 1; index 1 or an out-of-range index keeps entry 1's
    // map as the shared one.
    if (mapIndexToCopy > 1 && mapIndexToCopy < getCount())
        std::swap(FMaps[1], FMaps[static_cast<size_t>(mapIndexToCopy)]);
    // Entries from 2 on are freed and become nulls that read entry 1.
    for (size_t i = 2; i < FMaps.size(); ++i)
        FMaps[i].reset();
}

void TTileMapLayer::turnIntoMultipleMaps() {
    if (!FSingleMapInstance) return;
    // Every copy is made before the layer changes, so a failure leaves it single.
    std::vector<std::unique_ptr<TTileMap>> copies;
    for (size_t i = 2; i < FMaps.size(); ++i)
        copies.push_back(FMaps[1]->clone());
    for (size_t i = 2; i < FMaps.size(); ++i)
        FMaps[i] = std::move(copies[i - 2]);
    FSingleMapInstance = false;
}

void TTileMapLayer::updateTileUsage(std::vector<int32_t>& tileUsageCounter) const {
    if (FSingleMapInstance) {
        if (getCount() < 2) throw std::out_of_range("the map layer has no map");
        // The shared map is counted once, not once per frame.
        FMaps[1]->updateTileUsage(tileUsageCounter);
        return;
    }
    // In multi-map mode, every entry from 1 is dereferenced.
    for (size_t i = 1; i < FMaps.size(); ++i)
        FMaps[i]->updateTileUsage(tileUsageCounter);
}

bool TTileMapLayer::isTileUsed(int32_t tileIndex) const {
    // The null check covers the null entries of single-map mode, so the shared map is tested once.
    for (size_t i = 1; i < FMaps.size(); ++i)
        if (FMaps[i] && FMaps[i]->isTileUsed(tileIndex)) return true;
    return false;
}

void TTileMapLayer::moveMaps(const TItemMovement& movement, bool reverse) {
    // A single-map layer shows the same map in every frame: nothing moves.
    if (FSingleMapInstance) return;
    if (reverse)
        movement.applyReverse(FMaps);
    else
        movement.apply(FMaps);
}

} // namespace qv
