/*
 * Checks TBitmapBrush against fixed and random inputs: defaults, wrapping of frame indexes, the
 * playback modes, recolouring, plain shapes, nearest-neighbour scaling, the size and frame limits,
 * transparency and alpha, handle geometry, copying, picking and trimming. Each test runs in the
 * TBitmapBrushTest fixture, which creates the app event queue and the shared UI values before the
 * test and frees them after, so brushes can read the drawing colours and post popups. A
 * TPopupRecorder handler on the queue collects the text of every popup into popups, which lets
 * tests count the refusals that report one. Frames are read and written as rows of ints through
 * framePixels and setFramePixels, and frame numbers start at 1.
 */
#include "tools/framework/apBitmapBrush.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <set>
#include <typeinfo>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "events/apAppEventQueue.h"
#include "support/qvTestFrames.h"
#include "tools/framework/apRandomGenerator.h"

using qv::TAnimBrushPlaybackMode;
using qv::TBitmapBrush;
using qv::TBrushHandleType;
using qv::TBrushType;
using qv::TFrame;
using qv::TFrameContainerType;
using qv::TFramePlanes;
using qvtest::framePixels;
using qvtest::setFramePixels;

namespace {

// Short names for the indexed colour plane and the alpha plane, the two plane kinds these tests
// give brushes.
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;
using TRows = std::vector<std::vector<int>>;

// Records every message box request.
class TPopupRecorder : public qv::TAppEventHandler {
public:
    // Keeps a reference to the fixture's popups vector. The queue that owns this handler is freed
    // in TearDown, before the fixture and its vector are destroyed.
    explicit TPopupRecorder(std::vector<std::string>& texts) : FTexts(texts) {}
    // typeid compares exact dynamic types, so only events whose type is exactly TMessagePopupEvent
    // are caught, and types derived from it are not.
    bool canProcess(const qv::TAppEvent& event) override {
        return typeid(event) == typeid(qv::TMessagePopupEvent);
    }
    void process(qv::TAppEvent& event) override {
        // The static_cast depends on canProcess having matched the exact type first.
        auto& box = static_cast<qv::TMessagePopupEvent&>(event);
        // Every popup raised in these tests is expected to be an error. Any other kind fails the
        // running test, and its text is still recorded because EXPECT does not stop the method.
        EXPECT_EQ(box.getMsgDlgType(), qv::TMsgDlgType::mtError);
        FTexts.push_back(box.getText());
    }

private:
    std::vector<std::string>& FTexts;
};

class TBitmapBrushTest : public ::testing::Test {
protected:
    // The queue must exist before the handler is added to it. The shared UI values hold the
    // drawing colours that shape brushes read.
    void SetUp() override {
        qv::createAppEventQueue();
        qv::createSharedGlobalUIValues();
        qv::getAppEventQueue()->addHandler(std::make_unique<TPopupRecorder>(popups));
    }
    // The shared values are freed before the queue, the reverse of the order SetUp creates them
    // in.
    void TearDown() override {
        qv::freeSharedGlobalUIValues();
        qv::freeAppEventQueue();
    }
    // Shape brushes take their colour from the foreground value and their transparent index from
    // the background value, as plainShapes shows.
    void setDrawingColors(int fg, int bg) {
        qv::getSharedGlobalUIValues()->setForegroundDrawingColor(fg);
        qv::getSharedGlobalUIValues()->setBackgroundDrawingColor(bg);
    }
    // A picture brush of count frames whose frame k is filled with index k.
    static void makeNumberedFrames(TBitmapBrush& brush, int count) {
        // A failed ASSERT here returns only from this helper, so the calling test goes on with a
        // brush that was not set up.
        ASSERT_TRUE(brush.resize(2, 2, count, {kColor}));
        for (int k = 1; k <= count; ++k)
            brush.getFramePlanes().getFrame(kColor, k)->fill(uint8_t(k));
    }
    // Reads the colour plane of the given frame, numbered from 1, as rows of pixel values.
    static TRows pixels(const TBitmapBrush& brush, int frame = 1) {
        return framePixels(*brush.getFramePlanes().getFrame(kColor, frame));
    }

    // Filled by TPopupRecorder. Tests clear it before each check that counts popups.
    std::vector<std::string> popups;
};

} // namespace

TEST_F(TBitmapBrushTest, newBrushDefaults) {
    TBitmapBrush brush;
    EXPECT_EQ(brush.getWidth(), 10);
    EXPECT_EQ(brush.getHeight(), 10);
    EXPECT_EQ(brush.getFrameCount(), 1);
    EXPECT_EQ(brush.getCurrentFrameIndex(), 1);
    EXPECT_EQ(brush.getTransparentColor(), 0);
    EXPECT_EQ(brush.getColor(), 255);
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtPicture);
    EXPECT_TRUE(brush.isCustom());
    EXPECT_FALSE(brush.isAnimBrush());
    EXPECT_FALSE(brush.isAlphaEnabled());
    EXPECT_EQ(brush.handle.handleType, TBrushHandleType::bhtCenter);
    EXPECT_EQ(brush.handle.customCenterOffset, (qv::TPoint{0, 0}));
    EXPECT_EQ(brush.getPlaybackMode(), TAnimBrushPlaybackMode::abpForward);
    EXPECT_EQ(brush.getPlaybackStep(), 1);
    EXPECT_EQ(brush.getPlaybackDirection(), 0);
    EXPECT_EQ(brush.getAlphaBitDepth(), 8);
    EXPECT_EQ(brush.getUnscaledSize(), (qv::TPoint{10, 10}));
    EXPECT_EQ(brush.getFramePlanes().getFramePlanes(), qv::TPlaneTypeSet{kColor});
    // A fresh brush is 10x10 of index 0, which equals its transparent index, so every pixel is
    // transparent.
    EXPECT_EQ(pixels(brush), TRows(10, std::vector<int>(10, 0)));
    qv::TBooleanMap mask;
    ASSERT_TRUE(mask.resize(10, 10, false));
    // The mask is filled first, so the empty result shows that getFrameTransparency overwrites
    // every cell instead of only setting the visible ones.
    mask.fill();
    brush.getFrameTransparency(mask, 1);
    EXPECT_TRUE(mask.isEmpty());
}

