#pragma once

#include <cstdint>
#include <memory>

#include "core/apGlobalDefinitions.h"
#include "core/apMemory.h"
#include "core/apRectangle.h"

namespace qv {

// A width by height bit mask: selections, modification maps, fill masks.
// Pixel (x, y) is bit x + y * FInternalWidth of the block, the leftmost pixel
// of each byte in its most significant bit, so a row is laid out like a row of
// a 1-bit bitmap. Rows are whole bytes; the tail bits of a row (x >= FWidth)
// and the block's spare bytes are no pixels and only whole-block operations
// touch them.
//
// Byte arrays exchanged with the map hold one byte per pixel: any non-zero
// input byte means set; output gives 0 or the pixel's bit value (128 >> (x & 7)).
class TBooleanMap {
public:
    // Row work goes through fixed row buffers, so a map is at most this wide.
    static constexpr int32_t kMaxWidth = 32768;

    // A 4 by 4 map, all clear.
    TBooleanMap();

    TBooleanMap(const TBooleanMap&) = delete;
    TBooleanMap& operator=(const TBooleanMap&) = delete;

    // The same size keeps the bits whatever keepContents says. Otherwise the
    // map is cleared, and with keepContents the old bits stay at the top-left,
    // cut at the new edges. False (and a 0 by 0 map) when the memory cannot be
    // had. A width above kMaxWidth raises std::runtime_error and changes nothing.
    bool resize(int32_t width, int32_t height, bool keepContents);
    TRectangle getSize() const { return TRectangle::fromValues(0, 0, FWidth, FHeight); }
    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    // The row pitch in bits: the width rounded up to 8.
    int32_t getInternalWidth() const { return FInternalWidth; }
    // The block that holds the bits, spare bytes included.
    const TMemory& getMemory() const { return FMemory; }
    // The bits for row work that bypasses the single-bit calls: row y starts
    // getInternalWidth() / 8 bytes after row y - 1. Whoever writes through the
    // pointer calls bitsWritten() afterwards.
    uint8_t* getBits() { return FMemory.getPointer(); }
    const uint8_t* getBits() const { return FMemory.getPointer(); }
    // Tells the map that bits were written through getBits(): they may be
    // set, and the cached bounding box is out of date.
    void bitsWritten() { changed(true); }
    // A bit may have been set since the last clear.
    bool getClearRequired() const { return FClearRequired; }
    // The bounding box getMinArea() found last; out of date after a change.
    const TRectangle& getCachedMinArea() const { return FMinArea; }
    // Size and whole block of the source; the result is that of resize.
    bool assign(const TBooleanMap& source);

    // Single bits; pixels outside the map are ignored (getValue gives false).
    void setValue(int32_t x, int32_t y);
    void clearValue(int32_t x, int32_t y);
    void invertValue(int32_t x, int32_t y);
    bool getValue(int32_t x, int32_t y) const;

    // Clears the whole block; nothing when no bit can have been set.
    void clear();
    // Sets every byte of the block (tail bits and spare bytes too).
    void fill();
    void fill(int32_t x, int32_t y, int32_t width, bool value);
    void fill(const TRectangle& rectangle, bool value);
    // Inverts every byte of the block.
    void invert();
    // Clears every bit outside area.
    void limit(const TRectangle& area);
    // The map becomes the pixels of area.
    void crop(const TRectangle& area);

    // Row and column transfer. A negative x (y for the vertical forms) adds
    // to valueCount and becomes 0; the count is cut at the map's edge; the
    // array is used from index 0 for the clipped range; nothing when the row
    // (column) lies outside the map.
    void getAsBytes(int32_t x, int32_t y, int32_t valueCount, uint8_t* bytes) const;
    void setAsBytes(int32_t x, int32_t y, int32_t valueCount, const uint8_t* bytes);
    void getAsBytesVertical(int32_t x, int32_t y, int32_t valueCount, uint8_t* bytes) const;
    void setAsBytesVertical(int32_t x, int32_t y, int32_t valueCount, const uint8_t* bytes);
    void getAsDoubleWords(int32_t x, int32_t y, int32_t valueCount, uint32_t* doubleWords) const;
    // Clears pixels where bytes[i] == 0 / sets pixels where bytes[i] != 0.
    void logicAnd(int32_t x, int32_t y, int32_t valueCount, const uint8_t* bytes);
    void logicOr(int32_t x, int32_t y, int32_t valueCount, const uint8_t* bytes);

    // Packed rows in the map's own layout, (valueCount + 7) / 8 whole bytes
    // from the byte holding pixel (x, y); x is a multiple of 8.
    void getAsBits(int32_t x, int32_t y, int32_t valueCount, uint8_t* bits) const;
    void setAsBits(int32_t x, int32_t y, int32_t valueCount, const uint8_t* bits);

