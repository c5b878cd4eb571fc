/*
 * Tests the adapters that present an indexed frame as ARGB pixels, and the TBitmapUtils
 * conversions between frames, work bitmaps, platform bitmaps, drawing surfaces and DIB blocks.
 * TIndexedBitmapSimpleTransparency looks each index up in the colour table and clears alpha for
 * one transparent index. TIndexedBitmapAlphaTransparency takes alpha from a second, gray frame
 * through its alpha table. Both clamp reads outside the frame to the nearest edge and must give
 * the same pixels for a run as for single reads. Pixels are compared as 32-bit ARGB with alpha in
 * the top byte, and byte layouts are read back little-endian.
 */
#include "pixeldata/suBmpUtils.h"

#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apResampler.h"
#include "platform/apPlatformBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace qv;

namespace {

// Little-endian reads of header fields. The top byte is widened to uint32_t before the shift so
// that a value above 127 cannot overflow int.
uint32_t readUint32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t readUint16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

std::vector<uint32_t> rowOf(const TBaseBitmap& bitmap, int32_t x, int32_t y, int32_t count) {
    // Pre-filled with 0xDEADBEEF so that a pixel getPixels left unwritten would show; the empty
    // adapter's test expects 0 there instead.
    std::vector<TPixelARGB> pixels(count, TPixelARGB(0xDEADBEEF));
    bitmap.getPixels(x, y, count, pixels.data());
    std::vector<uint32_t> values;
    for (TPixelARGB p : pixels)
        values.push_back(p.value);
    return values;
}

// Index i shows (i, 2i, 3i) modulo 256; pixel (x, y) holds index y * width + x.
std::unique_ptr<TFrame> numberedFrame(int32_t width, int32_t height) {
    auto frame = std::make_unique<TFrame>();
    frame->resize(width, height);
    // Table entries are cut to a byte: index 100 shows (100, 200, 44).
    TRGBTable8 table{};
    for (int32_t i = 0; i < 256; ++i)
        table[i] = {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0};
    frame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            frame->setPixel(x, y, static_cast<uint8_t>(y * width + x));
    return frame;
}

// The value an opaque pixel of numberedFrame's index i reads as; called here only with i up to 7,
// where 2i and 3i stay below 256.
uint32_t opaque(int32_t i) {
    return TPixelARGB::fromChannels(255, i, 2 * i, 3 * i).value;
}

// An alpha frame whose gray table maps each level to itself, so a pixel's value is its alpha; its
// pixels stay as resize leaves them.
std::unique_ptr<TFrame> grayAlphaFrame(int32_t width, int32_t height) {
    auto alpha = std::make_unique<TFrame>();
    alpha->resize(width, height);
    TByteArray8 ramp{};
    for (int32_t i = 0; i < 256; ++i)
        ramp[i] = static_cast<uint8_t>(i);
    alpha->setGrayPalette(ramp);
    return alpha;
}

} // namespace

TEST(TIndexedBitmapSimpleTransparency, transparentIndexKeepsItsColourBits) {
    auto frame = numberedFrame(4, 2);
    TRGBTable8 table = *frame->getRgbTablePtr();
    // Index 5 gets its own colour to show that the transparent index keeps its RGB bits, 0x0A141E,
    // under alpha 0.
    table[5] = {10, 20, 30, 0};
    frame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    TIndexedBitmapSimpleTransparency adapter(*frame, 5);
    EXPECT_EQ(adapter.getWidth(), 4);
    EXPECT_EQ(adapter.getHeight(), 2);
    // Row 1 holds indexes 4 to 7.
    EXPECT_EQ(rowOf(adapter, 0, 1, 4), (std::vector<uint32_t>{opaque(4), 0x000A141Eu, opaque(6), opaque(7)}));
    TPixelARGB pixel;
    adapter.getPixel(1, 1, pixel);
    EXPECT_EQ(pixel.value, 0x000A141Eu);

    // A new palette reaches the adapter only when it is given.
    TRGBTable8 red{};
    red.fill({255, 0, 0, 0});
    // Every entry turns red; index 5 still reads with alpha 0.
    adapter.setColorPalette(red);
    EXPECT_EQ(rowOf(adapter, 0, 0, 2), (std::vector<uint32_t>{0xFFFF0000u, 0xFFFF0000u}));
    EXPECT_EQ(rowOf(adapter, 1, 1, 1), (std::vector<uint32_t>{0x00FF0000u}));
}

