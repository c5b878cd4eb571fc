/*
 * Tests the flood fill bucket tool end to end through TToolTestDriver on a 32 x 24 indexed
 * picture. Clicks are compared with a 4-connected reference region, and undo must give back every
 * byte. The fixture creates the settings and shortcut sets and forces a paint-mode fill with
 * tolerance 0 and isolation, drawn by a 1 x 1 brush in ink 200 on a picture of index 10. It puts
 * back whatever fill settings it found afterwards. Other tests cover selection masks, several
 * selected frames, symmetry, stereo and pattern drawing, the hand-off to the prepared shape fill
 * tool for gradients, and TFloodFillHandler alone.
 */
#include "tools/apFloodFillTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "core/apBooleanMap.h"
#include "core/apPolygon.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/apShapeFillModeSettings.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "platform/apKeyState.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvToolTestDriver.h"
#include "tools/apPreparedShapeFillTool.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apFloodFillHandler.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_flood_tool {

constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 24;
// The ink differs from every index the pictures use (0..3, 10, 11), so filled pixels can always be
// told apart.
constexpr uint8_t kInk = 200;
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;

TFloatPoint at(double x, double y) {
    return TFloatPoint::from(x, y);
}

using TPixels = std::vector<uint8_t>;

// The 4-connected area of equal indexes around a pixel, written here from
// the rule alone (one layer, tolerance 0), optionally limited by a mask.
std::set<std::pair<int32_t, int32_t>> referenceRegion(const TPixels& p, int32_t sx, int32_t sy,
                                                      const TBooleanMap* mask = nullptr) {
    std::set<std::pair<int32_t, int32_t>> region;
    // A masked start gives an empty region.
    if (mask != nullptr && !mask->getValue(sx, sy)) return region;
    // Pictures are row-major with a stride of kWidth, so they must be exactly kWidth x kHeight.
    const uint8_t start = p[size_t(sy) * kWidth + size_t(sx)];
    std::deque<std::pair<int32_t, int32_t>> queue{{sx, sy}};
    region.insert({sx, sy});
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const std::pair<int32_t, int32_t> next[4] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& [nx, ny] : next) {
            // The region doubles as the visited set, so each pixel is added and queued at most
            // once.
            if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight || region.count({nx, ny})) continue;
            if (p[size_t(ny) * kWidth + size_t(nx)] != start) continue;
            // The mask is checked for each neighbour, so the region cannot leave the mask even
            // through pixels of the same index.
            if (mask != nullptr && !mask->getValue(nx, ny)) continue;
            region.insert({nx, ny});
            queue.push_back({nx, ny});
        }
    }
    return region;
}

