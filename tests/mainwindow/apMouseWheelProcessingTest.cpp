/*
 * Checks TMouseWheelProcessing, which turns wheel deltas into whole notches and applies one action
 * per turn. The action is zooming, stepping animation or brush frames, cycling palette or gradient
 * colours, resizing the brush, changing halftone slots, stepping tiles or taking a brush from the
 * container. The action comes from the global preferences and the held modifier keys. The fixture
 * builds globals the processing reads: settings, an event queue whose TAnnouncementLog records the
 * announcements, the current brush, a tool manager and a current five-frame project.
 * TPlainZoomView stands behind the zoom calls with simple arithmetic, and TTestWindows reports the
 * modal state and the active view. Several tests call single steps such as cycleColorSlot or
 * modifyBrushSize directly.
 */
#include "mainwindow/apMouseWheelProcessing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMappingUtils.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/apBrushContainer.h"

// A named namespace: the test programs compile several files as one.
namespace wheeltest {

using namespace qv;

using W = TMouseWheelOptions;
using S = TShiftStateItem;
// The indexed colour plane used for the project and the brushes.
constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;

// What the processing announced.
struct TAnnounced {
    // Each list grows in the order announcements arrive, so tests can check both counts and order.
    std::vector<TUiUpdateElementsSet> updates;
    int32_t colourChanges = 0;
    int32_t brushFrameChanges = 0;
    std::vector<bool> brushModifications; // updatePenTipStorage of each
    std::vector<std::string> notifications;
    std::vector<bool> oncePerSession;
};

// Accepts every event and checks each type with its own dynamic_cast rather than an else-chain, so
// an event matching several types is logged under each of them.
class TAnnouncementLog : public TAppEventHandler {
public:
    explicit TAnnouncementLog(TAnnounced& log) : FLog(log) {}
    bool canProcess(const TAppEvent&) override { return true; }
    void process(TAppEvent& event) override {
        if (auto* update = dynamic_cast<TUiUpdateEvent*>(&event))
            FLog.updates.push_back(update->getElements());
        if (dynamic_cast<TDrawingColorChangedEvent*>(&event)) ++FLog.colourChanges;
        if (dynamic_cast<TBrushActiveFrameChangedEvent*>(&event)) ++FLog.brushFrameChanges;
        if (auto* change = dynamic_cast<TBrushModificationEvent*>(&event))
            FLog.brushModifications.push_back(change->getUpdatePenTipStorage());
        if (auto* banner = dynamic_cast<TNotificationDisplayEvent*>(&event)) {
            FLog.notifications.push_back(banner->getText());
            // Logged as once-per-session only when the banner asks for it and has a non-empty
            // registry id.
            FLog.oncePerSession.push_back(banner->getOncePerSession() && !banner->getRegId().empty());
        }
    }

private:
    TAnnounced& FLog;
};

// A view of plain arithmetic: zoom value v shows each project pixel as v
// screen pixels (1 .. 20), the project point at its centre lies at the
// panel's middle, and its paint box lies at a fixed place on the desktop.
class TPlainZoomView : public IMouseWheelZoomView {
public:
    // The desktop position of the canvas's top-left corner; canvas coordinates are desktop ones
    // minus this point.
    static constexpr TPoint kOrigin{400, 300};
    static constexpr int32_t kPanelWidth = 640;
    static constexpr int32_t kPanelHeight = 480;

    // Clamps to 1..20, so zoom 20 plus 1 stays 20 and zoom 1 minus 1 stays 1.
    int32_t getNextZoomValue(int32_t delta) const override { return std::clamp(zoom + delta, 1, 20); }
    TFloatPoint desktopScreenPosToProject(TPoint p) const override {
        return toProject(desktopScreenPosToCanvasPos(p));
    }
    TPoint desktopScreenPosToCanvasPos(TPoint p) const override {
        return TPoint{p.x - kOrigin.x, p.y - kOrigin.y};
    }
    void setZoomValueAndCenter(int32_t value, const TFloatPoint& newCenter) override {
        zoom = value;
        center = newCenter;
        ++zooms;
    }
    // Keeps the project point under canvasPos fixed. It reads that point at the old zoom, then
    // chooses the centre that maps canvasPos back to it at the new zoom. Example: zoom 2, centre x
    // 32, canvas x 200 keeps x = 32 + (200-320)/2 = -28. At zoom 3 the centre x becomes -28 +
    // 120/3 = 12.
    void setZoomValueAligned(int32_t value, TPoint canvasPos, bool) override {
        const TFloatPoint kept = toProject(canvasPos);
        zoom = value;
        center = TFloatPoint::from(kept.Fx - (canvasPos.x - kPanelWidth / 2.0) / zoom,
                                   kept.Fy - (canvasPos.y - kPanelHeight / 2.0) / zoom);
        ++zooms;
    }
    // A fixed area that does not follow the zoom.
    TRectangle getVisibleProjectArea() const override { return TRectangle::fromValues(0, 0, 64, 48); }
    // Inside the 640x480 panel only. The desktop point (10, 10) maps to canvas (-390, -290) and is
    // off the canvas.
    bool isOnCanvas(TPoint p) const override {
        const TPoint c = desktopScreenPosToCanvasPos(p);
        return c.x >= 0 && c.y >= 0 && c.x < kPanelWidth && c.y < kPanelHeight;
    }
    // The panel's middle shows the centre, and each screen pixel is 1/zoom of a project pixel.
    TFloatPoint toProject(TPoint c) const {
        return TFloatPoint::from(center.Fx + (c.x - kPanelWidth / 2.0) / zoom,
                                 center.Fy + (c.y - kPanelHeight / 2.0) / zoom);
    }
    // The desktop point over a canvas point.
    static TPoint screenAt(int32_t canvasX, int32_t canvasY) {
        return TPoint{kOrigin.x + canvasX, kOrigin.y + canvasY};
    }

