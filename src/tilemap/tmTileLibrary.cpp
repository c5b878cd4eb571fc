/*
 * Owns the tile list, with tile 0 at the front serving as the empty and background tile, and finds
 * tiles by content through a hash index. FFiledHash holds each position's hash, FBucketHeads and
 * FNextInBucket chain positions per bucket, and FPositions maps a tile to its position.
 * refreshIndex builds the index lazily. Tiles report edits through tileChanged and are refiled on
 * the next search, while inserts, removals, moves and replacements call invalidateIndex and force
 * a full rebuild. Searches try each allowed orientation in rank order and keep the lowest index,
 * then the lowest rank. FAmbiguousTileRefreshRequired and the per-tile duplicate flags steer
 * markAmbiguousTiles.
 */
#include "tilemap/tmTileLibrary.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/apBooleanMap.h"
#include "pixeldata/apFrame.h"

namespace qv {

namespace {

// Width cap for createTileFrames. With 16-pixel tiles this allows 16384 / 16 = 1024 tiles per
// line.
constexpr int32_t kTileFrameMaxWidth = 16384;

// The search range of a block search: -1 or out of range means the whole list.
void blockSearchRange(int32_t count, int32_t& minIndex, int32_t& maxIndex) {
    // Example: count 10 with maxIndex -1 gives 9; minIndex 12 gives 0.
    if (maxIndex == -1 || maxIndex >= count) maxIndex = count - 1;
    if (minIndex < 0 || minIndex >= count) minIndex = 0;
}

} // namespace

TTileLibrary::TTileLibrary() = default;
TTileLibrary::~TTileLibrary() = default;

int TTileLibrary::allowedOrientations(TTileOrientation (&orientations)[4]) const {
    int count = 0;
    // The unmirrored orientation is always rank 0, then X, Y and both, as mirroring allows. Count
    // is 1 to 4, and rank breaks ties between matches at one index.
    orientations[count++] = TTileOrientation();
    if (FAllowMirrorX) orientations[count++] = TTileOrientation(true, false);
    if (FAllowMirrorY) orientations[count++] = TTileOrientation(false, true);
    if (FAllowMirrorX && FAllowMirrorY) orientations[count++] = TTileOrientation(true, true);
    return count;
}

void TTileLibrary::tileChanged(TTile& tile) {
    // Only queued while the index is valid; a full rebuild reads every hash anyway. A tile queued
    // twice is just refiled twice.
    if (FIndexValid) FChangedTiles.push_back(&tile);
}

void TTileLibrary::invalidateIndex() {
    FIndexValid = false;
    FChangedTiles.clear();
}

uint32_t TTileLibrary::bucketOf(int32_t hash) const {
    // The CRC's bits are well spread; a multiply mixes them into the low bits.
    return (static_cast<uint32_t>(hash) * 2654435761u >> 7) & static_cast<uint32_t>(FBucketHeads.size() - 1);
}

void TTileLibrary::linkIntoBucket(int32_t position) {
    int32_t& head = FBucketHeads[bucketOf(FFiledHash[static_cast<size_t>(position)])];
    // New entries go to the chain head, so chain order says nothing about position; searchIndex
    // compares positions itself.
    FNextInBucket[static_cast<size_t>(position)] = head;
    head = position;
}

void TTileLibrary::unlinkFromBucket(int32_t position) {
    // The bucket is found from the still-filed hash, so refreshIndex must unlink before
    // overwriting FFiledHash. Walking a pointer to the link handles the head and inner links
    // alike.
    int32_t* link = &FBucketHeads[bucketOf(FFiledHash[static_cast<size_t>(position)])];
    while (*link >= 0) {
        if (*link == position) {
            *link = FNextInBucket[static_cast<size_t>(position)];
            FNextInBucket[static_cast<size_t>(position)] = -1;
            return;
        }
        link = &FNextInBucket[static_cast<size_t>(*link)];
    }
}

void TTileLibrary::rebuildBuckets() {
    // At least twice as many buckets as tiles, a power of two.
    size_t buckets = 64;
    // Example: 40 filed tiles need 80 or more, so 64 doubles to 128.
    while (buckets < FFiledHash.size() * 2)
        buckets *= 2;
    FBucketHeads.assign(buckets, -1);
    for (size_t i = 0; i < FFiledHash.size(); ++i)
        linkIntoBucket(static_cast<int32_t>(i));
}

void TTileLibrary::fileTile(int32_t position, int32_t hash) {
    // Only for appending: `position` must be the new last slot. E.g. with 64 buckets, filing the
    // 33rd tile gives 64 < 66 and rebuilds to 128.
    FFiledHash.push_back(hash);
    FNextInBucket.push_back(-1);
    if (FBucketHeads.size() < FFiledHash.size() * 2)
        rebuildBuckets();
    else
        linkIntoBucket(position);
}

void TTileLibrary::refreshIndex() {
    if (!FIndexValid) {
        FPositions.clear();
        FFiledHash.clear();
        FNextInBucket.clear();
        FFiledHash.reserve(FTiles.size());
        FNextInBucket.reserve(FTiles.size());
        for (size_t i = 0; i < FTiles.size(); ++i) {
            TTile* tile = FTiles[i].get();
            // Registering as change listener during each full rebuild routes later tile edits to
            // tileChanged.
            tile->setChangeListener(this);
            FFiledHash.push_back(tile->getHash());
            FNextInBucket.push_back(-1);
            FPositions[tile] = static_cast<int32_t>(i);
        }
        rebuildBuckets();
        FChangedTiles.clear();
        FIndexValid = true;
        return;
    }
    for (TTile* tile : FChangedTiles) {
        const auto found = FPositions.find(tile);
        // Skips queued tiles that no longer hold a filed position.
        if (found == FPositions.end()) continue;
        const int32_t position = found->second;
        unlinkFromBucket(position);
        FFiledHash[static_cast<size_t>(position)] = tile->getHash();
        linkIntoBucket(position);
    }
    FChangedTiles.clear();
}

template <typename TCheck>
void TTileLibrary::searchIndex(int32_t hash, int32_t minIndex, int32_t maxIndex, int orientationRank,
                               const TCheck& check, int32_t& bestIndex, int& bestRank) const {
    for (int32_t position = FBucketHeads[bucketOf(hash)]; position >= 0;
         position = FNextInBucket[static_cast<size_t>(position)]) {
        // A bucket also chains other hashes, so the exact hash is checked.
        if (FFiledHash[static_cast<size_t>(position)] != hash) continue;
        if (position < minIndex || position > maxIndex) continue;
        // Skips candidates that cannot beat the best so far: a higher position, or the same
        // position at an equal or later rank. The costly pixel check runs only on the rest.
        if (bestIndex >= 0 &&
            (position > bestIndex || (position == bestIndex && orientationRank >= bestRank)))
            continue;
        if (!check(*FTiles[static_cast<size_t>(position)])) continue;
        bestIndex = position;
        bestRank = orientationRank;
    }
}

void TTileLibrary::markAllDuplicateFlagsStale() {
    for (const auto& tile : FTiles)
        tile->setDuplicateFlagValid(false);
}

void TTileLibrary::initialize(int32_t tileWidth, int32_t tileHeight, bool alphaEnabled) {
    // The new tile is made before any field changes, so a failed allocation leaves the library as
    // it was.
    auto empty = std::make_unique<TTile>(tileWidth, tileHeight, alphaEnabled);
    FTileWidth = tileWidth;
    FTileHeight = tileHeight;
    FAlphaEnabled = alphaEnabled;
    invalidateIndex();
    FTiles.clear();
    FTiles.push_back(std::move(empty));
    FAmbiguousTileRefreshRequired = true;
}

int32_t TTileLibrary::assign(ITileLibrary& otherLibrary) {
    // Assigning a library to itself does nothing and reports 0 left over.
    if (&otherLibrary == this) return 0;
    const bool shapeChanged = otherLibrary.getTileWidth() != FTileWidth ||
                              otherLibrary.getTileHeight() != FTileHeight ||
                              otherLibrary.getIsAlphaEnabled() != FAlphaEnabled;
    FAlphaEnabled = otherLibrary.getIsAlphaEnabled();
    FTileWidth = otherLibrary.getTileWidth();
    FTileHeight = otherLibrary.getTileHeight();
    FAllowMirrorX = otherLibrary.getAllowMirrorX();
    FAllowMirrorY = otherLibrary.getAllowMirrorY();
    FAmbiguousTileRefreshRequired = otherLibrary.ambiguousTileRefreshRequired();

    const int32_t otherCount = otherLibrary.getTileCount();
    const int32_t targetCount = std::min(otherCount, kMaxTileCount);
    // Tiles of another size or alpha cannot take the other's pixels: they
    // are all made anew, tile 0 included.
    invalidateIndex();
    if (shapeChanged) FTiles.clear();
    while (getTileCount() < targetCount)
        FTiles.push_back(std::make_unique<TTile>(FTileWidth, FTileHeight, FAlphaEnabled));
    while (getTileCount() > targetCount)
        FTiles.pop_back();
    // When the shape is unchanged, tile 0 keeps its own pixels; only tiles 1 and up are taken from
    // the other library.
    for (int32_t i = shapeChanged ? 0 : 1; i < targetCount; ++i) {
        TTile* other = otherLibrary.getTile(i);
        // Equal pixels are not enough: the user's code must be taken too.
        if (other != nullptr && (!FTiles[static_cast<size_t>(i)]->matches(*other) ||
                                 FTiles[static_cast<size_t>(i)]->getCode() != other->getCode()))
            FTiles[static_cast<size_t>(i)]->assign(other);
    }
    // Number of the other's tiles beyond kMaxTileCount that were not taken.
    return otherCount - targetCount;
}

void TTileLibrary::enableAlpha(bool enable, int32_t transparentColor, int32_t /*alphaBitDepth*/) {
    if (enable == FAlphaEnabled) return;
    // Every replacement is made before any tile changes, so that a failure
    // leaves the library as it was.
    std::vector<std::unique_ptr<TTile>> replacements;
    replacements.reserve(FTiles.size());
    for (const auto& old : FTiles) {
        auto tile = std::make_unique<TTile>(old->getWidth(), old->getHeight(), enable);
        const TFrame& colors = old->getColorFrame();
        std::unique_ptr<TFrame> alpha;
        if (enable) {
            alpha = std::make_unique<TFrame>();
            if (!alpha->resize(colors.getWidth(), colors.getHeight())) throw std::bad_alloc();
            const intptr_t count = static_cast<intptr_t>(colors.getWidth()) * colors.getHeight();
            for (intptr_t i = 0; i < count; ++i)
                alpha->Picture.getPointer()[i] =
                    int32_t{colors.Picture.getPointer()[i]} == transparentColor ? uint8_t{0} : uint8_t{255};
        }
        tile->setData(colors, alpha.get(), TPoint{0, 0});
        tile->getColorFrame().setPalettes(colors);
        tile->setCode(old->getCode());
        replacements.push_back(std::move(tile));
    }
    invalidateIndex();
    FTiles = std::move(replacements);
    FAlphaEnabled = enable;
    FAmbiguousTileRefreshRequired = true;
}

TTileReference TTileLibrary::findMatchingTile(const TFrame& colorFrame, const TFrame* alphaFrame,
                                              TPoint sourcePosition) {
    // Searches 0 .. count - 1, so a blank block can match tile 0.
    return findMatchingTile(colorFrame, alphaFrame, sourcePosition, 0, getTileCount() - 1);
}

TTileReference TTileLibrary::findMatchingTile(const TFrame& colorFrame, const TFrame* alphaFrame,
                                              TPoint sourcePosition, int32_t minIndex, int32_t maxIndex) {
    // The alpha frame must be present exactly when the library uses alpha.
    if ((alphaFrame != nullptr) != FAlphaEnabled || FTiles.empty()) return TTileReference::notFound();
    // A block that does not lie inside the frames shows no tile.
    const int32_t w = FTileWidth, h = FTileHeight;
    for (const TFrame* frame : {&colorFrame, alphaFrame})
        if (frame != nullptr && (sourcePosition.x < 0 || sourcePosition.y < 0 ||
                                 int64_t{sourcePosition.x} + w > frame->getWidth() ||
                                 int64_t{sourcePosition.y} + h > frame->getHeight()))
            return TTileReference::notFound();
    blockSearchRange(getTileCount(), minIndex, maxIndex);
    refreshIndex();
    TTileOrientation orientations[4];
    const int count = allowedOrientations(orientations);
    const int planes = alphaFrame != nullptr ? 2 : 1;
    FBlockBytes.resize(static_cast<size_t>(w) * h * planes);
    int32_t bestIndex = -1;
    int bestRank = 0;
    for (int rank = 0; rank < count; ++rank) {
        // The block's bytes as the orientation shows them, laid out as a tile's hash reads them.
        const TTileOrientation o = orientations[rank];
        // Each row holds w colour bytes, then w alpha bytes when alpha is used, with rows in the
        // order the orientation presents them.
        uint8_t* out = FBlockBytes.data();
        for (int32_t r = 0; r < h; ++r) {
            const int32_t row = sourcePosition.y + (o.mirrorY ? h - 1 - r : r);
            for (int plane = 0; plane < planes; ++plane, out += w) {
                const TFrame& frame = plane == 0 ? colorFrame : *alphaFrame;
                const uint8_t* source = frame.Picture.getPointer() +
                                        static_cast<intptr_t>(row) * frame.getWidth() + sourcePosition.x;
                if (o.mirrorX)
                    std::reverse_copy(source, source + w, out);
                else
                    std::memcpy(out, source, static_cast<size_t>(w));
            }
        }
        const auto hash = static_cast<int32_t>(TTile::bytesCrc(FBlockBytes.data(), FBlockBytes.size()));
        searchIndex(
            hash, minIndex, maxIndex, rank,
            [&](const TTile& tile) { return tile.compareData(colorFrame, alphaFrame, sourcePosition, o); },
            bestIndex, bestRank);
    }
    if (bestIndex < 0) return TTileReference::notFound();
    return TTileReference(static_cast<uint16_t>(bestIndex), orientations[bestRank]);
}

TTileReference TTileLibrary::findMatchingTile(const TFrame& colorFrame, const TFrame* alphaFrame,
                                              const TBooleanMap& changesMap, TPoint sourcePosition) {
    if (FTiles.empty()) return TTileReference::notFound();
    std::unique_ptr<TTile> probe = createEmptyTile();
    // Alpha is passed only when the library has alpha, so the probe matches the library's shape.
    probe->setData(colorFrame, FAlphaEnabled ? alphaFrame : nullptr, sourcePosition, changesMap);
    return findMatchingTile(*probe);
}

TTileReference TTileLibrary::findMatchingTile(TTile& tileToFind, int32_t minIndex, int32_t maxIndex) {
    const int32_t count = getTileCount();
    if (count == 0) return TTileReference::notFound();
    // -1 means from tile 1, leaving the empty tile out; explicit bounds are clamped into 0 ..
    // count - 1.
    if (minIndex == -1) minIndex = 1;
    minIndex = std::max(minIndex, 0);
    maxIndex = maxIndex == -1 ? count - 1 : std::clamp(maxIndex, 0, count - 1);
    if (maxIndex < minIndex) return TTileReference::notFound();
    refreshIndex();
    TTileOrientation orientations[4];
    const int orientationCount = allowedOrientations(orientations);
    int32_t bestIndex = -1;
    int bestRank = 0;
    for (int rank = 0; rank < orientationCount; ++rank) {
        // A library tile shown in o equals the probe exactly when it equals the probe shown in o.
        const TTileOrientation o = orientations[rank];
        searchIndex(
            tileToFind.getHash(o), minIndex, maxIndex, rank,
            [&](const TTile& tile) {
                // The probe never matches itself when it is one of the library's own tiles.
                // const_cast is needed because matches is not const.
                return &tile != &tileToFind && const_cast<TTile&>(tile).matches(tileToFind, o);
            },
            bestIndex, bestRank);
    }
    if (bestIndex < 0) return TTileReference::notFound();
    return TTileReference(static_cast<uint16_t>(bestIndex), orientations[bestRank]);
}

TTileReference TTileLibrary::findMatchingTile(TTile& tileToFind) {
    return findMatchingTile(tileToFind, 0, getTileCount() - 1);
}

std::vector<int32_t> TTileLibrary::findFirstMatchingTileIndices(const TFrame& colorFrame,
                                                                const TFrame* alphaFrame) {
    std::vector<int32_t> indices;
    // Partial blocks at the right and bottom are dropped by the integer division. Unmatched blocks
    // add nothing, so indices do not line up with blocks.
    const int32_t columns = colorFrame.getWidth() / FTileWidth;
    const int32_t rows = colorFrame.getHeight() / FTileHeight;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x) {
            const TTileReference found =
                findMatchingTile(colorFrame, alphaFrame, TPoint{x * FTileWidth, y * FTileHeight});
            if (!found.isNotFound()) indices.push_back(found.tileIndex);
        }
    return indices;
}

