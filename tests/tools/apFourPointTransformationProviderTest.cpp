/*
 * Tests the free four-point provider, which keeps the transformation its map was built for. update
 * rebuilds the map only when the floored corners' shape, the limit or force calls for it; a
 * whole-pixel move of all corners only shifts the target position. TCountingProvider counts
 * calculateTransformationMap calls, so each test sees when a build happened. Further tests check a
 * limited map against the whole one, the empty map and plain copy of an initial transformation,
 * the CRC32 hash over floored corners, and that a build refused by the entry limit keeps the old
 * map and previous state.
 */
#include "tools/apFourPointTransformationProvider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <zlib.h>

#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
#include "tools/framework/apTransformation.h"

using namespace qv;

namespace {

using TProvHandle = TFourPointTransformation::THandleType;
// Clockwise from the top left; the hash test packs the corners in this order.
constexpr TProvHandle kProvCorners[] = {TProvHandle::hetTopLeft, TProvHandle::hetTopRight,
                                        TProvHandle::hetBottomRight, TProvHandle::hetBottomLeft};

// Counts the map builds of the free provider.
class TCountingProvider : public TFreeFourPointTransformationProvider {
public:
    using TFreeFourPointTransformationProvider::TFreeFourPointTransformationProvider;
    // Incremented before the base class builds, so a build that fails is counted too.
    int builds = 0;

protected:
    bool calculateTransformationMap(const TRectangle& targetArea) override {
        ++builds;
        return TFreeFourPointTransformationProvider::calculateTransformationMap(targetArea);
    }
};

// The same offset for every corner; whole-number offsets make an integer translation.
void moveAll(TFourPointTransformation& t, double dx, double dy) {
    for (TProvHandle corner : kProvCorners) {
        const TFloatPoint p = t.getPosition(corner);
        t.setPosition(corner, TFloatPoint{p.Fx + dx, p.Fy + dy});
    }
}

// A transformed (not initial) 10 x 8 object.
void skewed(TFourPointTransformation& t) {
    // Whole-number top left at 20, 30, so the half-pixel move in the update test floors to the
    // same corners.
    t.initialize(TFloatPoint{20, 30}, TPoint{10, 8}, TPoint{10, 8});
    // Moving one corner makes the transformation non-initial, so its map is not empty.
    t.setPosition(TProvHandle::hetTopRight, TFloatPoint{33, 27});
}

std::vector<TTransFormationMapEntry> contents(TTransFormationMap& map) {
    // int64_t keeps width * height from overflowing int.
    return std::vector<TTransFormationMapEntry>(map.getEntries(),
                                                map.getEntries() + int64_t{map.getWidth()} * map.getHeight());
}

bool sameEntries(const std::vector<TTransFormationMapEntry>& a,
                 const std::vector<TTransFormationMapEntry>& b) {
    // A byte comparison: the floats must match bit for bit.
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(TTransFormationMapEntry)) == 0;
}

TEST(TFreeFourPointTransformationProvider, updateRecomputesOnlyWhenTheMapWouldChange) {
    TFourPointTransformation t;
    skewed(t);
    TCountingProvider provider(t, TTransformationType::ttLinear);
    // The empty rectangle means no limit, so the map covers the whole target area.
    const TRectangle none = TRectangle::emptyRectangle();
    // The first update recomputes.
    EXPECT_TRUE(provider.update(none, false));
    EXPECT_EQ(provider.builds, 1);
    ASSERT_FALSE(provider.getTransFormationMap()->isEmpty());
    EXPECT_EQ(provider.getEffectiveTargetArea(), t.getTargetArea());
    // Nothing changed.
    EXPECT_FALSE(provider.update(none, false));
    EXPECT_EQ(provider.builds, 1);
    // A whole-pixel move keeps the map but is a change to draw.
    const auto before = contents(*provider.getTransFormationMap());
    // A move by whole pixels: no rebuild and the same entries; only the target position follows.
    moveAll(t, 3, -2);
    EXPECT_TRUE(provider.update(none, false));
    EXPECT_EQ(provider.builds, 1);
    EXPECT_TRUE(sameEntries(contents(*provider.getTransFormationMap()), before));
    EXPECT_EQ(provider.getTargetPosition(), t.getTargetArea().getTopLeft());
    EXPECT_FALSE(provider.update(none, false)) << "the move was taken over";
    // A half-pixel move from whole pixels floors to the same corners.
    moveAll(t, 0.5, 0.25);
    EXPECT_FALSE(provider.update(none, false));
    EXPECT_EQ(provider.builds, 1);
    // One corner alone crossing a pixel border recomputes.
    const TFloatPoint corner = t.getPosition(TProvHandle::hetBottomLeft);
    // After the earlier 0.5 this corner's x reaches a whole number, so its floor and the shape
    // change.
    t.setPosition(TProvHandle::hetBottomLeft, TFloatPoint{corner.Fx + 0.5, corner.Fy});
    EXPECT_TRUE(provider.update(none, false));
    EXPECT_EQ(provider.builds, 2);
    // A changed limit recomputes, also for a pure move; so does force.
    const TRectangle limit = TRectangle::fromValues(0, 0, 28, 34);
    EXPECT_TRUE(provider.update(limit, false));
    EXPECT_EQ(provider.builds, 3);
    EXPECT_EQ(provider.getTargetLimit(), limit);
    moveAll(t, 1, 0);
    // The limit also goes back from limit to none here, so even this whole-pixel move rebuilds.
    EXPECT_TRUE(provider.update(none, false));
    EXPECT_EQ(provider.builds, 4);
    // force rebuilds although nothing changed.
    EXPECT_TRUE(provider.update(none, true));
    EXPECT_EQ(provider.builds, 5);
}

