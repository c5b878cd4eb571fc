// The 3D brush animation without a window: poses per frame, stamping the
// brush into the range of frames, growing the project, and undo as one step.

#include "mainwindow/apBrushAnimation3dRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace qvtest_brush_animation_3d_render {

// The one plane that the projects and brushes here are filled and read in; the alpha plane only
// shows up in snapshot.
constexpr TFrameContainerType kBa3Colour = TFrameContainerType::fctIndexedColor;

// Collects the text of every message popup posted while a test runs. The queue offers each event
// to canProcess first, and FBoxes refers to the fixture's vector, which outlives the queue because
// TearDown frees the queue first.
class TBa3MessageLog : public TAppEventHandler {
public:
    explicit TBa3MessageLog(std::vector<std::string>& boxes) : FBoxes(boxes) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        FBoxes.push_back(static_cast<TMessagePopupEvent&>(event).getText());
    }

private:
    std::vector<std::string>& FBoxes;
};

// Every layer's every frame, byte for byte, and the frame count.
struct TBa3Snapshot {
    // Comparing the frame count as well as the bytes means a project that grew by one empty frame
    // never compares equal to its snapshot from before.
    int32_t frames = 0;
    std::vector<uint8_t> bytes;
    // The defaulted comparison compares the count and the byte vector member by member, so one
    // changed byte anywhere makes two snapshots differ.
    bool operator==(const TBa3Snapshot&) const = default;
};

