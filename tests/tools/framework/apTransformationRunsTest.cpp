#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
#include "tools/apFourPointTransformation.h"
#include "tools/apFourPointTransformationProvider.h"
#include "tools/framework/apTransformation.h"

// The nearest-neighbour mapper's prepared rows copy the runs of consecutive
// source pixels a map gives 16 bytes at a time. These tests take maps the
// way the canvas tools make them (the four-point providers, linear and
// perspective, over parallelograms: rotations, enlargements, reductions,
// shears and mirrors at sub-pixel and half-pixel offsets, with and without a
// visible limit) and compare every pixel with the entry-by-entry path and
// with a lookup written here, with the vector rows on and off.
namespace qvtest_nearest_runs {

using qv::TFloatPoint;
using qv::TFrame;
using qv::TFramePlanes;
using qv::TPoint;
using qv::TRectangle;

constexpr auto kRunsColour = qv::TFrameContainerType::fctIndexedColor;
constexpr auto kRunsAlpha = qv::TFrameContainerType::fctAlpha;
using TRunsHandle = qv::TFourPointTransformation::THandleType;

// The source pixel a position takes: rounded half away from zero (in double,
// which holds every float exactly), then clamped into the source.
int32_t runsReferenceIndex(float v, int32_t size) {
    if (std::isnan(v)) return 0;
    const double rounded = std::round(double(v));
    if (rounded < 0) return 0;
    if (rounded > size - 1) return size - 1;
    return int32_t(rounded);
}

struct TRunsSource {
    TFramePlanes planes{false};
    qv::TStandardFrameProvider provider;
    TRunsSource(int32_t width, int32_t height, int32_t frames, bool alpha, std::mt19937& random) {
        qv::TPlaneTypeSet types{kRunsColour};
        if (alpha) types = qv::TPlaneTypeSet{kRunsColour, kRunsAlpha};
        EXPECT_TRUE(planes.setDimensions(types, width, height, frames));
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    planes.getFrame(kRunsColour, f)->setPixel(x, y, uint8_t(random()));
                    if (alpha) planes.getFrame(kRunsAlpha, f)->setPixel(x, y, uint8_t(random()));
                }
        provider.setSourceFramePlanes(&planes);
        provider.setTransparentColorIndex(0);
    }
};

std::unique_ptr<TFramePlanes> runsTarget(int32_t width, int32_t height, bool alpha) {
    auto planes = std::make_unique<TFramePlanes>(false);
    qv::TPlaneTypeSet types{kRunsColour};
    if (alpha) types = qv::TPlaneTypeSet{kRunsColour, kRunsAlpha};
    EXPECT_TRUE(planes->setDimensions(types, width, height, 1));
    return planes;
}

// A random parallelogram (or, with perspective, a random convex-ish
// quadrilateral) over a source of the given size. Corners at whole, half
// and random sub-pixel positions.
void runsRandomCorners(qv::TFourPointTransformation& t, TPoint sourceSize, bool perspective, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const int kind = int(random() % 6);
    const double angle = kind == 0 ? unit(random) * 0.25 : unit(random) * 3.2;
    const double scale = kind == 1 ? 0.3 + (unit(random) + 1.0) * 1.2 : kind == 2 ? 1.0 + unit(random) * 0.08 : 1.0;
    const double shear = kind == 3 ? unit(random) * 0.8 : 0.0;
    const double mirrorX = kind == 4 ? -1.0 : 1.0, mirrorY = kind == 5 && random() % 2 == 0 ? -1.0 : 1.0;
    // Whole, half (rounding ties) or any sub-pixel offset.
    const int offsetKind = int(random() % 3);
    const auto offset = [&] {
        const double whole = double(random() % 40);
        return offsetKind == 0 ? whole : offsetKind == 1 ? whole + 0.5 : whole + (unit(random) + 1.0) / 2;
    };
    const TFloatPoint origin{offset(), offset()};
    const double w = sourceSize.x * scale * mirrorX, h = sourceSize.y * scale * mirrorY;
    const double c = std::cos(angle), s = std::sin(angle);
    const auto at = [&](double x, double y) {
        const double sx = x + shear * y;
        return TFloatPoint{origin.Fx + sx * c - y * s, origin.Fy + sx * s + y * c};
    };
    TFloatPoint corners[4] = {at(0, 0), at(w, 0), at(w, h), at(0, h)};
    if (perspective)
        for (auto& corner : corners) {
            corner.Fx += unit(random) * sourceSize.x * 0.2;
            corner.Fy += unit(random) * sourceSize.y * 0.2;
        }
    t.initialize(TFloatPoint{0.5, 0.5}, sourceSize, sourceSize);
    t.setPosition(TRunsHandle::hetTopLeft, corners[0]);
    t.setPosition(TRunsHandle::hetTopRight, corners[1]);
    t.setPosition(TRunsHandle::hetBottomRight, corners[2]);
    t.setPosition(TRunsHandle::hetBottomLeft, corners[3]);
}

