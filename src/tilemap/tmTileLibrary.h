#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "pixeldata/tmTileFrameSource.h"
#include "tilemap/tmTile.h"

namespace qv {

class TBooleanMap;
class TFrame;

// The tiles of one tile-map project, all of one size: the position in the
// list is the index map cells store, tile 0 is the empty tile (present from
// initialize on) and at most kMaxTileCount tiles are held. Held through
// std::shared_ptr: connected projects share one library object.
//
// Searches answer a TTileReference: the lowest matching index and the
// orientation in which that tile must be shown, tried in the order no
// mirror, X, Y, both within the allowed mirrors; TTileReference::notFound()
// when nothing matches.
class ITileLibrary : public ITileFrameSource {
public:
    ~ITileLibrary() override = default;

    // Size and alpha; every tile is freed and a new empty tile 0 added.
    virtual void initialize(int32_t tileWidth, int32_t tileHeight, bool alphaEnabled) = 0;
    // Makes this library equal to the other; answers how many of the other's
    // tiles did not fit under the tile limit (0 when all did).
    virtual int32_t assign(ITileLibrary& otherLibrary) = 0;
    // Alpha planes of every tile on or off; codes are kept.
    virtual void enableAlpha(bool enable, int32_t transparentColor, int32_t alphaBitDepth) = 0;
    virtual void disableAlpha() = 0;

    // The block at sourcePosition over all tiles, tile 0 included.
    virtual TTileReference findMatchingTile(const TFrame& colorFrame, const TFrame* alphaFrame,
                                            TPoint sourcePosition) = 0;
    // The same over minIndex..maxIndex (-1 or out of range: the whole list).
    virtual TTileReference findMatchingTile(const TFrame& colorFrame, const TFrame* alphaFrame,
                                            TPoint sourcePosition, int32_t minIndex, int32_t maxIndex) = 0;
    // The tile the changed pixels of the block (frame-size mask) make of the empty tile.
    virtual TTileReference findMatchingTile(const TFrame& colorFrame, const TFrame* alphaFrame,
                                            const TBooleanMap& changesMap, TPoint sourcePosition) = 0;
    // A tile equal to tileToFind over minIndex..maxIndex (minIndex -1: from
    // 1; maxIndex -1: to the last); the very tile object is skipped.
    virtual TTileReference findMatchingTile(TTile& tileToFind, int32_t minIndex, int32_t maxIndex) = 0;
    virtual TTileReference findMatchingTile(TTile& tileToFind) = 0;
    // For every tile-grid block of the frames, row by row, the index of the
    // first matching tile; blocks without a match add nothing.
    virtual std::vector<int32_t> findFirstMatchingTileIndices(const TFrame& colorFrame,
                                                              const TFrame* alphaFrame) = 0;
    // Every tile from 1 on equal to tileToFind in an allowed orientation, ascending.
    virtual std::vector<int32_t> findAllMatchingTileIndices(TTile& tileToFind) = 0;

    // Appends a tile loaded from the block; false when the library is full.
    virtual bool addTile(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint sourcePosition) = 0;
    // Appends a copy; false when the library is full.
    virtual bool addTile(const TTile& tile) = 0;
    // Appends the tile itself, which the library then owns; when full the
    // answer is false and the tile stays with the caller.
    virtual bool addTile(std::unique_ptr<TTile>& tile) = 0;
    // Inserts before index, as addTile does; raises std::out_of_range for a
    // position outside 0..count.
    virtual bool insertTile(int32_t index, std::unique_ptr<TTile>& tile) = 0;
    // Raises std::out_of_range for a position outside the list.
    virtual void moveTile(int32_t startPosition, int32_t destPosition) = 0;
    virtual void rotateTiles(TRotationMode rotation) = 0;
    virtual void flipTiles(TFlipMode flipMode) = 0;

    // Rebuilds the library from a layout made by createTileFrames: numTiles
    // is the tile count to restore (tile 0 included, which is not read), -1
    // for every block up to the last non-empty one. Answers how many blocks
    // did not fit under the tile limit.
    virtual int32_t createTilesFromFrames(const TFrame& colorFrame, const TFrame* alphaFrame,
                                          int32_t numTiles) = 0;
    // Where this library's tiles (from 1 on) stand in an arranged tile image:
    // this library's index to the image's tile index.
    virtual std::map<int32_t, int32_t> getArrangedTileIndices(const TFrame& colorFrame,
                                                              const TFrame* alphaFrame) = 0;
    // One entry per tile: the lowest equal tile each tile can be replaced by
    // (with its orientation), 0 for empty tiles; tile 0 and 1 stay themselves.
    virtual void findDuplicateTiles(std::vector<TTileReference>& xmap) = 0;
    virtual bool ambiguousTileRefreshRequired() const = 0;
    // Brings every tile's hasDuplicate mark up to date.
    virtual void markAmbiguousTiles() = 0;

