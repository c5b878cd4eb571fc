/*
 * Tests that the set-brush-handle tool turns a press and release into a custom brush handle. The
 * handle becomes the release pixel's offset from the brush rectangle shown before the press, and
 * afterwards control returns to the last brush-drawing tool. SetUp gives every test a 40×30
 * driver, a 5×4 brush with a top-left handle, and the line tool followed by this tool. Escape
 * pressed during the drag is expected to leave both the handle and the tool unchanged.
 */
#include "tools/apSetBrushHandleTool.h"

#include <gtest/gtest.h>

#include <memory>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

class SetBrushHandleTool : public ::testing::Test {
protected:
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(40, 30);
        brush().createRectangle(5, 4);
        // With a top-left handle the shown brush rectangle starts at the pixel under the cursor,
        // so the expected positions below can be written directly.
        brush().handle = TBrushHandle{TPoint{0, 0}, TBrushHandleType::bhtTopLeft};
        // The line tool is selected first so that there is a brush-drawing tool for the handle
        // tool to hand back to.
        FDriver->select(TToolIdentifier::tlline);
        FDriver->select(TToolIdentifier::tlSetBrushHandle);
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
    }
    TBitmapBrush& brush() { return *getCurrentBrush(); }
    // The reference dynamic_cast throws std::bad_cast if the registered tool is not a
    // TSetBrushHandleTool.
    TSetBrushHandleTool& tool() {
        return dynamic_cast<TSetBrushHandleTool&>(
            *FDriver->toolManager().findTool(TToolIdentifier::tlSetBrushHandle));
    }

    std::unique_ptr<TToolTestDriver> FDriver;
};

TEST_F(SetBrushHandleTool, theReleasePixelRelativeToThePressedBrushBecomesTheHandle) {
    // The cursor at (10.2, 10.3) lies in pixel (10, 10), so the 5×4 brush is shown with its
    // top-left corner there.
    FDriver->move(TFloatPoint::from(10.2, 10.3));
    EXPECT_EQ(tool().getBrushPosition(), TRectangle::fromValues(10, 10, 5, 4));
    FDriver->press(TFloatPoint::from(10.2, 10.3));
    FDriver->move(TFloatPoint::from(12.5, 11.5));
    // The release lies in pixel (13, 12). Measured from the shown corner (10, 10), that gives the
    // offset (3, 2) expected below. The intermediate move is not what decides the offset.
    FDriver->release(TFloatPoint::from(13.7, 12.2));
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtCustom);
    EXPECT_EQ(brush().handle.customCenterOffset, (TPoint{3, 2}));
    // The last brush-drawing tool comes back.
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlline);
}

TEST_F(SetBrushHandleTool, aOnePixelBrushTakesThePixelsBetweenPressAndRelease) {
    brush().createRectangle(1, 1);
    // A 1×1 brush with a centre handle is shown exactly on the cursor pixel, so (13, 12) minus
    // (10, 10) again gives (3, 2).
    brush().handle = TBrushHandle{TPoint{0, 0}, TBrushHandleType::bhtCenter};
    FDriver->move(TFloatPoint::from(10.5, 10.5));
    EXPECT_EQ(tool().getBrushPosition(), TRectangle::fromValues(10, 10, 1, 1));
    FDriver->press(TFloatPoint::from(10.5, 10.5));
    FDriver->release(TFloatPoint::from(13.5, 12.5));
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtCustom);
    EXPECT_EQ(brush().handle.customCenterOffset, (TPoint{3, 2}));
}

TEST_F(SetBrushHandleTool, theOffsetIsMeasuredFromWhereTheBrushWasShownBeforeThePress) {
    brush().handle = TBrushHandle{TPoint{0, 0}, TBrushHandleType::bhtCenter};
    FDriver->move(TFloatPoint::from(20.5, 20.5));
    // The shown rectangle is read back rather than hard-coded, because a centre handle on a 5×4
    // brush places it by the tool's own rounding.
    const TRectangle shown = tool().getBrushPosition();
    FDriver->press(TFloatPoint::from(20.5, 20.5));
    // The release lies up and to the left of the press, so the expected offset comes purely from
    // the shown rectangle's corner.
    FDriver->release(TFloatPoint::from(18.5, 17.5));
    EXPECT_EQ(brush().handle.customCenterOffset, (TPoint{18 - shown.left, 17 - shown.top}));
}

TEST_F(SetBrushHandleTool, cancelKeepsTheHandle) {
    FDriver->move(TFloatPoint::from(10.5, 10.5));
    FDriver->press(TFloatPoint::from(10.5, 10.5));
    FDriver->keyDown(vk::Escape);
    FDriver->keyUp(vk::Escape);
    // Escape comes between press and release. The release afterwards must neither set a handle nor
    // leave the tool.
    FDriver->release(TFloatPoint::from(13.5, 12.5));
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtTopLeft);
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlSetBrushHandle);
}

} // namespace
