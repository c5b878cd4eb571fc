// The Brush menu's commands on brushes without a window: halving and
// doubling within the size limits, the animated-brush frames, outlines with
// colour cycling, shading refusals and the tip history's code limit.

#include "mainwindow/apBrushCommands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apMainFormStateDisplay.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"

using namespace qv;

namespace qvtest_brush_commands {

// The plane that the pictures here are filled and read in; A shortens the axis names passed to the
// size commands.
constexpr TFrameContainerType kBcmColour = TFrameContainerType::fctIndexedColor;
using A = TBrushCommands::TAxis;

// Collects the text of every message popup, so tests can check both which refusals were reported
// and that accepted commands reported none.
class TBcmMessageLog : public TAppEventHandler {
public:
    explicit TBcmMessageLog(std::vector<std::string>& boxes) : FBoxes(boxes) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        FBoxes.push_back(static_cast<TMessagePopupEvent&>(event).getText());
    }

private:
    std::vector<std::string>& FBoxes;
};

class TBrushCommandsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // The queue and the log exist before any command runs, and TearDown frees them after the
        // manager, the reverse of this order.
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TBcmMessageLog>(FBoxes));
        createProjectManager();
    }
    void TearDown() override {
        setCurrentProject(nullptr);
        freeProjectManager();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    // A picture brush whose pixels tell their position apart.
    static void makePicture(TBitmapBrush& brush, int32_t width, int32_t height, int32_t frames = 1) {
        ASSERT_TRUE(brush.resize(width, height, frames, TPlaneTypeSet{kBcmColour}));
        brush.setBrushType(TBrushType::BtPicture);
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    brush.getFrame(kBcmColour, f)->setPixel(x, y, uint8_t(1 + (x * 7 + y * 13 + f) % 200));
    }
    // Copies the current frame's colour plane row by row, so two brushes compare equal only with
    // the same size and pixels.
    static std::vector<uint8_t> pixelsOf(const TBitmapBrush& brush) {
        const TFrame& frame = *brush.getCurrentFrame(kBcmColour);
        std::vector<uint8_t> bytes;
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                bytes.push_back(frame.getPixel(x, y));
        return bytes;
    }

    std::vector<std::string> FBoxes;
};

TEST_F(TBrushCommandsTest, doublingPastTheLargestSideIsRefusedAndChangesNothing) {
    TBitmapBrush brush;
    ASSERT_TRUE(brush.createRectangle(20000, 3));
    // Doubling a 20000-pixel width would give 40000; the command refuses, reports the size
    // message, and leaves both sides unchanged.
    EXPECT_FALSE(TBrushCommands::doubleSize(brush, A::axX));
    EXPECT_EQ(FBoxes, std::vector<std::string>{getText("STRING_CONST.0214")});
    EXPECT_EQ(brush.getWidth(), 20000);
    EXPECT_EQ(brush.getHeight(), 3);
    FBoxes.clear();
    // The message log is cleared first, so the empty check below proves the accepted doubling
    // posted nothing.
    EXPECT_TRUE(TBrushCommands::doubleSize(brush, A::axY));
    EXPECT_EQ(brush.getHeight(), 6);
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtRectangle);
    EXPECT_TRUE(FBoxes.empty());
}

