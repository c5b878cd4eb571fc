// The brush transformation tools (free, rotation, skew) driven through the
// canvas: a click places the brush, the handles (and the rotation commands)
// transform it, finishing replaces the brush without a history step; Alt
// and Ctrl drags of the object stamp it into the layer as one step each.

#include "tools/apBrushTransformationTools.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/apFourPointTransformation.h"
#include "tools/apFourPointTransformationHandler.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace qvtest_brush_transformation_tools {

constexpr auto kColor = TFrameContainerType::fctIndexedColor;
using TRows = std::vector<std::vector<uint8_t>>;
using T = TToolIdentifier;

class TBrushModifiedLog : public TAppEventHandler {
public:
    explicit TBrushModifiedLog(int32_t& count) : FCount(count) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TBrushModificationEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& /*event*/) override { ++FCount; }

private:
    int32_t& FCount;
};

TRows brushRows(const TBitmapBrush& brush, int32_t index = 1) {
    TRows rows;
    for (int32_t y = 0; y < brush.getHeight(); ++y) {
        std::vector<uint8_t> row;
        for (int32_t x = 0; x < brush.getWidth(); ++x)
            row.push_back(brush.getFrame(kColor, index)->getPixel(x, y));
        rows.push_back(row);
    }
    return rows;
}

class BrushTransformationTools : public ::testing::Test {
protected:
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        transformationSettings = TTransformationSettings{};
        FDriver = std::make_unique<TToolTestDriver>(40, 30);
        getAppEventQueue()->addHandler(std::make_unique<TBrushModifiedLog>(modifications));
        makeBrush(4, 3, 1);
        FDriver->select(T::tlPaintContinuous);
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
        transformationSettings = TTransformationSettings{};
    }

    TBitmapBrush& brush() { return *getCurrentBrush(); }
    TProject& project() { return FDriver->project(); }
    TAbstractFourPointPixelTransformationTool& tool(T id) {
        return dynamic_cast<TAbstractFourPointPixelTransformationTool&>(*FDriver->toolManager().findTool(id));
    }

    void makeBrush(int32_t width, int32_t height, int32_t frames) {
        ASSERT_TRUE(brush().resize(width, height, frames, {kColor}));
        brush().setTransparentColor(0);
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    brush().getFrame(kColor, f)->setPixel(x, y, uint8_t(1 + (f * 31 + y * 5 + x) % 250));
        brush().handle = TBrushHandle{TPoint{0, 0}, TBrushHandleType::bhtTopLeft};
    }
    // The click that places the brush with its top-left at the pixel.
    void place(T id, TPoint topLeft) {
        FDriver->select(id);
        // The top-left handle sits on the pixel corner nearest to the cursor.
        const TFloatPoint at = TFloatPoint::from(topLeft.x + 0.2, topLeft.y + 0.2);
        FDriver->move(at);
        FDriver->click(at);
        ASSERT_EQ(tool(id).getMode(), TAbstractPixelTransformationTool::TMode::tmTransform);
    }
    uint8_t projectPixel(int32_t frame, int32_t x, int32_t y) {
        return project()
            .getLayerStack()
            .getActiveLayer()
            ->getFramePlanes()
            ->getFrame(kColor, frame)
            ->getPixel(x, y);
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    int32_t modifications = 0;
};

TEST_F(BrushTransformationTools, eachToolIsInTheTableWithItsHandlerMode) {
    using M = TFourPointTransformationHandler::TMode;
    EXPECT_EQ(tool(T::tlFourPointBrushTransformation).getHandler().getMode(), M::fptmFree);
    EXPECT_EQ(tool(T::tlRotateBrush).getHandler().getMode(), M::fptmRotateOnly);
    EXPECT_EQ(tool(T::tlSkewBrush).getHandler().getMode(), M::fptmSkewOnly);
    for (T id : {T::tlFourPointBrushTransformation, T::tlRotateBrush, T::tlSkewBrush})
        EXPECT_EQ(tool(id).getSourceType(), TAbstractPixelTransformationTool::TSourceType::stBrush);
}

