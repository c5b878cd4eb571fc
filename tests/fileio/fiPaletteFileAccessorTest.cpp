/*
 * These tests check the palette file accessors through round trips, exact byte and text layouts,
 * and bad input. Each TEST_F gets a scratch folder from TPaletteFiles and writes its files there
 * through path, writeBytes and writeText. It then runs one accessor, or all five from
 * allAccessors, over them. randomPalette gives a reproducible table, through555 predicts what the
 * 555 format loses, and expectColours compares red, green and blue of all 256 entries, ignoring
 * the fourth field. Failures are checked through lastError after loadFromFile or saveToFile
 * returns false.
 */
#include "fileio/fiPaletteFileAccessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFolders.h"

using qv::TGimpPaletteFileAccessor;
using qv::TJascPaletteFileAccessor;
using qv::TMSPaletteFileAccessor;
using qv::TPaletteFileAccessor;
using qv::TRGB555PaletteFileAccessor;
using qv::TRGBPaletteFileAccessor;
using qv::TRGBTable8;
using qv::TRGBTableEntry;

namespace {

class TPaletteFiles : public qvtest::TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    // Returns the full path, so the result can be passed straight to loadFromFile.
    std::string writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        qvtest::writeWholeFile(path(name), bytes);
        return path(name);
    }
    std::string writeText(const std::string& name, const std::string& text) {
        qvtest::writeTextFile(path(name), text);
        return path(name);
    }
};

// Three draws per entry, each cut to its low byte, with the fourth field zero. Tests also prefill
// tables to be loaded with it, so a load that leaves entries untouched shows up.
TRGBTable8 randomPalette(uint32_t seed) {
    std::mt19937 random(seed);
    TRGBTable8 table{};
    for (TRGBTableEntry& entry : table)
        entry = TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    return table;
}

// What a 5-bit channel reads back as: its top five bits, spread to 0..255.
uint8_t through555(uint8_t value) {
    // 100 >> 3 is 12 and 12 * 255 / 31 is 98; 255 maps to 31 and back to 255; 16 maps to 2 and
    // back to 16.
    return static_cast<uint8_t>((value >> 3) * 255 / 31);
}

void expectColours(const TRGBTable8& actual, const TRGBTable8& expected, const std::string& what) {
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(actual[i].red, expected[i].red) << what << " entry " << i;
        EXPECT_EQ(actual[i].green, expected[i].green) << what << " entry " << i;
        EXPECT_EQ(actual[i].blue, expected[i].blue) << what << " entry " << i;
    }
}

// Fresh accessors on every call, so no lastError or other state carries from one loop to the next.
std::vector<std::unique_ptr<TPaletteFileAccessor>> allAccessors() {
    std::vector<std::unique_ptr<TPaletteFileAccessor>> list;
    list.push_back(std::make_unique<TRGBPaletteFileAccessor>());
    list.push_back(std::make_unique<TRGB555PaletteFileAccessor>());
    list.push_back(std::make_unique<TMSPaletteFileAccessor>());
    list.push_back(std::make_unique<TGimpPaletteFileAccessor>());
    list.push_back(std::make_unique<TJascPaletteFileAccessor>());
    return list;
}

} // namespace

// Every format gives back what it stores: all colours exactly, except RGB
// 555, which keeps five bits per channel.
TEST_F(TPaletteFiles, everyFormatRoundTrips) {
    // Seeds 1 to 20. Multiples of 3 end in 56 equal grey entries, and multiples of 4 end in black
    // from entry 100 + seed. Seed 12 gets both, with black overwriting the grey from entry 112 on.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        TRGBTable8 palette = randomPalette(seed);
        // Some tables end in a run of equal colours or of black.
        if (seed % 3 == 0)
            for (int i = 200; i < 256; ++i)
                palette[i] = TRGBTableEntry{7, 7, 7, 0};
        if (seed % 4 == 0)
            for (int i = 100 + int(seed); i < 256; ++i)
                palette[i] = TRGBTableEntry{};
        for (const auto& accessor : allAccessors()) {
            // Each accessor writes under its own extension, and later seeds overwrite the file.
            const std::string file = path("p." + accessor->getFileExtension());
            ASSERT_TRUE(accessor->saveToFile(file, palette)) << accessor->lastError();
            EXPECT_EQ(accessor->lastError(), "");
            // Prefilled with another seed's colours, so entries the load leaves untouched fail the
            // comparison.
            TRGBTable8 loaded = randomPalette(seed + 1000);
            ASSERT_TRUE(accessor->loadFromFile(file, loaded))
                << accessor->getFileTypeId() << accessor->lastError();
            TRGBTable8 expected = palette;
            // Only the 555 format loses bits, so its expected table is quantized the way it reads
            // back.
            if (accessor->getFileTypeId() == "rgb555pal")
                for (TRGBTableEntry& entry : expected)
                    entry = TRGBTableEntry{through555(entry.red), through555(entry.green),
                                           through555(entry.blue), 0};
            expectColours(loaded, expected, accessor->getFileTypeId() + " seed " + std::to_string(seed));
        }
    }
}