TEST_F(TBitmapBrushTest, frameIndexesWrapRoundTheFrames) {
    TBitmapBrush brush;
    makeNumberedFrames(brush, 3);
    // Index asked for -> frame delivered: above the count it counts on from
    // 1, at 0 and below it counts back from the last frame.
    const std::vector<std::pair<int32_t, int>> table{
        {1, 1},  {2, 2},  {3, 3},  {4, 1},  {5, 2},  {6, 3},   {7, 1},       {0, 3},
        {-1, 2}, {-2, 1}, {-3, 3}, {-4, 2}, {-5, 1}, {100, 1}, {INT_MAX, 1}, {INT_MIN, 1}};
    for (const auto& [index, expected] : table) {
        SCOPED_TRACE(index);
        const TFrame* frame = brush.getFrame(kColor, index);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getPixel(0, 0), expected);
    }
    // INT_MIN: 3 - (2147483648 mod 3) = 3 - 2 = 1; INT_MAX: (2147483646 mod 3) + 1 = 1.
    EXPECT_EQ(brush.getFrame(kAlpha, 1), nullptr);

    // 2 * 3 + 1 = 7 on three frames wraps to 1, the same rule getFrame uses.
    brush.setCurrentFrameIndex(2 * 3 + 1);
    EXPECT_EQ(brush.getCurrentFrameIndex(), 1);
    brush.setCurrentFrameIndex(0);
    EXPECT_EQ(brush.getCurrentFrameIndex(), 3);
    // Frame 3 was filled with index 3, so pixel (1, 1) confirms that the current frame really is
    // the last one.
    EXPECT_EQ(brush.getCurrentFrame(kColor)->getPixel(1, 1), 3);
    brush.setCurrentFrameIndex(-1);
    EXPECT_EQ(brush.getCurrentFrameIndex(), 2);
}

// Each case starts at frame from, takes one step and expects the frame shown. The trailing notes
// give the raw sum before wrapping. abpNone leaves the frame where it was.
TEST_F(TBitmapBrushTest, forwardAndBackwardPlaybackWithSteps) {
    struct TCase {
        TAnimBrushPlaybackMode mode;
        int frames, from, step, expected;
    };
    const std::vector<TCase> cases{
        {TAnimBrushPlaybackMode::abpForward, 3, 3, 2, 2}, // 5 mod 3
        {TAnimBrushPlaybackMode::abpForward, 3, 1, 3, 1}, // 4 mod 3
        {TAnimBrushPlaybackMode::abpForward, 3, 3, 3, 3}, // 6 mod 3 = 0: the last frame
        {TAnimBrushPlaybackMode::abpForward, 4, 2, 1, 3},  {TAnimBrushPlaybackMode::abpForward, 4, 4, 1, 1},
        {TAnimBrushPlaybackMode::abpForward, 3, 2, 7, 3}, // 9 mod 3 = 0
        {TAnimBrushPlaybackMode::abpBackward, 3, 1, 1, 3}, {TAnimBrushPlaybackMode::abpBackward, 3, 3, 1, 2},
        {TAnimBrushPlaybackMode::abpBackward, 4, 1, 2, 3}, // -1 -> 4 - 1
        {TAnimBrushPlaybackMode::abpBackward, 3, 1, 3, 1}, // -2 -> 3 - 2
        {TAnimBrushPlaybackMode::abpNone, 3, 2, 1, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.mode) << " " << c.frames << " " << c.from << " " << c.step);
        TBitmapBrush brush;
        makeNumberedFrames(brush, c.frames);
        brush.setPlaybackMode(c.mode);
        brush.setCurrentFrameIndex(c.from);
        // false: play on from the current frame without rewinding.
        brush.playAnimBrush(c.step, false);
        EXPECT_EQ(brush.getCurrentFrameIndex(), c.expected);
    }
}

// With the stored step of 2 on five frames the path is 1 -> 3 -> 5 -> 7, which wraps to 2 -> 4 ->
// 6, which wraps to 1.
TEST_F(TBitmapBrushTest, playbackUsesTheStoredStepAndCanRewind) {
    TBitmapBrush brush;
    makeNumberedFrames(brush, 5);
    brush.setPlaybackStep(2);
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        brush.playAnimBrush();
        seen.push_back(brush.getCurrentFrameIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 5, 2, 4, 1}));
    brush.setCurrentFrameIndex(4);
    // With rewind set, frame 4 ends on 2. This result and the ping-pong rewind below both fit a
    // restart at frame 1 followed by one step of 1.
    brush.playAnimBrush(1, true);
    EXPECT_EQ(brush.getCurrentFrameIndex(), 2);
}

// Ping-pong does not repeat an end frame: on five frames 5 is followed by 4 and 1 by 2, so one
// full cycle takes eight steps.
TEST_F(TBitmapBrushTest, pingPongTurnsAtBothEnds) {
    TBitmapBrush brush;
    makeNumberedFrames(brush, 5);
    brush.setPlaybackMode(TAnimBrushPlaybackMode::abpPingPong);
    std::vector<int> seen{brush.getCurrentFrameIndex()};
    for (int i = 0; i < 10; ++i) {
        brush.playAnimBrush(1, false);
        seen.push_back(brush.getCurrentFrameIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 4, 3, 2, 1, 2, 3}));

    TBitmapBrush two;
    makeNumberedFrames(two, 2);
    two.setPlaybackMode(TAnimBrushPlaybackMode::abpPingPong);
    // With two frames every step turns, so the brush just alternates.
    std::vector<int> alternating{two.getCurrentFrameIndex()};
    for (int i = 0; i < 5; ++i) {
        two.playAnimBrush(1, false);
        alternating.push_back(two.getCurrentFrameIndex());
    }
    EXPECT_EQ(alternating, (std::vector<int>{1, 2, 1, 2, 1, 2}));

    // Rewinding also restarts the forward direction.
    two.playAnimBrush(1, true);
    EXPECT_EQ(two.getCurrentFrameIndex(), 2);
    // Direction 0 is the value a new brush has, and it plays forward.
    EXPECT_EQ(two.getPlaybackDirection(), 0);
}

