/*
 * Tests how TPenPressureTranslator turns a pen pressure between 0 and 1 into values drawn from the
 * global pen-tablet presets: brush size, brush scale, animation frame, opacity, halftone, gradient
 * level and paint-mode scale. The fixture resets qv::appPresets.penTabletSettings to a known
 * table, creates the drawing-tablet back end and installs a query that says whether the active
 * tool takes pressure. The pen helper then sends each sample both to the back end and to the
 * fixture's own translator. Some answers depend on the back end having seen a pen, others on the
 * translator's stored pressure. TearDown undoes each setup step, so the process-wide presets and
 * tablet are left as they were found.
 */
#include "tools/framework/apPenPressureTranslator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "appframe/apSystemPresets.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apToolManager.h"

using qv::TBitmapBrush;
using qv::TDrawingTabletQt;
using qv::TInputUtils;
using qv::TPaintMode;
using qv::TPenPressureTranslator;
using qv::TPenTabletSettings;

namespace {

// The pen-tablet defaults, a fresh back end and a tool that takes pressure.
class PenPressureTranslator : public ::testing::Test {
protected:
    void SetUp() override {
        // appPresets is process-wide, so the original pen settings are saved here and written back
        // in TearDown; every test below starts from the table that follows.
        FSavedSettings = qv::appPresets.penTabletSettings;
        TPenTabletSettings& pen = qv::appPresets.penTabletSettings;
        pen = TPenTabletSettings{};
        // Only brush size is enabled, mapped over 1 .. 8; each entry holds the flag and then the
        // two ends of its range. Tests switch on the other entries they check.
        pen.brushSizePressureSetting = {true, 1, 8};
        pen.brushScalePressureSetting = {false, 1, 100};
        pen.halftonePressureSetting = {false, 0, 100};
        pen.gradientPressureSetting = {false, 0, 100};
        pen.modeScalePressureSetting = {false, 20, 100};
        pen.opacityPressureSetting = {false, 0, 100};
        pen.animBrushPressureSetting = {false, 0, 100};
        // Pressures below 10 % map to the first end of a range and pressures from 90 % on map to
        // the second end; between these limits the range is covered linearly.
        pen.minPressure = 10;
        pen.maxPressure = 90;
        TInputUtils::createDrawingTablet();
        // The lambda captures this and reads FToolTakesPressure on each call, so a test can flip
        // the flag to stand for a tool without pressure support.
        TPenPressureTranslator::setActiveToolPressureQuery([this] { return FToolTakesPressure; });
    }
    void TearDown() override {
        // Cleared first, because the installed lambda points into this fixture object.
        TPenPressureTranslator::setActiveToolPressureQuery(nullptr);
        TInputUtils::freeDrawingTablet();
        qv::appPresets.penTabletSettings = FSavedSettings;
    }
    TDrawingTabletQt& tablet() { return static_cast<TDrawingTabletQt&>(*TInputUtils::getDrawingTablet()); }
    // The pen touches the surface with the given pressure.
    void pen(double pressure, bool eraser = false) {
        qv::TPenSample sample;
        sample.pressure = pressure;
        // A zero pressure counts as the tip leaving the surface, which is how tests lift the pen.
        sample.tip = pressure > 0;
        sample.eraser = eraser;
        tablet().processPenSample(sample);
        // FTranslator is a local object, not the process-wide one the back end reports to, so it
        // is given the same pressure directly.
        FTranslator.processPressureReport(pressure);
    }
    TPenTabletSettings& settings() { return qv::appPresets.penTabletSettings; }

    TPenTabletSettings FSavedSettings;
    TPenPressureTranslator FTranslator;
    bool FToolTakesPressure = true;
};

} // namespace

