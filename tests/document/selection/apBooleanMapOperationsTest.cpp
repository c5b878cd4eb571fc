/*
 * Checks the selection border operations (grow, shrink, inside border and outside border) on
 * Boolean maps. Three ways of running them are compared. TBooleanMapOperations::process works on
 * whole rows, processByScan is a plain scan, and referenceReshape is a pixel-by-pixel reading kept
 * in this file. Small hand-drawn shapes fix the expected results, and seeded random masks cover
 * odd widths, both brush shapes and sizes far larger than the mask. Other tests cover how
 * TShapeBasedOperation turns a size into a brush, and which dot classes it stamps at.
 */
#include "document/selection/apBooleanMapOperations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/qvTestBooleanMaps.h"

using qv::TBooleanMap;
using qv::TBooleanMapOperations;
using qv::TDotType;
using qv::TSelectionBorderModifcationMode;
using qv::TShapeBasedOperation;
using qv::TShapeType;
using qvtest::booleanMapRows;

namespace {

using TRows = std::vector<std::string>;
using TMode = TSelectionBorderModifcationMode;

// Every mode once, so loops over it cover all four operations; the random test counts cases by its
// length.
constexpr TMode kAllModes[] = {TMode::sbmmGrow, TMode::sbmmShrink, TMode::sbmmInsideBorder,
                               TMode::sbmmOutsideBorder};
constexpr TShapeType kAllShapes[] = {TShapeType::stSquare, TShapeType::stCircle};

// Only used to label failure messages; any value outside the four cases prints "?".
const char* modeName(TMode mode) {
    switch (mode) {
    case TMode::sbmmGrow:
        return "grow";
    case TMode::sbmmShrink:
        return "shrink";
    case TMode::sbmmInsideBorder:
        return "inside border";
    case TMode::sbmmOutsideBorder:
        return "outside border";
    }
    return "?";
}

// A map drawn as rows of '#' (set) and '.' (clear).
void setRows(TBooleanMap& map, const TRows& rows) {
    // The width comes from the first row, so rows must be non-empty and equally long; clearing
    // first means only the '#' cells end up set.
    ASSERT_TRUE(map.resize(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), false));
    map.clear();
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') map.setValue(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

// Builds a fresh map from the rows, runs one freshly created operation over it by the chosen route
// and reads the result back as rows, so each call stands alone.
TRows reshaped(const TRows& rows, TMode mode, int32_t size, TShapeType shape, bool byScan = false) {
    TBooleanMap map;
    setRows(map, rows);
    auto operation = qv::createSelectionBorderOperation(mode, size, shape);
    TBooleanMapOperations operations;
    if (byScan)
        operations.processByScan(map, operation.get());
    else
        operations.process(map, operation.get());
    return booleanMapRows(map);
}

TRows emptyRows(int width, int height) {
    return TRows(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.'));
}

// Each '#' adds one through the bool-to-int conversion, e.g. a 5 x 5 ring of width one gives 16.
int countSet(const TRows& rows) {
    int n = 0;
    for (const std::string& row : rows)
        for (char c : row)
            n += c == '#';
    return n;
}

// The operation as its description puts it, pixel by pixel over plain
// Booleans: each pixel of the set pixels' bounds grown by one is classed by
// its neighbours (outside the map counts as clear), and the brush is stamped,
// centred, at the classes the operation names; the result starts as the
// input (grow, outside border) or its inverse (shrink, inside border) and is
// finished by nothing, inversion, AND with the input or removal of the input.
std::vector<bool> referenceReshape(const std::vector<bool>& in, int w, int h, TMode mode,
                                   const TShapeBasedOperation& operation) {
    // Anything past the map edge reads as clear, which is what makes map-edge pixels border
    // pixels.
    auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && in[size_t(y * w + x)]; };
    // The bounds start inverted, so if no pixel is set they stay that way.
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (at(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // With no set pixel, right is still -1 and every mode leaves the input unchanged.
    if (right < 0) return in;
    // Shrink and inside border start from the inverse, so that stamping the brush at inside pixels
    // sets them in the result too.
    const bool inverted = mode == TMode::sbmmShrink || mode == TMode::sbmmInsideBorder;
    std::vector<bool> out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = inverted ? !in[i] : bool(in[i]);
    // getSize is the brush width (2 * size - 1), not the size asked for; e.g. size 2 gives 3 and
    // offsets -1..+1 below.
    const int brush = operation.getSize();
    // Only the set pixels' bounds grown by one can hold a border or satellite pixel; the range is
    // clipped to the map.
    for (int y = std::max(0, top - 1); y <= std::min(h - 1, bottom + 1); ++y)
        for (int x = std::max(0, left - 1); x <= std::min(w - 1, right + 1); ++x) {
            // n4 counts set edge neighbours and n8d set diagonal neighbours, each 0..4.
            const int n4 = at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1);
            const int n8d = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
            TDotType type;
            // A clear pixel with an edge neighbour is outside border, with only diagonal ones
            // outside satellite, else outside; a set pixel missing an edge neighbour is inside
            // border, with all eight neighbours set inside, else inside satellite.
            if (!at(x, y))
                type = n4 > 0 ? TDotType::dtOutsideBorder
                              : (n8d > 0 ? TDotType::dtOutsideSatellite : TDotType::dtOutside);
            else
                type = n4 < 4 ? TDotType::dtInsideBorder
                              : (n8d == 4 ? TDotType::dtInside : TDotType::dtInsideSatellite);
            // Each operation stamps only at the classes in its own set; for example size 1 grow
            // uses the outside border alone.
            if (!operation.getShapeDotTypes().contains(type)) continue;
            for (int by = 0; by < brush; ++by)
                for (int bx = 0; bx < brush; ++bx) {
                    // Centres the brush on the pixel: with brush 5 the offsets run from -2 to +2;
                    // stamps falling off the map are dropped below.
                    const int tx = x - brush / 2 + bx, ty = y - brush / 2 + by;
                    if (operation.getShape()->getValue(bx, by) && tx >= 0 && ty >= 0 && tx < w && ty < h)
                        out[size_t(ty * w + tx)] = true;
                }
        }
    // Shrink inverts back, so stamped inside pixels become cleared. Inside border keeps only input
    // pixels, and outside border keeps only non-input ones. Grow is left as stamped. E.g. shrink
    // by 1 on a 5 x 5 square clears its 16 edge pixels and leaves the inner 3 x 3.
    for (size_t i = 0; i < in.size(); ++i) {
        if (mode == TMode::sbmmShrink) out[i] = !out[i];
        if (mode == TMode::sbmmInsideBorder) out[i] = out[i] && in[i];
        if (mode == TMode::sbmmOutsideBorder) out[i] = out[i] && !in[i];
    }
    return out;
}

// Reads only getWidth() pixels per row, row-major, so spare bits past the width never show up in
// the comparison.
std::vector<bool> mapBits(const TBooleanMap& map) {
    std::vector<bool> bits;
    for (int32_t y = 0; y < map.getHeight(); ++y)
        for (int32_t x = 0; x < map.getWidth(); ++x)
            bits.push_back(map.getValue(x, y));
    return bits;
}

// Random masks of several kinds: noise of some density, or a few filled
// rectangles and discs, which have long borders and large insides.
void randomMask(TBooleanMap& map, std::mt19937& random, int w, int h) {
    ASSERT_TRUE(map.resize(w, h, false));
    map.clear();
    // Picks one of three kinds: noise, rectangles or discs.
    switch (random() % 3) {
    case 0: {
        // Each pixel is set with a chance of 1 to 9 in ten.
        const unsigned density = 1 + random() % 9;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (random() % 10 < density) map.setValue(x, y);
        break;
    }
    case 1:
        for (int n = 1 + random() % 4; n > 0; --n) {
            const int x = int(random() % w), y = int(random() % h);
            // Each of one to four rectangles starts inside the map, with a width and height of up
            // to the map's own.
            map.fill(qv::TRectangle::fromValues(x, y, 1 + int(random() % w), 1 + int(random() % h)), true);
        }
        break;
    default:
        for (int n = 1 + random() % 3; n > 0; --n) {
            // One to three discs with radius 0..19; radius 0 sets just the centre pixel.
            const int cx = int(random() % w), cy = int(random() % h), r = int(random() % 20);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) map.setValue(x, y);
        }
        break;
    }
    // A few bits in the spare column bits must not count as pixels.
    map.getBits()[map.getInternalWidth() / 8 - 1] |= 0x01;
}

} // namespace