std::vector<int32_t> TTileLibrary::findAllMatchingTileIndices(TTile& tileToFind) {
    std::vector<int32_t> indices;
    int32_t start = 1;
    // Each search restarts past the last hit. Since the lowest index wins, hits come in ascending
    // order, each once, and tile 0 is never included.
    while (start < getTileCount()) {
        const TTileReference found = findMatchingTile(tileToFind, start, getTileCount() - 1);
        if (found.isNotFound()) break;
        indices.push_back(found.tileIndex);
        start = found.tileIndex + 1;
    }
    return indices;
}

bool TTileLibrary::addTile(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint sourcePosition) {
    if (getTileCount() >= kMaxTileCount) return false;
    auto tile = std::make_unique<TTile>(FTileWidth, FTileHeight, FAlphaEnabled);
    tile->setData(colorFrame, alphaFrame, sourcePosition);
    return addTile(tile);
}

bool TTileLibrary::addTile(const TTile& tile) {
    if (getTileCount() >= kMaxTileCount) return false;
    auto copy = std::make_unique<TTile>(tile);
    return addTile(copy);
}

bool TTileLibrary::addTile(std::unique_ptr<TTile>& tile) {
    if (!tile || getTileCount() >= kMaxTileCount) return false;
    // With a valid index the tile is filed in place rather than forcing a rebuild. Its position is
    // the count before the push.
    if (FIndexValid) {
        tile->setChangeListener(this);
        FPositions[tile.get()] = getTileCount();
        fileTile(getTileCount(), tile->getHash());
    }
    // Ownership moves into the library only on success; on failure the caller's pointer still
    // holds the tile.
    FTiles.push_back(std::move(tile));
    FAmbiguousTileRefreshRequired = true;
    return true;
}

