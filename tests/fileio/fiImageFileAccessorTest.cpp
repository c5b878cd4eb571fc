/*
 * Tests the PNG image accessors: how plane file names are built, what reset keeps and clears,
 * round trips of indexed pictures with an alpha side file, true-colour files with alpha inside,
 * side palettes, options taken from a bound project, failed writes and truncated files. The
 * helpers build seeded random pictures, compare frames and colour tables, and scan PNG chunks. The
 * fixture gives each test a scratch folder through path(). Each test writes with one accessor and
 * reads with a fresh one. The reader must call getFileInfo first, size its frames from getWidth
 * and getHeight, then call loadImage. Errors come back as non-empty strings.
 */
#include "fileio/fiImageFileAccessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/apColorTypes.h"
#include "document/project/prProject.h"
#include "fileio/fiImageFileAccessorPng.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFolders.h"

using qv::TFrame;
using qv::TImageFileAccessorPng;
using qv::TImageFileAccessorPng24;
using qv::TRGBTable8;
using qv::TRGBTableEntry;

namespace {

namespace fs = std::filesystem;

// A picture of the given size: random indexes under a random palette of
// distinct colours, and an alpha frame of random levels under a gray table.
struct TPicture {
    TFrame color;
    TFrame alpha;
};

// The seed makes each picture reproducible. colours limits the pixel indexes to 0..colours-1 while
// still filling all 256 palette entries; for example, colours 16 gives indexes 0..15, and entries
// 16..255 still hold random distinct colours.
void makePicture(TPicture& picture, int32_t width, int32_t height, uint32_t seed, int32_t colours = 256) {
    std::mt19937 random(seed);
    ASSERT_TRUE(picture.color.resize(width, height));
    ASSERT_TRUE(picture.alpha.resize(width, height));
    TRGBTable8 table{};
    std::set<uint32_t> used;
    for (TRGBTableEntry& entry : table) {
        uint32_t rgb = 0;
        // The draw repeats until the set accepts a 24-bit value it has not seen, so all 256
        // palette entries differ.
        do
            rgb = random() & 0xFFFFFF;
        while (!used.insert(rgb).second);
        // Bits 16-23 become red, 8-15 green and 0-7 blue, and the padder stays 0.
        entry = TRGBTableEntry{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0};
    }
    picture.color.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    TRGBTable8 gray{};
    // Index i maps to level i, so an alpha pixel's index equals its level; later tests read that
    // level from .red.
    for (int i = 0; i < 256; ++i)
        gray[i] = TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    picture.alpha.setPalette(gray, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            picture.color.setPixel(x, y, uint8_t(random() % colours));
            // About one pixel in three gets alpha 0. The rest take the low byte of a second draw,
            // which can also be 0.
            picture.alpha.setPixel(x, y, uint8_t(random() % 3 == 0 ? 0 : random()));
        }
}

// A failing ASSERT here returns only from this helper, at the first mismatching pixel, and the
// calling test goes on.
void expectSamePixels(const TFrame& actual, const TFrame& expected, const std::string& what) {
    ASSERT_EQ(actual.getWidth(), expected.getWidth()) << what;
    ASSERT_EQ(actual.getHeight(), expected.getHeight()) << what;
    for (int32_t y = 0; y < expected.getHeight(); ++y)
        for (int32_t x = 0; x < expected.getWidth(); ++x)
            ASSERT_EQ(actual.getPixel(x, y), expected.getPixel(x, y)) << what << " x " << x << " y " << y;
}

// Compares only red, green and blue of the first count entries and ignores the padder. count lets
// a test check just the entries a reduced file holds, e.g. 16 for a 4-bit PNG.
void expectSameColours(const TRGBTable8& actual, const TRGBTable8& expected, int count,
                       const std::string& what) {
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(actual[i].red, expected[i].red) << what << " entry " << i;
        EXPECT_EQ(actual[i].green, expected[i].green) << what << " entry " << i;
        EXPECT_EQ(actual[i].blue, expected[i].blue) << what << " entry " << i;
    }
}

