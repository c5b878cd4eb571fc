/*
 * Holds a boolean mask packed one bit per pixel, most significant bit first, with each row padded
 * to whole bytes (FInternalWidth is the width rounded up to 8). Pixels, byte runs, rectangles and
 * other maps are read and written through this row layout. Out-of-range requests are clipped or
 * ignored, not refused. Map-to-map operations go through combinePlaced, and the bounding-box and
 * emptiness searches skip whole bytes through firstInRow and lastInRow. FClearRequired records
 * whether any bit may be set, so clear() can skip its memset, and changed() raises FStatsDirty on
 * every change.
 */
#include "core/apBooleanMap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {

namespace {

using TRowBuffer = std::array<uint8_t, TBooleanMap::kMaxWidth + 1>;
using TPackedRow = std::array<uint8_t, TBooleanMap::kMaxWidth / 8 + 1>;

// The mask of pixel x within its byte: for x = 10, 10 & 7 = 2, and 0x80 >> 2 = 0x20.
constexpr uint8_t bitOf(int64_t x) {
    return static_cast<uint8_t>(0x80u >> (x & 7));
}

// A rectangle clipped to 0 .. width x 0 .. height, as half-open bounds.
struct TSpan {
    // Bounds are 64-bit so that left + width cannot overflow 32 bits; x1 and y1 are exclusive.
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool isEmpty() const { return x0 >= x1 || y0 >= y1; }
};

// Example: left -3 and width 10 on a map 5 wide give x0 = max(-3, 0) = 0 and x1 = min(7, 5) = 5.
// An empty input, or a rectangle wholly off the map, gives the empty span.
TSpan clipSpan(const TRectangle& r, int32_t width, int32_t height) {
    if (r.isEmpty()) return {};
    TSpan s{std::max<int64_t>(r.left, 0), std::max<int64_t>(r.top, 0),
            std::min<int64_t>(int64_t{r.left} + r.width, width),
            std::min<int64_t>(int64_t{r.top} + r.height, height)};
    if (s.isEmpty()) return {};
    return s;
}

// Clips a run start .. start + count to 0 .. limit the way the row transfers
// do: a negative start shortens the run and becomes 0. False when nothing is left.
bool clipRun(int32_t& start, int32_t& count, int32_t limit) {
    // Example: start -3, count 10 and limit 5 first give count 7 at start 0, which the limit then
    // cuts to 5.
    int64_t s = start, n = count;
    if (s < 0) {
        n += s;
        s = 0;
    }
    if (s + n > limit) n = limit - s;
    if (n <= 0) return false;
    start = static_cast<int32_t>(s);
    count = static_cast<int32_t>(n);
    return true;
}

// Index of the first byte in [p, end) that differs from `skip`, or end - p.
int64_t findFirstOther(const uint8_t* p, const uint8_t* end, uint8_t skip) {
    // Example: 16 bytes with only p[11] = 4 and skip 0. The first word matches, the second does
    // not, and the byte loop stops at 11.
    const uint8_t* q = p;
    // skip is repeated in every byte of a 64-bit word, so eight equal bytes are passed with one
    // compare; memcpy loads the word at any alignment.
    const uint64_t skipWord = 0x0101010101010101ull * skip;
    while (end - q >= 8) {
        uint64_t w;
        std::memcpy(&w, q, 8);
        if (w != skipWord) break;
        q += 8;
    }
    while (q < end && *q == skip)
        ++q;
    return q - p;
}

// Index of the last byte in [p, end) that differs from `skip`, or -1.
int64_t findLastOther(const uint8_t* p, const uint8_t* end, uint8_t skip) {
    // Scans back from the end a word, then a byte, at a time. If every byte equals skip, the
    // result is 0 - 1 = -1.
    const uint8_t* q = end;
    const uint64_t skipWord = 0x0101010101010101ull * skip;
    while (q - p >= 8) {
        uint64_t w;
        std::memcpy(&w, q - 8, 8);
        if (w != skipWord) break;
        q -= 8;
    }
    while (q > p && q[-1] == skip)
        --q;
    return (q - p) - 1;
}

// Bit masks of the pixels x0 .. x1 - 1 (x1 > x0) within their first and last byte.
uint8_t firstByteMask(int64_t x0) {
    // For x0 = 3, 0xFF >> 3 = 0x1F keeps pixels 3 .. 7 of the byte.
    return static_cast<uint8_t>(0xFFu >> (x0 & 7));
}
uint8_t lastByteMask(int64_t x1) {
    // For x1 = 11, the last pixel 10 is bit 2 of its byte, and 0xFF << 5 cut to 8 bits is 0xE0,
    // keeping pixels 8 .. 10.
    return static_cast<uint8_t>(0xFFu << (7 - ((x1 - 1) & 7)));
}

// First / last pixel in x0 .. x1 - 1 of a packed row whose bit, xored with
// `flip` (0 to look for set pixels, FF to look for clear ones), is set; -1 if none.
int64_t firstInRow(const uint8_t* row, int64_t x0, int64_t x1, uint8_t flip) {
    // b0 and b1 are the bytes holding x0 and x1 - 1. Xor with flip turns the pixels sought into
    // set bits, and countl_zero finds the leftmost one, since pixels run from the high bit down.
    // Example: x0 = 3 and x1 = 20 check byte 0 under mask 0x1F, byte 1 whole, and byte 2 under
    // mask 0xF0.
    const int64_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    const uint8_t m0 = firstByteMask(x0), m1 = lastByteMask(x1);
    if (b0 == b1) {
        const uint8_t v = (row[b0] ^ flip) & m0 & m1;
        return v ? b0 * 8 + std::countl_zero(v) : -1;
    }
    uint8_t v = (row[b0] ^ flip) & m0;
    if (v) return b0 * 8 + std::countl_zero(v);
    // Middle bytes need no mask, and bytes equal to flip hold none of the pixels sought. When
    // every middle byte matches, k comes out as b1 and the last byte is tried.
    const int64_t k = b0 + 1 + findFirstOther(row + b0 + 1, row + b1, flip);
    if (k < b1) return k * 8 + std::countl_zero(static_cast<uint8_t>(row[k] ^ flip));
    v = (row[b1] ^ flip) & m1;
    return v ? b1 * 8 + std::countl_zero(v) : -1;
}

// Mirrors firstInRow: the last byte first, then the middle bytes backwards, then the first byte.
// countr_zero finds the lowest set bit, which is the rightmost pixel, so 7 minus it is that
// pixel's place.
int64_t lastInRow(const uint8_t* row, int64_t x0, int64_t x1, uint8_t flip) {
    const int64_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    const uint8_t m0 = firstByteMask(x0), m1 = lastByteMask(x1);
    if (b0 == b1) {
        const uint8_t v = (row[b0] ^ flip) & m0 & m1;
        return v ? b0 * 8 + 7 - std::countr_zero(v) : -1;
    }
    uint8_t v = (row[b1] ^ flip) & m1;
    if (v) return b1 * 8 + 7 - std::countr_zero(v);
    // findLastOther gives -1 when every middle byte matches, so k = b0 and only the first byte is
    // left.
    const int64_t k = b0 + 1 + findLastOther(row + b0 + 1, row + b1, flip);
    if (k > b0) return k * 8 + 7 - std::countr_zero(static_cast<uint8_t>(row[k] ^ flip));
    v = (row[b0] ^ flip) & m0;
    return v ? b0 * 8 + 7 - std::countr_zero(v) : -1;
}

// Reads count pixels of `map` from (x, y) into bytes, 0 for pixels outside it.
void readPixels(const TBooleanMap& map, int64_t x, int64_t y, int32_t count, uint8_t* bytes) {
    std::memset(bytes, 0, static_cast<size_t>(count));
    if (y < 0 || y >= map.getHeight()) return;
    // Pixels off the map read as clear, and each pixel read lands at its own offset. Example: x =
    // -2 and count 5 on a map 10 wide fill bytes 2 .. 4 with pixels 0 .. 2.
    const int64_t from = std::max<int64_t>(x, 0);
    const int64_t to = std::min<int64_t>(x + count, map.getWidth());
    if (from >= to) return;
    map.getAsBytes(static_cast<int32_t>(from), static_cast<int32_t>(y), static_cast<int32_t>(to - from),
                   bytes + (from - x));
}

} // namespace

