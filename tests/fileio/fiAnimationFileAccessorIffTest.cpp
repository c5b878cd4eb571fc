#include "fileio/fiAnimationFileAccessorIff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apKeyState.h"
#include "support/qvIffBuilder.h"
#include "support/qvImageFormatTest.h"
#include "support/qvScratchFolderTest.h"

using qv::TAnimationFileAccessorIff;
using qv::TFrame;
using qv::TFrameContainerType;

namespace iffAnimationTest {

using namespace qvtest;

namespace {

std::vector<uint8_t> indexesOf(const TFrame& frame) {
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

qv::TRGBTable8 tableOf(const TIffPicture& p) {
    qv::TRGBTable8 table{};
    for (size_t i = 0; i < p.palette.size() / 3 && i < 256; ++i)
        table[i] = qv::TRGBTableEntry{p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2], 0};
    return table;
}

// A random animation: each picture a few changes away from the one before
// (so that deltas skip as well as change), palettes carried by some deltas
// and otherwise those of the delta's source picture.
TIffAnimation randomAnimation(int frames, int width, int height, int planes, std::mt19937& random) {
    TIffAnimation a;
    a.width = width;
    a.height = height;
    a.planes = planes;
    a.compressed = random() % 2 == 0;
    a.masking = random() % 3 == 0 ? 1 : 0;
    const int mode = int(random() % 3); // interleave written: 0, 1, or mixed
    a.pictures.push_back(randomIffPicture(width, height, planes, random));
    for (int k = 1; k < frames + 2; ++k) {
        a.interleave.push_back(mode == 2 ? int(random() % 3) : mode);
        a.jiffies.push_back(1 + random() % 120);
    }
    a.interleave.insert(a.interleave.begin(), 0);
    a.jiffies.insert(a.jiffies.begin(), 0);
    a.withColors.push_back(true);
    for (int k = 1; k < frames; ++k) {
        TIffPicture next = a.pictures.back();
        const int changes = int(random() % uint32_t(width * height + 1));
        for (int i = 0; i < changes; ++i)
            next.indexes[random() % next.indexes.size()] = uint8_t(random() % (1u << planes));
        const bool colors = random() % 3 == 0;
        a.withColors.push_back(colors);
        const int back = a.interleave[size_t(k)] == 0 ? 2 : a.interleave[size_t(k)];
        if (colors) {
            for (auto& b : next.palette)
                b = uint8_t(random());
        } else {
            next.palette = a.pictures[size_t(std::max(k - back, 0))].palette;
        }
        a.pictures.push_back(next);
    }
    return a;
}

class TIffAnimationTest : public TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        writeFileBytes(path(name), bytes);
        return path(name);
    }
    // Reads the file into frames firstFrame + 1 onwards of planes of the
    // given size, every frame filled with fill first.
    std::string read(const std::string& file, qv::TFramePlanes& planes, int32_t width, int32_t height,
                     int32_t frames, qv::TProject* project = nullptr, int32_t firstFrame = 0,
                     int32_t framesToProcess = 0) {
        EXPECT_TRUE(planes.setDimensions(qv::TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, width, height,
                                         frames));
        for (int32_t f = 1; f <= frames; ++f)
            planes.getFrame(TFrameContainerType::fctIndexedColor, f)->fill(77);
        TAnimationFileAccessorIff reader;
        reader.setProject(project);
        reader.reset();
        reader.setFilename(file);
        reader.setFirstFrame(firstFrame);
        reader.setFramesToProcess(framesToProcess);
        const std::string error = reader.getFileInfo();
        if (!error.empty()) return error;
        return reader.loadAnimation(planes);
    }
};

} // namespace

// Animations made by the test's own generator (1 to 8 planes, odd and even
// widths, raw or ByteRun1 first frames with or without a mask plane,
// interleave 0, 1 or 2, palettes in some deltas, looping) decode to every
// picture in order, the first frame holding the first picture, each frame's
// delay the wait before the next picture.
TEST_F(TIffAnimationTest, generatedAnimationsDecodeToTheirPicturesAndDelays) {
    std::mt19937 random(1201);
    for (int round = 0; round < 60; ++round) {
        const int frames = 2 + int(random() % 6);
        const int width = 1 + int(random() % 40);
        const int height = 1 + int(random() % 12);
        const int depth = 1 + round % 8;
        const TIffAnimation a = randomAnimation(frames, width, height, depth, random);
        const std::string file = write("a" + std::to_string(round) + ".iff", buildAnimation(a, random));

        TAnimationFileAccessorIff info;
        info.setFilename(file);
        ASSERT_EQ(info.getFileInfo(), "") << round;
        EXPECT_EQ(info.getNumberOfFrames(), frames) << round;
        EXPECT_EQ(info.getWidth(), width);
        EXPECT_EQ(info.getHeight(), height);

        qv::TProject project;
        qv::TFramePlanes planes(false);
        ASSERT_EQ(read(file, planes, width, height, frames, &project), "") << round;
        for (int k = 0; k < frames; ++k) {
            const TFrame& frame = *planes.getFrame(TFrameContainerType::fctIndexedColor, k + 1);
            EXPECT_EQ(indexesOf(frame), a.pictures[size_t(k)].indexes) << round << " frame " << k;
            EXPECT_EQ(*frame.getRgbTablePtr(), tableOf(a.pictures[size_t(k)])) << round << " frame " << k;
            EXPECT_EQ(project.delays[size_t(k + 1)], a.jiffies[size_t(k + 1)] * 1000 / 60) << round << " " << k;
        }
    }
}