// Worked with limits 10 and 90: pressure 0.5 lies (50 - 10) / 80 = 0.5 of the way, giving 1 + 7 *
// 0.5 = 4.5; 0.7 gives 1 + 7 * 0.75 = 6.25; 0.8999 gives 7.999125. A range given high to low runs
// backwards: 0.3 on 100 .. 20 gives 100 - 80 * 0.25 = 80. Outside the limits the result stays at
// the nearer end, and when a equals b that value holds throughout.
TEST(PenPressureMapping, table) {
    const struct {
        double pressure;
        int32_t a, b;
        double percent;
    } cases[] = {
        {0.0, 1, 8, 1},      {0.05, 1, 8, 1},    {0.0999, 1, 8, 1},        {0.1, 1, 8, 1},
        {0.5, 1, 8, 4.5},    {0.7, 1, 8, 6.25},  {0.8999, 1, 8, 7.999125}, {0.9, 1, 8, 8},
        {0.95, 1, 8, 8},     {1.0, 1, 8, 8},     {0.05, 100, 20, 100},     {0.5, 100, 20, 60},
        {0.95, 100, 20, 20}, {0.3, 100, 20, 80}, {0.5, 7, 7, 7},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TPenPressureTranslator::mapPressureToPercent(c.pressure, c.a, c.b, 10, 90), c.percent,
                    1e-9)
            << c.pressure << " " << c.a << ".." << c.b;
    // Equal limits never divide: below is a, from the limit on b.
    EXPECT_DOUBLE_EQ(TPenPressureTranslator::mapPressureToPercent(0.49, 0, 100, 50, 50), 0);
    EXPECT_DOUBLE_EQ(TPenPressureTranslator::mapPressureToPercent(0.5, 0, 100, 50, 50), 100);
}

// Sizes are the mapped value rounded to the nearest integer: 4.5 at pressure 0.5 becomes 5, and
// 6.25 at 0.7 becomes 6.
TEST_F(PenPressureTranslator, brushSizeFromPressure) {
    const struct {
        double pressure;
        int32_t size;
    } cases[] = {{0.05, 1}, {0.1, 1}, {0.5, 5}, {0.7, 6}, {0.95, 8}, {1.0, 8}};
    for (const auto& c : cases) {
        FTranslator.setPressure(c.pressure);
        EXPECT_EQ(FTranslator.getBrushSizeForPressure(), c.size) << c.pressure;
    }
    // The settings are read on each call, not cached: changing the range alone moves a light touch
    // to the new minimum of 4.
    settings().brushSizePressureSetting = {true, 4, 12};
    FTranslator.setPressure(0.05);
    EXPECT_EQ(FTranslator.getBrushSizeForPressure(), 4);
}

TEST_F(PenPressureTranslator, brushScaleKeepsTheAspect) {
    settings().brushScalePressureSetting = {true, 1, 25};
    FTranslator.setPressure(0.95); // f = 0.25
    // Both sides get the same factor: 10 * 0.25 = 2.5 rounds to 3 and 20 * 0.25 = 5, and swapping
    // width and height swaps the result.
    EXPECT_EQ(FTranslator.getScaledBrushSize(10, 20), (qv::TPoint{3, 5}));
    EXPECT_EQ(FTranslator.getScaledBrushSize(20, 10), (qv::TPoint{5, 3}));
    FTranslator.setPressure(0.0); // f = 0.01: never below one pixel
    EXPECT_EQ(FTranslator.getScaledBrushSize(10, 20), (qv::TPoint{1, 1}));
}

