#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"

namespace qv {

class TBooleanMap;
class TFrame;

// How a tile is shown in a map cell: mirrorX reverses every row, mirrorY the
// order of the rows; both together are a half turn. Two bytes, each 0 or 1.
struct TTileOrientation {
    bool mirrorX = false;
    bool mirrorY = false;

    TTileOrientation() = default;
    TTileOrientation(bool x, bool y) : mirrorX(x), mirrorY(y) {}

    bool isUsed() const { return mirrorX || mirrorY; }
    void reset() { mirrorX = mirrorY = false; }
    bool operator==(const TTileOrientation&) const = default;
};

// One map cell: tile index (0 = the empty tile) and orientation, four bytes.
// Packed as one 32-bit value: bits 0-15 the index, bits 16-23 mirrorX,
// bits 24-31 mirrorY. Index 65535 without mirror means "no tile found".
struct TTileReference {
    uint16_t tileIndex = 0;
    TTileOrientation orientation;

    static constexpr uint16_t kNotFoundIndex = 65535;

    TTileReference() = default;
    TTileReference(uint16_t index, TTileOrientation o) : tileIndex(index), orientation(o) {}

    uint32_t toPacked() const {
        return uint32_t{tileIndex} | (orientation.mirrorX ? 1u << 16 : 0u) |
               (orientation.mirrorY ? 1u << 24 : 0u);
    }
    // Any non-zero flag byte counts as set.
    static TTileReference fromPacked(uint32_t value) {
        return TTileReference(static_cast<uint16_t>(value & 0xFFFF),
                              TTileOrientation(((value >> 16) & 0xFF) != 0, ((value >> 24) & 0xFF) != 0));
    }
    // Reads the four stored bytes of a cell; the flag bytes become 0 or 1.
    static TTileReference fromBytes(const uint8_t* bytes) {
        return TTileReference(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)),
                              TTileOrientation(bytes[2] != 0, bytes[3] != 0));
    }
    void toBytes(uint8_t* bytes) const {
        bytes[0] = static_cast<uint8_t>(tileIndex);
        bytes[1] = static_cast<uint8_t>(tileIndex >> 8);
        bytes[2] = orientation.mirrorX ? 1 : 0;
        bytes[3] = orientation.mirrorY ? 1 : 0;
    }
    static TTileReference notFound() { return TTileReference(kNotFoundIndex, TTileOrientation()); }
    bool isNotFound() const { return toPacked() == kNotFoundIndex; }
    bool operator==(const TTileReference&) const = default;
};
static_assert(sizeof(bool) == 1 && sizeof(TTileOrientation) == 2 && sizeof(TTileReference) == 4,
              "a cell is the four bytes files and chunks store");
using PTTileReference = TTileReference*;

// The largest number of tiles a library holds, and the size of the index
// tables of tile mapping (indexes 0 to 16384).
constexpr int32_t kMaxTileCount = 16384;
using TTileIndexArray = std::array<uint16_t, kMaxTileCount + 1>;

// Mirrors frames and masks in place as an orientation says.
class TTileOrientationUtils {
public:
    // mirrorX flips horizontally, then mirrorY vertically; null: nothing.
    static void applyOrientation(TFrame* frame, TTileOrientation orientation);
    static void applyOrientation(TBooleanMap* booleanMap, TTileOrientation orientation);
};

class TTile;

// Told when a tile's pixels change (its hashes are reset): the library keeps
// its hash index current through it.
class ITileChangeListener {
public:
    virtual ~ITileChangeListener() = default;
    virtual void tileChanged(TTile& tile) = 0;
};

// One tile of a library: a colour frame, an alpha frame exactly when the tile
// has an alpha plane, a user code and the CRC-32 of its bytes per orientation
// (colour row then alpha row, row after row, each as the orientation shows
// it), computed on first use and forgotten whenever the pixels change.
//
// The pixel operations take positions whose tile-size block lies inside the
// frames; a block that does not is refused (nothing read or written, false).
class TTile {
public:
    // Rows are at most this wide (the hash reader's row buffer).
    static constexpr int32_t kMaxRowWidth = 16384;

    // Colour index 0 everywhere, alpha 0 when alpha; raises std::bad_alloc
    // (or std::runtime_error for a width beyond kMaxRowWidth) when the frames
    // cannot be sized.
    TTile(int32_t tileWidth, int32_t tileHeight, bool alpha);
    // Size and alpha presence of the other tile, then assign.
    TTile(const TTile& otherTile);
    TTile& operator=(const TTile&) = delete;
    ~TTile();

    int32_t getWidth() const;
    int32_t getHeight() const;
    bool isAlphaEnabled() const { return FAlphaFrame != nullptr; }

    TFrame& getColorFrame() { return *FColorFrame; }
    const TFrame& getColorFrame() const { return *FColorFrame; }
    // Null without an alpha plane.
    TFrame* getAlphaFrame() { return FAlphaFrame.get(); }
    const TFrame* getAlphaFrame() const { return FAlphaFrame.get(); }

