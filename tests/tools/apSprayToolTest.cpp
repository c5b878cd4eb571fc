#include "tools/apSprayTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/apSystemPresets.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apRandomGenerator.h"

using namespace qv;
using qvtest::TToolTestDriver;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_spray_tool {

constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 32;
constexpr uint8_t kInk = 200;
constexpr uint8_t kTransparent = 5;

TFloatPoint at(double x, double y) {
    return TFloatPoint::from(x, y);
}

// The weight of a pixel a columns and b rows from the spray point, written
// from the rule: Gaussian with weight 0.001 at the radius, weights below
// 0.01 dropped, nothing at or beyond the radius on either axis.
float referenceWeight(int32_t radius, int32_t a, int32_t b) {
    const int32_t r = std::min(radius, 255);
    if (a >= r || b >= r) return 0.0f;
    const double sigma = std::sqrt(-double(r) * r / std::log(0.001));
    const double d = std::hypot(double(a), double(b));
    const auto w = static_cast<float>(std::exp(-(d / sigma) * (d / sigma)));
    return w < 0.01f ? 0.0f : w;
}

struct TReferenceDab {
    int32_t x, y, radius, pressure;
    uint8_t color;
    int32_t transparent;
    bool lockTransparent, lockImage;
};

// One airbrush dab on a colour frame without alpha, pixel by pixel.
void referenceAirbrush(std::vector<uint8_t>& pixels, TColorTable& table, const TReferenceDab& d) {
    const float f = float(d.pressure) / 100.0f;
    TColorRGB tRGB{};
    bool avoidT = false;
    if (d.transparent >= 0) {
        tRGB = table.getColorRGB(uint8_t(d.transparent));
        avoidT = table.getColorRGB(d.color) != tRGB;
    }
    for (int32_t py = std::max(0, d.y - d.radius); py < std::min(kHeight, d.y + d.radius); ++py)
        for (int32_t px = std::max(0, d.x - d.radius); px < std::min(kWidth, d.x + d.radius); ++px) {
            const float s = referenceWeight(d.radius, std::abs(px - d.x), std::abs(py - d.y)) * f;
            if (s <= 0.0f) continue;
            uint8_t& pixel = pixels[size_t(py) * kWidth + size_t(px)];
            if (d.lockTransparent && pixel == d.transparent) continue;
            if (d.lockImage && pixel != d.transparent) continue;
            const uint8_t m = table.getBetweenColor(pixel, d.color, s, d.transparent);
            if (avoidT && table.getColorRGB(m) == tRGB) continue;
            pixel = m;
        }
}

class SprayTool : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createSettingsStore();
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
        getCurrentBrush()->createRectangle(1, 1);
        getCurrentBrush()->setColors(kInk, 0);
        FDriver->framework().setPaintMode(TPaintMode::PMPaint);
        // A palette whose mixes land on many entries.
        TRGBTable8& rgb = *frame().getRgbTablePtr();
        for (int i = 0; i < 256; ++i)
            rgb[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t((i * 3) & 255), uint8_t(255 - i), 0};
        project().getLayerStack().getActiveLayer()->setTransparentColor(kTransparent);
        frame().fill(10);
        project().backupActiveFrameData();
        appPresets.brushSprayType = TSprayType::stAirBrush;
        appPresets.brushSprayPressure = 100;
        appPresets.brushSprayRadius = 10;
        appPresets.brushSprayFlat = false;
        setRandomSeed(20261213);
        FDriver->select(TToolIdentifier::tlSpray);
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
        freeSettingsStore();
        TSettingsFolderTest::TearDown();
    }

    TProject& project() { return FDriver->project(); }
    TFrame& frame() { return *project().getSelectedFramePlane(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    TSprayTool& tool() { return *dynamic_cast<TSprayTool*>(FDriver->toolInUse()); }
    std::vector<uint8_t> pixels() {
        std::vector<uint8_t> result(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            frame().getPixels(0, y, result.data() + size_t(y) * kWidth, kWidth);
        return result;
    }
    void setPixels(const std::vector<uint8_t>& values) {
        for (int32_t y = 0; y < kHeight; ++y)
            frame().setPixels(0, y, values.data() + size_t(y) * kWidth, kWidth);
        project().backupActiveFrameData();
    }
    std::set<std::pair<int32_t, int32_t>> changedPixels(const std::vector<uint8_t>& before) {
        std::set<std::pair<int32_t, int32_t>> result;
        const std::vector<uint8_t> now = pixels();
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (now[size_t(y) * kWidth + size_t(x)] != before[size_t(y) * kWidth + size_t(x)])
                    result.insert({x, y});
        return result;
    }

    std::unique_ptr<TToolTestDriver> FDriver;
};

TEST_F(SprayTool, isInTheToolTableWithItsCursor) {
    ASSERT_NE(dynamic_cast<TSprayTool*>(FDriver->toolInUse()), nullptr);
    EXPECT_EQ(tool().getId(), TToolIdentifier::tlSpray);
    EXPECT_EQ(tool().getCursor(), 8);
    EXPECT_TRUE(tool().usesPaintMode());
}

// Every entry against the rule written out here; radius 10 in detail.
TEST_F(SprayTool, theWeightTableFollowsTheGaussianOfItsRadius) {
    auto table = std::make_unique<TSprayTool>();
    table->buildGaussTable(10);
    EXPECT_FLOAT_EQ(table->getGaussWeight(0, 0), 1.0f);
    EXPECT_NEAR(table->getGaussWeight(8, 1), 0.0112, 0.0002);
    EXPECT_NEAR(table->getGaussWeight(1, 8), 0.0112, 0.0002);
    EXPECT_EQ(table->getGaussWeight(8, 2), 0.0f); // about 0.0091
    EXPECT_EQ(table->getGaussWeight(10, 0), 0.0f);
    EXPECT_EQ(table->getGaussWeight(0, 10), 0.0f);
    for (int32_t radius : {1, 2, 10, 37, 64, 255})
        for (int32_t a = 0; a < TSprayTool::kTableSize; ++a)
            for (int32_t b = 0; b < TSprayTool::kTableSize; ++b) {
                if (a == 0 && b == 0) table->buildGaussTable(radius);
                if (radius == 10 && std::hypot(a, b) > 8.166) {
                    ASSERT_EQ(table->getGaussWeight(a, b), 0.0f);
                }
                ASSERT_FLOAT_EQ(table->getGaussWeight(a, b), referenceWeight(radius, a, b))
                    << radius << " " << a << "," << b;
            }
}

// A smaller radius after a larger one keeps nothing of the larger table;
// a radius beyond the table builds the largest one.
TEST_F(SprayTool, aNewRadiusLeavesNoTraceOfTheOldTable) {
    auto tool = std::make_unique<TSprayTool>();
    tool->buildGaussTable(50);
    EXPECT_GT(tool->getGaussWeight(30, 0), 0.0f);
    tool->buildGaussTable(20);
    EXPECT_EQ(tool->getTableRadius(), 20);
    for (int32_t a = 0; a < TSprayTool::kTableSize; ++a)
        for (int32_t b = 0; b < TSprayTool::kTableSize; ++b)
            ASSERT_FLOAT_EQ(tool->getGaussWeight(a, b), referenceWeight(20, a, b)) << a << "," << b;
    tool->buildGaussTable(300);
    EXPECT_EQ(tool->getTableRadius(), 255);
    EXPECT_GT(tool->getGaussWeight(200, 0), 0.0f);
    EXPECT_EQ(tool->getGaussWeight(210, 0), 0.0f);
}

// The radius in the settings record reaches the table clamped to 1 .. 255.
TEST_F(SprayTool, aStrokeBuildsTheTableForTheClampedRadius) {
    for (const auto& [stored, built] :
         std::vector<std::pair<int32_t, int32_t>>{{300, 255}, {0, 1}, {-5, 1}, {12, 12}}) {
        appPresets.brushSprayRadius = stored;
        FDriver->click(at(20.5, 16.5));
        EXPECT_EQ(tool().getTableRadius(), built) << stored;
    }
}

TEST_F(SprayTool, dotsSprayPassesAndDotsFollowRadiusPressureAndFlatness) {
    TRandomGenerator random(7);
    const auto grown = TSprayTool::getDotPasses(20, 16, 10, 100, false, 1, 1, random);
    ASSERT_EQ(grown.size(), 6u);
    for (const auto& pass : grown)
        EXPECT_EQ(pass.size(), 11u);
    const auto flat = TSprayTool::getDotPasses(20, 16, 10, 100, true, 1, 1, random);
    ASSERT_EQ(flat.size(), 6u);
    for (const auto& pass : flat)
        EXPECT_EQ(pass.size(), 6u);
    // Pressure and radius outside the options' ranges behave as their ends.
    TRandomGenerator a(3), b(3);
    EXPECT_EQ(TSprayTool::getDotPasses(5, 5, 10, 250, false, 3, 3, a),
              TSprayTool::getDotPasses(5, 5, 10, 100, false, 3, 3, b));
    EXPECT_EQ(TSprayTool::getDotPasses(5, 5, 0, 50, true, 3, 3, a),
              TSprayTool::getDotPasses(5, 5, 1, 50, true, 3, 3, b));
    EXPECT_EQ(TSprayTool::getDotPasses(5, 5, -5, 50, false, 3, 3, a),
              TSprayTool::getDotPasses(5, 5, 1, 50, false, 3, 3, b));
}

// Dot positions against the rule written out here, drawing from a
// generator with the same seed: the integer angle taken as radians, the
// distance from a growing range (or the whole radius when flat).
TEST_F(SprayTool, dotPositionsFollowTheRandomAnglesAndDistances) {
    std::mt19937 cases(11);
    for (int i = 0; i < 200; ++i) {
        const int32_t r = int32_t(cases() % 40) + 1, p = int32_t(cases() % 100) + 1;
        const int32_t w = int32_t(cases() % 7) + 1, h = int32_t(cases() % 7) + 1;
        const int32_t x = int32_t(cases() % 100) - 50, y = int32_t(cases() % 100) - 50;
        const bool flat = cases() % 2 == 0;
        const uint64_t seed = cases();
        TRandomGenerator mine(seed), reference(seed);
        const auto passes = TSprayTool::getDotPasses(x, y, r, p, flat, w, h, mine);
        ASSERT_EQ(passes.size(), size_t(r * p / 200 + 1));
        for (const auto& pass : passes) {
            ASSERT_EQ(pass.size(), size_t(flat ? r * p / 200 + 1 : r + 1));
            for (size_t k = 0; k < pass.size(); ++k) {
                const int32_t angle = reference.nextInt(360);
                const int32_t distance = reference.nextInt(flat ? r : int32_t(k));
                ASSERT_LT(distance, std::max(1, r));
                const TPoint q{int32_t(std::trunc(x - w / 2 + std::cos(angle) * distance)),
                               int32_t(std::trunc(y - h / 2 + std::sin(angle) * distance))};
                ASSERT_EQ(pass[k], q) << i << " " << k;
            }
        }
    }
}

// A click of the dots spray stamps the brush at exactly the dots the seeded
// generator gives, and is one undo step.
TEST_F(SprayTool, aDotsClickStampsTheSeededDotsAndIsOneUndoStep) {
    appPresets.brushSprayType = TSprayType::stDots;
    appPresets.brushSprayPressure = 60;
    appPresets.brushSprayRadius = 8;
    const std::vector<uint8_t> before = pixels();
    const int32_t steps = history().getCount();
    setRandomSeed(99);
    TRandomGenerator reference(99);
    FDriver->click(at(20.5, 16.5));
    std::set<std::pair<int32_t, int32_t>> expected;
    for (const auto& pass : TSprayTool::getDotPasses(20, 16, 8, 60, false, 1, 1, reference))
        for (const TPoint& q : pass)
            if (q.x >= 0 && q.y >= 0 && q.x < kWidth && q.y < kHeight) expected.insert({q.x, q.y});
    EXPECT_EQ(changedPixels(before), expected);
    EXPECT_EQ(history().getCount(), steps + 1);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), before);
}

