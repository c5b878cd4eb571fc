/*
 * Checks the stereo drawing processor, which treats the canvas as a left image left of a split
 * column and a right image from the split on, and copies or clones strokes from the left into the
 * right. A fixture builds a real project with an indexed colour plane and an alpha plane and
 * registers the stereo project part; afterwards it restores the test program's factories and
 * services. Tests cover the initial split, copy and image areas with clipping and overflowing
 * offsets, viewport checks, the per-pixel copy and clone rules, the anaglyph mix, the 3D view
 * against a per-pixel reference, and a stroke processed, recorded and undone through the project
 * history.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"

namespace stereodrawprocessortest {

using qv::TFrameContainerType;
using qv::TPixelARGB;
using qv::TPoint;
using qv::TRectangle;
using qv::TStereoDraw3dDisplayMode;
using qv::TStereoDrawMode;
using qv::TStereoDrawProcessor;

// These are the two planes every test edits and compares.
constexpr TFrameContainerType kStereoColour = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kStereoAlpha = TFrameContainerType::fctAlpha;

// A project of the given size with an alpha plane whose stereo processor is
// the registered one, the factories of the test program restored afterwards.
class TStereoProjectTest : public qvtest::TSettingsFolderTest {
protected:
    // Factories and services are saved before the stereo part is registered, so TearDown can put
    // back those of the test program.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        FSavedFactories = qv::getProjectPartFactories();
        FSavedServices = qv::getCanvasModificationServices();
        qv::registerStereoDrawProjectPart();
        qv::createAppEventQueue();
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp. The project goes first, while the event
        // queue and the factories it was made with still exist.
        FProject.reset();
        qv::freeAppEventQueue();
        qv::setProjectPartFactories(FSavedFactories);
        qv::setCanvasModificationServices(FSavedServices);
        TSettingsFolderTest::TearDown();
    }

    // The project gets an 8-bit alpha plane and a backup of frame 1 taken before any drawing. The
    // clone test shows that the left image is read from that backup.
    void makeProject(int32_t width, int32_t height) {
        FProject = std::make_unique<qv::TProject>();
        ASSERT_TRUE(FProject->setSize(width, height, 1));
        ASSERT_TRUE(FProject->getLayerStack().addAlphaPlane(8));
        FProject->setActiveFrameIndex(1);
        FProject->backupActiveFrameData();
        ASSERT_NE(stereo(), nullptr);
    }
    TStereoDrawProcessor* stereo() { return FProject->getStereoDrawProcessor(); }
    // Changes the stereo settings as a settings dialog does: read, change, store.
    template <class TChange> void editSettings(TChange change) {
        qv::TStereoDrawSettings settings = stereo()->getSettings();
        change(settings);
        stereo()->setSettings(settings);
    }
    qv::TFrame& plane(TFrameContainerType type) { return *FProject->getSelectedFramePlane(type); }
    // Base offset, delta and mode each go through their own read-change-store round.
    void setSplit(int32_t baseOffset, int32_t offsetDelta, TStereoDrawMode mode) {
        editSettings([&](qv::TStereoDrawSettings& s) { s.baseOffset = baseOffset; });
        editSettings([&](qv::TStereoDrawSettings& s) { s.offsetDelta = offsetDelta; });
        editSettings([&](qv::TStereoDrawSettings& s) { s.mode = mode; });
    }
    std::vector<uint8_t> bytes(TFrameContainerType type) {
        qv::TFrame& frame = plane(type);
        std::vector<uint8_t> result(size_t(frame.getWidth()) * size_t(frame.getHeight()));
        // Reads the whole plane in one call, width times height bytes starting at (0, 0), which
        // the tests index as y * width + x.
        frame.getPixels(0, 0, result.data(), int32_t(result.size()));
        return result;
    }
    void fillRandom(TFrameContainerType type, std::mt19937& random) {
        qv::TFrame& frame = plane(type);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                frame.setPixel(x, y, uint8_t(byte(random)));
    }

    std::unique_ptr<qv::TProject> FProject;
    qv::TProjectPartFactories FSavedFactories;
    qv::TCanvasModificationServices FSavedServices;
};

TEST_F(TStereoProjectTest, initializePutsAnUnsetSplitInTheMiddleAndKeepsASetOne) {
    makeProject(200, 20);
    // A project 200 pixels wide gets its split at 100, the middle.
    EXPECT_EQ(stereo()->getSettings().baseOffset, 100);
    EXPECT_EQ(stereo()->getProject(), FProject.get());
    editSettings([&](qv::TStereoDrawSettings& s) { s.baseOffset = 30; });
    // Initializing again must keep a split that is already set.
    stereo()->initialize(FProject.get());
    EXPECT_EQ(stereo()->getSettings().baseOffset, 30);
    // A new project starts with stereo drawing off and no 3D view.
    EXPECT_FALSE(FProject->isStereoDrawingEnabled());
    EXPECT_EQ(stereo()->getSettings().displayMode, TStereoDraw3dDisplayMode::tddNone);
    EXPECT_TRUE(stereo()->getSettings().showRulers);
}

TEST_F(TStereoProjectTest, copyAreasOfAChange) {
    makeProject(200, 20);
    // Each case holds a split, a delta, the change, and the expected source part and target. A
    // target column is the source column plus base offset plus delta, so in the first case 10 +
    // 100 + 5 = 115.
    const struct {
        int32_t baseOffset, offsetDelta;
        TRectangle change, source, target;
    } cases[] = {
        {100, 5, TRectangle::fromValues(10, 10, 4, 4), TRectangle::fromValues(10, 10, 4, 4),
         TRectangle::fromValues(115, 10, 4, 4)},
        // Its part left of 100 would land at 203, beyond the canvas.
        {100, 5, TRectangle::fromValues(98, 0, 6, 1), {}, {}},
        // Only the part that lands on the canvas is copied.
        {100, 5, TRectangle::fromValues(90, 0, 20, 1), TRectangle::fromValues(90, 0, 5, 1),
         TRectangle::fromValues(195, 0, 5, 1)},
        // A negative delta may move the copy before the canvas.
        {100, -105, TRectangle::fromValues(2, 3, 6, 2), TRectangle::fromValues(5, 3, 3, 2),
         TRectangle::fromValues(0, 3, 3, 2)},
        {100, 5, TRectangle::fromValues(120, 0, 6, 1), {}, {}},
        // 0 is no split (before initialize); so is one outside the canvas.
        {0, 5, TRectangle::fromValues(10, 10, 4, 4), {}, {}},
        {-10, 0, TRectangle::fromValues(10, 10, 4, 4), {}, {}},
        {10000, 0, TRectangle::fromValues(10, 10, 4, 4), {}, {}},
        {200, 0, TRectangle::fromValues(10, 10, 4, 4), {}, {}},
        // Huge offsets from a file do not wrap onto the canvas.
        {100, INT32_MAX, TRectangle::fromValues(10, 10, 4, 4), {}, {}},
        {199, INT32_MAX, TRectangle::fromValues(10, 10, 4, 4), {}, {}},
        {100, INT32_MIN, TRectangle::fromValues(10, 10, 4, 4), {}, {}},
    };
    for (const auto& c : cases) {
        setSplit(c.baseOffset, c.offsetDelta, TStereoDrawMode::tdmCopy);
        TRectangle source, target;
        // Both rectangles come back empty when nothing lands on the canvas. In the third case
        // columns 90 to 94 land on 195 to 199, the last columns, and the rest of the left part
        // falls off.
        stereo()->getCopyAreas(c.change, source, target);
        EXPECT_EQ(source.isEmpty(), c.source.isEmpty()) << c.baseOffset << " " << c.offsetDelta;
        if (!c.source.isEmpty()) {
            EXPECT_EQ(source, c.source) << c.baseOffset << " " << c.offsetDelta;
            EXPECT_EQ(target, c.target) << c.baseOffset << " " << c.offsetDelta;
        }
        EXPECT_TRUE(target.isEmpty() == source.isEmpty());
        // The required size must cover the change itself and, where there is one, the copy's
        // target.
        const TRectangle required = stereo()->recalculateRequiredSize(c.change);
        EXPECT_TRUE(required.isCovering(c.change));
        if (!c.target.isEmpty()) {
            EXPECT_TRUE(required.isCovering(c.target));
        }
    }
    // An empty change needs no area.
    EXPECT_TRUE(stereo()->recalculateRequiredSize(TRectangle{}).isEmpty());
}

TEST_F(TStereoProjectTest, leftAndRightImageAreas) {
    makeProject(200, 20);
    setSplit(100, 0, TStereoDrawMode::tdmCopy);
    // With the split at 100, the change from 90 to 119 has 10 columns in the left image and 20 in
    // the right; a change wholly left of the split has an empty right part.
    const TRectangle change = TRectangle::fromValues(90, 2, 30, 3);
    EXPECT_EQ(stereo()->getLeftImageArea(change), TRectangle::fromValues(90, 2, 10, 3));
    EXPECT_EQ(stereo()->getRightImageArea(change), TRectangle::fromValues(100, 2, 20, 3));
    EXPECT_TRUE(stereo()->getRightImageArea(TRectangle::fromValues(10, 0, 5, 5)).isEmpty());
}

TEST_F(TStereoProjectTest, anAreaMattersWhenItOrItsTwinMeetsTheViewPort) {
    makeProject(200, 20);
    setSplit(100, 7, TStereoDrawMode::tdmCopy);
    const TRectangle leftHalf = TRectangle::fromValues(0, 0, 100, 20);
    EXPECT_TRUE(stereo()->isAreaWithinCanvasViewPort(TRectangle::fromValues(10, 0, 5, 5), leftHalf));
    // Right of the viewport, but its twin in the left image is shown.
    EXPECT_TRUE(stereo()->isAreaWithinCanvasViewPort(TRectangle::fromValues(150, 0, 5, 5), leftHalf));
    // A viewport of rows 10 to 19 meets neither the area nor its twin, so the area does not count.
    EXPECT_FALSE(stereo()->isAreaWithinCanvasViewPort(TRectangle::fromValues(150, 0, 5, 5),
                                                      TRectangle::fromValues(0, 10, 100, 10)));
    const TRectangle rightHalf = TRectangle::fromValues(100, 0, 100, 20);
    // A left area also counts for the right half, where its twin is shown.
    EXPECT_TRUE(stereo()->isAreaWithinCanvasViewPort(TRectangle::fromValues(10, 0, 5, 5), rightHalf));
    // The same area does not count for a viewport of columns 120 to 129.
    EXPECT_FALSE(stereo()->isAreaWithinCanvasViewPort(TRectangle::fromValues(10, 0, 5, 5),
                                                      TRectangle::fromValues(120, 0, 10, 20)));
}

// The copy as a rule on each pixel: every marked pixel of the left image
// lands base offset + delta further right when that is on the canvas, and
// nothing else changes. Random splits, deltas, changes and masks.
TEST_F(TStereoProjectTest, theCopyMovesEveryMarkedLeftPixelByTheShift) {
    constexpr int32_t kW = 41;
    constexpr int32_t kH = 9;
    makeProject(kW, kH);
    std::mt19937 random(54);
    auto uni = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    qv::TBooleanMap map;
    ASSERT_TRUE(map.resize(kW, kH, false));
    for (int round = 0; round < 300; ++round) {
        fillRandom(kStereoColour, random);
        fillRandom(kStereoAlpha, random);
        const int32_t base = uni(-3, kW + 2);
        const int32_t delta = uni(-kW - 5, kW + 5);
        // Odd rounds use copy mode and even rounds smart copy, and both must follow the same rule
        // here.
        setSplit(base, delta, round % 2 ? TStereoDrawMode::tdmCopy : TStereoDrawMode::tdmSmartCopy);
        // The change may have zero size or start before the canvas.
        const TRectangle change = TRectangle::fromValues(uni(-5, kW), uni(-2, kH), uni(0, kW), uni(0, kH));
        // Every bit of the map is reset in each round, with about two of three bits set.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (uni(0, 2) != 0)
                    map.setValue(x, y);
                else
                    map.clearValue(x, y);
        const std::vector<uint8_t> colour = bytes(kStereoColour);
        const std::vector<uint8_t> alpha = bytes(kStereoAlpha);
        std::vector<uint8_t> expectedColour = colour;
        std::vector<uint8_t> expectedAlpha = alpha;
        // Only a split strictly inside the canvas copies, and only the columns of the change left
        // of the split are sources.
        if (base > 0 && base < kW)
            for (int32_t y = std::max(change.top, 0); y < std::min(change.top + change.height, kH); ++y)
                for (int32_t x = std::max(change.left, 0); x < std::min(change.left + change.width, base);
                     ++x) {
                    // The target is computed in 64 bits. Sources are read from the copies taken
                    // before the call, so a target that falls back into the left image never feeds
                    // a later source.
                    const int64_t target = int64_t(x) + base + delta;
                    if (target < 0 || target >= kW || !map.getValue(x, y)) continue;
                    expectedColour[size_t(y * kW + target)] = colour[size_t(y * kW + x)];
                    expectedAlpha[size_t(y * kW + target)] = alpha[size_t(y * kW + x)];
                }
        stereo()->applyStereoDrawingAsCopy(&plane(kStereoColour), &plane(kStereoAlpha), &map, change);
        ASSERT_EQ(bytes(kStereoColour), expectedColour) << "round " << round;
        ASSERT_EQ(bytes(kStereoAlpha), expectedAlpha) << "round " << round;
    }
}

TEST_F(TStereoProjectTest, cloneModeClonesTheLeftPixelsFromBeforeTheStroke) {
    makeProject(20, 4);
    setSplit(10, 0, TStereoDrawMode::tdmClone);
    std::mt19937 random(3);
    fillRandom(kStereoColour, random);
    // The backup holds the random picture as it was before the stroke.
    FProject->backupActiveFrameData();
    const std::vector<uint8_t> before = bytes(kStereoColour);
    // A stroke over (2, 1) .. (5, 1).
    qv::TBooleanMap& map = FProject->getModificationMap();
    for (int32_t x = 2; x < 6; ++x) {
        // Each stroked pixel changes by one, so a copy of the stroke would differ from the backup.
        plane(kStereoColour).setPixel(x, 1, uint8_t(before[size_t(20 + x)] + 1));
        map.setValue(x, 1);
    }
    // The change covers the whole left image, and with delta 0 column x maps to x + 10.
    stereo()->applyStereoDrawingAsCopy(&plane(kStereoColour), nullptr, &map,
                                       TRectangle::fromValues(0, 0, 10, 4));
    const std::vector<uint8_t> after = bytes(kStereoColour);
    // Clone mode must put the stroked left pixels back to their backed-up values and write those
    // values, not the stroke, into columns 12 to 15 of row 1; every other pixel stays.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const size_t i = size_t(y * 20 + x);
            if (x < 10)
                EXPECT_EQ(after[i], before[i]) << x << "," << y; // the left image as it was
            else if (y == 1 && x >= 12 && x < 16)
                EXPECT_EQ(after[i], before[size_t(y * 20 + x - 10)]) << x << "," << y;
            else
                EXPECT_EQ(after[i], before[i]) << x << "," << y;
        }
}

TEST(TStereoDrawProcessor, anaglyphPixels) {
    const struct {
        uint32_t left, right, expected;
    } cases[] = {
        {0x00123456u, 0x00ABCDEFu, 0x00123456u}, // both clear: the left pixel
        {0xFF123456u, 0x00ABCDEFu, 0x7F003456u}, // only left: half alpha, green and blue of it
        {0x80123456u, 0x00ABCDEFu, 0x40003456u},
        {0x00123456u, 0xFFABCDEFu, 0x7FAB0000u}, // only right: half alpha, its red
        {0xFF123456u, 0xFFABCDEFu, 0xFEAB3456u}, // both opaque: nearly opaque
        {0x01123456u, 0x01ABCDEFu, 0x00AB3456u},
        {0x80123456u, 0xFFABCDEFu, 0xBFAB3456u},
    };
    // anaglyphPixel is static, so the cases need no project.
    for (const auto& c : cases)
        EXPECT_EQ(TStereoDrawProcessor::anaglyphPixel(TPixelARGB(c.left), TPixelARGB(c.right)).value,
                  c.expected)
            << std::hex << c.left << " " << c.right;
}

// The 3D view against a per-pixel reference: random pictures, splits,
// areas, block sizes and destinations, in both display modes and with and
// without clone mode.
TEST_F(TStereoProjectTest, the3dViewFollowsThePixelRules) {
    constexpr int32_t kW = 24;
    constexpr int32_t kH = 6;
    makeProject(kW, kH);
    std::mt19937 random(11);
    auto uni = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 200; ++round) {
        // The split is kept in the left half, so the right-image pixel at base + x exists for
        // every left x.
        const int32_t base = uni(1, kW / 2);
        const bool interleaved = uni(0, 1) == 1;
        const bool clone = uni(0, 1) == 1;
        setSplit(base, uni(-3, 3), clone ? TStereoDrawMode::tdmClone : TStereoDrawMode::tdmCopy);
        editSettings([&](qv::TStereoDrawSettings& s) {
            s.displayMode = interleaved ? TStereoDraw3dDisplayMode::tdd3dDisplay
                                        : TStereoDraw3dDisplayMode::tddRedBlueAnaglyph;
        });
        // The source bitmap starts at project row originY and is shorter by that much, and the
        // last render argument tells the processor so.
        const int32_t originY = uni(0, 2);
        qv::TBaseBitmap source;
        ASSERT_TRUE(source.resize(kW, kH - originY));
        // Alpha takes one of four levels from 0 to 255 in steps of 85, and the colour is any
        // 24-bit value.
        for (int32_t y = 0; y < source.getHeight(); ++y)
            for (int32_t x = 0; x < kW; ++x)
                source.setPixel(x, y,
                                TPixelARGB(uint32_t(uni(0, 3)) * 0x55000000u | uint32_t(uni(0, 0xFFFFFF))));
        // Each area pixel becomes a block of pw x ph canvas pixels.
        const int32_t pw = uni(1, 3);
        const int32_t ph = uni(1, 3);
        // The area starts left of the split, may run past the canvas width, and its rows never
        // start above originY.
        const TRectangle area =
            TRectangle::fromValues(uni(0, base - 1), uni(originY, kH - 1), uni(1, kW), uni(1, 3));
        const TPoint destination{uni(-4, 6), uni(-4, 6)};
        qv::TBaseBitmap canvas;
        // The canvas fits three-pixel blocks of the whole project plus the largest destination
        // offset. A negative destination cuts blocks off at the top and left.
        ASSERT_TRUE(canvas.resize(kW * 3 + 8, kH * 3 + 8));
        const TPixelARGB untouched(0x12345678u);
        canvas.fill(untouched);
        const TRectangle clip = TRectangle::fromValues(uni(0, 10), uni(0, 5), uni(20, 80), uni(5, 30));
        stereo()->render3dImageToCanvas(source, area, canvas, destination, pw, ph, clip, TPoint{0, originY});

        for (int32_t cy = 0; cy < canvas.getHeight(); ++cy)
            for (int32_t cx = 0; cx < canvas.getWidth(); ++cx) {
                TPixelARGB expected = untouched;
                const int32_t dx = cx - destination.x;
                const int32_t dy = cy - destination.y;
                const bool inArea = dx >= 0 && dy >= 0 && dx < area.width * pw && dy < area.height * ph;
                // For negative offsets -1 is used instead of dividing. Integer division rounds
                // toward zero, so it would map the first negative block onto the area's first
                // pixel; inArea is already false there.
                const int32_t x = area.left + (dx >= 0 ? dx / pw : -1);
                const int32_t y = area.top + (dy >= 0 ? dy / ph : -1);
                // Only pixels inside the scaled area, the clip and the source may change; all
                // others must keep the fill.
                if (inArea && clip.isInArea(cx, cy) && x < kW && y - originY < source.getHeight()) {
                    TPixelARGB left, right;
                    // Left-image pixels pair with the pixel base columns to their right.
                    // Interleaved mode shows the right one on odd canvas rows and the left one on
                    // even rows, and anaglyph mode mixes the two.
                    if (x < base) {
                        source.getPixel(x, y - originY, left);
                        source.getPixel(base + x, y - originY, right);
                        expected = interleaved ? ((cy % 2) != 0 ? right : left)
                                               : TStereoDrawProcessor::anaglyphPixel(left, right);
                    } else if (clone) {
                        source.getPixel((x - base) % base, y - originY, expected);
                    } else {
                        // Otherwise right-image pixels become fully transparent black.
                        expected = TPixelARGB(0);
                    }
                }
                TPixelARGB actual;
                canvas.getPixel(cx, cy, actual);
                ASSERT_EQ(actual.value, expected.value)
                    << "round " << round << " at " << cx << "," << cy << " base " << base;
            }
    }
}

TEST_F(TStereoProjectTest, noSplitRendersNo3dView) {
    makeProject(200, 4);
    // These are all no-split values: negative, zero, the width and beyond. For each, the canvas
    // row must keep its fill.
    for (int32_t base : {-10, 0, 200, 10000}) {
        setSplit(base, 0, TStereoDrawMode::tdmCopy);
        editSettings([&](qv::TStereoDrawSettings& s) {
            s.displayMode = TStereoDraw3dDisplayMode::tddRedBlueAnaglyph;
        });
        qv::TBaseBitmap source;
        ASSERT_TRUE(source.resize(200, 4));
        source.fill(TPixelARGB(0xFF102030u));
        qv::TBaseBitmap canvas;
        ASSERT_TRUE(canvas.resize(200, 4));
        canvas.fill(TPixelARGB(0xFF405060u));
        stereo()->render3dImageToCanvas(source, TRectangle::fromValues(0, 0, 200, 4), canvas, TPoint{0, 0}, 1,
                                        1, canvas.getSizeAsRectangle(), TPoint{0, 0});
        TPixelARGB pixel;
        for (int32_t x = 0; x < 200; ++x) {
            canvas.getPixel(x, 2, pixel);
            ASSERT_EQ(pixel.value, 0xFF405060u) << base;
        }
    }
}

// The whole way of a stroke: the frame modification processing copies it
// into the right image and records both as one step, which undo takes back.
TEST_F(TStereoProjectTest, aProcessedStrokeIsCopiedAndUndoneAsOneStep) {
    makeProject(30, 5);
    setSplit(15, 2, TStereoDrawMode::tdmCopy);
    // After the split and mode are set, stereo drawing is on, although a new project has it off.
    ASSERT_TRUE(FProject->isStereoDrawingEnabled());
    const std::vector<uint8_t> before = bytes(kStereoColour);
    qv::TBooleanMap& map = FProject->getModificationMap();
    // With split 15 and delta 2, this stroke at x 3 to 5 must land at x 20 to 22.
    for (int32_t x = 3; x < 6; ++x) {
        plane(kStereoColour).setPixel(x, 2, 9);
        map.setValue(x, 2);
    }
    // Both planes are processed with the simple stereo drawing option, and the returned area must
    // include the copy as well as the stroke.
    qv::TFrameModificationProcessing processing(FProject.get(), true,
                                                qv::TPlaneTypeSet{kStereoColour, kStereoAlpha});
    const TRectangle result =
        processing.processModification(FProject->getActiveLayerId(), 1, TRectangle::fromValues(3, 2, 3, 1),
                                       {qv::TCanvasModificationProcessingOption::cmpoSimpleStereoDrawing});
    EXPECT_TRUE(result.isCovering(TRectangle::fromValues(20, 2, 3, 1)));
    ASSERT_TRUE(processing.hasRecordedOperation());
    // The recorded operation moves into the history as one step, so a single undo must take back
    // the stroke and the copy together.
    FProject->getOperationHistory().append(processing.consumeRecordedOperation());
    for (int32_t x = 20; x < 23; ++x)
        EXPECT_EQ(plane(kStereoColour).getPixel(x, 2), 9) << x;
    // Column 23, just past the copy, must keep its old value.
    EXPECT_EQ(plane(kStereoColour).getPixel(23, 2), before[size_t(2 * 30 + 23)]);
    ASSERT_TRUE(FProject->getOperationHistory().undo(nullptr));
    // before was read prior to the stroke, so equality shows that both the stroke and its copy are
    // undone.
    EXPECT_EQ(bytes(kStereoColour), before);
}

} // namespace stereodrawprocessortest
