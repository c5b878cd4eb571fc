#include "tilemap/tmTileMap.h"

#include <algorithm>

namespace qv {

TTileMap::TTileMap(int32_t width, int32_t height)
    : FWidth(std::max(width, 0)), FHeight(std::max(height, 0)),
      FCells(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight), 0) {}

int32_t TTileMap::getCell(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
    return FCells[static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x)];
}

void TTileMap::setCell(int32_t x, int32_t y, int32_t value) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    FCells[static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x)] = value;
}

std::unique_ptr<TTileMap> TTileMap::getCopy(const TRectangle& area) const {
    TRectangle clipped = area;
    clipped.clip(TRectangle::fromValues(FWidth, FHeight));
    if (clipped.isEmpty()) return nullptr;
    auto copy = std::make_unique<TTileMap>(clipped.width, clipped.height);
    for (int32_t y = 0; y < clipped.height; ++y)
        for (int32_t x = 0; x < clipped.width; ++x)
            copy->setCell(x, y, getCell(clipped.left + x, clipped.top + y));
    return copy;
}

std::unique_ptr<TTileMap> TTileMap::clone() const {
    auto copy = std::make_unique<TTileMap>(FWidth, FHeight);
    copy->FCells = FCells;
    return copy;
}

} // namespace qv