// Random dabs on random pictures against the pixel-by-pixel rule: pressure,
// radius, the edges of the canvas, the transparency locks and a drawing
// colour whose RGB equals the transparent colour's. Undo gives back every byte.
TEST_F(SprayTool, airbrushDabsMatchTheRuleAndUndoRestoresEveryByte) {
    std::mt19937 cases(5);
    TPaintModeSettings& settings = *getPaintModeSettings();
    for (int i = 0; i < 60; ++i) {
        std::vector<uint8_t> picture(size_t(kWidth) * kHeight);
        for (uint8_t& v : picture)
            v = cases() % 3 == 0 ? kTransparent : uint8_t(cases() % 256);
        setPixels(picture);
        // Up to 4 pixels outside the picture, where the cursor is still over the canvas.
        TReferenceDab dab{int32_t(cases() % (kWidth + 8)) - 4,
                          int32_t(cases() % (kHeight + 8)) - 4,
                          int32_t(cases() % 30) + 1,
                          int32_t(cases() % 100) + 1,
                          uint8_t(cases() % 256),
                          kTransparent,
                          false,
                          false};
        const int lock = int(cases() % 3);
        settings.transparencyLockEnabled = lock != 0;
        settings.transparencyLockType =
            lock == 2 ? TTransparencyLockType::tlImage : TTransparencyLockType::tlTransparent;
        dab.lockTransparent = lock == 1;
        dab.lockImage = lock == 2;
        // Every fourth case the drawing colour looks like the transparent one.
        TRGBTable8& rgb = *frame().getRgbTablePtr();
        const TRGBTableEntry savedInk = rgb[dab.color];
        if (i % 4 == 0) rgb[dab.color] = rgb[kTransparent];
        getCurrentBrush()->setColors(dab.color, 0);
        appPresets.brushSprayPressure = dab.pressure;
        appPresets.brushSprayRadius = dab.radius;

        TColorTable table;
        table.setPalette(rgb);
        std::vector<uint8_t> expected = picture;
        referenceAirbrush(expected, table, dab);

        const int32_t position = history().getPosition();
        FDriver->press(at(dab.x + 0.5, dab.y + 0.5));
        // The locked pixels are neither changed nor marked as changed.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t old = picture[size_t(y) * kWidth + size_t(x)];
                if ((dab.lockTransparent && old == kTransparent) || (dab.lockImage && old != kTransparent)) {
                    ASSERT_FALSE(project().getModificationMap().getValue(x, y)) << i << " " << x << "," << y;
                }
            }
        FDriver->release(at(dab.x + 0.5, dab.y + 0.5));
        const std::vector<uint8_t> now = pixels();
        for (size_t k = 0; k < now.size(); ++k)
            ASSERT_EQ(now[k], expected[k]) << "dab " << dab.x << "," << dab.y << " radius " << dab.radius
                                           << " pressure " << dab.pressure << " lock " << lock << ", pixel "
                                           << k % kWidth << "," << k / kWidth << " was " << int(picture[k]);
        if (expected != picture) {
            EXPECT_EQ(history().getPosition(), position + 1) << i;
            TOperationUtil::executeStandardUndo(&project());
        }
        ASSERT_EQ(pixels(), picture) << "case " << i;
        rgb[dab.color] = savedInk;
    }
    settings.transparencyLockEnabled = false;
}