class FloodFillTool : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // The settings store and shortcut sets are created before the driver; TearDown frees them
        // after resetting it, in reverse order.
        createSettingsStore();
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
        // shapeFillModeSettings is shared: when absent it is created and owned by the fixture,
        // otherwise its values are saved here and put back in TearDown.
        if (!shapeFillModeSettings) {
            shapeFillModeSettings = std::make_unique<TShapeFillModeSettings>();
            FOwnsFillSettings = true;
        }
        FSavedFill = {shapeFillModeSettings->fillMode, shapeFillModeSettings->tolerance,
                      shapeFillModeSettings->isolated, shapeFillModeSettings->stopOnVisibleLayers};
        shapeFillModeSettings->fillMode = TShapeFillMode::ftPaintMode;
        shapeFillModeSettings->tolerance = 0;
        shapeFillModeSettings->isolated = true;
        shapeFillModeSettings->stopOnVisibleLayers = false;
        // A 1 x 1 brush in the ink colour, which is also set as the foreground colour where the
        // shared UI values exist.
        getCurrentBrush()->createRectangle(1, 1);
        getCurrentBrush()->setColors(kInk, 0);
        if (TSharedGlobalUIValues* values = getSharedGlobalUIValues())
            values->setForegroundDrawingColor(kInk);
        FDriver->framework().setPaintMode(TPaintMode::PMPaint);
        // No transparent colour, so every index can be filled.
        project().getLayerStack().getActiveLayer()->setTransparentColor(-1);
        frame().fill(10);
        // The frame is written directly and then recorded by backupActiveFrameData, as setPixels
        // does after every write; the undo checks compare against these pictures.
        project().backupActiveFrameData();
        FDriver->select(TToolIdentifier::tlfloodfill);
    }
    void TearDown() override {
        // The driver goes first, before the settings it may use are restored or freed.
        FDriver.reset();
        if (FOwnsFillSettings) {
            shapeFillModeSettings.reset();
        } else {
            shapeFillModeSettings->fillMode = FSavedFill.mode;
            shapeFillModeSettings->tolerance = FSavedFill.tolerance;
            shapeFillModeSettings->isolated = FSavedFill.isolated;
            shapeFillModeSettings->stopOnVisibleLayers = FSavedFill.stop;
        }
        freeShortcutSets();
        freeSettingsStore();
        TSettingsFolderTest::TearDown();
    }

    TProject& project() { return FDriver->project(); }
    // 0 means the selected frame plane; any other value is a frame number starting at 1.
    TFrame& frame(int32_t index = 0) {
        return index == 0 ? *project().getSelectedFramePlane(kColor)
                          : *project().getFramePlane(index, kColor);
    }
    TOperationHistory& history() { return project().getOperationHistory(); }
    TCanvasTool* tool() { return FDriver->toolInUse(); }
    TPixels pixels(int32_t index = 0) {
        TPixels result(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            frame(index).getPixels(0, y, result.data() + size_t(y) * kWidth, kWidth);
        return result;
    }
    void setPixels(const TPixels& values, int32_t index = 0) {
        for (int32_t y = 0; y < kHeight; ++y)
            frame(index).setPixels(0, y, values.data() + size_t(y) * kWidth, kWidth);
        project().backupActiveFrameData();
    }
    // Works on a copy taken by value and sets every pixel of the region to the colour.
    TPixels filled(TPixels p, const std::set<std::pair<int32_t, int32_t>>& region, uint8_t color) {
        for (const auto& [x, y] : region)
            p[size_t(y) * kWidth + size_t(x)] = color;
        return p;
    }

    struct TSavedFill {
        TShapeFillMode mode;
        int32_t tolerance;
        bool isolated, stop;
    } FSavedFill{};
    bool FOwnsFillSettings = false;
    std::unique_ptr<TToolTestDriver> FDriver;
};

TEST_F(FloodFillTool, isTheBucketOfTheToolTable) {
    ASSERT_NE(dynamic_cast<TFloodFillTool*>(tool()), nullptr);
    EXPECT_EQ(tool()->getId(), TToolIdentifier::tlfloodfill);
    EXPECT_EQ(tool()->getCursor(), 3);
    EXPECT_TRUE(dynamic_cast<TFloodFillTool*>(tool())->usesPaintMode());
}

// Clicks on random pictures of four indexes fill exactly the 4-connected
// area of the clicked index, as one undo step that gives back every byte.
TEST_F(FloodFillTool, aClickFillsTheConnectedAreaAndUndoRestoresEveryByte) {
    std::mt19937 rng(1955);
    for (int round = 0; round < 80; ++round) {
        TPixels picture(size_t(kWidth) * kHeight);
        for (uint8_t& v : picture)
            v = uint8_t(rng() % 4);
        setPixels(picture);
        const int32_t x = int32_t(rng() % kWidth), y = int32_t(rng() % kHeight);
        // The click lands anywhere from x + 0.25 to x + 0.74 inside pixel (x, y), and must fill
        // that pixel's region.
        const TFloatPoint click = at(x + 0.25 + (rng() % 50) / 100.0, y + 0.5);
        const int32_t position = history().getPosition();
        FDriver->click(click);
        ASSERT_EQ(pixels(), filled(picture, referenceRegion(picture, x, y), kInk)) << round;
        // The fill adds exactly one history step and leaves no combined operation open.
        EXPECT_EQ(history().getPosition(), position + 1);
        EXPECT_FALSE(history().isCombinedOperationOpen());
        TOperationUtil::executeStandardUndo(&project());
        ASSERT_EQ(pixels(), picture) << round;
    }
}