// Seeds the shared generator just before playback. It then expects the same 300 frames from an
// equal seed, a different list from another seed, and each of the five frames more than 30 times,
// where an even spread would give 60.
TEST_F(TBitmapBrushTest, seededRandomPlaybackRepeatsAndCoversEveryFrame) {
    const auto run = [](uint64_t seed) {
        TBitmapBrush brush;
        makeNumberedFrames(brush, 5);
        brush.setPlaybackMode(TAnimBrushPlaybackMode::abpRandom);
        qv::setRandomSeed(seed);
        std::vector<int> frames;
        for (int i = 0; i < 300; ++i) {
            brush.playAnimBrush();
            frames.push_back(brush.getCurrentFrameIndex());
        }
        return frames;
    };
    const std::vector<int> first = run(42);
    EXPECT_EQ(run(42), first);
    EXPECT_NE(run(43), first);
    // Six slots let a frame number 1..5 index its count directly; slot 0 stays unused.
    std::vector<int> counts(6, 0);
    for (int frame : first) {
        ASSERT_GE(frame, 1);
        ASSERT_LE(frame, 5);
        ++counts[size_t(frame)];
    }
    for (int frame = 1; frame <= 5; ++frame)
        EXPECT_GT(counts[size_t(frame)], 30) << frame;
}

// nextInt(range) must give 0 .. range - 1. Ranges of 0 or below give 0, which is why the bound
// uses std::max(range, 1).
TEST_F(TBitmapBrushTest, randomGeneratorStaysInRange) {
    qv::TRandomGenerator generator(7);
    for (int32_t range : {1, 2, 3, 10, 9999}) {
        for (int i = 0; i < 200; ++i) {
            const int32_t value = generator.nextInt(range);
            ASSERT_GE(value, 0);
            ASSERT_LT(value, std::max(range, 1));
        }
    }
    EXPECT_EQ(generator.nextInt(0), 0);
    EXPECT_EQ(generator.nextInt(-5), 0);
    for (int i = 0; i < 100; ++i) {
        const double d = generator.nextDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
}

// A one-frame brush stays on frame 1 in every mode, even with a step of 3 and rewind set.
TEST_F(TBitmapBrushTest, singleFrameBrushIgnoresPlayback) {
    for (auto mode : {TAnimBrushPlaybackMode::abpForward, TAnimBrushPlaybackMode::abpBackward,
                      TAnimBrushPlaybackMode::abpPingPong, TAnimBrushPlaybackMode::abpRandom}) {
        TBitmapBrush brush;
        brush.setPlaybackMode(mode);
        brush.playAnimBrush(3, true);
        EXPECT_EQ(brush.getCurrentFrameIndex(), 1);
    }
}

// Frame 1 is 0,7,9 and frame 2 is 9,0,0, with transparent index 0. Only the 0 pixels, in every
// frame, move to the new transparent index 200, while 7 and 9 stay.
TEST_F(TBitmapBrushTest, setColorsOnPictureBrushMovesOnlyTransparentPixels) {
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(3, 1, 2, {kColor}));
    setFramePixels(*brush.getFramePlanes().getFrame(kColor, 1), {{0, 7, 9}});
    setFramePixels(*brush.getFramePlanes().getFrame(kColor, 2), {{9, 0, 0}});
    brush.setColors(7, 200);
    EXPECT_EQ(brush.getColor(), 7);
    EXPECT_EQ(brush.getTransparentColor(), 200);
    EXPECT_EQ(pixels(brush, 1), (TRows{{200, 7, 9}}));
    EXPECT_EQ(pixels(brush, 2), (TRows{{9, 200, 200}}));

    // Colour equal to the transparent one: an index the current frame does not use.
    brush.setColors(9, 9);
    // Frame 1 now holds 200, 7 and 9, so 255 is free and becomes the transparent index. The old
    // transparent pixels at 200 move to it.
    EXPECT_EQ(brush.getColor(), 9);
    EXPECT_EQ(brush.getTransparentColor(), 255);
    EXPECT_EQ(pixels(brush, 1), (TRows{{255, 7, 9}}));
}

// With an alpha plane the colour plane is not rewritten, so the transparent index may equal a used
// pixel value such as 5.
TEST_F(TBitmapBrushTest, setColorsOnPictureBrushWithAlphaOnlyStoresTheIndexes) {
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(2, 1, 1, {kColor}));
    setFramePixels(*brush.getFramePlanes().getFrame(kColor, 1), {{0, 5}});
    ASSERT_TRUE(brush.enableAlpha(true, 8));
    brush.setColors(12, 5);
    EXPECT_EQ(brush.getColor(), 12);
    EXPECT_EQ(brush.getTransparentColor(), 5);
    EXPECT_EQ(pixels(brush), (TRows{{0, 5}}));
}

