/*
 * Tests the animated-cursor (RIFF "ACON") accessor. Random animations are saved and loaded back
 * with their pixels, alpha, per-frame delays and hot spot, and the written byte layout is checked
 * word by word. Hand-built files exercise step order, display-rate chunks, foreign and odd-length
 * chunks, cuts and random damage, and other tests cover refused sizes, lookup by content and
 * exchange with PIL. Helpers build RIFF bytes (TRiff, words, cursorBytes) and read words back
 * (le32). The fixture loads in two calls, getFileInfo first and loadAnimation second, into planes
 * sized from the first.
 */
#include "fileio/fiAnimationFileAccessorAni.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiImageFileAccessorIco.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvImageFormatTest.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFlc.h"

using qv::TAnimationFileAccessorAni;
using qv::TFrameContainerType;
using qv::TFramePlanes;

namespace anitest {

const TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
const TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// Reads a little-endian 32-bit word; the caller must keep at + 3 inside the vector.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// RIFF chunks laid out by hand: an id, a length, the data, a pad byte after
// odd lengths.
struct TRiff {
    std::vector<uint8_t> bytes;
    // Copies exactly four characters, which is why ids such as "seq " carry their trailing space.
    void id(const char* text) { bytes.insert(bytes.end(), text, text + 4); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    // The length word counts only the data, not the pad byte: "abc" gets length 3 and takes 4 + 4
    // + 3 + 1 = 12 bytes.
    void chunk(const char* name, const std::vector<uint8_t>& data) {
        id(name);
        u32(uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        if (data.size() & 1) bytes.push_back(0);
    }
};

// Packs each value as a little-endian word, giving 4 bytes per value.
std::vector<uint8_t> words(const std::vector<uint32_t>& values) {
    TRiff r;
    for (uint32_t v : values)
        r.u32(v);
    return r.bytes;
}

// An animated cursor of the given icons, header values, and optional display
// times and step order; extra chunks go before the header.
std::vector<uint8_t> cursorBytes(const std::vector<std::vector<uint8_t>>& icons, uint32_t steps, uint32_t jifRate,
                                 const std::vector<uint32_t>& rates, const std::vector<uint32_t>& sequence,
                                 const std::vector<uint8_t>& before = {}) {
    TRiff file;
    file.id("RIFF");
    // Placeholder for the RIFF size, patched once every chunk exists.
    file.u32(0);
    file.id("ACON");
    file.bytes.insert(file.bytes.end(), before.begin(), before.end());
    // Nine header words follow 36, the header's own size: icon count, step count, four zero words,
    // the default rate in jiffies, and a flag word of 1.
    file.chunk("anih", words({36, uint32_t(icons.size()), steps, 0, 0, 0, 0, jifRate, 1}));
    if (!rates.empty()) file.chunk("rate", words(rates));
    if (!sequence.empty()) file.chunk("seq ", words(sequence));
    TRiff list;
    list.id("fram");
    for (const auto& icon : icons)
        list.chunk("icon", icon);
    file.chunk("LIST", list.bytes);
    // The RIFF size counts everything after the first 8 bytes (the "RIFF" id and the size word
    // itself).
    const uint32_t size = uint32_t(file.bytes.size() - 8);
    std::memcpy(file.bytes.data() + 4, &size, 4);
    return file.bytes;
}

// A 32 x 32 frame of few colours (so that any reader keeps them) in stripes
// that differ by seed.
void paintFrame(qv::TFrame& frame, uint32_t seed) {
    // Only indices 0 to 11 are painted, so a few palette entries matter; the seed shifts both the
    // colours and the stripes, so frames with different seeds differ.
    qv::TRGBTable8 table{};
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = qv::TRGBTableEntry{uint8_t(i * 7 + seed), uint8_t(255 - i * 3), uint8_t(i * 13 + 5 * seed), 0};
    frame.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            frame.setPixel(x, y, uint8_t(((x + seed) / 3 + y / 5 + seed) % 12));
}

// Encodes one frame, with optional alpha, as icon bytes. An encoding error fails the current test
// through EXPECT but still returns whatever bytes were produced.
std::vector<uint8_t> iconOf(qv::TFrame& frame, qv::TFrame* alpha = nullptr) {
    qv::TImageFileAccessorIco icon;
    icon.reset();
    auto planes = TFramePlanes::createAround(&frame, alpha);
    std::vector<uint8_t> out;
    EXPECT_EQ(icon.encodeToMemory(*planes, out), "");
    return out;
}

// Every pixel's colour of every frame of a plane.
std::vector<uint32_t> colours(const TFramePlanes& planes) {
    // Frame-major, then row-major order, so frame f (counting from 1) starts at (f - 1) * width *
    // height; the step-order test slices by 32 * 32.
    std::vector<uint32_t> out;
    const qv::TFrameContainer& plane = *planes.getPlane(kColor);
    for (int32_t f = 1; f <= plane.getFrameCount(); ++f)
        for (int32_t y = 0; y < plane.getHeight(); ++y)
            for (int32_t x = 0; x < plane.getWidth(); ++x)
                out.push_back(qvtest::colourAt(*plane.getFrame(f), x, y));
    return out;
}

// Same order as colours, but for alpha levels; planes without an alpha plane must not be passed.
std::vector<uint8_t> levels(const TFramePlanes& planes) {
    std::vector<uint8_t> out;
    const qv::TFrameContainer& plane = *planes.getPlane(kAlpha);
    for (int32_t f = 1; f <= plane.getFrameCount(); ++f)
        for (int32_t y = 0; y < plane.getHeight(); ++y)
            for (int32_t x = 0; x < plane.getWidth(); ++x)
                out.push_back(qvtest::levelAt(*plane.getFrame(f), x, y));
    return out;
}

class TAnimationFileAccessorAniTest : public qvtest::TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string file = path(name);
        qvtest::writeWholeFile(file, bytes);
        return file;
    }
    // Opens the file as the program does: the information first, then the
    // frames into planes made for them.
    std::string load(const std::string& file, std::unique_ptr<TFramePlanes>& planes, qv::TProject* project,
                     bool alpha = false) {
        // The project stays detached for getFileInfo and is attached only for loadAnimation, where
        // the tests expect delays and the hot spot to be written into it.
        TAnimationFileAccessorAni accessor;
        accessor.setProject(nullptr);
        accessor.reset();
        accessor.setFilename(file);
        std::string error = accessor.getFileInfo();
        if (!error.empty()) return error;
        // Planes are made here only when the caller passes none, sized from the file information.
        // An alpha plane is added when asked for or when the file reports alpha.
        if (!planes)
            planes = qvtest::makeFlcPlanes(accessor.getWidth(), accessor.getHeight(), accessor.getNumberOfFrames(),
                                           alpha || accessor.isAlphaEnabled());
        accessor.setProject(project);
        error = accessor.loadAnimation(*planes);
        FTransparent = accessor.getTransparentColor();
        return error;
    }
    std::string save(const std::string& file, TFramePlanes& planes, qv::TProject* project, int32_t transparent = -1) {
        TAnimationFileAccessorAni accessor;
        accessor.reset();
        accessor.setProject(project);
        accessor.setFilename(file);
        accessor.setTransparentColor(transparent);
        return accessor.writeAnimation(planes);
    }
    int32_t FTransparent = -1;
};

// Delays are multiples of 16 ms because one jiffy reads back as 16 ms (6 jiffies as 96). A delay
// of 16 * k ms therefore makes a lossless trip through k jiffies, from 16 ms up to 3200 ms.
TEST_F(TAnimationFileAccessorAniTest, randomAnimationsComeBackWithFramesDelaysAndHotSpot) {
    std::mt19937 random(17);
    for (int round = 0; round < 10; ++round) {
        // Between 1 and 9 frames; odd rounds carry alpha.
        const int count = 1 + int(random() % 9);
        const bool alpha = round % 2 == 1;
        auto planes = qvtest::makeFlcPlanes(32, 32, count, alpha);
        qv::TProject project;
        project.getProjectSettings().setCursorHotSpotX(int32_t(random() % 32));
        project.getProjectSettings().setCursorHotSpotY(int32_t(random() % 32));
        for (int f = 1; f <= count; ++f) {
            paintFrame(*planes->getFrame(kColor, f), uint32_t(random() % 50));
            // Delays are indexed by frame number from 1.
            project.delays[size_t(f)] = uint16_t(16 * (1 + random() % 200));
            if (alpha) {
                qv::TFrame& a = *planes->getFrame(kAlpha, f);
                // About a third of the pixels are fully transparent; the rest have levels from 56
                // to 255.
                a.setGrayPalette(8);
                for (int32_t y = 0; y < 32; ++y)
                    for (int32_t x = 0; x < 32; ++x)
                        a.setPixel(x, y, uint8_t(random() % 3 == 0 ? 0 : 255 - random() % 200));
            }
        }
        const std::string file = path("round" + std::to_string(round) + ".ani");
        ASSERT_EQ(save(file, *planes, &project), "") << "round " << round;
        // Alpha goes into the cursor file itself; no second file is written beside it.
        EXPECT_FALSE(std::filesystem::exists(path("round" + std::to_string(round) + ".alpha.ani")));

        qv::TProject target;
        std::unique_ptr<TFramePlanes> back;
        ASSERT_EQ(load(file, back, &target), "") << "round " << round;
        ASSERT_EQ(back->getFrameCount(), count);
        // The loaded planes get an alpha plane exactly when the saved ones had one.
        ASSERT_EQ(back->contains(kAlpha), alpha);
        // Fully transparent pixels have no colour to keep.
        std::vector<uint32_t> seen = colours(*back);
        std::vector<uint32_t> original = colours(*planes);
        if (alpha) {
            const std::vector<uint8_t> level = levels(*planes);
            // Colours under level 0 are zeroed on both sides before comparing.
            for (size_t i = 0; i < level.size(); ++i)
                if (level[i] == 0) seen[i] = original[i] = 0;
            EXPECT_EQ(levels(*back), level) << "round " << round;
        }
        EXPECT_EQ(seen, original) << "round " << round;
        for (int f = 1; f <= count; ++f)
            EXPECT_EQ(target.delays[size_t(f)], project.delays[size_t(f)]) << "frame " << f;
        EXPECT_EQ(target.getProjectSettings().getCursorHotSpotX(),
                  project.getProjectSettings().getCursorHotSpotX());
        EXPECT_EQ(target.getProjectSettings().getCursorHotSpotY(),
                  project.getProjectSettings().getCursorHotSpotY());
    }
}

// Two 32 x 32 frames give a fixed layout: "RIFF" at 0, "ACON" at 8, "anih" at 12, "rate" at 56,
// "LIST" at 72, "fram" at 80, the first icon chunk id at 84, its length at 88 and its data at 92.
TEST_F(TAnimationFileAccessorAniTest, writtenFileFollowsTheLayout) {
    auto planes = qvtest::makeFlcPlanes(32, 32, 2, false);
    paintFrame(*planes->getFrame(kColor, 1), 1);
    paintFrame(*planes->getFrame(kColor, 2), 2);
    qv::TProject project;
    project.delays[1] = 100;
    project.delays[2] = 0;
    project.getProjectSettings().setCursorHotSpotX(5);
    project.getProjectSettings().setCursorHotSpotY(9);
    ASSERT_EQ(save(path("layout.ani"), *planes, &project), "");
    const std::vector<uint8_t> b = qvtest::readFileBytes(path("layout.ani"));
    ASSERT_GE(b.size(), 100u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "ACONanih");
    // Word 0 is the anih length (36); the rest are the header as the writer fills it for this
    // project.
    const std::vector<uint32_t> header = {36, 36, 2, 2, 5, 9, 0, 0, 1, 1};
    for (size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(le32(b, 16 + 4 * i), header[i]) << "header word " << i;
    EXPECT_EQ(std::string(b.begin() + 56, b.begin() + 60), "rate");
    EXPECT_EQ(le32(b, 60), 8u);
    // Delays become jiffies by integer division by 16: 100 / 16 gives 6.
    EXPECT_EQ(le32(b, 64), 6u); // 100 ms
    EXPECT_EQ(le32(b, 68), 1u); // 0 ms is written as 20 ms
    EXPECT_EQ(std::string(b.begin() + 72, b.begin() + 76), "LIST");
    // Icon directory 6 bytes, one entry 16, BITMAPINFOHEADER 40, 256 four-byte palette entries
    // 1024, 1024 pixel bytes, and a 1-bit mask of 32 rows padded to 4 bytes each (128): 2238 in
    // all. The sum is even, so no pad bytes follow.
    const uint32_t icon = 6 + 16 + 40 + 1024 + 32 * 32 + 4 * 32; // 8-bit icon with its mask
    // The LIST length holds "fram" (4 bytes) plus two icon chunks of 8 header bytes each.
    EXPECT_EQ(le32(b, 76), 2 * (icon + 8) + 4);
    EXPECT_EQ(std::string(b.begin() + 80, b.begin() + 88), "framicon");
    EXPECT_EQ(le32(b, 88), icon);
    // A cursor with the project's hot spot.
    EXPECT_EQ(b[92 + 2], 2);
    // In the written cursor, the icon directory's type word at offset 2 is 2 (cursor), and the
    // entry's hot spot sits at offsets 4 and 6 of the entry that follows the 6-byte directory.
    EXPECT_EQ(b[92 + 6 + 4], 5);
    EXPECT_EQ(b[92 + 6 + 6], 9);
    // Nothing follows the second icon.
    EXPECT_EQ(b.size(), 92u + icon + 8 + icon);
}

// Four steps over two icons in the order 0, 1, 0, 1 load as four frames, frame f matching icon f %
// 2. With no rate chunk, every frame takes the header's 6 jiffies, which is 96 ms.
TEST_F(TAnimationFileAccessorAniTest, stepOrderShowsIconsAgainAndHeaderRateIsTheDefault) {
    auto planes = qvtest::makeFlcPlanes(32, 32, 2, false);
    paintFrame(*planes->getFrame(kColor, 1), 3);
    paintFrame(*planes->getFrame(kColor, 2), 8);
    const std::vector<std::vector<uint8_t>> icons = {iconOf(*planes->getFrame(kColor, 1)),
                                                     iconOf(*planes->getFrame(kColor, 2))};
    const std::string file = write("seq.ani", cursorBytes(icons, 4, 6, {}, {0, 1, 0, 1}));
    qv::TProject project;
    std::unique_ptr<TFramePlanes> back;
    ASSERT_EQ(load(file, back, &project), "");
    ASSERT_EQ(back->getFrameCount(), 4);
    const std::vector<uint32_t> original = colours(*planes);
    const std::vector<uint32_t> seen = colours(*back);
    const size_t frame = 32 * 32;
    for (size_t f = 0; f < 4; ++f)
        EXPECT_TRUE(std::equal(seen.begin() + long(f * frame), seen.begin() + long((f + 1) * frame),
                               original.begin() + long((f % 2) * frame)))
            << "step " << f;
    for (int f = 1; f <= 4; ++f)
        EXPECT_EQ(project.delays[size_t(f)], 96) << "frame " << f;

    // With display times they win over the header's.
    const std::string timed = write("timed.ani", cursorBytes(icons, 2, 6, {3, 10}, {}));
    // Cleared so that load makes new planes sized for the second file's two frames.
    back.reset();
    ASSERT_EQ(load(timed, back, &project), "");
    // A rate chunk {3, 10} overrides the header's 6: 3 * 16 = 48 ms and 10 * 16 = 160 ms.
    EXPECT_EQ(project.delays[1], 48);
    EXPECT_EQ(project.delays[2], 160);
}

// An INFO list holding an odd-length entry, plus an unknown chunk, is placed before anih. The
// reader must skip both, pad byte included, and still find the header and the single icon.
TEST_F(TAnimationFileAccessorAniTest, otherChunksAndOddLengthsArePassedOver) {
    auto planes = qvtest::makeFlcPlanes(32, 32, 1, false);
    paintFrame(*planes->getFrame(kColor, 1), 4);
    TRiff info;
    TRiff list;
    list.id("INFO");
    list.chunk("INAM", {'a', 'b', 'c'}); // odd length: one pad byte
    info.chunk("LIST", list.bytes);
    info.chunk("junk", {1, 2, 3, 4, 5});
    const std::string file =
        write("info.ani", cursorBytes({iconOf(*planes->getFrame(kColor, 1))}, 1, 10, {}, {}, info.bytes));
    std::unique_ptr<TFramePlanes> back;
    qv::TProject project;
    ASSERT_EQ(load(file, back, &project), "");
    EXPECT_EQ(colours(*back), colours(*planes));
    // Header rate 10 jiffies gives 10 * 16 = 160 ms.
    EXPECT_EQ(project.delays[1], 160);
}

// A 16 x 16 animation and one of 257 frames are refused before any file is created. A path into a
// missing folder gives an error beginning with the open-failure text.
TEST_F(TAnimationFileAccessorAniTest, wrongSizeWritesNothing) {
    auto planes = qvtest::makeFlcPlanes(16, 16, 2, false);
    EXPECT_EQ(save(path("small.ani"), *planes, nullptr), qv::getText("STRING_CONST.0191"));
    EXPECT_FALSE(std::filesystem::exists(path("small.ani")));
    auto many = qvtest::makeFlcPlanes(32, 32, 257, false);
    EXPECT_EQ(save(path("many.ani"), *many, nullptr), qv::getText("STRING_CONST.ani.error.tooManyFrames"));
    EXPECT_FALSE(std::filesystem::exists(path("many.ani")));
    auto fine = qvtest::makeFlcPlanes(32, 32, 1, false);
    const std::string error = save(path("no/folder/x.ani"), *fine, nullptr);
    // rfind at position 0 checks that the error text starts with the expected text.
    EXPECT_EQ(error.rfind(qv::getText("STRING_CONST.001F"), 0), 0u) << error;
}

// A saved three-frame cursor is truncated and randomly damaged. A load may succeed or fail, but a
// failing one must leave the target planes, painted with seed 40 beforehand, unchanged.
TEST_F(TAnimationFileAccessorAniTest, everyCutAndRandomDamageGivesATextOrFramesAndAFailureChangesNothing) {
    auto planes = qvtest::makeFlcPlanes(32, 32, 3, false);
    for (int f = 1; f <= 3; ++f)
        paintFrame(*planes->getFrame(kColor, f), uint32_t(f * 5));
    qv::TProject project;
    ASSERT_EQ(save(path("whole.ani"), *planes, &project), "");
    const std::vector<uint8_t> whole = qvtest::readFileBytes(path("whole.ani"));
    std::mt19937 random(4);
    const auto tryBytes = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
        const std::string file = write("damaged.ani", bytes);
        auto target = qvtest::makeFlcPlanes(32, 32, 3, false);
        for (int f = 1; f <= 3; ++f)
            paintFrame(*target->getFrame(kColor, f), 40);
        const std::vector<uint32_t> before = colours(*target);
        TAnimationFileAccessorAni accessor;
        accessor.reset();
        accessor.setFilename(file);
        const std::string info = accessor.getFileInfo();
        // The load runs only if getFileInfo reported no error, just as in the fixture.
        const std::string error = info.empty() ? accessor.loadAnimation(*target) : info;
        if (!error.empty()) {
            EXPECT_EQ(colours(*target), before) << what;
        }
        return error.empty();
    };
    // Every length below 200 is tried, covering each header and chunk boundary; beyond that, every
    // 37th byte. The loop never reaches the whole size, so each tried file is truncated and must
    // not load.
    for (size_t cut = 0; cut < whole.size(); cut += (cut < 200 ? 1 : 37))
        EXPECT_FALSE(tryBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), "cut"))
            << "cut at " << cut;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = whole;
        const int hits = 1 + int(random() % 4);
        // 1 to 4 bytes are overwritten per round, each placed at random in either the first 200
        // bytes or anywhere in the file.
        for (int h = 0; h < hits; ++h)
            bytes[random() % (random() % 2 ? 200 : bytes.size())] = uint8_t(random());
        tryBytes(bytes, "damage round " + std::to_string(round));
    }
    // Lengths beyond the file and steps naming missing icons.
    std::vector<uint8_t> longChunk = whole;
    // Bytes 76 to 79 are the LIST length; raising its lowest and highest bytes makes the length
    // reach far past the end of the file.
    longChunk[76] = 0xFF;
    longChunk[79] = 0x7F;
    EXPECT_FALSE(tryBytes(longChunk, "list length"));
    const std::vector<uint8_t> icon = iconOf(*planes->getFrame(kColor, 1));
    // One icon, but the step order names icon 5.
    EXPECT_FALSE(tryBytes(cursorBytes({icon}, 2, 6, {}, {0, 5}), "step to a missing icon"));
    TAnimationFileAccessorAni accessor;
    // Both a cursor with no icons and a RIFF file whose form type is WAVE give the same
    // not-recognised text from the path-taking getFileInfo.
    EXPECT_EQ(accessor.getFileInfo(write("riff.ani", cursorBytes({}, 0, 6, {}, {}))),
              qv::getText("STRING_CONST.0048"));
    std::vector<uint8_t> wave = cursorBytes({icon}, 1, 6, {}, {});
    std::memcpy(wave.data() + 8, "WAVE", 4);
    EXPECT_EQ(accessor.getFileInfo(write("wave.ani", wave)), qv::getText("STRING_CONST.0048"));
}

