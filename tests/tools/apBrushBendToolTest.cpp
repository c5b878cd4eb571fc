// The brush bend tool driven through the canvas: the press puts the pointer
// on the brush's centre, the drag bends the brush along the arch, the
// release replaces it. The bent brush is compared with an independent
// shift of every row (column) of the source.

#include "tools/apBrushBendTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

namespace qvtest_brush_bend_tool {

// The one frame container the tests fill and read.
constexpr auto kColor = TFrameContainerType::fctIndexedColor;
using TRows = std::vector<std::vector<uint8_t>>;

// Records message popups by their text and brush modification events as one word, so a test can
// compare the exact sequence. The popup match uses the exact type, while any event derived from
// TBrushModificationEvent counts.
class TBendEventLog : public TAppEventHandler {
public:
    explicit TBendEventLog(std::vector<std::string>& log) : FLog(log) {}
    bool canProcess(const TAppEvent& event) override {
        return typeid(event) == typeid(TMessagePopupEvent) ||
               dynamic_cast<const TBrushModificationEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        if (auto* box = dynamic_cast<TMessagePopupEvent*>(&event))
            FLog.push_back("box:" + box->getText());
        else
            FLog.push_back("brushModified");
    }

private:
    // Refers to the fixture's log, which the fixture owns.
    std::vector<std::string>& FLog;
};

// Frame indices start at 1, as makeBrush fills them; rows are indexed [y][x].
TRows framePixels(const TBitmapBrush& brush, int32_t index = 1) {
    const TFrame* frame = brush.getFrame(kColor, index);
    TRows rows;
    for (int32_t y = 0; y < brush.getHeight(); ++y) {
        std::vector<uint8_t> row;
        for (int32_t x = 0; x < brush.getWidth(); ++x)
            row.push_back(frame->getPixel(x, y));
        rows.push_back(row);
    }
    return rows;
}

TRows transposed(const TRows& rows) {
    // Takes the width from the first row, so rows must not be empty.
    TRows result(rows[0].size(), std::vector<uint8_t>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[0].size(); ++x)
            result[x][y] = rows[y][x];
    return result;
}

// The arch as the bend defines it: the grab row moves by the displacement,
// the shift falls along a quarter sine to 0 at the first and last rows.
int32_t archShift(int32_t i, int32_t rows, int32_t displacement, int32_t grab) {
    // Worked for 9 rows, grab 4, displacement 6: row 2 gives round(sin(pi / 4) * 6) = 4, row 4
    // gives 6, row 6 gives round(sin(3 pi / 4) * 6) = 4 and row 8 gives round(sin(pi) * 6) = 0. A
    // grab outside the rows is clamped, so -7 makes row 0 the peak.
    const int32_t peak = std::clamp(grab, 0, rows - 1);
    const double pi = 3.14159265358979323846;
    if (i <= peak)
        return peak == 0 ? displacement
                         : int32_t(std::round(std::sin(double(i) / peak * pi / 2) * displacement));
    return int32_t(
        std::round(std::sin(double(i - peak) / (rows - peak - 1) * pi / 2 + pi / 2) * displacement));
}

// Every source row moved right by its shift inside a target |d| wider; the
// rest transparent (0).
TRows bentRows(const TRows& source, int32_t displacement, int32_t grab) {
    const int32_t h = int32_t(source.size()), w = int32_t(source[0].size());
    TRows result(size_t(h), std::vector<uint8_t>(size_t(w + std::abs(displacement)), 0));
    for (int32_t i = 0; i < h; ++i) {
        // Subtracting min(displacement, 0) keeps indices nonnegative for a leftward bend: with -5,
        // an unshifted row starts at 5 and the peak row at 0.
        const int32_t start = archShift(i, h, displacement, grab) - std::min(displacement, 0);
        for (int32_t x = 0; x < w; ++x)
            result[size_t(i)][size_t(start + x)] = source[size_t(i)][size_t(x)];
    }
    return result;
}

// The parameter sets whether the view refuses to warp the pointer; when it does, the drag is
// measured from the press position rather than the brush centre.
class BrushBendTool : public ::testing::Test, public ::testing::WithParamInterface<bool> {
protected:
    // Shortcuts are loaded from the default menu before the driver is built, and the paint tool is
    // selected so each test starts from it.
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(64, 64);
        getAppEventQueue()->addHandler(std::make_unique<TBendEventLog>(log));
        FDriver->view().warpRefused = GetParam();
        FDriver->select(TToolIdentifier::tlPaintContinuous);
    }
    void TearDown() override {
        // The driver goes before the shortcut sets it was built with are freed.
        FDriver.reset();
        freeShortcutSets();
    }

    TBitmapBrush& brush() { return *getCurrentBrush(); }
    TBrushBendTool& tool(TToolIdentifier id) {
        // A reference cast, so it throws if the tool found is not a bend tool.
        return dynamic_cast<TBrushBendTool&>(*FDriver->toolManager().findTool(id));
    }