TEST(TFreeFourPointTransformationProvider, aLimitedMapIsTheCutOfTheWholeMap) {
    TFourPointTransformation t;
    skewed(t);
    for (auto type : {TTransformationType::ttLinear, TTransformationType::ttPerspective}) {
        TFreeFourPointTransformationProvider whole(t, type), limited(t, type);
        ASSERT_TRUE(whole.update(TRectangle::emptyRectangle(), true));
        const TRectangle area = t.getTargetArea();
        // The limit in project coordinates covers the right and bottom part.
        const TRectangle limit = TRectangle::fromValues(area.left + 4, area.top + 3, 100, 100);
        ASSERT_TRUE(limited.update(limit, true));
        TTransFormationMap& w = *whole.getTransFormationMap();
        TTransFormationMap& l = *limited.getTransFormationMap();
        ASSERT_EQ(l.getWidth(), area.width - 4);
        ASSERT_EQ(l.getHeight(), area.height - 3);
        EXPECT_EQ(limited.getEffectiveTargetArea(),
                  TRectangle::fromValues(area.left + 4, area.top + 3, area.width - 4, area.height - 3));
        // Each limited entry must equal the whole-map entry 4 to the right and 3 down, compared
        // over 8 bytes.
        for (int32_t y = 0; y < l.getHeight(); ++y)
            for (int32_t x = 0; x < l.getWidth(); ++x)
                ASSERT_EQ(std::memcmp(&l.getEntries()[y * l.getWidth() + x],
                                      &w.getEntries()[(y + 3) * w.getWidth() + x + 4], 8),
                          0);
    }
}

TEST(TFreeFourPointTransformationProvider, anInitialTransformationHasAnEmptyMapAndTheSourceIsCopied) {
    TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 6, 4, 1));
    std::mt19937 random(2);
    // Random values make a shifted or mirrored copy fail the comparison.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            planes.getFrame(TFrameContainerType::fctIndexedColor, 1)->setPixel(x, y, uint8_t(random()));
    TStandardFrameProvider source;
    source.setSourceFramePlanes(&planes);
    source.refresh();
    TFourPointTransformation t;
    t.initialize(TFloatPoint{2, 3}, TPoint{6, 4}, TPoint{6, 4});
    for (auto type : {TTransformationType::ttLinear, TTransformationType::ttPerspective}) {
        TFreeFourPointTransformationProvider provider(t, type);
        EXPECT_TRUE(provider.update(TRectangle::emptyRectangle(), false));
        EXPECT_TRUE(provider.getTransFormationMap()->isEmpty());
        EXPECT_EQ(provider.getEffectiveTargetArea(), TRectangle::fromValues(2, 3, 6, 4));
        TNearestNeighbourTransformationMapper nearest;
        TBilinearTransformationMapper bilinear;
        for (ITransformationMapper* mapper :
             std::initializer_list<ITransformationMapper*>{&nearest, &bilinear}) {
            TFramePlanes target(false);
            ASSERT_TRUE(target.setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 6, 4, 1));
            mapper->transform(provider, source, target, 1);
            // 24 bytes cover the 6 x 4 pixels of the plane.
            EXPECT_EQ(std::memcmp(
                          target.getFrame(TFrameContainerType::fctIndexedColor, 1)->Picture.getPointer(),
                          planes.getFrame(TFrameContainerType::fctIndexedColor, 1)->Picture.getPointer(), 24),
                      0);
        }
    }
}

