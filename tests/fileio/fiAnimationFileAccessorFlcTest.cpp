/*
 * Tests that TAnimationFileAccessorFlc writes animations to FLC files and reads them back with
 * every pixel, colour, alpha value and delay intact. They also check the error texts for bad
 * headers and files that cannot be opened, and the capability flags of both the FLC and the
 * read-only FLI accessor. Files live in a scratch folder given by the fixture. Reading follows one
 * order: setProject, reset, setFilename, getFileInfo, then loadAnimation. Every accessor call
 * reports failure as a text and success as an empty string.
 */
#include "fileio/fiAnimationFileAccessorFlc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "fileio/fiFlic.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFlc.h"

using qv::TAnimationFileAccessorFlc;
using qv::TAnimationFileAccessorFli;
using qv::TFrameContainerType;
using qv::TFramePlanes;
using qvtest::TFlicBuilder;

namespace {

// Builds file paths inside the fixture's scratch folder FFolder and reads files back into fresh
// planes.
class TAnimationFileAccessorFlcTest : public qvtest::TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    // Returns the full path so the result can go straight into getFileInfo or setFilename.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string file = path(name);
        qvtest::writeWholeFile(file, bytes);
        return file;
    }
    // Reads the file into planes of the given size and frame count.
    std::unique_ptr<TFramePlanes> load(const std::string& file, int32_t width, int32_t height, int32_t frames,
                                       bool alpha, std::string& error, qv::TProject* project = nullptr) {
        // The planes are made before any reading and are returned even when the read fails, so
        // callers must check error before trusting their contents.
        auto planes = qvtest::makeFlcPlanes(width, height, frames, alpha);
        TAnimationFileAccessorFlc accessor;
        accessor.setProject(project);
        accessor.reset();
        accessor.setFilename(file);
        error = accessor.getFileInfo();
        // loadAnimation runs only after getFileInfo succeeds, so error holds the first failure and
        // nothing is decoded after a bad header.
        if (error.empty()) error = accessor.loadAnimation(*planes);
        return planes;
    }
};

// Short names for the two planes every test compares.
const TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
const TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

TEST_F(TAnimationFileAccessorFlcTest, indexedPictureWithAlphaComesBackByteForByte) {
    std::mt19937 random(11);
    auto planes = qvtest::makeFlcPlanes(37, 23, 1, true);
    qvtest::fillAnimation(*planes->getPlane(kColor), random, false);
    qv::TFrame& alpha = *planes->getFrame(kAlpha, 1);
    alpha.setGrayPalette(8);
    qvtest::fillWithRuns(alpha, random);

    TAnimationFileAccessorFlc writer;
    writer.setFilename(path("picture.flc"));
    ASSERT_EQ(writer.writeAnimation(*planes), "");
    // The writer puts the alpha plane in a second file beside the colour file, with ".alpha"
    // before the extension.
    EXPECT_TRUE(std::filesystem::exists(path("picture.alpha.flc")));

    std::string error;
    auto back = load(path("picture.flc"), 37, 23, 1, true, error);
    ASSERT_EQ(error, "");
    // The arguments are the first and last source frames, the target frame the comparison starts
    // at, and a label for failures.
    qvtest::expectSameFrames(*planes->getPlane(kColor), *back->getPlane(kColor), 1, 1, 1, "colour");
    qvtest::expectSameFrames(*planes->getPlane(kAlpha), *back->getPlane(kAlpha), 1, 1, 1, "alpha");
}