TEST_F(TPaletteFiles, plainFormatsHaveTheirExactLayouts) {
    // Only the first and last entries are set; every other entry stays zero.
    TRGBTable8 palette{};
    palette[0] = TRGBTableEntry{255, 100, 16, 0};
    palette[255] = TRGBTableEntry{1, 2, 3, 0};
    TRGBPaletteFileAccessor rgb;
    ASSERT_TRUE(rgb.saveToFile(path("a.pal"), palette));
    const std::vector<uint8_t> plain = qvtest::readWholeFile(path("a.pal"));
    // 256 entries of three bytes, red, green, blue, with no header; entry 255's blue is the last
    // byte.
    ASSERT_EQ(plain.size(), 768u);
    EXPECT_EQ(plain[0], 255);
    EXPECT_EQ(plain[2], 16);
    EXPECT_EQ(plain[767], 3);

    TRGB555PaletteFileAccessor rgb555;
    ASSERT_TRUE(rgb555.saveToFile(path("b.pal"), palette));
    const std::vector<uint8_t> words = qvtest::readWholeFile(path("b.pal"));
    // 256 little-endian 16-bit words, with red in the low five bits, then green, then blue.
    ASSERT_EQ(words.size(), 512u);
    // 255 -> 31, 100 -> 12, 16 -> 2: 31 | 12 << 5 | 2 << 10.
    EXPECT_EQ(words[0] | (words[1] << 8), 31 | (12 << 5) | (2 << 10));
    TRGBTable8 loaded{};
    ASSERT_TRUE(rgb555.loadFromFile(path("b.pal"), loaded));
    EXPECT_EQ(loaded[0].red, 255);
    EXPECT_EQ(loaded[0].green, 98);
    EXPECT_EQ(loaded[0].blue, 16);

    TMSPaletteFileAccessor riff;
    ASSERT_TRUE(riff.saveToFile(path("c.pal"), palette));
    const std::vector<uint8_t> ms = qvtest::readWholeFile(path("c.pal"));
    // A 24-byte header followed by 256 entries of four bytes each.
    ASSERT_EQ(ms.size(), 24u + 1024u);
    const std::vector<uint8_t> header{'R', 'I', 'F', 'F', 0x10, 0x04, 0, 0, 'P',  'A',  'L',  ' ',
                                      'd', 'a', 't', 'a', 0x04, 0x04, 0, 0, 0x00, 0x03, 0x00, 0x01};
    EXPECT_EQ(std::vector<uint8_t>(ms.begin(), ms.begin() + 24), header);
    // The entries start right after the header: byte 24 is entry 0's red, and 24 + 1020 + 2 is
    // entry 255's blue.
    EXPECT_EQ(ms[24], 255);
    EXPECT_EQ(ms[24 + 1020 + 2], 3);
}

// GIMP writes its colour lines with right-aligned numbers; such a file,
// written here as GIMP writes it, loads every colour.
TEST_F(TPaletteFiles, gimpFileAsGimpWritesItLoads) {
    const std::string file = writeText("gimp.gpl", "GIMP Palette\n"
                                                   "Name: Sunset\n"
                                                   "Columns: 4\n"
                                                   "#\n"
                                                   "  0   0   0\tBlack\n"
                                                   "255 128   0\tOrange\n"
                                                   " 12 200  34\tGreen\n"
                                                   "255 255 255\tWhite\n");
    TGimpPaletteFileAccessor gimp;
    // Random colours prefilled here show that entries the file leaves out are cleared, not kept.
    TRGBTable8 palette = randomPalette(5);
    ASSERT_TRUE(gimp.loadFromFile(file, palette)) << gimp.lastError();
    EXPECT_EQ(palette[0], (TRGBTableEntry{0, 0, 0, 0}));
    EXPECT_EQ(palette[1], (TRGBTableEntry{255, 128, 0, 0}));
    EXPECT_EQ(palette[2], (TRGBTableEntry{12, 200, 34, 0}));
    EXPECT_EQ(palette[3], (TRGBTableEntry{255, 255, 255, 0}));
    // What the file leaves out is black.
    EXPECT_EQ(palette[4], (TRGBTableEntry{0, 0, 0, 0}));
    EXPECT_EQ(palette[255], (TRGBTableEntry{0, 0, 0, 0}));
}

