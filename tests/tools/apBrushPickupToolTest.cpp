/*
 * Exercises the rectangular and polygonal brush pickup tools, and the polygon entry they use, over
 * a 40 by 30 project of random indexed pixels. The BrushPickupTool fixture builds shortcuts, a
 * tool test driver and default pickup settings. It also registers an event handler that records
 * brush redefinitions and notifications in events, and makeFrames rebuilds the layer stack for
 * each scenario. Tests drag or click through the driver, then compare the current brush, frame
 * pixels, tile cells and history position against snapshots taken beforehand; undo and redo check
 * that those snapshots come back. PolygonEntry instead drives a TPolygonCanvasSelectionProcessor
 * directly with presses, moves, releases and key toggles, and reads back its state and corners.
 */
#include "tools/apBrushPickupTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "core/apLine.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"
#include "tools/apPolygonCanvasSelectionProcessor.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

// File-local names of their own: test files compile in batches.
namespace brushpickuptooltest {

namespace {

constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

TFloatPoint at(double x, double y) {
    return TFloatPoint::from(x, y);
}

// Falls back to 0 when no shared UI values exist. Tests use the result as the expected colour of
// cut-out pixels when there is no alpha plane.
uint8_t backgroundColour() {
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    return uint8_t(values != nullptr ? values->getBackgroundDrawingColor() : 0);
}

// Counts the brush replacements and error notifications processed.
class TPickupEventLog : public TAppEventHandler {
public:
    // Holds a reference to the fixture's events vector, so the log lasts only as long as that
    // vector does.
    explicit TPickupEventLog(std::vector<std::string>& log) : FLog(log) {}
    bool canProcess(const TAppEvent& event) override {
        // Only these two event types reach process, so any event there that is not a notification
        // is a redefinition.
        return dynamic_cast<const TBrushRedefinitionEvent*>(&event) != nullptr ||
               dynamic_cast<const TNotificationDisplayEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        // The notification text is kept after a prefix, so tests can compare whole entries.
        if (auto* note = dynamic_cast<TNotificationDisplayEvent*>(&event))
            FLog.push_back("notification:" + note->getText());
        else
            FLog.push_back("redefinition");
    }

private:
    std::vector<std::string>& FLog;
};

// A rectangular pickup whose grab fails as it does when memory is short.
class TFailingRectangularPickup : public TRectangularBrushPickupTool {
protected:
    // Only grabBrush is overridden, so the rest of the tool runs as usual and the tests see how it
    // reacts to a failed grab.
    bool grabBrush(TProject&, const TRectangle&, int32_t, int32_t, bool, const TBooleanMap*,
                   TBrushPickupTransparencyMode, TFrameLayerSelection) override {
        return false;
    }
};

class BrushPickupTool : public ::testing::Test {
protected:
    // The shortcut sets are loaded from the default menu before the driver exists. The global
    // brushPickup and preferences settings are reset here and again in TearDown, so no test
    // inherits another's changes.
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
        brushPickup = TBrushPickupSettings{};
        // No transparency and a single grabbed frame form the baseline that each test changes as
        // it needs.
        brushPickup.brushPickupTransparencyMode = TBrushPickupTransparencyMode::bptNoTransparency;
        brushPickup.animBrushFramesToGrab = 1;
        preferences.SingleDot = false;
        getAppEventQueue()->addHandler(std::make_unique<TPickupEventLog>(events));
        makeFrames({kColor}, 1);
    }
    // The driver is destroyed before the shortcut sets are freed, the reverse of the order in
    // SetUp.
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
        brushPickup = TBrushPickupSettings{};
        preferences.SingleDot = false;
    }

