// The geometry of the 3D brush animation: rotations against rotation
// matrices built independently, the projection, the brush quad, poses that
// turn about the handle and land it on the position, the wire frame and the
// eased steps of a rendering.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "core/apMath3d.h"
#include "tools/framework/apBitmapBrush.h"
#include "toolwindows/apBrushAnimation3d.h"

namespace brushAnimation3dTest {

using qv::TBrush3dPos;
using qv::TMotion3d;
using qv::TPoint3;

void expectNear3(const TPoint3& a, const TPoint3& b, double eps = 1e-9) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// R = Rz · Ry · Rx applied to the column vector: the point is turned about
// x first.
TPoint3 byMatrices(const TPoint3& p, const TPoint3& degrees) {
    const double k = std::numbers::pi / 180.0;
    const double a = degrees.x * k, b = degrees.y * k, c = degrees.z * k;
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
    const double ry[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
    const double rz[3][3] = {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}};
    auto apply = [](const double m[3][3], const std::vector<double>& v) {
        return std::vector<double>{m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
                                   m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
                                   m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
    };
    const std::vector<double> r = apply(rz, apply(ry, apply(rx, {p.x, p.y, p.z})));
    return TPoint3{r[0], r[1], r[2]};
}

TEST(TBrushAnimation3d, rotationsTurnAboutXThenYThenZLikeTheirMatrices) {
    expectNear3(TPoint3{1, 0, 0}.rotate(TPoint3{0, 0, 90}), TPoint3{0, 1, 0});
    expectNear3(TPoint3{1, 0, 0}.rotate(TPoint3{0, 90, 0}), TPoint3{0, 0, -1});
    expectNear3(TPoint3{0, 1, 0}.rotate(TPoint3{90, 0, 0}), TPoint3{0, 0, 1});
    std::mt19937 random(4);
    std::uniform_real_distribution<double> coordinate(-300, 300), angle(-360, 360);
    for (int i = 0; i < 500; ++i) {
        const TPoint3 p{coordinate(random), coordinate(random), coordinate(random)};
        const TPoint3 r{angle(random), angle(random), angle(random)};
        const TPoint3 turned = p.rotate(r);
        expectNear3(turned, byMatrices(p, r), 1e-7);
        // A rotation keeps the distance to the origin.
        EXPECT_NEAR(std::hypot(turned.x, turned.y, turned.z), std::hypot(p.x, p.y, p.z), 1e-7);
    }
}

TEST(TBrushAnimation3d, projectionKeepsTheNearPlaneAndHalvesAtTheFocalDistance) {
    qv::setFocalLength3d(500);
    const qv::TFloatPoint same = TPoint3{40, -12, 0}.to2d(500);
    EXPECT_DOUBLE_EQ(same.Fx, 40);
    EXPECT_DOUBLE_EQ(same.Fy, -12);
    const qv::TFloatPoint half = TPoint3{40, -12, 500}.to2d(500);
    EXPECT_DOUBLE_EQ(half.Fx, 20);
    EXPECT_DOUBLE_EQ(half.Fy, -6);
    // At and behind the viewer's plane nothing is divided.
    const qv::TFloatPoint behind = TPoint3{2, 3, -600}.to2d(500);
    EXPECT_DOUBLE_EQ(behind.Fx, 1000);
    EXPECT_DOUBLE_EQ(behind.Fy, 1500);
    // The focal length stays within its edit's range.
    qv::setFocalLength3d(10);
    EXPECT_EQ(qv::getFocalLength3d(), 50);
    qv::setFocalLength3d(900);
    EXPECT_EQ(qv::getFocalLength3d(), 500);
}

TEST(TBrush3dPos, aTenBySixBrushAndItsVisibility) {
    qv::setFocalLength3d(500);
    TBrush3dPos quad = TBrush3dPos::from(10, 6);
    expectNear3(quad.topLeft, TPoint3{-5, 3, 0});
    expectNear3(quad.bottomRight, TPoint3{5, -3, 0});
    expectNear3(quad.center, TPoint3{0, 0, 0});
    expectNear3(quad.centerFrontDirection, TPoint3{0, 0, -std::sqrt(136.0) / 5});
    EXPECT_TRUE(quad.isVisible());
    quad.translate(TPoint3{0, 0, -500});
    EXPECT_FALSE(quad.isVisible());
    EXPECT_TRUE(qv::wireFrameLines(quad, 100, 100, 50, 50).empty());
    quad.translate(TPoint3{0, 0, 0.5});
    EXPECT_TRUE(quad.isVisible());

    const TBrush3dPos pixels = TBrush3dPos::fromPixels(10, 6);
    expectNear3(pixels.topLeft, TPoint3{-5, 3, 0});
    expectNear3(pixels.bottomRight, TPoint3{4, -2, 0});
}

// A pose turns the quad about its handle and puts the handle on the
// position: the handle point itself ends exactly there, and every corner
// keeps its distance to it.
TEST(TBrush3dPos, aPoseTurnsAboutTheHandleAndLandsItOnThePosition) {
    std::mt19937 random(9);
    std::uniform_real_distribution<double> coordinate(-200, 200), angle(-180, 180), size(1, 300);
    for (int i = 0; i < 300; ++i) {
        const TBrush3dPos quad = TBrush3dPos::from(size(random), size(random));
        const TPoint3 handle{coordinate(random), coordinate(random), 0};
        const TPoint3 position{coordinate(random), coordinate(random), coordinate(random)};
        const TPoint3 rotation{angle(random), angle(random), angle(random)};
        const TBrush3dPos posed = quad.posed(position, rotation, handle);
        // The handle point of the quad is where the origin was before the
        // handle was taken off: with the quad centred on the origin, the
        // corner offsets from the handle turn and then sit around position.
        const TPoint3 expectedTopLeft = quad.topLeft.subtract(handle).rotate(rotation).add(position);
        expectNear3(posed.topLeft, expectedTopLeft, 1e-7);
        const TPoint3 expectedCentre = quad.center.subtract(handle).rotate(rotation).add(position);
        expectNear3(posed.center, expectedCentre, 1e-7);
    }
    // Without a turn the quad only moves.
    const TBrush3dPos quad = TBrush3dPos::from(10, 6);
    const TBrush3dPos moved = quad.posed(TPoint3{7, 8, 9}, TPoint3{}, TPoint3{-5, 3, 0});
    expectNear3(moved.topLeft, TPoint3{7, 8, 9});
}

TEST(TBrushAnimation3d, wireFrameScalesToTheBoxWithItsColours) {
    qv::setFocalLength3d(500);
    const TBrush3dPos quad = TBrush3dPos::from(20, 10);
    // A box twice the project's size: corners at twice their coordinates
    // around the box centre, y down.
    const std::vector<qv::TWireFrameLine> lines = qv::wireFrameLines(quad, 200, 100, 100, 50);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], (qv::TWireFrameLine{{80, 40}, {120, 40}, 0xFFFFFF}));
    EXPECT_EQ(lines[1], (qv::TWireFrameLine{{120, 40}, {120, 60}, 0xFFFFFF}));
    EXPECT_EQ(lines[2].rgb, 0x00FFFFu);
    EXPECT_EQ(lines[4], (qv::TWireFrameLine{{80, 40}, {120, 60}, 0x00FFFF}));
    EXPECT_EQ(lines[6].from, (qv::TPoint{100, 50}));
}