// The background button fills with the background colour; the selection
// keeps the fill inside it.
TEST_F(FloodFillTool, backgroundColourAndSelectionMask) {
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) values->setBackgroundDrawingColor(33);
    // The right button fills with the background colour 33, and the all-10 picture becomes
    // entirely 33.
    FDriver->click(at(3.5, 3.5), TExtendedMouseButton::embRight);
    EXPECT_EQ(pixels(), TPixels(size_t(kWidth) * kHeight, 33));
    TOperationUtil::executeStandardUndo(&project());

    ASSERT_TRUE(project().enablePixelSelection(true));
    TBooleanMap& selection = *project().getPixelSelection().getMap();
    selection.clear();
    // A 5 x 4 selection at (2, 2); the whole frame holds index 10, so without the selection the
    // fill would cover everything.
    selection.fill(TRectangle::fromValues(2, 2, 5, 4), true);
    project().backupPixelSelection();
    const TPixels before = pixels();
    FDriver->click(at(3.5, 3.5));
    TPixels expected = before;
    // Only the selected box (columns 2..6, rows 2..5) changes.
    for (int32_t y = 2; y < 6; ++y)
        for (int32_t x = 2; x < 7; ++x)
            expected[size_t(y) * kWidth + size_t(x)] = kInk;
    EXPECT_EQ(pixels(), expected);
}

// Three selected frames with the active one among them are filled at the
// same place as one undo step; the paint mode "selection" uses the active
// frame only.
TEST_F(FloodFillTool, selectedFramesAreFilledAsOneStep) {
    ASSERT_TRUE(project().setFrameCount(4));
    std::mt19937 rng(7);
    // Indexed 1..4 by frame number; entry 0 stays unused.
    std::vector<TPixels> pictures(5);
    for (int32_t f = 1; f <= 4; ++f) {
        pictures[size_t(f)].resize(size_t(kWidth) * kHeight);
        for (uint8_t& v : pictures[size_t(f)])
            v = uint8_t(rng() % 3);
        setPixels(pictures[size_t(f)], f);
    }
    project().setActiveFrameIndex(3);
    // Frames 2..4 are selected, with the active frame 3 among them.
    project().getTimeLine().getSelection().select(2, 4, true);
    const int32_t position = history().getPosition();
    FDriver->click(at(5.5, 6.5));
    for (int32_t f = 1; f <= 4; ++f) {
        const TPixels& p = pictures[size_t(f)];
        // Frame 1 is not selected and stays as it was; every selected frame gets the region that
        // its own picture has at (5, 6).
        const TPixels expected = f == 1 ? p : filled(p, referenceRegion(p, 5, 6), kInk);
        EXPECT_EQ(pixels(f), expected) << "frame " << f;
    }
    EXPECT_EQ(project().getActiveFrameIndex(), 3);
    EXPECT_EQ(history().getPosition(), position + 1);
    TOperationUtil::executeStandardUndo(&project());
    for (int32_t f = 1; f <= 4; ++f)
        EXPECT_EQ(pixels(f), pictures[size_t(f)]) << "frame " << f;

    project().setActiveFrameIndex(3);
    // In the selection paint mode the click builds the pixel selection from the active frame's
    // region and leaves every frame's pixels unchanged.
    FDriver->framework().setPaintMode(TPaintMode::PMSelection);
    FDriver->click(at(5.5, 6.5));
    ASSERT_TRUE(project().isPixelSelectionEnabled());
    const TBooleanMap& selection = *project().getPixelSelection().getMap();
    const auto region = referenceRegion(pictures[3], 5, 6);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            EXPECT_EQ(selection.getValue(x, y), region.count({x, y}) == 1) << x << "," << y;
    for (int32_t f = 1; f <= 4; ++f)
        EXPECT_EQ(pixels(f), pictures[size_t(f)]) << "frame " << f;
}