    TProject& project() { return FDriver->project(); }
    TProjectLayer& layer() { return *project().getLayerStack().getActiveLayer(); }
    TBitmapBrush& brush() { return *getCurrentBrush(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    // Frame indexes start at 1, as in makeFrames and every test below.
    TFrame& frame(int32_t index, TFrameContainerType plane = kColor) {
        return *layer().getFramePlanes()->getFrame(plane, index);
    }

    // The project's planes and frames, every frame filled with random
    // indexes (alpha random as well), frame 1 active.
    void makeFrames(TPlaneTypeSet planes, int32_t frameCount) {
        TProjectLayerStack& stack = project().getLayerStack();
        ASSERT_TRUE(stack.setDimensions(planes, kWidth, kHeight, frameCount));
        // Alpha is edited only when the plane set contains an alpha plane; otherwise only colour
        // is edited.
        stack.setPlaneEditMode(planes.contains(kAlpha) ? TPlaneEditMode::pemColorAndAlpha
                                                       : TPlaneEditMode::pemColorOnly);
        // Indexes 1 to 250 never produce 0. The tile test relies on this: no block of the random
        // picture can equal tile 0.
        std::uniform_int_distribution<int> index(1, 250);
        for (int32_t f = 1; f <= frameCount; ++f)
            for (TFrameContainerType plane : {kColor, kAlpha}) {
                if (!planes.contains(plane)) continue;
                TFrame& target = frame(f, plane);
                for (int32_t y = 0; y < kHeight; ++y)
                    for (int32_t x = 0; x < kWidth; ++x)
                        target.setPixel(x, y, uint8_t(index(FRandom)));
            }
        // Frame 1 becomes active and its backup is taken after the fill, the same order that
        // thePolygonTreatsTheAutomaticTransparencyAsTheLayers keeps after editing a pixel by hand.
        project().setActiveFrameIndex(1);
        project().backupActiveFrameData();
    }

    // Row-major snapshot indexed as y * kWidth + x, the layout that the before[...] lookups in the
    // tests assume.
    std::vector<uint8_t> pixels(int32_t f, TFrameContainerType plane = kColor) {
        std::vector<uint8_t> result;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                result.push_back(frame(f, plane).getPixel(x, y));
        return result;
    }

    void select(TToolIdentifier id) { FDriver->select(id); }
    void drag(TPoint from, TPoint to, TExtendedMouseButton button = TExtendedMouseButton::embLeft) {
        // Presses at the first pixel's centre, passes through the integer midpoint (10 and 13 give
        // 11) and releases at the last pixel's centre.
        FDriver->drag({at(from.x + 0.5, from.y + 0.5),
                       at((from.x + to.x) / 2 + 0.5, (from.y + to.y) / 2 + 0.5), at(to.x + 0.5, to.y + 0.5)},
                      button);
    }

    // The brush frame k equals project frame f over the area, pixel for pixel.
    void expectBrushShows(int32_t k, int32_t f, const TRectangle& area, TFrameContainerType plane = kColor) {
        // Checks the brush size before any pixel, so a wrong size fails without indexing past the
        // brush.
        const TFrame* brushFrame = brush().getFrame(plane, k);
        ASSERT_NE(brushFrame, nullptr);
        ASSERT_EQ(brush().getWidth(), area.width);
        ASSERT_EQ(brush().getHeight(), area.height);
        for (int32_t y = 0; y < area.height; ++y)
            for (int32_t x = 0; x < area.width; ++x)
                ASSERT_EQ(brushFrame->getPixel(x, y), frame(f, plane).getPixel(area.left + x, area.top + y))
                    << "brush frame " << k << " pixel " << x << "," << y;
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    std::vector<std::string> events;
    // Fixed seed, so the random pictures and rectangles repeat from run to run.
    std::mt19937 FRandom{5656};
};

} // namespace

TEST_F(BrushPickupTool, isInTheToolTableAndHandsOverToTheLastBrushTool) {
    select(TToolIdentifier::tlRectangularBrushPickup);
    TCanvasTool* tool = FDriver->toolInUse();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->getId(), TToolIdentifier::tlRectangularBrushPickup);
    // The cursor value is compared as the tool reports it.
    EXPECT_EQ(tool->getCursor(), 9);
    drag({10, 10}, {13, 12});
    // After one pickup the driver's tool is the continuous paint tool.
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlPaintContinuous);
}

TEST_F(BrushPickupTool, aDraggedRectangleBecomesTheBrushWithTheReleasePointAsHandle) {
    brushPickup.assignHandleOnBrushPickup = true;
    select(TToolIdentifier::tlRectangularBrushPickup);
    const int32_t steps = history().getPosition();
    drag({10, 10}, {13, 12});
    expectBrushShows(1, 1, TRectangle::fromValues(10, 10, 4, 3));
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtCustom);
    // The custom handle is the release point less the area's top-left: (13, 12) - (10, 10) = (3,
    // 2).
    EXPECT_EQ(brush().handle.customCenterOffset, (TPoint{3, 2}));
    // Dragged the other way round the release point is the top-left corner.
    select(TToolIdentifier::tlRectangularBrushPickup);
    drag({20, 15}, {17, 11});
    // Columns 17 to 20 and rows 11 to 15 make 4 by 5. The release at (17, 11) is that area's
    // top-left, so the handle offset is (0, 0).
    expectBrushShows(1, 1, TRectangle::fromValues(17, 11, 4, 5));
    EXPECT_EQ(brush().handle.customCenterOffset, (TPoint{0, 0}));
    // The brush never enters the history.
    EXPECT_EQ(history().getPosition(), steps);
    // Each of the two pickups sent exactly one redefinition and no notification.
    EXPECT_EQ(events, (std::vector<std::string>{"redefinition", "redefinition"}));

    // Without the setting a custom handle goes back to the centre.
    brushPickup.assignHandleOnBrushPickup = false;
    select(TToolIdentifier::tlRectangularBrushPickup);
    drag({1, 1}, {2, 2});
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtCenter);
}