TBooleanMap::TBooleanMap() {
    // Raising FClearRequired after tryResize makes the next clear() zero the block, whichever path
    // tryResize took.
    tryResize(4, 4, false);
    FClearRequired = true;
}

uint8_t* TBooleanMap::rowPointer(int32_t y) const {
    // No bounds check is made; callers test y first.
    return FMemory.getPointer() + static_cast<intptr_t>(y) * rowBytes();
}

void TBooleanMap::changed(bool maySetBits) {
    // Clearing bits can never leave a bit set, so only calls that may set bits raise
    // FClearRequired; FStatsDirty is raised by every change.
    FStatsDirty = true;
    if (maySetBits) FClearRequired = true;
}

bool TBooleanMap::resize(int32_t width, int32_t height, bool keepContents) {
    // A width above kMaxWidth throws; every other failure shows as tryResize's false result.
    if (width > kMaxWidth)
        throw std::runtime_error("Internal error: Bit mask width out of bounds ( " + std::to_string(width) +
                                 " )!");
    return tryResize(width, height, keepContents);
}

bool TBooleanMap::tryResize(int32_t width, int32_t height, bool keepContents) {
    // The same size returns at once with the contents untouched, even when keepContents is false.
    if (width == FWidth && height == FHeight) return true;
    if (width > kMaxWidth) return false;
    FClearRequired = true;
    std::unique_ptr<TBooleanMap> copy;
    // The old pixels are copied before the block is resized. If that copy cannot be made, the
    // resize goes on and the contents come out cleared.
    if (keepContents) {
        copy = std::make_unique<TBooleanMap>();
        if (!copy->assign(*this)) copy.reset();
    }
    // Rows round up to whole bytes: width 13 gives 16 bits, or 2 bytes a row, so the block holds
    // 16 * height / 8 bytes.
    const int64_t internalWidth = (int64_t{width} + 7) & ~int64_t{7};
    const bool valid = width >= 0 && height >= 0;
    // A negative size or a failed allocation leaves an empty 0 x 0 map and returns false.
    if (!valid || !FMemory.Resize(static_cast<intptr_t>(internalWidth * height / 8))) {
        FMemory.Resize(-1); // frees the block
        FWidth = FHeight = FInternalWidth = 0;
        FStatsDirty = true;
        return false;
    }
    FWidth = width;
    FHeight = height;
    FInternalWidth = static_cast<int32_t>(internalWidth);
    // FClearRequired was raised above, so this clear() always zeroes the new block.
    clear();
    // The old pixels go back at the origin; combinePlaced's clipping drops those beyond the new
    // size.
    if (copy) setValues(0, 0, *copy, copy->getSize());
    FStatsDirty = true;
    return true;
}

