/*
 * Implements library tiles: a packed colour frame and an optional alpha frame of the same size,
 * plus a code and cached CRC-32 hashes. Pixels move between a tile and larger frames in tile-size
 * blocks: setData copies in, updateData brings the tile in line with a block shown in some
 * orientation, placeData writes out and compareData tests. Each of these first checks that the
 * block lies inside the frame. Mirroring is done row by row through index arithmetic,
 * getOrientedRow or reverse_copy rather than by making mirrored tiles. Every pixel change ends in
 * resetHashes, which drops the four cached hashes and the duplicate flag and notifies the change
 * listener; getHash refills a hash on demand, and matches uses it as a quick reject before
 * comparing bytes. TTileMemoryProvider streams rows in the same byte layout getHash hashes.
 */
#include "tilemap/tmTile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include <zlib.h>

#include "core/apBooleanMap.h"
#include "pixeldata/apFrame.h"

namespace qv {

namespace {

// Frame of the size, zero-filled; raises when it cannot be had.
std::unique_ptr<TFrame> makeTileFrame(int32_t width, int32_t height) {
    // Used by the constructor, which lets the exception reach the caller, and by rotate, which
    // catches it and keeps the old frames.
    if (width < 1 || height < 1 || width > TTile::kMaxRowWidth)
        throw std::runtime_error("tile size out of range");
    auto frame = std::make_unique<TFrame>();
    if (!frame->resize(width, height)) throw std::bad_alloc();
    return frame;
}

// One byte per pixel and rows packed at the frame's width, so the pitch is getWidth(). The
// intptr_t cast keeps y * width from overflowing 32 bits. For example, x = 16, y = 3 in a 640-wide
// frame is offset 1936.
const uint8_t* frameRow(const TFrame& frame, int32_t x, int32_t y) {
    return frame.Picture.getPointer() + static_cast<intptr_t>(y) * frame.getWidth() + x;
}

uint8_t* frameRow(TFrame& frame, int32_t x, int32_t y) {
    return frame.Picture.getPointer() + static_cast<intptr_t>(y) * frame.getWidth() + x;
}

// A row of a tile: on the stack for tiles up to 256 pixels wide (every tile
// size a project allows), on the heap beyond.
class TTileRowScratch {
public:
    // At most 256 bytes use the inline array, which is left uninitialised; every caller fills the
    // bytes before reading them.
    explicit TTileRowScratch(size_t size) {
        if (size > FInline.size()) FHeap.resize(size);
    }
    uint8_t* data() { return FHeap.empty() ? FInline.data() : FHeap.data(); }

private:
    std::array<uint8_t, 256> FInline;
    std::vector<uint8_t> FHeap;
};

// Copies the rows of one plane of a tile into a frame, unmirrored in X
// (rows reversed when mirrorY); the common tile widths with a fixed row
// length, which the compiler turns into a few moves.
template <int32_t kWidth>
void copyTilePlaneRows(uint8_t* target, intptr_t targetPitch, const uint8_t* source, int32_t height,
                       bool mirrorY) {
    // Tile rows are packed at kWidth bytes, and with mirrorY target row r takes source row height
    // - 1 - r. The row length is a compile-time constant.
    for (int32_t r = 0; r < height; ++r, target += targetPitch)
        std::memcpy(target, source + static_cast<intptr_t>(mirrorY ? height - 1 - r : r) * kWidth, kWidth);
}

// Only unmirrored-in-X copies of width 8, 16 or 32 take the fixed-width path. Any other width, or
// any mirrorX, goes through the generic loop, where a mirrored row is written reversed.
// targetPitch is the target frame's width.
void copyTilePlane(uint8_t* target, intptr_t targetPitch, const uint8_t* source, int32_t width,
                   int32_t height, TTileOrientation orientation) {
    if (!orientation.mirrorX) {
        switch (width) {
        case 8:
            copyTilePlaneRows<8>(target, targetPitch, source, height, orientation.mirrorY);
            return;
        case 16:
            copyTilePlaneRows<16>(target, targetPitch, source, height, orientation.mirrorY);
            return;
        case 32:
            copyTilePlaneRows<32>(target, targetPitch, source, height, orientation.mirrorY);
            return;
        default:
            break;
        }
    }
    for (int32_t r = 0; r < height; ++r, target += targetPitch) {
        const uint8_t* row = source + static_cast<intptr_t>(orientation.mirrorY ? height - 1 - r : r) * width;
        if (orientation.mirrorX)
            std::reverse_copy(row, row + width, target);
        else
            std::memcpy(target, row, static_cast<size_t>(width));
    }
}

// Compares the block row with the tile row, reversed when mirrored.
bool tileRowEquals(const uint8_t* block, const uint8_t* tileRow, int32_t width, bool mirrored) {
    // When mirrored, block pixel x is compared with tile pixel width - 1 - x; for width 8,
    // block[0] is compared with tileRow[7].
    if (!mirrored) return std::memcmp(block, tileRow, static_cast<size_t>(width)) == 0;
    for (int32_t x = 0; x < width; ++x)
        if (block[x] != tileRow[width - 1 - x]) return false;
    return true;
}

} // namespace

// The two flips commute, so the order does not change the result.
void TTileOrientationUtils::applyOrientation(TFrame* frame, TTileOrientation orientation) {
    if (frame == nullptr) return;
    if (orientation.mirrorX) frame->flip(TFlipMode::fmHorizontal);
    if (orientation.mirrorY) frame->flip(TFlipMode::fmVertical);
}

void TTileOrientationUtils::applyOrientation(TBooleanMap* booleanMap, TTileOrientation orientation) {
    if (booleanMap == nullptr) return;
    if (orientation.mirrorX) booleanMap->flip(TFlipMode::fmHorizontal);
    if (orientation.mirrorY) booleanMap->flip(TFlipMode::fmVertical);
}

// Members are built in declaration order, colour frame first; an exception from either frame ends
// construction. The alpha frame exists only when alpha is requested.
TTile::TTile(int32_t tileWidth, int32_t tileHeight, bool alpha)
    : FColorFrame(makeTileFrame(tileWidth, tileHeight)),
      FAlphaFrame(alpha ? makeTileFrame(tileWidth, tileHeight) : nullptr) {}

// The delegating constructor gives matching size and alpha presence, so assign always passes its
// size test here. The tag, duplicate flags and listener are not copied.
TTile::TTile(const TTile& otherTile)
    : TTile(otherTile.getWidth(), otherTile.getHeight(), otherTile.isAlphaEnabled()) {
    assign(&otherTile);
}

TTile::~TTile() = default;

int32_t TTile::getWidth() const {
    return FColorFrame->getWidth();
}

int32_t TTile::getHeight() const {
    return FColorFrame->getHeight();
}

// The byte count is width * height because tile frames are packed. A size mismatch leaves the tile
// untouched. When only this tile has alpha, its alpha pixels are kept as they were. The tag is not
// taken over.
void TTile::assign(const TTile* otherTile) {
    if (otherTile == nullptr || otherTile == this) return;
    const size_t bytes = static_cast<size_t>(getWidth()) * static_cast<size_t>(getHeight());
    if (otherTile->getWidth() != getWidth() || otherTile->getHeight() != getHeight()) return;
    std::memcpy(FColorFrame->Picture.getPointer(), otherTile->FColorFrame->Picture.getPointer(), bytes);
    FColorFrame->setPalettes(*otherTile->FColorFrame);
    if (FAlphaFrame && otherTile->FAlphaFrame)
        std::memcpy(FAlphaFrame->Picture.getPointer(), otherTile->FAlphaFrame->Picture.getPointer(), bytes);
    FCode = otherTile->FCode;
    resetHashes();
}

// -1 marks a hash not yet computed. The duplicate flag is invalidated because equality with other
// tiles may have changed. The listener is told last, so it sees the cleared state.
void TTile::resetHashes() {
    FHashNormal = FHashMirrorX = FHashMirrorY = FHashMirrorXY = -1;
    FDuplicateFlagValid = false;
    if (FChangeListener != nullptr) FChangeListener->tileChanged(*this);
}

// Returns a reference so getHash can store the computed value straight into the right cache field.
int32_t& TTile::hashField(TTileOrientation orientation) {
    if (orientation.mirrorX) return orientation.mirrorY ? FHashMirrorXY : FHashMirrorX;
    return orientation.mirrorY ? FHashMirrorY : FHashNormal;
}

int32_t TTile::getHash() {
    return getHash(TTileOrientation());
}

// Each orientation has its own cache field, so mirrored hashes are computed once until the next
// pixel change.
int32_t TTile::getHash(TTileOrientation orientation) {
    int32_t& field = hashField(orientation);
    if (field != -1) return field;
    const int32_t width = getWidth();
    const int32_t height = getHeight();
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint32_t crc;
    // Packed rows make the raw colour memory identical to the row-by-row layout, so no buffer is
    // needed in this case.
    if (!orientation.isUsed() && !FAlphaFrame) {
        // The colour rows as they lie in memory are the bytes to hash.
        crc = bytesCrc(FColorFrame->Picture.getPointer(), pixels);
    } else {
        // Rows interleave colour and alpha: for an 8 x 8 tile with alpha, the 128-byte buffer
        // holds colour row 0 in bytes 0-7, alpha row 0 in bytes 8-15, colour row 1 next, and so
        // on. This is the same layout TTileMemoryProvider delivers.
        const size_t planes = FAlphaFrame ? 2 : 1;
        std::vector<uint8_t> bytes(pixels * planes);
        uint8_t* out = bytes.data();
        for (int32_t r = 0; r < height; ++r) {
            getOrientedRow(r, orientation, false, out);
            out += width;
            if (FAlphaFrame) {
                getOrientedRow(r, orientation, true, out);
                out += width;
            }
        }
        crc = bytesCrc(bytes.data(), bytes.size());
    }
    field = static_cast<int32_t>(crc);
    return field;
}

// Starts from zlib's initial value and feeds pieces of at most 1 GiB, which always fit the uInt
// length. A 3 GiB input is hashed in three calls and gives the same CRC as one call would.
uint32_t TTile::bytesCrc(const uint8_t* data, size_t length) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB per call.
    while (length > 0) {
        const uInt piece = static_cast<uInt>(std::min<size_t>(length, size_t{1} << 30));
        crc = ::crc32(crc, data, piece);
        data += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(crc);
}

// The sums are made in 64 bits so a position near INT32_MAX cannot wrap around and pass the test.
// Negative positions are refused.
bool TTile::blockInside(const TFrame& frame, TPoint position) const {
    return position.x >= 0 && position.y >= 0 && int64_t{position.x} + getWidth() <= frame.getWidth() &&
           int64_t{position.y} + getHeight() <= frame.getHeight();
}

// No orientation is applied: tile row r is block row r. Alpha is copied only when an alpha frame
// is given, the tile has alpha and the block fits that frame; otherwise the tile's alpha stays.
// The hashes are reset even when the bytes were already equal.
void TTile::setData(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint sourcePosition) {
    if (!blockInside(colorFrame, sourcePosition)) return;
    const bool withAlpha = alphaFrame != nullptr && FAlphaFrame && blockInside(*alphaFrame, sourcePosition);
    const size_t width = static_cast<size_t>(getWidth());
    for (int32_t r = 0; r < getHeight(); ++r) {
        std::memcpy(frameRow(*FColorFrame, 0, r),
                    frameRow(colorFrame, sourcePosition.x, sourcePosition.y + r), width);
        if (withAlpha)
            std::memcpy(frameRow(*FAlphaFrame, 0, r),
                        frameRow(*alphaFrame, sourcePosition.x, sourcePosition.y + r), width);
    }
    resetHashes();
}

// The mask is read at frame coordinates. bits is cleared before each row, so only what getAsBytes
// writes can select a pixel. Pixels whose bit is 0 keep the tile's old colour and alpha.
void TTile::setData(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint sourcePosition,
                    const TBooleanMap& mask) {
    if (!blockInside(colorFrame, sourcePosition)) return;
    const bool withAlpha = alphaFrame != nullptr && FAlphaFrame && blockInside(*alphaFrame, sourcePosition);
    const int32_t width = getWidth();
    std::vector<uint8_t> bits(static_cast<size_t>(width));
    for (int32_t r = 0; r < getHeight(); ++r) {
        std::fill(bits.begin(), bits.end(), uint8_t{0});
        mask.getAsBytes(sourcePosition.x, sourcePosition.y + r, width, bits.data());
        const uint8_t* colors = frameRow(colorFrame, sourcePosition.x, sourcePosition.y + r);
        uint8_t* target = frameRow(*FColorFrame, 0, r);
        for (int32_t x = 0; x < width; ++x)
            if (bits[static_cast<size_t>(x)] != 0) target[x] = colors[x];
        if (withAlpha) {
            const uint8_t* alphas = frameRow(*alphaFrame, sourcePosition.x, sourcePosition.y + r);
            uint8_t* alphaTarget = frameRow(*FAlphaFrame, 0, r);
            for (int32_t x = 0; x < width; ++x)
                if (bits[static_cast<size_t>(x)] != 0) alphaTarget[x] = alphas[x];
        }
    }
    resetHashes();
}

// Each row is compared before it is written, so a tile that already matches keeps its hashes and
// the listener is not called. With an alpha frame given but the block outside it, the tile's alpha
// rows become 0. With no alpha frame, the tile's alpha is left alone.
bool TTile::updateData(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint sourcePosition,
                       TTileOrientation orientation) {
    if (!blockInside(colorFrame, sourcePosition)) return false;
    // An alpha block outside its frame reads as alpha 0.
    const bool alphaInside = alphaFrame != nullptr && blockInside(*alphaFrame, sourcePosition);
    const bool withAlpha = alphaFrame != nullptr && FAlphaFrame != nullptr;
    const int32_t width = getWidth();
    const int32_t height = getHeight();
    // One scratch row serves both the colour and the alpha call of takeRow, because each call is
    // done with it before the next starts.
    TTileRowScratch scratch(static_cast<size_t>(width));
    uint8_t* shown = scratch.data();
    bool changed = false;
    // Tile row r is block row r (the last but r when mirrored in Y), reversed
    // when mirrored in X.
    auto takeRow = [&](const uint8_t* blockRow, uint8_t* target) {
        // A null block row stands for an all-zero row. An unmirrored row is compared straight from
        // the frame without copying.
        const uint8_t* source = blockRow;
        if (blockRow == nullptr) {
            std::memset(shown, 0, static_cast<size_t>(width));
            source = shown;
        } else if (orientation.mirrorX) {
            std::reverse_copy(blockRow, blockRow + width, shown);
            source = shown;
        }
        if (std::memcmp(source, target, static_cast<size_t>(width)) != 0) {
            std::memcpy(target, source, static_cast<size_t>(width));
            changed = true;
        }
    };
    for (int32_t r = 0; r < height; ++r) {
        // For example, with mirrorY and height 8, tile row 0 is taken from block row
        // sourcePosition.y + 7.
        const int32_t blockRow = sourcePosition.y + (orientation.mirrorY ? height - 1 - r : r);
        takeRow(frameRow(colorFrame, sourcePosition.x, blockRow), frameRow(*FColorFrame, 0, r));
        if (withAlpha)
            takeRow(alphaInside ? frameRow(*alphaFrame, sourcePosition.x, blockRow) : nullptr,
                    frameRow(*FAlphaFrame, 0, r));
    }
    if (changed) resetHashes();
    return changed;
}

// Unlike the unmasked overload, this walks block coordinates and reads the mask at block rows. It
// resets the hashes even when no pixel changed and returns nothing.
void TTile::updateData(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint sourcePosition,
                       TTileOrientation orientation, const TBooleanMap& mask) {
    if (!blockInside(colorFrame, sourcePosition)) return;
    // An alpha block outside its frame reads as alpha 0.
    const bool alphaInside = alphaFrame != nullptr && blockInside(*alphaFrame, sourcePosition);
    const bool withAlpha = alphaFrame != nullptr && FAlphaFrame != nullptr;
    const int32_t width = getWidth();
    const int32_t height = getHeight();
    TTileRowScratch bits(static_cast<size_t>(width));
    // Block pixel (x, y) is tile pixel (x, y) as the orientation shows it;
    // where the mask is set the tile takes the block's pixel.
    for (int32_t y = 0; y < height; ++y) {
        std::memset(bits.data(), 0, static_cast<size_t>(width));
        mask.getAsBytes(sourcePosition.x, sourcePosition.y + y, width, bits.data());
        const int32_t tileRow = orientation.mirrorY ? height - 1 - y : y;
        const uint8_t* colors = frameRow(colorFrame, sourcePosition.x, sourcePosition.y + y);
        const uint8_t* alphas =
            alphaInside ? frameRow(*alphaFrame, sourcePosition.x, sourcePosition.y + y) : nullptr;
        uint8_t* target = frameRow(*FColorFrame, 0, tileRow);
        uint8_t* alphaTarget = withAlpha ? frameRow(*FAlphaFrame, 0, tileRow) : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            if (bits.data()[x] == 0) continue;
            // For example, with mirrorX and width 16, block column 3 lands in tile column 12.
            const int32_t tileColumn = orientation.mirrorX ? width - 1 - x : x;
            target[tileColumn] = colors[x];
            // When the alpha block lies outside its frame, masked pixels get alpha 0.
            if (alphaTarget != nullptr) alphaTarget[tileColumn] = alphas != nullptr ? alphas[x] : uint8_t{0};
        }
    }
    resetHashes();
}