// Random rectangles of random pictures, partly outside the project, with
// and without an alpha plane: the brush is the clipped area's pixels.
TEST_F(BrushPickupTool, randomRectanglesPickExactlyTheFramePixels) {
    // Corners may fall up to 3 pixels outside the project, so clipping is exercised.
    std::uniform_int_distribution<int> xs(-3, kWidth + 2);
    std::uniform_int_distribution<int> ys(-3, kHeight + 2);
    for (int round = 0; round < 40; ++round) {
        const bool alpha = round % 2 == 1;
        makeFrames(alpha ? TPlaneTypeSet{kColor, kAlpha} : TPlaneTypeSet{kColor}, 1);
        const TPoint a{xs(FRandom), ys(FRandom)};
        const TPoint b{xs(FRandom), ys(FRandom)};
        // Both dragged corners are included, which is why each side gets the +1.
        TRectangle area = TRectangle::fromValues(std::min(a.x, b.x), std::min(a.y, b.y),
                                                 std::abs(a.x - b.x) + 1, std::abs(a.y - b.y) + 1);
        area.clip(project().getSizeAsRectangle());
        // Skips rounds whose rectangle lies wholly outside the project; the tool is not driven in
        // those rounds.
        if (area.isEmpty()) continue;
        select(TToolIdentifier::tlRectangularBrushPickup);
        drag(a, b);
        SCOPED_TRACE("round " + std::to_string(round));
        expectBrushShows(1, 1, area);
        // The brush carries alpha exactly when the project has an alpha plane.
        EXPECT_EQ(brush().isAlphaEnabled(), alpha);
        if (alpha) expectBrushShows(1, 1, area, kAlpha);
    }
}

TEST_F(BrushPickupTool, onlySelectedPixelsReachTheBrush) {
    TPixelSelection& selection = project().getPixelSelection();
    project().enablePixelSelection(true);
    selection.getMap()->clear();
    std::bernoulli_distribution chosen(0.5);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (chosen(FRandom)) selection.getMap()->setValue(x, y);
    select(TToolIdentifier::tlRectangularBrushPickup);
    drag({5, 6}, {20, 18});
    // Pixels 5 to 20 by 6 to 18, inclusive.
    const TRectangle area = TRectangle::fromValues(5, 6, 16, 13);
    ASSERT_EQ(brush().getWidth(), area.width);
    const uint8_t transparent = brush().getTransparentColor();
    for (int32_t y = 0; y < area.height; ++y)
        for (int32_t x = 0; x < area.width; ++x) {
            const uint8_t picked = brush().getFrame(kColor, 1)->getPixel(x, y);
            if (selection.getMap()->getValue(area.left + x, area.top + y)) {
                ASSERT_EQ(picked, frame(1).getPixel(area.left + x, area.top + y));
                // Selected pixels keep their own index, which here must differ from the brush's
                // transparent index.
                ASSERT_NE(picked, transparent);
            } else {
                ASSERT_EQ(picked, transparent);
            }
        }
}

TEST_F(BrushPickupTool, theSecondButtonCutsTheAreaOutAsOneUndoStep) {
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
        makeFrames(alpha ? TPlaneTypeSet{kColor, kAlpha} : TPlaneTypeSet{kColor}, 1);
        // With alpha, the layer's transparent index is 0; without it, -1 sets none.
        layer().setTransparentColor(alpha ? 0 : -1);
        const std::vector<uint8_t> before = pixels(1);
        const std::vector<uint8_t> alphaBefore = alpha ? pixels(1, kAlpha) : std::vector<uint8_t>{};
        const int32_t steps = history().getPosition();
        select(TToolIdentifier::tlRectangularBrushPickup);
        // The right button picks the area and cuts it out in the same gesture.
        drag({8, 4}, {15, 9}, TExtendedMouseButton::embRight);
        // Pixels 8 to 15 by 4 to 9, inclusive.
        const TRectangle area = TRectangle::fromValues(8, 4, 8, 6);
        // The brush shows the picture as it was before the cut.
        for (int32_t y = 0; y < area.height; ++y)
            for (int32_t x = 0; x < area.width; ++x)
                ASSERT_EQ(brush().getFrame(kColor, 1)->getPixel(x, y),
                          before[size_t(area.top + y) * kWidth + size_t(area.left + x)]);
        // Without alpha and without a transparent pickup the cut shows the
        // second drawing colour.
        const uint8_t cutColour = alpha ? 0 : backgroundColour();
        const std::vector<uint8_t> after = pixels(1);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const size_t i = size_t(y) * kWidth + size_t(x);
                const bool inside = area.isInArea(x, y);
                ASSERT_EQ(after[i], inside ? cutColour : before[i]) << x << "," << y;
                if (alpha) {
                    ASSERT_EQ(frame(1, kAlpha).getPixel(x, y), inside ? 0 : alphaBefore[i]);
                }
            }
        // The cut counts as one history step whether or not alpha is present, and one undo
        // restores both planes.
        EXPECT_EQ(history().getPosition(), steps + 1);
        TOperationUtil::executeStandardUndo(&project());
        EXPECT_EQ(pixels(1), before);
        if (alpha) {
            EXPECT_EQ(pixels(1, kAlpha), alphaBefore);
        }
    }
}