TEST_F(TAnimationFileAccessorAniTest, registryFindsCursorsByContent) {
    auto planes = qvtest::makeFlcPlanes(32, 32, 1, false);
    paintFrame(*planes->getFrame(kColor, 1), 1);
    // The .bin extension gives no hint, so the manager must pick the ani accessor from the file
    // content.
    ASSERT_EQ(save(path("cursor.bin"), *planes, nullptr), "");
    qv::TFileAccessorManager manager;
    std::string error;
    qv::TAnimationFileAccessor* accessor = manager.getMatchingAnimationFileAccessor(path("cursor.bin"), false, error);
    ASSERT_NE(accessor, nullptr) << error;
    EXPECT_EQ(accessor->getFileTypeId(), "ani");
    EXPECT_NE(manager.animationWriteFileFilter().find("ANI - Windows Cursor"), std::string::npos);
}

// The icons of a written cursor as PIL and ImageMagick read them, and a
// cursor made of PIL's icons as the program reads it.
TEST_F(TAnimationFileAccessorAniTest, peersReadTheIconsAndTheProgramReadsPeerIcons) {
    // The test is skipped unless this interpreter exists and can import PIL.
    const std::string python = "/usr/bin/python3";
    if (!std::filesystem::exists(python) || qvtest::runProgram(python, {"-c", "import PIL.Image"}) != 0)
        GTEST_SKIP() << "PIL is not installed";
    auto planes = qvtest::makeFlcPlanes(32, 32, 2, false);
    paintFrame(*planes->getFrame(kColor, 1), 2);
    paintFrame(*planes->getFrame(kColor, 2), 9);
    qv::TProject project;
    project.getProjectSettings().setCursorHotSpotX(3);
    project.getProjectSettings().setCursorHotSpotY(4);
    ASSERT_EQ(save(path("peer.ani"), *planes, &project), "");
    const std::vector<uint8_t> b = qvtest::readFileBytes(path("peer.ani"));
    const std::vector<uint32_t> ours = colours(*planes);
    // Starts at the first icon's data; each icon's length is the word just before it, and the next
    // icon's data begins that length plus 8 header bytes further on.
    size_t at = 92;
    for (int f = 0; f < 2; ++f) {
        const uint32_t size = le32(b, at - 4);
        const std::string cur = path("frame" + std::to_string(f) + ".cur");
        qvtest::writeWholeFile(cur, std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at + size)));
        at += size + 8;
        const std::string rgb = cur + ".rgb";
        // PIL opens each extracted cursor, checks it is 32 x 32, and dumps it as raw RGB, 3 bytes
        // per pixel.
        ASSERT_EQ(qvtest::runProgram(python, {"-c",
                                              "import sys, PIL.Image\n"
                                              "im = PIL.Image.open(sys.argv[1]); assert im.size == (32, 32)\n"
                                              "open(sys.argv[2], 'wb').write(im.convert('RGB').tobytes())",
                                              cur, rgb}),
                  0);
        const std::vector<uint8_t> pixels = qvtest::readFileBytes(rgb);
        ASSERT_EQ(pixels.size(), 32u * 32u * 3u);
        for (size_t i = 0; i < 32 * 32; ++i) {
            // Repacks the bytes as 0xRRGGBB for comparison with colourAt's values; frame f's
            // pixels start at f * 1024 in ours.
            const uint32_t c = uint32_t(pixels[3 * i]) << 16 | uint32_t(pixels[3 * i + 1]) << 8 | pixels[3 * i + 2];
            ASSERT_EQ(c, ours[size_t(f) * 1024 + i]) << "frame " << f << " pixel " << i;
        }
    }
    // PIL's own icons (32-bit with alpha) in a cursor made by hand.
    ASSERT_EQ(qvtest::runProgram(python, {"-c",
                                          "import sys, PIL.Image\n"
                                          "for k in range(2):\n"
                                          "    im = PIL.Image.new('RGBA', (32, 32))\n"
                                          "    for y in range(32):\n"
                                          "        for x in range(32):\n"
                                          "            im.putpixel((x, y), (x * 8, y * 8, 40 * k, 0 if (x + y) % 5 == 0 else 255))\n"
                                          "    im.save(sys.argv[1] + str(k) + '.ico', sizes=[(32, 32)])",
                                          path("pil")}),
              0);
    // PIL writes 32-bit RGBA icons where pixels with (x + y) % 5 == 0 are fully transparent and
    // all others are opaque.
    std::vector<std::vector<uint8_t>> icons = {qvtest::readFileBytes(path("pil0.ico")),
                                               qvtest::readFileBytes(path("pil1.ico"))};
    std::unique_ptr<TFramePlanes> back;
    // The load is asked for no alpha, yet the planes must get an alpha plane, because the file
    // reports alpha.
    ASSERT_EQ(load(write("pil.ani", cursorBytes(icons, 2, 6, {}, {})), back, nullptr), "");
    ASSERT_TRUE(back->contains(kAlpha));
    for (int f = 1; f <= 2; ++f) {
        const qv::TFrame& alpha = *back->getFrame(kAlpha, f);
        const qv::TFrame& color = *back->getFrame(kColor, f);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                // Alpha levels must survive exactly; the colours of hidden pixels are not checked.
                ASSERT_EQ(qvtest::levelAt(alpha, x, y), (x + y) % 5 == 0 ? 0 : 255) << x << "," << y;
                if ((x + y) % 5 == 0) continue;
                const uint32_t c = qvtest::colourAt(color, x, y);
                // Colours are allowed to differ by up to 24 per channel from PIL's gradient of 8
                // per pixel.
                EXPECT_NEAR(int(c >> 16), x * 8, 24) << x << "," << y;
                EXPECT_NEAR(int((c >> 8) & 255), y * 8, 24) << x << "," << y;
            }
    }
}

} // namespace anitest