    void makeBrush(int32_t width, int32_t height, int32_t frames = 1) {
        ASSERT_TRUE(brush().resize(width, height, frames, {kColor}));
        brush().setTransparentColor(0);
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    brush().getFrame(kColor, f)->setPixel(x, y, uint8_t(1 + (f * 53 + y * 13 + x * 7) % 250));
        // A top-left handle at (0, 0) puts the brush origin at a predictable place for the area
        // checks.
        brush().handle = TBrushHandle{TPoint{0, 0}, TBrushHandleType::bhtTopLeft};
    }

    // Press at pos, drag by (dx, dy) from where the press put the pointer
    // (the brush's centre) and release.
    void bend(TToolIdentifier id, const TFloatPoint& pos, double dx, double dy) {
        // Selecting the paint tool first makes every call start from the same tool, whatever the
        // previous bend left active.
        FDriver->select(TToolIdentifier::tlPaintContinuous);
        FDriver->select(id);
        FDriver->move(pos);
        const TPoint origin = brush().getOrigin(pos, true);
        lastOrigin = origin;
        const TFloatPoint centre =
            TFloatPoint::from(origin.x + brush().getWidth() / 2.0, origin.y + brush().getHeight() / 2.0);
        FDriver->press(pos);
        // The warp is requested and recorded even when the view refuses it.
        ASSERT_FALSE(FDriver->view().warpedTo.empty());
        EXPECT_TRUE(FDriver->view().warpedTo.back().equals(centre, 1e-9));
        const TFloatPoint base = FDriver->view().warpRefused ? pos : centre;
        const TFloatPoint end = TFloatPoint::from(base.Fx + dx, base.Fy + dy);
        // A middle point is passed before the end, so the drag has more than one move.
        FDriver->move(TFloatPoint::from(base.Fx + dx / 2, base.Fy + dy / 2));
        FDriver->move(end);
        // The area is read before release, while the bend is still live; with no provider it is
        // left empty.
        lastArea = tool(id).getTransformationProvider() != nullptr
                       ? tool(id).getTransformationProvider()->getEffectiveTargetArea()
                       : TRectangle::emptyRectangle();
        FDriver->release(end);
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    std::vector<std::string> log;
    TRectangle lastArea;
    TPoint lastOrigin{0, 0};
};

TEST_P(BrushBendTool, aPressAndReleaseWithoutMovingLeavesTheBrushAndItsHandle) {
    makeBrush(10, 9);
    const TRows before = framePixels(brush());
    bend(TToolIdentifier::tlBendBrushHorizontal, TFloatPoint::from(20.5, 20.5), 0, 0);
    EXPECT_EQ(framePixels(brush()), before);
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtTopLeft);
    EXPECT_EQ(brush().getBrushType(), TBrushType::BtPicture);
}

TEST_P(BrushBendTool, aTenByNineBrushGrabbedAtRowFourAndDraggedSixRight) {
    makeBrush(10, 9, 2);
    const TRows before1 = framePixels(brush(), 1);
    const TRows before2 = framePixels(brush(), 2);
    const int32_t historyBefore = FDriver->project().getOperationHistory().getCount();
    bend(TToolIdentifier::tlBendBrushHorizontal, TFloatPoint::from(20.5, 20.5), 6, 0);
    const TPoint origin = lastOrigin;
    // Grabbing at the centre row 4.5 makes row 4 the peak; a drag of 6 widens the 10-wide brush to
    // 16.
    EXPECT_EQ(lastArea, TRectangle::fromValues(origin.x, origin.y, 16, 9));
    ASSERT_EQ(brush().getWidth(), 16);
    ASSERT_EQ(brush().getHeight(), 9);
    const TRows after = framePixels(brush(), 1);
    // Rows 0 and 8 unshifted, row 4 by 6, rows 2 and 6 by 4.
    const int32_t expectedShift[] = {0, -1, 4, -1, 6, -1, 4, -1, 0};
    for (int32_t row : {0, 2, 4, 6, 8}) {
        const int32_t s = expectedShift[row];
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(after[row][x], x >= s && x < s + 10 ? before1[row][x - s] : 0) << row << "," << x;
    }
    EXPECT_EQ(after, bentRows(before1, 6, 4));
    EXPECT_EQ(framePixels(brush(), 2), bentRows(before2, 6, 4)) << "every frame";
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtCenter);
    // The bend adds no entry to the operation history and sends exactly one modification event.
    EXPECT_EQ(FDriver->project().getOperationHistory().getCount(), historyBefore);
    EXPECT_EQ(log, std::vector<std::string>{"brushModified"});
    // After the release the paint tool is back in use.
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlPaintContinuous);
}

