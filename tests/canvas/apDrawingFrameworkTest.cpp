/*
 * Exercises TDrawingFramework through fakes: a host that records focus, key and command requests,
 * a pen input whose answers are plain fields, and project parts with their own element stack. A
 * logging tool is registered as the active tool, and a full-canvas element logs presses, releases
 * and moves into the same list. The fixture builds a 100x80 project and wires the fakes into a
 * fresh framework. It points magnifyFrame and the active area at a work view, then flushes pending
 * updates and clears logs, so every test starts with empty render and log lists. The tests cover
 * mouse-button behaviours, double clicks, temporary tools, enter and leave, pen pressure, keys and
 * view shortcuts, pending view updates, following views, stereo shift values and tile tool state.
 * TearDown frees everything in reverse and restores the global preferences and presets that tests
 * change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasElement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasEvents.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "canvas/apToolInteroperatorCanvasOverlay.h"
#include "document/layers/laProjectOverlay.h"
#include "document/layers/laProjectOverlays.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "support/qvTestDrawingAreaView.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "events/apPenPressureEvents.h"

namespace qvtest_drawing_framework {

using namespace qv;
using qvtest::TTestDrawingAreaView;

namespace {

constexpr TExtendedMouseButton kNone = TExtendedMouseButton::embNone;
constexpr TExtendedMouseButton kLeft = TExtendedMouseButton::embLeft;
constexpr TExtendedMouseButton kMiddle = TExtendedMouseButton::embMiddle;
constexpr TExtendedMouseButton kRight = TExtendedMouseButton::embRight;
constexpr TExtendedMouseButton kExtra1 = TExtendedMouseButton::embExtra1;
constexpr TExtendedMouseButton kExtra2 = TExtendedMouseButton::embExtra2;

const TShiftState kNoKeys{};
const TShiftState kShift{TShiftStateItem::ssShift};
const TShiftState kCtrl{TShiftStateItem::ssCtrl};
const TShiftState kAlt{TShiftStateItem::ssAlt};
const TShiftState kCtrlAlt{TShiftStateItem::ssCtrl, TShiftStateItem::ssAlt};
const TShiftState kShiftCtrl{TShiftStateItem::ssShift, TShiftStateItem::ssCtrl};

// Passed with every press and release. The fractional project position lets position checks tell
// this point apart from others.
const TPoint kCanvasPos{120, 130};
const TFloatPoint kProjectPos = TFloatPoint::from(70.5, 80.25);

// One key message the framework asked the host to post. The defaulted == lets whole vectors be
// compared.
struct TPostedKey {
    uint16_t key;
    TShiftState shift;
    bool down;
    friend bool operator==(const TPostedKey&, const TPostedKey&) = default;
};

// Records each host request instead of acting on it. Setting closing simulates an application that
// is shutting down.
class TFakeHost : public IDrawingFrameworkHost {
public:
    bool closing = false;
    int32_t clearedFocus = 0;
    int32_t nextFrameCommands = 0;
    int32_t colorCyclingCommands = 0;
    std::vector<TPostedKey> postedKeys;

    bool isClosing() const override { return closing; }
    void clearActiveControl() override { ++clearedFocus; }
    void postKeyMessage(uint16_t key, TShiftState shift, bool isDown) override {
        postedKeys.push_back({key, shift, isDown});
    }
    void runNextFrameCommand() override { ++nextFrameCommands; }
    void runColorCyclingPlayCommand() override { ++colorCyclingCommands; }
};

// Every answer comes from a public field, so tests steer the framework directly. Every setPressure
// call is appended to pressuresSet, so repeated values can be counted.
class TFakePenInput : public IDrawingFrameworkPenInput {
public:
    bool brush = true;
    bool tablet = true;
    bool penOnSurface = false;
    double tabletPressure = 0;
    TShortCut heldShortCut = 0;
    bool penDown = false;
    double pressure = 0;
    bool lockPressure = false;
    bool allowSize = true, allowScale = true, allowAnim = true;
    std::vector<double> pressuresSet;
    // Each check with its requirePenOnCanvas argument, as "size:1".
    std::vector<std::string> checks;
    std::vector<std::string> applied;

    bool hasBrush() const override { return brush; }
    bool isTabletPresent() const override { return tablet; }
    bool isPenOnSurface() const override { return penOnSurface; }
    double getTabletPressure() const override { return tabletPressure; }
    bool isShortCutDown(TShortCut shortCut) const override {
        // A zero shortcut never counts as held, so heldShortCut 0 means nothing is held.
        return shortCut != 0 && shortCut == heldShortCut;
    }
    void setPenDown(bool value) override { penDown = value; }
    double getPressure() const override { return pressure; }
    void setPressure(double value) override {
        pressure = value;
        pressuresSet.push_back(value);
    }
    bool getLockPressure() const override { return lockPressure; }
    void setLockPressure(bool value) override { lockPressure = value; }
    bool canApplyBrushSize(bool require) const override { return check("size", require, allowSize); }
    void applyBrushSize() override { applied.push_back("size"); }
    bool canApplyBrushScale(bool require) const override { return check("scale", require, allowScale); }
    void applyBrushScale() override { applied.push_back("scale"); }
    bool canApplyAnimBrush(bool require) const override { return check("anim", require, allowAnim); }
    void applyAnimBrush() override { applied.push_back("anim"); }

private:
    bool check(const char* name, bool require, bool allowed) const {
        // The interface makes the check const, but the fake still logs it. It logs "size:1" when
        // the pen must be on the canvas and "size:0" when not.
        const_cast<TFakePenInput*>(this)->checks.push_back(std::string(name) + ":" + (require ? "1" : "0"));
        return allowed;
    }
};

// Supplies its own element stack instead of the project's. The layer pointer is set to the real
// project's stack in SetUp.
class TFakeProjectParts : public IDrawingFrameworkProjectParts {
public:
    TCanvasElementStack stack;
    TProjectLayerStack* layers = nullptr;
    bool floatingActive = false;
    bool floatingConsumes = false;
    int32_t offsetDelta = 0;
    TProjectTileMappingState tileState;
    std::vector<uint16_t> floatingKeys;

    TCanvasElementStack* getCanvasElementStack(TProject&) override { return &stack; }
    TProjectLayerStack* getLayerStack(TProject&) override { return layers; }
    bool isFloatingSelectionActive(TProject&) override { return floatingActive; }
    bool processFloatingSelectionKey(TProject&, uint16_t& key, TShiftState, bool) override {
        // Logs the key and reports it consumed only when floatingConsumes is set. The key itself
        // is never changed here.
        floatingKeys.push_back(key);
        return floatingConsumes;
    }
    int32_t getStereoOffsetDelta(TProject&) override { return offsetDelta; }
    void setStereoOffsetDelta(TProject&, int32_t value) override { offsetDelta = value; }
    TProjectTileMappingState getTileMappingState(const TProject&) override { return tileState; }
};

// A tool that records every call as text.
class TLoggingTool : public TCanvasTool {
public:
    // The log is held by reference, so it must outlive the tool. The fixture declares log before
    // tool for that reason.
    TLoggingTool(std::string name, std::vector<std::string>& log,
                 TToolIdentifier id = TToolIdentifier::tlPaintContinuous)
        : FName(std::move(name)), FLog(log), FId(id) {}

    bool drawTool = true;
    bool pressure = true;
    uint16_t consumedKey = 0;
    TShortCut claimedShortCut = 0;
    TShortCut temporaryShortCut = 0;

    void cursorStartDraw(TCursorDrawAction action, const TFloatPoint&) override {
        // Stored in the base so getActiveDrawAction reports the running action until cursorEndDraw
        // resets it.
        FActiveDrawAction = action;
        FLog.push_back(FName + ":start" + std::to_string(int(action)));
    }
    void cursorEndDraw(const TFloatPoint&) override {
        FActiveDrawAction = TCursorDrawAction::cdaNone;
        FLog.push_back(FName + ":end");
    }
    void cursorMove(const TFloatPoint&) override { FLog.push_back(FName + ":move"); }
    void cursorEnter(const TFloatPoint&) override { FLog.push_back(FName + ":enter"); }
    void cursorLeave() override { FLog.push_back(FName + ":leave"); }
    TToolIdentifier getId() const override { return FId; }
    bool processKeyToggle(uint16_t& key, TShiftState, bool down) override {
        FLog.push_back(FName + (down ? ":keydown" : ":keyup") + std::to_string(key));
        // Logs every key but consumes only a nonzero consumedKey. That lets tests see whether the
        // framework zeroes the key.
        return consumedKey != 0 && key == consumedKey;
    }
    bool isShortCutUsed(TShortCut shortCut) const override {
        return claimedShortCut != 0 && shortCut == claimedShortCut;
    }
    void stop(bool toolSwitch) override { FLog.push_back(FName + ":stop" + (toolSwitch ? "1" : "0")); }
    bool isDrawTool() const override { return drawTool; }
    bool supportsPressure() const override { return pressure; }
    void activateTemporaryOnKeyStroke(const TFloatPoint&, uint16_t key) override {
        FLog.push_back(FName + ":activate" + std::to_string(key));
    }
    TShortCut getTemporaryActivationShortCut() const override { return temporaryShortCut; }
    bool controlTemporaryOnFloatingPixels(const TFloatPoint&) override {
        FLog.push_back(FName + ":floating");
        return false;
    }

private:
    std::string FName;
    std::vector<std::string>& FLog;
    TToolIdentifier FId;
};

// Covers the whole canvas and records the button of every press and release.
class TButtonElement : public TCanvasElement {
public:
    // Logs into the fixture's list, so element and tool calls appear in one sequence with their
    // order kept.
    explicit TButtonElement(std::vector<std::string>& log) : TCanvasElement("buttons", 50000), FLog(log) {
        setVisible(true);
        setInteractive(true);
        onCursorDown = [this](TCanvasElement&, TPoint, ICanvasViewInformation*, TExtendedMouseButton button,
                              TShiftState) { FLog.push_back("element:down" + std::to_string(int(button))); };
        onCursorUp = [this](TCanvasElement&, TPoint, ICanvasViewInformation*, TExtendedMouseButton button,
                            TShiftState) { FLog.push_back("element:up" + std::to_string(int(button))); };
        onCursorMove = [this](TCanvasElement&, TPoint, ICanvasViewInformation*) {
            FLog.push_back("element:move");
        };
    }
    TRectangle getCanvasArea(const ICanvasViewInformation*) const override {
        return TRectangle::fromValues(0, 0, 1000, 1000);
    }
    void render(const TRectangleList&, TBaseBitmap&, const ICanvasViewInformation*) override {}
    using TCanvasElement::getCanvasArea;
    using TCanvasElement::render;

private:
    std::vector<std::string>& FLog;
};

// Counts the events of one class that reach the queue.
template <class E> class TCountingHandler : public TAppEventHandler {
public:
    explicit TCountingHandler(std::vector<const E*>* seen) : FSeen(seen) {}
    // Matches by dynamic type, so subclasses of E are counted too.
    bool canProcess(const TAppEvent& event) override { return dynamic_cast<const E*>(&event) != nullptr; }
    void process(TAppEvent& event) override { FSeen->push_back(dynamic_cast<const E*>(&event)); }
    std::vector<const E*>* FSeen;
};

// Member order matters: log is declared before the tool and element that write into it, and the
// views before the framework that points at them.
struct TDrawingFrameworkTest : ::testing::Test {
    std::vector<std::string> log;
    std::unique_ptr<TProject> project;
    std::unique_ptr<TFakeProjectParts> parts;
    TFakeHost host;
    TFakePenInput pen;
    std::unique_ptr<TDrawingFramework> framework;
    std::unique_ptr<TLoggingTool> tool;
    TTestDrawingAreaView work{cCanvasIdWorkWindow};
    TTestDrawingAreaView preview{cCanvasIdPreviewWindow};
    TButtonElement* element = nullptr;
    TPreferences savedPreferences;
    TAppPresets savedPresets;

    void SetUp() override {
        // Copied before any test changes them and assigned back in TearDown.
        savedPreferences = preferences;
        savedPresets = appPresets;
        createAppEventQueue();
        createToolManager();
        project = std::make_unique<TProject>();
        // Only the size changes to 100x80; enabled planes and frame count are kept. The clipping
        // test relies on this size.
        ASSERT_TRUE(project->getLayerStack().setDimensions(project->getLayerStack().getEnabledPlanes(), 100,
                                                           80, project->getLayerStack().getFrameCount()));
        setCurrentProject(project.get());
        parts = std::make_unique<TFakeProjectParts>();
        parts->layers = &project->getLayerStack();
        framework = std::make_unique<TDrawingFramework>();
        framework->setHost(&host);
        framework->setPenInput(&pen);
        framework->setProjectParts(parts.get());
        tool = std::make_unique<TLoggingTool>("tool", log);
        getToolManager()->setActiveTool(tool.get());
        // The tool is both active and registered, so lookups by identifier find it as well.
        getToolManager()->registerTool(tool.get());
        element = static_cast<TButtonElement*>(
            parts->stack.addElement(std::make_unique<TButtonElement>(log), true));
        framework->magnifyFrame = &work;
        framework->setActiveDrawingArea(&work);
        // setActiveDrawingArea queues overlay updates. Flushing them and clearing the renders
        // keeps them out of every test's checks.
        framework->processPendingViewUpdates();
        work.renders.clear();
        log.clear();
    }

    void TearDown() override {
        // The framework goes first so it no longer refers to the parts, host and pen when those
        // are destroyed.
        framework.reset();
        parts.reset();
        setCurrentProject(nullptr);
        project.reset();
        freeToolManager();
        freeAppEventQueue();
        preferences = savedPreferences;
        appPresets = savedPresets;
    }

    void press(TExtendedMouseButton button, TShiftState keys = {}) {
        framework->cursorDown(button, keys, kProjectPos, kCanvasPos);
    }
    void release(TExtendedMouseButton button, TShiftState keys = {}) {
        framework->cursorUp(button, keys, kProjectPos, kCanvasPos);
    }
    std::vector<std::string> takeLog() {
        // Swapping returns the entries and leaves the log empty for the next step.
        std::vector<std::string> result;
        result.swap(log);
        return result;
    }
};

std::string down(TExtendedMouseButton button) {
    // The text the button element logs for a press of this button.
    return "element:down" + std::to_string(int(button));
}

// ---------------------------------------------------------------------------
// Mouse buttons

struct TButtonCase {
    // Each row gives the button pressed and the behaviour set for the middle and extra buttons. It
    // also gives whether an extra left press is wanted, the modifiers held, and whether the
    // left-to-right shortcut is held, followed by the expected results.
    const char* name;
    TExtendedMouseButton button;
    TMouseButtonBehavior behavior;
    bool additionalLMB;
    TShiftState keys;
    bool leftToRightHeld;
    TExtendedMouseButton expectedButton; // embNone: no element sees the press
    TShortCut expectedKeyStroke;         // 0: nothing posted
};

// The low byte is the key; the sc bits name the modifiers it is sent with. One stroke is chosen
// per modifier state at press time.
constexpr TShortCut kStroke = 'K';
constexpr TShortCut kStrokeShift = 'S' | scShift;
constexpr TShortCut kStrokeCtrl = 'C' | scCtrl;
constexpr TShortCut kStrokeAlt = 'A' | scAlt;
constexpr TShortCut kStrokeAltGr = 'G' | scCtrl | scAlt;

// In these rows the extra left press (additionalLMB) happens only with a key stroke and no
// modifiers held. Shift+Ctrl has no stroke field, so it posts nothing.
const TButtonCase kButtonCases[] = {
    {"left", kLeft, TMouseButtonBehavior::mbbDisabled, false, kNoKeys, false, kLeft, 0},
    {"leftAsRightWhileShortCutHeld", kLeft, TMouseButtonBehavior::mbbDisabled, false, kNoKeys, true, kRight,
     0},
    {"right", kRight, TMouseButtonBehavior::mbbDisabled, false, kNoKeys, false, kRight, 0},
    {"middleDisabled", kMiddle, TMouseButtonBehavior::mbbDisabled, true, kNoKeys, false, kNone, 0},
    {"middleSecondDrawAction", kMiddle, TMouseButtonBehavior::mbbSecondDrawAction, false, kNoKeys, false,
     kRight, 0},
    {"extra1SecondDrawAction", kExtra1, TMouseButtonBehavior::mbbSecondDrawAction, false, kShift, false,
     kRight, 0},
    {"keyStroke", kExtra1, TMouseButtonBehavior::mbbKeyStroke, false, kNoKeys, false, kNone, kStroke},
    {"keyStrokeAndLeft", kExtra1, TMouseButtonBehavior::mbbKeyStroke, true, kNoKeys, false, kLeft, kStroke},
    {"keyStrokeShift", kExtra2, TMouseButtonBehavior::mbbKeyStroke, true, kShift, false, kNone, kStrokeShift},
    {"keyStrokeCtrl", kMiddle, TMouseButtonBehavior::mbbKeyStroke, true, kCtrl, false, kNone, kStrokeCtrl},
    {"keyStrokeAlt", kMiddle, TMouseButtonBehavior::mbbKeyStroke, false, kAlt, false, kNone, kStrokeAlt},
    {"keyStrokeAltGr", kMiddle, TMouseButtonBehavior::mbbKeyStroke, false, kCtrlAlt, false, kNone,
     kStrokeAltGr},
    {"keyStrokeOtherCombination", kMiddle, TMouseButtonBehavior::mbbKeyStroke, true, kShiftCtrl, false, kNone,
     0},
};

class TMouseButtonBehaviorTest : public TDrawingFrameworkTest,
                                 public ::testing::WithParamInterface<TButtonCase> {};

TEST_P(TMouseButtonBehaviorTest, pressReachesTheElementsAsConfigured) {
    const TButtonCase& c = GetParam();
    TMouseButtonSettings settings;
    // The same settings go to the middle and both extra buttons, so each row's button uses them.
    settings.behavior = c.behavior;
    settings.keyStroke = kStroke;
    settings.keyStrokeShift = kStrokeShift;
    settings.keyStrokeCtrl = kStrokeCtrl;
    settings.keyStrokeAlt = kStrokeAlt;
    settings.keyStrokeAltGr = kStrokeAltGr;
    settings.additionalLMB = c.additionalLMB;
    preferences.mouseButtonSettings.middle = settings;
    preferences.mouseButtonSettings.extra1 = settings;
    preferences.mouseButtonSettings.extra2 = settings;
    const TShortCut leftToRight = 'R' | scCtrl;
    framework->setLeftToRightMouseButtonShortCut(leftToRight);
    // The fake counts a shortcut as held only when it equals heldShortCut.
    pen.heldShortCut = c.leftToRightHeld ? leftToRight : 0;

    press(c.button, c.keys);

    std::vector<std::string> expectedLog;
    if (c.expectedButton != kNone) expectedLog.push_back(down(c.expectedButton));
    EXPECT_EQ(takeLog(), expectedLog);
    std::vector<TPostedKey> expectedKeys;
    if (c.expectedKeyStroke != 0)
        expectedKeys.push_back({uint16_t(c.expectedKeyStroke & 0xFF),
                                [&] {
                                    TShiftState s;
                                    if (c.expectedKeyStroke & scShift) s.include(TShiftStateItem::ssShift);
                                    if (c.expectedKeyStroke & scCtrl) s.include(TShiftStateItem::ssCtrl);
                                    if (c.expectedKeyStroke & scAlt) s.include(TShiftStateItem::ssAlt);
                                    return s;
                                }(),
                                true});
    EXPECT_EQ(host.postedKeys, expectedKeys);
    // While the button stays pressed, the framework reports the stroke it is holding; 0 means
    // none.
    EXPECT_EQ(framework->getMouseButtonBehaviorShortCut(), c.expectedKeyStroke);
}

INSTANTIATE_TEST_SUITE_P(Table, TMouseButtonBehaviorTest, ::testing::ValuesIn(kButtonCases),
                         [](const ::testing::TestParamInfo<TButtonCase>& info) { return info.param.name; });

// A stroke is released only by the button that posted it. The release is then fed to the
// framework's own key-up handling.
TEST_F(TDrawingFrameworkTest, keyStrokeIsReleasedWithItsOwnButtonAndSeenByKeyUp) {
    preferences.mouseButtonSettings.middle.behavior = TMouseButtonBehavior::mbbKeyStroke;
    preferences.mouseButtonSettings.middle.keyStrokeAltGr = kStrokeAltGr;
    press(kMiddle, kCtrlAlt);
    ASSERT_EQ(host.postedKeys.size(), 1u);
    takeLog();

    // The release of another button leaves the stroke held.
    release(kLeft, kCtrlAlt);
    EXPECT_EQ(host.postedKeys.size(), 1u);
    EXPECT_EQ(framework->getMouseButtonBehaviorShortCut(), kStrokeAltGr);
    takeLog();

    release(kMiddle, kCtrlAlt);
    ASSERT_EQ(host.postedKeys.size(), 2u);
    EXPECT_EQ(host.postedKeys[1], (TPostedKey{'G', kCtrlAlt, false}));
    EXPECT_EQ(framework->getMouseButtonBehaviorShortCut(), 0);
    // The framework's own key release reached the active tool.
    const auto entries = takeLog();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "tool:keyup" + std::to_string('G')), entries.end());
    // Only the modifiers stay active after the key is released: Ctrl and Alt without 'G'.
    EXPECT_EQ(framework->getActiveShortCut(), scCtrl | scAlt);
}

// Pressing a second stroke button first posts the release of 'M', then the press of 'E'. The
// middle button's later release therefore posts nothing.
TEST_F(TDrawingFrameworkTest, aSecondKeyStrokeButtonReleasesTheFirstKeyStroke) {
    preferences.mouseButtonSettings.middle.behavior = TMouseButtonBehavior::mbbKeyStroke;
    preferences.mouseButtonSettings.middle.keyStroke = 'M';
    preferences.mouseButtonSettings.extra1.behavior = TMouseButtonBehavior::mbbKeyStroke;
    preferences.mouseButtonSettings.extra1.keyStroke = 'E';
    press(kMiddle);
    press(kExtra1);
    const std::vector<TPostedKey> expected{{'M', kNoKeys, true}, {'M', kNoKeys, false}, {'E', kNoKeys, true}};
    EXPECT_EQ(host.postedKeys, expected);
    release(kMiddle);
    EXPECT_EQ(host.postedKeys.size(), 3u) << "the middle button holds no key any more";
    release(kExtra1);
    ASSERT_EQ(host.postedKeys.size(), 4u);
    EXPECT_EQ(host.postedKeys[3], (TPostedKey{'E', kNoKeys, false}));
}

TEST_F(TDrawingFrameworkTest, releaseOfAButtonThatReachedNoElementLeavesTheStrokeAlone) {
    // A disabled middle button reaches no element, and its release must not end the left press
    // that is still held.
    preferences.mouseButtonSettings.middle.behavior = TMouseButtonBehavior::mbbDisabled;
    press(kLeft);
    press(kMiddle);
    release(kMiddle);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{down(kLeft)}));
    release(kLeft);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"element:up" + std::to_string(int(kLeft))}));
}

TEST_F(TDrawingFrameworkTest, secondDrawActionButtonDrawsWithTheBackgroundThroughTheInteroperator) {
    // The button element is replaced by the interoperator overlay, so the press reaches the tool.
    // The second draw action then draws with the background.
    parts->stack.removeElement("buttons");
    parts->stack.addElement(std::make_unique<TToolInteroperatorCanvasOverlay>("interop", 10000), true);
    preferences.mouseButtonSettings.extra2.behavior = TMouseButtonBehavior::mbbSecondDrawAction;
    press(kExtra2);
    EXPECT_EQ(tool->getActiveDrawAction(), TCursorDrawAction::cdaBackground);
    release(kExtra2);
    EXPECT_EQ(tool->getActiveDrawAction(), TCursorDrawAction::cdaNone);
}

// ---------------------------------------------------------------------------
// Double click

TEST_F(TDrawingFrameworkTest, doubleClickSwallowsTheNextRelease) {
    // After a normal click, the double click must not replace the recorded release position.
    tool->setSupportsDoubleClick(true);
    press(kLeft);
    release(kLeft);
    const TFloatPoint firstUp = framework->latestProjectCursorUpPosition;
    takeLog();

    // The method name is spelled as declared. The tool starts a double-click action and the
    // framework marks the next release to be skipped.
    framework->cursorDoubleCick(TFloatPoint::from(5, 6), kCanvasPos);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"tool:start" +
                                                   std::to_string(int(TCursorDrawAction::cdaDoubleClick))}));
    EXPECT_TRUE(framework->getSkipPendingMouseClick());

    // A press before the swallowed release is ignored too.
    press(kLeft);
    // This release has a different position, yet nothing is recorded. The skip flag is cleared, so
    // only one release is swallowed.
    framework->cursorUp(kLeft, kNoKeys, TFloatPoint::from(9, 9), kCanvasPos);
    EXPECT_TRUE(takeLog().empty());
    EXPECT_FALSE(framework->getSkipPendingMouseClick());
    EXPECT_TRUE(framework->latestProjectCursorUpPosition.equals(firstUp));

    // The following click behaves normally again and updates the release position.
    press(kLeft);
    release(kLeft);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{down(kLeft), "element:up" + std::to_string(int(kLeft))}));
    EXPECT_TRUE(framework->latestProjectCursorUpPosition.equals(kProjectPos));
}

TEST_F(TDrawingFrameworkTest, doubleClickWithoutToolSupportStillSwallowsTheRelease) {
    // A tool without double-click support gets no call, but the next release is still swallowed.
    framework->cursorDoubleCick(kProjectPos, kCanvasPos);
    EXPECT_TRUE(takeLog().empty());
    release(kLeft);
    EXPECT_TRUE(takeLog().empty());
}

// ---------------------------------------------------------------------------
// Temporary tools, closing, brush

TEST_F(TDrawingFrameworkTest, temporaryToolGetsMovesAndReleaseDirectlyAndThePressThroughTheStack) {
    // Moves and releases go straight to the temporary tool. The press passes through the element
    // stack, so the element logs it. The active tool sees none of these.
    TLoggingTool temporary("temporary", log, TToolIdentifier::tlPipette);
    getToolManager()->setTemporaryTool(&temporary);
    framework->cursorMove(kNoKeys, kProjectPos, kCanvasPos);
    press(kLeft);
    release(kLeft);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"temporary:move", down(kLeft), "temporary:end"}));
    // Released before the local tool goes out of scope.
    getToolManager()->releaseTemporaryTool();
}

TEST_F(TDrawingFrameworkTest, inputIsIgnoredWhileClosingWithoutProjectOrBrush) {
    // Three conditions each block input: the host is closing, there is no brush, or there is no
    // current project. None of them logs anything or records a release position.
    host.closing = true;
    press(kLeft);
    release(kLeft);
    framework->cursorLeave();
    host.closing = false;
    pen.brush = false;
    press(kLeft);
    release(kLeft);
    pen.brush = true;
    setCurrentProject(nullptr);
    press(kLeft);
    framework->cursorMove(kNoKeys, kProjectPos, kCanvasPos);
    EXPECT_TRUE(takeLog().empty());
    EXPECT_TRUE(framework->latestProjectCursorUpPosition.isEmpty());
}

TEST_F(TDrawingFrameworkTest, moveRecordsThePositionTakesTheFocusAndAsksTheLayerMover) {
    // Before the element sees the move, the layer mover is asked whether it takes over floating
    // pixels. The move also clears the host's focused control once.
    TLoggingTool layerMover("layerMover", log, TToolIdentifier::tlMoveLayer);
    getToolManager()->registerTool(&layerMover);
    framework->cursorMove(kNoKeys, kProjectPos, kCanvasPos);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"layerMover:floating", "element:move"}));
    EXPECT_TRUE(framework->getLatestProjectPos().equals(kProjectPos));
    EXPECT_EQ(host.clearedFocus, 1);
    // Not while the tool draws.
    tool->setActiveDrawAction(TCursorDrawAction::cdaForeground);
    framework->cursorMove(kNoKeys, kProjectPos, kCanvasPos);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"element:move"}));
    getToolManager()->unregisterTool(&layerMover);
}

// ---------------------------------------------------------------------------
// Enter and leave

TEST_F(TDrawingFrameworkTest, enterAndLeaveReachToolAndListenersAtOnce) {
    std::vector<const TCursorEvent*> seen;
    std::vector<TCursorEventType> types;
    std::vector<TFloatPoint> positions;
    auto handler = std::make_unique<TEmbeddedAppEventHandler>(
        [](const TAppEvent& e) { return dynamic_cast<const TCursorEvent*>(&e) != nullptr; },
        [&](TAppEvent& e) {
            auto& c = dynamic_cast<TCursorEvent&>(e);
            types.push_back(c.getEventType());
            positions.push_back(c.getProjectPosition());
        });
    getAppEventQueue()->addHandler(std::move(handler));
    // The enter event takes its position from the view's mouse position (3,4), not from the last
    // move.
    work.mouseProjectPos = TFloatPoint::from(3, 4);
    framework->cursorMove(kNoKeys, kProjectPos, kCanvasPos);
    framework->cursorEnter();
    framework->cursorLeave();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0], TCursorEventType::ceEnter);
    EXPECT_EQ(types[1], TCursorEventType::ceLeave);
    EXPECT_TRUE(positions[0].equals(TFloatPoint::from(3, 4)));
    // Leaving forgets the latest project position.
    EXPECT_TRUE(framework->getLatestProjectPos().isEmpty());
    const auto entries = takeLog();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "tool:enter"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "tool:leave"), entries.end());
    // Enter and leave are delivered at once, so nothing stays queued.
    EXPECT_EQ(getAppEventQueue()->queuedEventCount(), 0);
}

// An event may only replace a queued one of the same class, type and position. An empty or NaN
// position never matches, because NaN never compares equal.
TEST(TCursorEvent, dismissesOnlyTheSameTypeAtTheSamePosition) {
    const TCursorEvent enter(TCursorEventType::ceEnter, TFloatPoint::from(1, 2));
    EXPECT_TRUE(enter.canDismiss(TCursorEvent(TCursorEventType::ceEnter, TFloatPoint::from(1, 2))));
    EXPECT_FALSE(enter.canDismiss(TCursorEvent(TCursorEventType::ceLeave, TFloatPoint::from(1, 2))));
    EXPECT_FALSE(enter.canDismiss(TCursorEvent(TCursorEventType::ceEnter, TFloatPoint::from(1, 2.5))));
    EXPECT_FALSE(enter.canDismiss(TRenderCanvasEvent(TRectangle::fromValues(0, 0, 1, 1))));
    const TCursorEvent empty(TCursorEventType::ceLeave, TFloatPoint::asEmpty());
    EXPECT_FALSE(empty.canDismiss(TCursorEvent(TCursorEventType::ceLeave, TFloatPoint::asEmpty())));
    const TCursorEvent halfEmpty(TCursorEventType::ceLeave, TFloatPoint::from(1, std::nan("")));
    EXPECT_FALSE(
        halfEmpty.canDismiss(TCursorEvent(TCursorEventType::ceLeave, TFloatPoint::from(1, std::nan("")))));
}

// ---------------------------------------------------------------------------
// Pen pressure

TEST_F(TDrawingFrameworkTest, samePressureTwiceIsPassedOnOnce) {
    std::vector<const TUiUpdateEvent*> updates;
    getAppEventQueue()->addHandler(std::make_unique<TCountingHandler<TUiUpdateEvent>>(&updates));
    // The second identical pressure is dropped: one setPressure call, one round of checks with the
    // pen required on the canvas, three applications and three UI updates.
    framework->processPenPressure(0.5, false);
    framework->processPenPressure(0.5, false);
    EXPECT_EQ(pen.pressuresSet, (std::vector<double>{0.5}));
    EXPECT_EQ(pen.checks, (std::vector<std::string>{"size:1", "scale:1", "anim:1"}));
    EXPECT_EQ(pen.applied, (std::vector<std::string>{"size", "scale", "anim"}));
    EXPECT_EQ(updates.size(), 3u);
    EXPECT_EQ(framework->getLatestProcessedPressure(), 0.5);
    EXPECT_TRUE(pen.penDown);
    // A different value is passed on again.
    framework->processPenPressure(0.75, false);
    EXPECT_EQ(pen.pressuresSet, (std::vector<double>{0.5, 0.75}));
}

TEST_F(TDrawingFrameworkTest, pressureResetAlwaysReachesTheChecksWithoutThePenOnCanvas) {
    framework->processPenPressure(0.5, false);
    pen.checks.clear();
    pen.allowScale = false;
    // A reset (second argument true) is never dropped as a repeat. It checks without requiring the
    // pen on the canvas, lifts the pen and leaves the latest processed pressure at 0.5.
    framework->processPenPressure(0, true);
    framework->processPenPressure(0, true);
    EXPECT_EQ(pen.checks,
              (std::vector<std::string>{"size:0", "scale:0", "anim:0", "size:0", "scale:0", "anim:0"}));
    EXPECT_EQ(framework->getLatestProcessedPressure(), 0.5);
    EXPECT_FALSE(pen.penDown);
}

TEST_F(TDrawingFrameworkTest, pressureNeedsATabletAndAToolThatTakesIt) {
    pen.tablet = false;
    framework->processPenPressure(0.3, false);
    // Without a tablet nothing is processed, so the initial -1 remains.
    EXPECT_EQ(framework->getLatestProcessedPressure(), -1.0);
    pen.tablet = true;
    tool->pressure = false;
    // A tool without pressure support still records the value as processed, but nothing reaches
    // the pen input.
    framework->processPenPressure(0.3, false);
    EXPECT_EQ(framework->getLatestProcessedPressure(), 0.3);
    EXPECT_TRUE(pen.pressuresSet.empty());
    tool->pressure = true;
    tool->drawTool = false;
    // A tool that is not a drawing tool blocks pressure as well.
    framework->processPenPressure(0.4, false);
    EXPECT_TRUE(pen.pressuresSet.empty());
}

TEST_F(TDrawingFrameworkTest, pressIsPrecededByThePenPressureWhenThePenTouches) {
    pen.penOnSurface = true;
    pen.tabletPressure = 0.6;
    // With the pen touching, the tablet's pressure of 0.6 is applied before the press is handled;
    // the release lifts the pen.
    press(kLeft);
    EXPECT_EQ(pen.pressuresSet, (std::vector<double>{0.6}));
    release(kLeft);
    EXPECT_FALSE(pen.penDown);
}

TEST_F(TDrawingFrameworkTest, pressureEventsOfTheQueueReachTheFramework) {
    getAppEventQueue()->process(std::make_unique<TPenPressureChangeEvent>(0.25));
    EXPECT_EQ(pen.pressuresSet, (std::vector<double>{0.25}));
    getAppEventQueue()->process(std::make_unique<TPenPressureSettingsResetEvent>());
    // The reset event applies a pressure of 0.
    EXPECT_EQ(pen.pressuresSet, (std::vector<double>{0.25, 0.0}));
}

TEST_F(TDrawingFrameworkTest, lockPressureShortCutLocksWhileHeldAndReportsThePressureOnRelease) {
    const uint16_t key = 'L';
    framework->setLockPressureShortCut(key);
    std::vector<const TPenPressureChangeEvent*> seen;
    getAppEventQueue()->addHandler(std::make_unique<TCountingHandler<TPenPressureChangeEvent>>(&seen));
    uint16_t k = key;
    // Holding the lock key locks pressure without posting an event. KeyUp (named as declared)
    // unlocks and posts one pressure change.
    framework->keyDown(k, kNoKeys);
    EXPECT_TRUE(pen.lockPressure);
    EXPECT_TRUE(seen.empty());
    k = key;
    framework->KeyUp(k, kNoKeys);
    EXPECT_FALSE(pen.lockPressure);
    EXPECT_EQ(seen.size(), 1u);
    k = 'X';
    framework->keyDown(k, kNoKeys);
    EXPECT_FALSE(pen.lockPressure);
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(TDrawingFrameworkTest, keyDownLetsTheHeldKeyToolsSeeUnclaimedKeysThenTheActiveTool) {
    TLoggingTool canvasMover("canvasMover", log, TToolIdentifier::tlMoveCanvas);
    TLoggingTool layerMover("layerMover", log, TToolIdentifier::tlMoveLayer);
    TLoggingTool pipette("pipette", log, TToolIdentifier::tlPipette);
    for (TCanvasTool* t : {static_cast<TCanvasTool*>(&pipette), static_cast<TCanvasTool*>(&layerMover),
                           static_cast<TCanvasTool*>(&canvasMover)})
        getToolManager()->registerTool(t);
    uint16_t key = 32;
    // Unclaimed keys go to the held-key tools in a fixed order, then to the active tool. The order
    // is canvas mover, layer mover, pipette, whatever order they were registered in. The key stays
    // unchanged and becomes the active shortcut.
    framework->keyDown(key, kNoKeys);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"canvasMover:activate32", "layerMover:activate32",
                                                   "pipette:activate32", "tool:keydown32"}));
    EXPECT_EQ(key, 32);
    EXPECT_EQ(framework->getActiveShortCut(), 32);

    tool->claimedShortCut = 32;
    tool->consumedKey = 32;
    // Once the active tool claims the shortcut, the held-key tools are skipped. Because the tool
    // consumes it, the key is zeroed.
    framework->keyDown(key, kNoKeys);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"tool:keydown32"}));
    EXPECT_EQ(key, 0);
    for (TCanvasTool* t : {static_cast<TCanvasTool*>(&pipette), static_cast<TCanvasTool*>(&layerMover),
                           static_cast<TCanvasTool*>(&canvasMover)})
        getToolManager()->unregisterTool(t);
}

TEST_F(TDrawingFrameworkTest, floatingSelectionTakesKeysTheToolLeaves) {
    parts->floatingActive = true;
    parts->floatingConsumes = true;
    uint16_t key = 37;
    // The tool does not consume 37, so the active floating selection gets it. The selection
    // consumes it, so the key is zeroed.
    framework->keyDown(key, kNoKeys);
    EXPECT_EQ(parts->floatingKeys, (std::vector<uint16_t>{37}));
    EXPECT_EQ(key, 0);
    parts->floatingActive = false;
    key = 37;
    // With no floating selection, the key is not offered and stays as it was.
    framework->keyDown(key, kNoKeys);
    EXPECT_EQ(parts->floatingKeys.size(), 1u);
    EXPECT_EQ(key, 37);
}

TEST_F(TDrawingFrameworkTest, numpadMultiplyPlaysTheColourCycling) {
    uint16_t key = 106;
    framework->keyDown(key, kNoKeys);
    EXPECT_EQ(host.colorCyclingCommands, 1);
}

// Loads a menu into the active shortcut set, so the framework can find its view shortcuts by item
// name. The codes are the arrow keys, one with Shift.
struct TViewShortCutTest : TDrawingFrameworkTest {
    TMenu menu;
    void SetUp() override {
        TDrawingFrameworkTest::SetUp();
        createShortcutSets();
        TMenuItem& nav = menu.getItems().add("nav", "Navigation");
        nav.add("shortCutMoveViewRight", "Right", 0x27);
        nav.add("shortCutMoveViewLeft", "Left", 0x25);
        nav.add("shortCutMoveViewUpFast", "Up fast", 0x26 | scShift);
        nav.add("shortCutMoveObjectRight", "Object right", 0x27 | scCtrl);
        activeShortcuts().loadFromMenu(menu);
    }
    void TearDown() override {
        freeShortcutSets();
        TDrawingFrameworkTest::TearDown();
    }
};

TEST_F(TViewShortCutTest, viewShortCutsMoveTheActiveViewAndTheFollowerFollows) {
    appPresets.animWindowFollowsMagnify = true;
    framework->animationFrame = &preview;
    // 200 x 200 visible project pixels.
    uint16_t key = 0x27;
    // The view shortcut consumes the key. Here a plain step moves the centre 20 pixels and the
    // fast step 200: right takes x from 100 to 120, left takes it back, and Shift+Up takes y from
    // 100 to -100.
    framework->keyDown(key, kNoKeys);
    EXPECT_EQ(key, 0);
    EXPECT_DOUBLE_EQ(work.zoomCenter.Fx, 120.0);
    EXPECT_DOUBLE_EQ(work.zoomCenter.Fy, 100.0);
    // Moving the view refreshes the mouse once. Because the preset is set, the preview focuses on
    // the work view's new viewport.
    EXPECT_EQ(work.mouseRefreshCount, 1);
    ASSERT_EQ(preview.focusedAreas.size(), 1u);
    EXPECT_EQ(preview.focusedAreas[0], work.viewPortProject);

    key = 0x25; // the lower-case name finds the entry too
    framework->keyDown(key, kNoKeys);
    EXPECT_DOUBLE_EQ(work.zoomCenter.Fx, 100.0);
    key = 0x26;
    framework->keyDown(key, kShift);
    EXPECT_DOUBLE_EQ(work.zoomCenter.Fy, -100.0);
}

TEST_F(TViewShortCutTest, shortCutsTheCanvasNeeds) {
    EXPECT_TRUE(framework->isShortCutUsed(0x27));
    EXPECT_TRUE(framework->isShortCutUsed(0x26 | scShift));
    // Up without Shift is not registered, so it is not used.
    EXPECT_FALSE(framework->isShortCutUsed(0x26));
    // Floating-object keys only while a floating selection is active.
    EXPECT_FALSE(framework->isShortCutUsed(0x27 | scCtrl));
    parts->floatingActive = true;
    EXPECT_TRUE(framework->isShortCutUsed(0x27 | scCtrl));
    // The temporary-activation keys of the layer mover and the pipette.
    TLoggingTool pipette("pipette", log, TToolIdentifier::tlPipette);
    pipette.temporaryShortCut = 'P';
    getToolManager()->registerTool(&pipette);
    EXPECT_TRUE(framework->isShortCutUsed('P'));
    getToolManager()->unregisterTool(&pipette);
    // Q is used only while the active tool claims it and a project is current.
    EXPECT_FALSE(framework->isShortCutUsed('Q'));
    tool->claimedShortCut = 'Q';
    EXPECT_TRUE(framework->isShortCutUsed('Q'));
    setCurrentProject(nullptr);
    EXPECT_FALSE(framework->isShortCutUsed('Q'));
}

// ---------------------------------------------------------------------------
// Pending view updates

struct TRecordingElement : TCanvasElement {
    // Counts finalizeRendering, so the test can check it runs once per update pass.
    TRecordingElement() : TCanvasElement("recording", 100) { setVisible(true); }
    void render(const TRectangleList&, TBaseBitmap&, const ICanvasViewInformation*) override {}
    int32_t finalized = 0;
    void finalizeRendering() override { ++finalized; }
};

TEST_F(TDrawingFrameworkTest, overlayOnlyAreasAreNotComposedAgain) {
    const TRectangle area = TRectangle::fromValues(10, 10, 4, 4);
    framework->includeForViewUpdate(TViewUpdateMode::vumOverlaysOnly, area);
    // An overlay-only update renders with no pixel areas and frame index -1.
    framework->processPendingViewUpdates();
    ASSERT_EQ(work.renders.size(), 1u);
    EXPECT_TRUE(work.renders[0].pixelAreas.empty());
    EXPECT_EQ(work.renders[0].overlayAreas, (std::vector<TRectangle>{area}));
    EXPECT_EQ(work.renders[0].frameIndex, -1);

    // A full update puts the same area in both lists.
    framework->includeForViewUpdate(TViewUpdateMode::vumAll, area);
    framework->processPendingViewUpdates();
    ASSERT_EQ(work.renders.size(), 2u);
    EXPECT_EQ(work.renders[1].pixelAreas, (std::vector<TRectangle>{area}));
    EXPECT_EQ(work.renders[1].overlayAreas, (std::vector<TRectangle>{area}));
}

TEST_F(TDrawingFrameworkTest, pixelAreasAreClippedToTheProjectOverlayAreasAreNot) {
    const TRectangle area = TRectangle::fromValues(-20, 70, 40, 40);
    framework->includeForViewUpdate(TViewUpdateMode::vumAll, area);
    framework->processPendingViewUpdates();
    ASSERT_EQ(work.renders.size(), 1u);
    // Pixel areas are clipped to the 100x80 project: x -20..20 becomes 0..20, and y 70..110
    // becomes 70..80, giving 0,70,20,10. Overlay areas keep the full rectangle.
    EXPECT_EQ(work.renders[0].pixelAreas, (std::vector<TRectangle>{TRectangle::fromValues(0, 70, 20, 10)}));
    EXPECT_EQ(work.renders[0].overlayAreas, (std::vector<TRectangle>{area}));
}

TEST_F(TDrawingFrameworkTest, workViewIsRenderedBeforeThePreviewAndEachGetsItsOwnElementAreas) {
    framework->animationFrame = &preview;
    work.log = &log;
    preview.log = &log;
    auto* recording =
        static_cast<TRecordingElement*>(parts->stack.addElement(std::make_unique<TRecordingElement>(), true));
    TCanvasUpdateAreaRecorder& recorder = parts->stack.getUpdateAreaRecorder();
    const TRectangle common = TRectangle::fromValues(1, 1, 2, 2);
    const TRectangle workOnly = TRectangle::fromValues(30, 30, 2, 2);
    const TRectangle previewOnly = TRectangle::fromValues(60, 60, 2, 2);
    // A recorder area without a view id goes to both views; an area with a view id goes only to
    // that view.
    recorder.add(common);
    recorder.add(cCanvasIdWorkWindow, workOnly);
    recorder.add(cCanvasIdPreviewWindow, previewOnly);
    framework->processPendingViewUpdates();
    // The work view renders before the preview.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"workWindow:render", "previewWindow:render"}));
    ASSERT_EQ(work.renders.size(), 1u);
    ASSERT_EQ(preview.renders.size(), 1u);
    // Each view gets its own areas first, then the common one.
    EXPECT_EQ(work.renders[0].overlayAreas, (std::vector<TRectangle>{workOnly, common}));
    EXPECT_EQ(preview.renders[0].overlayAreas, (std::vector<TRectangle>{previewOnly, common}));
    EXPECT_EQ(recording->finalized, 1);
    // After the pass, the recorder is emptied and each element finalized once.
    EXPECT_EQ(recorder.get(), nullptr);
}

TEST_F(TDrawingFrameworkTest, ignoringViewUpdatesStillEmptiesTheLists) {
    framework->animationFrame = &preview;
    parts->stack.getUpdateAreaRecorder().add(TRectangle::fromValues(5, 5, 5, 5));
    framework->includeForViewUpdate(TViewUpdateMode::vumAll, TRectangle::fromValues(1, 2, 3, 4));
    framework->includeForViewUpdate(TViewUpdateMode::vumOverlaysOnly, TRectangle::fromValues(40, 2, 3, 4));
    framework->ignoreViewUpdates = true;
    // While updates are ignored nothing renders, but both pending lists and the recorder are still
    // cleared.
    framework->processPendingViewUpdates();
    EXPECT_TRUE(work.renders.empty());
    EXPECT_TRUE(preview.renders.empty());
    EXPECT_TRUE(framework->getPendingPixelRenderArea().isEmpty());
    EXPECT_TRUE(framework->getPendingOverlayRenderArea().isEmpty());
    EXPECT_EQ(parts->stack.getUpdateAreaRecorder().get(), nullptr);

    framework->ignoreViewUpdates = false;
    // The next pass still renders, but with empty lists, so the cleared areas do not come back.
    framework->processPendingViewUpdates();
    ASSERT_EQ(work.renders.size(), 1u);
    EXPECT_TRUE(work.renders[0].pixelAreas.empty());
    EXPECT_TRUE(work.renders[0].overlayAreas.empty());
}

TEST_F(TDrawingFrameworkTest, pendingAreasWaitForAProject) {
    setCurrentProject(nullptr);
    framework->includeForViewUpdate(TViewUpdateMode::vumAll, TRectangle::fromValues(1, 2, 3, 4));
    // With no project, nothing renders and the area stays pending until a project is current
    // again.
    framework->processPendingViewUpdates();
    EXPECT_TRUE(work.renders.empty());
    EXPECT_EQ(framework->getPendingPixelRenderArea().getCount(), 1);
    setCurrentProject(project.get());
    framework->processPendingViewUpdates();
    ASSERT_EQ(work.renders.size(), 1u);
    EXPECT_EQ(work.renders[0].pixelAreas, (std::vector<TRectangle>{TRectangle::fromValues(1, 2, 3, 4)}));
}

TEST_F(TDrawingFrameworkTest, overlappingAreasArePaintedOnceEach) {
    framework->includeForViewUpdate(TViewUpdateMode::vumAll, TRectangle::fromValues(0, 0, 10, 10));
    framework->includeForViewUpdate(TViewUpdateMode::vumAll, TRectangle::fromValues(5, 5, 10, 10));
    framework->processPendingViewUpdates();
    ASSERT_EQ(work.renders.size(), 1u);
    int64_t pixels = 0;
    for (const TRectangle& r : work.renders[0].pixelAreas)
        pixels += int64_t(r.width) * r.height;
    // The two 10x10 areas overlap by 5x5, so 100 + 100 - 25 = 175 pixels, split into rectangles
    // that do not overlap.
    EXPECT_EQ(pixels, 175);
    for (size_t i = 0; i < work.renders[0].pixelAreas.size(); ++i)
        for (size_t j = i + 1; j < work.renders[0].pixelAreas.size(); ++j) {
            TRectangle a = work.renders[0].pixelAreas[i];
            EXPECT_TRUE(a.clip(work.renders[0].pixelAreas[j]).isEmpty());
        }
}

TEST_F(TDrawingFrameworkTest, immediateUpdatesBypassThePendingLists) {
    framework->animationFrame = &preview;
    framework->includeForViewUpdate(TViewUpdateMode::vumAll, TRectangle::fromValues(1, 1, 1, 1));
    // updateViews renders at once in every view and leaves the pending pixel area in place.
    framework->updateViews(TViewUpdateMode::vumOverlaysOnly, TRectangle::fromValues(2, 3, 4, 5));
    ASSERT_EQ(work.renders.size(), 1u);
    EXPECT_TRUE(work.renders[0].pixelAreas.empty());
    EXPECT_EQ(work.renders[0].overlayAreas, (std::vector<TRectangle>{TRectangle::fromValues(2, 3, 4, 5)}));
    EXPECT_EQ(preview.renders.size(), 1u);
    EXPECT_EQ(framework->getPendingPixelRenderArea().getCount(), 1);

    // Events of the queue: pixels, overlays only, one area.
    work.renders.clear();
    // A palette change renders the whole visible area as pixels, and a pixel selection change
    // renders it as overlays. The layers element causes no render here, and a render-canvas event
    // renders its own area. That is three renders from four events.
    getAppEventQueue()->process(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes}));
    getAppEventQueue()->process(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::uePixelSelectionChanged}));
    getAppEventQueue()->process(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueLayers}));
    getAppEventQueue()->process(std::make_unique<TRenderCanvasEvent>(TRectangle::fromValues(7, 7, 2, 2)));
    ASSERT_EQ(work.renders.size(), 3u);
    const TRectangle overall = work.getVisibleProjectArea();
    EXPECT_EQ(work.renders[0].pixelAreas, (std::vector<TRectangle>{overall}));
    EXPECT_TRUE(work.renders[1].pixelAreas.empty());
    EXPECT_EQ(work.renders[1].overlayAreas, (std::vector<TRectangle>{overall}));
    EXPECT_EQ(work.renders[2].pixelAreas, (std::vector<TRectangle>{TRectangle::fromValues(7, 7, 2, 2)}));

    // Ignoring view updates also blocks immediate updates.
    framework->ignoreViewUpdates = true;
    framework->updateViews(TViewUpdateMode::vumAll, TRectangle::fromValues(2, 3, 4, 5));
    EXPECT_EQ(work.renders.size(), 3u);
}

TEST_F(TDrawingFrameworkTest, brushEventsRedrawTheBrushPreview) {
    TProjectOverlay* brushPreview = project->getLayerStack().getOverlays().find(kBrushPreviewOverlayId);
    ASSERT_NE(brushPreview, nullptr);
    // A colour change is not a brush event, so the brush preview's pending area is not rendered.
    brushPreview->addPendingRenderArea(TRectangle::fromValues(3, 4, 5, 6));
    getAppEventQueue()->process(std::make_unique<TDrawingColorChangedEvent>());
    EXPECT_TRUE(work.renders.empty()) << "a colour change is no brush event";

    qv::TBitmapBrush brush;
    std::vector<std::unique_ptr<TAppEvent>> brushEvents;
    brushEvents.push_back(std::make_unique<qv::TBrushModificationEvent>(&brush, false));
    brushEvents.push_back(std::make_unique<qv::TBrushRedefinitionEvent>(&brush));
    brushEvents.push_back(std::make_unique<qv::TBrushActiveFrameChangedEvent>(&brush));
    for (auto& event : brushEvents) {
        work.renders.clear();
        // Each brush event renders the preview's pending area as pixels and clears the overlay's
        // changed flag.
        brushPreview->addPendingRenderArea(TRectangle::fromValues(3, 4, 5, 6));
        getAppEventQueue()->process(std::move(event));
        ASSERT_EQ(work.renders.size(), 1u);
        EXPECT_EQ(work.renders[0].pixelAreas, (std::vector<TRectangle>{TRectangle::fromValues(3, 4, 5, 6)}));
        EXPECT_FALSE(brushPreview->getHasChanged());
    }
}

TEST_F(TDrawingFrameworkTest, changingTheActiveAreaRedrawsTheOverlaysOfBoth) {
    // The preview viewport does not overlap the work view's. Switching the active area therefore
    // queues an overlay redraw for each of the two views, with no pixel work.
    preview.viewPortProject = TRectangle::fromValues(300, 0, 200, 200);
    framework->setActiveDrawingArea(&preview);
    EXPECT_EQ(framework->getPendingOverlayRenderArea().getCount(), 2);
    EXPECT_TRUE(framework->getPendingPixelRenderArea().isEmpty());
    EXPECT_EQ(framework->getActiveDrawingArea(), &preview);
    // Null falls back to magnifyFrame, which is the work view.
    framework->setActiveDrawingArea(nullptr);
    EXPECT_EQ(framework->getActiveDrawingArea(), &work) << "falls back to the work view";
}

// ---------------------------------------------------------------------------
// Following views

TEST_F(TDrawingFrameworkTest, previewFollowsOnlyWhenThePresetSaysSo) {
    // With the preview active, the work view follows only when magnifyWindowFollowsPreview is set.
    // Otherwise nothing is focused and the pending areas stay as they were.
    preview.viewPortProject = TRectangle::fromValues(300, 0, 200, 200);
    framework->animationFrame = &preview;
    framework->setActiveDrawingArea(&preview);
    appPresets.magnifyWindowFollowsPreview = false;
    framework->repositionViews(TRectangle::fromValues(10, 10, 4, 4), false);
    EXPECT_TRUE(work.focusedAreas.empty());
    EXPECT_EQ(framework->getPendingOverlayRenderArea().getCount(), 2) << "pending areas untouched";

    appPresets.magnifyWindowFollowsPreview = true;
    framework->repositionViews(TRectangle::fromValues(10, 10, 4, 4), false);
    EXPECT_EQ(work.focusedAreas, (std::vector<TRectangle>{TRectangle::fromValues(10, 10, 4, 4)}));
    // Following empties the pending overlay areas.
    EXPECT_TRUE(framework->getPendingOverlayRenderArea().isEmpty());
    framework->repositionViews(TRectangle::fromValues(10, 10, 5, 4), true);
    ASSERT_EQ(work.centeredAt.size(), 1u);
    // Centring uses the rectangle's middle: 10 + 5/2 = 12.5 and 10 + 4/2 = 12.
    EXPECT_TRUE(work.centeredAt[0].equals(TFloatPoint::from(12.5, 12.0)));
    framework->repositionViews(TFloatPoint::from(-1.5, 7.9), false);
    // A point becomes the 1x1 pixel containing it, so -1.5,7.9 gives -2,7.
    EXPECT_EQ(work.focusedAreas.back(), TRectangle::fromValues(-2, 7, 1, 1));
}

TEST_F(TDrawingFrameworkTest, workViewLeadsThePreviewWithItsPreset) {
    framework->animationFrame = &preview;
    // The preview follows the work view only when animWindowFollowsMagnify is set.
    appPresets.animWindowFollowsMagnify = false;
    framework->repositionViews(TRectangle::fromValues(1, 1, 1, 1), false);
    EXPECT_TRUE(preview.focusedAreas.empty());
    appPresets.animWindowFollowsMagnify = true;
    framework->repositionViews(TRectangle::fromValues(1, 1, 1, 1), false);
    EXPECT_EQ(preview.focusedAreas.size(), 1u);
    work.log = &log;
    preview.log = &log;
    framework->rearrangeDrawingAreas();
    // Rearranging handles the preview before the work view.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"previewWindow:rearrange", "workWindow:rearrange"}));
}

// ---------------------------------------------------------------------------
// Stereo values, tiles, the rest

TEST_F(TDrawingFrameworkTest, stereoShiftValuesRestoreTheFirstRecordedValue) {
    parts->offsetDelta = 7;
    // Resetting an empty list leaves the offset at 7.
    framework->resetStereoDrawingShiftValues();
    EXPECT_EQ(parts->offsetDelta, 7);
    // Applying at index 2 grows the list to three entries, each holding the current offset 7.
    framework->applyLatestOffsetToStereoDrawingShiftValue(2);
    EXPECT_EQ(framework->getStereoDrawingShiftValues(), (std::vector<int32_t>{7, 7, 7}));
    parts->offsetDelta = 9;
    framework->applyLatestOffsetToStereoDrawingShiftValue(1);
    EXPECT_EQ(framework->getStereoDrawingShiftValues(), (std::vector<int32_t>{7, 9, 7}));
    // Removing the first entry shifts the rest down to {9, 7}.
    framework->removeFirstStereoDrawingShiftValue();
    EXPECT_EQ(framework->getStereoDrawingShiftValues(), (std::vector<int32_t>{9, 7}));
    parts->offsetDelta = 1;
    // A reset writes the first recorded value, 9, back to the offset and empties the list.
    framework->resetStereoDrawingShiftValues();
    EXPECT_EQ(parts->offsetDelta, 9);
    EXPECT_TRUE(framework->getStereoDrawingShiftValues().empty());
}

TEST_F(TDrawingFrameworkTest, tileToolsNeedSyncModeTheModeAndADrawingTool) {
    // Fields in order: enabled, sync mode, update mode, then 16 and 16. Modify mode marks a tile
    // modification tool in use. Place mode marks a placement tool, but only with sync mode on and
    // a drawing tool active.
    parts->tileState = {true, true, TTileMapUpdateMode::tmumModifyTiles, 16, 16};
    EXPECT_TRUE(framework->isTileModificationToolInUse());
    EXPECT_FALSE(framework->isTilePlacementToolInUse());
    parts->tileState.updateMode = TTileMapUpdateMode::tmumPlaceTiles;
    EXPECT_TRUE(framework->isTilePlacementToolInUse());
    parts->tileState.syncModeEnabled = false;
    EXPECT_FALSE(framework->isTilePlacementToolInUse());
    parts->tileState.syncModeEnabled = true;
    tool->drawTool = false;
    EXPECT_FALSE(framework->isTilePlacementToolInUse());
}

TEST_F(TDrawingFrameworkTest, tearDownStopsTheActiveToolAndFrameSwitchRunsNextFrame) {
    // tearDown stops the active tool as a tool switch (stop1). The frame switch asks the host for
    // its next-frame command.
    framework->tearDown();
    framework->processAnimPaintingFrameSwitch();
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"tool:stop1"}));
    EXPECT_EQ(host.nextFrameCommands, 1);
}

TEST_F(TDrawingFrameworkTest, cursorRefreshWaitsForTheToolUnlessAllowed) {
    tool->setActiveDrawAction(TCursorDrawAction::cdaForeground);
    // While the tool is drawing the refresh waits, unless the call passes true.
    framework->cursorRefresh(false);
    EXPECT_EQ(work.mouseRefreshCount, 0);
    framework->cursorRefresh(true);
    EXPECT_EQ(work.mouseRefreshCount, 1);
}

TEST(TDrawingFrameworkLifetime, startsWithUndefinedPositionsAndLeavesTheQueueWhenFreed) {
    // Creating the process-wide framework adds exactly one queue handler and freeing removes it. A
    // later event then reaches no handler of the freed framework.
    createAppEventQueue();
    const int32_t handlers = getAppEventQueue()->getHandlerCount();
    createDrawingFramework();
    TDrawingFramework* framework = getDrawingFramework();
    ASSERT_NE(framework, nullptr);
    EXPECT_EQ(getAppEventQueue()->getHandlerCount(), handlers + 1);
    // A new framework has no pick position, release position, pressure, active area or mouse
    // position.
    EXPECT_EQ(framework->latestBrushPickPlacePosition, gUndefinedPoint);
    EXPECT_TRUE(framework->latestProjectCursorUpPosition.isEmpty());
    EXPECT_EQ(framework->getLatestProcessedPressure(), -1.0);
    EXPECT_EQ(framework->getActiveDrawingArea(), nullptr);
    EXPECT_TRUE(framework->getMouseProjectPos().isEmpty());
    freeDrawingFramework();
    EXPECT_EQ(getDrawingFramework(), nullptr);
    EXPECT_EQ(getAppEventQueue()->getHandlerCount(), handlers);
    // An event after the framework went reaches no stale handler.
    getAppEventQueue()->process(std::make_unique<TRenderCanvasEvent>(TRectangle::fromValues(0, 0, 1, 1)));
    freeAppEventQueue();
}

} // namespace

namespace {

// The pipette lends itself out on its key; the key then goes to it.
class TLendingPipette : public TLoggingTool {
public:
    using TLoggingTool::TLoggingTool;
    void activateTemporaryOnKeyStroke(const TFloatPoint&, uint16_t key) override {
        // Makes itself the temporary tool only on 'P', so other keys leave tools as they are.
        if (key == 'P') getToolManager()->setTemporaryTool(this);
    }
};

TEST_F(TDrawingFrameworkTest, aKeyThatLendsOutATemporaryToolGoesToThatTool) {
    TLendingPipette pipette("pipette", log, TToolIdentifier::tlPipette);
    getToolManager()->registerTool(&pipette);
    uint16_t key = 'P';
    framework->keyDown(key, kNoKeys);
    // Once the pipette has become the temporary tool, the same key goes only to it. The active
    // tool gets no keydown and no draw action starts.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"pipette:keydown" + std::to_string('P')}));
    EXPECT_EQ(framework->getCurrentDrawAction(), TCursorDrawAction::cdaNone);
    getToolManager()->releaseTemporaryTool();
    getToolManager()->unregisterTool(&pipette);
    // Unregistering removes the last pipette, so lookup by identifier finds nothing.
    EXPECT_EQ(getToolManager()->findTool(TToolIdentifier::tlPipette), nullptr);
}

TEST(TToolManagerSeam, findsRegisteredToolsByTheirIdentity) {
    std::vector<std::string> log;
    TToolManager manager;
    TLoggingTool first("first", log, TToolIdentifier::tlPipette);
    TLoggingTool second("second", log, TToolIdentifier::tlPipette);
    TLoggingTool mover("mover", log, TToolIdentifier::tlMoveCanvas);
    manager.registerTool(&first);
    manager.registerTool(&mover);
    // findTool returns the tool registered last for an identifier, so the second pipette replaces
    // the first.
    EXPECT_EQ(manager.findTool(TToolIdentifier::tlPipette), &first);
    manager.registerTool(&second);
    EXPECT_EQ(manager.findTool(TToolIdentifier::tlPipette), &second);
    EXPECT_EQ(manager.findTool(TToolIdentifier::tlMoveCanvas), &mover);
    // An identifier that no registered tool has gives null.
    EXPECT_EQ(manager.findTool(TToolIdentifier::tlUndefined), nullptr);
    manager.setActiveTool(&mover);
    mover.drawTool = false;
    EXPECT_FALSE(manager.isDrawingToolActive());
    manager.stopActiveTool();
    // stopActiveTool stops the active tool as a tool switch.
    EXPECT_EQ(log, (std::vector<std::string>{"mover:stop1"}));
    manager.unregisterTool(&mover);
    // Unregistering the active tool leaves no active tool.
    EXPECT_EQ(manager.getActiveTool(true), nullptr);
}

} // namespace

} // namespace qvtest_drawing_framework
