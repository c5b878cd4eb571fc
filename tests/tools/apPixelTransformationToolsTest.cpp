// The canvas pixel transformation tools (free, rotate, scale, skew) driven
// through the canvas: they start on the pixel selection (cut into a new
// floating selection) or on a floating selection that exists already, the
// handles transform it, Enter places it, Esc takes everything back, Del
// discards it, Alt and Ctrl drags of the object stamp copies. Expected
// pixels are computed here from the pixels of the project before the tool.

#include "tools/apPixelTransformationTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "canvas/laFloatingPixelsOverlay.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/history/selection/hiPasteToFloatingSelectionOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/apTimeLine.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apFrameClipboard.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
#include "pixeldata/apScaling.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/apFourPointTransformation.h"
#include "tools/apFourPointTransformationOperation.h"
#include "tools/apFourPointTransformationProvider.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/apToolSettingsEvents.h"
#include "tools/framework/apTransformation.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace qvtest_pixel_transformation_tools {

constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;
constexpr uint8_t kDelete = 0x2E;
using T = TToolIdentifier;
using THandle = TFourPointTransformation::THandleType;
using TTool = TAbstractFourPointPixelTransformationTool;
// Every frame's pixels, frame 1 first, row by row.
using TShot = std::vector<std::vector<uint8_t>>;

class TNotificationLog : public TAppEventHandler {
public:
    explicit TNotificationLog(std::vector<TNotificationKind>& kinds) : FKinds(kinds) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TNotificationDisplayEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        FKinds.push_back(dynamic_cast<TNotificationDisplayEvent&>(event).getKind());
    }

private:
    std::vector<TNotificationKind>& FKinds;
};

uint8_t pattern(int32_t frame, int32_t x, int32_t y) {
    return uint8_t(20 + (frame * 37 + x * 5 + y * 11 + (x * y) % 7) % 200);
}

// Nearest source index of target index i when n source pixels are spread
// over m target pixels, corner pixel centre onto corner pixel centre (m - 1
// odd keeps every ratio off a half).
int32_t nearest(int32_t i, int32_t n, int32_t m) {
    return int32_t(std::lround(double(n - 1) * i / double(m - 1)));
}

