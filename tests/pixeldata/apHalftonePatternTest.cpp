/*
 * Tests for THalftonePattern, a grid of byte levels whose reads repeat to the right and mirror at
 * 0 for negative coordinates. A pattern is built from Bayer or random tables, or from a gray frame
 * by apply, which treats two-tone pictures as fixed patterns with an orientation and anything else
 * as repeating. getWeight turns a strength into 0 or 1 per cell by comparing it with the cell's
 * level, widened by the spread. TManagedHalftonePattern loads its picture by file name on the
 * first getPattern call and needs the file accessor manager that the fixture creates. The last
 * tests cover TColorTable's halftone choice between the nearest and the second-best colour.
 */
#include "pixeldata/apHalftonePattern.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "support/qvTestFixtures.h"
#include "support/qvTestFolders.h"
#include "support/qvTestFrames.h"

using qv::TFrame;
using qv::THalftonePattern;
using qv::TPatternOrientation;
using qv::TPatternType;

namespace {

// A frame whose pixel (x, y) is the gray level rows[y][x] (table entry i is
// gray i).
void setGrayRows(TFrame& frame, const std::vector<std::vector<int>>& rows) {
    // Width comes from the first row and height from the row count. The identity gray table makes
    // a pixel's value equal to its gray level.
    ASSERT_TRUE(frame.resize(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size())));
    frame.setGrayPalette(qvtest::identityGrayTable());
    qvtest::setFramePixels(frame, rows);
}

} // namespace

// An empty pattern reads 0 and weight 0 everywhere, and setInt changes nothing.
TEST(THalftonePattern, newPatternIsEmptyWithDefaults) {
    THalftonePattern pattern;
    EXPECT_TRUE(pattern.isEmpty());
    EXPECT_EQ(pattern.getPatternType(), TPatternType::ptRepeating);
    EXPECT_EQ(pattern.getOrientation(), TPatternOrientation::pdVoid);
    EXPECT_DOUBLE_EQ(pattern.getSpread(), 1.0);
    EXPECT_EQ(pattern.getInt(3, 3), 0);
    EXPECT_EQ(pattern.getFloatLevel(3, 3), 0.0);
    EXPECT_EQ(pattern.getWeight(0, 0, 1.0), 0);
    pattern.setInt(0, 0, 5); // nothing for an empty pattern
    EXPECT_TRUE(pattern.isEmpty());
}

// The Bayer 4 ranks 0..15 are stored multiplied by 16, giving 0..240. A negative coordinate
// mirrors, so -1 reads column 1 rather than column 3 as wrapping would.
TEST(THalftonePattern, bayer4KnownCellsAndAddressing) {
    THalftonePattern pattern;
    pattern.setBayer4();
    ASSERT_EQ(pattern.getWidth(), 4);
    const int expected[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pattern.getInt(x, y), expected[y][x] * 16) << x << "," << y;
    EXPECT_EQ(pattern.getInt(1, 0), 128);
    EXPECT_EQ(pattern.getInt(0, 1), 192);
    // Repeats to the right, and mirrors at 0 for negative coordinates.
    EXPECT_EQ(pattern.getInt(4, 0), pattern.getInt(0, 0));
    EXPECT_EQ(pattern.getInt(-1, 0), pattern.getInt(1, 0));
    EXPECT_NE(pattern.getInt(-1, 0), pattern.getInt(3, 0));
    EXPECT_EQ(pattern.getInt(0, -2), pattern.getInt(0, 2));
    // The lowest integer must neither overflow nor leave the cells.
    const int32_t low = std::numeric_limits<int32_t>::min();
    // Mirrored, the lowest integer is 2^31, which is 0 modulo 4, so it reads cell (0, 0).
    EXPECT_EQ(pattern.getInt(low, low), pattern.getInt(0, 0));
    pattern.setOffsetX(2);
    // The offset is added to x, so (0, 0) reads column 2: 2 * 16 = 32.
    EXPECT_EQ(pattern.getInt(0, 0), 32);
    pattern.setOffsetX(std::numeric_limits<int32_t>::max());
    // 2 * (2^31 - 1) mod 4 = 2: column 2, computed without overflow.
    EXPECT_EQ(pattern.getInt(std::numeric_limits<int32_t>::max(), 0), 32);
}

