/*
 * Tests the TFrameContainer frame list, which numbers frames from 1 and returns a null pointer for
 * position 0. Every test first sizes an empty container with setDimensions and then works on the
 * resulting frames. The helpers write each frame's position into all its pixels and read pixel
 * (0,0) back, so frame order and identity can be compared as a plain vector. The tests also cover
 * ownership: the single-frame instance mode with one shared frame, wrapping a caller's frame, and
 * handing frames between containers, where the sanitizers report any double free.
 */
#include "pixeldata/apFrameContainer.h"

#include "pixeldata/apItemMovement.h"
#include "support/qvAddressSanitizer.h"
#include "support/qvTestExpect.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using qv::TFrame;
using qv::TFrameContainer;
using qv::TFrameContainerType;
using qv::TFramePaletteStorageMode;
using qv::TRectangle;
using qv::TRGBTable8;
using qvtest::expectRaises;

namespace {

// Builds a palette whose every entry has the given red value and zero elsewhere, so palettes can
// be told apart by the red channel of any entry.
TRGBTable8 tableWith(uint8_t red) {
    TRGBTable8 table{};
    for (auto& entry : table)
        entry.red = red;
    return table;
}

// Frame i filled with index i.
void numberFrames(TFrameContainer& container) {
    // The loop runs from 1 to the count inclusive because positions are 1-based.
    for (int32_t i = 1; i <= container.getFrameCount(); ++i)
        container.getFrame(i)->fill(static_cast<uint8_t>(i));
}

// Only pixel (0,0) is read, which holds the fill value; for example, after numberFrames on three
// frames the result is {1, 2, 3}.
std::vector<int> frameNumbers(const TFrameContainer& container) {
    std::vector<int> numbers;
    for (int32_t i = 1; i <= container.getFrameCount(); ++i)
        numbers.push_back(container.getFrame(i)->getPixel(0, 0));
    return numbers;
}

} // namespace

// A new container has no frames: position 0 gives null instead of throwing, while 1 and -1 are out
// of range.
TEST(TFrameContainer, newContainerIsEmpty) {
    TFrameContainer container(false);
    EXPECT_EQ(container.getFrameCount(), 0);
    EXPECT_EQ(container.getFrame(0), nullptr);
    EXPECT_THROW(container.getFrame(1), std::out_of_range);
    EXPECT_THROW(container.getFrame(-1), std::out_of_range);
    EXPECT_EQ(container.getContainerType(), TFrameContainerType::fctIndexedColor);
    EXPECT_TRUE(container.isPalettesEqual());
}

TEST(TFrameContainer, dimensionsGrowAndShrinkTheFrameList) {
    TFrameContainer container(false);
    ASSERT_TRUE(container.setDimensions(16, 16, 3));
    numberFrames(container);
    TFrame* second = container.getFrame(2);
    // Growing from 3 to 5 keeps the existing frame objects at their positions and appends
    // zero-filled frames of the same width, with a palette whose entry 0 has red 255.
    ASSERT_TRUE(container.setFrameCount(5));
    EXPECT_EQ(container.getFrame(2), second);
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{1, 2, 3, 0, 0}));
    EXPECT_EQ(container.getFrame(5)->getRgbTableEntry(0).red, 255);
    EXPECT_EQ(container.getFrame(5)->getWidth(), 16);

    // A new size gives every frame fresh zero pixels.
    ASSERT_TRUE(container.setDimensions(8, 4, 5));
    // Resizing reuses the same frame objects and only replaces their size and pixels.
    EXPECT_EQ(container.getFrame(2), second);
    EXPECT_EQ(second->getWidth(), 8);
    EXPECT_EQ(frameNumbers(container), (std::vector<int>(5, 0)));

    // A frame count of 0 empties the list, after which position 0 still gives null.
    ASSERT_TRUE(container.setDimensions(16, 16, 0));
    EXPECT_EQ(container.getFrameCount(), 0);
    EXPECT_EQ(container.getFrame(0), nullptr);

    // The first call is rejected as an invalid argument, and the second exceeds the width bound.
    // Neither call changes the width of 16 set above.
    expectRaises([&] { container.setDimensions(-1, 2, 2); }, "Invalid argument");
    expectRaises([&] { container.setDimensions(32769, 2, 2); },
                 "Internal error: Frame width out of bounds ( 32769 )!");
    EXPECT_EQ(container.getWidth(), 16);
}

