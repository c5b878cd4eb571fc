// The GIF image and animation accessors: the registry's "gif" in both
// lists, a still picture with its alpha side file, the loop count and the
// delays that an animation carries with and without a project, appending
// to a project, and files whose frames would not fit the house limit.

#include "fileio/fiAnimationFileAccessorGif.h"
#include "fileio/fiImageFileAccessorGif.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvGifBuilder.h"
#include "support/qvImageFormatTest.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFlc.h"

namespace gifAccessorTest {

using namespace qv;
using namespace qvtest;

// The plane kinds the animation tests fill and compare: indexed colour frames and their alpha
// frames.
const TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
const TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// Each test writes into the fixture's scratch folder FFolder; path builds a file name inside it.
class TGifAccessors : public TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
};

// The application extension's loop count, or -1 when the file has none.
int32_t loopCountOf(const std::vector<uint8_t>& bytes) {
    // The bytes are searched as text for the application identifier. The loop count sits 13 bytes
    // after its start: 11 identifier bytes, the sub-block length byte and the sub-block id, then a
    // little-endian 16-bit count.
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find("NETSCAPE2.0");
    if (at == std::string::npos) return -1;
    return int32_t(get16(bytes, at + 13));
}

// The delay fields of the graphic control extensions, in file order.
std::vector<uint32_t> controlDelaysOf(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> delays;
    // Scans every offset for introducer 0x21, label 0xF9, a 4-byte block and a zero terminator 7
    // bytes on. The delay is the 16-bit field at offset 4 of that pattern.
    for (size_t at = 0; at + 8 <= bytes.size(); ++at)
        if (bytes[at] == 0x21 && bytes[at + 1] == 0xF9 && bytes[at + 2] == 4 && bytes[at + 7] == 0)
            delays.push_back(get16(bytes, at + 4));
    return delays;
}

TEST_F(TGifAccessors, gifNamesOneAccessorInEachList) {
    // A fresh manager must hand out the GIF classes for "gif" from both its image list and its
    // animation list, and the animation accessor must allow appending.
    TFileAccessorManager registry;
    EXPECT_NE(dynamic_cast<TImageFileAccessorGif*>(registry.getImageFileAccessor("gif", true, true)),
              nullptr);
    EXPECT_NE(dynamic_cast<TAnimationFileAccessorGif*>(registry.getAnimationFileAccessor("gif", true, true)),
              nullptr);
    EXPECT_TRUE(registry.isImageFile("gif"));
    EXPECT_TRUE(registry.isAnimationFile("gif"));
    EXPECT_TRUE(registry.getAnimationFileAccessor("gif", true, true)->isAppendingSupported());
}

TEST_F(TGifAccessors, stillPictureWithAlphaComesBackAndIsLaidOutAsAStill) {
    // A fixed seed builds the same 37 x 21 picture on every run; the loop writes it once with
    // plain colours and once with optimised colours.
    std::mt19937 random(3);
    for (const bool optimize : {false, true}) {
        TFrame color, alpha;
        makeRandomPicture(color, &alpha, 37, 21, 40, random);
        TImageFileAccessorGif writer;
        writer.reset();
        writer.setOptimizeColors(optimize);
        writer.setFilename(path("still.gif"));
        // An empty string means success. The alpha plane goes to a side file whose name puts
        // ".alpha" before the extension.
        ASSERT_EQ(writer.writeImage(&color, &alpha, ""), "");
        ASSERT_TRUE(std::filesystem::exists(path("still.alpha.gif")));
        const std::vector<uint8_t> bytes = readFileBytes(path("still.gif"));
        // Even a single picture carries a loop count of 1 and one graphic control with delay 0.
        EXPECT_EQ(loopCountOf(bytes), 1);
        EXPECT_EQ(controlDelaysOf(bytes), std::vector<uint32_t>{0});
        // Byte 10 is the packed field of the logical screen descriptor, and 0x80 is its global
        // colour table flag.
        EXPECT_EQ((bytes[10] & 0x80) != 0, !optimize) << "a global table unless colours are optimised";

        TImageFileAccessorGif reader;
        const TReadPicture read = readPicture(reader, path("still.gif"));
        ASSERT_EQ(read.error, "");
        // The alpha travels in the side file, so the main file names no transparent index and
        // reads back as -1 while alphaEnabled is still set.
        EXPECT_EQ(reader.getTransparentColor(), -1);
        ASSERT_TRUE(read.alphaEnabled);
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 37; ++x) {
                ASSERT_EQ(colourAt(*read.color, x, y), colourAt(color, x, y)) << x << "," << y;
                ASSERT_EQ(levelAt(*read.alpha, x, y), levelAt(alpha, x, y)) << x << "," << y;
            }
    }
}