// Foreground 3 and background 0 give a 2x2 rectangle of 3 with transparent index 0.
TEST_F(TBitmapBrushTest, setColorsRecoloursSingleColouredBrushes) {
    setDrawingColors(3, 0);
    TBitmapBrush brush;
    ASSERT_TRUE(brush.createRectangle(2, 2));
    ASSERT_EQ(brush.getTransparentColor(), 0);
    brush.getFramePlanes().getFrame(kColor, 1)->setPixel(0, 0, 0); // one transparent pixel
    // On a rectangle every non-transparent pixel takes the new colour: three pixels become 40, and
    // the one 0 pixel stays transparent.
    brush.setColors(40, 0);
    EXPECT_EQ(brush.getTransparentColor(), 0);
    EXPECT_EQ(pixels(brush), (TRows{{0, 40}, {40, 40}}));

    // The colour collides with the transparent index: that moves to c xor 255.
    brush.setColors(0, 0);
    // 0 xor 255 = 255, so the transparent pixel moves from 0 to 255 and the colour pixels become
    // 0.
    EXPECT_EQ(brush.getColor(), 0);
    EXPECT_EQ(brush.getTransparentColor(), 255);
    EXPECT_EQ(pixels(brush), (TRows{{255, 0}, {0, 0}}));

    // setColors(c, c) on a rectangle whose transparent index is c.
    setDrawingColors(9, 9);
    // With foreground and background both 9, the transparent index becomes 9 xor 255 = 246, so
    // both pixels stay visible.
    TBitmapBrush rectangle;
    ASSERT_TRUE(rectangle.createRectangle(2, 1));
    EXPECT_EQ(rectangle.getColor(), 9);
    EXPECT_EQ(rectangle.getTransparentColor(), 9 ^ 255);
    EXPECT_EQ(pixels(rectangle), (TRows{{9, 9}}));
}

// Shapes use foreground 5 as their colour and background 2 as their transparent index. A rectangle
// is solid, so all its pixels are 5.
TEST_F(TBitmapBrushTest, plainShapes) {
    setDrawingColors(5, 2);
    TBitmapBrush brush;
    ASSERT_TRUE(brush.createRectangle(3, 2));
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtRectangle);
    EXPECT_EQ(brush.getColor(), 5);
    EXPECT_EQ(pixels(brush), (TRows{{5, 5, 5}, {5, 5, 5}}));
    EXPECT_FALSE(brush.isCustom());

    // A one-pixel-wide oval covers every row of its 7-pixel column.
    ASSERT_TRUE(brush.createCircle(1, 7));
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtOval);
    EXPECT_EQ(brush.getWidth(), 1);
    EXPECT_EQ(brush.getHeight(), 7);
    EXPECT_EQ(pixels(brush), TRows(7, std::vector<int>{5}));

    ASSERT_TRUE(brush.createCircle(7, 7));
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtOval);
    EXPECT_EQ(brush.getTransparentColor(), 2);
    // A 7x7 oval leaves its corners transparent and covers the centre and the middle of each edge.
    // The loop checks that it is symmetric through its centre.
    const TRows oval = pixels(brush);
    EXPECT_EQ(oval[0][0], 2);
    EXPECT_EQ(oval[6][6], 2);
    EXPECT_EQ(oval[3][3], 5);
    EXPECT_EQ(oval[3][0], 5);
    EXPECT_EQ(oval[0][3], 5);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(oval[size_t(y)][size_t(x)], oval[size_t(6 - y)][size_t(6 - x)]) << x << "," << y;
    EXPECT_EQ(brush.getUnscaledSize(), (qv::TPoint{7, 7}));

    // Equal foreground and background 255: transparent index 0.
    setDrawingColors(255, 255);
    // 255 xor 255 = 0 gives the transparent index 0 here, the same collision rule seen in
    // setColorsRecoloursSingleColouredBrushes.
    ASSERT_TRUE(brush.createCircle(4, 4));
    EXPECT_EQ(brush.getTransparentColor(), 0);
    EXPECT_EQ(brush.getColor(), 255);
    EXPECT_EQ(pixels(brush)[1][1], 255);
    EXPECT_EQ(pixels(brush)[0][0], 0);
}

// Halving 4x2 to 2x2 takes columns 0 and 2 of each row. Palette entry 3, set just before, must
// keep its green value through the scale.
TEST_F(TBitmapBrushTest, scalingPicksNearestColumnsAndRowsAndKeepsTheUnscaledSize) {
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(4, 2, 1, {kColor}));
    setFramePixels(*brush.getFramePlanes().getFrame(kColor, 1), {{1, 2, 3, 4}, {5, 6, 7, 8}});
    qv::TRGBTable8 table = *brush.getFramePlanes().getFrame(kColor, 1)->getRgbTablePtr();
    table[3] = qv::TRGBTableEntry{11, 22, 33, 0};
    brush.getFramePlanes().getFrame(kColor, 1)->setPalette(table,
                                                           qv::TFramePaletteStorageMode::fpsOverrideBackup);
    ASSERT_TRUE(brush.scale(2, 2));
    EXPECT_EQ(pixels(brush), (TRows{{1, 3}, {5, 7}}));
    EXPECT_EQ(brush.getUnscaledSize(), (qv::TPoint{4, 2}));
    EXPECT_EQ((*brush.getFramePlanes().getFrame(kColor, 1)->getRgbTablePtr())[3].green, 22);

    // Scaling works from the current 2x2 pixels, not from the 4x2 unscaled size, so each pixel
    // doubles. getUnscaledSize stays 4x2 throughout.
    ASSERT_TRUE(brush.scale(4, 4));
    EXPECT_EQ(pixels(brush), (TRows{{1, 1, 3, 3}, {1, 1, 3, 3}, {5, 5, 7, 7}, {5, 5, 7, 7}}));
    EXPECT_EQ(brush.getUnscaledSize(), (qv::TPoint{4, 2}));
    // Scaling to the size the brush already has still succeeds.
    EXPECT_TRUE(brush.scale(4, 4));
}

