/*
 * Tests that clipboard pictures in BMP and PNG form are read back with their indexes, palette,
 * transparent entry and alpha, and that damaged data is refused. It also tests how the frame
 * clipboard moves a project's selected pixels between its own data and a fake desktop clipboard.
 * Each fixture test builds three colour layers on one random palette, selects a rectangle and
 * copies or cuts it. It then checks what the desktop clipboard offers, what a paste or a new
 * project receives, and which source wins once another program puts something on the clipboard.
 * Random values come from one generator with a fixed seed, so every run draws the same pictures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apColorTypes.h"
#include "document/history/hiProcessedOperationUiConnector.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apClipboardPicture.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFrameClipboard.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apSystemClipboard.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvClipboardPictures.h"

namespace frameClipboardTest {

using qv::TClipboardPicture;
using qv::TFrameClipboard;
using qvtest::TBmpSpec;
using qvtest::TFakeSystemClipboard;
using qvtest::writeBmp;

// One generator shared by every helper and test; the fixed seed makes the random pictures repeat
// from run to run, so a failure can be reproduced.
std::mt19937& rng() {
    static std::mt19937 generator(20261213);
    return generator;
}
// Both bounds are inclusive, as std::uniform_int_distribution gives them; randomIn(1, 37) can
// return 1 or 37.
int randomIn(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng());
}

// A random indexed BMP and what it holds.
TBmpSpec randomIndexedBmp(int32_t bits, int32_t width, int32_t height) {
    // The colour table gets one entry per index the bit depth allows, each with a zero fourth
    // byte, so no entry is marked transparent unless a test sets it. Every pixel index lies within
    // the table; with bits 4 there are 16 entries and indexes 0 to 15.
    TBmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits;
    // For bits 1, 4 and 8 this gives 2, 16 and 256 entries.
    const int entries = 1 << bits;
    for (int i = 0; i < entries; ++i)
        spec.table.push_back(
            {uint8_t(randomIn(0, 255)), uint8_t(randomIn(0, 255)), uint8_t(randomIn(0, 255)), 0});
    for (int32_t i = 0; i < width * height; ++i)
        spec.pixels.push_back(uint32_t(randomIn(0, entries - 1)));
    return spec;
}

// Runs every indexed depth in both row orders, with and without the file header, twelve pictures
// in all. Each must keep its size and each pixel's index, store its table as blue, green, red, and
// report no transparent index.
TEST(TClipboardBitmapReader, readsIndexedPicturesWithTheirIndexesAndPalette) {
    for (const int32_t bits : {1, 4, 8})
        for (const bool topDown : {false, true})
            for (const bool fileHeader : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << bits << " bits, top-down " << topDown << ", file " << fileHeader);
                // Widths up to 37 and heights up to 23 give widths that are not whole bytes of
                // pixels at 1 and 4 bits, so the row padding gets exercised too.
                TBmpSpec spec = randomIndexedBmp(bits, randomIn(1, 37), randomIn(1, 23));
                spec.topDown = topDown;
                spec.fileHeader = fileHeader;
                const std::vector<uint8_t> bytes = writeBmp(spec);
                TClipboardPicture picture;
                ASSERT_TRUE(qv::readClipboardBitmap(bytes.data(), bytes.size(), picture));
                ASSERT_TRUE(picture.indexed);
                ASSERT_EQ(picture.width, spec.width);
                ASSERT_EQ(picture.height, spec.height);
                for (size_t i = 0; i < spec.pixels.size(); ++i)
                    ASSERT_EQ(picture.indexes[i], spec.pixels[i]) << "pixel " << i;
                for (size_t i = 0; i < spec.table.size(); ++i) {
                    EXPECT_EQ(picture.palette[i].blue, spec.table[i][0]);
                    EXPECT_EQ(picture.palette[i].green, spec.table[i][1]);
                    EXPECT_EQ(picture.palette[i].red, spec.table[i][2]);
                }
                // -1 means no entry is marked, because randomIndexedBmp leaves every fourth byte
                // at zero.
                EXPECT_EQ(picture.transparentIndex, -1);
            }
}

TEST(TClipboardBitmapReader, theFirstEntryWithReservedByteOneIsTheTransparentIndex) {
    TBmpSpec spec = randomIndexedBmp(8, 6, 4);
    // Two entries carry the marker value 1; the reader must take the lower index, 5, not 9, even
    // though entry 9 is also marked.
    spec.table[5][3] = 1;
    spec.table[9][3] = 1;
    spec.table[2][3] = 7; // other values mark nothing
    const std::vector<uint8_t> bytes = writeBmp(spec);
    TClipboardPicture picture;
    ASSERT_TRUE(qv::readClipboardBitmap(bytes.data(), bytes.size(), picture));
    // Entry 5 wins over entry 9 because it comes first in the table.
    EXPECT_EQ(picture.transparentIndex, 5);
    // Only the entries the table holds count.
    spec.table.resize(4);
    // Cutting the table to 4 entries drops entries 5 and 9 together with their markers, and
    // masking the pixels with 3 keeps each index below 4 so the picture stays valid.
    spec.colorsUsed = 4;
    for (uint32_t& pixel : spec.pixels)
        pixel &= 3;
    const std::vector<uint8_t> shortTable = writeBmp(spec);
    ASSERT_TRUE(qv::readClipboardBitmap(shortTable.data(), shortTable.size(), picture));
    // Only entry 2 is left with a non-zero fourth byte, and its value 7 marks nothing, so the
    // reader reports -1.
    EXPECT_EQ(picture.transparentIndex, -1);
}

// True-colour pictures must come back as straight blue, green, red, alpha bytes. Depths 24 and 16
// read as fully opaque, while 32 bits keeps the stored alpha.
TEST(TClipboardBitmapReader, readsTrueColourPicturesAsStraightColours) {
    for (const int32_t bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        TBmpSpec spec;
        spec.bits = bits;
        spec.width = randomIn(1, 31);
        spec.height = randomIn(1, 17);
        for (int32_t i = 0; i < spec.width * spec.height; ++i)
            spec.pixels.push_back(uint32_t(randomIn(0, 0x7FFFFFFF)) | (bits == 32 ? 0x01000000u : 0));
        const std::vector<uint8_t> bytes = writeBmp(spec);
        TClipboardPicture picture;
        ASSERT_TRUE(qv::readClipboardBitmap(bytes.data(), bytes.size(), picture));
        ASSERT_FALSE(picture.indexed);
        for (size_t i = 0; i < spec.pixels.size(); ++i) {
            const uint32_t v = spec.pixels[i];
            const uint8_t* got = picture.bgra.data() + i * 4;
            if (bits == 16) {
                // Five bits per channel, widened to eight.
                EXPECT_NEAR(got[0], ((v >> 3) & 31) * 255 / 31, 1);
                // Worked example for red: v = 0x400000 gives (v >> 19) & 31 = 8, and 8 * 255 / 31
                // = 65 with integer division. The tolerance of 1 allows the reader to round
                // instead.
                EXPECT_NEAR(got[2], ((v >> 19) & 31) * 255 / 31, 1);
                EXPECT_EQ(got[3], 255);
            } else {
                ASSERT_EQ(got[0], uint8_t(v));
                ASSERT_EQ(got[1], uint8_t(v >> 8));
                ASSERT_EQ(got[2], uint8_t(v >> 16));
                // Only the 32-bit case keeps the top byte as alpha; 24-bit pixels have none and
                // must read as 255.
                ASSERT_EQ(got[3], bits == 32 ? uint8_t(v >> 24) : 255);
            }
        }
    }
}

// Every pixel value here has a zero top byte. The reader is expected to treat such a picture as
// carrying no alpha and make all pixels 255, so hasZeroAlpha reports false.
TEST(TClipboardBitmapReader, aThirtyTwoBitPictureWithoutAnyAlphaIsOpaque) {
    TBmpSpec spec;
    spec.bits = 32;
    spec.width = 3;
    spec.height = 2;
    spec.pixels = {0x112233, 0x445566, 0, 0x778899, 0xAABBCC, 0xFFFFFF};
    const std::vector<uint8_t> bytes = writeBmp(spec);
    TClipboardPicture picture;
    ASSERT_TRUE(qv::readClipboardBitmap(bytes.data(), bytes.size(), picture));
    for (size_t i = 3; i < picture.bgra.size(); i += 4)
        EXPECT_EQ(picture.bgra[i], 255);
    EXPECT_FALSE(picture.hasZeroAlpha());
}

// Round trip through the program's own writers. The BMP from createClipboardBitmapFile must read
// back bit for bit, alpha included, and the PNG encoder and decoder must give the same bytes as
// that BMP read.
TEST(TClipboardBitmapReader, readsWhatTheProgramOffersOtherPrograms) {
    for (int round = 0; round < 20; ++round) {
        qv::TBaseBitmap bitmap;
        ASSERT_TRUE(bitmap.resize(randomIn(1, 40), randomIn(1, 40)));
        std::vector<uint32_t> values;
        for (int32_t y = 0; y < bitmap.getHeight(); ++y)
            for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
                // Doubling a value of at most 0x7FFFFFFF and adding a random bit covers the whole
                // 32-bit range, so the top alpha bit is exercised as well.
                uint32_t value = uint32_t(randomIn(0, 0x7FFFFFFF)) * 2u + uint32_t(randomIn(0, 1));
                // Pixel (0,0) always gets alpha 0xFF, so the picture is never all alpha 0 and its
                // other alpha values must survive unchanged instead of being read as opaque.
                if (x == 0 && y == 0) value |= 0xFF000000u;
                values.push_back(value);
                bitmap.setPixel(x, y, qv::TPixelARGB(value));
            }
        const std::vector<uint8_t> file = qv::createClipboardBitmapFile(bitmap);
        TClipboardPicture picture;
        ASSERT_TRUE(qv::readClipboardBitmap(file.data(), file.size(), picture));
        ASSERT_EQ(picture.width, bitmap.getWidth());
        ASSERT_EQ(picture.height, bitmap.getHeight());
        for (size_t i = 0; i < values.size(); ++i) {
            const uint8_t* got = picture.bgra.data() + i * 4;
            // Reassembles the blue, green, red, alpha bytes into the ARGB value given to
            // TPixelARGB; for example bytes 0x33, 0x22, 0x11, 0x80 give 0x80112233.
            ASSERT_EQ(uint32_t(got[0]) | uint32_t(got[1]) << 8 | uint32_t(got[2]) << 16 |
                          uint32_t(got[3]) << 24,
                      values[i])
                << "pixel " << i;
        }
        // The program's own PNG carries the same pixels.
        qv::TClipboardPngEncoder encoder = qv::getClipboardPngEncoder();
        qv::TClipboardPngDecoder decoder = qv::getClipboardPngDecoder();
        ASSERT_NE(encoder, nullptr);
        ASSERT_NE(decoder, nullptr);
        std::vector<uint8_t> png;
        ASSERT_TRUE(encoder(bitmap, png));
        TClipboardPicture fromPng;
        ASSERT_TRUE(decoder(png.data(), png.size(), fromPng));
        EXPECT_EQ(fromPng.bgra, picture.bgra);
    }
}

// Each case takes a valid 8-bit picture and breaks one header field or cuts the data.
// readClipboardBitmap must return false for every one, and the case name is printed with any
// failure.
TEST(TClipboardBitmapReader, refusesHeadersThatLieAboutTheData) {
    const TBmpSpec good = randomIndexedBmp(8, 5, 4);
    struct TCase {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<TCase> cases;
    // Writes the value little-endian over width bytes at the offset, as BMP fields are stored; a
    // width of 2 patches a 16-bit field such as the bit count.
    auto patched = [&](const char* name, size_t offset, uint32_t value, int width) {
        std::vector<uint8_t> bytes = writeBmp(good);
        for (int i = 0; i < width; ++i)
            bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
        cases.push_back({name, bytes});
    };
    // Offsets inside a BMP file: info header at 14.
    patched("5000 colours used", 14 + 32, 5000, 4);
    // A negative BMP height marks top-down rows. uint32_t(-40000) stores -40000 in two's
    // complement, so the header claims 40000 rows against only 4 rows of data.
    patched("height -40000", 14 + 8, uint32_t(-40000), 4);
    patched("width 0", 14 + 4, 0, 4);
    patched("width 40000", 14 + 4, 40000, 4);
    patched("7 bits", 14 + 14, 7, 2);
    patched("run-length encoded", 14 + 16, 1, 4);
    // Offset 14 is the info header's own size field. 200 claims a header longer than the bytes
    // that follow it.
    patched("header larger than the data", 14, 200, 4);
    // Offset 10 in the file header gives where the pixel rows start; 20 puts them inside the
    // headers.
    patched("rows inside the header", 10, 20, 4);
    // A positive height of 30000 claims far more bottom-up rows than the bytes hold.
    patched("huge height", 14 + 8, 30000, 4);
    {
        TBmpSpec sixteen = randomIndexedBmp(4, 5, 4);
        // A 4-bit picture can index only 16 entries, so a table of 17 contradicts its depth.
        sixteen.colorsUsed = 17;
        cases.push_back({"17 colours in 4 bits", writeBmp(sixteen)});
    }
    {
        std::vector<uint8_t> cut = writeBmp(good);
        // Dropping only the last byte leaves the final row one byte short, which must already
        // count as damage.
        cut.pop_back();
        cases.push_back({"one byte short", cut});
        cut.resize(30);
        cases.push_back({"cut in the header", cut});
        cases.push_back({"empty", {}});
        cases.push_back({"only BM", {'B', 'M'}});
    }
    for (const TCase& each : cases) {
        TClipboardPicture picture;
        EXPECT_FALSE(qv::readClipboardBitmap(each.bytes.data(), each.bytes.size(), picture)) << each.name;
    }
}

// The reader must either refuse each damaged picture or return pixel storage matching the size it
// reports. It must also report no more pixels than the input bytes could describe.
TEST(TClipboardBitmapReader, damagedPicturesNeverReadOutsideTheirData) {
    // Random damage to valid pictures: each is either refused or read whole
    // (the address sanitizer build sees any stray read).
    for (int round = 0; round < 3000; ++round) {
        TBmpSpec spec = randomIndexedBmp(randomIn(0, 1) ? 8 : 4, randomIn(1, 9), randomIn(1, 9));
        spec.fileHeader = randomIn(0, 1) == 1;
        std::vector<uint8_t> bytes = writeBmp(spec);
        const int damage = randomIn(1, 4);
        for (int i = 0; i < damage; ++i)
            bytes[size_t(randomIn(0, int(bytes.size()) - 1))] = uint8_t(randomIn(0, 255));
        // One round in four also truncates the data, anywhere from an empty buffer to its full
        // length.
        if (randomIn(0, 3) == 0) bytes.resize(size_t(randomIn(0, int(bytes.size()))));
        TClipboardPicture picture;
        if (qv::readClipboardBitmap(bytes.data(), bytes.size(), picture)) {
            const size_t pixels = size_t(picture.width) * size_t(picture.height);
            // An indexed read fills indexes with one entry per pixel; a true-colour read fills
            // bgra with four bytes per pixel.
            ASSERT_TRUE(picture.indexed ? picture.indexes.size() == pixels
                                        : picture.bgra.size() == pixels * 4);
            // The bound is loose: 8 times the byte count plus 4 is the most pixels any accepted
            // picture may claim, so a header that inflates the size cannot pass.
            ASSERT_LE(pixels * (picture.indexed ? 1 : 4), bytes.size() * 8 + 4);
        }
    }
}

// The decoder from getClipboardPngDecoder must refuse a PNG cut at any of five lengths. When it
// accepts a byte-damaged copy, the storage it fills must still match the size it reports.
TEST(TClipboardPngReader, refusesDamagedData) {
    qv::TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(9, 7));
    std::vector<uint8_t> png;
    ASSERT_TRUE(qv::getClipboardPngEncoder()(bitmap, png));
    qv::TClipboardPngDecoder decoder = qv::getClipboardPngDecoder();
    TClipboardPicture picture;
    // Lengths: empty, 8 bytes, 30 bytes, half the file, and the file without its last 13 bytes.
    for (size_t length : {size_t(0), size_t(8), size_t(30), png.size() / 2, png.size() - 13}) {
        std::vector<uint8_t> cut(png.begin(), png.begin() + std::ptrdiff_t(length));
        EXPECT_FALSE(decoder(cut.data(), cut.size(), picture)) << length;
    }
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> damaged = png;
        // XOR with a value from 1 to 255 always changes the chosen byte.
        damaged[size_t(randomIn(0, int(damaged.size()) - 1))] ^= uint8_t(randomIn(1, 255));
        if (decoder(damaged.data(), damaged.size(), picture)) {
            // Only one of the two buffers is filled by a read; counting indexes times 4 lets one
            // check cover both the indexed and the true-colour result.
            ASSERT_EQ(picture.bgra.size() + picture.indexes.size() * 4,
                      size_t(picture.width) * size_t(picture.height) * 4);
        }
    }
}

// A project of three colour layers whose pixels are either their
// transparent colour or opaque, on one palette, with the clipboard over a
// fake desktop clipboard.
class TFrameClipboardTest : public qvtest::TUndoOperationTest {
protected:
    // SetUp adds layers until the stack holds this many.
    static constexpr int32_t kLayerCount = 3;

    // The project part factories are saved before the floating selection part is registered, and
    // TearDown puts the saved set back, so the registration does not leak into other tests.
    void SetUp() override {
        FSaved = qv::getProjectPartFactories();
        qv::registerFloatingSelectionProjectPart();
        TUndoOperationTest::SetUp();
        qv::TProjectLayerStack& stack = FProject->getLayerStack();
        while (int32_t(layers().size()) < kLayerCount)
            ASSERT_NE(stack.appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame), nullptr);
        // One random table serves every frame of every layer, so any palette index means the same
        // colour on every layer; expectedPicture relies on this.
        FTable = randomTable();
        // Transparent indexes are 3, 7 and 11 for the three layers. Roughly one pixel in three is
        // the layer's transparent index; the rest take indexes from 10 to 200.
        int32_t transparent = 3;
        for (qv::TProjectLayer* each : layers()) {
            // With the alpha plane removed, a pixel's visibility depends only on whether its
            // colour index equals the layer's transparent colour.
            each->getFramePlanes()->removePlane(kAlpha);
            each->setTransparentColor(transparent);
            each->setIsSelected(true);
            for (int32_t index = 1; index <= kFrames; ++index) {
                qv::TFrame& f = *frame(each, kColour, index);
                f.setPalette(FTable, qv::TFramePaletteStorageMode::fpsOverrideBackup);
                for (int32_t y = 0; y < kHeight; ++y)
                    for (int32_t x = 0; x < kWidth; ++x)
                        f.setPixel(x, y,
                                   randomInt(0, 2) == 0 ? uint8_t(transparent) : uint8_t(randomInt(10, 200)));
            }
            transparent += 4;
        }
        // The clipboard is built over the fake system clipboard, so every desktop read and write
        // in these tests goes to FSystem.
        FClipboard = std::make_unique<TFrameClipboard>(&FSystem);
    }
    // The clipboard is released before the base teardown runs, and the factories are restored
    // last, reversing the order SetUp used.
    void TearDown() override {
        FClipboard.reset();
        TUndoOperationTest::TearDown();
        qv::setProjectPartFactories(FSaved);
    }

    // Selects exactly the rectangle's pixels, from left to left plus width minus 1 and likewise
    // for the rows; the earlier selection is cleared first.
    void selectRectangle(const qv::TRectangle& area) {
        qv::TPixelSelection& selection = FProject->getPixelSelection();
        selection.setActive(true);
        selection.clear();
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x)
                selection.getMap()->setValue(x, y);
    }

    // The flattened active frame over the area as another program should
    // see it: the first layer whose pixel is not its transparent colour
    // gives the colour, opaque; no such layer gives transparent.
    std::vector<uint32_t> expectedPicture(const qv::TRectangle& area) {
        // Output is row-major over the area. 0 stands for a transparent pixel and any other value
        // is 0xFF in the top byte with the palette colour in ARGB order, so a pixel with index 42
        // gives 0xFF000000 plus red, green and blue of FTable[42].
        std::vector<uint32_t> out;
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x) {
                uint32_t value = 0;
                for (qv::TProjectLayer* each : layers()) {
                    const uint8_t index =
                        frame(each, kColour, FProject->getActiveFrameIndex())->getPixel(x, y);
                    // Layers are checked in stack order and the first non-transparent pixel ends
                    // the search, so earlier layers hide later ones.
                    if (int32_t(index) == each->getTransparentColor()) continue;
                    const qv::TRGBTableEntry& c = FTable[index];
                    value = 0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
                    break;
                }
                out.push_back(value);
            }
        return out;
    }

    // Turns a decoded picture into the same ARGB values that expectedPicture builds. The check i +
    // 3 below the size stops a trailing partial pixel from being read.
    static std::vector<uint32_t> pictureValues(const TClipboardPicture& picture) {
        std::vector<uint32_t> out;
        for (size_t i = 0; i + 3 < picture.bgra.size(); i += 4) {
            const uint8_t* p = picture.bgra.data() + i;
            // Fully transparent pixels carry no colour worth comparing.
            out.push_back(
                p[3] == 0 ? 0 : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
        return out;
    }

public:
    // Public so the case lambdas in thePasteSourceFollowsWhatTheDesktopClipboardHolds can call it
    // through the fixture reference. The spec is kept in FForeignSpec so tests can compare the
    // pasted indexes and palette with it; markedEntry sets that entry's fourth byte to 1, the
    // transparency marker.
    std::vector<uint8_t> foreignBmp8(int32_t width, int32_t height, int markedEntry = -1) {
        TBmpSpec spec = randomIndexedBmp(8, width, height);
        if (markedEntry >= 0) spec.table[size_t(markedEntry)][3] = 1;
        FForeignSpec = spec;
        return writeBmp(spec);
    }

    // The height is the pixel count divided by the width, so the vector must hold whole rows; 4
    // pixels at width 2 give 2 rows.
    std::vector<uint8_t> foreign32(const std::vector<uint32_t>& pixels, int32_t width) {
        TBmpSpec spec;
        spec.bits = 32;
        spec.width = width;
        spec.height = int32_t(pixels.size()) / width;
        spec.pixels = pixels;
        return writeBmp(spec);
    }

protected:
    // The factories as they were before SetUp, restored in TearDown.
    qv::TProjectPartFactories FSaved;
    qv::TRGBTable8 FTable{};
    TFakeSystemClipboard FSystem;
    std::unique_ptr<TFrameClipboard> FClipboard;
    // The last picture built by foreignBmp8.
    TBmpSpec FForeignSpec;
};

// A copy must put the image marker in the desktop text and offer both a PNG and a BMP. Each must
// decode to the flattened active frame over the selected area.
TEST_F(TFrameClipboardTest, copyOffersTheFlattenedActiveFrameAsPngAndBmpBesideTheMarker) {
    const qv::TRectangle area = qv::TRectangle::fromValues(3, 2, 17, 9);
    selectRectangle(area);
    // Frame 2 is chosen so the check shows the copy uses the active frame rather than frame 1.
    FProject->setActiveFrameIndex(2);
    ASSERT_TRUE(FClipboard->copySelectedPixels(*FProject, false, false));
    ASSERT_EQ(FSystem.text, std::string(qv::kClipboardImageMarker));
    ASSERT_EQ(FSystem.formats.count(qv::kClipboardPngFormat), 1u);
    ASSERT_EQ(FSystem.formats.count(qv::kClipboardBmpFormat), 1u);
    const std::vector<uint32_t> expected = expectedPicture(area);

    TClipboardPicture fromBmp;
    const std::vector<uint8_t>& bmp = FSystem.formats[qv::kClipboardBmpFormat];
    ASSERT_TRUE(qv::readClipboardBitmap(bmp.data(), bmp.size(), fromBmp));
    EXPECT_EQ(fromBmp.width, area.width);
    EXPECT_EQ(fromBmp.height, area.height);
    EXPECT_EQ(pictureValues(fromBmp), expected);

    TClipboardPicture fromPng;
    const std::vector<uint8_t>& png = FSystem.formats[qv::kClipboardPngFormat];
    ASSERT_TRUE(qv::getClipboardPngDecoder()(png.data(), png.size(), fromPng));
    EXPECT_EQ(pictureValues(fromPng), expected);
}

// After copying its own selection, the clipboard's details report every layer, the selected frames
// and a mask. The paste then rebuilds all three layers, with the selection map keeping the hole.
TEST_F(TFrameClipboardTest, aPasteOfTheOwnCopyTakesTheInternalDataWithAllLayersFramesAndMask) {
    selectRectangle(qv::TRectangle::fromValues(2, 1, 9, 8));
    // A hole in the selection stays a hole in the pasted mask.
    FProject->getPixelSelection().getMap()->clearValue(5, 4);
    // The two false arguments give a plain copy: per the later tests, true in the first merges the
    // layers into one and true in the second cuts the pixels.
    ASSERT_TRUE(FClipboard->copySelectedPixels(*FProject, false, false));
    TFrameClipboard::TDetails details;
    ASSERT_TRUE(FClipboard->getDetails(details));
    EXPECT_EQ(details.numberOfLayers, kLayerCount);
    // The frame count follows the frames selected on the timeline, not the project's total frame
    // count.
    EXPECT_EQ(details.frameCount, int32_t(FProject->getTimeLine().getSelectedFrames().size()));
    EXPECT_TRUE(details.maskAvailable);
    EXPECT_EQ(details.width, 9);
    EXPECT_EQ(details.height, 8);

    qv::TFloatingPixelDefinition pasted(FProject->getUid());
    ASSERT_TRUE(FClipboard->pasteTo(pasted));
    ASSERT_EQ(pasted.getPixelData()->getLayers().size(), size_t(kLayerCount));
    // The pasted map is relative to the area's corner (2,1), so the hole at project pixel (5,4)
    // shows at (3,3). Its neighbour (2,3) corresponds to project pixel (4,4), which is still
    // selected.
    EXPECT_FALSE(pasted.getSelectionMap()->getValue(3, 3));
    EXPECT_TRUE(pasted.getSelectionMap()->getValue(2, 3));
    // Every layer's pixels under the mask are the copied ones.
    for (size_t j = 0; j < size_t(kLayerCount); ++j) {
        qv::TFramePlanes* planes =
            pasted.getPixelData()->getLayers()[j]->getFrameProvider()->getSourceFramePlanes();
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 9; ++x)
                if (pasted.getSelectionMap()->getValue(x, y)) {
                    // Compares each selected pasted pixel of frame 1 with the project pixel
                    // shifted by the area's corner (2,1).
                    ASSERT_EQ(planes->getFrame(kColour, 1)->getPixel(x, y),
                              frame(layers()[j], kColour, 1)->getPixel(x + 2, y + 1));
                }
    }
}

// Each case sets up the clipboard, lets another program act, then checks what getDetails and
// pasteTo agree to give. Own data survives plain text from elsewhere, a foreign picture wins over
// it, and a marked picture without own data gives nothing.
TEST_F(TFrameClipboardTest, thePasteSourceFollowsWhatTheDesktopClipboardHolds) {
    selectRectangle(qv::TRectangle::fromValues(0, 0, 6, 5));
    struct TCase {
        const char* name;
        bool copyHere;
        // What another program does afterwards.
        std::function<void(TFakeSystemClipboard&, TFrameClipboardTest&)> elsewhere;
        // -1: nothing to paste; otherwise the layers the paste brings.
        int32_t expectedLayers;
        int32_t expectedWidth;
    };
    // Widths 11, 12 and 13 differ so that each case can tell which picture was pasted; 6 is the
    // width of the selected area.
    const std::vector<TCase> cases{
        {"copy here, paste here", true, [](TFakeSystemClipboard&, TFrameClipboardTest&) {}, kLayerCount, 6},
        {"copy here, text copied elsewhere", true,
         [](TFakeSystemClipboard& system, TFrameClipboardTest&) {
             system.formats.clear();
             system.text = "some text";
         },
         kLayerCount, 6},
        {"copy here, picture copied elsewhere", true,
         [](TFakeSystemClipboard& system, TFrameClipboardTest& test) {
             system.putForeign(qv::kClipboardBmpFormat, test.foreignBmp8(11, 4));
         },
         1, 11},
        {"picture with text copied elsewhere", false,
         [](TFakeSystemClipboard& system, TFrameClipboardTest& test) {
             system.putForeign(qv::kClipboardBmpFormat, test.foreignBmp8(12, 4), "not the marker");
         },
         1, 12},
        {"marked picture of another instance", false,
         [](TFakeSystemClipboard& system, TFrameClipboardTest& test) {
             system.putForeign(qv::kClipboardBmpFormat, test.foreignBmp8(13, 4), qv::kClipboardImageMarker);
         },
         -1, 0},
        {"nothing anywhere", false,
         [](TFakeSystemClipboard& system, TFrameClipboardTest&) { system.clear(); }, -1, 0},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.name);
        // Clearing first keeps the previous case's copy and desktop content from deciding this
        // one.
        FClipboard->clear();
        if (each.copyHere) {
            ASSERT_TRUE(FClipboard->copySelectedPixels(*FProject, false, false));
        }
        each.elsewhere(FSystem, *this);
        TFrameClipboard::TDetails details;
        const bool any = FClipboard->getDetails(details);
        qv::TFloatingPixelDefinition pasted(FProject->getUid());
        const bool pastedAny = FClipboard->pasteTo(pasted);
        // Both calls must refuse when the case expects nothing, and the rest of the checks are
        // skipped.
        if (each.expectedLayers < 0) {
            EXPECT_FALSE(any);
            EXPECT_FALSE(pastedAny);
            continue;
        }
        ASSERT_TRUE(any);
        ASSERT_TRUE(pastedAny);
        EXPECT_EQ(details.numberOfLayers, each.expectedLayers);
        EXPECT_EQ(int32_t(pasted.getPixelData()->getLayers().size()), each.expectedLayers);
        EXPECT_EQ(pasted.getSize().x, each.expectedWidth);
        EXPECT_EQ(details.width, each.expectedWidth);
    }
}

// Foreign pictures report one layer, one frame, a colour plane and no mask. A marked 8-bit entry
// gives that transparent index, and any alpha 0 pixel gives transparent index 0. Only alpha
// between 1 and 254 adds an alpha plane.
TEST_F(TFrameClipboardTest, detailsOfForeignPicturesTellTransparencyAndAlpha) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t transparent;
        bool alpha;
    };
    // Values are ARGB, so the top byte is alpha. 0x80405060 has alpha 128, and 0x00405060 has
    // alpha 0.
    const std::vector<TCase> cases{
        {"8 bits, entry 5 marked", foreignBmp8(7, 3, 5), 5, false},
        {"8 bits, nothing marked", foreignBmp8(7, 3), -1, false},
        {"32 bits, all opaque", foreign32({0xFF102030, 0xFF405060, 0xFF708090, 0xFFFFFFFF}, 2), -1, false},
        {"32 bits, some alpha 0", foreign32({0xFF102030, 0x00405060, 0xFF708090, 0xFFFFFFFF}, 2), 0, false},
        {"32 bits, one alpha 128", foreign32({0xFF102030, 0x80405060, 0xFF708090, 0xFFFFFFFF}, 2), -1, true},
        {"32 bits, alpha 0 and 128", foreign32({0x00102030, 0x80405060, 0xFF708090, 0xFFFFFFFF}, 2), 0, true},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.name);
        // putForeign replaces what the previous case left on the fake clipboard.
        FSystem.putForeign(qv::kClipboardBmpFormat, each.bytes);
        TFrameClipboard::TDetails details;
        ASSERT_TRUE(FClipboard->getDetails(details));
        EXPECT_EQ(details.transparentColorIndex, each.transparent);
        EXPECT_EQ(details.planes.contains(kAlpha), each.alpha);
        EXPECT_TRUE(details.planes.contains(kColour));
        EXPECT_EQ(details.frameCount, 1);
        EXPECT_EQ(details.numberOfLayers, 1);
        EXPECT_FALSE(details.maskAvailable);
    }
}

// A marked 8-bit picture pastes as one layer with its exact indexes, its full 256-entry palette
// and entry 5 as the transparent index. A 32-bit picture with partial alpha pastes with an alpha
// plane.
TEST_F(TFrameClipboardTest, aForeignPicturePastesWithItsIndexesAndAlpha) {
    FSystem.putForeign(qv::kClipboardBmpFormat, foreignBmp8(10, 6, 5));
    qv::TFloatingPixelDefinition pasted(FProject->getUid());
    ASSERT_TRUE(FClipboard->pasteTo(pasted));
    qv::TFramePlanes* planes =
        pasted.getPixelData()->getLayers()[0]->getFrameProvider()->getSourceFramePlanes();
    EXPECT_EQ(pasted.getPixelData()->getLayers()[0]->getFrameProvider()->getTransparentColorIndex(), 5);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(planes->getFrame(kColour, 1)->getPixel(x, y), FForeignSpec.pixels[size_t(y * 10 + x)]);
    // Only the red channel of the table is compared; entry i's red is the third byte of
    // spec.table[i].
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ(planes->getFrame(kColour, 1)->getRgbTablePtr()->at(i).red, FForeignSpec.table[i][2]);

    // A pixel at alpha 128 brings an alpha plane with that level.
    FSystem.putForeign(qv::kClipboardBmpFormat,
                       foreign32({0xFF102030, 0x80405060, 0x00708090, 0xFFFFFFFF}, 2));
    // With width 2, the four pixels are laid out as (0,0) 0xFF102030, (1,0) 0x80405060, (0,1)
    // 0x00708090 and (1,1) 0xFFFFFFFF. So the alpha plane must hold 128 at (1,0), 0 at (0,1) and
    // 255 at (1,1).
    qv::TFloatingPixelDefinition withAlpha(FProject->getUid());
    ASSERT_TRUE(FClipboard->pasteTo(withAlpha));
    qv::TFramePlanes* alphaPlanes =
        withAlpha.getPixelData()->getLayers()[0]->getFrameProvider()->getSourceFramePlanes();
    ASSERT_TRUE(alphaPlanes->contains(kAlpha));
    EXPECT_EQ(alphaPlanes->getFrame(kAlpha, 1)->getPixel(1, 0), 128);
    EXPECT_EQ(alphaPlanes->getFrame(kAlpha, 1)->getPixel(0, 1), 0);
    EXPECT_EQ(alphaPlanes->getFrame(kAlpha, 1)->getPixel(1, 1), 255);
}

// A picture 20 pixels wider and 9 taller than the frame is read at origin (0,0) with the last
// argument true. The frame keeps its size and takes the picture's top-left part.
TEST_F(TFrameClipboardTest, aPictureReadIntoAProjectFrameKeepsTheFrameSize) {
    FSystem.putForeign(qv::kClipboardBmpFormat, foreignBmp8(kWidth + 20, kHeight + 9));
    qv::TFrame& target = *frame(layers()[0], kColour, 1);
    ASSERT_TRUE(FClipboard->getImageDataFromSystemClipboard(
        target, nullptr, 0, 0, TFrameClipboard::TColorImportMode::cimReplace, -1, true));
    EXPECT_EQ(target.getWidth(), kWidth);
    EXPECT_EQ(target.getHeight(), kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(target.getPixel(x, y), FForeignSpec.pixels[size_t(y * (kWidth + 20) + x)]);
    // An origin a frame side away changes nothing and counts as done.
    const std::vector<uint8_t> before(target.Picture.getPointer(),
                                      target.Picture.getPointer() + kWidth * kHeight);
    // With the origin at x equal to kWidth the picture falls entirely outside the frame; the call
    // must still return true and leave the frame's pixels unchanged.
    EXPECT_TRUE(FClipboard->getImageDataFromSystemClipboard(
        target, nullptr, kWidth, 0, TFrameClipboard::TColorImportMode::cimReplace, -1, true));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), target.Picture.getPointer()));
}

// Reading a 256-colour picture into a fresh frame with a reserved transparent index 0, 7 or 200:
// no pixel may use that index. Every colour but one must look the same through the frame's
// palette, and the last argument false lets the frame take the picture's width.
TEST_F(TFrameClipboardTest, replacingColoursKeepsTheTargetsTransparentIndexFreeAndEveryColour) {
    for (const int32_t transparent : {0, 7, 200}) {
        SCOPED_TRACE(transparent);
        FSystem.putForeign(qv::kClipboardBmpFormat, foreignBmp8(32, 16));
        qv::TFrame target;
        ASSERT_TRUE(FClipboard->getImageDataFromSystemClipboard(
            target, nullptr, 0, 0, TFrameClipboard::TColorImportMode::cimReplace, transparent, false));
        ASSERT_EQ(target.getWidth(), 32);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const uint32_t original = FForeignSpec.pixels[size_t(y * 32 + x)];
                const uint8_t index = target.getPixel(x, y);
                // Compares with the int value of transparent, so index 200 and transparent 200
                // match as expected.
                ASSERT_NE(index, transparent) << x << "," << y;
                // Entry 255 has no room left and takes its nearest colour.
                if (original == 255) continue;
                const qv::TRGBTableEntry shown = target.getRgbTableEntry(index);
                ASSERT_EQ(shown.red, FForeignSpec.table[original][2]);
                ASSERT_EQ(shown.green, FForeignSpec.table[original][1]);
                ASSERT_EQ(shown.blue, FForeignSpec.table[original][0]);
            }
    }
}

// Three broken 8-bit pictures: 5000 colours claimed, a height of -40000, and data three bytes
// short. Each is put up under both the BMP and the PNG format, and getDetails, pasteTo and
// pasteDataToNewProject must all refuse every one.
TEST_F(TFrameClipboardTest, lyingOrHugePicturesGiveNothingToPaste) {
    std::vector<std::vector<uint8_t>> pictures;
    TBmpSpec spec = randomIndexedBmp(8, 4, 4);
    std::vector<uint8_t> bytes = writeBmp(spec);
    std::vector<uint8_t> colours = bytes;
    // Little-endian: 0x88 then 0x13 is 0x1388, which is 5000.
    colours[14 + 32] = 0x88; // 5000 colours used
    colours[14 + 33] = 0x13;
    pictures.push_back(colours);
    std::vector<uint8_t> tall = bytes;
    // Two's complement of -40000, written little-endian into the height field at offset 8 of the
    // info header.
    const uint32_t height = uint32_t(-40000);
    for (int i = 0; i < 4; ++i)
        tall[14 + 8 + size_t(i)] = uint8_t(height >> (8 * i));
    pictures.push_back(tall);
    pictures.push_back(std::vector<uint8_t>(bytes.begin(), bytes.end() - 3));
    for (const std::vector<uint8_t>& picture : pictures) {
        // The BMP bytes are also offered as PNG data, which is not valid PNG, so the PNG path must
        // refuse them too.
        for (const char* format : {qv::kClipboardBmpFormat, qv::kClipboardPngFormat}) {
            FSystem.putForeign(format, picture);
            TFrameClipboard::TDetails details;
            EXPECT_FALSE(FClipboard->getDetails(details));
            qv::TFloatingPixelDefinition pasted(FProject->getUid());
            EXPECT_FALSE(FClipboard->pasteTo(pasted));
            EXPECT_FALSE(FClipboard->pasteDataToNewProject(*FProject));
        }
    }
}

// A merged copy gives one layer; clear then empties the internal data and the fake desktop
// clipboard, dropping both the formats and the marker text.
TEST_F(TFrameClipboardTest, clearEmptiesBothClipboardsAndMergeMakesOneLayer) {
    selectRectangle(qv::TRectangle::fromValues(1, 1, 5, 5));
    // The second argument true merges the layers, so the details report 1 layer instead of
    // kLayerCount.
    ASSERT_TRUE(FClipboard->copySelectedPixels(*FProject, true, false));
    EXPECT_EQ(FClipboard->getDetails().numberOfLayers, 1);
    EXPECT_FALSE(FClipboard->isEmpty());
    FClipboard->clear();
    EXPECT_TRUE(FClipboard->isEmpty());
    EXPECT_FALSE(FClipboard->hasContent());
    EXPECT_TRUE(FSystem.formats.empty());
    EXPECT_FALSE(FSystem.text.has_value());
}

// A cut sets every selected pixel of each layer's frame 1 to that layer's transparent colour as
// one history step. Undoing it restores the snapshot, while the clipboard keeps its copy of all
// layers.
TEST_F(TFrameClipboardTest, aCutTakesThePixelsAsOneUndoStep) {
    const qv::TRectangle area = qv::TRectangle::fromValues(4, 2, 6, 5);
    selectRectangle(area);
    const qvtest::TUndoSnapshot before = snapshot();
    const int32_t steps = history()->getCount();
    // The third argument true makes this a cut.
    ASSERT_TRUE(FClipboard->copySelectedPixels(*FProject, false, true));
    EXPECT_EQ(history()->getCount(), steps + 1);
    for (qv::TProjectLayer* each : layers())
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x)
                ASSERT_EQ(frame(each, kColour, 1)->getPixel(x, y), each->getTransparentColor());
    qv::TProcessedOperationUiConnector connector(FProject.get());
    // differences returns an empty string when the snapshots match.
    ASSERT_TRUE(history()->undo(&connector));
    EXPECT_EQ(qvtest::differences(snapshot(), before), "");
    // Undo restores the project only; the copied data stays on the clipboard.
    EXPECT_EQ(FClipboard->getDetails().numberOfLayers, kLayerCount);
}

// The whole frame is copied, then pasted into a separate project. The paste must refuse frame
// counts other than the clipboard's and, once they match, rebuild every layer with its caption,
// transparent colour and the pixels of each copied frame.
TEST_F(TFrameClipboardTest, aNewProjectTakesEveryLayerOfTheInternalData) {
    selectRectangle(qv::TRectangle::fromValues(0, 0, kWidth, kHeight));
    layers()[1]->setCaption("middle");
    ASSERT_TRUE(FClipboard->copySelectedPixels(*FProject, false, false));
    const TFrameClipboard::TDetails details = FClipboard->getDetails();
    qv::TProject target;
    ASSERT_TRUE(
        target.getLayerStack().setDimensions(qv::TPlaneTypeSet{kColour}, details.width, details.height, 1));
    // A project of another frame count does not take the layers.
    if (details.frameCount > 1) {
        EXPECT_FALSE(FClipboard->pasteDataToNewProject(target));
    }
    // One more frame than the source project has cannot equal the number of copied frames, so the
    // paste must refuse.
    ASSERT_TRUE(target.setFrameCount(kFrames + 1));
    EXPECT_FALSE(FClipboard->pasteDataToNewProject(target));
    ASSERT_TRUE(target.setFrameCount(details.frameCount));
    ASSERT_TRUE(FClipboard->pasteDataToNewProject(target));
    const std::vector<int32_t> frames = FProject->getTimeLine().getSelectedFrames();
    ASSERT_EQ(target.getLayerStack().getCount(), kLayerCount);
    // Layer captions keep their stack position: the copy of layer 1 keeps the caption "middle".
    EXPECT_EQ(target.getLayerStack().getLayer(1)->getCaption(), "middle");
    for (int32_t j = 0; j < kLayerCount; ++j) {
        qv::TProjectLayer* made = target.getLayerStack().getLayer(j);
        EXPECT_EQ(made->getTransparentColor(), layers()[size_t(j)]->getTransparentColor());
        // Frame f of the new project must equal the f-th selected frame of the source, so frames
        // map in the order getSelectedFrames gives them.
        for (int32_t f = 1; f <= details.frameCount; ++f)
            ASSERT_TRUE(made->getFramePlanes()
                            ->getFrame(kColour, f)
                            ->equals(*frame(layers()[size_t(j)], kColour, frames[size_t(f - 1)])))
                << "layer " << j << " frame " << f;
    }
}

} // namespace frameClipboardTest