TEST_F(TAnimationFileAccessorFlcTest, multiFrameAnimationKeepsPixelsColoursAndDelays) {
    std::mt19937 random(5);
    auto planes = qvtest::makeFlcPlanes(64, 40, 9, true);
    qvtest::fillAnimation(*planes->getPlane(kColor), random, true);
    qvtest::fillAnimation(*planes->getPlane(kAlpha), random, false);

    qv::TProject project;
    // Includes a frame of delay 0 after frames with delays.
    const std::vector<uint16_t> delays{0, 100, 40, 0, 65535, 1, 250, 250, 90, 30};
    for (size_t i = 0; i < delays.size(); ++i)
        project.delays[i] = delays[i];
    TAnimationFileAccessorFlc writer;
    writer.setProject(&project);
    writer.setFilename(path("anim.flc"));
    ASSERT_EQ(writer.writeAnimation(*planes), "");

    qv::TProject target;
    std::string error;
    auto back = load(path("anim.flc"), 64, 40, 9, true, error, &target);
    ASSERT_EQ(error, "");
    qvtest::expectSameFrames(*planes->getPlane(kColor), *back->getPlane(kColor), 1, 9, 1, "colour");
    qvtest::expectSameFrames(*planes->getPlane(kAlpha), *back->getPlane(kAlpha), 1, 9, 1, "alpha");
    for (size_t i = 1; i <= 9; ++i)
        EXPECT_EQ(target.delays[i], delays[i]) << "frame " << i;
}

// Random animations of many shapes, odd and even widths among them, written
// and read back: every pixel and colour returns.
TEST_F(TAnimationFileAccessorFlcTest, randomAnimationsRoundTrip) {
    std::mt19937 random(2024);
    // The widths include odd ones and ones just around 256, where a row length crosses a byte
    // boundary.
    const int32_t widths[] = {1, 2, 3, 4, 5, 7, 16, 255, 256, 257, 301, 600, 1025};
    for (int32_t width : widths) {
        // Each shape gets a height from 1 to 20 and a count of 1 to 6 frames.
        const int32_t height = 1 + static_cast<int32_t>(random() % 20);
        const int32_t frames = 1 + static_cast<int32_t>(random() % 6);
        auto planes = qvtest::makeFlcPlanes(width, height, frames, false);
        qvtest::fillAnimation(*planes->getPlane(kColor), random, true);
        TAnimationFileAccessorFlc writer;
        writer.setFilename(path("random.flc"));
        ASSERT_EQ(writer.writeAnimation(*planes), "");
        std::string error;
        auto back = load(path("random.flc"), width, height, frames, false, error);
        ASSERT_EQ(error, "");
        qvtest::expectSameFrames(*planes->getPlane(kColor), *back->getPlane(kColor), 1, frames, 1,
                                 "width " + std::to_string(width));
    }
}

// A frame range: frames 3..5 of the planes go out, and come back into frames
// 2..4 of a longer animation, appended after frame 1.
TEST_F(TAnimationFileAccessorFlcTest, frameRangesWriteAndAppend) {
    std::mt19937 random(77);
    auto planes = qvtest::makeFlcPlanes(20, 10, 6, false);
    qvtest::fillAnimation(*planes->getPlane(kColor), random, true);
    TAnimationFileAccessorFlc writer;
    writer.setFilename(path("range.flc"));
    // A first frame of 2 with three frames to process writes source frames 3, 4 and 5.
    writer.setFirstFrame(2);
    writer.setFramesToProcess(3);
    ASSERT_EQ(writer.writeAnimation(*planes), "");

    auto target = qvtest::makeFlcPlanes(20, 10, 5, false);
    TAnimationFileAccessorFlc reader;
    reader.setFilename(path("range.flc"));
    ASSERT_EQ(reader.getFileInfo(), "");
    // The header counts only the three frames written.
    EXPECT_EQ(reader.getNumberOfFrames(), 3);
    // On reading, a first frame of 1 puts the file's frames into target frames 2 to 4.
    reader.setFirstFrame(1);
    ASSERT_EQ(reader.loadAnimation(*target), "");
    qvtest::expectSameFrames(*planes->getPlane(kColor), *target->getPlane(kColor), 3, 5, 2, "range");
    // Frame 5 lies beyond the frames read and keeps its zero pixels.
    EXPECT_EQ(target->getFrame(kColor, 5)->getPixel(0, 0), 0);
}