// With mirror symmetry both the clicked area and its mirror image are filled,
// in one step; the map handed to the store held both (the undo takes back
// both).
TEST_F(FloodFillTool, symmetryFillsTheMirroredAreaToo) {
    TPixels picture(size_t(kWidth) * kHeight, 10);
    // Two separate boxes of index 1, left and right of the centre line x = 16.
    for (int32_t y = 4; y < 9; ++y)
        for (int32_t x = 2; x < 6; ++x) {
            picture[size_t(y) * kWidth + size_t(x)] = 1;
            // Pixel x mirrors to 31 - x, so the box on columns 2..5 has its copy on 26..29, on
            // both sides of the line x = 16.
            picture[size_t(y) * kWidth + size_t(31 - x)] = 1;
        }
    setPixels(picture);
    TSymmetry& symmetry = project().getSymmetry();
    symmetry.setCenter(at(16.0, 12.0));
    symmetry.setSymmetryType(TSymmetryType::stXMirror);
    symmetry.setEnabled(true);
    // (3.5, 5.5) mirrors to (28.5, 5.5), which lies in the right box.
    FDriver->click(at(3.5, 5.5));
    symmetry.setEnabled(false);
    TPixels expected = picture;
    for (uint8_t& v : expected)
        if (v == 1) v = kInk;
    EXPECT_EQ(pixels(), expected);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), picture);
}

// A tolerance below 0 from a hand-edited settings file behaves as 0, with
// the alpha levels compared too.
TEST_F(FloodFillTool, aNegativeToleranceBehavesAsZero) {
    TPixels picture(size_t(kWidth) * kHeight);
    std::mt19937 rng(3);
    for (uint8_t& v : picture)
        v = uint8_t(rng() % 2);
    setPixels(picture);
    shapeFillModeSettings->tolerance = -5;
    // Validation clamps a negative tolerance to 0.
    validateToolSettings();
    EXPECT_EQ(shapeFillModeSettings->tolerance, 0);
    // -5 is set again, so the click meets the negative value without going through validation.
    shapeFillModeSettings->tolerance = -5;
    FDriver->click(at(4.5, 4.5));
    const TPixels withNegative = pixels();
    TOperationUtil::executeStandardUndo(&project());
    shapeFillModeSettings->tolerance = 0;
    FDriver->click(at(4.5, 4.5));
    // The negative tolerance gives the same pixels as 0, and both match the reference region.
    EXPECT_EQ(withNegative, pixels());
    EXPECT_EQ(pixels(), filled(picture, referenceRegion(picture, 4, 4), kInk));
}

