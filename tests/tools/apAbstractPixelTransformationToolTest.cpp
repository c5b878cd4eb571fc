/*
 * Checks that TTransformationUtils::apply carries a boolean mask through a provider's map into a
 * target mask. TMaskMapHolder exposes its map and position as public fields, so each test fills
 * them by hand and then passes the same position to apply. With a map, every target pixel inside
 * the map's rectangle at that position takes the source bit at the entry's rounded and clamped
 * coordinates; NaN entries and pixels outside come out false. With an empty map, the source is
 * copied at the position and the rest of the target is cleared.
 */
#include "tools/apAbstractPixelTransformationTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/apBooleanMap.h"

using namespace qv;

namespace {

// A provider with a hand-filled map at a position.
class TMaskMapHolder : public ITransformationProvider {
public:
    // Returned by pointer, so the test can size the map and write its entries in place.
    TTransFormationMap* getTransFormationMap() override { return &map; }
    TPoint getTargetPosition() override { return position; }
    TRectangle getTargetLimit() override { return TRectangle::emptyRectangle(); }
    // The map's own width and height placed at the holder's position, so the area grows with the
    // map.
    TRectangle getEffectiveTargetArea() override {
        return TRectangle::fromValues(position, map.getWidth(), map.getHeight());
    }
    // Reports no change and a hash of 0, so nothing here depends on caching.
    bool update(const TRectangle&, bool) override { return false; }
    uint32_t getHash(bool) override { return 0; }

    TTransFormationMap map;
    TPoint position{0, 0};
};

TEST(TTransformationUtils, aMaskFollowsTheMapToItsNearestSourceBit) {
    // A fixed seed keeps every round, and any failing round it reports, repeatable.
    std::mt19937 random(12);
    for (int round = 0; round < 25; ++round) {
        const int32_t sw = 1 + int32_t(random() % 20), sh = 1 + int32_t(random() % 20);
        TBooleanMap source;
        ASSERT_TRUE(source.resize(sw, sh, false));
        for (int32_t y = 0; y < sh; ++y)
            for (int32_t x = 0; x < sw; ++x)
                if (random() % 2) source.setValue(x, y);
        TMaskMapHolder holder;
        const int32_t tw = 1 + int32_t(random() % 25), th = 1 + int32_t(random() % 25);
        ASSERT_TRUE(holder.map.setSize(tw, th));
        // Offsets from -6 to 6 let the map start left of or above the target, so parts of it fall
        // off the target.
        holder.position = TPoint{int32_t(random() % 13) - 6, int32_t(random() % 13) - 6};
        // The range reaches below 0 and beyond the largest source side of 20, so entries fall off
        // both ends of the source and clamping is exercised.
        std::uniform_real_distribution<float> spread(-1.5f, 22.0f);
        // About one entry in five gets a NaN x, which the expectation below treats as pointing
        // nowhere.
        for (int32_t i = 0; i < tw * th; ++i)
            holder.map.getEntries()[i] = {
                random() % 5 == 0 ? std::numeric_limits<float>::quiet_NaN() : spread(random), spread(random)};
        TBooleanMap target;
        ASSERT_TRUE(target.resize(30, 30, false));
        // Starting from all true shows every pixel that apply must clear.
        target.fill();
        TTransformationUtils::apply(holder, source, target, holder.position);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 30; ++x) {
                // The target pixel's column and row inside the map.
                const int32_t c = x - holder.position.x, r = y - holder.position.y;
                bool expected = false;
                if (c >= 0 && r >= 0 && c < tw && r < th) {
                    const TTransFormationMapEntry e = holder.map.getEntries()[r * tw + c];
                    if (!std::isnan(e.x)) {
                        // Round first, then clamp: with sw = sh = 20, the entry (-1.2, 21.6)
                        // rounds to (-1, 22) and clamps to (0, 19).
                        const int32_t sx = int32_t(std::clamp(std::round(double(e.x)), 0.0, double(sw - 1)));
                        const int32_t sy = int32_t(std::clamp(std::round(double(e.y)), 0.0, double(sh - 1)));
                        expected = source.getValue(sx, sy);
                    }
                }
                ASSERT_EQ(target.getValue(x, y), expected) << "round " << round << " at " << x << "," << y;
            }
    }
}

TEST(TTransformationUtils, withoutAMapTheMaskIsCopiedAtThePosition) {
    TBooleanMap source;
    ASSERT_TRUE(source.resize(3, 2, false));
    source.setValue(0, 0);
    source.setValue(2, 1);
    TMaskMapHolder holder;
    TBooleanMap target;
    ASSERT_TRUE(target.resize(8, 8, false));
    target.setValue(7, 7);
    // The map is empty, so (0,0) lands on (4,5) and (2,1) on (6,6); the earlier bit at (7,7) must
    // be cleared.
    TTransformationUtils::apply(holder, source, target, TPoint{4, 5});
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(target.getValue(x, y), (x == 4 && y == 5) || (x == 6 && y == 6)) << x << "," << y;
}

} // namespace