// Long runs (the row loops take 64 pixels a step where the processor allows)
// give each pixel its table colour, opaque, and the transparent index its
// colour bits with alpha 0, wherever the run starts and however long it is.
TEST(TIndexedBitmapSimpleTransparency, longRunsMatchTheTablePixelByPixel) {
    std::mt19937 random(64);
    const int32_t width = 300, height = 3;
    TFrame frame;
    ASSERT_TRUE(frame.resize(width, height));
    TRGBTable8 table{};
    for (auto& e : table)
        e = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            frame.setPixel(x, y, uint8_t(random()));
    for (int round = 0; round < 50; ++round) {
        // transparent ranges from -1 to 256, so some rounds name an index that no pixel can hold,
        // and then every pixel must be opaque.
        const int32_t transparent = int32_t(random() % 258) - 1;
        TIndexedBitmapSimpleTransparency adapter(frame, transparent);
        const int32_t x = int32_t(random() % width), y = int32_t(random() % height);
        // count runs from 1 to the pixels left in the row, so the run never passes the right edge
        // here.
        const int32_t count = 1 + int32_t(random() % uint32_t(width - x));
        const std::vector<uint32_t> row = rowOf(adapter, x, y, count);
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t index = frame.getPixel(x + i, y);
            const TRGBTableEntry& e = table[index];
            const uint32_t alpha = index == transparent ? 0 : 255;
            ASSERT_EQ(row[size_t(i)], TPixelARGB::fromChannels(alpha, e.red, e.green, e.blue).value)
                << "round " << round << " at " << x + i;
        }
    }
}

TEST(TIndexedBitmapAdapter, readsOutsideTheFrameRepeatTheNearestEdge) {
    auto frame = numberedFrame(3, 2);
    // Row 0 holds indexes 0, 1, 2 and row 1 holds 3, 4, 5; -1 makes no index transparent.
    TIndexedBitmapSimpleTransparency adapter(*frame, -1);
    // Past the right end: the last column repeats, never the next row.
    EXPECT_EQ(rowOf(adapter, 1, 0, 4), (std::vector<uint32_t>{opaque(1), opaque(2), opaque(2), opaque(2)}));
    // x from -2 to 0 all read column 0 of row 1, index 3. y 5 clamps to row 1 and y -4 to row 0.
    EXPECT_EQ(rowOf(adapter, -2, 1, 3), (std::vector<uint32_t>{opaque(3), opaque(3), opaque(3)}));
    EXPECT_EQ(rowOf(adapter, 0, 5, 1), (std::vector<uint32_t>{opaque(3)}));
    EXPECT_EQ(rowOf(adapter, 2, -4, 1), (std::vector<uint32_t>{opaque(2)}));
    TPixelARGB pixel;
    adapter.getPixel(100, 100, pixel);
    EXPECT_EQ(pixel.value, opaque(5));
    // Runs that end beyond the largest integer still repeat the last column.
    const int32_t highest = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(rowOf(adapter, highest - 1, 0, 4), std::vector<uint32_t>(4, opaque(2)));

    auto alpha = grayAlphaFrame(3, 2);
    alpha->fill(200);
    // The alpha frame is filled with 200, which its identity table passes through as alpha 200 for
    // every pixel.
    TIndexedBitmapAlphaTransparency alphaAdapter(*frame, *alpha);
    EXPECT_EQ(rowOf(alphaAdapter, 2, 1, 3).back(), TPixelARGB::fromChannels(200, 5, 10, 15).value);
    // (-1, 9) clamps to (0, 1), index 3.
    alphaAdapter.getPixel(-1, 9, pixel);
    EXPECT_EQ(pixel.value, TPixelARGB::fromChannels(200, 3, 6, 9).value);
    EXPECT_EQ(rowOf(alphaAdapter, highest - 1, 1, 4),
              std::vector<uint32_t>(4, TPixelARGB::fromChannels(200, 5, 10, 15).value));

    // An empty adapter reads transparent black and leaves a single target alone.
    TIndexedBitmapSimpleTransparency empty;
    EXPECT_EQ(rowOf(empty, 0, 0, 2), (std::vector<uint32_t>{0u, 0u}));
    pixel = TPixelARGB(0x12345678);
    empty.getPixel(0, 0, pixel);
    EXPECT_EQ(pixel.value, 0x12345678u);
}

TEST(TIndexedBitmapAlphaTransparency, zeroLevelIsTransparentWhiteWhateverTheColour) {
    auto frame = numberedFrame(4, 1);
    auto alpha = grayAlphaFrame(4, 1);
    // Levels per column: 0 reads as transparent white whatever the index, 255 as opaque, and 128
    // as half alpha over index 2's colour.
    const uint8_t levels[] = {0, 255, 128, 0};
    alpha->setPixels(0, 0, levels, 4);
    TIndexedBitmapAlphaTransparency adapter(*frame, *alpha);
    EXPECT_EQ(rowOf(adapter, 0, 0, 4),
              (std::vector<uint32_t>{0x00FFFFFFu, opaque(1), TPixelARGB::fromChannels(128, 2, 4, 6).value,
                                     0x00FFFFFFu}));
    // Levels come from the alpha table: index 1 of level 0 is transparent too.
    TByteArray8 table{};
    table[128] = 64;
    // The alpha frame's pixels are looked up in this table: level 255 maps to 0 and becomes
    // transparent white, and level 128 maps to 64.
    adapter.setAlphaPalette(table);
    EXPECT_EQ(rowOf(adapter, 1, 0, 2),
              (std::vector<uint32_t>{0x00FFFFFFu, TPixelARGB::fromChannels(64, 2, 4, 6).value}));
}

