#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TFrame;

// A repeating pattern dithers by thresholds; a fixed one is a two-tone
// transition picture between two gradient slots.
enum class TPatternType { ptRepeating, ptFixed };

// The direction of a fixed pattern's transition.
enum class TPatternOrientation { pdVoid, pdVertical, pdHorizontal };

// Halftone level 0..256 of each of the eight halftone slots; the ninth entry
// is not used.
using TPatternScales = std::array<int32_t, 9>;

// A matrix of threshold values 0..255, repeated over the picture. Each cell
// also keeps its level (value / 256) and centred level ((2 * value - 255) /
// 256), computed when the value is set, because lookups run per pixel.
// Lookups only read and may run on several threads at once; everything that
// writes belongs to one thread.
class THalftonePattern {
public:
    // No side may exceed this many cells.
    static constexpr int32_t kMaxSide = 32768;
    // Nor may a pattern hold more cells than this (2048 x 2048): a pattern
    // picture comes from a file and must not exhaust memory.
    static constexpr int64_t kMaxCells = int64_t(1) << 22;

    THalftonePattern() = default;
    THalftonePattern(const THalftonePattern&) = delete;
    THalftonePattern& operator=(const THalftonePattern&) = delete;

    // Copies cells, size, spread, offset, type and orientation.
    void assign(const THalftonePattern& other);
    // Drops the cells; type, orientation, spread and offset stay.
    void clear();
    // True at once when the pattern already has cells of that size (they are
    // kept). Otherwise the pattern is cleared and, unless a side exceeds
    // kMaxSide or the cells exceed kMaxCells (false, pattern empty), gets
    // width x height cells of value 0. Sides below 1 count as 1.
    bool resize(int32_t width, int32_t height);
    bool isEmpty() const { return FEmpty; }

    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    double getSpread() const { return FSpread; }
    void setSpread(double spread) { FSpread = spread; }
    int32_t getOffsetX() const { return FOffsetX; }
    void setOffsetX(int32_t offsetX) { FOffsetX = offsetX; }
    TPatternType getPatternType() const { return FPatternType; }
    TPatternOrientation getOrientation() const { return FOrientation; }

    // Cells are addressed with x + offsetX; negative coordinates are mirrored
    // at 0, then the pattern repeats. Stores value AND 255.
    void setInt(int32_t x, int32_t y, int32_t value);
    // 0 for an empty pattern.
    int32_t getInt(int32_t x, int32_t y) const;
    double getFloatLevel(int32_t x, int32_t y) const;
    double getFloatMedian(int32_t x, int32_t y) const;
    // 1 when the pixel takes the second colour at this strength (0..1), else
    // 0; always 0 for an empty or fixed pattern. A spread below 1 narrows the
    // range of strengths over which the pattern mixes.
    int32_t getWeight(int32_t x, int32_t y, double scale) const;

    // Makes the pattern from the perceived brightness of the frame's pixels
    // and classifies it; false when the frame's size is refused.
    bool apply(const TFrame& colorFrame);
    // A new frame of the pattern's size with a gray table, holding the cell
    // values as seen through the offset; null when it cannot be made.
    std::unique_ptr<TFrame> getAsImage() const;
    // Every value v becomes 255 - v.
    void invert();
    // The pattern's extent along a gradient direction.
    int32_t getDirectionSize(TPatternOrientation direction) const;

    void setBayer4();
    void setBayer8();
    void setBayer16();
    void setRandom16();
    void setRandom256();

private:
    size_t cellIndex(int32_t x, int32_t y) const;
    void storeValue(size_t index, int32_t value);
    void setBayer(int32_t size, int32_t factor);
    void setRandom(int32_t size);
    void classify();

    std::vector<int32_t> FMatrixInt;
    TFloatArray FMatrixFloat;
    TFloatArray FMatrixFloatMedian;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    bool FEmpty = true;
    double FSpread = 1.0;
    int32_t FOffsetX = 0;
    TPatternType FPatternType = TPatternType::ptRepeating;
    TPatternOrientation FOrientation = TPatternOrientation::pdVoid;
};

// Reads the picture of a pattern file into the pattern; false when it cannot.
// The image formats live in fileio, which installs the reader at start-up;
// without one no pattern file loads.
using THalftonePatternPictureReader = bool (*)(const std::string& fileName, THalftonePattern& pattern);
void setHalftonePatternPictureReader(THalftonePatternPictureReader reader);

// A pattern bound to an image file, loaded on first use of getPattern(), with
// a title and the levels of the eight halftone slots.
class TManagedHalftonePattern {
public:
    TManagedHalftonePattern();
    TManagedHalftonePattern(const TManagedHalftonePattern&) = delete;
    TManagedHalftonePattern& operator=(const TManagedHalftonePattern&) = delete;

    // Nothing for null; otherwise title, file name, levels, cells and the
    // loaded flag.
    void assign(const TManagedHalftonePattern* other);

    // Loads the file the first time (a file that cannot be read leaves the
    // pattern empty and is not tried again); always returns the pattern.
    THalftonePattern& getPattern();
    bool getPatternLoaded() const { return FPatternLoaded; }
    const std::string& getFileName() const { return FFileName; }
    void setFileName(const std::string& fileName) { FFileName = fileName; }
    const std::string& getTitle() const { return FTitle; }
    void setTitle(const std::string& title) { FTitle = title; }

    // Slot i gets 32 * i + 16.
    void resetScales();
    // The eight levels as "16,48,80,...".
    std::string getScales() const;
    // Item i of the comma-separated text becomes level i (not a number: 0;
    // outside 0..256: 32); levels without an item stay, items past the
    // eighth are ignored.
    void setScales(const std::string& valueString);

    TPatternScales levels{};

private:
    std::unique_ptr<THalftonePattern> FPattern;
    bool FPatternLoaded = false;
    std::string FFileName;
    std::string FTitle;
};

} // namespace qv