TEST_F(TGifAccessors, stillPictureKeepsItsTransparentIndex) {
    std::mt19937 random(8);
    TFrame color;
    makeRandomPicture(color, nullptr, 12, 9, 6, random);
    TImageFileAccessorGif writer;
    writer.setFilename(path("clear.gif"));
    // Index 4 becomes the file's transparent index, and getTransparentColor reports it back after
    // reading.
    writer.setTransparentColor(4);
    ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
    TImageFileAccessorGif reader;
    const TReadPicture read = readPicture(reader, path("clear.gif"));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(reader.getTransparentColor(), 4);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            // Index 4 must come back exactly where it was written. Colours are compared only at
            // other pixels, since the transparent entry's colour need not survive.
            ASSERT_EQ(read.color->getPixel(x, y) == 4, color.getPixel(x, y) == 4);
            if (color.getPixel(x, y) != 4) {
                ASSERT_EQ(colourAt(*read.color, x, y), colourAt(color, x, y));
            }
        }
}

TEST_F(TGifAccessors, aDamagedStillLeavesTheFrameAsItWas) {
    TGifDescription d;
    d.width = 6;
    d.height = 4;
    // The temporary generator lives until the end of this statement, long enough to draw the
    // 4-entry table.
    d.global = randomGifTable(*std::make_unique<std::mt19937>(1), 4);
    TGifImage image;
    image.width = 6;
    image.height = 4;
    image.pixels.assign(24, 2);
    d.images = {image};
    std::vector<uint8_t> bytes = buildGif(d);
    // The image data cut in the middle of its sub-block.
    bytes.resize(bytes.size() - 4);
    writeFileBytes(path("cut.gif"), bytes);
    TImageFileAccessorGif reader;
    reader.setFilename(path("cut.gif"));
    // The header and screen are intact, so getFileInfo succeeds; the damage shows only when the
    // pixels are loaded.
    ASSERT_EQ(reader.getFileInfo(), "");
    TFrame frame;
    ASSERT_TRUE(frame.resize(6, 4));
    // No pixel of the file holds 77. The frame must still be all 77 after the failed load, so
    // nothing partial reaches the caller's frame.
    frame.fill(77);
    EXPECT_EQ(reader.loadImage(&frame, nullptr), getText("STRING_CONST.001B"));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            ASSERT_EQ(frame.getPixel(x, y), 77);
}

