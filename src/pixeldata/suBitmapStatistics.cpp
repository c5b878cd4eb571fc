/*
 * Counts how many pixels use each of the 256 palette indexes, and derives used and unused flags, a
 * ranking and the runs of unused indexes from those counts. The update overloads add to the
 * running counts. Each update ends by rebuilding the flags and the used count from the whole
 * counts array. sort and detectedUnusedBlocks work on whatever counts and flags are current, so
 * they come after the updates. The popularity sorter reads the counts to build a swap map for the
 * selected palette entries.
 */
#include "pixeldata/suBitmapStatistics.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>

#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/tmTileFrameSource.h"

namespace qv {

TBitmapStatistics::TBitmapStatistics() {
    reset();
}

TBitmapStatistics::TBitmapStatistics(int32_t transparentColorToIgnore) {
    reset();
    FTransparentColor = transparentColorToIgnore;
    FIgnoreTransparentColor = true;
}

void TBitmapStatistics::reset() {
    FColorCounts.fill(0);
    FUsedColors.fill(false);
    FUnusedColors.fill(true);
    // The identity order lets sort record where each index's count moves.
    for (int32_t i = 0; i < 256; ++i)
        FSortedIndices[i] = i;
    FUsedColorCount = 0;
    upToDate = false;
}

void TBitmapStatistics::deriveUsage() {
    FUsedColorCount = 0;
    for (int32_t i = 0; i < 256; ++i) {
        // An index is used when its count is 1 or more. The used count is rebuilt from zero, so it
        // matches all counts so far, not just the last update.
        FUsedColors[i] = FColorCounts[i] >= 1;
        FUnusedColors[i] = !FUsedColors[i];
        if (FUsedColors[i]) ++FUsedColorCount;
    }
}

void TBitmapStatistics::update(const TFrame* frame) {
    if (frame == nullptr) return;
    // Whole rows are counted into 64-bit sums, then added without overflow.
    std::array<int64_t, 256> sums{};
    const int32_t width = frame->getWidth();
    for (int32_t y = 0; y < frame->getHeight(); ++y) {
        // Rows are read as height runs of exactly width bytes from the start of the picture block.
        const uint8_t* row = frame->Picture.getPointer() + static_cast<intptr_t>(y) * width;
        for (int32_t x = 0; x < width; ++x)
            ++sums[row[x]];
    }
    for (int32_t i = 0; i < 256; ++i) {
        // The ignored index keeps whatever count it already had; its pixels are never added.
        if (FIgnoreTransparentColor && i == FTransparentColor) continue;
        const int64_t total = int64_t(FColorCounts[i]) + sums[i];
        // Example: a stored 2,147,483,000 plus 1,000 new pixels makes 2,147,484,000 in 64 bits,
        // which is clamped to 2,147,483,647.
        FColorCounts[i] = static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
    }
    deriveUsage();
}

void TBitmapStatistics::update(const TFrameContainer* frameContainer) {
    if (frameContainer == nullptr) return;
    for (int32_t i = 0; i <= frameContainer->getFrameCount(); ++i)
        update(frameContainer->getFrame(i));
}

void TBitmapStatistics::update(ITileFrameSource& tileLibrary) {
    // Only the pixel indexes count, so any colour table will do.
    const TRGBTable8 table{};
    // alphaTable maps each alpha index to itself. Only the colour frame is counted; both frames
    // are released by their unique_ptr on return.
    TByteArray8 alphaTable{};
    for (int32_t i = 0; i < 256; ++i)
        alphaTable[i] = static_cast<uint8_t>(i);
    std::unique_ptr<TFrame> colorFrame;
    std::unique_ptr<TFrame> alphaFrame;
    tileLibrary.createTileFrames(table, alphaTable, colorFrame, alphaFrame, -1);
    update(colorFrame.get());
}

void TBitmapStatistics::applySwap(const TIntArray8& swapMap) {
    // Counts are read from a copy, so an entry already moved in this loop is not read again. A map
    // with [3]=7 and [7]=3 simply exchanges the counts of 3 and 7.
    const TIntArray8 oldCounts = FColorCounts;
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t source = swapMap[i];
        // Entries outside the palette are left alone rather than read.
        if (source == -1 || source == i || source < 0 || source > 255) continue;
        FColorCounts[i] = oldCounts[source];
    }
    for (int32_t i = 0; i < 256; ++i) {
        FUsedColors[i] = FColorCounts[i] >= 1;
        FUnusedColors[i] = !FUsedColors[i];
    }
}

void TBitmapStatistics::sort() {
    // Each position i ends up holding the largest remaining count, and the index moves with it.
    // Counts {5, 9, 9} become {9, 9, 5}, with sorted indices {1, 2, 0}.
    for (int32_t i = 0; i < 255; ++i) {
        for (int32_t j = i + 1; j < 256; ++j) {
            if (FColorCounts[i] < FColorCounts[j]) {
                std::swap(FColorCounts[i], FColorCounts[j]);
                std::swap(FSortedIndices[i], FSortedIndices[j]);
            }
        }
    }
}

void TBitmapStatistics::detectedUnusedBlocks() {
    FUnusedBlocks.clear();
    int32_t start = -1;
    for (int32_t i = 0; i < 256; ++i) {
        // A run opens at the first unused index and closes at the next used one. Unused 3, 4 and 5
        // followed by a used 6 gives {3, 5, 3}.
        if (FUnusedColors[i]) {
            if (start < 0) start = i;
        } else if (start >= 0) {
            FUnusedBlocks.push_back(TRange{start, i - 1, i - start});
            start = -1;
        }
    }
    // A run still open after index 255 is closed at the end of the palette.
    if (start >= 0) FUnusedBlocks.push_back(TRange{start, 255, 256 - start});
    const size_t n = FUnusedBlocks.size();
    // Longest first, using the same exchange as sort.
    for (size_t i = 0; i + 1 < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (FUnusedBlocks[i].length < FUnusedBlocks[j].length)
                std::swap(FUnusedBlocks[i], FUnusedBlocks[j]);
        }
    }
}

TIntArray8 TColorSorterByPopularity::sort(const TColorTable& /*colorTable*/) {
    // Selected palette positions, in the order getSelectionIndexes(false) returns them. sources
    // starts as a copy and is reordered by usage.
    const std::vector<int32_t> positions = FSelection.getSelectionIndexes(false);
    std::vector<int32_t> sources = positions;
    auto usage = [&](int32_t index) {
        // Without statistics every usage is 0, so nothing is swapped and each selected position
        // maps to itself.
        return FBitmapStatistics != nullptr ? FBitmapStatistics->getColorCounts()[size_t(index)] : 0;
    };
    // Exchange sort: entries are swapped only when the later one is used
    // more, so equal counts keep the order the sort leaves them in.
    for (size_t i = 0; i + 1 < sources.size(); ++i)
        for (size_t j = i + 1; j < sources.size(); ++j)
            if (usage(sources[j]) > usage(sources[i])) std::swap(sources[i], sources[j]);
    // Unselected positions stay -1, the value applySwap skips. Positions {2, 5} with counts 10 and
    // 40 give swapMap[2]=5 and swapMap[5]=2.
    TIntArray8 swapMap;
    swapMap.fill(-1);
    for (size_t k = 0; k < positions.size(); ++k)
        swapMap[size_t(positions[k])] = sources[k];
    return swapMap;
}

} // namespace qv