    // Starts at zoom 2, centred on the middle of the 64x48 project.
    int32_t zoom = 2;
    TFloatPoint center = TFloatPoint::from(32, 24);
    // Counts zoom calls, so a turn that zooms nothing can be told apart from one that set the same
    // value.
    int32_t zooms = 0;
};

class TTestWindows : public IMouseWheelWindows {
public:
    bool isModalDialogOpen() const override { return modal; }
    IMouseWheelZoomView* getActiveZoomView() const override { return view; }
    bool modal = false;
    IMouseWheelZoomView* view = nullptr;
};

// Carries only an identifier, which is all the tool manager needs to tell the magnify tool from a
// paint tool.
class TIdTool : public TCanvasTool {
public:
    explicit TIdTool(TToolIdentifier id) : FId(id) {}
    TToolIdentifier getId() const override { return FId; }

private:
    TToolIdentifier FId;
};

// The default point is canvas (300, 250), inside the panel.
TMouseWheelTurn turn(int32_t delta, TShiftState state = {}, TPoint at = TPlainZoomView::screenAt(300, 250)) {
    TMouseWheelTurn result;
    result.delta = delta;
    result.state = state;
    result.screenPos = at;
    return result;
}

// A project of a few frames, current; the brush, tools, drawing values and
// the event queue around it.
class TMouseWheelTest : public qvtest::TSettingsFolderTest {
protected:
    static constexpr int32_t kFrames = 5;

    // The settings store is created before the preferences are saved, and the queue before its log
    // handler. The tool manager gets a paint tool and the magnify tool, with the paint tool
    // active. The 64x48 five-frame project becomes current, the brush is a 10x10 rectangle, and
    // all four modifier actions start as plain zoom.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createSettingsStore();
        FSavedPreferences = preferences;
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TAnnouncementLog>(FAnnounced));
        createCurrentBrush();
        createToolManager();
        getToolManager()->addTool(std::make_unique<TIdTool>(TToolIdentifier::tlPaintContinuous));
        getToolManager()->addTool(std::make_unique<TIdTool>(TToolIdentifier::tlMagnify));
        getToolManager()->setActiveTool(TToolIdentifier::tlPaintContinuous);
        FProject = std::make_unique<TProject>();
        ASSERT_TRUE(FProject->getLayerStack().setDimensions(TPlaneTypeSet{kColour}, 64, 48, 1));
        ASSERT_TRUE(FProject->setFrameCount(kFrames));
        setCurrentProject(FProject.get());
        getCurrentBrush()->createRectangle(10, 10);
        FWindows.view = &FView;
        FWheel.setWindows(&FWindows);
        setAction(W::mwoZoom, W::mwoZoom, W::mwoZoom, W::mwoZoom);
    }
    // Releases in reverse order and restores the saved preferences, since setAction writes
    // process-wide values.
    void TearDown() override {
        setCurrentProject(nullptr);
        FProject.reset();
        freeToolManager();
        freeCurrentBrush();
        freeAppEventQueue();
        preferences = FSavedPreferences;
        freeSettingsStore();
        TSettingsFolderTest::TearDown();
    }

    // Writes the global preferences that getActionFor reads for no modifier, Shift, Ctrl and Alt.
    static void setAction(W plain, W shift, W ctrl, W alt) {
        preferences.mouseWheelOption = plain;
        preferences.mouseWheelOptionShift = shift;
        preferences.mouseWheelOptionCtrl = ctrl;
        preferences.mouseWheelOptionAlt = alt;
    }
    static int32_t foreground() { return getSharedGlobalUIValues()->getForegroundDrawingColor(); }
    static void setForeground(int32_t index) { getSharedGlobalUIValues()->setForegroundDrawingColor(index); }
    // A turn at the default point. The false second argument marks a direct call, as opposed to
    // the hook call tested with true.
    bool wheel(int32_t delta, TShiftState state = {}) {
        return FWheel.processCanvasMouseWheelAction(turn(delta, state), false);
    }
    // Adds a gradient whose key slots hold the given palette indices and makes it the selected
    // one; an empty list gives an empty gradient.
    TGradient& selectGradient(const std::vector<int32_t>& colours) {
        TGradientCollection& gradients = FProject->getGradients();
        TGradient* gradient = gradients.addGradient();
        for (int32_t colour : colours) {
            TGradientSlot* slot = gradient->addSlot();
            slot->paletteIndex = colour;
            slot->isKeyIndex = true;
        }
        gradients.setSelectedGradient(gradient);
        return *gradient;
    }

    TPreferences FSavedPreferences;
    TAnnounced FAnnounced;
    std::unique_ptr<TProject> FProject;
    TPlainZoomView FView;
    TTestWindows FWindows;
    TMouseWheelProcessing FWheel;
};

// ---------------------------------------------------------------------------
// Notches