    // Every tile but tile 0 is freed.
    virtual void removeTiles() = 0;
    virtual int32_t getTileCount() const = 0;
    // Null outside 0..count-1.
    virtual TTile* getTile(int32_t idx) = 0;
    // Frees the tile when 0 < idx < count.
    virtual void removeTile(int32_t idx) = 0;
    // Takes that tile object out of the list and frees it.
    virtual void removeTile(TTile* tile) = 0;
    // Every tile in order (not owned), each tile's tag set to its index.
    virtual std::vector<TTile*> getTiles() = 0;
    // Whether this library holds the other's tiles (from 1 on) at the same places.
    virtual bool covers(ITileLibrary& otherLibrary) = 0;
    // Appends a copy of every tile of the other library not held in any
    // allowed orientation; answers how many did not fit under the limit.
    virtual int32_t include(ITileLibrary& otherLibrary) = 0;
    // Appends a copy of every tile of the other, tile 0 included; tiles
    // beyond the limit are skipped.
    virtual void append(ITileLibrary& otherLibrary) = 0;
    // Grows with copies of the empty tile to the other's count, then takes
    // the other's tiles at the same indexes.
    virtual void place(ITileLibrary& otherLibrary) = 0;
    virtual std::unique_ptr<TTile> createEmptyTile() = 0;
    // Raises std::out_of_range for a library without tiles.
    virtual TTile& getEmptyTile() = 0;
    virtual uint8_t getBackgroundColor() = 0;
    virtual void setBackgroundColor(uint8_t color) = 0;

    virtual int32_t getTileWidth() const = 0;
    virtual int32_t getTileHeight() const = 0;
    virtual bool getIsAlphaEnabled() const = 0;
    virtual bool getAllowMirrorX() const = 0;
    virtual void setAllowMirrorX(bool value) = 0;
    virtual bool getAllowMirrorY() const = 0;
    virtual void setAllowMirrorY(bool value) = 0;
    virtual const std::string& getImageFileName() const = 0;
    virtual void setImageFileName(const std::string& value) = 0;
    virtual const std::string& getImageFileType() const = 0;
    virtual void setImageFileType(const std::string& value) = 0;
    virtual int32_t getTilesPerLine() const = 0;
    virtual void setTilesPerLine(int32_t value) = 0;
    // Whether any tile, tile 0 included, has a code other than 0.
    virtual bool getTilesHaveCodes() const = 0;
};

// Searches go through an index of the tiles by their CRC-32 (the block's or
// probe's bytes in each allowed orientation against the tiles' unmirrored
// hashes), and every candidate is compared byte by byte: the answer is the
// plain scan's, found without visiting every tile. Tiles tell the library
// when their pixels change, so the index follows them.
class TTileLibrary : public ITileLibrary, private ITileChangeListener {
public:
    // No tiles until initialize; 8 x 8, no alpha, no mirrors.
    TTileLibrary();
    ~TTileLibrary() override;
    TTileLibrary(const TTileLibrary&) = delete;
    TTileLibrary& operator=(const TTileLibrary&) = delete;

    void initialize(int32_t tileWidth, int32_t tileHeight, bool alphaEnabled) override;
    int32_t assign(ITileLibrary& otherLibrary) override;
    void enableAlpha(bool enable, int32_t transparentColor, int32_t alphaBitDepth) override;
    void disableAlpha() override { enableAlpha(false, 0, 8); }

    TTileReference findMatchingTile(const TFrame& colorFrame, const TFrame* alphaFrame,
                                    TPoint sourcePosition) override;
    TTileReference findMatchingTile(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint sourcePosition,
                                    int32_t minIndex, int32_t maxIndex) override;
    TTileReference findMatchingTile(const TFrame& colorFrame, const TFrame* alphaFrame,
                                    const TBooleanMap& changesMap, TPoint sourcePosition) override;
    TTileReference findMatchingTile(TTile& tileToFind, int32_t minIndex, int32_t maxIndex) override;
    TTileReference findMatchingTile(TTile& tileToFind) override;
    std::vector<int32_t> findFirstMatchingTileIndices(const TFrame& colorFrame,
                                                      const TFrame* alphaFrame) override;
    std::vector<int32_t> findAllMatchingTileIndices(TTile& tileToFind) override;

    bool addTile(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint sourcePosition) override;
    bool addTile(const TTile& tile) override;
    bool addTile(std::unique_ptr<TTile>& tile) override;
    bool insertTile(int32_t index, std::unique_ptr<TTile>& tile) override;
    void moveTile(int32_t startPosition, int32_t destPosition) override;
    void rotateTiles(TRotationMode rotation) override;
    void flipTiles(TFlipMode flipMode) override;