TEST(TFrameContainer, failedDimensioningKeepsEveryFrame) {
#if QV_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer allocator aborts on impossible sizes";
#else
    TFrameContainer container(false);
    ASSERT_TRUE(container.setDimensions(4, 4, 3));
    numberFrames(container);
    // Width 32768 passes the bound that rejected 32769, so this call fails on allocation and
    // returns false instead of throwing. Count, width and pixels stay as before.
    EXPECT_FALSE(container.setDimensions(32768, 2147483647, 3));
    EXPECT_EQ(container.getFrameCount(), 3);
    EXPECT_EQ(container.getWidth(), 4);
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{1, 2, 3}));
    // Growing with frames too large fails before any frame is touched.
    EXPECT_FALSE(container.setDimensions(32768, 2147483647, 5));
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{1, 2, 3}));
#endif
}

TEST(TFrameContainer, insertAndRemovePositions) {
    TFrameContainer container(false);
    ASSERT_TRUE(container.setDimensions(2, 2, 2));
    numberFrames(container);
    // Valid insert positions run from 1 to count + 1. Inserting at 3 with two frames appends, and
    // inserting at 1 prepends, so {1, 2} becomes {0, 1, 2, 0}.
    EXPECT_TRUE(container.insertFrame(3));
    EXPECT_TRUE(container.insertFrame(1));
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(container.getFrame(1)->getWidth(), 2);
    // With four frames, 5 is the last valid insert position, so 0 and 6 are both refused.
    expectRaises([&] { container.insertFrame(0); }, "Invalid argument");
    expectRaises([&] { container.insertFrame(6); }, "Invalid argument");
    // Removing the first frame leaves three, so position 4 is out of range for removal.
    container.removeFrame(1);
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{1, 2, 0}));
    expectRaises([&] { container.removeFrame(4); }, "Invalid argument");
    expectRaises([&] { container.removeFrame(0); }, "Invalid argument");
}

// Passing true selects single-frame instance mode, in which every position refers to one shared
// frame object.
TEST(TFrameContainer, singleFrameInstanceSharesOneFrameAndFreesItOnce) {
    TFrameContainer container(true);
    ASSERT_TRUE(container.setDimensions(3, 3, 4));
    TFrame* shared = container.getFrame(1);
    EXPECT_EQ(container.getFrame(2), shared);
    EXPECT_EQ(container.getFrame(4), shared);
    container.getFrame(1)->fill(7);
    container.getFrame(1)->setPixel(0, 0, 1);
    // Swapping two positions that hold the same frame leaves the pointers unchanged.
    container.swapFrames(1, 2);
    EXPECT_EQ(container.getFrame(1), shared);
    expectRaises([&] { container.setFrame(1, std::make_unique<TFrame>()); },
                 "TFrameContainer.setFrame not allowed in single frame instance mode!");
    EXPECT_TRUE(container.insertFrame(5));
    EXPECT_EQ(container.getFrame(5), shared);
    // Each 3x3 frame holds eight pixels of 7 and one of 1, so 7 wins.
    EXPECT_EQ(container.getMostUsedColorIndex(), 7);
    for (int i = 0; i < 5; ++i)
        container.removeFrame(1); // the sanitizers catch a second free
    EXPECT_EQ(container.getFrameCount(), 0);
    // After the list is emptied, inserting and growing still share one frame. The clear and the
    // resizes that follow release it again without a double free.
    EXPECT_TRUE(container.insertFrame(1));
    EXPECT_TRUE(container.setFrameCount(3));
    EXPECT_EQ(container.getFrame(3), container.getFrame(1));
    container.clear();
    ASSERT_TRUE(container.setDimensions(2, 2, 2));
    ASSERT_TRUE(container.setDimensions(2, 2, 0));
}

// A container built around an existing frame holds exactly that frame and owns nothing. Its width
// of 4 is taken from the default-constructed frame.
TEST(TFrameContainer, containerAroundAnExistingFrameOwnsNothing) {
    TFrame frame;
    frame.fill(5);
    {
        TFrameContainer container(frame);
        EXPECT_EQ(container.getFrameCount(), 1);
        EXPECT_EQ(container.getFrame(1), &frame);
        EXPECT_EQ(container.getWidth(), 4);
        // The container does not own the wrapped frame, so setFrame has no previous frame to
        // return and returns null.
        EXPECT_EQ(container.setFrame(1, std::make_unique<TFrame>()), nullptr);
    }
    // The frame outlives the container with its pixels intact, so the container did not free it.
    EXPECT_EQ(frame.getPixel(3, 3), 5);
}

