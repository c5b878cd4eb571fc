/*
 * Compile-time alpha lookup tables, the placement of brush handles on objects, and small helpers
 * for packed colours in the 0x00BBGGRR layout, colour tables, numbers, hexadecimal text and
 * arrays. The three 256×256 tables are indexed as first value × 256 + second value and filled by
 * constexpr builders, so reading them needs no setup. getObjectOrigin moves a handle position back
 * to the object's top-left corner for each handle type, and getObjectOffset gives the handle's
 * place inside the object. The cursor refresh hook is a plain function pointer set by the window
 * layer and called on demand.
 */
#include "core/apGlobalDefinitions.h"

#include "core/apMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

// Round half up of a non-negative value, limited to 255. Usable at compile time.
constexpr uint8_t roundToByte(double v) {
    // Example: 191.749 becomes 192.249 and truncates to 192.
    const auto rounded = static_cast<int32_t>(v + 0.5);
    return static_cast<uint8_t>(rounded > 255 ? 255 : rounded);
}

// Entry r×256+c is r + c − r·c/255 on the byte scale. Example r = c = 128: 256/255 − 16384/65025 =
// 0.75196, × 255 = 191.75, stored as 192; a 0 on either side gives the other value and a 255 gives
// 255.
constexpr TAlphaTable buildAlphaUnionTable() {
    TAlphaTable table{};
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c)
            table[r * 256 + c] = roundToByte((r / 255.0 + c / 255.0 - (r * c) / 65025.0) * 255.0);
    return table;
}

// Entry r·c/255. Example 128·128/255 = 64.25, stored as 64; 255 with c gives c.
constexpr TAlphaTable buildAlphaMultiplyTable() {
    TAlphaTable table{};
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c)
            table[r * 256 + c] = roundToByte((r * c) / 65025.0 * 255.0);
    return table;
}

// Entry 255 − union(r, 255 − c), forced to 0 when c is 0 or r is 255. Example r = 0, c = 100:
// union(0, 155) = 155, giving 100, so with r = 0 each c maps to itself.
constexpr TAlphaTable buildInverseAlphaUnionTable(const TAlphaTable& unionTable) {
    TAlphaTable table{};
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c)
            table[r * 256 + c] =
                (c == 0 || r == 255) ? 0 : static_cast<uint8_t>(255 - unionTable[r * 256 + (255 - c)]);
    return table;
}

apGlobalDefinitions::TCursorRefreshHandler gCursorRefreshHandler = nullptr;

// Moves one item to the target index and shifts those between by one. Example [A,B,C,D]: first 1,
// target 3 gives [A,C,D,B]; first 3, target 1 gives [A,D,B,C]. Out-of-range or equal indices leave
// the vector unchanged.
template <typename T> void moveArrayItem(std::vector<T>& items, int32_t first, int32_t target) {
    const auto size = static_cast<int64_t>(items.size());
    if (first < 0 || target < 0 || first >= size || target >= size || first == target) return;
    auto begin = items.begin();
    if (first < target)
        std::rotate(begin + first, begin + first + 1, begin + target + 1);
    else
        std::rotate(begin + target, begin + first, begin + first + 1);
}

} // namespace

// Built at compile time, so they are filled before any code runs and are
// safe to read from every thread.
namespace detail {
constinit const TAlphaTable gAlphaUnionTable = buildAlphaUnionTable();
constinit const TAlphaTable gAlphaMultiplyTable = buildAlphaMultiplyTable();
// A fresh union table is built because gAlphaUnionTable is not constexpr and so cannot be read
// inside a constant initializer; the same builder keeps both in agreement.
constinit const TAlphaTable gInverseAlphaUnionTable = buildInverseAlphaUnionTable(buildAlphaUnionTable());
} // namespace detail

// TBrushHandle