// Bayer 8 stores its 64 ranks multiplied by 4, and Bayer 16 holds each value 0..255 exactly once.
TEST(THalftonePattern, bayer8And16CoverTheirRanges) {
    THalftonePattern pattern;
    pattern.setBayer8();
    std::vector<bool> seen(256, false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            seen[pattern.getInt(x, y)] = true;
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(seen[i * 4]) << i;
    EXPECT_EQ(pattern.getInt(1, 0), 32 * 4);
    pattern.setBayer16();
    ASSERT_EQ(pattern.getWidth(), 16);
    std::vector<int> count(256, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ++count[pattern.getInt(x, y)];
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(count[i], 1) << i;
    EXPECT_EQ(pattern.getInt(1, 0), 128);
}

// 300 keeps its low byte, 44. The level is 44 / 256, and the median is (2 * 44 - 255) / 256.
// invert stores 255 - 44 = 211.
TEST(THalftonePattern, setIntKeepsLowByteAndLevels) {
    THalftonePattern pattern;
    ASSERT_TRUE(pattern.resize(2, 2));
    pattern.setInt(0, 0, 300);
    EXPECT_EQ(pattern.getInt(0, 0), 44);
    EXPECT_DOUBLE_EQ(pattern.getFloatLevel(0, 0), 44.0 / 256.0);
    EXPECT_DOUBLE_EQ(pattern.getFloatMedian(0, 0), (88.0 - 255.0) / 256.0);
    pattern.invert();
    EXPECT_EQ(pattern.getInt(0, 0), 211);
    EXPECT_DOUBLE_EQ(pattern.getFloatLevel(0, 0), 211.0 / 256.0);
}

// A side of 40000 is refused, and so is 32768 x 32768 by its cell count. 2048 x 2048 is accepted
// but 2049 x 2048 is not. A refused resize leaves the pattern empty, even after an earlier
// success.
TEST(THalftonePattern, resizeRefusesHugeSizes) {
    THalftonePattern pattern;
    EXPECT_FALSE(pattern.resize(40000, 10));
    EXPECT_TRUE(pattern.isEmpty());
    // Within the side limit, but too many cells for a pattern.
    EXPECT_FALSE(pattern.resize(32768, 32768));
    EXPECT_TRUE(pattern.isEmpty());
    EXPECT_TRUE(pattern.resize(2048, 2048));
    EXPECT_FALSE(pattern.resize(2049, 2048));
    EXPECT_TRUE(pattern.isEmpty());
    // Sizes below 1 count as 1.
    EXPECT_TRUE(pattern.resize(0, -5));
    EXPECT_EQ(pattern.getWidth(), 1);
    EXPECT_EQ(pattern.getHeight(), 1);
}

// Resizing to the same size keeps the cells, while any other size clears them to 0.
TEST(THalftonePattern, resizeToSameSizeKeepsCells) {
    THalftonePattern pattern;
    pattern.setBayer4();
    EXPECT_TRUE(pattern.resize(4, 4));
    EXPECT_EQ(pattern.getInt(1, 0), 128);
    EXPECT_TRUE(pattern.resize(4, 5));
    EXPECT_EQ(pattern.getInt(1, 0), 0);
}

// Bayer 16 gives every level 0/256 to 255/256 once, so with spread 1 a strength of 0.25 sets the
// 64 cells below it. With spread 0.5 the strength is mapped from 0.25..0.75 onto 0..1, so 0.5 sets
// 128 cells.
TEST(THalftonePattern, weightSpreading) {
    THalftonePattern pattern;
    pattern.setBayer16(); // every level 0/256 .. 255/256 once
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(pattern.getWeight(x, y, 0.0), 0);
            EXPECT_EQ(pattern.getWeight(x, y, 1.0), 1);
        }
    }
    // With spread 1 a strength of s sets the cells whose level lies below s.
    int ones = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ones += pattern.getWeight(x, y, 0.25);
    EXPECT_EQ(ones, 64);

    pattern.setSpread(0.5); // mixing happens between 0.25 and 0.75
    ones = 0;
    int halfOnes = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(pattern.getWeight(x, y, 0.2), 0);
            EXPECT_EQ(pattern.getWeight(x, y, 0.25), 0);
            EXPECT_EQ(pattern.getWeight(x, y, 0.8), 1);
            EXPECT_EQ(pattern.getWeight(x, y, 0.75), 1);
            ones += pattern.getWeight(x, y, 0.375); // (0.375 - 0.25) / 0.5 = 0.25
            halfOnes += pattern.getWeight(x, y, 0.5);
        }
    }
    EXPECT_EQ(ones, 64);
    EXPECT_EQ(halfOnes, 128);

    // A spread of 0 is a hard step at the middle, without dividing by zero.
    pattern.setSpread(0.0);
    EXPECT_EQ(pattern.getWeight(0, 0, 0.5), 0);
    EXPECT_EQ(pattern.getWeight(0, 0, 0.51), 1);
}

