// The brush resize tool driven through the canvas: the press fixes the
// brush's top-left and puts the pointer on its bottom-right pixel, the drag
// sizes the brush, the release applies it; picture brushes are compared
// with an independent nearest-index stretch in every frame.

#include "tools/apBrushResizeTool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apToolManager.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace qvtest_brush_resize_tool {

// Tests that drive the brush resize tool through the test driver's pointer and key calls and check
// the result on the current brush. The fixture builds shortcuts from the default menu, creates the
// driver, and logs message boxes and brush modifications through an event handler. It then starts
// each test with a 4x2, three-frame picture brush and the resize tool selected. Each test moves,
// presses, drags and releases, then compares the brush's size, pixels, handle and history, the
// event log and the tool in use. Pixels are compared against a reference stretch that does not use
// the tool.
constexpr auto kColor = TFrameContainerType::fctIndexedColor;
using TPixels = std::vector<std::vector<std::vector<uint8_t>>>; // frame, row, column

// Message boxes and brush modifications, as the windows would receive them.
class TResizeEventLog : public TAppEventHandler {
public:
    // Holds a reference to the fixture's vector, so entries land in the same list the tests
    // compare.
    explicit TResizeEventLog(std::vector<std::string>& log) : FLog(log) {}
    // Popups must match the exact type, but any subclass of a brush modification event is
    // accepted.
    bool canProcess(const TAppEvent& event) override {
        return typeid(event) == typeid(TMessagePopupEvent) ||
               dynamic_cast<const TBrushModificationEvent*>(&event) != nullptr;
    }
    // Every event that is not a popup is logged as a brush modification; this relies on canProcess
    // having filtered out everything else.
    void process(TAppEvent& event) override {
        if (auto* box = dynamic_cast<TMessagePopupEvent*>(&event))
            FLog.push_back("box:" + box->getText());
        else
            FLog.push_back("brushModified");
    }

private:
    std::vector<std::string>& FLog;
};

// Reads the indexed-color container frame by frame; frames are numbered from 1, while the result
// is indexed from 0 as frame, row, column.
TPixels brushPixels(const TBitmapBrush& brush) {
    TPixels pixels;
    for (int32_t f = 1; f <= brush.getFrameCount(); ++f) {
        const TFrame* frame = brush.getFrame(kColor, f);
        std::vector<std::vector<uint8_t>> rows;
        for (int32_t y = 0; y < brush.getHeight(); ++y) {
            std::vector<uint8_t> row;
            for (int32_t x = 0; x < brush.getWidth(); ++x)
                row.push_back(frame->getPixel(x, y));
            rows.push_back(row);
        }
        pixels.push_back(rows);
    }
    return pixels;
}

// The independent stretch: target cell (x, y) takes source cell
// (x * w / W, y * h / H) in integer arithmetic.
TPixels stretched(const TPixels& source, int32_t width, int32_t height) {
    TPixels result;
    for (const auto& frame : source) {
        // Each frame's own size is read; frame[0] must exist, so an empty source frame is not
        // handled. Worked example: a width of 4 stretched to 8 sends x = 5 to 5 * 4 / 8 = 2, so
        // each column appears twice.
        const int32_t h = int32_t(frame.size());
        const int32_t w = int32_t(frame[0].size());
        std::vector<std::vector<uint8_t>> rows(size_t(height), std::vector<uint8_t>(size_t(width), 0));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                rows[size_t(y)][size_t(x)] = frame[size_t(y * h / height)][size_t(x * w / width)];
        result.push_back(rows);
    }
    return result;
}

class BrushResizeTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The shortcut sets are built before the driver and freed after it in TearDown, in reverse
        // order.
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(64, 64);
        getAppEventQueue()->addHandler(std::make_unique<TResizeEventLog>(log));
        // The picture brush is made before the tool is selected, so the tool starts with this
        // brush.
        makePictureBrush(4, 2, 3);
        FDriver->select(TToolIdentifier::tlPaintContinuous);
        restartTool();
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
    }

    TBitmapBrush& brush() { return *getCurrentBrush(); }
    TBrushResizeTool& tool() {
        // The reference dynamic_cast throws std::bad_cast if the registered tool is of another
        // class, and findTool's result is dereferenced without a check.
        return dynamic_cast<TBrushResizeTool&>(
            *FDriver->toolManager().findTool(TToolIdentifier::tlResizeBrush));
    }
    TToolIdentifier toolInUse() { return FDriver->toolInUse()->getId(); }
    // The tool chosen again from another one, as a user does after a change.
    void restartTool() {
        FDriver->select(TToolIdentifier::tlPaintContinuous);
        FDriver->select(TToolIdentifier::tlResizeBrush);
    }

    // Every pixel of every frame different (and none the transparent 0).
    void makePictureBrush(int32_t width, int32_t height, int32_t frames) {
        // An ASSERT inside a void helper only leaves the helper; the calling test goes on.
        ASSERT_TRUE(brush().resize(width, height, frames, {kColor}));
        brush().setTransparentColor(0);
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    brush().getFrame(kColor, f)->setPixel(x, y, uint8_t(1 + (f * 37 + y * 11 + x * 3) % 250));
        // The handle is put at the top-left with no offset, so getOrigin places the brush's
        // top-left under the pointer.
        brush().handle = TBrushHandle{TPoint{0, 0}, TBrushHandleType::bhtTopLeft};
    }

    // The press at pos; answers where the drag is measured from (the brush's
    // bottom-right pixel) and where the pointer really is.
    TFloatPoint pressOnBrush(const TFloatPoint& pos) {
        FDriver->move(pos);
        // The origin is read before the press, which may move the pointer or change the handle.
        const TPoint origin = brush().getOrigin(pos, true);
        FDriver->press(pos);
        // This is the centre of the bottom-right pixel. For the 4x2 brush it is origin + (3.5,
        // 1.5).
        return TFloatPoint::from(origin.x + brush().getWidth() - 0.5, origin.y + brush().getHeight() - 0.5);
    }
    // The pointer's position for a place relative to the corner: where the
    // platform moved the pointer, the corner itself; where it did not, the press.
    TFloatPoint pointerAt(const TFloatPoint& corner, const TFloatPoint& press, double dx, double dy) {
        // When the warp is refused the pointer stays at the press, so offsets are measured from
        // there instead of from the corner.
        const TFloatPoint base = FDriver->view().warpRefused ? press : corner;
        return TFloatPoint::from(base.Fx + dx, base.Fy + dy);
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    std::vector<std::string> log;
};

// The same drag with and without the platform moving the pointer.
class BrushResizeToolWarp : public BrushResizeTool, public ::testing::WithParamInterface<bool> {};

// The drag goes 4 pixels right of the corner, so the width becomes 4 + 4 = 8 and the height stays
// 2.
TEST_P(BrushResizeToolWarp, aFourByTwoPictureBrushOfThreeFramesResizedToEightByTwoDoublesEveryColumn) {
    FDriver->view().warpRefused = GetParam();
    const TPixels before = brushPixels(brush());
    const int32_t historyBefore = FDriver->project().getOperationHistory().getCount();
    const TFloatPoint press = TFloatPoint::from(20.3, 30.6);
    const TFloatPoint corner = pressOnBrush(press);
    ASSERT_FALSE(FDriver->view().warpedTo.empty());
    EXPECT_TRUE(FDriver->view().warpedTo.back().equals(corner, 1e-9));
    // An intermediate move comes first, so the rectangle follows several moves, not a single jump.
    FDriver->move(pointerAt(corner, press, 2, 0));
    const TFloatPoint end = pointerAt(corner, press, 4, 0);
    FDriver->move(end);
    // The rectangle keeps the brush's top-left from the press.
    EXPECT_EQ(tool().getResizeRectangle(), TRectangle::fromValues(brush().getOrigin(press, true), 8, 2));
    FDriver->release(end);

    ASSERT_EQ(brush().getWidth(), 8);
    ASSERT_EQ(brush().getHeight(), 2);
    ASSERT_EQ(brush().getFrameCount(), 3);
    const TPixels after = brushPixels(brush());
    EXPECT_EQ(after, stretched(before, 8, 2));
    for (int32_t f = 0; f < 3; ++f)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(after[f][0][x], before[f][0][x / 2]);
    // Applying the resize re-centres the handle, even though the press used a top-left handle.
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtCenter);
    // The resize changes only the brush, so the project's operation history count does not change.
    EXPECT_EQ(FDriver->project().getOperationHistory().getCount(), historyBefore) << "not in the history";
    EXPECT_EQ(log, std::vector<std::string>{"brushModified"});
    // After the release the previously selected tool is active again.
    EXPECT_EQ(toolInUse(), TToolIdentifier::tlPaintContinuous);
}

TEST_P(BrushResizeToolWarp, aReleaseWherePressPutThePointerKeepsTheBrushAndCentresTheHandle) {
    FDriver->view().warpRefused = GetParam();
    const TPixels before = brushPixels(brush());
    const TFloatPoint press = TFloatPoint::from(10.8, 12.1);
    const TFloatPoint corner = pressOnBrush(press);
    // A zero offset releases on the corner itself, so the size is unchanged, yet the handle is
    // still re-centred.
    FDriver->release(pointerAt(corner, press, 0, 0));
    EXPECT_EQ(brushPixels(brush()), before);
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtCenter);
}

