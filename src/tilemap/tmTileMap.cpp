/*
 * Stores a grid of tile references, 4 bytes per cell in row-major order; the first two bytes hold
 * the tile index, least significant byte first. Resize, assign and rotate build a new block before
 * swapping it in, so a failed allocation leaves the old map in place. Setters and readers ignore
 * coordinates outside the map. Area operations clip their rectangles to the maps involved before
 * copying raw cell bytes. The other methods count or remap tile indexes, transform the grid, or
 * compare it with another map.
 */
#include "tilemap/tmTileMap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qv {

// A default map has 16×16 cells.
TTileMap::TTileMap() : TTileMap(16, 16) {}

TTileMap::TTileMap(int32_t width, int32_t height) {
    // Negative sizes are clamped to 0. A failed allocation throws instead of leaving a map without
    // its block.
    if (!resize(std::max(width, 0), std::max(height, 0))) throw std::bad_alloc();
}

// The delegated 0×0 map gives assign a valid object to replace; a failed copy throws.
TTileMap::TTileMap(const TTileMap& map) : TTileMap(0, 0) {
    if (!assign(&map)) throw std::bad_alloc();
}

TTileMap::~TTileMap() = default;

bool TTileMap::resize(int32_t width, int32_t height) {
    // Asking for the current size keeps the existing cells. Any other size gets a new block, and
    // no cells are carried over.
    if (FMapData.getPointer() != nullptr && width == FWidth && height == FHeight) return true;
    // The cell count is checked in 64 bits. For example, 100×50 gives 5000 cells and a 20000-byte
    // block.
    if (width < 0 || height < 0 || int64_t{width} * height > kMaxCells) return false;
    // The new block is had before the old one goes, so a failure keeps the map whole.
    TMemory block;
    if (!block.Resize(static_cast<intptr_t>(width) * height * 4)) return false;
    FMapData = std::move(block);
    FWidth = width;
    FHeight = height;
    return true;
}

void TTileMap::setTile(int32_t x, int32_t y, int32_t tileIndex) {
    // The index is cut to 16 bits, so 70000 is stored as 4464.
    setTile(x, y, TTileReference(static_cast<uint16_t>(tileIndex), TTileOrientation()));
}

void TTileMap::setTile(int32_t x, int32_t y, int32_t tileIndex, TTileOrientation orientation) {
    setTile(x, y, TTileReference(static_cast<uint16_t>(tileIndex), orientation));
}

void TTileMap::setTile(int32_t x, int32_t y, TTileReference tileReference) {
    // Coordinates outside the map are ignored.
    if (inside(x, y)) tileReference.toBytes(cellBytes(x, y));
}

void TTileMap::setTile(int32_t x, int32_t y, const TTileReference* tileReference) {
    if (tileReference != nullptr) setTile(x, y, *tileReference);
}

TTileReference* TTileMap::getTile(int32_t x, int32_t y) {
    // The pointer points into the cell block and holds only until resize, assign or rotate
    // replaces that block.
    return inside(x, y) ? reinterpret_cast<TTileReference*>(cellBytes(x, y)) : nullptr;
}

const TTileReference* TTileMap::getTile(int32_t x, int32_t y) const {
    return inside(x, y) ? reinterpret_cast<const TTileReference*>(cellBytes(x, y)) : nullptr;
}

void TTileMap::fill(const TRectangle& mapArea, int32_t tileIndex) {
    // The area is clipped first: left -2 with width 5 fills columns 0 to 2.
    TRectangle area = mapArea;
    area.clip(getSizeAsRectangle());
    if (area.isEmpty()) return;
    uint8_t cell[4];
    TTileReference(static_cast<uint16_t>(tileIndex), TTileOrientation()).toBytes(cell);
    for (int32_t y = area.top; y < area.top + area.height; ++y)
        for (int32_t x = area.left; x < area.left + area.width; ++x)
            std::memcpy(cellBytes(x, y), cell, 4);
}

void TTileMap::clear() {
    // Every byte is zeroed, which makes each cell's index 0.
    if (FMapData.getPointer() != nullptr)
        std::memset(FMapData.getPointer(), 0, static_cast<size_t>(FMapData.getSize()));
}

void TTileMap::updateTileUsage(std::vector<int32_t>& tileUsageCounter) const {
    const int64_t cells = int64_t{FWidth} * FHeight;
    for (int64_t i = 0; i < cells; ++i) {
        const uint8_t* cell = FMapData.getPointer() + i * 4;
        // The bytes 0x34 and 0x12 give index 0x1234 (4660). The counter grows to cover any index
        // found, including indexes past the end of the library.
        const size_t index = static_cast<size_t>(cell[0] | (cell[1] << 8));
        if (index >= tileUsageCounter.size()) tileUsageCounter.resize(index + 1, 0);
        ++tileUsageCounter[index];
    }
}