// Random sizes from 1x1 to 9x9 are scaled to anything from 1x1 to 13x13, with one to three frames
// and both planes filled. Each pixel must equal the source pixel found by truncating the scaled
// coordinate. For example, with old width 3, new width 5 and x = 4: trunc(0.6 * 4) = 2.
TEST_F(TBitmapBrushTest, scalingMatchesNearestNeighbourOnRandomPictures) {
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        const int oldW = int(random() % 9) + 1, oldH = int(random() % 9) + 1;
        const int newW = int(random() % 13) + 1, newH = int(random() % 13) + 1;
        const int frames = int(random() % 3) + 1;
        TBitmapBrush brush;
        ASSERT_TRUE(brush.resize(oldW, oldH, frames, {kColor, kAlpha}));
        std::vector<TRows> colour, alpha;
        for (int k = 1; k <= frames; ++k) {
            TRows c(static_cast<size_t>(oldH), std::vector<int>(static_cast<size_t>(oldW)));
            TRows a = c;
            for (auto& row : c)
                for (int& v : row)
                    v = int(random() % 256);
            for (auto& row : a)
                for (int& v : row)
                    v = int(random() % 256);
            setFramePixels(*brush.getFramePlanes().getFrame(kColor, k), c);
            setFramePixels(*brush.getFramePlanes().getFrame(kAlpha, k), a);
            colour.push_back(c);
            alpha.push_back(a);
        }
        ASSERT_TRUE(brush.scale(newW, newH));
        ASSERT_EQ(brush.getWidth(), newW);
        ASSERT_EQ(brush.getHeight(), newH);
        ASSERT_EQ(brush.getFrameCount(), frames);
        for (int k = 1; k <= frames; ++k) {
            const TRows c = framePixels(*brush.getFramePlanes().getFrame(kColor, k));
            const TRows a = framePixels(*brush.getFramePlanes().getFrame(kAlpha, k));
            for (int y = 0; y < newH; ++y) {
                const int sy = int(std::trunc(y * (double(oldH) / newH)));
                for (int x = 0; x < newW; ++x) {
                    const int sx = int(std::trunc(double(oldW) / newW * x));
                    ASSERT_EQ(c[size_t(y)][size_t(x)], colour[size_t(k - 1)][size_t(sy)][size_t(sx)]);
                    ASSERT_EQ(a[size_t(y)][size_t(x)], alpha[size_t(k - 1)][size_t(sy)][size_t(sx)]);
                }
            }
        }
    }
}

// Shape brushes are rebuilt at the new size instead of resampled: the 2x2 rectangle becomes a
// solid 5x3 of colour 4 and keeps its unscaled size.
TEST_F(TBitmapBrushTest, scalingShapesRebuildsThemAndClampsTheSize) {
    setDrawingColors(4, 1);
    TBitmapBrush brush;
    ASSERT_TRUE(brush.createRectangle(2, 2));
    ASSERT_TRUE(brush.scale(5, 3));
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtRectangle);
    EXPECT_EQ(pixels(brush), TRows(3, std::vector<int>(5, 4)));
    EXPECT_EQ(brush.getUnscaledSize(), (qv::TPoint{2, 2}));

    ASSERT_TRUE(brush.createCircle(6, 6));
    ASSERT_TRUE(brush.scale(9, 5));
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtOval);
    EXPECT_EQ(brush.getWidth(), 9);
    EXPECT_EQ(brush.getUnscaledSize(), (qv::TPoint{6, 6}));

    // Sizes from pressure or settings outside the limits are brought in.
    ASSERT_TRUE(brush.createRectangle(0, -3));
    // Sides below 1 become 1 and sides above 32767 become 32767, in createRectangle and scale
    // alike.
    EXPECT_EQ(brush.getSizeAsPoint(), (qv::TPoint{1, 1}));
    ASSERT_TRUE(brush.scale(40000, 2));
    EXPECT_EQ(brush.getSizeAsPoint(), (qv::TPoint{32767, 2}));
    ASSERT_TRUE(brush.createRectangle(70000, 1));
    EXPECT_EQ(brush.getWidth(), 32767);
    EXPECT_EQ(TBitmapBrush::clampBrushSide(0), 1);
    EXPECT_EQ(TBitmapBrush::clampBrushSide(32768), 32767);
    EXPECT_EQ(TBitmapBrush::clampBrushSide(INT_MIN), 1);
}

// A side is valid from 1 to 32767. Each refusal raises exactly one error popup and each success
// raises none, so popups is cleared for every row.
TEST_F(TBitmapBrushTest, sizeCheckAcceptsOnlySidesUpTo32767) {
    const std::vector<std::tuple<int, int, bool>> table{
        {1, 1, true},  {32767, 32767, true}, {32767, 1, true},  {0, 5, false},
        {5, 0, false}, {32768, 1, false},    {1, 32768, false}, {-1, -1, false}};
    for (const auto& [w, h, ok] : table) {
        popups.clear();
        EXPECT_EQ(TBitmapBrush::checkBrushSize(w, h), ok) << w << "x" << h;
        EXPECT_EQ(popups.size(), ok ? 0u : 1u);
    }
}

