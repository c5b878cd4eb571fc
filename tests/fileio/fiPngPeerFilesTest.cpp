#include "fileio/fiImageFileAccessorPng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pixeldata/apFrame.h"
#include "support/qvNetpbm.h"
#include "support/qvTestFixtures.h"

using qv::TFrame;
using qv::TImageFileAccessorPng;

namespace {

using qvtest::readNetpbm;
using qvtest::TNetpbm;

class TPngPeerFiles : public ::testing::TestWithParam<const char*> {};

} // namespace

// Indexed and grey pictures written by another program read as that program
// itself decodes them: the colour of every pixel through the frame's table,
// and its alpha through the alpha frame's levels.
TEST_P(TPngPeerFiles, readAsThePeerDecodesThem) {
    const std::string base = qvtest::pngFixture(std::string("peer/") + GetParam());
    const TNetpbm colours = readNetpbm(base + ".ppm");
    const TNetpbm alphas = readNetpbm(base + ".alpha.pgm");

    TImageFileAccessorPng accessor;
    accessor.setFilename(base + ".png");
    ASSERT_EQ(accessor.getFileInfo(), "");
    ASSERT_EQ(accessor.getWidth(), colours.width);
    ASSERT_EQ(accessor.getHeight(), colours.height);

    TFrame color;
    TFrame alpha;
    ASSERT_TRUE(color.resize(colours.width, colours.height));
    ASSERT_TRUE(alpha.resize(colours.width, colours.height));
    ASSERT_EQ(accessor.loadImage(&color, &alpha), "");

    for (int y = 0; y < colours.height; ++y)
        for (int x = 0; x < colours.width; ++x) {
            const size_t at = (size_t(y) * colours.width + x);
            const auto entry = color.getRgbTableEntry(color.getPixel(x, y));
            EXPECT_EQ(entry.red, colours.samples[at * 3]) << "x " << x << " y " << y;
            EXPECT_EQ(entry.green, colours.samples[at * 3 + 1]) << "x " << x << " y " << y;
            EXPECT_EQ(entry.blue, colours.samples[at * 3 + 2]) << "x " << x << " y " << y;
            EXPECT_EQ(alpha.getRgbTableEntry(alpha.getPixel(x, y)).red, alphas.samples[at])
                << "alpha at x " << x << " y " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, TPngPeerFiles,
                         ::testing::Values("peer_palette8_7x5", "peer_gray4_16x3", "peer_mono1_10x4",
                                           "peer_palette_alpha_6x4", "peer_interlaced_11x9"));

namespace {

// A peer picture and how far a channel may differ: ImageMagick cuts 16-bit
// channels to 8 bits by truncation, libpng rounds (16384 is 63.75: 63 there,
// 64 here).
struct TTrueColourPeerFile {
    const char* name;
    int tolerance;
};

class TPngPeerTrueColourFiles : public ::testing::TestWithParam<TTrueColourPeerFile> {};

} // namespace

// True-colour pictures of another program (8- and 16-bit channels, grey with
// alpha) come in through the quantiser: with fewer than 256 colours every
// pixel keeps its colour, and the alpha plane holds the peer's alpha levels.
// Pixels of alpha 0 may take another colour (white), as the layer shows none.
TEST_P(TPngPeerTrueColourFiles, readAsThePeerDecodesThem) {
    const std::string base = qvtest::pngFixture(std::string("peer/") + GetParam().name);
    const int tolerance = GetParam().tolerance;
    const TNetpbm colours = readNetpbm(base + ".ppm");
    const TNetpbm alphas = readNetpbm(base + ".alpha.pgm");

    TImageFileAccessorPng accessor;
    accessor.setFilename(base + ".png");
    ASSERT_EQ(accessor.getFileInfo(), "");
    ASSERT_GT(accessor.getColorBitDepth(), 8);
    ASSERT_EQ(accessor.getWidth(), colours.width);
    ASSERT_EQ(accessor.getHeight(), colours.height);

    TFrame color;
    TFrame alpha;
    ASSERT_TRUE(color.resize(colours.width, colours.height));
    ASSERT_TRUE(alpha.resize(colours.width, colours.height));
    ASSERT_EQ(accessor.loadImage(&color, &alpha), "");

    for (int y = 0; y < colours.height; ++y)
        for (int x = 0; x < colours.width; ++x) {
            const size_t at = (size_t(y) * colours.width + x);
            const uint8_t level = alpha.getRgbTableEntry(alpha.getPixel(x, y)).red;
            EXPECT_EQ(level, alphas.samples[at]) << "alpha at x " << x << " y " << y;
            if (alphas.samples[at] == 0) continue;
            const auto entry = color.getRgbTableEntry(color.getPixel(x, y));
            EXPECT_NEAR(entry.red, colours.samples[at * 3], tolerance) << "x " << x << " y " << y;
            EXPECT_NEAR(entry.green, colours.samples[at * 3 + 1], tolerance) << "x " << x << " y " << y;
            EXPECT_NEAR(entry.blue, colours.samples[at * 3 + 2], tolerance) << "x " << x << " y " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, TPngPeerTrueColourFiles,
                         ::testing::Values(TTrueColourPeerFile{"peer_rgb24_9x7", 0},
                                           TTrueColourPeerFile{"peer_rgba32_8x6", 0},
                                           TTrueColourPeerFile{"peer_rgb48_5x4", 1},
                                           TTrueColourPeerFile{"peer_grayalpha_6x3", 0}));