// Every pixel of the target as the map, the lookup and the unset fill give it.
void runsExpectLookup(const qv::TTransFormationMap& map, TFramePlanes& source, int32_t frame, TFramePlanes& target,
                      bool alpha, const std::string& what) {
    const TFrame& colour = *source.getFrame(kRunsColour, frame);
    const TFrame& out = *target.getFrame(kRunsColour, 1);
    const int32_t sw = colour.getWidth(), sh = colour.getHeight();
    for (int32_t r = 0; r < out.getHeight(); ++r)
        for (int32_t c = 0; c < out.getWidth(); ++c) {
            uint8_t expected = 0, expectedAlpha = 0;
            // Pixels beyond the map keep the unset fill.
            const bool inMap = c < map.getWidth() && r < map.getHeight();
            const qv::TTransFormationMapEntry e =
                inMap ? map.getEntries()[int64_t{r} * map.getWidth() + c] : qv::TTransFormationMapEntry{};
            if (inMap && !std::isnan(e.x)) {
                const int32_t sx = runsReferenceIndex(e.x, sw), sy = runsReferenceIndex(e.y, sh);
                expected = colour.getPixel(sx, sy);
                if (alpha) expectedAlpha = source.getFrame(kRunsAlpha, frame)->getPixel(sx, sy);
            }
            ASSERT_EQ(out.getPixel(c, r), expected) << what << " at " << c << "," << r;
            if (alpha) {
                ASSERT_EQ(target.getFrame(kRunsAlpha, 1)->getPixel(c, r), expectedAlpha) << what;
            }
        }
}

std::vector<uint8_t> runsPixels(TFramePlanes& planes, qv::TFrameContainerType type) {
    const TFrame& frame = *planes.getFrame(type, 1);
    return std::vector<uint8_t>(frame.Picture.getPointer(),
                                frame.Picture.getPointer() + int64_t{frame.getWidth()} * frame.getHeight());
}

// The mapper's switch the tests turn goes back to its default when a test
// ends, however it ends.
struct TPlanSwitchesReset {
    TPlanSwitchesReset() = default;
    TPlanSwitchesReset(const TPlanSwitchesReset&) = delete;
    TPlanSwitchesReset& operator=(const TPlanSwitchesReset&) = delete;
    ~TPlanSwitchesReset() { qv::setTransformationPlanVectorRows(true); }
};

TEST(TNearestNeighbourTransformationMapper, runsOfFourPointMapsEqualTheEntryByEntryPathAndTheLookup) {
    const TPlanSwitchesReset resetSwitches; // also when an assertion ends the test early
    std::mt19937 random(6161);
    for (int round = 0; round < 160; ++round) {
        const bool perspective = round % 4 == 3;
        const TPoint transformSize{2 + int32_t(random() % 90), 2 + int32_t(random() % 50)};
        qv::TFourPointTransformation t;
        runsRandomCorners(t, transformSize, perspective, random);
        qv::TFreeFourPointTransformationProvider provider(
            t, perspective ? qv::TTransformationType::ttPerspective : qv::TTransformationType::ttLinear);
        // Sometimes only a visible part of the target (the rest of the
        // quadrilateral outside the map).
        const TRectangle area = t.getTargetArea();
        TRectangle limit = TRectangle::emptyRectangle();
        if (round % 3 == 1 && area.width > 4 && area.height > 2)
            limit = TRectangle::fromValues(int32_t(random() % uint32_t(area.width / 2)),
                                           int32_t(random() % uint32_t(area.height / 2)),
                                           1 + int32_t(random() % uint32_t(area.width)),
                                           1 + int32_t(random() % uint32_t(area.height)));
        provider.update(limit, true);
        const qv::TTransFormationMap* map = provider.getTransFormationMap();
        if (map == nullptr || map->isEmpty()) continue;
        // The source the map was made for, or one smaller or larger (positions
        // past its last row and column are clamped).
        TPoint sourceSize = transformSize;
        if (round % 5 == 2) {
            sourceSize.x = std::max(1, sourceSize.x + int32_t(random() % 21) - 10);
            sourceSize.y = std::max(1, sourceSize.y + int32_t(random() % 11) - 5);
        }
        const bool alpha = random() % 2 == 0;
        TRunsSource source(sourceSize.x, sourceSize.y, 2, alpha, random);
        const std::string what = "round " + std::to_string(round) + (perspective ? " perspective" : " linear");

        for (int32_t f = 1; f <= 2; ++f) {
            source.provider.setActiveFrameIndex(f);
            source.provider.refresh();
            // The entry-by-entry path: a mapper's first use of a map.
            auto plain = runsTarget(map->getWidth(), map->getHeight(), alpha);
            qv::TNearestNeighbourTransformationMapper firstUse;
            firstUse.transform(provider, source.provider, *plain, 1);
            runsExpectLookup(*map, source.planes, f, *plain, alpha, what + " entry by entry");
            for (const bool vector : {true, false}) {
                qv::setTransformationPlanVectorRows(vector);
                auto prepared = runsTarget(map->getWidth(), map->getHeight(), alpha);
                prepared->getFrame(kRunsColour, 1)->fill(211);
                qv::TNearestNeighbourTransformationMapper mapper(true);
                mapper.transform(provider, source.provider, *prepared, 1);
                const std::string rows = what + (vector ? " vector rows" : " plain rows");
                ASSERT_EQ(runsPixels(*prepared, kRunsColour), runsPixels(*plain, kRunsColour)) << rows;
                if (alpha) {
                    ASSERT_EQ(runsPixels(*prepared, kRunsAlpha), runsPixels(*plain, kRunsAlpha)) << rows;
                }
                runsExpectLookup(*map, source.planes, f, *prepared, alpha, rows);
            }
            qv::setTransformationPlanVectorRows(true);
        }
    }
    qv::setTransformationPlanVectorRows(true);
}