TEST_P(BrushResizeToolWarp, aPictureBrushOfRandomSizeStretchesToTheDraggedRectangle) {
    FDriver->view().warpRefused = GetParam();
    // Three sizes times three drags give nine cases, each with two frames.
    for (const TPoint& size : {TPoint{5, 3}, TPoint{7, 6}, TPoint{3, 9}}) {
        for (const TPoint& drag : {TPoint{6, 2}, TPoint{-2, 5}, TPoint{-4, -2}}) {
            // Both are rebuilt every round because the previous release resized the brush and
            // centred its handle.
            makePictureBrush(size.x, size.y, 2);
            restartTool();
            const TPixels before = brushPixels(brush());
            const TFloatPoint press = TFloatPoint::from(30.5, 30.5);
            const TFloatPoint corner = pressOnBrush(press);
            const TFloatPoint end = pointerAt(corner, press, drag.x, drag.y);
            FDriver->move(end);
            FDriver->release(end);
            // A drag past the top-left flips the rectangle over the fixed corner.
            const int32_t w = std::abs(size.x - 1 + drag.x) + 1, h = std::abs(size.y - 1 + drag.y) + 1;
            ASSERT_EQ(brush().getWidth(), w) << size.x << "x" << size.y;
            ASSERT_EQ(brush().getHeight(), h);
            EXPECT_EQ(brushPixels(brush()), stretched(before, w, h));
        }
    }
}

// The suite runs once with the pointer warp accepted and once with it refused.
INSTANTIATE_TEST_SUITE_P(PointerMovedOrNot, BrushResizeToolWarp, ::testing::Bool());

TEST_F(BrushResizeTool, altMakesTheBrushSquareAndShiftKeepsItsProportionAtOnce) {
    makePictureBrush(6, 3, 1);
    restartTool();
    const TPoint origin = brush().getOrigin(TFloatPoint::from(20.5, 20.5), true);
    const TFloatPoint corner = pressOnBrush(TFloatPoint::from(20.5, 20.5));
    // The 6x3 brush plus (4, 1) gives 10 x 4.
    FDriver->move(TFloatPoint::from(corner.Fx + 4, corner.Fy + 1)); // 10 x 4
    const TRectangle free = tool().getResizeRectangle();
    EXPECT_EQ(free.getSizeAsPoint(), (TPoint{10, 4}));
    // vk::Menu is the Alt key. The square takes the larger side, 10.
    FDriver->keyDown(vk::Menu);
    EXPECT_EQ(tool().getResizeRectangle().getSizeAsPoint(), (TPoint{10, 10})) << "square at once";
    FDriver->keyUp(vk::Menu);
    EXPECT_EQ(tool().getResizeRectangle(), free) << "released: the drag as it is";
    FDriver->keyDown(vk::Shift);
    // 6:3 as at the press: a width of 10 gives 1 + trunc(9 * 3 / 6) = 5 rows.
    EXPECT_EQ(tool().getResizeRectangle().getSizeAsPoint(), (TPoint{10, 5}));
    FDriver->keyUp(vk::Shift);
    EXPECT_EQ(tool().getResizeRectangle(), free);
    EXPECT_EQ(free.getTopLeft(), origin) << "the top-left stays";
    FDriver->keyDown(vk::Menu);
    // Alt held at the release applies the square.
    FDriver->release(TFloatPoint::from(corner.Fx + 4, corner.Fy + 1));
    FDriver->keyUp(vk::Menu);
    EXPECT_EQ(brush().getSizeAsPoint(), (TPoint{10, 10}));
}