bool TTileLibrary::insertTile(int32_t index, std::unique_ptr<TTile>& tile) {
    // index == count is allowed and appends. A bad index throws even when the library is full.
    if (index < 0 || index > getTileCount()) throw std::out_of_range("tile position out of range");
    if (!tile || getTileCount() >= kMaxTileCount) return false;
    invalidateIndex();
    FTiles.insert(FTiles.begin() + index, std::move(tile));
    FAmbiguousTileRefreshRequired = true;
    return true;
}

void TTileLibrary::moveTile(int32_t startPosition, int32_t destPosition) {
    const int32_t count = getTileCount();
    if (startPosition < 0 || startPosition >= count || destPosition < 0 || destPosition >= count)
        throw std::out_of_range("tile position out of range");
    std::unique_ptr<TTile> tile = std::move(FTiles[static_cast<size_t>(startPosition)]);
    invalidateIndex();
    FTiles.erase(FTiles.begin() + startPosition);
    FTiles.insert(FTiles.begin() + destPosition, std::move(tile));
}

void TTileLibrary::rotateTiles(TRotationMode rotation) {
    for (const auto& tile : FTiles)
        tile->rotate(rotation);
    // After rotating, the size comes from tile 0. An empty library swaps width and height unless
    // the rotation is 180°.
    if (!FTiles.empty()) {
        FTileWidth = FTiles.front()->getWidth();
        FTileHeight = FTiles.front()->getHeight();
    } else if (rotation != TRotationMode::rm180) {
        std::swap(FTileWidth, FTileHeight);
    }
}

