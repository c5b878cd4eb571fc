#include "tools/apMoveSelectionTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "canvas/apDrawingFrameworkProjectParts.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "support/qvLimitedWriteSpace.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolManager.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

// The selection as rows of '#' and '.'.
using TMoveSelRows = std::vector<std::string>;

// Stands in for a selection tool of the given identity: while it hovers it
// offers the cursor to the selection mover, as the selection tools do, and
// it remembers the keys it was given.
class TMoveSelHostTool : public TCanvasTool {
public:
    explicit TMoveSelHostTool(TToolIdentifier id) : FId(id) {
        FAllowsTemporaryLayerMover = true;
        addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
        addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    }
    TToolIdentifier getId() const override { return FId; }
    void continueDrawing(const TFloatPoint& pos) override {
        if (FActiveDrawAction != TCursorDrawAction::cdaNone) return;
        if (TCanvasTool* mover = getToolManager()->findTool(TToolIdentifier::tlMoveSelection))
            mover->controlTemporaryMoveTool(getActiveProject()->getPixelSelection(), pos);
    }
    bool processKeyToggle(uint16_t& key, TShiftState, bool down) override {
        keys.push_back(std::string(down ? "down " : "up ") + std::to_string(key));
        return false;
    }
    std::vector<std::string> keys;

private:
    TToolIdentifier FId;
};

// Tile mapping with its engine placing tiles of the given size.
class TMoveSelTileParts : public TProjectDrawingFrameworkParts {
public:
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    TTileMapUpdateMode mode = TTileMapUpdateMode::tmumPlaceTiles;
    TProjectTileMappingState getTileMappingState(const TProject& project) override {
        TProjectTileMappingState state = TProjectDrawingFrameworkParts::getTileMappingState(project);
        state.updateMode = mode;
        state.tileWidth = tileWidth;
        state.tileHeight = tileHeight;
        return state;
    }
};

class MoveSelectionTool : public ::testing::Test {
protected:
    static constexpr int32_t kW = 24;
    static constexpr int32_t kH = 17;