// A mix that would land on an entry looking like the transparent colour
// keeps the pixel as it was (the pixel is still counted as sprayed); when the
// drawing colour itself looks like the transparent colour, such mixes are
// written.
TEST_F(SprayTool, theMixAvoidsTheTransparentColoursLookUnlessTheDrawingColourHasIt) {
    constexpr uint8_t kPaper = 100, kSpray = 101, kLookalike = 102;
    TRGBTable8& rgb = *frame().getRgbTablePtr();
    rgb[kTransparent] = TRGBTableEntry{5, 15, 250, 0};
    rgb[kPaper] = TRGBTableEntry{0, 0, 245, 0};
    rgb[kSpray] = TRGBTableEntry{10, 30, 255, 0};
    rgb[kLookalike] = rgb[kTransparent];
    appPresets.brushSprayRadius = 12;
    appPresets.brushSprayPressure = 100;
    for (bool sprayLooksTransparent : {false, true}) {
        SCOPED_TRACE(sprayLooksTransparent);
        if (sprayLooksTransparent) rgb[kSpray] = rgb[kTransparent];
        const std::vector<uint8_t> picture(size_t(kWidth) * kHeight, kPaper);
        setPixels(picture);
        getCurrentBrush()->setColors(kSpray, 0);
        TColorTable table;
        table.setPalette(rgb);
        std::vector<uint8_t> expected = picture;
        referenceAirbrush(expected, table, {20, 16, 12, 100, kSpray, kTransparent, false, false});
        FDriver->click(at(20.5, 16.5));
        EXPECT_EQ(pixels(), expected);
        const bool lookalikeWritten = std::any_of(expected.begin(), expected.end(), [&](uint8_t v) {
            return v != kTransparent && rgb[v] == rgb[kTransparent];
        });
        EXPECT_EQ(lookalikeWritten, sprayLooksTransparent);
        EXPECT_NE(pixels(), picture);
    }
}