void TTileLibrary::flipTiles(TFlipMode flipMode) {
    for (const auto& tile : FTiles)
        tile->flip(flipMode);
}

void TTileLibrary::createTileFrames(const TRGBTable8& colorRgbTable, const TByteArray8& alphaTable,
                                    std::unique_ptr<TFrame>& colorFrame, std::unique_ptr<TFrame>& alphaFrame,
                                    int32_t maxTilesPerLine) {
    const int32_t count = getTileCount();
    // A stored value of 0 (or below) would divide by zero: it counts as one tile per line.
    int32_t tilesPerLine =
        maxTilesPerLine == -1 ? kTileFrameMaxWidth / std::max(FTileWidth, 1) : std::max(maxTilesPerLine, 1);
    tilesPerLine = std::max(1, std::min(tilesPerLine, count));
    const int32_t lines = count == 0 ? 0 : (tilesPerLine + count - 1) / tilesPerLine;
    const int32_t width = count == 0 ? 0 : tilesPerLine * FTileWidth;
    const int32_t height = lines * FTileHeight;

    auto colors = std::make_unique<TFrame>();
    if (!colors->resize(width, height)) throw std::bad_alloc();
    colors->setPalette(colorRgbTable, TFramePaletteStorageMode::fpsOverrideBackup);
    colors->fill(0);
    std::unique_ptr<TFrame> alphas;
    if (FAlphaEnabled) {
        alphas = std::make_unique<TFrame>();
        if (!alphas->resize(width, height)) throw std::bad_alloc();
        alphas->setGrayPalette(alphaTable);
        alphas->fill(0);
    }
    for (int32_t k = 0; k < count; ++k) {
        const TPoint position{(k % tilesPerLine) * FTileWidth, (k / tilesPerLine) * FTileHeight};
        FTiles[static_cast<size_t>(k)]->placeData(*colors, alphas.get(), position);
    }
    colorFrame = std::move(colors);
    alphaFrame = std::move(alphas);
}