// A quarter turn clockwise on the screen: old (x, y) lands on (h - 1 - y, x).
TEST_F(BrushTransformationTools, aClickPlacesTheBrushAQuarterTurnAndFinishReplaceItWithoutAHistoryStep) {
    for (T id : {T::tlFourPointBrushTransformation, T::tlRotateBrush}) {
        makeBrush(4, 3, 1);
        const TRows before = brushRows(brush());
        const int32_t history = project().getOperationHistory().getCount();
        modifications = 0;
        place(id, TPoint{10, 8});
        processAppEventNow(std::make_unique<TTransformationOperationTriggered>(
            TTransformationOperationTriggered::TOperation::op90Cw));
        FDriver->tap(vk::Return);
        ASSERT_EQ(brush().getWidth(), 3);
        ASSERT_EQ(brush().getHeight(), 4);
        const TRows after = brushRows(brush());
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(after[size_t(x)][size_t(2 - y)], before[size_t(y)][size_t(x)]) << x << "," << y;
        EXPECT_EQ(project().getOperationHistory().getCount(), history) << "no history entry";
        EXPECT_EQ(modifications, 1);
        EXPECT_EQ(FDriver->toolInUse()->getId(), T::tlPaintContinuous);
    }
}

TEST_F(BrushTransformationTools, theRotationToolPutsTheReferencePointOnACustomHandleUndocked) {
    brush().handle = TBrushHandle{TPoint{1, 2}, TBrushHandleType::bhtCustom};
    place(T::tlRotateBrush, TPoint{10, 8});
    const TFourPointTransformation& t = tool(T::tlRotateBrush).getHandler().getTransformation();
    EXPECT_EQ(t.getReferencePointDock(), TFourPointTransformation::TReferencePointDock::rpdNone);
    const TFloatPoint topLeft = t.getTargetAreaTopLeft();
    const TFloatPoint reference = t.getPosition(TFourPointTransformation::THandleType::hetReferencePoint);
    EXPECT_NEAR(reference.Fx - topLeft.Fx, 1.0, 1e-9);
    EXPECT_NEAR(reference.Fy - topLeft.Fy, 2.0, 1e-9);
    FDriver->tap(vk::Escape);
}

TEST_F(BrushTransformationTools, anAltDragStampsTheActiveFrameAndACtrlDragEveryBrushFrameOneStepEach) {
    TProjectLayerStack& layers = project().getLayerStack();
    layers.setDimensions(layers.getEnabledPlanes(), 40, 30, 4);
    project().setActiveFrameIndex(2);
    makeBrush(8, 6, 3);
    brush().setCurrentFrameIndex(2);
    TOperationHistory& history = project().getOperationHistory();
    const int32_t start = history.getCount();

    place(T::tlFourPointBrushTransformation, TPoint{10, 8});
    // Alt: the brush's current frame into the active project frame, where the object was.
    // Grabbed away from the handles: the object moves by 10 to (20, 8).
    FDriver->move(TFloatPoint::from(12.5, 12.5));
    FDriver->keyDown(vk::Menu);
    FDriver->drag(
        {TFloatPoint::from(12.5, 12.5), TFloatPoint::from(16.5, 12.5), TFloatPoint::from(22.5, 12.5)});
    FDriver->keyUp(vk::Menu);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(projectPixel(2, 10 + x, 8 + y), brush().getFrame(kColor, 2)->getPixel(x, y));
    EXPECT_EQ(projectPixel(1, 10, 8), 0) << "only the active frame";
    EXPECT_EQ(projectPixel(3, 10, 8), 0);

    // Ctrl (the object now at 20, 8): every brush frame, its current frame on the active project frame.
    FDriver->move(TFloatPoint::from(22.5, 12.5));
    FDriver->keyDown(vk::Control);
    FDriver->drag(
        {TFloatPoint::from(22.5, 12.5), TFloatPoint::from(24.5, 14.5), TFloatPoint::from(25.5, 15.5)});
    FDriver->keyUp(vk::Control);
    for (int32_t f = 1; f <= 3; ++f)
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x)
                ASSERT_EQ(projectPixel(f, 20 + x, 8 + y), brush().getFrame(kColor, f)->getPixel(x, y)) << f;
    EXPECT_EQ(projectPixel(4, 20, 8), 0);

    FDriver->tap(vk::Return);
    EXPECT_EQ(history.getCount(), start + 2) << "the two stamps, one step each";
    ASSERT_TRUE(history.jumpTo(history.getPosition() - 1, nullptr));
    EXPECT_EQ(projectPixel(1, 20, 8), 0);
    EXPECT_NE(projectPixel(2, 10, 8), 0);
    ASSERT_TRUE(history.jumpTo(history.getPosition() - 1, nullptr));
    EXPECT_EQ(projectPixel(2, 10, 8), 0);
}

} // namespace qvtest_brush_transformation_tools
