#include "fileio/fiImageFileAccessorPng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pixeldata/apFrame.h"
#include "support/qvTestFixtures.h"

using qv::TFrame;
using qv::TImageFileAccessorPng;

namespace {

// A binary netpbm picture (P6 colour or P5 grey, maximum 255) as written by
// the peer program: its size and its samples.
struct TNetpbm {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> samples;
};

TNetpbm readNetpbm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    TNetpbm picture;
    in >> magic >> picture.width >> picture.height >> maxValue;
    in.get(); // the single white-space byte before the samples
    picture.channels = magic == "P6" ? 3 : 1;
    picture.samples.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(maxValue, 255) << path;
    EXPECT_EQ(picture.samples.size(), size_t(picture.width) * picture.height * picture.channels) << path;
    return picture;
}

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
                                           "peer_palette_alpha_6x4"));