bool TBooleanMap::assign(const TBooleanMap& source) {
    // Copies the packed block as it is, padding bits included. The source may hold set bits, hence
    // changed(true).
    if (&source == this) return true;
    if (!tryResize(source.FWidth, source.FHeight, false)) return false;
    const intptr_t n = std::min(FMemory.getSize(), source.FMemory.getSize());
    if (n > 0) std::memcpy(FMemory.getPointer(), source.FMemory.getPointer(), static_cast<size_t>(n));
    changed(true);
    return true;
}

void TBooleanMap::setValue(int32_t x, int32_t y) {
    // Pixels off the map are ignored, and getValue reads them as clear.
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return;
    rowPointer(y)[x >> 3] |= bitOf(x);
    changed(true);
}

void TBooleanMap::clearValue(int32_t x, int32_t y) {
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return;
    rowPointer(y)[x >> 3] &= static_cast<uint8_t>(~bitOf(x));
    changed(false);
}

void TBooleanMap::invertValue(int32_t x, int32_t y) {
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return;
    rowPointer(y)[x >> 3] ^= bitOf(x);
    changed(true);
}

bool TBooleanMap::getValue(int32_t x, int32_t y) const {
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return false;
    return (rowPointer(y)[x >> 3] & bitOf(x)) != 0;
}

void TBooleanMap::clear() {
    // If nothing was set since the last clear (for example, after only clearValue calls), the
    // memset is skipped.
    if (!FClearRequired) return;
    if (FMemory.getSize() > 0) std::memset(FMemory.getPointer(), 0, static_cast<size_t>(FMemory.getSize()));
    FClearRequired = false;
    FStatsDirty = true;
}

void TBooleanMap::fill() {
    // Sets the padding bits beyond FWidth too; equalsOther and enlarge mask them out.
    if (FMemory.getSize() > 0)
        std::memset(FMemory.getPointer(), 0xFF, static_cast<size_t>(FMemory.getSize()));
    changed(true);
}

void TBooleanMap::fillRowRange(int32_t y, int32_t x0, int32_t x1, bool value) {
    // Needs 0 <= x0 < x1 <= FWidth and a row on the map. Example: x0 = 3 and x1 = 20 change byte 0
    // under mask 0x1F, set byte 1 whole by memset, and change byte 2 under mask 0xF0.
    uint8_t* row = rowPointer(y);
    const int32_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    auto apply = [&](int32_t b, uint8_t mask) {
        row[b] = value ? static_cast<uint8_t>(row[b] | mask) : static_cast<uint8_t>(row[b] & ~mask);
    };
    if (b0 == b1) {
        apply(b0, firstByteMask(x0) & lastByteMask(x1));
        return;
    }
    apply(b0, firstByteMask(x0));
    if (b1 > b0 + 1) std::memset(row + b0 + 1, value ? 0xFF : 0, static_cast<size_t>(b1 - b0 - 1));
    apply(b1, lastByteMask(x1));
}

void TBooleanMap::fill(int32_t x, int32_t y, int32_t width, bool value) {
    // A negative width, or a run off the map, leaves x0 >= x1 and changes nothing.
    if (y < 0 || y >= FHeight) return;
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + width, FWidth);
    if (x0 >= x1) return;
    fillRowRange(y, static_cast<int32_t>(x0), static_cast<int32_t>(x1), value);
    // Clearing a run can never require a clear, so FClearRequired rises only when value is true.
    changed(value);
}

void TBooleanMap::fill(const TRectangle& rectangle, bool value) {
    const TSpan s = clipSpan(rectangle, FWidth, FHeight);
    if (s.isEmpty()) return;
    for (int64_t y = s.y0; y < s.y1; ++y)
        fillRowRange(static_cast<int32_t>(y), static_cast<int32_t>(s.x0), static_cast<int32_t>(s.x1), value);
    changed(value);
}

void TBooleanMap::invert() {
    // The padding bits are inverted too.
    uint8_t* p = FMemory.getPointer();
    for (intptr_t i = 0; i < FMemory.getSize(); ++i)
        p[i] = static_cast<uint8_t>(~p[i]);
    changed(true);
}

void TBooleanMap::limit(const TRectangle& area) {
    // While FClearRequired is down, no bit is set, so there is nothing to clear.
    if (!FClearRequired || FWidth <= 0) return;
    const int64_t top = area.top, bottom = int64_t{area.top} + area.height; // bottom exclusive
    // Example on a map 10 wide: left 2 and width 5 give right 7, so each row inside the area keeps
    // pixels 2 .. 6 and loses 0 .. 1 and 7 .. 9. Rows above top, or at bottom and below, are
    // cleared whole. A negative width counts as 0 and clears every row.
    const int64_t left = std::clamp<int64_t>(area.left, 0, FWidth);
    const int64_t right = std::clamp<int64_t>(int64_t{area.left} + std::max(area.width, 0), left, FWidth);
    for (int32_t y = 0; y < FHeight; ++y) {
        if (y < top || y >= bottom || left >= right) {
            fillRowRange(y, 0, FWidth, false);
            continue;
        }
        if (left > 0) fillRowRange(y, 0, static_cast<int32_t>(left), false);
        if (right < FWidth) fillRowRange(y, static_cast<int32_t>(right), FWidth, false);
    }
    changed(false);
}

void TBooleanMap::crop(const TRectangle& area) {
    // Parts of the area off the map come out clear. When no copy can be made, the map stays as it
    // was.
    std::unique_ptr<TBooleanMap> copy = createCopy(area);
    if (copy) assign(*copy);
}

