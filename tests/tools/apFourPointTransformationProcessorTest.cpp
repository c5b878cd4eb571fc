/*
 * Checks the linear and perspective processors, which fill a transformation map with the source
 * position sampled by each pixel of a four-point transformation's target area. Each test places a
 * quadrilateral through initialize and setPosition, sizes a map to the target area and calls
 * transform with a limit rectangle relative to the area's top left. It then reads the entries row
 * by row at y * width + x. The results are compared with closed forms for rectangles, with a cut
 * of the whole map, with an in-test homography and with numpy run as a separate process.
 */
#include "tools/apFourPointTransformationProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/qvPeerProgram.h"
#include "support/qvTestFolders.h"

#include "tools/apFourPointTransformation.h"
#include "tools/framework/apTransformationProvider.h"

using namespace qv;

namespace {

using TProcHandle = TFourPointTransformation::THandleType;
// Clockwise from the top left, the same order as the corner arrays passed to placeProcessorQuad.
constexpr TProcHandle kProcCorners[] = {TProcHandle::hetTopLeft, TProcHandle::hetTopRight,
                                        TProcHandle::hetBottomRight, TProcHandle::hetBottomLeft};

// initialize supplies the source size the processors scale to; the four setPosition calls then
// move each corner in turn to the given point.
void placeProcessorQuad(TFourPointTransformation& t, TPoint sourceSize,
                        const std::array<TFloatPoint, 4>& corners) {
    t.initialize(corners[0], sourceSize, sourceSize);
    for (size_t i = 0; i < 4; ++i)
        t.setPosition(kProcCorners[i], corners[i]);
}

// The map of the whole target area (the provider's use without a limit).
void buildWhole(TFourPointTransformationProcessor& processor, const TFourPointTransformation& t,
                TTransFormationMap& map) {
    const TRectangle area = t.getTargetArea();
    // A failing ASSERT here returns only from this helper, not from the calling test.
    ASSERT_TRUE(map.setSize(area.width, area.height));
    // The limit starts at 0, 0 because limits are relative to the area's top left; the cut test
    // adds limit.left and limit.top to reach area coordinates.
    processor.transform(t, map, TRectangle::fromValues(0, 0, area.width, area.height));
}

TEST(TFourPointTransformationProcessor, anAxisAlignedRectangleOfTheSourceSizeIsTheIdentity) {
    TFourPointTransformationLinearProcessor linear;
    TFourPointTransformationPerspectiveProcessor perspective;
    for (TFourPointTransformationProcessor* processor :
         std::initializer_list<TFourPointTransformationProcessor*>{&linear, &perspective}) {
        // One pixel high or wide too: those rows only touch the edges.
        for (TPoint size :
             {TPoint{1, 1}, TPoint{7, 4}, TPoint{16, 16}, TPoint{3, 29}, TPoint{9, 1}, TPoint{1, 6}}) {
            TFourPointTransformation t;
            // The position 12, 5 leaves no trace in the map: entries are relative to the target
            // area, so pixel x, y must read source x, y.
            t.initialize(TFloatPoint{12.0, 5.0}, size, size);
            TTransFormationMap map;
            buildWhole(*processor, t, map);
            ASSERT_EQ(map.getWidth(), size.x);
            ASSERT_EQ(map.getHeight(), size.y);
            for (int32_t y = 0; y < size.y; ++y)
                for (int32_t x = 0; x < size.x; ++x) {
                    const TTransFormationMapEntry e = map.getEntries()[y * size.x + x];
                    ASSERT_TRUE(e.isSet()) << x << "," << y;
                    EXPECT_NEAR(e.x, x, 1e-4);
                    EXPECT_NEAR(e.y, y, 1e-4);
                }
        }
    }
}

TEST(TFourPointTransformationProcessor, linearScalesARectangleByTheRatioOfItsSides) {
    TFourPointTransformationLinearProcessor linear;
    std::mt19937 random(8);
    for (int round = 0; round < 20; ++round) {
        // Sizes start at 2, so source.x - 1, w - 1 and h - 1 are never zero in the expected
        // values.
        const TPoint source{2 + int32_t(random() % 30), 2 + int32_t(random() % 30)};
        const int32_t w = 2 + int32_t(random() % 40), h = 2 + int32_t(random() % 40);
        TFourPointTransformation t;
        // The corners span w x h whole pixels from 3, 4, so the target area is w pixels wide and h
        // high.
        placeProcessorQuad(t, source,
                           {TFloatPoint{3, 4}, TFloatPoint{3.0 + w - 1, 4},
                            TFloatPoint{3.0 + w - 1, 4.0 + h - 1}, TFloatPoint{3, 4.0 + h - 1}});
        TTransFormationMap map;
        buildWhole(linear, t, map);
        ASSERT_EQ(map.getWidth(), w);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const TTransFormationMapEntry e = map.getEntries()[y * w + x];
                ASSERT_TRUE(e.isSet());
                // The first and last target pixels map onto the first and last source pixels. With
                // source.x = 11 and w = 6, x = 2 gives 10 * 2 / 5 = 4 and x = 5 gives 10.
                EXPECT_NEAR(e.x, double(source.x - 1) * x / (w - 1), 1e-4);
                EXPECT_NEAR(e.y, double(source.y - 1) * y / (h - 1), 1e-4);
            }
    }
}