TEST(TIndexedBitmapAdapter, rowsInsideTheFrameMatchSinglePixels) {
    // Random pictures, levels and tables: a run read at once gives what each
    // of its pixels gives alone, inside the frame and across its borders.
    std::srand(5);
    auto frame = numberedFrame(157, 5);
    auto alpha = grayAlphaFrame(157, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 157; ++x) {
            frame->setPixel(x, y, static_cast<uint8_t>(std::rand()));
            // About a quarter of the levels are 0, so transparent white often sits next to partial
            // alphas.
            alpha->setPixel(x, y, static_cast<uint8_t>(std::rand() % 4 == 0 ? 0 : std::rand()));
        }
    TIndexedBitmapAlphaTransparency alphaAdapter(*frame, *alpha);
    TIndexedBitmapSimpleTransparency simpleAdapter(*frame, 7);
    TRGBTable8 table{};
    for (auto& entry : table)
        entry = {uint8_t(std::rand()), uint8_t(std::rand()), uint8_t(std::rand()), 0};
    for (int round = 0; round < 2; ++round) {
        for (const TBaseBitmap* adapter : {static_cast<const TBaseBitmap*>(&alphaAdapter),
                                           static_cast<const TBaseBitmap*>(&simpleAdapter)})
            for (int32_t y = -1; y <= 5; ++y)
                for (int32_t x = -3; x < 160; ++x)
                    for (int32_t count : {1, 2, 7, 64, 65, 150}) {
                        const std::vector<uint32_t> run = rowOf(*adapter, x, y, count);
                        for (int32_t i = 0; i < count; ++i) {
                            TPixelARGB pixel(0);
                            adapter->getPixel(x + i, y, pixel);
                            ASSERT_EQ(run[i], pixel.value) << x << "," << y << " +" << i;
                        }
                    }
        // The second round repeats the check after both adapters get a new colour table.
        alphaAdapter.setColorPalette(table);
        simpleAdapter.setColorPalette(table);
    }
}