TEST_F(PenPressureTranslator, animatedBrushFrame) {
    settings().animBrushPressureSetting.enabled = true;
    // brushRedefined rewrites the animation range to 1 .. the frame count given, so pressure 0.5
    // then maps to frame 1 + 4 * 0.5 = 3.
    FTranslator.brushRedefined(5);
    EXPECT_EQ(settings().animBrushPressureSetting.minScale, 1);
    EXPECT_EQ(settings().animBrushPressureSetting.maxScale, 5);
    const struct {
        double pressure;
        int32_t frame;
    } cases[] = {{0.0, 1}, {0.5, 3}, {0.95, 5}};
    for (const auto& c : cases) {
        FTranslator.setPressure(c.pressure);
        EXPECT_EQ(FTranslator.getAnimBrushFrame(5), c.frame) << c.pressure;
    }
    pen(0.5);
    // The check needs a pen report first, and a brush with one frame has nothing to animate.
    EXPECT_TRUE(FTranslator.canApplyAnimBrush(5, true));
    EXPECT_FALSE(FTranslator.canApplyAnimBrush(1, true));
}

TEST_F(PenPressureTranslator, pressureLock) {
    // While locked, getPressure in this sequence keeps the highest value set, 0.6, and the latest
    // value, 0.4, is held aside; unlocking makes the held value current.
    FTranslator.setLockPressure(true);
    for (double p : {0.3, 0.6, 0.4})
        FTranslator.setPressure(p);
    EXPECT_DOUBLE_EQ(FTranslator.getPressure(), 0.6);
    EXPECT_DOUBLE_EQ(FTranslator.getPressureStoredWhileLock(), 0.4);
    FTranslator.setLockPressure(false);
    EXPECT_DOUBLE_EQ(FTranslator.getPressure(), 0.4);

    FTranslator.setLockPressure(true);
    FTranslator.setPressure(0.8);
    FTranslator.setPressure(0.5);
    FTranslator.setPressure(0.0); // lifting the pen ends the lock's effect
    EXPECT_DOUBLE_EQ(FTranslator.getPressure(), 0.0);
    EXPECT_DOUBLE_EQ(FTranslator.getPressureStoredWhileLock(), 0.0);
    FTranslator.setLockPressure(false);
    EXPECT_DOUBLE_EQ(FTranslator.getPressure(), 0.0);
}

TEST_F(PenPressureTranslator, noPressureWithoutATabletReportOrAPressureTool) {
    // The back end exists, but no pen has reported: a mouse user.
    EXPECT_FALSE(FTranslator.canUsePressure(false));
    EXPECT_FALSE(FTranslator.canApplyBrushSize(true, false));
    pen(0.5);
    EXPECT_TRUE(FTranslator.canUsePressure(true));
    EXPECT_TRUE(FTranslator.canApplyBrushSize(true, true));
    EXPECT_FALSE(FTranslator.canApplyBrushSize(false, true)); // a picture brush
    EXPECT_TRUE(FTranslator.getPenDown());
    // The tool query is consulted on each call, so changing the flag takes effect at once.
    FToolTakesPressure = false;
    EXPECT_FALSE(FTranslator.canUsePressure(false));
    settings().opacityPressureSetting.enabled = true;
    EXPECT_FALSE(FTranslator.canApplyOpacity());
    FToolTakesPressure = true;
    EXPECT_TRUE(FTranslator.canApplyOpacity());
    // Once the pen leaves proximity, the call with true answers false while the call with false
    // still answers true.
    tablet().processProximity(false);
    EXPECT_FALSE(FTranslator.canUsePressure(true));
    EXPECT_TRUE(FTranslator.canUsePressure(false));
}