    void SetUp() override {
        FSavedFactories = getProjectPartFactories();
        registerFloatingSelectionProjectPart();
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kW, kH);
        FDriver->framework().setProjectParts(&FTiles);
        FHost = &FDriver->addTool(std::make_unique<TMoveSelHostTool>(TToolIdentifier::tlRectangleSelection));
        FDriver->select(TToolIdentifier::tlRectangleSelection);
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
        setProjectPartFactories(FSavedFactories);
    }

    TProject& project() { return FDriver->project(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    TBooleanMap& mask() { return *project().getPixelSelection().getMap(); }
    TToolIdentifier inUse() { return FDriver->toolInUse()->getId(); }
    static TFloatPoint at(int32_t x, int32_t y) { return TFloatPoint::from(x + 0.5, y + 0.5); }

    void select(const TMoveSelRows& rows) {
        project().getPixelSelection().setActive(true);
        mask().clear();
        for (int32_t y = 0; y < kH && y < int32_t(rows.size()); ++y)
            for (int32_t x = 0; x < kW && x < int32_t(rows[size_t(y)].size()); ++x)
                if (rows[size_t(y)][size_t(x)] == '#') mask().setValue(x, y);
        project().backupPixelSelection();
    }
    TMoveSelRows rows() {
        TMoveSelRows result(size_t(kH), std::string(size_t(kW), '.'));
        if (!project().isPixelSelectionEnabled()) return result;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (mask().getValue(x, y)) result[size_t(y)][size_t(x)] = '#';
        return result;
    }
    // Written from the rule alone: every selected bit moves by (dx, dy);
    // bits that land off the picture are gone.
    static TMoveSelRows shifted(const TMoveSelRows& source, int32_t dx, int32_t dy) {
        TMoveSelRows result(size_t(kH), std::string(size_t(kW), '.'));
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (source[size_t(y)][size_t(x)] == '#' && x + dx >= 0 && x + dx < kW && y + dy >= 0 &&
                    y + dy < kH)
                    result[size_t(y + dy)][size_t(x + dx)] = '#';
        return result;
    }
    static TMoveSelRows randomRows(std::mt19937& random) {
        TMoveSelRows result(size_t(kH), std::string(size_t(kW), '.'));
        const int blobs = 1 + int(random() % 4);
        for (int b = 0; b < blobs; ++b) {
            const int32_t x0 = int32_t(random() % kW), y0 = int32_t(random() % kH);
            const int32_t w = 1 + int32_t(random() % 8), h = 1 + int32_t(random() % 6);
            for (int32_t y = y0; y < std::min(kH, y0 + h); ++y)
                for (int32_t x = x0; x < std::min(kW, x0 + w); ++x)
                    if (random() % 5 != 0) result[size_t(y)][size_t(x)] = '#';
        }
        // Now and then a lone bit far from the rest.
        if (random() % 2) result[size_t(random() % kH)][size_t(random() % kW)] = '#';
        return result;
    }
    static TPoint someSetBit(const TMoveSelRows& source, std::mt19937& random) {
        std::vector<TPoint> set;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (source[size_t(y)][size_t(x)] == '#') set.push_back(TPoint{x, y});
        return set.empty() ? TPoint{0, 0} : set[random() % set.size()];
    }

    TProjectPartFactories FSavedFactories;
    TMoveSelTileParts FTiles;
    std::unique_ptr<TToolTestDriver> FDriver;
    TMoveSelHostTool* FHost = nullptr;
    int FSizeReports = 0;
};

// Random selections dragged along random paths, through places off the
// picture and back: at the release every bit has moved by the whole pixels
// the cursor went, the bits off the picture are lost, and the drag is one
// undo step that brings back the mask exactly (and redo the moved one).
TEST_F(MoveSelectionTool, everyBitMovesByTheDragAndOneUndoBringsTheMaskBack) {
    std::mt19937 random(6022);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const TMoveSelRows before = randomRows(random);
        select(before);
        const TPoint grip = someSetBit(before, random);
        // Tenths of a pixel: the driver's view hands them to the tool exactly.
        const TFloatPoint start =
            TFloatPoint::from(grip.x + double(random() % 10) / 10.0, grip.y + double(random() % 10) / 10.0);
        FDriver->move(start);
        ASSERT_EQ(inUse(), TToolIdentifier::tlMoveSelection);
        const int32_t position = history().getPosition();
        FDriver->press(start);
        TFloatPoint end = start;
        const int steps = 1 + int(random() % 5);
        for (int s = 0; s < steps; ++s) {
            end = TFloatPoint::from(start.Fx + double(int32_t(random() % 441) - 220) / 10.0,
                                    start.Fy + double(int32_t(random() % 281) - 140) / 10.0);
            FDriver->move(end);
        }
        FDriver->release(end);
        const int32_t dx = int32_t(std::floor(end.Fx - start.Fx));
        const int32_t dy = int32_t(std::floor(end.Fy - start.Fy));
        const TMoveSelRows moved = shifted(before, dx, dy);
        ASSERT_EQ(rows(), moved) << "by " << dx << ", " << dy;
        EXPECT_FALSE(history().isCombinedOperationOpen());
        if (moved == before) {
            EXPECT_EQ(history().getPosition(), position);
        } else {
            ASSERT_EQ(history().getPosition(), position + 1);
            TOperationUtil::executeStandardUndo(&project());
            EXPECT_EQ(rows(), before);
            TOperationUtil::executeStandardRedo(&project());
            EXPECT_EQ(rows(), moved);
            TOperationUtil::executeStandardUndo(&project());
            EXPECT_EQ(rows(), before);
        }
        // Off the selection the rectangle tool has the cursor again.
        FDriver->move(TFloatPoint::from(-3.5, -3.5));
        EXPECT_EQ(inUse(), TToolIdentifier::tlRectangleSelection);
    }
}

TEST_F(MoveSelectionTool, aDragByThreeAndMinusTwoMovesTheBitsAndLosesThoseOffThePicture) {
    TMoveSelRows before(size_t(kH), std::string(size_t(kW), '.'));
    before[1] = "###.....................";
    before[2] = "#.#.................####";
    before[3] = "....................#..#";
    select(before);
    FDriver->move(at(1, 1));
    FDriver->drag({at(1, 1), at(2, 1), at(4, -1)});
    TMoveSelRows expected(size_t(kH), std::string(size_t(kW), '.'));
    expected[0] = "...#.#.................#";
    expected[1] = ".......................#";
    EXPECT_EQ(rows(), expected);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(rows(), before);
}

