#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
#include "tools/apBendTransformationProvider.h"
#include "tools/apFourPointTransformation.h"
#include "tools/apFourPointTransformationProvider.h"
#include "tools/apScaleTransformationProvider.h"
#include "tools/framework/apTransformation.h"

// The nearest-neighbour mapper writes large areas in bands of rows at the
// same time. Whatever the bands, every pixel must be the one a single pass
// writes: maps (prepared and read entry by entry), stretch tables and bend
// shifts, with rows that repeat the row above them right at a band's first
// row, with and without alpha.
// These tests also run under the thread sanitizer.
namespace qvtest_nearest_bands {

using qv::TFloatPoint;
using qv::TFrame;
using qv::TFramePlanes;
using qv::TPoint;
using qv::TRectangle;

constexpr auto kBandsColour = qv::TFrameContainerType::fctIndexedColor;
constexpr auto kBandsAlpha = qv::TFrameContainerType::fctAlpha;
using TBandsHandle = qv::TFourPointTransformation::THandleType;

struct TBandsSource {
    TFramePlanes planes{false};
    qv::TStandardFrameProvider provider;
    TBandsSource(int32_t width, int32_t height, bool alpha, std::mt19937& random) {
        const qv::TPlaneTypeSet types = alpha ? qv::TPlaneTypeSet{kBandsColour, kBandsAlpha}
                                              : qv::TPlaneTypeSet{kBandsColour};
        EXPECT_TRUE(planes.setDimensions(types, width, height, 1));
        for (const auto type : {kBandsColour, kBandsAlpha}) {
            TFrame* frame = planes.getFrame(type, 1);
            if (frame == nullptr) continue;
            for (int64_t i = 0; i < int64_t{width} * height; ++i)
                frame->Picture.getPointer()[i] = uint8_t(random());
        }
        provider.setSourceFramePlanes(&planes);
        provider.setTransparentColorIndex(0);
        provider.setActiveFrameIndex(1);
        provider.refresh();
    }
};

std::vector<uint8_t> bandsPixels(TFramePlanes& planes, qv::TFrameContainerType type) {
    const TFrame* frame = planes.getFrame(type, 1);
    if (frame == nullptr) return {};
    return std::vector<uint8_t>(frame->Picture.getPointer(),
                                frame->Picture.getPointer() + int64_t{frame->getWidth()} * frame->getHeight());
}

// The banding switch goes back to its default however a test ends.
struct TBandRowsReset {
    TBandRowsReset() = default;
    TBandRowsReset(const TBandRowsReset&) = delete;
    TBandRowsReset& operator=(const TBandRowsReset&) = delete;
    ~TBandRowsReset() { qv::setTransformationPlanBandRows(0); }
};

// Maps the source through the provider with the given rows per band (a
// mapper of its own: prepared at its first use, or reading a map entry by
// entry as at a map's first use), into a target filled with another value
// first, so that a row no band writes shows.
std::unique_ptr<TFramePlanes> mapInBands(qv::ITransformationProvider& provider, TBandsSource& source,
                                         int32_t width, int32_t height, int32_t rowsPerBand,
                                         bool prepared = true) {
    qv::setTransformationPlanBandRows(rowsPerBand);
    auto target = std::make_unique<TFramePlanes>(false);
    EXPECT_TRUE(target->setDimensions(source.planes.getFramePlanes(), width, height, 1));
    target->getFrame(kBandsColour, 1)->fill(173);
    if (TFrame* alpha = target->getFrame(kBandsAlpha, 1)) alpha->fill(91);
    qv::TNearestNeighbourTransformationMapper mapper(prepared);
    mapper.transform(provider, source.provider, *target, 1);
    return target;
}

// Every band split (a row each, a few rows, and the mapper's own choice)
// gives the single pass's pixels in both planes.
void expectBandsEqualOnePass(qv::ITransformationProvider& provider, TBandsSource& source, int32_t width,
                             int32_t height, const std::string& what) {
    auto onePass = mapInBands(provider, source, width, height, -1);
    for (const bool prepared : {true, false})
        for (const int32_t rows : {1, 2, 3, 7, 0}) {
            auto banded = mapInBands(provider, source, width, height, rows, prepared);
            const std::string label = what + ", " + std::to_string(rows) + " rows a band" +
                                      (prepared ? ", prepared" : ", entry by entry");
            ASSERT_EQ(bandsPixels(*banded, kBandsColour), bandsPixels(*onePass, kBandsColour)) << label;
            ASSERT_EQ(bandsPixels(*banded, kBandsAlpha), bandsPixels(*onePass, kBandsAlpha)) << label;
        }
    qv::setTransformationPlanBandRows(0);
}

TEST(TNearestNeighbourTransformationMapperBands, fourPointMapsInBandsEqualOnePass) {
    const TBandRowsReset reset;
    std::mt19937 random(2718);
    for (int round = 0; round < 12; ++round) {
        // Rotations, and enlargements to three times the height (whose map
        // rows repeat in threes, so bands start on repeated rows).
        const bool enlarge = round % 3 == 0;
        const TPoint size{8 + int32_t(random() % 60), 4 + int32_t(random() % 30)};
        qv::TFourPointTransformation t;
        t.initialize(TFloatPoint{0.5, 0.5}, size, size);
        if (enlarge) {
            t.setPosition(TBandsHandle::hetBottomRight, TFloatPoint{0.5 + size.x, 0.5 + 3.0 * size.y});
            t.setPosition(TBandsHandle::hetBottomLeft, TFloatPoint{0.5, 0.5 + 3.0 * size.y});
        } else {
            t.rotate(int32_t(random() % 360));
        }
        qv::TFreeFourPointTransformationProvider provider(t, round % 4 == 1 ? qv::TTransformationType::ttPerspective
                                                                            : qv::TTransformationType::ttLinear);
        provider.update(TRectangle::emptyRectangle(), true);
        const qv::TTransFormationMap* map = provider.getTransFormationMap();
        ASSERT_NE(map, nullptr);
        if (map->isEmpty()) continue;
        TBandsSource source(size.x, size.y, round % 2 == 0, random);
        expectBandsEqualOnePass(provider, source, map->getWidth(), map->getHeight(),
                                "round " + std::to_string(round));
    }
}

TEST(TNearestNeighbourTransformationMapperBands, stretchTablesAndBendShiftsInBandsEqualOnePass) {
    const TBandRowsReset reset;
    std::mt19937 random(1414);
    for (int round = 0; round < 8; ++round) {
        const int32_t sw = 3 + int32_t(random() % 40), sh = 2 + int32_t(random() % 12);
        TBandsSource source(sw, sh, round % 2 == 1, random);
        // Taller than the source: the tables' rows repeat.
        qv::TScaleTransformationProvider stretch;
        stretch.setSourceSize(TPoint{sw, sh});
        stretch.setTargetArea(TRectangle::fromValues(0, 0, 1 + int32_t(random() % 90), sh * 3 + int32_t(random() % 5)));
        stretch.update(TRectangle::emptyRectangle(), true);
        expectBandsEqualOnePass(stretch, source, stretch.getTargetArea().width, stretch.getTargetArea().height,
                                "stretch " + std::to_string(round));
        for (const auto mode : {qv::TBendTransformationProvider::TBendMode::bmHorizontal,
                                qv::TBendTransformationProvider::TBendMode::bmVertical}) {
            qv::TBendTransformationProvider bend(mode);
            bend.setSourceSize(TPoint{sw, sh});
            bend.setBrushPosition(TPoint{int32_t(random() % 20), int32_t(random() % 20)});
            bend.setDelta(TPoint{int32_t(random() % 21) - 10, int32_t(random() % 21) - 10});
            bend.update(TRectangle::emptyRectangle(), true);
            int32_t width = 0, height = 0;
            ASSERT_TRUE(qv::getTransformationTargetSize(bend, width, height));
            expectBandsEqualOnePass(bend, source, width, height, "bend " + std::to_string(round));
        }
    }
}

// An area large enough for the mapper's own split (a 7 degree rotation of
// a 700 x 500 source, as a user turns a large floating selection).
TEST(TNearestNeighbourTransformationMapperBands, aLargeRotationSplitByTheMapperEqualsOnePass) {
    const TBandRowsReset reset;
    std::mt19937 random(1732);
    const TPoint size{700, 500};
    qv::TFourPointTransformation t;
    t.initialize(TFloatPoint{0.5, 0.5}, size, size);
    t.rotate(7);
    qv::TFreeFourPointTransformationProvider provider(t, qv::TTransformationType::ttLinear);
    provider.update(TRectangle::emptyRectangle(), true);
    const qv::TTransFormationMap* map = provider.getTransFormationMap();
    ASSERT_NE(map, nullptr);
    ASSERT_GT(int64_t{map->getWidth()} * map->getHeight(), int64_t{1} << 18);
    TBandsSource source(size.x, size.y, true, random);
    auto onePass = mapInBands(provider, source, map->getWidth(), map->getHeight(), -1);
    for (const bool prepared : {true, false}) {
        auto banded = mapInBands(provider, source, map->getWidth(), map->getHeight(), 0, prepared);
        EXPECT_EQ(bandsPixels(*banded, kBandsColour), bandsPixels(*onePass, kBandsColour)) << prepared;
        EXPECT_EQ(bandsPixels(*banded, kBandsAlpha), bandsPixels(*onePass, kBandsAlpha)) << prepared;
    }
}

} // namespace qvtest_nearest_bands