// With the stereo smart copy (and symmetry) on, the map handed to the store
// holds the fill and every stereo and symmetric copy, so that the store's
// post-processing sees each filled pixel.
TEST_F(FloodFillTool, theStoreSeesTheFillAndEveryCopy) {
    // The part factories and modification services are saved, because registering the stereo part
    // changes them; both are restored at the end, and a fresh driver is made for TearDown.
    const TProjectPartFactories savedFactories = getProjectPartFactories();
    const TCanvasModificationServices savedServices = getCanvasModificationServices();
    FDriver.reset();
    registerStereoDrawProjectPart();
    FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
    // The per-driver steps of SetUp are repeated for the new driver.
    getCurrentBrush()->setColors(kInk, 0);
    FDriver->framework().setPaintMode(TPaintMode::PMPaint);
    project().getLayerStack().getActiveLayer()->setTransparentColor(-1);
    FDriver->select(TToolIdentifier::tlfloodfill);
    TStereoDrawProcessor* stereo = project().getStereoDrawProcessor();
    ASSERT_NE(stereo, nullptr);
    auto settings = stereo->getSettings();
    // An offset of 16 with no delta puts every stereo copy 16 pixels to the right: the box at 2 is
    // copied to 18, and its mirror at 10 is copied to 26.
    settings.baseOffset = 16;
    settings.offsetDelta = 0;
    settings.mode = TStereoDrawMode::tdmSmartCopy;
    stereo->setSettings(settings);
    ASSERT_TRUE(project().isStereoDrawingSmartCopyEnabled());

    // Boxes of index 1 at x = 2, 10, 18 and 26 (4 wide), rows 4 .. 8.
    TPixels picture(size_t(kWidth) * kHeight, 10);
    auto inBox = [](int32_t x, int32_t y, int32_t left) {
        return x >= left && x < left + 4 && y >= 4 && y < 9;
    };
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (inBox(x, y, 2) || inBox(x, y, 10) || inBox(x, y, 18) || inBox(x, y, 26))
                picture[size_t(y) * kWidth + size_t(x)] = 1;
    std::vector<std::vector<bool>> stored;
    // On each frame modification event the handler takes a snapshot of the project's modification
    // map, the map the store is given.
    auto handler = std::make_unique<TEmbeddedAppEventHandler>(
        [](const TAppEvent& event) {
            return dynamic_cast<const TFrameModificationEvent*>(&event) != nullptr;
        },
        [&](TAppEvent&) {
            stored.assign(size_t(kHeight), std::vector<bool>(size_t(kWidth), false));
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    stored[size_t(y)][size_t(x)] = project().getModificationMap().getValue(x, y);
        });
    // The queue owns the handler, so a raw pointer is kept to remove it afterwards.
    TAppEventHandler* registered = handler.get();
    getAppEventQueue()->addHandler(std::move(handler));

    for (const bool withSymmetry : {false, true}) {
        setPixels(picture);
        // Mirroring around x = 8 maps pixel x to 15 - x, so the box on columns 2..5 mirrors to
        // 10..13.
        project().getSymmetry().setCenter(at(8.0, 12.0));
        project().getSymmetry().setSymmetryType(TSymmetryType::stXMirror);
        project().getSymmetry().setEnabled(withSymmetry);
        stored.clear();
        FDriver->click(at(3.5, 5.5));
        // The handler must have run during the click.
        ASSERT_EQ(stored.size(), size_t(kHeight)) << withSymmetry;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool expected = inBox(x, y, 2) || inBox(x, y, 18) ||
                                      (withSymmetry && (inBox(x, y, 10) || inBox(x, y, 26)));
                ASSERT_EQ(stored[size_t(y)][size_t(x)], expected) << withSymmetry << " " << x << "," << y;
                ASSERT_EQ(pixels()[size_t(y) * kWidth + size_t(x)],
                          expected ? kInk : picture[size_t(y) * kWidth + size_t(x)])
                    << withSymmetry << " " << x << "," << y;
            }
        TOperationUtil::executeStandardUndo(&project());
        EXPECT_EQ(pixels(), picture);
    }
    project().getSymmetry().setEnabled(false);
    getAppEventQueue()->removeHandler(registered);
    FDriver.reset();
    setProjectPartFactories(savedFactories);
    setCanvasModificationServices(savedServices);
    FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
}

// With symmetry and pattern drawing on, the fill and its mirror image are
// repeated in every cell.
TEST_F(FloodFillTool, symmetryAndPatternDrawingRepeatBothCopies) {
    const TProjectPartFactories savedFactories = getProjectPartFactories();
    const TCanvasModificationServices savedServices = getCanvasModificationServices();
    FDriver.reset();
    registerPatternDrawProjectPart();
    // Turning pattern drawing on widens the picture to the repeat counts: 2 cells of 16.
    FDriver = std::make_unique<TToolTestDriver>(kWidth / 2, kHeight);
    getCurrentBrush()->setColors(kInk, 0);
    FDriver->framework().setPaintMode(TPaintMode::PMPaint);
    project().getLayerStack().getActiveLayer()->setTransparentColor(-1);
    FDriver->select(TToolIdentifier::tlfloodfill);
    TPatternRepeatSettings cells;
    cells.patternRepeatX = 2;
    cells.patternRepeatY = 1;
    project().getPatternDrawProcessor()->updateSettings(cells, &project());
    ASSERT_TRUE(project().enablePatternDrawing(true));
    ASSERT_EQ(project().getWidth(), kWidth);
    ASSERT_EQ(project().getModificationMap().getWidth(), kWidth);

    TPixels picture(size_t(kWidth) * kHeight, 10);
    auto inBox = [](int32_t x, int32_t y, int32_t left) {
        return x >= left && x < left + 4 && y >= 4 && y < 9;
    };
    // Every cell alike, as pattern drawing keeps them.
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (inBox(x % 16, y, 2) || inBox(x % 16, y, 10)) picture[size_t(y) * kWidth + size_t(x)] = 1;
    setPixels(picture);
    // In every cell, the mirror around x = 8 maps the box at 2 onto the box at 10.
    project().getSymmetry().setCenter(at(8.0, 12.0));
    project().getSymmetry().setSymmetryType(TSymmetryType::stXMirror);
    project().getSymmetry().setEnabled(true);
    FDriver->click(at(3.5, 5.5));
    project().getSymmetry().setEnabled(false);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t cx = x % 16;
            const bool filled = inBox(cx, y, 2) || inBox(cx, y, 10);
            EXPECT_EQ(pixels()[size_t(y) * kWidth + size_t(x)], filled ? kInk : 10) << x << "," << y;
        }
    // Two undo steps are needed here to get the picture back.
    TOperationUtil::executeStandardUndo(&project());
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), picture);
    FDriver.reset();
    setProjectPartFactories(savedFactories);
    setCanvasModificationServices(savedServices);
    FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
}

