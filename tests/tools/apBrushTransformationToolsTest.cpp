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
#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apShapedCanvasOverlay.h"
#include "canvas/laFloatingPixelsOverlay.h"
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
#include "tools/framework/apToolSettingsEvents.h"
#include "tools/framework/apTransformation.h"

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

// The error texts shown to the user: message boxes and notifications.
class TMessageLog : public TAppEventHandler {
public:
    explicit TMessageLog(std::vector<std::string>& texts) : FTexts(texts) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr ||
               dynamic_cast<const TNotificationDisplayEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        if (auto* box = dynamic_cast<TMessagePopupEvent*>(&event))
            FTexts.push_back(box->getText());
        else if (auto* note = dynamic_cast<TNotificationDisplayEvent*>(&event))
            FTexts.push_back(note->getText());
    }

private:
    std::vector<std::string>& FTexts;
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
        getAppEventQueue()->addHandler(std::make_unique<TMessageLog>(messages));
        makeBrush(4, 3, 1);
        FDriver->select(T::tlPaintContinuous);
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
        TTransFormationMap::setMaxEntries(TTransFormationMap::kDefaultMaxEntries);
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

    TFloatingPixelsOverlay* preview() {
        return dynamic_cast<TFloatingPixelsOverlay*>(
            project().getLayerStack().getOverlays().find("pixelTransformation"));
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    int32_t modifications = 0;
    std::vector<std::string> messages;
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

// Ctrl stamps every brush frame so that the brush's current frame lands on
// the active project frame: brush frame 3 on project frame 2 puts brush frame
// 2 on frame 1 and frame 4 on frame 3; brush frame 1 would fall before the
// first project frame and is left out, project frame 4 gets nothing.
TEST_F(BrushTransformationTools, aCtrlStampAlignsTheCurrentBrushFrameWithTheActiveProjectFrame) {
    TProjectLayerStack& layers = project().getLayerStack();
    layers.setDimensions(layers.getEnabledPlanes(), 40, 30, 4);
    project().setActiveFrameIndex(2);
    makeBrush(6, 4, 4);
    brush().setCurrentFrameIndex(3);
    TOperationHistory& history = project().getOperationHistory();
    const int32_t start = history.getCount();

    place(T::tlFourPointBrushTransformation, TPoint{10, 8});
    FDriver->move(TFloatPoint::from(12.5, 10.5));
    FDriver->keyDown(vk::Control);
    FDriver->drag(
        {TFloatPoint::from(12.5, 10.5), TFloatPoint::from(16.5, 10.5), TFloatPoint::from(22.5, 10.5)});
    FDriver->keyUp(vk::Control);
    // Project frame f holds brush frame f + 1 at the place where the drag began.
    for (int32_t f = 1; f <= 4; ++f)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                const uint8_t expected = f <= 3 ? brush().getFrame(kColor, f + 1)->getPixel(x, y) : 0;
                ASSERT_EQ(projectPixel(f, 10 + x, 8 + y), expected) << "frame " << f << " " << x << "," << y;
            }
    FDriver->tap(vk::Return);
    EXPECT_EQ(history.getCount(), start + 1) << "the stamp is one step";
    ASSERT_TRUE(history.jumpTo(history.getPosition() - 1, nullptr));
    for (int32_t f = 1; f <= 3; ++f)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                ASSERT_EQ(projectPixel(f, 10 + x, 8 + y), 0) << "undone in frame " << f;
}

// Prepared with the cursor outside the canvas, the brush waits out of sight
// at (-width, -height); entering the canvas brings it under the cursor.
TEST_F(BrushTransformationTools, preparedOutsideTheCanvasTheBrushWaitsOffSightAndFollowsTheCursorIn) {
    for (T id : {T::tlFourPointBrushTransformation, T::tlRotateBrush, T::tlSkewBrush}) {
        makeBrush(5, 3, 1);
        FDriver->select(T::tlPaintContinuous);
        FDriver->leave();
        FDriver->select(id);
        TAbstractFourPointPixelTransformationTool& t = tool(id);
        ASSERT_EQ(t.getMode(), TAbstractPixelTransformationTool::TMode::tmPlace);
        const TRectangle waiting = t.getHandler().getTransformation().getTargetArea();
        EXPECT_EQ(waiting.getTopLeft(), (TPoint{-5, -3})) << int(id);
        EXPECT_EQ(waiting.getSizeAsPoint(), (TPoint{5, 3}));

        FDriver->enter(TFloatPoint::from(20.2, 12.2));
        const TRectangle shown = t.getHandler().getTransformation().getTargetArea();
        EXPECT_EQ(shown.getTopLeft(), brush().getOrigin(TFloatPoint::from(20.2, 12.2), true)) << int(id);
        EXPECT_EQ(shown.getTopLeft(), (TPoint{20, 12}));
        EXPECT_EQ(shown.getSizeAsPoint(), (TPoint{5, 3}));
        ASSERT_NE(preview(), nullptr);
        EXPECT_TRUE(preview()->isVisible()) << "the brush shows at the cursor";
        FDriver->move(TFloatPoint::from(25.2, 14.2));
        EXPECT_EQ(t.getHandler().getTransformation().getTargetArea().getTopLeft(), (TPoint{25, 14}));
        FDriver->tap(vk::Escape);
    }
}

