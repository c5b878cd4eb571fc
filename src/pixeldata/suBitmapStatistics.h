#pragma once

#include <cstdint>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apColorTable.h"

namespace qv {

class ITileFrameSource;
class TFrame;
class TFrameContainer;

// A run of palette indexes, both ends included.
struct TRange {
    int32_t startIndex = 0;
    int32_t endIndex = 0;
    int32_t length = 0;
    friend bool operator==(const TRange&, const TRange&) = default;
};
using TBlockArray = std::vector<TRange>;

// Pixels per palette index, counted over frames or a tile library, with the
// used indexes, a ranking by use and the runs of unused indexes.
class TBitmapStatistics {
public:
    TBitmapStatistics();
    // Leaves the given index out of counting.
    explicit TBitmapStatistics(int32_t transparentColorToIgnore);

    // All counts 0, nothing used, identity order; blocks and the transparent
    // settings stay.
    void reset();
    // Add the pixels of a frame (nothing for null), or of every tile of a
    // library; counts are not reset first. A count stops at the largest
    // 32-bit value.
    void update(const TFrame* frame);
    // Every frame of the container (nothing for null).
    void update(const TFrameContainer* frameContainer);
    void update(ITileFrameSource& tileLibrary);
    // For every i with swapMap[i] a valid other index, the new count of i is
    // the old count of swapMap[i]; the used flags follow, the used count not.
    void applySwap(const TIntArray8& swapMap);
    // Counts in descending order (equal counts keep their order), with
    // getSortedIndices telling which index each position holds.
    void sort();
    // The runs of unused indexes, longest first.
    void detectedUnusedBlocks();

    const TIntArray8& getColorCounts() const { return FColorCounts; }
    void setColorCounts(const TIntArray8& counts) { FColorCounts = counts; }
    const TIntArray8& getSortedIndices() const { return FSortedIndices; }
    const TBoolArray8& getUsedColors() const { return FUsedColors; }
    void setUsedColors(const TBoolArray8& used) { FUsedColors = used; }
    const TBoolArray8& getUnusedColors() const { return FUnusedColors; }
    void setUnusedColors(const TBoolArray8& unused) { FUnusedColors = unused; }
    int32_t getUsedColorCount() const { return FUsedColorCount; }
    const TBlockArray& getUnusedBlocks() const { return FUnusedBlocks; }
    int32_t getTransparentColor() const { return FTransparentColor; }
    void setTransparentColor(int32_t index) { FTransparentColor = index; }
    bool getIgnoreTransparentColor() const { return FIgnoreTransparentColor; }
    void setIgnoreTransparentColor(bool ignore) { FIgnoreTransparentColor = ignore; }

    // Kept by the users of the statistics; reset makes it false.
    bool upToDate = false;

private:
    void deriveUsage();

    TIntArray8 FColorCounts{};
    TIntArray8 FSortedIndices{};
    TBoolArray8 FUsedColors{};
    TBoolArray8 FUnusedColors{};
    int32_t FUsedColorCount = 0;
    TBlockArray FUnusedBlocks;
    int32_t FTransparentColor = -1;
    bool FIgnoreTransparentColor = false;
};

// Orders the selected palette entries by how many pixels use them, most used
// first; equal counts keep their order. The statistics are not owned.
class TColorSorterByPopularity : public TColorSorter {
public:
    explicit TColorSorterByPopularity(const TBitmapStatistics* bitmapStatistics)
        : FBitmapStatistics(bitmapStatistics) {}
    TIntArray8 sort(const TColorTable& colorTable) override;

private:
    const TBitmapStatistics* FBitmapStatistics;
};

} // namespace qv