TEST_F(BrushPickupTool, inATileMapProjectTheCutEmptiesTheCoveredTilesAsOneUndoStep) {
    project().projectType = TProjectType::ptTileMap;
    // Tiles of 4 by 3 pixels turn the 40 by 30 project into a 10 by 10 cell grid.
    ASSERT_TRUE(project().initTileMappingEnine(4, 3));
    TTileMapEngine& engine = *project().getTileMapEngine();
    ASSERT_TRUE(engine.rebuildMaps(false));
    ASSERT_TRUE(engine.getSyncModeEnabled());
    const TTileMap& map = *engine.getTileMap(layer().getId(), 1);
    // Packed cell values let the whole map be compared before and after in one step.
    const auto cells = [&map]() {
        std::vector<uint32_t> all;
        for (int32_t y = 0; y < map.getHeight(); ++y)
            for (int32_t x = 0; x < map.getWidth(); ++x)
                all.push_back(map.getTile(x, y)->toPacked());
        return all;
    };
    const std::vector<uint8_t> before = pixels(1);
    const std::vector<uint32_t> cellsBefore = cells();
    const int32_t steps = history().getPosition();
    select(TToolIdentifier::tlRectangularBrushPickup);
    drag({8, 4}, {15, 9}, TExtendedMouseButton::embRight);
    // The picked area follows the tile grid; the cells it covers show tile
    // 0 (no cell did before: no block of the random picture is empty), whose
    // pixels are index 0, over their whole blocks.
    const std::vector<uint8_t> after = pixels(1);
    const std::vector<uint32_t> cellsAfter = cells();
    TRectangle cut = TRectangle::emptyRectangle();
    for (int32_t y = 0; y < map.getHeight(); ++y)
        for (int32_t x = 0; x < map.getWidth(); ++x)
            if (cellsAfter[size_t(y * map.getWidth() + x)] == 0)
                cut.include(TRectangle::fromValues(x, y, 1, 1));
    ASSERT_FALSE(cut.isEmpty());
    // Within the cells of the dragged pixels 8..15 x 4..9.
    EXPECT_EQ(TRectangle::fromValues(2, 1, 2, 3).getOverlay(cut), cut);
    // The brush covers whole tiles: cut cells times the tile width and height.
    EXPECT_EQ(cut.width * 4, brush().getWidth());
    EXPECT_EQ(cut.height * 3, brush().getHeight());
    for (int32_t y = 0; y < map.getHeight(); ++y)
        for (int32_t x = 0; x < map.getWidth(); ++x) {
            const size_t i = size_t(y * map.getWidth() + x);
            // No cell held tile 0 before the cut, so every 0 afterwards comes from the cut.
            ASSERT_NE(cellsBefore[i], 0u);
            ASSERT_EQ(cellsAfter[i], cut.isInArea(x, y) ? 0u : cellsBefore[i]) << x << "," << y;
        }
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            // Pixel (x, y) belongs to cell (x / 4, y / 3); pixels in cut cells become 0 and all
            // others keep their value.
            ASSERT_EQ(after[i], cut.isInArea(x / 4, y / 3) ? 0 : before[i]) << x << "," << y;
        }
    EXPECT_EQ(history().getPosition(), steps + 1);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(1), before);
    EXPECT_EQ(cells(), cellsBefore);
    // Redo must bring back both the cut pixels and the emptied cells.
    TOperationUtil::executeStandardRedo(&project());
    EXPECT_EQ(pixels(1), after);
    EXPECT_EQ(cells(), cellsAfter);
}

TEST_F(BrushPickupTool, aLockedLayerIsPickedButNotCut) {
    layer().setLocked(true);
    const std::vector<uint8_t> before = pixels(1);
    const int32_t steps = history().getPosition();
    select(TToolIdentifier::tlRectangularBrushPickup);
    drag({3, 3}, {9, 7}, TExtendedMouseButton::embRight);
    // Pixels 3 to 9 by 3 to 7 are picked even though the layer is locked.
    expectBrushShows(1, 1, TRectangle::fromValues(3, 3, 7, 5));
    EXPECT_EQ(pixels(1), before);
    // The locked layer is neither cut nor given a history step.
    EXPECT_EQ(history().getPosition(), steps);
}