// The mask argument is null, so this always takes the whole-row path.
void TTile::placeData(TFrame& colorFrame, TFrame* alphaFrame, TPoint destPosition) const {
    placeData(colorFrame, alphaFrame, destPosition, TTileOrientation(), nullptr);
}

// Alpha is written only when an alpha frame is given, the tile has alpha and the block fits that
// frame.
void TTile::placeData(TFrame& colorFrame, TFrame* alphaFrame, TPoint destPosition,
                      TTileOrientation orientation, const TBooleanMap* mask) const {
    if (!blockInside(colorFrame, destPosition)) return;
    const bool withAlpha = alphaFrame != nullptr && FAlphaFrame && blockInside(*alphaFrame, destPosition);
    const int32_t width = getWidth();
    if (mask == nullptr) {
        // Whole rows: straight from the tile's rows into the frames.
        const int32_t height = getHeight();
        copyTilePlane(frameRow(colorFrame, destPosition.x, destPosition.y), colorFrame.getWidth(),
                      FColorFrame->Picture.getPointer(), width, height, orientation);
        if (withAlpha)
            copyTilePlane(frameRow(*alphaFrame, destPosition.x, destPosition.y), alphaFrame->getWidth(),
                          FAlphaFrame->Picture.getPointer(), width, height, orientation);
        return;
    }
    // The caller's mask is left as it is: a copy is mirrored so that its bit x in row r lines up
    // with the shown row r that getOrientedRow produces. A failed copy raises std::bad_alloc.
    std::unique_ptr<TBooleanMap> orientedMask;
    if (orientation.isUsed()) {
        orientedMask = mask->createCopy();
        if (!orientedMask) throw std::bad_alloc();
        TTileOrientationUtils::applyOrientation(orientedMask.get(), orientation);
        mask = orientedMask.get();
    }
    // row is refilled for the colour plane and then for the alpha plane of each row.
    std::vector<uint8_t> row(static_cast<size_t>(width));
    std::vector<uint8_t> bits(mask != nullptr ? static_cast<size_t>(width) : 0);
    for (int32_t r = 0; r < getHeight(); ++r) {
        if (mask != nullptr) {
            std::fill(bits.begin(), bits.end(), uint8_t{0});
            mask->getAsBytes(0, r, width, bits.data());
        }
        for (int plane = 0; plane < (withAlpha ? 2 : 1); ++plane) {
            getOrientedRow(r, orientation, plane == 1, row.data());
            uint8_t* target = plane == 0 ? frameRow(colorFrame, destPosition.x, destPosition.y + r)
                                         : frameRow(*alphaFrame, destPosition.x, destPosition.y + r);
            if (mask == nullptr) {
                std::memcpy(target, row.data(), row.size());
            } else {
                for (int32_t x = 0; x < width; ++x)
                    if (bits[static_cast<size_t>(x)] != 0) target[x] = row[static_cast<size_t>(x)];
            }
        }
    }
}