class TBrushAnimation3dRenderTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // The queue must exist before the log is added to it, and the log must be in place before
        // any render can post a popup.
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TBa3MessageLog>(FBoxes));
        createProjectManager();
    }
    void TearDown() override {
        // The current project is cleared before the manager that created it is freed, and the
        // queue goes last, after the code that might post to it.
        setCurrentProject(nullptr);
        freeProjectManager();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // Fills every pixel of every frame of the active layer with seeded random bytes, so any pixel
    // a render touches by mistake shows up, and the same seed gives the same project. The backup
    // is taken after filling, and the project is made current so that render and undo work on it.
    TProject& makeProject(int32_t width, int32_t height, int32_t frames, uint32_t seed) {
        TProject* project = getProjectManager()->createNewProject(width, height, frames, false, false);
        EXPECT_NE(project, nullptr);
        std::mt19937 random(seed);
        TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    layer->getFramePlanes()->getFrame(kBa3Colour, f)->setPixel(x, y, uint8_t(random()));
        project->backupActiveFrameData();
        setCurrentProject(project);
        return *project;
    }

    // A picture brush whose pixels tell their position apart; index 0 is
    // its transparent colour and marks a hole in the middle row.
    static void makePicture(TBitmapBrush& brush, int32_t width, int32_t height) {
        // A single frame holding only the colour plane; setColors keeps the drawing colour and
        // makes index 0 the transparent one.
        ASSERT_TRUE(brush.resize(width, height, 1, TPlaneTypeSet{kBa3Colour}));
        brush.setBrushType(TBrushType::BtPicture);
        brush.setColors(brush.getColor(), 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                brush.getFrame(kBa3Colour, 1)->setPixel(x, y, uint8_t(1 + (x * 7 + y * 13) % 200));
        brush.getFrame(kBa3Colour, 1)->setPixel(width / 2, height / 2, 0);
    }

    // Copies layer by layer, frame 1 upward, colour before alpha, row by row. Layers without
    // frames and planes a frame lacks are left out, so one layer with only colour gives the
    // frames' colour bytes back to back.
    static TBa3Snapshot snapshot(const TProject& project) {
        TBa3Snapshot shot;
        shot.frames = project.getFrameCount();
        for (const auto& layer : project.getLayerStack().getLayers()) {
            if (!layer->hasFrames()) continue;
            const TFramePlanes& planes = *layer->getFramePlanes();
            for (int32_t f = 1; f <= planes.getFrameCount(); ++f)
                for (TFrameContainerType plane : {kBa3Colour, TFrameContainerType::fctAlpha}) {
                    const TFrame* frame = planes.getFrame(plane, f);
                    if (frame == nullptr) continue;
                    for (int32_t y = 0; y < frame->getHeight(); ++y)
                        for (int32_t x = 0; x < frame->getWidth(); ++x)
                            shot.bytes.push_back(frame->getPixel(x, y));
                }
        }
        return shot;
    }

    // Reads the colour plane of the active layer with frames, the one layer that makeProject
    // filled.
    static uint8_t pixel(const TProject& project, int32_t frame, int32_t x, int32_t y) {
        return project.getLayerStack()
            .getActiveLayerWithFrames()
            ->getFramePlanes()
            ->getFrame(kBa3Colour, frame)
            ->getPixel(x, y);
    }

    std::vector<std::string> FBoxes;
};

TEST_F(TBrushAnimation3dRenderTest, stepsAndPosesFollowTheMotion) {
    // Start position and rotation stay at their defaults of zero, so each expected pose below is
    // the end value times the fraction of the way covered.
    TBrushAnimation3dSettings settings;
    settings.firstFrame = 1;
    settings.lastFrame = 5;
    settings.endPosition = TPoint3{40, -20, 8};
    settings.endRotation = TPoint3{0, 0, 360};
    const struct {
        TMotion3d motion;
        bool cycle;
        std::vector<int32_t> steps;
        double denominator;
    } cases[] = {
        {TMotion3d::mLinear, false, {0, 1, 2, 3, 4}, 4},
        {TMotion3d::mLinear, true, {0, 1, 2, 3, 4}, 5},
        {TMotion3d::mAccelerate, false, {0, 0, 0, 2, 3}, 4},
        {TMotion3d::mDecelerate, false, {0, 1, 2, 4, 4}, 4},
    };
    for (const auto& c : cases) {
        settings.motion = c.motion;
        settings.cycle = c.cycle;
        for (int32_t i = 0; i < 5; ++i) {
            // i counts from 0 at the first frame of the range. For accelerate, frame 3 gets step
            // 2, the way is 2 / 4 = 0.5, so x is 20, y is -10, z is 4 and the z rotation is 180.
            const int32_t step = TBrushAnimation3dRender::stepOf(settings, i);
            EXPECT_EQ(step, c.steps[size_t(i)]) << int(c.motion) << " frame " << i;
            const TBrushPose3d pose = TBrushAnimation3dRender::poseOfStep(settings, step);
            const double way = step / c.denominator;
            EXPECT_NEAR(pose.position.x, 40 * way, 1e-9);
            EXPECT_NEAR(pose.position.y, -20 * way, 1e-9);
            EXPECT_NEAR(pose.position.z, 8 * way, 1e-9);
            EXPECT_NEAR(pose.rotation.z, 360 * way, 1e-9);
        }
    }
    // One frame takes the start pose.
    settings.lastFrame = 1;
    settings.startPosition = TPoint3{3, 4, 5};
    EXPECT_EQ(TBrushAnimation3dRender::stepOf(settings, 0), 0);
    EXPECT_EQ(TBrushAnimation3dRender::poseOfStep(settings, 0).position, (TPoint3{3, 4, 5}));
}

TEST_F(TBrushAnimation3dRenderTest, aBrushAtRestIsStampedAtTheCentreOfEveryFrame) {
    // Even and odd sizes for both picture and brush test the rounding of the centre. With 21 by 15
    // and a 5 by 3 brush, left is floor(10.5 - 2.5) = 8 and top is floor(7.5 - 1.5) = 6; with 20
    // by 16 and 4 by 4, left is 8 and top is 6.
    for (const auto& size : {std::pair{20, 16}, std::pair{21, 15}}) {
        for (const auto& brushSize : {std::pair{5, 3}, std::pair{4, 4}}) {
            TProject& project = makeProject(size.first, size.second, 3, 7u);
            const TBa3Snapshot before = snapshot(project);
            TBitmapBrush brush;
            makePicture(brush, brushSize.first, brushSize.second);
            TBrushAnimation3dSettings settings;
            settings.firstFrame = 1;
            settings.lastFrame = 3;
            // Default settings put start and end at rest, so every frame in the range gets the
            // same unturned stamp.
            ASSERT_TRUE(TBrushAnimation3dRender::render(project, brush, settings, TBrushAnimation3dPaint{}));
            // The brush's middle lies on the picture's middle: its top-left
            // at floor(W / 2 - w / 2).
            const int32_t left = int32_t(std::floor(size.first / 2.0 - brushSize.first / 2.0));
            const int32_t top = int32_t(std::floor(size.second / 2.0 - brushSize.second / 2.0));
            // at walks before.bytes in the order snapshot wrote them, which matches the colour
            // pixels only because the one filled layer has no alpha plane copied.
            size_t at = 0;
            const TFrame& stamp = *brush.getFrame(kBa3Colour, 1);
            for (int32_t f = 1; f <= 3; ++f)
                for (int32_t y = 0; y < size.second; ++y)
                    for (int32_t x = 0; x < size.first; ++x, ++at) {
                        const bool inside =
                            x >= left && x < left + brushSize.first && y >= top && y < top + brushSize.second;
                        const uint8_t brushPixel = inside ? stamp.getPixel(x - left, y - top) : 0;
                        // Index 0 in the brush is transparent, so both the pixels outside the
                        // stamp and the hole in its middle keep their random value from before.
                        const uint8_t expected = brushPixel != 0 ? brushPixel : before.bytes[at];
                        ASSERT_EQ(pixel(project, f, x, y), expected)
                            << "frame " << f << " at " << x << ", " << y;
                    }
            EXPECT_EQ(project.getFrameCount(), 3);
            // Rendering every frame must not leave another frame active afterwards.
            EXPECT_EQ(project.getActiveFrameIndex(), 1);
        }
    }
}

TEST_F(TBrushAnimation3dRenderTest, aRangePastTheLastFrameGrowsTheProjectAndOneUndoTakesAllBack) {
    // A range of 3 to 8 on a 4-frame project needs four new frames, so the frame count must become
    // 8.
    TProject& project = makeProject(24, 18, 4, 11u);
    const TBa3Snapshot before = snapshot(project);
    const int32_t position = project.getOperationHistory().getPosition();
    TBitmapBrush brush;
    makePicture(brush, 6, 5);
    TBrushAnimation3dSettings settings;
    settings.firstFrame = 3;
    settings.lastFrame = 8;
    settings.endPosition = TPoint3{5, -3, 100};
    settings.endRotation = TPoint3{10, 20, 90};
    settings.clearFrames = true;
    ASSERT_TRUE(TBrushAnimation3dRender::render(project, brush, settings, TBrushAnimation3dPaint{}));
    EXPECT_EQ(project.getFrameCount(), 8);
    // However many frames it draws and adds, the render must push exactly one operation onto the
    // history.
    EXPECT_EQ(project.getOperationHistory().getPosition(), position + 1);
    // The first frame of the range, cleared, holds the brush at rest in the
    // middle; the new last frame holds it moved and turned on the
    // transparent colour.
    EXPECT_EQ(pixel(project, 3, 9, 6), brush.getFrame(kBa3Colour, 1)->getPixel(0, 0));
    EXPECT_EQ(pixel(project, 3, 8, 6), 0);
    bool drawn = false;
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 24; ++x)
            drawn = drawn || pixel(project, 8, x, y) != 0;
    EXPECT_TRUE(drawn);
    // The moved brush covers some pixels of frame 8 but not its corner, which stays at the cleared
    // and transparent value 0.
    EXPECT_EQ(pixel(project, 8, 0, 0), 0);
    // The single undo must take back the clearing, the drawing and the four new frames together,
    // leaving a snapshot equal to the first one.
    ASSERT_TRUE(project.getOperationHistory().undo(nullptr));
    EXPECT_EQ(project.getOperationHistory().getPosition(), position);
    EXPECT_TRUE(snapshot(project) == before);
}