// The notches of a run of deltas, counted the other way round: the pixels
// turned in the present direction, less the notches already given for them.
std::vector<int32_t> referenceNotches(const std::vector<int32_t>& deltas) {
    // Example {250, 110}: the run reaches 250 for 2 notches, then 360 for 3, less the 2 already
    // given, so 1.
    std::vector<int32_t> result;
    int64_t runLength = 0, runNotches = 0;
    int direction = 0;
    for (int32_t delta : deltas) {
        const int sign = delta > 0 ? 1 : delta < 0 ? -1 : 0;
        // A zero delta keeps the current direction and run. Only a turn the other way drops what
        // was gathered.
        if (sign != 0 && sign != direction) {
            direction = sign;
            runLength = 0;
            runNotches = 0;
        }
        // The 64-bit run length cannot overflow however many deltas a run holds.
        runLength += std::llabs(int64_t(delta));
        const int64_t notches = runLength / 120 - runNotches;
        runNotches += notches;
        result.push_back(int32_t(direction * notches));
    }
    return result;
}

// In {100, -30, -100} the turn back at -30 discards the forward 100, and 130 backwards then gives
// one notch. In {0, 80, 0, 40} the zeros leave the run alone, so 120 is reached at the last delta.
TEST(TWheelNotchAccumulator, partialTurnsAddUpAndAChangeOfDirectionStartsAgain) {
    struct TCase {
        std::vector<int32_t> deltas;
        std::vector<int32_t> notches;
    };
    const std::vector<TCase> cases = {
        {{40, 40, 40}, {0, 0, 1}},
        {{15, 15, 15, 15, 15, 15, 15, 15}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {{120, -120}, {1, -1}},
        {{100, -30, -100}, {0, 0, -1}},
        {{-60, -60, 40, 40, 40}, {0, -1, 0, 0, 1}},
        {{360}, {3}},
        {{250, 110}, {2, 1}},
        {{0, 80, 0, 40}, {0, 0, 0, 1}},
    };
    for (const TCase& c : cases) {
        TWheelNotchAccumulator notches;
        std::vector<int32_t> got;
        for (int32_t delta : c.deltas)
            got.push_back(notches.add(delta));
        EXPECT_EQ(got, c.notches) << "first delta " << c.deltas.front();
        EXPECT_EQ(got, referenceNotches(c.deltas));
    }
}

// Each delta is checked against two rules: the kept remainder stays below one notch in size, and
// it points the same way as the last turn.
TEST(TWheelNotchAccumulator, randomTurnsMatchTheReferenceAndKeepLessThanANotch) {
    std::mt19937 random(48);
    for (int run = 0; run < 300; ++run) {
        std::vector<int32_t> deltas;
        const int count = 1 + int(random() % 40);
        for (int i = 0; i < count; ++i) {
            const int kind = int(random() % 4);
            // A quarter of the deltas are whole multiples of 120 (up to three notches); the rest
            // are partial turns of 1..130, about a third of them negative.
            int32_t magnitude = kind == 0 ? 120 * int32_t(1 + random() % 3) : int32_t(1 + random() % 130);
            deltas.push_back(random() % 3 == 0 ? -magnitude : magnitude);
        }
        TWheelNotchAccumulator notches;
        std::vector<int32_t> got;
        for (int32_t delta : deltas) {
            got.push_back(notches.add(delta));
            ASSERT_LT(std::abs(notches.getRemainder()), 120);
            // What is kept points the way of the last turn.
            ASSERT_GE(int64_t(notches.getRemainder()) * delta, 0);
        }
        ASSERT_EQ(got, referenceNotches(deltas)) << "run " << run;
    }
}

// ---------------------------------------------------------------------------
// Choosing the action

TEST_F(TMouseWheelTest, theFirstHeldModifierInTheOrderShiftCtrlAltChoosesTheAction) {
    // Shift wins over Ctrl and Ctrl over Alt. Mouse-button states such as ssLeft do not count as
    // modifiers.
    setAction(W::mwoZoomAndCenter, W::mwoSwitchColor, W::mwoBrushSize, W::mwoSwitchFrame);
    struct TCase {
        TShiftState state;
        W expected;
    };
    const std::vector<TCase> cases = {
        {{}, W::mwoZoomAndCenter},
        {{S::ssShift}, W::mwoSwitchColor},
        {{S::ssCtrl}, W::mwoBrushSize},
        {{S::ssAlt}, W::mwoSwitchFrame},
        {{S::ssShift, S::ssCtrl}, W::mwoSwitchColor},
        {{S::ssShift, S::ssAlt}, W::mwoSwitchColor},
        {{S::ssCtrl, S::ssAlt}, W::mwoBrushSize},
        {{S::ssShift, S::ssCtrl, S::ssAlt}, W::mwoSwitchColor},
        {{S::ssLeft}, W::mwoZoomAndCenter},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TMouseWheelProcessing::getActionFor(c.state), c.expected);

    // Through a real turn: Shift and Ctrl held step the colour, not the brush.
    setForeground(10);
    EXPECT_TRUE(wheel(120, {S::ssShift, S::ssCtrl}));
    EXPECT_EQ(foreground(), 11);
    EXPECT_EQ(getCurrentBrush()->getWidth(), 10);
}

// With the magnify tool active, the Alt turn zooms and the frame stays at 1. Frames count from 1,
// as the wrap cases show.
TEST_F(TMouseWheelTest, theZoomToolZoomsWhateverTheModifierSays) {
    setAction(W::mwoSwitchColor, W::mwoSwitchColor, W::mwoSwitchColor, W::mwoSwitchFrame);
    getToolManager()->setActiveTool(TToolIdentifier::tlMagnify);
    const int32_t zoom = FView.zoom;
    EXPECT_TRUE(wheel(120, {S::ssAlt}));
    EXPECT_EQ(FProject->getActiveFrameIndex(), 1);
    EXPECT_GT(FView.zoom, zoom);
    // Another tool: Alt switches the frame again.
    getToolManager()->setActiveTool(TToolIdentifier::tlPaintContinuous);
    EXPECT_TRUE(wheel(120, {S::ssAlt}));
    EXPECT_EQ(FProject->getActiveFrameIndex(), 2);
}

TEST_F(TMouseWheelTest, turnsThatAreNotTakenChangeNothing) {
    setAction(W::mwoSwitchColor, W::mwoSwitchColor, W::mwoSwitchColor, W::mwoSwitchColor);
    setForeground(20);
    // The middle button held: not taken, and the turn does not count later.
    EXPECT_FALSE(wheel(60, {S::ssMiddle}));
    EXPECT_FALSE(wheel(120, {S::ssMiddle}));
    EXPECT_EQ(FWheel.getNotches().getRemainder(), 0);
    EXPECT_FALSE(wheel(60));
    EXPECT_EQ(foreground(), 20);
    // Over a control with a wheel of its own only the hook leaves the turn alone.
    TMouseWheelTurn over = turn(120);
    // Over a control with its own wheel handling, the hook call (true) refuses the turn and the
    // direct call takes it, stepping the colour from 20 to 21.
    over.overOwnWheelHandling = true;
    EXPECT_FALSE(FWheel.processCanvasMouseWheelAction(over, true));
    EXPECT_EQ(foreground(), 20);
    EXPECT_TRUE(FWheel.processCanvasMouseWheelAction(over, false));
    EXPECT_EQ(foreground(), 21);
    // A modal dialog open.
    FWindows.modal = true;
    EXPECT_FALSE(wheel(120));
    FWindows.modal = false;
    // No project.
    setCurrentProject(nullptr);
    EXPECT_FALSE(wheel(120));
    setCurrentProject(FProject.get());
    EXPECT_EQ(foreground(), 21);
    // The refusals did nothing: only the direct call over the control announced a colour change.
    EXPECT_EQ(FAnnounced.colourChanges, 1);
}

// Off the canvas, the hook call still reports the turn as used, yet the view is never asked to
// zoom. Back on the canvas, 120 zooms in and -240 (two notches) zooms below the start.
TEST_F(TMouseWheelTest, aZoomOffTheCanvasCountsAsUsedAndZoomsNothing) {
    const int32_t zoom = FView.zoom;
    EXPECT_TRUE(FWheel.processCanvasMouseWheelAction(turn(120, {}, TPoint{10, 10}), true));
    EXPECT_EQ(FView.zoom, zoom);
    EXPECT_EQ(FView.zooms, 0);
    EXPECT_TRUE(wheel(120));
    EXPECT_GT(FView.zoom, zoom);
    EXPECT_TRUE(wheel(-240));
    EXPECT_LT(FView.zoom, zoom);
}

// ---------------------------------------------------------------------------
// Zoom

TEST_F(TMouseWheelTest, zoomAndCentreStepsKeepZoomingAroundThePointFirstUnderTheMouse) {
    // Keeps zooming around the project point first found under the mouse. The centre is checked
    // against that point after every turn, even when the zoom no longer changes.
    setAction(W::mwoZoomAndCenter, W::mwoZoom, W::mwoZoom, W::mwoZoom);
    const TPoint at = TPlainZoomView::screenAt(250, 200);
    const TFloatPoint first = FView.desktopScreenPosToProject(at);
    int32_t steps = 0;
    for (int i = 0; i < 10; ++i) {
        const int32_t before = FView.zoom;
        EXPECT_TRUE(FWheel.processCanvasMouseWheelAction(turn(120, {}, at), false));
        if (FView.zoom != before) ++steps;
        // Each step centres the same project point.
        EXPECT_NEAR(FView.center.Fx, first.Fx, 0.5) << "step " << i;
        EXPECT_NEAR(FView.center.Fy, first.Fy, 0.5) << "step " << i;
    }
    EXPECT_GE(steps, 3);
    EXPECT_EQ(FWheel.getZoomMouseScreenPos().x, at.x);
    // Within 16 pixels the point stays; further away a new one is taken.
    EXPECT_TRUE(FWheel.processCanvasMouseWheelAction(turn(-120, {}, TPoint{at.x + 16, at.y - 16}), false));
    EXPECT_EQ(FWheel.getZoomMouseScreenPos().x, at.x);
    const TPoint moved{at.x + 17, at.y};
    const TFloatPoint under = FView.desktopScreenPosToProject(moved);
    EXPECT_TRUE(FWheel.processCanvasMouseWheelAction(turn(-120, {}, moved), false));
    EXPECT_EQ(FWheel.getZoomMouseScreenPos().x, moved.x);
    EXPECT_NEAR(FWheel.getMouseWheelProjectPos().Fx, under.Fx, 1e-9);
}

TEST_F(TMouseWheelTest, theFirstZoomTakesItsPointEvenAtTheDesktopCorner) {
    // A paint box at the desktop's top left corner: the first turn near
    // (0, 0) still takes the point under the mouse.
    setAction(W::mwoZoomAndCenter, W::mwoZoom, W::mwoZoom, W::mwoZoom);
    const TPoint corner{5, 5};
    const TFloatPoint under = FView.desktopScreenPosToProject(corner);
    // The corner's project point must differ from (0, 0), so that an untouched position could not
    // pass the checks below.
    ASSERT_FALSE(under.Fx == 0.0 && under.Fy == 0.0);
    FWheel.modifyZoomLevel(1, true, corner);
    EXPECT_DOUBLE_EQ(FWheel.getMouseWheelProjectPos().Fx, under.Fx);
    EXPECT_DOUBLE_EQ(FWheel.getMouseWheelProjectPos().Fy, under.Fy);
}

// Plain zoom goes through setZoomValueAligned, so the project pixel under the mouse stays the same
// through four steps in.
TEST_F(TMouseWheelTest, plainZoomKeepsThePixelUnderTheMouse) {
    const TPoint at = TPlainZoomView::screenAt(200, 180);
    const TPoint pixel = FView.desktopScreenPosToProject(at).intPoint(false);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(FWheel.processCanvasMouseWheelAction(turn(120, {}, at), false));
        EXPECT_EQ(FView.desktopScreenPosToProject(at).intPoint(false), pixel) << "step " << i;
    }
}