// A random convex quadrilateral, clockwise from the top left.
std::array<TFloatPoint, 4> processorConvexQuad(std::mt19937& random) {
    // Radians added to each base angle, so the quadrilateral is not symmetric.
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (;;) {
        // Centre 40, 30 with radii 10 to 34, so a corner's y can fall below zero.
        const double cx = 40, cy = 30, rx = 10 + random() % 25, ry = 10 + random() % 25;
        std::array<TFloatPoint, 4> q;
        // Angles near the four diagonal directions; with y pointing down the first lies up and
        // left and the rest follow clockwise on the screen.
        const double base[4] = {-2.356, -0.785, 0.785, 2.356};
        for (int i = 0; i < 4; ++i) {
            const double angle = base[i] + jitter(random);
            q[size_t(i)] = TFloatPoint{cx + rx * std::cos(angle), cy + ry * std::sin(angle)};
        }
        // Convex when every turn has the same sign.
        bool convex = true;
        for (int i = 0; i < 4; ++i) {
            const TFloatPoint a = q[size_t(i)], b = q[size_t((i + 1) % 4)], c = q[size_t((i + 2) % 4)];
            // The z component of the cross product of two consecutive edges. Requiring more than 1
            // on all four turns rejects concave shapes and nearly collinear corners; the loop
            // draws again until a shape passes.
            if ((b.Fx - a.Fx) * (c.Fy - b.Fy) - (b.Fy - a.Fy) * (c.Fx - b.Fx) <= 1.0) convex = false;
        }
        if (convex) return q;
    }
}

TEST(TFourPointTransformationProcessor, theLimitOnlyCutsTheMapItNeverChangesAnEntry) {
    std::mt19937 random(17);
    for (int round = 0; round < 30; ++round) {
        TFourPointTransformationLinearProcessor linear;
        TFourPointTransformationPerspectiveProcessor perspective;
        // Even rounds use the linear processor and odd rounds the perspective one; both are built
        // fresh each round.
        TFourPointTransformationProcessor& processor =
            round % 2 == 0 ? static_cast<TFourPointTransformationProcessor&>(linear) : perspective;
        TFourPointTransformation t;
        placeProcessorQuad(t, TPoint{9 + int32_t(random() % 9), 5 + int32_t(random() % 9)},
                           processorConvexQuad(random));
        TTransFormationMap whole;
        buildWhole(processor, t, whole);
        const TRectangle area = t.getTargetArea();
        // A limit partly outside the area on some sides.
        const int32_t left = int32_t(random() % area.width) - 3, top = int32_t(random() % area.height) - 3;
        // Widths and heights run from 1 to the area's size, so the limit may also reach past the
        // right and bottom.
        const TRectangle limit = TRectangle::fromValues(left, top, 1 + int32_t(random() % area.width),
                                                        1 + int32_t(random() % area.height));
        TTransFormationMap cut;
        ASSERT_TRUE(cut.setSize(limit.width, limit.height));
        processor.transform(t, cut, limit);
        for (int32_t y = 0; y < limit.height; ++y)
            for (int32_t x = 0; x < limit.width; ++x) {
                // ax, ay are the area coordinates of the cut map's pixel.
                const int32_t ax = x + limit.left, ay = y + limit.top;
                const TTransFormationMapEntry e = cut.getEntries()[y * limit.width + x];
                if (ax < 0 || ay < 0 || ax >= area.width || ay >= area.height) {
                    EXPECT_FALSE(e.isSet()) << "outside the area";
                    continue;
                }
                const TTransFormationMapEntry w = whole.getEntries()[ay * area.width + ax];
                // memcmp demands identical bytes, so the cut must reproduce the whole map's floats
                // exactly, not merely closely.
                ASSERT_EQ(std::memcmp(&e, &w, sizeof e), 0) << "round " << round << " at " << ax << "," << ay;
            }
    }
}

