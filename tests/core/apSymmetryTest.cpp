/*
 * Tests TSymmetry. For a reference point it computes its mirror copies, or copies turned on a
 * circle, around a centre first moved to a whole or half value. Each test configures type, centre
 * and number of dots, calls calculatePoints, then reads getResultPointCount and getPoint. Further
 * cases check the defaults, the clamping of the dot count, the answer for an out-of-range index
 * and the target count. Others check that clones, TSymmetryPair, TMultiSymmetry and assign carry
 * settings while computing independently.
 */
#include "core/apSymmetry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qvtest_symmetry {

using qv::TFloatPoint;
using qv::TMultiSymmetry;
using qv::TSymmetry;
using qv::TSymmetryPair;
using qv::TSymmetryType;

namespace {

// Enables the symmetry, which is off by default, and sets type, centre and number of dots.
TSymmetry makeSymmetry(TSymmetryType type, double cx, double cy, int32_t numDots = 6) {
    TSymmetry symmetry;
    symmetry.setEnabled(true);
    symmetry.setSymmetryType(type);
    symmetry.setCenter(TFloatPoint::from(cx, cy));
    symmetry.setNumDots(numDots);
    return symmetry;
}

} // namespace

TEST(TSymmetry, newSymmetry) {
    const TSymmetry symmetry;
    EXPECT_FALSE(symmetry.getEnabled());
    EXPECT_EQ(symmetry.getNumDots(), 6);
    EXPECT_EQ(symmetry.getSymmetryType(), TSymmetryType::stXMirror);
    EXPECT_DOUBLE_EQ(symmetry.getCenter().Fx, 0);
    EXPECT_DOUBLE_EQ(symmetry.getCenter().Fy, 0);
    EXPECT_EQ(symmetry.getResultPointCount(), 0);
}