TEST_F(TBrushCommandsTest, halvingAndDoublingKeepTheKindOfBrush) {
    TBitmapBrush line;
    ASSERT_TRUE(line.createRectangle(1, 8));
    // Halving needs at least 2 pixels on each axis it touches. With XY, one side too small refuses
    // the whole command, and the height is not halved either.
    EXPECT_FALSE(TBrushCommands::halveSize(line, A::axX)) << "a 1-pixel-wide brush stays";
    EXPECT_FALSE(TBrushCommands::halveSize(line, A::axXY));
    EXPECT_EQ(line.getWidth(), 1);
    EXPECT_TRUE(TBrushCommands::halveSize(line, A::axY));
    EXPECT_EQ(line.getHeight(), 4);

    TBitmapBrush round;
    ASSERT_TRUE(round.createCircle(5, 5));
    // Halving 5 by 5 gives 5 / 2 = 2 on each side, and the brush stays an oval.
    ASSERT_TRUE(TBrushCommands::halveSize(round, A::axXY));
    EXPECT_EQ(round.getWidth(), 2);
    EXPECT_EQ(round.getHeight(), 2);
    EXPECT_EQ(round.getBrushType(), TBrushType::BtOval);
    TBitmapBrush fresh;
    ASSERT_TRUE(fresh.createCircle(2, 2));
    // The halved oval must equal a fresh 2 by 2 circle pixel for pixel, so shapes are redrawn at
    // the new size rather than scaled.
    EXPECT_EQ(pixelsOf(round), pixelsOf(fresh)) << "drawn anew, not scaled";

    // A picture is scaled: every pixel of the doubled picture is its source pixel.
    TBitmapBrush picture;
    makePicture(picture, 5, 3);
    const std::vector<uint8_t> before = pixelsOf(picture);
    ASSERT_TRUE(TBrushCommands::doubleSize(picture, A::axXY));
    ASSERT_EQ(picture.getWidth(), 10);
    ASSERT_EQ(picture.getHeight(), 6);
    EXPECT_EQ(picture.getBrushType(), TBrushType::BtPicture);
    const std::vector<uint8_t> doubled = pixelsOf(picture);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(doubled[size_t(y * 10 + x)], before[size_t((y / 2) * 5 + x / 2)]) << x << "," << y;
}

TEST_F(TBrushCommandsTest, tipsOfEveryShapeAndSizeAreMadeCentredAndSizeZeroIsNone) {
    TBitmapBrush brush;
    brush.handle.handleType = TBrushHandleType::bhtTopLeft;
    // A tip of size 0 is refused, and the handle kind set before stays as it was, so a refused tip
    // changes nothing.
    EXPECT_FALSE(TBrushCommands::makeTip(brush, TBrushType::BtOval, 0, 0));
    EXPECT_EQ(brush.handle.handleType, TBrushHandleType::bhtTopLeft);
    // Only shape tips can be made this way; a picture tip is refused even at a valid size.
    EXPECT_FALSE(TBrushCommands::makeTip(brush, TBrushType::BtPicture, 3, 3));
    ASSERT_TRUE(TBrushCommands::makeTip(brush, TBrushType::BtOval, 4, 4));
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtOval);
    EXPECT_EQ(brush.getWidth(), 4);
    // A new tip gets a centred handle, whatever kind the brush had before.
    EXPECT_EQ(brush.handle.handleType, TBrushHandleType::bhtCenter);
}

TEST_F(TBrushCommandsTest, animatedBrushFramesGoRound) {
    TBitmapBrush single;
    makePicture(single, 2, 2, 1);
    // With one frame there is nowhere to step: the call returns false and the frame stays at 1.
    EXPECT_FALSE(TBrushCommands::stepFrame(single, true));
    EXPECT_EQ(single.getCurrentFrameIndex(), 1);
    TBitmapBrush brush;
    makePicture(brush, 2, 2, 5);
    brush.setCurrentFrameIndex(5);
    // Stepping forward from the last of 5 frames wraps to 1, and stepping back from 1 wraps to 5.
    ASSERT_TRUE(TBrushCommands::stepFrame(brush, true));
    EXPECT_EQ(brush.getCurrentFrameIndex(), 1);
    ASSERT_TRUE(TBrushCommands::stepFrame(brush, false));
    EXPECT_EQ(brush.getCurrentFrameIndex(), 5);
    ASSERT_TRUE(TBrushCommands::stepFrame(brush, false));
    EXPECT_EQ(brush.getCurrentFrameIndex(), 4);
    // gotoFrame(false) jumps to the first frame, and returns false when the brush is already
    // there; gotoFrame(true) jumps to the last.
    EXPECT_TRUE(TBrushCommands::gotoFrame(brush, false));
    EXPECT_EQ(brush.getCurrentFrameIndex(), 1);
    EXPECT_FALSE(TBrushCommands::gotoFrame(brush, false));
    EXPECT_TRUE(TBrushCommands::gotoFrame(brush, true));
    EXPECT_EQ(brush.getCurrentFrameIndex(), 5);
}