// Within the pixel the cursor is in, moves do nothing: a bit taken away
// behind the tool's back stays away until the cursor enters another pixel.
TEST_F(MoveSelectionTool, movesWithinOnePixelDoNoWork) {
    TMoveSelRows before(size_t(kH), std::string(size_t(kW), '.'));
    before[5] = ".....####...............";
    select(before);
    FDriver->move(at(6, 5));
    FDriver->press(TFloatPoint::from(6.1, 5.1));
    FDriver->move(TFloatPoint::from(7.2, 6.3));
    EXPECT_TRUE(mask().getValue(6, 6));
    mask().clearValue(6, 6);
    getAppEventQueue()->addHandler(std::make_unique<TEmbeddedAppEventHandler>(
        [](const TAppEvent& event) { return dynamic_cast<const TObjectSizeInfoEvent*>(&event) != nullptr; },
        [this](TAppEvent&) { ++FSizeReports; }));
    FDriver->move(TFloatPoint::from(7.9, 6.9));
    EXPECT_FALSE(mask().getValue(6, 6));
    EXPECT_EQ(FSizeReports, 0) << "a move step ran";
    // Another pixel: the portion moves on, whole.
    FDriver->move(TFloatPoint::from(9.3, 6.3));
    FDriver->release(TFloatPoint::from(9.3, 6.3));
    EXPECT_EQ(rows(), shifted(before, 3, 1));
}

TEST_F(MoveSelectionTool, whileTilesArePlacedTheSelectionMovesInTileSteps) {
    project().projectType = TProjectType::ptTileMap;
    FTiles.tileWidth = 8;
    FTiles.tileHeight = 4;
    TMoveSelRows before(size_t(kH), std::string(size_t(kW), '.'));
    before[4] = "........##..............";
    before[5] = "........#...............";
    select(before);
    FDriver->move(at(8, 4));
    FDriver->press(at(8, 4));
    // Three pixels right: still the same tile column.
    FDriver->move(at(11, 4));
    EXPECT_EQ(rows(), before);
    // Nine right and five down: the top-left snaps to (16, 8).
    FDriver->move(at(17, 9));
    EXPECT_EQ(rows(), shifted(before, 8, 4));
    // Left of the origin the tile is the one that holds the pixel.
    FDriver->move(at(5, 3));
    EXPECT_EQ(rows(), shifted(before, -8, -4));
    FDriver->release(at(5, 3));
    EXPECT_EQ(rows(), shifted(before, -8, -4));

    // Outside the tile-placing mode the pixels count again.
    FTiles.mode = TTileMapUpdateMode::tmumModifyTiles;
    select(before);
    FDriver->move(at(8, 4));
    FDriver->drag({at(8, 4), at(11, 5)});
    EXPECT_EQ(rows(), shifted(before, 3, 1));
}

TEST_F(MoveSelectionTool, theCancelKeyPutsTheMaskBackWithoutAStep) {
    TMoveSelRows before(size_t(kH), std::string(size_t(kW), '.'));
    before[8] = "..........#####.........";
    select(before);
    const int32_t position = history().getPosition();
    FDriver->move(at(12, 8));
    FDriver->press(at(12, 8));
    FDriver->move(at(3, 2));
    EXPECT_NE(rows(), before);
    FDriver->tap(vk::Escape);
    EXPECT_EQ(rows(), before);
    FDriver->release(at(3, 2));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(history().getPosition(), position);
    EXPECT_FALSE(history().isCombinedOperationOpen());
}

// When the undo record cannot be written the selection does not move: a
// move that could not be undone would be lost work of another kind.
TEST_F(MoveSelectionTool, aMoveWhoseRecordCannotBeWrittenPutsTheMaskBack) {
    TMoveSelRows before(size_t(kH), std::string(size_t(kW), '.'));
    before[3] = "...######...............";
    select(before);
    const int32_t count = history().getCount();
    FDriver->move(at(4, 3));
    {
        qvtest::TBlockedWrites blocked;
        FDriver->drag({at(4, 3), at(9, 7)});
        EXPECT_GT(blocked.refusedWrites(), 0);
    }
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(history().getCount(), count);
    // The next drag is recorded again.
    FDriver->move(at(4, 3));
    FDriver->drag({at(4, 3), at(9, 7)});
    EXPECT_EQ(rows(), shifted(before, 5, 4));
}