template <typename T>
void TBooleanMap::getRowValues(int32_t x, int32_t y, int32_t valueCount, T* values) const {
    // The run is clipped by clipRun. A set pixel yields its bit within the byte (0x20 for x = 10),
    // not 1, so callers test for nonzero.
    if (y < 0 || y >= FHeight || !clipRun(x, valueCount, FWidth)) return;
    const uint8_t* row = rowPointer(y);
    for (int32_t i = 0; i < valueCount; ++i) {
        const int32_t px = x + i;
        values[i] = row[px >> 3] & bitOf(px);
    }
}

void TBooleanMap::getAsBytes(int32_t x, int32_t y, int32_t valueCount, uint8_t* bytes) const {
    getRowValues(x, y, valueCount, bytes);
}

void TBooleanMap::setAsBytes(int32_t x, int32_t y, int32_t valueCount, const uint8_t* bytes) {
    // Any nonzero byte sets its pixel, and a zero byte clears it.
    if (y < 0 || y >= FHeight || !clipRun(x, valueCount, FWidth)) return;
    uint8_t* row = rowPointer(y);
    for (int32_t i = 0; i < valueCount; ++i) {
        const int32_t px = x + i;
        if (bytes[i])
            row[px >> 3] |= bitOf(px);
        else
            row[px >> 3] &= static_cast<uint8_t>(~bitOf(px));
    }
    changed(true);
}

void TBooleanMap::getAsBytesVertical(int32_t x, int32_t y, int32_t valueCount, uint8_t* bytes) const {
    if (x < 0 || x >= FWidth || !clipRun(y, valueCount, FHeight)) return;
    // Walks down one column: the same bit in each row, rowBytes() apart.
    const uint8_t* p = rowPointer(y) + (x >> 3);
    const uint8_t bit = bitOf(x);
    for (int32_t i = 0; i < valueCount; ++i, p += rowBytes())
        bytes[i] = *p & bit;
}

void TBooleanMap::setAsBytesVertical(int32_t x, int32_t y, int32_t valueCount, const uint8_t* bytes) {
    if (x < 0 || x >= FWidth || !clipRun(y, valueCount, FHeight)) return;
    uint8_t* p = rowPointer(y) + (x >> 3);
    const uint8_t bit = bitOf(x);
    for (int32_t i = 0; i < valueCount; ++i, p += rowBytes()) {
        if (bytes[i])
            *p |= bit;
        else
            *p &= static_cast<uint8_t>(~bit);
    }
    changed(true);
}

void TBooleanMap::getAsDoubleWords(int32_t x, int32_t y, int32_t valueCount, uint32_t* doubleWords) const {
    getRowValues(x, y, valueCount, doubleWords);
}

void TBooleanMap::logicAnd(int32_t x, int32_t y, int32_t valueCount, const uint8_t* bytes) {
    if (y < 0 || y >= FHeight || !clipRun(x, valueCount, FWidth)) return;
    uint8_t* row = rowPointer(y);
    for (int32_t i = 0; i < valueCount; ++i) {
        const int32_t px = x + i;
        // Only zero bytes act, clearing their pixel; nonzero bytes leave the pixel as it is.
        if (!bytes[i]) row[px >> 3] &= static_cast<uint8_t>(~bitOf(px));
    }
    changed(false);
}

void TBooleanMap::logicOr(int32_t x, int32_t y, int32_t valueCount, const uint8_t* bytes) {
    if (y < 0 || y >= FHeight || !clipRun(x, valueCount, FWidth)) return;
    uint8_t* row = rowPointer(y);
    for (int32_t i = 0; i < valueCount; ++i) {
        const int32_t px = x + i;
        // Only nonzero bytes act, setting their pixel.
        if (bytes[i]) row[px >> 3] |= bitOf(px);
    }
    changed(true);
}

void TBooleanMap::getAsBits(int32_t x, int32_t y, int32_t valueCount, uint8_t* bits) const {
    // Rows outside the map and negative columns would address bytes outside
    // the block: they are refused.
    if (y < 0 || y >= FHeight || x < 0) return;
    if (int64_t{x} + valueCount > FWidth) valueCount = FWidth - x;
    if (valueCount <= 0) return;
    const int64_t start = (int64_t{y} * FInternalWidth + x + 7) / 8;
    // Whole packed bytes are copied with no shift; the count is (valueCount + 7) / 8 bytes, cut at
    // the block's end.
    const int64_t count = std::min<int64_t>((int64_t{valueCount} + 7) / 8, FMemory.getSize() - start);
    if (count > 0) std::memcpy(bits, FMemory.getPointer() + start, static_cast<size_t>(count));
}

void TBooleanMap::setAsBits(int32_t x, int32_t y, int32_t valueCount, const uint8_t* bits) {
    if (y < 0 || y >= FHeight || x < 0) return;
    if (int64_t{x} + valueCount > FWidth) valueCount = FWidth - x;
    if (valueCount <= 0) return;
    const int64_t start = (int64_t{y} * FInternalWidth + x + 7) / 8;
    // As in getAsBits, whole packed bytes are written as given, cut at the block's end.
    const int64_t count = std::min<int64_t>((int64_t{valueCount} + 7) / 8, FMemory.getSize() - start);
    if (count > 0) std::memcpy(FMemory.getPointer() + start, bits, static_cast<size_t>(count));
    changed(true);
}

