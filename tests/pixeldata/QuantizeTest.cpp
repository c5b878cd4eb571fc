#include "pixeldata/Quantize.h"

#include "appframe/apSystemUtils.h"
#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "platform/apPlatformBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace qv;

namespace {

using TColourAt = std::function<TColorRGB(int32_t x, int32_t y)>;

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

TColorRGB shownColour(const TFrame& frame, int32_t x, int32_t y) {
    const TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
    return TColorRGB::fromChannels(e.red, e.green, e.blue);
}

// 200 distinct colours on a 20 x 10 picture; the colour of (19, 9) occurs nowhere else.
TColorRGB twoHundredColours(int32_t x, int32_t y) {
    const int32_t i = y * 20 + x;
    return TColorRGB::fromChannels(i * 7 % 256, i * 13 % 251, i);
}

std::unique_ptr<TFrame> sizedFrame(int32_t width, int32_t height) {
    auto frame = std::make_unique<TFrame>();
    frame->resize(width, height);
    return frame;
}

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
        std::string error = "x";
        quantizeBitmap(bitmap, *frame, 256, 0, false, error);
        EXPECT_EQ(error, "");

        // The table is the collected colours in the colour sorter's order.
        int32_t count = 0;
        auto expected = collectBitmapColors(bitmap, count);
        ASSERT_TRUE(expected);
        EXPECT_EQ(count, 200);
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
    for (int32_t dither : {0, cDitherFloydSteinberg}) {
        auto frame = sizedFrame(64, 64);
        std::string error;
        quantizeBitmap(bitmap, *frame, 16, dither, false, error);
        EXPECT_EQ(error, "");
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
        EXPECT_LT(error2 / (64 * 64 * 3), dither ? 40.0 : 25.0);
    }
}

TEST_F(TQuantizeBitmap, theTableEndsSortedByColour) {
    auto gradient = [](int32_t x, int32_t y) { return TColorRGB::fromChannels(x * 8, y * 8, 255 - x * 8); };
    const TPlatformBitmap bitmap = makeBitmap(TPixelFormat::pf24bit, 32, 32, gradient);
    auto frame = sizedFrame(32, 32);
    std::string error;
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
    TRGBTable8 table{};
    table[0] = {0, 0, 128, 0};
    table[1] = {255, 0, 128, 0};
    table[2] = {0, 255, 128, 0};
    table[3] = {255, 255, 128, 0};
    for (int32_t i = 4; i < 256; ++i)
        table[i] = {0, 0, 128, 0};
    frame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    std::string error;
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
        frame->fill(3);
        const TRGBTable8 before = *frame->getRgbTablePtr();
        std::string error;
        quantizeBitmap(bitmap, *frame, 16, 0, false, error);
        EXPECT_EQ(error, getText("STRING_CONST.021B"));
        EXPECT_EQ(error, "The picture is not a 24-bit bitmap.");
        EXPECT_EQ(frame->getPixel(2, 2), 3);
        EXPECT_EQ(*frame->getRgbTablePtr(), before);
        int32_t count = 5;
        EXPECT_EQ(collectBitmapColors(bitmap, count), nullptr);
    }
}

TEST_F(TQuantizeBitmap, badColourCountsRaiseTheirCodesAndEndTheProgress) {
    auto noise = [](int32_t x, int32_t y) { return TColorRGB::fromChannels(x * 9, y * 9, x * y); };
    const TPlatformBitmap bitmap = makeBitmap(TPixelFormat::pf24bit, 24, 24, noise);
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
        ASSERT_FALSE(sink.values.empty());
        EXPECT_EQ(sink.values.front(), 1);
        EXPECT_EQ(sink.values.back(), -1);
    }
}

TEST_F(TQuantizeBitmap, collectingStopsAtTheTwoHundredFiftySeventhColour) {
    auto colours = [](int32_t x, int32_t y) { return TColorRGB::fromChannels(x, y, 0); };
    int32_t count = 0;
    EXPECT_NE(collectBitmapColors(makeBitmap(TPixelFormat::pf24bit, 16, 16, colours), count), nullptr);
    EXPECT_EQ(count, 256);
    EXPECT_EQ(collectBitmapColors(makeBitmap(TPixelFormat::pf24bit, 17, 16, colours), count), nullptr);
}

TEST(TReduceColorSet, keepsFewColoursAndReducesMany) {
    THashMap<int32_t, int32_t> few;
    few.putValue(0xFF0000, 5);
    few.putValue(0x00FF00, 5);
    few.putValue(0x0000FF, 5);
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
    ditherFrameToPalette(*frame, blackWhite);
    EXPECT_EQ(*frame->getRgbTablePtr(), blackWhite);
    EXPECT_EQ(*frame->getBackupRgbTablePtr(), blackWhite);
    frame->countColorsUsed();
    EXPECT_EQ(frame->RGBCount[0] + frame->RGBCount[1], 32 * 32);
    EXPECT_NEAR(frame->RGBCount[1], 32 * 32 / 2, 32 * 32 / 10);
    EXPECT_EQ(sink.values.front(), 1);
    EXPECT_EQ(sink.values.back(), -1);
}

TEST_F(TDitherFrameToPalette, escapeLeavesTheRemainingRows) {
    auto frame = sizedFrame(8, 4);
    TRGBTable8 table{};
    table[9] = {250, 250, 250, 0};
    frame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    frame->fill(9);
    setEscapeKeyStateHook([] { return true; });
    TRGBTable8 blackWhite{};
    blackWhite[1] = {255, 255, 255, 0};
    ditherFrameToPalette(*frame, blackWhite);
    for (int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(frame->getPixel(x, 0), 1);
        EXPECT_EQ(frame->getPixel(x, 1), 9);
    }
    EXPECT_EQ(*frame->getRgbTablePtr(), blackWhite);
}

TEST_F(TDitherFrameToPalette, resampleColorsDithersToTheNewTableOnlyWhenTablesDiffer) {
    auto frame = sizedFrame(16, 16);
    TRGBTable8 gray{};
    gray[2] = {128, 128, 128, 0};
    frame->setPalette(gray, TFramePaletteStorageMode::fpsOverrideBackup);
    frame->fill(2);
    frame->resampleColors();
    EXPECT_EQ(frame->getPixel(5, 5), 2);

    TRGBTable8 blackWhite{};
    blackWhite[1] = {255, 255, 255, 0};
    frame->setPalette(blackWhite, TFramePaletteStorageMode::fpsBackupCurrent);
    frame->resampleColors();
    EXPECT_EQ(*frame->getRgbTablePtr(), blackWhite);
    EXPECT_EQ(*frame->getBackupRgbTablePtr(), blackWhite);
    frame->countColorsUsed();
    EXPECT_EQ(frame->RGBCount[0] + frame->RGBCount[1], 256);
    EXPECT_NEAR(frame->RGBCount[1], 128, 26);
}