class PixelTransformationTools : public ::testing::Test {
protected:
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        transformationSettings = TTransformationSettings{};
        FSavedMaxEntries = TTransFormationMap::getMaxEntries();
        // Projects own a floating selection, as in the editor.
        FSavedFactories = getProjectPartFactories();
        registerFloatingSelectionProjectPart();
        FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
        getAppEventQueue()->addHandler(std::make_unique<TNotificationLog>(notifications));
        FDriver->select(T::tlPaintContinuous);
    }
    void TearDown() override {
        TTransFormationMap::setMaxEntries(FSavedMaxEntries);
        FDriver.reset();
        setProjectPartFactories(FSavedFactories);
        freeShortcutSets();
        transformationSettings = TTransformationSettings{};
    }

    TProject& project() { return FDriver->project(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    TProjectLayer& layer() { return *project().getLayerStack().getActiveLayer(); }
    TFrame& layerFrame(int32_t frame) { return *layer().getFramePlanes()->getFrame(kColor, frame); }
    TTool& tool(T id) { return dynamic_cast<TTool&>(*FDriver->toolManager().findTool(id)); }
    T toolInUse() { return FDriver->toolInUse()->getId(); }
    TFloatingPixelDefinition* floating() { return project().getFloatingPixelDefinition(); }
    bool floatingActive() { return floating() != nullptr && floating()->isActive(); }

    // frames frames of the pattern; the layer's transparent colour stays out of it.
    void makeProject(int32_t frames) {
        ASSERT_TRUE(project().setFrameCount(frames));
        // The frame the time line shows as focused, as in the editor.
        project().getTimeLine().getSelection().setFocused(project().getActiveFrameIndex());
        const int32_t transparent = layer().getTransparentColor();
        ASSERT_TRUE(transparent < 20 || transparent >= 220) << transparent;
        // Colours far apart, for the nearest-colour search of the bilinear mapper.
        TRGBTable8 palette;
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) & 255), 0};
        for (int32_t f = 1; f <= frames; ++f)
            layerFrame(f).setPalette(palette, TFramePaletteStorageMode::fpsOverrideBackup);
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    layerFrame(f).setPixel(x, y, pattern(f, x, y));
    }
    TShot shot() {
        TShot result;
        for (int32_t f = 1; f <= project().getFrameCount(); ++f) {
            std::vector<uint8_t> pixels;
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    pixels.push_back(layerFrame(f).getPixel(x, y));
            result.push_back(pixels);
        }
        return result;
    }
    static uint8_t at(const TShot& s, int32_t frame, int32_t x, int32_t y) {
        return s[size_t(frame - 1)][size_t(y) * kWidth + size_t(x)];
    }
    // Frame 1 after Enter: the 6 x 4 pixels at (8, 6) of the original scaled
    // onto 10 x 8 at the same place, the rest as the cut left it.
    static void expectSixByFourScaledOntoTenByEight(const TShot& placed, const TShot& original, const TShot& cut) {
        const TRectangle target{8, 6, 10, 8};
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(at(placed, 1, x, y), target.isInArea(x, y) ? at(original, 1, 8 + nearest(x - 8, 6, 10),
                                                                          6 + nearest(y - 6, 4, 8))
                                                                     : at(cut, 1, x, y))
                    << x << "," << y;
    }

    // The user's rectangle selection.
    void selectRectangle(const TRectangle& area) {
        TPixelSelectionUtil::ensurePixelSelection(project(), false);
        TPixelSelection& selection = project().getPixelSelection();
        selection.getMap()->clear();
        selection.getMap()->fill(area, true);
        project().backupPixelSelection();
    }
    bool selected(int32_t x, int32_t y) {
        const TPixelSelection& selection = project().getPixelSelection();
        return selection.getActive() && selection.getMap() != nullptr && selection.getMap()->getValue(x, y);
    }
    // The pixels of floating frame f, row by row.
    std::vector<uint8_t> floatingPixels(int32_t f) {
        std::vector<uint8_t> result;
        const TFrame& frame = *floating()
                                   ->getPixelData()
                                   ->getLayers()
                                   .front()
                                   ->getFrameProvider()
                                   ->getSourceFramePlanes()
                                   ->getFrame(kColor, f);
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                result.push_back(frame.getPixel(x, y));
        return result;
    }
    TProjectOverlay* overlay(const char* id) { return project().getLayerStack().getOverlays().find(id); }

    // A floating selection lifted out of the layer as the lift command does.
    void liftFloatingSelection(const TRectangle& area) {
        selectRectangle(area);
        std::unique_ptr<TFloatingSelectionCreateOperation> lift =
            TFloatingSelectionUtils::createFromSelection(project(), true, true);
        ASSERT_NE(lift, nullptr);
        history().append(std::move(lift));
        ASSERT_TRUE(floatingActive());
    }
    // Pixels of the clipboard pasted at the place as the paste command does.
    // A fresh one-frame project whose floating selection of the area was
    // pasted or lifted from the layer before any tool runs.
    void freshProjectWithFloatingSelection(bool pasted, const TRectangle& area) {
        TearDown();
        SetUp();
        makeProject(1);
        if (pasted)
            pasteFloatingSelection(area);
        else
            liftFloatingSelection(area);
    }
    void pasteFloatingSelection(const TRectangle& area) {
        TFramePlanes planes(false);
        ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColor}, area.width, area.height, 1));
        for (int32_t y = 0; y < area.height; ++y)
            for (int32_t x = 0; x < area.width; ++x)
                planes.getFrame(kColor, 1)->setPixel(x, y, uint8_t(230 + (x * 3 + y * 7) % 20));
        TFloatingPixelDefinition content(project().getUid());
        ASSERT_TRUE(content.setup(planes, 0));
        content.setOffset(area.getTopLeft());
        TFrameClipboard clipboard;
        ASSERT_TRUE(clipboard.setData(content));
        auto paste = TPasteToFloatingSelectionOperation::execute(&project(), clipboard,
                                                                 project().getSizeAsRectangle(), false);
        ASSERT_NE(paste, nullptr);
        history().append(std::move(paste));
        ASSERT_TRUE(floatingActive());
        ASSERT_EQ(floating()->getProjectArea(), area);
    }

    // A handle (or the object) dragged with the mouse, the cursor over it first.
    void drag(const TFloatPoint& from, const TFloatPoint& to) {
        FDriver->move(from);
        FDriver->drag({from, from.median(to), to});
    }
    TFloatPoint corner(T id, THandle handle) {
        return tool(id).getHandler().getTransformation().getPosition(handle);
    }

    // The "pixelTransformation" overlay previews the plain 6 x 4 source of
    // project frame 1 at area's top-left through a nearest-neighbour mapper,
    // stretched onto width x height.
    void expectPlainPreview(const TShot& original, TPoint sourceTopLeft, int32_t width, int32_t height) {
        auto* preview = dynamic_cast<TFloatingPixelsOverlay*>(overlay(kPixelTransformationOverlayId));
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(preview->isReady());
        EXPECT_NE(
            dynamic_cast<TNearestNeighbourTransformationMapper*>(preview->getTransformationMapper().get()),
            nullptr);
        const std::shared_ptr<ILayerDataProvider>& previewSource = preview->getLayerDataProvider();
        ASSERT_NE(previewSource, nullptr);
        std::shared_ptr<IFrameProvider> frames =
            previewSource->getFrames(previewSource->getLayerIds().front());
        EXPECT_EQ(frames->getFrameWidth(), 6) << "no Scale3x in the preview";
        EXPECT_EQ(frames->getFrameHeight(), 4);
        ITransformationProvider& provider = *preview->getTransformationProvider();
        ASSERT_EQ(provider.getTransFormationMap()->getWidth(), width);
        ASSERT_EQ(provider.getTransFormationMap()->getHeight(), height);
        TFramePlanes target(false);
        ASSERT_TRUE(target.setDimensions(TPlaneTypeSet{kColor}, width, height, 1));
        preview->getTransformationMapper()->transform(provider, *frames, target, 1);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(target.getFrame(kColor, 1)->getPixel(x, y),
                          at(original, 1, sourceTopLeft.x + nearest(x, 6, width),
                             sourceTopLeft.y + nearest(y, 4, height)))
                    << x << "," << y;
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    std::vector<TNotificationKind> notifications;
    int64_t FSavedMaxEntries = 0;
    TProjectPartFactories FSavedFactories;
};

TEST_F(PixelTransformationTools, eachToolTransformsTheCanvasInItsHandlerMode) {
    using M = TFourPointTransformationHandler::TMode;
    const std::vector<std::pair<T, M>> table = {{T::tlFourPointPixelTransformation, M::fptmFree},
                                                {T::tlRotatePixels, M::fptmRotateOnly},
                                                {T::tlScalePixels, M::fptmResizeOnly},
                                                {T::tlSkewPixels, M::fptmSkewOnly}};
    for (const auto& [id, mode] : table) {
        EXPECT_EQ(tool(id).getHandler().getMode(), mode);
        EXPECT_EQ(tool(id).getSourceType(), TAbstractPixelTransformationTool::TSourceType::stCanvas);
    }
}