// ---------------------------------------------------------------------------
// Frames

TEST_F(TMouseWheelTest, frameSwitchingWrapsAtBothEnds) {
    setAction(W::mwoSwitchFrame, W::mwoZoom, W::mwoZoom, W::mwoZoom);
    struct TCase {
        int32_t from, delta, to;
    };
    // Frames wrap within 1..5. From 2 by 7 notches gives 9, which wraps to 4; from 3 by -8 gives
    // -5, which wraps to 5.
    const std::vector<TCase> cases = {{1, -120, kFrames}, {kFrames, 120, 1}, {2, 360, 5},
                                      {2, 7 * 120, 4},    {3, -8 * 120, 5},  {1, 240, 3}};
    for (const TCase& c : cases) {
        FProject->setActiveFrameIndex(c.from);
        FAnnounced.updates.clear();
        EXPECT_TRUE(wheel(c.delta));
        EXPECT_EQ(FProject->getActiveFrameIndex(), c.to) << c.from << " by " << c.delta;
        const TUiUpdateElementsSet expected{TUiUpdateElements::ueActiveFramePixelDisplay,
                                            TUiUpdateElements::ueAnimationSettings,
                                            TUiUpdateElements::ueColorPalettes};
        // The last announcement after every switch names the frame pixels, animation settings and
        // palettes together.
        ASSERT_FALSE(FAnnounced.updates.empty());
        EXPECT_EQ(FAnnounced.updates.back(), expected);
    }
}