// alpha = true requires the tile to have an alpha frame, and buffer must hold getWidth() bytes.
void TTile::getOrientedRow(int32_t r, TTileOrientation orientation, bool alpha, uint8_t* buffer) const {
    const TFrame& frame = alpha ? *FAlphaFrame : *FColorFrame;
    const int32_t width = getWidth();
    const int32_t sourceRow = orientation.mirrorY ? getHeight() - 1 - r : r;
    const uint8_t* source = frameRow(frame, 0, sourceRow);
    if (orientation.mirrorX)
        std::reverse_copy(source, source + width, buffer);
    else
        std::memcpy(buffer, source, static_cast<size_t>(width));
}

// With no alpha frame given, only colour is compared, even for a tile with alpha. An alpha frame
// given to a tile without alpha is a mismatch. The loop stops at the first row that differs.
bool TTile::compareData(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint destPosition,
                        TTileOrientation orientation) const {
    if (!blockInside(colorFrame, destPosition)) return false;
    const bool withAlpha = alphaFrame != nullptr;
    if (withAlpha && (!FAlphaFrame || !blockInside(*alphaFrame, destPosition))) return false;
    const int32_t width = getWidth();
    const int32_t height = getHeight();
    for (int32_t r = 0; r < height; ++r) {
        const int32_t sourceRow = orientation.mirrorY ? height - 1 - r : r;
        if (!tileRowEquals(frameRow(colorFrame, destPosition.x, destPosition.y + r),
                           frameRow(*FColorFrame, 0, sourceRow), width, orientation.mirrorX))
            return false;
        if (withAlpha && !tileRowEquals(frameRow(*alphaFrame, destPosition.x, destPosition.y + r),
                                        frameRow(*FAlphaFrame, 0, sourceRow), width, orientation.mirrorX))
            return false;
    }
    return true;
}

