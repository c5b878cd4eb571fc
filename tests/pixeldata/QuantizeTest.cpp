/*
 * Tests turning pictures into 8-bit palette frames. quantizeBitmap handles 24- and 32-bit bitmaps,
 * keeping colours exactly when they fit or running the two-pass quantizer when they do not. Other
 * tests cover collectBitmapColors, reduceColorSet, dithering a frame to a new table, and
 * resampleColors after a table change. The 32-bit surface paths with a transparent index and an
 * optional alpha frame are tested too, as is buildSharedPalette across frame containers. Helpers
 * build pictures from a per-pixel colour function and read each pixel back through its frame
 * table. The progress sink and escape hook are process-wide, so the fixture clears them after each
 * test.
 */
#include "pixeldata/Quantize.h"

#include "pixeldata/JQuant2.h"
#include "pixeldata/apResampler.h"

#include "appframe/apSystemUtils.h"
#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "platform/apPlatformBitmap.h"
#include "support/qvTestFrames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace qv;

namespace {

using TColourAt = std::function<TColorRGB(int32_t x, int32_t y)>;

// Writes each pixel as blue, green, red bytes. Any format other than pf24bit gets a fourth byte
// holding the given alpha.
TPlatformBitmap makeBitmap(TPixelFormat format, int32_t width, int32_t height, const TColourAt& colourAt,
                           uint8_t alpha = 255) {
    TPlatformBitmap bitmap;
    bitmap.setPixelFormat(format);
    bitmap.setSize(width, height);
    const int32_t step = format == TPixelFormat::pf24bit ? 3 : 4;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap.getScanline(y);
        for (int32_t x = 0; x < width; ++x) {
            const TColorRGB c = colourAt(x, y);
            row[x * step] = c.blue();
            row[x * step + 1] = c.green();
            row[x * step + 2] = c.red();
            if (step == 4) row[x * step + 3] = alpha;
        }
    }
    return bitmap;
}

// Reads the colour a viewer would see: the table entry named by the pixel's index.
TColorRGB shownColour(const TFrame& frame, int32_t x, int32_t y) {
    const TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
    return TColorRGB::fromChannels(e.red, e.green, e.blue);
}

// 200 distinct colours on a 20 x 10 picture; the colour of (19, 9) occurs nowhere else.
TColorRGB twoHundredColours(int32_t x, int32_t y) {
    const int32_t i = y * 20 + x;
    // The third channel is i itself, from 0 to 199, so all 200 pixels differ. Pixel (0, 0) is
    // black.
    return TColorRGB::fromChannels(i * 7 % 256, i * 13 % 251, i);
}

std::unique_ptr<TFrame> sizedFrame(int32_t width, int32_t height) {
    auto frame = std::make_unique<TFrame>();
    frame->resize(width, height);
    return frame;
}

// Records every progress value so tests can check that progress starts at 1 and ends at -1.
class TRecordingSink : public IProgressSink {
public:
    std::vector<int32_t> values;
    intptr_t progressMessage(int32_t, int32_t value) override {
        values.push_back(value);
        return 0;
    }
};

class TQuantizeTest : public ::testing::Test {
protected:
    // Clearing both hooks here keeps a sink or escape hook from reaching later tests, even when a
    // test fails part way.
    void TearDown() override {
        setProgressSink(nullptr);
        setEscapeKeyStateHook(nullptr);
    }
};

} // namespace

using TQuantizeBitmap = TQuantizeTest;

TEST_F(TQuantizeBitmap, twoHundredColoursComeThroughExactly) {
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        const TPlatformBitmap bitmap = makeBitmap(format, 20, 10, twoHundredColours);
        auto frame = sizedFrame(20, 10);
        // Starting the error text at "x" shows that the call clears it on success.
        std::string error = "x";
        quantizeBitmap(bitmap, *frame, 256, 0, false, error);
        EXPECT_EQ(error, "");

        // The table is the collected colours in the colour sorter's order.
        int32_t count = 0;
        auto expected = collectBitmapColors(bitmap, count);
        ASSERT_TRUE(expected);
        EXPECT_EQ(count, 200);
        // The frame table must equal the collected colours once sorted, in the current table and
        // in the backup.
        expected->sort();
        EXPECT_EQ(*frame->getRgbTablePtr(), expected->rgbTable());
        EXPECT_EQ(*frame->getBackupRgbTablePtr(), expected->rgbTable());
        int32_t black = 0;
        for (const TRGBTableEntry& e : *frame->getRgbTablePtr())
            if (e.red == 0 && e.green == 0 && e.blue == 0) ++black;
        EXPECT_EQ(black, 57); // 56 unused entries and the colour of pixel (0, 0)

        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x)
                ASSERT_EQ(shownColour(*frame, x, y), twoHundredColours(x, y)) << x << "," << y;
    }
}