// Alt with pickAnimBrush: the frames from the active one on, wrapping round
// the project; the cut-out touches the frames that exist from there.
TEST_F(BrushPickupTool, altPicksAnimatedFramesThatWrapAndCutsOnlyExistingOnes) {
    makeFrames({kColor}, 4);
    project().setActiveFrameIndex(3);
    project().backupActiveFrameData();
    brushPickup.pickAnimBrush = true;
    brushPickup.animBrushFramesToGrab = 10;
    std::vector<std::vector<uint8_t>> before;
    for (int32_t f = 1; f <= 4; ++f)
        before.push_back(pixels(f));
    select(TToolIdentifier::tlRectangularBrushPickup);
    // Alt is held through the drag so the animated pickup applies.
    FDriver->keyDown(vk::Menu);
    drag({2, 2}, {6, 5}, TExtendedMouseButton::embRight);
    FDriver->keyUp(vk::Menu);
    ASSERT_EQ(brush().getFrameCount(), 10);
    // Starting from active frame 3, the ten brush frames run 3, 4, 1, 2 and then wrap twice more.
    const int32_t expected[] = {3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
    const TRectangle area = TRectangle::fromValues(2, 2, 5, 4);
    for (int32_t k = 1; k <= 10; ++k)
        for (int32_t y = 0; y < area.height; ++y)
            for (int32_t x = 0; x < area.width; ++x)
                ASSERT_EQ(brush().getFrame(kColor, k)->getPixel(x, y),
                          before[size_t(expected[k - 1] - 1)]
                                [size_t(area.top + y) * kWidth + size_t(area.left + x)])
                    << "brush frame " << k;
    // The cut reaches only frames 3 and 4, from the active frame to the last; frames 1 and 2 stay
    // untouched.
    EXPECT_EQ(pixels(1), before[0]);
    EXPECT_EQ(pixels(2), before[1]);
    EXPECT_NE(pixels(3), before[2]);
    EXPECT_NE(pixels(4), before[3]);
    // A single undo restores all four frames, so the multi-frame cut was one history step.
    TOperationUtil::executeStandardUndo(&project());
    for (int32_t f = 1; f <= 4; ++f)
        EXPECT_EQ(pixels(f), before[size_t(f - 1)]) << "frame " << f;
}

// The frames to grab come from the settings file; the tool works with
// what reading them leaves.
TEST_F(BrushPickupTool, framesToGrabFromTheSettingsAreKeptInRange) {
    makeFrames({kColor}, 3);
    brushPickup.pickAnimBrush = true;
    // After validateToolSettings, 0 and -5 become 1 and 100000 becomes 1024. The 3-frame project
    // does not cap the count, because grabbed frames wrap.
    for (const auto& [stored, expected] : {std::pair{0, 1}, std::pair{100000, 1024}, std::pair{-5, 1}}) {
        brushPickup.animBrushFramesToGrab = stored;
        validateToolSettings();
        select(TToolIdentifier::tlRectangularBrushPickup);
        FDriver->keyDown(vk::Menu);
        drag({1, 1}, {2, 2});
        FDriver->keyUp(vk::Menu);
        EXPECT_EQ(brush().getFrameCount(), expected) << "stored " << stored;
    }
}

TEST_F(BrushPickupTool, withTheSingleDotPreferenceTheDottedToolFollows) {
    preferences.SingleDot = true;
    select(TToolIdentifier::tlRectangularBrushPickup);
    drag({1, 1}, {4, 4});
    // With SingleDot set, the tool handed over after the pickup is the dotted paint tool.
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlPaintDotted);
}

TEST_F(BrushPickupTool, aFailedPickupKeepsTheOldBrushAndTellsOnce) {
    // Added to the driver's tool manager before select, so the drag below runs through the failing
    // grab.
    FDriver->toolManager().addTool(std::make_unique<TFailingRectangularPickup>());
    brush().createRectangle(5, 7);
    brush().handle = TBrushHandle{TPoint{2, 1}, TBrushHandleType::bhtCustom};
    brushPickup.assignHandleOnBrushPickup = true;
    brushPickup.trimOnBrushPickup = true;
    const std::vector<uint8_t> before = pixels(1);
    select(TToolIdentifier::tlRectangularBrushPickup);
    // Even with the right button's cut, the trim setting and the handle setting, the failure
    // leaves the brush size, the handle and the pixels unchanged.
    drag({10, 10}, {20, 20}, TExtendedMouseButton::embRight);
    EXPECT_EQ(brush().getWidth(), 5);
    EXPECT_EQ(brush().getHeight(), 7);
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtCustom);
    EXPECT_EQ(brush().handle.customCenterOffset, (TPoint{2, 1}));
    EXPECT_EQ(pixels(1), before);
    // Exactly one event is logged: the notification, with no redefinition.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "notification:" + getText("STRING_CONST.0016"));
}

} // namespace brushpickuptooltest