// Only the handle visibility changed: the handles follow it, and the
// provider and the mapper stay the objects they were (nothing is rebuilt);
// any other change of the settings rebuilds them.
TEST_F(BrushTransformationTools, aHandleVisibilityChangeRebuildsNothingAnyOtherSettingsChangeDoes) {
    using E = TTransformationSettingsElement;
    place(T::tlFourPointBrushTransformation, TPoint{10, 8});
    TAbstractFourPointPixelTransformationTool& t = tool(T::tlFourPointBrushTransformation);
    const std::shared_ptr<ITransformationProvider> provider = t.getTransformationProvider();
    const std::shared_ptr<ITransformationMapper> mapper = t.getTransformationMapper();
    ASSERT_NE(provider, nullptr);
    TTransformationHandleCanvasOverlay* corner =
        t.getHandler().getHandleOverlay(TFourPointTransformation::THandleType::hetTopLeft);
    ASSERT_NE(corner, nullptr);
    ASSERT_TRUE(corner->getVisible());

    transformationSettings.showHandles = false;
    processAppEventNow(std::make_unique<TTransformationSettingsChangedEvent>(
        transformationSettings, TTransformationSettingsElements{E::tsHandlesVisibility}));
    EXPECT_FALSE(corner->getVisible());
    EXPECT_EQ(t.getTransformationProvider(), provider) << "the provider was rebuilt";
    EXPECT_EQ(t.getTransformationMapper(), mapper) << "the processing was refreshed";

    processAppEventNow(std::make_unique<TTransformationSettingsChangedEvent>(
        transformationSettings,
        TTransformationSettingsElements{E::tsHandlesVisibility, E::tsPostprocessing}));
    EXPECT_NE(t.getTransformationProvider(), provider);
    EXPECT_NE(t.getTransformationMapper(), mapper);
    FDriver->tap(vk::Escape);
}

// Without memory for the transformed brush (its map cannot be made),
// finishing keeps the brush, says so once and changes nothing else.
TEST_F(BrushTransformationTools, finishingWithoutMemoryForTheTransformedBrushKeepsTheBrushAndSaysSo) {
    makeBrush(4, 3, 2);
    const TRows before = brushRows(brush()), beforeSecond = brushRows(brush(), 2);
    place(T::tlFourPointBrushTransformation, TPoint{10, 8});
    // Turned without a preview, so that finishing must build the 3 x 4 map
    // (12 entries) for the first time; the limit leaves no room for it.
    tool(T::tlFourPointBrushTransformation).getHandler().getTransformation().rotate(-90);
    modifications = 0;
    messages.clear();
    TTransFormationMap::setMaxEntries(11);
    FDriver->tap(vk::Return);
    TTransFormationMap::setMaxEntries(TTransFormationMap::kDefaultMaxEntries);
    EXPECT_EQ(brush().getWidth(), 4);
    EXPECT_EQ(brush().getHeight(), 3);
    EXPECT_EQ(brush().getFrameCount(), 2);
    EXPECT_EQ(brushRows(brush()), before);
    EXPECT_EQ(brushRows(brush(), 2), beforeSecond);
    EXPECT_EQ(modifications, 0);
    EXPECT_EQ(messages, std::vector<std::string>{getText("STRING_CONST.0016")});
    EXPECT_EQ(FDriver->toolInUse()->getId(), T::tlPaintContinuous);
}

// The handles allow one pixel more on a side than a brush may have: at
// 32,768 pixels the brush stays as it was and the brush-size message shows
// (once, and no memory message); at 32,767 the brush takes the new size.
TEST_F(BrushTransformationTools, aTransformedBrushOverTheBrushSideLimitIsRefusedWithTheBrushSizeMessage) {
    using THandle = TFourPointTransformation::THandleType;
    struct TCase {
        int32_t width;
        bool accepted;
    };
    for (const TCase c :
         {TCase{TBitmapBrush::kMaxBrushSide + 1, false}, TCase{TBitmapBrush::kMaxBrushSide, true}}) {
        SCOPED_TRACE(c.width);
        makeBrush(4, 1, 1);
        const TRows before = brushRows(brush());
        place(T::tlFourPointBrushTransformation, TPoint{0, 8});
        TFourPointTransformation& t =
            tool(T::tlFourPointBrushTransformation).getHandler().getTransformation();
        // Stretched to the width: the left edge stays at 0.5, the right one moves.
        const double right = 0.5 + c.width - 1;
        t.setPosition(THandle::hetTopRight, TFloatPoint::from(right, 8.5));
        t.setPosition(THandle::hetBottomRight, TFloatPoint::from(right, 8.5));
        processAppEventNow(std::make_unique<TTransformationOperationTriggered>(
            TTransformationOperationTriggered::TOperation::opTransformationModifiedSeparately));
        ASSERT_EQ(t.getTargetArea().width, c.width) << "the handles allow the width";
        modifications = 0;
        messages.clear();
        FDriver->tap(vk::Return);
        EXPECT_EQ(FDriver->toolInUse()->getId(), T::tlPaintContinuous);
        if (c.accepted) {
            EXPECT_EQ(brush().getWidth(), c.width);
            EXPECT_EQ(brush().getHeight(), 1);
            EXPECT_EQ(modifications, 1);
            EXPECT_TRUE(messages.empty());
            const TFrame& frame = *brush().getFrame(kColor, 1);
            EXPECT_EQ(frame.getPixel(0, 0), before[0][0]);
            EXPECT_EQ(frame.getPixel(c.width - 1, 0), before[0][3]);
        } else {
            EXPECT_EQ(brush().getWidth(), 4);
            EXPECT_EQ(brushRows(brush()), before);
            EXPECT_EQ(modifications, 0);
            EXPECT_EQ(messages, std::vector<std::string>{getText("STRING_CONST.0214")});
        }
    }
}

} // namespace qvtest_brush_transformation_tools