TEST_F(TGifAccessors, animationWithoutAProjectLoopsOnceWithoutDelays) {
    std::mt19937 random(4);
    auto planes = makeFlcPlanes(20, 10, 3, false);
    fillAnimation(*planes->getPlane(kColor), random, true);
    TAnimationFileAccessorGif writer;
    // Without a project there is no loop count and no delay to take, so the file gets loop count 1
    // and delay 0 for each of the three frames.
    writer.setProject(nullptr);
    writer.reset();
    writer.setFilename(path("plain.gif"));
    ASSERT_EQ(writer.writeAnimation(*planes), "");
    const std::vector<uint8_t> bytes = readFileBytes(path("plain.gif"));
    EXPECT_EQ(loopCountOf(bytes), 1);
    EXPECT_EQ(controlDelaysOf(bytes), (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(TGifAccessors, animationCarriesTheProjectsLoopCountDelaysAndColours) {
    std::mt19937 random(6);
    // Loop count 7 is written into the application extension. Count 0 leaves the extension out,
    // which loopCountOf reports as -1.
    for (const int32_t loops : {7, 0}) {
        auto planes = makeFlcPlanes(23, 11, 4, true);
        fillAnimation(*planes->getPlane(kColor), random, false);
        for (int32_t f = 1; f <= 4; ++f) {
            TFrame& alpha = *planes->getFrame(kAlpha, f);
            alpha.setGrayPalette(8);
            fillWithRuns(alpha, random);
        }
        TProject project;
        project.getProjectSettings().setGifLoopCount(loops);
        // Project delays 107, 207, 307 and 407 are written in hundredths by integer division by
        // 10, giving 10, 20, 30 and 40.
        for (int32_t f = 1; f <= 4; ++f)
            project.delays[size_t(f)] = uint16_t(100 * f + 7);
        TAnimationFileAccessorGif writer;
        writer.reset();
        writer.setProject(&project);
        writer.setFilename(path("anim.gif"));
        ASSERT_EQ(writer.writeAnimation(*planes), "");
        EXPECT_TRUE(std::filesystem::exists(path("anim.alpha.gif")));
        const std::vector<uint8_t> bytes = readFileBytes(path("anim.gif"));
        EXPECT_EQ(loopCountOf(bytes), loops == 0 ? -1 : loops);
        EXPECT_EQ(controlDelaysOf(bytes), (std::vector<uint32_t>{10, 20, 30, 40}));

        TProject target;
        auto back = makeFlcPlanes(23, 11, 4, true);
        TAnimationFileAccessorGif reader;
        reader.reset();
        reader.setProject(&target);
        reader.setFilename(path("anim.gif"));
        ASSERT_EQ(reader.getFileInfo(), "");
        EXPECT_EQ(reader.getNumberOfFrames(), 4);
        ASSERT_EQ(reader.loadAnimation(*back), "");
        for (int32_t f = 1; f <= 4; ++f) {
            // Reading multiplies each hundredth by 10, so 107 returns as 100; the remainder
            // dropped on writing stays lost.
            EXPECT_EQ(target.delays[size_t(f)], 100 * f);
            const TFrame& expected = *planes->getFrame(kColor, f);
            const TFrame& got = *back->getFrame(kColor, f);
            for (int32_t y = 0; y < 11; ++y)
                for (int32_t x = 0; x < 23; ++x) {
                    ASSERT_EQ(colourAt(got, x, y), colourAt(expected, x, y)) << f;
                    // The alpha levels must also survive the round trip through the side file.
                    ASSERT_EQ(levelAt(*back->getFrame(kAlpha, f), x, y),
                              levelAt(*planes->getFrame(kAlpha, f), x, y));
                }
        }
    }
}

TEST_F(TGifAccessors, appendingKeepsTheDelaysOfTheFramesBefore) {
    TGifDescription d;
    d.width = 3;
    d.height = 2;
    d.global = randomGifTable(*std::make_unique<std::mt19937>(2), 4);
    for (int i = 0; i < 2; ++i) {
        TGifImage image;
        image.width = 3;
        image.height = 2;
        image.pixels.assign(6, uint8_t(i + 1));
        // Graphic controls with disposal 0, delays of 12 and 13 hundredths and no transparent
        // index.
        image.control = TGifControl{0, 12 + i, -1, -1};
        d.images.push_back(image);
    }
    writeFileBytes(path("two.gif"), buildGif(d));
    // Without graphic controls the project's delays stay as they are.
    TGifDescription bare = d;
    for (TGifImage& image : bare.images)
        image.control.reset();
    writeFileBytes(path("bare.gif"), buildGif(bare));

    TProject project;
    // Marker delays 1001 to 1006 show which project entries the load overwrites.
    for (int32_t f = 1; f <= 6; ++f)
        project.delays[size_t(f)] = uint16_t(1000 + f);
    auto planes = makeFlcPlanes(3, 2, 6, false);
    TAnimationFileAccessorGif reader;
    reader.reset();
    reader.setProject(&project);
    // First frame 4 places the file's two images after frame 4, in frames 5 and 6.
    reader.setFirstFrame(4);
    reader.setFilename(path("two.gif"));
    ASSERT_EQ(reader.getFileInfo(), "");
    // It is set again after getFileInfo, so the load uses 4 whatever getFileInfo did to that
    // setting.
    reader.setFirstFrame(4);
    ASSERT_EQ(reader.loadAnimation(*planes), "");
    // Frames 1 to 4 keep their marker delays. The 12 and 13 hundredths become 120 and 130, and
    // frame 6 holds the second image's index 2.
    EXPECT_EQ(project.delays[1], 1001);
    EXPECT_EQ(project.delays[4], 1004);
    EXPECT_EQ(project.delays[5], 120);
    EXPECT_EQ(project.delays[6], 130);
    EXPECT_EQ(planes->getFrame(kColor, 6)->getPixel(2, 1), 2);

    reader.setFilename(path("bare.gif"));
    ASSERT_EQ(reader.getFileInfo(), "");
    reader.setFirstFrame(4);
    ASSERT_EQ(reader.loadAnimation(*planes), "");
    // The bare file has no graphic controls, so entries 5 and 6 keep the 120 and 130 of the
    // previous load.
    EXPECT_EQ(project.delays[5], 120);
    EXPECT_EQ(project.delays[6], 130);
}

TEST_F(TGifAccessors, framesBeyondTheHouseLimitAreRefusedBeforeReading) {
    TGifDescription d;
    d.width = 16384;
    d.height = 16384;
    d.global = randomGifTable(*std::make_unique<std::mt19937>(2), 2);
    TGifImage image;
    image.pixels = {1};
    for (int i = 0; i < 5; ++i)
        d.images.push_back(image);
    writeFileBytes(path("vast.gif"), buildGif(d));
    TAnimationFileAccessorGif reader;
    // Five frames of 16384 x 16384 are refused by the animation accessor's getFileInfo before any
    // pixel is read.
    EXPECT_EQ(reader.getFileInfo(path("vast.gif")), getText("STRING_CONST.001D"));
    // One image of that screen is a picture within the limits.
    TImageFileAccessorGif still;
    // The image accessor accepts the same file and reports the screen width.
    EXPECT_EQ(still.getFileInfo(path("vast.gif")), "");
    EXPECT_EQ(still.getWidth(), 16384);
}

} // namespace gifAccessorTest