// Without a pixel selection (none, or an active but empty one) and without a
// floating selection there is nothing to transform: the tool that was in use
// is in use again and nothing was recorded.
TEST_F(PixelTransformationTools, withNothingSelectedAndNoFloatingSelectionThePreviousToolIsActiveAgain) {
    makeProject(1);
    const TShot before = shot();
    for (bool emptySelection : {false, true}) {
        if (emptySelection) selectRectangle(TRectangle::emptyRectangle());
        for (T id :
             {T::tlScalePixels, T::tlFourPointPixelTransformation, T::tlRotatePixels, T::tlSkewPixels}) {
            const int32_t count = history().getCount();
            FDriver->select(id);
            EXPECT_EQ(toolInUse(), T::tlPaintContinuous) << int(id) << " empty selection " << emptySelection;
            EXPECT_EQ(tool(id).getMode(), TAbstractPixelTransformationTool::TMode::tmNone);
            EXPECT_EQ(history().getCount(), count);
            EXPECT_FALSE(floatingActive());
            EXPECT_EQ(shot(), before);
        }
    }
}

// A floating selection that existed before the tool (lifted from the layer,
// or pasted): after handle drags Esc takes every step of the tool back and
// shows that floating selection again, active, with the same pixels at the
// same place; the layer is as it was.
TEST_F(PixelTransformationTools, cancelShowsAFloatingSelectionThatExistedBeforeAgainUnchanged) {
    const TRectangle area{8, 6, 6, 4};
    for (bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "lifted");
        freshProjectWithFloatingSelection(pasted, area);
        const TShot layerBefore = shot();
        const std::vector<uint8_t> pixelsBefore = floatingPixels(1);
        const int32_t position = history().getPosition();
        const int32_t count = history().getCount();
        TProjectOverlay* shown = overlay(kProjectFloatingSelectionOverlayId);
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->isVisible());

        FDriver->select(T::tlFourPointPixelTransformation);
        ASSERT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
        EXPECT_EQ(history().getPosition(), position) << "nothing is cut again";
        EXPECT_FALSE(shown->isVisible()) << "the tool shows the pixels itself";
        EXPECT_FALSE(floating()->getEnabled());
        drag(TFloatPoint{13.5, 9.5}, TFloatPoint{17.5, 13.5});
        drag(TFloatPoint{8.5, 6.5}, TFloatPoint{6.5, 4.5});
        ASSERT_EQ(history().getPosition(), position + 2);
        ASSERT_TRUE(corner(T::tlFourPointPixelTransformation, THandle::hetTopLeft)
                        .equals(TFloatPoint{6.5, 4.5}, 1e-9));

        FDriver->tap(vk::Escape);
        EXPECT_EQ(toolInUse(), T::tlPaintContinuous);
        EXPECT_EQ(history().getPosition(), position);
        EXPECT_EQ(history().getCount(), count) << "the tool's steps are gone";
        EXPECT_EQ(shot(), layerBefore);
        ASSERT_TRUE(floatingActive());
        EXPECT_TRUE(floating()->getEnabled());
        EXPECT_EQ(floating()->getProjectArea(), area);
        EXPECT_EQ(floatingPixels(1), pixelsBefore);
        EXPECT_TRUE(shown->isVisible());
        auto* plain = dynamic_cast<TFloatingPixelsOverlay*>(shown);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->getLayerDataProvider(), floating()->getPixelDataRef());
        EXPECT_FALSE(overlay(kPixelTransformationOverlayId)->isVisible());
    }
}

// Enter on a pasted floating selection: its pixels, scaled from 6 x 4 onto
// 10 x 8, are in the layer; the floating selection is gone; the whole is one
// step, whose undo brings the floating selection back over the untouched layer.
TEST_F(PixelTransformationTools, finishPlacesTheTransformedPastedPixelsAndRemovesTheFloatingSelection) {
    makeProject(1);
    const TRectangle area{8, 6, 6, 4};
    pasteFloatingSelection(area);
    const TShot before = shot();
    const std::vector<uint8_t> source = floatingPixels(1);
    const int32_t position = history().getPosition();

    FDriver->select(T::tlScalePixels);
    ASSERT_EQ(toolInUse(), T::tlScalePixels);
    drag(TFloatPoint{13.5, 9.5}, TFloatPoint{17.5, 13.5});
    ASSERT_TRUE(corner(T::tlScalePixels, THandle::hetBottomRight).equals(TFloatPoint{17.5, 13.5}, 1e-9));
    FDriver->tap(vk::Return);

    EXPECT_EQ(toolInUse(), T::tlPaintContinuous);
    EXPECT_FALSE(floatingActive());
    EXPECT_EQ(history().getPosition(), position + 1) << "one step";
    const TRectangle scaled{8, 6, 10, 8};
    const TShot after = shot();
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t expected = at(before, 1, x, y);
            if (scaled.isInArea(x, y))
                expected = source[size_t(nearest(y - 6, 4, 8) * 6 + nearest(x - 8, 6, 10))];
            ASSERT_EQ(at(after, 1, x, y), expected) << x << "," << y;
        }

    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(shot(), before);
    ASSERT_TRUE(floatingActive());
    EXPECT_EQ(floating()->getProjectArea(), area);
    EXPECT_EQ(floatingPixels(1), source);
}