TEST_F(TQuantizeBitmap, manyColoursAreReducedToAtMostTheCount) {
    auto gradient = [](int32_t x, int32_t y) { return TColorRGB::fromChannels(x * 4, y * 4, (x + y) * 2); };
    const TPlatformBitmap bitmap = makeBitmap(TPixelFormat::pf24bit, 64, 64, gradient);
    // A 64 x 64 gradient has far more than 16 colours, so these runs take the quantizer path, with
    // and without dithering.
    for (int32_t dither : {0, cDitherFloydSteinberg}) {
        auto frame = sizedFrame(64, 64);
        std::string error;
        quantizeBitmap(bitmap, *frame, 16, dither, false, error);
        EXPECT_EQ(error, "");
        // The result must use between 8 and 16 table entries.
        EXPECT_LE(frame->countColorsUsed(), 16);
        EXPECT_GE(frame->countColorsUsed(), 8);
        EXPECT_EQ(*frame->getRgbTablePtr(), *frame->getBackupRgbTablePtr());
        // The mean error stays small.
        double error2 = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const TColorRGB a = shownColour(*frame, x, y), b = gradient(x, y);
                error2 += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                          std::abs(a.blue() - b.blue());
            }
        // The mean absolute error per channel must stay under 25 without dithering and under 40
        // with it.
        EXPECT_LT(error2 / (64 * 64 * 3), dither ? 40.0 : 25.0);
    }
}

TEST_F(TQuantizeBitmap, theTableEndsSortedByColour) {
    auto gradient = [](int32_t x, int32_t y) { return TColorRGB::fromChannels(x * 8, y * 8, 255 - x * 8); };
    const TPlatformBitmap bitmap = makeBitmap(TPixelFormat::pf24bit, 32, 32, gradient);
    auto frame = sizedFrame(32, 32);
    std::string error;
    // Sorting an already sorted table must change nothing, which shows the frame table is left in
    // the sorter's order.
    quantizeBitmap(bitmap, *frame, 32, 0, false, error);
    TColorTable resorted;
    resorted.setPalette(*frame->getRgbTablePtr());
    resorted.sort();
    EXPECT_EQ(resorted.rgbTable(), *frame->getRgbTablePtr());
}

TEST_F(TQuantizeBitmap, theFramePaletteIsKept) {
    auto gradient = [](int32_t x, int32_t y) { return TColorRGB::fromChannels(x * 8, y * 8, 128); };
    const TPlatformBitmap bitmap = makeBitmap(TPixelFormat::pf24bit, 32, 32, gradient);
    auto frame = sizedFrame(32, 32);
    // Entries 4 to 255 repeat entry 0's colour (0, 0, 128), so a pixel nearest that colour could
    // match several indexes. The test requires that none of 4 to 255 is used.
    TRGBTable8 table{};
    table[0] = {0, 0, 128, 0};
    table[1] = {255, 0, 128, 0};
    table[2] = {0, 255, 128, 0};
    table[3] = {255, 255, 128, 0};
    for (int32_t i = 4; i < 256; ++i)
        table[i] = {0, 0, 128, 0};
    frame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    std::string error;
    // Passing true keeps the frame's table. Pixels are only mapped to their nearest entry, so
    // corner (31, 0), colour (248, 0, 128), gets index 1.
    quantizeBitmap(bitmap, *frame, 16, 0, true, error);
    EXPECT_EQ(*frame->getRgbTablePtr(), table);
    EXPECT_EQ(*frame->getBackupRgbTablePtr(), table);
    EXPECT_EQ(frame->getPixel(0, 0), 0);
    EXPECT_EQ(frame->getPixel(31, 0), 1);
    EXPECT_EQ(frame->getPixel(0, 31), 2);
    EXPECT_EQ(frame->getPixel(31, 31), 3);
    frame->countColorsUsed();
    for (int32_t i = 4; i < 256; ++i)
        EXPECT_EQ(frame->RGBCount[i], 0) << i;
}