// Pressure beyond 100 mixes as 100, a radius of 0 or below sprays as 1.
TEST_F(SprayTool, outOfRangeSettingsBehaveAsTheNearestEnd) {
    const std::vector<uint8_t> picture = pixels();
    auto dabWith = [&](int32_t pressure, int32_t radius) {
        setPixels(picture);
        appPresets.brushSprayPressure = pressure;
        appPresets.brushSprayRadius = radius;
        FDriver->click(at(20.5, 16.5));
        return pixels();
    };
    EXPECT_EQ(dabWith(250, 6), dabWith(100, 6));
    const std::vector<uint8_t> one = dabWith(100, 1);
    EXPECT_NE(one, picture);
    EXPECT_EQ(dabWith(100, 0), one);
    EXPECT_EQ(dabWith(100, -5), one);
}

// A drag sprays along the path: every changed pixel lies within the radius
// of the pixel line from start to end, and the whole drag is one step.
TEST_F(SprayTool, aDragSpraysAlongThePathWithinTheRadius) {
    appPresets.brushSprayRadius = 4;
    const std::vector<uint8_t> before = pixels();
    const int32_t steps = history().getCount();
    FDriver->drag({at(5.5, 5.5), at(12.5, 9.5), at(30.5, 20.5)});
    const auto changed = changedPixels(before);
    EXPECT_FALSE(changed.empty());
    EXPECT_TRUE(changed.count({30, 20}));
    EXPECT_TRUE(changed.count({12, 9}));
    for (const auto& [x, y] : changed) {
        // Distance to the segment from (5, 5) to (30, 20) through (12, 9).
        auto distance = [](double px, double py, double ax, double ay, double bx, double by) {
            const double t = std::clamp(((px - ax) * (bx - ax) + (py - ay) * (by - ay)) /
                                            ((bx - ax) * (bx - ax) + (by - ay) * (by - ay)),
                                        0.0, 1.0);
            return std::hypot(px - ax - t * (bx - ax), py - ay - t * (by - ay));
        };
        EXPECT_LT(std::min(distance(x, y, 5, 5, 12, 9), distance(x, y, 12, 9, 30, 20)), 4.0 + 1.5)
            << x << "," << y;
    }
    EXPECT_EQ(history().getCount(), steps + 1);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), before);
}