// ---------------------------------------------------------------------------
// Polygon entry and the polygonal pickup

namespace brushpickuptooltest {

namespace {

using TState = TPolygonCanvasSelectionProcessor::TState;

// Polygon entry driven directly, its owner a plain drawing tool.
class PolygonEntry : public ::testing::Test {
protected:
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
        // The entry is given a plain drawing tool as its owner. TearDown destroys the entry before
        // this tool, so the entry never outlives the pointer it was given.
        FOwner = std::make_unique<TDrawTool>();
        FEntry = std::make_unique<TPolygonCanvasSelectionProcessor>(FOwner.get());
    }
    void TearDown() override {
        FEntry.reset();
        FOwner.reset();
        FDriver.reset();
        freeShortcutSets();
    }
    void press(double x, double y, TCursorDrawAction action = TCursorDrawAction::cdaForeground) {
        FEntry->cursorStartDraw(action, at(x, y));
    }
    void move(double x, double y) { FEntry->cursorMove(at(x, y)); }
    void release(double x, double y) { FEntry->cursorEndDraw(at(x, y)); }
    void click(double x, double y, TCursorDrawAction action = TCursorDrawAction::cdaForeground) {
        press(x, y, action);
        release(x, y);
    }
    // The driver's key state is set first so that it matches the toggle passed in, and the
    // driver's current shift state goes with it.
    void key(uint8_t code, bool down) {
        FDriver->keys().setKeyDown(code, down);
        uint16_t k = code;
        FEntry->processKeyToggle(k, FDriver->shiftState(), down);
    }
    std::vector<TPoint> corners() const {
        std::vector<TPoint> result;
        for (int32_t i = 0; i < FEntry->getPolygon().getDotCount(); ++i)
            result.push_back(FEntry->getPolygon().getDot(i).intPoint(false));
        return result;
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    std::unique_ptr<TDrawTool> FOwner;
    std::unique_ptr<TPolygonCanvasSelectionProcessor> FEntry;
};

} // namespace

TEST_F(PolygonEntry, aClickGivesOneFlooredCornerAndARubberBandFromIt) {
    click(4.7, 5.2);
    EXPECT_EQ(FEntry->getState(), TState::stLinePreview);
    // The click at (4.7, 5.2) is floored to corner (4, 5), and the rubber band starts there.
    EXPECT_EQ(corners(), (std::vector<TPoint>{{4, 5}}));
    ASSERT_NE(FEntry->getSelectionPreviewLine(), nullptr);
    EXPECT_EQ(FEntry->getSelectionPreviewLine()->getFirstDot(), (TPoint{4, 5}));
    move(12.9, 9.1);
    EXPECT_EQ(FEntry->getSelectionPreviewLine()->getFirstDot(), (TPoint{4, 5}));
    // The band's end follows the move, floored from (12.9, 9.1) to (12, 9).
    EXPECT_EQ(FEntry->getSelectionPreviewLine()->getLastDot(), (TPoint{12, 9}));
    // The next press fixes the rubber band's end.
    click(12.2, 9.8);
    EXPECT_EQ(corners(), (std::vector<TPoint>{{4, 5}, {12, 9}}));
}

TEST_F(PolygonEntry, aReleaseNearTheFirstCornerClosesOnlyWithThreeCorners) {
    click(2, 2);
    // A second corner next to the first: not closed yet.
    click(3, 3);
    EXPECT_EQ(FEntry->getState(), TState::stLinePreview);
    click(20, 2);
    click(20, 20);
    // After three corners, a release at (4, 4) is near enough to (2, 2) to close the polygon.
    click(4, 4);
    EXPECT_EQ(FEntry->getState(), TState::stFinalized);
    EXPECT_TRUE(FEntry->getPolygon().isClosed());
    // Further away it does not close.
    FEntry->reset();
    click(2, 2);
    click(20, 2);
    click(20, 20);
    // (6, 6) is too far from (2, 2), so the polygon stays open.
    click(6, 6);
    EXPECT_EQ(FEntry->getState(), TState::stLinePreview);
}

TEST_F(PolygonEntry, theExtraKeyClosesOnlyWhenPressedAfterThePolygonBegan) {
    // Control held from before the first click does not close the polygon.
    key(vk::Control, true);
    click(2, 2);
    EXPECT_EQ(FEntry->getState(), TState::stLinePreview);
    click(20, 2);
    EXPECT_EQ(FEntry->getState(), TState::stLinePreview);
    key(vk::Control, false);
    // Control pressed again after the polygon began: the next click closes it, and the closing
    // corner repeats (2, 2).
    key(vk::Control, true);
    click(20, 20);
    EXPECT_EQ(FEntry->getState(), TState::stFinalized);
    EXPECT_EQ(corners().back(), (TPoint{2, 2}));
    key(vk::Control, false);
}

TEST_F(PolygonEntry, theOtherButtonClosesWithoutACornerOfItsOwn) {
    click(2, 2);
    click(20, 2);
    click(20, 20);
    move(9, 15);
    click(9, 15, TCursorDrawAction::cdaBackground);
    EXPECT_EQ(FEntry->getState(), TState::stFinalized);
    // The background click closes at the first corner; (9, 15) never becomes a corner.
    EXPECT_EQ(corners(), (std::vector<TPoint>{{2, 2}, {20, 2}, {20, 20}, {2, 2}}));
}

TEST_F(PolygonEntry, autoCloseClosesAtTheFirstRelease) {
    // With auto-close, one freehand press, move and release closes the polygon.
    FEntry->setAutoClose(true);
    press(5, 5);
    move(15, 5);
    move(15, 15);
    release(15, 15);
    EXPECT_EQ(FEntry->getState(), TState::stFinalized);
    EXPECT_TRUE(FEntry->getPolygon().isClosed());
}

TEST_F(PolygonEntry, theIsometricLockAppliesFromTheFirstMoveAfterARelease) {
    FEntry->setIsometricLineLock(true);
    click(10, 10);
    // The band made at the release is not locked.
    EXPECT_EQ(FEntry->getSelectionPreviewLine()->getLastDot(), (TPoint{10, 10}));
    move(17, 12);
    // From the first move, the end is whatever applyIsomentricLock makes of (17, 12), which must
    // differ from the raw point.
    EXPECT_EQ(FEntry->getSelectionPreviewLine()->getLastDot(),
              TLine::applyIsomentricLock(TPoint{10, 10}, TPoint{17, 12}));
    EXPECT_NE(FEntry->getSelectionPreviewLine()->getLastDot(), (TPoint{17, 12}));
}

TEST_F(PolygonEntry, aStraightFreehandRunBecomesOneEdge) {
    press(3, 4);
    // Moves at x + 0.3 along y = 4.6 floor onto row 4, and the straight run collapses into a
    // single edge to (25, 4).
    for (int x = 4; x <= 25; ++x)
        move(x + 0.3, 4.6);
    release(25.3, 4.6);
    EXPECT_EQ(corners(), (std::vector<TPoint>{{3, 4}, {25, 4}}));
}

TEST_F(PolygonEntry, cancelForgetsEverything) {
    click(3, 3);
    click(10, 3);
    uint16_t escape = vk::Escape;
    // The key state is set to up before the toggle, matching a release of Escape.
    FDriver->keys().setKeyDown(vk::Escape, false);
    // The toggle reports Escape as handled; both the state and the polygon are cleared.
    EXPECT_TRUE(FEntry->processKeyToggle(escape, TShiftState{}, false));
    EXPECT_EQ(FEntry->getState(), TState::stNone);
    EXPECT_TRUE(FEntry->getPolygon().isEmpty());
}

// The polygonal pickup: clicks round a rectangle pick exactly its pixels.
TEST_F(BrushPickupTool, aPolygonPicksItsInsideWithinTheSelection) {
    TPixelSelection& selection = project().getPixelSelection();
    project().enablePixelSelection(true);
    selection.getMap()->clear();
    std::bernoulli_distribution chosen(0.6);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (chosen(FRandom)) selection.getMap()->setValue(x, y);
    select(TToolIdentifier::tlPolygonalBrushPickup);
    // The fifth click at (5, 5) lies next to the first corner (5, 4) and closes the rectangle with
    // columns 5 to 20 and rows 4 to 16.
    for (const TPoint& p : {TPoint{5, 4}, TPoint{20, 4}, TPoint{20, 16}, TPoint{5, 16}, TPoint{5, 5}})
        FDriver->click(at(p.x + 0.5, p.y + 0.5));
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlPaintContinuous);
    // The polygon pickup sends one redefinition and no notification.
    ASSERT_EQ(events, (std::vector<std::string>{"redefinition"}));
    const TRectangle area = TRectangle::fromValues(5, 4, 16, 13);
    // The brush is trimmed only when asked: here it has the polygon's size.
    ASSERT_EQ(brush().getWidth(), area.width);
    ASSERT_EQ(brush().getHeight(), area.height);
    // With default settings, the handle is the centre.
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtCenter);
    const uint8_t transparent = brush().getTransparentColor();
    for (int32_t y = 0; y < area.height; ++y)
        for (int32_t x = 0; x < area.width; ++x) {
            const uint8_t picked = brush().getFrame(kColor, 1)->getPixel(x, y);
            if (selection.getMap()->getValue(area.left + x, area.top + y))
                ASSERT_EQ(picked, frame(1).getPixel(area.left + x, area.top + y)) << x << "," << y;
            else
                ASSERT_EQ(picked, transparent) << x << "," << y;
        }
}