void TBooleanMap::combinePlaced(int32_t x, int32_t y, const TBooleanMap& other, const TRectangle& sourceArea,
                                TCombine how) {
    if (sourceArea.isEmpty()) return;
    if (&other == this) {
        // Rows are combined in place; a map combined with itself reads a copy.
        TBooleanMap copy;
        if (!copy.assign(other)) return;
        combinePlaced(x, y, copy, sourceArea, how);
        return;
    }
    // The target run is tx0 .. tx1 over rows ty0 .. ty1, and whatever is cut off the target's left
    // or top is cut from the source start too. Example: x = -2, sourceArea left 5, width 6, on a
    // map 3 wide. tx0 becomes 0, tx1 = min(4, 3) = 3 and sx0 = 7, so target pixels 0 .. 2 take
    // source pixels 7 .. 9.
    int64_t tx0 = x, ty0 = y;
    int64_t tx1 = tx0 + sourceArea.width, ty1 = ty0 + sourceArea.height;
    const int64_t cutLeft = std::max<int64_t>(0, -tx0), cutTop = std::max<int64_t>(0, -ty0);
    tx0 += cutLeft;
    ty0 += cutTop;
    tx1 = std::min<int64_t>(tx1, FWidth);
    ty1 = std::min<int64_t>(ty1, FHeight);
    if (tx0 >= tx1 || ty0 >= ty1) return;
    const int64_t sx0 = sourceArea.left + cutLeft, sy0 = sourceArea.top + cutTop;
    const int32_t count = static_cast<int32_t>(tx1 - tx0);

    // Works one row at a time as bytes; count is at most FWidth, which fits the kMaxWidth + 1
    // buffer. Source pixels off other read as clear, so Copy and And clear the target there.
    TRowBuffer source;
    for (int64_t j = 0; j < ty1 - ty0; ++j) {
        readPixels(other, sx0, sy0 + j, count, source.data());
        uint8_t* row = rowPointer(static_cast<int32_t>(ty0 + j));
        for (int32_t i = 0; i < count; ++i) {
            const int64_t px = tx0 + i;
            uint8_t& b = row[px >> 3];
            const uint8_t bit = bitOf(px);
            const bool set = source[i] != 0;
            // Or sets where the source is set, And clears where it is clear, Subtract clears where
            // it is set, and Copy takes the source value.
            switch (how) {
            case TCombine::Or:
                if (set) b |= bit;
                break;
            case TCombine::And:
                if (!set) b &= static_cast<uint8_t>(~bit);
                break;
            case TCombine::Subtract:
                if (set) b &= static_cast<uint8_t>(~bit);
                break;
            case TCombine::Copy:
                b = set ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
                break;
            }
        }
    }
    // Only Or and Copy can set bits.
    changed(how == TCombine::Or || how == TCombine::Copy);
}

void TBooleanMap::logicAnd(const TRectangle& rect, const TBooleanMap& boolBitmap) {
    // The same rectangle is taken from both maps, clipped to this map only. Pixels it covers
    // outside boolBitmap read as clear, so And clears them.
    const TSpan s = clipSpan(rect, FWidth, FHeight);
    if (s.isEmpty()) return;
    const TRectangle area =
        TRectangle::fromValues(static_cast<int32_t>(s.x0), static_cast<int32_t>(s.y0),
                               static_cast<int32_t>(s.x1 - s.x0), static_cast<int32_t>(s.y1 - s.y0));
    combinePlaced(area.left, area.top, boolBitmap, area, TCombine::And);
}

void TBooleanMap::logicOr(const TRectangle& rect, const TBooleanMap& boolBitmap) {
    const TSpan s = clipSpan(rect, FWidth, FHeight);
    if (s.isEmpty()) return;
    const TRectangle area =
        TRectangle::fromValues(static_cast<int32_t>(s.x0), static_cast<int32_t>(s.y0),
                               static_cast<int32_t>(s.x1 - s.x0), static_cast<int32_t>(s.y1 - s.y0));
    combinePlaced(area.left, area.top, boolBitmap, area, TCombine::Or);
}

void TBooleanMap::logicAnd(int32_t x, int32_t y, const TBooleanMap& boolBitmap) {
    // Places the whole of boolBitmap with its top-left corner at (x, y).
    combinePlaced(x, y, boolBitmap, boolBitmap.getSize(), TCombine::And);
}

void TBooleanMap::logicOr(int32_t x, int32_t y, const TBooleanMap& boolBitmap) {
    combinePlaced(x, y, boolBitmap, boolBitmap.getSize(), TCombine::Or);
}

void TBooleanMap::logicOr(int32_t x, int32_t y, const TBooleanMap& boolBitmap, const TRectangle& sourceArea) {
    // Cut by the area's own size, as add does, so no pixel that fits is lost.
    combinePlaced(x, y, boolBitmap, sourceArea, TCombine::Or);
}

void TBooleanMap::add(int32_t x, int32_t y, const TBooleanMap& boolBitmap) {
    combinePlaced(x, y, boolBitmap, boolBitmap.getSize(), TCombine::Or);
}

void TBooleanMap::add(int32_t x, int32_t y, const TBooleanMap& boolBitmap, const TRectangle& sourceArea) {
    combinePlaced(x, y, boolBitmap, sourceArea, TCombine::Or);
}

void TBooleanMap::subtract(int32_t x, int32_t y, const TBooleanMap& boolBitmap) {
    combinePlaced(x, y, boolBitmap, boolBitmap.getSize(), TCombine::Subtract);
}

void TBooleanMap::subtract(int32_t x, int32_t y, const TBooleanMap& boolBitmap,
                           const TRectangle& sourceArea) {
    combinePlaced(x, y, boolBitmap, sourceArea, TCombine::Subtract);
}