TEST_F(TBrushCommandsTest, anOutlineWithColorCyclingStepsTheBrushColorAlongTheGradient) {
    TProject* project = getProjectManager()->createNewProject(8, 8, 1, false, false);
    ASSERT_NE(project, nullptr);
    TGradientCollection& gradients = project->getGradients();
    gradients.clear();
    TGradient* gradient = gradients.addGradient();
    // The only gradient, covering 30 to 34, is selected; it is where cycling takes its next colour
    // from.
    gradient->setRange(30, 34);
    gradients.setSelectedGradient(gradient);
    TBitmapBrush brush;
    ASSERT_TRUE(brush.createRectangle(3, 3));
    brush.setColors(31, 0);
    int32_t next = 0;
    // Each outline adds one pixel on every side: 3 becomes 5, then 7. With plain painting, next
    // comes back as -1, meaning no colour change.
    ASSERT_TRUE(TBrushCommands::addOutline(brush, 31, false, TPaintMode::PMPaint, project, next));
    EXPECT_EQ(next, -1) << "plain painting keeps the colour";
    EXPECT_EQ(brush.getWidth(), 5);
    ASSERT_TRUE(TBrushCommands::addOutline(brush, 31, true, TPaintMode::PMCycle, project, next));
    EXPECT_EQ(brush.getWidth(), 7);
    // With cycling, next is a colour inside the gradient's range, and the brush colour becomes
    // that index.
    ASSERT_GE(next, 30);
    ASSERT_LE(next, 34);
    EXPECT_EQ(brush.getColor(), uint8_t(next));
    // Every opaque pixel of the brush has the new colour.
    for (uint8_t pixel : pixelsOf(brush))
        EXPECT_TRUE(pixel == brush.getTransparentColor() || pixel == uint8_t(next));

    TBitmapBrush large;
    ASSERT_TRUE(large.createRectangle(TBitmapBrush::kMaxBrushSide, 2));
    // An outline would make a brush already at the largest side wider still, so it is refused and
    // the width stays.
    EXPECT_FALSE(TBrushCommands::addOutline(large, 31, false, TPaintMode::PMPaint, project, next));
    EXPECT_EQ(large.getWidth(), TBitmapBrush::kMaxBrushSide);
}

TEST_F(TBrushCommandsTest, shadingAPictureNeedsAMultiShadeGradient) {
    TProject* project = getProjectManager()->createNewProject(8, 8, 1, false, false);
    ASSERT_NE(project, nullptr);
    project->getGradients().clear();
    TBitmapBrush brush;
    makePicture(brush, 4, 4);
    const std::vector<uint8_t> before = pixelsOf(brush);
    int32_t next = 0;
    // With no gradients at all, shading is refused with the multi-shade message and every pixel
    // stays as it was.
    EXPECT_FALSE(TBrushCommands::shade(*project, brush, true, next));
    EXPECT_EQ(FBoxes,
              std::vector<std::string>{getText("STRING_CONST.gradient.noGradientForMultiShadeAvailable")});
    EXPECT_EQ(pixelsOf(brush), before);

    TGradient* gradient = project->getGradients().addGradient();
    gradient->setRange(1, 200);
    // A gradient covering 1 to 200 with multi-shade on makes shading succeed, and next stays -1.
    gradient->multiShadeEnabled = true;
    FBoxes.clear();
    ASSERT_TRUE(TBrushCommands::shade(*project, brush, true, next));
    EXPECT_EQ(next, -1);
    const std::vector<uint8_t> shaded = pixelsOf(brush);
    // Each pixel below 200, the gradient's top, must move up one index; pixels already at 200 are
    // not checked.
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] < 200) {
            EXPECT_EQ(shaded[i], before[i] + 1) << i;
        }
}