// A freehand lasso traced with the second button cuts the inside out.
TEST_F(BrushPickupTool, aLassoWithTheSecondButtonCutsOutAsOneStep) {
    // Auto-close lets the lasso end at the release without returning to its start.
    brushPickup.autoClose = true;
    const std::vector<uint8_t> before = pixels(1);
    const int32_t steps = history().getPosition();
    select(TToolIdentifier::tlPolygonalBrushPickup);
    std::vector<TFloatPoint> path;
    // The path runs along the top, then down the right side, then back along the bottom, through
    // pixel centres; release closes it to the start at (8, 6).
    for (int x = 8; x <= 18; ++x)
        path.push_back(at(x + 0.5, 6.5));
    for (int y = 7; y <= 14; ++y)
        path.push_back(at(18.5, y + 0.5));
    for (int x = 17; x >= 8; --x)
        path.push_back(at(x + 0.5, 14.5));
    FDriver->drag(path, TExtendedMouseButton::embRight);
    EXPECT_EQ(history().getPosition(), steps + 1);
    const std::vector<uint8_t> after = pixels(1);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            // Inside is columns 8 to 18 and rows 6 to 14, edges included, and it takes the
            // background colour.
            const bool inside = x >= 8 && x <= 18 && y >= 6 && y <= 14;
            if (inside)
                ASSERT_EQ(after[i], backgroundColour()) << x << "," << y;
            else
                ASSERT_EQ(after[i], before[i]) << x << "," << y;
        }
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(1), before);
}

