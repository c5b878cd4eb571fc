/*
 * Exercises TFramePlanes, which keeps an indexed-colour plane and an optional alpha plane in step
 * at one width, height and frame count, through Google Test cases. The helpers below build
 * palettes whose entries can be told apart, masks with every cell set, and a ready
 * colour-plus-alpha set. Each case builds its own planes, changes them through the public calls,
 * and reads the result back through pixels, palette entries and container pointers. Frames are
 * numbered from 1, and frame 0 is always rejected; alpha expectations are checked alongside colour
 * so that a plane left behind shows up.
 */
#include "pixeldata/apFramePlanes.h"

#include "core/apBooleanMap.h"
#include "pixeldata/apItemMovement.h"
#include "support/qvAddressSanitizer.h"
#include "support/qvTestExpect.h"
#include "support/qvTestFrames.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvtest_frame_planes {

using qv::TBooleanMap;
using qv::TFrame;
using qv::TFrameContainerType;
using qv::TFramePaletteStorageMode;
using qv::TFramePlanes;
using qv::TPlaneTypeSet;
using qv::TPoint;
using qv::TRectangle;
using qv::TRGBTable8;
using qvtest::expectRaises;
using qvtest::framePixels;
using qvtest::identityGrayTable;
using qvtest::setFramePixels;

namespace {

// Plane keys used throughout; a TPlaneTypeSet of these picks which containers setDimensions
// creates or drops.
constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// Every entry gets the same red and the other fields stay value-initialised to zero, so reading
// entry red is enough to tell whose palette a frame carries.
TRGBTable8 tableWith(uint8_t red) {
    TRGBTable8 table{};
    for (auto& entry : table)
        entry.red = red;
    return table;
}

// Entries of distinct colours; entry i has red i.
TRGBTable8 rampTable() {
    // Value-initialised first so that fields not set in the loop are zero; red alone already makes
    // the 256 entries distinct, and green and blue keep them from being gray.
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i) {
        table[i].red = static_cast<uint8_t>(i);
        // Wraps at 256, for example i = 40 gives 280 & 0xFF = 24.
        table[i].green = static_cast<uint8_t>((i * 7) & 0xFF);
        table[i].blue = static_cast<uint8_t>(255 - i);
    }
    return table;
}

// fill() sets every cell after the resize, so callers clear single cells to exclude pixels; a
// failed resize is recorded but the mask is still returned.
std::unique_ptr<TBooleanMap> fullMask(int32_t width, int32_t height) {
    auto mask = std::make_unique<TBooleanMap>();
    EXPECT_TRUE(mask->resize(width, height, false));
    mask->fill();
    return mask;
}

// Colour and alpha planes of the given size and count, alpha tables the
// identity gray, colour tables the ramp.
std::unique_ptr<TFramePlanes> planesWithAlpha(int32_t width, int32_t height, int32_t count) {
    // Frames are 1-based, hence the loop from 1 to count inclusive; each colour frame gets its own
    // ramp table and each alpha frame the identity gray table.
    auto planes = std::make_unique<TFramePlanes>(false);
    EXPECT_TRUE(planes->setDimensions(TPlaneTypeSet{kColor, kAlpha}, width, height, count));
    for (int32_t i = 1; i <= count; ++i) {
        planes->getFrame(kColor, i)->setPalette(rampTable(), TFramePaletteStorageMode::fpsOverrideBackup);
        planes->getFrame(kAlpha, i)->setGrayPalette(identityGrayTable());
    }
    return planes;
}

} // namespace

// A fresh set has no frames and no root table; dropping kAlpha from the plane set removes that
// container, so its frames then read as nullptr.
TEST(TFramePlanes, dimensionsKeepThePlanesInStep) {
    TFramePlanes planes(false);
    EXPECT_EQ(planes.getFrameCount(), 0);
    EXPECT_EQ(planes.getRootRGBTablePtr(), nullptr);
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColor, kAlpha}, 8, 4, 2));
    EXPECT_TRUE(planes.contains(kAlpha));
    EXPECT_EQ(planes.getPlane(kAlpha)->getContainerType(), kAlpha);
    EXPECT_EQ(planes.getFrame(kAlpha, 2)->getWidth(), 8);
    EXPECT_EQ(planes.getSizeAsRectangle(), TRectangle::fromValues(0, 0, 8, 4));
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColor}, 8, 4, 2));
    EXPECT_FALSE(planes.contains(kAlpha));
    EXPECT_EQ(planes.getFrame(kAlpha, 1), nullptr);
    // A negative height is refused with an exception rather than a false return.
    expectRaises([&] { planes.setDimensions(TPlaneTypeSet{kColor}, 8, -1, 2); }, "Invalid argument");
}

// Frames 1 to 3 carry red 1, 2 and 3, so a red of 3 in frames 4 and 5 shows that frames added by
// setFrameCount copy the last frame's table, backup included.
TEST(TFramePlanes, newFramesContinueThePaletteOfTheLastFrame) {
    TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColor}, 8, 8, 3));
    for (int32_t i = 1; i <= 3; ++i)
        planes.getFrame(kColor, i)->setPalette(tableWith(static_cast<uint8_t>(i)),
                                               TFramePaletteStorageMode::fpsOverrideBackup);
    ASSERT_TRUE(planes.setFrameCount(5));
    EXPECT_EQ(planes.getFrame(kColor, 4)->getRgbTableEntry(0).red, 3);
    EXPECT_EQ(planes.getFrame(kColor, 5)->getRgbTableEntry(9).red, 3);
    EXPECT_EQ(planes.getFrame(kColor, 5)->getBackupRgbTablePtr()->at(9).red, 3);
}

