// The palette library: which files below a folder it lists (readable palette
// files down to three folders deep; links, junk, empty and oversized files
// passed over), with their colours and titles, at most the count asked for,
// sorted by UTF-16 code units; and the palette strip against a reference
// written from its rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "colourui/apColorPaletteManager.h"
#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "pixeldata/apBaseBitmap.h"
#include "support/qvScratchFolderTest.h"

namespace paletteLibraryTest {

using namespace qv;
namespace fs = std::filesystem;

TRGBTable8 paletteLibraryRandomTable(std::mt19937& random) {
    TRGBTable8 table{};
    std::uniform_int_distribution<int> byte(0, 255);
    for (TRGBTableEntry& entry : table) {
        entry.red = uint8_t(byte(random));
        entry.green = uint8_t(byte(random));
        entry.blue = uint8_t(byte(random));
    }
    return table;
}

class TPaletteLibrary : public qvtest::TScratchFolderTest {
protected:
    TPaletteLibrary() : TScratchFolderTest("qv_palette_library") {}

    // Writes the table in the format of the type id; the file's full path.
    std::string write(const fs::path& relative, const TRGBTable8& table, const char* typeId = "jascpal") {
        const fs::path file = FFolder / relative;
        fs::create_directories(file.parent_path());
        TPaletteFileAccessor* writer = FFormats.getPaletteFileAccessor(typeId);
        EXPECT_NE(writer, nullptr) << typeId;
        if (writer) {
            EXPECT_TRUE(writer->saveToFile(file.string(), table)) << file;
        }
        return file.string();
    }
    void writeBytes(const fs::path& relative, const std::string& bytes) {
        const fs::path file = FFolder / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // What the library reads back of a table (formats may keep fewer bits).
    TRGBTable8 readBack(const std::string& file) {
        std::string error;
        TPaletteFileAccessor* reader = FFormats.getMatchingPaletteFileAccessor(file, error);
        TRGBTable8 table{};
        EXPECT_NE(reader, nullptr) << file;
        if (reader) {
            EXPECT_TRUE(reader->loadFromFile(file, table));
        }
        return table;
    }

    TFileAccessorManager FFormats;
    std::mt19937 FRandom{20261214};
};

TEST_F(TPaletteLibrary, listsReadablePaletteFilesDownToThreeFoldersWithTitlesAndColours) {
    std::vector<std::string> expected;
    std::vector<TRGBTable8> tables;
    auto add = [&](const fs::path& relative, const char* type) {
        tables.push_back(paletteLibraryRandomTable(FRandom));
        expected.push_back(write(relative, tables.back(), type));
    };
    add("top.pal", "jascpal");
    add("a/one.gpl", "gimppal");
    add("a/b/two.pal", "jascpal");
    add("a/b/c/three.pal", "jascpal");
    // Four folders deep: not looked at.
    write("a/b/c/d/four.pal", paletteLibraryRandomTable(FRandom));
    // Not palettes, empty, too large, a link to a palette and a link loop.
    writeBytes("notes.txt", "just some words\n");
    writeBytes("empty.pal", "");
    writeBytes("huge.pal",
               "JASC-PAL\r\n0100\r\n256\r\n" + std::string(TColorPaletteManager::cMaxPaletteFileSize, ' '));
    fs::create_symlink(FFolder / "top.pal", FFolder / "link.pal");
    fs::create_directory_symlink(FFolder, FFolder / "a" / "loop");

    TColorPaletteManager library(&FFormats);
    library.loadPalettes(FFolder.string(), 100);
    library.sort();
    ASSERT_EQ(library.getCount(), int32_t(expected.size()));
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    for (int32_t i = 0; i < library.getCount(); ++i) {
        const TManagedColorPalette& palette = library.getPalette(i);
        EXPECT_EQ(palette.fileName, sortedExpected[size_t(i)]);
        EXPECT_EQ(palette.title, fs::path(palette.fileName).lexically_relative(FFolder).generic_string());
        EXPECT_EQ(palette.RGBTable, readBack(palette.fileName)) << palette.fileName;
        EXPECT_EQ(library.indexOfFile(palette.fileName), i);
    }
    // The colours are the file's: the full-precision format keeps them exactly.
    const int32_t top = library.indexOfFile(expected[0]);
    ASSERT_GE(top, 0);
    EXPECT_EQ(library.getPalette(top).RGBTable, tables[0]);
    EXPECT_EQ(library.indexOfFile((FFolder / "link.pal").string()), -1);

    // Loading again replaces the list; the depth counts from the folder given
    // (four.pal is two folders below a/b); a missing folder lists nothing.
    library.loadPalettes((FFolder / "a" / "b").string(), 100);
    library.sort();
    ASSERT_EQ(library.getCount(), 3);
    EXPECT_EQ(library.getPalette(0).title, "c/d/four.pal");
    EXPECT_EQ(library.getPalette(1).title, "c/three.pal");
    EXPECT_EQ(library.getPalette(2).title, "two.pal");
    library.loadPalettes((FFolder / "missing").string(), 100);
    EXPECT_EQ(library.getCount(), 0);
}

TEST_F(TPaletteLibrary, takesAtMostTheCountAskedForAndSortsThem) {
    std::set<std::string> written;
    for (int i = 0; i < 150; ++i)
        written.insert(write("p" + std::to_string(i) + ".pal", paletteLibraryRandomTable(FRandom)));
    TColorPaletteManager library(&FFormats);
    library.loadPalettes(FFolder.string(), 100);
    library.sort();
    ASSERT_EQ(library.getCount(), 100);
    std::set<std::string> listed;
    for (int32_t i = 0; i < library.getCount(); ++i) {
        listed.insert(library.getPalette(i).fileName);
        EXPECT_TRUE(written.count(library.getPalette(i).fileName));
        if (i > 0) {
            EXPECT_TRUE(TColorPaletteManager::lessByUtf16(library.getPalette(i - 1).fileName,
                                                          library.getPalette(i).fileName));
        }
    }
    EXPECT_EQ(listed.size(), 100u);
}

TEST(TColorPaletteManager, sortComparesUtf16CodeUnits) {
    // Upper case before lower case; a character beyond U+FFFF (a surrogate
    // pair in UTF-16) before U+FF5E although its UTF-8 bytes are larger.
    EXPECT_TRUE(TColorPaletteManager::lessByUtf16("B.pal", "a.pal"));
    EXPECT_FALSE(TColorPaletteManager::lessByUtf16("a.pal", "B.pal"));
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600
    const std::string wave = "\xEF\xBD\x9E";      // U+FF5E
    EXPECT_TRUE(TColorPaletteManager::lessByUtf16(emoji, wave));
    EXPECT_FALSE(TColorPaletteManager::lessByUtf16(wave, emoji));
    EXPECT_TRUE(TColorPaletteManager::lessByUtf16("abc", "abd"));
    EXPECT_TRUE(TColorPaletteManager::lessByUtf16("ab", "abc"));
    EXPECT_FALSE(TColorPaletteManager::lessByUtf16("abc", "abc"));
    // Below U+D800 UTF-16 and UTF-8 agree, malformed bytes included.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> ascii(0x20, 0x7E);
    for (int round = 0; round < 500; ++round) {
        std::string a, b;
        for (int i = 0; i < 4; ++i) {
            a += char(ascii(random));
            b += char(ascii(random));
        }
        EXPECT_EQ(TColorPaletteManager::lessByUtf16(a, b), a < b) << a << " " << b;
    }
}

// The strip as its rules say, pixel by pixel.
TPixelARGB referenceStripPixel(const TRGBTable8& table, int32_t width, int32_t x, int32_t y,
                               TPixelARGB background) {
    int32_t n = 255;
    while (n > 0 && table[size_t(n - 1)].red == table[255].red &&
           table[size_t(n - 1)].green == table[255].green && table[size_t(n - 1)].blue == table[255].blue)
        --n;
    if (n == 0) return background;
    const int32_t cell = 8 * n > width ? (width - 1) / n : 8;
    if (cell <= 0 || y >= 10) return background;
    const int32_t entry = x / cell;
    if (entry >= n) return background;
    const TRGBTableEntry& colour = table[size_t(entry)];
    return TPixelARGB::fromChannels(255, colour.red, colour.green, colour.blue);
}

TEST(TColorSlotRenderer, stripMatchesTheReferenceOverRandomTablesAndSizes) {
    std::mt19937 random(11);
    const TPixelARGB background = TPixelARGB::fromChannels(255, 1, 2, 3);
    std::uniform_int_distribution<int> filler(0, 256);
    std::uniform_int_distribution<int> widthOf(1, 700);
    std::uniform_int_distribution<int> heightOf(1, 20);
    for (int round = 0; round < 120; ++round) {
        TRGBTable8 table = paletteLibraryRandomTable(random);
        // A run of entries at the end repeats entry 255.
        const int run = filler(random);
        for (int i = 256 - run; i < 256; ++i)
            table[size_t(i)] = table[255];
        // Widths that are whole multiples of the shown count, where (width - 1)
        // and width give different cells, come often.
        const int32_t shown = TColorSlotRenderer::countShownEntries(table);
        int32_t width = round < 4 ? 512 : widthOf(random);
        if (round % 3 == 1 && shown > 0) width = shown * (1 + round % 4);
        const int32_t height = heightOf(random);
        TBaseBitmap bitmap;
        TColorSlotRenderer::renderMinimalTableBar(table, bitmap, background, width, height);
        ASSERT_EQ(bitmap.getWidth(), width);
        ASSERT_EQ(bitmap.getHeight(), height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                TPixelARGB pixel;
                bitmap.getPixel(x, y, pixel);
                ASSERT_EQ(pixel.value, referenceStripPixel(table, width, x, y, background).value)
                    << "round " << round << " at " << x << "," << y << " width " << width << " run " << run;
            }
    }
}

TEST(TColorSlotRenderer, cellsAndShownEntries) {
    TRGBTable8 distinct{};
    for (int i = 0; i < 256; ++i)
        distinct[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    // 256 different colours: entry 255 is never drawn.
    EXPECT_EQ(TColorSlotRenderer::countShownEntries(distinct), 255);
    EXPECT_EQ(TColorSlotRenderer::cellWidth(255, 512), 2);
    EXPECT_EQ(TColorSlotRenderer::cellWidth(64, 512), 8);
    EXPECT_EQ(TColorSlotRenderer::cellWidth(65, 512), 7);
    // The last pixel column stays free: 255 entries on 510 pixels get 1 pixel each.
    EXPECT_EQ(TColorSlotRenderer::cellWidth(255, 510), 1);
    EXPECT_EQ(TColorSlotRenderer::cellWidth(100, 500), 4);
    // The fourth byte is carried along and never compared.
    TRGBTable8 sixtyFour = distinct;
    for (int i = 64; i < 256; ++i)
        sixtyFour[size_t(i)] = TRGBTableEntry{9, 9, 9, uint8_t(i)};
    EXPECT_EQ(TColorSlotRenderer::countShownEntries(sixtyFour), 64);
    // All equal: nothing is drawn; narrower than one pixel per entry: neither.
    TRGBTable8 same{};
    EXPECT_EQ(TColorSlotRenderer::countShownEntries(same), 0);
    const TPixelARGB background = TPixelARGB::fromChannels(255, 40, 50, 60);
    TBaseBitmap bitmap;
    TColorSlotRenderer::renderMinimalTableBar(same, bitmap, background, 30, 12);
    TBaseBitmap narrow;
    TColorSlotRenderer::renderMinimalTableBar(distinct, narrow, background, 100, 12);
    for (TBaseBitmap* each : {&bitmap, &narrow})
        for (int32_t y = 0; y < each->getHeight(); ++y)
            for (int32_t x = 0; x < each->getWidth(); ++x) {
                TPixelARGB pixel;
                each->getPixel(x, y, pixel);
                ASSERT_EQ(pixel, background);
            }
}

} // namespace paletteLibraryTest