// setFrame returns ownership of the replaced frame to the caller. Position 3 is beyond the two
// frames and throws.
TEST(TFrameContainer, setFrameHandsTheReplacedFrameBack) {
    TFrameContainer container(false);
    ASSERT_TRUE(container.setDimensions(2, 2, 2));
    TFrame* old = container.getFrame(2);
    auto replacement = std::make_unique<TFrame>();
    TFrame* added = replacement.get();
    std::unique_ptr<TFrame> returned = container.setFrame(2, std::move(replacement));
    EXPECT_EQ(returned.get(), old);
    EXPECT_EQ(container.getFrame(2), added);
    EXPECT_THROW(container.setFrame(3, std::make_unique<TFrame>()), std::out_of_range);
}

// The exchange swaps frame ownership between the two containers. Afterwards, b.removeFrame frees
// the frame that came from a, and a.clear frees the one from b, each exactly once.
TEST(TFrameContainer, exchangeFrameMovesOwnership) {
    TFrameContainer a(false), b(false);
    ASSERT_TRUE(a.setDimensions(2, 2, 1));
    ASSERT_TRUE(b.setDimensions(2, 2, 2));
    TFrame* fromA = a.getFrame(1);
    TFrame* fromB = b.getFrame(2);
    a.exchangeFrame(1, b, 2);
    EXPECT_EQ(a.getFrame(1), fromB);
    EXPECT_EQ(b.getFrame(2), fromA);
    b.removeFrame(2); // frees the frame that came from a
    a.clear();
}

// turnIntoSingleImage(3) keeps frame 3, with its pixels and its palette (red 33), as the one
// shared frame at all four positions.
TEST(TFrameContainer, turningIntoASingleImageAndBack) {
    TFrameContainer container(false);
    ASSERT_TRUE(container.setDimensions(2, 2, 4));
    numberFrames(container);
    container.getFrame(3)->setPalette(tableWith(33), TFramePaletteStorageMode::fpsOverrideBackup);
    container.turnIntoSingleImage(3);
    EXPECT_TRUE(container.isSingleFrameInstance());
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{3, 3, 3, 3}));
    EXPECT_EQ(container.getFrame(4), container.getFrame(1));
    EXPECT_EQ(container.getFrame(1)->getRgbTableEntry(0).red, 33);
    container.turnIntoSingleImage(2); // already: nothing
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{3, 3, 3, 3}));

    // turnIntoAnimation gives each position its own copy of the shared frame, carrying the pixels
    // and the palette across. Filling frame 2 therefore changes only frame 2.
    ASSERT_TRUE(container.turnIntoAnimation());
    EXPECT_FALSE(container.isSingleFrameInstance());
    EXPECT_NE(container.getFrame(2), container.getFrame(1));
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{3, 3, 3, 3}));
    EXPECT_EQ(container.getFrame(4)->getRgbTableEntry(9).red, 33);
    container.getFrame(2)->fill(9);
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{3, 9, 3, 3}));
}

// assign copies the frames and the container type into distinct frame objects and ends the
// target's single-frame mode. clone yields an independent copy with the same size.
TEST(TFrameContainer, assignAndCloneCopyEveryFrame) {
    TFrameContainer source(false);
    ASSERT_TRUE(source.setDimensions(3, 2, 3));
    source.setContainerType(TFrameContainerType::fctAlpha);
    numberFrames(source);
    TFrameContainer target(true);
    target.setPalettesEqual(false);
    ASSERT_TRUE(target.assign(source));
    EXPECT_FALSE(target.isSingleFrameInstance());
    EXPECT_EQ(target.getContainerType(), TFrameContainerType::fctAlpha);
    EXPECT_EQ(frameNumbers(target), (std::vector<int>{1, 2, 3}));
    EXPECT_NE(target.getFrame(1), source.getFrame(1));
    auto copy = source.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(frameNumbers(*copy), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(copy->getWidth(), 3);
}

// The recorded movement takes frames 1 and 2 to positions 3 and 4, so {1..6} becomes {3, 4, 1, 2,
// 5, 6}. Passing true replays it backwards and restores the order.
TEST(TFrameContainer, framesFollowRecordedMovements) {
    TFrameContainer container(false);
    ASSERT_TRUE(container.setDimensions(1, 1, 6));
    numberFrames(container);
    qv::TItemMovement movement;
    std::vector<int32_t> items{1, 2};
    movement.prepare(items, 4, false);
    container.moveFrames(movement, false);
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{3, 4, 1, 2, 5, 6}));
    container.moveFrames(movement, true);
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    container.swapFrames(1, 6);
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{6, 2, 3, 4, 5, 1}));
    EXPECT_THROW(container.swapFrames(0, 1), std::out_of_range);

    // A move onto the empty entry 0 is refused and leaves the order alone.
    qv::TItemMovement toZero;
    toZero.addMovement(2, 0);
    expectRaises([&] { container.moveFrames(toZero, false); }, "Invalid argument");
    EXPECT_EQ(container.getFrame(0), nullptr);
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{6, 2, 3, 4, 5, 1}));
}