// A picture with two gray levels becomes a fixed pattern, oriented horizontally when its first row
// holds both levels and vertically when that row is uniform. Three levels or one level give a
// repeating pattern with no orientation. At full strength a fixed pattern weighs 0 at (0, 0) and
// (3, 2).
TEST(THalftonePattern, fixedPatternClassification) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> rows;
        TPatternType type;
        TPatternOrientation orientation;
    };
    const std::vector<Case> cases = {
        {"first row holds both tones",
         {{0, 0, 200, 200}, {0, 0, 200, 200}},
         TPatternType::ptFixed,
         TPatternOrientation::pdHorizontal},
        {"first row uniform",
         {{10, 10, 10}, {10, 10, 10}, {90, 90, 90}},
         TPatternType::ptFixed,
         TPatternOrientation::pdVertical},
        {"three tones", {{0, 100, 200}, {0, 0, 0}}, TPatternType::ptRepeating, TPatternOrientation::pdVoid},
        {"one tone", {{7, 7}, {7, 7}}, TPatternType::ptRepeating, TPatternOrientation::pdVoid},
    };
    for (const Case& c : cases) {
        TFrame frame;
        setGrayRows(frame, c.rows);
        THalftonePattern pattern;
        ASSERT_TRUE(pattern.apply(frame)) << c.name;
        EXPECT_EQ(pattern.getPatternType(), c.type) << c.name;
        EXPECT_EQ(pattern.getOrientation(), c.orientation) << c.name;
        if (c.type == TPatternType::ptFixed) {
            EXPECT_EQ(pattern.getWeight(0, 0, 1.0), 0) << c.name;
            EXPECT_EQ(pattern.getWeight(3, 2, 1.0), 0) << c.name;
        }
    }
}

// A repeating pattern keeps each pixel's gray level as its value.
TEST(THalftonePattern, repeatingPatternFromImageKeepsBrightness) {
    TFrame frame;
    setGrayRows(frame, {{0, 100, 200}, {50, 0, 0}});
    THalftonePattern pattern;
    ASSERT_TRUE(pattern.apply(frame));
    EXPECT_EQ(pattern.getInt(1, 0), 100);
    EXPECT_EQ(pattern.getInt(0, 1), 50);
    EXPECT_DOUBLE_EQ(pattern.getFloatLevel(2, 0), 200.0 / 256.0);
}

