#include "tools/framework/foFontManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "tools/framework/apBitmapFont.h"
#include "support/qvTestFixtures.h"

using namespace qv;
namespace fs = std::filesystem;

namespace fontmanagertest {

namespace {

// A glyph strip of `glyphs` characters, each 2 columns wide and 3 high:
// marker 1, transparent 0, glyph n drawn in index 10 + n.
std::unique_ptr<TFrame> makeGlyphStrip(int32_t glyphs) {
    auto frame = std::make_unique<TFrame>();
    EXPECT_TRUE(frame->resize(1 + glyphs * 3, 4));
    frame->fill(0);
    frame->setPixel(0, 0, 1);
    for (int32_t g = 0; g < glyphs; ++g) {
        const int32_t left = 1 + g * 3;
        if (g + 1 < glyphs) frame->setPixel(left + 2, 0, 1);
        for (int32_t y = 1; y < 4; ++y)
            frame->setPixel(left + (y % 2), y, uint8_t(10 + g));
    }
    return frame;
}

class TFontManagerTest : public qvtest::TScratchFolderTest {
protected:
    TFontManagerTest() : qvtest::TScratchFolderTest("qv_fonts") { createFileAccessorManager(); }
    ~TFontManagerTest() override { freeFileAccessorManager(); }

    void writePicture(const fs::path& file, const TFrame& color, const TFrame* alpha = nullptr,
                      const std::string& type = "bmp") {
        fs::create_directories(file.parent_path());
        TImageFileAccessor* writer = getFileAccessorManager()->getImageFileAccessor(type, false, true);
        ASSERT_NE(writer, nullptr) << type;
        writer->reset();
        writer->setFilename(file.string());
        TFrame colorCopy, alphaCopy;
        ASSERT_TRUE(colorCopy.assign(color));
        if (alpha) {
            ASSERT_TRUE(alphaCopy.assign(*alpha));
        }
        ASSERT_EQ(writer->writeImage(&colorCopy, alpha ? &alphaCopy : nullptr, ""), "") << file;
    }

    static void writeBytes(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    static std::vector<std::string> names(const TFontManager& manager) {
        std::vector<std::string> result;
        for (int32_t i = 0; i < manager.getFontCount(); ++i)
            result.push_back(manager.getFont(i)->getName());
        return result;
    }
};

} // namespace

// Fonts below the folder are named by their path relative to it; files that
// are no font pictures, however hostile, are skipped without harm.
TEST_F(TFontManagerTest, readsTheFontsBelowTheFolderAndSkipsWhatIsNoFont) {
    writePicture(FFolder / "plain.bmp", *makeGlyphStrip(3));
    writePicture(FFolder / "pixel" / "small.bmp", *makeGlyphStrip(5));
    writeBytes(FFolder / "junk.bmp", "BM this is no picture at all");
    writeBytes(FFolder / "empty.png", "");
    writeBytes(FFolder / "readme.txt", "fonts go here");
    // A huge file is not even opened (sparse, so it costs no disk).
    {
        std::ofstream(FFolder / "huge.bmp", std::ios::binary) << "BM";
        fs::resize_file(FFolder / "huge.bmp", uintmax_t(3) * 1024 * 1024 * 1024);
    }
    // A picture of one row holds no characters.
    TFrame flat;
    ASSERT_TRUE(flat.resize(8, 1));
    writePicture(FFolder / "flat.bmp", flat);
    // A link that loops back, and one into nowhere.
    fs::create_directory_symlink(FFolder, FFolder / "pixel" / "loop");
    fs::create_symlink(FFolder / "missing.bmp", FFolder / "dangling.bmp");
    // An unreadable picture (a root test user reads it anyway; it is a font then).
    writePicture(FFolder / "locked.bmp", *makeGlyphStrip(2));
    fs::permissions(FFolder / "locked.bmp", fs::perms::none);
    const bool lockedReadable = ::access((FFolder / "locked.bmp").c_str(), R_OK) == 0;

    TFontManager manager;
    EXPECT_FALSE(manager.areFontsLoaded());
    manager.readFontFiles(FFolder);
    std::vector<std::string> expected = {"pixel/small.bmp", "plain.bmp"};
    if (lockedReadable) expected.insert(expected.begin(), "locked.bmp");
    EXPECT_EQ(names(manager), expected);
    EXPECT_TRUE(manager.areFontsLoaded());
    const TBitmapFont* small = manager.getFont(int32_t(expected.size()) - 2);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getCharCount(), 5);
    EXPECT_EQ(small->getHeight(), 3);
    EXPECT_EQ(manager.getFont(-1), nullptr);
    EXPECT_EQ(manager.getFont(manager.getFontCount()), nullptr);