int32_t TTileLibrary::createTilesFromFrames(const TFrame& colorFrame, const TFrame* alphaFrame,
                                            int32_t numTiles) {
    // Keeps only tile 0 (or re-creates it). Block 0 is not copied; tile 0 keeps its pixels, so
    // block b becomes tile b.
    removeTiles();
    if (FTiles.empty()) initialize(FTileWidth, FTileHeight, FAlphaEnabled);
    const TFrame* alphaSource = FAlphaEnabled ? alphaFrame : nullptr;
    const int32_t columns = colorFrame.getWidth() / FTileWidth;
    const int32_t rows = colorFrame.getHeight() / FTileHeight;
    const int64_t blocks = int64_t{columns} * rows;
    int64_t b = 1;
    for (; b < blocks; ++b) {
        // numTiles counts tile 0 too; e.g. numTiles 5 yields tiles 0 to 4 from blocks 1 to 4.
        if (numTiles != -1 && b == numTiles) break;
        if (getTileCount() >= kMaxTileCount) break;
        auto tile = std::make_unique<TTile>(FTileWidth, FTileHeight, FAlphaEnabled);
        const TPoint position{static_cast<int32_t>(b % columns) * FTileWidth,
                              static_cast<int32_t>(b / columns) * FTileHeight};
        tile->setData(colorFrame, alphaSource, position);
        FTiles.push_back(std::move(tile));
        FAmbiguousTileRefreshRequired = true;
        if (numTiles != -1 && getTileCount() >= numTiles) {
            // Leaves b at the next unread block, which the left-over count below starts from.
            ++b;
            break;
        }
    }
    // Blocks the limit kept out: up to the asked count, or (for -1) up to
    // the last block that is not empty.
    int32_t leftOver = 0;
    const int64_t end = numTiles != -1 ? std::min<int64_t>(numTiles, blocks) : blocks;
    if (getTileCount() >= kMaxTileCount && b < end) {
        if (numTiles != -1) {
            leftOver = static_cast<int32_t>(end - b);
        } else {
            TTile probe(FTileWidth, FTileHeight, FAlphaEnabled);
            const int32_t background = getBackgroundColor();
            for (int64_t rest = b; rest < end; ++rest) {
                probe.setData(colorFrame, alphaSource,
                              TPoint{static_cast<int32_t>(rest % columns) * FTileWidth,
                                     static_cast<int32_t>(rest / columns) * FTileHeight});
                if (!probe.isEmpty(background)) leftOver = static_cast<int32_t>(rest - b + 1);
            }
        }
    }
    if (numTiles == -1) {
        const int32_t background = getBackgroundColor();
        // Trailing empty tiles are dropped, but tile 0 always remains.
        while (getTileCount() >= 2 && FTiles.back()->isEmpty(background))
            FTiles.pop_back();
    }
    return leftOver;
}