// Reds 10, 20 and 30 mark the three original frames; the later insertions are checked against that
// order.
TEST(TFramePlanes, insertedFramesTakeTheirNeighboursPalette) {
    TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColor, kAlpha}, 2, 2, 3));
    for (int32_t i = 1; i <= 3; ++i)
        planes.getFrame(kColor, i)->setPalette(tableWith(static_cast<uint8_t>(10 * i)),
                                               TFramePaletteStorageMode::fpsOverrideBackup);
    // Inserting at 1 has no frame before it, so the new frame copies the one it pushes down, and
    // the alpha plane grows to 4 frames with it.
    ASSERT_TRUE(planes.insertFrame(1));
    EXPECT_EQ(planes.getFrameCount(), 4);
    EXPECT_EQ(planes.getPlane(kAlpha)->getFrameCount(), 4);
    EXPECT_EQ(planes.getFrame(kColor, 1)->getRgbTableEntry(0).red, 10); // the former frame 1
    // Frames are now reds 10, 10, 20, 30; inserting at 3 copies frame 2 (red 10), giving 10, 10,
    // 10, 20, 30.
    ASSERT_TRUE(planes.insertFrame(3));
    EXPECT_EQ(planes.getFrame(kColor, 3)->getRgbTableEntry(0).red, 10); // the frame before it
    // With 5 frames, position 6 appends and copies the last frame, red 30; valid positions run
    // from 1 to count + 1.
    ASSERT_TRUE(planes.insertFrame(6));
    EXPECT_EQ(planes.getFrame(kColor, 6)->getRgbTableEntry(0).red, 30);
    // After the third insert there are 6 frames, so 0 and 8 both lie outside 1 to 7.
    expectRaises([&] { planes.insertFrame(0); }, "Invalid argument");
    expectRaises([&] { planes.insertFrame(8); }, "Invalid argument");

    // With zero frames there is no neighbour to copy from, so the inserted frame keeps the table
    // it was created with.
    TFramePlanes empty(false);
    ASSERT_TRUE(empty.setDimensions(TPlaneTypeSet{kColor}, 2, 2, 0));
    ASSERT_TRUE(empty.insertFrame(1));
    EXPECT_EQ(empty.getFrame(kColor, 1)->getRgbTableEntry(0).red, 255); // keeps its own table
}

// The set must come through a failed allocation whole: both planes, width, frame count, pixels and
// frame sizes as before.
TEST(TFramePlanes, failedAllocationLeavesEveryPlaneUnchanged) {
#if QV_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer allocator aborts on impossible sizes";
#else
    auto planes = planesWithAlpha(3, 3, 2);
    planes->getFrame(kColor, 2)->fill(7);
    planes->getFrame(kAlpha, 2)->fill(200);
    // 32768 by 2147483647 cannot be allocated; the second call also asks to drop alpha and add a
    // frame, and neither of those may happen.
    EXPECT_FALSE(planes->setDimensions(TPlaneTypeSet{kColor, kAlpha}, 32768, 2147483647, 2));
    EXPECT_FALSE(planes->setDimensions(TPlaneTypeSet{kColor}, 32768, 2147483647, 3));
    EXPECT_EQ(planes->getFrameCount(), 2);
    EXPECT_TRUE(planes->contains(kAlpha));
    EXPECT_EQ(planes->getWidth(), 3);
    EXPECT_EQ(planes->getFrame(kColor, 2)->getPixel(2, 2), 7);
    EXPECT_EQ(planes->getFrame(kAlpha, 2)->getPixel(2, 2), 200);
    EXPECT_EQ(planes->getFrame(kColor, 2)->getWidth(), 3);

    // A real 32768-pixel-wide set can be assigned, so the failures above come from the impossible
    // size, not from the width alone.
    TFramePlanes huge(false);
    ASSERT_TRUE(huge.setDimensions(TPlaneTypeSet{kColor}, 32768, 1, 1));
    TFramePlanes target(false);
    ASSERT_TRUE(target.setDimensions(TPlaneTypeSet{kColor}, 1, 1, 1));
    ASSERT_TRUE(target.assign(huge)); // a normal assign succeeds
#endif
}

// prepareDimensions works out a change into a TPendingDimensions without touching the planes; only
// commit applies it, and a pending object that is destroyed leaves the set as it was.
TEST(TFramePlanes, aPreparedChangeTouchesNothingUntilItIsCommitted) {
    TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColor}, 3, 2, 2));
    planes.getFrame(kColor, 1)->fill(5);
    planes.getFrame(kColor, 2)->fill(6);
    planes.getFrame(kColor, 2)->setPalette(tableWith(40), TFramePaletteStorageMode::fpsOverrideBackup);
    // Kept to prove that commit grows the existing colour container rather than replacing it.
    const qv::TFrameContainer* colors = planes.getPlane(kColor);
    // framePixels gives rows by y, then values by x, so a 3 by 2 frame is 2 rows of 3.
    const auto filled = [](int value) { return std::vector<std::vector<int>>(2, std::vector<int>(3, value)); };
    const auto expectAsBefore = [&] {
        EXPECT_EQ(planes.getFramePlanes(), TPlaneTypeSet{kColor});
        EXPECT_EQ(planes.getWidth(), 3);
        EXPECT_EQ(planes.getFrameCount(), 2);
        EXPECT_EQ(planes.getPlane(kColor), colors);
        EXPECT_EQ(planes.getPlane(kColor)->getFrameCount(), 2);
        EXPECT_EQ(planes.getFrame(kColor, 2)->getWidth(), 3);
        EXPECT_EQ(framePixels(*planes.getFrame(kColor, 1)), filled(5));
        EXPECT_EQ(framePixels(*planes.getFrame(kColor, 2)), filled(6));
    };
    {
        TFramePlanes::TPendingDimensions dropped;
        ASSERT_TRUE(planes.prepareDimensions(TPlaneTypeSet{kColor, kAlpha}, 3, 2, 4, dropped));
        expectAsBefore();
    }
    expectAsBefore(); // a pending change let go is never applied

    TFramePlanes::TPendingDimensions pending;
    ASSERT_TRUE(planes.prepareDimensions(TPlaneTypeSet{kColor, kAlpha}, 3, 2, 4, pending));
    expectAsBefore();
    // After commit, frames 3 and 4 exist in both planes, frame 2 keeps its pixels, and frame 4
    // takes frame 2's table (red 40), as setFrameCount does.
    planes.commit(pending);
    EXPECT_EQ(planes.getFramePlanes(), (TPlaneTypeSet{kColor, kAlpha}));
    EXPECT_EQ(planes.getFrameCount(), 4);
    EXPECT_EQ(planes.getPlane(kColor), colors);
    EXPECT_EQ(planes.getPlane(kAlpha)->getFrameCount(), 4);
    EXPECT_EQ(framePixels(*planes.getFrame(kColor, 2)), filled(6));
    EXPECT_EQ(planes.getFrame(kColor, 4)->getRgbTableEntry(9).red, 40);
    // The same shape again prepares nothing and commits nothing.
    ASSERT_TRUE(planes.prepareDimensions(TPlaneTypeSet{kColor, kAlpha}, 3, 2, 4, pending));
    // Preparing the shape the set already has marks the pending change unchanged, and committing
    // it leaves the 4 frames alone.
    EXPECT_TRUE(pending.unchanged);
    planes.commit(pending);
    EXPECT_EQ(planes.getFrameCount(), 4);
}