// The bitmap is 8 x 3 and the frame 4 x 6. Only the shared 4 x 3 area is converted, and row 2
// shows the first four bitmap colours.
TEST_F(TQuantizeBitmap, onlyTheSmallerSizeIsProcessed) {
    const TPlatformBitmap bitmap = makeBitmap(TPixelFormat::pf24bit, 8, 3, [](int32_t x, int32_t) {
        return TColorRGB::fromChannels(x * 30, 0, 0);
    });
    auto frame = sizedFrame(4, 6);
    std::string error;
    quantizeBitmap(bitmap, *frame, 256, 0, false, error);
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(shownColour(*frame, x, 2), TColorRGB::fromChannels(x * 30, 0, 0));
}

TEST_F(TQuantizeBitmap, otherFormatsGiveTheErrorTextAndChangeNothing) {
    for (TPixelFormat format :
         {TPixelFormat::pf8bit, TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pfDevice}) {
        TPlatformBitmap bitmap;
        bitmap.setPixelFormat(format);
        bitmap.setSize(4, 4);
        auto frame = sizedFrame(4, 4);
        // The frame is filled with index 3 and its table saved, so any change by the failing call
        // would show.
        frame->fill(3);
        const TRGBTable8 before = *frame->getRgbTablePtr();
        std::string error;
        quantizeBitmap(bitmap, *frame, 16, 0, false, error);
        EXPECT_EQ(error, getText("STRING_CONST.021B"));
        EXPECT_EQ(error, "The picture is not a 24-bit bitmap.");
        EXPECT_EQ(frame->getPixel(2, 2), 3);
        EXPECT_EQ(*frame->getRgbTablePtr(), before);
        // count starts at 5 so that the null result, not the count, is what is checked.
        int32_t count = 5;
        EXPECT_EQ(collectBitmapColors(bitmap, count), nullptr);
    }
}

TEST_F(TQuantizeBitmap, badColourCountsRaiseTheirCodesAndEndTheProgress) {
    auto noise = [](int32_t x, int32_t y) { return TColorRGB::fromChannels(x * 9, y * 9, x * y); };
    const TPlatformBitmap bitmap = makeBitmap(TPixelFormat::pf24bit, 24, 24, noise);
    // 0 and 300 colours must fail with the quantizer's codes 57 and 58, even when reached through
    // quantizeBitmap.
    for (const auto& [count, code] : {std::pair{0, 57}, std::pair{300, 58}}) {
        TRecordingSink sink;
        setProgressSink(&sink);
        auto frame = sizedFrame(24, 24);
        std::string error;
        try {
            quantizeBitmap(bitmap, *frame, count, 0, false, error);
            ADD_FAILURE() << count;
        } catch (const EJPEG& e) {
            EXPECT_EQ(e.getCode(), code);
            EXPECT_EQ(std::string(e.what()), "JPEG ERROR -- #" + std::to_string(code));
        }
        // Progress must still start at 1 and end at -1 although the exception leaves
        // quantizeBitmap.
        ASSERT_FALSE(sink.values.empty());
        EXPECT_EQ(sink.values.front(), 1);
        EXPECT_EQ(sink.values.back(), -1);
    }
}

TEST_F(TQuantizeBitmap, collectingStopsAtTheTwoHundredFiftySeventhColour) {
    auto colours = [](int32_t x, int32_t y) { return TColorRGB::fromChannels(x, y, 0); };
    int32_t count = 0;
    // Sixteen by sixteen pixels of (x, y, 0) give exactly 256 colours, which are collected.
    // Seventeen columns give 272 colours, and collection gives up with null.
    EXPECT_NE(collectBitmapColors(makeBitmap(TPixelFormat::pf24bit, 16, 16, colours), count), nullptr);
    EXPECT_EQ(count, 256);
    EXPECT_EQ(collectBitmapColors(makeBitmap(TPixelFormat::pf24bit, 17, 16, colours), count), nullptr);
}