// The brush is made to differ from a fresh one in size, frame count, current frame, type and
// pixels, so any change made by a refused resize would show.
TEST_F(TBitmapBrushTest, refusedResizeKeepsTheOldBrush) {
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(3, 2, 2, {kColor}));
    setFramePixels(*brush.getFramePlanes().getFrame(kColor, 2), {{1, 2, 3}, {4, 5, 6}});
    brush.setCurrentFrameIndex(2);
    brush.setBrushType(TBrushType::BtText);
    const TRows before = pixels(brush, 2);
    struct TCase {
        int w, h, frames;
    };
    for (const TCase& c :
         std::vector<TCase>{{32768, 1, 1}, {1, 32768, 1}, {0, 4, 1}, {4, -1, 1}, {4, 4, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << "x" << c.frames);
        // Refused requests: a side of 0, below 0 or above 32767, and zero frames. None of them may
        // touch the brush.
        EXPECT_FALSE(brush.resize(c.w, c.h, c.frames, {kColor}));
        EXPECT_EQ(brush.getSizeAsPoint(), (qv::TPoint{3, 2}));
        EXPECT_EQ(brush.getFrameCount(), 2);
        EXPECT_EQ(brush.getCurrentFrameIndex(), 2);
        EXPECT_EQ(brush.getBrushType(), TBrushType::BtText);
        EXPECT_EQ(pixels(brush, 2), before);
    }
    // A plane set without the colour plane is refused as well.
    EXPECT_FALSE(brush.resize(2, 2, 1, {kAlpha}));
    EXPECT_EQ(pixels(brush, 2), before);

    // The widest allowed brush works through every row operation.
    ASSERT_TRUE(brush.resize(32767, 1, 1, {kColor}));
    // Only pixel 32766 is not 0, so findUnusedColor gives 255 and the mask is true at that pixel
    // alone.
    brush.getFramePlanes().getFrame(kColor, 1)->setPixel(32766, 0, 77);
    EXPECT_EQ(brush.findUnusedColor(), 255);
    qv::TBooleanMap mask;
    ASSERT_TRUE(mask.resize(32767, 1, false));
    brush.getFrameTransparency(mask, 1);
    EXPECT_TRUE(mask.getValue(32766, 0));
    EXPECT_FALSE(mask.getValue(0, 0));
}

// resize does not refuse 10000 frames but keeps 9999 of them, while applyFrames below refuses the
// same count.
TEST_F(TBitmapBrushTest, frameCountIsCutTo9999) {
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(1, 1, 10000, {kColor}));
    EXPECT_EQ(brush.getFrameCount(), 9999);
}

TEST_F(TBitmapBrushTest, planesOutsideTheLimitsAreRefusedByApplyAndAssign) {
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(2, 1, 1, {kColor}));
    setFramePixels(*brush.getFramePlanes().getFrame(kColor, 1), {{8, 9}});

    // A width above 32767, more than 9999 frames and a missing colour plane are each refused, and
    // the pixels 8,9 stay as they were.
    TFramePlanes wide(false);
    ASSERT_TRUE(wide.setDimensions({kColor}, 32768, 1, 1));
    EXPECT_FALSE(brush.applyFrames(wide));
    TFramePlanes many(false);
    ASSERT_TRUE(many.setDimensions({kColor}, 1, 1, 10000));
    EXPECT_FALSE(brush.applyFrames(many));
    TFramePlanes alphaOnly(false);
    ASSERT_TRUE(alphaOnly.setDimensions({kAlpha}, 2, 2, 1));
    EXPECT_FALSE(brush.applyFrames(alphaOnly));
    EXPECT_EQ(pixels(brush), (TRows{{8, 9}}));

    TBitmapBrush oversized;
    // The oversized brush is made by sizing its planes directly rather than through resize. Both
    // assign from it and clone of it fail.
    ASSERT_TRUE(oversized.getFramePlanes().setDimensions({kColor}, 32768, 1, 1));
    EXPECT_FALSE(brush.assign(oversized));
    EXPECT_EQ(pixels(brush), (TRows{{8, 9}}));
    EXPECT_EQ(oversized.clone(), nullptr);

    TFramePlanes fine(false);
    ASSERT_TRUE(fine.setDimensions({kColor, kAlpha}, 3, 1, 2));
    fine.getFrame(kColor, 2)->setPixel(2, 0, 6);
    // Accepted planes replace the brush's frames, and bringing an alpha plane turns alpha on.
    ASSERT_TRUE(brush.applyFrames(fine));
    EXPECT_EQ(brush.getFrameCount(), 2);
    EXPECT_TRUE(brush.isAlphaEnabled());
    EXPECT_EQ(pixels(brush, 2), (TRows{{0, 0, 6}}));
}

// findUnusedColor returns the highest free index: pixels 0..254 leave 255, and pixels 1..255 leave
// only 0.
TEST_F(TBitmapBrushTest, findUnusedColorTakesTheHighestFreeIndex) {
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(256, 1, 1, {kColor}));
    TFrame& frame = *brush.getFramePlanes().getFrame(kColor, 1);
    for (int x = 0; x < 256; ++x)
        frame.setPixel(x, 0, uint8_t(std::min(x, 254)));
    EXPECT_EQ(brush.findUnusedColor(), 255);
    for (int x = 0; x < 256; ++x)
        frame.setPixel(x, 0, uint8_t(std::max(x, 1)));
    EXPECT_EQ(brush.findUnusedColor(), 0);
    // Index 7 is gone while 128 is still used at x = 128, so 0 and 7 are free and the higher one,
    // 7, is returned.
    frame.setPixel(7, 0, 128);
    EXPECT_EQ(brush.findUnusedColor(), 7);
    for (int x = 0; x < 256; ++x)
        frame.setPixel(x, 0, uint8_t(x));
    // With all 256 indexes in use the result is 0.
    EXPECT_EQ(brush.findUnusedColor(), 0);
}