// The bytes of the first chunk of that kind, empty when there is none.
bool hasChunk(const std::vector<uint8_t>& png, const char* kind) {
    // Starts after the 8-byte PNG signature. Each chunk is a 4-byte big-endian length, a 4-byte
    // type, the data and a 4-byte CRC, so the next chunk begins 12 + length bytes on; IHDR, with
    // length 13 at offset 8, puts the next chunk at 33. The loop ends when fewer than 8 bytes are
    // left for a chunk header.
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t length =
            uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
        // Only the four type bytes are compared, so kind must have at least four characters.
        if (std::equal(kind, kind + 4, png.begin() + static_cast<long>(at + 4))) return true;
        at += 12 + length;
    }
    return false;
}

// FFolder comes from TScratchFolderTest, and path() joins a name onto it.
class TImageAccessorFiles : public qvtest::TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
};

} // namespace

TEST(TImageFileAccessor, planeFilesTakeTheirNamesBeforeTheExtension) {
    TImageFileAccessorPng accessor;
    const auto alpha = qv::TFrameContainerType::fctAlpha;
    const auto color = qv::TFrameContainerType::fctIndexedColor;
    accessor.setFilename("/art/hero.png");
    EXPECT_EQ(accessor.getPlaneFilename(color, ""), "/art/hero.png");
    EXPECT_EQ(accessor.getPlaneFilename(alpha, ""), "/art/hero.alpha.png");
    EXPECT_EQ(accessor.getPlaneFilename(color, "Sword"), "/art/hero-Sword.png");
    EXPECT_EQ(accessor.getPlaneFilename(alpha, "Sword"), "/art/hero-Sword.alpha.png");
    // With no extension, ".alpha" and the layer suffix go at the end of the name.
    accessor.setFilename("/art/hero");
    EXPECT_EQ(accessor.getPlaneFilename(alpha, ""), "/art/hero.alpha");
    // A dot in a folder name is no extension.
    accessor.setFilename("/my.art/hero");
    EXPECT_EQ(accessor.getPlaneFilename(alpha, ""), "/my.art/hero.alpha");
    EXPECT_EQ(accessor.getPlaneFilename(color, "a"), "/my.art/hero-a");
}

TEST(TImageFileAccessor, resetKeepsNameAndFixedPalette) {
    TImageFileAccessorPng accessor;
    accessor.setFilename("/x.png");
    TRGBTable8 fixed{};
    fixed[3].red = 9;
    accessor.setQuantizeColorTable(fixed);
    accessor.setTransparentColor(4);
    accessor.setQuantizeColorCount(16);
    accessor.setMinimizeColorDepth(true);
    // reset is called after every option has been changed, so the expectations below show which
    // settings it puts back and that the file name survives.
    accessor.reset();
    EXPECT_EQ(accessor.getFileName(), "/x.png");
    EXPECT_EQ(accessor.getTransparentColor(), -1);
    EXPECT_EQ(accessor.getQuantizeColorCount(), 256);
    EXPECT_FALSE(accessor.getMinimizeColorDepth());
    EXPECT_FALSE(accessor.isPaletteFilled());
}

// An indexed picture with its palette and an alpha plane comes back byte for
// byte: indexes, all 256 colours, alpha indexes and the alpha table.
TEST_F(TImageAccessorFiles, indexedPictureWithAlphaRoundTripsThroughPng) {
    // The sizes come from their own generator with seed 11, so the twelve sizes stay fixed: widths
    // 1..70, heights 1..50. The round number doubles as the picture seed.
    std::mt19937 sizes(11);
    for (uint32_t round = 0; round < 12; ++round) {
        TPicture picture;
        makePicture(picture, 1 + int32_t(sizes() % 70), 1 + int32_t(sizes() % 50), round);
        const std::string file = path("pic.png");
        TImageFileAccessorPng writer;
        writer.setFilename(file);
        // Even rounds set transparent index round*20 (0, 40, ... 200), and odd rounds set -1. The
        // reader must report the same value, so the index has to travel in the file.
        writer.setTransparentColor(round % 2 == 0 ? int32_t(round * 20) : -1);
        ASSERT_EQ(writer.writeImage(&picture.color, &picture.alpha, ""), "");
        EXPECT_TRUE(fs::exists(path("pic.alpha.png")));

        TImageFileAccessorPng reader;
        reader.setFilename(file);
        // getFileInfo comes before getWidth and getHeight, because the loaded frames are sized
        // from them.
        ASSERT_EQ(reader.getFileInfo(), "");
        EXPECT_TRUE(reader.isAlphaEnabled());
        EXPECT_EQ(reader.getTransparentColor(), round % 2 == 0 ? int32_t(round * 20) : -1);
        TPicture loaded;
        ASSERT_TRUE(loaded.color.resize(reader.getWidth(), reader.getHeight()));
        ASSERT_TRUE(loaded.alpha.resize(reader.getWidth(), reader.getHeight()));
        ASSERT_EQ(reader.loadImage(&loaded.color, &loaded.alpha), "");
        expectSamePixels(loaded.color, picture.color, "colour");
        expectSamePixels(loaded.alpha, picture.alpha, "alpha");
        expectSameColours(*loaded.color.getRgbTablePtr(), *picture.color.getRgbTablePtr(), 256,
                          "colour table");
        expectSameColours(*loaded.alpha.getRgbTablePtr(), *picture.alpha.getRgbTablePtr(), 256,
                          "alpha table");
    }
}