// A 90-degree turn of the 3x1 row a b c gives a 1x3 column with c at the top and a at the bottom.
// Each frame object keeps its identity and its own palettes.
TEST(TFrameContainer, rotationTurnsEveryFrameAndTheSize) {
    TFrameContainer container(false);
    ASSERT_TRUE(container.setDimensions(3, 1, 2));
    for (int32_t i = 1; i <= 2; ++i) {
        TFrame* frame = container.getFrame(i);
        frame->setPixel(0, 0, 'a');
        frame->setPixel(1, 0, 'b');
        frame->setPixel(2, 0, 'c');
        frame->setPalette(tableWith(static_cast<uint8_t>(i)), TFramePaletteStorageMode::fpsBackupCurrent);
    }
    TFrame* first = container.getFrame(1);
    ASSERT_TRUE(container.rotateFrames(qv::TRotationMode::rm90));
    EXPECT_EQ(container.getFrame(1), first);
    EXPECT_EQ(container.getWidth(), 1);
    EXPECT_EQ(container.getHeight(), 3);
    EXPECT_EQ(first->getPixel(0, 0), 'c');
    EXPECT_EQ(first->getPixel(0, 2), 'a');
    EXPECT_EQ(*first->getBackupRgbTablePtr(), tableWith(1));
    EXPECT_EQ(container.getFrame(2)->getRgbTableEntry(0).red, 2);
}

TEST(TFrameContainer, cropScrollAndFill) {
    TFrameContainer container(false);
    ASSERT_TRUE(container.setDimensions(4, 4, 2));
    container.getFrame(1)->setPixel(1, 1, 'x');
    container.getFrame(2)->setPixel(2, 1, 'y');
    // Cropping at offset (1,1) moves pixel (1,1) to (0,0) and pixel (2,1) to (1,0), giving a width
    // of 2.
    ASSERT_TRUE(container.crop(TRectangle::fromValues(1, 1, 2, 2)));
    EXPECT_EQ(container.getWidth(), 2);
    EXPECT_EQ(container.getFrame(1)->getPixel(0, 0), 'x');
    EXPECT_EQ(container.getFrame(2)->getPixel(1, 0), 'y');
    // This rectangle is accepted and leaves the width at 2.
    EXPECT_TRUE(container.crop(TRectangle::fromValues(0, 0, 0, 5)));
    EXPECT_EQ(container.getWidth(), 2);

    // The scroll with -1 moves pixels in both frames. The scroll below with 2 moves only frame 2's
    // pixel down a row and leaves frame 1 alone.
    container.scrollLeft(container.getFrame(1)->getRectangle(), -1);
    EXPECT_EQ(container.getFrame(1)->getPixel(1, 0), 'x');
    EXPECT_EQ(container.getFrame(2)->getPixel(0, 0), 'y');
    container.scrollDown(container.getFrame(1)->getRectangle(), 2);
    EXPECT_EQ(container.getFrame(2)->getPixel(0, 1), 'y');
    EXPECT_EQ(container.getFrame(1)->getPixel(1, 0), 'x');

    // Filling from frame 2 for one frame gives {0, 'f'}. Asking for two frames from frame 2 would
    // reach the missing frame 3 and throws.
    container.fillFrames(2, 1, 'f');
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{0, 'f'}));
    EXPECT_THROW(container.fillFrames(2, 2, 'g'), std::out_of_range);
    container.fillFrames('h');
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{'h', 'h'}));
}