// A one-frame brush stays at index 1 with no announcement. Once it has three frames, stepping
// wraps: 3+1 gives 1, 1-1 gives 3, and 3-5 gives 1, announcing each change.
TEST_F(TMouseWheelTest, animatedBrushFramesWrapAndAStillBrushStays) {
    setAction(W::mwoSwitchAnimBrushFrame, W::mwoZoom, W::mwoZoom, W::mwoZoom);
    TBitmapBrush& brush = *getCurrentBrush();
    EXPECT_TRUE(wheel(120));
    EXPECT_EQ(brush.getCurrentFrameIndex(), 1);
    EXPECT_EQ(FAnnounced.brushFrameChanges, 0);
    ASSERT_TRUE(brush.resize(4, 4, 3, TPlaneTypeSet{kColour}));
    brush.setCurrentFrameIndex(3);
    EXPECT_TRUE(wheel(120));
    EXPECT_EQ(brush.getCurrentFrameIndex(), 1);
    EXPECT_TRUE(wheel(-120));
    EXPECT_EQ(brush.getCurrentFrameIndex(), 3);
    EXPECT_TRUE(wheel(-5 * 120));
    EXPECT_EQ(brush.getCurrentFrameIndex(), 1);
    EXPECT_EQ(FAnnounced.brushFrameChanges, 3);
}

// ---------------------------------------------------------------------------
// Colours

TEST_F(TMouseWheelTest, colourCyclingWrapsAroundThePaletteAndTheBrushTakesTheColour) {
    struct TCase {
        int32_t from, delta, to;
    };
    const std::vector<TCase> cases = {{255, 1, 0},    {3, -16, 243}, {0, -1, 255},
                                      {100, 16, 116}, {7, 256, 7},   {7, -513, 6}};
    for (const TCase& c : cases) {
        setForeground(c.from);
        FWheel.cycleColorSlot(c.delta);
        EXPECT_EQ(foreground(), c.to) << c.from << " by " << c.delta;
        EXPECT_EQ(getCurrentBrush()->getColor(), c.to);
        EXPECT_FALSE(getSharedGlobalUIValues()->getForceForegroundColorTransparent());
    }
    EXPECT_EQ(FAnnounced.colourChanges, int32_t(cases.size()));
    // The forced transparency goes with a colour change.
    setAction(W::mwoSwitchColor, W::mwoZoom, W::mwoZoom, W::mwoZoom);
    getSharedGlobalUIValues()->setForceForegroundColorTransparent(true);
    EXPECT_TRUE(wheel(-120));
    EXPECT_FALSE(getSharedGlobalUIValues()->getForceForegroundColorTransparent());
}

// Steps move through slot positions 0..2 and wrap. From position 2, +5 gives 7 mod 3 = 1, which is
// colour 20; -7 then gives -6 mod 3 = 0, which is colour 10.
TEST_F(TMouseWheelTest, gradientCyclingWrapsWithinTheGradient) {
    TGradient& gradient = selectGradient({10, 20, 30});
    setForeground(10);
    ASSERT_EQ(gradient.getCurrentCycleIndex(), 0);
    const std::vector<std::pair<int32_t, int32_t>> steps = {{1, 20},  {1, 30}, {1, 10},
                                                            {-1, 30}, {5, 20}, {-7, 10}};
    for (auto [delta, colour] : steps) {
        FWheel.cycleGradientColorSlot(delta);
        EXPECT_EQ(foreground(), colour) << "by " << delta;
        EXPECT_EQ(getCurrentBrush()->getColor(), colour);
    }
}