std::map<int32_t, int32_t> TTileLibrary::getArrangedTileIndices(const TFrame& colorFrame,
                                                                const TFrame* alphaFrame) {
    std::map<int32_t, int32_t> indices;
    // A temporary library is built from the frames; each of this library's tiles 1 and up maps to
    // the index of its match there. Tiles with no match get no entry.
    auto arranged = std::make_shared<TTileLibrary>();
    arranged->initialize(FTileWidth, FTileHeight, FAlphaEnabled);
    arranged->createTilesFromFrames(colorFrame, alphaFrame, -1);
    for (int32_t i = 1; i < getTileCount(); ++i) {
        const TTileReference found = arranged->findMatchingTile(*FTiles[static_cast<size_t>(i)]);
        if (!found.isNotFound()) indices[i] = found.tileIndex;
    }
    return indices;
}

void TTileLibrary::findDuplicateTiles(std::vector<TTileReference>& xmap) {
    const int32_t count = getTileCount();
    xmap.assign(static_cast<size_t>(count), TTileReference());
    for (int32_t i = 0; i < count; ++i)
        xmap[static_cast<size_t>(i)] = TTileReference(static_cast<uint16_t>(i), TTileOrientation());
    // With fewer than 3 tiles each maps to itself; tiles 0 and 1 always do.
    if (count < 3) return;
    const int32_t background = getBackgroundColor();
    for (int32_t i = 2; i < count; ++i) {
        TTile& tile = *FTiles[static_cast<size_t>(i)];
        if (tile.isEmpty(background)) {
            xmap[static_cast<size_t>(i)] = TTileReference();
            continue;
        }
        // Only earlier tiles 1 .. i - 1 are searched and the lowest match wins, so every copy
        // points to its first occurrence together with the orientation.
        const TTileReference found = findMatchingTile(tile, 1, i - 1);
        if (!found.isNotFound()) xmap[static_cast<size_t>(i)] = found;
    }
}