TEST_F(TBrushAnimation3dRenderTest, undoRestoresEveryByteOverRandomRenderings) {
    std::mt19937 random(20261214u);
    // Each round draws its sizes, seeds and settings from one fixed seed, so a failing round can
    // be replayed by its number.
    for (int32_t round = 0; round < 24; ++round) {
        const int32_t width = 8 + int32_t(random() % 30);
        const int32_t height = 8 + int32_t(random() % 30);
        const int32_t frames = 1 + int32_t(random() % 5);
        TProject& project = makeProject(width, height, frames, uint32_t(random()));
        const TBa3Snapshot before = snapshot(project);
        const int32_t position = project.getOperationHistory().getPosition();
        TBitmapBrush brush;
        makePicture(brush, 1 + int32_t(random() % 12), 1 + int32_t(random() % 12));
        auto anyPoint = [&random](int32_t range) {
            // random() % (2 * range + 1) gives 0 to 2 * range, and subtracting range shifts that
            // to -range to range; for 20 that is -20 to 20 on each axis.
            return TPoint3{double(int32_t(random() % (2 * range + 1)) - range),
                           double(int32_t(random() % (2 * range + 1)) - range),
                           double(int32_t(random() % (2 * range + 1)) - range)};
        };
        TBrushAnimation3dSettings settings;
        // First and last frame are drawn from 1 to 7 on their own, so ranges run backwards and
        // past the project's end as often as forwards.
        settings.firstFrame = 1 + int32_t(random() % 7);
        settings.lastFrame = 1 + int32_t(random() % 7);
        settings.startPosition = anyPoint(20);
        settings.endPosition = anyPoint(20);
        settings.startRotation = anyPoint(180);
        settings.endRotation = anyPoint(180);
        settings.brushHandle = anyPoint(4);
        // The three lowest values of the motion kind, drawn at random.
        settings.motion = TMotion3d(random() % 3);
        settings.cycle = random() % 2 == 0;
        settings.clearFrames = random() % 2 == 0;
        settings.perspective = random() % 2 == 0;
        settings.bilinear = random() % 2 == 0;
        settings.scale3x = random() % 2 == 0;
        ASSERT_TRUE(TBrushAnimation3dRender::render(project, brush, settings, TBrushAnimation3dPaint{}));
        // The project grows to the highest frame either end of the range names, and never shrinks
        // below its own count.
        EXPECT_EQ(project.getFrameCount(), std::max({frames, settings.firstFrame, settings.lastFrame}));
        // An unchanged history position means the render recorded no operation, so the project
        // must match its snapshot exactly.
        if (project.getOperationHistory().getPosition() == position) {
            // Nothing was drawn and nothing grew: nothing may have changed.
            EXPECT_TRUE(snapshot(project) == before) << "round " << round;
            continue;
        }
        EXPECT_EQ(project.getOperationHistory().getPosition(), position + 1) << "round " << round;
        ASSERT_TRUE(project.getOperationHistory().undo(nullptr));
        EXPECT_TRUE(snapshot(project) == before) << "round " << round;
    }
    // No round may post a message popup, whatever the settings drawn.
    EXPECT_TRUE(FBoxes.empty());
}