// assign copies into the target's existing containers, so pointers held by views onto the target
// stay valid, while frames are deep copies: equal content, different objects.
TEST(TFramePlanes, assignCopiesEveryPlaneAndKeepsContainersForViews) {
    auto source = planesWithAlpha(2, 2, 2);
    source->getFrame(kColor, 2)->fill(5);
    source->getFrame(kAlpha, 2)->fill(99);
    TFramePlanes target(false);
    ASSERT_TRUE(target.setDimensions(TPlaneTypeSet{kColor}, 4, 4, 1));
    auto* colourContainer = target.getPlane(kColor);
    ASSERT_TRUE(target.assign(*source));
    EXPECT_EQ(target.getPlane(kColor), colourContainer);
    EXPECT_EQ(target.getFrameCount(), 2);
    EXPECT_EQ(target.getWidth(), 2);
    EXPECT_EQ(target.getFrame(kAlpha, 2)->getPixel(1, 1), 99);
    EXPECT_TRUE(target.getFrame(kColor, 2)->equals(*source->getFrame(kColor, 2)));
    EXPECT_NE(target.getFrame(kColor, 2), source->getFrame(kColor, 2));
    // clone gives a separate set with the source's pixels.
    auto copy = source->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getFrame(kColor, 2)->getPixel(0, 0), 5);
}

// A view shares the original's containers, so a write through it shows in the original, and
// destroying it leaves those containers in place.
TEST(TFramePlanes, viewsAndWrappedFramesOwnNothing) {
    auto planes = planesWithAlpha(2, 2, 2);
    {
        auto view = TFramePlanes::createView(*planes);
        EXPECT_EQ(view->getPlane(kColor), planes->getPlane(kColor));
        EXPECT_EQ(view->getFrameCount(), 2);
        view->getFrame(kColor, 1)->fill(3);
    }
    EXPECT_EQ(planes->getFrame(kColor, 1)->getPixel(0, 0), 3);

    // Frames wrapped by createAround stay owned by the caller; both are still usable after the
    // wrapping set is gone.
    TFrame color, alpha;
    ASSERT_TRUE(alpha.resize(5, 6));
    {
        auto wrapped = TFramePlanes::createAround(&color, &alpha);
        EXPECT_EQ(wrapped->getFrameCount(), 1);
        EXPECT_EQ(wrapped->getFrame(kColor, 1), &color);
        EXPECT_EQ(wrapped->getFrame(kAlpha, 1), &alpha);
        // The colour frame was never resized, so the width 5 can only come from the alpha frame.
        EXPECT_EQ(wrapped->getWidth(), 5); // from the alpha frame when one is given
        EXPECT_EQ(wrapped->getPlane(kAlpha)->getContainerType(), kAlpha);
    }
    color.fill(1);
    alpha.fill(1);
    auto colourOnly = TFramePlanes::createAround(&color, nullptr);
    EXPECT_FALSE(colourOnly->contains(kAlpha));
    // With no alpha frame the width comes from the default-sized colour frame, which reports 4
    // here.
    EXPECT_EQ(colourOnly->getWidth(), 4);
}

// Frame i holds colour i and alpha 10 * i, so order() can check that every structural change moves
// both planes together.
TEST(TFramePlanes, frameStructureChangesEveryPlane) {
    auto planes = planesWithAlpha(1, 1, 4);
    for (int32_t i = 1; i <= 4; ++i) {
        planes->getFrame(kColor, i)->fill(static_cast<uint8_t>(i));
        planes->getFrame(kAlpha, i)->fill(static_cast<uint8_t>(10 * i));
    }
    auto order = [&] {
        std::vector<int> numbers;
        for (int32_t i = 1; i <= planes->getFrameCount(); ++i) {
            EXPECT_EQ(planes->getFrame(kAlpha, i)->getPixel(0, 0),
                      10 * planes->getFrame(kColor, i)->getPixel(0, 0));
            numbers.push_back(planes->getFrame(kColor, i)->getPixel(0, 0));
        }
        return numbers;
    };
    // Reverses 1, 2, 3, 4 into 4, 3, 2, 1; a one-frame range and a range whose start is past its
    // end then change nothing.
    planes->revertFrames(1, 4);
    EXPECT_EQ(order(), (std::vector<int>{4, 3, 2, 1}));
    planes->revertFrames(2, 2);
    planes->revertFrames(3, 2); // an empty range
    EXPECT_EQ(order(), (std::vector<int>{4, 3, 2, 1}));
    // Swapping the ends of 4, 3, 2, 1 gives 1, 3, 2, 4.
    planes->swapFrames(1, 4);
    EXPECT_EQ(order(), (std::vector<int>{1, 3, 2, 4}));
    // Moving frame 1 to position 4 turns 1, 3, 2, 4 into 3, 2, 4, 1; passing true applies the same
    // movement backwards and restores the order.
    qv::TItemMovement movement;
    movement.addMovement(1, 4);
    planes->moveFrames(movement, false);
    EXPECT_EQ(order(), (std::vector<int>{3, 2, 4, 1}));
    planes->moveFrames(movement, true);
    EXPECT_EQ(order(), (std::vector<int>{1, 3, 2, 4}));
    // Removing position 2 from 1, 3, 2, 4 leaves 1, 2, 4, and the alpha plane shrinks to 3 frames
    // as well.
    planes->removeFrame(2);
    planes->removeFrame(9); // outside: nothing
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(planes->getPlane(kAlpha)->getFrameCount(), 3);

    // Frame 3 of planes holds colour 4 and alpha 40; swapping with a colour-only set exchanges the
    // frame objects themselves, so the pointer moves to other.
    TFramePlanes other(false);
    ASSERT_TRUE(other.setDimensions(TPlaneTypeSet{kColor}, 1, 1, 1));
    other.getFrame(kColor, 1)->fill(77);
    TFrame* mine = planes->getFrame(kColor, 3);
    planes->swapFrames(3, other, 1);
    EXPECT_EQ(other.getFrame(kColor, 1), mine);
    EXPECT_EQ(planes->getFrame(kColor, 3)->getPixel(0, 0), 77);
    EXPECT_EQ(planes->getFrame(kAlpha, 3)->getPixel(0, 0), 40); // no alpha there: skipped
}