// In a fixed pattern the top-left tone becomes 0 and the other tone 255, whichever is brighter.
// The level still reports the pixel's brightness, 200 / 256. For this 3 x 1 picture both
// directions report a size of 3.
TEST(THalftonePattern, fixedPatternBrighterTopLeftIsInverted) {
    TFrame frame;
    setGrayRows(frame, {{200, 200}, {40, 40}});
    THalftonePattern pattern;
    ASSERT_TRUE(pattern.apply(frame));
    EXPECT_EQ(pattern.getPatternType(), TPatternType::ptFixed);
    EXPECT_EQ(pattern.getOrientation(), TPatternOrientation::pdVertical);
    EXPECT_EQ(pattern.getInt(0, 0), 0);
    EXPECT_EQ(pattern.getInt(0, 1), 255);
    EXPECT_EQ(pattern.getDirectionSize(TPatternOrientation::pdVertical), 2);

    // Darker top left: values become 0 and 255 while the levels keep the
    // brightness.
    setGrayRows(frame, {{40, 200, 200}});
    ASSERT_TRUE(pattern.apply(frame));
    EXPECT_EQ(pattern.getOrientation(), TPatternOrientation::pdHorizontal);
    EXPECT_EQ(pattern.getInt(0, 0), 0);
    EXPECT_EQ(pattern.getInt(1, 0), 255);
    EXPECT_DOUBLE_EQ(pattern.getFloatLevel(1, 0), 200.0 / 256.0);
    EXPECT_EQ(pattern.getDirectionSize(TPatternOrientation::pdHorizontal), 3);
    EXPECT_EQ(pattern.getDirectionSize(TPatternOrientation::pdVertical), 3);
}

// The random values vary from run to run, so the test checks only the size, the byte range and
// that one row holds more than one value.
TEST(THalftonePattern, randomPatternsHaveTheirSize) {
    THalftonePattern pattern;
    pattern.setRandom16();
    EXPECT_EQ(pattern.getWidth(), 16);
    EXPECT_EQ(pattern.getHeight(), 16);
    pattern.setRandom256();
    EXPECT_EQ(pattern.getWidth(), 256);
    int distinct = 0;
    std::vector<bool> seen(256, false);
    for (int x = 0; x < 256; ++x) {
        const int v = pattern.getInt(x, 7);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 255);
        if (!seen[v]) ++distinct, seen[v] = true;
    }
    EXPECT_GT(distinct, 1);
}

// assign copies size, spread and cells. getAsImage applies the x offset, so pixel (0, 0) shows
// cell (1, 0), which is 128, over a gray palette. clear empties the cells but keeps the spread.
TEST(THalftonePattern, assignAndImage) {
    THalftonePattern pattern;
    pattern.setBayer4();
    pattern.setSpread(0.5);
    pattern.setOffsetX(1);
    THalftonePattern copy;
    copy.assign(pattern);
    EXPECT_EQ(copy.getWidth(), 4);
    EXPECT_DOUBLE_EQ(copy.getSpread(), 0.5);
    EXPECT_EQ(copy.getInt(0, 0), pattern.getInt(0, 0));
    auto image = pattern.getAsImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 4);
    EXPECT_EQ(image->getPixel(0, 0), 128); // the offset applies
    EXPECT_EQ(image->getRgbTableEntry(128).green, 128);
    copy.clear();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_DOUBLE_EQ(copy.getSpread(), 0.5);
}

namespace {

using qvtest::pngFixture;

// The process-wide format registry for the length of one test.
class TManagedHalftonePatternTest : public ::testing::Test {
protected:
    // The manager exists only between SetUp and TearDown, so every load of a managed pattern must
    // happen inside the test.
    void SetUp() override { qv::createFileAccessorManager(); }
    void TearDown() override { qv::freeFileAccessorManager(); }
};

} // namespace