TEST_F(PenPressureTranslator, paintValues) {
    TPenTabletSettings& pen_ = settings();
    pen_.opacityPressureSetting = {true, 0, 100};
    pen_.halftonePressureSetting = {true, 0, 100};
    pen_.gradientPressureSetting = {true, 0, 100};
    pen_.modeScalePressureSetting = {true, 20, 150};
    pen(0.5);
    EXPECT_TRUE(FTranslator.canApplyOpacity());
    // With the range 0 .. 100 at pressure 0.5 the opacity is 50; the 77 passed in is not used
    // while pressure applies.
    EXPECT_EQ(FTranslator.getOpacityValue(77), 50);
    EXPECT_TRUE(FTranslator.canApplyHalftone());
    // Halftone is given in 256ths: half pressure gives 128 and full pressure gives 256.
    EXPECT_EQ(FTranslator.getHalftoneValue(), 128);
    EXPECT_TRUE(FTranslator.canApplyGradientColor());
    EXPECT_DOUBLE_EQ(FTranslator.getGradientLevel(), 0.5);
    // 20 + 130 * 0.5 = 85.
    EXPECT_TRUE(FTranslator.canApplyPaintModeScale(TPaintMode::PMBrighten));
    EXPECT_FALSE(FTranslator.canApplyPaintModeScale(TPaintMode::PMPaint));
    EXPECT_EQ(FTranslator.getPaintModeScale(TPaintMode::PMBrighten), 85);
    pen(1.0);
    // At full pressure the range 20 .. 150 ends at 150, but Brighten stops at 100 while Shade and
    // MultiShade reach the full 150, so the ceiling depends on the mode. PMPaint takes no scale at
    // all.
    EXPECT_EQ(FTranslator.getPaintModeScale(TPaintMode::PMBrighten), 100);
    EXPECT_EQ(FTranslator.getPaintModeScale(TPaintMode::PMShade), 150);
    EXPECT_EQ(FTranslator.getPaintModeScale(TPaintMode::PMMultiShade), 150);
    EXPECT_EQ(FTranslator.getHalftoneValue(), 256);

    // The eraser end turns every pressure-driven paint value off.
    pen(0.5, true);
    EXPECT_TRUE(FTranslator.isEraserInUse());
    EXPECT_FALSE(FTranslator.canApplyOpacity());
    EXPECT_FALSE(FTranslator.canApplyHalftone());
    EXPECT_FALSE(FTranslator.canApplyGradientColor());
    EXPECT_FALSE(FTranslator.canApplyPaintModeScale(TPaintMode::PMBrighten));

    pen_.opacityPressureSetting.enabled = false;
    pen_.gradientPressureSetting.enabled = false;
    pen_.modeScalePressureSetting.enabled = false;
    // With an entry disabled, opacity falls back to the value passed in, while the gradient level
    // and the mode scale read 0.
    EXPECT_EQ(FTranslator.getOpacityValue(77), 77);
    EXPECT_DOUBLE_EQ(FTranslator.getGradientLevel(), 0);
    EXPECT_EQ(FTranslator.getPaintModeScale(TPaintMode::PMShade), 0);
}

TEST_F(PenPressureTranslator, eraserOption) {
    TPaintMode mode = TPaintMode::PMPaint;
    bool inverse = false;
    // With the default eraser mode the paint mode is kept and the stroke becomes inverse.
    FTranslator.applyEraserOption(mode, inverse, false);
    EXPECT_EQ(mode, TPaintMode::PMPaint);
    EXPECT_TRUE(inverse);

    // In emErase mode the paint mode becomes PMErase, and in both calls inverse ends up equal to
    // the third argument.
    settings().eraserMode = qv::TEraserMode::emErase;
    inverse = false;
    FTranslator.applyEraserOption(mode, inverse, false);
    EXPECT_EQ(mode, TPaintMode::PMErase);
    EXPECT_FALSE(inverse);
    mode = TPaintMode::PMPaint;
    FTranslator.applyEraserOption(mode, inverse, true);
    EXPECT_EQ(mode, TPaintMode::PMErase);
    EXPECT_TRUE(inverse);
}

TEST_F(PenPressureTranslator, backEndReportsReachTheProcessWideTranslator) {
    // Here the process-wide translator receives the samples, not FTranslator; it is freed at the
    // end so that later tests start without it.
    qv::createPenPressureTranslator();
    qv::TPenPressureTranslator* translator = qv::getPenPressureTranslator();
    TInputUtils::getDrawingTablet(true);
    qv::TPenSample sample;
    sample.pressure = 0.5;
    sample.tip = true;
    tablet().processPenSample(sample);
    EXPECT_DOUBLE_EQ(translator->getPressure(), 0.5);
    EXPECT_TRUE(translator->getPenDown());
    // A zero-pressure sample lifts the pen.
    sample.pressure = 0;
    tablet().processPenSample(sample);
    EXPECT_FALSE(translator->getPenDown());
    qv::freePenPressureTranslator();
}