// A 3 by 2 frame turned by rm270 becomes 2 by 3 with {{1,2,3},{4,5,6}} read as
// {{4,1},{5,2},{6,3}}; the alpha 9 at (0,0) lands at (1,0), and frame 2 changes size though its
// pixels were never set.
TEST(TFramePlanes, rotateCropFlipAndScroll) {
    auto planes = planesWithAlpha(3, 2, 2);
    setFramePixels(*planes->getFrame(kColor, 1), {{1, 2, 3}, {4, 5, 6}});
    setFramePixels(*planes->getFrame(kAlpha, 1), {{9, 0, 0}, {0, 0, 0}});
    ASSERT_TRUE(planes->rotateFrames(qv::TRotationMode::rm270));
    EXPECT_EQ(planes->getWidth(), 2);
    EXPECT_EQ(planes->getHeight(), 3);
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 1)),
              (std::vector<std::vector<int>>{{4, 1}, {5, 2}, {6, 3}}));
    EXPECT_EQ(planes->getFrame(kAlpha, 1)->getPixel(1, 0), 9);
    EXPECT_EQ(planes->getFrame(kAlpha, 2)->getWidth(), 2);

    // The rectangle is x 0, y 1, width 2, height 2, which keeps the lower two rows of the rotated
    // frame in every frame of both planes.
    ASSERT_TRUE(planes->crop(TRectangle::fromValues(0, 1, 2, 2)));
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 1)), (std::vector<std::vector<int>>{{5, 2}, {6, 3}}));
    EXPECT_EQ(planes->getFrame(kAlpha, 2)->getHeight(), 2);
    EXPECT_EQ(planes->getHeight(), 2);

    // Only frame 1 is flipped; mirroring each row of {{5,2},{6,3}} gives {{2,5},{3,6}}.
    planes->flipFrames(std::vector<int32_t>{1}, qv::TFlipMode::fmHorizontal);
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 1)), (std::vector<std::vector<int>>{{2, 5}, {3, 6}}));
    // Scrolling up moves each row up one and brings the top row back in at the bottom:
    // {{2,5},{3,6}} becomes {{3,6},{2,5}}.
    planes->scroll(TFramePlanes::TScrollMode::smUp, planes->getSizeAsRectangle(), 1, 2);
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 1)), (std::vector<std::vector<int>>{{3, 6}, {2, 5}}));
}

TEST(TFramePlanes, clearingAndFilling) {
    auto planes = planesWithAlpha(3, 2, 2);
    planes->getFrame(kColor, 1)->fill(9);
    planes->getFrame(kAlpha, 1)->fill(255);
    // A 2 by 1 selection with only (0,0) set; placed at (1,1) it covers frame pixels (1,1) and
    // (2,1), and only (1,1) is cleared.
    auto selection = std::make_unique<TBooleanMap>();
    ASSERT_TRUE(selection->resize(2, 1, false));
    selection->setValue(0, 0);
    // Clearing sets colour 0 and alpha 0 under the set cell, while (2,1) under the unset cell and
    // (0,1) outside keep 9 and 255.
    planes->clearFrame(1, *selection, TPoint{1, 1}, -1);
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 1)),
              (std::vector<std::vector<int>>{{9, 9, 9}, {9, 0, 9}}));
    EXPECT_EQ(planes->getFrame(kAlpha, 1)->getPixel(1, 1), 0);
    EXPECT_EQ(planes->getFrame(kAlpha, 1)->getPixel(0, 1), 255);

    // The rectangle is x 1, y 0, width 2, height 1, so x 1 and 2 of row 0 get colour 4 and alpha
    // 128 and the rest stays 0.
    planes->fillArea(2, TRectangle::fromValues(1, 0, 2, 1), 4, 128);
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 2)),
              (std::vector<std::vector<int>>{{0, 4, 4}, {0, 0, 0}}));
    EXPECT_EQ(planes->getFrame(kAlpha, 2)->getPixel(2, 0), 128);

    // Every frame gets colour 6 and alpha 0, frame 1's earlier alpha 255 included.
    planes->clearFrames(6);
    EXPECT_EQ(planes->getFrame(kColor, 2)->getPixel(1, 0), 6);
    EXPECT_EQ(planes->getFrame(kAlpha, 1)->getPixel(0, 0), 0);

    auto other = planesWithAlpha(3, 2, 2);
    other->getFrame(kColor, 2)->setPalette(tableWith(42), TFramePaletteStorageMode::fpsOverrideBackup);
    // Frame 2 takes frame 2 of other's table (red 42) along with colour 1.
    planes->clearFrames(*other, 1);
    EXPECT_EQ(planes->getFrame(kColor, 2)->getRgbTableEntry(0).red, 42);
    EXPECT_EQ(planes->getFrame(kColor, 2)->getPixel(0, 0), 1);
}