// Frames can be appended after frames already there, and fewer than all can
// be read; the frames before stay.
TEST_F(TIffAnimationTest, framesAreAppendedAfterTheFirstFrame) {
    std::mt19937 random(1202);
    const TIffAnimation a = randomAnimation(5, 13, 6, 5, random);
    const std::string file = write("append.iff", buildAnimation(a, random));
    qv::TFramePlanes planes(false);
    ASSERT_EQ(read(file, planes, 13, 6, 6, nullptr, 2, 3), "");
    for (int f = 1; f <= 6; ++f) {
        const TFrame& frame = *planes.getFrame(TFrameContainerType::fctIndexedColor, f);
        if (f >= 3 && f <= 5) {
            EXPECT_EQ(indexesOf(frame), a.pictures[size_t(f - 3)].indexes) << f;
        } else {
            EXPECT_EQ(indexesOf(frame), std::vector<uint8_t>(13 * 6, 77)) << f;
        }
    }
}

// Frame counts: a looping file of six forms holds four frames; files of up
// to three forms hold one frame per form and read whole, the last frame
// keeping the wait before it.
TEST_F(TIffAnimationTest, framesAreCountedWithoutTheLoopDeltas) {
    std::mt19937 random(1203);
    TIffAnimation looping = randomAnimation(4, 9, 5, 3, random);
    TAnimationFileAccessorIff info;
    info.setFilename(write("six.iff", buildAnimation(looping, random)));
    ASSERT_EQ(info.getFileInfo(), "");
    EXPECT_EQ(info.getNumberOfFrames(), 4);

    for (const int frames : {1, 2, 3}) {
        TIffAnimation a = randomAnimation(std::max(frames, 2), 9, 5, 3, random);
        a.pictures.resize(size_t(frames));
        a.loop = false;
        const std::string file = write("short.iff", buildAnimation(a, random));
        qv::TProject project;
        project.delays[size_t(frames)] = 4321;
        qv::TFramePlanes planes(false);
        ASSERT_EQ(read(file, planes, 9, 5, frames, &project), "") << frames;
        for (int k = 0; k < frames; ++k)
            EXPECT_EQ(indexesOf(*planes.getFrame(TFrameContainerType::fctIndexedColor, k + 1)),
                      a.pictures[size_t(k)].indexes)
                << frames << " " << k;
        if (frames > 1) {
            EXPECT_EQ(project.delays[size_t(frames)], a.jiffies[size_t(frames - 1)] * 1000 / 60);
        } else {
            EXPECT_EQ(project.delays[1], 4321);
        }
    }
}

// A frame smaller than the file takes the overlap; a larger one keeps the
// rest as it was.
TEST_F(TIffAnimationTest, framesOfOtherSizesTakeTheOverlap) {
    std::mt19937 random(1204);
    const TIffAnimation a = randomAnimation(3, 21, 7, 8, random);
    const std::string file = write("sizes.iff", buildAnimation(a, random));
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{6, 3}, {30, 9}}) {
        qv::TFramePlanes planes(false);
        ASSERT_EQ(read(file, planes, width, height, 3), "");
        for (int k = 0; k < 3; ++k) {
            const TFrame& frame = *planes.getFrame(TFrameContainerType::fctIndexedColor, k + 1);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(frame.getPixel(x, y),
                              x < 21 && y < 7 ? a.pictures[size_t(k)].indexes[size_t(y * 21 + x)] : uint8_t(77))
                        << k << " " << x << "," << y;
        }
    }
}

// Every cut of a good file reads whole or fails; a failure leaves every
// frame and the project's delays as they were.
TEST_F(TIffAnimationTest, everyCutOfAGoodFileFailsCleanly) {
    std::mt19937 random(1205);
    const TIffAnimation a = randomAnimation(3, 11, 4, 4, random);
    const std::vector<uint8_t> whole = buildAnimation(a, random);
    qv::TProject project;
    for (size_t size = 0; size < whole.size(); ++size) {
        const std::string file = write("cut.iff", std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)));
        for (int f = 0; f < 6; ++f)
            project.delays[size_t(f)] = 999;
        qv::TFramePlanes planes(false);
        const std::string error = read(file, planes, 11, 4, 3, &project);
        for (int k = 0; k < 3; ++k) {
            const TFrame& frame = *planes.getFrame(TFrameContainerType::fctIndexedColor, k + 1);
            if (error.empty()) {
                EXPECT_EQ(indexesOf(frame), a.pictures[size_t(k)].indexes) << size;
            } else {
                EXPECT_EQ(indexesOf(frame), std::vector<uint8_t>(44, 77)) << size;
                EXPECT_EQ(project.delays[size_t(k + 1)], 999) << size;
            }
        }
    }
}