void TTileLibrary::markAmbiguousTiles() {
    const int32_t count = getTileCount();
    // Skipped entirely when no refresh is pending and every flag from tile 1 up is still valid.
    if (!FAmbiguousTileRefreshRequired) {
        bool allValid = true;
        for (int32_t i = 1; i < count && allValid; ++i)
            allValid = FTiles[static_cast<size_t>(i)]->getDuplicateFlagValid();
        if (allValid) return;
    }
    for (int32_t j = 1; j < count; ++j) {
        TTile& tile = *FTiles[static_cast<size_t>(j)];
        // Tiles flagged as duplicates are checked again, since their partner may have changed.
        if (tile.getDuplicateFlagValid() && !tile.getHasDuplicate()) continue;
        const TTileReference found = findMatchingTile(tile, 0, j - 1);
        // A match with tile 0 does not count. A tile whose only equal comes later is set false
        // here, then set back to true when that later tile finds it.
        if (!found.isNotFound() && found.tileIndex != 0) {
            tile.setHasDuplicate(true);
            tile.setDuplicateFlagValid(true);
            TTile& other = *FTiles[found.tileIndex];
            other.setHasDuplicate(true);
            other.setDuplicateFlagValid(true);
        } else {
            tile.setHasDuplicate(false);
            tile.setDuplicateFlagValid(true);
        }
    }
    FAmbiguousTileRefreshRequired = false;
}

void TTileLibrary::removeTiles() {
    invalidateIndex();
    // Tile 0 is kept.
    if (FTiles.size() > 1) FTiles.resize(1);
    FAmbiguousTileRefreshRequired = true;
}

TTile* TTileLibrary::getTile(int32_t idx) {
    if (idx < 0 || idx >= getTileCount()) return nullptr;
    return FTiles[static_cast<size_t>(idx)].get();
}

void TTileLibrary::removeTile(int32_t idx) {
    // Index 0 and out-of-range indexes remove nothing but still request an ambiguity refresh.
    if (idx > 0 && idx < getTileCount()) {
        invalidateIndex();
        FTiles.erase(FTiles.begin() + idx);
    }
    FAmbiguousTileRefreshRequired = true;
}