// Undo while the tool runs steps back through the handle drags one at a
// time; it stops at the cut (tool-made floating selection) or at the start
// (floating selection that was there before), and redo steps forward again.
TEST_F(PixelTransformationTools, undoWhileTheToolRunsStepsBackThroughHandleDragsButNeverPastTheStart) {
    const TRectangle area{8, 6, 6, 4};
    for (bool preexisting : {false, true}) {
        SCOPED_TRACE(preexisting ? "floating selection before" : "cut by the tool");
        TearDown();
        SetUp();
        makeProject(1);
        const TShot original = shot();
        if (preexisting)
            liftFloatingSelection(area);
        else
            selectRectangle(area);
        const int32_t start = history().getPosition();
        FDriver->select(T::tlFourPointPixelTransformation);
        ASSERT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
        const int32_t afterCut = history().getPosition();
        EXPECT_EQ(afterCut, start + (preexisting ? 0 : 1));
        const TShot cut = shot();
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (!area.isInArea(x, y)) {
                    ASSERT_EQ(at(cut, 1, x, y), at(original, 1, x, y));
                }

        const std::vector<TFloatPoint> corners = {{13.5, 9.5}, {17.5, 13.5}, {21.5, 15.5}, {25.5, 19.5}};
        for (size_t i = 1; i < corners.size(); ++i)
            drag(corners[i - 1], corners[i]);
        ASSERT_EQ(history().getPosition(), afterCut + 3);
        for (size_t i = corners.size() - 1; i > 0; --i) {
            ASSERT_TRUE(history().undo(nullptr));
            EXPECT_TRUE(corner(T::tlFourPointPixelTransformation, THandle::hetBottomRight)
                            .equals(corners[i - 1], 1e-9))
                << i;
            EXPECT_EQ(history().getPosition(), afterCut + int32_t(i) - 1);
        }
        // Refused: the cut stays, the tool runs on.
        EXPECT_FALSE(history().undo(nullptr));
        EXPECT_EQ(history().getPosition(), afterCut);
        EXPECT_EQ(shot(), cut);
        EXPECT_TRUE(floatingActive());
        EXPECT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
        ASSERT_TRUE(history().redo(nullptr));
        EXPECT_TRUE(
            corner(T::tlFourPointPixelTransformation, THandle::hetBottomRight).equals(corners[1], 1e-9));

        FDriver->tap(vk::Escape);
        EXPECT_EQ(history().getPosition(), start);
        EXPECT_EQ(shot(), preexisting ? cut : original);
    }
}

// Four frames, frames 2 and 3 selected, frame 2 active: the selection is cut
// from frames 2 and 3 and scaled from 6 x 4 onto 10 x 8. An Alt drag of the
// object leaves a copy at frame 2 only, a Ctrl drag one in frames 2 and 3
// (each its own frame's pixels); the tool stays; each stamp is one step.
TEST_F(PixelTransformationTools, altAndCtrlDragsOfTheObjectStampTheActiveFrameOrEveryFloatingFrame) {
    makeProject(4);
    const TShot original = shot();
    project().getTimeLine().getSelection().clear();
    project().getTimeLine().getSelection().select(2, 3, true);
    project().setActiveFrameIndex(2);
    const TRectangle area{8, 6, 6, 4};
    selectRectangle(area);
    const int32_t start = history().getPosition();
    FDriver->select(T::tlFourPointPixelTransformation);
    ASSERT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
    ASSERT_EQ(floating()->getPixelData()->getFrameCount(), 2);
    ASSERT_EQ(floating()->getPixelData()->getFirstProjectFrameIndex(), 2);
    const TShot cut = shot();
    for (int32_t f : {1, 4})
        ASSERT_EQ(cut[size_t(f - 1)], original[size_t(f - 1)]) << f;
    ASSERT_NE(at(cut, 2, 8, 6), at(original, 2, 8, 6));
    ASSERT_NE(at(cut, 3, 8, 6), at(original, 3, 8, 6));

    drag(TFloatPoint{13.5, 9.5}, TFloatPoint{17.5, 13.5});
    // The scaled pixels of project frame f at (x, y) inside the 10 x 8 object.
    auto scaled = [&](int32_t f, int32_t x, int32_t y) {
        return at(original, f, 8 + nearest(x, 6, 10), 6 + nearest(y, 4, 8));
    };

    // Alt, grabbed inside the object away from the handles: a copy where the
    // object is, then the object moves 10 to the right.
    const int32_t beforeAlt = history().getPosition();
    FDriver->move(TFloatPoint{11.5, 11.5});
    FDriver->keyDown(vk::Menu);
    FDriver->drag({TFloatPoint{11.5, 11.5}, TFloatPoint{15.5, 11.5}, TFloatPoint{21.5, 11.5}});
    FDriver->keyUp(vk::Menu);
    EXPECT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
    ASSERT_TRUE(
        corner(T::tlFourPointPixelTransformation, THandle::hetTopLeft).equals(TFloatPoint{18.5, 6.5}, 1e-9));
    const TShot alt = shot();
    for (int32_t f = 1; f <= 4; ++f)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool inStamp = f == 2 && x >= 8 && x < 18 && y >= 6 && y < 14;
                ASSERT_EQ(at(alt, f, x, y), inStamp ? scaled(2, x - 8, y - 6) : at(cut, f, x, y))
                    << f << ": " << x << "," << y;
            }
    // The stamp, then the move.
    ASSERT_EQ(history().getPosition(), beforeAlt + 2);
    EXPECT_EQ(dynamic_cast<TFourPointTransformationOperation*>(history().getOperation(beforeAlt + 1)),
              nullptr);
    EXPECT_NE(dynamic_cast<TFourPointTransformationOperation*>(history().getOperation(beforeAlt + 2)),
              nullptr);

    // Ctrl at the object's new place (18, 6): frames 2 and 3, each its own pixels.
    const int32_t beforeCtrl = history().getPosition();
    FDriver->move(TFloatPoint{21.5, 11.5});
    FDriver->keyDown(vk::Control);
    FDriver->drag({TFloatPoint{21.5, 11.5}, TFloatPoint{22.5, 12.5}, TFloatPoint{24.5, 14.5}});
    FDriver->keyUp(vk::Control);
    EXPECT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
    const TShot ctrl = shot();
    for (int32_t f = 1; f <= 4; ++f)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool inStamp = (f == 2 || f == 3) && x >= 18 && x < 28 && y >= 6 && y < 14;
                ASSERT_EQ(at(ctrl, f, x, y), inStamp ? scaled(f, x - 18, y - 6) : at(alt, f, x, y))
                    << f << ": " << x << "," << y;
            }
    ASSERT_EQ(history().getPosition(), beforeCtrl + 2);
    EXPECT_EQ(dynamic_cast<TFourPointTransformationOperation*>(history().getOperation(beforeCtrl + 1)),
              nullptr);

    // Each stamp goes with one undo (after the move that followed it).
    ASSERT_TRUE(history().undo(nullptr));
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(shot(), alt);
    ASSERT_TRUE(history().undo(nullptr));
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(shot(), cut);
    EXPECT_EQ(toolInUse(), T::tlFourPointPixelTransformation);

    // Redone and finished: the stamps and the placed object are one step over the start.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(history().redo(nullptr));
    EXPECT_EQ(shot(), ctrl);
    FDriver->tap(vk::Return);
    EXPECT_EQ(history().getPosition(), start + 1);
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(shot(), original);
}

