// The scale and null providers of the brush resize tool and the bend
// provider of the brush bend tool: their maps against independent
// references written from the rules, their update and hash behaviour.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/suCRC32.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
#include "tools/apBendTransformationProvider.h"
#include "tools/apBrushDragSupport.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/apScaleTransformationProvider.h"

using namespace qv;

namespace qvtest_brush_drag_providers {

using TBendMode = TBendTransformationProvider::TBendMode;

// Indexes the row-major entry array as y * width + x, widened to 64 bits before the multiply so a
// large map cannot overflow 32-bit arithmetic; for a width of 6, (2, 1) is entry 8.
const TTransFormationMapEntry& entryAt(TTransFormationMap& map, int32_t x, int32_t y) {
    return map.getEntries()[int64_t{y} * map.getWidth() + x];
}

// Packs each value into four bytes, low byte first, so -3 becomes FD FF FF FF, and returns
// getBufferCrc of the whole buffer; the hash tests compare provider hashes against this.
uint32_t areaCrc(const std::vector<int32_t>& values) {
    std::vector<uint8_t> bytes;
    for (int32_t v : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(uint32_t(v) >> shift));
    return getBufferCrc(bytes.data(), int32_t(bytes.size()));
}

// Each column takes floor(x * 4 / 6): 0/6, 4/6, 8/6, 12/6, 16/6 and 20/6 give 0, 0, 1, 2, 2 and 3,
// and the single row always reads source row 0.
TEST(TScaleTransformationProvider, aFourWideSourceOnSixColumnsTakesColumns001223) {
    TScaleTransformationProvider provider;
    provider.setSourceSize(TPoint{4, 1});
    provider.setTargetArea(TRectangle::fromValues(3, 5, 6, 1));
    // An empty limit means no clipping; a forced update that builds a map answers true.
    EXPECT_TRUE(provider.update(TRectangle::emptyRectangle(), true));
    TTransFormationMap& map = *provider.getTransFormationMap();
    ASSERT_EQ(map.getWidth(), 6);
    ASSERT_EQ(map.getHeight(), 1);
    const float expected[] = {0, 0, 1, 2, 2, 3};
    for (int32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(entryAt(map, x, 0).x, expected[x]) << x;
        EXPECT_EQ(entryAt(map, x, 0).y, 0.0f);
    }
    // With no limit, the position is the area's top-left and the effective area is the target area
    // unchanged.
    EXPECT_EQ(provider.getTargetPosition(), (TPoint{3, 5}));
    EXPECT_EQ(provider.getEffectiveTargetArea(), TRectangle::fromValues(3, 5, 6, 1));
}

// Every entry is the truncated proportional cell, computed here in integer
// arithmetic (floor division of non-negative numbers).
TEST(TScaleTransformationProvider, everyEntryIsTheProportionalSourceCellRoundedDown) {
    // A fixed seed makes every round, and any failure message, reproducible.
    std::mt19937 random(62);
    for (int round = 0; round < 60; ++round) {
        TScaleTransformationProvider provider;
        const int32_t sw = std::uniform_int_distribution<int32_t>(1, 40)(random);
        const int32_t sh = std::uniform_int_distribution<int32_t>(1, 40)(random);
        const int32_t tw = std::uniform_int_distribution<int32_t>(1, 90)(random);
        const int32_t th = std::uniform_int_distribution<int32_t>(1, 90)(random);
        provider.setSourceSize(TPoint{sw, sh});
        // The area's negative left shows that the entries depend only on the sizes, never on where
        // the area lies.
        provider.setTargetArea(TRectangle::fromValues(-7, 11, tw, th));
        provider.update(TRectangle::emptyRectangle(), true);
        TTransFormationMap& map = *provider.getTransFormationMap();
        ASSERT_EQ(map.getWidth(), tw);
        ASSERT_EQ(map.getHeight(), th);
        for (int32_t y = 0; y < th; ++y)
            for (int32_t x = 0; x < tw; ++x) {
                const TTransFormationMapEntry& e = entryAt(map, x, y);
                ASSERT_TRUE(e.isSet());
                // At most 89 * 40, so the integer product cannot overflow and the float conversion
                // is exact.
                ASSERT_EQ(e.x, float(x * sw / tw)) << sw << "->" << tw << " at " << x;
                ASSERT_EQ(e.y, float(y * sh / th)) << sh << "->" << th << " at " << y;
            }
    }
}

TEST(TScaleTransformationProvider, aMoveAtTheSameSizeKeepsTheMapAndAnswersFalse) {
    TScaleTransformationProvider provider;
    provider.setSourceSize(TPoint{4, 2});
    provider.setTargetArea(TRectangle::fromValues(0, 0, 8, 2));
    ASSERT_TRUE(provider.update(TRectangle::emptyRectangle(), false));
    // A mark that only a rebuild would overwrite.
    provider.getTransFormationMap()->getEntries()[0].x = 99.0f;
    // Same width and height, new position: the non-forced update below must leave the map alone.
    provider.setTargetArea(TRectangle::fromValues(20, 30, 8, 2));
    // The answer is false because nothing was rebuilt, yet the next line shows the position still
    // followed the move.
    EXPECT_FALSE(provider.update(TRectangle::emptyRectangle(), false));
    EXPECT_EQ(provider.getTransFormationMap()->getEntries()[0].x, 99.0f) << "no rebuild";
    EXPECT_EQ(provider.getTargetPosition(), (TPoint{20, 30}));
    // Another size, another limit or force: rebuilt.
    provider.setTargetArea(TRectangle::fromValues(20, 30, 9, 2));
    EXPECT_TRUE(provider.update(TRectangle::emptyRectangle(), false));
    EXPECT_EQ(provider.getTransFormationMap()->getWidth(), 9);
    provider.getTransFormationMap()->getEntries()[0].x = 99.0f;
    // The new limit alone triggers a rebuild, seen as the hand-written 99 being replaced by the
    // proper entry 0.
    EXPECT_TRUE(provider.update(TRectangle::fromValues(0, 0, 25, 40), false));
    EXPECT_EQ(provider.getTransFormationMap()->getEntries()[0].x, 0.0f);
    // The area spans columns 20 to 28, and the limit ends at column 25, so only 5 columns remain
    // in the effective area.
    EXPECT_EQ(provider.getEffectiveTargetArea(), TRectangle::fromValues(20, 30, 5, 2));
    provider.getTransFormationMap()->getEntries()[0].x = 99.0f;
    // With the same limit as before, only the force flag causes this rebuild.
    EXPECT_TRUE(provider.update(TRectangle::fromValues(0, 0, 25, 40), true));
    EXPECT_EQ(provider.getTransFormationMap()->getEntries()[0].x, 0.0f);
}

TEST(TScaleTransformationProvider, anEmptySourceOrTargetOrARefusedMapLeavesNoMap) {
    TScaleTransformationProvider provider;
    // A zero source width gives an empty map without counting as a failure.
    provider.setSourceSize(TPoint{0, 3});
    provider.setTargetArea(TRectangle::fromValues(0, 0, 5, 5));
    provider.update(TRectangle::emptyRectangle(), true);
    EXPECT_TRUE(provider.getTransFormationMap()->isEmpty());
    EXPECT_FALSE(provider.hasFailed());
    provider.setSourceSize(TPoint{3, 3});
    // An empty target area likewise leaves the map empty.
    provider.setTargetArea(TRectangle::emptyRectangle());
    provider.update(TRectangle::emptyRectangle(), true);
    EXPECT_TRUE(provider.getTransFormationMap()->isEmpty());

    // Lowers the global entry limit so a 20 by 20 map (400 entries) is refused. The old limit is
    // restored straight after the update, so the lower value never reaches later tests.
    const int64_t saved = TTransFormationMap::getMaxEntries();
    TTransFormationMap::setMaxEntries(100);
    provider.setTargetArea(TRectangle::fromValues(0, 0, 20, 20));
    provider.update(TRectangle::emptyRectangle(), true);
    TTransFormationMap::setMaxEntries(saved);
    // Only the refused size counts as a failure; the two empty cases above did not.
    EXPECT_TRUE(provider.hasFailed());
    EXPECT_TRUE(provider.getTransFormationMap()->isEmpty());
}

// The hash is the CRC of left, top, width and height packed as areaCrc does. It ignores the force
// flag and comes out the same from the scale and the null provider.
TEST(TScaleTransformationProvider, theHashIsTheCrcOfTheTargetAreaForBothProviders) {
    TScaleTransformationProvider scale;
    TNullTransformationProvider null;
    scale.setTargetArea(TRectangle::fromValues(-3, 4, 10, 2));
    null.setTargetArea(scale.getTargetArea());
    EXPECT_EQ(scale.getHash(false), areaCrc({-3, 4, 10, 2}));
    EXPECT_EQ(scale.getHash(true), scale.getHash(false));
    EXPECT_EQ(null.getHash(false), scale.getHash(false));
    // Moves only the left edge from -3 to -2, which is enough to change the hash.
    scale.setTargetArea(TRectangle::fromValues(-2, scale.getTargetArea().top, scale.getTargetArea().width, scale.getTargetArea().height));
    EXPECT_NE(scale.getHash(false), null.getHash(false));
}

// The null provider builds no map and never reports a change. It has no limit and places the
// untransformed source at the target area.
TEST(TNullTransformationProvider, hasNoMapAndShowsTheSourceAtTheArea) {
    TNullTransformationProvider null;
    null.setTargetArea(TRectangle::fromValues(5, 6, 3, 2));
    EXPECT_EQ(null.getTransFormationMap(), nullptr);
    EXPECT_FALSE(null.update(TRectangle::fromValues(0, 0, 2, 2), true));
    EXPECT_TRUE(null.getTargetLimit().isEmpty());
    EXPECT_EQ(null.getTargetPosition(), (TPoint{5, 6}));
    EXPECT_EQ(null.getEffectiveTargetArea(), TRectangle::fromValues(5, 6, 3, 2));
}

// The shift of every row of a horizontal bend, read back from the map: the
// target column of source column 0, less the area's left move.
std::vector<int32_t> rowShifts(TBendTransformationProvider& provider) {
    TTransFormationMap& map = *provider.getTransFormationMap();
    // When the drag goes left, the map starts |delta.x| columns left of the brush, so adding this
    // negative move turns a map column back into a shift from the brush's own left edge.
    const int32_t leftMove = std::min(provider.getDelta().x, 0);
    std::vector<int32_t> shifts;
    for (int32_t i = 0; i < map.getHeight(); ++i) {
        // INT32_MIN stays when no set entry of the row reads source column 0.
        int32_t found = INT32_MIN;
        for (int32_t j = 0; j < map.getWidth(); ++j)
            if (entryAt(map, j, i).isSet() && entryAt(map, j, i).x == 0.0f) found = j + leftMove;
        shifts.push_back(found);
    }
    return shifts;
}

// Sets the size, the position and the delta, then runs a forced update with no limit. The provider
// is returned so calls can be chained. For a horizontal bend, delta.x is the drag and delta.y the
// grabbed row; a vertical bend takes them the other way round.
TBendTransformationProvider& bent(TBendTransformationProvider& provider, TPoint size, TPoint position,
                                  TPoint delta) {
    provider.setSourceSize(size);
    provider.setBrushPosition(position);
    provider.setDelta(delta);
    provider.update(TRectangle::emptyRectangle(), true);
    return provider;
}

TEST(TBendTransformationProvider, aTenByNineBrushGrabbedAtRowFourAndDraggedSixRight) {
    TBendTransformationProvider provider(TBendMode::bmHorizontal);
    bent(provider, TPoint{10, 9}, TPoint{20, 30}, TPoint{6, 4});
    // The area widens by the drag: 10 + 6 = 16 columns, starting at the brush position.
    EXPECT_EQ(provider.getEffectiveTargetArea(), TRectangle::fromValues(20, 30, 16, 9));
    const std::vector<int32_t> shifts = rowShifts(provider);
    ASSERT_EQ(shifts.size(), 9u);
    EXPECT_EQ(shifts[0], 0);
    EXPECT_EQ(shifts[8], 0);
    EXPECT_EQ(shifts[4], 6);
    // Row 2 lies halfway up the arch: sin(2 / 4 * pi / 2) * 6 = 0.707 * 6 = 4.24, which rounds to
    // 4. Row 6 is halfway down toward row 8, and sin(3pi/4) * 6 gives the same 4.
    EXPECT_EQ(shifts[2], 4);
    EXPECT_EQ(shifts[6], 4);
}

TEST(TBendTransformationProvider, aDragToTheLeftMovesTheAreaLeftByTheDisplacement) {
    TBendTransformationProvider provider(TBendMode::bmHorizontal);
    bent(provider, TPoint{10, 9}, TPoint{20, 30}, TPoint{-5, 4});
    // A left drag of 5 moves the area's left from 20 to 15 and widens it to 10 + 5 = 15.
    EXPECT_EQ(provider.getEffectiveTargetArea(), TRectangle::fromValues(15, 30, 15, 9));
    EXPECT_EQ(provider.getTargetPosition(), (TPoint{15, 30}));
    const std::vector<int32_t> shifts = rowShifts(provider);
    EXPECT_EQ(shifts[0], 0);
    EXPECT_EQ(shifts[4], -5);
    EXPECT_EQ(shifts[8], 0);
}

TEST(TBendTransformationProvider, aGrabAboveTheBrushShiftsRowZeroFullyAndAOneRowBrushEntirely) {
    TBendTransformationProvider provider(TBendMode::bmHorizontal);
    // A grab row of -4 is clamped to peak 0, so row 0 takes the whole shift of 3. The last row
    // ends at sin(pi), which rounds to 0.
    bent(provider, TPoint{6, 7}, TPoint{0, 0}, TPoint{3, -4});
    std::vector<int32_t> shifts = rowShifts(provider);
    EXPECT_EQ(shifts.front(), 3);
    EXPECT_EQ(shifts.back(), 0);
    // A one-row brush has peak 0 and that row gets the full displacement, so the width is 5 + 4 =
    // 9.
    bent(provider, TPoint{5, 1}, TPoint{0, 0}, TPoint{4, 0});
    shifts = rowShifts(provider);
    ASSERT_EQ(shifts.size(), 1u);
    EXPECT_EQ(shifts[0], 4);
    EXPECT_EQ(provider.getEffectiveTargetArea().width, 9);
}

// Independent reference: the shift of row i as the arch defines it.
int32_t referenceShift(int32_t i, int32_t rows, int32_t displacement, int32_t grab) {
    // The grab row is clamped into 0..rows-1, so grabs above or below the brush bend at its first
    // or last row.
    const int32_t peak = std::max(0, std::min(grab, rows - 1));
    const double pi = 3.14159265358979323846;
    // From row 0 to the peak the shift rises along sin(0..pi/2). After the peak it falls along
    // sin(pi/2..pi), reaching a rounded 0 at the last row. The second branch divides by rows -
    // peak - 1, which is zero only when the peak is the last row, and then no row lies after it.
    if (i <= peak)
        return peak == 0 ? displacement
                         : int32_t(std::round(std::sin(double(i) / peak * pi / 2) * displacement));
    return int32_t(
        std::round(std::sin(double(i - peak) / (rows - peak - 1) * pi / 2 + pi / 2) * displacement));
}

// Over random brushes and drags: every row keeps all of its source pixels,
// in order, moved by the arch's shift; nothing else is set; and the
// vertical bend is the horizontal one with rows and columns exchanged.
TEST(TBendTransformationProvider, everyRowIsTheSourceRowShiftedByTheArchAndVerticalIsItsTranspose) {
    std::mt19937 random(137);
    for (int round = 0; round < 80; ++round) {
        const int32_t w = std::uniform_int_distribution<int32_t>(1, 25)(random);
        const int32_t h = std::uniform_int_distribution<int32_t>(1, 25)(random);
        const int32_t d = std::uniform_int_distribution<int32_t>(-30, 30)(random);
        // Grabs up to 5 rows outside the brush exercise the clamp in referenceShift.
        const int32_t grab = std::uniform_int_distribution<int32_t>(-5, h + 5)(random);
        TBendTransformationProvider horizontal(TBendMode::bmHorizontal);
        bent(horizontal, TPoint{w, h}, TPoint{3, 4}, TPoint{d, grab});
        TTransFormationMap& map = *horizontal.getTransFormationMap();
        // The map is as wide as the brush plus the size of the drag in either direction.
        ASSERT_EQ(map.getWidth(), w + std::abs(d));
        ASSERT_EQ(map.getHeight(), h);
        for (int32_t i = 0; i < h; ++i) {
            // Converts the row's shift into a map column. With d = -5, the peak row (shift -5)
            // starts at column 0 and an unshifted row starts at column 5.
            const int32_t start = referenceShift(i, h, d, grab) - std::min(d, 0);
            for (int32_t j = 0; j < map.getWidth(); ++j) {
                const TTransFormationMapEntry& e = entryAt(map, j, i);
                // Each row must be exactly one run of w set entries, with nothing set on either
                // side of it.
                const bool inRun = j >= start && j < start + w;
                ASSERT_EQ(e.isSet(), inRun)
                    << w << "x" << h << " d " << d << " grab " << grab << " at " << j << "," << i;
                if (inRun) {
                    // Inside the run, entries read the source pixels in order: column j - start of
                    // the same row.
                    ASSERT_EQ(e.x, float(j - start));
                    ASSERT_EQ(e.y, float(i));
                }
            }
        }
        TBendTransformationProvider vertical(TBendMode::bmVertical);
        // Swaps the size, the position and both delta components, so the vertical bend should give
        // the transpose of the horizontal map.
        bent(vertical, TPoint{h, w}, TPoint{4, 3}, TPoint{grab, d});
        TTransFormationMap& transposed = *vertical.getTransFormationMap();
        ASSERT_EQ(transposed.getWidth(), map.getHeight());
        ASSERT_EQ(transposed.getHeight(), map.getWidth());
        EXPECT_EQ(vertical.getEffectiveTargetArea(),
                  TRectangle::fromValues(4, 3 + std::min(d, 0), h, w + std::abs(d)));
        for (int32_t y = 0; y < transposed.getHeight(); ++y)
            for (int32_t x = 0; x < transposed.getWidth(); ++x) {
                const TTransFormationMapEntry& v = entryAt(transposed, x, y);
                // The horizontal map read at (y, x) must match the vertical map at (x, y), with
                // the entry's own x and y swapped.
                const TTransFormationMapEntry& o = entryAt(map, y, x);
                ASSERT_EQ(v.isSet(), o.isSet());
                if (v.isSet()) {
                    ASSERT_EQ(v.x, o.y);
                    ASSERT_EQ(v.y, o.x);
                }
            }
    }
}

TEST(TBendTransformationProvider, theHashFollowsAreaAndDeltaAndANonForcedUpdateOfTheSameSizeKeepsTheMap) {
    TBendTransformationProvider provider(TBendMode::bmHorizontal);
    bent(provider, TPoint{4, 3}, TPoint{1, 2}, TPoint{-2, 1});
    // Left is 1 + min(-2, 0) = -1 and the width is 4 + 2 = 6. The bend hashes the effective area
    // followed by the delta's x and y.
    EXPECT_EQ(provider.getHash(false), areaCrc({-1, 2, 6, 3, -2, 1}));
    provider.getTransFormationMap()->getEntries()[0].x = 77.0f;
    // A new position with the same size and delta: the non-forced update below keeps the map, so
    // the 77 mark survives.
    provider.setBrushPosition(TPoint{10, 10});
    EXPECT_FALSE(provider.update(TRectangle::emptyRectangle(), false));
    EXPECT_EQ(provider.getTransFormationMap()->getEntries()[0].x, 77.0f);
    // Forcing rebuilds the map and overwrites the mark.
    EXPECT_TRUE(provider.update(TRectangle::emptyRectangle(), true));
    EXPECT_NE(provider.getTransFormationMap()->getEntries()[0].x, 77.0f);
}

// A bent brush as the nearest-neighbour mapper makes it from the bend's
// row (column) starts, against the rule: target pixel (x, y) of a
// horizontal bend takes source pixel (x - start(y), y) where that lies in
// the brush, start(y) being the row's arch shift less the area's left move,
// and is transparent elsewhere. Sources smaller or larger than the size the
// bend was made for are clamped into, as the map's entries are.
TEST(TBendTransformationProvider, mappedBendsEqualTheShiftedSourceRowsInBothDirections) {
    std::mt19937 random(911);
    const auto colour = TFrameContainerType::fctIndexedColor;
    const auto alpha = TFrameContainerType::fctAlpha;
    for (int round = 0; round < 60; ++round) {
        const bool vertical = round % 2 == 1;
        const int32_t w = std::uniform_int_distribution<int32_t>(1, 40)(random);
        const int32_t h = std::uniform_int_distribution<int32_t>(1, 40)(random);
        const int32_t d = std::uniform_int_distribution<int32_t>(-45, 45)(random);
        // The grab runs across rows for a horizontal bend and across columns for a vertical one,
        // reaching 3 lines past either edge.
        const int32_t grab = std::uniform_int_distribution<int32_t>(-3, (vertical ? w : h) + 3)(random);
        // Now and then a source of another size than the bend's.
        const int32_t sw = round % 5 == 0 ? std::max(1, w - 3) : round % 7 == 0 ? w + 2 : w;
        const int32_t sh = round % 5 == 0 ? std::max(1, h - 2) : round % 7 == 0 ? h + 3 : h;
        // The transparent index is -1, 0 or 1, and the expected value below turns -1 into 0.
        const int32_t transparent = int32_t(random() % 3) - 1;
        TFramePlanes source(false);
        ASSERT_TRUE(source.setDimensions(TPlaneTypeSet{colour, alpha}, sw, sh, 1));
        for (int32_t y = 0; y < sh; ++y)
            for (int32_t x = 0; x < sw; ++x) {
                source.getFrame(colour, 1)->setPixel(x, y, uint8_t(random()));
                source.getFrame(alpha, 1)->setPixel(x, y, uint8_t(random()));
            }
        TStandardFrameProvider frames;
        frames.setSourceFramePlanes(&source);
        frames.setTransparentColorIndex(transparent);
        frames.refresh();
        TBendTransformationProvider provider(vertical ? TBendMode::bmVertical : TBendMode::bmHorizontal);
        bent(provider, TPoint{w, h}, TPoint{2, 3}, vertical ? TPoint{grab, d} : TPoint{d, grab});
        int32_t tw = 0, th = 0;
        ASSERT_TRUE(getTransformationTargetSize(provider, tw, th));
        ASSERT_EQ(tw, vertical ? w : w + std::abs(d));
        ASSERT_EQ(th, vertical ? h + std::abs(d) : h);
        TFramePlanes target(false);
        ASSERT_TRUE(target.setDimensions(TPlaneTypeSet{colour, alpha}, tw, th, 1));
        // With the colour plane filled with 77 beforehand, a pixel the mapper leaves unwritten
        // would, except by chance, not match its expected value.
        target.getFrame(colour, 1)->fill(77);
        // The constructor flag alternates across rounds, and the expectations are the same for
        // both values.
        TNearestNeighbourTransformationMapper mapper(round % 3 == 0);
        mapper.transform(provider, frames, target, 1);
        for (int32_t y = 0; y < th; ++y)
            for (int32_t x = 0; x < tw; ++x) {
                // Along the bend: the index of the row (column) and the position in it.
                const int32_t line = vertical ? x : y, along = vertical ? y : x;
                const int32_t start = referenceShift(line, vertical ? w : h, d, grab) - std::min(d, 0);
                const int32_t s = along - start;
                const bool set = s >= 0 && s < (vertical ? h : w);
                // The clamp mirrors how map entries made for a w by h bend are held inside a
                // source of another size.
                const int32_t sx = std::clamp(vertical ? line : s, 0, sw - 1);
                const int32_t sy = std::clamp(vertical ? s : line, 0, sh - 1);
                ASSERT_EQ(target.getFrame(colour, 1)->getPixel(x, y),
                          set ? source.getFrame(colour, 1)->getPixel(sx, sy) : std::max(transparent, 0))
                    << "round " << round << " at " << x << "," << y;
                ASSERT_EQ(target.getFrame(alpha, 1)->getPixel(x, y),
                          set ? source.getFrame(alpha, 1)->getPixel(sx, sy) : 0);
            }
    }
}

// The starts stand for the map only while the map is theirs: a map emptied
// by its user (the tool's "no map yet") or written to afterwards is what
// the mapper follows.
TEST(TBendTransformationProvider, aMapChangedAfterTheBendIsWhatTheMapperFollows) {
    const auto colour = TFrameContainerType::fctIndexedColor;
    TFramePlanes source(false);
    ASSERT_TRUE(source.setDimensions(TPlaneTypeSet{colour}, 3, 2, 1));
    for (int32_t i = 0; i < 6; ++i)
        source.getFrame(colour, 1)->setPixel(i % 3, i / 3, uint8_t(10 + i));
    TStandardFrameProvider frames;
    frames.setSourceFramePlanes(&source);
    frames.setTransparentColorIndex(0);
    frames.refresh();
    TBendTransformationProvider provider(TBendMode::bmHorizontal);
    // With two rows and grab 0, row 0 shifts by 2. Row 1 shifts by sin(pi) * 2, which rounds to 0.
    bent(provider, TPoint{3, 2}, TPoint{0, 0}, TPoint{2, 0});
    TFramePlanes target(false);
    ASSERT_TRUE(target.setDimensions(TPlaneTypeSet{colour}, 5, 2, 1));
    TNearestNeighbourTransformationMapper mapper;
    mapper.transform(provider, frames, target, 1);
    // Row 0 is grabbed and moves by 2; the last row stays.
    EXPECT_EQ(target.getFrame(colour, 1)->getPixel(2, 0), 10);
    EXPECT_EQ(target.getFrame(colour, 1)->getPixel(0, 1), 13);
    // An entry written by hand: row 0, column 2 now takes source (2, 1).
    provider.getTransFormationMap()->getEntries()[2] = {2.0f, 1.0f};
    mapper.transform(provider, frames, target, 1);
    EXPECT_EQ(target.getFrame(colour, 1)->getPixel(2, 0), 15);
    // Emptied: no transformation, the source is copied as it is.
    provider.getTransFormationMap()->reset();
    int32_t tw = 0, th = 0;
    // Once the map is empty, no target size is reported, and the mapper copies the source
    // unchanged: (0, 0) reads 10 and (2, 1) reads 15.
    EXPECT_FALSE(getTransformationTargetSize(provider, tw, th));
    mapper.transform(provider, frames, target, 1);
    EXPECT_EQ(target.getFrame(colour, 1)->getPixel(0, 0), 10);
    EXPECT_EQ(target.getFrame(colour, 1)->getPixel(2, 1), 15);
    // A new bend brings the starts back.
    EXPECT_TRUE(provider.update(TRectangle::emptyRectangle(), true));
    mapper.transform(provider, frames, target, 1);
    EXPECT_EQ(target.getFrame(colour, 1)->getPixel(2, 0), 10);
}

// A brush of several frames with colour and alpha, stretched and bent as
// the tools finish them: every frame of the new brush, both planes, is the
// rule's picture of the same frame of the old one.
TEST(TBrushDragPreview, stretchedAndBentBrushesOfSeveralFramesFollowTheRuleInBothPlanes) {
    std::mt19937 random(2024);
    const auto colour = TFrameContainerType::fctIndexedColor;
    const auto alpha = TFrameContainerType::fctAlpha;
    for (int round = 0; round < 12; ++round) {
        // One to three frames, cycling across rounds, check that the map is applied to every
        // frame.
        const int32_t w = 1 + int32_t(random() % 30), h = 1 + int32_t(random() % 20), frames = 1 + round % 3;
        TBitmapBrush brush;
        ASSERT_TRUE(brush.resize(w, h, frames, TPlaneTypeSet{colour, alpha}));
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    brush.getFrame(colour, f)->setPixel(x, y, uint8_t(random()));
                    brush.getFrame(alpha, f)->setPixel(x, y, uint8_t(random()));
                }
        TFramePlanes before(false);
        // Keeps a copy of the brush's planes for reference, because applyMapToBrush replaces the
        // brush's contents.
        ASSERT_TRUE(before.assign(brush.getFramePlanes()));
        TStandardFrameProvider provider;
        TBrushDragPreview::refreshBrushFrameProvider(provider, brush);
        // Read before the brush changes; this is the index that unset target pixels must show.
        const int32_t transparent = brush.getTransparentColor();
        // Where target pixel (x, y) comes from, or false for a transparent one.
        std::function<bool(int32_t, int32_t, int32_t&, int32_t&)> from;
        int32_t tw = 0, th = 0;
        TScaleTransformationProvider scale;
        TBendTransformationProvider bend(round % 4 == 1 ? TBendMode::bmVertical : TBendMode::bmHorizontal);
        ITransformationProvider* transformation = nullptr;
        // Even rounds scale. Rounds 1, 5 and 9 bend vertically, and rounds 3, 7 and 11
        // horizontally.
        if (round % 2 == 0) {
            tw = 1 + int32_t(random() % 70);
            th = 1 + int32_t(random() % 40);
            scale.setSourceSize(TPoint{w, h});
            scale.setTargetArea(TRectangle::fromValues(0, 0, tw, th));
            scale.update(TRectangle::emptyRectangle(), true);
            transformation = &scale;
            from = [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
                // 64-bit products keep x * w away from overflow. The result is the same floor(x *
                // w / tw) rule the scale test checks.
                sx = int32_t(int64_t{x} * w / tw);
                sy = int32_t(int64_t{y} * h / th);
                return true;
            };
        } else {
            const bool vertical = round % 4 == 1;
            const int32_t d = int32_t(random() % 41) - 20;
            // The grab runs from -1 to one line past the brush, so clamped grabs are included.
            const int32_t grab = int32_t(random() % uint32_t((vertical ? w : h) + 2)) - 1;
            bent(bend, TPoint{w, h}, TPoint{0, 0}, vertical ? TPoint{grab, d} : TPoint{d, grab});
            tw = vertical ? w : w + std::abs(d);
            th = vertical ? h + std::abs(d) : h;
            transformation = &bend;
            // vertical, d and grab are locals of this block and are gone by the time from is
            // called, so they are captured by value. w, h, tw and th outlive the lambda and are
            // captured by reference.
            from = [&, vertical, d, grab](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
                const int32_t line = vertical ? x : y, along = vertical ? y : x;
                const int32_t s = along - (referenceShift(line, vertical ? w : h, d, grab) - std::min(d, 0));
                sx = vertical ? line : s;
                sy = vertical ? s : line;
                return s >= 0 && s < (vertical ? h : w);
            };
        }
        // The brush is resized to the transformation's target size, and every frame is remapped
        // through the frame provider bound to the brush above.
        ASSERT_TRUE(TBrushDragPreview::applyMapToBrush(brush, provider, *transformation)) << "round " << round;
        ASSERT_EQ(brush.getWidth(), tw);
        ASSERT_EQ(brush.getHeight(), th);
        ASSERT_EQ(brush.getFrameCount(), frames);
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < th; ++y)
                for (int32_t x = 0; x < tw; ++x) {
                    int32_t sx = 0, sy = 0;
                    const bool set = from(x, y, sx, sy);
                    ASSERT_EQ(brush.getFrame(colour, f)->getPixel(x, y),
                              set ? before.getFrame(colour, f)->getPixel(sx, sy) : transparent)
                        << "round " << round << " frame " << f << " at " << x << "," << y;
                    ASSERT_EQ(brush.getFrame(alpha, f)->getPixel(x, y),
                              set ? before.getFrame(alpha, f)->getPixel(sx, sy) : 0);
                }
    }
}

} // namespace qvtest_brush_drag_providers