void TBooleanMap::setValues(int32_t x, int32_t y, const TBooleanMap& source) {
    combinePlaced(x, y, source, source.getSize(), TCombine::Copy);
}

void TBooleanMap::setValues(int32_t x, int32_t y, const TBooleanMap& source, const TRectangle& sourceArea) {
    combinePlaced(x, y, source, sourceArea, TCombine::Copy);
}

TRectangle TBooleanMap::getMinArea() {
    // Keeps the result in FMinArea as well as returning it.
    FMinArea = getMinArea(getSize());
    return FMinArea;
}

TRectangle TBooleanMap::getMinArea(const TRectangle& overallArea) const {
    const TSpan s = clipSpan(overallArea, FWidth, FHeight);
    if (s.isEmpty()) return TRectangle::emptyRectangle();
    // Finds the first row with a set pixel from the top, then the last one from the bottom, then
    // widens the columns over rows top .. bottom only.
    int64_t top = -1, bottom = -1;
    for (int64_t y = s.y0; y < s.y1 && top < 0; ++y)
        if (firstInRow(rowPointer(static_cast<int32_t>(y)), s.x0, s.x1, 0) >= 0) top = y;
    if (top < 0) return TRectangle::emptyRectangle();
    for (int64_t y = s.y1 - 1; y >= top && bottom < 0; --y)
        if (firstInRow(rowPointer(static_cast<int32_t>(y)), s.x0, s.x1, 0) >= 0) bottom = y;
    int64_t minX = s.x1, maxX = -1;
    for (int64_t y = top; y <= bottom; ++y) {
        const uint8_t* row = rowPointer(static_cast<int32_t>(y));
        // Only the parts of the row outside the columns found so far can widen them.
        if (minX > s.x0) {
            const int64_t f = firstInRow(row, s.x0, minX, 0);
            if (f >= 0) minX = f;
        }
        if (maxX < s.x1 - 1) {
            const int64_t l = lastInRow(row, std::max(maxX + 1, s.x0), s.x1, 0);
            if (l >= 0) maxX = l;
        }
    }
    // The result is relative to the unclipped overallArea. Example: area (2, 1, 10, 10) with set
    // pixels at (4, 3) and (6, 5) gives left 2, top 2, width 3 and height 3.
    return TRectangle::fromValues(
        static_cast<int32_t>(minX - overallArea.left), static_cast<int32_t>(top - overallArea.top),
        static_cast<int32_t>(maxX - minX + 1), static_cast<int32_t>(bottom - top + 1));
}

bool TBooleanMap::isEmpty() const {
    return isEmpty(getSize());
}

bool TBooleanMap::isEmpty(const TRectangle& rect) const {
    // An empty area, or one off the map, counts as empty.
    const TSpan s = clipSpan(rect, FWidth, FHeight);
    for (int64_t y = s.y0; y < s.y1; ++y)
        if (firstInRow(rowPointer(static_cast<int32_t>(y)), s.x0, s.x1, 0) >= 0) return false;
    return true;
}

bool TBooleanMap::isSet(const TRectangle& area) const {
    // Every pixel in the area must be set. An empty area gives true, one reaching past the map
    // gives false, and flip 0xFF searches for a clear pixel.
    if (area.isEmpty()) return true;
    if (area.left < 0 || area.top < 0 || int64_t{area.left} + area.width > FWidth ||
        int64_t{area.top} + area.height > FHeight)
        return false;
    const TSpan s = clipSpan(area, FWidth, FHeight);
    for (int64_t y = s.y0; y < s.y1; ++y)
        if (firstInRow(rowPointer(static_cast<int32_t>(y)), s.x0, s.x1, 0xFF) >= 0) return false;
    return true;
}

bool TBooleanMap::isMixed(const TRectangle& area) const {
    const TSpan s = clipSpan(area, FWidth, FHeight);
    bool hasSet = false, hasClear = false;
    // Stops as soon as both a set and a clear pixel have been seen.
    for (int64_t y = s.y0; y < s.y1 && !(hasSet && hasClear); ++y) {
        const uint8_t* row = rowPointer(static_cast<int32_t>(y));
        if (!hasSet) hasSet = firstInRow(row, s.x0, s.x1, 0) >= 0;
        if (!hasClear) hasClear = firstInRow(row, s.x0, s.x1, 0xFF) >= 0;
    }
    return hasSet && hasClear;
}

bool TBooleanMap::isRectangle() const {
    // True when the bounding box of the set pixels holds no clear pixel; an empty map gives false.
    if (isEmpty()) return false;
    return !isMixed(getMinArea(getSize()));
}

bool TBooleanMap::equalsOther(int32_t x, int32_t y, const TBooleanMap& boolBitmap) const {
    // boolBitmap must lie wholly inside this map at (x, y); pixels are compared one by one.
    if (x < 0 || y < 0) return false;
    if (int64_t{x} + boolBitmap.FWidth > FWidth || int64_t{y} + boolBitmap.FHeight > FHeight) return false;
    for (int32_t j = 0; j < boolBitmap.FHeight; ++j) {
        for (int32_t i = 0; i < boolBitmap.FWidth; ++i)
            if (boolBitmap.getValue(i, j) != getValue(x + i, y + j)) return false;
    }
    return true;
}