// Frames 1 and 3 of four selected (not one run), frame 3 active: a Ctrl
// drag stamps frames 1 and 3 with their own scaled pixels, frames 2 and 4
// stay; Enter places both and undoes as one step.
TEST_F(PixelTransformationTools, aCtrlStampOverFramesThatAreNotOneRunHitsExactlyThoseFrames) {
    makeProject(4);
    const TShot original = shot();
    project().getTimeLine().getSelection().clear();
    project().getTimeLine().getSelection().select(1, true);
    project().getTimeLine().getSelection().select(3, true);
    project().setActiveFrameIndex(3);
    const TRectangle area{8, 6, 6, 4};
    selectRectangle(area);
    const int32_t start = history().getPosition();
    FDriver->select(T::tlFourPointPixelTransformation);
    ASSERT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
    const TShot cut = shot();
    for (int32_t f = 1; f <= 4; ++f)
        EXPECT_EQ(cut[size_t(f - 1)] == original[size_t(f - 1)], f == 2 || f == 4) << f;
    drag(TFloatPoint{13.5, 9.5}, TFloatPoint{17.5, 13.5});

    FDriver->move(TFloatPoint{11.5, 11.5});
    FDriver->keyDown(vk::Control);
    FDriver->drag({TFloatPoint{11.5, 11.5}, TFloatPoint{15.5, 11.5}, TFloatPoint{21.5, 11.5}});
    FDriver->keyUp(vk::Control);
    const TShot stamped = shot();
    for (int32_t f = 1; f <= 4; ++f)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool inStamp = (f == 1 || f == 3) && x >= 8 && x < 18 && y >= 6 && y < 14;
                ASSERT_EQ(at(stamped, f, x, y),
                          inStamp ? at(original, f, 8 + nearest(x - 8, 6, 10), 6 + nearest(y - 6, 4, 8))
                                  : at(cut, f, x, y))
                    << f << ": " << x << "," << y;
            }

    FDriver->tap(vk::Return);
    const TShot placed = shot();
    for (int32_t f = 1; f <= 4; ++f)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool inObject = (f == 1 || f == 3) && x >= 18 && x < 28 && y >= 6 && y < 14;
                ASSERT_EQ(at(placed, f, x, y),
                          inObject ? at(original, f, 8 + nearest(x - 18, 6, 10), 6 + nearest(y - 6, 4, 8))
                                   : at(stamped, f, x, y))
                    << f << ": " << x << "," << y;
            }
    EXPECT_EQ(history().getPosition(), start + 1);
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(shot(), original);
}

// Del while transforming: the pixels stay cut out, the pixel selection and
// the floating selection are gone, and one undo brings everything back.
TEST_F(PixelTransformationTools, removeFloatingObjectKeepsThePixelsCutAndDropsTheSelectionInOneStep) {
    makeProject(1);
    const TShot original = shot();
    const TRectangle area{8, 6, 6, 4};
    selectRectangle(area);
    const int32_t start = history().getPosition();
    FDriver->select(T::tlSkewPixels);
    ASSERT_EQ(toolInUse(), T::tlSkewPixels);
    const TShot cut = shot();
    ASSERT_NE(cut, original);
    drag(TFloatPoint{13.5, 9.5}, TFloatPoint{16.5, 12.5});
    ASSERT_EQ(history().getPosition(), start + 2);

    FDriver->tap(kDelete);
    EXPECT_EQ(toolInUse(), T::tlPaintContinuous);
    EXPECT_EQ(shot(), cut);
    EXPECT_FALSE(project().getPixelSelection().getActive());
    EXPECT_FALSE(floatingActive());
    EXPECT_EQ(history().getPosition(), start + 1) << "one step";
    EXPECT_EQ(history().getCount(), start + 2);

    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(shot(), original);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(selected(x, y), area.isInArea(x, y)) << x << "," << y;
}

