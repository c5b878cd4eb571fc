/*
 * Tests TBitmapStatistics, which counts how often each of the 256 palette indexes occurs in
 * frames, frame containers and tile libraries. From those counts it derives used and unused
 * indexes, a popularity order, runs of unused indexes and counts moved by a swap map. Counts add
 * up across update calls until reset, and sort and detectedUnusedBlocks each compute their results
 * only when called. TColorSorterByPopularity turns the counts into a swap map for a selection of
 * entries.
 */
#include "pixeldata/suBitmapStatistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/tmTileFrameSource.h"

using qv::TBitmapStatistics;
using qv::TFrame;
using qv::TRange;

namespace {

// A frame of the given size whose pixels cycle through the given indexes.
std::unique_ptr<TFrame> frameOf(int32_t width, int32_t height, std::initializer_list<uint8_t> indexes) {
    // Indexes are laid out row by row, wrapping through the list; frameOf(4, 2, {1, 1, 2, 5})
    // gives each row 1, 1, 2, 5.
    auto frame = std::make_unique<TFrame>();
    EXPECT_TRUE(frame->resize(width, height));
    const std::vector<uint8_t> cycle(indexes);
    int32_t i = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            frame->setPixel(x, y, cycle[i++ % cycle.size()]);
    return frame;
}

// A library of two 2 x 2 tiles (index 3 and index 7) laid out in a 3-tile row,
// the unused cell filled with index 0.
class TFakeTileLibrary : public qv::ITileFrameSource {
public:
    // Builds the same 6 x 2 frames on every call: colour columns 0-1 hold index 3, columns 2-3
    // index 7 and columns 4-5 index 0, four pixels each. The tiles-per-line value passed in is
    // kept for the test to check.
    void createTileFrames(const qv::TRGBTable8& table, const qv::TByteArray8& alphaTable,
                          std::unique_ptr<TFrame>& colorFrame, std::unique_ptr<TFrame>& alphaFrame,
                          int32_t maxTilesPerLine) override {
        lastMaxTilesPerLine = maxTilesPerLine;
        colorFrame = std::make_unique<TFrame>();
        colorFrame->resize(6, 2);
        colorFrame->setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
        colorFrame->fill(0);
        colorFrame->fill(qv::TRectangle::fromValues(0, 0, 2, 2), 3);
        colorFrame->fill(qv::TRectangle::fromValues(2, 0, 2, 2), 7);
        alphaFrame = std::make_unique<TFrame>();
        alphaFrame->resize(6, 2);
        alphaFrame->setGrayPalette(alphaTable);
    }
    // The last maxTilesPerLine passed in; 0 until the first call.
    int32_t lastMaxTilesPerLine = 0;
};

} // namespace

TEST(TBitmapStatistics, countsFramesAndIgnoresTransparentIndex) {
    TBitmapStatistics statistics;
    auto frame = frameOf(4, 2, {1, 1, 2, 5});
    statistics.update(frame.get());
    statistics.update(frame.get()); // adds, does not reset
    // Each update of the 4 x 2 frame adds 4 pixels of index 1 and 2 pixels each of indexes 2 and
    // 5, so two updates give 8 and 4.
    EXPECT_EQ(statistics.getColorCounts()[1], 8);
    EXPECT_EQ(statistics.getColorCounts()[2], 4);
    EXPECT_EQ(statistics.getUsedColorCount(), 3);
    EXPECT_TRUE(statistics.getUsedColors()[5]);
    EXPECT_TRUE(statistics.getUnusedColors()[0]);
    // Null frames and null containers are skipped and leave the counts unchanged.
    statistics.update(static_cast<const TFrame*>(nullptr));
    statistics.update(static_cast<const qv::TFrameContainer*>(nullptr));
    EXPECT_EQ(statistics.getUsedColorCount(), 3);

    // The index given to the constructor is never counted, so only indexes 2 and 5 are used.
    TBitmapStatistics ignoring(1);
    ignoring.update(frame.get());
    EXPECT_EQ(ignoring.getColorCounts()[1], 0);
    EXPECT_EQ(ignoring.getUsedColorCount(), 2);

    // reset also clears upToDate, which callers set themselves.
    statistics.upToDate = true;
    statistics.reset();
    EXPECT_FALSE(statistics.upToDate);
    EXPECT_EQ(statistics.getUsedColorCount(), 0);
    EXPECT_EQ(statistics.getColorCounts()[1], 0);
}

TEST(TBitmapStatistics, countsTileLibraryThroughItsTileFrames) {
    TFakeTileLibrary library;
    TBitmapStatistics statistics;
    statistics.update(library);
    // update asks the library for its tile frames with -1 as the tiles-per-line value.
    EXPECT_EQ(library.lastMaxTilesPerLine, -1);
    EXPECT_EQ(statistics.getColorCounts()[3], 4);
    EXPECT_EQ(statistics.getColorCounts()[7], 4);
    EXPECT_EQ(statistics.getColorCounts()[0], 4); // the unused cell of the row
}

TEST(TBitmapStatistics, sortKeepsOrderOfEqualCounts) {
    TBitmapStatistics statistics;
    auto frame = frameOf(10, 1, {4, 4, 9, 9, 2, 7, 7, 7, 0, 1});
    statistics.update(frame.get());
    // sort reorders getColorCounts along with the indices: position 0 now holds the count of index
    // 7, the most used.
    statistics.sort();
    EXPECT_EQ(statistics.getSortedIndices()[0], 7);
    EXPECT_EQ(statistics.getColorCounts()[0], 3);
    // 4 and 9 both have 2 pixels; 0, 1 and 2 one each.
    EXPECT_EQ(statistics.getSortedIndices()[1], 4);
    EXPECT_EQ(statistics.getSortedIndices()[2], 9);
    // Positions 3 to 5 hold the three single pixels, and positions 6 onward hold the unused
    // indexes with 0.
    EXPECT_EQ(statistics.getColorCounts()[3], 1);
    EXPECT_EQ(statistics.getColorCounts()[6], 0);
}