// The brush changes themselves: a plain brush is rebuilt at the pressure's
// side, any brush is scaled from its defined size, an animated brush shows
// the pressure's frame.
TEST_F(PenPressureTranslator, brushSizeRebuildsPlainBrushesOnly) {
    const struct {
        double pressure;
        int32_t side;
    } cases[] = {{0.05, 1}, {0.5, 5}, {0.7, 6}, {0.95, 8}};
    // Both shapes start at 3 x 3 and are rebuilt to the pressure's side, 0.5 giving 5 and 0.7
    // giving 6, and they keep their brush type.
    for (bool oval : {false, true}) {
        TBitmapBrush brush;
        ASSERT_TRUE(oval ? brush.createCircle(3, 3) : brush.createRectangle(3, 3));
        for (const auto& c : cases) {
            pen(c.pressure);
            ASSERT_TRUE(FTranslator.canApplyBrushSize(brush, true));
            FTranslator.applyBrushSize(brush);
            EXPECT_EQ(brush.getWidth(), c.side) << c.pressure;
            EXPECT_EQ(brush.getHeight(), c.side) << c.pressure;
            EXPECT_EQ(brush.getBrushType(), oval ? qv::TBrushType::BtOval : qv::TBrushType::BtRectangle);
        }
    }
    // A picture brush ignores the size setting.
    TBitmapBrush picture;
    // resize with a colour plane gives a picture brush; canApplyBrushSize rejects it and
    // applyBrushSize leaves it at 6 x 4.
    ASSERT_TRUE(picture.resize(6, 4, 1, {qv::TFrameContainerType::fctIndexedColor}));
    pen(0.95);
    EXPECT_FALSE(FTranslator.canApplyBrushSize(picture, true));
    FTranslator.applyBrushSize(picture);
    EXPECT_EQ(picture.getSizeAsPoint(), (qv::TPoint{6, 4}));
}

TEST_F(PenPressureTranslator, brushScaleStartsFromTheDefinedSize) {
    // Equal ends make the factor 25 % at any pressure, so 10 x 20 becomes 2.5 x 5, rounded to 3 x
    // 5.
    settings().brushScalePressureSetting = {true, 25, 25};
    TBitmapBrush rectangle;
    ASSERT_TRUE(rectangle.createRectangle(10, 20));
    pen(0.5);
    ASSERT_TRUE(FTranslator.canApplyBrushScale(true));
    FTranslator.applyBrushScale(rectangle);
    EXPECT_EQ(rectangle.getSizeAsPoint(), (qv::TPoint{3, 5}));
    // Applied again: still a quarter of the defined size, not of the last one.
    FTranslator.applyBrushScale(rectangle);
    EXPECT_EQ(rectangle.getSizeAsPoint(), (qv::TPoint{3, 5}));

    // A picture brush asks for its pen tip back before it is scaled.
    qv::createAppEventQueue();
    int restores = 0;
    qv::getAppEventQueue()->addHandler(std::make_unique<qv::TEmbeddedAppEventHandler>(
        [](const qv::TAppEvent& event) {
            return dynamic_cast<const qv::TBrushPenTipRestoreRequiredEvent*>(&event) != nullptr;
        },
        [&restores](qv::TAppEvent&) { ++restores; }));
    TBitmapBrush picture;
    ASSERT_TRUE(picture.resize(8, 4, 1, {qv::TFrameContainerType::fctIndexedColor}));
    // One restore request is posted, and 8 x 4 at 25 % gives 2 x 1.
    FTranslator.applyBrushScale(picture);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(picture.getSizeAsPoint(), (qv::TPoint{2, 1}));
    qv::freeAppEventQueue();
}