// The drag is recorded against the mask the press found, also when the
// selection's backup was left behind by an earlier change.
TEST_F(MoveSelectionTool, theUndoBringsBackTheMaskThePressFound) {
    TMoveSelRows old(size_t(kH), std::string(size_t(kW), '.'));
    old[2] = "..####..................";
    select(old);
    TMoveSelRows before = old;
    before[9] = ".........###............";
    mask().setValue(9, 9);
    mask().setValue(10, 9);
    mask().setValue(11, 9);
    FDriver->move(at(10, 9));
    FDriver->drag({at(10, 9), at(12, 10)});
    EXPECT_EQ(rows(), shifted(before, 2, 1));
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(rows(), before);
}

TEST_F(MoveSelectionTool, hoveringHandsTheCursorOverAndBack) {
    TMoveSelRows before(size_t(kH), std::string(size_t(kW), '.'));
    before[6] = "......###...............";
    select(before);
    FDriver->move(at(2, 2));
    EXPECT_EQ(inUse(), TToolIdentifier::tlRectangleSelection);
    FDriver->move(at(7, 6));
    EXPECT_EQ(inUse(), TToolIdentifier::tlMoveSelection);
    EXPECT_EQ(FDriver->toolInUse()->getCursor(), 58);
    FDriver->move(at(7, 7));
    EXPECT_EQ(inUse(), TToolIdentifier::tlRectangleSelection);

    // A held key leaves the cursor with the selection tool, which sees the key.
    FDriver->move(at(7, 6));
    ASSERT_EQ(inUse(), TToolIdentifier::tlMoveSelection);
    FHost->keys.clear();
    FDriver->keyDown(vk::Shift);
    EXPECT_EQ(inUse(), TToolIdentifier::tlRectangleSelection);
    EXPECT_EQ(FHost->keys, (std::vector<std::string>{"down 16"}));
    FDriver->move(at(8, 6));
    EXPECT_EQ(inUse(), TToolIdentifier::tlRectangleSelection);
    FDriver->keyUp(vk::Shift);
    FDriver->move(at(7, 6));
    EXPECT_EQ(inUse(), TToolIdentifier::tlMoveSelection);
    FDriver->move(at(7, 9));

    // A tool in the middle of its work (polygon points placed) keeps the cursor.
    FHost->setInitialDrawAction(TCursorDrawAction::cdaForeground);
    FDriver->move(at(7, 6));
    EXPECT_EQ(inUse(), TToolIdentifier::tlRectangleSelection);
    FHost->setInitialDrawAction(TCursorDrawAction::cdaNone);

    // Floating pixels belong to the layer mover: over them it takes the
    // cursor, never the selection mover.
    ASSERT_NE(TFloatingSelectionUtils::createFromSelection(project(), false, false), nullptr);
    FDriver->move(at(8, 6));
    EXPECT_EQ(inUse(), TToolIdentifier::tlMoveLayer);
    EXPECT_FALSE(getToolManager()
                     ->findTool(TToolIdentifier::tlMoveSelection)
                     ->controlTemporaryMoveTool(project().getPixelSelection(), at(8, 6)));
    EXPECT_EQ(inUse(), TToolIdentifier::tlMoveLayer);
}

TEST_F(MoveSelectionTool, onlyTheSelectionToolsLendTheCursor) {
    TMoveSelRows before(size_t(kH), std::string(size_t(kW), '.'));
    before[6] = "......###...............";
    for (TToolIdentifier id : {TToolIdentifier::tlOvalSelection, TToolIdentifier::tlPolygonSelection,
                               TToolIdentifier::tlMagicWandSelection, TToolIdentifier::tlPaintDotted}) {
        SCOPED_TRACE(int(id));
        FDriver->addTool(std::make_unique<TMoveSelHostTool>(id));
        FDriver->select(id);
        select(before);
        FDriver->move(at(2, 2));
        FDriver->move(at(7, 6));
        EXPECT_EQ(inUse(), id == TToolIdentifier::tlPaintDotted ? id : TToolIdentifier::tlMoveSelection);
        FDriver->move(at(2, 2));
        EXPECT_EQ(inUse(), id);
    }
}

} // namespace