// The cycle follows slot positions, not colour values, so starting on 5 at position 0 gives 7, 5,
// 9, 5. After eight steps the cycle index is back at 0.
TEST_F(TMouseWheelTest, gradientCyclingPassesAColourTheGradientHoldsTwice) {
    TGradient& gradient = selectGradient({5, 7, 5, 9});
    setForeground(5);
    std::vector<int32_t> seen;
    for (int i = 0; i < 8; ++i) {
        FWheel.cycleGradientColorSlot(1);
        seen.push_back(foreground());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{7, 5, 9, 5, 7, 5, 9, 5}));
    EXPECT_EQ(gradient.getCurrentCycleIndex(), 0);
}

// With no gradient selected, or an empty one, the turns still report as used, yet colour, brush
// and cycle index stay put and no colour change is announced.
TEST_F(TMouseWheelTest, anEmptyOrMissingGradientChangesNothing) {
    setAction(W::mwoSwitchGradientColor, W::mwoZoom, W::mwoZoom, W::mwoZoom);
    setForeground(42);
    getCurrentBrush()->setColors(42, 0);
    FProject->getGradients().clear();
    ASSERT_EQ(FProject->getGradients().getSelectedGradient(), nullptr);
    EXPECT_TRUE(wheel(120));
    TGradient& gradient = selectGradient({});
    EXPECT_TRUE(wheel(120));
    EXPECT_TRUE(wheel(-360));
    FWheel.cycleGradientColorSlot(1);
    EXPECT_EQ(foreground(), 42);
    EXPECT_EQ(getCurrentBrush()->getColor(), 42);
    EXPECT_EQ(gradient.getCurrentCycleIndex(), 0);
    EXPECT_EQ(FAnnounced.colourChanges, 0);
}

// ---------------------------------------------------------------------------
// Brush size

// The wheel's brush size written from the description: the smaller side m;
// shrinking by more than m is one pixel, and a 1-pixel side does not
// shrink; several notches are notches x m div 10 pixels, at least one; the
// smaller side (the height when both are equal) changes within 1 .. 1500
// and never shrinks when it should grow; the other side follows rounded to
// the nearest pixel; no side may pass 32767.
bool referenceBrushSize(int32_t w, int32_t h, int32_t n, int32_t& nw, int32_t& nh) {
    nw = w, nh = h;
    if (n == 0) return false;
    const double m = std::min(w, h);
    double d = n;
    if (d < 0 && m < -d) d = -1;
    if (d < 0 && m == 1) return false;
    // Example 20x40 by 3 notches: m = 20 and d = trunc(3*20/10) = 6. The width side grows to 26,
    // and the height follows as round(40*26/20) = 52.
    if (std::fabs(d) > 1) {
        d = std::trunc(d * m / 10);
        if (d == 0) d = n > 0 ? 1 : -1;
    }
    // Strictly less, so for equal sides the height changes and the width follows.
    const bool widthSide = w < h;
    const double side = widthSide ? w : h;
    const double other = widthSide ? h : w;
    double changed = side + d;
    // The cap is max(1500, side), so a side already past 1500 is held where it is. For 2000 by +1
    // that leaves changed equal to side and returns false.
    if (d > 0) changed = std::min(changed, std::max(1500.0, side));
    changed = std::max(changed, 1.0);
    const double follows = std::round(other * changed / side);
    // A 1x30000 brush by one notch would need a side of 60000, so nothing changes.
    if (follows > 32767 || changed == side) return false;
    nw = int32_t(widthSide ? changed : follows);
    nh = int32_t(widthSide ? follows : changed);
    return true;
}

TEST_F(TMouseWheelTest, brushSizesByWheel) {
    struct TCase {
        int32_t w, h, notches, ew, eh;
    };
    // For 100x200 by 1000 notches, d = 1000*100/10 = 10000. The width is capped at 1500 and the
    // height follows to 3000.
    const std::vector<TCase> cases = {
        {1, 1, -1, 1, 1},        // nothing smaller than one pixel
        {1, 1, 1, 2, 2},         // a square stays square
        {20, 40, 3, 26, 52},     // three notches at once: a tenth of 20 each
        {40, 20, 3, 52, 26},     // the height is the smaller side
        {1, 30000, 1, 1, 30000}, // 2 x 60000 cannot be: unchanged
        {100, 200, 1000, 1500, 3000},
        {1500, 1500, 1, 1500, 1500},
        {1499, 1499, 5, 1500, 1500},
        {2000, 2000, 1, 2000, 2000}, // beyond 1500 already: it does not grow
        {2000, 2000, -1, 1999, 1999},
        {3, 3, 2, 4, 4}, // 2 x 3 div 10 is nothing: one pixel
        {5, 5, -3, 4, 4},
        {2, 2, -3, 1, 1},    // shrinking by more than the side: one pixel
        {10, 15, -1, 9, 14}, // 13.5 rounds away from zero
        {10, 11, -1, 9, 10},
    };
    for (const TCase& c : cases) {
        int32_t w = 0, h = 0;
        const bool changed = TMouseWheelProcessing::computeWheelBrushSize(c.w, c.h, c.notches, w, h);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h << " by " << c.notches;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h << " by " << c.notches;
        EXPECT_EQ(changed, c.ew != c.w || c.eh != c.h);
    }
}