// Neither set has alpha, so the mask alone decides which pixels are copied; the middle cell is
// cleared.
TEST(TFramePlanes, combineWithoutAlphaCopiesUnderTheMask) {
    TFramePlanes source(false), dest(false);
    ASSERT_TRUE(source.setDimensions(TPlaneTypeSet{kColor}, 3, 1, 1));
    ASSERT_TRUE(dest.setDimensions(TPlaneTypeSet{kColor}, 3, 1, 1));
    setFramePixels(*source.getFrame(kColor, 1), {{1, 2, 3}});
    auto mask = fullMask(3, 1);
    mask->clearValue(1, 0);
    // A dx of -1 sends source x to dest x - 1: x 0 falls off the left edge, x 1 is masked out, and
    // x 2 writes 3 to dest x 1.
    source.combine(1, *mask, dest, 1, -1, 0);
    EXPECT_EQ(framePixels(*dest.getFrame(kColor, 1)), (std::vector<std::vector<int>>{{0, 3, 0}}));

    // A destination with alpha becomes opaque under the mask.
    auto withAlpha = planesWithAlpha(3, 1, 1);
    // With dx 0 the copied pixels x 0 and 2 become opaque (255) and the masked one keeps alpha 0.
    source.combine(1, *mask, *withAlpha, 1, 0, 0);
    EXPECT_EQ(framePixels(*withAlpha->getFrame(kColor, 1)), (std::vector<std::vector<int>>{{1, 0, 3}}));
    EXPECT_EQ(framePixels(*withAlpha->getFrame(kAlpha, 1)), (std::vector<std::vector<int>>{{255, 0, 255}}));
}

// When both sets carry alpha the source level decides each pixel; a 1 by 1 mask over 3-pixel
// frames shows the mask is ignored.
TEST(TFramePlanes, combineWithAlphaBlendsLevels) {
    auto source = planesWithAlpha(3, 1, 1);
    auto dest = planesWithAlpha(3, 1, 1);
    setFramePixels(*source->getFrame(kColor, 1), {{10, 20, 30}});
    setFramePixels(*source->getFrame(kAlpha, 1), {{255, 255, 255}});
    setFramePixels(*dest->getFrame(kColor, 1), {{1, 1, 1}});
    setFramePixels(*dest->getFrame(kAlpha, 1), {{50, 0, 50}});
    auto mask = fullMask(1, 1); // not consulted when both have alpha
    // Fully opaque source pixels replace the destination colour and leave alpha 255.
    source->combine(1, *mask, *dest, 1, 0, 0);
    EXPECT_EQ(framePixels(*dest->getFrame(kColor, 1)), (std::vector<std::vector<int>>{{10, 20, 30}}));
    EXPECT_EQ(framePixels(*dest->getFrame(kAlpha, 1)), (std::vector<std::vector<int>>{{255, 255, 255}}));

    // Onto a transparent destination pixel the source level becomes the alpha.
    setFramePixels(*source->getFrame(kAlpha, 1), {{100, 100, 100}});
    setFramePixels(*dest->getFrame(kAlpha, 1), {{0, 0, 0}});
    // A dx of -2 lets only source x 2 (colour 30, level 100) land, at dest x 0, onto alpha 0, so
    // that pixel takes colour 30 and alpha 100; x 1 and 2 keep colours 20 and 30 from the step
    // before.
    source->combine(1, *mask, *dest, 1, -2, 0);
    EXPECT_EQ(framePixels(*dest->getFrame(kColor, 1)), (std::vector<std::vector<int>>{{30, 20, 30}}));
    EXPECT_EQ(framePixels(*dest->getFrame(kAlpha, 1)), (std::vector<std::vector<int>>{{100, 0, 0}}));

    // Partial over partial: union of the levels, colour mixed by the source
    // level. Gray tables, so that the mix lands on an entry exactly.
    for (auto* planes : {source.get(), dest.get()})
        planes->getFrame(kColor, 1)->setGrayPalette(identityGrayTable());
    setFramePixels(*dest->getFrame(kColor, 1), {{0, 0, 0}});
    setFramePixels(*dest->getFrame(kAlpha, 1), {{128, 128, 128}});
    setFramePixels(*source->getFrame(kColor, 1), {{200, 200, 200}});
    setFramePixels(*source->getFrame(kAlpha, 1), {{128, 0, 64}});
    // At x 1 the source level is 0, so colour 0 and alpha 128 stay as they were.
    source->combine(1, *mask, *dest, 1, 0, 0);
    const auto alpha = framePixels(*dest->getFrame(kAlpha, 1))[0];
    EXPECT_EQ(alpha[0], qv::apGlobalDefinitions::alphaUnion(128, 128));
    EXPECT_EQ(alpha[1], 128);
    EXPECT_EQ(alpha[2], qv::apGlobalDefinitions::alphaUnion(128, 64));
    const auto colour = framePixels(*dest->getFrame(kColor, 1))[0];
    // From 0 toward 200 by 128 / 256 and by 64 / 256.
    EXPECT_EQ(colour[0], 100);
    EXPECT_EQ(colour[1], 0);
    EXPECT_EQ(colour[2], 50);
}

// The test name and the comment below say what is expected; every source level is 0, and the
// destination pixels cover opaque (200), transparent (0) and partial (90) alpha.
TEST(TFramePlanes, combineLeavesPixelsUnderFullyTransparentSourcePixelsAlone) {
    // Index 2 has the colour of index 0: a blend by level 0 would keep the
    // colour but land on index 0.
    auto source = planesWithAlpha(3, 1, 1);
    auto dest = planesWithAlpha(3, 1, 1);
    TRGBTable8 table = rampTable();
    table[2] = table[0];
    for (auto* planes : {source.get(), dest.get()})
        planes->getFrame(kColor, 1)->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    setFramePixels(*dest->getFrame(kColor, 1), {{2, 2, 5}});
    setFramePixels(*dest->getFrame(kAlpha, 1), {{200, 0, 90}});
    setFramePixels(*source->getFrame(kColor, 1), {{9, 9, 9}});
    setFramePixels(*source->getFrame(kAlpha, 1), {{0, 0, 0}});
    // With level 0 nowhere may a blend or nearest-colour lookup run, so index 2 does not fall to
    // its twin 0 and the alpha values stay as set.
    source->combine(1, *fullMask(3, 1), *dest, 1, 0, 0);
    EXPECT_EQ(framePixels(*dest->getFrame(kColor, 1)), (std::vector<std::vector<int>>{{2, 2, 5}}));
    EXPECT_EQ(framePixels(*dest->getFrame(kAlpha, 1)), (std::vector<std::vector<int>>{{200, 0, 90}}));
}