bool TTile::matches(TTile& tile) {
    return matches(tile, TTileOrientation());
}

// Both tiles lay out their hash bytes the same way, so equal shown bytes give equal CRCs.
// Different hashes prove a difference; equal hashes are confirmed byte by byte. Both tiles' caches
// may be filled on the way.
bool TTile::matches(TTile& tile, TTileOrientation orientation) {
    if (tile.getWidth() != getWidth() || tile.getHeight() != getHeight()) return false;
    if (tile.isAlphaEnabled() != isAlphaEnabled()) return false;
    if (getHash(orientation) != tile.getHash()) return false;
    return compareData(*tile.FColorFrame, tile.FAlphaFrame.get(), TPoint{0, 0}, orientation);
}

bool TTile::determineOrientation(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint destPosition,
                                 TTileOrientation& orientation) const {
    // No mirror is tried first, so a symmetric tile is reported with no flags set.
    static const TTileOrientation kOrder[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const TTileOrientation& candidate : kOrder) {
        orientation = candidate;
        if (compareData(colorFrame, alphaFrame, destPosition, candidate)) return true;
    }
    return false;
}

// resetHashes is not called, so the listener is not told of this change.
void TTile::applyOrientation(TTileOrientation orientation) {
    TTileOrientationUtils::applyOrientation(FColorFrame.get(), orientation);
    TTileOrientationUtils::applyOrientation(FAlphaFrame.get(), orientation);
}