TEST(TFourPointTransformationProcessor, pixelsOutsideTheQuadrilateralStayUnset) {
    // A diamond: its corners of the area are outside.
    TFourPointTransformation t;
    // The area spans 0..20 on both axes, 21 x 21 pixels. The area's corners and 3, 2 (x + y = 5,
    // below the top-left edge x + y = 10) lie outside the diamond, and 10, 10 is its centre.
    placeProcessorQuad(t, TPoint{8, 8},
                       {TFloatPoint{10, 0}, TFloatPoint{20, 10}, TFloatPoint{10, 20}, TFloatPoint{0, 10}});
    for (bool perspective : {false, true}) {
        TFourPointTransformationLinearProcessor linear;
        TFourPointTransformationPerspectiveProcessor projective;
        TTransFormationMap map;
        buildWhole(perspective ? static_cast<TFourPointTransformationProcessor&>(projective) : linear, t,
                   map);
        ASSERT_EQ(map.getWidth(), 21);
        for (TPoint corner : {TPoint{0, 0}, TPoint{20, 0}, TPoint{0, 20}, TPoint{20, 20}, TPoint{3, 2}})
            EXPECT_FALSE(map.getEntries()[corner.y * 21 + corner.x].isSet());
        EXPECT_TRUE(map.getEntries()[10 * 21 + 10].isSet());
        for (int32_t i = 0; i < 21 * 21; ++i) {
            const TTransFormationMapEntry e = map.getEntries()[i];
            if (!e.isSet()) continue;
            // Every set entry must lie within the 8 x 8 source.
            EXPECT_GE(e.x, 0.0f);
            EXPECT_LT(e.x, 8.0f);
            EXPECT_GE(e.y, 0.0f);
            EXPECT_LT(e.y, 8.0f);
        }
    }
}

TEST(TFourPointTransformationProcessor, anEmptySourceLeavesTheMapUntouched) {
    for (TPoint source : {TPoint{0, 5}, TPoint{5, 0}}) {
        TFourPointTransformation t;
        placeProcessorQuad(t, TPoint{5, 5},
                           {TFloatPoint{0, 0}, TFloatPoint{6, 1}, TFloatPoint{5, 7}, TFloatPoint{1, 6}});
        t.resizeSource(source);
        TTransFormationMap map;
        ASSERT_TRUE(map.setSize(7, 8));
        for (int32_t i = 0; i < 56; ++i)
            map.getEntries()[i] = {float(i), 0.25f};
        TFourPointTransformationPerspectiveProcessor perspective;
        TFourPointTransformationLinearProcessor linear;
        // Both processors run on the same map one after the other, and the markers must survive
        // both.
        perspective.transform(t, map, TRectangle::fromValues(0, 0, 7, 8));
        linear.transform(t, map, TRectangle::fromValues(0, 0, 7, 8));
        for (int32_t i = 0; i < 56; ++i) {
            EXPECT_EQ(map.getEntries()[i].x, float(i));
            EXPECT_EQ(map.getEntries()[i].y, 0.25f);
        }
    }
}

// All four corners lie on one line, so the quadrilateral has no area; only entries that come out
// set are checked, and they must be finite.
TEST(TFourPointTransformationProcessor, perspectiveOfCollinearCornersStaysFinite) {
    TFourPointTransformation t;
    placeProcessorQuad(t, TPoint{6, 6},
                       {TFloatPoint{0, 0}, TFloatPoint{5, 5}, TFloatPoint{10, 10}, TFloatPoint{15, 15}});
    TFourPointTransformationPerspectiveProcessor perspective;
    TTransFormationMap map;
    buildWhole(perspective, t, map);
    for (int32_t i = 0; i < map.getWidth() * map.getHeight(); ++i) {
        const TTransFormationMapEntry e = map.getEntries()[i];
        if (!e.isSet()) continue;
        EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y));
    }
}