TEST_F(TImageAccessorFiles, alphaSideFileIsAPlainGrayPaletteImage) {
    TPicture picture;
    makePicture(picture, 5, 4, 3);
    TImageFileAccessorPng writer;
    writer.setFilename(path("a.png"));
    writer.setTransparentColor(2);
    ASSERT_EQ(writer.writeImage(&picture.color, &picture.alpha, ""), "");
    // Offsets 24 and 25 are the bit depth and colour type inside IHDR: 8 signature bytes, 4
    // length, 4 type, 4 width and 4 height come first.
    const std::vector<uint8_t> colour = qvtest::readWholeFile(path("a.png"));
    const std::vector<uint8_t> alpha = qvtest::readWholeFile(path("a.alpha.png"));
    // The transparent index gives the colour file a tRNS chunk. The alpha side file must carry
    // none.
    EXPECT_TRUE(hasChunk(colour, "tRNS"));
    EXPECT_FALSE(hasChunk(alpha, "tRNS"));
    // 8 bits, palette type.
    EXPECT_EQ(alpha[24], 8);
    EXPECT_EQ(alpha[25], 3);
}

TEST_F(TImageAccessorFiles, colourOnlyWritesOneFileAndRemovesAStaleAlphaFile) {
    TPicture picture;
    makePicture(picture, 6, 3, 4);
    // A stale alpha file is written first. Writing without an alpha plane has to remove it, and
    // the reader then reports alpha as disabled.
    qvtest::writeTextFile(path("b.alpha.png"), "stale");
    TImageFileAccessorPng writer;
    writer.setFilename(path("b.png"));
    ASSERT_EQ(writer.writeImage(&picture.color, nullptr, ""), "");
    EXPECT_TRUE(fs::exists(path("b.png")));
    EXPECT_FALSE(fs::exists(path("b.alpha.png")));

    // Loaded into colour and alpha planes without an alpha file, every pixel is
    // opaque (PNG reads the alpha of its palette entries).
    TImageFileAccessorPng reader;
    reader.setFilename(path("b.png"));
    ASSERT_EQ(reader.getFileInfo(), "");
    EXPECT_FALSE(reader.isAlphaEnabled());
    TPicture loaded;
    ASSERT_TRUE(loaded.color.resize(6, 3));
    ASSERT_TRUE(loaded.alpha.resize(6, 3));
    // The alpha frame is pre-filled with 7. The check below reads the table entry's red level
    // rather than the index.
    loaded.alpha.fill(7);
    ASSERT_EQ(reader.loadImage(&loaded.color, &loaded.alpha), "");
    expectSamePixels(loaded.color, picture.color, "colour");
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(loaded.alpha.getRgbTableEntry(loaded.alpha.getPixel(x, y)).red, 255);
}

namespace {

// A format that keeps its alpha plane in a side file in any case, as formats
// without an alpha channel do.
class TSideFileAlphaPng : public TImageFileAccessorPng {
public:
    // Returns true whatever planes are asked for, so the reader looks for an alpha side file even
    // though PNG could hold alpha itself.
    bool mustReadPlanesWithDifferentFiles(qv::TPlaneTypeSet) override { return true; }
};

} // namespace