TEST_F(TPaletteFiles, textFormatsWriteTheirLines) {
    TRGBTable8 palette{};
    palette[0] = TRGBTableEntry{255, 128, 0, 0};
    for (int i = 1; i < 16; ++i)
        palette[i] = TRGBTableEntry{uint8_t(i), 0, 0, 0};
    TGimpPaletteFileAccessor gimp;
    ASSERT_TRUE(gimp.saveToFile(path("p.gpl"), palette));
    const std::string text = qvtest::readTextFile(path("p.gpl"));
    // Lines end in CR LF, and each colour line is red, green and blue, tab-separated, then "#" and
    // the colour in hex; the header plus the first line make these 33 characters.
    EXPECT_EQ(text.substr(0, 33), "GIMP Palette\r\n255\t128\t0\t#FF8000\r\n");
    // Entries 16 to 255 are black and left out.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 16);

    TJascPaletteFileAccessor jasc;
    ASSERT_TRUE(jasc.saveToFile(path("p.pal"), palette));
    // The header, the version line and the colour count take 20 characters; 16 is the number of
    // entries written.
    EXPECT_EQ(qvtest::readTextFile(path("p.pal")).substr(0, 20), "JASC-PAL\r\n0100\r\n16\r\n");
    // The third line holds the number of colours: 256 for a full table.
    palette[255] = TRGBTableEntry{1, 1, 1, 0};
    ASSERT_TRUE(jasc.saveToFile(path("full.pal"), palette));
    EXPECT_EQ(qvtest::readTextFile(path("full.pal")).substr(0, 21), "JASC-PAL\r\n0100\r\n256\r\n");
}

// Tests getPaletteEntriesToWrite, the count of entries the text formats write.
TEST(TPaletteEntriesToWrite, dropsOnlyATrailingRunOfBlack) {
    TRGBTable8 palette{};
    for (TRGBTableEntry& entry : palette)
        entry = TRGBTableEntry{9, 9, 9, 0};
    // 256 equal colours that are not black are all written.
    EXPECT_EQ(qv::getPaletteEntriesToWrite(palette), 256);
    for (int i = 16; i < 256; ++i)
        palette[i] = TRGBTableEntry{};
    EXPECT_EQ(qv::getPaletteEntriesToWrite(palette), 16);
    // Entry 15 turning black joins the black tail, so one line fewer is written.
    palette[15] = TRGBTableEntry{};
    EXPECT_EQ(qv::getPaletteEntriesToWrite(palette), 15);
    // A single black last entry stays, so a full palette keeps 256 lines.
    palette = TRGBTable8{};
    // Only entry 255 is black here, and a tail of one black entry is kept.
    for (int i = 0; i < 255; ++i)
        palette[i] = TRGBTableEntry{1, 0, 0, 0};
    EXPECT_EQ(qv::getPaletteEntriesToWrite(palette), 256);
    // An all-black table still writes one line, so the file is a palette.
    EXPECT_EQ(qv::getPaletteEntriesToWrite(TRGBTable8{}), 1);
}

TEST_F(TPaletteFiles, jascReadsEitherCountLine) {
    // The colour lines load whatever the count line holds: a smaller count, the full count, or
    // text that is not a number.
    for (const char* count : {"255", "256", "2", "junk"}) {
        const std::string file =
            writeText("j.pal", std::string("JASC-PAL\r\n0100\r\n") + count + "\r\n10 20 30\r\n40 50 60\r\n");
        TJascPaletteFileAccessor jasc;
        TRGBTable8 palette{};
        ASSERT_TRUE(jasc.loadFromFile(file, palette)) << count;
        EXPECT_EQ(palette[0], (TRGBTableEntry{10, 20, 30, 0})) << count;
        EXPECT_EQ(palette[1], (TRGBTableEntry{40, 50, 60, 0})) << count;
    }
}

