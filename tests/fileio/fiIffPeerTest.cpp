// IFF pictures and animations against real peer programs (netpbm's
// ppmtoilbm and ilbmtoppm, ffmpeg; each case skipped where its program is
// missing): pictures they write open here with the colours they hold,
// pictures written here decode there to the colours of the frame, and
// animations of the test's generator decode here as ffmpeg decodes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fileio/fiAnimationFileAccessorIff.h"
#include "fileio/fiImageFileAccessorLbm.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvIffBuilder.h"
#include "support/qvImageFormatTest.h"
#include "support/qvNetpbm.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"

using qv::TFrame;

namespace iffPeerTest {

using namespace qvtest;

namespace {

class TIffPeers : public TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // A random P6 picture of at most `colours` colours.
    std::vector<uint8_t> randomPpm(int width, int height, int colours, std::mt19937& random) {
        std::vector<uint32_t> table;
        for (int i = 0; i < colours; ++i)
            table.push_back(random() & 0xFFFFFF);
        const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        std::vector<uint8_t> bytes(head.begin(), head.end());
        for (int i = 0; i < width * height; ++i) {
            const uint32_t c = table[random() % table.size()];
            bytes.insert(bytes.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
        return bytes;
    }

    // The frame's colours as P6 samples.
    static std::vector<uint8_t> samplesOf(const TFrame& frame) {
        std::vector<uint8_t> samples;
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x) {
                const uint32_t c = colourAt(frame, x, y);
                samples.insert(samples.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
            }
        return samples;
    }
};

} // namespace

// ppmtoilbm's files of 1 to 8 planes, compressed or not, with a mask plane
// or a transparent colour, read here to the colours of the picture.
TEST_F(TIffPeers, netpbmPicturesReadHere) {
    const std::string ppmtoilbm = findProgram("ppmtoilbm");
    if (ppmtoilbm.empty()) GTEST_SKIP() << "netpbm is not installed";
    std::mt19937 random(1301);
    const std::vector<std::string> masks = {"none", "maskplane", "transparentcolor"};
    for (int round = 0; round < 16; ++round) {
        const int planes = 1 + round % 8;
        const int width = 1 + int(random() % 45);
        const int height = 1 + int(random() % 8);
        const std::string ppm = path("in" + std::to_string(round) + ".ppm");
        writeFileBytes(ppm, randomPpm(width, height, 1 << planes, random));
        const std::string iff = path("in" + std::to_string(round) + ".iff");
        const int status = runProgramToFile(
            ppmtoilbm,
            {"-fixplanes", std::to_string(planes), round % 2 ? "-compress" : "-nocompress", "-mmethod",
             masks[size_t(round) % masks.size()], ppm},
            iff);
        // Debian's ppmtoilbm aborts on some pictures ("double free") and
        // writes a broken header on others when it changes the masking
        // method itself: faults of its own, such cases are left out.
        const std::vector<uint8_t> written = readFileBytes(iff);
        if (status == -1 || written.size() < 12 || std::string(written.begin(), written.begin() + 4) != "FORM") {
            std::printf("ppmtoilbm failed on case %d; left out\n", round);
            continue;
        }
        ASSERT_EQ(status, 0);
        qv::TImageFileAccessorIff reader;
        const TReadPicture read = readPicture(reader, iff, false);
        ASSERT_EQ(read.error, "") << round;
        EXPECT_EQ(read.depth, planes);
        EXPECT_EQ(samplesOf(*read.color), readNetpbm(ppm).samples) << round;
    }
}

// Pictures written here (both form types, odd and even widths) decode in
// ilbmtoppm and in ffmpeg to the colours of the frame.
TEST_F(TIffPeers, picturesWrittenHereDecodeInThePeers) {
    const std::string ilbmtoppm = findProgram("ilbmtoppm");
    const std::string ffmpeg = findProgram("ffmpeg");
    if (ilbmtoppm.empty() && ffmpeg.empty()) GTEST_SKIP() << "neither netpbm nor ffmpeg is installed";
    std::mt19937 random(1302);
    for (int round = 0; round < 8; ++round) {
        const bool ilbm = round % 2 == 0;
        TFrame color;
        makeRandomPicture(color, nullptr, 1 + int32_t(random() % 50), 1 + int32_t(random() % 9),
                          round < 4 ? 256 : 5, random);
        std::unique_ptr<qv::TImageFileAccessorLbm> writer =
            ilbm ? std::make_unique<qv::TImageFileAccessorIff>() : std::make_unique<qv::TImageFileAccessorLbm>();
        const std::string file = path("out" + std::to_string(round) + "." + writer->getFileExtension());
        writer->setFilename(file);
        ASSERT_EQ(writer->writeImage(&color, nullptr, ""), "");
        const std::vector<uint8_t> expected = samplesOf(color);
        if (!ilbmtoppm.empty() && ilbm) {
            const std::string ppm = path("netpbm" + std::to_string(round) + ".ppm");
            ASSERT_EQ(runProgramToFile(ilbmtoppm, {file}, ppm), 0) << round;
            const TNetpbm decoded = readNetpbm(ppm);
            EXPECT_EQ(decoded.width, color.getWidth());
            EXPECT_EQ(decoded.samples, expected) << "ilbmtoppm " << round;
        }
        if (!ffmpeg.empty()) {
            const std::string ppm = path("ffmpeg" + std::to_string(round) + ".ppm");
            ASSERT_EQ(runProgram(ffmpeg, {"-v", "error", "-i", file, "-frames:v", "1", "-f", "image2", "-vcodec",
                                          "ppm", "-y", ppm}),
                      0)
                << round;
            const TNetpbm decoded = readNetpbm(ppm);
            EXPECT_EQ(decoded.width, color.getWidth());
            EXPECT_EQ(decoded.samples, expected) << "ffmpeg " << round << " width " << color.getWidth();
        }
    }
}

// Animations of the test's generator (double-buffered deltas) decode here
// to the frames ffmpeg decodes from them.
TEST_F(TIffPeers, animationsDecodeAsInFfmpeg) {
    const std::string ffmpeg = findProgram("ffmpeg");
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is not installed";
    std::mt19937 random(1303);
    for (int round = 0; round < 4; ++round) {
        TIffAnimation a;
        a.width = 8 + int(random() % 40);
        a.height = 2 + int(random() % 10);
        a.planes = 3 + round;
        a.compressed = round % 2 == 0;
        const int frames = 4 + round;
        // Double-buffered deltas, as nearly every file has them (ffmpeg
        // draws every file that way, whatever its interleave says).
        a.interleave.assign(size_t(frames + 2), round % 2 == 0 ? 0 : 2);
        a.pictures.push_back(randomIffPicture(a.width, a.height, a.planes, random));
        for (int k = 1; k < frames; ++k) {
            TIffPicture next = a.pictures.back();
            for (int i = 0; i < a.width * a.height / 3; ++i)
                next.indexes[random() % next.indexes.size()] = uint8_t(random() % (1u << a.planes));
            a.pictures.push_back(next);
        }
        const std::string file = path("anim" + std::to_string(round) + ".iff");
        writeFileBytes(file, buildAnimation(a, random));
        const std::string pattern = path("peer" + std::to_string(round) + "_%03d.ppm");
        ASSERT_EQ(runProgram(ffmpeg, {"-v", "error", "-i", file, "-vsync", "passthrough", "-f", "image2", "-vcodec", "ppm",
                                      "-y", pattern}), 0);

        qv::TAnimationFileAccessorIff reader;
        reader.setFilename(file);
        ASSERT_EQ(reader.getFileInfo(), "");
        ASSERT_EQ(reader.getNumberOfFrames(), frames);
        qv::TFramePlanes planes(false);
        ASSERT_TRUE(planes.setDimensions(qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, a.width,
                                         a.height, frames));
        ASSERT_EQ(reader.loadAnimation(planes), "");
        for (int k = 0; k < frames; ++k) {
            char name[64];
            std::snprintf(name, sizeof(name), "peer%d_%03d.ppm", round, k + 1);
            ASSERT_TRUE(std::filesystem::exists(path(name))) << name;
            const TNetpbm decoded = readNetpbm(path(name));
            EXPECT_EQ(decoded.samples,
                      samplesOf(*planes.getFrame(qv::TFrameContainerType::fctIndexedColor, k + 1)))
                << round << " frame " << k;
        }
    }
}

} // namespace iffPeerTest
