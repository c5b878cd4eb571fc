/*
 * Writes PNG files from random indexed frames and has ImageMagick's convert decode them, so the
 * peer's view of colour and alpha can be checked pixel by pixel against the frames. The fixture
 * looks up convert before each test and skips the test when it is missing. decode turns one PNG
 * into a colour PPM and an alpha PGM written beside it. makeFrames fills a colour frame and an
 * alpha frame from a seeded generator. One test writes a palette file with a transparent index
 * plus an alpha side file, the other a single true-colour file with alpha.
 */
#include "fileio/fiImageFileAccessorPng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pixeldata/apFrame.h"
#include "support/qvNetpbm.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"

using qv::TFrame;
using qv::TRGBTable8;
using qv::TRGBTableEntry;

namespace {

// PNG files written here, decoded by ImageMagick (installed by the project's
// script; the tests skip where it is missing).
class TPngWrittenForPeers : public qvtest::TScratchFolderTest {
protected:
    void SetUp() override {
        // An empty result means convert was not found, so the test is skipped instead of failing.
        FConvert = qvtest::findProgram("convert");
        if (FConvert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    }

    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // The peer's colours and alpha of a PNG file.
    void decode(const std::string& png, qvtest::TNetpbm& colours, qvtest::TNetpbm& alphas) {
        // "-alpha off" leaves only the colours and "-alpha extract" gives the alpha as grey;
        // "-depth 8" keeps each sample one byte, which the at * 3 indexing below relies on.
        ASSERT_EQ(qvtest::runProgram(FConvert, {png, "-alpha", "off", "-depth", "8", "ppm:" + png + ".ppm"}),
                  0);
        ASSERT_EQ(
            qvtest::runProgram(FConvert, {png, "-alpha", "extract", "-depth", "8", "pgm:" + png + ".pgm"}),
            0);
        // The outputs are named by appending to the PNG path, so each decoded PNG gets its own
        // pair of files.
        colours = qvtest::readNetpbm(png + ".ppm");
        alphas = qvtest::readNetpbm(png + ".pgm");
    }

    std::string FConvert;
};

void makeFrames(TFrame& color, TFrame& alpha, int32_t width, int32_t height, int32_t colours, uint32_t seed) {
    std::mt19937 random(seed);
    ASSERT_TRUE(color.resize(width, height));
    ASSERT_TRUE(alpha.resize(width, height));
    // The grey table maps index i to level 255 - i; for example, alpha index 10 reads as level
    // 245.
    TRGBTable8 table{};
    TRGBTable8 gray{};
    for (int i = 0; i < 256; ++i) {
        table[i] = TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        gray[i] = TRGBTableEntry{uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i), 0};
    }
    color.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    alpha.setPalette(gray, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The modulo keeps indexes below colours, so with 16 colours the palette fits 4 bits
            // for setMinimizeColorDepth.
            color.setPixel(x, y, uint8_t(random() % colours));
            alpha.setPixel(x, y, uint8_t(random()));
        }
}

} // namespace

// A palette PNG with a transparent index (8 and 4 bits) and its alpha side
// file: the peer sees every pixel's colour, alpha 0 exactly at the
// transparent index, and the alpha levels of the side file.
TEST_F(TPngWrittenForPeers, indexedPicturesDecodeAlike) {
    for (const int32_t colours : {256, 16}) {
        TFrame color;
        TFrame alpha;
        // Seeding with the colour count gives each pass its own frames while every run repeats
        // them.
        makeFrames(color, alpha, 31, 17, colours, uint32_t(colours));
        // The transparent index is taken from an existing pixel, so at least one pixel must come
        // out with alpha 0.
        const uint8_t transparent = color.getPixel(4, 4);
        qv::TImageFileAccessorPng writer;
        const std::string file = path("indexed" + std::to_string(colours) + ".png");
        writer.setFilename(file);
        writer.setTransparentColor(transparent);
        writer.setMinimizeColorDepth(true);
        ASSERT_EQ(writer.writeImage(&color, &alpha, ""), "");

        qvtest::TNetpbm colourSamples;
        qvtest::TNetpbm alphaSamples;
        decode(file, colourSamples, alphaSamples);
        qvtest::TNetpbm sideColours;
        qvtest::TNetpbm sideAlphas;
        // The side file holds the alpha plane as a grey picture, so its red colour sample is the
        // alpha level.
        decode(writer.getPlaneFilename(qv::TFrameContainerType::fctAlpha, ""), sideColours, sideAlphas);
        ASSERT_EQ(colourSamples.width, 31);
        ASSERT_EQ(colourSamples.height, 17);
        for (int32_t y = 0; y < 17; ++y)
            for (int32_t x = 0; x < 31; ++x) {
                const size_t at = size_t(y) * 31 + x;
                const TRGBTableEntry entry = color.getRgbTableEntry(color.getPixel(x, y));
                EXPECT_EQ(colourSamples.samples[at * 3], entry.red) << x << "," << y;
                EXPECT_EQ(colourSamples.samples[at * 3 + 1], entry.green) << x << "," << y;
                EXPECT_EQ(colourSamples.samples[at * 3 + 2], entry.blue) << x << "," << y;
                // The main file's alpha comes only from the transparent index (0 there, 255
                // elsewhere), not from the alpha frame's levels.
                EXPECT_EQ(alphaSamples.samples[at], color.getPixel(x, y) == transparent ? 0 : 255)
                    << x << "," << y;
                EXPECT_EQ(sideColours.samples[at * 3], alpha.getRgbTableEntry(alpha.getPixel(x, y)).red)
                    << x << "," << y;
            }
    }
}

TEST_F(TPngWrittenForPeers, trueColourPicturesDecodeAlike) {
    TFrame color;
    TFrame alpha;
    makeFrames(color, alpha, 13, 29, 256, 5);
    // The 24-bit writer stores alpha in the same file, so the peer's extracted alpha must match
    // the alpha frame's levels directly, at every pixel.
    qv::TImageFileAccessorPng24 writer;
    const std::string file = path("rgba.png");
    writer.setFilename(file);
    ASSERT_EQ(writer.writeImage(&color, &alpha, ""), "");

    qvtest::TNetpbm colourSamples;
    qvtest::TNetpbm alphaSamples;
    decode(file, colourSamples, alphaSamples);
    for (int32_t y = 0; y < 29; ++y)
        for (int32_t x = 0; x < 13; ++x) {
            const size_t at = size_t(y) * 13 + x;
            const TRGBTableEntry entry = color.getRgbTableEntry(color.getPixel(x, y));
            EXPECT_EQ(alphaSamples.samples[at], alpha.getRgbTableEntry(alpha.getPixel(x, y)).red)
                << x << "," << y;
            EXPECT_EQ(colourSamples.samples[at * 3], entry.red) << x << "," << y;
            EXPECT_EQ(colourSamples.samples[at * 3 + 1], entry.green) << x << "," << y;
            EXPECT_EQ(colourSamples.samples[at * 3 + 2], entry.blue) << x << "," << y;
        }
}
