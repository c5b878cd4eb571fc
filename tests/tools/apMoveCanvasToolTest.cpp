/*
 * Checks the canvas mover through a test driver on a 40 x 30 project. With random scales, pixel
 * sizes and zoom centres, each move of a drag must centre the view on the pressed centre minus the
 * canvas travel converted to project units. A Space hold key lends the mover over a tool reporting
 * tlPaintDotted. The tests check that lending never stops that tool, which keys keep the mover and
 * which end it, and when lending is refused. The previous tool counts its stop calls and can claim
 * one shortcut, so both conditions can be set per test.
 */
#include "tools/apMoveCanvasTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "canvas/apCanvasCoordinateCalculator.h"
#include "document/project/prProject.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolManager.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

// Space with no modifier flags is the hold key; the refusal test also makes it the previous tool's
// claimed shortcut.
constexpr TShortCut kMoveCanvasSpace = TShortCut(vk::Space);

// The tool in use before the canvas mover is lent out.
class TMoveCanvasPreviousTool : public TCanvasTool {
public:
    TMoveCanvasPreviousTool() {
        addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
        addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    }
    TToolIdentifier getId() const override { return TToolIdentifier::tlPaintDotted; }
    // A claimed value of 0 claims nothing, so the previous tool uses a key only when a test sets
    // claimed.
    bool isShortCutUsed(TShortCut shortCut) const override { return claimed != 0 && shortCut == claimed; }
    // Counting stops lets the tests show that lending out and handing back never call stop on this
    // tool.
    void stop(bool) override { ++stops; }
    TShortCut claimed = 0;
    int stops = 0;
};

class MoveCanvasTool : public ::testing::Test {
protected:
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(40, 30);
        // addTool returns a reference to the tool it now owns; the raw pointer is valid until
        // TearDown resets FDriver.
        FPrevious = &FDriver->addTool(std::make_unique<TMoveCanvasPreviousTool>());
        // The hold key is set before the previous tool is selected, so it is in place for the
        // first key press.
        tool().setTemporaryActivationShortCut(kMoveCanvasSpace);
        FDriver->select(TToolIdentifier::tlPaintDotted);
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
    }

    TMoveCanvasTool& tool() {
        return dynamic_cast<TMoveCanvasTool&>(
            *FDriver->toolManager().findTool(TToolIdentifier::tlMoveCanvas));
    }
    TToolIdentifier inUse() { return FDriver->toolInUse()->getId(); }

    std::unique_ptr<TToolTestDriver> FDriver;
    TMoveCanvasPreviousTool* FPrevious = nullptr;
};

// Random zoom centres, scales, pixel sizes and drags: each position of the
// drag centres the view on the centre of the press minus the cursor's
// movement on the canvas in project units, so the grabbed point stays under
// the cursor.
TEST_F(MoveCanvasTool, theViewFollowsTheDragInProjectUnits) {
    // A fixed seed makes the 40 rounds the same on every run.
    std::mt19937 random(404);
    FDriver->select(TToolIdentifier::tlMoveCanvas);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        qvtest::TToolTestDriverView& view = FDriver->view();
        const float scales[] = {1.0f, 2.0f, 10.0f, 0.5f, 0.25f};
        view.scale = scales[random() % 5];
        // Pixel sizes 1 to 3 wide and 1 to 2 high make the two axes scale differently.
        view.pixelSize = TPoint{1 + int32_t(random() % 3), 1 + int32_t(random() % 2)};
        // Centres are drawn in tenths, within 0 to 39.9 by 0 to 29.9.
        view.zoomCenter = TFloatPoint::from(double(random() % 400) / 10.0, double(random() % 300) / 10.0);
        const TFloatPoint centre = view.zoomCenter;
        // Cleared so that back() reads a centre asked for in this round.
        view.centeredAt.clear();
        // Press canvas points are 60 to 259 on both axes, leaving room for moves of up to 60 and
        // 45 pixels.
        const TPoint pressCanvas{60 + int32_t(random() % 200), 60 + int32_t(random() % 200)};
        // The calculator is rebuilt from the view's current state on every call.
        auto toProject = [&](TPoint canvas) {
            return TCanvasCoordinateCalculator::build(view).canvasToProject(canvas);
        };
        FDriver->press(toProject(pressCanvas));
        TPoint canvas = pressCanvas;
        for (int step = 0; step < 3; ++step) {
            // Each move is drawn around the press point, not the previous move, so every check
            // measures the total travel since the press.
            canvas = TPoint{pressCanvas.x + int32_t(random() % 121) - 60,
                            pressCanvas.y + int32_t(random() % 91) - 45};
            FDriver->move(toProject(canvas));
            // Project units per canvas pixel: scale 2 with pixel width 3 gives 1/6, so 12 canvas
            // pixels to the right move the centre 2 units left.
            const double unitX = 1.0 / (view.scale * view.pixelSize.x);
            const double unitY = 1.0 / (view.scale * view.pixelSize.y);
            // The centre moves opposite to the cursor, which keeps the grabbed project point under
            // it.
            const TFloatPoint expected = TFloatPoint::from(centre.Fx - (canvas.x - pressCanvas.x) * unitX,
                                                           centre.Fy - (canvas.y - pressCanvas.y) * unitY);
            ASSERT_FALSE(view.centeredAt.empty());
            EXPECT_NEAR(view.centeredAt.back().Fx, expected.Fx, 1e-6);
            EXPECT_NEAR(view.centeredAt.back().Fy, expected.Fy, 1e-6);
        }
        FDriver->release(toProject(canvas));
    }
}