// A brush of size n is 2n - 1 pixels across, so size 1 is one pixel and size 3 is 5 x 5. The round
// one loses only its four corners at that size. prepare must run before getShape has a brush to
// read.
TEST(TShapeBasedOperation, buildsSquareAndRoundBrushesOfTwiceTheSizeLessOne) {
    for (TShapeType shape : kAllShapes) {
        qv::TOperationGrow one(1, shape);
        TBooleanMap map;
        one.prepare(map, map);
        EXPECT_EQ(booleanMapRows(*one.getShape()), (TRows{"#"}));
    }
    qv::TOperationGrow square(3, TShapeType::stSquare);
    TBooleanMap map;
    square.prepare(map, map);
    EXPECT_EQ(booleanMapRows(*square.getShape()), TRows(5, "#####"));
    qv::TOperationGrow round(3, TShapeType::stCircle);
    round.prepare(map, map);
    EXPECT_EQ(booleanMapRows(*round.getShape()), (TRows{".###.", "#####", "#####", "#####", ".###."}));
}

// For every size, each row of a round brush must be one unbroken run of '#' centred in the row,
// and rows must mirror top to bottom. The middle row (index size - 1) must be full width.
TEST(TShapeBasedOperation, roundBrushesAreFilledSymmetricOvalsOnEveryRow) {
    for (int32_t size : {2, 5, 8, 17, 64, 100, 256}) {
        qv::TOperationGrow round(size, TShapeType::stCircle);
        TBooleanMap map;
        round.prepare(map, map);
        const TRows rows = booleanMapRows(*round.getShape());
        ASSERT_EQ(rows.size(), size_t(2 * size - 1));
        for (size_t y = 0; y < rows.size(); ++y) {
            const size_t first = rows[y].find('#'), last = rows[y].rfind('#');
            ASSERT_NE(first, std::string::npos) << "size " << size << " row " << y;
            // The first '.' after the first '#' must sit right after the last '#', i.e. the run
            // has no gaps.
            EXPECT_EQ(rows[y].find('.', first), last + 1 == rows[y].size() ? std::string::npos : last + 1);
            EXPECT_EQ(first, rows[y].size() - 1 - last) << "size " << size << " row " << y;
            EXPECT_EQ(rows[y], rows[rows.size() - 1 - y]) << "size " << size << " row " << y;
        }
        EXPECT_EQ(rows[size_t(size - 1)], std::string(size_t(2 * size - 1), '#'));
    }
}