// Sides come from four ranges up to 32767, notches from -4..4, and a tenth of them are multiplied
// by 500. Besides matching the reference, growing never shrinks a side and shrinking never grows
// one.
TEST_F(TMouseWheelTest, randomBrushSizesMatchTheReferenceAndStayWithinTheBrushLimit) {
    std::mt19937 random(1500);
    for (int i = 0; i < 20000; ++i) {
        auto side = [&] {
            switch (random() % 4) {
            case 0:
                return int32_t(1 + random() % 4);
            case 1:
                return int32_t(1 + random() % 100);
            case 2:
                return int32_t(1 + random() % 3000);
            default:
                return int32_t(1 + random() % 32767);
            }
        };
        const int32_t w = side(), h = side();
        int32_t n = int32_t(random() % 9) - 4;
        if (random() % 10 == 0) n *= 500;
        int32_t gw = 0, gh = 0, rw = 0, rh = 0;
        const bool got = TMouseWheelProcessing::computeWheelBrushSize(w, h, n, gw, gh);
        const bool expected = referenceBrushSize(w, h, n, rw, rh);
        ASSERT_EQ(got, expected) << w << "x" << h << " by " << n;
        ASSERT_EQ(gw, rw) << w << "x" << h << " by " << n;
        ASSERT_EQ(gh, rh) << w << "x" << h << " by " << n;
        ASSERT_TRUE(gw >= 1 && gh >= 1 && gw <= 32767 && gh <= 32767);
        if (n > 0) {
            ASSERT_TRUE(gw >= w && gh >= h);
        }
        if (n < 0) {
            ASSERT_TRUE(gw <= w && gh <= h);
        }
    }
}

// The 20x40 oval grows by three notches to 26x52, stays an oval and is announced once, with the
// pen tip storage flag set. The unchanged 1x30000 turn and the 1x1 shrink announce nothing. Forty
// turns of ten notches each push a square up to the 1500 cap.
TEST_F(TMouseWheelTest, theBrushIsRemadeInItsShapeAndAnnounced) {
    setAction(W::mwoBrushSize, W::mwoZoom, W::mwoZoom, W::mwoZoom);
    TBitmapBrush& brush = *getCurrentBrush();
    ASSERT_TRUE(brush.createCircle(20, 40));
    EXPECT_TRUE(wheel(360));
    EXPECT_EQ(brush.getWidth(), 26);
    EXPECT_EQ(brush.getHeight(), 52);
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtOval);
    ASSERT_EQ(FAnnounced.brushModifications, std::vector<bool>{true});
    // The corner pixel of an oval is transparent, of a rectangle opaque.
    const TFrame* tip = brush.getCurrentFrame(kColour);
    EXPECT_EQ(tip->getPixel(0, 0), brush.getTransparentColor());

    ASSERT_TRUE(brush.createRectangle(1, 30000));
    EXPECT_TRUE(wheel(120));
    EXPECT_EQ(brush.getWidth(), 1);
    EXPECT_EQ(brush.getHeight(), 30000);
    EXPECT_EQ(FAnnounced.brushModifications.size(), 1u);

    ASSERT_TRUE(brush.createRectangle(1, 1));
    EXPECT_TRUE(wheel(-120));
    EXPECT_EQ(brush.getWidth(), 1);
    EXPECT_TRUE(wheel(120));
    EXPECT_EQ(brush.getWidth(), 2);
    EXPECT_EQ(brush.getHeight(), 2);
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtRectangle);
    EXPECT_NE(brush.getCurrentFrame(kColour)->getPixel(0, 0), brush.getTransparentColor());
    for (int i = 0; i < 40; ++i)
        wheel(1200);
    EXPECT_EQ(brush.getWidth(), 1500);
    EXPECT_EQ(brush.getHeight(), 1500);
}

// A picture brush is scaled rather than redrawn. For 8x4 by one notch the height is the smaller
// side and becomes 5, and the width follows as 8*5/4 = 10.
TEST_F(TMouseWheelTest, aPictureBrushIsScaled) {
    TBitmapBrush& brush = *getCurrentBrush();
    ASSERT_TRUE(brush.resize(8, 4, 1, TPlaneTypeSet{kColour}));
    ASSERT_EQ(brush.getBrushType(), TBrushType::BtPicture);
    FWheel.modifyBrushSize(1);
    EXPECT_EQ(brush.getWidth(), 10);
    EXPECT_EQ(brush.getHeight(), 5);
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtPicture);
}

TEST_F(TMouseWheelTest, aPictureBrushIsScaledFromItsRestoreCopyEveryStep) {
    // The brush container and the redefinition event set up the defined picture, from which every
    // later size is scaled.
    createGlobalBrushContainer();
    TBitmapBrush& brush = *getCurrentBrush();
    ASSERT_TRUE(brush.resize(7, 5, 1, TPlaneTypeSet{kColour}));
    std::mt19937 random(9);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            brush.getCurrentFrame(kColour)->setPixel(x, y, uint8_t(random()));
    TBitmapBrush original;
    ASSERT_TRUE(original.assign(brush));
    getAppEventQueue()->process(std::make_unique<TBrushRedefinitionEvent>(&brush));

    // Every size the wheel reaches is the defined picture scaled once, never
    // a scaled copy scaled again; so the way back ends at the picture itself.
    const std::vector<int32_t> steps = {1, 1, 1, -1, 1, -1, -1, -1};
    for (int32_t step : steps) {
        FWheel.modifyBrushSize(step);
        TBitmapBrush expected;
        ASSERT_TRUE(expected.assign(original));
        ASSERT_TRUE(expected.scale(brush.getWidth(), brush.getHeight()));
        for (int32_t y = 0; y < brush.getHeight(); ++y)
            for (int32_t x = 0; x < brush.getWidth(); ++x)
                ASSERT_EQ(brush.getCurrentFrame(kColour)->getPixel(x, y),
                          expected.getCurrentFrame(kColour)->getPixel(x, y))
                    << brush.getWidth() << "x" << brush.getHeight() << " at " << x << "," << y;
    }
    EXPECT_EQ(brush.getWidth(), 7);
    EXPECT_EQ(brush.getHeight(), 5);
    freeGlobalBrushContainer();
}

