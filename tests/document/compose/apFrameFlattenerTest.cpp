/*
 * Tests `TFrameFlattener`, which merges a list of frame providers, the first one on top, into
 * target frame planes or an ARGB bitmap. Providers are random indexed frames drawn from a fixed
 * seed over one palette with distinct colours. Each expected pixel comes from walking the stack
 * from the top to the first non-transparent pixel. The tests cover both the index route, which
 * keeps the palette, and the true-colour route reported by `usesTrueColorRoute`, and check that
 * each provider's active frame is restored afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/compose/apFrameFlattener.h"
#include "document/layers/apLayerDataProvider.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"

namespace qvtest_frame_flattener {

namespace {

using qv::IFrameProvider;
using qv::TFrameContainerType;
using qv::TFrameFlattener;
using qv::TFramePlanes;
using qv::TFrameProviderList;
using qv::TPlaneTypeSet;
using qv::TRGBTable8;
using qv::TStandardFrameProvider;

// Small sizes keep the pixel-by-pixel checks cheap; frames are numbered from 1, as every loop over
// them shows.
constexpr auto kColour = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;
constexpr int32_t kWidth = 9;
constexpr int32_t kHeight = 7;
constexpr int32_t kFrames = 4;

// Entry i is (i, 255 - i, 3 * i mod 256): 256 distinct colours.
TRGBTable8 distinctTable() {
    // Red alone equals i, so all 256 entries differ and a colour can be compared by RGB without
    // ambiguity.
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i) {
        table[i].red = uint8_t(i);
        table[i].green = uint8_t(255 - i);
        table[i].blue = uint8_t((3 * i) % 256);
    }
    return table;
}

// A provider over random frames using indexes 0 .. colourCount - 1.
std::shared_ptr<TStandardFrameProvider> randomProvider(std::mt19937& random, const TRGBTable8& table,
                                                       int32_t transparentColor, int colourCount,
                                                       bool withAlpha) {
    auto planes = std::make_unique<TFramePlanes>(false);
    TPlaneTypeSet types{kColour};
    if (withAlpha) types.include(kAlpha);
    // `EXPECT_TRUE` rather than `ASSERT_TRUE`, because gtest `ASSERT_` macros need a void function
    // and this one returns a value.
    EXPECT_TRUE(planes->setDimensions(types, kWidth, kHeight, kFrames));
    if (withAlpha) planes->setAlphaBitDepth(8);
    planes->setPalette(kColour, table);
    // A small colour count makes the transparent index common: with 6 colours, about one pixel in
    // six is index 0.
    std::uniform_int_distribution<int> index(0, colourCount - 1);
    std::bernoulli_distribution opaque(0.5);
    for (int32_t f = 1; f <= kFrames; ++f)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                planes->getFrame(kColour, f)->setPixel(x, y, uint8_t(index(random)));
                // About half the alpha pixels are 0, and the rest are fully opaque at 255.
                if (withAlpha) planes->getFrame(kAlpha, f)->setPixel(x, y, opaque(random) ? 255 : 0);
            }
    auto provider = std::make_shared<TStandardFrameProvider>();
    provider->setSourceFramePlanes(std::move(planes));
    // Since pixel indexes are never negative, a -1 here matches no pixel in `isTransparent`.
    provider->setTransparentColorIndex(transparentColor);
    // Frame 2 is the active frame that the tests later expect to be restored.
    provider->setActiveFrameIndex(2);
    provider->refresh();
    return provider;
}

std::vector<uint8_t> framePixels(const qv::TFrame& frame) {
    // Reads width times height pixels starting at 0,0, so two frames can be compared as whole byte
    // vectors.
    std::vector<uint8_t> bytes(size_t(frame.getWidth() * frame.getHeight()));
    frame.getPixels(0, 0, bytes.data(), frame.getWidth() * frame.getHeight());
    return bytes;
}

bool isTransparent(IFrameProvider& provider, int32_t frame, int32_t x, int32_t y) {
    TFramePlanes& source = *provider.getSourceFramePlanes();
    // An alpha plane takes precedence: only alpha 0 counts as transparent, and the transparent
    // index is then ignored.
    if (source.contains(kAlpha)) return source.getFrame(kAlpha, frame)->getPixel(x, y) == 0;
    return source.getFrame(kColour, frame)->getPixel(x, y) == provider.getTransparentColorIndex();
}

// The colour of the topmost non-transparent pixel (the list's first
// provider on top), or nothing.
bool expectedColour(TFrameProviderList& list, int32_t frame, int32_t x, int32_t y,
                    qv::TRGBTableEntry& colour) {
    // Walks from item 0, the top, downward and stops at the first provider with a visible pixel.
    for (int32_t p = 0; p < list.getCount(); ++p) {
        IFrameProvider& provider = *list.getItem(p);
        if (isTransparent(provider, frame, x, y)) continue;
        const qv::TFrame& source = *provider.getSourceFramePlanes()->getFrame(kColour, frame);
        // The colour is looked up in that frame's own table, so per-frame palettes affect the
        // result.
        colour = source.getRgbTableEntry(source.getPixel(x, y));
        return true;
    }
    return false;
}

// Whatever the route, each merged pixel shows what the stack of providers
// showed: the result's transparent index (the top provider's on the index
// route, 0 through true colour) where every provider is transparent, else
// exactly the topmost opaque colour.
void expectShownPicture(TFrameProviderList& list, const TFramePlanes& target, int32_t firstFrame,
                        int32_t frameCount, int32_t resultTransparent, const std::string& where) {
    // Target frame i + 1 is checked against source frame `firstFrame + i`; for example,
    // `flatten(list, target, 2, 3)` maps source frames 2..4 onto target 1..3.
    for (int32_t i = 0; i < frameCount; ++i)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const qv::TFrame& result = *target.getFrame(kColour, i + 1);
                const int32_t index = result.getPixel(x, y);
                qv::TRGBTableEntry colour{};
                if (!expectedColour(list, firstFrame + i, x, y, colour)) {
                    ASSERT_EQ(index, resultTransparent)
                        << where << " frame " << i + 1 << " at " << x << "," << y;
                    continue;
                }
                const qv::TRGBTableEntry shown = result.getRgbTableEntry(index);
                // An opaque pixel must never take the transparent index, even if its colour would
                // match that entry.
                ASSERT_NE(index, resultTransparent) << where << " frame " << i + 1 << " at " << x << "," << y;
                ASSERT_TRUE(shown.red == colour.red && shown.green == colour.green &&
                            shown.blue == colour.blue)
                    << where << " frame " << i + 1 << " at " << x << "," << y;
            }
}

TEST(TFrameFlattener, equalPalettesShowTheTopmostOpaquePixel) {
    std::mt19937 random(4123);
    int32_t indexRoutes = 0, trueColourRoutes = 0;
    for (int round = 0; round < 40; ++round) {
        const TRGBTable8 table = distinctTable();
        // The range -1..5 overlaps the colours 0..5, so transparent indexes usually hit real
        // pixels.
        std::uniform_int_distribution<int> transparent(-1, 5);
        // Every other round one transparent colour for all: nothing can hide.
        const int32_t shared = transparent(random);
        TFrameProviderList list;
        const int providers = 1 + round % 3;
        for (int p = 0; p < providers; ++p)
            list.add(randomProvider(random, table, round % 2 == 0 ? shared : transparent(random), 6, false));
        TFramePlanes target(false);
        ASSERT_TRUE(target.setDimensions(TPlaneTypeSet{kColour}, kWidth, kHeight, 3));
        const bool trueColour = TFrameFlattener::usesTrueColorRoute(list, target);
        if (round % 2 == 0) {
            ASSERT_FALSE(trueColour) << "round " << round;
        }
        ASSERT_TRUE(TFrameFlattener::flatten(list, target, 2, 3));
        // The expected transparent index is 0 after the true-colour route and the top provider's
        // index after the index route.
        const int32_t resultTransparent = trueColour ? 0 : list.getItem(0)->getTransparentColorIndex();
        expectShownPicture(list, target, 2, 3, resultTransparent, "round " + std::to_string(round));
        if (!trueColour) {
            ++indexRoutes;
            EXPECT_TRUE(qv::apGlobalDefinitions::rgbTablesEqual(
                *target.getFrame(kColour, 2)->getRgbTablePtr(), table));
        } else {
            ++trueColourRoutes;
        }
        // Every provider is back on its former frame.
        for (int32_t p = 0; p < list.getCount(); ++p)
            EXPECT_EQ(list.getItem(p)->getActiveFrameIndex(), 2);
    }
    // Both routes must occur at least once across the 40 rounds with this seed.
    EXPECT_GT(indexRoutes, 0);
    EXPECT_GT(trueColourRoutes, 0);
}

// The lower provider shows opaque pixels of index 0, the top provider's
// transparent colour: copying indexes would hide them, so the frames go
// through true colour and keep them.
TEST(TFrameFlattener, opaquePixelsOfTheTopTransparentIndexStayVisible) {
    std::mt19937 random(43);
    const TRGBTable8 table = distinctTable();
    TFrameProviderList list;
    // The top provider treats index 0 as transparent, while the lower one, with transparent index
    // 3 and colours 0..3, shows opaque index 0 pixels.
    list.add(randomProvider(random, table, 0, 4, false));
    list.add(randomProvider(random, table, 3, 4, false));
    TFramePlanes target(false);
    ASSERT_TRUE(target.setDimensions(TPlaneTypeSet{kColour}, kWidth, kHeight, kFrames));
    EXPECT_TRUE(TFrameFlattener::usesTrueColorRoute(list, target));
    // The question changes no provider's frame.
    EXPECT_EQ(list.getItem(1)->getActiveFrameIndex(), 2);
    ASSERT_TRUE(TFrameFlattener::flatten(list, target, 1, kFrames));
    expectShownPicture(list, target, 1, kFrames, 0, "index 0 below");
}

TEST(TFrameFlattener, everyProviderGoesBackToItsOwnFrame) {
    std::mt19937 random(4124);
    const TRGBTable8 table = distinctTable();
    for (bool alphaTarget : {false, true}) {
        TFrameProviderList list;
        list.add(randomProvider(random, table, 0, 6, false));
        list.add(randomProvider(random, table, 0, 6, false));
        // The top one serves no frame (a floating layer off its frames).
        list.getItem(0)->setActiveFrameIndex(-1);
        list.getItem(0)->refresh();
        list.getItem(1)->setActiveFrameIndex(3);
        list.getItem(1)->refresh();
        TFramePlanes target(false);
        TPlaneTypeSet types{kColour};
        if (alphaTarget) types.include(kAlpha);
        ASSERT_TRUE(target.setDimensions(types, kWidth, kHeight, kFrames));
        ASSERT_TRUE(TFrameFlattener::flatten(list, target, 1, kFrames));
        EXPECT_EQ(list.getItem(0)->getActiveFrameIndex(), 0);
        // The lower provider must also serve frame 3's source pixels again, not just report the
        // right index.
        EXPECT_EQ(list.getItem(1)->getActiveFrameIndex(), 3);
        // And serves that frame again.
        EXPECT_EQ(framePixels(*list.getItem(1)->getFrame(kColour)),
                  framePixels(*list.getItem(1)->getSourceFramePlanes()->getFrame(kColour, 3)));
    }
}

// Runs the planes flatten and checks every pixel against the composed colour;
// fully transparent pixels must be index 0 (and alpha 0 with an alpha plane).
void expectTrueColourResult(TFrameProviderList& list, bool targetAlpha) {
    TFramePlanes target(false);
    TPlaneTypeSet types{kColour};
    if (targetAlpha) types.include(kAlpha);
    ASSERT_TRUE(target.setDimensions(types, kWidth, kHeight, kFrames));
    if (targetAlpha) target.setAlphaBitDepth(8);
    // Each caller must build a list that forces the true-colour route, or this helper stops early.
    ASSERT_TRUE(TFrameFlattener::usesTrueColorRoute(list, target));
    ASSERT_TRUE(TFrameFlattener::flatten(list, target, 1, kFrames));
    for (int32_t f = 1; f <= kFrames; ++f)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const qv::TFrame& colour = *target.getFrame(kColour, f);
                qv::TRGBTableEntry expected{};
                if (!expectedColour(list, f, x, y, expected)) {
                    ASSERT_EQ(colour.getPixel(x, y), 0) << "frame " << f << " at " << x << "," << y;
                    if (targetAlpha) {
                        ASSERT_EQ(target.getFrame(kAlpha, f)->getPixel(x, y), 0);
                    }
                    continue;
                }
                const qv::TRGBTableEntry got = colour.getRgbTableEntry(colour.getPixel(x, y));
                // Index 0 is reserved for fully transparent pixels, so no opaque pixel may use it.
                ASSERT_NE(colour.getPixel(x, y), 0) << "index 0 is kept for transparent pixels";
                ASSERT_EQ(got.red, expected.red) << "frame " << f << " at " << x << "," << y;
                ASSERT_EQ(got.green, expected.green);
                ASSERT_EQ(got.blue, expected.blue);
                if (targetAlpha) {
                    const qv::TFrame& alpha = *target.getFrame(kAlpha, f);
                    // Opacity is read through the alpha frame's table entry and must be the full
                    // 255.
                    ASSERT_EQ(alpha.getRgbTableEntry(alpha.getPixel(x, y)).red, 255);
                }
            }
}

TEST(TFrameFlattener, paletteDifferingInOneGreenValueTakesTheTrueColourRoute) {
    std::mt19937 random(77);
    const TRGBTable8 table = distinctTable();
    TRGBTable8 other = table;
    // XOR with 0x40 changes one green value in entry 3, the only difference between the two
    // palettes.
    other[3].green = uint8_t(other[3].green ^ 0x40);
    TFrameProviderList list;
    list.add(randomProvider(random, table, 0, 8, false));
    list.add(randomProvider(random, other, 1, 8, false));
    expectTrueColourResult(list, false);
}

TEST(TFrameFlattener, targetWithAlphaAlwaysTakesTheTrueColourRoute) {
    std::mt19937 random(78);
    const TRGBTable8 table = distinctTable();
    TFrameProviderList list;
    list.add(randomProvider(random, table, 2, 8, false));
    // The lower provider has an alpha plane and matches no index as transparent; the target has an
    // alpha plane too.
    list.add(randomProvider(random, table, -1, 8, true));
    expectTrueColourResult(list, true);
}

TEST(TFrameFlattener, aProviderWithPalettesPerFrameTakesTheTrueColourRoute) {
    std::mt19937 random(79);
    const TRGBTable8 table = distinctTable();
    TFrameProviderList list;
    list.add(randomProvider(random, table, 0, 8, false));
    TRGBTable8 changed = table;
    // Entry 5's blue goes from 15 to 16, and only on frame 3 of the single provider.
    changed[5].blue = uint8_t(changed[5].blue + 1);
    list.getItem(0)
        ->getSourceFramePlanes()
        ->getFrame(kColour, 3)
        ->setPalette(changed, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    expectTrueColourResult(list, false);
}

TEST(TFrameFlattener, bitmapHoldsTheComposedColoursAndZeroElsewhere) {
    std::mt19937 random(80);
    const TRGBTable8 table = distinctTable();
    TFrameProviderList list;
    list.add(randomProvider(random, table, 1, 5, false));
    list.add(randomProvider(random, table, -1, 5, true));
    qv::TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(kWidth, kHeight));
    // Pre-filled with an opaque colour, so the checks prove that flatten writes every pixel.
    bitmap.fill(qv::TPixelARGB(0xFF123456u));
    // The bitmap receives source frame 3 of each provider.
    TFrameFlattener::flatten(list, bitmap, 3);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            qv::TPixelARGB pixel;
            bitmap.getPixel(x, y, pixel);
            const uint32_t value = pixel.value;
            qv::TRGBTableEntry expected{};
            if (!expectedColour(list, 3, x, y, expected)) {
                EXPECT_EQ(value >> 24, 0u) << x << "," << y;
                continue;
            }
            // Visible pixels must be fully opaque, with red, green and blue packed below the alpha
            // byte.
            EXPECT_EQ(value, 0xFF000000u | uint32_t(expected.red) << 16 | uint32_t(expected.green) << 8 |
                                 uint32_t(expected.blue))
                << x << "," << y;
        }
}

TEST(TFrameFlattener, emptyListFails) {
    TFrameProviderList list;
    TFramePlanes target(false);
    ASSERT_TRUE(target.setDimensions(TPlaneTypeSet{kColour}, 2, 2, 1));
    // With no providers there is nothing to merge, and flatten reports failure.
    EXPECT_FALSE(TFrameFlattener::flatten(list, target, 1, 1));
}

TEST(TSingleLayerDataProvider, answersItsProviderForEveryId) {
    std::mt19937 random(81);
    auto provider = randomProvider(random, distinctTable(), 0, 4, true);
    qv::TSingleLayerDataProvider data(provider);
    // The provider lists exactly one layer id, the empty string, yet answers with the same
    // provider for any id.
    ASSERT_EQ(data.getLayerIds(), std::vector<std::string>{std::string()});
    EXPECT_EQ(data.getFrames(""), provider);
    EXPECT_EQ(data.getFrames("{some-layer}"), provider);
    EXPECT_EQ(data.getWidth(), kWidth);
    EXPECT_EQ(data.getHeight(), kHeight);
    EXPECT_TRUE(data.getEnabledFramePlanes().contains(kAlpha));
}

} // namespace

} // namespace qvtest_frame_flattener