TEST_F(TImageAccessorFiles, missingAlphaSideFileReadsFullyOpaque) {
    TPicture picture;
    makePicture(picture, 6, 3, 4);
    TImageFileAccessorPng writer;
    writer.setFilename(path("c.png"));
    ASSERT_EQ(writer.writeImage(&picture.color, nullptr, ""), "");
    TSideFileAlphaPng reader;
    reader.setFilename(path("c.png"));
    ASSERT_EQ(reader.getFileInfo(), "");
    TPicture loaded;
    ASSERT_TRUE(loaded.color.resize(6, 3));
    ASSERT_TRUE(loaded.alpha.resize(6, 3));
    // The fill with 7 would show through if the missing side file left any pixel untouched.
    loaded.alpha.fill(7);
    ASSERT_EQ(reader.loadImage(&loaded.color, &loaded.alpha), "");
    expectSamePixels(loaded.color, picture.color, "colour");
    // No project bound: the top of an 8-bit alpha ramp.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(loaded.alpha.getPixel(x, y), 255);
}

// With a project bound, the missing alpha file fills with the top of the
// project's alpha ramp, and reset takes the project's writing options.
TEST_F(TImageAccessorFiles, aBoundProjectGivesAlphaDepthAndWritingOptions) {
    TPicture picture;
    makePicture(picture, 6, 3, 4);
    TImageFileAccessorPng writer;
    writer.setFilename(path("d.png"));
    ASSERT_EQ(writer.writeImage(&picture.color, nullptr, ""), "");
    qv::TProject project;
    // With 4 alpha bits, the top of the ramp is 2^4 - 1 = 15, which the check below expects for
    // every pixel.
    project.getProjectSettings().setChannels(8, 8, 8, 4);
    project.getProjectSettings().setSaveImageWithLeastColors(true);
    project.getProjectSettings().setSaveTrueColorWithPalette(true);
    TSideFileAlphaPng reader;
    reader.setProject(&project);
    // reset comes after setProject because reset is where the project's writing options are read
    // in; the order matters.
    reader.reset();
    EXPECT_TRUE(reader.getMinimizeColorDepth());
    EXPECT_TRUE(reader.getSaveTrueColorWithPalette());
    reader.setFilename(path("d.png"));
    ASSERT_EQ(reader.getFileInfo(), "");
    TPicture loaded;
    ASSERT_TRUE(loaded.color.resize(6, 3));
    ASSERT_TRUE(loaded.alpha.resize(6, 3));
    ASSERT_EQ(reader.loadImage(&loaded.color, &loaded.alpha), "");
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(loaded.alpha.getPixel(x, y), 15);
    // Unbound, reset turns the options off again.
    reader.setProject(nullptr);
    reader.reset();
    EXPECT_FALSE(reader.getMinimizeColorDepth());
    EXPECT_FALSE(reader.getSaveTrueColorWithPalette());
}

TEST_F(TImageAccessorFiles, layerIdentifierNamesBothFiles) {
    TPicture picture;
    makePicture(picture, 3, 3, 5);
    TImageFileAccessorPng writer;
    writer.setFilename(path("pic.png"));
    ASSERT_EQ(writer.writeImage(&picture.color, &picture.alpha, "Sky"), "");
    EXPECT_TRUE(fs::exists(path("pic-Sky.png")));
    EXPECT_TRUE(fs::exists(path("pic-Sky.alpha.png")));
    // With a layer identifier, only the suffixed names are written; the plain name is not created.
    EXPECT_FALSE(fs::exists(path("pic.png")));
}

TEST_F(TImageAccessorFiles, leastColoursWritesFourBitsUpToIndexFifteen) {
    struct TCase {
        int32_t colours;
        bool minimize;
        int depth;
    };
    // 16 colours minimised gives 4 bits. 2 colours still gives 4 bits, so no smaller depth is
    // written. 17 colours needs index 16, which is over 15, so it gives 8 bits. Without
    // minimising, 8 bits are always written.
    for (const TCase& c : {TCase{16, true, 4}, TCase{2, true, 4}, TCase{17, true, 8}, TCase{16, false, 8}}) {
        TPicture picture;
        makePicture(picture, 9, 5, 6, c.colours);
        // Random pixels may miss the highest index, so one pixel is forced to it; with 17 colours,
        // index 16 at (0,0) forces the 8-bit case.
        picture.color.setPixel(0, 0, uint8_t(c.colours - 1));
        TImageFileAccessorPng writer;
        writer.setFilename(path("m.png"));
        writer.setMinimizeColorDepth(c.minimize);
        ASSERT_EQ(writer.writeImage(&picture.color, nullptr, ""), "");
        EXPECT_EQ(qvtest::readWholeFile(path("m.png"))[24], c.depth) << c.colours;

        TImageFileAccessorPng reader;
        reader.setFilename(path("m.png"));
        ASSERT_EQ(reader.getFileInfo(), "");
        TFrame loaded;
        ASSERT_TRUE(loaded.resize(9, 5));
        ASSERT_EQ(reader.loadImage(&loaded, nullptr), "");
        expectSamePixels(loaded, picture.color, "pixels");
        // Only 1 << depth entries are compared: 16 for a 4-bit file, 256 for an 8-bit one.
        expectSameColours(*loaded.getRgbTablePtr(), *picture.color.getRgbTablePtr(), 1 << c.depth, "table");
    }
}