// Asking for one more frame than the header holds reads the ring frame, a
// copy of frame 1.
TEST_F(TAnimationFileAccessorFlcTest, ringFrameLeadsBackToTheFirstFrame) {
    std::mt19937 random(8);
    auto planes = qvtest::makeFlcPlanes(15, 9, 3, false);
    qvtest::fillAnimation(*planes->getPlane(kColor), random, true);
    TAnimationFileAccessorFlc writer;
    writer.setFilename(path("ring.flc"));
    ASSERT_EQ(writer.writeAnimation(*planes), "");

    auto target = qvtest::makeFlcPlanes(15, 9, 4, false);
    TAnimationFileAccessorFlc reader;
    reader.setFilename(path("ring.flc"));
    // The file holds three frames, so the fourth frame asked for is the ring frame.
    reader.setFramesToProcess(4);
    ASSERT_EQ(reader.loadAnimation(*target), "");
    // Source frame 1 is compared with target frame 4.
    qvtest::expectSameFrames(*planes->getPlane(kColor), *target->getPlane(kColor), 1, 1, 4, "ring");
}

TEST_F(TAnimationFileAccessorFlcTest, headerErrorsGiveTheirTexts) {
    TAnimationFileAccessorFlc accessor;
    const std::string missing = path("missing.flc");
    // A missing file gives text 001A followed by its path in square brackets.
    EXPECT_EQ(accessor.getFileInfo(missing), qv::getText("STRING_CONST.001A") + " [" + missing + "]");
    // 127 bytes is one byte short of the 128-byte FLIC header, so the header is rejected as
    // invalid.
    EXPECT_EQ(accessor.getFileInfo(write("short.flc", std::vector<uint8_t>(127, 0))),
              qv::getText("STRING_CONST.0036"));

    // A folder or a pipe is no file to read.
    EXPECT_EQ(accessor.getFileInfo(FFolder.string()),
              qv::getText("STRING_CONST.001A") + " [" + FFolder.string() + "]");
    const std::string pipe = path("pipe.flc");
    // A named pipe exists on disk but is not a regular file.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(accessor.getFileInfo(pipe), qv::getText("STRING_CONST.001A") + " [" + pipe + "]");
    auto planes = qvtest::makeFlcPlanes(2, 2, 1, false);
    accessor.setFilename(pipe);
    // loadAnimation rejects the pipe with the same text as getFileInfo, so it is checked on that
    // path as well.
    EXPECT_EQ(accessor.loadAnimation(*planes), qv::getText("STRING_CONST.001A") + " [" + pipe + "]");

    // The builder takes a magic, a width, a height and a frame count. This magic is one the
    // accessor does not accept.
    TFlicBuilder wrongMagic(0x1234, 4, 4, 1);
    EXPECT_EQ(accessor.getFileInfo(write("magic.flc", wrongMagic.finish())),
              qv::getText("STRING_CONST.0036"));
    // A width of 0 is rejected even though the magic is accepted.
    TFlicBuilder noSize(0xAF12, 0, 4, 1);
    EXPECT_EQ(accessor.getFileInfo(write("empty.flc", noSize.finish())), qv::getText("STRING_CONST.0036"));

    // The header claims 12000 frames, but getNumberOfFrames reports at most 9999.
    TFlicBuilder many(0xAF12, 4, 3, 12000);
    ASSERT_EQ(accessor.getFileInfo(write("many.flc", many.finish())), "");
    EXPECT_EQ(accessor.getNumberOfFrames(), 9999);
    EXPECT_EQ(accessor.getWidth(), 4);
    EXPECT_EQ(accessor.getHeight(), 3);
    EXPECT_EQ(accessor.getColorBitDepth(), 0);
}

// A write that cannot start names the file and the reason.
TEST_F(TAnimationFileAccessorFlcTest, aFileThatCannotBeMadeIsNamedWithTheReason) {
    auto planes = qvtest::makeFlcPlanes(64, 64, 3, false);
    TAnimationFileAccessorFlc accessor;
    // A file that cannot be made: its name and why.
    const std::string folderless = path("no/such/folder/x.flc");
    accessor.setFilename(folderless);
    const std::string openError = accessor.writeAnimation(*planes);
    EXPECT_NE(openError.find("[" + folderless + "]"), std::string::npos) << openError;
    // The error text includes the system's own reason text as well as the path.
    EXPECT_NE(openError.find(std::strerror(ENOENT)), std::string::npos) << openError;
}