TEST(TBrushAnimation3d, easedStepsOfAFiveFrameRendering) {
    std::vector<int> linear, accelerate, decelerate;
    for (int i = 0; i < 5; ++i) {
        linear.push_back(qv::motionStep3d(TMotion3d::mLinear, i, 5));
        accelerate.push_back(qv::motionStep3d(TMotion3d::mAccelerate, i, 5));
        decelerate.push_back(qv::motionStep3d(TMotion3d::mDecelerate, i, 5));
    }
    EXPECT_EQ(linear, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(accelerate, (std::vector<int>{0, 0, 0, 2, 3}));
    EXPECT_EQ(decelerate, (std::vector<int>{0, 1, 2, 4, 4}));
    EXPECT_EQ(qv::motionStep3d(TMotion3d::mDecelerate, 3, 1), 0);
    EXPECT_DOUBLE_EQ(qv::previewMotion3d(TMotion3d::mLinear, 2, 4, 4), 2.0);
    EXPECT_NEAR(qv::previewMotion3d(TMotion3d::mDecelerate, 4, 4, 4), 4.0, 1e-12);
    EXPECT_NEAR(qv::previewMotion3d(TMotion3d::mAccelerate, 0, 4, 4), 0.0, 1e-12);
}

TEST(TBrushAnimation3d, theHandleOfTheBrushInWholePixelsWithYUp) {
    qv::TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(7, 5, 1, {qv::TFrameContainerType::fctIndexedColor}));
    using H = qv::TBrushHandleType;
    const struct {
        H type;
        TPoint3 expected;
    } rows[] = {{H::bhtTopLeft, {-3, 2, 0}},
                {H::bhtCenter, {0, 0, 0}},
                {H::bhtBottomRight, {3, -2, 0}},
                {H::bhtTopRight, {3, 2, 0}},
                {H::bhtBottomLeft, {-3, -2, 0}}};
    for (const auto& row : rows) {
        brush.handle.handleType = row.type;
        expectNear3(qv::brushHandle3dOf(brush), row.expected);
    }
    brush.handle.handleType = H::bhtCustom;
    brush.handle.customCenterOffset = qv::TPoint{4, -1};
    expectNear3(qv::brushHandle3dOf(brush), TPoint3{4, -1, 0});
}

} // namespace brushAnimation3dTest