TEST(TFramePlanesCreateBitmapAdapter, choosesTheAdapterByThePlanesToUse) {
    // Planes for an indexed colour frame and an alpha frame of 2 x 1 pixels, with one frame
    // numbered 1.
    TFramePlanes planes(false);
    ASSERT_TRUE(
        planes.setDimensions({TFrameContainerType::fctIndexedColor, TFrameContainerType::fctAlpha}, 2, 1, 1));
    TFrame* colour = planes.getFrame(TFrameContainerType::fctIndexedColor, 1);
    TFrame* alpha = planes.getFrame(TFrameContainerType::fctAlpha, 1);
    TRGBTable8 table{};
    table[1] = {10, 20, 30, 0};
    table[2] = {40, 50, 60, 0};
    colour->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    colour->setPixel(0, 0, 1);
    colour->setPixel(1, 0, 2);
    TByteArray8 ramp{};
    for (int32_t i = 0; i < 256; ++i)
        ramp[i] = static_cast<uint8_t>(i);
    alpha->setGrayPalette(ramp);
    alpha->setPixel(0, 0, 0);
    alpha->setPixel(1, 0, 99);

    using T = TFrameContainerType;
    // With only the colour plane wanted, the adapter has simple transparency, and its transparent
    // index is the 1 passed second. Index 1 reads 0x000A141E with alpha 0, and index 2 reads
    // opaque 0x28323C.
    auto colourOnly = planes.createBitmapAdapter(1, 1, {T::fctIndexedColor}, nullptr, nullptr);
    ASSERT_NE(dynamic_cast<TIndexedBitmapSimpleTransparency*>(colourOnly.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TIndexedBitmapSimpleTransparency*>(colourOnly.get())->getTransparentColor(), 1);
    EXPECT_EQ(rowOf(*colourOnly, 0, 0, 2), (std::vector<uint32_t>{0x000A141Eu, 0xFF28323Cu}));

    // With the alpha plane too, alpha comes from that plane: level 0 gives transparent white, and
    // level 99 gives alpha 0x63 over index 2's colour.
    auto both = planes.createBitmapAdapter(1, 1, {T::fctIndexedColor, T::fctAlpha}, nullptr, nullptr);
    ASSERT_NE(dynamic_cast<TIndexedBitmapAlphaTransparency*>(both.get()), nullptr);
    EXPECT_EQ(rowOf(*both, 0, 0, 2), (std::vector<uint32_t>{0x00FFFFFFu, 0x6328323Cu}));

    TByteArray8 full{};
    full.fill(255);
    TRGBTable8 gray{};
    gray.fill({7, 7, 7, 0});
    // Given tables replace the frames' own: every colour reads (7, 7, 7), and the all-255 alpha
    // table makes even level 0 opaque.
    auto targets = planes.createBitmapAdapter(1, 1, {T::fctIndexedColor, T::fctAlpha}, &gray, &full);
    EXPECT_EQ(rowOf(*targets, 0, 0, 2), (std::vector<uint32_t>{0xFF070707u, 0xFF070707u}));

    // The alpha plane alone reads as opaque gray with no transparent index: levels 0 and 99 give
    // 0xFF000000 and 0xFF636363.
    auto alphaOnly = planes.createBitmapAdapter(1, 1, {T::fctAlpha}, nullptr, nullptr);
    ASSERT_NE(dynamic_cast<TIndexedBitmapSimpleTransparency*>(alphaOnly.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TIndexedBitmapSimpleTransparency*>(alphaOnly.get())->getTransparentColor(), -1);
    EXPECT_EQ(rowOf(*alphaOnly, 0, 0, 2), (std::vector<uint32_t>{0xFF000000u, 0xFF636363u}));

    TFramePlanes colourPlanes(false);
    ASSERT_TRUE(colourPlanes.setDimensions({T::fctIndexedColor}, 2, 1, 1));
    colourPlanes.getFrame(T::fctIndexedColor, 1)
        ->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    // When the alpha plane is asked for but the planes have none, the result has simple
    // transparency with the index passed second, here 0.
    auto plain = colourPlanes.createBitmapAdapter(1, 0, {T::fctIndexedColor, T::fctAlpha}, nullptr, nullptr);
    EXPECT_EQ(dynamic_cast<TIndexedBitmapSimpleTransparency*>(plain.get())->getTransparentColor(), 0);
}

TEST(TBitmapUtilsFrame2Bmp, minimisedDepthFollowsTheHighestIndex) {
    // Each case gives the highest index in a row and the pixel format frame2Bmp should pick when
    // it is asked to minimise the depth.
    struct Case {
        uint8_t highest;
        TPixelFormat format;
    };
    for (const Case& c : {Case{1, TPixelFormat::pf1bit}, Case{15, TPixelFormat::pf4bit},
                          Case{16, TPixelFormat::pf8bit}, Case{200, TPixelFormat::pf8bit}}) {
        auto frame = numberedFrame(5, 2);
        frame->fill(0);
        const uint8_t row[] = {1, 0, c.highest, 1, c.highest};
        frame->setPixels(0, 1, row, 5);
        TPlatformBitmap bmp;
        ASSERT_TRUE(TBitmapUtils::frame2Bmp(*frame, nullptr, bmp, true, -1));
        EXPECT_EQ(bmp.getPixelFormat(), c.format) << int(c.highest);
        ASSERT_EQ(bmp.getPalette().size(), 256u);
        // The palette has 256 entries whatever the depth; entry 3 holds numberedFrame's (3, 6, 9)
        // with 1 in the fourth field.
        EXPECT_EQ(bmp.getPalette()[3], (TPaletteEntry{3, 6, 9, 1}));
        const uint8_t* bits = bmp.getScanline(1);
        if (c.format == TPixelFormat::pf1bit) {
            // One bit per pixel, first pixel in the top bit: the row 1, 0, 1, 1, 1 packs to 10111
            // followed by three zero bits.
            EXPECT_EQ(bits[0], 0b10111000);
        } else if (c.format == TPixelFormat::pf4bit) {
            // Two pixels per byte, high nibble first: 1, 0 | 15, 1 | 15 followed by a zero nibble.
            EXPECT_EQ(bits[0], 0x10);
            EXPECT_EQ(bits[1], 0xF1);
            EXPECT_EQ(bits[2], 0xF0);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(bits, bits + 5), std::vector<uint8_t>(row, row + 5));
        }
        // And back: the same indexes, the table cut to the depth.
        auto back = numberedFrame(5, 2);
        EXPECT_EQ(TBitmapUtils::bmp2Frame(bmp, *back, nullptr, 256, 0, false), "");
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(back->getPixel(x, 1), row[x]);
        EXPECT_EQ(back->getRgbTableEntry(1), (TRGBTableEntry{1, 2, 3, 1}));
        // Entries from the first index the depth cannot reach are cleared: entry 2 for one bit,
        // entry 16 for four bits.
        const int32_t kept = c.format == TPixelFormat::pf1bit   ? 2
                             : c.format == TPixelFormat::pf4bit ? 16
                                                                : 256;
        if (kept < 256) {
            EXPECT_EQ(back->getRgbTableEntry(kept), (TRGBTableEntry{}));
        }
    }
}

TEST(TBitmapUtilsFrame2Bmp, formatRules) {
    auto frame = numberedFrame(3, 1);
    auto alpha = grayAlphaFrame(3, 1);
    alpha->fill(128);
    // Whatever format the bitmap had, an alpha frame with the flag set makes it 32-bit. The pixel
    // at offset 8, index 2, carries the alpha frame's 128 even though 2 is also the transparent
    // index given.
    for (TPixelFormat start : {TPixelFormat::pf8bit, TPixelFormat::pf1bit, TPixelFormat::pf24bit}) {
        TPlatformBitmap bmp;
        bmp.setPixelFormat(start);
        ASSERT_TRUE(TBitmapUtils::frame2Bmp(*frame, alpha.get(), bmp, true, 2));
        EXPECT_EQ(bmp.getPixelFormat(), TPixelFormat::pf32bit);
        EXPECT_EQ(readUint32(bmp.getScanline(0) + 8), TPixelARGB::fromChannels(128, 2, 4, 6).value);
    }
    TPlatformBitmap device;
    // With the flag clear and no transparent index, the default bitmap becomes 24-bit, stored
    // blue, green, red: index 1 (1, 2, 3) gives the bytes 3, 2, 1.
    ASSERT_TRUE(TBitmapUtils::frame2Bmp(*frame, nullptr, device, false, -1));
    EXPECT_EQ(device.getPixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ((std::vector<uint8_t>(device.getScanline(0), device.getScanline(0) + 6)),
              (std::vector<uint8_t>{0, 0, 0, 3, 2, 1}));

    // The device format with a transparent index stays as it is, without pixels.
    TPlatformBitmap deviceKept;
    ASSERT_TRUE(TBitmapUtils::frame2Bmp(*frame, nullptr, deviceKept, false, 1));
    EXPECT_EQ(deviceKept.getPixelFormat(), TPixelFormat::pfDevice);
    EXPECT_EQ(deviceKept.getWidth(), 3);
    EXPECT_EQ(readUint32(deviceKept.getScanline(0) + 8), 0u);

    // A bitmap that is already 32-bit stays 32-bit, and the transparent index 1 keeps its colour
    // 0x010203 under alpha 0.
    TPlatformBitmap withTransparency;
    withTransparency.setPixelFormat(TPixelFormat::pf32bit);
    ASSERT_TRUE(TBitmapUtils::frame2Bmp(*frame, nullptr, withTransparency, false, 1));
    EXPECT_EQ(withTransparency.getPixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(readUint32(withTransparency.getScanline(0) + 4), 0x00010203u);
    EXPECT_EQ(readUint32(withTransparency.getScanline(0) + 8), opaque(2));
}

TEST(TBitmapUtilsBmp2Frame, thirtyTwoBitsFillTheAlphaFrame) {
    // All alpha 0: no alpha at all, the alpha frame becomes opaque.
    TPlatformBitmap bmp;
    bmp.setPixelFormat(TPixelFormat::pf32bit);
    bmp.setSize(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            bmp.getScanline(y)[x * 4] = static_cast<uint8_t>(x * 50);
    auto frame = numberedFrame(3, 2);
    auto alpha = grayAlphaFrame(3, 2);
    EXPECT_EQ(TBitmapUtils::bmp2Frame(bmp, *frame, alpha.get(), 256, 0, false), "");
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(alpha->getPixel(x, y), 255);
    // The alpha frame's table is gray: entry 77 is (77, 77, 77).
    EXPECT_EQ(alpha->getRgbTableEntry(77), (TRGBTableEntry{77, 77, 77, 0}));

    // Some alpha: the levels as indexes, index 0 freed for the transparent pixels.
    bmp.getScanline(0)[3] = 0;
    for (int32_t x = 1; x < 3; ++x)
        bmp.getScanline(0)[x * 4 + 3] = static_cast<uint8_t>(100 + x);
    for (int32_t x = 0; x < 3; ++x)
        bmp.getScanline(1)[x * 4 + 3] = 255;
    EXPECT_EQ(TBitmapUtils::bmp2Frame(bmp, *frame, alpha.get(), 256, 0, false), "");
    // Alpha levels go straight into the alpha frame: 0, 101, 102 in row 0 and 255 in row 1.
    EXPECT_EQ(alpha->getPixel(0, 0), 0);
    EXPECT_EQ(alpha->getPixel(2, 0), 102);
    EXPECT_EQ(alpha->getPixel(1, 1), 255);
    // Index 0 is reserved for the transparent pixel, so no other pixel may use it.
    EXPECT_EQ(frame->getPixel(0, 0), 0);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            if (x == 0 && y == 0) continue;
            EXPECT_NE(frame->getPixel(x, y), 0);
            const TRGBTableEntry e = frame->getRgbTableEntry(frame->getPixel(x, y));
            // Each remaining pixel keeps its blue byte: 0, 50 or 100 by column.
            EXPECT_EQ(e.blue, x * 50);
        }
}

TEST(TBitmapUtilsConversions, frameToWorkBitmapToFrameRoundTrip) {
    auto frame = numberedFrame(16, 8);
    auto alpha = grayAlphaFrame(16, 8);
    // Alpha is 0 in column 3 and 10 + 15x elsewhere, giving levels from 10 to 235 and one
    // transparent column.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            alpha->setPixel(x, y, static_cast<uint8_t>(x == 3 ? 0 : 10 + x * 15));

    // The adapter's ARGB pixels are copied into a work bitmap and converted to a 32-bit platform
    // bitmap, which is then read back into frames.
    auto adapter = TBitmapUtils::createBaseBitmapAdapter(*frame, alpha.get(), -1);
    TBaseBitmap work;
    work.assign(*adapter);
    auto platform = TBitmapUtils::convertBitmap(work);
    ASSERT_EQ(platform->getPixelFormat(), TPixelFormat::pf32bit);

    auto colourBack = numberedFrame(16, 8);
    auto alphaBack = grayAlphaFrame(16, 8);
    EXPECT_EQ(TBitmapUtils::bmp2Frame(*platform, *colourBack, alphaBack.get(), 256, 0, false), "");
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            EXPECT_EQ(alphaBack->getPixel(x, y), alpha->getPixel(x, y));
            if (x == 3) {
                // Transparent pixels come back as index 0, as in the 32-bit test above.
                EXPECT_EQ(colourBack->getPixel(x, y), 0);
                continue;
            }
            // Red equals the original index, so each of the 128 colours comes back as its own
            // table entry.
            EXPECT_EQ(colourBack->getRgbTableEntry(colourBack->getPixel(x, y)).red, y * 16 + x);
            const TRGBTableEntry a = frame->getRgbTableEntry(frame->getPixel(x, y));
            const TRGBTableEntry b = colourBack->getRgbTableEntry(colourBack->getPixel(x, y));
            EXPECT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue) << x << "," << y;
        }

    // Without alpha, through a drawing surface.
    TSurface32 surface;
    // Without an alpha frame and with -1, the surface round trip must keep each pixel's colour;
    // green, 2i mod 256, is the channel compared.
    TBitmapUtils::frame2Bmp32(*frame, nullptr, surface, -1);
    TBaseBitmap fromSurface;
    ASSERT_TRUE(TBitmapUtils::convert(surface, fromSurface));
    TPlatformBitmap platform2;
    TSurface32 surface2;
    ASSERT_TRUE(TBitmapUtils::convert(fromSurface, surface2));
    ASSERT_TRUE(TBitmapUtils::convert(surface2, platform2));
    auto colourBack2 = numberedFrame(16, 8);
    colourBack2->fill(0);
    EXPECT_EQ(TBitmapUtils::bmp2Frame(platform2, *colourBack2, nullptr, 256, 0, false), "");
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(colourBack2->getRgbTableEntry(colourBack2->getPixel(x, y)).green,
                      (2 * (y * 16 + x)) % 256);
}

TEST(TBitmapUtilsConversions, platformBitmapThroughAWorkBitmapKeepsItsBytes) {
    // Each row's 20 bytes, 5 pixels of 4 bytes, must come back unchanged after going to a work
    // bitmap and back.
    TPlatformBitmap bmp;
    bmp.setPixelFormat(TPixelFormat::pf32bit);
    bmp.setSize(5, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t i = 0; i < 20; ++i)
            bmp.getScanline(y)[i] = static_cast<uint8_t>(y * 37 + i * 11);
    auto work = TBitmapUtils::convertBitmap(bmp);
    auto back = TBitmapUtils::convertBitmap(*work);
    for (int32_t y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(bmp.getScanline(y), back->getScanline(y), 20), 0) << y;

    TPlatformBitmap rgb;
    rgb.setPixelFormat(TPixelFormat::pf24bit);
    rgb.setSize(2, 1);
    const uint8_t bytes[] = {30, 20, 10, 3, 2, 1};
    std::memcpy(rgb.getScanline(0), bytes, 6);
    rgb.setTransparent(true);
    // Pixel 0 is stored as the bytes 30, 20, 10, that is red 10, green 20, blue 30. That equals
    // the transparent colour 0x0A141E, so the whole pixel reads 0. Pixel 1 reads opaque 0x010203.
    rgb.setTransparentColor(TColorRGB(0x0A141E));
    auto fromRgb = TBitmapUtils::convertBitmap(rgb);
    EXPECT_EQ(rowOf(*fromRgb, 0, 0, 2), (std::vector<uint32_t>{0u, 0xFF010203u}));
    rgb.setTransparent(false);
    // With the transparent flag off, pixel 0 reads opaque.
    EXPECT_EQ(rowOf(*TBitmapUtils::convertBitmap(rgb), 0, 0, 1), (std::vector<uint32_t>{0xFF0A141Eu}));

    TPlatformBitmap indexed;
    indexed.setPixelFormat(TPixelFormat::pf8bit);
    indexed.setSize(2, 2);
    indexed.getScanline(0)[0] = 9;
    // An 8-bit bitmap keeps its size, but its pixels, even the index 9 at (0, 0), read as 0.
    auto fromIndexed = TBitmapUtils::convertBitmap(indexed);
    EXPECT_EQ(fromIndexed->getWidth(), 2);
    EXPECT_EQ(rowOf(*fromIndexed, 0, 0, 2), (std::vector<uint32_t>{0u, 0u}));
}

TEST(TBitmapUtilsCreateDib, eightBitBlockLayout) {
    auto frame = numberedFrame(3, 2);
    // Transparent index 4. The block is a 40-byte BITMAPINFOHEADER, 256 palette quads of 4 bytes
    // and 2 rows of 3 bytes padded to 4: 40 + 1024 + 8 = 1072.
    auto block = TBitmapUtils::createDib(*frame, nullptr, 4);
    ASSERT_EQ(block.size(), 1072u);
    // Header fields: size 40, width 3, height 2, one plane, 8 bits, no compression, 8 bytes of
    // image, and 256 colours used and important.
    EXPECT_EQ(readUint32(&block[0]), 40u);
    EXPECT_EQ(readUint32(&block[4]), 3u);
    EXPECT_EQ(readUint32(&block[8]), 2u);
    EXPECT_EQ(readUint16(&block[12]), 1);
    EXPECT_EQ(readUint16(&block[14]), 8);
    EXPECT_EQ(readUint32(&block[16]), 0u);
    EXPECT_EQ(readUint32(&block[20]), 8u);
    EXPECT_EQ(readUint32(&block[32]), 256u);
    EXPECT_EQ(readUint32(&block[36]), 256u);
    // Palette quads blue, green, red and the transparent flag.
    EXPECT_EQ(std::vector<uint8_t>(&block[40 + 4 * 3], &block[40 + 4 * 3] + 4),
              (std::vector<uint8_t>{9, 6, 3, 0}));
    // Only the transparent entry 4 gets 1 in its fourth byte.
    EXPECT_EQ(std::vector<uint8_t>(&block[40 + 4 * 4], &block[40 + 4 * 4] + 4),
              (std::vector<uint8_t>{12, 8, 4, 1}));
    // Rows bottom-up, padding zero.
    EXPECT_EQ(std::vector<uint8_t>(&block[1064], &block[1072]),
              (std::vector<uint8_t>{3, 4, 5, 0, 0, 1, 2, 0}));

    auto alpha = grayAlphaFrame(3, 2);
    alpha->fill(77);
    // With an alpha frame and no transparent index, a second block of the same layout follows at
    // 1072, its gray palette and its pixels holding the level 77.
    auto both = TBitmapUtils::createDib(*frame, alpha.get(), -1);
    ASSERT_EQ(both.size(), 2144u);
    EXPECT_EQ(readUint32(&both[1072]), 40u);
    EXPECT_EQ(both[1072 + 40 + 4 * 77], 77);
    EXPECT_EQ(std::vector<uint8_t>(&both[2136], &both[2144]),
              (std::vector<uint8_t>{77, 77, 77, 0, 77, 77, 77, 0}));
}

TEST(TBitmapUtilsCreateDib, thirtyTwoBitBlockLayout) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(3, 2));
    bitmap.setPixel(0, 0, TPixelARGB(0x11223344));
    bitmap.setPixel(2, 1, TPixelARGB(0x55667788));
    // A 32-bit block is the 40-byte header with no palette, the pixels as 32-bit values and 4 zero
    // bytes at the end: 40 + 24 + 4 = 68.
    auto block = TBitmapUtils::createDib(bitmap);
    ASSERT_EQ(block.size(), 44u + 3 * 2 * 4);
    EXPECT_EQ(readUint32(&block[0]), 40u);
    EXPECT_EQ(readUint32(&block[4]), 3u);
    EXPECT_EQ(readUint32(&block[8]), 2u);
    EXPECT_EQ(readUint16(&block[14]), 32);
    EXPECT_EQ(readUint32(&block[20]), 24u);
    EXPECT_EQ(readUint32(&block[32]), 0u);
    // The bottom row first.
    EXPECT_EQ(readUint32(&block[40 + 8]), 0x55667788u);
    // The bottom row lies at 40..51 with (2, 1) at 48, and the top row starts at 52 with (0, 0).
    EXPECT_EQ(readUint32(&block[40 + 12]), 0x11223344u);
    EXPECT_EQ(readUint32(&block[64]), 0u);

    // An adapter serves as well as a bitmap with pixels of its own.
    auto frame = numberedFrame(2, 1);
    TIndexedBitmapSimpleTransparency adapter(*frame, -1);
    auto fromAdapter = TBitmapUtils::createDib(adapter);
    ASSERT_EQ(fromAdapter.size(), 44u + 8);
    // Pixel 1 of the 2 x 1 adapter, index 1, lies at 40 + 4.
    EXPECT_EQ(readUint32(&fromAdapter[44]), opaque(1));
}