// Setting the file name loads nothing, and the first getPattern loads the picture and sets the
// loaded flag. The two-tone picture becomes a fixed horizontal pattern. assign copies the loaded
// pattern, while assign(nullptr) leaves the file name as it was.
TEST_F(TManagedHalftonePatternTest, loadsPictureOnFirstUse) {
    qv::TManagedHalftonePattern managed;
    managed.setFileName(pngFixture("twotone1_4x2.png"));
    EXPECT_FALSE(managed.getPatternLoaded());
    THalftonePattern& pattern = managed.getPattern();
    EXPECT_TRUE(managed.getPatternLoaded());
    ASSERT_FALSE(pattern.isEmpty());
    EXPECT_EQ(pattern.getWidth(), 4);
    EXPECT_EQ(pattern.getPatternType(), TPatternType::ptFixed);
    EXPECT_EQ(pattern.getOrientation(), TPatternOrientation::pdHorizontal);
    EXPECT_EQ(pattern.getInt(0, 0), 0); // white top left, inverted
    EXPECT_EQ(pattern.getInt(2, 0), 255);

    qv::TManagedHalftonePattern copy;
    copy.assign(&managed);
    EXPECT_TRUE(copy.getPatternLoaded());
    EXPECT_EQ(copy.getPattern().getInt(2, 1), 255);
    copy.assign(nullptr);
    EXPECT_EQ(copy.getFileName(), managed.getFileName());
}

// A missing file still sets the loaded flag with an empty pattern, so a file that appears later is
// not read. A picture cut short by 20 bytes also leaves the pattern empty.
TEST_F(TManagedHalftonePatternTest, failedFileLeavesEmptyPatternAndIsNotRetried) {
    const qvtest::TScratchFolder folder("qv_pattern");
    const std::string path = folder.file("later.png").string();
    qv::TManagedHalftonePattern managed;
    managed.setFileName(path);
    EXPECT_TRUE(managed.getPattern().isEmpty());
    EXPECT_TRUE(managed.getPatternLoaded());
    // The file appears afterwards; the pattern does not look again.
    std::filesystem::copy_file(pngFixture("gray2_5x3.png"), path);
    EXPECT_TRUE(managed.getPattern().isEmpty());

    // A damaged picture cannot be loaded either.
    std::vector<uint8_t> damaged = qvtest::readWholeFile(pngFixture("rgb8_2x2.png"));
    damaged.resize(damaged.size() - 20);
    const std::string damagedPath = folder.file("damaged.png").string();
    qvtest::writeWholeFile(damagedPath, damaged);
    qv::TManagedHalftonePattern broken;
    broken.setFileName(damagedPath);
    EXPECT_TRUE(broken.getPattern().isEmpty());

    // A true-colour picture loads through the quantiser.
    qv::TManagedHalftonePattern trueColour;
    trueColour.setFileName(pngFixture("rgb8_2x2.png"));
    EXPECT_FALSE(trueColour.getPattern().isEmpty());
}

// Without a file name, getPattern hands back the stored pattern untouched and the loaded flag
// stays false.
TEST(TManagedHalftonePattern, withoutFileNameThePatternStaysAsItIs) {
    qv::TManagedHalftonePattern managed;
    managed.getPattern().setBayer4();
    EXPECT_EQ(managed.getPattern().getInt(1, 0), 128);
    EXPECT_FALSE(managed.getPatternLoaded());
}

// The scales are eight comma-separated numbers, 16 + 32 * k by default. A list longer than eight
// is cut to eight, and positions missing from a shorter list keep their previous values. Numbers
// that are negative or too large, text, and empty items are replaced as the expected strings show.
TEST(TManagedHalftonePattern, scalesText) {
    qv::TManagedHalftonePattern managed;
    EXPECT_EQ(managed.getScales(), "16,48,80,112,144,176,208,240");
    managed.setScales("10,300,abc");
    EXPECT_EQ(managed.getScales(), "10,32,0,112,144,176,208,240");
    managed.setScales("1,2,3,4,5,6,7,8,9,10");
    EXPECT_EQ(managed.getScales(), "1,2,3,4,5,6,7,8");
    managed.setScales("-1,x,,99999999999");
    EXPECT_EQ(managed.getScales(), "32,0,0,0,5,6,7,8");
    managed.resetScales();
    EXPECT_EQ(managed.getScales(), "16,48,80,112,144,176,208,240");
}