TEST_F(MoveCanvasTool, theHoldKeyLendsItOutWithoutStoppingTheToolUnderneath) {
    // The cursor is placed on the picture before the hold key goes down.
    FDriver->move(TFloatPoint::from(10.5, 10.5));
    FDriver->keyDown(vk::Space);
    EXPECT_EQ(inUse(), TToolIdentifier::tlMoveCanvas);
    EXPECT_EQ(FPrevious->stops, 0);
    // A drag with the key held scrolls.
    FDriver->view().centeredAt.clear();
    // The drag is 4 project units right and 2 up, given in project coordinates, so the shift does
    // not depend on the scale.
    FDriver->drag({TFloatPoint::from(10.5, 10.5), TFloatPoint::from(14.5, 8.5)});
    ASSERT_FALSE(FDriver->view().centeredAt.empty());
    const TFloatPoint moved = FDriver->view().centeredAt.back();
    // The expected values take (100, 100) as the view's centre before the drag, moved opposite to
    // the travel.
    EXPECT_NEAR(moved.Fx, 100.0 - 4.0, 1e-6);
    EXPECT_NEAR(moved.Fy, 100.0 + 2.0, 1e-6);
    // Modifiers keep it; the key going up hands back.
    for (uint8_t modifier : {vk::Shift, vk::Control, vk::Menu}) {
        // Shift, Control and Alt (vk::Menu) each go down and up in turn.
        FDriver->keyDown(modifier);
        FDriver->keyUp(modifier);
        EXPECT_EQ(inUse(), TToolIdentifier::tlMoveCanvas) << int(modifier);
    }
    FDriver->keyUp(vk::Space);
    EXPECT_EQ(inUse(), TToolIdentifier::tlPaintDotted);
    // Handing back on key up does not stop the tool underneath either.
    EXPECT_EQ(FPrevious->stops, 0);

    // Another key ends it at once.
    FDriver->keyDown(vk::Space);
    ASSERT_EQ(inUse(), TToolIdentifier::tlMoveCanvas);
    // 'B' is neither a modifier nor the hold key.
    FDriver->keyDown('B');
    EXPECT_EQ(inUse(), TToolIdentifier::tlPaintDotted);
    // Both keys go up so the key state is clean for later tests.
    FDriver->keyUp('B');
    FDriver->keyUp(vk::Space);
}

TEST_F(MoveCanvasTool, isRefusedWhileTheToolUnderneathWorksOrClaimsTheKey) {
    FDriver->move(TFloatPoint::from(10.5, 10.5));
    // A foreground draw action marks the previous tool as busy, so Space must not take the cursor
    // from it.
    FPrevious->setActiveDrawAction(TCursorDrawAction::cdaForeground);
    FDriver->keyDown(vk::Space);
    EXPECT_EQ(inUse(), TToolIdentifier::tlPaintDotted);
    FDriver->keyUp(vk::Space);
    FPrevious->setActiveDrawAction(TCursorDrawAction::cdaNone);
    // The previous tool now uses Space itself, which also refuses the lending.
    FPrevious->claimed = kMoveCanvasSpace;
    FDriver->keyDown(vk::Space);
    EXPECT_EQ(inUse(), TToolIdentifier::tlPaintDotted);
    FDriver->keyUp(vk::Space);
    FPrevious->claimed = 0;
    // Without a hold key nothing lends it out.
    tool().setTemporaryActivationShortCut(0);
    FDriver->keyDown(vk::Space);
    EXPECT_EQ(inUse(), TToolIdentifier::tlPaintDotted);
    FDriver->keyUp(vk::Space);
    // With no hold key set, Space counts as unused by the mover.
    EXPECT_FALSE(tool().isShortCutUsed(kMoveCanvasSpace));
    tool().setTemporaryActivationShortCut(kMoveCanvasSpace);
    // With Space set, Space plus Ctrl still counts as used, so a modifier does not hide the hold
    // key.
    EXPECT_TRUE(tool().isShortCutUsed(kMoveCanvasSpace | scCtrl));
    EXPECT_EQ(tool().getCursor(), 20);
}

} // namespace
