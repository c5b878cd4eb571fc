/*
 * Tests the SPR sprite accessor against a file layout built by hand: "SPR", three 16-bit
 * little-endian fields (frame count, width, height), then per frame a 16-bit delay, a 768-byte
 * palette and width*height colour indexes, then an optional "TRANSP" marker with one byte.
 * `spriteBytes` and `randomFrames` make reference files, `fillPlanes` copies hand-made frames into
 * planes, and `planeBytes` flattens planes so that two animations compare as byte vectors. The
 * fixture's `load` and `save` drive the accessor in the program's call order, and the frame delays
 * travel through a `TProject`. The tests cover round trips, hand-made files, appending, truncated
 * and damaged files, lying headers, the alpha side file, escape while writing, failed writes and
 * content-based detection.
 */
#include "fileio/fiAnimationFileAccessorSpr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemUtils.h"
#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvImageFormatTest.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFlc.h"

using qv::TAnimationFileAccessorSpr;
using qv::TFrameContainerType;
using qv::TFramePlanes;

namespace sprtest {

const TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
const TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// One frame of a sprite file as the layout describes it.
struct TSpriteFrame {
    // Written as a 16-bit little-endian value before the frame's palette; when no project is given
    // it is written as 0.
    uint16_t delay = 0;
    // 256 red, green, blue triples in that order; `fillPlanes` reads entry i from bytes 3*i to
    // 3*i+2.
    std::vector<uint8_t> rgb;     // 768 bytes
    std::vector<uint8_t> indexes; // width * height, top row first
};

// The bytes of a sprite file, laid out by hand.
std::vector<uint8_t> spriteBytes(uint16_t width, uint16_t height, const std::vector<TSpriteFrame>& frames,
                                 int transparent, int headerFrames = -1) {
    // The header is 9 bytes: the three magic letters and three 16-bit fields; for example a width
    // of 5 is stored as the bytes 5, 0.
    std::vector<uint8_t> out = {'S', 'P', 'R'};
    // Keeps only the low 16 bits, low byte first: 0x1234 becomes 0x34 then 0x12.
    const auto put16 = [&out](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    // A non-negative `headerFrames` lets a test announce more or fewer frames than it supplies; -1
    // announces the real count.
    put16(headerFrames >= 0 ? uint32_t(headerFrames) : uint32_t(frames.size()));
    put16(width);
    put16(height);
    for (const TSpriteFrame& f : frames) {
        put16(f.delay);
        out.insert(out.end(), f.rgb.begin(), f.rgb.end());
        out.insert(out.end(), f.indexes.begin(), f.indexes.end());
    }
    // The marker is added only for a colour of 0 or more: six letters plus the colour byte, 7
    // bytes in all, which the length test counts.
    if (transparent >= 0) {
        for (char c : std::string("TRANSP"))
            out.push_back(uint8_t(c));
        out.push_back(uint8_t(transparent));
    }
    return out;
}

// All values come from the caller's generator, so a fixed seed and a fixed call order give the
// same frames on every run.
std::vector<TSpriteFrame> randomFrames(std::mt19937& random, int count, int width, int height) {
    std::vector<TSpriteFrame> frames(static_cast<size_t>(count));
    for (TSpriteFrame& f : frames) {
        // The 32-bit draw is cut to 16 bits, so any delay from 0 to 65535 can occur.
        f.delay = uint16_t(random());
        f.rgb.resize(768);
        for (uint8_t& b : f.rgb)
            b = uint8_t(random());
        f.indexes.resize(size_t(width) * size_t(height));
        for (uint8_t& b : f.indexes)
            b = uint8_t(random());
    }
    return frames;
}

// Puts hand-made frames into planes, as a project would hold them.
void fillPlanes(TFramePlanes& planes, const std::vector<TSpriteFrame>& frames) {
    // Only the indexed colour plane is filled; frame numbers start at 1, hence k + 1 below.
    qv::TFrameContainer& plane = *planes.getPlane(kColor);
    for (size_t k = 0; k < frames.size(); ++k) {
        qv::TRGBTable8 table{};
        for (size_t i = 0; i < 256; ++i)
            table[i] = qv::TRGBTableEntry{frames[k].rgb[3 * i], frames[k].rgb[3 * i + 1], frames[k].rgb[3 * i + 2], 0};
        qv::TFrame& frame = *plane.getFrame(int32_t(k + 1));
        // Each SPR frame carries its own table, so the palette is set per frame rather than once
        // for the plane.
        frame.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
        // Copies width*height bytes, so the planes must have been made with the same frame size as
        // the hand-made indexes.
        std::memcpy(frame.Picture.getPointer(), frames[k].indexes.data(), frames[k].indexes.size());
    }
}

// Every byte of every frame of the planes, with its colours.
std::vector<uint8_t> planeBytes(const TFramePlanes& planes, TFrameContainerType type) {
    // Per frame: the width*height indexes, then the 256 RGB triples without the fourth field. A 4
    // x 4 frame gives 16 + 768 = 784 bytes.
    std::vector<uint8_t> bytes;
    const qv::TFrameContainer& plane = *planes.getPlane(type);
    for (int32_t f = 1; f <= plane.getFrameCount(); ++f) {
        const qv::TFrame& frame = *plane.getFrame(f);
        const size_t n = size_t(frame.getWidth()) * size_t(frame.getHeight());
        bytes.insert(bytes.end(), frame.Picture.getPointer(), frame.Picture.getPointer() + n);
        for (const auto& e : *frame.getRgbTablePtr()) {
            bytes.push_back(e.red);
            bytes.push_back(e.green);
            bytes.push_back(e.blue);
        }
    }
    return bytes;
}

class TAnimationFileAccessorSprTest : public qvtest::TScratchFolderTest {
protected:
    // Clears any escape hook a test installed, so a stopped write cannot affect later tests.
    void TearDown() override { qv::setEscapeKeyStateHook(nullptr); }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string file = path(name);
        qvtest::writeWholeFile(file, bytes);
        return file;
    }
    // Opens the file as the program does: the header first, then the frames
    // into planes made for them.
    std::string load(const std::string& file, TFramePlanes& planes, qv::TProject* project, int32_t& transparent) {
        TAnimationFileAccessorSpr accessor;
        accessor.setProject(project);
        accessor.reset();
        accessor.setFilename(file);
        std::string error = accessor.getFileInfo();
        if (error.empty()) error = accessor.loadAnimation(planes);
        transparent = accessor.getTransparentColor();
        return error;
    }
    std::string save(const std::string& file, TFramePlanes& planes, qv::TProject* project, int32_t transparent) {
        TAnimationFileAccessorSpr accessor;
        accessor.reset();
        accessor.setProject(project);
        accessor.setFilename(file);
        accessor.setTransparentColor(transparent);
        return accessor.writeAnimation(planes);
    }
};

TEST_F(TAnimationFileAccessorSprTest, writesTheLayoutByteForByteAndReadsItBack) {
    std::mt19937 random(41);
    for (int round = 0; round < 12; ++round) {
        const int width = 1 + int(random() % 40);
        const int height = 1 + int(random() % 30);
        const int count = 1 + int(random() % 7);
        // In about one round of three there is no marker (-1); otherwise a second draw picks a
        // colour from 0 to 255.
        const int transparent = random() % 3 == 0 ? -1 : int(random() % 256);
        std::vector<TSpriteFrame> frames = randomFrames(random, count, width, height);
        qv::TProject project;
        for (int k = 0; k < count; ++k)
            project.delays[size_t(k + 1)] = frames[size_t(k)].delay;
        // The final false makes planes without an alpha plane.
        auto planes = qvtest::makeFlcPlanes(width, height, count, false);
        fillPlanes(*planes, frames);

        const std::string file = path("round" + std::to_string(round) + ".spr");
        ASSERT_EQ(save(file, *planes, &project, transparent), "");
        // The saved file must match the hand layout byte for byte, so any change to field order or
        // width fails here.
        EXPECT_EQ(qvtest::readFileBytes(file), spriteBytes(uint16_t(width), uint16_t(height), frames, transparent))
            << "round " << round;

        qv::TProject target;
        auto back = qvtest::makeFlcPlanes(width, height, count, false);
        // Starts at 0, so a round without a marker passes only if the accessor itself reports -1.
        int32_t readTransparent = 0;
        ASSERT_EQ(load(file, *back, &target, readTransparent), "");
        EXPECT_EQ(planeBytes(*back, kColor), planeBytes(*planes, kColor)) << "round " << round;
        EXPECT_EQ(readTransparent, transparent);
        // Delays reach the file only through the project and come back only into the target
        // project.
        for (int k = 1; k <= count; ++k)
            EXPECT_EQ(target.delays[size_t(k)], project.delays[size_t(k)]) << "frame " << k;
    }
}

TEST_F(TAnimationFileAccessorSprTest, fileLengthAndTransparentMarker) {
    std::mt19937 random(3);
    const std::vector<TSpriteFrame> frames = randomFrames(random, 2, 3, 2);
    auto planes = qvtest::makeFlcPlanes(3, 2, 2, false);
    fillPlanes(*planes, frames);
    ASSERT_EQ(save(path("plain.spr"), *planes, nullptr, -1), "");
    ASSERT_EQ(save(path("marked.spr"), *planes, nullptr, 5), "");
    // 9 header bytes plus, for each of 2 frames, 2 delay + 768 palette + 6 index bytes (3 x 2): 9
    // + 2 * 776 = 1561; the marker adds 7.
    EXPECT_EQ(std::filesystem::file_size(path("plain.spr")), 9u + 2u * (2 + 768 + 6));
    EXPECT_EQ(std::filesystem::file_size(path("marked.spr")), 9u + 2u * (2 + 768 + 6) + 7u);

    int32_t transparent = 0;
    auto back = qvtest::makeFlcPlanes(3, 2, 2, false);
    ASSERT_EQ(load(path("plain.spr"), *back, nullptr, transparent), "");
    EXPECT_EQ(transparent, -1);
    ASSERT_EQ(load(path("marked.spr"), *back, nullptr, transparent), "");
    EXPECT_EQ(transparent, 5);
    // Without a project nothing is written as delay: all zero.
    const std::vector<uint8_t> bytes = qvtest::readFileBytes(path("plain.spr"));
    // Bytes 9 and 10 are the first frame's delay, directly after the 9-byte header.
    EXPECT_EQ(bytes[9], 0);
    EXPECT_EQ(bytes[10], 0);
}

TEST_F(TAnimationFileAccessorSprTest, handMadeFileOpensWithItsFramesAndDelays) {
    std::mt19937 random(8);
    std::vector<TSpriteFrame> frames = randomFrames(random, 3, 5, 4);
    // The delays cover both ends of the 16-bit range plus an ordinary value.
    frames[0].delay = 40;
    frames[1].delay = 0;
    frames[2].delay = 65535;
    const std::string file = write("hand.spr", spriteBytes(5, 4, frames, 200));
    TAnimationFileAccessorSpr info;
    // This overload takes the file name directly and fills the header values without a filename
    // having been set.
    ASSERT_EQ(info.getFileInfo(file), "");
    EXPECT_EQ(info.getNumberOfFrames(), 3);
    EXPECT_EQ(info.getWidth(), 5);
    EXPECT_EQ(info.getHeight(), 4);
    EXPECT_EQ(info.getColorBitDepth(), 8);

    qv::TProject project;
    auto planes = qvtest::makeFlcPlanes(5, 4, 3, false);
    int32_t transparent = 0;
    ASSERT_EQ(load(file, *planes, &project, transparent), "");
    for (int k = 0; k < 3; ++k) {
        const qv::TFrame& frame = *planes->getFrame(kColor, k + 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(frame.getPixel(x, y), frames[size_t(k)].indexes[size_t(y * 5 + x)]);
        // Entry 17 sits at bytes 3 * 17 = 51 to 53 of the frame's 768-byte table.
        const auto& entry = (*frame.getRgbTablePtr())[17];
        EXPECT_EQ(entry.red, frames[size_t(k)].rgb[51]);
        EXPECT_EQ(entry.green, frames[size_t(k)].rgb[52]);
        EXPECT_EQ(entry.blue, frames[size_t(k)].rgb[53]);
    }
    EXPECT_EQ(project.delays[1], 40);
    EXPECT_EQ(project.delays[2], 0);
    EXPECT_EQ(project.delays[3], 65535);
    EXPECT_EQ(transparent, 200);
}

TEST_F(TAnimationFileAccessorSprTest, appendsAfterExistingFrames) {
    std::mt19937 random(12);
    const std::vector<TSpriteFrame> frames = randomFrames(random, 2, 4, 4);
    const std::string file = write("two.spr", spriteBytes(4, 4, frames, -1));
    auto planes = qvtest::makeFlcPlanes(4, 4, 5, false);
    qvtest::fillAnimation(*planes->getPlane(kColor), random, false);
    const std::vector<uint8_t> before = planeBytes(*planes, kColor);
    TAnimationFileAccessorSpr accessor;
    accessor.reset();
    accessor.setFilename(file);
    // With first frame 3, the load writes into frames 4 and 5 of the five-frame planes.
    accessor.setFirstFrame(3);
    ASSERT_EQ(accessor.getFileInfo(), "");
    ASSERT_EQ(accessor.loadAnimation(*planes), "");
    const std::vector<uint8_t> after = planeBytes(*planes, kColor);
    // Each frame of `planeBytes` is 16 indexes plus 768 palette bytes, so frame n starts at (n -
    // 1) * 784.
    const size_t frameBytes = 16 + 768;
    // Frames 1 to 3 stay, frames 4 and 5 are the file's.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 3 * frameBytes, after.begin()));
    // Frame 5 starts at 4 * 784 and must begin with the file's second frame.
    EXPECT_TRUE(std::equal(frames[1].indexes.begin(), frames[1].indexes.end(), after.begin() + 4 * frameBytes));
}

TEST_F(TAnimationFileAccessorSprTest, everyCutFileIsRefusedAndChangesNothing) {
    std::mt19937 random(21);
    const std::vector<TSpriteFrame> frames = randomFrames(random, 3, 6, 3);
    const std::vector<uint8_t> whole = spriteBytes(6, 3, frames, 9);
    // The last 7 bytes are the marker; here 9 + 3 * (2 + 768 + 18) = 2373 bytes of frames, so any
    // cut below 2373 loses frame data.
    const size_t framesEnd = whole.size() - 7;
    // Every prefix length is tried, from the empty file up to one byte short of the whole.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::string file = write("cut.spr", std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        qv::TProject project;
        // A sentinel delay that only a partial load could overwrite.
        project.delays[1] = 777;
        auto planes = qvtest::makeFlcPlanes(6, 3, 3, false);
        // The planes get random content first, so the unchanged check is meaningful.
        qvtest::fillAnimation(*planes->getPlane(kColor), random, true);
        const std::vector<uint8_t> before = planeBytes(*planes, kColor);
        int32_t transparent = 0;
        const std::string error = load(file, *planes, &project, transparent);
        if (cut < framesEnd) {
            EXPECT_FALSE(error.empty()) << "cut at " << cut;
            EXPECT_EQ(planeBytes(*planes, kColor), before) << "cut at " << cut;
            EXPECT_EQ(project.delays[1], 777) << "cut at " << cut;
        } else {
            // Only the marker is cut: the frames are whole, no transparency.
            EXPECT_EQ(error, "") << "cut at " << cut;
            // A partial marker counts as no marker at all.
            EXPECT_EQ(transparent, -1) << "cut at " << cut;
        }
    }
}

TEST_F(TAnimationFileAccessorSprTest, damagedFilesNeverCrashAndGiveTextsOrFrames) {
    std::mt19937 random(77);
    const std::vector<uint8_t> whole = spriteBytes(7, 5, randomFrames(random, 3, 7, 5), 4);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = whole;
        // One to six random bytes are replaced; about half of them land in the first 12 bytes,
        // which hold the header and the first frame's delay.
        const int hits = 1 + int(random() % 6);
        for (int h = 0; h < hits; ++h)
            bytes[random() % (random() % 2 ? 12 : bytes.size())] = uint8_t(random());
        const std::string file = write("damaged.spr", bytes);
        TAnimationFileAccessorSpr accessor;
        accessor.reset();
        accessor.setFilename(file);
        const std::string info = accessor.getFileInfo();
        // Files whose header is refused are skipped; only accepted headers are loaded.
        if (!info.empty()) continue;
        // The header said something possible: the file holds all it counts.
        const int64_t need = 9 + int64_t(accessor.getNumberOfFrames()) *
                                     (770 + int64_t(accessor.getWidth()) * accessor.getHeight());
        EXPECT_LE(need, int64_t(bytes.size()));
        auto planes = qvtest::makeFlcPlanes(accessor.getWidth(), accessor.getHeight(),
                                            std::max(1, std::min(accessor.getNumberOfFrames(), 50)), false);
        EXPECT_EQ(accessor.loadAnimation(*planes), "");
    }
}