// Sizes below 1 become 1; 256 and more give the largest brush, 2 * 256 - 1 = 511.
TEST(TShapeBasedOperation, sizeIsCutToTheDialogRange) {
    EXPECT_EQ(qv::TOperationGrow(0, TShapeType::stSquare).getSize(), 1);
    EXPECT_EQ(qv::TOperationGrow(-5, TShapeType::stSquare).getSize(), 1);
    EXPECT_EQ(qv::TOperationGrow(256, TShapeType::stSquare).getSize(), 511);
    EXPECT_EQ(qv::TOperationGrow(1000, TShapeType::stSquare).getSize(), 511);
}

// A one-pixel brush stamps only at edge neighbours; from size 2 on, diagonal satellites are
// stamped too, so growing by 2 also fills the corners.
TEST(TShapeBasedOperation, stampsAtEdgeNeighboursForSizeOneAndDiagonalsToo) {
    using D = TDotType;
    EXPECT_EQ(qv::TOperationGrow(1, TShapeType::stCircle).getShapeDotTypes(),
              (qv::TDotTypeSet{D::dtOutsideBorder}));
    EXPECT_EQ(qv::TOperationGrow(2, TShapeType::stCircle).getShapeDotTypes(),
              (qv::TDotTypeSet{D::dtOutsideBorder, D::dtOutsideSatellite}));
    EXPECT_EQ(qv::TOperationShrink(1, TShapeType::stCircle).getShapeDotTypes(),
              (qv::TDotTypeSet{D::dtInsideBorder}));
    EXPECT_EQ(qv::TOperationInsideBorder(4, TShapeType::stSquare).getShapeDotTypes(),
              (qv::TDotTypeSet{D::dtInsideBorder, D::dtInsideSatellite}));
    EXPECT_EQ(qv::TOperationOutsideBorder(1, TShapeType::stSquare).getShapeDotTypes(),
              (qv::TDotTypeSet{D::dtOutsideBorder}));
}

