/*
 * Holds a threshold pattern as three parallel per-cell matrices: the byte value, that value over
 * 256 as a level, and a level centred on zero; every write through storeValue keeps the three in
 * step. Lookups map any coordinate onto the pattern through cellIndex, and an empty pattern
 * answers 0 everywhere. Patterns are built from ordered-dither index matrices, uniform random
 * values or a frame's perceived brightness, the last then classified as a repeating dither or a
 * fixed two-tone split. TManagedHalftonePattern adds a title, a file name and scale levels, and
 * fills its pattern from the file through the process-wide reader on first access.
 */
#include "pixeldata/apHalftonePattern.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

#include "core/apStringUtils.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apFrame.h"

namespace qv {

namespace {

THalftonePatternPictureReader gHalftonePatternPictureReader = nullptr;

// The process's pseudo-random generator for the random patterns.
std::mt19937& patternRandomGenerator() {
    // Seeded once from std::random_device on first use, so random patterns differ between runs.
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

// The ordered-dither index matrix of the given size (a power of two), row by
// row: each doubling puts 4M, 4M + 2, 4M + 3 and 4M + 1 into the four
// quarters.
std::vector<int32_t> bayerIndexMatrix(int32_t size) {
    std::vector<int32_t> matrix{0};
    for (int32_t n = 1; n < size; n *= 2) {
        const int32_t m = n * 2;
        std::vector<int32_t> next(static_cast<size_t>(m) * m);
        static constexpr std::array<int32_t, 4> quarterAdd{0, 2, 3, 1};
        for (int32_t y = 0; y < m; ++y) {
            for (int32_t x = 0; x < m; ++x) {
                const int32_t quarter = (y >= n ? 2 : 0) + (x >= n ? 1 : 0);
                // At n = 1, m = 2, cell (1, 0) lies in quarter 1 and gets 4 * 0 + 2 = 2, so the
                // 2x2 matrix is 0, 2, 3, 1.
                next[static_cast<size_t>(y) * m + x] =
                    4 * matrix[static_cast<size_t>(y % n) * n + (x % n)] + quarterAdd[quarter];
            }
        }
        matrix = std::move(next);
    }
    return matrix;
}

} // namespace

void THalftonePattern::assign(const THalftonePattern& other) {
    if (&other == this) return;
    FMatrixInt = other.FMatrixInt;
    FMatrixFloat = other.FMatrixFloat;
    FMatrixFloatMedian = other.FMatrixFloatMedian;
    FWidth = other.FWidth;
    FHeight = other.FHeight;
    FEmpty = other.FEmpty;
    FSpread = other.FSpread;
    FOffsetX = other.FOffsetX;
    FPatternType = other.FPatternType;
    FOrientation = other.FOrientation;
}

void THalftonePattern::clear() {
    FMatrixInt.clear();
    FMatrixFloat.clear();
    FMatrixFloatMedian.clear();
    // Frees the storage, not only the contents.
    FMatrixInt.shrink_to_fit();
    FMatrixFloat.shrink_to_fit();
    FMatrixFloatMedian.shrink_to_fit();
    FWidth = 0;
    FHeight = 0;
    FEmpty = true;
}

bool THalftonePattern::resize(int32_t width, int32_t height) {
    // Sizes below 1 become 1.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The same size keeps the current values and reports success.
    if (!FEmpty && width == FWidth && height == FHeight) return true;
    // Cleared before the limit checks, so a refused size leaves the pattern empty and returns
    // false.
    clear();
    if (width > kMaxSide || height > kMaxSide) return false;
    const int64_t cells = int64_t(width) * height;
    if (cells > kMaxCells) return false;
    const size_t count = static_cast<size_t>(cells);
    FMatrixInt.assign(count, 0);
    FMatrixFloat.assign(count, 0.0);
    // The median of value 0: (2 * 0 - 255) / 256.
    FMatrixFloatMedian.assign(count, -255.0 / 256.0);
    FWidth = width;
    FHeight = height;
    FEmpty = false;
    return true;
}

size_t THalftonePattern::cellIndex(int32_t x, int32_t y) const {
    // 64-bit, so that neither the offset nor mirroring the lowest integer
    // overflows.
    const int64_t column = std::llabs(int64_t(x) + FOffsetX) % FWidth;
    // The absolute value mirrors negative coordinates: with width 4, x = -3 maps to column 3, as x
    // = 3 does.
    const int64_t row = std::llabs(int64_t(y)) % FHeight;
    return static_cast<size_t>(column + int64_t(FWidth) * row);
}

void THalftonePattern::storeValue(size_t index, int32_t value) {
    // Masked to a byte, so 256 becomes 0 and -1 becomes 255; value 255 gives level 255/256 and
    // median 255/256.
    const int32_t v = value & 255;
    FMatrixInt[index] = v;
    FMatrixFloat[index] = v / 256.0;
    FMatrixFloatMedian[index] = (2.0 * v - 255.0) / 256.0;
}

void THalftonePattern::setInt(int32_t x, int32_t y, int32_t value) {
    if (FEmpty) return;
    storeValue(cellIndex(x, y), value);
}

int32_t THalftonePattern::getInt(int32_t x, int32_t y) const {
    if (FEmpty) return 0;
    return FMatrixInt[cellIndex(x, y)];
}

double THalftonePattern::getFloatLevel(int32_t x, int32_t y) const {
    if (FEmpty) return 0.0;
    return FMatrixFloat[cellIndex(x, y)];
}

double THalftonePattern::getFloatMedian(int32_t x, int32_t y) const {
    if (FEmpty) return 0.0;
    return FMatrixFloatMedian[cellIndex(x, y)];
}

int32_t THalftonePattern::getWeight(int32_t x, int32_t y, double scale) const {
    if (FEmpty || FPatternType != TPatternType::ptRepeating) return 0;
    const double level = FMatrixFloat[cellIndex(x, y)];
    // With full spread the weight is 1 wherever the cell level is below scale.
    if (FSpread >= 1.0) return level >= scale ? 0 : 1;
    // With spread 0.5, lo is 0.25 and hi 0.75; scale 0.5 gives the threshold (0.5 - 0.25) / 0.5 =
    // 0.5, so a cell at level 0.25 weighs 1 and one at 0.5 weighs 0.
    const double lo = 0.5 - FSpread / 2.0;
    const double hi = 0.5 + FSpread / 2.0;
    if (scale <= lo) return 0;
    if (scale >= hi) return 1;
    // Only reached with lo < scale < hi, so the spread is above 0 here.
    return level >= (scale - lo) / FSpread ? 0 : 1;
}

bool THalftonePattern::apply(const TFrame& colorFrame) {
    // A frame beyond the size limits returns false with an empty pattern.
    if (!resize(colorFrame.getWidth(), colorFrame.getHeight())) return false;
    for (int32_t y = 0; y < colorFrame.getHeight(); ++y) {
        for (int32_t x = 0; x < colorFrame.getWidth(); ++x) {
            const TRGBTableEntry color = colorFrame.getRgbTableEntry(colorFrame.getPixel(x, y));
            setInt(x, y, TColorProcessing::getPerceivedBrightness(color.red, color.green, color.blue));
        }
    }
    classify();
    return true;
}

void THalftonePattern::classify() {
    // Distinct values, collected row by row until more than two are known.
    std::array<bool, 256> seen{};
    std::vector<int32_t> distinct;
    // The inner loop always finishes its row, so the check stops the scan only at a row's end.
    for (int32_t y = 0; y < FHeight && distinct.size() <= 2; ++y) {
        for (int32_t x = 0; x < FWidth; ++x) {
            const int32_t v = FMatrixInt[static_cast<size_t>(x) + static_cast<size_t>(FWidth) * y];
            if (!seen[v]) {
                seen[v] = true;
                distinct.push_back(v);
            }
        }
    }
    // One value or more than two make a repeating pattern.
    if (distinct.size() != 2) {
        FPatternType = TPatternType::ptRepeating;
        FOrientation = TPatternOrientation::pdVoid;
        return;
    }
    FPatternType = TPatternType::ptFixed;
    FOrientation = TPatternOrientation::pdVertical;
    const int32_t first = getInt(0, 0);
    // A uniform first row keeps pdVertical; any change along it gives pdHorizontal.
    for (int32_t x = 0; x < FWidth; ++x) {
        if (getInt(x, 0) != first) {
            FOrientation = TPatternOrientation::pdHorizontal;
            break;
        }
    }
    // Only the values become 0 and 255; the levels keep the brightness.
    const int32_t smaller = std::min(distinct[0], distinct[1]);
    for (int32_t& value : FMatrixInt)
        value = value == smaller ? 0 : 255;
    // When the top-left cell is the brighter tone, invert puts it at 0; invert writes through
    // storeValue, so in that case the levels and medians follow the new 0 and 255 values.
    if (FMatrixInt[0] != 0) invert();
}

std::unique_ptr<TFrame> THalftonePattern::getAsImage() const {
    auto frame = std::make_unique<TFrame>();
    // Null when the frame cannot take the pattern's size.
    if (!frame->resize(FWidth, FHeight)) return nullptr;
    TByteArray8 gray{};
    for (int32_t i = 0; i < 256; ++i)
        gray[i] = static_cast<uint8_t>(i);
    // The identity grey palette shows each value as that grey level.
    frame->setGrayPalette(gray);
    for (int32_t y = 0; y < FHeight; ++y) {
        for (int32_t x = 0; x < FWidth; ++x)
            frame->setPixel(x, y, static_cast<uint8_t>(getInt(x, y)));
    }
    return frame;
}

void THalftonePattern::invert() {
    for (size_t i = 0; i < FMatrixInt.size(); ++i)
        storeValue(i, 255 - FMatrixInt[i]);
}

int32_t THalftonePattern::getDirectionSize(TPatternOrientation direction) const {
    // A horizontal pattern answers its width for both directions and a vertical one its height;
    // only a pdVoid pattern gives the height for pdHorizontal and the width for pdVertical.
    if (direction == TPatternOrientation::pdHorizontal)
        return FOrientation == TPatternOrientation::pdHorizontal ? FWidth : FHeight;
    return FOrientation == TPatternOrientation::pdVertical ? FHeight : FWidth;
}

void THalftonePattern::setBayer(int32_t size, int32_t factor) {
    resize(size, size);
    const std::vector<int32_t> matrix = bayerIndexMatrix(size);
    for (size_t i = 0; i < matrix.size(); ++i)
        storeValue(i, matrix[i] * factor);
    FPatternType = TPatternType::ptRepeating;
}

void THalftonePattern::setBayer4() {
    clear();
    setBayer(4, 16);
}

void THalftonePattern::setBayer8() {
    clear();
    setBayer(8, 4);
}

void THalftonePattern::setBayer16() {
    setBayer(16, 1);
}

void THalftonePattern::setRandom(int32_t size) {
    clear();
    resize(size, size);
    std::uniform_int_distribution<int32_t> values(0, 255);
    std::mt19937& generator = patternRandomGenerator();
    for (size_t i = 0; i < FMatrixInt.size(); ++i)
        storeValue(i, values(generator));
    FPatternType = TPatternType::ptRepeating;
}

void THalftonePattern::setRandom16() {
    setRandom(16);
}

void THalftonePattern::setRandom256() {
    setRandom(256);
}

TManagedHalftonePattern::TManagedHalftonePattern() : FPattern(std::make_unique<THalftonePattern>()) {
    resetScales();
}

void TManagedHalftonePattern::assign(const TManagedHalftonePattern* other) {
    if (other == nullptr || other == this) return;
    FTitle = other->FTitle;
    FFileName = other->FFileName;
    levels = other->levels;
    FPattern->assign(*other->FPattern);
    FPatternLoaded = other->FPatternLoaded;
}

void setHalftonePatternPictureReader(THalftonePatternPictureReader reader) {
    gHalftonePatternPictureReader = reader;
}

THalftonePattern& TManagedHalftonePattern::getPattern() {
    // Without a file name, or after one attempt, the held pattern is returned as it is.
    if (FFileName.empty() || FPatternLoaded) return *FPattern;
    const bool loaded =
        gHalftonePatternPictureReader != nullptr && gHalftonePatternPictureReader(FFileName, *FPattern);
    // A missing reader or a failed read leaves an empty pattern, which answers 0 everywhere.
    if (!loaded) FPattern->clear();
    // A file that failed is not tried again.
    FPatternLoaded = true;
    return *FPattern;
}

void TManagedHalftonePattern::resetScales() {
    // The first eight levels become 16, 48, ..., 240 (32 * 7 + 16); any further levels are 0.
    levels.fill(0);
    for (int32_t i = 0; i < 8; ++i)
        levels[i] = 32 * i + 16;
}

std::string TManagedHalftonePattern::getScales() const {
    std::string text;
    // The defaults give "16,48,80,112,144,176,208,240".
    for (int32_t i = 0; i < 8; ++i) {
        if (i > 0) text += ',';
        text += std::to_string(levels[i]);
    }
    return text;
}

void TManagedHalftonePattern::setScales(const std::string& valueString) {
    const std::vector<std::string> items = splitText(valueString, ',');
    // Items past the eighth are ignored, and levels without an item keep their values.
    for (size_t i = 0; i < items.size() && i < 8; ++i) {
        int32_t value = 0;
        const std::string& item = items[i];
        const char* begin = item.data();
        const char* end = begin + item.size();
        if (!item.empty() && *begin == '+') ++begin;
        const auto result = std::from_chars(begin, end, value);
        // An empty, partial or unparsable item, or a lone "+", counts as 0; so "+64,abc,300" sets
        // 64, 0 and then 32 by the range rule.
        if (result.ec != std::errc() || result.ptr != end || begin == end) value = 0;
        // 256 is full strength (the level edit runs to it) and must read back
        // as written.
        levels[i] = value < 0 || value > 256 ? 32 : value;
    }
}

} // namespace qv