// An independent homography: the 8 unknowns of the mapping of the unit
// square onto the corners solved by Gaussian elimination, then inverted as a
// 3 x 3 matrix.
struct TReferenceHomography {
    // Row-major 3 x 3 inverse of the homography h, which takes unit-square (s, t) to target (X, Y)
    // with h8 fixed at 1.
    double inverse[9];

    explicit TReferenceHomography(const std::array<TFloatPoint, 4>& q) {
        // Unit-square corners in the quadrilateral's corner order: (0,0), (1,0), (1,1), (0,1).
        const double s[4] = {0, 1, 1, 0}, tt[4] = {0, 0, 1, 1};
        // Eight equations over h0..h7, two per corner; column 8 holds the right side.
        double m[8][9] = {};
        for (int i = 0; i < 4; ++i) {
            const double X = q[size_t(i)].Fx, Y = q[size_t(i)].Fy;
            double* r1 = m[2 * i];
            double* r2 = m[2 * i + 1];
            // X = (h0 s + h1 t + h2) / (h6 s + h7 t + 1)
            const double a1[9] = {s[i], tt[i], 1, 0, 0, 0, -X * s[i], -X * tt[i], X};
            // Multiplying out X (h6 s + h7 t + 1) = h0 s + h1 t + h2 gives the row above; this row
            // does the same for Y with h3..h5.
            const double a2[9] = {0, 0, 0, s[i], tt[i], 1, -Y * s[i], -Y * tt[i], Y};
            std::copy(a1, a1 + 9, r1);
            std::copy(a2, a2 + 9, r2);
        }
        // Gauss-Jordan elimination with partial pivoting: the row with the largest value in the
        // column is swapped up, then that column is cleared in every other row, leaving a diagonal
        // system.
        for (int col = 0; col < 8; ++col) {
            int pivot = col;
            for (int r = col + 1; r < 8; ++r)
                if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
            std::swap(m[col], m[pivot]);
            for (int r = 0; r < 8; ++r) {
                if (r == col) continue;
                const double f = m[r][col] / m[col][col];
                for (int c = col; c < 9; ++c)
                    m[r][c] -= f * m[col][c];
            }
        }
        double h[9];
        for (int i = 0; i < 8; ++i)
            h[i] = m[i][8] / m[i][i];
        h[8] = 1;
        // Determinant by cofactors along the first row; the nine entries below are the adjugate
        // divided by it.
        const double det = h[0] * (h[4] * h[8] - h[5] * h[7]) - h[1] * (h[3] * h[8] - h[5] * h[6]) +
                           h[2] * (h[3] * h[7] - h[4] * h[6]);
        inverse[0] = (h[4] * h[8] - h[5] * h[7]) / det;
        inverse[1] = (h[2] * h[7] - h[1] * h[8]) / det;
        inverse[2] = (h[1] * h[5] - h[2] * h[4]) / det;
        inverse[3] = (h[5] * h[6] - h[3] * h[8]) / det;
        inverse[4] = (h[0] * h[8] - h[2] * h[6]) / det;
        inverse[5] = (h[2] * h[3] - h[0] * h[5]) / det;
        inverse[6] = (h[3] * h[7] - h[4] * h[6]) / det;
        inverse[7] = (h[1] * h[6] - h[0] * h[7]) / det;
        inverse[8] = (h[0] * h[4] - h[1] * h[3]) / det;
    }
    // (s, t) of a target point; w for the horizon test.
    void unitPosition(double x, double y, double& s, double& t, double& w) const {
        // w is the third homogeneous component of inverse * (x, y, 1); near zero the point maps
        // towards infinity, and callers skip it.
        w = inverse[6] * x + inverse[7] * y + inverse[8];
        s = (inverse[0] * x + inverse[1] * y + inverse[2]) / w;
        t = (inverse[3] * x + inverse[4] * y + inverse[5]) / w;
    }
};