TEST_F(TBrushAnimation3dRenderTest, clearingTouchesOnlyTheRangeOfTheActiveLayer) {
    TProject& project = makeProject(16, 16, 6, 3u);
    const TBa3Snapshot before = snapshot(project);
    TBitmapBrush brush;
    makePicture(brush, 2, 2);
    TBrushAnimation3dSettings settings;
    // Backwards: every step goes into frame 5; the cleared frames start there
    // and stop at the project's last frame.
    settings.firstFrame = 5;
    settings.lastFrame = 2;
    // A 2 by 2 brush at (100, 100) lies wholly outside a 16 by 16 picture, so any change to a
    // frame can only come from clearing.
    settings.startPosition = TPoint3{100, 100, 0}; // outside: nothing stamped
    settings.endPosition = TPoint3{100, 100, 0};
    settings.clearFrames = true;
    ASSERT_TRUE(TBrushAnimation3dRender::render(project, brush, settings, TBrushAnimation3dPaint{}));
    EXPECT_EQ(project.getFrameCount(), 6);
    // Each frame's slice of the snapshots is 16 * 16 = 256 bytes long, which holds because the one
    // filled layer has only its colour plane.
    const size_t frameBytes = 16 * 16;
    const TBa3Snapshot after = snapshot(project);
    for (int32_t f = 1; f <= 6; ++f) {
        const std::vector<uint8_t> was(before.bytes.begin() + (f - 1) * frameBytes,
                                       before.bytes.begin() + f * frameBytes);
        const std::vector<uint8_t> is(after.bytes.begin() + (f - 1) * frameBytes,
                                      after.bytes.begin() + f * frameBytes);
        // Frames 5 and 6, from the range's start to the project's last frame, must be all zero;
        // frames 1 to 4, though inside the backward range, stay byte for byte as they were.
        if (f >= 5)
            EXPECT_EQ(is, std::vector<uint8_t>(frameBytes, 0)) << "frame " << f;
        else
            EXPECT_EQ(is, was) << "frame " << f;
    }
    ASSERT_TRUE(project.getOperationHistory().undo(nullptr));
    EXPECT_TRUE(snapshot(project) == before);
}

} // namespace qvtest_brush_animation_3d_render