// A gradient that needs a direction: the release hands the area to the
// prepared shape fill tool, the gradient follows the cursor, a click
// confirms as one undo step and the bucket is active again.
class PreparedShapeFill : public FloodFillTool {
protected:
    void SetUp() override {
        FloodFillTool::SetUp();
        TGradient* gradient = project().getGradients().addGradient();
        // Eight gradient indexes, 100..107.
        gradient->setRange(100, 107);
        project().getGradients().setSelectedGradient(gradient);
        shapeFillModeSettings->fillMode = TShapeFillMode::ftLinearGradient;
        TPixels picture(size_t(kWidth) * kHeight, 10);
        for (int32_t y = 0; y < kHeight; ++y)
            picture[size_t(y) * kWidth + 20] = 11; // a wall at x = 20
        setPixels(picture);
        FPicture = picture;
    }
    TToolIdentifier activeId() { return tool()->getId(); }
    // The linear gradient from s to e over the area left of the wall, written from its rule.
    TPixels linear(TPoint s, TPoint e) {
        TPixels expected = FPicture;
        // A zero-length gradient is treated as one pixel to the right, which also keeps len from
        // being 0.
        if (s.x == e.x && s.y == e.y) e.x += 1;
        const double vx = e.x - s.x, vy = e.y - s.y, len = std::sqrt(vx * vx + vy * vy);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                // t is the projection of (x, y) onto the vector, as a fraction of its length.
                const double dot = (x - s.x) * vx + (y - s.y) * vy;
                const auto t = float(dot / len / len);
                // Pixels at or behind the start (dot <= 0) and past the end (t > 1) keep index 10.
                // Example, from (2, 5) to (10, 5): x = 6 gives dot 32, len 8 and t 0.5, so 104; x
                // = 10 gives t 1, 8 is capped to 7, so 107.
                if (dot > 0 && t <= 1.0f)
                    expected[size_t(y) * kWidth + size_t(x)] = uint8_t(100 + std::min(7, int(double(t) * 8)));
            }
        return expected;
    }
    TPixels FPicture;
};

TEST_F(PreparedShapeFill, theEndFollowsTheCursorAndAClickConfirmsAsOneStep) {
    const int32_t position = history().getPosition();
    // The click on pixel (2, 5) hands the area to the prepared shape fill tool, which becomes the
    // active tool.
    FDriver->click(at(2.5, 5.5));
    EXPECT_EQ(activeId(), TToolIdentifier::tlPreparedShapeFill);
    FDriver->move(at(10.5, 5.5));
    EXPECT_EQ(pixels(), linear(TPoint{2, 5}, TPoint{10, 5}));
    FDriver->move(at(15.5, 9.5));
    EXPECT_EQ(pixels(), linear(TPoint{2, 5}, TPoint{15, 9}));
    // Moving only redraws the preview and adds no history step.
    EXPECT_EQ(history().getPosition(), position);
    // The confirming click adds one step and returns to the bucket.
    FDriver->click(at(15.5, 9.5));
    EXPECT_EQ(activeId(), TToolIdentifier::tlfloodfill);
    EXPECT_EQ(pixels(), linear(TPoint{2, 5}, TPoint{15, 9}));
    EXPECT_EQ(history().getPosition(), position + 1);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), FPicture);
}