// The cases of single pixels and small squares, by both ways of working.
TEST(TBooleanMapOperations, growsShrinksAndBordersSmallShapes) {
    // A single pixel and a 5 x 5 square, each with a clear margin, so no result is cut by the map
    // edge.
    const TRows dot = {".......", ".......", ".......", "...#...", ".......", ".......", "......."};
    const TRows square5 = {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."};
    for (bool byScan : {false, true}) {
        SCOPED_TRACE(byScan ? "by scan" : "whole rows");
        for (TShapeType shape : kAllShapes) {
            // Size 1 is a one-pixel brush at the four edge neighbours, giving a plus whatever the
            // shape.
            EXPECT_EQ(reshaped(dot, TMode::sbmmGrow, 1, shape, byScan),
                      (TRows{".......", ".......", "...#...", "..###..", "...#...", ".......", "......."}));
            EXPECT_EQ(reshaped(square5, TMode::sbmmShrink, 1, shape, byScan),
                      (TRows{".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}));
            // Shrinking by 3 stamps a 5 x 5 brush at every edge pixel of the square, which covers
            // all of it.
            EXPECT_EQ(reshaped(square5, TMode::sbmmShrink, 3, shape, byScan), emptyRows(7, 7));
            const TRows inside = reshaped(square5, TMode::sbmmInsideBorder, 1, shape, byScan);
            EXPECT_EQ(inside,
                      (TRows{".......", ".#####.", ".#...#.", ".#...#.", ".#...#.", ".#####.", "......."}));
            // 16 = 25 - 9: the square less its inner 3 x 3.
            EXPECT_EQ(countSet(inside), 16);
            const TRows outside = reshaped(square5, TMode::sbmmOutsideBorder, 1, shape, byScan);
            EXPECT_EQ(outside,
                      (TRows{".#####.", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#", ".#####."}));
            // 20 = four sides of 5; the corner pixels of the surrounding ring are only diagonal
            // neighbours, which a size-1 brush skips.
            EXPECT_EQ(countSet(outside), 20);
        }
        // A 3 x 3 square brush stamped at all eight neighbours fills a 5 x 5 block around the dot.
        EXPECT_EQ(reshaped(dot, TMode::sbmmGrow, 2, TShapeType::stSquare, byScan),
                  (TRows{".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}));
        // The round 3 x 3 brush (a plus) stamped around the eight neighbours.
        EXPECT_EQ(reshaped(dot, TMode::sbmmGrow, 2, TShapeType::stCircle, byScan),
                  (TRows{".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......."}));
    }
}

// The corner block touches the top and left map edges, which count as clear, so shrinking by 1
// keeps only (1,1).
TEST(TBooleanMapOperations, pixelsOutsideTheMaskCountAsUnset) {
    const TRows corner = {"###..", "###..", "###..", ".....", "....."};
    for (bool byScan : {false, true}) {
        EXPECT_EQ(reshaped(corner, TMode::sbmmShrink, 1, TShapeType::stSquare, byScan),
                  (TRows{".....", ".#...", ".....", ".....", "....."}));
        // A fully set 4 x 4 map still has a border, because everything beyond its edges is clear.
        EXPECT_EQ(reshaped(TRows(4, "####"), TMode::sbmmInsideBorder, 1, TShapeType::stCircle, byScan),
                  (TRows{"####", "#..#", "#..#", "####"}));
        // Growing stops at the map's edges.
        EXPECT_EQ(reshaped(corner, TMode::sbmmGrow, 2, TShapeType::stSquare, byScan),
                  (TRows{"#####", "#####", "#####", "#####", "#####"}));
    }
}

// Every mode and size leaves an empty map empty, and process with a null operation leaves the map
// as it was.
TEST(TBooleanMapOperations, emptySelectionStaysEmptyAndNoOperationChangesNothing) {
    for (TMode mode : kAllModes)
        for (int32_t size : {1, 3})
            EXPECT_EQ(reshaped(emptyRows(9, 4), mode, size, TShapeType::stCircle), emptyRows(9, 4))
                << modeName(mode);
    TBooleanMap map;
    setRows(map, {"#..", ".#."});
    TBooleanMapOperations().process(map, nullptr);
    EXPECT_EQ(booleanMapRows(map), (TRows{"#..", ".#."}));
}

// The whole-row form against the plain scan and against a pixel-by-pixel
// reading of the description, over random masks of odd widths (rows that
// end inside a byte or word), every operation, both shapes and sizes that
// reach far beyond the mask.
TEST(TBooleanMapOperations, wholeRowFormEqualsStampingOverRandomMasks) {
    // A fixed seed makes every run see the same masks and sizes.
    std::mt19937 random(20261212);
    const int32_t sizes[] = {1, 2, 3, 4, 5, 7, 9, 12, 33, 64, 65, 100, 256};
    int cases = 0;
    for (int round = 0; round < 60; ++round) {
        // Widths of 1..140 and heights of 1..70 give rows ending anywhere inside a byte or a word.
        const int w = 1 + int(random() % 140), h = 1 + int(random() % 70);
        TBooleanMap mask;
        randomMask(mask, random, w, h);
        const std::vector<bool> input = mapBits(mask);
        for (TMode mode : kAllModes)
            for (TShapeType shape : kAllShapes) {
                // One random size per mode and shape, so each round tries different brush sizes.
                const int32_t size = sizes[random() % std::size(sizes)];
                SCOPED_TRACE(std::string(modeName(mode)) + " size " + std::to_string(size) +
                             (shape == TShapeType::stCircle ? " round" : " square") + " on " +
                             std::to_string(w) + " x " + std::to_string(h) + ", round " +
                             std::to_string(round));
                // Each route gets its own operation object and its own copy of the mask, so the
                // two runs share nothing.
                auto fastOperation = qv::createSelectionBorderOperation(mode, size, shape);
                auto scanOperation = qv::createSelectionBorderOperation(mode, size, shape);
                std::unique_ptr<TBooleanMap> fast = mask.createCopy();
                std::unique_ptr<TBooleanMap> scanned = mask.createCopy();
                TBooleanMapOperations operations;
                operations.process(*fast, fastOperation.get());
                operations.processByScan(*scanned, scanOperation.get());
                ASSERT_EQ(booleanMapRows(*fast), booleanMapRows(*scanned));
                // The reference stamps brush-width squared pixels at each matching pixel, so it
                // runs only for sizes up to 12; larger ones are checked between the two routes
                // only.
                if (size <= 12) {
                    TBooleanMap brushHolder;
                    // Builds the brush that referenceReshape reads through getShape.
                    scanOperation->prepare(brushHolder, brushHolder);
                    ASSERT_EQ(mapBits(*fast), referenceReshape(input, w, h, mode, *scanOperation));
                }
                ++cases;
            }
    }
    // 60 rounds times 4 modes times 2 shapes.
    EXPECT_EQ(cases, 60 * 8);
}

// Rows wider than one word, where a brush run crosses several words.
TEST(TBooleanMapOperations, wholeRowFormEqualsStampingAcrossWords) {
    std::mt19937 random(7);
    // Widths just under, at and over 64-bit multiples, with brushes 59 to 279 pixels wide, so runs
    // span several words.
    for (int w : {63, 64, 65, 129, 200, 300}) {
        TBooleanMap mask;
        ASSERT_TRUE(mask.resize(w, 9, false));
        mask.clear();
        for (int n = 0; n < 6; ++n)
            mask.setValue(int(random() % w), int(random() % 9));
        for (TMode mode : kAllModes)
            for (TShapeType shape : kAllShapes)
                for (int32_t size : {30, 70, 140}) {
                    std::unique_ptr<TBooleanMap> fast = mask.createCopy();
                    std::unique_ptr<TBooleanMap> scanned = mask.createCopy();
                    auto a = qv::createSelectionBorderOperation(mode, size, shape);
                    auto b = qv::createSelectionBorderOperation(mode, size, shape);
                    TBooleanMapOperations().process(*fast, a.get());
                    TBooleanMapOperations().processByScan(*scanned, b.get());
                    ASSERT_EQ(booleanMapRows(*fast), booleanMapRows(*scanned))
                        << modeName(mode) << " width " << w << " size " << size;
                }
    }
}