// The single opaque source pixel (colour 50) lands on dest (0,0), and the destination's twin of
// that colour at 7 is passed over.
TEST(TFramePlanes, combineOntoAnotherPaletteUsesNearestColoursSkippingTheTransparentOne) {
    auto source = planesWithAlpha(1, 1, 1);
    auto dest = planesWithAlpha(2, 1, 1);
    TRGBTable8 destTable = rampTable();
    destTable[7] = destTable[50]; // the colour of source index 50 also at 7 (the transparent index)
    dest->getFrame(kColor, 1)->setPalette(destTable, TFramePaletteStorageMode::fpsOverrideBackup);
    setFramePixels(*dest->getFrame(kColor, 1), {{3, 7}});
    setFramePixels(*dest->getFrame(kAlpha, 1), {{255, 0}});
    setFramePixels(*source->getFrame(kColor, 1), {{50}});
    setFramePixels(*source->getFrame(kAlpha, 1), {{255}});
    // The search must pick 50 even though 7 holds the same colour, because index 7 is the one
    // under the destination's zero-alpha pixel.
    source->combine(1, *fullMask(1, 1), *dest, 1, 0, 0);
    EXPECT_EQ(dest->getFrame(kColor, 1)->getPixel(0, 0), 50);
}

// copyFrame with an offset of (1,1) brings the source's table (red 66) with the pixels, and source
// alpha 0 at (1,0) lands at dest (2,1).
TEST(TFramePlanes, copiesBetweenSets) {
    auto source = planesWithAlpha(2, 2, 2);
    setFramePixels(*source->getFrame(kColor, 1), {{1, 2}, {3, 4}});
    setFramePixels(*source->getFrame(kAlpha, 1), {{255, 0}, {255, 255}});
    source->getFrame(kColor, 1)->setPalette(tableWith(66), TFramePaletteStorageMode::fpsOverrideBackup);

    TFramePlanes dest(false);
    ASSERT_TRUE(dest.setDimensions(TPlaneTypeSet{kColor, kAlpha}, 3, 3, 1));
    source->copyFrame(1, dest, 1, 1, 1);
    EXPECT_EQ(framePixels(*dest.getFrame(kColor, 1)),
              (std::vector<std::vector<int>>{{0, 0, 0}, {0, 1, 2}, {0, 3, 4}}));
    EXPECT_EQ(dest.getFrame(kColor, 1)->getRgbTableEntry(0).red, 66);
    EXPECT_EQ(dest.getFrame(kAlpha, 1)->getPixel(2, 1), 0);

    // Only the non-transparent pixels, with the modification map.
    TFramePlanes target(false);
    ASSERT_TRUE(target.setDimensions(TPlaneTypeSet{kColor, kAlpha}, 2, 2, 1));
    target.getFrame(kColor, 1)->fill(9);
    target.getFrame(kAlpha, 1)->fill(7);
    TBooleanMap modified;
    // The rectangle starts at y -1 with height 3; clipped to the 2 by 2 source it starts at y 0,
    // and the target start moves down 1 with it, so source (0,0) arrives at target (0,1) and
    // source row 1 falls outside.
    source->copyFrame(1, TRectangle::fromValues(0, -1, 2, 3), 0, target, 1, 0, 0, &modified);
    // The area is clipped to the source and the target moves with it.
    EXPECT_EQ(framePixels(*target.getFrame(kColor, 1)), (std::vector<std::vector<int>>{{9, 9}, {1, 9}}));
    EXPECT_EQ(framePixels(*target.getFrame(kAlpha, 1)), (std::vector<std::vector<int>>{{7, 7}, {255, 7}}));
    EXPECT_EQ(modified.getWidth(), 2);
    // The modification map marks the copied pixel and leaves clear the one skipped for its zero
    // alpha.
    EXPECT_TRUE(modified.getValue(0, 0));
    EXPECT_FALSE(modified.getValue(1, 0));

    // A masked copy into a set with alpha from one without: opaque where colour arrived.
    TFramePlanes plain(false);
    ASSERT_TRUE(plain.setDimensions(TPlaneTypeSet{kColor}, 2, 1, 1));
    setFramePixels(*plain.getFrame(kColor, 1), {{5, 6}});
    target.getFrame(kAlpha, 1)->fill(0);
    auto mask = fullMask(2, 1);
    // plain has no alpha, so every copied pixel becomes opaque; from (1,1), source x 0 lands at
    // target (1,1) and source x 1 falls off the right edge.
    plain.copyFrame(1, target, 1, plain.getSizeAsRectangle(), TPoint{1, 1}, *mask);
    EXPECT_EQ(framePixels(*target.getFrame(kColor, 1)), (std::vector<std::vector<int>>{{9, 9}, {1, 5}}));
    EXPECT_EQ(framePixels(*target.getFrame(kAlpha, 1)), (std::vector<std::vector<int>>{{0, 0}, {0, 255}}));

    TFramePlanes three(false);
    ASSERT_TRUE(three.setDimensions(TPlaneTypeSet{kColor}, 2, 2, 3));
    source->getFrame(kColor, 2)->fill(8);
    // The range reaches past the source's 2 frames; source frames 1 and 2 arrive in frames 2 and 3
    // of three.
    source->copyFrames(1, 5, three, 2);
    EXPECT_EQ(three.getFrame(kColor, 2)->getPixel(1, 1), 4);
    EXPECT_EQ(three.getFrame(kColor, 3)->getPixel(1, 1), 8);
}