// Enter confirms the gradient as it is shown.
TEST_F(PreparedShapeFill, theFinishKeyConfirmsTheShownGradient) {
    FDriver->click(at(2.5, 5.5));
    FDriver->move(at(11.5, 8.5));
    FDriver->tap(vk::Return);
    EXPECT_EQ(activeId(), TToolIdentifier::tlfloodfill);
    EXPECT_EQ(pixels(), linear(TPoint{2, 5}, TPoint{11, 8}));
}

TEST_F(PreparedShapeFill, theCancelKeyRevertsAndReturnsToTheBucket) {
    const int32_t position = history().getPosition();
    FDriver->click(at(2.5, 5.5));
    FDriver->move(at(12.5, 5.5));
    EXPECT_NE(pixels(), FPicture);
    FDriver->tap(vk::Escape);
    EXPECT_EQ(pixels(), FPicture);
    EXPECT_EQ(activeId(), TToolIdentifier::tlfloodfill);
    EXPECT_EQ(history().getPosition(), position);
    // The bucket was reset: the next click starts a new fill.
    FDriver->click(at(4.5, 5.5));
    EXPECT_EQ(activeId(), TToolIdentifier::tlPreparedShapeFill);
    // A second click at the same place confirms a zero-length gradient, which linear handles as
    // one pixel to the right.
    FDriver->click(at(4.5, 5.5));
    EXPECT_EQ(pixels(), linear(TPoint{4, 5}, TPoint{4, 5}));
}

TEST_F(PreparedShapeFill, spaceAtThePressMovesStartAndEndTogether) {
    FDriver->click(at(2.5, 5.5));
    FDriver->move(at(8.5, 5.5));
    // Space held during the press moves both ends by the drag of (2, 2): the start goes from (2,
    // 5) to (4, 7) and the end from (8, 5) to (10, 7).
    FDriver->keyDown(vk::Space);
    FDriver->press(at(8.5, 5.5));
    FDriver->move(at(10.5, 7.5));
    auto* prepared = dynamic_cast<TPreparedShapeFillTool*>(tool());
    ASSERT_NE(prepared, nullptr);
    EXPECT_EQ(prepared->getFillStartPosition(), (TPoint{4, 7}));
    EXPECT_EQ(pixels(), linear(TPoint{4, 7}, TPoint{10, 7}));
    FDriver->release(at(10.5, 7.5));
    FDriver->keyUp(vk::Space);
    // Releasing does not confirm; the prepared tool stays active until the next click.
    EXPECT_EQ(activeId(), TToolIdentifier::tlPreparedShapeFill);
    FDriver->move(at(12.5, 3.5));
    FDriver->click(at(12.5, 3.5));
    EXPECT_EQ(activeId(), TToolIdentifier::tlfloodfill);
    EXPECT_EQ(pixels(), linear(TPoint{4, 7}, TPoint{12, 3}));
}

TEST_F(PreparedShapeFill, aFrameSwitchCancels) {
    ASSERT_TRUE(project().setFrameCount(2));
    project().setActiveFrameIndex(1);
    const int32_t position = history().getPosition();
    FDriver->click(at(2.5, 5.5));
    FDriver->move(at(12.5, 5.5));
    // Switching frames cancels the preview: frame 1 gets its picture back, no step is added, and
    // the bucket is active again.
    project().setActiveFrameIndex(2);
    EXPECT_EQ(activeId(), TToolIdentifier::tlfloodfill);
    EXPECT_EQ(pixels(1), FPicture);
    EXPECT_EQ(history().getPosition(), position);
}