// The true-colour writer puts the colours and the alpha plane in one file;
// reading it back gives every pixel its colour and alpha level.
TEST_F(TImageAccessorFiles, trueColourRoundTripKeepsColoursAndAlpha) {
    TPicture picture;
    makePicture(picture, 23, 17, 8, 200);
    TImageFileAccessorPng24 writer;
    writer.setFilename(path("t.png"));
    ASSERT_EQ(writer.writeImage(&picture.color, &picture.alpha, ""), "");
    EXPECT_FALSE(fs::exists(path("t.alpha.png")));

    TImageFileAccessorPng reader;
    reader.setFilename(path("t.png"));
    ASSERT_EQ(reader.getFileInfo(), "");
    // Colour with alpha in one file reads as 32 bits.
    EXPECT_EQ(reader.getColorBitDepth(), 32);
    EXPECT_TRUE(reader.isAlphaEnabled());
    TPicture loaded;
    ASSERT_TRUE(loaded.color.resize(23, 17));
    ASSERT_TRUE(loaded.alpha.resize(23, 17));
    ASSERT_EQ(reader.loadImage(&loaded.color, &loaded.alpha), "");
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 23; ++x) {
            const uint8_t level = picture.alpha.getRgbTableEntry(picture.alpha.getPixel(x, y)).red;
            ASSERT_EQ(loaded.alpha.getRgbTableEntry(loaded.alpha.getPixel(x, y)).red, level);
            // Colour is checked only where the alpha level is non-zero.
            if (level == 0) continue;
            ASSERT_EQ(loaded.color.getRgbTableEntry(loaded.color.getPixel(x, y)),
                      picture.color.getRgbTableEntry(picture.color.getPixel(x, y)))
                << "x " << x << " y " << y;
        }
}

// A transparent index without an alpha plane becomes alpha 0; a palette
// written beside the file brings back the very indexes.
TEST_F(TImageAccessorFiles, trueColourWithSidePaletteComesBackIndexForIndex) {
    TPicture picture;
    makePicture(picture, 19, 11, 9);
    TImageFileAccessorPng24 writer;
    writer.setFilename(path("s.png"));
    // The transparent index is taken from pixel (3,3), so at least one pixel uses it.
    writer.setTransparentColor(picture.color.getPixel(3, 3));
    writer.setSaveTrueColorWithPalette(true);
    ASSERT_EQ(writer.writeImage(&picture.color, nullptr, ""), "");
    ASSERT_TRUE(fs::exists(path("s.pal")));

    TImageFileAccessorPng reader;
    reader.setFilename(path("s.png"));
    ASSERT_EQ(reader.getFileInfo(), "");
    EXPECT_TRUE(reader.separatePaletteFileExists());
    TFrame indexes;
    ASSERT_TRUE(indexes.resize(19, 11));
    // With no alpha frame, the side palette brings back the exact indexes.
    ASSERT_EQ(reader.loadImage(&indexes, nullptr), "");
    expectSamePixels(indexes, picture.color, "indexes");

    TPicture loaded;
    ASSERT_TRUE(loaded.color.resize(19, 11));
    ASSERT_TRUE(loaded.alpha.resize(19, 11));
    // reset keeps the file name, but getFileInfo must be called again before the second load.
    reader.reset();
    ASSERT_EQ(reader.getFileInfo(), "");
    ASSERT_EQ(reader.loadImage(&loaded.color, &loaded.alpha), "");
    const uint8_t transparent = picture.color.getPixel(3, 3);
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 19; ++x)
            EXPECT_EQ(loaded.alpha.getRgbTableEntry(loaded.alpha.getPixel(x, y)).red,
                      picture.color.getPixel(x, y) == transparent ? 0 : 255);
}

