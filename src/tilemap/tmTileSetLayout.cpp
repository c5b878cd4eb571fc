/*
 * Computes the tile set view's grid, its zoom steps and the tile zoom window's magnification and
 * place, plus a cache of how each tile was last drawn. make fixes the cell size in screen pixels
 * and the number of columns; getCellArea and the position lookups use those values.
 * TTileSetRenderState keeps, for each of cCapacity slots, the selection, duplicate flag and hash
 * last drawn, with the library and colour table, so the view can redraw only cells whose state
 * differs.
 */
#include "tilemap/tmTileSetLayout.h"

#include <algorithm>
#include <cmath>

#include "core/apMath.h"

namespace qv {

TTileSetGridLayout TTileSetGridLayout::make(int32_t tileCount, int32_t tileWidth, int32_t tileHeight,
                                            TPoint pixelSize, int32_t fixedColumns, int32_t availableWidth) {
    TTileSetGridLayout layout;
    layout.tileCount = std::max(0, tileCount);
    // Sizes and scales below 1 count as 1; e.g. 8x8 tiles at pixel size (2, 1) give cells of 16x8.
    layout.cellWidth = std::max(1, tileWidth) * std::max(1, pixelSize.x);
    layout.cellHeight = std::max(1, tileHeight) * std::max(1, pixelSize.y);
    // Fixed columns win; otherwise as many cells as fit, at least one, so a width of 100 with
    // 16-pixel cells gives 6 columns and 20 tiles give 4 rows.
    const int32_t columns = fixedColumns > 0 ? fixedColumns : availableWidth / layout.cellWidth;
    layout.columns = std::max(1, columns);
    layout.rows = (layout.tileCount + layout.columns - 1) / layout.columns;
    return layout;
}

TRectangle TTileSetGridLayout::getCellArea(int32_t index) const {
    if (index < 0) return TRectangle{};
    return TRectangle::fromValues(index % columns * cellWidth, index / columns * cellHeight, cellWidth,
                                  cellHeight);
}

int32_t TTileSetGridLayout::getTileIndexAt(const TFloatPoint& bitmapPos) const {
    if (bitmapPos.isEmpty()) return -1;
    const int64_t x = apMath::truncTolerant(bitmapPos.x());
    const int64_t y = apMath::truncTolerant(bitmapPos.y());
    if (bitmapPos.x() < 0 || bitmapPos.y() < 0 || x >= getBitmapWidth() || y >= getBitmapHeight()) return -1;
    // E.g. 6 columns of 16x8 cells and point (40.5, 17) give row 2, column 2, index 14; padding
    // cells in the last row give indexes at or above the tile count.
    return int32_t(y / cellHeight * columns + x / cellWidth);
}

int32_t TTileSetGridLayout::getTileAt(const TFloatPoint& bitmapPos) const {
    const int32_t index = getTileIndexAt(bitmapPos);
    // Filters out the padding cells that getTileIndexAt still reports.
    return index >= 0 && index < tileCount ? index : -1;
}

float TTileSetZoom::scaleOfPosition(int32_t position) {
    const int32_t p = std::clamp(position, cMinPosition, cMaxPosition);
    // Negative positions step in tenths below 1 and others in whole factors: -5 gives 0.5, 0 gives
    // 1, 3 gives 4.
    const double scale = p < 0 ? 1.0 + p / 10.0 : p + 1.0;
    return float(scale);
}

int32_t TTileSetZoom::positionOfScale(float factor) {
    const double f = factor == 0.0f || !std::isfinite(factor) ? 1.0 : double(factor);
    // The inverse of scaleOfPosition, with zero or non-finite factors taken as 1: 0.5 gives -5 and
    // 4 gives 3, then clamped to the position range.
    const int64_t position = f >= 1.0 ? int64_t(std::round(std::min(f, 100.0))) - 1
                                      : int64_t(std::round(std::max(f, 0.0) * 10.0)) - 10;
    return int32_t(std::clamp<int64_t>(position, cMinPosition, cMaxPosition));
}

std::string TTileSetZoom::scaleText(float scale) {
    // Factors of 1 and above are truncated, e.g. 2.7 shows as "2x"; smaller ones as a rounded
    // percent, e.g. 0.25 as "25%".
    if (scale >= 1.0f) return std::to_string(int32_t(scale)) + "x";
    return std::to_string(int32_t(std::round(double(scale) * 100.0))) + "%";
}

int32_t TTileZoom::requestedZoom(float frameScale, int32_t tileWidth, int32_t tileHeight) {
    int32_t zoom = int32_t(std::max(double(frameScale), 1.0) * 4.0);
    const int32_t smaller = std::max(1, std::min(tileWidth, tileHeight));
    // E.g. frame scale 2 gives 8; with a smaller tile side of 4 that is 32 pixels, below 64, so
    // the zoom becomes 64 / 4 + 1 = 17.
    if (int64_t{zoom} * smaller < 64) zoom = 64 / smaller + 1;
    return zoom;
}

int32_t TTileZoom::shownZoom(int32_t zoom, int32_t tileWidth, TPoint pixelSize) {
    const int32_t w = std::max(1, tileWidth) * std::max(1, pixelSize.x);
    // A tile 16 wide at zoom 4 spans 64 pixels, below 128, so the zoom becomes 8.
    if (int64_t{zoom} * w < 128) zoom = 128 / w;
    if (int64_t{w} * zoom > 256) zoom = 256 / w;
    // A tile wider than 256 shows at its own size rather than not at all.
    return std::max(1, zoom);
}

TPoint TTileZoom::placement(TPoint cursor, TPoint windowSize, TPoint desktopSize) {
    // The window goes 24 pixels right of and below the cursor when it fits, otherwise to the left
    // of or above it with an 8-pixel gap.
    const int32_t left =
        cursor.x + windowSize.x + 24 < desktopSize.x ? cursor.x + 24 : cursor.x - windowSize.x - 8;
    const int32_t top =
        cursor.y + windowSize.y + 24 < desktopSize.y ? cursor.y + 24 : cursor.y - windowSize.y - 8;
    return TPoint{left, top};
}

// The per-tile arrays live on the heap and are cleared through reset.
TTileSetRenderState::TTileSetRenderState()
    : FSelections(std::make_unique<std::array<bool, cCapacity>>()),
      FDuplications(std::make_unique<std::array<bool, cCapacity>>()),
      FHashes(std::make_unique<std::array<uint32_t, cCapacity>>()) {
    reset();
}

void TTileSetRenderState::reset() {
    FSelections->fill(false);
    FDuplications->fill(false);
    FHashes->fill(0);
    FRGBTable = TRGBTable8{};
    FTileLibrary.reset();
}

bool TTileSetRenderState::needsUpdate(const ITileLibrary* library, const TRGBTable8& rgbTable) const {
    const std::shared_ptr<ITileLibrary> stored = FTileLibrary.lock();
    // An expired or different library always calls for an update; of the colour table only red,
    // green and blue are compared.
    if (stored == nullptr || stored.get() != library) return true;
    for (size_t i = 0; i < rgbTable.size(); ++i)
        if (rgbTable[i].red != FRGBTable[i].red || rgbTable[i].green != FRGBTable[i].green ||
            rgbTable[i].blue != FRGBTable[i].blue)
            return true;
    return false;
}

bool TTileSetRenderState::needsUpdate(int32_t index, bool selected, bool hasDuplicate, uint32_t hash) const {
    // Indexes outside the cache never ask for a redraw and are never stored.
    if (index < 0 || index >= cCapacity) return false;
    const size_t i = size_t(index);
    return (*FSelections)[i] != selected || (*FDuplications)[i] != hasDuplicate || (*FHashes)[i] != hash;
}

void TTileSetRenderState::storeState(int32_t index, bool hasDuplicate, uint32_t hash) {
    // Leaves the selection flag alone; storeSelection keeps that separately.
    if (index < 0 || index >= cCapacity) return;
    (*FDuplications)[size_t(index)] = hasDuplicate;
    (*FHashes)[size_t(index)] = hash;
}

void TTileSetRenderState::storeSelection(int32_t index, bool selected) {
    if (index >= 0 && index < cCapacity) (*FSelections)[size_t(index)] = selected;
}

void TTileSetRenderState::storeInstance(const std::shared_ptr<ITileLibrary>& library,
                                        const TRGBTable8& rgbTable) {
    // The library is held weakly, so the cache does not keep it alive and needsUpdate sees when it
    // is gone.
    FTileLibrary = library;
    FRGBTable = rgbTable;
}

} // namespace qv
