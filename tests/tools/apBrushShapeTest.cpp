/*
 * Tests brush rectangles and ovals that are placed from a width, a height, a centre and a target
 * point. They cover upright placement, quarter turns, slightly turned ovals, which dots get
 * stamped under each dotting mode, out-of-range dots, reset, and symmetric copies. A recorder
 * implements the draw handler and stores each stamp's top-left instead of painting. A helper gives
 * a shape the recorder's brush and handler, then sets its dimensions and prepares it, in that
 * order. Dots are compared as sets of coordinate pairs, so their order and any repeats do not
 * matter.
 */
#include "tools/apBrushShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/apLineSettings.h"
#include "core/apOvalCalculator.h"
#include "core/apShapeCalculators.h"
#include "core/apSymmetry.h"
#include "pixeldata/apFrame.h"
#include "tools/apAbstractBrushLine.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {
namespace {

// Records every stamp (brush top-left) without painting.
class TShapeStampRecorder : public IBrushLineDrawHandler {
public:
    // The brush is w by h with one indexed-colour frame; its size is what decides the even or odd
    // placement offset checked below.
    TShapeStampRecorder(int32_t w, int32_t h) {
        FBrush.resize(w, h, 1, {TFrameContainerType::fctIndexedColor});
        FBrush.setColors(7, 0);
    }
    TBitmapBrush* getBrush() const override { return &FBrush; }
    // Each call appends the position, so FStamps keeps the stamps in order with any repeats, and
    // returns the area one stamp of this brush covers at that position.
    TRectangle paintBrush(TPoint pos) override {
        FStamps.push_back(pos);
        return TRectangle::fromValues(pos.x, pos.y, FBrush.getWidth(), FBrush.getHeight());
    }
    void finalizeStroke() override {}
    void applyStrokeScalingOperations(int32_t, int32_t) override {}
    TFrame* getProjectColorFrame() const override { return nullptr; }
    TFrame* getProjectAlphaFrame() const override { return nullptr; }
    const TFrame* getProjectColorBackupFrame() const override { return nullptr; }
    const TFrame* getProjectAlphaBackupFrame() const override { return nullptr; }
    // Mutable because getBrush is const yet must hand out a non-const pointer to this brush.
    mutable TBitmapBrush FBrush;
    std::vector<TPoint> FStamps;
};

// Collects the dots into a set, so repeated dots collapse to one entry.
std::set<std::pair<int32_t, int32_t>> brushShapeDotsOf(const TBrushShape& shape) {
    std::set<std::pair<int32_t, int32_t>> dots;
    for (int32_t i = 0; i < shape.getDotCount(); ++i)
        dots.emplace(shape.getDot(i).x, shape.getDot(i).y);
    return dots;
}

// Shared setup: the brush and handler are set first, then the dimensions and the target that gives
// the angle, and prepare() runs last.
template <class TShape>
void prepareBrushShapeForTest(TShape& shape, TShapeStampRecorder& recorder, int32_t w, int32_t h,
                              TFloatPoint center, TFloatPoint target) {
    shape.setBrush(recorder.getBrush());
    shape.setPaintModeDrawHandler(&recorder);
    shape.setDimensions(w, h, center, target);
    shape.prepare();
}

// Worked example: with cx 10 and w 4, a brush of size 2 gives round(8.5), which is 9 because
// std::round rounds halves away from zero, while a brush of size 1 gives 8.
TEST(BrushShapeTest, UprightPlacementAddsHalfAPixelForEvenBrushSizes) {
    // left = round(cx - w / 2 + 0.5) for an even brush width, round(cx - w / 2) for an odd one.
    for (const double cx : {10.0, 10.5, 11.25, 7.75})
        for (const int32_t w : {4, 5, 9})
            for (const int32_t brushSize : {1, 2, 3, 4}) {
                TShapeStampRecorder recorder(brushSize, brushSize);
                TBrushRectangle shape;
                prepareBrushShapeForTest(shape, recorder, w, 3, TFloatPoint::from(cx, 6.0),
                                         TFloatPoint::from(cx + 5, 6.0));
                const double offset = brushSize % 2 == 0 ? 0.5 : 0.0;
                EXPECT_EQ(shape.getBoundingRectangle().left, int32_t(std::round(cx - w / 2.0 + offset)))
                    << cx << " " << w << " " << brushSize;
                EXPECT_EQ(shape.getBoundingRectangle().width, w);
            }
}

TEST(BrushShapeTest, QuarterTurnsSwapTheSizesAndStayUpright) {
    // Screen y grows downward, so a target 4 above the centre is 90 degrees and one 4 below is
    // 270.
    for (const double targetDy : {-4.0, 4.0}) { // 90 and 270 degrees
        TShapeStampRecorder recorder(1, 1);
        TBrushOval shape;
        const TFloatPoint c = TFloatPoint::from(20, 20);
        prepareBrushShapeForTest(shape, recorder, 11, 5, c, c.add(0, targetDy));
        EXPECT_TRUE(shape.isQuarterTurned());
        // The requested 11 by 5 comes out as a 5 by 11 box, because a quarter turn swaps the
        // sizes.
        EXPECT_EQ(shape.getBoundingRectangle().width, 5);
        EXPECT_EQ(shape.getBoundingRectangle().height, 11);
        // The upright oval of the swapped size, placed at the box.
        TOvalCalculator upright;
        upright.setSize(5, 11);
        upright.calculateDots();
        std::set<std::pair<int32_t, int32_t>> expected;
        for (int32_t i = 0; i < upright.getDotCount(); ++i)
            expected.emplace(upright.getDot(i).x + shape.getBoundingRectangle().left,
                             upright.getDot(i).y + shape.getBoundingRectangle().top);
        EXPECT_EQ(brushShapeDotsOf(shape), expected);
    }
}

TEST(BrushShapeTest, TinyAnglesCountAsUprightAndSmallOnesTurn) {
    const TFloatPoint c = TFloatPoint::from(30, 30);
    auto targetAt = [&](double degrees) {
        // Converts degrees to radians; y is negated so that a positive angle turns
        // counter-clockwise on a y-down screen.
        const double t = degrees / 180 * 3.14159265358979323846;
        return c.add(10 * std::cos(t), -10 * std::sin(t));
    };
    TShapeStampRecorder recorder(1, 1);
    TBrushOval upright, tiny, small;
    prepareBrushShapeForTest(upright, recorder, 21, 9, c, targetAt(0));
    prepareBrushShapeForTest(tiny, recorder, 21, 9, c, targetAt(0.000001));
    prepareBrushShapeForTest(small, recorder, 21, 9, c, targetAt(0.01));
    // A millionth of a degree still counts as upright, while 0.01 degrees already takes the turned
    // path checked next.
    EXPECT_EQ(brushShapeDotsOf(tiny), brushShapeDotsOf(upright));
    // The turned path: the dots of the turned oval calculator at the placed box.
    TRotatedOvalCalculator turned;
    turned.setDimensions(21, 9, small.getAngle());
    turned.calculateDots();
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t i = 0; i < turned.getDotCount(); ++i)
        expected.emplace(turned.getDot(i).x + small.getBoundingRectangle().left,
                         turned.getDot(i).y + small.getBoundingRectangle().top);
    EXPECT_EQ(brushShapeDotsOf(small), expected);
    EXPECT_GT(small.getAngle(), 0.0F);
}