bool TBooleanMap::equalsOther(const TBooleanMap& boolBitmap) const {
    if (FWidth != boolBitmap.FWidth || FHeight != boolBitmap.FHeight) return false;
    // Same layout: compare the pixel bits of each row, tail bits left out.
    for (int32_t y = 0; y < FHeight && FWidth > 0; ++y) {
        const uint8_t* a = rowPointer(y);
        const uint8_t* b = boolBitmap.rowPointer(y);
        const int32_t full = FWidth / 8;
        if (std::memcmp(a, b, static_cast<size_t>(full)) != 0) return false;
        // Example: width 13 compares one full byte, then applies lastByteMask(13) = 0xF8 for
        // pixels 8 .. 12, so padding bits do not count.
        if (FWidth % 8 && ((a[full] ^ b[full]) & lastByteMask(FWidth))) return false;
    }
    return true;
}

TRectangle TBooleanMap::getMinDifference(const TBooleanMap& other, const TRectangle& areaToCheck) const {
    // Maps of different sizes give the empty rectangle.
    if (FWidth != other.FWidth || FHeight != other.FHeight) return TRectangle::emptyRectangle();
    const TSpan s = clipSpan(areaToCheck, FWidth, FHeight);
    if (s.isEmpty()) return TRectangle::emptyRectangle();
    const int64_t b0 = s.x0 >> 3, b1 = (s.x1 - 1) >> 3;
    const uint8_t m0 = firstByteMask(s.x0), m1 = lastByteMask(s.x1);
    int64_t minX = s.x1, maxX = -1, minY = -1, maxY = -1;
    TPackedRow diff;
    for (int64_t y = s.y0; y < s.y1; ++y) {
        const uint8_t* a = rowPointer(static_cast<int32_t>(y));
        const uint8_t* b = other.rowPointer(static_cast<int32_t>(y));
        // Xors the bytes that cover the span into diff, then masks off the pixels before x0 and
        // after x1 - 1. Bit i of diff is pixel b0 * 8 + i: with x0 = 10, b0 is 1, so f = 4 means
        // pixel 12.
        for (int64_t k = b0; k <= b1; ++k)
            diff[k - b0] = a[k] ^ b[k];
        diff[0] &= m0;
        diff[b1 - b0] &= m1;
        const int64_t f = firstInRow(diff.data(), 0, (b1 - b0 + 1) * 8, 0);
        if (f < 0) continue;
        const int64_t l = lastInRow(diff.data(), 0, (b1 - b0 + 1) * 8, 0);
        minX = std::min(minX, b0 * 8 + f);
        maxX = std::max(maxX, b0 * 8 + l);
        if (minY < 0) minY = y;
        maxY = y;
    }
    // Nothing differs: the empty rectangle, so that callers store nothing.
    if (minY < 0) return TRectangle::emptyRectangle();
    // minX, minY and maxX, maxY are the first and last differing pixels, both inclusive.
    return TRectangle::fromDots(static_cast<int32_t>(minX), static_cast<int32_t>(minY),
                                static_cast<int32_t>(maxX), static_cast<int32_t>(maxY));
}

uint32_t TBooleanMap::getHash() {
    return FMemory.getHash(true);
}

std::unique_ptr<TBooleanMap> TBooleanMap::createCopy(const TRectangle& area) const {
    auto copy = std::make_unique<TBooleanMap>();
    // A negative width or height makes tryResize fail and gives nullptr; a zero width gives an
    // empty map.
    if (!copy->tryResize(area.width, area.height, false)) return nullptr;
    if (area.width <= 0) return copy;
    TRowBuffer row;
    for (int32_t j = 0; j < area.height; ++j) {
        // Rows are read with the row clipping rule; pixels it leaves out are clear.
        std::memset(row.data(), 0, static_cast<size_t>(area.width));
        const int64_t y = int64_t{area.top} + j;
        // Only the part over the map is read, each pixel at its own place.
        const int64_t from = std::max<int64_t>(area.left, 0);
        const int64_t to = std::min<int64_t>(int64_t{area.left} + area.width, FWidth);
        if (y >= 0 && y < FHeight && from < to)
            getAsBytes(static_cast<int32_t>(from), static_cast<int32_t>(y), static_cast<int32_t>(to - from),
                       row.data() + (from - area.left));
        // Each row is written from column 0 of the copy's row j.
        copy->setAsBytes(0, j, area.width, row.data());
    }
    return copy;
}

std::unique_ptr<TBooleanMap> TBooleanMap::createScaledCopy(int32_t width, int32_t height) const {
    auto copy = std::make_unique<TBooleanMap>();
    if (!copy->tryResize(width, height, false)) return nullptr;
    // Gives a blank copy of the requested size when either map has no pixels.
    if (width <= 0 || height <= 0 || FWidth <= 0 || FHeight <= 0) return copy;
    // Uses nearest neighbour: column c reads source column floor(c / width * FWidth). Example: 4
    // columns scaled to 10, so column 3 reads 1.2 -> 1 and column 9 reads 3.6 -> 3. Rows are
    // picked the same way.
    std::vector<int32_t> columns(static_cast<size_t>(width));
    for (int32_t c = 0; c < width; ++c) {
        const auto sc = static_cast<int64_t>(static_cast<double>(c) / width * FWidth);
        columns[static_cast<size_t>(c)] = static_cast<int32_t>(std::clamp<int64_t>(sc, 0, FWidth - 1));
    }
    TRowBuffer source, target;
    int64_t lastRow = -1;
    for (int32_t r = 0; r < height; ++r) {
        const int64_t sr = std::clamp<int64_t>(
            static_cast<int64_t>(static_cast<double>(r) / height * FHeight), 0, FHeight - 1);
        // Consecutive target rows from the same source row reuse the target buffer already built.
        if (sr != lastRow) {
            getAsBytes(0, static_cast<int32_t>(sr), FWidth, source.data());
            for (int32_t c = 0; c < width; ++c)
                target[c] = source[columns[static_cast<size_t>(c)]];
            lastRow = sr;
        }
        copy->setAsBytes(0, r, width, target.data());
    }
    return copy;
}