TEST(TReduceColorSet, keepsFewColoursAndReducesMany) {
    THashMap<int32_t, int32_t> few;
    few.putValue(0xFF0000, 5);
    few.putValue(0x00FF00, 5);
    few.putValue(0x0000FF, 5);
    // With only three keys and a limit of 8, every key stays, each value becomes 1, and no key
    // gains bits above 24.
    reduceColorSet(few, 8);
    EXPECT_EQ(few.size(), 3u);
    for (const auto& [key, value] : few) {
        EXPECT_EQ(value, 1);
        EXPECT_EQ(key & ~0xFFFFFF, 0);
    }

    THashMap<int32_t, int32_t> many;
    for (int32_t i = 0; i < 40000; ++i)
        many.putValue((i * 2654435761u) & 0xFFFFFF, 0);
    const size_t keys = many.size();
    EXPECT_GT(keys, 32768u);
    reduceColorSet(many, 8);
    EXPECT_EQ(many.size(), 8u);

    THashMap<int32_t, int32_t> empty;
    reduceColorSet(empty, 8);
    EXPECT_TRUE(empty.isEmpty());
}

using TDitherFrameToPalette = TQuantizeTest;

// A flat gray of 128 dithered to a black-and-white table must use only indexes 0 and 1, with about
// half of them white. Both the current table and the backup become the new table.
TEST_F(TDitherFrameToPalette, grayBecomesAPatternOfBlackAndWhite) {
    auto frame = sizedFrame(32, 32);
    TRGBTable8 gray{};
    gray[7] = {128, 128, 128, 0};
    frame->setPalette(gray, TFramePaletteStorageMode::fpsOverrideBackup);
    frame->fill(7);
    TRGBTable8 blackWhite{};
    blackWhite[1] = {255, 255, 255, 0};
    TRecordingSink sink;
    setProgressSink(&sink);
    // An empty escape hook means dithering runs to the end, and progress must still go from 1 to
    // -1.
    ditherFrameToPalette(*frame, blackWhite, {});
    EXPECT_EQ(*frame->getRgbTablePtr(), blackWhite);
    EXPECT_EQ(*frame->getBackupRgbTablePtr(), blackWhite);
    frame->countColorsUsed();
    EXPECT_EQ(frame->RGBCount[0] + frame->RGBCount[1], 32 * 32);
    EXPECT_NEAR(frame->RGBCount[1], 32 * 32 / 2, 32 * 32 / 10);
    EXPECT_EQ(sink.values.front(), 1);
    EXPECT_EQ(sink.values.back(), -1);
}

TEST_F(TDitherFrameToPalette, escapeMapsTheRemainingRowsToTheNearestColours) {
    auto frame = sizedFrame(8, 4);
    TRGBTable8 table{};
    table[9] = {250, 250, 250, 0};
    table[4] = {20, 20, 20, 0};
    frame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    frame->fill(9);
    // Every pixel shows (250, 250, 250) except (3, 2), which shows (20, 20, 20).
    frame->setPixel(3, 2, 4);
    int escapeAsked = 0;
    const auto escapeDown = [&] {
        ++escapeAsked;
        return true;
    };
    TRGBTable8 blackWhite{};
    blackWhite[1] = {255, 255, 255, 0};
    blackWhite[9] = {90, 0, 0, 0}; // the old index now holds another colour
    ditherFrameToPalette(*frame, blackWhite, escapeDown);
    // The hook is asked once, and answering true ends dithering without leaving any row unmapped.
    EXPECT_EQ(escapeAsked, 1);
    // Row 0 was dithered; the rest show the nearest colours under the new table.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(frame->getPixel(x, y), x == 3 && y == 2 ? 0 : 1) << x << "," << y;
    EXPECT_EQ(*frame->getRgbTablePtr(), blackWhite);
    EXPECT_EQ(*frame->getBackupRgbTablePtr(), blackWhite);
}