// Rows that end in the source's last pixels: the runs there may not load 16
// bytes past the source, and a run's surplus bytes may not stay in the
// pixels after it (the next segment's, or the target's unset rest).
TEST(TNearestNeighbourTransformationMapper, runsAtTheSourcesEndAndBeforeUnsetPixelsKeepOnlyTheirOwnBytes) {
    const TPlanSwitchesReset resetSwitches; // also when an assertion ends the test early
    std::mt19937 random(1961);
    for (const bool vector : {true, false}) {
        qv::setTransformationPlanVectorRows(vector);
        for (int round = 0; round < 40; ++round) {
            const int32_t sw = 3 + int32_t(random() % 40), sh = 2 + int32_t(random() % 6);
            const int32_t tw = 20 + int32_t(random() % 80), th = 1 + int32_t(random() % 6);
            TRunsSource source(sw, sh, 1, round % 2 == 0, random);
            source.provider.setActiveFrameIndex(1);
            source.provider.refresh();
            // Runs of 2 .. 15 consecutive pixels stepping down and left
            // towards the last source pixel, the row ending in a hole of
            // unset entries before a few set ones.
            qv::TTransFormationMap map;
            ASSERT_TRUE(map.setSize(tw, th));
            map.fillUnset();
            for (int32_t r = 0; r < th; ++r) {
                const int32_t hole = tw - 1 - int32_t(random() % 6);
                int32_t x = sw - 1 - int32_t(random() % 3), y = sh - 1;
                int32_t left = 2 + int32_t(random() % 14);
                for (int32_t c = tw - 1; c >= 0; --c) {
                    if (c > hole - 3 && c <= hole) continue;
                    map.getEntries()[int64_t{r} * tw + c] = {float(x), float(y)};
                    if (--left == 0) {
                        left = 2 + int32_t(random() % 14);
                        y = std::max(0, y - 1);
                    }
                    x = x == 0 ? sw - 1 : x - 1;
                }
            }
            class TRunsMapHolder : public qv::ITransformationProvider {
            public:
                explicit TRunsMapHolder(qv::TTransFormationMap& held) : FHeld(held) {}
                qv::TTransFormationMap* getTransFormationMap() override { return &FHeld; }
                TPoint getTargetPosition() override { return TPoint{0, 0}; }
                TRectangle getTargetLimit() override { return TRectangle::emptyRectangle(); }
                TRectangle getEffectiveTargetArea() override {
                    return TRectangle::fromValues(0, 0, FHeld.getWidth(), FHeld.getHeight());
                }
                bool update(const TRectangle&, bool) override { return false; }
                uint32_t getHash(bool) override { return 0; }

            private:
                qv::TTransFormationMap& FHeld;
            } holder(map);
            const bool alpha = round % 2 == 0;
            // A target wider than the map: nothing may reach past the map's rows.
            auto target = runsTarget(tw + int32_t(random() % 20), th + int32_t(random() % 2), alpha);
            target->getFrame(kRunsColour, 1)->fill(211);
            qv::TNearestNeighbourTransformationMapper mapper(true);
            mapper.transform(holder, source.provider, *target, 1);
            runsExpectLookup(map, source.planes, 1, *target, alpha,
                             std::string(vector ? "vector" : "plain") + " round " + std::to_string(round));
        }
    }
    qv::setTransformationPlanVectorRows(true);
}

} // namespace qvtest_nearest_runs