TEST_F(BrushResizeTool, cancelDuringADragKeepsTheToolARectangleItsLastSizeAndAPictureUnchanged) {
    // A picture brush: unchanged.
    const TPixels before = brushPixels(brush());
    TFloatPoint corner = pressOnBrush(TFloatPoint::from(20.5, 20.5));
    FDriver->move(TFloatPoint::from(corner.Fx + 5, corner.Fy + 3));
    // Escape during a drag cancels only the drag; the tool stays active.
    FDriver->tap(vk::Escape);
    EXPECT_EQ(toolInUse(), TToolIdentifier::tlResizeBrush);
    FDriver->release(TFloatPoint::from(corner.Fx + 5, corner.Fy + 3));
    EXPECT_EQ(brushPixels(brush()), before);
    // Nothing was applied, so the handle keeps the top-left type set at creation.
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtTopLeft);
    EXPECT_EQ(toolInUse(), TToolIdentifier::tlResizeBrush);

    // A rectangle brush: rebuilt at every move, it keeps the last size.
    ASSERT_TRUE(brush().createRectangle(3, 2));
    // Announces the replaced brush before the next press.
    processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(&brush()));
    corner = pressOnBrush(TFloatPoint::from(20.5, 20.5));
    FDriver->move(TFloatPoint::from(corner.Fx + 4, corner.Fy + 2));
    // The 3x2 rectangle plus (4, 2) gives 7 x 4 while the drag is still running.
    EXPECT_EQ(brush().getSizeAsPoint(), (TPoint{7, 4})) << "rebuilt during the drag";
    EXPECT_EQ(brush().getBrushType(), TBrushType::BtRectangle);
    FDriver->tap(vk::Escape);
    FDriver->release(TFloatPoint::from(corner.Fx + 4, corner.Fy + 2));
    // Cancelling does not bring back the rectangle's size from before the press.
    EXPECT_EQ(brush().getSizeAsPoint(), (TPoint{7, 4}));
    EXPECT_EQ(toolInUse(), TToolIdentifier::tlResizeBrush);
    // Esc without a drag leaves the tool.
    FDriver->tap(vk::Escape);
    EXPECT_EQ(toolInUse(), TToolIdentifier::tlPaintContinuous);
}

TEST_F(BrushResizeTool, ovalBrushesAreRebuiltAsOvalsOfTheDraggedSize) {
    ASSERT_TRUE(brush().createCircle(4, 4));
    restartTool();
    const TFloatPoint corner = pressOnBrush(TFloatPoint::from(20.5, 20.5));
    // The 4x4 circle plus (5, 2) gives 9 x 6, compared against a circle created at that size.
    FDriver->move(TFloatPoint::from(corner.Fx + 5, corner.Fy + 2));
    FDriver->release(TFloatPoint::from(corner.Fx + 5, corner.Fy + 2));
    TBitmapBrush reference;
    ASSERT_TRUE(reference.createCircle(9, 6));
    EXPECT_EQ(brush().getBrushType(), TBrushType::BtOval);
    EXPECT_EQ(brushPixels(brush()), brushPixels(reference));
}

TEST_F(BrushResizeTool, aDragBeyondTheBrushLimitIsRefusedWithTheMessageAndTheBrushStays) {
    const TPixels before = brushPixels(brush());
    const TFloatPoint corner = pressOnBrush(TFloatPoint::from(20.5, 20.5));
    // The first move, to 14 wide, is within the limit; the next one goes far past it.
    FDriver->move(TFloatPoint::from(corner.Fx + 10, corner.Fy));
    FDriver->move(TFloatPoint::from(corner.Fx + 40000, corner.Fy));
    FDriver->release(TFloatPoint::from(corner.Fx + 40000, corner.Fy));
    // The message box is logged once and comes before the single modification entry.
    EXPECT_EQ(log, (std::vector<std::string>{"box:" + getText("STRING_CONST.0214"), "brushModified"}));
    EXPECT_EQ(brushPixels(brush()), before);
    // A refused resize is not applied, so the handle is not re-centred.
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtTopLeft);

    // A rectangle brush stays at the last size it was allowed.
    ASSERT_TRUE(brush().createRectangle(3, 2));
    restartTool();
    const TFloatPoint again = pressOnBrush(TFloatPoint::from(20.5, 20.5));
    // The drag jumps straight past the limit, so the last allowed size is the original 3x2.
    FDriver->move(TFloatPoint::from(again.Fx + 40000, again.Fy));
    FDriver->release(TFloatPoint::from(again.Fx + 40000, again.Fy));
    EXPECT_EQ(brush().getSizeAsPoint(), (TPoint{3, 2}));
}

TEST_F(BrushResizeTool, theHoverPreviewShowsTheBrushUnchangedUnderTheCursor) {
    // Hovering happens before any press. The preview covers exactly the unchanged brush's area at
    // the cursor, and the resize rectangle stays empty.
    FDriver->move(TFloatPoint::from(12.5, 9.5));
    ASSERT_NE(tool().getTransformationProvider(), nullptr);
    EXPECT_EQ(tool().getTransformationProvider()->getEffectiveTargetArea(),
              brush().getArea(TFloatPoint::from(12.5, 9.5)));
    EXPECT_TRUE(tool().getResizeRectangle().isEmpty());
}

} // namespace qvtest_brush_resize_tool
