/*
 * Tests for the frame provider, which holds a source TFramePlanes (owned when given as a
 * unique_ptr, only viewed when given as a raw pointer), an active frame index, a transparent index
 * and an optional IFrameProcessor. Setting the index or the processor changes nothing by itself;
 * refresh() then builds the output planes from the active source frame, through the processor when
 * one is set. store() pushes frames through the same path into a target and then refreshes the
 * active frame again. TFrameProviderList saves one index and restores it onto every provider it
 * holds. makeSource gives each frame values derived from its number, so a single pixel read shows
 * which frame was copied.
 */
#include "pixeldata/apFrameProvider.h"

#include "pixeldata/apScaling.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include "support/qvAddressSanitizer.h"

namespace qvtest_frame_provider {

using namespace qv;

namespace {

// Every source from makeSource has both planes; the huge source and one store target below have
// only the colour plane.
constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// Frame f is filled with colour index 10 * f and alpha index f; entry 1 of
// its table has red f.
std::unique_ptr<TFramePlanes> makeSource(int32_t width, int32_t height, int32_t frames) {
    // Frames are numbered from 1, matching the loop below. 10 * f stays within uint8_t up to 25
    // frames; fpsOverrideBackup writes the table into both the current and the backup table.
    auto planes = std::make_unique<TFramePlanes>(false);
    EXPECT_TRUE(planes->setDimensions(TPlaneTypeSet{kColor, kAlpha}, width, height, frames));
    for (int32_t f = 1; f <= frames; ++f) {
        TRGBTable8 table{};
        table[1].red = static_cast<uint8_t>(f);
        planes->getFrame(kColor, f)->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        planes->getFrame(kColor, f)->fill(static_cast<uint8_t>(10 * f));
        planes->getFrame(kAlpha, f)->fill(static_cast<uint8_t>(f));
    }
    return planes;
}

// Records calls; doubles the size.
class TDoublingProcessor : public IFrameProcessor {
public:
    // Source indices in call order, so a test can check both which frames were processed and the
    // final refresh.
    std::vector<int32_t> processed;
    int32_t getOutWidth(int32_t inWidth) override { return 2 * inWidth; }
    int32_t getOutHeight(int32_t inHeight) override { return 2 * inHeight; }
    // Only the colour plane is scaled; the alpha plane of dest is left as the provider sized it.
    void process(const TFramePlanes& source, int32_t sourceIndex, TFramePlanes& dest,
                 int32_t destIndex) override {
        processed.push_back(sourceIndex);
        TScaling::scale2x(*source.getFrame(kColor, sourceIndex), *dest.getFrame(kColor, destIndex));
    }
    void process(const TFramePlanes&, TFramePlanes&) override {}
};

} // namespace

// With no source the active index still defaults to 1 and the transparent index to -1, and refresh
// leaves the output null instead of failing.
TEST(TStandardFrameProvider, startsEmptyWithDefaults) {
    TStandardFrameProvider provider;
    EXPECT_EQ(provider.getActiveFrameIndex(), 1);
    EXPECT_EQ(provider.getTransparentColorIndex(), -1);
    EXPECT_EQ(provider.getSourceFramePlanes(), nullptr);
    EXPECT_EQ(provider.getFrameCount(), 0);
    EXPECT_EQ(provider.getFrame(kColor), nullptr);
    EXPECT_EQ(provider.getFrameWidth(), 0);
    provider.refresh();
    EXPECT_EQ(provider.getFrame(kColor), nullptr);
}

TEST(TStandardFrameProvider, refreshCopiesTheActiveFrame) {
    auto source = makeSource(4, 3, 3);
    TStandardFrameProvider provider;
    provider.setSourceFramePlanes(source.get());
    EXPECT_EQ(provider.getFrameCount(), 3);
    EXPECT_TRUE(provider.getEnabledFramePlanes().contains(kAlpha));
    // Nothing happens until refresh.
    provider.setActiveFrameIndex(2);
    EXPECT_EQ(provider.getFrame(kColor), nullptr);
    provider.refresh();
    ASSERT_NE(provider.getFrame(kColor), nullptr);
    EXPECT_EQ(provider.getFrameWidth(), 4);
    EXPECT_EQ(provider.getFrameHeight(), 3);
    // Frame 2 holds colour 10 * 2 = 20 in every pixel; (3, 2) is the last pixel of the 4x3 frame.
    EXPECT_EQ(provider.getFrame(kColor)->getPixel(3, 2), 20);
    EXPECT_EQ(provider.getFrame(kColor)->getRgbTableEntry(1).red, 2);
    EXPECT_EQ(provider.getFrame(kAlpha)->getPixel(0, 0), 2);
    // The output is a copy, not the source frame.
    EXPECT_NE(provider.getFrame(kColor), source->getFrame(kColor, 2));
}

TEST(TStandardFrameProvider, noActiveFrameClearsWithTransparentIndex) {
    auto source = makeSource(2, 2, 3);
    TStandardFrameProvider provider;
    provider.setSourceFramePlanes(source.get());
    // 0, an index past the 3 frames and a negative index all end as 0, meaning no active frame.
    for (int32_t index : {0, 4, -1}) {
        provider.setActiveFrameIndex(index);
        EXPECT_EQ(provider.getActiveFrameIndex(), 0) << index;
    }
    provider.setTransparentColorIndex(7);
    provider.refresh();
    // With no active frame, refresh clears colour to the transparent index and alpha to 0; a
    // transparent index of -1 clears colour to 0.
    EXPECT_EQ(provider.getFrame(kColor)->getPixel(1, 1), 7);
    EXPECT_EQ(provider.getFrame(kAlpha)->getPixel(1, 1), 0);
    provider.setTransparentColorIndex(-1);
    provider.refresh();
    EXPECT_EQ(provider.getFrame(kColor)->getPixel(1, 1), 0);
}

TEST(TStandardFrameProvider, processorSetsTheOutputSize) {
    auto source = makeSource(3, 2, 2);
    source->getFrame(kColor, 2)->setPixel(1, 1, 99);
    TStandardFrameProvider provider;
    provider.setSourceFramePlanes(source.get());
    provider.setFrameProcessor(std::make_shared<TScale3xFrameProcessor>());
    provider.setActiveFrameIndex(2);
    provider.refresh();
    // The 3x processor turns 3x2 into 9x6, and the alpha plane is sized the same.
    EXPECT_EQ(provider.getFrameWidth(), 9);
    EXPECT_EQ(provider.getFrameHeight(), 6);
    // Source pixel (1, 1) becomes the 3x3 block at columns and rows 3..5, whose centre is (4, 4).
    EXPECT_EQ(provider.getFrame(kColor)->getPixel(4, 4), 99);
    EXPECT_EQ(provider.getFrame(kColor)->getPixel(0, 0), 20);
    EXPECT_EQ(provider.getFrame(kAlpha)->getPixel(8, 5), 2);

    // Without an active frame the processed-size output is cleared.
    provider.setActiveFrameIndex(0);
    // Even without an active frame the cleared output keeps the processed size, 9 wide rather than
    // 3.
    provider.setTransparentColorIndex(5);
    provider.refresh();
    EXPECT_EQ(provider.getFrameWidth(), 9);
    EXPECT_EQ(provider.getFrame(kColor)->getPixel(8, 5), 5);

    // Removing the processor gives plain copies again.
    provider.setFrameProcessor(nullptr);
    provider.setActiveFrameIndex(1);
    provider.refresh();
    EXPECT_EQ(provider.getFrameWidth(), 3);
    EXPECT_EQ(provider.getFrame(kColor)->getPixel(0, 0), 10);
}

TEST(TStandardFrameProvider, outputThatCannotBeSizedIsEmptiedNotKept) {
#if QV_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer allocator aborts on impossible sizes";
#else
    auto small = makeSource(2, 2, 1);
    TStandardFrameProvider provider;
    provider.setSourceFramePlanes(small.get());
    provider.refresh();
    ASSERT_NE(provider.getFrame(kColor), nullptr);
    // A source whose frame size no memory can hold: the earlier frame must
    // not stay behind as if it were the output of this source.
    TFramePlanes huge(false);
    // 32768 is the widest frame TFrame allows; a 32768 x 2147483647 output cannot be allocated, so
    // refresh must drop the old 2x2 output.
    ASSERT_TRUE(huge.setDimensions(TPlaneTypeSet{kColor}, 32768, 2147483647, 0));
    provider.setSourceFramePlanes(&huge);
    provider.refresh();
    EXPECT_EQ(provider.getFrame(kColor), nullptr);
    EXPECT_EQ(provider.getFrameWidth(), 0);
#endif
}

TEST(TStandardFrameProvider, storeOverSeveralFramesReturnsToActiveFrame) {
    auto source = makeSource(2, 2, 3);
    auto target = std::make_unique<TFramePlanes>(false);
    ASSERT_TRUE(target->setDimensions(TPlaneTypeSet{kColor, kAlpha}, 4, 4, 3));
    for (int32_t f = 1; f <= 3; ++f)
        target->getFrame(kColor, f)->fill(200);
    auto processor = std::make_shared<TDoublingProcessor>();
    TStandardFrameProvider provider;
    provider.setSourceFramePlanes(source.get());
    provider.setFrameProcessor(processor);
    provider.setActiveFrameIndex(1);

    // Frames 2..4 of a 3-frame source: frames 2 and 3 only, back to frame 1.
    provider.store(*target, 2, 3);
    // Frame 1 of the target is never written and keeps 200; frames 2 and 3 are doubled from 2x2 to
    // 4x4, so (3, 3) holds 10 * f.
    EXPECT_EQ(target->getFrame(kColor, 1)->getPixel(3, 3), 200);
    EXPECT_EQ(target->getFrame(kColor, 2)->getPixel(3, 3), 20);
    EXPECT_EQ(target->getFrame(kColor, 3)->getPixel(3, 3), 30);
    // Frame 4 is past the source and is skipped; the trailing 1 is the refresh back onto the
    // active frame.
    EXPECT_EQ((std::vector<int32_t>{2, 3, 1}), processor->processed);
    EXPECT_EQ(provider.getActiveFrameIndex(), 1);
    EXPECT_EQ(provider.getFrame(kColor)->getPixel(0, 0), 10);

    // A single frame leaves the provider on the stored frame.
    provider.store(*target, 3, 1);
    EXPECT_EQ(provider.getActiveFrameIndex(), 3);
}

TEST(TStandardFrameProvider, storeIntoSmallerTargetClipsAtTheOrigin) {
    auto source = makeSource(4, 4, 1);
    source->getFrame(kColor, 1)->setPixel(0, 0, 1);
    auto target = std::make_unique<TFramePlanes>(false);
    ASSERT_TRUE(target->setDimensions(TPlaneTypeSet{kColor}, 2, 2, 1));
    TStandardFrameProvider provider;
    provider.setSourceFramePlanes(source.get());
    // The 4x4 frame goes into a 2x2 target, so only its top-left 2x2 corner lands: (0, 0) is the
    // pixel set to 1, (1, 1) the fill value 10.
    provider.store(*target, 1, 1);
    EXPECT_EQ(target->getFrame(kColor, 1)->getPixel(0, 0), 1);
    EXPECT_EQ(target->getFrame(kColor, 1)->getPixel(1, 1), 10);
    // The tables come along.
    EXPECT_EQ(target->getFrame(kColor, 1)->getRgbTableEntry(1).red, 1);
    EXPECT_EQ((*target->getFrame(kColor, 1)->getBackupRgbTablePtr())[1].red, 1);
}

TEST(TStandardFrameProvider, ownedSourceIsFreedAndViewedSourceIsNot) {
    auto viewed = makeSource(2, 2, 1);
    TStandardFrameProvider provider;
    // The unique_ptr overload hands ownership to the provider.
    provider.setSourceFramePlanes(makeSource(2, 2, 2));
    EXPECT_EQ(provider.getFrameCount(), 2);
    // Giving a viewed source frees the owned one (the sanitizer build checks this).
    provider.setSourceFramePlanes(viewed.get());
    EXPECT_EQ(provider.getFrameCount(), 1);
    provider.setSourceFramePlanes(makeSource(2, 2, 3));
    // Giving the owned source again as a view keeps it alive.
    provider.setSourceFramePlanes(provider.getSourceFramePlanes());
    // Frame 3 reads 30 only if the owned source survived being passed back in as a view.
    provider.setActiveFrameIndex(3);
    provider.refresh();
    EXPECT_EQ(provider.getFrame(kColor)->getPixel(0, 0), 30);
}

TEST(TFrameProviderList, keepsProvidersOnOneFrame) {
    auto source = makeSource(2, 2, 3);
    TFrameProviderList list;
    // Saving from an empty list remembers nothing, so restoring does nothing.
    list.saveActiveFrameIndex();
    auto first = std::make_shared<TStandardFrameProvider>();
    auto second = std::make_shared<TStandardFrameProvider>();
    first->setSourceFramePlanes(source.get());
    second->setSourceFramePlanes(source.get());
    list.add(first);
    list.add(second);
    second->setActiveFrameIndex(2);
    // The earlier save on an empty list remembered nothing, so second keeps index 2 and gets no
    // output.
    list.restoreActiveFrameIndex();
    EXPECT_EQ(second->getActiveFrameIndex(), 2);
    EXPECT_EQ(second->getFrame(kColor), nullptr);

    first->setActiveFrameIndex(3);
    // The remembered index is 3, first's index at this point, while second is on 2.
    list.saveActiveFrameIndex();
    first->setActiveFrameIndex(1);
    list.restoreActiveFrameIndex();
    EXPECT_EQ(first->getActiveFrameIndex(), 3);
    EXPECT_EQ(second->getActiveFrameIndex(), 3);
    // Restoring also refreshed second: it now shows frame 3's colour 30.
    EXPECT_EQ(second->getFrame(kColor)->getPixel(0, 0), 30);

    // An emptied list keeps the remembered index.
    list.remove(first.get());
    list.remove(second.get());
    EXPECT_EQ(list.getCount(), 0);
    list.saveActiveFrameIndex();
    list.add(second);
    second->setActiveFrameIndex(1);
    list.restoreActiveFrameIndex();
    // The save on the emptied list left the remembered 3 in place.
    EXPECT_EQ(second->getActiveFrameIndex(), 3);
}

} // namespace qvtest_frame_provider