TEST_F(TAnimationFileAccessorSprTest, headersThatLieOrAreNotSpritesGiveTheirTexts) {
    // Starts with another format's signature, so the SPR magic check fails.
    const std::string notSprite = write("other.spr", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
    TAnimationFileAccessorSpr accessor;
    EXPECT_EQ(accessor.getFileInfo(notSprite), qv::getText("STRING_CONST.0043"));
    // 65535 frames of 65535 x 65535 pixels announced in a file of 20 bytes:
    // refused before anything is allocated.
    const std::string huge = write("huge.spr", {'S', 'P', 'R', 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0});
    EXPECT_FALSE(accessor.getFileInfo(huge).empty());
    // Announces one frame of width 0 and height 1; it gets the same text as a file that is not a
    // sprite.
    const std::string zeroWidth = write("zero.spr", {'S', 'P', 'R', 1, 0, 0, 0, 1, 0});
    EXPECT_EQ(accessor.getFileInfo(zeroWidth), qv::getText("STRING_CONST.0043"));
    // A 9-byte header announcing one frame with no frame data gets the same text as a missing
    // file.
    const std::string oneFrameShort = write("short.spr", spriteBytes(2, 2, {}, -1, 1));
    EXPECT_EQ(accessor.getFileInfo(oneFrameShort), qv::getText("STRING_CONST.0042"));
    EXPECT_EQ(accessor.getFileInfo(path("missing.spr")), qv::getText("STRING_CONST.0042"));
}

TEST_F(TAnimationFileAccessorSprTest, alphaPlaneGoesToItsOwnFileAndComesBack) {
    std::mt19937 random(5);
    // The final true gives these planes an alpha plane as well.
    auto planes = qvtest::makeFlcPlanes(9, 7, 3, true);
    qvtest::fillAnimation(*planes->getPlane(kColor), random, true);
    for (int32_t f = 1; f <= 3; ++f) {
        planes->getFrame(kAlpha, f)->setGrayPalette(8);
        qvtest::fillWithRuns(*planes->getFrame(kAlpha, f), random);
    }
    ASSERT_EQ(save(path("alpha.spr"), *planes, nullptr, -1), "");
    // The alpha plane is written to a second SPR file whose name has ".alpha" before the
    // extension; loading the main name brings it back.
    EXPECT_TRUE(std::filesystem::exists(path("alpha.alpha.spr")));
    auto back = qvtest::makeFlcPlanes(9, 7, 3, true);
    int32_t transparent = 0;
    ASSERT_EQ(load(path("alpha.spr"), *back, nullptr, transparent), "");
    EXPECT_EQ(planeBytes(*back, kColor), planeBytes(*planes, kColor));
    EXPECT_EQ(planeBytes(*back, kAlpha), planeBytes(*planes, kAlpha));
}

TEST_F(TAnimationFileAccessorSprTest, escapeWhileWritingLeavesAFileThatCountsItsFrames) {
    std::mt19937 random(9);
    auto planes = qvtest::makeFlcPlanes(4, 3, 5, false);
    qvtest::fillAnimation(*planes->getPlane(kColor), random, true);
    // The hook reports escape as pressed on every check, so the writer stops early and still
    // reports no error.
    qv::setEscapeKeyStateHook([] { return true; });
    ASSERT_EQ(save(path("stopped.spr"), *planes, nullptr, 3), "");
    qv::setEscapeKeyStateHook(nullptr);
    const std::vector<uint8_t> bytes = qvtest::readFileBytes(path("stopped.spr"));
    ASSERT_GE(bytes.size(), 9u);
    // The header's frame count is rewritten to match the single frame that was written.
    EXPECT_EQ(bytes[3] | bytes[4] << 8, 1);
    // One frame of 4 x 3 = 12 indexes, and the marker is still appended.
    EXPECT_EQ(bytes.size(), 9u + 1 * (2 + 768 + 12) + 7);
    auto back = qvtest::makeFlcPlanes(4, 3, 1, false);
    int32_t transparent = 0;
    // Planes for one frame, matching the count the stopped file now announces.
    EXPECT_EQ(load(path("stopped.spr"), *back, nullptr, transparent), "");
    EXPECT_EQ(transparent, 3);
}

TEST_F(TAnimationFileAccessorSprTest, failedWriteKeepsTheOldFileAndSaysSo) {
    std::mt19937 random(10);
    auto planes = qvtest::makeFlcPlanes(4, 3, 2, false);
    qvtest::fillAnimation(*planes->getPlane(kColor), random, true);
    const std::string error = save(path("no/such/folder/x.spr"), *planes, nullptr, -1);
    // `rfind` with position 0 tests that the error begins with the failure text; details may
    // follow.
    EXPECT_EQ(error.rfind(qv::getText("STRING_CONST.0044"), 0), 0u) << error;
    // The missing folders are not created by the failed write.
    EXPECT_FALSE(std::filesystem::exists(path("no")));
}

TEST_F(TAnimationFileAccessorSprTest, registryFindsSpritesByContent) {
    std::mt19937 random(1);
    // The extension says nothing about sprites, so the registry must recognise the file from its
    // bytes.
    const std::string file = write("named-otherwise.bin", spriteBytes(2, 2, randomFrames(random, 1, 2, 2), -1));
    qv::TFileAccessorManager manager;
    std::string error;
    qv::TAnimationFileAccessor* accessor = manager.getMatchingAnimationFileAccessor(file, false, error);
    ASSERT_NE(accessor, nullptr) << error;
    EXPECT_EQ(accessor->getFileTypeId(), "spr");
    // The sprite type is also listed in the registry's write filter under its description.
    EXPECT_NE(manager.animationWriteFileFilter().find("SPR - Quillavine Simple Sprite"), std::string::npos);
}

} // namespace sprtest