// A fresh set has alpha 0 and colour 0 everywhere, so 0 is reported; with no zero alpha the answer
// is -1, and one zero-alpha pixel of colour 33 makes it 33.
TEST(TFramePlanes, transparencyQueries) {
    auto planes = planesWithAlpha(3, 2, 2);
    EXPECT_EQ(planes->findTransparentColorByZeroAlpha(), 0);
    planes->getFrame(kAlpha, 1)->fill(1);
    planes->getFrame(kAlpha, 2)->fill(1);
    EXPECT_EQ(planes->findTransparentColorByZeroAlpha(), -1);
    planes->getFrame(kAlpha, 2)->setPixel(1, 1, 0);
    planes->getFrame(kColor, 2)->setPixel(1, 1, 33);
    EXPECT_EQ(planes->findTransparentColorByZeroAlpha(), 33);

    planes->getFrame(kAlpha, 1)->fill(0);
    planes->getFrame(kAlpha, 1)->setPixel(1, 0, 255);
    // The second argument lists frame numbers: frame 1 has one opaque pixel at (1,0); an empty
    // list includes frame 2, opaque everywhere at level 1; a frame number that does not exist
    // gives a zero rectangle.
    EXPECT_EQ(planes->findMinOpaqueArea(-1, {1}), TRectangle::fromValues(1, 0, 1, 1));
    EXPECT_EQ(planes->findMinOpaqueArea(-1, {}), TRectangle::fromValues(0, 0, 3, 2));
    EXPECT_EQ(planes->findMinOpaqueArea(-1, {7}), TRectangle::fromValues(0, 0, 0, 0));
    planes->getFrame(kAlpha, 1)->fill(0);
    // With nothing opaque the result is empty, and its width is negative rather than zero.
    EXPECT_TRUE(planes->findMinOpaqueArea(-1, {1}).isEmpty());
    EXPECT_LT(planes->findMinOpaqueArea(-1, {1}).width, 0);

    TFramePlanes colourOnly(false);
    ASSERT_TRUE(colourOnly.setDimensions(TPlaneTypeSet{kColor}, 4, 4, 1));
    // Without alpha a -1 transparent index counts every pixel as opaque, while index 0 leaves only
    // the colour-5 pixel at (2,3).
    EXPECT_EQ(colourOnly.findMinOpaqueArea(-1, {}), TRectangle::fromValues(0, 0, 4, 4));
    colourOnly.getFrame(kColor, 1)->setPixel(2, 3, 5);
    EXPECT_EQ(colourOnly.findMinOpaqueArea(0, {}), TRectangle::fromValues(2, 3, 1, 1));
    EXPECT_EQ(colourOnly.findTransparentColorByZeroAlpha(), -1);
    // Only colours 0 and 5 are used, so 1 is the lowest unused index.
    EXPECT_EQ(colourOnly.findUnusedColorIndex(), 1);

    TBooleanMap mask;
    ASSERT_TRUE(mask.resize(4, 4, false));
    // With transparent index 0 the colour-5 pixel is marked and the colour-0 pixel is not; with -1
    // the colour-0 pixel is marked as well.
    colourOnly.maskTransparentPixels(1, mask, 0);
    EXPECT_TRUE(mask.getValue(2, 3));
    EXPECT_FALSE(mask.getValue(0, 0));
    colourOnly.maskTransparentPixels(1, mask, -1);
    EXPECT_TRUE(mask.getValue(0, 0));
}

TEST(TFramePlanes, addingTheAlphaPlane) {
    TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColor}, 3, 1, 2));
    for (int32_t i = 1; i <= 2; ++i)
        planes.getFrame(kColor, i)->setPalette(rampTable(), TFramePaletteStorageMode::fpsOverrideBackup);
    setFramePixels(*planes.getFrame(kColor, 1), {{0, 4, 0}});
    setFramePixels(*planes.getFrame(kColor, 2), {{5, 0, 5}});
    // Colour 0 becomes alpha 0 and every other pixel alpha 255 in both frames; entry 0 then reads
    // white in the current table and in the backup.
    ASSERT_TRUE(planes.addAlphaLayerSmart(8, 0));
    ASSERT_TRUE(planes.contains(kAlpha));
    EXPECT_EQ(framePixels(*planes.getFrame(kAlpha, 1)), (std::vector<std::vector<int>>{{0, 255, 0}}));
    EXPECT_EQ(framePixels(*planes.getFrame(kAlpha, 2)), (std::vector<std::vector<int>>{{255, 0, 255}}));
    EXPECT_EQ(planes.getFrame(kAlpha, 2)->getGrayScalePalette()[255], 255);
    const auto entry = planes.getFrame(kColor, 1)->getRgbTableEntry(0);
    EXPECT_EQ(entry.red, 255);
    EXPECT_EQ(entry.green, 255);
    EXPECT_EQ(entry.blue, 255);
    EXPECT_EQ(planes.getFrame(kColor, 2)->getBackupRgbTablePtr()->at(0).blue, 255);

    // Zero-alpha pixels take colour 9 when the plane is removed, and the opaque colour 4 is kept.
    planes.removeAlphaLayer(9);
    EXPECT_FALSE(planes.contains(kAlpha));
    EXPECT_EQ(framePixels(*planes.getFrame(kColor, 1)), (std::vector<std::vector<int>>{{9, 4, 9}}));
}

// Entries 0 and 200 are both exact white; the opaque pixel of colour 0 moves to 200 and the
// zero-alpha pixel gets 0, the index returned.
TEST(TFramePlanes, whiteForZeroAlpha) {
    auto planes = planesWithAlpha(3, 1, 1);
    TRGBTable8 table = rampTable();
    table[200] = {255, 255, 255, 0}; // an exact white entry
    table[0] = {255, 255, 255, 0};   // entry 0 white too
    planes->getFrame(kColor, 1)->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    setFramePixels(*planes->getFrame(kColor, 1), {{0, 3, 4}});
    setFramePixels(*planes->getFrame(kAlpha, 1), {{255, 0, 255}});
    EXPECT_EQ(planes->insertWhiteForZeroAlpha(), 0);
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 1)), (std::vector<std::vector<int>>{{200, 0, 4}}));

    // Without an exact white the slot is 255, freed first.
    auto other = planesWithAlpha(3, 1, 1);
    setFramePixels(*other->getFrame(kColor, 1), {{255, 3, 4}});
    setFramePixels(*other->getFrame(kAlpha, 1), {{255, 0, 255}});
    EXPECT_EQ(other->insertWhiteForZeroAlpha(), 255);
    EXPECT_EQ(framePixels(*other->getFrame(kColor, 1)), (std::vector<std::vector<int>>{{254, 255, 4}}));
    EXPECT_EQ(other->getFrame(kColor, 1)->getRgbTableEntry(255).green, 255);

    TFramePlanes noAlpha(false);
    ASSERT_TRUE(noAlpha.setDimensions(TPlaneTypeSet{kColor}, 1, 1, 1));
    // With no alpha plane there are no zero-alpha pixels, and -1 is returned.
    EXPECT_EQ(noAlpha.insertWhiteForZeroAlpha(), -1);

    auto single = planesWithAlpha(2, 1, 1);
    setFramePixels(*single->getFrame(kColor, 1), {{10, 11}});
    setFramePixels(*single->getFrame(kAlpha, 1), {{0, 255}});
    // The overload takes a frame and an index; the zero-alpha pixel gets 10, entry 10 becomes
    // white, and the opaque pixel of colour 11 reads 12 afterwards.
    single->insertWhiteForZeroAlpha(1, 10);
    EXPECT_EQ(framePixels(*single->getFrame(kColor, 1)), (std::vector<std::vector<int>>{{10, 12}}));
    EXPECT_EQ(single->getFrame(kColor, 1)->getRgbTableEntry(10).blue, 255);
}