TEST(TFourPointTransformationProcessor, perspectiveMatchesAnIndependentHomography) {
    std::mt19937 random(29);
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
        TFourPointTransformation t;
        const TPoint source{2 + int32_t(random() % 40), 2 + int32_t(random() % 40)};
        // Whole-pixel corners: the processor works on the floored quadrilateral.
        std::array<TFloatPoint, 4> q = processorConvexQuad(random);
        for (auto& p : q)
            p = TFloatPoint{std::floor(p.Fx), std::floor(p.Fy)};
        placeProcessorQuad(t, source, q);
        TFourPointTransformationPerspectiveProcessor perspective;
        TTransFormationMap map;
        buildWhole(perspective, t, map);
        const TRectangle area = t.getTargetArea();
        // The map's pixel 0, 0 is the area's top left, so the reference gets corners relative to
        // it.
        std::array<TFloatPoint, 4> relative = q;
        for (auto& p : relative)
            p = TFloatPoint{p.Fx - area.left, p.Fy - area.top};
        const TReferenceHomography reference(relative);
        for (int32_t y = 0; y < map.getHeight(); ++y)
            for (int32_t x = 0; x < map.getWidth(); ++x) {
                const TTransFormationMapEntry e = map.getEntries()[y * map.getWidth() + x];
                double s, u, w;
                reference.unitPosition(x, y, s, u, w);
                // Checked before the set test, so points near the horizon are never compared.
                if (std::fabs(w) < 1e-3) continue; // the horizon
                // (s, t) in 0..1 scales to 0..size - 1, the same convention the linear test shows:
                // unit corner (1, 1) lands on the last source pixel.
                const double ex = s * (source.x - 1), ey = u * (source.y - 1);
                if (!e.isSet()) continue;
                ++compared;
                // The tolerance grows with the value: ex = 30 allows 0.003, and anything up to 1
                // in size allows 1e-4.
                ASSERT_NEAR(e.x, ex, 1e-4 * std::max(1.0, std::fabs(ex)))
                    << "round " << round << " " << x << "," << y;
                ASSERT_NEAR(e.y, ey, 1e-4 * std::max(1.0, std::fabs(ey)))
                    << "round " << round << " " << x << "," << y;
            }
    }
    // Guards against a pass in which almost every pixel was skipped.
    EXPECT_GT(compared, 1000);
}