bool TTileMap::isTileUsed(int32_t tileIndex) const {
    const int64_t cells = int64_t{FWidth} * FHeight;
    for (int64_t i = 0; i < cells; ++i) {
        const uint8_t* cell = FMapData.getPointer() + i * 4;
        // Only the 16-bit index is compared, so a negative tileIndex or one above 65535 never
        // matches.
        if ((cell[0] | (cell[1] << 8)) == tileIndex) return true;
    }
    return false;
}

void TTileMap::relocateTileIndexes(const std::map<int32_t, int32_t>& tileIndexRemapTable,
                                   const TCellChange& changed) {
    // Only cells whose index appears in the table change, and they keep their orientation. The
    // callback, if set, receives each changed cell with its old and new reference.
    for (int32_t y = 0; y < FHeight; ++y)
        for (int32_t x = 0; x < FWidth; ++x) {
            const TTileReference previous = TTileReference::fromBytes(cellBytes(x, y));
            const auto found = tileIndexRemapTable.find(previous.tileIndex);
            if (found == tileIndexRemapTable.end()) continue;
            const TTileReference next(static_cast<uint16_t>(found->second), previous.orientation);
            next.toBytes(cellBytes(x, y));
            if (changed) changed(x, y, previous, next);
        }
}

bool TTileMap::assign(const TTileMap* otherMap) {
    // A null source, or this same map, counts as success and changes nothing.
    if (otherMap == nullptr || otherMap == this) return true;
    // The block is had before anything changes: a failure keeps this map whole.
    TMemory block;
    if (!block.Resize(otherMap->FMapData.getSize() - 8)) return false;
    std::memcpy(block.getPointer(), otherMap->FMapData.getPointer(), static_cast<size_t>(block.getSize()));
    FMapData = std::move(block);
    FWidth = otherMap->FWidth;
    FHeight = otherMap->FHeight;
    return true;
}

std::unique_ptr<TTileMap> TTileMap::clone() const {
    return std::make_unique<TTileMap>(*this);
}

// The area is clipped to both maps, and cells are copied to the same coordinates, one row at a
// time.
void TTileMap::copyTo(TTileMap& destMap, const TRectangle& area) const {
    TRectangle clipped = area;
    clipped.clip(getSizeAsRectangle());
    clipped.clip(destMap.getSizeAsRectangle());
    if (clipped.isEmpty()) return;
    for (int32_t y = clipped.top; y < clipped.top + clipped.height; ++y)
        std::memcpy(destMap.cellBytes(clipped.left, y), cellBytes(clipped.left, y),
                    static_cast<size_t>(clipped.width) * 4);
}

std::unique_ptr<TTileMap> TTileMap::getCopy(const TRectangle& area) const {
    TRectangle clipped = area;
    clipped.clip(getSizeAsRectangle());
    // Answers null when the area lies wholly outside the map. The new map's constructor throws if
    // its block cannot be had.
    if (clipped.isEmpty()) return nullptr;
    auto copy = std::make_unique<TTileMap>(clipped.width, clipped.height);
    for (int32_t y = 0; y < clipped.height; ++y)
        std::memcpy(copy->cellBytes(0, y), cellBytes(clipped.left, clipped.top + y),
                    static_cast<size_t>(clipped.width) * 4);
    return copy;
}

void TTileMap::setData(int32_t x, int32_t y, const TTileMap& sourceMap) {
    setData(x, y, sourceMap, sourceMap.getSizeAsRectangle());
}

void TTileMap::setData(int32_t x, int32_t y, const TTileMap& sourceMap, const TRectangle& sourceArea) {
    // Clip the source to its map, moving the destination along.
    int64_t sx = sourceArea.left, sy = sourceArea.top, w = sourceArea.width, h = sourceArea.height;
    int64_t dx = x, dy = y;
    // A negative start shortens the run and moves the other side along by the same amount. The run
    // is then cut at the limit. With source left -3, width 10 and x = 5, this gives sx 0, width 7
    // and dx 8.
    auto cut = [](int64_t& start, int64_t& other, int64_t& length, int64_t limit) {
        if (start < 0) {
            length += start;
            other -= start;
            start = 0;
        }
        if (start + length > limit) length = limit - start;
    };
    cut(sx, dx, w, sourceMap.FWidth);
    cut(sy, dy, h, sourceMap.FHeight);
    cut(dx, sx, w, FWidth);
    cut(dy, sy, h, FHeight);
    if (w <= 0 || h <= 0) return;
    // memmove copies each row even where the source and destination bytes overlap.
    for (int64_t r = 0; r < h; ++r)
        std::memmove(cellBytes(static_cast<int32_t>(dx), static_cast<int32_t>(dy + r)),
                     sourceMap.cellBytes(static_cast<int32_t>(sx), static_cast<int32_t>(sy + r)),
                     static_cast<size_t>(w) * 4);
}