TEST_F(TDitherFrameToPalette, escapeDuringResampleColorsKeepsEveryPixelsColour) {
    auto frame = sizedFrame(6, 5);
    TRGBTable8 before{};
    for (int i = 0; i < 6; ++i)
        before[size_t(i)] = {uint8_t(i * 50), uint8_t(i * 50), uint8_t(i * 50), 0};
    frame->setPalette(before, TFramePaletteStorageMode::fpsOverrideBackup);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            frame->setPixel(x, y, static_cast<uint8_t>(x));
    // The new table holds the same grays in reverse order.
    TRGBTable8 reversed{};
    for (int i = 0; i < 6; ++i)
        reversed[size_t(5 - i)] = before[size_t(i)];
    // With fpsBackupCurrent, the pixels' former colours are still available to resampleColors,
    // which the checks below depend on.
    frame->setPalette(reversed, TFramePaletteStorageMode::fpsBackupCurrent);
    // The escape hook answers true at once. Rows from 1 on must still show their old gray at its
    // new index 5 - x, and row 0 is not pinned.
    frame->resampleColors([] { return true; });
    EXPECT_EQ(*frame->getRgbTablePtr(), reversed);
    for (int32_t y = 1; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(frame->getPixel(x, y), 5 - x) << x << "," << y;
}

TEST_F(TDitherFrameToPalette, resampleColorsDithersToTheNewTableOnlyWhenTablesDiffer) {
    auto frame = sizedFrame(16, 16);
    TRGBTable8 gray{};
    gray[2] = {128, 128, 128, 0};
    frame->setPalette(gray, TFramePaletteStorageMode::fpsOverrideBackup);
    frame->fill(2);
    // With the table unchanged, resampling leaves every pixel as it was.
    frame->resampleColors({});
    EXPECT_EQ(frame->getPixel(5, 5), 2);

    TRGBTable8 blackWhite{};
    blackWhite[1] = {255, 255, 255, 0};
    frame->setPalette(blackWhite, TFramePaletteStorageMode::fpsBackupCurrent);
    frame->resampleColors({});
    EXPECT_EQ(*frame->getRgbTablePtr(), blackWhite);
    EXPECT_EQ(*frame->getBackupRgbTablePtr(), blackWhite);
    frame->countColorsUsed();
    // After the change to black and white, all 256 pixels use index 0 or 1, and about half are
    // white.
    EXPECT_EQ(frame->RGBCount[0] + frame->RGBCount[1], 256);
    EXPECT_NEAR(frame->RGBCount[1], 128, 26);
}

namespace {

using TPixelAt = std::function<TPixelARGB(int32_t x, int32_t y)>;

std::unique_ptr<TSurface32> makeSurface(int32_t width, int32_t height, const TPixelAt& pixelAt) {
    auto surface = std::make_unique<TSurface32>();
    surface->setSize(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            surface->getScanline(y)[x] = pixelAt(x, y);
    return surface;
}

TColorRGB colourOf(TPixelARGB p) {
    // Drops the top byte, which holds alpha, and keeps the low 24 colour bits.
    return TColorRGB(p.value & 0xFFFFFF);
}

// Dark and bright colours, each in a cell of its own: the colour sorter's
// chain reaches black before it has visited every bright colour.
TPixelARGB darkAndBright(int32_t x, int32_t y) {
    const int32_t i = y * 20 + x;
    // Even pixels are dark and odd pixels bright, each colour in a cell of its own.
    if (i % 2 == 0) return TPixelARGB::fromChannels(255, (i % 5) * 8, (i / 5 % 4) * 4, (i / 20) * 8);
    return TPixelARGB::fromChannels(255, 255 - (i % 7) * 8, 255 - (i / 7 % 8) * 4, 160 + (i / 56) * 8);
}

// The colour the quantiser itself maps each pixel to, in its own order.
std::vector<TColorRGB> quantiserColours(const TSurface32& surface, int32_t colours) {
    const int32_t width = surface.getWidth();
    TTwoPassQuantizer quantizer(width, colours, TTwoPassQuantizer::TDitherMode::dmNone);
    std::vector<uint8_t> samples(width * 3);
    auto readRow = [&](int32_t y) {
        for (int32_t x = 0; x < width; ++x) {
            const TPixelARGB p = surface.getScanline(y)[x];
            samples[x * 3] = p.blue();
            samples[x * 3 + 1] = p.green();
            samples[x * 3 + 2] = p.red();
        }
    };
    quantizer.startHistogramPass();
    for (int32_t y = 0; y < surface.getHeight(); ++y) {
        readRow(y);
        quantizer.addHistogramRow(samples.data(), width);
    }
    quantizer.selectColors();
    quantizer.startMappingPass();
    std::vector<TColorRGB> result;
    std::vector<uint8_t> indexes(width);
    for (int32_t y = 0; y < surface.getHeight(); ++y) {
        readRow(y);
        quantizer.mapRow(samples.data(), indexes.data());
        for (uint8_t i : indexes)
            result.push_back(TColorRGB::fromChannels(quantizer.getColorMapEntry(2, i),
                                                     quantizer.getColorMapEntry(1, i),
                                                     quantizer.getColorMapEntry(0, i)));
    }
    return result;
}

} // namespace

TEST(TQuantizeBitmap32, exactPaletteKeepsEveryColourBesideTheTransparentIndex) {
    const TPixelARGB pixels[] = {TPixelARGB(0xFFFFFFFF), TPixelARGB(0xFFFF0000), TPixelARGB(0xFF00FF00),
                                 TPixelARGB(0xFF0000FF), TPixelARGB(0x00123456), TPixelARGB(0xFF000000)};
    auto surface = makeSurface(6, 1, [&](int32_t x, int32_t) { return pixels[x]; });
    // Index 0, a middle index and 255 are each tried as the transparent index.
    for (int32_t transparent : {0, 3, 255}) {
        auto frame = sizedFrame(6, 1);
        quantizeBitmap32(*surface, *frame, nullptr, transparent);
        for (int32_t x = 0; x < 6; ++x) {
            // Only the pixel with alpha 0 may use the transparent index. Every opaque pixel, black
            // included, must avoid it and show its exact colour.
            if (pixels[x].alpha() == 0) {
                EXPECT_EQ(frame->getPixel(x, 0), transparent);
                continue;
            }
            EXPECT_NE(frame->getPixel(x, 0), transparent) << x << " with " << transparent;
            EXPECT_EQ(shownColour(*frame, x, 0), colourOf(pixels[x])) << x << " with " << transparent;
        }
    }
}

TEST(TQuantizeBitmap32, exactPaletteWithoutTransparentIndexIsTheSortedColours) {
    auto surface = makeSurface(
        20, 10, [](int32_t x, int32_t y) { return TPixelARGB(0xFF000000u | twoHundredColours(x, y).value); });
    auto frame = sizedFrame(20, 10);
    // -1 means no index is reserved, so the table is just the 200 collected colours, sorted.
    quantizeBitmap32(*surface, *frame, nullptr, -1);
    int32_t count = 0;
    auto expected = collectBitmap32Colors(*surface, count);
    ASSERT_TRUE(expected);
    EXPECT_EQ(count, 200);
    expected->sort();
    EXPECT_EQ(*frame->getRgbTablePtr(), expected->rgbTable());
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(shownColour(*frame, x, y), twoHundredColours(x, y));
}

TEST(TQuantizeBitmap32, quantisedColoursAreAllKeptAfterSorting) {
    auto surface = makeSurface(20, 30, darkAndBright);
    for (int32_t transparent : {-1, 0, 7}) {
        auto frame = sizedFrame(20, 30);
        quantizeBitmap32(*surface, *frame, nullptr, transparent);
        // When an index is reserved, only 255 colours remain for the quantizer. Every pixel must
        // show the colour the quantizer alone gives it, so sorting must keep all of those colours.
        const std::vector<TColorRGB> expected = quantiserColours(*surface, transparent == -1 ? 256 : 255);
        int32_t wrong = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 20; ++x)
                if (shownColour(*frame, x, y) != expected[y * 20 + x]) ++wrong;
        EXPECT_EQ(wrong, 0) << "transparent index " << transparent;
        if (transparent != -1) {
            frame->countColorsUsed();
            // All pixels are opaque, so the reserved index must stay unused.
            EXPECT_EQ(frame->RGBCount[transparent], 0);
        }
    }
}

TEST(TQuantizeBitmap32, threeHundredColoursWithATransparentIndex) {
    auto surface = makeSurface(30, 10, [](int32_t x, int32_t y) {
        const int32_t i = y * 30 + x;
        // Column 0 has alpha 0, and the other 290 pixels give far more opaque colours than fit,
        // which forces quantizing.
        return TPixelARGB::fromChannels(x == 0 ? 0 : 255, i % 256, i * 3 % 256, i / 2);
    });
    auto frame = sizedFrame(30, 10);
    quantizeBitmap32(*surface, *frame, nullptr, 0);
    frame->countColorsUsed();
    // Index 0 is kept for the transparent pixels alone: the opaque ones share
    // the other 255 entries.
    EXPECT_EQ(frame->RGBCount[0], 10);
    for (int32_t y = 0; y < 10; ++y)
        EXPECT_EQ(frame->getPixel(0, y), 0);
}

namespace {

void setIdentityGrays(TFrame& alphaFrame) {
    alphaFrame.setGrayPalette(qvtest::identityGrayTable());
}

} // namespace

TEST(TMapBitmap32, alphaGoesToTheNearestGrayOfTheAlphaFrame) {
    auto surface =
        makeSurface(4, 1, [](int32_t x, int32_t) { return TPixelARGB::fromChannels(x * 80, 1, 2, 3); });
    auto alpha = sizedFrame(4, 1);
    // Identity grays make the nearest gray index equal to the alpha value itself: alphas 0, 80,
    // 160 and 240 give those indexes.
    setIdentityGrays(*alpha);
    mapBitmap32AlphaToFrame(*surface, *alpha);
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(alpha->getPixel(x, 0), x * 80);

    // Only two levels: every value goes to the nearer one.
    TByteArray8 twoLevels{};
    twoLevels.fill(255);
    twoLevels[0] = 0;
    // Index 0 is gray 0 and every other index is gray 255. Alpha 240 goes to 255, and the first
    // index holding it is 1.
    alpha->setGrayPalette(twoLevels);
    mapBitmap32AlphaToFrame(*surface, *alpha);
    EXPECT_EQ(alpha->getPixel(0, 0), 0);
    EXPECT_EQ(alpha->getPixel(3, 0), 1);
}

TEST(TMapBitmap32, coloursSkipTheTransparentIndexAndResolveAlpha) {
    TRGBTable8 table{};
    table[0] = {255, 255, 255, 0};
    table[1] = {250, 250, 250, 0};
    table[2] = {200, 0, 0, 0};
    const TPixelARGB pixels[] = {TPixelARGB(0xFFFFFFFF), TPixelARGB(0x10C80000), TPixelARGB(0xFFC80000),
                                 TPixelARGB(0x80C80000)};
    auto surface = makeSurface(4, 1, [&](int32_t x, int32_t) { return pixels[x]; });

    auto frame = sizedFrame(4, 1);
    frame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    mapBitmap32ToFramePalettes(*surface, *frame, nullptr, 0);
    EXPECT_EQ(frame->getPixel(0, 0), 1); // white, but index 0 is skipped
    EXPECT_EQ(frame->getPixel(1, 0), 0); // alpha 16 is at most 20: the transparent index
    EXPECT_EQ(frame->getPixel(2, 0), 2);
    EXPECT_EQ(frame->getPixel(3, 0), 2); // half red over white is still nearest red

    auto alpha = sizedFrame(4, 1);
    setIdentityGrays(*alpha);
    // Given an alpha frame, the alpha values go there unchanged, and the colours are mapped as if
    // opaque.
    mapBitmap32ToFramePalettes(*surface, *frame, alpha.get(), 0);
    EXPECT_EQ(frame->getPixel(1, 0), 2); // with an alpha frame no alpha resolving
    EXPECT_EQ(alpha->getPixel(1, 0), 0x10);
    EXPECT_EQ(alpha->getPixel(3, 0), 0x80);

    // With -1 no index is reserved. White may take index 0, and the nearly transparent red maps by
    // its colour to index 2.
    mapBitmap32ToFramePalettes(*surface, *frame, nullptr, -1);
    EXPECT_EQ(frame->getPixel(0, 0), 0);
    EXPECT_EQ(frame->getPixel(1, 0), 2);
}

TEST(TQuantizeBitmap32, ditheredFormFillsTheAlphaFrameAndTheColours) {
    auto surface = makeSurface(20, 10, [](int32_t x, int32_t y) {
        // Alpha is x * 12, from 0 to 228, and the 200 colours fit in 256, so colours and alpha
        // must come through exactly despite the dithering flag.
        return TPixelARGB((uint32_t(x * 12) << 24) | twoHundredColours(x, y).value);
    });
    auto frame = sizedFrame(20, 10);
    auto alpha = sizedFrame(20, 10);
    setIdentityGrays(*alpha);
    std::string error = "x";
    quantizeBitmap32Dithered(*surface, *frame, alpha.get(), 256, cDitherFloydSteinberg, false, error);
    EXPECT_EQ(error, "");
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            ASSERT_EQ(shownColour(*frame, x, y), twoHundredColours(x, y));
            ASSERT_EQ(alpha->getPixel(x, y), x * 12);
        }
}

