/*
 * Adapts a project's tile-map engine to ITileIndexSource for drawing tile index labels. The source
 * holds only references and a brush getter, and every query reads the engine, the project's active
 * layer and frame, the floating selection, the library and the brush afresh. It must therefore not
 * outlive the project and engine it was made from. createEngineTileIndexSource builds one only for
 * tile-mapped projects with an engine, and registerEngineTileIndexSource installs a factory that
 * does so with the current brush.
 */
#include "tilemap/tmEngineTileIndexSource.h"

#include <utility>
#include <vector>

#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "pixeldata/apFrame.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/foFontManager.h"

namespace qv {

namespace engineTileIndexSourceDetail {

// A brush of no single tile keeps this number.
constexpr int32_t kNoTileNumber = 65535;

// A null cell returns false and leaves the entry untouched. Otherwise the index is copied, and
// mirrored is true when the orientation is used.
bool entryFromCell(const TTileReference* cell, TTileIndexEntry& entry) {
    if (cell == nullptr) return false;
    entry.tileIndex = cell->tileIndex;
    entry.mirrored = cell->orientation.isUsed();
    return true;
}

class TEngineTileIndexSource : public ITileIndexSource {
public:
    TEngineTileIndexSource(const TProject& project, TTileMapEngine& engine, TTileIndexBrushGetter brushGetter)
        : FProject(project), FEngine(engine), FBrushGetter(std::move(brushGetter)) {}

    TTileIndexDisplayMode getDisplayMode() const override { return FEngine.getShowTileIndexesOnCanvas(); }
    bool isSyncModeEnabled() const override { return FEngine.getSyncModeEnabled(); }
    TSize getTileSize() const override { return TSize{FEngine.getTileWidth(), FEngine.getTileHeight()}; }
    bool hasTileMap() const override { return activeMap() != nullptr; }
    bool getEntry(int32_t x, int32_t y, TTileIndexEntry& entry) const override {
        const TTileMap* map = activeMap();
        return map != nullptr && entryFromCell(map->getTile(x, y), entry);
    }

    bool hasFloatingTileMap() const override { return floatingMap() != nullptr; }
    // floatingMap is checked before floating is dereferenced: a non-null map implies the
    // definition exists and is active. The engine turns the pixel offset into a tile position.
    TPoint getFloatingTileOrigin() const override {
        const TFloatingPixelDefinition* floating = FProject.getFloatingPixelDefinition();
        if (floatingMap() == nullptr) return TPoint{0, 0};
        return FEngine.getTilePos(floating->getOffset());
    }
    bool getFloatingEntry(int32_t x, int32_t y, TTileIndexEntry& entry) const override {
        const TTileMap* map = floatingMap();
        return map != nullptr && entryFromCell(map->getTile(x, y), entry);
    }

    int32_t getTileCount() const override { return FEngine.getTileLibrary().getTileCount(); }
    // An index outside the library, or a missing tile, hashes to 0.
    uint32_t getTileHash(int32_t tileIndex) const override {
        TTile* tile = libraryTile(tileIndex);
        return tile != nullptr ? uint32_t(tile->getHash()) : 0u;
    }
    // False for an index outside the library, in which case hasDuplicate keeps its value.
    bool getTileHasDuplicate(int32_t tileIndex, bool& hasDuplicate) const override {
        const TTile* tile = libraryTile(tileIndex);
        if (tile == nullptr) return false;
        hasDuplicate = tile->getHasDuplicate();
        return true;
    }
    // No brush or no colour frame gives an empty list. The alpha frame is passed only when both
    // the library and the brush have alpha enabled; otherwise null is passed.
    std::vector<int32_t> findBrushTileIndices() const override {
        const TBitmapBrush* brush = FBrushGetter ? FBrushGetter() : nullptr;
        if (brush == nullptr) return {};
        const TFrame* colour = brush->getCurrentFrame(TFrameContainerType::fctIndexedColor);
        if (colour == nullptr) return {};
        ITileLibrary& library = FEngine.getTileLibrary();
        const TFrame* alpha = library.getIsAlphaEnabled() && brush->isAlphaEnabled()
                                  ? brush->getCurrentFrame(TFrameContainerType::fctAlpha)
                                  : nullptr;
        return library.findFirstMatchingTileIndices(*colour, alpha);
    }
    int32_t getBrushTileNumber() const override {
        const TBitmapBrush* brush = FBrushGetter ? FBrushGetter() : nullptr;
        if (brush == nullptr) return 0;
        // A brush that is no single tile, or one whose number left the
        // library, marks no tile of its own.
        const int32_t number = brush->getTileNumber();
        // With 10 tiles, number 4 gives 4, while 12 and 65535 both give 0. A null brush also gives
        // 0, so 0 covers every case without a brush tile.
        return number == kNoTileNumber || number >= getTileCount() ? 0 : number;
    }