TEST(TFramePlanes, whiteForZeroAlphaKeepsTheLookOfOpaquePixelsOfIndexZero) {
    // Index 0 (blue) lies under zero alpha and is also used by an opaque
    // pixel: that pixel moves to the nearest other entry of blue, not to white.
    auto planes = planesWithAlpha(3, 1, 1);
    TRGBTable8 table = rampTable();
    table[200] = {255, 255, 255, 0};
    table[90] = {0, 0, 255, 0}; // the same blue as entry 0
    planes->getFrame(kColor, 1)->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    setFramePixels(*planes->getFrame(kColor, 1), {{0, 0, 4}});
    setFramePixels(*planes->getFrame(kAlpha, 1), {{0, 255, 255}});
    // The zero-alpha pixel keeps index 0, which now holds white, while the opaque one moves to 90.
    EXPECT_EQ(planes->insertWhiteForZeroAlpha(), 0);
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 1)), (std::vector<std::vector<int>>{{0, 90, 4}}));
    EXPECT_EQ(planes->getFrame(kColor, 1)->getRgbTableEntry(0), (qv::TRGBTableEntry{255, 255, 255, 0}));
}

// Frames are compared across both planes; numbers outside 1 to count are unequal even to
// themselves, and an empty set has no frame 1.
TEST(TFramePlanes, frameEquality) {
    auto planes = planesWithAlpha(2, 2, 2);
    EXPECT_TRUE(planes->isFramesEqual(1, 1));
    EXPECT_TRUE(planes->isFramesEqual(1, 2));
    EXPECT_FALSE(planes->isFramesEqual(0, 1));
    EXPECT_FALSE(planes->isFramesEqual(1, 3));
    // A change in the alpha plane alone is enough to make the frames unequal.
    planes->getFrame(kAlpha, 2)->setPixel(0, 0, 1);
    EXPECT_FALSE(planes->isFramesEqual(1, 2));
    TFramePlanes none(false);
    EXPECT_FALSE(none.isFramesEqual(1, 1));
}

// turnIntoSingleImage keeps frame 2's content (colour 4) and hands the same frame object to every
// frame number in each plane; inserting keeps that sharing.
TEST(TFramePlanes, singleImageSetsShareOneFramePerPlane) {
    auto planes = planesWithAlpha(2, 2, 3);
    planes->getFrame(kColor, 2)->fill(4);
    planes->turnIntoSingleImage(2);
    EXPECT_TRUE(planes->isSingleFrameInstance());
    EXPECT_EQ(planes->getFrame(kColor, 3), planes->getFrame(kColor, 1));
    EXPECT_EQ(planes->getFrame(kAlpha, 3), planes->getFrame(kAlpha, 1));
    EXPECT_EQ(planes->getFrame(kColor, 3)->getPixel(0, 0), 4);
    ASSERT_TRUE(planes->insertFrame(2));
    EXPECT_EQ(planes->getFrame(kColor, 2), planes->getFrame(kColor, 1));
    planes->removeFrame(1);
    // turnIntoAnimation gives every frame number its own frame object, each holding a copy of the
    // shared content.
    ASSERT_TRUE(planes->turnIntoAnimation());
    EXPECT_NE(planes->getFrame(kColor, 2), planes->getFrame(kColor, 1));
    EXPECT_EQ(planes->getFrame(kColor, 3)->getPixel(1, 1), 4);
}

namespace {

// Covers each kind of destination alpha (partial, opaque, transparent, low) under a fully
// transparent source, using fpsBackupCurrent tables; no destination pixel or level may change.
TEST(TFramePlanes, combineLeavesTheDestinationUnderFullyTransparentSourcePixels) {
    auto source = planesWithAlpha(4, 1, 1);
    auto dest = planesWithAlpha(4, 1, 1);
    // Twin entries: a nearest-colour search would move index 5 to index 1.
    TRGBTable8 table = rampTable();
    table[5] = table[1];
    for (auto* planes : {source.get(), dest.get()})
        planes->getFrame(kColor, 1)->setPalette(table, qv::TFramePaletteStorageMode::fpsBackupCurrent);
    setFramePixels(*source->getFrame(kColor, 1), {{9, 9, 9, 9}});
    setFramePixels(*source->getFrame(kAlpha, 1), {{0, 0, 0, 0}});
    setFramePixels(*dest->getFrame(kColor, 1), {{5, 5, 7, 3}});
    setFramePixels(*dest->getFrame(kAlpha, 1), {{128, 255, 0, 40}});
    auto mask = fullMask(4, 1);
    source->combine(1, *mask, *dest, 1, 0, 0);
    EXPECT_EQ(framePixels(*dest->getFrame(kColor, 1)), (std::vector<std::vector<int>>{{5, 5, 7, 3}}));
    EXPECT_EQ(framePixels(*dest->getFrame(kAlpha, 1)), (std::vector<std::vector<int>>{{128, 255, 0, 40}}));
}

} // namespace

} // namespace qvtest_frame_planes