// Del on a floating selection that was there before the tool (lifted or
// pasted): it is dropped with the pixel selection as one step, and that
// step's undo brings both back as they were, the layer untouched.
TEST_F(PixelTransformationTools, removeFloatingObjectOfAnEarlierFloatingSelectionUndoesAsOneStep) {
    const TRectangle area{8, 6, 6, 4};
    for (bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "lifted");
        freshProjectWithFloatingSelection(pasted, area);
        const TShot layerBefore = shot();
        const std::vector<uint8_t> pixelsBefore = floatingPixels(1);
        const int32_t start = history().getPosition();
        ASSERT_TRUE(project().getPixelSelection().getActive());

        FDriver->select(T::tlFourPointPixelTransformation);
        ASSERT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
        drag(TFloatPoint{13.5, 9.5}, TFloatPoint{16.5, 12.5});
        FDriver->tap(kDelete);
        EXPECT_EQ(toolInUse(), T::tlPaintContinuous);
        EXPECT_EQ(shot(), layerBefore) << "nothing placed";
        EXPECT_FALSE(project().getPixelSelection().getActive());
        EXPECT_FALSE(floatingActive());
        EXPECT_EQ(history().getPosition(), start + 1) << "one step";
        EXPECT_EQ(history().getCount(), start + 2);

        ASSERT_TRUE(history().undo(nullptr));
        EXPECT_EQ(history().getPosition(), start);
        EXPECT_EQ(shot(), layerBefore);
        ASSERT_TRUE(floatingActive()) << "the floating selection comes back";
        EXPECT_TRUE(floating()->getEnabled());
        EXPECT_EQ(floating()->getProjectArea(), area);
        EXPECT_EQ(floatingPixels(1), pixelsBefore);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(selected(x, y), area.isInArea(x, y)) << x << "," << y;
        // And the step can be redone: both gone again.
        ASSERT_TRUE(history().redo(nullptr));
        EXPECT_FALSE(floatingActive());
        EXPECT_FALSE(project().getPixelSelection().getActive());
        EXPECT_EQ(shot(), layerBefore);
    }
}

// Preview processing off with Scale3x and bilinear: the overlay previews the
// plain source through a nearest-neighbour mapper, while the pixels placed
// by Enter are those of Scale3x and then the bilinear mapper, run here
// directly on the same source and corners.
TEST_F(PixelTransformationTools,
       withoutPreviewProcessingThePreviewIsPlainAndThePlacedPixelsAreScale3xAndBilinear) {
    makeProject(1);
    transformationSettings.previewProcessing = false;
    transformationSettings.preprocessing = TTransformationPreProcessing::tprScale3x;
    transformationSettings.postprocessing = TTransformationPostProcessing::tpoBilinear;
    const TShot original = shot();
    const TRectangle area{8, 6, 6, 4};
    selectRectangle(area);
    FDriver->select(T::tlFourPointPixelTransformation);
    ASSERT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
    const TShot cut = shot();
    drag(TFloatPoint{13.5, 9.5}, TFloatPoint{17.5, 13.5});

    expectPlainPreview(original, TPoint{8, 6}, 10, 8);

    // Independent: the 6 x 4 source, Scale3x, the same corners over the
    // 18 x 12 source, bilinear.
    TFramePlanes source(false);
    ASSERT_TRUE(source.setDimensions(TPlaneTypeSet{kColor}, 6, 4, 1));
    source.getFrame(kColor, 1)->setPalettes(layerFrame(1));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            source.getFrame(kColor, 1)->setPixel(x, y, at(original, 1, 8 + x, 6 + y));
    auto tripled = std::make_unique<TFramePlanes>(false);
    ASSERT_TRUE(tripled->setDimensions(TPlaneTypeSet{kColor}, 18, 12, 1));
    TScaling::scale3x(*source.getFrame(kColor, 1), *tripled->getFrame(kColor, 1));
    TStandardFrameProvider frames;
    frames.setSourceFramePlanes(std::move(tripled));
    // The floating layer's transparent index (an unused one: the layer has none).
    frames.setTransparentColorIndex(
        floating()->getPixelData()->getLayers().front()->getFrameProvider()->getTransparentColorIndex());
    frames.setActiveFrameIndex(1);
    frames.refresh();
    TFourPointTransformation corners;
    corners.assign(tool(T::tlFourPointPixelTransformation).getHandler().getTransformation());
    corners.resizeSource(TPoint{18, 12});
    TFreeFourPointTransformationProvider provider(corners, TTransformationType::ttLinear);
    provider.update(TRectangle::emptyRectangle(), true);
    ASSERT_EQ(provider.getTransFormationMap()->getWidth(), 10);
    ASSERT_EQ(provider.getTransFormationMap()->getHeight(), 8);
    TFramePlanes expected(false);
    ASSERT_TRUE(expected.setDimensions(TPlaneTypeSet{kColor}, 10, 8, 1));
    expected.getFrame(kColor, 1)->setPalette(*frames.getFrame(kColor)->getRgbTablePtr(),
                                             TFramePaletteStorageMode::fpsOverrideBackup);
    TBilinearTransformationMapper bilinear;
    bilinear.transform(provider, frames, expected, 1);
    // The processing matters here: the result is not the plain nearest neighbour.
    bool differs = false;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x)
            differs |= expected.getFrame(kColor, 1)->getPixel(x, y) !=
                       at(original, 1, 8 + nearest(x, 6, 10), 6 + nearest(y, 4, 8));
    ASSERT_TRUE(differs);

    FDriver->tap(vk::Return);
    EXPECT_EQ(toolInUse(), T::tlPaintContinuous);
    const TShot placed = shot();
    const TRectangle target{8, 6, 10, 8};
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(at(placed, 1, x, y), target.isInArea(x, y)
                                               ? expected.getFrame(kColor, 1)->getPixel(x - 8, y - 6)
                                               : at(cut, 1, x, y))
                << x << "," << y;
    EXPECT_FALSE(transformationSettings.previewProcessing) << "the settings stay as they were";
}