// Only the half turn keeps the size; for example, a 16 x 8 tile turned a quarter becomes 8 wide
// and 16 high. The new frames are made before anything is replaced, so a failure leaves the tile
// whole. getWidth and getHeight follow the new colour frame.
void TTile::rotate(TRotationMode rotation) {
    const bool swap = rotation != TRotationMode::rm180;
    const int32_t newWidth = swap ? getHeight() : getWidth();
    const int32_t newHeight = swap ? getWidth() : getHeight();
    std::unique_ptr<TFrame> color, alpha;
    try {
        color = makeTileFrame(newWidth, newHeight);
        if (FAlphaFrame) alpha = makeTileFrame(newWidth, newHeight);
    } catch (const std::exception&) {
        return;
    }
    FColorFrame->rotate(rotation, *color);
    color->setPalettes(*FColorFrame);
    FColorFrame = std::move(color);
    if (FAlphaFrame) {
        FAlphaFrame->rotate(rotation, *alpha);
        alpha->setPalettes(*FAlphaFrame);
        FAlphaFrame = std::move(alpha);
    }
    resetHashes();
}

// Mirrors in place and keeps the size; the hashes are reset afterwards.
void TTile::flip(TFlipMode flipMode) {
    FColorFrame->flip(flipMode);
    if (FAlphaFrame) FAlphaFrame->flip(flipMode);
    resetHashes();
}