// The provider's hash is CRC32 over the four floored corners. The relative form first subtracts
// the floored minimum x and y, so it depends only on the shape.
TEST(TFreeFourPointTransformationProvider, theHashIsTheCrcOfTheFlooredCorners) {
    std::mt19937 random(41);
    // The spread includes negative values, where floor and truncation differ.
    std::uniform_real_distribution<double> spread(-50, 80);
    for (int round = 0; round < 25; ++round) {
        TFourPointTransformation t;
        t.initialize(TFloatPoint{0, 0}, TPoint{5, 5}, TPoint{5, 5});
        for (TProvHandle corner : kProvCorners)
            t.setPosition(corner, TFloatPoint{spread(random), spread(random)});
        TFreeFourPointTransformationProvider provider(t, TTransformationType::ttLinear);
        // The buffer built here independently: little-endian int32 pairs.
        auto crcOf = [&](bool relative) {
            uint8_t buffer[32];
            int64_t ox = 0, oy = 0;
            if (relative) {
                double minX = 1e300, minY = 1e300;
                for (TProvHandle c : kProvCorners) {
                    minX = std::min(minX, t.getPosition(c).Fx);
                    minY = std::min(minY, t.getPosition(c).Fy);
                }
                ox = int64_t(std::floor(minX));
                oy = int64_t(std::floor(minY));
            }
            size_t at = 0;
            for (TProvHandle c : kProvCorners) {
                // floor, not truncation: -2.3 becomes -3.
                const int32_t values[2] = {int32_t(int64_t(std::floor(t.getPosition(c).Fx)) - ox),
                                           int32_t(int64_t(std::floor(t.getPosition(c).Fy)) - oy)};
                for (int32_t v : values)
                    for (int b = 0; b < 4; ++b)
                        buffer[at++] = uint8_t(uint32_t(v) >> (8 * b));
            }
            // crc32(0, Z_NULL, 0) yields zlib's starting value.
            return uint32_t(crc32(crc32(0L, Z_NULL, 0), buffer, 32));
        };
        EXPECT_EQ(provider.getHash(false), crcOf(false));
        EXPECT_EQ(provider.getHash(true), crcOf(true));
        const uint32_t shapeHash = provider.getHash(true);
        const uint32_t placeHash = provider.getHash(false);
        // dy is 1..5 and never zero, so the absolute corners change while the shape stays the
        // same.
        moveAll(t, double(int(random() % 9) - 4), 1.0 + double(random() % 5));
        EXPECT_EQ(provider.getHash(true), shapeHash);
        EXPECT_NE(provider.getHash(false), placeHash);
    }
}

// A build refused by the entry limit must make update return false and set hasFailed. The old map
// and the previous transformation must stay, so the next update tries again.
TEST(TFreeFourPointTransformationProvider, aMapThatCannotBeHadKeepsThePreviousMapAndState) {
    TFourPointTransformation t;
    skewed(t);
    TCountingProvider provider(t, TTransformationType::ttPerspective);
    ASSERT_TRUE(provider.update(TRectangle::emptyRectangle(), false));
    const auto built = contents(*provider.getTransFormationMap());
    const TRectangle builtArea = provider.getEffectiveTargetArea();
    const int64_t limit = TTransFormationMap::getMaxEntries();
    // The static limit is set to exactly the built map's entry count, so a wider map cannot be
    // had.
    TTransFormationMap::setMaxEntries(int64_t{builtArea.width} * builtArea.height);
    // Twice as wide: more entries than may be had.
    t.setPosition(TProvHandle::hetTopRight, TFloatPoint{60, 27});
    t.setPosition(TProvHandle::hetBottomRight, TFloatPoint{60, 37});
    EXPECT_FALSE(provider.update(TRectangle::emptyRectangle(), false));
    // Restored right away, since the limit is shared by all maps.
    TTransFormationMap::setMaxEntries(limit);
    EXPECT_TRUE(provider.hasFailed());
    EXPECT_TRUE(sameEntries(contents(*provider.getTransFormationMap()), built));
    EXPECT_EQ(provider.getTransFormationMap()->getWidth(), builtArea.width);
    // The state the map was built for is still the previous one.
    EXPECT_TRUE(provider.getPreviousTransformation().isCornersDifferent(t, false));
    EXPECT_EQ(provider.getPreviousTransformation().getPosition(TProvHandle::hetTopRight).Fx, 33);
    // With the memory back the next update builds it.
    EXPECT_TRUE(provider.update(TRectangle::emptyRectangle(), false));
    EXPECT_FALSE(provider.hasFailed());
    EXPECT_EQ(provider.getTransFormationMap()->getWidth(), t.getTargetArea().width);
}

} // namespace