// The same comparison against numpy (Debian's python3-numpy): the homography
// of the unit square onto each quadrilateral solved and inverted there, the
// source position of every target pixel written back. Skipped with a message
// when numpy is not installed.
TEST(TFourPointTransformationProcessor, perspectiveMatchesNumpysHomography) {
    // If importing numpy fails, the test is skipped instead of failed.
    const std::string python = "/usr/bin/python3";
    if (qvtest::runProgram(python, {"-c", "import numpy"}) != 0)
        GTEST_SKIP() << "python3-numpy is not installed";
    const qvtest::TScratchFolder folder("qv_homography");
    const std::string input = folder.file("quads.txt").string(), output = folder.file("positions.txt").string();
    std::mt19937 random(404);
    // All maps are kept so they can be compared after the single Python run.
    std::vector<TTransFormationMap> maps(25);
    std::vector<TPoint> sources;
    {
        std::ofstream out(input);
        for (TTransFormationMap& map : maps) {
            TFourPointTransformation t;
            const TPoint source{2 + int32_t(random() % 50), 2 + int32_t(random() % 50)};
            std::array<TFloatPoint, 4> q = processorConvexQuad(random);
            for (auto& p : q)
                p = TFloatPoint{std::floor(p.Fx), std::floor(p.Fy)};
            placeProcessorQuad(t, source, q);
            TFourPointTransformationPerspectiveProcessor perspective;
            buildWhole(perspective, t, map);
            sources.push_back(source);
            const TRectangle area = t.getTargetArea();
            // One line per quadrilateral: source size, map size, then the four corners relative to
            // the area's top left.
            out << source.x << ' ' << source.y << ' ' << map.getWidth() << ' ' << map.getHeight();
            for (const TFloatPoint& p : q)
                out << ' ' << p.Fx - area.left << ' ' << p.Fy - area.top;
            out << '\n';
        }
    }
    // The script solves the same 8 x 8 system and inverts the homography. For each pixel in
    // row-major order (mgrid puts y outside x) it writes the scaled source x, y and w with 12
    // significant digits.
    const char* script = R"(
import sys
import numpy as np
lines = open(sys.argv[1]).read().split('\n')
with open(sys.argv[2], 'w') as out:
    for line in lines:
        if not line.strip():
            continue
        v = [float(a) for a in line.split()]
        sw, sh, w, h = v[0], v[1], int(v[2]), int(v[3])
        q = np.array(v[4:]).reshape(4, 2)
        unit = np.array([[0, 0], [1, 0], [1, 1], [0, 1]], dtype=float)
        a = np.zeros((8, 8))
        b = np.zeros(8)
        for i in range(4):
            (s, t), (x, y) = unit[i], q[i]
            a[2 * i] = [s, t, 1, 0, 0, 0, -x * s, -x * t]
            a[2 * i + 1] = [0, 0, 0, s, t, 1, -y * s, -y * t]
            b[2 * i], b[2 * i + 1] = x, y
        hom = np.append(np.linalg.solve(a, b), 1.0).reshape(3, 3)
        inv = np.linalg.inv(hom)
        ys, xs = np.mgrid[0:h, 0:w]
        pts = np.stack([xs.ravel(), ys.ravel(), np.ones(w * h)])
        m = inv @ pts
        ws = m[2]
        for k in range(w * h):
            out.write('%.12g %.12g %.12g\n' % (m[0][k] / ws[k] * (sw - 1), m[1][k] / ws[k] * (sh - 1), ws[k]))
)";
    // After -c the script sees input and output as sys.argv[1] and sys.argv[2].
    ASSERT_EQ(qvtest::runProgram(python, {"-c", script, input, output}), 0);
    std::ifstream in(output);
    int compared = 0;
    for (size_t round = 0; round < maps.size(); ++round) {
        const TTransFormationMap& map = maps[round];
        for (int32_t y = 0; y < map.getHeight(); ++y)
            for (int32_t x = 0; x < map.getWidth(); ++x) {
                double ex = 0, ey = 0, w = 0;
                // Every pixel's line is read, set or not, so the stream stays in step with the
                // maps' row-major order.
                ASSERT_TRUE(in >> ex >> ey >> w) << "numpy's output ends early";
                const TTransFormationMapEntry e = map.getEntries()[y * map.getWidth() + x];
                if (!e.isSet() || std::fabs(w) < 1e-3) continue; // outside, or near the horizon
                ++compared;
                ASSERT_NEAR(e.x, ex, 1e-4 * std::max(1.0, std::fabs(ex))) << "round " << round << " " << x << "," << y;
                ASSERT_NEAR(e.y, ey, 1e-4 * std::max(1.0, std::fabs(ey))) << "round " << round << " " << x << "," << y;
            }
    }
    EXPECT_GT(compared, 1000);
}

// The linear processor keeps precalculated arrays per column and per row. Building a 30 x 20 map
// and then a 5 x 6 one must leave their capacity at least 30 and 20.
TEST(TFourPointTransformationLinearProcessor, itsDistanceArraysOnlyGrow) {
    TFourPointTransformationLinearProcessor linear;
    TFourPointTransformation big;
    // Source 4 x 4, target 30 x 20.
    big.initialize(TFloatPoint{0, 0}, TPoint{4, 4}, TPoint{30, 20});
    TTransFormationMap map;
    buildWhole(linear, big, map);
    EXPECT_GE(linear.getPrecalcCapacityColumns(), 30u);
    EXPECT_GE(linear.getPrecalcCapacityRows(), 20u);
    TFourPointTransformation small;
    small.initialize(TFloatPoint{0, 0}, TPoint{4, 4}, TPoint{5, 6});
    buildWhole(linear, small, map);
    EXPECT_GE(linear.getPrecalcCapacityColumns(), 30u);
    EXPECT_GE(linear.getPrecalcCapacityRows(), 20u);
    // And the small map is right despite the longer arrays.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // A source 4 wide spans 0..3 over 5 columns, giving x * 3 / 4; 4 high over 6 rows
            // gives y * 3 / 5.
            EXPECT_NEAR(map.getEntries()[y * 5 + x].x, 3.0 * x / 4, 1e-5);
            EXPECT_NEAR(map.getEntries()[y * 5 + x].y, 3.0 * y / 5, 1e-5);
        }
}

} // namespace