TEST(TBitmapStatistics, unusedBlocksLongestFirst) {
    TBitmapStatistics statistics;
    auto frame = frameOf(2, 1, {0, 10});
    statistics.update(frame.get());
    // Indexes 0 and 10 are used, leaving runs 1..9 (9 entries) and 11..255 (245 entries). Each
    // TRange holds first, last and length, and the longest run comes first.
    statistics.detectedUnusedBlocks();
    ASSERT_EQ(statistics.getUnusedBlocks().size(), 2u);
    EXPECT_EQ(statistics.getUnusedBlocks()[0], (TRange{11, 255, 245}));
    EXPECT_EQ(statistics.getUnusedBlocks()[1], (TRange{1, 9, 9}));

    auto all = frameOf(16, 16, {0});
    TBitmapStatistics full;
    for (int32_t i = 0; i < 256; ++i)
        all->setPixel(i % 16, i / 16, static_cast<uint8_t>(i));
    full.update(all.get());
    full.detectedUnusedBlocks();
    EXPECT_TRUE(full.getUnusedBlocks().empty());
}

TEST(TBitmapStatistics, applySwapMovesCounts) {
    TBitmapStatistics statistics;
    auto frame = frameOf(3, 1, {1, 1, 2});
    statistics.update(frame.get());
    qv::TIntArray8 swapMap;
    swapMap.fill(-1);
    // Entry i takes the old count of swapMap[i]: index 1 gets index 2's count of 1, and indexes 2
    // and 5 get index 1's count of 2. The value 999 lies outside 0..255, so entry 6 keeps its own
    // count.
    swapMap[1] = 2;
    swapMap[2] = 1;
    swapMap[5] = 1;
    swapMap[6] = 999; // outside the palette: left alone
    statistics.applySwap(swapMap);
    EXPECT_EQ(statistics.getColorCounts()[1], 1);
    EXPECT_EQ(statistics.getColorCounts()[2], 2);
    EXPECT_EQ(statistics.getColorCounts()[5], 2);
    EXPECT_TRUE(statistics.getUsedColors()[5]);
    EXPECT_EQ(statistics.getColorCounts()[6], 0);
    EXPECT_EQ(statistics.getUsedColorCount(), 2); // not recomputed
}

TEST(TBitmapStatistics, countsEveryFrameOfAContainer) {
    // Two frames of 2 x 3 pixels, numbered 1 and 2. Frame 1 gives 6 pixels of index 4; frame 2
    // gives 5 of index 5 and 1 of index 4, so index 4 totals 7.
    qv::TFrameContainer container(false);
    ASSERT_TRUE(container.setDimensions(2, 3, 2));
    container.getFrame(1)->fill(4);
    container.getFrame(2)->fill(5);
    container.getFrame(2)->setPixel(0, 0, 4);
    TBitmapStatistics statistics;
    statistics.update(&container);
    EXPECT_EQ(statistics.getColorCounts()[4], 7);
    EXPECT_EQ(statistics.getColorCounts()[5], 5);
    EXPECT_EQ(statistics.getUsedColorCount(), 2);
}

TEST(TColorSorterByPopularity, ordersSelectionByUse) {
    // Entries 16..31 used 16 - (i % 5) times: several ties.
    auto frame = std::make_unique<TFrame>();
    ASSERT_TRUE(frame->resize(256, 1));
    frame->fill(0);
    int32_t x = 0;
    // Counts are 15, 14, 13, 12, 16 for indexes 16 to 20 and repeat every five. That is 225 pixels
    // in all, so the 256-pixel row holds them, with index 0 filling the rest.
    for (int32_t index = 16; index < 32; ++index)
        for (int32_t n = 0; n < 16 - index % 5; ++n)
            frame->setPixel(x++, 0, static_cast<uint8_t>(index));
    frame->setPixel(255, 0, 40); // unselected entries do not take part
    TBitmapStatistics statistics;
    statistics.update(frame.get());
    qv::TColorSorterByPopularity sorter(&statistics);
    qv::TBoolArray8 selection{};
    for (int32_t i = 16; i < 32; ++i)
        selection[i] = true;
    // Only selected entries take part. swapMap[i] names the entry placed at position i, and -1
    // marks positions outside the selection.
    sorter.applySelection(selection);
    const qv::TIntArray8 swapMap = sorter.sort(qv::TColorTable());
    for (int32_t i = 0; i < 256; ++i) {
        if (i < 16 || i >= 32) {
            EXPECT_EQ(swapMap[i], -1) << i;
        }
    }
    // Counts never rise along the sorted positions, and every entry appears once.
    std::vector<bool> seen(256, false);
    for (int32_t i = 16; i < 32; ++i) {
        ASSERT_GE(swapMap[i], 16);
        ASSERT_LT(swapMap[i], 32);
        EXPECT_FALSE(seen[swapMap[i]]);
        seen[swapMap[i]] = true;
        if (i > 16) {
            EXPECT_GE(statistics.getColorCounts()[swapMap[i - 1]], statistics.getColorCounts()[swapMap[i]]);
        }
    }
    // 20, 25 and 30 have the most use (16 pixels each), in ascending order.
    EXPECT_EQ(swapMap[16], 20);
    EXPECT_EQ(swapMap[17], 25);
    EXPECT_EQ(swapMap[18], 30);
}