// Damaged files give their texts and change nothing.
TEST_F(TIffAnimationTest, damagedFilesGiveTheirTexts) {
    std::mt19937 random(1206);
    TIffAnimation a = randomAnimation(3, 8, 4, 2, random);
    const std::string invalid = qv::getText("STRING_CONST.0023");
    const std::string missing = qv::getText("STRING_CONST.0022");
    // Builds the animation, then lets the case change the second form's
    // chunks (as bytes of the whole file, found by their ids).
    const auto find = [](const std::vector<uint8_t>& b, const char* id, int nth = 0) {
        for (size_t i = 0; i + 4 <= b.size(); ++i)
            if (std::equal(id, id + 4, b.begin() + long(i)) && nth-- == 0) return i;
        ADD_FAILURE() << id;
        return size_t(0);
    };
    struct TCase {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string info;
        std::string read;
    };
    const std::vector<TCase> cases = {
        {"not an animation", [](auto& b) { b[8] = 'X'; }, invalid, ""},
        {"nine planes", [&](auto& b) { b[find(b, "BMHD") + 16] = 9; }, qv::getText("STRING_CONST.0024"), ""},
        {"no planes", [&](auto& b) { b[find(b, "BMHD") + 16] = 0; }, invalid, ""},
        {"no colour map", [&](auto& b) { b[find(b, "CMAP")] = 'X'; }, invalid, ""},
        {"huge size",
         [&](auto& b) {
             const size_t at = find(b, "BMHD") + 8;
             b[at] = b[at + 1] = b[at + 2] = b[at + 3] = 0xFF;
         },
         invalid, ""},
        {"operation 7", [&](auto& b) { b[find(b, "ANHD") + 8] = 7; }, "", invalid},
        {"no delta", [&](auto& b) { b[find(b, "DLTA")] = 'X'; }, "", missing},
        {"no animation header", [&](auto& b) { b[find(b, "ANHD")] = 'X'; }, "", missing},
        {"plane offset past the delta",
         [&](auto& b) {
             const size_t at = find(b, "DLTA") + 8;
             b[at] = 0x40;
         },
         "", invalid},
        {"cut body", [&](auto& b) { b[find(b, "BODY") + 7] = 2; }, "", qv::getText("STRING_CONST.0026")},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> bytes = buildAnimation(a, random);
        c.damage(bytes);
        const std::string file = write("damaged.iff", bytes);
        TAnimationFileAccessorIff info;
        info.setFilename(file);
        EXPECT_EQ(info.getFileInfo(), c.info) << c.name;
        if (!c.info.empty()) continue;
        qv::TFramePlanes planes(false);
        EXPECT_EQ(read(file, planes, 8, 4, 3), c.read) << c.name;
        for (int f = 1; f <= 3; ++f)
            EXPECT_EQ(indexesOf(*planes.getFrame(TFrameContainerType::fctIndexedColor, f)),
                      std::vector<uint8_t>(32, 77))
                << c.name;
    }
    // The format is not written.
    TAnimationFileAccessorIff writer;
    EXPECT_FALSE(writer.isWriteSupported());
    EXPECT_TRUE(writer.isAppendingSupported());
}

// Escape held while a file loads ends the read after the frame in hand,
// without an error; the frames decoded so far are in.
TEST_F(TIffAnimationTest, escapeEndsTheReadAfterTheCurrentFrame) {
    std::mt19937 random(1207);
    const TIffAnimation a = randomAnimation(5, 10, 5, 6, random);
    const std::string file = write("escape.iff", buildAnimation(a, random));
    qv::TKeyStateTracker keys;
    keys.setKeyDown(qv::vk::Escape, true);
    qv::installKeyStateTracker(&keys);
    qv::TFramePlanes planes(false);
    const std::string error = read(file, planes, 10, 5, 5);
    qv::installKeyStateTracker(nullptr);
    ASSERT_EQ(error, "");
    for (int f = 1; f <= 5; ++f)
        EXPECT_EQ(indexesOf(*planes.getFrame(TFrameContainerType::fctIndexedColor, f)),
                  f <= 2 ? a.pictures[size_t(f - 1)].indexes : std::vector<uint8_t>(50, 77))
            << f;
}

} // namespace iffAnimationTest