TEST_F(TImageAccessorFiles, flattenedTrueColourReplacesItsSideFiles) {
    qv::TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(7, 5));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            bitmap.setPixel(x, y, qv::TPixelARGB::fromChannels(x == 0 ? 0 : 255, 30 * x, 40 * y, 99));
    qvtest::writeTextFile(path("f.alpha.png"), "stale");
    qvtest::writeTextFile(path("f.pal"), "stale");
    TImageFileAccessorPng24 writer;
    writer.setFilename(path("f.png"));
    ASSERT_EQ(writer.writeImageTrueColor(bitmap, ""), "");
    EXPECT_FALSE(fs::exists(path("f.alpha.png")));
    EXPECT_FALSE(fs::exists(path("f.pal")));

    TImageFileAccessorPng reader;
    reader.setFilename(path("f.png"));
    ASSERT_EQ(reader.getFileInfo(), "");
    TPicture loaded;
    ASSERT_TRUE(loaded.color.resize(7, 5));
    ASSERT_TRUE(loaded.alpha.resize(7, 5));
    ASSERT_EQ(reader.loadImage(&loaded.color, &loaded.alpha), "");
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 1; x < 7; ++x) {
            const TRGBTableEntry entry = loaded.color.getRgbTableEntry(loaded.color.getPixel(x, y));
            // The padder is copied from the loaded entry, so only red, green and blue take part in
            // the comparison.
            EXPECT_EQ(entry, (TRGBTableEntry{uint8_t(30 * x), uint8_t(40 * y), 99, entry.padder}));
        }
    // (0,2) lies in the transparent column, so its alpha index is 0.
    EXPECT_EQ(loaded.alpha.getPixel(0, 2), 0);
}

TEST_F(TImageAccessorFiles, writeFailuresAreReported) {
    TPicture picture;
    makePicture(picture, 4, 4, 10);
    for (qv::TImageFileAccessor* writer : std::initializer_list<qv::TImageFileAccessor*>{
             new TImageFileAccessorPng, new TImageFileAccessorPng24}) {
        // The unique_ptr owns each accessor, so each one is deleted at the end of its loop step.
        std::unique_ptr<qv::TImageFileAccessor> owned(writer);
        // The folder does not exist under the scratch folder, so both writers must return an error
        // text.
        writer->setFilename(path("no/such/folder/x.png"));
        EXPECT_NE(writer->writeImage(&picture.color, &picture.alpha, ""), "");
    }
}

// Every cut of a true-colour file with alpha ends in a text, or in a picture
// once the image data is complete.
TEST_F(TImageAccessorFiles, truncatedTrueColourFilesGiveErrors) {
    TPicture picture;
    makePicture(picture, 16, 9, 12);
    TImageFileAccessorPng24 writer;
    writer.setFilename(path("full.png"));
    ASSERT_EQ(writer.writeImage(&picture.color, &picture.alpha, ""), "");
    const std::vector<uint8_t> good = qvtest::readWholeFile(path("full.png"));
    // The file ends with the 12 bytes of its IEND chunk.
    const size_t dataEnd = good.size() - 12;
    TImageFileAccessorPng reader;
    TPicture loaded;
    ASSERT_TRUE(loaded.color.resize(16, 9));
    ASSERT_TRUE(loaded.alpha.resize(16, 9));
    int failures = 0;
    for (size_t cut = 0; cut < good.size(); ++cut) {
        qvtest::writeWholeFile(path("cut.png"), std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        reader.reset();
        reader.setFilename(path("cut.png"));
        // Cuts that getFileInfo already refuses, such as a partial header, are skipped without
        // loading.
        if (!reader.getFileInfo().empty()) continue;
        const std::string error = reader.loadImage(&loaded.color, &loaded.alpha);
        // Only cuts before IEND must fail. A cut inside IEND leaves the image data whole and may
        // load.
        if (cut < dataEnd) {
            EXPECT_NE(error, "") << cut;
        }
        failures += error.empty() ? 0 : 1;
    }
    // More than ten load failures are required, so the test cannot pass by getFileInfo refusing
    // every cut.
    EXPECT_GT(failures, 10);
}