TEST_F(TPaletteFiles, microsoftCountsAreHeldToTheTable) {
    // Builds a Microsoft palette whose size fields are zero and whose count sits little-endian at
    // bytes 22 and 23. Entry i holds i, i + 1 and i + 2, each cut to a byte, so entry 255 is 255,
    // 0, 1.
    auto riff = [](uint16_t count, size_t entries) {
        std::vector<uint8_t> bytes{'R',
                                   'I',
                                   'F',
                                   'F',
                                   0,
                                   0,
                                   0,
                                   0,
                                   'P',
                                   'A',
                                   'L',
                                   ' ',
                                   'd',
                                   'a',
                                   't',
                                   'a',
                                   0,
                                   0,
                                   0,
                                   0,
                                   0x00,
                                   0x03,
                                   uint8_t(count),
                                   uint8_t(count >> 8)};
        for (size_t i = 0; i < entries; ++i)
            bytes.insert(bytes.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 0});
        return bytes;
    };
    TMSPaletteFileAccessor ms;
    // Prefilled with random colours, so the load has to clear the entries it does not read.
    TRGBTable8 palette = randomPalette(3);
    // 16 entries fill 0..15; the rest is black.
    ASSERT_TRUE(ms.loadFromFile(writeBytes("16.pal", riff(16, 16)), palette));
    EXPECT_EQ(palette[15], (TRGBTableEntry{15, 16, 17, 0}));
    EXPECT_EQ(palette[16], (TRGBTableEntry{}));
    // A count above 256 reads the first 256 entries and nothing beyond.
    ASSERT_TRUE(ms.loadFromFile(writeBytes("big.pal", riff(65535, 300)), palette)) << ms.lastError();
    EXPECT_EQ(palette[255], (TRGBTableEntry{255, 0, 1, 0}));
    // Fewer entries than the count: an error.
    EXPECT_FALSE(ms.loadFromFile(writeBytes("short.pal", riff(20, 19)), palette));
    EXPECT_NE(ms.lastError().find("short.pal"), std::string::npos);
    // No "PAL" at offset 8: not this format.
    std::vector<uint8_t> other = riff(1, 1);
    other[8] = 'A';
    EXPECT_FALSE(ms.loadFromFile(writeBytes("avi.pal", other), palette));
}

// Wrong sizes, missing files, foreign and random contents: false with a
// text naming the file, never a crash.
TEST_F(TPaletteFiles, badFilesGiveErrorTexts) {
    // A path that does not exist must fail in every format, and the error text must contain the
    // path.
    const std::string missing = path("missing.pal");
    for (const auto& accessor : allAccessors()) {
        TRGBTable8 palette{};
        EXPECT_FALSE(accessor->loadFromFile(missing, palette)) << accessor->getFileTypeId();
        EXPECT_NE(accessor->lastError().find(missing), std::string::npos) << accessor->getFileTypeId();
        // The folder itself is not a palette file either.
        EXPECT_FALSE(accessor->loadFromFile(FFolder.string(), palette)) << accessor->getFileTypeId();
    }
    // A pipe under a palette's name is refused at once instead of blocking.
    const std::string pipe = path("pipe.pal");
    // A POSIX FIFO with no writer; opening it for reading could block, so the test only ends if
    // the accessor refuses it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const auto& accessor : allAccessors()) {
        TRGBTable8 palette{};
        EXPECT_FALSE(accessor->loadFromFile(pipe, palette)) << accessor->getFileTypeId();
    }
    TRGBTable8 palette{};
    TRGB555PaletteFileAccessor rgb555;
    // 1024 bytes is not the 512 the 555 format needs.
    EXPECT_FALSE(rgb555.loadFromFile(writeBytes("1024.pal", std::vector<uint8_t>(1024)), palette));
    TRGBPaletteFileAccessor rgb;
    // One byte short of 768.
    EXPECT_FALSE(rgb.loadFromFile(writeBytes("767.pal", std::vector<uint8_t>(767)), palette));
    TGimpPaletteFileAccessor gimp;
    // A header with no newline and no colour line.
    EXPECT_FALSE(gimp.loadFromFile(writeText("x.gpl", "GIMP Palette"), palette));
    // The header is matched case-sensitively, so a lowercase header is not a palette.
    EXPECT_FALSE(gimp.loadFromFile(writeText("y.gpl", "gimp palette\n1 2 3\n"), palette));
    TJascPaletteFileAccessor jasc;
    // The header and version lines without the count and colour lines.
    EXPECT_FALSE(jasc.loadFromFile(writeText("z.pal", "JASC-PAL\n0100\n"), palette));

    // 200 rounds of up to 1999 bytes. About a quarter of the bytes are digits, whitespace or "#",
    // so the text parsers meet number-like content. Every third round starts with the GIMP header
    // and the next with the JASC header. Any result is accepted, as long as a false one comes with
    // an error text.
    std::mt19937 random(77);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes(random() % 2000);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random() % 4 == 0 ? "0123456789 \t\r\n#"[random() % 16] : random());
        if (round % 3 == 0)
            bytes.insert(bytes.begin(), {'G', 'I', 'M', 'P', ' ', 'P', 'a', 'l', 'e', 't', 't', 'e', '\n'});
        if (round % 3 == 1) bytes.insert(bytes.begin(), {'J', 'A', 'S', 'C', '-', 'P', 'A', 'L', '\n'});
        const std::string file = writeBytes("random.pal", bytes);
        for (const auto& accessor : allAccessors()) {
            TRGBTable8 table{};
            if (!accessor->loadFromFile(file, table)) {
                EXPECT_NE(accessor->lastError(), "");
            }
        }
    }
}

