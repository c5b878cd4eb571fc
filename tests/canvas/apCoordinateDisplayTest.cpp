/*
 * Tests the coordinate display, which turns canvas positions, object sizes and angles into
 * status-bar texts and lays them out as panels. The static TCoordinateDisplayTexts helpers do the
 * formatting. They floor positions, can count from one, use the chosen decimal separator, and in
 * tile modes split a pixel into a tile cell and an offset. TCoordinateDisplay feeds process*
 * events through those helpers into panels whose widths only grow, and places the visible panels
 * side by side. It reads its context from a function, and it only receives queue events between
 * initialize and tearDown. By default that context comes from the preferences and from the current
 * project's tile mapping state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "appframe/apSystemPresets.h"
#include "canvas/apCoordinateDisplay.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"

using namespace qv;

namespace {

using Texts = TCoordinateDisplayTexts;

// 16x16 tiles, so pixel 35 lies in tile 2 at offset 3 (2 * 16 + 3), and pixel 17 lies in tile 1 at
// offset 1.
TCoordinateDisplayContext contextWith(TCoordinateTileMode mode, bool startWithOne = false,
                                      char separator = '.') {
    TCoordinateDisplayContext context;
    context.tileMode = mode;
    context.tileWidth = 16;
    context.tileHeight = 16;
    context.startWithOne = startWithOne;
    context.decimalSeparator = separator;
    return context;
}

// The degree sign that angleText puts after the number.
const std::string kDegree = "\u00B0";

TEST(TCoordinateDisplayTexts, positionsAreFlooredAndCanCountFromOne) {
    struct TCase {
        double x, y;
        bool asIntegers, startWithOne;
        char separator;
        const char* expected;
    };
    // With asIntegers the value is floored before one is added, so -0.5 becomes -1, or 0 when
    // counting from one. Without it the fraction is kept and counting from one just adds 1 (3.7
    // becomes 4.7), and a whole value such as 5.0 prints without a fraction.
    const TCase cases[] = {
        {3.7, 2.2, true, false, '.', "3:2"},        {3.7, 2.2, true, true, '.', "4:3"},
        {-0.5, 2.0, true, false, '.', "-1:2"},      {-0.5, 2.0, true, true, '.', "0:3"},
        {-3.0, -16.25, true, false, '.', "-3:-17"}, {3.7, 2.25, false, false, '.', "3.7:2.25"},
        {3.7, 2.25, false, false, ',', "3,7:2,25"}, {3.7, 2.25, false, true, '.', "4.7:3.25"},
        {5.0, -1.5, false, false, '.', "5:-1.5"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Texts::positionText(TFloatPoint::from(c.x, c.y), c.asIntegers, c.startWithOne, c.separator),
                  c.expected)
            << c.x << ", " << c.y;
    // An empty point gives an empty text, whatever the flags.
    EXPECT_EQ(Texts::positionText(TFloatPoint::asEmpty(), true, true), "");
}

TEST(TCoordinateDisplayTexts, cursorPositionInTheTileModes) {
    const TFloatPoint position = TFloatPoint::from(35, 17);
    // Modify mode shows the pixel followed by the tile cell and the offset inside that cell.
    // Counting from one adds 1 to all six numbers.
    EXPECT_EQ(Texts::cursorPositionText(position, false, contextWith(TCoordinateTileMode::ctmModifyTiles)),
              "35:17 (2:1, 3:1)");
    EXPECT_EQ(
        Texts::cursorPositionText(position, false, contextWith(TCoordinateTileMode::ctmModifyTiles, true)),
        "36:18 (3:2, 4:2)");
    // Place mode shows only the tile cell: 35 / 16 gives 2 and 17 / 16 gives 1.
    EXPECT_EQ(Texts::cursorPositionText(position, true, contextWith(TCoordinateTileMode::ctmPlaceTiles)),
              "2:1");
    EXPECT_EQ(
        Texts::cursorPositionText(position, true, contextWith(TCoordinateTileMode::ctmPlaceTiles, true)),
        "3:2");
    // Without a tile mode the flag sets the precision: true keeps the fractions, while false
    // floors them to 35:17.
    EXPECT_EQ(Texts::cursorPositionText(TFloatPoint::from(35.5, 17.25), true,
                                        contextWith(TCoordinateTileMode::ctmNone)),
              "35.5:17.25");
    EXPECT_EQ(Texts::cursorPositionText(TFloatPoint::from(35.5, 17.25), false,
                                        contextWith(TCoordinateTileMode::ctmNone)),
              "35:17");
    // Left of and above the origin the pixel lies in a negative tile.
    EXPECT_EQ(Texts::cursorPositionText(TFloatPoint::from(-0.5, -17), false,
                                        contextWith(TCoordinateTileMode::ctmModifyTiles)),
              "-1:-17 (-1:-2, 15:15)");
    // A tile mode without a tile size shows the plain position.
    TCoordinateDisplayContext noTiles = contextWith(TCoordinateTileMode::ctmPlaceTiles);
    noTiles.tileWidth = 0;
    EXPECT_EQ(Texts::cursorPositionText(position, false, noTiles), "35:17");
    // Even with no tile size, an empty point still gives an empty text.
    EXPECT_EQ(Texts::cursorPositionText(TFloatPoint::asEmpty(), false, noTiles), "");
}

TEST(TCoordinateDisplayTexts, tileCellAndOffsetRebuildThePixel) {
    // The fixed seed makes the 20000 random cases identical on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
    std::uniform_int_distribution<int32_t> tileSize(1, 40);
    for (int i = 0; i < 20000; ++i) {
        const TFloatPoint position = TFloatPoint::from(coordinate(random), coordinate(random));
        const int32_t w = tileSize(random), h = tileSize(random);
        const TPoint cell = Texts::tileCell(position, w, h);
        const TPoint offset = Texts::tileOffset(position, w, h);
        // Offsets must stay within [0, size) for negative coordinates too. This forces floor
        // division: -1 with a width of 16 is cell -1 at offset 15.
        ASSERT_GE(offset.x, 0);
        ASSERT_LT(offset.x, w);
        ASSERT_GE(offset.y, 0);
        ASSERT_LT(offset.y, h);
        // Cell times size plus offset must give back the floored pixel. The check is done in 64
        // bits.
        ASSERT_EQ(int64_t(cell.x) * w + offset.x, int64_t(std::floor(position.Fx)));
        ASSERT_EQ(int64_t(cell.y) * h + offset.y, int64_t(std::floor(position.Fy)));
    }
}

TEST(TCoordinateDisplayTexts, objectPositionsSizesAndAngles) {
    const TFloatPoint start = TFloatPoint::from(35.9, 17.1);
    // Object positions are floored, so 35.9 shows as 35. Modify mode with counting from one shows
    // only the pixel plus one, with no tile part.
    EXPECT_EQ(Texts::objectPositionText(start, contextWith(TCoordinateTileMode::ctmNone)), "35:17");
    EXPECT_EQ(Texts::objectPositionText(start, contextWith(TCoordinateTileMode::ctmModifyTiles, true)),
              "36:18");
    EXPECT_EQ(Texts::objectPositionText(start, contextWith(TCoordinateTileMode::ctmPlaceTiles)), "2:1");
    // In place mode sizes are given in tiles: 40 / 16 = 2.5 and 33 / 16 ≈ 2.06 both show as 2. In
    // the other modes the pixel size is shown and counting from one does not change it.
    EXPECT_EQ(Texts::sizeText(40, 33, contextWith(TCoordinateTileMode::ctmPlaceTiles)), "2x2");
    EXPECT_EQ(Texts::sizeText(40, 33, contextWith(TCoordinateTileMode::ctmModifyTiles, true)), "40x33");
    EXPECT_EQ(Texts::sizeText(40, 33, contextWith(TCoordinateTileMode::ctmNone, true)), "40x33");
    EXPECT_EQ(Texts::angleText(45), "45.00" + kDegree);
    EXPECT_EQ(Texts::angleText(45, ','), "45,00" + kDegree);
    // Angles get two decimals, rounded: 123.456 shows as 123.46. A value that rounds to zero from
    // below prints as 0.00 with no minus sign.
    EXPECT_EQ(Texts::angleText(123.456), "123.46" + kDegree);
    EXPECT_EQ(Texts::angleText(-30.5), "-30.50" + kDegree);
    EXPECT_EQ(Texts::angleText(-0.001), "0.00" + kDegree);
}

// One character is 7 pixels; labels start 17 pixels into their panel.
struct TCoordinateDisplayTest : ::testing::Test {
    // Handed out through the context function, so a test can assign it after construction and the
    // next event will use it.
    TCoordinateDisplayContext context;
    TCoordinateDisplay display;
    // Counts onChanged calls.
    int32_t changes = 0;

    TCoordinateDisplayTest() {
        display.setContextFunction([this] { return context; });
        display.onChanged = [this] { ++changes; };
    }
    const TCoordinateDisplay::TPanel& panel(int32_t index) { return display.getPanel(index); }
};

TEST_F(TCoordinateDisplayTest, panelsOnlyGrow) {
    EXPECT_FALSE(panel(TCoordinateDisplay::cpCanvasPosition).visible);
    display.processCursorPosition(TCursorPositionInfoEvent(TFloatPoint::from(100, 200), false));
    // A reference, so the checks below see each later update to the same panel.
    const auto& position = panel(TCoordinateDisplay::cpCanvasPosition);
    EXPECT_TRUE(position.visible);
    EXPECT_EQ(position.text, "100:200");
    EXPECT_EQ(position.width, 70); // 17 + 7 * 7 = 66, rounded up
    const int32_t wide = position.width;
    display.processCursorPosition(TCursorPositionInfoEvent(TFloatPoint::from(100, 200), false));
    EXPECT_EQ(position.width, wide);
    display.processCursorPosition(TCursorPositionInfoEvent(TFloatPoint::from(1, 2), false));
    EXPECT_EQ(position.text, "1:2");
    EXPECT_EQ(position.width, wide);
    // true keeps the fractions, giving a 14-character text.
    display.processCursorPosition(TCursorPositionInfoEvent(TFloatPoint::from(1000.5, 2000.25), true));
    EXPECT_EQ(position.width, 120); // 17 + 14 * 7 = 115
    display.processCursorPosition(TCursorPositionInfoEvent());
    EXPECT_FALSE(position.visible);
    // Hidden panels add no width. The 4 pixels that remain are added by the frame on its own.
    EXPECT_EQ(display.getFrameWidth(), 4);
    // Five events gave five notifications. This includes the repeat with the same text and width.
    EXPECT_EQ(changes, 5);
}

TEST_F(TCoordinateDisplayTest, visiblePanelsLieSideBySide) {
    display.processCursorPosition(TCursorPositionInfoEvent(TFloatPoint::from(1, 2), false));
    display.processStartEnd(TObjectStartEndInfoEvent(TFloatPoint::from(3, 4), TFloatPoint::from(10, 12)));
    display.processSize(TObjectSizeInfoEvent(8, 9, 45.0));
    const int32_t positionWidth = panel(TCoordinateDisplay::cpCanvasPosition).width;
    const int32_t startWidth = panel(TCoordinateDisplay::cpStartPosition).width;
    // Each visible panel starts where the visible panels before it end.
    EXPECT_EQ(panel(TCoordinateDisplay::cpStartPosition).left, positionWidth);
    EXPECT_EQ(panel(TCoordinateDisplay::cpEndPosition).text, "10:12");
    EXPECT_EQ(panel(TCoordinateDisplay::cpEndPosition).left, positionWidth + startWidth);
    EXPECT_EQ(panel(TCoordinateDisplay::cpObjectSize).text, "8x9");
    EXPECT_EQ(panel(TCoordinateDisplay::cpAngle).text, "45.00" + kDegree);
    int32_t total = 0;
    for (int32_t i = 0; i < TCoordinateDisplay::cpPanelCount; ++i)
        total += panel(i).width;
    // With every panel visible, the frame is the sum of all widths plus the same 4 pixels.
    EXPECT_EQ(display.getFrameWidth(), total + 4);

    // The start panel goes: the end panel moves to its place.
    display.processStartEnd(TObjectStartEndInfoEvent(TFloatPoint::asEmpty(), TFloatPoint::from(10, 12)));
    EXPECT_FALSE(panel(TCoordinateDisplay::cpStartPosition).visible);
    EXPECT_EQ(panel(TCoordinateDisplay::cpEndPosition).left, positionWidth);
    // A size event without the angle hides the angle.
    display.processSize(TObjectSizeInfoEvent(8, 9));
    EXPECT_TRUE(panel(TCoordinateDisplay::cpObjectSize).visible);
    EXPECT_FALSE(panel(TCoordinateDisplay::cpAngle).visible);
    // An empty size event hides the size panel as well.
    display.processSize(TObjectSizeInfoEvent());
    EXPECT_FALSE(panel(TCoordinateDisplay::cpObjectSize).visible);
}

TEST_F(TCoordinateDisplayTest, placeModeShowsTileUnits) {
    context = contextWith(TCoordinateTileMode::ctmPlaceTiles, true);
    // With counting from one, end pixel 39:32 falls in tile 2:2 and shows as 3:3. The size stays
    // 2x2, because counting from one does not apply to sizes.
    display.processStartEnd(TObjectStartEndInfoEvent(TFloatPoint::from(0, 0), TFloatPoint::from(39, 32)));
    display.processSize(TObjectSizeInfoEvent(40, 33));
    EXPECT_EQ(panel(TCoordinateDisplay::cpStartPosition).text, "1:1");
    EXPECT_EQ(panel(TCoordinateDisplay::cpEndPosition).text, "3:3");
    EXPECT_EQ(panel(TCoordinateDisplay::cpObjectSize).text, "2x2");
}

TEST(TCoordinateDisplayEvents, followsTheQueueBetweenInitializeAndTearDown) {
    createAppEventQueue();
    {
        TCoordinateDisplay display;
        // A default context has no tile mode, so 3.7:2.2 below is floored to 3:2.
        display.setContextFunction([] { return TCoordinateDisplayContext{}; });
        getAppEventQueue()->process(
            std::make_unique<TCursorPositionInfoEvent>(TFloatPoint::from(1, 1), false));
        // Before initialize the display is not subscribed, so the event leaves the panel hidden.
        EXPECT_FALSE(display.getPanel(TCoordinateDisplay::cpCanvasPosition).visible);
        display.initialize();
        getAppEventQueue()->process(
            std::make_unique<TCursorPositionInfoEvent>(TFloatPoint::from(3.7, 2.2), false));
        getAppEventQueue()->process(std::make_unique<TObjectSizeInfoEvent>(5, 6));
        EXPECT_EQ(display.getPanel(TCoordinateDisplay::cpCanvasPosition).text, "3:2");
        EXPECT_EQ(display.getPanel(TCoordinateDisplay::cpObjectSize).text, "5x6");
        display.tearDown();
        // After tearDown, events no longer reach the display and the old size text stays.
        getAppEventQueue()->process(std::make_unique<TObjectSizeInfoEvent>(7, 8));
        EXPECT_EQ(display.getPanel(TCoordinateDisplay::cpObjectSize).text, "5x6");
        // Subscribed again just before destruction, so the destructor itself has to leave the
        // queue.
        display.initialize();
    }
    // The display left the queue when it went.
    EXPECT_EQ(getAppEventQueue()->getHandlerCount(), 0);
    // With no handler left, this event reaches no destroyed display.
    getAppEventQueue()->process(std::make_unique<TObjectSizeInfoEvent>(7, 8));
    freeAppEventQueue();
}

// Project parts that return null, false or zero for everything except the tile mapping state,
// which the test sets directly.
class TTileParts : public IDrawingFrameworkProjectParts {
public:
    TProjectTileMappingState state;
    TCanvasElementStack* getCanvasElementStack(TProject&) override { return nullptr; }
    TProjectLayerStack* getLayerStack(TProject&) override { return nullptr; }
    bool isFloatingSelectionActive(TProject&) override { return false; }
    bool processFloatingSelectionKey(TProject&, uint16_t&, TShiftState, bool) override { return false; }
    int32_t getStereoOffsetDelta(TProject&) override { return 0; }
    void setStereoOffsetDelta(TProject&, int32_t) override {}
    TProjectTileMappingState getTileMappingState(const TProject&) override { return state; }
};

TEST(TCoordinateDisplayEvents, defaultContextComesFromTheProjectAndThePreferences) {
    // The preferences are global, so they are saved here and restored at the end.
    const TPreferences saved = preferences;
    preferences.coordinatesStartWithOne = true;
    EXPECT_TRUE(TCoordinateDisplay::getDefaultContext().startWithOne);
    // With no drawing framework and no current project there is no tile mode.
    EXPECT_EQ(TCoordinateDisplay::getDefaultContext().tileMode, TCoordinateTileMode::ctmNone);

    createDrawingFramework();
    TTileParts parts;
    getDrawingFramework()->setProjectParts(&parts);
    TProject project;
    setCurrentProject(&project);
    // Enabled place mode with 8x12 tiles becomes a place-tiles context that carries the same tile
    // size.
    parts.state = {true, true, TTileMapUpdateMode::tmumPlaceTiles, 8, 12};
    TCoordinateDisplayContext context = TCoordinateDisplay::getDefaultContext();
    EXPECT_EQ(context.tileMode, TCoordinateTileMode::ctmPlaceTiles);
    EXPECT_EQ(context.tileWidth, 8);
    EXPECT_EQ(context.tileHeight, 12);
    parts.state.updateMode = TTileMapUpdateMode::tmumModifyTiles;
    EXPECT_EQ(TCoordinateDisplay::getDefaultContext().tileMode, TCoordinateTileMode::ctmModifyTiles);
    // Resynchronize has no matching display mode and falls back to no tile mode.
    parts.state.updateMode = TTileMapUpdateMode::tmumResynchronize;
    EXPECT_EQ(TCoordinateDisplay::getDefaultContext().tileMode, TCoordinateTileMode::ctmNone);
    // When the first flag is false the tile mode is none, even though the update mode is place
    // tiles.
    parts.state = {false, true, TTileMapUpdateMode::tmumPlaceTiles, 8, 12};
    EXPECT_EQ(TCoordinateDisplay::getDefaultContext().tileMode, TCoordinateTileMode::ctmNone);
    // Cleared before project goes out of scope, so no global keeps a pointer to it.
    setCurrentProject(nullptr);
    freeDrawingFramework();
    preferences = saved;
}

} // namespace