namespace {

// Frames are numbered from 1 up to the given count.
std::unique_ptr<TFrameContainer> containerOf(int32_t frames, int32_t width, int32_t height,
                                             const std::function<void(TFrame&, int32_t)>& paint) {
    auto container = std::make_unique<TFrameContainer>(false);
    container->setDimensions(width, height, frames);
    for (int32_t f = 1; f <= frames; ++f)
        paint(*container->getFrame(f), f);
    return container;
}

} // namespace

TEST(TBuildSharedPalette, fewColoursAreCollectedInOrder) {
    // Frame f of container c uses indexes 0 and f; index f shows colour (c, f, 0).
    auto paint = [](int32_t c) {
        return [c](TFrame& frame, int32_t f) {
            TRGBTable8 table{};
            table[0] = {9, 9, 9, 0};
            table[f] = {uint8_t(c), uint8_t(f), 0, 0};
            table[200] = {1, 2, 3, 0}; // never used
            frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
            frame.setPixel(1, 1, static_cast<uint8_t>(f));
        };
    };
    auto a = containerOf(3, 4, 4, paint(1));
    auto b = containerOf(3, 4, 4, paint(2));
    std::vector<TFrameContainer*> containers{a.get(), b.get()};

    TRGBTable8 table;
    // The table starts filled with 7s, so the zeros in the expected table show that unused entries
    // are cleared.
    table.fill({7, 7, 7, 7});
    buildSharedPalette(containers, 3, 2, 16, table); // either order, frames 2 and 3
    const TRGBTable8 expected = [] {
        TRGBTable8 t{};
        t[0] = {9, 9, 9, 0};
        t[1] = {1, 2, 0, 0};
        t[2] = {1, 3, 0, 0};
        t[3] = {2, 2, 0, 0};
        t[4] = {2, 3, 0, 0};
        return t;
    }();
    // Index 0 comes first as the colour every frame shares. The colours of frames 2 and 3 follow,
    // from container a and then b. Index 200 is left out because no pixel uses it.
    EXPECT_EQ(table, expected);

    // Frames beyond the containers do not exist; an empty list changes nothing.
    buildSharedPalette(containers, 3, 9, 16, table);
    EXPECT_EQ(table[1], (TRGBTableEntry{1, 3, 0, 0}));
    TRGBTable8 untouched;
    untouched.fill({7, 7, 7, 7});
    // An empty container list must leave the table as it was.
    buildSharedPalette({}, 1, 3, 16, untouched);
    EXPECT_EQ(untouched[0], (TRGBTableEntry{7, 7, 7, 7}));
}

TEST(TBuildSharedPalette, manyColoursAreQuantisedAndTheRestRepeatsTheFirst) {
    // Both frames use all 256 indexes, and their blue differs by frame: 60 for frame 1 and 120 for
    // frame 2. That gives 512 colours, which must be quantised down to 8.
    auto paint = [](TFrame& frame, int32_t f) {
        TRGBTable8 table{};
        for (int32_t i = 0; i < 256; ++i)
            table[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(f * 60), 0};
        frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                frame.setPixel(x, y, static_cast<uint8_t>(y * 16 + x));
    };
    auto a = containerOf(2, 16, 16, paint);
    TRGBTable8 table{};
    buildSharedPalette({a.get()}, 1, 2, 8, table);
    std::set<uint32_t> distinct;
    for (int32_t i = 0; i < 8; ++i)
        distinct.insert(TColorRGB::fromChannels(table[i].red, table[i].green, table[i].blue).value);
    EXPECT_EQ(distinct.size(), 8u);
    // Entries past the eight chosen colours must all repeat entry 0.
    for (int32_t i = 8; i < 256; ++i)
        EXPECT_EQ(table[i], table[0]) << i;
}