    // A second reading starts afresh, it does not append.
    manager.readFontFiles(FFolder);
    EXPECT_EQ(names(manager), expected);
    fs::permissions(FFolder / "locked.bmp", fs::perms::owner_all);
}

TEST_F(TFontManagerTest, aMissingOrEmptyFolderGivesNoFonts) {
    TFontManager manager;
    manager.readFontFiles(FFolder / "not-there");
    EXPECT_EQ(manager.getFontCount(), 0);
    EXPECT_FALSE(manager.areFontsLoaded());
    manager.readFontFiles(FFolder);
    EXPECT_EQ(manager.getFontCount(), 0);
    EXPECT_FALSE(manager.areFontsLoaded());
    EXPECT_FALSE(manager.loadSystemFont(FFolder));
    EXPECT_EQ(manager.getSystemFont(), nullptr);
}

// A picture with its alpha companion is one font with alpha; the companion
// is never a font of its own.
TEST_F(TFontManagerTest, anAlphaCompanionBelongsToItsPicture) {
    const auto colorStrip = makeGlyphStrip(4);
    const TFrame& color = *colorStrip;
    TFrame alpha;
    ASSERT_TRUE(alpha.resize(color.getWidth(), color.getHeight()));
    alpha.fill(200);
    writePicture(FFolder / "abc.png", color, &alpha, "png");
    ASSERT_TRUE(fs::exists(FFolder / "abc.alpha.png"));

    TFontManager manager;
    manager.readFontFiles(FFolder);
    ASSERT_EQ(names(manager), std::vector<std::string>{"abc.png"});
    EXPECT_TRUE(manager.getFont(0)->isAlphaEnabled());
    EXPECT_EQ(manager.getFont(0)->getCharCount(), 4);
}

// Whatever bytes a file holds, reading the folder ends, and only pictures
// that cut into characters become fonts.
TEST_F(TFontManagerTest, randomFilesNeverBreakTheReading) {
    std::mt19937 random(20261214);
    writePicture(FFolder / "good.bmp", *makeGlyphStrip(3));
    std::string good;
    {
        std::ifstream in(FFolder / "good.bmp", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (int i = 0; i < 60; ++i) {
        std::string bytes = good;
        // Truncated, overwritten or grown copies of a good picture.
        switch (i % 3) {
        case 0:
            bytes.resize(random() % bytes.size());
            break;
        case 1:
            for (int k = 0; k < 8; ++k)
                bytes[random() % bytes.size()] = char(random());
            break;
        default:
            bytes += std::string(random() % 4000, char(random()));
            break;
        }
        writeBytes(FFolder / ("mangled" + std::to_string(i) + ".bmp"), bytes);
    }
    TFontManager manager;
    manager.readFontFiles(FFolder);
    ASSERT_GE(manager.getFontCount(), 1);
    for (int32_t i = 0; i < manager.getFontCount(); ++i)
        EXPECT_GT(manager.getFont(i)->getCharCount(), 0);
    const std::vector<std::string> listed = names(manager);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "good.bmp"), listed.end());
}

// The program's system font: read from the user's fonts folder at start;
// without it an error text and a manager without a system font.
TEST_F(TFontManagerTest, theSystemFontComesFromTheUsersFontsFolder) {
    qvtest::TScopedEnvironmentVariable docs("QV_DOCS_PATH", FFolder.string());
    EXPECT_EQ(createFontManager(), getText("STRING_CONST.error.systemFontNotFound"));
    ASSERT_NE(getFontManager(), nullptr);
    EXPECT_EQ(getFontManager()->getSystemFont(), nullptr);
    EXPECT_EQ(TSystemFontLabels::getFontHeight(), 0);
    EXPECT_EQ(TSystemFontLabels::getTextWidth("12"), 0);
    freeFontManager();

    const fs::path shipped = fs::path(qvtest::fixturesFolder()) / ".." / ".." / "data" / "fonts" / "system-font.bmp";
    ASSERT_TRUE(fs::exists(shipped));
    fs::copy_file(shipped, getFontsFolder() / "system-font.bmp");
    EXPECT_EQ(createFontManager(), "");
    const TBitmapFont* font = getFontManager()->getSystemFont();
    ASSERT_NE(font, nullptr);
    // "!" to "`"; small letters fall back to the capitals.
    EXPECT_EQ(font->getCharCount(), 96 - 33 + 1);
    EXPECT_EQ(font->getHeight(), 5);
    const TFrame *lower = nullptr, *upper = nullptr, *alpha = nullptr;
    EXPECT_TRUE(font->getChar('a', lower, alpha));
    EXPECT_TRUE(font->getChar('A', upper, alpha));
    EXPECT_EQ(lower, upper);
    freeFontManager();
    EXPECT_EQ(getFontManager(), nullptr);
}

// The labels of the tile index display: the digits of the shipped font,
// ink in one colour, 2 pixels between characters, compared with the digit
// shapes as drawn by hand here.
TEST_F(TFontManagerTest, labelsAreWrittenInTheSystemFont) {
    qvtest::TScopedEnvironmentVariable docs("QV_DOCS_PATH", FFolder.string());
    fs::copy_file(fs::path(qvtest::fixturesFolder()) / ".." / ".." / "data" / "fonts" / "system-font.bmp",
                  getFontsFolder() / "system-font.bmp");
    ASSERT_EQ(createFontManager(), "");
    EXPECT_EQ(TSystemFontLabels::getFontHeight(), 5);
    EXPECT_EQ(TSystemFontLabels::getTextWidth("10"), 3 + 2 + 3);
    EXPECT_EQ(TSystemFontLabels::getTextWidth(""), 0);

    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(12, 7));
    const TPixelARGB paper(0xff000000u), ink(0xffff8000u);
    bitmap.fill(paper);
    TSystemFontLabels::renderText(bitmap, 1, 1, "10", ink);
    const std::vector<std::string> expected = {
        "............", //
        "..#...###...", //
        ".##...#.#...", //
        "..#...#.#...", //
        "..#...#.#...", //
        ".###..###...", //
        "............",
    };
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            TPixelARGB pixel;
            bitmap.getPixel(x, y, pixel);
            EXPECT_EQ(pixel.value, expected[size_t(y)][size_t(x)] == '#' ? ink.value : paper.value)
                << x << "," << y;
        }
    // Clipped at every edge without harm.
    TSystemFontLabels::renderText(bitmap, -2, -3, "888888", ink);
    TSystemFontLabels::renderText(bitmap, 10, 5, "8", ink);
    freeFontManager();
}

} // namespace fontmanagertest