    uint16_t getCode() const { return FCode; }
    void setCode(uint16_t code) { FCode = code; }
    int32_t getTag() const { return FTag; }
    void setTag(int32_t tag) { FTag = tag; }
    bool getDuplicateFlagValid() const { return FDuplicateFlagValid; }
    void setDuplicateFlagValid(bool value) { FDuplicateFlagValid = value; }
    bool getHasDuplicate() const { return FHasDuplicate; }
    void setHasDuplicate(bool value) { FHasDuplicate = value; }

    // Colour pixels and tables, alpha pixels when both tiles have alpha, and
    // the code; the other tile's size must be this one's. Null: nothing.
    void assign(const TTile* otherTile);
    void resetHashes();
    // The CRC-32 as a signed value; -1 is never cached, so a tile whose CRC
    // is FFFFFFFF is hashed again on each call.
    int32_t getHash();
    int32_t getHash(TTileOrientation orientation);
    // The CRC-32 the hashes use, of any bytes (a block laid out as a tile's
    // hash reads it gives that tile's hash).
    static uint32_t bytesCrc(const uint8_t* data, size_t length);

    void setData(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint sourcePosition);
    // Only pixels whose bit is set in the frame-size mask.
    void setData(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint sourcePosition,
                 const TBooleanMap& mask);
    // Brings the tile in line with a block that shows it in orientation;
    // true when a pixel changed (the hashes are kept otherwise).
    bool updateData(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint sourcePosition,
                    TTileOrientation orientation);
    // The same for the pixels whose bit is set in the frame-size mask.
    void updateData(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint sourcePosition,
                    TTileOrientation orientation, const TBooleanMap& mask);
    // Writes the tile unmirrored into the frames.
    void placeData(TFrame& colorFrame, TFrame* alphaFrame, TPoint destPosition) const;
    // Writes the tile shown in orientation; with a tile-size mask (given in
    // the tile's own orientation) only where its bit is set.
    void placeData(TFrame& colorFrame, TFrame* alphaFrame, TPoint destPosition, TTileOrientation orientation,
                   const TBooleanMap* mask) const;
    // Whether the block shows this tile in orientation.
    bool compareData(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint destPosition,
                     TTileOrientation orientation) const;
    bool matches(TTile& tile);
    // Whether this tile shown in orientation equals the other tile.
    bool matches(TTile& tile, TTileOrientation orientation);
    // Tries no mirror, X, Y, both; false (both flags set) when none shows the block.
    bool determineOrientation(const TFrame& colorFrame, const TFrame* alphaFrame, TPoint destPosition,
                              TTileOrientation& orientation) const;
    // Mirrors both frames in place and keeps the hashes (for fresh copies).
    void applyOrientation(TTileOrientation orientation);
    // A tile that is not square changes its size; unchanged when the turned
    // frames cannot be had.
    void rotate(TRotationMode rotation);
    void flip(TFlipMode flipMode);
    // No pixel visible: every alpha 0, or without alpha every colour index
    // equal to transparentColor.
    bool isEmpty(int32_t transparentColor) const;
    // Sets the bit of every visible pixel in a tile-size mask, clears the rest.
    void fillMask(int32_t transparentColor, TBooleanMap& booleanMap) const;

    // The owner told of pixel changes (null: none); copies do not take it over.
    void setChangeListener(ITileChangeListener* listener) { FChangeListener = listener; }

    // Row r as shown in orientation (colour, or alpha when alpha is true)
    // into a buffer of getWidth() bytes.
    void getOrientedRow(int32_t r, TTileOrientation orientation, bool alpha, uint8_t* buffer) const;

private:
    // The block of the tile's size at position lies inside the frame.
    bool blockInside(const TFrame& frame, TPoint position) const;
    int32_t& hashField(TTileOrientation orientation);

    std::unique_ptr<TFrame> FColorFrame;
    std::unique_ptr<TFrame> FAlphaFrame;
    uint16_t FCode = 0;
    int32_t FHashNormal = -1;
    int32_t FHashMirrorX = -1;
    int32_t FHashMirrorY = -1;
    int32_t FHashMirrorXY = -1;
    int32_t FTag = 0;
    bool FDuplicateFlagValid = false;
    bool FHasDuplicate = false;
    ITileChangeListener* FChangeListener = nullptr;
};

// Delivers a tile's bytes to the CRC-32 routine one row per call: the colour
// row, then (with an alpha plane) the alpha row, both as the orientation
// shows them.
class TTileMemoryProvider {
public:
    TTileMemoryProvider(const TTile& tile, TTileOrientation orientation);
    // True while rows remain after the one delivered; after the last row no
    // data, length 0 and false.
    bool provideData(const void*& data, int32_t& dataLength);

private:
    const TTile& FTile;
    TTileOrientation FOrientation;
    int32_t FCurrentY = 0;
    std::vector<uint8_t> FCurrentData;
};

} // namespace qv