// A colour the table holds exactly is returned in every cell, so it never dithers. On the two-tone
// table, white returns index 1, the first white entry.
TEST(TColorTableHalftone, exactColoursNeverDither) {
    qv::TColorTable table;
    table.fillWithGrayRamp();
    const uint8_t nearest = table.getNearestColor(100, 100, 100, -1);
    EXPECT_EQ(table.getNearestColorHalftone(100, 100, 100, 0, 0, nullptr), nearest);

    THalftonePattern pattern;
    pattern.setBayer4();
    // A colour the table holds comes back itself in every cell, level 0 included.
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 4; ++y) {
            EXPECT_EQ(table.getNearestColorHalftone(100, 100, 100, x, y, &pattern), nearest);
            // The HSB form converts first: hue 0, saturation 0, brightness 100 % is white.
            EXPECT_EQ(table.getNearestColorHsbHalftone(0, 0, 100, x, y, &pattern), 255);
        }

    // Black at 0 and white everywhere else: pure black stays black.
    qv::TColorTable twoTone;
    for (int32_t i = 1; i < 256; ++i)
        twoTone.setColorRGB(i, 255, 255, 255);
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 4; ++y) {
            EXPECT_EQ(twoTone.getNearestColorHalftone(0, 0, 0, x, y, &pattern), 0);
            EXPECT_EQ(twoTone.getNearestColorHalftone(255, 255, 255, x, y, &pattern), 1);
        }
}

// The second best is looked up again after setColorRGB changes the table. Cell (0, 0) has level 0,
// so any position above 0 selects the second best there.
TEST(TColorTableHalftone, aChangedTableIsSearchedAgain) {
    // Gray 100 lies nearest to black (0); white (1) is the second best, shown
    // in the cell of level 0.
    qv::TColorTable table;
    table.setColorRGB(1, 255, 255, 255);
    THalftonePattern pattern;
    pattern.setBayer4();
    EXPECT_EQ(table.getNearestColorHalftone(100, 100, 100, 0, 0, &pattern), 1);
    // A light gray entry becomes the second best.
    table.setColorRGB(3, 220, 220, 220);
    EXPECT_EQ(table.getNearestColorHalftone(100, 100, 100, 0, 0, &pattern), 3);
}

// position is the request's fraction of the way from the nearest colour toward the other one.
// expectedSecond counts the cells whose level lies below it, and the number of cells showing the
// second best must match that count. The gray steps down from 255 to 0 by 5.
TEST(TColorTableHalftone, cellsOfTheSecondBestFollowTheRequestsPosition) {
    // Between black and white, a gray g takes the second best on the cells
    // whose level lies below its position, so that the 4 x 4 cells average to
    // the gray within one cell.
    qv::TColorTable twoTone;
    twoTone.setColorRGB(1, 255, 255, 255);
    THalftonePattern pattern;
    pattern.setBayer4();
    for (int32_t gray = 255; gray >= 0; gray -= 5) {
        const bool whiteNearest = twoTone.getNearestColor(gray, gray, gray, -1) == 1;
        const double position = whiteNearest ? (255 - gray) / 255.0 : gray / 255.0;
        int black = 0, expectedSecond = 0;
        for (int32_t x = 0; x < 4; ++x)
            for (int32_t y = 0; y < 4; ++y) {
                const uint8_t index = twoTone.getNearestColorHalftone(gray, gray, gray, x, y, &pattern);
                black += index == 0 ? 1 : 0;
                expectedSecond += position > pattern.getFloatLevel(x, y) ? 1 : 0;
            }
        EXPECT_EQ(whiteNearest ? black : 16 - black, expectedSecond) << gray;
        // The mix of the two colours lies within one cell of the request.
        EXPECT_NEAR(255.0 * (16 - black) / 16, gray, 255.0 / 16 + 1e-9) << gray;
    }
}