// In the selection paint mode the dots spray paints the selection; the
// airbrush paints the picture.
TEST_F(SprayTool, onlyTheDotsSprayEditsTheSelection) {
    FDriver->framework().setPaintMode(TPaintMode::PMSelection);
    const std::vector<uint8_t> before = pixels();
    appPresets.brushSprayType = TSprayType::stDots;
    EXPECT_TRUE(tool().modifiesPixelSelection());
    FDriver->click(at(20.5, 16.5));
    EXPECT_EQ(pixels(), before);
    ASSERT_TRUE(project().isPixelSelectionEnabled());
    int32_t selected = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            selected += project().getPixelSelection().getMap()->getValue(x, y) ? 1 : 0;
    EXPECT_GT(selected, 0);

    project().enablePixelSelection(false);
    appPresets.brushSprayType = TSprayType::stAirBrush;
    EXPECT_FALSE(tool().modifiesPixelSelection());
    FDriver->click(at(20.5, 16.5));
    EXPECT_NE(pixels(), before);
    EXPECT_FALSE(project().isPixelSelectionEnabled());
}

// With an alpha plane the airbrush writes its weight as alpha: a fully
// transparent picture becomes opaque at the spray point and stays
// transparent beyond the radius.
TEST_F(SprayTool, theAirbrushWritesItsWeightAsAlpha) {
    ASSERT_TRUE(project().enableAlpha(true, 8));
    TFrame& alpha = *project().getSelectedFramePlane(TFrameContainerType::fctAlpha);
    alpha.fill(0);
    project().backupActiveFrameData();
    appPresets.brushSprayRadius = 6;
    FDriver->click(at(20.5, 16.5));
    EXPECT_EQ(alpha.getPixel(20, 16), 255);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const float w = referenceWeight(6, std::abs(x - 20), std::abs(y - 16));
            if (w <= 0.0f || x < 14 || y < 10 || x >= 26 || y >= 22)
                EXPECT_EQ(alpha.getPixel(x, y), 0) << x << "," << y;
            else
                EXPECT_GT(alpha.getPixel(x, y), 0) << x << "," << y;
        }
}

// Cancelling takes the unfinished stroke back.
TEST_F(SprayTool, stopRevertsTheStroke) {
    const std::vector<uint8_t> before = pixels();
    const int32_t steps = history().getCount();
    FDriver->press(at(20.5, 16.5));
    FDriver->move(at(25.5, 16.5));
    EXPECT_NE(pixels(), before);
    tool().stop(false);
    EXPECT_EQ(pixels(), before);
    FDriver->release(at(25.5, 16.5));
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(history().getCount(), steps);
}

} // namespace qvtest_spray_tool
