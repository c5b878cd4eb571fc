/*
 * Checks the pure rules behind image-series export and import: how series file names are numbered
 * and padded, which prefixes are accepted, how alpha side files are recognised, how image headers
 * size a project, and how frame ranges are normalised, stored and cut to a project's length. Each
 * test feeds fixed inputs and compares exact outputs.
 */
#include "mainwindow/apImageSeries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/project/prProjectSettings.h"
#include "mainwindow/apFrameRangeRules.h"

namespace {

using qv::TImageSeriesHeaderSummary;
using qv::TImageSeriesNames;
using TSeriesNameList = std::vector<std::string>;

TEST(TImageSeriesNames, numbersArePaddedToTheStartIndexAndCountOn) {
    struct TCase {
        std::string prefix;
        std::string start;
        int32_t count;
        TSeriesNameList expected;
    };
    // The start text sets both the digit width and the first number. "0005" pads to four digits,
    // an empty start counts from 0 unpadded, and "98" grows to three digits at 100.
    const TCase cases[] = {
        {"run_", "0005", 3, {"out/run_0005.png", "out/run_0006.png", "out/run_0007.png"}},
        {"run_", "", 3, {"out/run_0.png", "out/run_1.png", "out/run_2.png"}},
        {"run_", "98", 3, {"out/run_98.png", "out/run_99.png", "out/run_100.png"}},
        // Ten digits count on past the 32-bit range.
        {"f", "9999999999", 2, {"out/f9999999999.png", "out/f10000000000.png"}},
        {"f", "4294967295", 2, {"out/f4294967295.png", "out/f4294967296.png"}},
        // The field keeps ten characters; what a project file holds beyond is cut.
        {"f", "00000000017", 1, {"out/f0000000001.png"}},
        // Not a number: counting starts at 0, the text still sets the width.
        {"f", "1a", 2, {"out/f00.png", "out/f01.png"}},
        {"f", "-5", 1, {"out/f00.png"}},
        // A dot in the prefix stays in the name.
        {"walk.v2_", "1", 2, {"out/walk.v2_1.png", "out/walk.v2_2.png"}},
        {"", "7", 1, {"out/7.png"}},
    };
    // For example, 4294967295 continues to 4294967296, "00000000017" becomes 0000000001, and "1a"
    // counts 00, 01 because its two characters set the width.
    for (const TCase& each : cases)
        EXPECT_EQ(TImageSeriesNames::fileNames("out", each.prefix, each.start, "png", each.count),
                  each.expected)
            << each.prefix << each.start;
    // A trailing slash on the folder is not doubled, and a count of zero gives no names.
    EXPECT_EQ(TImageSeriesNames::fileNames("out/", "a", "1", "bmp", 1), TSeriesNameList{"out/a1.bmp"});
    EXPECT_TRUE(TImageSeriesNames::fileNames("out", "a", "1", "bmp", 0).empty());
}

TEST(TImageSeriesNames, thePrefixIsAFileNamePartOnly) {
    // Rejected are anything with a slash, the names . and .., an embedded NUL byte, and 256
    // characters.
    for (const std::string& bad : std::vector<std::string>{"../x", "/", "a/b", "/etc/passwd", ".", "..",
                                                           std::string("a\0b", 3), std::string(256, 'a')})
        EXPECT_FALSE(TImageSeriesNames::checkPrefix(bad).empty()) << bad;
    // Accepted are the empty prefix, dots that do not form a whole . or .. name, 255 characters,
    // and a backslash, which this check does not treat as a separator.
    for (const std::string& good :
         std::vector<std::string>{"", "run_", "a.b", "..x", "x..", "...", std::string(255, 'a'), "a\\b"})
        EXPECT_EQ(TImageSeriesNames::checkPrefix(good), "") << good;
}

TEST(TImageSeriesNames, alphaSideFilesAreToldByTheSixCharactersBeforeTheExtension) {
    // Only an exact lowercase ".alpha" directly before the extension counts. "alpha.png" lacks the
    // dot, and the test expects walk.alpha.jpeg, with its four-letter extension, not to match.
    EXPECT_TRUE(TImageSeriesNames::isAlphaSideFile("dir/walk.alpha.png"));
    EXPECT_TRUE(TImageSeriesNames::isAlphaSideFile(".alpha.bmp"));
    EXPECT_FALSE(TImageSeriesNames::isAlphaSideFile("dir/walk.png"));
    EXPECT_FALSE(TImageSeriesNames::isAlphaSideFile("walk.ALPHA.png"));
    EXPECT_FALSE(TImageSeriesNames::isAlphaSideFile("walk.alpha.jpeg"));
    EXPECT_FALSE(TImageSeriesNames::isAlphaSideFile("alpha.png"));
    EXPECT_FALSE(TImageSeriesNames::isAlphaSideFile(""));
}

TEST(TImageSeriesHeaderSummary, theAlignmentWidensANewProjectOnly) {
    // For a fresh project with alignment 3, 0, width is 14 + 3 = 17 and height is 12 + 0 = 12. The
    // second image's transparent colour carries over.
    TImageSeriesHeaderSummary fresh(3, 0, false);
    fresh.add(10, 10, false, false);
    fresh.add(14, 12, false, true);
    EXPECT_EQ(fresh.getWidth(), 17);
    EXPECT_EQ(fresh.getHeight(), 12);
    EXPECT_TRUE(fresh.hasTransparentColor());
    EXPECT_FALSE(fresh.hasAlpha());

    // Appending (third argument true) ignores the alignment, so the largest image sets 14 x 12.
    TImageSeriesHeaderSummary appended(3, 5, true);
    appended.add(10, 10, false, true);
    appended.add(14, 12, true, false);
    EXPECT_EQ(appended.getWidth(), 14);
    EXPECT_EQ(appended.getHeight(), 12);
    EXPECT_TRUE(appended.hasAlpha());
    // Alpha wins over a transparent colour.
    EXPECT_FALSE(appended.hasTransparentColor());
}

TEST(TImageSeriesHeaderSummary, bothSidesAreClampedAlike) {
    struct TCase {
        int32_t width, height, alignX, alignY;
        int32_t expectedWidth, expectedHeight;
    };
    // Each side is kept between 1 and 32768 after the alignment is added. 10 - 20 gives 1, and
    // 2147483647 plus 2147483647 must clamp rather than wrap.
    const TCase cases[] = {
        {40000, 40000, 0, 0, 32768, 32768},
        {32768, 32768, 5, 5, 32768, 32768},
        {10, 10, -20, -30, 1, 1},
        {2147483647, 2147483647, 2147483647, 2147483647, 32768, 32768},
        {0, 0, 0, 0, 1, 1},
    };
    for (const TCase& each : cases) {
        TImageSeriesHeaderSummary summary(each.alignX, each.alignY, false);
        summary.add(each.width, each.height, false, false);
        EXPECT_EQ(summary.getWidth(), each.expectedWidth) << each.width << " " << each.alignX;
        EXPECT_EQ(summary.getHeight(), each.expectedHeight) << each.height << " " << each.alignY;
    }
    // A summary with no image added still reports width 1.
    EXPECT_EQ(TImageSeriesHeaderSummary(0, 0, false).getWidth(), 1);
}

TEST(TFrameRangeRules, finalizeLiftsValuesBelowOneAndTurnsAReversedRangeRound) {
    using qv::TFrameRange;
    using qv::TFrameRangeRules;
    EXPECT_EQ(TFrameRangeRules::finalizeRange(3, 7), (TFrameRange{3, 7}));
    EXPECT_EQ(TFrameRangeRules::finalizeRange(7, 3), (TFrameRange{3, 7}));
    // (0, -4) lifts both values to 1. (5, 0) lifts 0 to 1 and then swaps to 1..5.
    EXPECT_EQ(TFrameRangeRules::finalizeRange(0, -4), (TFrameRange{1, 1}));
    EXPECT_EQ(TFrameRangeRules::finalizeRange(5, 0), (TFrameRange{1, 5}));
}

TEST(TFrameRangeRules, theStoredRangeKeepsOnlyAPartOfTheAnimation) {
    using qv::TFrameRange;
    using qv::TFrameRangeRules;
    qv::TFrameExportSettings settings;
    // A range covering the whole animation is stored as -1, -1, and exportRange reads that back as
    // all frames.
    TFrameRangeRules::storeRange(settings, {1, 10}, 10);
    EXPECT_EQ(settings.firstFrame, -1);
    EXPECT_EQ(settings.lastFrame, -1);
    EXPECT_EQ(TFrameRangeRules::exportRange(settings, 10), (TFrameRange{1, 10}));
    TFrameRangeRules::storeRange(settings, {4, 6}, 10);
    EXPECT_EQ(settings.firstFrame, 4);
    EXPECT_EQ(settings.lastFrame, 6);
    EXPECT_EQ(TFrameRangeRules::exportRange(settings, 10), (TFrameRange{4, 6}));
    // A stored range beyond a project that shrank is cut to it.
    EXPECT_EQ(TFrameRangeRules::exportRange(settings, 5), (TFrameRange{4, 5}));
    // The first frame is cut too: with 2 frames, 4..6 becomes 2..2.
    EXPECT_EQ(TFrameRangeRules::exportRange(settings, 2), (TFrameRange{2, 2}));
    // A range lying wholly past the end collapses onto the last frame.
    TFrameRangeRules::storeRange(settings, {12, 30}, 10);
    EXPECT_EQ(settings.firstFrame, 10);
    EXPECT_EQ(settings.lastFrame, 10);
}

} // namespace