TEST_F(BrushPickupTool, thePolygonTreatsTheAutomaticTransparencyAsTheLayers) {
    // Layer transparency is 17, and pixel (5, 5), a corner of the square, is set to 99 by hand
    // before the backup.
    layer().setTransparentColor(17);
    frame(1).setPixel(5, 5, 99);
    project().backupActiveFrameData();
    auto pickSquare = [&](TBrushPickupTransparencyMode mode) {
        brushPickup.brushPickupTransparencyMode = mode;
        select(TToolIdentifier::tlPolygonalBrushPickup);
        // Clicks round columns 5 to 12 and rows 5 to 12; the last click lies next to (5, 5) and
        // closes the polygon.
        for (const TPoint& p : {TPoint{5, 5}, TPoint{12, 5}, TPoint{12, 12}, TPoint{5, 12}, TPoint{5, 6}})
            FDriver->click(at(p.x + 0.5, p.y + 0.5));
        std::vector<uint8_t> result;
        for (int32_t y = 0; y < brush().getHeight(); ++y)
            for (int32_t x = 0; x < brush().getWidth(); ++x)
                result.push_back(brush().getFrame(kColor, 1)->getPixel(x, y));
        return std::pair{result, brush().getTransparentColor()};
    };
    const auto layerMode = pickSquare(TBrushPickupTransparencyMode::bptLayer);
    const auto automatic = pickSquare(TBrushPickupTransparencyMode::bptAuto);
    // Automatic mode gives the same pixels and the same transparent index as layer mode, and that
    // index is the layer's 17.
    EXPECT_EQ(automatic, layerMode);
    EXPECT_EQ(layerMode.second, 17);
}

namespace {

class TFailingPolygonalPickup : public TPolygonalBrushPickupTool {
protected:
    bool grabBrush(TProject&, const TRectangle&, int32_t, int32_t, bool, const TBooleanMap*,
                   TBrushPickupTransparencyMode, TFrameLayerSelection) override {
        return false;
    }
};

} // namespace

TEST_F(BrushPickupTool, aFailedPolygonPickupKeepsTheOldBrushHandleAndAnnouncesNothing) {
    FDriver->toolManager().addTool(std::make_unique<TFailingPolygonalPickup>());
    brush().createRectangle(6, 4);
    brush().handle = TBrushHandle{TPoint{1, 3}, TBrushHandleType::bhtCustom};
    brushPickup.trimOnBrushPickup = true;
    select(TToolIdentifier::tlPolygonalBrushPickup);
    // The fourth click lies next to the first corner, after three corners, so the polygon closes
    // and the failing grab is reached.
    for (const TPoint& p : {TPoint{5, 5}, TPoint{12, 5}, TPoint{12, 12}, TPoint{5, 6}})
        FDriver->click(at(p.x + 0.5, p.y + 0.5));
    EXPECT_EQ(brush().getWidth(), 6);
    EXPECT_EQ(brush().getHeight(), 4);
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtCustom);
    EXPECT_EQ(brush().handle.customCenterOffset, (TPoint{1, 3}));
    // Only the failure notification is logged; no redefinition is announced.
    EXPECT_EQ(events, (std::vector<std::string>{"notification:" + getText("STRING_CONST.0016")}));
}

} // namespace brushpickuptooltest