TEST_F(TBrushCommandsTest, shrinkingNeedsThreePixelsAndSingleColourKeepsTheShape) {
    TBitmapBrush small;
    ASSERT_TRUE(small.createRectangle(2, 5));
    // Shrinking takes one pixel off each side, so a side needs at least 3; the 2-wide brush is
    // refused and keeps its width, while 5 becomes 3.
    EXPECT_FALSE(TBrushCommands::shrink(small));
    EXPECT_EQ(small.getWidth(), 2);
    TBitmapBrush brush;
    ASSERT_TRUE(brush.createRectangle(5, 5));
    ASSERT_TRUE(TBrushCommands::shrink(brush));
    EXPECT_EQ(brush.getWidth(), 3);

    TBitmapBrush picture;
    makePicture(picture, 4, 3);
    picture.setTransColor(0);
    picture.getFrame(kBcmColour, 1)->setPixel(1, 1, 0);
    // In a 4-wide picture, pixel (1, 1) sits at 1 * 4 + 1 = 5 in row order. Being the transparent
    // index 0, it stays 0 while every other pixel takes 77.
    TBrushCommands::makeSingleColored(picture, 77);
    const std::vector<uint8_t> single = pixelsOf(picture);
    for (size_t i = 0; i < single.size(); ++i)
        EXPECT_EQ(single[i], i == 5 ? 0 : 77) << i;
}

// Tips larger than the tip code holds stay out of the history; they never
// appear there with a cut size.
TEST_F(TBrushCommandsTest, tipsBeyondTheCodeStayOutOfTheHistory) {
    TBrushTipHistory history(fixedBrushTips());
    // 4095 by 4095 is stored, while 5000 on both sides and a width of 4096 are refused.
    EXPECT_TRUE(history.add(TBrushType::BtRectangle, 4095, 4095));
    EXPECT_FALSE(history.add(TBrushType::BtRectangle, 5000, 5000));
    EXPECT_FALSE(history.add(TBrushType::BtOval, 4096, 12));
    // After refused adds, getChecked returns 0, and the tip list holds only the one accepted tip.
    EXPECT_EQ(history.getChecked(), 0u) << "nothing is checked for a tip without a code";
    ASSERT_EQ(history.getTips().size(), 1u);
    TBrushType shape{};
    int32_t width = 0, height = 0;
    decodeBrushTip(history.getTips()[0], shape, width, height);
    EXPECT_EQ(shape, TBrushType::BtRectangle);
    EXPECT_EQ(width, 4095);
    EXPECT_EQ(height, 4095);
    std::mt19937 random(4);
    // Random sizes up to 8000 mix tips that fit the code with tips that do not. Every stored tip
    // must still decode to a shape with both sides at least 1, and the checked tip is the new
    // tip's code only when both sides are 4095 or less.
    for (int i = 0; i < 500; ++i) {
        const int32_t w = 1 + int32_t(random() % 8000), h = 1 + int32_t(random() % 8000);
        const TBrushType chosen = random() % 2 ? TBrushType::BtOval : TBrushType::BtRectangle;
        history.add(chosen, w, h);
        for (uint32_t tip : history.getTips()) {
            decodeBrushTip(tip, shape, width, height);
            ASSERT_TRUE(shape == TBrushType::BtOval || shape == TBrushType::BtRectangle);
            ASSERT_GE(width, 1);
            ASSERT_GE(height, 1);
        }
        ASSERT_EQ(history.getChecked(), w <= 4095 && h <= 4095 ? encodeBrushTip(chosen, w, h) : 0u);
    }
}

} // namespace qvtest_brush_commands
