/*
 * Tests the transformation map and the two mappers that fill an indexed-colour plane, and an
 * optional alpha plane, from a source frame. Each target pixel is filled through a map entry that
 * holds a source position. Each test builds a source from random or hand-set pixels behind a
 * standard frame provider. It fills a map in a hand-written provider, or takes one from a scale
 * provider, and runs the mapper's transform into target planes prefilled with marker values. Every
 * target pixel is then compared with a reference written here: nearest rounding with clamping, or
 * a bilinear blend with transparent neighbours replaced and a nearest-colour search. Later tests
 * keep one mapper across frames, map edits and source sizes, and flip the global vector-rows
 * switch, which a guard object restores.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
#include "tools/apScaleTransformationProvider.h"
#include "tools/framework/apTransformation.h"

namespace {

using qv::TFrame;
using qv::TFrameContainerType;
using qv::TFramePlanes;
using qv::TPoint;
using qv::TRectangle;
using qv::TTransFormationMap;
using qv::TTransFormationMapEntry;

// The two plane types every source and target here carries; the alpha plane is left out when a
// test asks for no alpha.
constexpr auto kMapColour = TFrameContainerType::fctIndexedColor;
constexpr auto kMapAlpha = TFrameContainerType::fctAlpha;
// An entry whose x is NaN counts as unset, as a test below shows. The tests write this value to
// make holes in a map.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A provider holding a map the test fills by hand.
class TMapHolder : public qv::ITransformationProvider {
public:
    // Clearing withMap makes the provider report no map at all, which drives the mapper's path for
    // a provider without a map.
    TTransFormationMap* getTransFormationMap() override { return withMap ? &map : nullptr; }
    TPoint getTargetPosition() override { return position; }
    TRectangle getTargetLimit() override { return limit; }
    // The map's own size placed at the position, so moving the position moves the area without
    // changing its extent.
    TRectangle getEffectiveTargetArea() override {
        return TRectangle::fromValues(position, map.getWidth(), map.getHeight());
    }
    // update never reports a change and the hash is always 0, so no map edit is ever announced
    // through the provider.
    bool update(const TRectangle&, bool) override { return false; }
    uint32_t getHash(bool) override { return 0; }

    // Entries are stored row by row (index r * width + c). Nothing checks c and r, so they must
    // lie inside the size last given to setSize.
    void set(int32_t c, int32_t r, float x, float y) { map.getEntries()[r * map.getWidth() + c] = {x, y}; }

    // Tests size and fill this map directly; getTransFormationMap hands out its address.
    TTransFormationMap map;
    bool withMap = true;
    TPoint position{0, 0};
    // Left default-constructed unless a test sets it.
    TRectangle limit;
};

// Source planes of one frame with colour and alpha, random pixels, a random
// palette, served by a frame provider.
struct TMapperSource {
    TFramePlanes planes{false};
    qv::TStandardFrameProvider provider;

    // The colours argument caps the pixel values at random() % colours, so a small count makes
    // repeated indices, and so transparent neighbours, common. A negative transparent value means
    // no transparent index; the expectations use max(transparent, 0) as the unset colour.
    TMapperSource(int32_t width, int32_t height, bool alpha, int32_t transparent, std::mt19937& random,
                  int32_t colours = 256) {
        qv::TPlaneTypeSet types{kMapColour};
        // The alpha plane is added only on request, so alphaFrame returns null otherwise, as the
        // bilinear reference expects.
        if (alpha) types = qv::TPlaneTypeSet{kMapColour, kMapAlpha};
        EXPECT_TRUE(planes.setDimensions(types, width, height, 1));
        TFrame& frame = colour();
        // Every palette entry gets random red, green and blue. Only the colour frame gets a
        // palette; the alpha frame holds plain levels.
        qv::TRGBTable8 table{};
        for (auto& entry : table) {
            entry.red = uint8_t(random());
            entry.green = uint8_t(random());
            entry.blue = uint8_t(random());
        }
        frame.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // Colour pixels are limited to the first colours indices, while alpha below takes
                // the whole 0 to 255 range.
                frame.setPixel(x, y, uint8_t(random() % colours));
                if (alpha) planes.getFrame(kMapAlpha, 1)->setPixel(x, y, uint8_t(random()));
            }
        // The provider is attached and given the transparent index only after the pixels and
        // palette are written, and refresh runs last.
        provider.setSourceFramePlanes(&planes);
        provider.setTransparentColorIndex(transparent);
        provider.refresh();
    }
    // Both accessors read frame 1, the only frame these sources have.
    TFrame& colour() { return *planes.getFrame(kMapColour, 1); }
    TFrame* alphaFrame() { return planes.getFrame(kMapAlpha, 1); }
};

// Builds one-frame target planes of the requested size. The colour plane is filled with 77 and the
// optional alpha plane with 99, so a pixel the mapper leaves alone shows up as a mismatch against
// the reference.
std::unique_ptr<TFramePlanes> targetPlanes(int32_t width, int32_t height, bool alpha) {
    auto planes = std::make_unique<TFramePlanes>(false);
    qv::TPlaneTypeSet types{kMapColour};
    if (alpha) types = qv::TPlaneTypeSet{kMapColour, kMapAlpha};
    EXPECT_TRUE(planes->setDimensions(types, width, height, 1));
    // Something the mapper must overwrite.
    planes->getFrame(kMapColour, 1)->fill(77);
    if (alpha) planes->getFrame(kMapAlpha, 1)->fill(99);
    return planes;
}

// Independent nearest-neighbour reference: rounding in double, then clamped.
int32_t referenceNearest(float v, int32_t size) {
    if (std::isnan(v)) return 0;
    const double rounded = std::round(double(v));
    return int32_t(std::min<double>(std::max<double>(rounded, 0.0), size - 1));
}

// The mapper's switch the tests turn goes back to its default when a test
// ends, however it ends.
struct TPlanSwitchesReset {
    // Copying is deleted so that only one guard resets the switch. Its destructor turns vector
    // rows back on even when an assertion returns from the test early.
    TPlanSwitchesReset() = default;
    TPlanSwitchesReset(const TPlanSwitchesReset&) = delete;
    TPlanSwitchesReset& operator=(const TPlanSwitchesReset&) = delete;
    ~TPlanSwitchesReset() { qv::setTransformationPlanVectorRows(true); }
};

// Asking for the size the map already has keeps both the entry block and its contents. A different
// size with the same entry count (5 x 3 against 3 x 5) only swaps the dimensions. fillUnset writes
// 0xFF into every byte, and reset frees the block.
TEST(TTransFormationMap, sizeKeepsContentsOnlyForTheSameSize) {
    TTransFormationMap map;
    EXPECT_TRUE(map.isEmpty());
    ASSERT_TRUE(map.setSize(5, 3));
    EXPECT_FALSE(map.isEmpty());
    // 5 x 3 gives 15 entries; each x is its own index, so a later read can tell whether the
    // contents survived.
    for (int32_t i = 0; i < 15; ++i)
        map.getEntries()[i] = {float(i), float(-i)};
    const TTransFormationMapEntry* block = map.getEntries();
    ASSERT_TRUE(map.setSize(5, 3));
    // Same pointer: setSize to the current size allocates nothing.
    EXPECT_EQ(map.getEntries(), block);
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(map.getEntries()[i].x, float(i));
    ASSERT_TRUE(map.setSize(3, 5));
    EXPECT_EQ(map.getWidth(), 3);
    EXPECT_EQ(map.getHeight(), 5);
    map.fillUnset();
    for (int32_t i = 0; i < 15; ++i) {
        EXPECT_FALSE(map.getEntries()[i].isSet());
        // An entry is two floats, 8 bytes. All of its bytes being 0xFF makes x a NaN, which is why
        // isSet reports false.
        uint8_t bytes[8];
        std::memcpy(bytes, &map.getEntries()[i], 8);
        for (uint8_t b : bytes)
            EXPECT_EQ(b, 0xFF);
    }
    map.reset();
    EXPECT_TRUE(map.isEmpty());
    EXPECT_EQ(map.getEntries(), nullptr);
}

TEST(TTransFormationMap, hostileSizesAreRefusedAndTheMapStays) {
    TTransFormationMap map;
    ASSERT_TRUE(map.setSize(4, 4));
    map.getEntries()[5] = {1.5f, 2.5f};
    // Negative sides, and sizes beyond the largest object the handles allow
    // (which would be gigabytes), are refused without an allocation.
    for (auto size : {TPoint{-1, 4}, TPoint{4, -1}, TPoint{32768, 32768}, TPoint{2147483647, 2147483647},
                      TPoint{20000, 10001}}) {
        // The sizes include negative sides, 32768 x 32768 (over a billion entries), a product of
        // two int32 maxima that overflows 32 bits, and 20000 x 10001 = 200,020,000, which is just
        // over the limit.
        EXPECT_FALSE(map.setSize(size.x, size.y)) << size.x << " x " << size.y;
        EXPECT_EQ(map.getWidth(), 4);
        EXPECT_EQ(map.getHeight(), 4);
        EXPECT_EQ(map.getEntries()[5].x, 1.5f);
    }
    // The limit is the handles' limit: 200,000,000 entries (the request just
    // above it fails, so no test allocates 1.6 GB).
    EXPECT_EQ(TTransFormationMap::getMaxEntries(), 200000000);
    // 20000 x 10000 would be exactly the limit of 200,000,000 entries, about 1.6 GB at 8 bytes
    // each, so only the size one row beyond it is tried.
    EXPECT_FALSE(map.setSize(20000, 10000 + 1));
}

// Only x is tested for NaN: a NaN y with a real x still counts as set, and (0, 0) is a set entry.
TEST(TTransFormationMap, onlyXDecidesWhetherAnEntryIsSet) {
    EXPECT_FALSE((TTransFormationMapEntry{kNaN, 3.0f}.isSet()));
    EXPECT_TRUE((TTransFormationMapEntry{3.0f, kNaN}.isSet()));
    EXPECT_TRUE((TTransFormationMapEntry{0.0f, 0.0f}.isSet()));
}

// A 6 x 4 source has largest indices 5 and 3. Traces: (2.5, 0.5) rounds to (3, 1); (-0.4, 0) to
// (0, 0); (5.6, 0) clamps to column 5; (-7, 99) clamps to (0, 3); (1.0, NaN) is set because x is
// real, and its NaN y gives row 0; (5.4999, -0.5) gives column 5 and row -1, clamped to 0.
TEST(TNearestNeighbourTransformationMapper, roundsHalfAwayFromZeroAndClamps) {
    std::mt19937 random(11);
    TMapperSource source(6, 4, true, -1, random);
    const int32_t w1 = 5;
    struct TCase {
        float x, y;
        int32_t sx, sy;
    };
    // 3.4999999f lies nearer to 3.5 than to any other float, so its row rounds to 4 and clamps to
    // 3.
    const TCase cases[] = {{2.5f, 0.5f, 3, 1},  {-0.4f, 0.0f, 0, 0},      {w1 + 0.6f, 0.0f, w1, 0},
                           {2.49f, 1.5f, 2, 2}, {-7.0f, 99.0f, 0, 3},     {0.5f, 2.4999f, 1, 2},
                           {1.0f, kNaN, 1, 0},  {4.5f, 3.4999999f, 5, 3}, {5.4999f, -0.5f, 5, 0}};
    TMapHolder holder;
    // One map row with a column per case, so the target column i holds the result for case i.
    ASSERT_TRUE(holder.map.setSize(int32_t(std::size(cases)), 1));
    for (size_t i = 0; i < std::size(cases); ++i)
        holder.set(int32_t(i), 0, cases[i].x, cases[i].y);
    auto target = targetPlanes(int32_t(std::size(cases)), 1, true);
    qv::TNearestNeighbourTransformationMapper mapper;
    // The last argument is the target frame index, 1 here.
    mapper.transform(holder, source.provider, *target, 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(target->getFrame(kMapColour, 1)->getPixel(int32_t(i), 0),
                  source.colour().getPixel(cases[i].sx, cases[i].sy))
            << "case " << i;
        EXPECT_EQ(target->getFrame(kMapAlpha, 1)->getPixel(int32_t(i), 0),
                  source.alphaFrame()->getPixel(cases[i].sx, cases[i].sy))
            << "case " << i;
    }
}

// Forty rounds with random source and target sizes. The transparent index is -1, 0 or 1, and alpha
// is on or off. One entry in five gets a NaN x. Coordinates reach 2 beyond each source edge, so
// both rounding and clamping are used.
TEST(TNearestNeighbourTransformationMapper, randomMapsMatchAnIndependentLookup) {
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
        const int32_t sw = 1 + int32_t(random() % 17), sh = 1 + int32_t(random() % 13);
        const int32_t tw = 1 + int32_t(random() % 19), th = 1 + int32_t(random() % 11);
        const bool alpha = random() % 2 == 0;
        const int32_t transparent = int32_t(random() % 3) - 1;
        TMapperSource source(sw, sh, alpha, transparent, random);
        TMapHolder holder;
        ASSERT_TRUE(holder.map.setSize(tw, th));
        // The range -2 to max(sw, sh) + 2 uses the larger side for both axes, so the shorter axis
        // gets clamped more often.
        std::uniform_real_distribution<float> spread(-2.0f, float(std::max(sw, sh)) + 2.0f);
        for (int32_t r = 0; r < th; ++r)
            for (int32_t c = 0; c < tw; ++c)
                holder.set(c, r, random() % 5 == 0 ? kNaN : spread(random), spread(random));
        auto target = targetPlanes(tw, th, alpha);
        qv::TNearestNeighbourTransformationMapper mapper;
        mapper.transform(holder, source.provider, *target, 1);
        const TFrame& out = *target->getFrame(kMapColour, 1);
        // The nearest-neighbour mapper is expected to give the target the source's palette.
        EXPECT_EQ(*out.getRgbTablePtr(), *source.colour().getRgbTablePtr());
        for (int32_t r = 0; r < th; ++r)
            for (int32_t c = 0; c < tw; ++c) {
                const TTransFormationMapEntry e = holder.map.getEntries()[r * tw + c];
                // An unset entry must give the transparent index, or 0 when there is none, with
                // alpha 0.
                uint8_t expected = uint8_t(std::max(transparent, 0));
                uint8_t expectedAlpha = 0;
                if (!std::isnan(e.x)) {
                    const int32_t sx = referenceNearest(e.x, sw), sy = referenceNearest(e.y, sh);
                    expected = source.colour().getPixel(sx, sy);
                    if (alpha) expectedAlpha = source.alphaFrame()->getPixel(sx, sy);
                }
                ASSERT_EQ(out.getPixel(c, r), expected) << "round " << round << " at " << c << "," << r;
                if (alpha) {
                    ASSERT_EQ(target->getFrame(kMapAlpha, 1)->getPixel(c, r), expectedAlpha);
                }
            }
    }
}

// Each target pixel reads its own source position, so both planes must equal the source's whole
// buffer of 23 x 9 bytes. The transparent index 4 plays no part, since every entry is set.
TEST(TNearestNeighbourTransformationMapper, identityMapGivesTheSourceByteForByte) {
    std::mt19937 random(3);
    TMapperSource source(23, 9, true, 4, random);
    TMapHolder holder;
    ASSERT_TRUE(holder.map.setSize(23, 9));
    for (int32_t r = 0; r < 9; ++r)
        for (int32_t c = 0; c < 23; ++c)
            holder.set(c, r, float(c), float(r));
    auto target = targetPlanes(23, 9, true);
    qv::TNearestNeighbourTransformationMapper mapper;
    mapper.transform(holder, source.provider, *target, 1);
    for (auto plane : {kMapColour, kMapAlpha})
        EXPECT_EQ(std::memcmp(target->getFrame(plane, 1)->Picture.getPointer(),
                              source.planes.getFrame(plane, 1)->Picture.getPointer(), 23 * 9),
                  0);
}

// The loop runs twice. On the first pass withMap is false and the provider returns a null map; on
// the second it returns a map of size zero. Both must copy the source moved up and left by the
// negated position.
TEST(TNearestNeighbourTransformationMapper, withoutAMapTheSourceIsCopiedShiftedByANegativePosition) {
    std::mt19937 random(9);
    TMapperSource source(8, 6, true, -1, random);
    for (bool emptyMap : {false, true}) {
        TMapHolder holder;
        // The name emptyMap says when a map is handed out at all; when it is true, that map has no
        // entries.
        holder.withMap = emptyMap;
        holder.position = TPoint{-3, -2};
        auto target = targetPlanes(8, 6, true);
        qv::TNearestNeighbourTransformationMapper mapper;
        mapper.transform(holder, source.provider, *target, 1);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                // Target (x, y) takes source (x + 3, y + 2). For example, x = 4 reads column 7,
                // the last one, and x = 5 would read column 8, outside the 8-wide source.
                const bool inside = x + 3 < 8 && y + 2 < 6;
                // Outside the copied part the fill stays: index 0 without a
                // transparent colour, alpha 0.
                EXPECT_EQ(target->getFrame(kMapColour, 1)->getPixel(x, y),
                          inside ? source.colour().getPixel(x + 3, y + 2) : 0);
                EXPECT_EQ(target->getFrame(kMapAlpha, 1)->getPixel(x, y),
                          inside ? source.alphaFrame()->getPixel(x + 3, y + 2) : 0);
            }
    }
}

// Independent bilinear reference, written from the rule: neighbours with
// their weights, transparent ones replaced in the order A, C, B, D.
struct TBilinearReference {
    // x0 is the truncated coordinate clamped into the frame, and x1 is the next column, capped at
    // the last one. At the right edge x0 and x1 coincide, so C repeats A whatever the weights. A
    // negative coordinate truncates to 0 and its fraction is floored at 0, so only the first
    // column counts. For example, x = 1.5 on a 2-wide frame gives x0 = x1 = 1.
    static void pixel(const TFrame& s, const TFrame* sa, int32_t k, float x, float y, qv::TColorTable& table,
                      uint8_t& colour, uint8_t& alpha) {
        const int32_t w1 = s.getWidth() - 1, h1 = s.getHeight() - 1;
        const int32_t x0 = std::clamp(int32_t(std::trunc(double(x))), 0, w1);
        const int32_t y0 = std::clamp(int32_t(std::trunc(double(y))), 0, h1);
        const int32_t x1 = std::min(x0 + 1, w1), y1 = std::min(y0 + 1, h1);
        const float fx = std::max(x - float(x0), 0.0f), fy = std::max(y - float(y0), 0.0f);
        // Neighbours by name: A (x0,y0), B (x0,y1), C (x1,y0), D (x1,y1).
        int32_t n[4] = {s.getPixel(x0, y0), s.getPixel(x0, y1), s.getPixel(x1, y0), s.getPixel(x1, y1)};
        // The weights follow the A, B, C, D order of n and always sum to 1.
        const float w[4] = {(1 - fx) * (1 - fy), (1 - fx) * fy, fx * (1 - fy), fx * fy};
        enum { A, B, C, D };
        // The replacements run in sequence for A, C, B and D, so a neighbour already replaced
        // counts with its new value. A transparent target takes the first choice if that is
        // opaque. Otherwise it stays transparent if the candidate is transparent, and else takes
        // the last choice. With only B opaque, A and C stay transparent, and D becomes B.
        if (k >= 0) {
            // [target, first choice when not transparent, candidate tested for
            // transparency, last choice]
            const int order[4][4] = {{A, C, D, B}, {C, A, D, B}, {B, D, C, A}, {D, B, A, C}};
            for (const auto& o : order)
                if (n[o[0]] == k) n[o[0]] = n[o[1]] != k ? n[o[1]] : (n[o[2]] == k ? n[o[2]] : n[o[3]]);
        }
        // Alpha blends the original alpha pixels with the same weights, unaffected by the colour
        // replacements. It is rounded in double and clamped to 0 to 255.
        if (sa != nullptr) {
            const double a = double(w[A]) * sa->getPixel(x0, y0) + double(w[B]) * sa->getPixel(x0, y1) +
                             double(w[C]) * sa->getPixel(x1, y0) + double(w[D]) * sa->getPixel(x1, y1);
            alpha = uint8_t(std::clamp(std::round(a), 0.0, 255.0));
        }
        // If A is still transparent after the replacements, the pixel is the transparent index and
        // any blended alpha is replaced by 0.
        if (k >= 0 && n[A] == k) {
            colour = uint8_t(k);
            alpha = 0;
            return;
        }
        // Each channel blends the source palette entries of the neighbours after replacement; each
        // sum is rounded and clamped into 0 to 255.
        int32_t rgb[3];
        for (int channel = 0; channel < 3; ++channel) {
            double sum = 0;
            for (int i = 0; i < 4; ++i) {
                const qv::TRGBTableEntry e = s.getRgbTableEntry(n[i]);
                sum += double(w[i]) * (channel == 0 ? e.red : channel == 1 ? e.green : e.blue);
            }
            rgb[channel] = int32_t(std::clamp(std::round(sum), 0.0, 255.0));
        }
        // The lookup goes to the target's palette and is given the transparent index; the test
        // below also expects a blended pixel never to land on that index.
        colour = table.getNearestColor(rgb[0], rgb[1], rgb[2], k);
    }
};

// Thirty rounds on sources of at most 9 x 9. The transparent index runs from -1 to 3 over only
// four pixel values, and one entry in six is unset.
TEST(TBilinearTransformationMapper, randomMapsMatchTheIndependentBlend) {
    std::mt19937 random(21);
    for (int round = 0; round < 30; ++round) {
        const int32_t sw = 1 + int32_t(random() % 9), sh = 1 + int32_t(random() % 9);
        const int32_t tw = 1 + int32_t(random() % 12), th = 1 + int32_t(random() % 12);
        const bool alpha = random() % 2 == 0;
        const int32_t transparent = int32_t(random() % 4) - 1;
        // Few colours, so that transparent neighbours are common.
        TMapperSource source(sw, sh, alpha, transparent, random, 4);
        TMapHolder holder;
        ASSERT_TRUE(holder.map.setSize(tw, th));
        // Coordinates reach one pixel beyond each edge, which covers the border repeat and the
        // floored fractions of the reference.
        std::uniform_real_distribution<float> spread(-1.0f, float(std::max(sw, sh)) + 1.0f);
        for (int32_t r = 0; r < th; ++r)
            for (int32_t c = 0; c < tw; ++c)
                holder.set(c, r, random() % 6 == 0 ? kNaN : spread(random), spread(random));
        auto target = targetPlanes(tw, th, alpha);
        // The target keeps its own palette: the nearest colours come from it.
        qv::TRGBTable8 targetTable{};
        for (auto& entry : targetTable)
            entry = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        target->getFrame(kMapColour, 1)
            ->setPalette(targetTable, qv::TFramePaletteStorageMode::fpsOverrideBackup);
        // The reference searches its own colour table built from the same target palette.
        qv::TColorTable referenceTable;
        referenceTable.setPalette(targetTable);
        qv::TBilinearTransformationMapper mapper;
        mapper.transform(holder, source.provider, *target, 1);
        for (int32_t r = 0; r < th; ++r)
            for (int32_t c = 0; c < tw; ++c) {
                const TTransFormationMapEntry e = holder.map.getEntries()[r * tw + c];
                // These defaults are the expected values for an unset entry; the reference
                // overwrites them for a set one.
                uint8_t colour = uint8_t(std::max(transparent, 0)), alphaValue = 0;
                if (!std::isnan(e.x))
                    TBilinearReference::pixel(source.colour(), source.alphaFrame(), transparent, e.x, e.y,
                                              referenceTable, colour, alphaValue);
                ASSERT_EQ(target->getFrame(kMapColour, 1)->getPixel(c, r), colour)
                    << "round " << round << " at " << c << "," << r;
                if (alpha) {
                    ASSERT_EQ(target->getFrame(kMapAlpha, 1)->getPixel(c, r), alphaValue);
                }
                // Whenever the reference gives an opaque colour, the mapper's pixel must also
                // differ from the transparent index.
                if (transparent >= 0 && !std::isnan(e.x) && colour != transparent) {
                    EXPECT_NE(target->getFrame(kMapColour, 1)->getPixel(c, r), transparent);
                }
            }
    }
}

// Sources with hand-set pixels for the named cases.
struct TSmallSource {
    TFramePlanes planes{false};
    qv::TStandardFrameProvider provider;
    // Pixels are listed row by row: index i goes to (i % width, i / width). Each listed pixel gets
    // alpha 200, so a blend over opaque neighbours keeps alpha 200. With the gray palette, an
    // index equals its level.
    TSmallSource(int32_t width, int32_t height, std::initializer_list<uint8_t> pixels, int32_t transparent) {
        EXPECT_TRUE(planes.setDimensions(qv::TPlaneTypeSet{kMapColour, kMapAlpha}, width, height, 1));
        qv::TRGBTable8 table{};
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        planes.getFrame(kMapColour, 1)->setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
        int32_t i = 0;
        for (uint8_t p : pixels) {
            planes.getFrame(kMapColour, 1)->setPixel(i % width, i / width, p);
            planes.getFrame(kMapAlpha, 1)->setPixel(i % width, i / width, 200);
            ++i;
        }
        provider.setSourceFramePlanes(&planes);
        provider.setTransparentColorIndex(transparent);
        provider.refresh();
    }
};

// Maps one position into a 1 x 1 target with a gray palette, so the returned index is the blended
// level itself. The alpha pixel is also reported when a pointer is given.
uint8_t bilinearAt(TSmallSource& source, float x, float y, uint8_t* alpha = nullptr) {
    TMapHolder holder;
    EXPECT_TRUE(holder.map.setSize(1, 1));
    holder.set(0, 0, x, y);
    auto target = targetPlanes(1, 1, true);
    qv::TRGBTable8 gray{};
    for (int i = 0; i < 256; ++i)
        gray[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    target->getFrame(kMapColour, 1)->setPalette(gray, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    qv::TBilinearTransformationMapper mapper;
    mapper.transform(holder, source.provider, *target, 1);
    if (alpha != nullptr) *alpha = target->getFrame(kMapAlpha, 1)->getPixel(0, 0);
    return target->getFrame(kMapColour, 1)->getPixel(0, 0);
}

TEST(TBilinearTransformationMapper, namedNeighbourCases) {
    // Gray palette: index = level. 2 x 2 source A=10 C=30 / B=50 D=70.
    {
        TSmallSource s(2, 2, {10, 30, 50, 70}, -1);
        // Traces: (0.5, 0) mixes A = 10 and C = 30 equally, giving 20; (0, 0.5) mixes A and B =
        // 50, giving 30; the centre averages all four, (10 + 30 + 50 + 70) / 4 = 40.
        EXPECT_EQ(bilinearAt(s, 0.5f, 0.0f), 20);
        EXPECT_EQ(bilinearAt(s, 0.0f, 0.5f), 30);
        EXPECT_EQ(bilinearAt(s, 0.5f, 0.5f), 40);
        // At the right and bottom border the second column or row repeats the first.
        EXPECT_EQ(bilinearAt(s, 1.5f, 0.0f), 30);
        EXPECT_EQ(bilinearAt(s, 0.0f, 1.75f), 50);
    }
    {
        // All four neighbours transparent: the transparent index with alpha 0.
        TSmallSource s(2, 2, {5, 5, 5, 5}, 5);
        uint8_t alpha = 1;
        EXPECT_EQ(bilinearAt(s, 0.5f, 0.5f, &alpha), 5);
        EXPECT_EQ(alpha, 0);
    }
    {
        // A, C and D transparent, only B opaque: A stays transparent.
        TSmallSource s(2, 2, {5, 5, 90, 5}, 5);
        uint8_t alpha = 1;
        EXPECT_EQ(bilinearAt(s, 0.5f, 0.5f, &alpha), 5);
        EXPECT_EQ(alpha, 0);
    }
    {
        // Only A transparent: it takes C, and the blend never lands on index 5.
        TSmallSource s(2, 2, {5, 8, 2, 2}, 5);
        uint8_t alpha = 0;
        const uint8_t result = bilinearAt(s, 0.5f, 0.5f, &alpha);
        EXPECT_NE(result, 5);
        // round((8 + 2 + 8 + 2) / 4) = 5 is the transparent index: a neighbour of it instead.
        EXPECT_TRUE(result == 4 || result == 6) << int(result);
        // Alpha blends the unreplaced alpha pixels, all 200, so the blend is 200 exactly.
        EXPECT_EQ(alpha, 200);
    }
}

// The nearest colour by its definition: every palette entry but the
// transparent one measured, the first of the nearest kept.
uint8_t bruteForceNearest(const qv::TRGBTable8& palette, int32_t r, int32_t g, int32_t b, int32_t skip) {
    const qv::TLABTableEntry lab = qv::TColorProcessing::RGB2CIELAB(r, g, b);
    double best = 100000.0;
    uint8_t result = 0;
    for (int32_t i = 0; i < 256; ++i) {
        if (i == skip) continue;
        const qv::TRGBTableEntry& e = palette[size_t(i)];
        const double d =
            qv::TColorProcessing::getPerceivedDistance(lab, qv::TColorProcessing::RGB2CIELAB(e.red, e.green, e.blue));
        if (d < best) {
            best = d;
            result = uint8_t(i);
        }
    }
    return result;
}

// Target palettes that make the nearest-colour search work: random, a gray
// ramp (neighbours of nearly equal lightness), a few colours repeated with
// the transparent index among the repeats, and one dark-and-light palette.
std::vector<qv::TRGBTable8> searchPalettes(std::mt19937& random) {
    // Four palettes, in order: random, a gray ramp, eight colours repeated, and one dark-and-light
    // palette.
    std::vector<qv::TRGBTable8> palettes(4);
    for (auto& entry : palettes[0])
        entry = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    for (int i = 0; i < 256; ++i)
        palettes[1][size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    qv::TRGBTable8 few{};
    for (int i = 0; i < 8; ++i)
        few[size_t(i)] = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    // Since 5 and 8 share no factor, (i * 5) % 8 walks all eight colours, each 32 times. Index 5,
    // a transparent index in a test below, holds few[1]; so does index 1, so skipping index 5
    // still leaves that colour found.
    for (int i = 0; i < 256; ++i)
        palettes[2][size_t(i)] = few[size_t((i * 5) % 8)];
    for (int i = 0; i < 256; ++i) {
        // The first half gets a level from 0 to 39 and the second half one from 215 to 255. Green
        // is the complement of that level, and blue is either the level or 0.
        const uint8_t v = i < 128 ? uint8_t(random() % 40) : uint8_t(215 + random() % 41);
        palettes[3][size_t(i)] = {v, uint8_t(255 - v), uint8_t(random() % 2 == 0 ? v : 0), 0};
    }
    return palettes;
}

// Many different blends over different palettes and transparent indexes,
// with one mapper kept over all of them (as the preview keeps it): every
// pixel is the blend's nearest colour by definition.
TEST(TBilinearTransformationMapper, nearestColoursOfManyBlendsEqualAFullSearchOverEveryPalette) {
    std::mt19937 random(77);
    const std::vector<qv::TRGBTable8> palettes = searchPalettes(random);
    qv::TBilinearTransformationMapper mapper;
    constexpr int32_t kSide = 48;
    for (int round = 0; round < 8; ++round) {
        const int32_t transparent = round % 3 == 0 ? -1 : round % 3 == 1 ? 0 : 5;
        TMapperSource source(kSide, kSide, false, transparent, random);
        TMapHolder holder;
        ASSERT_TRUE(holder.map.setSize(kSide, kSide));
        // Coordinates stay between 0 and 47, inside the 48 x 48 source, so no entry is unset or
        // clamped.
        std::uniform_real_distribution<float> spread(0.0f, float(kSide - 1));
        for (int32_t r = 0; r < kSide; ++r)
            for (int32_t c = 0; c < kSide; ++c)
                holder.set(c, r, spread(random), spread(random));
        const qv::TRGBTable8& palette = palettes[size_t(round) % palettes.size()];
        auto target = targetPlanes(kSide, kSide, false);
        target->getFrame(kMapColour, 1)->setPalette(palette, qv::TFramePaletteStorageMode::fpsOverrideBackup);
        mapper.transform(holder, source.provider, *target, 1);
        // The reference blends independently and searches the whole palette.
        qv::TColorTable referenceTable;
        referenceTable.setPalette(palette);
        for (int32_t r = 0; r < kSide; ++r)
            for (int32_t c = 0; c < kSide; ++c) {
                const TTransFormationMapEntry e = holder.map.getEntries()[r * kSide + c];
                uint8_t colour = 0, alphaValue = 0;
                TBilinearReference::pixel(source.colour(), nullptr, transparent, e.x, e.y, referenceTable, colour,
                                          alphaValue);
                ASSERT_EQ(target->getFrame(kMapColour, 1)->getPixel(c, r), colour)
                    << "round " << round << " at " << c << "," << r;
            }
    }
}

// The search itself against the definition, over colours spread through
// the whole cube and every palette kind, for every kind of transparent index.
TEST(TBilinearTransformationMapper, singlePixelBlendsPickTheNearestColourByDefinition) {
    std::mt19937 random(5);
    const std::vector<qv::TRGBTable8> palettes = searchPalettes(random);
    qv::TBilinearTransformationMapper mapper;
    for (const qv::TRGBTable8& palette : palettes)
        for (const int32_t transparent : {-1, 0, 1, 255}) {
            // A one-pixel source whose palette entry 1 is the colour asked for.
            TFramePlanes planes(false);
            ASSERT_TRUE(planes.setDimensions(qv::TPlaneTypeSet{kMapColour}, 1, 1, 1));
            qv::TStandardFrameProvider provider;
            provider.setSourceFramePlanes(&planes);
            // When 1 is the transparent value asked for, the pixel itself would be transparent, so
            // the index moves to 2, and the search then skips 2.
            provider.setTransparentColorIndex(transparent == 1 ? 2 : transparent);
            const int32_t skip = transparent == 1 ? 2 : transparent;
            planes.getFrame(kMapColour, 1)->setPixel(0, 0, 1);
            TMapHolder holder;
            ASSERT_TRUE(holder.map.setSize(1, 1));
            holder.set(0, 0, 0.0f, 0.0f);
            auto target = targetPlanes(1, 1, false);
            target->getFrame(kMapColour, 1)->setPalette(palette, qv::TFramePaletteStorageMode::fpsOverrideBackup);
            for (int i = 0; i < 300; ++i) {
                // The first eight colours are the cube's corners, with the bits of i choosing 0 or
                // 255 per channel; for example, i = 5 (binary 101) gives (255, 0, 255). The rest
                // are random.
                const int32_t r = i < 8 ? (i & 1) * 255 : int32_t(random() % 256);
                const int32_t g = i < 8 ? (i >> 1 & 1) * 255 : int32_t(random() % 256);
                const int32_t b = i < 8 ? (i >> 2 & 1) * 255 : int32_t(random() % 256);
                qv::TRGBTable8 sourceTable{};
                sourceTable[1] = {uint8_t(r), uint8_t(g), uint8_t(b), 0};
                // The source palette is rewritten for each colour, and the provider is refreshed
                // after it before the transform.
                planes.getFrame(kMapColour, 1)->setPalette(sourceTable, qv::TFramePaletteStorageMode::fpsOverrideBackup);
                provider.refresh();
                mapper.transform(holder, provider, *target, 1);
                ASSERT_EQ(target->getFrame(kMapColour, 1)->getPixel(0, 0), bruteForceNearest(palette, r, g, b, skip))
                    << r << "," << g << "," << b << " skip " << skip;
            }
        }
}

// Without a map, the whole 7 x 5 source must land at the target's origin byte for byte. The
// negative position and the 2 x 2 limit at (1, 1) must move or clip nothing.
TEST(TBilinearTransformationMapper, withoutAMapTheWholeSourceIsCopiedAtTheOrigin) {
    std::mt19937 random(4);
    TMapperSource source(7, 5, true, 2, random);
    TMapHolder holder;
    holder.withMap = false;
    holder.position = TPoint{-3, -2};
    holder.limit = TRectangle::fromValues(1, 1, 2, 2);
    auto target = targetPlanes(7, 5, true);
    qv::TBilinearTransformationMapper mapper;
    mapper.transform(holder, source.provider, *target, 1);
    for (auto plane : {kMapColour, kMapAlpha})
        EXPECT_EQ(std::memcmp(target->getFrame(plane, 1)->Picture.getPointer(),
                              source.planes.getFrame(plane, 1)->Picture.getPointer(), 7 * 5),
                  0);
}

} // namespace

namespace qvtest_nearest_plan {

using qv::TFrame;
using qv::TFramePlanes;
using qv::TTransFormationMap;

// The same plane types and unset value as above, repeated for this namespace.
constexpr auto kPlanColour = qv::TFrameContainerType::fctIndexedColor;
constexpr auto kPlanAlpha = qv::TFrameContainerType::fctAlpha;
constexpr float kPlanNaN = std::numeric_limits<float>::quiet_NaN();

// A provider holding a map the test writes; every write takes the entries afresh.
class TPlanMapHolder : public qv::ITransformationProvider {
public:
    // Always hands out the same map, so edits the tests make to its entries are never announced:
    // the hash stays 0 and update reports no change.
    TTransFormationMap* getTransFormationMap() override { return &map; }
    qv::TPoint getTargetPosition() override { return qv::TPoint{0, 0}; }
    // An empty limit and an origin position: the effective area is just the map's size.
    qv::TRectangle getTargetLimit() override { return qv::TRectangle::emptyRectangle(); }
    qv::TRectangle getEffectiveTargetArea() override {
        return qv::TRectangle::fromValues(0, 0, map.getWidth(), map.getHeight());
    }
    bool update(const qv::TRectangle&, bool) override { return false; }
    uint32_t getHash(bool) override { return 0; }
    TTransFormationMap map;
};

// Source planes with several frames of random pixels (and random alpha).
struct TPlanSource {
    TFramePlanes planes{false};
    qv::TStandardFrameProvider provider;
    // Frames are numbered from 1. Colour pixels take the full 0 to 255 range, and no palette is
    // set. The constructor does not refresh the provider; each test picks the active frame and
    // refreshes before transforming.
    TPlanSource(int32_t width, int32_t height, int32_t frames, bool alpha, int32_t transparent,
                std::mt19937& random) {
        qv::TPlaneTypeSet types{kPlanColour};
        if (alpha) types = qv::TPlaneTypeSet{kPlanColour, kPlanAlpha};
        EXPECT_TRUE(planes.setDimensions(types, width, height, frames));
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    planes.getFrame(kPlanColour, f)->setPixel(x, y, uint8_t(random()));
                    if (alpha) planes.getFrame(kPlanAlpha, f)->setPixel(x, y, uint8_t(random()));
                }
        provider.setSourceFramePlanes(&planes);
        provider.setTransparentColorIndex(transparent);
    }
};

// Maps of the shapes the tools make, with the stretches, repeated rows, long
// straight runs and holes the mapper's prepared form treats apart, and
// random ones.
void fillShapedMap(TTransFormationMap& map, int32_t shape, int32_t sw, int32_t sh, std::mt19937& random) {
    const int32_t tw = map.getWidth(), th = map.getHeight();
    std::uniform_real_distribution<float> spread(-3.0f, float(std::max(sw, sh)) + 3.0f);
    const int32_t shiftRange = 1 + int32_t(random() % 9);
    const double angle = double(random() % 90) / 60.0;
    for (int32_t r = 0; r < th; ++r) {
        const int32_t shift = int32_t(random() % uint32_t(2 * shiftRange + 1)) - shiftRange;
        for (int32_t c = 0; c < tw; ++c) {
            qv::TTransFormationMapEntry e{kPlanNaN, kPlanNaN};
            switch (shape) {
            case 0: // random positions and holes
                e = {random() % 6 == 0 ? kPlanNaN : spread(random), spread(random)};
                break;
            case 1: // a stretch
                // Column c takes source column trunc(c * sw / tw). For example, sw = 10, tw = 4
                // and c = 3 give 7.5, truncated to 7. The products are formed in 64 bits.
                e = {float(std::trunc(double(int64_t{c} * sw) / tw)),
                     float(std::trunc(double(int64_t{r} * sh) / th))};
                break;
            case 2: // rows moved sideways, unset outside the source (a bend)
                // An entry is set only when the shifted column falls inside the source; every
                // other entry keeps the NaN it started with. Rows wrap with r % sh.
                if (c - shift >= 0 && c - shift < sw) e = {float(c - shift), float(r % sh)};
                break;
            case 3: // straight copies with a hole now and then, half positions
                // x is c or c + 0.5, with one entry in 40 unset. y is r / 2 - 0.5, so rows come in
                // pairs; for example, rows 2 and 3 both read 0.5.
                e = {random() % 40 == 0 ? kPlanNaN : float(c) + 0.5f * float(random() % 2),
                     float(r / 2) - 0.5f};
                break;
            default: // a rotation
                e = {float(c * std::cos(angle) - r * std::sin(angle) + 0.3),
                     float(c * std::sin(angle) + r * std::cos(angle) - 0.2)};
                break;
            }
            // Indexes in 64 bits, row by row.
            map.getEntries()[int64_t{r} * tw + c] = e;
        }
    }
}

// What the mapper must give, entry by entry, from the rule alone.
void expectMapped(const TTransFormationMap& map, TPlanSource& source, int32_t frame,
                  const TFramePlanes& target, int32_t targetFrame, bool alpha, int32_t transparent,
                  const char* what) {
    // The source frame and the target frame are chosen separately, since some tests map every
    // source frame into target frame 1.
    const TFrame& colour = *source.planes.getFrame(kPlanColour, frame);
    const TFrame& out = *target.getFrame(kPlanColour, targetFrame);
    const int32_t sw = colour.getWidth(), sh = colour.getHeight();
    for (int32_t r = 0; r < out.getHeight(); ++r)
        for (int32_t c = 0; c < out.getWidth(); ++c) {
            uint8_t expected = uint8_t(std::max(transparent, 0)), expectedAlpha = 0;
            // The loops cover the target frame, which may be larger than the map. A pixel outside
            // the map is expected exactly like an unset entry: the transparent index, or 0, with
            // alpha 0.
            if (c < map.getWidth() && r < map.getHeight()) {
                const qv::TTransFormationMapEntry e = map.getEntries()[int64_t{r} * map.getWidth() + c];
                if (!std::isnan(e.x)) {
                    const int32_t sx = referenceNearest(e.x, sw), sy = referenceNearest(e.y, sh);
                    expected = colour.getPixel(sx, sy);
                    if (alpha) expectedAlpha = source.planes.getFrame(kPlanAlpha, frame)->getPixel(sx, sy);
                }
            }
            ASSERT_EQ(out.getPixel(c, r), expected) << what << " at " << c << "," << r;
            if (alpha) {
                ASSERT_EQ(target.getFrame(kPlanAlpha, targetFrame)->getPixel(c, r), expectedAlpha) << what;
            }
        }
}

// Sixty rounds cover the five shapes in turn, with up to three frames, alpha on or off, and
// transparent index -1, 0 or 1.
TEST(TNearestNeighbourTransformationMapper, shapedMapsOverManyFramesMatchTheRuleAndFollowEveryMapChange) {
    std::mt19937 random(2024);
    for (int round = 0; round < 60; ++round) {
        const int32_t shape = round % 5;
        const int32_t sw = 1 + int32_t(random() % 70), sh = 1 + int32_t(random() % 23);
        const int32_t tw = 1 + int32_t(random() % 90), th = 1 + int32_t(random() % 30);
        const bool alpha = random() % 2 == 0;
        const int32_t transparent = int32_t(random() % 3) - 1;
        const int32_t frames = 1 + int32_t(random() % 3);
        TPlanSource source(sw, sh, frames, alpha, transparent, random);
        TPlanMapHolder holder;
        ASSERT_TRUE(holder.map.setSize(tw, th));
        fillShapedMap(holder.map, shape, sw, sh, random);
        // Sometimes a target larger or smaller than the map.
        const int32_t outW = random() % 4 == 0 ? std::max(1, tw + int32_t(random() % 7) - 3) : tw;
        const int32_t outH = random() % 4 == 0 ? std::max(1, th + int32_t(random() % 5) - 2) : th;
        auto target = targetPlanes(outW, outH, alpha);
        // Resizing to the frame count keeps the planes targetPlanes chose and gives the target as
        // many frames as the source.
        ASSERT_TRUE(target->setDimensions(target->getFramePlanes(), outW, outH, frames));
        // One mapper for every frame and every change, as the brush tools use
        // it; every other round it prepares each map at its first use.
        qv::TNearestNeighbourTransformationMapper mapper(round % 2 == 1);
        for (int32_t f = 1; f <= frames; ++f) {
            // Only the colour plane is refilled before each transform; the alpha plane keeps what
            // the last transform wrote.
            target->getFrame(kPlanColour, f)->fill(77);
            source.provider.setActiveFrameIndex(f);
            source.provider.refresh();
            // Each source frame goes into the target frame with the same index.
            mapper.transform(holder, source.provider, *target, f);
            expectMapped(holder.map, source, f, *target, f, alpha, transparent, "first map");
        }
        // A changed entry, a refilled map and a new shape of the same size
        // must all be seen by the same mapper.
        holder.map.getEntries()[int64_t(random() % uint32_t(th)) * tw + random() % uint32_t(tw)] = {
            float(random() % uint32_t(sw)), float(random() % uint32_t(sh))};
        // Each is mapped twice: the first use of a map and a later one.
        source.provider.setActiveFrameIndex(1);
        source.provider.refresh();
        for (int use = 0; use < 2; ++use) {
            target->getFrame(kPlanColour, 1)->fill(77);
            mapper.transform(holder, source.provider, *target, 1);
            expectMapped(holder.map, source, 1, *target, 1, alpha, transparent, "one entry changed");
        }
        // All entries become unset, so every pixel must become the transparent index, or 0, with
        // alpha 0.
        holder.map.fillUnset();
        for (int use = 0; use < 2; ++use) {
            target->getFrame(kPlanColour, 1)->fill(77);
            mapper.transform(holder, source.provider, *target, 1);
            expectMapped(holder.map, source, 1, *target, 1, alpha, transparent, "all unset");
        }
        // The next shape in the cycle is written into the same map at the same size.
        fillShapedMap(holder.map, (shape + 1) % 5, sw, sh, random);
        for (int use = 0; use < 2; ++use) {
            target->getFrame(kPlanColour, 1)->fill(77);
            mapper.transform(holder, source.provider, *target, 1);
            expectMapped(holder.map, source, 1, *target, 1, alpha, transparent, "another shape");
        }
    }
}

// The prepared plan (a map's second use) reads the map eight entries a step
// where it can: with that on and off, wide random maps with unset entries,
// halves, far-off and huge positions give the independent lookup's pixels.
TEST(TNearestNeighbourTransformationMapper, preparedPlansOfRandomMapsMatchTheLookupWithAndWithoutVectorRows) {
    // Thirty rounds for each switch setting use wide maps and a transparent index of 0. Each map
    // is transformed twice, so the second run uses whatever the mapper prepared on the first.
    const TPlanSwitchesReset resetSwitches; // also when an assertion ends the test early
    std::mt19937 random(91);
    // The special values are NaN, half-way points, values close to a half, values far outside the
    // source, 3e38 (beyond any int), and negative zero. About one value in six is one of them, for
    // x and y alike.
    const float specials[] = {kNaN, -0.5f, 0.5f, 1.5f, 2.4999999f, -1e9f, 1e9f, 3e38f, -0.0f, 7.5f};
    for (const bool vector : {true, false}) {
        qv::setTransformationPlanVectorRows(vector);
        for (int round = 0; round < 30; ++round) {
            const int32_t sw = 1 + int32_t(random() % 40), sh = 1 + int32_t(random() % 12);
            const int32_t tw = 1 + int32_t(random() % 70), th = 1 + int32_t(random() % 9);
            const bool alpha = random() % 2 == 0;
            TPlanSource source(sw, sh, 1, alpha, 0, random);
            source.provider.setActiveFrameIndex(1);
            source.provider.refresh();
            TPlanMapHolder holder;
            ASSERT_TRUE(holder.map.setSize(tw, th));
            std::uniform_real_distribution<float> spread(-3.0f, float(std::max(sw, sh)) + 3.0f);
            const auto value = [&] {
                // A NaN may land in y while x is set, and the reference then reads row 0.
                return random() % 6 == 0 ? specials[random() % std::size(specials)] : spread(random);
            };
            for (int32_t r = 0; r < th; ++r)
                for (int32_t c = 0; c < tw; ++c)
                    holder.map.getEntries()[int64_t{r} * tw + c] = {value(), value()};
            auto target = targetPlanes(tw, th, alpha);
            qv::TNearestNeighbourTransformationMapper mapper(round % 2 == 1);
            for (int use = 0; use < 2; ++use) {
                // 99 is written before each use, so pixels left from the previous use cannot pass.
                target->getFrame(kPlanColour, 1)->fill(99);
                mapper.transform(holder, source.provider, *target, 1);
                expectMapped(holder.map, source, 1, *target, 1, alpha, 0, vector ? "vector rows" : "plain rows");
            }
        }
    }
    // Restored here as well as by the guard, which covers an early end of the test.
    qv::setTransformationPlanVectorRows(true);
}

// Affine maps (small and large rotations, enlargements, reductions, shears,
// mirrors, moves partly off the source) and stretches from tables: the
// prepared rows take whole blocks of 16 pixels from a few 16-byte source
// windows where they can. Every pixel must still be the rule's, with the
// vector rows on and off, over many frames and sources whose last bytes
// the windows would pass.
TEST(TNearestNeighbourTransformationMapper, affineMapsAndStretchesInBlocksMatchTheLookup) {
    // The targets are at least 16 columns wide, so every row holds at least one whole block of 16.
    // Three source frames are mapped in turn into target frame 1.
    const TPlanSwitchesReset resetSwitches; // also when an assertion ends the test early
    std::mt19937 random(4321);
    for (const bool vector : {true, false}) {
        qv::setTransformationPlanVectorRows(vector);
        for (int round = 0; round < 60; ++round) {
            const int32_t sw = 1 + int32_t(random() % 70), sh = 1 + int32_t(random() % 30);
            const int32_t tw = 16 + int32_t(random() % 110), th = 1 + int32_t(random() % 20);
            const bool alpha = random() % 2 == 0;
            TPlanSource source(sw, sh, 3, alpha, 0, random);
            TPlanMapHolder holder;
            ASSERT_TRUE(holder.map.setSize(tw, th));
            std::uniform_real_distribution<double> unit(-1.0, 1.0);
            const int kind = round % 5;
            // Kinds 0 to 4 give a small rotation of up to 0.2 radians, a scale from 0.25 to 2.25,
            // a scale within 10% of 1, a mirror, and a shear. Kinds 1 to 4 also get a free angle
            // of up to 3.2 radians.
            const double angle = kind == 0 ? unit(random) * 0.2 : unit(random) * 3.2;
            const double scale = kind == 1 ? 0.25 + (unit(random) + 1.0) : kind == 2 ? 1.0 + unit(random) * 0.1 : 1.0;
            const double mirror = kind == 3 ? -1.0 : 1.0;
            const double shear = kind == 4 ? unit(random) : 0.0;
            // The offset is up to a whole source size each way, so many maps run partly off the
            // source and get clamped.
            const double ox = unit(random) * sw, oy = unit(random) * sh;
            for (int32_t r = 0; r < th; ++r)
                for (int32_t c = 0; c < tw; ++c) {
                    // Each target column and row is mirrored, scaled and sheared, then rotated by
                    // the angle and moved by the offset.
                    const double x = mirror * c * scale, y = r * scale + shear * c;
                    holder.map.getEntries()[int64_t{r} * tw + c] = {
                        float(ox + x * std::cos(angle) - y * std::sin(angle)),
                        float(oy + x * std::sin(angle) + y * std::cos(angle))};
                }
            auto target = targetPlanes(tw, th, alpha);
            qv::TNearestNeighbourTransformationMapper mapper(true);
            for (int32_t f = 1; f <= 3; ++f) {
                source.provider.setActiveFrameIndex(f);
                source.provider.refresh();
                target->getFrame(kPlanColour, 1)->fill(99);
                mapper.transform(holder, source.provider, *target, 1);
                expectMapped(holder.map, source, f, *target, 1, alpha, 0, vector ? "vector rows" : "plain rows");
            }
        }
        // Stretches handed over as tables, to sizes on both sides of the source's.
        for (int round = 0; round < 30; ++round) {
            const int32_t sw = 1 + int32_t(random() % 60), sh = 1 + int32_t(random() % 20);
            // Whether the source has alpha is drawn here, and the test then reads it back from the
            // planes: getFrame gives null when there is no alpha plane.
            TPlanSource source(sw, sh, 2, random() % 2 == 0, 0, random);
            qv::TScaleTransformationProvider provider;
            provider.setSourceSize(qv::TPoint{sw, sh});
            provider.setTargetArea(qv::TRectangle::fromValues(0, 0, 1 + int32_t(random() % 150), 1 + int32_t(random() % 25)));
            // The scale provider's update builds its stretch, to a target of up to 150 x 25 over a
            // source of up to 60 x 20, so both enlargement and reduction occur.
            provider.update(qv::TRectangle::emptyRectangle(), true);
            const bool alpha = source.planes.getFrame(kPlanAlpha, 1) != nullptr;
            auto target = targetPlanes(provider.getTargetArea().width, provider.getTargetArea().height, alpha);
            qv::TNearestNeighbourTransformationMapper mapper;
            for (int32_t f = 1; f <= 2; ++f) {
                source.provider.setActiveFrameIndex(f);
                source.provider.refresh();
                mapper.transform(provider, source.provider, *target, 1);
                // The expectation reads the provider's map, taken after the transform.
                expectMapped(*provider.getTransFormationMap(), source, f, *target, 1, alpha, 0, "stretch");
            }
        }
    }
    qv::setTransformationPlanVectorRows(true);
}

// One rotation map, built for a 40 x 6 source, is used over sources 40, 17, 41 and 17 wide, with
// two uses each. The pixels must follow each source's own width, including a return to a width
// seen before.
TEST(TNearestNeighbourTransformationMapper, theSameMapOverAnotherSourceSizeIsPreparedAgain) {
    std::mt19937 random(77);
    TPlanMapHolder holder;
    ASSERT_TRUE(holder.map.setSize(40, 6));
    fillShapedMap(holder.map, 4, 40, 6, random);
    qv::TNearestNeighbourTransformationMapper mapper;
    for (int32_t sw : {40, 17, 41, 17}) {
        TPlanSource source(sw, 6, 1, true, 0, random);
        source.provider.refresh();
        auto target = targetPlanes(40, 6, true);
        for (int use = 0; use < 2; ++use) {
            mapper.transform(holder, source.provider, *target, 1);
            expectMapped(holder.map, source, 1, *target, 1, true, 0, "source width");
        }
    }
}

// A stretch handed over as tables gives what its own map gives, for odd
// sizes, both directions, alpha and every frame.
TEST(TNearestNeighbourTransformationMapper, aStretchFromItsTablesEqualsTheStretchFromItsMap) {
    std::mt19937 random(31);
    for (int round = 0; round < 30; ++round) {
        const int32_t sw = 1 + int32_t(random() % 50), sh = 1 + int32_t(random() % 20);
        const int32_t tw = 1 + int32_t(random() % 120), th = 1 + int32_t(random() % 40);
        const bool alpha = random() % 2 == 0;
        const int32_t frames = 1 + int32_t(random() % 3);
        // Transparent index 5, which is also a pixel value the random sources can hold.
        TPlanSource source(sw, sh, frames, alpha, 5, random);
        qv::TScaleTransformationProvider scale;
        scale.setSourceSize(qv::TPoint{sw, sh});
        // The target area starts at a random x from 0 to 8 and at y = 3, yet the output is
        // expected at the target's origin, since expectMapped compares map entry (c, r) with pixel
        // (c, r).
        scale.setTargetArea(qv::TRectangle::fromValues(int32_t(random() % 9), 3, tw, th));
        ASSERT_TRUE(scale.update(qv::TRectangle::emptyRectangle(), true));
        auto fromTables = targetPlanes(tw, th, alpha);
        ASSERT_TRUE(fromTables->setDimensions(fromTables->getFramePlanes(), tw, th, frames));
        qv::TNearestNeighbourTransformationMapper mapper;
        for (int32_t f = 1; f <= frames; ++f) {
            source.provider.setActiveFrameIndex(f);
            source.provider.refresh();
            mapper.transform(scale, source.provider, *fromTables, f);
        }
        // The map is made only now, from the same tables.
        TTransFormationMap& map = *scale.getTransFormationMap();
        // The map fetched afterwards must have the target area's width.
        ASSERT_EQ(map.getWidth(), tw);
        for (int32_t f = 1; f <= frames; ++f)
            expectMapped(map, source, f, *fromTables, f, alpha, 5, "tables");
        int32_t width = 0, height = 0;
        // getTransformationTargetSize must report the target area's width and height for this
        // provider.
        ASSERT_TRUE(qv::getTransformationTargetSize(scale, width, height));
        EXPECT_EQ(width, tw);
        EXPECT_EQ(height, th);
    }
}

} // namespace qvtest_nearest_plan