TEST(TBitmapUtilsSurfaces, overrideTransparentPixelAlpha) {
    TSurface32 surface;
    surface.setSize(3, 1);
    surface.getScanline(0)[0] = TPixelARGB(0x00112233);
    surface.getScanline(0)[1] = TPixelARGB(0x10112233);
    surface.getScanline(0)[2] = TPixelARGB(0x11112233);
    // Pixels with alpha up to 0x10 get alpha 0x80 and keep their colour bits; 0x11 is above the
    // limit and stays as it is.
    TBitmapUtils::overrideTransparentPixelAlpha(surface, 0x10, 0x80);
    EXPECT_EQ(surface.getScanline(0)[0].value, 0x80112233u);
    EXPECT_EQ(surface.getScanline(0)[1].value, 0x80112233u);
    EXPECT_EQ(surface.getScanline(0)[2].value, 0x11112233u);
}

TEST(TBitmapUtilsDrawInverted, xorUnderOpaqueSourcePixelsClipped) {
    TBaseBitmap source;
    source.resize(2, 2);
    source.setPixel(0, 0, TPixelARGB(0xFF0F0F0F));
    source.setPixel(1, 0, TPixelARGB(0x00FFFFFF));
    source.setPixel(0, 1, TPixelARGB(0x40FFFFFF));
    source.setPixel(1, 1, TPixelARGB(0xFFF0F0F0));
    TBaseBitmap target;
    target.resize(3, 3);
    target.fill(TPixelARGB(0x80FF0000));
    // Placed at (2, 1): only the source's left column lies inside the target.
    TBitmapUtils::drawInverted(source, target, TPoint{2, 1}, target.getSizeAsRectangle());
    // Source (0, 0) lands on (2, 1): its colour 0F0F0F XORs the red FF0000 to F00F0F, and the
    // result is opaque. Source (0, 1), alpha 0x40, lands on (2, 2), giving 00FFFF and keeping
    // alpha 0x80.
    EXPECT_EQ(rowOf(target, 0, 1, 3), (std::vector<uint32_t>{0x80FF0000u, 0x80FF0000u, 0xFFF00F0Fu}));
    EXPECT_EQ(rowOf(target, 0, 2, 3), (std::vector<uint32_t>{0x80FF0000u, 0x80FF0000u, 0x8000FFFFu}));
    // Row 0 lies above the placed source and stays as filled.
    EXPECT_EQ(rowOf(target, 0, 0, 3), (std::vector<uint32_t>{0x80FF0000u, 0x80FF0000u, 0x80FF0000u}));

    // A clip area that excludes everything changes nothing.
    TBaseBitmap untouched;
    untouched.resize(3, 3);
    untouched.fill(TPixelARGB(0x80FF0000));
    TBitmapUtils::drawInverted(source, untouched, TPoint{0, 0}, TRectangle::fromValues(2, 2, 0, 0));
    EXPECT_EQ(rowOf(untouched, 0, 0, 3), (std::vector<uint32_t>{0x80FF0000u, 0x80FF0000u, 0x80FF0000u}));

    TBaseBitmap monoSource;
    monoSource.resize(3, 1);
    monoSource.setPixel(0, 0, TPixelARGB(0xFF00FFFF)); // XOR gives white
    monoSource.setPixel(1, 0, TPixelARGB(0x40FF0000)); // XOR gives black
    monoSource.setPixel(2, 0, TPixelARGB(0x00123456)); // transparent: untouched
    TBaseBitmap mono;
    mono.resize(3, 1);
    mono.fill(TPixelARGB(0x80FF0000));
    // The opaque source pixel gives 0xFFFFFFFF, and the partly transparent one gives black while
    // the target keeps its alpha 0x80.
    TBitmapUtils::drawInvertedMonochrome(monoSource, mono, TPoint{0, 0}, mono.getSizeAsRectangle());
    EXPECT_EQ(rowOf(mono, 0, 0, 3), (std::vector<uint32_t>{0xFFFFFFFFu, 0x80000000u, 0x80FF0000u}));
}