// ---------------------------------------------------------------------------
// Halftone slots, tiles and the brush container

TEST_F(TMouseWheelTest, halftoneSlotsStopAtBothEndsAndAreAnnounced) {
    setAction(W::mwoSwitchHalftonePattern, W::mwoZoom, W::mwoZoom, W::mwoZoom);
    TPaintModeSettings& settings = *getPaintModeSettings();
    settings.halftonePatternSlot = 0;
    EXPECT_TRUE(wheel(360));
    EXPECT_EQ(settings.halftonePatternSlot, 3);
    EXPECT_TRUE(wheel(1200));
    EXPECT_EQ(settings.halftonePatternSlot, 7);
    EXPECT_TRUE(wheel(-1200));
    EXPECT_EQ(settings.halftonePatternSlot, 0);
    ASSERT_GE(FAnnounced.updates.size(), 2u);
    EXPECT_EQ(FAnnounced.updates[0], TUiUpdateElementsSet{TUiUpdateElements::ueBeforePaintModeSettingUpdate});
    EXPECT_EQ(FAnnounced.updates[1], TUiUpdateElementsSet{TUiUpdateElements::uePaintModeSettingUpdate});
}

// In a project without tile mapping, a tile turn is used but does nothing and posts no message.
// Shift takes a brush from the container, which was never created, so each turn posts one message
// naming the brush container, flagged once-per-session with a registry id.
TEST_F(TMouseWheelTest, actionsWhoseServiceIsMissingSaySoOncePerRun) {
    setAction(W::mwoSwitchTile, W::mwoGetBrushFromContainer, W::mwoZoom, W::mwoZoom);
    // Tiles: nothing in a project without tile mapping.
    EXPECT_TRUE(wheel(120));
    EXPECT_TRUE(FAnnounced.notifications.empty());
    EXPECT_TRUE(wheel(120, {S::ssShift}));
    EXPECT_TRUE(wheel(120, {S::ssShift}));
    ASSERT_EQ(FAnnounced.notifications.size(), 2u);
    EXPECT_NE(FAnnounced.notifications[0].find("brush container"), std::string::npos);
    EXPECT_EQ(FAnnounced.oncePerSession, (std::vector<bool>{true, true}));
}

// The pipette set as a temporary tool is no longer active after a colour turn.
TEST_F(TMouseWheelTest, aTemporaryToolIsReleasedBeforeTheAction) {
    setAction(W::mwoSwitchColor, W::mwoZoom, W::mwoZoom, W::mwoZoom);
    TIdTool pipette(TToolIdentifier::tlPipette);
    getToolManager()->setTemporaryTool(&pipette);
    ASSERT_TRUE(getToolManager()->isTemporaryToolActive());
    EXPECT_TRUE(wheel(120));
    EXPECT_FALSE(getToolManager()->isTemporaryToolActive());
}

} // namespace wheeltest

namespace wheeltest {

// On a tile-map project the wheel set to switch tiles steps a brush that
// shows a library tile to the next or previous tile, picture and number.
TEST_F(TMouseWheelTest, switchingTilesStepsTheBrushThroughTheLibrary) {
    // A tile-map project with 16x16 tiles gets three added tiles, filled with 40, 80 and 120, and
    // the brush starts on tile 2. One notch forward may land on either neighbour, so only the way
    // back to 2 is fixed.
    FProject->projectType = TProjectType::ptTileMap;
    ASSERT_TRUE(FProject->initTileMappingEnine(16, 16));
    ITileLibrary& library = FProject->getTileMapEngine()->getTileLibrary();
    TFrame block;
    ASSERT_TRUE(block.resize(16, 16));
    for (int32_t t = 1; t <= 3; ++t) {
        block.fill(uint8_t(t * 40));
        ASSERT_TRUE(library.addTile(block, nullptr, TPoint{0, 0}));
    }
    TBitmapBrush& brush = *getCurrentBrush();
    ASSERT_TRUE(TTileSetCommands::useTileAsBrush(brush, *FProject, 2, false));
    setAction(W::mwoSwitchTile, W::mwoZoom, W::mwoZoom, W::mwoZoom);
    // A tile counts as shown when both the brush's tile number and its pixel at (5, 5) match the
    // library tile.
    auto shows = [&brush, &library](int32_t index) {
        const TFrame& frame = *brush.getCurrentFrame(kColour);
        return brush.getTileNumber() == index &&
               frame.getPixel(5, 5) == library.getTile(index)->getColorFrame().getPixel(5, 5);
    };
    EXPECT_TRUE(wheel(120));
    const int32_t next = brush.getTileNumber();
    EXPECT_TRUE(next == 1 || next == 3) << next;
    EXPECT_TRUE(shows(next));
    EXPECT_TRUE(wheel(-120));
    EXPECT_TRUE(shows(2)) << "one notch back";
    // Around the end of the library both ways: 4 tiles, 4 notches.
    for (int i = 0; i < 4; ++i)
        wheel(120);
    EXPECT_TRUE(shows(2));
}

} // namespace wheeltest