TEST_F(TBitmapBrushTest, frameTransparencyAndAlpha) {
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(3, 1, 1, {kColor}));
    brush.setTransColor(4);
    setFramePixels(*brush.getFramePlanes().getFrame(kColor, 1), {{4, 1, 4}});
    qv::TBooleanMap mask;
    ASSERT_TRUE(mask.resize(3, 1, false));
    // The mask is true where a pixel is visible: index 4 is transparent and index 1 is not.
    brush.getFrameTransparency(mask, 1);
    EXPECT_FALSE(mask.getValue(0, 0));
    EXPECT_TRUE(mask.getValue(1, 0));
    EXPECT_FALSE(mask.getValue(2, 0));

    ASSERT_TRUE(brush.enableAlpha(true, 8));
    ASSERT_TRUE(brush.isAlphaEnabled());
    ASSERT_NE(brush.getFrame(kAlpha, 1), nullptr);
    // Turning alpha on derives the plane from the transparent index: 0 where the pixel was 4 and
    // 255 elsewhere.
    EXPECT_EQ(framePixels(*brush.getFrame(kAlpha, 1)), (TRows{{0, 255, 0}}));
    brush.getFrame(kAlpha, 1)->setPixel(2, 0, 10);
    // With alpha on, even a low value of 10 makes a pixel count as visible, though its colour
    // index equals the transparent one.
    mask.clear();
    brush.getFrameTransparency(mask, 1);
    EXPECT_TRUE(mask.getValue(2, 0));
    // Enabling alpha again while it is already on still succeeds.
    EXPECT_TRUE(brush.enableAlpha(true, 8));

    // Dropping alpha keeps transparent index 4 here.
    brush.disableAlpha();
    EXPECT_FALSE(brush.isAlphaEnabled());
    EXPECT_EQ(brush.getTransparentColor(), 4);

    // Without a fully transparent pixel no visible pixel may turn transparent.
    ASSERT_TRUE(brush.enableAlpha(true, 8));
    // With every alpha at 255 no pixel is transparent, so the index picked when alpha is disabled
    // must differ from every pixel value.
    ASSERT_NE(brush.getFrame(kAlpha, 1), nullptr);
    brush.getFrame(kAlpha, 1)->fill(255);
    brush.disableAlpha();
    const uint8_t t = brush.getTransparentColor();
    const TRows after = pixels(brush);
    for (int v : after[0])
        EXPECT_NE(v, t);
}

// Handle positions for a 5x4 brush at (10, 10): centre adds half the size (12.5, 12), bottom right
// adds the size minus 1 (14, 13), and custom adds the offset (2, 1).
TEST_F(TBitmapBrushTest, placementGeometry) {
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(5, 4, 1, {kColor}));
    struct TCase {
        TBrushHandleType type;
        double x, y;
    };
    brush.handle.customCenterOffset = qv::TPoint{2, 1};
    for (const TCase& c : std::vector<TCase>{{TBrushHandleType::bhtTopLeft, 10, 10},
                                             {TBrushHandleType::bhtCenter, 12.5, 12},
                                             {TBrushHandleType::bhtBottomRight, 14, 13},
                                             {TBrushHandleType::bhtCustom, 12, 11},
                                             {TBrushHandleType::bhtTopRight, 14, 10},
                                             {TBrushHandleType::bhtBottomLeft, 10, 13}}) {
        brush.handle.handleType = c.type;
        const qv::TFloatPoint p = brush.getHandlePosition(qv::TPoint{10, 10});
        EXPECT_DOUBLE_EQ(p.x(), c.x) << int(c.type);
        EXPECT_DOUBLE_EQ(p.y(), c.y) << int(c.type);
        // For corner handles, getOrigin with true maps the handle position back to (10, 10).
        if (c.type != TBrushHandleType::bhtCustom && c.type != TBrushHandleType::bhtCenter) {
            EXPECT_EQ(brush.getOrigin(p, true), (qv::TPoint{10, 10})) << int(c.type);
        }
    }
    ASSERT_TRUE(brush.resize(5, 5, 1, {kColor}));
    brush.handle.handleType = TBrushHandleType::bhtCenter;
    // On a 5x5 brush the centre is (12.5, 12.5), and getOrigin maps it back to (10, 10). getArea
    // from that handle position gives the 5x5 rectangle at (10, 10), while getArea from a whole
    // point places the rectangle at that point.
    const qv::TFloatPoint centre = brush.getHandlePosition(qv::TPoint{10, 10});
    EXPECT_DOUBLE_EQ(centre.x(), 12.5);
    EXPECT_DOUBLE_EQ(centre.y(), 12.5);
    EXPECT_EQ(brush.getOrigin(centre, true), (qv::TPoint{10, 10}));
    EXPECT_EQ(brush.getArea(qv::TPoint{3, 4}), qv::TRectangle::fromValues(3, 4, 5, 5));
    EXPECT_EQ(brush.getArea(centre), qv::TRectangle::fromValues(10, 10, 5, 5));
    EXPECT_EQ(brush.getSizeAsRectangle(), qv::TRectangle::fromValues(0, 0, 5, 5));
}

// The source differs from a new brush in every copied setting and in both playback settings, so
// each one can be checked on the clone.
TEST_F(TBitmapBrushTest, assignAndCloneCopySettingsAndPixels) {
    TBitmapBrush source;
    makeNumberedFrames(source, 3);
    source.setTransColor(9);
    source.setCurrentFrameIndex(2);
    source.setTileNumber(12);
    source.handle = qv::TBrushHandle{qv::TPoint{1, 1}, TBrushHandleType::bhtCustom};
    source.setPlaybackMode(TAnimBrushPlaybackMode::abpRandom);
    source.setPlaybackStep(3);

    std::unique_ptr<TBitmapBrush> copy = source.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getFrameCount(), 3);
    EXPECT_EQ(copy->getTransparentColor(), 9);
    EXPECT_EQ(copy->getCurrentFrameIndex(), 2);
    EXPECT_EQ(copy->getTileNumber(), 12);
    EXPECT_EQ(copy->handle.handleType, TBrushHandleType::bhtCustom);
    EXPECT_EQ(copy->handle.customCenterOffset, (qv::TPoint{1, 1}));
    // Playback settings are not part of a copy.
    EXPECT_EQ(copy->getPlaybackMode(), TAnimBrushPlaybackMode::abpForward);
    EXPECT_EQ(copy->getPlaybackStep(), 1);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(pixels(*copy, k), pixels(source, k));
    // The copy owns its pixels.
    copy->getFramePlanes().getFrame(kColor, 1)->fill(200);
    // Filling the copy's frame 1 with 200 leaves the source's frame 1 at 1, so the frames are not
    // shared.
    EXPECT_EQ(pixels(source, 1)[0][0], 1);
}