TEST(TSymmetry, mirrorsAroundTheAdjustedCentre) {
    TSymmetry x = makeSymmetry(TSymmetryType::stXMirror, 10, 10);
    x.calculatePoints(TFloatPoint::from(3, 4));
    ASSERT_EQ(x.getResultPointCount(), 2);
    EXPECT_DOUBLE_EQ(x.getPoint(0).Fx, 3);
    // The adjusted centre is 10 minus 1e-10, so the mirror of 3 falls just below 17. intPoint then
    // gives pixel 16, which faces pixel 3 across x = 10; the exact value 17 would give pixel 17.
    EXPECT_NEAR(x.getPoint(1).Fx, 16.9999999998, 1e-9);
    EXPECT_DOUBLE_EQ(x.getPoint(1).Fy, 4);
    // The mirrored pixel is 16, the one the reference pixel faces.
    EXPECT_EQ(x.getPoint(1).intPoint(false).x, 16);

    TSymmetry y = makeSymmetry(TSymmetryType::stYMirror, 10.5, 10.5);
    y.calculatePoints(TFloatPoint::from(3, 4));
    ASSERT_EQ(y.getResultPointCount(), 2);
    EXPECT_DOUBLE_EQ(y.getPoint(1).Fx, 3);
    EXPECT_NEAR(y.getPoint(1).Fy, 16.9999999998, 1e-9);

    TSymmetry xy = makeSymmetry(TSymmetryType::stXYMirror, 10, 10.5);
    xy.calculatePoints(qv::TPoint{3, 4});
    ASSERT_EQ(xy.getResultPointCount(), 4);
    const double cx = 9.9999999999, cy = 10.4999999999;
    // The order is the reference, the x mirror, the y mirror, then both.
    const double expected[4][2] = {{3, 4}, {2 * cx - 3, 4}, {3, 2 * cy - 4}, {2 * cx - 3, 2 * cy - 4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(xy.getPoint(i).Fx, expected[i][0], 1e-9) << i;
        EXPECT_NEAR(xy.getPoint(i).Fy, expected[i][1], 1e-9) << i;
    }
}

TEST(TSymmetry, centreAdjustmentByFraction) {
    // The mirror image of 0 around the adjusted centre c is 2c.
    const struct {
        // The cases show the centre moved to a whole or half value and then lowered by 1e-10.
        // 10.19 goes to 10, 10.25 and 10.75 go to 10.5, 10.85 goes to 11, and -2 goes to -2.
        double centre, adjusted;
    } cases[] = {{10, 9.9999999999},     {10.1, 9.9999999999},   {10.19, 9.9999999999},
                 {10.25, 10.4999999999}, {10.5, 10.4999999999},  {10.75, 10.4999999999},
                 {10.85, 10.9999999999}, {-2, -3 + 0.9999999999}};
    for (const auto& c : cases) {
        TSymmetry s = makeSymmetry(TSymmetryType::stXMirror, c.centre, 0);
        s.calculatePoints(TFloatPoint::from(0, 0));
        EXPECT_NEAR(s.getPoint(1).Fx, 2 * c.adjusted, 1e-9) << c.centre;
    }
}

TEST(TSymmetry, multiDotCopiesLieOnTheCircleAtEvenSteps) {
    for (int32_t numDots : {1, 2, 3, 5, 8}) {
        for (TSymmetryType type : {TSymmetryType::stMultiDotCyclic, TSymmetryType::stMultiDotMirror}) {
            TSymmetry s = makeSymmetry(type, 20, 20, numDots);
            const TFloatPoint ref = TFloatPoint::from(25, 12);
            s.calculatePoints(ref);
            // Cyclic gives numDots points. Mirror gives twice that: the turned copies, then their
            // mirror images.
            ASSERT_EQ(s.getResultPointCount(), s.getTargetResultPointCount());
            EXPECT_EQ(s.getTargetResultPointCount(),
                      type == TSymmetryType::stMultiDotCyclic ? numDots : 2 * numDots);
            // The centre 20 adjusted down by 1e-10.
            const TFloatPoint c = TFloatPoint::from(19.9999999999, 19.9999999999);
            const double r = std::hypot(ref.Fx - c.Fx, ref.Fy - c.Fy);
            for (int32_t i = 0; i < s.getResultPointCount(); ++i) {
                const TFloatPoint p = s.getPoint(i);
                EXPECT_NEAR(std::hypot(p.Fx - c.Fx, p.Fy - c.Fy), r, 1e-9);
            }
            // Point 0 is always the reference itself.
            EXPECT_DOUBLE_EQ(s.getPoint(0).Fx, 25);
            EXPECT_DOUBLE_EQ(s.getPoint(0).Fy, 12);
            if (type == TSymmetryType::stMultiDotMirror) {
                // The first mirrored point is the reference mirrored across
                // the vertical axis through the centre.
                EXPECT_NEAR(s.getPoint(numDots).Fx, 2 * c.Fx - 25, 1e-9);
                EXPECT_NEAR(s.getPoint(numDots).Fy, 12, 1e-9);
            }
        }
    }
}

TEST(TSymmetry, multiDotMirrorWithThreeDots) {
    TSymmetry s = makeSymmetry(TSymmetryType::stMultiDotMirror, 0.5, 0.5, 3);
    const TFloatPoint c = TFloatPoint::from(0.4999999999, 0.4999999999);
    s.calculatePoints(TFloatPoint::from(10.4999999999, 0.4999999999)); // angle 0, radius 10
    ASSERT_EQ(s.getResultPointCount(), 6);
    const double pi = 3.141592653589793;
    // The turned copies step by 2π/3, and the mirrored ones sit at π minus those angles. The y
    // term uses minus sin because y grows downward, so a positive angle turns counter-clockwise on
    // the screen.
    const double angles[6] = {0, 2 * pi / 3, 4 * pi / 3, pi, pi - 2 * pi / 3, pi - 4 * pi / 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(s.getPoint(i).Fx, c.Fx + 10 * std::cos(angles[i]), 1e-7) << i;
        EXPECT_NEAR(s.getPoint(i).Fy, c.Fy - 10 * std::sin(angles[i]), 1e-7) << i;
    }
}

TEST(TSymmetry, cyclicWithOneDotGivesTheReferenceAlone) {
    TSymmetry s = makeSymmetry(TSymmetryType::stMultiDotCyclic, 4, 4, 1);
    s.calculatePoints(TFloatPoint::from(1, 2));
    ASSERT_EQ(s.getResultPointCount(), 1);
    EXPECT_DOUBLE_EQ(s.getPoint(0).Fx, 1);
}

TEST(TSymmetry, numberOfDotsIsKeptInRange) {
    TSymmetry s;
    const struct {
        int32_t value, stored;
    } cases[] = {{0, 1},
                 {-4, 1},
                 {INT32_MIN, 1},
                 {1, 1},
                 {12, 12},
                 {TSymmetry::kMaxNumDots, TSymmetry::kMaxNumDots},
                 {TSymmetry::kMaxNumDots + 1, TSymmetry::kMaxNumDots},
                 {INT32_MAX, TSymmetry::kMaxNumDots}};
    for (const auto& c : cases) {
        s.setNumDots(c.value);
        EXPECT_EQ(s.getNumDots(), c.stored) << c.value;
    }
    // The calculation never makes more copies than the bound, nor fewer than one.
    s.setSymmetryType(TSymmetryType::stMultiDotMirror);
    // INT32_MAX is stored as kMaxNumDots, so mirroring makes twice that many points. -1 is stored
    // as 1, giving 2 points.
    s.setNumDots(INT32_MAX);
    s.calculatePoints(TFloatPoint::from(3, 3));
    EXPECT_EQ(s.getResultPointCount(), 2 * TSymmetry::kMaxNumDots);
    s.setNumDots(-1);
    s.calculatePoints(TFloatPoint::from(3, 3));
    EXPECT_EQ(s.getResultPointCount(), 2);
}

TEST(TSymmetry, indexBeyondTheCountGivesTheUnadjustedCentre) {
    TSymmetry s = makeSymmetry(TSymmetryType::stXMirror, 10, 7);
    s.calculatePoints(TFloatPoint::from(3, 4));
    // An index outside 0 .. count - 1 returns the centre as set (10, 7), not the adjusted one.
    for (int32_t index : {2, 5, -1}) {
        EXPECT_DOUBLE_EQ(s.getPoint(index).Fx, 10);
        EXPECT_DOUBLE_EQ(s.getPoint(index).Fy, 7);
    }
}

TEST(TSymmetry, targetCountIgnoresEnabled) {
    TSymmetry s;
    const struct {
        TSymmetryType type;
        int32_t count;
    } cases[] = {{TSymmetryType::stXMirror, 2},
                 {TSymmetryType::stYMirror, 2},
                 {TSymmetryType::stXYMirror, 4},
                 {TSymmetryType::stMultiDotCyclic, 6},
                 {TSymmetryType::stMultiDotMirror, 12}};
    for (const auto& c : cases) {
        s.setSymmetryType(c.type);
        EXPECT_EQ(s.getTargetResultPointCount(), c.count);
    }
}

TEST(TSymmetry, copiesCalculateIndependently) {
    const TSymmetry original = makeSymmetry(TSymmetryType::stXYMirror, 8, 8, 5);
    auto clone = original.clone();
    EXPECT_TRUE(clone->getEnabled());
    EXPECT_EQ(clone->getSymmetryType(), TSymmetryType::stXYMirror);
    EXPECT_EQ(clone->getNumDots(), 5);
    EXPECT_DOUBLE_EQ(clone->getCenter().Fx, 8);

    // Both members of the pair start from the original's settings but compute separately. The
    // original keeps 0 results.
    TSymmetryPair pair(original);
    pair.getSymmetry1().calculatePoints(TFloatPoint::from(1, 1));
    pair.getSymmetry2().calculatePoints(TFloatPoint::from(3, 2));
    EXPECT_DOUBLE_EQ(pair.getSymmetry1().getPoint(0).Fx, 1);
    EXPECT_DOUBLE_EQ(pair.getSymmetry2().getPoint(0).Fx, 3);
    EXPECT_EQ(original.getResultPointCount(), 0);

    // Three entries, each computed with its own reference. The XY mirror gives 4 points per entry.
    TMultiSymmetry multi(original, 3);
    ASSERT_EQ(multi.getEntries().size(), 3u);
    for (int i = 0; i < 3; ++i)
        multi.getEntries()[size_t(i)]->calculatePoints(TFloatPoint::from(i, 0), 4, 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(multi.getEntries()[size_t(i)]->getResultPointCount(), 4);
        EXPECT_DOUBLE_EQ(multi.getEntries()[size_t(i)]->getPoint(0).Fx, i);
    }

    TSymmetry assigned;
    // assign copies the settings, including the enabled flag.
    assigned.assign(original);
    EXPECT_EQ(assigned.getNumDots(), 5);
    EXPECT_TRUE(assigned.getEnabled());
}

} // namespace qvtest_symmetry