// With preview processing off, a stamp and a copy of the result run with
// the final processing and switch back: the preview goes on plain and
// nearest neighbour, following the handles (also after the next drag).
TEST_F(PixelTransformationTools, withoutPreviewProcessingThePreviewStaysPlainAfterAStampOrACopy) {
    for (bool stamp : {true, false}) {
        SCOPED_TRACE(stamp ? "stamp" : "copy");
        TearDown();
        SetUp();
        makeProject(1);
        transformationSettings.previewProcessing = false;
        transformationSettings.preprocessing = TTransformationPreProcessing::tprScale3x;
        transformationSettings.postprocessing = TTransformationPostProcessing::tpoBilinear;
        const TShot original = shot();
        selectRectangle(TRectangle{8, 6, 6, 4});
        FDriver->select(T::tlFourPointPixelTransformation);
        ASSERT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
        drag(TFloatPoint{13.5, 9.5}, TFloatPoint{17.5, 13.5});
        expectPlainPreview(original, TPoint{8, 6}, 10, 8);
        TFloatPoint bottomRight{17.5, 13.5};
        if (stamp) {
            // An Alt drag of the object: a copy, then the object 10 to the right.
            FDriver->move(TFloatPoint{11.5, 11.5});
            FDriver->keyDown(vk::Menu);
            FDriver->drag({TFloatPoint{11.5, 11.5}, TFloatPoint{15.5, 11.5}, TFloatPoint{21.5, 11.5}});
            FDriver->keyUp(vk::Menu);
            bottomRight = TFloatPoint{27.5, 13.5};
        } else {
            // What the copy command does while the tool runs.
            std::unique_ptr<TFloatingPixelDefinition> copy =
                tool(T::tlFourPointPixelTransformation).createFloatingPixelsFromTransformation();
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->getSize(), (TPoint{10, 8}));
        }
        expectPlainPreview(original, TPoint{8, 6}, 10, 8);
        drag(bottomRight, TFloatPoint{bottomRight.Fx + 2, bottomRight.Fy + 2});
        expectPlainPreview(original, TPoint{8, 6}, 12, 10);
        FDriver->tap(vk::Escape);
    }
}

// The map of a drag can not be had (its entries limited to the size of the
// last one built): the provider keeps that map and its state, the handles go
// back to that state, the user is told; with the memory back the tool goes
// on, and Enter places the last built transformation.
TEST_F(PixelTransformationTools, aMapThatCannotBeHadDuringAHandleDragTakesTheHandlesBackAndTellsTheUser) {
    makeProject(1);
    const TShot original = shot();
    const TRectangle area{8, 6, 6, 4};
    selectRectangle(area);
    FDriver->select(T::tlFourPointPixelTransformation);
    ASSERT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
    TTool& free = tool(T::tlFourPointPixelTransformation);
    const TShot cut = shot();
    drag(TFloatPoint{13.5, 9.5}, TFloatPoint{17.5, 13.5});
    auto* provider =
        dynamic_cast<TBaseFourPointTransformationProvider*>(free.getTransformationProvider().get());
    ASSERT_NE(provider, nullptr);
    const TTransFormationMap& map = *provider->getTransFormationMap();
    ASSERT_EQ(map.getWidth(), 10);
    ASSERT_EQ(map.getHeight(), 8);
    std::vector<std::pair<float, float>> built;
    for (int32_t i = 0; i < 80; ++i)
        built.emplace_back(map.getEntries()[i].x, map.getEntries()[i].y);
    TFourPointTransformation state;
    state.assign(free.getHandler().getTransformation());
    ASSERT_TRUE(notifications.empty());

    TTransFormationMap::setMaxEntries(80);
    drag(TFloatPoint{17.5, 13.5}, TFloatPoint{29.5, 21.5});
    EXPECT_TRUE(provider->hasFailed());
    EXPECT_EQ(free.getTransformationProvider().get(), provider);
    ASSERT_EQ(map.getWidth(), 10);
    ASSERT_EQ(map.getHeight(), 8);
    for (int32_t i = 0; i < 80; ++i) {
        ASSERT_EQ(map.getEntries()[i].x, built[size_t(i)].first) << i;
        ASSERT_EQ(map.getEntries()[i].y, built[size_t(i)].second) << i;
    }
    EXPECT_FALSE(provider->getPreviousTransformation().isCornersDifferent(state, false));
    EXPECT_FALSE(free.getHandler().getTransformation().isCornersDifferent(state, false))
        << "the handles are back where the map was built";
    ASSERT_FALSE(notifications.empty());
    for (TNotificationKind kind : notifications)
        EXPECT_EQ(kind, TNotificationKind::nkError);
    EXPECT_EQ(toolInUse(), T::tlFourPointPixelTransformation);

    TTransFormationMap::setMaxEntries(FSavedMaxEntries);
    FDriver->tap(vk::Return);
    EXPECT_EQ(toolInUse(), T::tlPaintContinuous);
    expectSixByFourScaledOntoTenByEight(shot(), original, cut);
}