void TTileMap::rotate(TRotationMode rotation) {
    // Quarter turns swap width and height; a half turn keeps them.
    const bool swap = rotation != TRotationMode::rm180;
    TTileMap* turnedPointer = nullptr;
    std::unique_ptr<TTileMap> turned;
    try {
        // If the turned map cannot be allocated, the map is left unchanged and no error is
        // reported.
        turned = std::make_unique<TTileMap>(swap ? FHeight : FWidth, swap ? FWidth : FHeight);
    } catch (const std::bad_alloc&) {
        return;
    }
    turnedPointer = turned.get();
    for (int32_t y = 0; y < FHeight; ++y)
        for (int32_t x = 0; x < FWidth; ++x) {
            int32_t nx = x, ny = y;
            switch (rotation) {
            // In a 3-wide, 2-high map, cell (0,0) goes to (0,2) and cell (2,1) goes to (1,0) of
            // the 2-wide, 3-high result.
            case TRotationMode::rm90:
                nx = y;
                ny = FWidth - 1 - x;
                break;
            case TRotationMode::rm180:
                nx = FWidth - 1 - x;
                ny = FHeight - 1 - y;
                break;
            // In a 3-wide, 2-high map, cell (0,0) goes to (1,0).
            case TRotationMode::rm270:
                nx = FHeight - 1 - y;
                ny = x;
                break;
            }
            std::memcpy(turnedPointer->cellBytes(nx, ny), cellBytes(x, y), 4);
        }
    // The turned block is moved in; the temporary map is destroyed with an empty block.
    FMapData = std::move(turned->FMapData);
    FWidth = turned->FWidth;
    FHeight = turned->FHeight;
}

void TTileMap::flip(TFlipMode flipMode) {
    // Only cell positions move; each cell's 4 bytes, and so its stored orientation, are copied
    // unchanged.
    if (flipMode == TFlipMode::fmHorizontal) {
        for (int32_t y = 0; y < FHeight; ++y)
            for (int32_t x = 0; x < FWidth / 2; ++x) {
                uint8_t cell[4];
                std::memcpy(cell, cellBytes(x, y), 4);
                std::memcpy(cellBytes(x, y), cellBytes(FWidth - 1 - x, y), 4);
                std::memcpy(cellBytes(FWidth - 1 - x, y), cell, 4);
            }
    } else {
        // Any mode other than horizontal flips vertically, swapping whole rows through a buffer.
        std::vector<uint8_t> row(static_cast<size_t>(FWidth) * 4);
        for (int32_t y = 0; y < FHeight / 2; ++y) {
            std::memcpy(row.data(), cellBytes(0, y), row.size());
            std::memcpy(cellBytes(0, y), cellBytes(0, FHeight - 1 - y), row.size());
            std::memcpy(cellBytes(0, FHeight - 1 - y), row.data(), row.size());
        }
    }
}

TRectangle TTileMap::getMinDifference(const TTileMap& otherMap, const TRectangle& areaToCheck) const {
    // Maps of different size answer an empty rectangle, not the whole area.
    if (otherMap.FWidth != FWidth || otherMap.FHeight != FHeight) return TRectangle{};
    TRectangle area = areaToCheck;
    area.clip(getSizeAsRectangle());
    // The minimums start past every column and row, and a maximum of -1 means no difference was
    // found. Differences at columns 2 and 5 of row 1, in an area at left 10 and top 0, give left
    // 12, top 1, width 4, height 1.
    int32_t minX = area.width, maxX = -1, minY = area.height, maxY = -1;
    for (int32_t r = 0; r < area.height; ++r)
        for (int32_t c = 0; c < area.width; ++c)
            if (std::memcmp(cellBytes(area.left + c, area.top + r),
                            otherMap.cellBytes(area.left + c, area.top + r), 4) != 0) {
                minX = std::min(minX, c);
                maxX = std::max(maxX, c);
                minY = std::min(minY, r);
                maxY = std::max(maxY, r);
            }
    if (maxX < 0) return TRectangle{};
    return TRectangle::fromValues(area.left + minX, area.top + minY, maxX - minX + 1, maxY - minY + 1);
}

bool TTileMap::sameCells(const TTileMap& otherMap) const {
    // Only width × height × 4 bytes are compared, and only once the sizes are known to match.
    return FWidth == otherMap.FWidth && FHeight == otherMap.FHeight &&
           std::memcmp(FMapData.getPointer(), otherMap.FMapData.getPointer(),
                       static_cast<size_t>(int64_t{FWidth} * FHeight * 4)) == 0;
}

} // namespace qv