TEST_F(TBitmapBrushTest, pickFromFramesCopiesAnArea) {
    TFrame colour;
    ASSERT_TRUE(colour.resize(4, 3));
    setFramePixels(colour, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    TBitmapBrush brush;
    // Rectangle (1, 1, 2, 2) copies rows 1 and 2, columns 1 and 2. The last argument, 6, becomes
    // the transparent index.
    ASSERT_TRUE(brush.pickFromFrames(colour, nullptr, qv::TRectangle::fromValues(1, 1, 2, 2), 6));
    EXPECT_EQ(pixels(brush), (TRows{{6, 7}, {10, 11}}));
    EXPECT_EQ(brush.getTransparentColor(), 6);
    EXPECT_EQ(brush.getUnscaledSize(), (qv::TPoint{2, 2}));

    // With -1 the transparent index comes out as 255, an index the 1..12 picture does not use.
    ASSERT_TRUE(brush.pickFromFrames(colour, nullptr, qv::TRectangle::fromValues(0, 0, 4, 3), -1));
    EXPECT_EQ(brush.getTransparentColor(), 255);

    TFrame alpha;
    ASSERT_TRUE(alpha.resize(4, 3));
    alpha.fill(255);
    alpha.setPixel(0, 0, 0);
    // Passing an alpha frame copies the same area of it and turns alpha on.
    ASSERT_TRUE(brush.pickFromFrames(colour, &alpha, qv::TRectangle::fromValues(0, 0, 2, 1), 0));
    EXPECT_TRUE(brush.isAlphaEnabled());
    EXPECT_EQ(framePixels(*brush.getFrame(kAlpha, 1)), (TRows{{0, 255}}));

    // An area outside the brush limits keeps the brush as it was.
    EXPECT_FALSE(brush.pickFromFrames(colour, nullptr, qv::TRectangle::fromValues(0, 0, 32768, 1), 0));
    // A refused pick leaves the previous 2x1 brush with alpha still on.
    EXPECT_TRUE(brush.isAlphaEnabled());
    EXPECT_EQ(brush.getSizeAsPoint(), (qv::TPoint{2, 1}));
}

TEST_F(TBitmapBrushTest, currentBrushLivesBetweenItsStartAndEndSteps) {
    // The current brush starts as null, exists after createCurrentBrush with the default width of
    // 10, and is null again after freeCurrentBrush.
    EXPECT_EQ(qv::getCurrentBrush(), nullptr);
    qv::createCurrentBrush();
    ASSERT_NE(qv::getCurrentBrush(), nullptr);
    EXPECT_EQ(qv::getCurrentBrush()->getWidth(), 10);
    qv::freeCurrentBrush();
    EXPECT_EQ(qv::getCurrentBrush(), nullptr);
}

// Trimming keeps the smallest rectangle that holds the opaque pixels of every
// frame (alpha decides when the brush has an alpha plane), with every frame
// cut alike; a brush without an opaque pixel keeps its size and its type.
TEST_F(TBitmapBrushTest, trimCropsEveryFrameToTheOpaquePixelsOfAllFrames) {
    // The visible pixels are (3, 4) in frame 1 and (1, 1) in frame 2, so the common box is columns
    // 1..3 and rows 1..4. That gives a 3x4 brush, with each pixel shifted by (-1, -1).
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(7, 6, 2, {kColor}));
    brush.setBrushType(qv::TBrushType::BtText);
    brush.getFramePlanes().getFrame(kColor, 1)->setPixel(3, 4, 5);
    brush.getFramePlanes().getFrame(kColor, 2)->setPixel(1, 1, 6);
    brush.trim();
    EXPECT_EQ(brush.getWidth(), 3);
    EXPECT_EQ(brush.getHeight(), 4);
    EXPECT_EQ(brush.getBrushType(), qv::TBrushType::BtText);
    EXPECT_EQ(pixels(brush, 1), (TRows{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 5}}));
    EXPECT_EQ(pixels(brush, 2), (TRows{{6, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));

    TBitmapBrush single;
    ASSERT_TRUE(single.resize(7, 6, 1, {kColor}));
    single.getFramePlanes().getFrame(kColor, 1)->setPixel(3, 4, 9);
    single.trim();
    // One visible pixel trims to a 1x1 brush holding it.
    EXPECT_EQ(single.getSizeAsPoint(), (qv::TPoint{1, 1}));
    EXPECT_EQ(pixels(single), (TRows{{9}}));

    TBitmapBrush empty;
    ASSERT_TRUE(empty.resize(7, 6, 1, {kColor}));
    empty.trim();
    // A brush with no visible pixel keeps its 7x6 size.
    EXPECT_EQ(empty.getSizeAsPoint(), (qv::TPoint{7, 6}));

    // With an alpha plane an index equal to the transparent one still counts
    // where its alpha is set.
    TBitmapBrush withAlpha;
    // Every colour index is 0, the transparent one. Yet alpha 255 at (2, 1) and 40 at (3, 3) make
    // those pixels count, giving columns 2..3 and rows 1..3, a 2x3 brush.
    ASSERT_TRUE(withAlpha.resize(5, 5, 1, {kColor}));
    ASSERT_TRUE(withAlpha.enableAlpha(true, 8));
    withAlpha.getFramePlanes().getFrame(kAlpha, 1)->fill(0);
    withAlpha.getFramePlanes().getFrame(kAlpha, 1)->setPixel(2, 1, 255);
    withAlpha.getFramePlanes().getFrame(kAlpha, 1)->setPixel(3, 3, 40);
    withAlpha.trim();
    EXPECT_EQ(withAlpha.getSizeAsPoint(), (qv::TPoint{2, 3}));
}