// A palette set at position -1 goes to every frame.
TEST(TFrameContainer, palettesOfColourAndAlphaContainers) {
    TFrameContainer container(false);
    ASSERT_TRUE(container.setDimensions(1, 1, 3));
    TRGBTable8 red{};
    red[0] = {255, 0, 0, 0};
    container.setPalette(-1, red, TFramePaletteStorageMode::fpsOverrideBackup);
    EXPECT_EQ(container.getFrame(3)->getRgbTableEntry(0).red, 255);

    // With the equal-palettes flag off, setting palette 2 changes frame 2 alone, so a full scan
    // finds the palettes unequal.
    container.setPalettesEqual(false);
    container.setPalette(2, tableWith(9), TFramePaletteStorageMode::fpsOverrideBackup);
    EXPECT_EQ(container.getFrame(2)->getRgbTableEntry(0).red, 9);
    EXPECT_EQ(container.getFrame(1)->getRgbTableEntry(0).red, 255);
    EXPECT_FALSE(container.scanIfPalettesEqual());
    EXPECT_TRUE(container.scanIfPalettesEqual(1, 1));
    EXPECT_TRUE(container.scanIfPalettesEqual(3, 2));
    EXPECT_TRUE(container.scanIfPalettesEqual(2, 4));
    EXPECT_FALSE(container.scanIfPalettesEqual(0, 2));
    EXPECT_THROW(container.setPalette(4, red, TFramePaletteStorageMode::fpsOverrideBackup),
                 std::out_of_range);

    // In an alpha container, a palette entry of pure red 255 is stored as an equal gray of 76 in
    // all three channels.
    container.setContainerType(TFrameContainerType::fctAlpha);
    container.setPalette(-1, red, TFramePaletteStorageMode::fpsOverrideBackup);
    const auto gray = container.getFrame(1)->getRgbTableEntry(0);
    EXPECT_EQ(gray.red, 76);
    EXPECT_EQ(gray.green, 76);
    EXPECT_EQ(gray.blue, 76);
    // The products round down: some gray levels come out one lower.
    container.setPalette(-1, tableWith(0), TFramePaletteStorageMode::fpsOverrideBackup);
    TRGBTable8 level{};
    level[0] = {10, 10, 10, 0};
    container.setPalette(-1, level, TFramePaletteStorageMode::fpsOverrideBackup);
    EXPECT_EQ(container.getFrame(1)->getRgbTableEntry(0).red, 9);

    container.setPalettesEqual(true); // alpha containers keep their flag
    EXPECT_FALSE(container.isPalettesEqual());
    // All frames received the same palette through -1, so the scan sets the flag that
    // setPalettesEqual could not.
    container.updateEqualPalettesFlagByScan();
    EXPECT_TRUE(container.isPalettesEqual());
}

TEST(TFrameContainer, mostUsedIndexes) {
    TFrameContainer container(false);
    // An empty container reports index 0.
    EXPECT_EQ(container.getMostUsedColorIndex(), 0);
    ASSERT_TRUE(container.setDimensions(2, 1, 2));
    container.getFrame(1)->fill(4);
    container.getFrame(2)->fill(3);
    EXPECT_EQ(container.getMostUsedColorIndex(), 3); // tie: lowest index
    container.getFrame(2)->setPixel(1, 0, 4);
    // After the change there are three pixels of 4 and one of 3. The top-left pixels are 4 and 3,
    // a tie, so the lowest index, 3, wins.
    EXPECT_EQ(container.getMostUsedColorIndex(), 4);
    EXPECT_EQ(container.getMostUsedTopLeftColorIndex(), 3);
    // Replacing index 4 with 5 moves all three pixels to 5.
    container.replace(4, 5);
    EXPECT_EQ(container.getMostUsedColorIndex(), 5);
}

// Frame 1 uses gray index 1 and frame 2 uses red index 2. Once the two palette entries are
// swapped, remapping changes the pixel indexes so each frame keeps its colour, giving {2, 1}.
TEST(TFrameContainer, remapKeepsTheLookOfEveryFrame) {
    TFrameContainer container(false);
    ASSERT_TRUE(container.setDimensions(1, 1, 2));
    TRGBTable8 table{};
    table[1] = {10, 10, 10, 0};
    table[2] = {200, 0, 0, 0};
    container.setPalette(-1, table, TFramePaletteStorageMode::fpsOverrideBackup);
    container.getFrame(1)->fill(1);
    container.getFrame(2)->fill(2);
    std::swap(table[1], table[2]);
    container.setPalette(-1, table, TFramePaletteStorageMode::fpsBackupCurrent);
    container.remapColors(-1);
    EXPECT_EQ(frameNumbers(container), (std::vector<int>{2, 1}));
}