    int32_t getFontHeight() const override { return TSystemFontLabels::getFontHeight(); }
    int32_t getTextWidth(const std::string& text) const override { return TSystemFontLabels::getTextWidth(text); }
    void renderText(TBaseBitmap& bitmap, int32_t x, int32_t y, const std::string& text,
                    TPixelARGB color) const override {
        TSystemFontLabels::renderText(bitmap, x, y, text, color);
    }

private:
    // Null when the engine has no map for the active layer and frame.
    const TTileMap* activeMap() const {
        return FEngine.getTileMap(FProject.getActiveLayerId(), FProject.getActiveFrameIndex());
    }
    // The floating selection's map for the active layer and frame.
    const TTileMap* floatingMap() const {
        const TFloatingPixelDefinition* floating = FProject.getFloatingPixelDefinition();
        if (floating == nullptr || !floating->isActive()) return nullptr;
        const TFloatingPixelData* data = floating->getPixelData();
        if (data == nullptr || !data->containsTileMapData()) return nullptr;
        const TFloatingPixelLayer* layer = data->getLayer(FProject.getActiveLayerId());
        if (layer == nullptr) return nullptr;
        // The floating data maps the project's frame index to its own. Indexes below 1 or past the
        // end of the layer's maps give no map, so slot 0 is never returned.
        const int32_t frameIndex = data->getFrameIndex(FProject.getActiveFrameIndex());
        const auto& maps = layer->getTileMaps();
        if (frameIndex < 1 || size_t(frameIndex) >= maps.size()) return nullptr;
        return maps[size_t(frameIndex)].get();
    }
    // Bounds are checked against the library's count before getTile is called.
    TTile* libraryTile(int32_t tileIndex) const {
        ITileLibrary& library = FEngine.getTileLibrary();
        if (tileIndex < 0 || tileIndex >= library.getTileCount()) return nullptr;
        return library.getTile(tileIndex);
    }

    const TProject& FProject;
    TTileMapEngine& FEngine;
    // Called anew on each brush query; an empty getter counts as no brush.
    TTileIndexBrushGetter FBrushGetter;
};

} // namespace engineTileIndexSourceDetail

std::unique_ptr<ITileIndexSource> createEngineTileIndexSource(const TProject& project,
                                                              TTileIndexBrushGetter brushGetter) {
    TTileMapEngine* engine = project.getTileMapEngine();
    // Null unless tile mapping is enabled and the engine exists, so the source can hold a
    // reference to the engine.
    if (!project.isTileMappingEnabled() || engine == nullptr) return nullptr;
    return std::make_unique<engineTileIndexSourceDetail::TEngineTileIndexSource>(project, *engine,
                                                                                 std::move(brushGetter));
}

void registerEngineTileIndexSource() {
    setTileIndexSourceFactory([](const TProject& project) {
        // The current brush is fetched at each query, not at creation, so the labels follow brush
        // changes.
        return createEngineTileIndexSource(project, [] { return static_cast<const TBitmapBrush*>(getCurrentBrush()); });
    });
}

} // namespace qv