    // Combining with another map. The rect forms address both maps with the
    // same coordinates inside rect; the (x, y) forms place the other map's
    // pixel (i, j), or sourceArea's pixel (left + i, top + j), on this map's
    // pixel (x + i, y + j), clipped to this map. Pixels of sourceArea outside
    // the other map count as clear.
    void logicAnd(const TRectangle& rect, const TBooleanMap& boolBitmap);
    void logicOr(const TRectangle& rect, const TBooleanMap& boolBitmap);
    void logicAnd(int32_t x, int32_t y, const TBooleanMap& boolBitmap);
    void logicOr(int32_t x, int32_t y, const TBooleanMap& boolBitmap);
    void logicOr(int32_t x, int32_t y, const TBooleanMap& boolBitmap, const TRectangle& sourceArea);
    void add(int32_t x, int32_t y, const TBooleanMap& boolBitmap);
    void add(int32_t x, int32_t y, const TBooleanMap& boolBitmap, const TRectangle& sourceArea);
    void subtract(int32_t x, int32_t y, const TBooleanMap& boolBitmap);
    void subtract(int32_t x, int32_t y, const TBooleanMap& boolBitmap, const TRectangle& sourceArea);
    void setValues(int32_t x, int32_t y, const TBooleanMap& source);
    void setValues(int32_t x, int32_t y, const TBooleanMap& source, const TRectangle& sourceArea);

    // The smallest rectangle holding every set bit; empty when none. The
    // area form answers relative to the area's top-left corner.
    TRectangle getMinArea();
    TRectangle getMinArea(const TRectangle& overallArea) const;
    bool isEmpty() const;
    bool isEmpty(const TRectangle& rect) const;
    // Every pixel of area is set (true for an empty area; pixels outside the
    // map count as clear).
    bool isSet(const TRectangle& area) const;
    bool isSet() const { return isSet(getSize()); }
    // area clipped to the map holds at least one set and one clear pixel.
    bool isMixed(const TRectangle& area) const;
    // The set bits form one filled rectangle.
    bool isRectangle() const;
    bool equalsOther(int32_t x, int32_t y, const TBooleanMap& boolBitmap) const;
    bool equalsOther(const TBooleanMap& boolBitmap) const;
    // The smallest rectangle inside areaToCheck holding every pixel where the
    // two maps differ; empty when they differ in size or nowhere.
    TRectangle getMinDifference(const TBooleanMap& other, const TRectangle& areaToCheck) const;
    // CRC-32 of the whole block, recomputed on every call.
    uint32_t getHash();

    // New maps; null when the new map cannot be sized.
    std::unique_ptr<TBooleanMap> createCopy(const TRectangle& area) const;
    std::unique_ptr<TBooleanMap> createCopy() const { return createCopy(getSize()); }
    // Nearest neighbour.
    std::unique_ptr<TBooleanMap> createScaledCopy(int32_t width, int32_t height) const;

    void flip(TFlipMode mode);
    // Quarter turns; nothing changes when the turned map cannot be sized.
    void rotate(TRotationMode rotation);
    // Grows the set area by one pixel left, right, up and down.
    void enlarge();

private:
    TMemory FMemory;
    int32_t FWidth = 0;
    int32_t FInternalWidth = 0; // row pitch in bits: FWidth rounded up to 8
    int32_t FHeight = 0;
    bool FClearRequired = true; // a bit may have been set since the last clear
    bool FStatsDirty = true;
    TRectangle FMinArea;

    // resize that answers false for a width above kMaxWidth instead of raising.
    bool tryResize(int32_t width, int32_t height, bool keepContents);
    int32_t rowBytes() const { return FInternalWidth / 8; }
    uint8_t* rowPointer(int32_t y) const;
    // Copies the bits of a clipped run of one row out, one value per pixel.
    template <typename T> void getRowValues(int32_t x, int32_t y, int32_t valueCount, T* values) const;
    void changed(bool maySetBits);
    // Sets or clears pixels x0 .. x1 - 1 of row y, all inside the map.
    void fillRowRange(int32_t y, int32_t x0, int32_t x1, bool value);
    // First / last set pixel of row y within x0 .. x1 - 1, or -1.
    int32_t firstSetInRow(int32_t y, int32_t x0, int32_t x1) const;
    int32_t lastSetInRow(int32_t y, int32_t x0, int32_t x1) const;
    enum class TCombine { Or, And, Subtract, Copy };
    void combinePlaced(int32_t x, int32_t y, const TBooleanMap& other, const TRectangle& sourceArea,
                       TCombine how);
};

} // namespace qv