void TTileLibrary::removeTile(TTile* tile) {
    // Tile 0 stays: every map cell that is empty shows it.
    for (size_t i = 1; i < FTiles.size(); ++i)
        if (FTiles[i].get() == tile) {
            invalidateIndex();
            FTiles.erase(FTiles.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    FAmbiguousTileRefreshRequired = true;
}

std::vector<TTile*> TTileLibrary::getTiles() {
    std::vector<TTile*> tiles;
    tiles.reserve(FTiles.size());
    for (size_t i = 0; i < FTiles.size(); ++i) {
        // Side effect: each tile's tag is set to its position.
        FTiles[i]->setTag(static_cast<int32_t>(i));
        tiles.push_back(FTiles[i].get());
    }
    return tiles;
}

bool TTileLibrary::covers(ITileLibrary& otherLibrary) {
    if (getTileCount() < otherLibrary.getTileCount()) return false;
    // Tile 0 is not compared, and tiles must match as stored, with no orientation.
    for (int32_t i = 1; i < otherLibrary.getTileCount(); ++i) {
        TTile* other = otherLibrary.getTile(i);
        if (other == nullptr || !FTiles[static_cast<size_t>(i)]->matches(*other)) return false;
    }
    return true;
}

int32_t TTileLibrary::include(ITileLibrary& otherLibrary) {
    int32_t leftOver = 0;
    const int32_t otherCount = otherLibrary.getTileCount();
    for (int32_t i = 0; i < otherCount; ++i) {
        TTile* other = otherLibrary.getTile(i);
        if (other == nullptr) continue;
        // Tiles already present in any allowed orientation are skipped, including matches with
        // tile 0.
        if (!findMatchingTile(*other).isNotFound()) continue;
        if (other->getWidth() != FTileWidth || other->getHeight() != FTileHeight ||
            getTileCount() >= kMaxTileCount) {
            // Counts tiles of the wrong size, or that no longer fit, in the returned left-over.
            ++leftOver;
            continue;
        }
        auto tile = std::make_unique<TTile>(FTileWidth, FTileHeight, FAlphaEnabled);
        tile->assign(other);
        addTile(tile);
    }
    return leftOver;
}

void TTileLibrary::append(ITileLibrary& otherLibrary) {
    const int32_t otherCount = otherLibrary.getTileCount();
    // No duplicate check: every tile, the other's tile 0 included, is appended until the limit is
    // reached, and the rest are silently skipped.
    for (int32_t i = 0; i < otherCount; ++i) {
        TTile* other = otherLibrary.getTile(i);
        if (other == nullptr || getTileCount() >= kMaxTileCount) continue;
        auto tile = std::make_unique<TTile>(FTileWidth, FTileHeight, FAlphaEnabled);
        tile->assign(other);
        addTile(tile);
    }
    FAmbiguousTileRefreshRequired = true;
}

void TTileLibrary::place(ITileLibrary& otherLibrary) {
    const int32_t otherCount = otherLibrary.getTileCount();
    // Grows with copies of tile 0 until the counts agree, then overwrites position by position;
    // own tiles past the other's count are kept.
    while (!FTiles.empty() && getTileCount() < otherCount) {
        std::unique_ptr<TTile> empty = createEmptyTile();
        if (!addTile(empty)) break;
    }
    for (int32_t i = 0; i < otherCount && i < getTileCount(); ++i)
        FTiles[static_cast<size_t>(i)]->assign(otherLibrary.getTile(i));
    FAmbiguousTileRefreshRequired = true;
}

std::unique_ptr<TTile> TTileLibrary::createEmptyTile() {
    return std::make_unique<TTile>(getEmptyTile());
}

TTile& TTileLibrary::getEmptyTile() {
    if (FTiles.empty()) throw std::out_of_range("the tile library has no tiles");
    return *FTiles.front();
}

uint8_t TTileLibrary::getBackgroundColor() {
    // The background is pixel (0, 0) of tile 0.
    return getEmptyTile().getColorFrame().getPixel(0, 0);
}

void TTileLibrary::setBackgroundColor(uint8_t color) {
    if (FTiles.empty()) return;
    // Without alpha only tile 0 is refilled. With alpha, every tile's fully transparent pixels
    // take the colour, and the hashes are reset after each edit.
    if (!FAlphaEnabled) {
        FTiles.front()->getColorFrame().fill(color);
        FTiles.front()->resetHashes();
        return;
    }
    for (const auto& tile : FTiles) {
        TFrame& colors = tile->getColorFrame();
        const TFrame& alpha = *tile->getAlphaFrame();
        const intptr_t count = static_cast<intptr_t>(colors.getWidth()) * colors.getHeight();
        for (intptr_t i = 0; i < count; ++i)
            if (alpha.Picture.getPointer()[i] == 0) colors.Picture.getPointer()[i] = color;
        tile->resetHashes();
    }
}

void TTileLibrary::setAllowMirrorX(bool value) {
    // Mirroring changes which tiles count as equal, so every duplicate flag becomes stale.
    if (value != FAllowMirrorX) {
        FAmbiguousTileRefreshRequired = true;
        markAllDuplicateFlagsStale();
    }
    FAllowMirrorX = value;
}

void TTileLibrary::setAllowMirrorY(bool value) {
    if (value != FAllowMirrorY) {
        FAmbiguousTileRefreshRequired = true;
        markAllDuplicateFlagsStale();
    }
    FAllowMirrorY = value;
}

bool TTileLibrary::getTilesHaveCodes() const {
    // Tile 0's code counts too.
    return std::any_of(FTiles.begin(), FTiles.end(), [](const auto& tile) { return tile->getCode() != 0; });
}

} // namespace qv