    void createTileFrames(const TRGBTable8& colorRgbTable, const TByteArray8& alphaTable,
                          std::unique_ptr<TFrame>& colorFrame, std::unique_ptr<TFrame>& alphaFrame,
                          int32_t maxTilesPerLine) override;
    int32_t createTilesFromFrames(const TFrame& colorFrame, const TFrame* alphaFrame,
                                  int32_t numTiles) override;
    std::map<int32_t, int32_t> getArrangedTileIndices(const TFrame& colorFrame,
                                                      const TFrame* alphaFrame) override;
    void findDuplicateTiles(std::vector<TTileReference>& xmap) override;
    bool ambiguousTileRefreshRequired() const override { return FAmbiguousTileRefreshRequired; }
    void markAmbiguousTiles() override;

    void removeTiles() override;
    int32_t getTileCount() const override { return static_cast<int32_t>(FTiles.size()); }
    TTile* getTile(int32_t idx) override;
    void removeTile(int32_t idx) override;
    void removeTile(TTile* tile) override;
    std::vector<TTile*> getTiles() override;
    bool covers(ITileLibrary& otherLibrary) override;
    int32_t include(ITileLibrary& otherLibrary) override;
    void append(ITileLibrary& otherLibrary) override;
    void place(ITileLibrary& otherLibrary) override;
    std::unique_ptr<TTile> createEmptyTile() override;
    TTile& getEmptyTile() override;
    uint8_t getBackgroundColor() override;
    void setBackgroundColor(uint8_t color) override;

    int32_t getTileWidth() const override { return FTileWidth; }
    int32_t getTileHeight() const override { return FTileHeight; }
    bool getIsAlphaEnabled() const override { return FAlphaEnabled; }
    bool getAllowMirrorX() const override { return FAllowMirrorX; }
    void setAllowMirrorX(bool value) override;
    bool getAllowMirrorY() const override { return FAllowMirrorY; }
    void setAllowMirrorY(bool value) override;
    const std::string& getImageFileName() const override { return FImageFileName; }
    void setImageFileName(const std::string& value) override { FImageFileName = value; }
    const std::string& getImageFileType() const override { return FImageFileType; }
    void setImageFileType(const std::string& value) override { FImageFileType = value; }
    int32_t getTilesPerLine() const override { return FTilesPerLine; }
    void setTilesPerLine(int32_t value) override { FTilesPerLine = value; }
    bool getTilesHaveCodes() const override;

private:
    // The orientations a search may answer, in the order they are tried;
    // answers their count.
    int allowedOrientations(TTileOrientation (&orientations)[4]) const;
    void markAllDuplicateFlagsStale();

    void tileChanged(TTile& tile) override;
    // The list changed in its order or content: the index is built anew at
    // the next search.
    void invalidateIndex();
    // Brings the index in line with the tiles.
    void refreshIndex();
    // The lowest (position, orientation) among the tiles of hash in range
    // that pass the check; the search keeps the best so far.
    template <typename TCheck>
    void searchIndex(int32_t hash, int32_t minIndex, int32_t maxIndex, int orientationRank,
                     const TCheck& check, int32_t& bestIndex, int& bestRank) const;

    std::vector<std::unique_ptr<TTile>> FTiles;
    int32_t FTileWidth = 8;
    int32_t FTileHeight = 8;
    bool FAlphaEnabled = false;
    bool FAllowMirrorX = false;
    bool FAllowMirrorY = false;
    std::string FImageFileName;
    std::string FImageFileType;
    int32_t FTilesPerLine = 0;
    bool FAmbiguousTileRefreshRequired = true;

    // Files the tile at position under its hash, growing the buckets when
    // they get crowded.
    void fileTile(int32_t position, int32_t hash);
    void linkIntoBucket(int32_t position);
    void unlinkFromBucket(int32_t position);
    void rebuildBuckets();
    uint32_t bucketOf(int32_t hash) const;

    // The index: hash buckets of list positions, chained through
    // FNextInBucket; a flat table, so that a search touches few cache lines.
    bool FIndexValid = false;
    std::vector<int32_t> FBucketHeads;
    std::vector<int32_t> FNextInBucket;
    // The hash each position is filed under.
    std::vector<int32_t> FFiledHash;
    // Each tile's position in the list (for tiles that report a change).
    std::unordered_map<const TTile*, int32_t> FPositions;
    // Tiles whose pixels changed since the index was last brought in line.
    std::vector<TTile*> FChangedTiles;
    std::vector<uint8_t> FBlockBytes;
};

} // namespace qv