TEST(BrushShapeTest, StampingDropsRepeatedPositions) {
    // A rectangle one pixel high lists its row twice; each pixel is stamped once.
    TShapeStampRecorder recorder(1, 1);
    TBrushRectangle flat;
    prepareBrushShapeForTest(flat, recorder, 6, 1, TFloatPoint::from(10, 4), TFloatPoint::from(14, 4));
    // Twelve dots for six pixels: with a height of 1, the top and bottom rows are the same row.
    EXPECT_EQ(flat.getDotCount(), 12);
    const TRectangle area = flat.draw();
    std::set<std::pair<int32_t, int32_t>> unique;
    for (const TPoint p : recorder.FStamps)
        unique.emplace(p.x, p.y);
    EXPECT_EQ(unique.size(), recorder.FStamps.size());
    // draw() skips repeated positions, so each of the six pixels is stamped exactly once.
    EXPECT_EQ(recorder.FStamps.size(), 6U);
    EXPECT_EQ(area, flat.getBoundingRectangle());
}

TEST(BrushShapeTest, DottingModesPickTheStampedDots) {
    const TFloatPoint c = TFloatPoint::from(25, 25);
    // By count with more stamps than dots: every dot once, in order.
    {
        TShapeStampRecorder recorder(1, 1);
        TBrushOval shape;
        shape.setDottingSettings({1000, TDotMode::DNDots});
        prepareBrushShapeForTest(shape, recorder, 9, 7, c, c.add(10, 0));
        shape.draw();
        // With 1000 requested and fewer dots available, the stamp count equals the number of
        // distinct dots.
        EXPECT_EQ(recorder.FStamps.size(), brushShapeDotsOf(shape).size());
        std::set<std::pair<int32_t, int32_t>> unique;
        for (const TPoint p : recorder.FStamps)
            unique.emplace(p.x, p.y);
        EXPECT_EQ(unique, brushShapeDotsOf(shape));
    }
    // By count with fewer: dot k * count / n.
    {
        TShapeStampRecorder recorder(1, 1);
        TBrushRectangle shape;
        shape.setDottingSettings({4, TDotMode::DNDots});
        prepareBrushShapeForTest(shape, recorder, 10, 6, c, c.add(10, 0));
        shape.draw();
        ASSERT_EQ(recorder.FStamps.size(), 4U);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(recorder.FStamps[size_t(k)], shape.getDot(k * shape.getDotCount() / 4));
    }
    // By distance: each stamp at least n pixels (rounded) from the one before.
    for (const int32_t n : {1, 3, 5}) {
        TShapeStampRecorder recorder(1, 1);
        TBrushOval shape;
        shape.setDottingSettings({n, TDotMode::DNthPixel});
        prepareBrushShapeForTest(shape, recorder, 31, 17, c, c.add(3, -2));
        shape.draw();
        ASSERT_FALSE(recorder.FStamps.empty());
        // Distance mode always stamps the first dot, then measures each later stamp from the one
        // placed before it.
        EXPECT_EQ(recorder.FStamps.front(), shape.getDot(0));
        for (size_t i = 1; i < recorder.FStamps.size(); ++i) {
            const TPoint a = recorder.FStamps[i - 1], b = recorder.FStamps[i];
            // The distance is rounded before it is compared, so 2.6 pixels counts as 3.
            EXPECT_GE(std::round(std::hypot(a.x - b.x, a.y - b.y)), n);
        }
        if (n == 1) {
            // Neighbouring dots are a pixel apart: every distinct dot is stamped.
            std::set<std::pair<int32_t, int32_t>> unique;
            for (const TPoint p : recorder.FStamps)
                unique.emplace(p.x, p.y);
            EXPECT_EQ(unique, brushShapeDotsOf(shape));
        }
    }
}