void TBooleanMap::flip(TFlipMode mode) {
    if (FWidth <= 0 || FHeight <= 0) return;
    if (mode == TFlipMode::fmVertical) {
        // Swaps whole packed rows, padding included. With 5 rows, i runs 0 .. 2 and the middle row
        // swaps with itself.
        for (int32_t i = 0; i <= (FHeight - 1) / 2; ++i) {
            uint8_t* a = rowPointer(i);
            std::swap_ranges(a, a + rowBytes(), rowPointer(FHeight - 1 - i));
        }
    } else {
        // For a horizontal flip, each row is read as bytes, reversed and written back.
        TRowBuffer row;
        for (int32_t y = 0; y < FHeight; ++y) {
            getAsBytes(0, y, FWidth, row.data());
            std::reverse(row.data(), row.data() + FWidth);
            setAsBytes(0, y, FWidth, row.data());
        }
    }
    // Bits are moved but never made where none were, so FClearRequired is left as it is.
    changed(false);
}

void TBooleanMap::rotate(TRotationMode rotation) {
    // Quarter turns swap width and height. If the turned map cannot be made, the map is left as it
    // was.
    const bool quarter = rotation != TRotationMode::rm180;
    TBooleanMap turned;
    if (!turned.tryResize(quarter ? FHeight : FWidth, quarter ? FWidth : FHeight, false)) return;
    const int32_t W = FWidth, H = FHeight;
    TRowBuffer row;
    switch (rotation) {
    case TRotationMode::rm90: // new (x', y') = old (W - 1 - y', x')
        // Example: rm90 with W = 3 and H = 2 makes new row 0 from old column 2, read from top to
        // bottom.
        for (int32_t ny = 0; ny < W; ++ny) {
            getAsBytesVertical(W - 1 - ny, 0, H, row.data());
            turned.setAsBytes(0, ny, H, row.data());
        }
        break;
    case TRotationMode::rm180:
        for (int32_t y = 0; y < H; ++y) {
            getAsBytes(0, y, W, row.data());
            std::reverse(row.data(), row.data() + W);
            turned.setAsBytes(0, H - 1 - y, W, row.data());
        }
        break;
    case TRotationMode::rm270: // new (x', y') = old (y', H - 1 - x')
        // New row ny is old column ny, read from bottom to top.
        for (int32_t ny = 0; ny < W; ++ny) {
            getAsBytesVertical(ny, 0, H, row.data());
            std::reverse(row.data(), row.data() + H);
            turned.setAsBytes(0, ny, H, row.data());
        }
        break;
    }
    // Take the turned block over; no second allocation that could fail.
    FMemory = std::move(turned.FMemory);
    FWidth = turned.FWidth;
    FHeight = turned.FHeight;
    FInternalWidth = turned.FInternalWidth;
    changed(true);
}

void TBooleanMap::enlarge() {
    // Grows the set pixels by one step to their four direct neighbours: a pixel ends up set when
    // it, or the pixel left of, right of, above or below it, was set before the call.
    if (FWidth <= 0 || FHeight <= 0) return;
    const int32_t n = rowBytes();
    const uint8_t tail = lastByteMask(FWidth);
    // Rows as they were before the call, tail bits cleared.
    TPackedRow buffers[3];
    uint8_t* above = buffers[0].data();
    uint8_t* current = buffers[1].data();
    uint8_t* below = buffers[2].data();
    auto load = [&](uint8_t* buffer, int32_t y) {
        if (y < 0 || y >= FHeight) {
            std::memset(buffer, 0, static_cast<size_t>(n));
            return;
        }
        std::memcpy(buffer, rowPointer(y), static_cast<size_t>(n));
        // Padding bits, set for example by fill(), would otherwise grow into pixel FWidth - 1.
        buffer[n - 1] &= tail;
    };
    load(above, -1);
    load(current, 0);
    load(below, 1);
    for (int32_t y = 0; y < FHeight; ++y) {
        uint8_t* row = rowPointer(y);
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t c = current[k];
            // c >> 1 moves each set pixel one place right, so a pixel is set from its left
            // neighbour, and pixel 7 of the previous byte comes in as the top bit. Example: 0x10
            // (pixel 3) gives 0x08 (pixel 4), and through c << 1 also 0x20 (pixel 2).
            const uint32_t fromLeft = (c >> 1) | (k > 0 ? (current[k - 1] & 1u) << 7 : 0u);
            const uint32_t fromRight = (c << 1) | (k + 1 < n ? current[k + 1] >> 7 : 0u);
            uint8_t grown = static_cast<uint8_t>(c | above[k] | below[k] | fromLeft | fromRight);
            // The last byte keeps its padding bits as they were.
            if (k == n - 1) grown = static_cast<uint8_t>((row[k] & ~tail) | (grown & tail));
            row[k] = grown;
        }
        // Rotates the three buffers. Every row is copied into a buffer before it is rewritten, so
        // the growth uses the pixels as they were and spreads by one pixel only.
        uint8_t* spare = above;
        above = current;
        current = below;
        below = spare;
        load(below, y + 2);
    }
    changed(true);
}

} // namespace qv