TEST_F(TAnimationFileAccessorFlcTest, wrongMagicDecodesNothing) {
    TFlicBuilder flic(0x1234, 4, 2, 1);
    flic.beginFrame(1, 0);
    flic.beginChunk(13);
    flic.endChunk();
    flic.endFrame();
    auto planes = qvtest::makeFlcPlanes(4, 2, 1, false);
    // The frame is filled with 9 first, so any decoding would show up as changed pixels.
    planes->getFrame(kColor, 1)->fill(9);
    TAnimationFileAccessorFlc accessor;
    accessor.setFilename(write("magic.flc", flic.finish()));
    EXPECT_EQ(accessor.loadAnimation(*planes), qv::getText("STRING_CONST.0036"));
    // The pixel is still 9, so the frame was rejected before any chunk was decoded.
    EXPECT_EQ(planes->getFrame(kColor, 1)->getPixel(0, 0), 9);
}

TEST_F(TAnimationFileAccessorFlcTest, fliAccessorReadsButDoesNotWrite) {
    TAnimationFileAccessorFli fli;
    EXPECT_EQ(fli.getFileTypeId(), "fli");
    EXPECT_EQ(fli.getFileExtension(), "fli");
    EXPECT_EQ(fli.getFileBoxDescription(), "FLI - Autodesk FLI");
    EXPECT_TRUE(fli.isReadSupported());
    EXPECT_FALSE(fli.isWriteSupported());
    EXPECT_FALSE(fli.isAreaSaveSupported());
    EXPECT_TRUE(fli.isAppendingSupported());
    auto planes = qvtest::makeFlcPlanes(4, 4, 1, false);
    fli.setFilename(path("never.fli"));
    // Writing through the FLI accessor reports success but creates no file.
    EXPECT_EQ(fli.writeAnimation(*planes), "");
    EXPECT_FALSE(std::filesystem::exists(path("never.fli")));
    // Nor does the write that does nothing remove an alpha file of the name.
    qvtest::writeWholeFile(path("never.alpha.fli"), {1, 2, 3});
    EXPECT_EQ(fli.writeAnimation(*planes), "");
    EXPECT_TRUE(std::filesystem::exists(path("never.alpha.fli")));

    TAnimationFileAccessorFlc flc;
    EXPECT_EQ(flc.getFileTypeId(), "flc");
    EXPECT_EQ(flc.getFileBoxDescription(), "FLC - Autodesk FLC");
    EXPECT_TRUE(flc.isWriteSupported());
    EXPECT_TRUE(flc.isAreaSaveSupported());
    EXPECT_FALSE(flc.isWriteTrueColorSupported());
    std::string error;
    // canHandle answers false here, and error is passed in to receive a reason.
    EXPECT_FALSE(flc.canHandle(path("x.flc"), true, error));
    // The true-colour write is not supported, yet it returns an empty text.
    EXPECT_EQ(flc.writeAnimationTrueColor(*planes, ""), "");

    // Either accessor reads either magic.
    planes->getFrame(kColor, 1)->fill(3);
    flc.setFilename(path("written.flc"));
    ASSERT_EQ(flc.writeAnimation(*planes), "");
    auto back = qvtest::makeFlcPlanes(4, 4, 1, false);
    TAnimationFileAccessorFli reader;
    reader.setFilename(path("written.flc"));
    // The FLI reader loads a file that the FLC writer produced.
    ASSERT_EQ(reader.loadAnimation(*back), "");
    // Pixel (3,3) is the last corner of the 4 by 4 frame, so the whole frame was decoded.
    EXPECT_EQ(back->getFrame(kColor, 1)->getPixel(3, 3), 3);
}

} // namespace