// Handler: the background selection fill removes exactly the mask pixels;
// polygons outside the map add nothing; a U-shaped polygon keeps its notch.
TEST(FloodFillHandler, selectionFillAndPolygonMasks) {
    TBooleanMap mask, selection;
    mask.resize(20, 10, false);
    selection.resize(20, 10, false);
    selection.fill(TRectangle::fromValues(0, 0, 12, 10), true);
    mask.fill(TRectangle::fromValues(5, 2, 10, 3), true);
    TFloodFillHandler handler;
    // The inverse operation removes the mask from the selection: columns 0..11 remain, minus the
    // mask's part of them (columns 5..11, rows 2..4).
    handler.setInverseOperation(true);
    handler.prepareFillArea(&mask, TRectangle::fromValues(5, 2, 10, 3));
    handler.applySelectionFill(selection);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            EXPECT_EQ(selection.getValue(x, y), x < 12 && !(x >= 5 && y >= 2 && y < 5)) << x << "," << y;

    TBooleanMap map;
    map.resize(20, 20, false);
    TPolygon2d outside;
    // A triangle lying wholly at negative coordinates.
    outside.addDot(TFloatPoint::from(-30, -30), true);
    outside.addDot(TFloatPoint::from(-10, -30), true);
    outside.addDot(TFloatPoint::from(-10, -10), true);
    outside.close();
    EXPECT_TRUE(TFloodFillHandler::detectAreaToFill(map, nullptr, outside).isEmpty());
    EXPECT_TRUE(map.isEmpty());

    TPolygon2d u;
    // The notch runs from x 6 to 12 and down to y 12, between arms on columns 2..6 and 12..16.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {2, 2}, {6, 2}, {6, 12}, {12, 12}, {12, 2}, {16, 2}, {16, 16}, {2, 16}})
        u.addDot(TFloatPoint::from(x, y), true);
    u.close();
    const TRectangle area = TFloodFillHandler::detectAreaToFill(map, nullptr, u);
    EXPECT_FALSE(area.isEmpty());
    EXPECT_FALSE(map.getValue(9, 6)); // inside the notch
    EXPECT_TRUE(map.getValue(4, 6));  // left arm
    EXPECT_TRUE(map.getValue(14, 6)); // right arm
    EXPECT_TRUE(map.getValue(9, 14)); // the bottom
}

// A brush pattern through the handler: with the paint mode "replace" the
// brush's transparent pixels are written too, without it they leave the
// pixel as it was.
TEST(FloodFillHandler, brushPatternReplacesWithPaintModeReplace) {
    TProject project;
    ASSERT_TRUE(project.getLayerStack().setDimensions(TPlaneTypeSet{kColor}, 12, 8, 1));
    project.getLayerStack().getActiveLayer()->setTransparentColor(-1);
    TFrame& frame = *project.getSelectedFramePlane(kColor);
    TBitmapBrush brush;
    // A 2 x 2 brush of 60 with pixel (1, 1) set to 0, the second colour given below.
    ASSERT_TRUE(brush.resize(2, 2, 1, {kColor}));
    brush.getCurrentFrame(kColor)->fill(60);
    brush.getCurrentFrame(kColor)->setPixel(1, 1, 0);
    brush.setColors(60, 0);
    TBooleanMap mask;
    mask.resize(12, 8, false);
    for (const TPaintMode mode : {TPaintMode::PMPaint, TPaintMode::PMReplace}) {
        frame.fill(3);
        // The mask is set again in each round, on a frame reset to index 3.
        mask.fill(TRectangle::fromValues(2, 2, 6, 4), true);
        TFloodFillHandler handler;
        handler.setProject(&project);
        handler.setBrush(&brush);
        handler.setPaintMode(mode);
        handler.setFillMode(TShapeFillMode::ftBrushPattern);
        handler.setOpacity255(255);
        handler.prepareFillArea(&mask, TRectangle::fromValues(2, 2, 6, 4));
        handler.applyFilling(&frame, nullptr, TPlaneEditMode::pemColorOnly, true);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const bool inside = x >= 2 && x < 8 && y >= 2 && y < 6;
                // The brush repeats in 2 x 2 tiles, so its 0 falls where x and y are both odd.
                const bool transparent = x % 2 == 1 && y % 2 == 1;
                const uint8_t expected =
                    !inside ? 3 : (transparent ? (mode == TPaintMode::PMReplace ? 0 : 3) : 60);
                EXPECT_EQ(frame.getPixel(x, y), expected) << int(mode) << " " << x << "," << y;
            }
    }
}

} // namespace qvtest_flood_tool