// A settings change makes a new provider, whose map must be had anew; when
// memory is short it cannot be. Enter then places nothing and loses nothing:
// the user is told, the tool runs on with the floating pixels and the
// history as they were, and with the memory back Enter places the result.
TEST_F(PixelTransformationTools, finishWhileTheResultCannotBeBuiltLosesNothingAndTheToolRunsOn) {
    makeProject(1);
    const TShot original = shot();
    const TRectangle area{8, 6, 6, 4};
    selectRectangle(area);
    const int32_t start = history().getPosition();
    FDriver->select(T::tlFourPointPixelTransformation);
    ASSERT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
    const TShot cut = shot();
    drag(TFloatPoint{13.5, 9.5}, TFloatPoint{17.5, 13.5});
    const int32_t position = history().getPosition();
    const std::vector<uint8_t> pixels = floatingPixels(1);
    ASSERT_TRUE(notifications.empty());

    TTransFormationMap::setMaxEntries(40);
    transformationSettings.transformationMode = TTransformationType::ttPerspective;
    processAppEventNow(std::make_unique<TTransformationSettingsChangedEvent>(
        transformationSettings,
        TTransformationSettingsElements{TTransformationSettingsElement::tsTransformationMode}));
    ASSERT_EQ(notifications.size(), 1u) << "the new map cannot be had";
    EXPECT_TRUE(corner(T::tlFourPointPixelTransformation, THandle::hetBottomRight)
                    .equals(TFloatPoint{17.5, 13.5}, 1e-9));
    notifications.clear();
    FDriver->tap(vk::Return);
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications.back(), TNotificationKind::nkError);
    EXPECT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
    EXPECT_EQ(shot(), cut);
    EXPECT_EQ(history().getPosition(), position);
    ASSERT_TRUE(floatingActive());
    EXPECT_EQ(floatingPixels(1), pixels);
    EXPECT_TRUE(corner(T::tlFourPointPixelTransformation, THandle::hetBottomRight)
                    .equals(TFloatPoint{17.5, 13.5}, 1e-9));
    EXPECT_TRUE(overlay(kPixelTransformationOverlayId)->isVisible()) << "the preview stays";
    // A copy of the result (the copy command) gets nothing and says so once.
    EXPECT_EQ(tool(T::tlFourPointPixelTransformation).createFloatingPixelsFromTransformation(), nullptr);
    EXPECT_EQ(notifications.size(), 2u);

    TTransFormationMap::setMaxEntries(FSavedMaxEntries);
    FDriver->tap(vk::Return);
    EXPECT_EQ(toolInUse(), T::tlPaintContinuous);
    EXPECT_FALSE(floatingActive());
    EXPECT_EQ(history().getPosition(), start + 1);
    expectSixByFourScaledOntoTenByEight(shot(), original, cut);
}

// An Alt stamp whose pixels can not be built (the same shortage) places
// nothing, says so, and records no step; the drag still moves the object.
TEST_F(PixelTransformationTools, aStampThatCannotBeBuiltPlacesNothingAndTellsTheUser) {
    makeProject(1);
    selectRectangle(TRectangle{8, 6, 6, 4});
    FDriver->select(T::tlFourPointPixelTransformation);
    ASSERT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
    drag(TFloatPoint{13.5, 9.5}, TFloatPoint{17.5, 13.5});
    const TShot before = shot();
    const int32_t position = history().getPosition();

    TTransFormationMap::setMaxEntries(40);
    transformationSettings.transformationMode = TTransformationType::ttPerspective;
    processAppEventNow(std::make_unique<TTransformationSettingsChangedEvent>(
        transformationSettings,
        TTransformationSettingsElements{TTransformationSettingsElement::tsTransformationMode}));
    notifications.clear();
    FDriver->move(TFloatPoint{11.5, 11.5});
    FDriver->keyDown(vk::Menu);
    FDriver->drag({TFloatPoint{11.5, 11.5}, TFloatPoint{15.5, 11.5}, TFloatPoint{21.5, 11.5}});
    FDriver->keyUp(vk::Menu);
    TTransFormationMap::setMaxEntries(FSavedMaxEntries);
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.front(), TNotificationKind::nkError);
    EXPECT_EQ(shot(), before);
    EXPECT_EQ(toolInUse(), T::tlFourPointPixelTransformation);
    // The transformation is the user's, moved 10 to the right.
    EXPECT_TRUE(
        corner(T::tlFourPointPixelTransformation, THandle::hetTopLeft).equals(TFloatPoint{18.5, 6.5}, 1e-9));
    EXPECT_TRUE(corner(T::tlFourPointPixelTransformation, THandle::hetBottomRight)
                    .equals(TFloatPoint{27.5, 13.5}, 1e-9));
    // Only the move is a step.
    ASSERT_EQ(history().getPosition(), position + 1);
    EXPECT_NE(dynamic_cast<TFourPointTransformationOperation*>(history().getOperation(position + 1)),
              nullptr);
    FDriver->tap(vk::Escape);
}

} // namespace qvtest_pixel_transformation_tools