TPoint TBrushHandle::getObjectOrigin(const TFloatPoint& objectHandlePosition, int32_t objectWidth,
                                     int32_t objectHeight, bool roundUp) const {
    // Example bhtCenter: a handle at (10,10) with a 5×5 object gives (7.5,7.5) before intPoint,
    // whose roundUp decides the integer point; the corner cases subtract w − 1 because the last
    // pixel sits at w − 1.
    const double w = objectWidth;
    const double h = objectHeight;
    TFloatPoint origin = objectHandlePosition;
    switch (handleType) {
    case TBrushHandleType::bhtTopLeft:
        break;
    case TBrushHandleType::bhtCenter:
        origin = origin.subtract(w / 2, h / 2);
        break;
    case TBrushHandleType::bhtBottomRight:
        origin = origin.subtract(w - 1, h - 1);
        break;
    case TBrushHandleType::bhtCustom:
        // The extra 0.5 puts the handle at the centre of the offset pixel.
        origin = origin.subtract(customCenterOffset.x + 0.5, customCenterOffset.y + 0.5);
        break;
    case TBrushHandleType::bhtTopRight:
        origin = origin.subtract(w - 1, 0);
        break;
    case TBrushHandleType::bhtBottomLeft:
        origin = origin.subtract(0, h - 1);
        break;
    }
    return origin.intPoint(roundUp);
}

TPoint TBrushHandle::getObjectOffset(int32_t objectWidth, int32_t objectHeight) const {
    // 64-bit so that width - 1 of the smallest integer cannot overflow.
    auto minusOne = [](int32_t v) { return static_cast<int32_t>(static_cast<int64_t>(v) - 1); };
    switch (handleType) {
    case TBrushHandleType::bhtTopLeft:
        return TPoint{0, 0};
    case TBrushHandleType::bhtCenter:
        // Example 5×4 object: (2.5, 2.0) before intPoint(false).
        return TFloatPoint::from(objectWidth / 2.0, objectHeight / 2.0).intPoint(false);
    case TBrushHandleType::bhtBottomRight:
        return TPoint{minusOne(objectWidth), minusOne(objectHeight)};
    case TBrushHandleType::bhtCustom:
        return customCenterOffset;
    case TBrushHandleType::bhtTopRight:
        return TPoint{minusOne(objectWidth), 0};
    case TBrushHandleType::bhtBottomLeft:
        return TPoint{0, minusOne(objectHeight)};
    }
    // Reached only by a value outside the listed handle types.
    return TPoint{0, 0};
}