// With alpha, the colour indexes are ignored. Without alpha, a transparentColor outside 0-255 (for
// example -1) never matches, so such a tile is never empty.
bool TTile::isEmpty(int32_t transparentColor) const {
    const intptr_t count = static_cast<intptr_t>(getWidth()) * getHeight();
    if (FAlphaFrame) {
        const uint8_t* alpha = FAlphaFrame->Picture.getPointer();
        return std::all_of(alpha, alpha + count, [](uint8_t a) { return a == 0; });
    }
    const uint8_t* colors = FColorFrame->Picture.getPointer();
    return std::all_of(colors, colors + count,
                       [transparentColor](uint8_t c) { return int32_t{c} == transparentColor; });
}

// Uses the same visibility rule as isEmpty. Every bit in tile coordinates is written, so the
// mask's earlier contents do not matter.
void TTile::fillMask(int32_t transparentColor, TBooleanMap& booleanMap) const {
    const int32_t width = getWidth();
    for (int32_t y = 0; y < getHeight(); ++y)
        for (int32_t x = 0; x < width; ++x) {
            const bool visible = FAlphaFrame ? FAlphaFrame->getPixel(x, y) != 0
                                             : int32_t{FColorFrame->getPixel(x, y)} != transparentColor;
            if (visible)
                booleanMap.setValue(x, y);
            else
                booleanMap.clearValue(x, y);
        }
}