TEST(BrushShapeTest, DotsOutOfRangeAreUndefinedAndResetClears) {
    TShapeStampRecorder recorder(1, 1);
    TBrushOval shape;
    prepareBrushShapeForTest(shape, recorder, 5, 5, TFloatPoint::from(5, 5), TFloatPoint::from(8, 5));
    ASSERT_GT(shape.getDotCount(), 0);
    // Indices below 0 or at getDotCount() and above return gUndefinedPoint instead of failing.
    EXPECT_EQ(shape.getDot(-1), gUndefinedPoint);
    EXPECT_EQ(shape.getDot(shape.getDotCount()), gUndefinedPoint);
    shape.reset();
    EXPECT_EQ(shape.getDotCount(), 0);
    // After reset() no dots are left, so draw() stamps nothing and returns an empty area.
    EXPECT_TRUE(shape.draw().isEmpty());
}

TEST(BrushShapeTest, SymmetricCopiesFollowTheCentreAndTarget) {
    TSymmetry symmetry;
    symmetry.setEnabled(true);
    symmetry.setSymmetryType(TSymmetryType::stXMirror);
    symmetry.setCenter(TFloatPoint::from(40, 0));
    TBrushRectangle shape;
    // No prepare() call is made here; createSymmetricShapes works from the dimensions, centre and
    // target alone.
    shape.setDimensions(7, 3, TFloatPoint::from(20.5, 10), TFloatPoint::from(26, 10));
    auto copies = shape.createSymmetricShapes(symmetry);
    // The mirror settings give one copy per target result point; copy 0 matches the original
    // placement and copy 1 is the mirror.
    ASSERT_EQ(int32_t(copies.size()), symmetry.getTargetResultPointCount());
    auto* first = dynamic_cast<TBrushRectangle*>(copies[0].get());
    auto* mirror = dynamic_cast<TBrushRectangle*>(copies[1].get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(mirror, nullptr);
    EXPECT_TRUE(first->getRotationCenter().equals(shape.getRotationCenter(), 1e-9));
    EXPECT_EQ(mirror->getWidth(), 7);
    // The mirrored target lies left of the mirrored centre: a half turn.
    EXPECT_NEAR(mirror->getAngle(), 180.0, 1e-4);
}

} // namespace
} // namespace qv