namespace {

// A picture brush whose every pixel of every frame differs from its neighbours.
void paintPattern(TBitmapBrush& brush, int32_t seed) {
    // Frames are numbered from 1. Each value lies in 1 .. 251, so no pixel is 0 and a later write
    // of 0 is a real change.
    for (int32_t index = 1; index <= brush.getFrameCount(); ++index) {
        qv::TFrame* frame = brush.getFrame(qv::TFrameContainerType::fctIndexedColor, index);
        for (int32_t y = 0; y < brush.getHeight(); ++y)
            for (int32_t x = 0; x < brush.getWidth(); ++x)
                frame->setPixel(x, y, uint8_t((x * 7 + y * 13 + index * 31 + seed) % 251 + 1));
    }
}

bool samePixels(const TBitmapBrush& a, const TBitmapBrush& b) {
    // Brushes that differ in size or frame count never match; otherwise each colour frame must be
    // equal.
    if (a.getSizeAsPoint() != b.getSizeAsPoint() || a.getFrameCount() != b.getFrameCount()) return false;
    for (int32_t index = 1; index <= a.getFrameCount(); ++index)
        if (!a.getFrame(qv::TFrameContainerType::fctIndexedColor, index)
                 ->equals(*b.getFrame(qv::TFrameContainerType::fctIndexedColor, index)))
            return false;
    return true;
}

} // namespace

// Each pressure report scales the picture the user defined, not the last
// scaled one: a light touch does not shrink the brush for good.
TEST_F(PenPressureTranslator, pictureBrushScalesFromItsKeptPenTip) {
    // Scale runs 10 % .. 100 %. Pressure 0.05 is below the lower limit, so 20 at 10 % gives 2; 0.5
    // gives 55 %, and 20 * 0.55 = 11; 1.0 gives back the full 20 x 20 picture.
    settings().brushScalePressureSetting = {true, 10, 100};
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(20, 20, 3, {qv::TFrameContainerType::fctIndexedColor}));
    paintPattern(brush, 0);
    // This clone is the reference that the brush must match again at full pressure.
    const std::unique_ptr<TBitmapBrush> original = brush.clone();
    ASSERT_NE(original, nullptr);

    pen(0.05);
    FTranslator.applyBrushScale(brush);
    EXPECT_EQ(brush.getSizeAsPoint(), (qv::TPoint{2, 2}));
    pen(0.5);
    FTranslator.applyBrushScale(brush);
    EXPECT_EQ(brush.getSizeAsPoint(), (qv::TPoint{11, 11}));
    // The active frame and the handle chosen meanwhile stay as they are.
    brush.setCurrentFrameIndex(3);
    brush.handle.handleType = qv::TBrushHandleType::bhtTopLeft;
    pen(1.0);
    FTranslator.applyBrushScale(brush);
    EXPECT_TRUE(samePixels(brush, *original));
    EXPECT_EQ(brush.getCurrentFrameIndex(), 3);
    EXPECT_EQ(brush.handle.handleType, qv::TBrushHandleType::bhtTopLeft);

    // A brush defined anew between two reports is the new pen tip; the old
    // picture never comes back.
    pen(0.05);
    FTranslator.applyBrushScale(brush);
    // The brush is redefined after a scale: 30 x 10 at 10 % gives 3 x 1, and full pressure brings
    // back this new picture.
    ASSERT_TRUE(brush.resize(30, 10, 1, {qv::TFrameContainerType::fctIndexedColor}));
    paintPattern(brush, 5);
    const std::unique_ptr<TBitmapBrush> second = brush.clone();
    FTranslator.applyBrushScale(brush);
    EXPECT_EQ(brush.getSizeAsPoint(), (qv::TPoint{3, 1}));
    pen(1.0);
    FTranslator.applyBrushScale(brush);
    EXPECT_TRUE(samePixels(brush, *second));

    // A brush changed in place after a scale (here: one pixel) is the new
    // pen tip as well.
    pen(0.5);
    FTranslator.applyBrushScale(brush);
    // Changes one pixel of the scaled brush, so that full pressure must bring back the edited
    // brush.
    brush.getFrame(qv::TFrameContainerType::fctIndexedColor, 1)->setPixel(0, 0, 0);
    const std::unique_ptr<TBitmapBrush> edited = brush.clone();
    pen(1.0);
    FTranslator.applyBrushScale(brush);
    EXPECT_TRUE(samePixels(brush, *edited));
}

