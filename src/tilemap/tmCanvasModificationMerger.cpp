/*
 * For one stroke, collects a merged copy of each tile whose map cells the stroke touched, plus a
 * tile-size mask of where those cells changed. mergeModification first empties both hash maps,
 * then walks the cells of the tile area clipped to the map. For each cell with a usable tile index
 * whose pixel block overlaps the modification map, it copies the library tile once and stores or
 * ORs in the block's mask. The copy then pulls the changed canvas pixels through the cell's
 * orientation. Results stay readable through the getters until the next call.
 */
#include "tilemap/tmCanvasModificationMerger.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/apBooleanMap.h"
#include "pixeldata/apFrame.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"

namespace qv {

TCanvasModificationMerger::TCanvasModificationMerger(std::shared_ptr<ITileLibrary> tileLibrary)
    : FTileLibrary(std::move(tileLibrary)) {}

TCanvasModificationMerger::~TCanvasModificationMerger() = default;

void TCanvasModificationMerger::mergeModification(const TFrame& colorFrame, const TFrame* alphaFrame,
                                                  const TRectangle& tileArea,
                                                  const TBooleanMap& modificationMap,
                                                  const TTileMap& tileMap) {
    // Results of an earlier call are dropped even when this call returns early below.
    FModifiedTiles.clear();
    FModifiedTilesChangeMaps.clear();
    if (tileArea.isEmpty() || !FTileLibrary) return;
    TRectangle area = tileArea;
    area.clip(tileMap.getSizeAsRectangle());
    const int32_t tileWidth = FTileLibrary->getTileWidth();
    const int32_t tileHeight = FTileLibrary->getTileHeight();
    const int32_t tileCount = FTileLibrary->getTileCount();
    // One mask row of tileWidth bytes, reused for every OR below.
    std::vector<uint8_t> bits(static_cast<size_t>(tileWidth));
    for (int32_t y = area.top; y < area.top + area.height; ++y)
        for (int32_t x = area.left; x < area.left + area.width; ++x) {
            const TTileReference cell = *tileMap.getTile(x, y);
            if (cell.tileIndex == 0 || cell.tileIndex >= tileCount) continue;
            const TRectangle block =
                TRectangle::fromValues(x * tileWidth, y * tileHeight, tileWidth, tileHeight);
            // Most cells of a stroke's rectangle are not touched by it.
            if (modificationMap.isEmpty(block)) continue;
            // Copies just this block of the canvas-sized mask; the OR below reads it from column 0
            // and rows 0 to tileHeight-1, so the copy is in block coordinates.
            std::unique_ptr<TBooleanMap> blockMask = modificationMap.createCopy(block);
            if (!blockMask) throw std::bad_alloc();

            // Only the first cell of a tile copies the library tile and stores its mask as is.
            // Each later cell of the same tile ORs its mask row by row into the stored one, so the
            // mask ends as the union over all its cells.
            TTile* merged = FModifiedTiles.getValue(cell.tileIndex);
            if (merged == nullptr) {
                TTile* libraryTile = FTileLibrary->getTile(cell.tileIndex);
                if (libraryTile == nullptr) continue;
                auto copy = std::make_unique<TTile>(*libraryTile);
                merged = copy.get();
                FModifiedTiles.putValue(cell.tileIndex, std::move(copy));
                FModifiedTilesChangeMaps.putValue(cell.tileIndex, std::move(blockMask));
            } else {
                TBooleanMap& stored = *FModifiedTilesChangeMaps.getValue(cell.tileIndex);
                for (int32_t r = 0; r < tileHeight; ++r) {
                    std::fill(bits.begin(), bits.end(), uint8_t{0});
                    blockMask->getAsBytes(0, r, tileWidth, bits.data());
                    stored.logicOr(0, r, tileWidth, bits.data());
                }
            }
            // Every touched cell updates the same copy, so a later cell overwrites tile pixels an
            // earlier one wrote. The alpha frame goes along only when the tile has alpha enabled.
            merged->updateData(colorFrame, merged->isAlphaEnabled() ? alphaFrame : nullptr,
                               TPoint{block.left, block.top}, cell.orientation, modificationMap);
        }
}

} // namespace qv