TEST_P(BrushBendTool, aDragToTheLeftMovesTheAreaLeftAndWidensTheBrushByTheDisplacement) {
    makeBrush(10, 9);
    const TRows before = framePixels(brush());
    bend(TToolIdentifier::tlBendBrushHorizontal, TFloatPoint::from(30.5, 20.5), -5, 0);
    // A leftward drag moves the area's left edge by 5 and widens it by 5, to 15.
    EXPECT_EQ(lastArea, TRectangle::fromValues(lastOrigin.x - 5, lastOrigin.y, 15, 9));
    EXPECT_EQ(framePixels(brush()), bentRows(before, -5, 4));
}

TEST_P(BrushBendTool, aGrabAboveTheBrushShiftsRowZeroFullyAndAOneRowBrushEntirely) {
    makeBrush(8, 7);
    TRows before = framePixels(brush());
    // The centre is at row 3.5: 10 rows up is row -7.
    bend(TToolIdentifier::tlBendBrushHorizontal, TFloatPoint::from(20.5, 20.5), 3, -10);
    TRows after = framePixels(brush());
    EXPECT_EQ(after, bentRows(before, 3, -7));
    EXPECT_EQ(after[0][3], before[0][0]) << "row 0 fully shifted";
    EXPECT_EQ(after[6][0], before[6][0]) << "the last row unshifted";

    // A single row is both first and last, so the peak formula applies and the whole row moves by
    // 4, widening 5 to 9.
    makeBrush(5, 1);
    before = framePixels(brush());
    bend(TToolIdentifier::tlBendBrushHorizontal, TFloatPoint::from(20.5, 20.5), 4, 0);
    after = framePixels(brush());
    ASSERT_EQ(brush().getWidth(), 9);
    EXPECT_EQ(after[0], (std::vector<uint8_t>{0, 0, 0, 0, before[0][0], before[0][1], before[0][2],
                                              before[0][3], before[0][4]}));
}

// The vertical bend of the transposed brush is the horizontal bend, transposed.
TEST_P(BrushBendTool, theVerticalBendIsTheHorizontalOneWithRowsAndColumnsExchanged) {
    for (int32_t displacement : {6, -4, 11}) {
        makeBrush(10, 9);
        const TRows source = framePixels(brush());
        bend(TToolIdentifier::tlBendBrushHorizontal, TFloatPoint::from(20.5, 20.5), displacement, 2);
        const TRows horizontal = framePixels(brush());

        // The source transposed into a 9 x 10 brush, so the vertical bend can be compared with the
        // horizontal result.
        makeBrush(9, 10);
        const TRows columns = transposed(source);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 9; ++x)
                brush().getFrame(kColor, 1)->setPixel(x, y, columns[y][x]);
        // The drag is (2, displacement) here, against (displacement, 2) above, so grab and
        // displacement swap axes.
        bend(TToolIdentifier::tlBendBrushVertical, TFloatPoint::from(20.5, 20.5), 2, displacement);
        EXPECT_EQ(framePixels(brush()), transposed(horizontal)) << displacement;
        // A negative displacement moves the area's top up by it, and the height grows by its size
        // either way.
        EXPECT_EQ(lastArea.top, lastOrigin.y + std::min(displacement, 0));
        EXPECT_EQ(lastArea.height, 10 + std::abs(displacement));
    }
}

TEST_P(BrushBendTool, aBendBeyondTheBrushLimitIsRefusedWithTheMessageAndTheBrushStays) {
    makeBrush(32760, 1);
    bend(TToolIdentifier::tlBendBrushHorizontal, TFloatPoint::from(20.5, 20.5), 12, 0);
    // Widening 32760 by 12 is refused with a popup; a modification event still follows it, while
    // width and handle stay unchanged.
    EXPECT_EQ(log, (std::vector<std::string>{"box:" + getText("STRING_CONST.0214"), "brushModified"}));
    EXPECT_EQ(brush().getWidth(), 32760);
    EXPECT_EQ(brush().handle.handleType, TBrushHandleType::bhtTopLeft);
}

TEST_P(BrushBendTool, cancelDuringADragKeepsTheToolAndTheBrush) {
    makeBrush(6, 5);
    const TRows before = framePixels(brush());
    FDriver->select(TToolIdentifier::tlBendBrushVertical);
    FDriver->move(TFloatPoint::from(20.5, 20.5));
    FDriver->press(TFloatPoint::from(20.5, 20.5));
    FDriver->move(TFloatPoint::from(24.5, 28.5));
    // Checks the drag has really bent something before the cancel.
    EXPECT_NE(tool(TToolIdentifier::tlBendBrushVertical).getBendDelta().y, 0);
    // Escape during the drag cancels the bend but keeps the bend tool; a second Escape, with no
    // drag, returns to the paint tool.
    FDriver->tap(vk::Escape);
    FDriver->release(TFloatPoint::from(24.5, 28.5));
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlBendBrushVertical);
    EXPECT_EQ(framePixels(brush()), before);
    FDriver->tap(vk::Escape);
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlPaintContinuous);
}

// Every test runs twice, with the pointer warp accepted and refused.
INSTANTIATE_TEST_SUITE_P(PointerMovedOrNot, BrushBendTool, ::testing::Bool());

} // namespace qvtest_brush_bend_tool