namespace apGlobalDefinitions {

uint32_t makeRgb(uint32_t red, uint32_t green, uint32_t blue) {
    // Red goes in the lowest byte: makeRgb(0x12, 0x34, 0x56) = 0x563412, the layout of TColorBGR;
    // each channel is masked to 8 bits.
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}

void splitRgb(uint32_t color, uint8_t& red, uint8_t& green, uint8_t& blue) {
    red = static_cast<uint8_t>(color);
    green = static_cast<uint8_t>(color >> 8);
    blue = static_cast<uint8_t>(color >> 16);
}

uint32_t rgbToBgr(uint32_t color) {
    // Swaps the lowest and third byte and drops the highest, unlike toColorBGR, which keeps it:
    // 0xFF123456 gives 0x00563412. The swap undoes itself, so the next two reuse it.
    return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}
uint32_t bgrToRgb(uint32_t color) {
    return rgbToBgr(color);
}
uint32_t rgbEntryToBgr(uint32_t color) {
    return rgbToBgr(color);
}

uint32_t removeAlpha(uint32_t color) {
    return color & 0x00FFFFFF;
}

uint32_t toPaletteIndexColor(uint32_t value) {
    // Keeps the low 24 bits and sets the highest byte to 0x01, whatever it was.
    return (value & 0x00FFFFFF) | 0x01000000;
}

bool rgbEqual(uint32_t a, uint32_t b) {
    // The highest byte is ignored: 0xFF123456 equals 0x00123456.
    return ((a ^ b) & 0x00FFFFFF) == 0;
}

bool rgbTablesEqual(const TRGBTable8& a, const TRGBTable8& b) {
    if (&a == &b) return true;
    // Two entries a word, each without its fourth byte, sixteen entries a
    // step (the palettes of every frame of a long animation are compared
    // after each change of its frames).
    constexpr uint64_t kColours =
        std::endian::native == std::endian::little ? 0x00FFFFFF00FFFFFFull : 0xFFFFFF00FFFFFF00ull;
    const auto* left = reinterpret_cast<const unsigned char*>(a.data());
    const auto* right = reinterpret_cast<const unsigned char*>(b.data());
    // memcpy avoids unaligned reads; the eight words of a 64-byte block are ORed before one test,
    // so a difference ends the comparison at the end of its block.
    for (size_t block = 0; block < sizeof(TRGBTable8); block += 64) {
        uint64_t difference = 0;
        for (size_t k = block; k < block + 64; k += 8) {
            uint64_t x = 0, y = 0;
            std::memcpy(&x, left + k, 8);
            std::memcpy(&y, right + k, 8);
            difference |= (x ^ y) & kColours;
        }
        if (difference != 0) return false;
    }
    return true;
}

void clearRgbTable(TRGBTable8& table) {
    table.fill(TRGBTableEntry{});
}

void rgbTableToTriplets(const TRGBTable8& table, std::span<uint8_t, 768> target) {
    for (size_t i = 0; i < table.size(); ++i) {
        // Entry i fills bytes 3i, 3i+1 and 3i+2 with red, green and blue.
        target[i * 3] = table[i].red;
        target[i * 3 + 1] = table[i].green;
        target[i * 3 + 2] = table[i].blue;
    }
}

void grayRgbTable(const TByteArray8& intensities, TRGBTable8& table) {
    for (size_t i = 0; i < table.size(); ++i)
        table[i].red = table[i].green = table[i].blue = intensities[i];
}

uint8_t clampToByte(int32_t value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

int32_t byteToPercent(int32_t value) {
    // Only the low byte counts and division truncates: 128 gives 12800/255 = 50, 255 gives 100.
    return static_cast<int32_t>((static_cast<uint32_t>(value) & 0xFF) * 100 / 255);
}

uint32_t hexTextToInt(std::string_view text) {
    uint32_t result = 0;
    for (char ch : text) {
        // Every character shifts by four bits, and one that is not a hex digit adds 0, so "1g"
        // gives 0x10; beyond eight digits the earliest ones are shifted out.
        result <<= 4;
        if (ch >= '0' && ch <= '9')
            result += static_cast<uint32_t>(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            result += static_cast<uint32_t>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            result += static_cast<uint32_t>(ch - 'A' + 10);
    }
    return result;
}

int32_t getRoundedDistance(const TPoint& a, const TPoint& b) {
    // The differences are taken in 64 bits so b − a cannot overflow. Example (0,0) and (3,4) give
    // 5.
    const double dx = static_cast<double>(static_cast<int64_t>(b.x) - a.x);
    const double dy = static_cast<double>(static_cast<int64_t>(b.y) - a.y);
    // The largest distance of two 32-bit points still fits 64 bits; clamp to 32.
    const int64_t d = apMath::truncToInt64(std::round(std::sqrt(dx * dx + dy * dy)));
    return static_cast<int32_t>(std::min<int64_t>(d, 2147483647));
}

void setCursorRefreshHandler(TCursorRefreshHandler handler) {
    // Stored without a lock; nullptr turns refreshing off.
    gCursorRefreshHandler = handler;
}

void refreshMouseCursor() {
    if (gCursorRefreshHandler) gCursorRefreshHandler();
}

void moveWordArrayItem(TWordArray& items, int32_t first, int32_t target) {
    moveArrayItem(items, first, target);
}

void moveByteArrayItem(std::vector<uint8_t>& items, int32_t first, int32_t target) {
    moveArrayItem(items, first, target);
}

TSegmentArray getSegments(const std::vector<int32_t>& values) {
    TSegmentArray segments;
    for (size_t i = 0; i < values.size(); ++i) {
        // Compared in 64 bits so values[i − 1] + 1 cannot overflow. Example [3,4,5,9,10] gives
        // segments (3,3) and (9,2); a repeated value or a downward step starts a new segment, and
        // input order is kept.
        if (!segments.empty() && static_cast<int64_t>(values[i]) == static_cast<int64_t>(values[i - 1]) + 1)
            ++segments.back().count;
        else
            segments.push_back(TSegment{values[i], 1});
    }
    return segments;
}

} // namespace apGlobalDefinitions

} // namespace qv