// Each kind of failure names its own text: an unreadable file, a plain palette
// of the wrong size, a text palette without its header or lines. The fewest
// lines a text palette needs still load.
TEST_F(TPaletteFiles, failuresGiveTheirOwnErrorText) {
    TRGBPaletteFileAccessor rgb;
    TRGB555PaletteFileAccessor rgb555;
    TGimpPaletteFileAccessor gimp;
    TJascPaletteFileAccessor jasc;
    // The texts come from language management by key, so the comparison holds whatever language
    // resolves them.
    const std::string unreadable = qv::getText("STRING_CONST.003B");
    const std::string wrongType = qv::getText("STRING_CONST.003C");
    const std::string noPalette = qv::getText("STRING_CONST.noPaletteData");
    struct TCase {
        TPaletteFileAccessor* accessor;
        std::string file;
        std::string text; // empty: the file loads
    };
    // The plain formats fail one byte off their exact size and load at 768 or 512 zero bytes. The
    // text formats fail without their exact header or without any colour line, and load with a
    // single colour line.
    const TCase cases[] = {
        {&rgb, path("missing.pal"), unreadable},
        {&rgb, writeBytes("769.pal", std::vector<uint8_t>(769)), wrongType},
        {&rgb, writeBytes("768.pal", std::vector<uint8_t>(768)), ""},
        {&rgb555, path("missing.pal"), unreadable},
        {&rgb555, writeBytes("511.pal", std::vector<uint8_t>(511)), wrongType},
        {&rgb555, writeBytes("512.pal", std::vector<uint8_t>(512)), ""},
        {&gimp, path("missing.gpl"), unreadable},
        {&gimp, writeText("header.gpl", "GIMP Palette\n"), noPalette},
        {&gimp, writeText("other.gpl", "GIMP palette\n1 2 3\n"), noPalette},
        {&gimp, writeText("one.gpl", "GIMP Palette\n1 2 3\n"), ""},
        {&jasc, path("missing.pal"), unreadable},
        {&jasc, writeText("three.pal", "JASC-PAL\n0100\n1\n"), noPalette},
        {&jasc, writeText("other.pal", "JASC-PAX\n0100\n1\n1 2 3\n"), noPalette},
        {&jasc, writeText("four.pal", "JASC-PAL\n0100\n1\n1 2 3\n"), ""},
    };
    for (const TCase& test : cases) {
        TRGBTable8 palette{};
        const bool loaded = test.accessor->loadFromFile(test.file, palette);
        EXPECT_EQ(loaded, test.text.empty()) << test.file << " " << test.accessor->lastError();
        if (!test.text.empty()) {
            // The error is the failure's text, a newline, then the file's path.
            EXPECT_EQ(test.accessor->lastError(), test.text + "\n" + test.file);
        }
    }
}

TEST_F(TPaletteFiles, savingIntoAMissingFolderFails) {
    for (const auto& accessor : allAccessors()) {
        // The missing nested folder makes every format's save fail, and each must leave an error
        // text.
        EXPECT_FALSE(accessor->saveToFile(path("no/such/folder/p.pal"), TRGBTable8{}))
            << accessor->getFileTypeId();
        EXPECT_NE(accessor->lastError(), "");
    }
}