// One row of colour, doubled when the tile has alpha, so each call delivers width or 2 * width
// bytes. The tile is held by reference and must outlive the provider.
TTileMemoryProvider::TTileMemoryProvider(const TTile& tile, TTileOrientation orientation)
    : FTile(tile), FOrientation(orientation),
      FCurrentData(static_cast<size_t>(tile.getWidth()) * (tile.isAlphaEnabled() ? 2 : 1)) {}

// For a tile of height 2, the first call returns row 0 and true, the second returns row 1 and
// false, and the third returns null, 0 and false. The caller must use the data of the last row
// even though false came back with it.
bool TTileMemoryProvider::provideData(const void*& data, int32_t& dataLength) {
    if (FCurrentY >= FTile.getHeight()) {
        data = nullptr;
        dataLength = 0;
        return false;
    }
    const int32_t width = FTile.getWidth();
    FTile.getOrientedRow(FCurrentY, FOrientation, false, FCurrentData.data());
    if (FTile.isAlphaEnabled())
        FTile.getOrientedRow(FCurrentY, FOrientation, true, FCurrentData.data() + width);
    data = FCurrentData.data();
    dataLength = static_cast<int32_t>(FCurrentData.size());
    ++FCurrentY;
    return FCurrentY < FTile.getHeight();
}

} // namespace qv