TEST_F(PenPressureTranslator, animatedBrushShowsThePressureFrame) {
    // Pressure maps to frames 1 .. 5 as in the earlier test: 0.05 is below the limit and gives 1,
    // 0.5 gives 3 and 0.95 gives 5. Each application that changes the frame posts one
    // frame-changed event.
    settings().animBrushPressureSetting = {true, 1, 5};
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(2, 2, 5, {qv::TFrameContainerType::fctIndexedColor}));
    qv::createAppEventQueue();
    int frameEvents = 0;
    qv::getAppEventQueue()->addHandler(std::make_unique<qv::TEmbeddedAppEventHandler>(
        [](const qv::TAppEvent& event) {
            return dynamic_cast<const qv::TBrushActiveFrameChangedEvent*>(&event) != nullptr;
        },
        [&frameEvents](qv::TAppEvent&) { ++frameEvents; }));
    pen(0.05);
    ASSERT_TRUE(FTranslator.canApplyAnimBrush(brush, true));
    FTranslator.applyAnimBrush(brush);
    EXPECT_EQ(brush.getCurrentFrameIndex(), 1);
    pen(0.5);
    FTranslator.applyAnimBrush(brush);
    EXPECT_EQ(brush.getCurrentFrameIndex(), 3);
    pen(0.95);
    FTranslator.applyAnimBrush(brush);
    EXPECT_EQ(brush.getCurrentFrameIndex(), 5);
    EXPECT_EQ(frameEvents, 3);
    // A single-frame brush is left alone.
    TBitmapBrush still;
    EXPECT_FALSE(FTranslator.canApplyAnimBrush(still, true));
    FTranslator.applyAnimBrush(still);
    EXPECT_EQ(frameEvents, 3);
    qv::freeAppEventQueue();
}

// Without an answer of their own, the tool manager's tool in use decides:
// a drawing tool that supports pressure takes it, other tools do not.
TEST_F(PenPressureTranslator, theToolInUseDecidesWhetherPressureApplies) {
    // Removing the fixture's query makes the translator ask the tool manager instead; before a
    // tool manager exists the answer is no.
    TPenPressureTranslator::setActiveToolPressureQuery(nullptr);
    pen(0.5);
    EXPECT_FALSE(FTranslator.canUsePressure(false)) << "no tool manager, no tool";
    qv::createToolManager();
    qv::TToolManager& manager = *qv::getToolManager();
    for (const qv::TToolIdentifier id :
         {qv::TToolIdentifier::tlPaintContinuous, qv::TToolIdentifier::tlPaintDotted}) {
        manager.setActiveTool(id);
        const qv::TCanvasTool* tool = manager.getActiveTool(false);
        ASSERT_NE(tool, nullptr);
        // The expected value is computed from the tool itself, a draw tool that supports pressure,
        // rather than fixed.
        EXPECT_EQ(FTranslator.canUsePressure(false), tool->isDrawTool() && tool->supportsPressure());
        EXPECT_TRUE(tool->supportsPressure()) << "the freehand tools take pressure";
    }
    // Freed so that later tests see no tool manager.
    qv::freeToolManager();
}
