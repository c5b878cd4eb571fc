/*
 * Checks the key-state tracker, the static TInputUtils queries that read it, and the Qt
 * drawing-tablet back end. The InputUtilsKeys fixture installs its own tracker in SetUp and
 * removes it in TearDown, so every TInputUtils key query reads only the keys a test holds. The
 * DrawingTabletQt fixture hooks every tablet callback to a counter or to a list of pressures.
 * Tests then feed proximity events and pen samples and compare the recorded events. The last test
 * creates and frees the process-wide tablet, so it runs without a fixture.
 */
#include "tools/framework/apInputUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "platform/apKeyState.h"

using qv::TDrawingTabletQt;
using qv::TInputUtils;
using qv::TKeyStateTracker;
using qv::TPenButton;
using qv::TPenSample;
using qv::TShiftState;
using qv::TShiftStateItem;
namespace vk = qv::vk;

namespace {

// A key-state tracker of the test's own in place of the process-wide one.
class InputUtilsKeys : public ::testing::Test {
protected:
    // The tracker has to be installed before any TInputUtils query runs. TearDown installs nullptr
    // so that the member, which is destroyed with the fixture, is not left installed for later
    // tests.
    void SetUp() override { qv::installKeyStateTracker(&FKeys); }
    void TearDown() override { qv::installKeyStateTracker(nullptr); }
    // Replaces the whole held set. clear() runs first, so keys from an earlier hold() do not carry
    // over into the next check.
    void hold(std::initializer_list<uint8_t> keys) {
        FKeys.clear();
        for (uint8_t key : keys)
            FKeys.setKeyDown(key, true);
    }
    TKeyStateTracker FKeys;
};

// The tests treat this code as the letter Z, an ordinary key. It is released by releaseKeys,
// unlike modifiers and mouse buttons.
constexpr uint8_t kZ = 0x5A;

} // namespace

// Sided codes are tracked one by one, and the plain code reads down while either side is down.
// With both Shifts pressed, releasing LShift still leaves Shift down until RShift goes too. The
// other direction also holds: pressing Control makes LControl read down.
TEST(TKeyStateTracker, sidedModifiersHoldThePlainCode) {
    TKeyStateTracker keys;
    keys.setKeyDown(vk::LShift, true);
    keys.setKeyDown(vk::RShift, true);
    EXPECT_TRUE(keys.isKeyDown(vk::Shift));
    keys.setKeyDown(vk::LShift, false);
    EXPECT_TRUE(keys.isKeyDown(vk::Shift));
    keys.setKeyDown(vk::RShift, false);
    EXPECT_FALSE(keys.isKeyDown(vk::Shift));
    keys.setKeyDown(vk::Control, true);
    EXPECT_TRUE(keys.isKeyDown(vk::LControl));
    keys.clear();
    EXPECT_FALSE(keys.isKeyDown(vk::Control));
}

// A held key is confirmed by its press and by every auto-repeat; one whose
// release was lost stops being held once nothing has confirmed it for the
// given time. Modifiers and mouse buttons carry their state in every event
// and are kept.
TEST(TKeyStateTracker, keysNotConfirmedInTimeAreReleased) {
    using namespace std::chrono_literals;
    // A default time_point is the clock's epoch. Every time below is an offset from it, so the
    // staleness checks never depend on the real clock.
    const TKeyStateTracker::TClock::time_point start{};
    TKeyStateTracker keys;
    keys.setKeyDown(vk::Escape, true, start);
    keys.setKeyDown(kZ, true, start);
    keys.setKeyDown(vk::LShift, true, start);
    keys.setKeyDown(vk::LButton, true, start);
    // Z repeats; Escape's release was lost.
    keys.setKeyDown(kZ, true, start + 900ms);
    // At 1000ms Escape was last confirmed exactly 1000ms ago, which is not past the limit, so it
    // stays down. At 1500ms it is 1500ms old and is released, while Z, confirmed at 900ms, is only
    // 600ms old.
    keys.releaseUnconfirmedKeys(1000ms, start + 1000ms);
    EXPECT_TRUE(keys.isKeyDown(vk::Escape)) << "not stale yet";
    keys.releaseUnconfirmedKeys(1000ms, start + 1500ms);
    EXPECT_FALSE(keys.isKeyDown(vk::Escape));
    EXPECT_TRUE(keys.isKeyDown(kZ));
    EXPECT_TRUE(keys.isKeyDown(vk::Shift));
    EXPECT_TRUE(keys.isKeyDown(vk::LButton));
    // releaseKeys drops ordinary keys such as Z but keeps Shift and LButton, as the checks after
    // it show.
    keys.releaseKeys();
    EXPECT_FALSE(keys.isKeyDown(kZ));
    EXPECT_TRUE(keys.isKeyDown(vk::Shift));
    EXPECT_TRUE(keys.isKeyDown(vk::LButton));
}

// isOnlyKeyDown is true when the queried key, or a sided form of it, is down and no other counted
// key is. Arrows, Num Lock, mouse buttons and media keys are not counted. For Alt, a sided Shift
// counts as another key. 0xFE counts as another key; 0xFF is outside the range that is checked.
TEST_F(InputUtilsKeys, onlyKeyDown) {
    const struct {
        std::vector<uint8_t> held;
        uint8_t key;
        bool expected;
    } cases[] = {
        {{vk::Shift}, vk::Shift, true},
        {{vk::LShift}, vk::Shift, true}, // the left Shift held as well
        {{vk::LShift, vk::RShift}, vk::Shift, true},
        {{vk::Shift, 0x41}, vk::Shift, false}, // a letter too
        {{vk::Shift, vk::Control}, vk::Shift, false},
        {{vk::Shift, 0x25, 0x90, vk::LButton, 0xAD}, vk::Shift, true}, // arrows, Num Lock, mouse, media
        {{vk::Menu}, vk::Menu, true},
        {{vk::Menu, vk::LShift}, vk::Menu, false}, // a sided Shift is another key for Alt
        {{vk::Space}, vk::Space, true},
        {{vk::Space, vk::Shift}, vk::Space, false},
        {{}, vk::Space, false},
        {{0x41}, vk::Space, false},
        {{vk::Space, 0xFE}, vk::Space, false},
        {{vk::Space, 0xFF}, vk::Space, true}, // beyond the codes looked at
    };
    for (const auto& c : cases) {
        FKeys.clear();
        for (uint8_t key : c.held)
            FKeys.setKeyDown(key, true);
        // The message names the queried key and how many keys were held, because the table rows
        // have no names.
        EXPECT_EQ(TInputUtils::isOnlyKeyDown(c.key), c.expected)
            << "case key " << int(c.key) << " with " << c.held.size() << " held";
    }
}

// A shortcut matches only when its key and exactly its modifiers are held. With Ctrl, Shift and Z
// held, ctrlZ fails and ctrlShiftZ passes. A plain kZ fails while Ctrl is held.
TEST_F(InputUtilsKeys, shortCutDown) {
    const uint16_t ctrlZ = 0x4000 | kZ;
    const uint16_t ctrlShiftZ = 0x6000 | kZ;
    hold({vk::Control, vk::Shift, kZ});
    EXPECT_FALSE(TInputUtils::isShortCutDown(ctrlZ));
    EXPECT_TRUE(TInputUtils::isShortCutDown(ctrlShiftZ));
    hold({vk::Control, kZ});
    EXPECT_TRUE(TInputUtils::isShortCutDown(ctrlZ));
    EXPECT_FALSE(TInputUtils::isShortCutDown(ctrlShiftZ));
    EXPECT_FALSE(TInputUtils::isShortCutDown(kZ)); // a plain key needs no modifier held
    hold({kZ});
    EXPECT_TRUE(TInputUtils::isShortCutDown(kZ));
    EXPECT_FALSE(TInputUtils::isShortCutDown(ctrlZ));
    hold({vk::Control});
    EXPECT_FALSE(TInputUtils::isShortCutDown(ctrlZ)); // the key itself is missing
    EXPECT_TRUE(TInputUtils::isShortCutDown(0x4011)); // Ctrl alone
    hold({vk::Control, vk::Shift, kZ});
    // A zero shortcut never reports down, even while keys are held.
    EXPECT_FALSE(TInputUtils::isShortCutDown(0));
    hold({vk::Menu, kZ});
    EXPECT_TRUE(TInputUtils::isShortCutDown(0x8000 | kZ));
}

// Shift and Alt are held. isAnyModifierDown needs one of the given modifiers to be down, so an
// empty set and a Ctrl-only set are both false. An exact match with {Shift, Alt} passes, but a
// subset or a superset that adds Ctrl fails.
TEST_F(InputUtilsKeys, modifierStates) {
    hold({vk::Shift, vk::Menu});
    EXPECT_TRUE(TInputUtils::isShiftDown());
    EXPECT_TRUE(TInputUtils::isAltDown());
    EXPECT_FALSE(TInputUtils::isCtrlDown());
    EXPECT_FALSE(TInputUtils::isAnyModifierDown(TShiftState{}));
    EXPECT_TRUE(TInputUtils::isAnyModifierDown({TShiftStateItem::ssShift}));
    EXPECT_FALSE(TInputUtils::isAnyModifierDown({TShiftStateItem::ssCtrl}));
    EXPECT_TRUE(TInputUtils::isShiftStateExactlyDown(TShiftState{}));
    EXPECT_TRUE(TInputUtils::isShiftStateExactlyDown({TShiftStateItem::ssShift, TShiftStateItem::ssAlt}));
    EXPECT_FALSE(TInputUtils::isShiftStateExactlyDown({TShiftStateItem::ssShift}));
    EXPECT_FALSE(TInputUtils::isShiftStateExactlyDown(
        {TShiftStateItem::ssShift, TShiftStateItem::ssAlt, TShiftStateItem::ssCtrl}));
}

// Each of the five mouse buttons, held alone, makes isAnyMouseButtonDown true. Only MButton makes
// the middle-button query true.
TEST_F(InputUtilsKeys, mouseButtonsAndEscape) {
    hold({});
    EXPECT_FALSE(TInputUtils::isAnyMouseButtonDown());
    EXPECT_FALSE(TInputUtils::isEscapeDown());
    for (uint8_t button : {vk::LButton, vk::RButton, vk::MButton, vk::XButton1, vk::XButton2}) {
        hold({button});
        EXPECT_TRUE(TInputUtils::isAnyMouseButtonDown()) << int(button);
        EXPECT_EQ(TInputUtils::isMiddleMouseButtonDown(), button == vk::MButton);
    }
    hold({vk::Escape});
    EXPECT_TRUE(TInputUtils::isEscapeDown());
    EXPECT_TRUE(TInputUtils::isKeyDown(vk::Escape));
}

// Left, right and middle map to their extended counterparts, while mbExtra1 maps to embNone.
TEST(TInputUtils, extendedMouseButton) {
    using qv::TExtendedMouseButton;
    using qv::TMouseButton;
    EXPECT_EQ(TInputUtils::toExtendedMouseButton(TMouseButton::mbLeft), TExtendedMouseButton::embLeft);
    EXPECT_EQ(TInputUtils::toExtendedMouseButton(TMouseButton::mbRight), TExtendedMouseButton::embRight);
    EXPECT_EQ(TInputUtils::toExtendedMouseButton(TMouseButton::mbMiddle), TExtendedMouseButton::embMiddle);
    EXPECT_EQ(TInputUtils::toExtendedMouseButton(TMouseButton::mbExtra1), TExtendedMouseButton::embNone);
}

namespace {

// A back end whose events are recorded.
class DrawingTabletQt : public ::testing::Test {
protected:
    // Positions and buttons passed to the callbacks are ignored; only the number of events and the
    // pressure values are kept.
    void SetUp() override {
        FTablet.setOnPressureChange([this](double p) { FPressures.push_back(p); });
        FTablet.setOnSurfaceEnter([this](int32_t, int32_t, qv::TPenButtons) { ++FEnters; });
        FTablet.setOnSurfaceLeave([this](int32_t, int32_t, qv::TPenButtons) { ++FLeaves; });
        FTablet.setOnButtonDown([this](int32_t, int32_t, double, qv::TPenButtons) { ++FDowns; });
        FTablet.setOnButtonUp([this](int32_t, int32_t, double, qv::TPenButtons) { ++FUps; });
        FTablet.setOnMove([this](int32_t, int32_t, double, qv::TPenButtons) { ++FMoves; });
    }
    // Builds a pen sample that has the tip down by default and sits at (5, 5). The fields not set
    // keep their defaults.
    static TPenSample sample(double pressure, bool tip = true, bool eraser = false, qv::TPoint at = {5, 5}) {
        TPenSample s;
        s.pressure = pressure;
        s.tip = tip;
        s.eraser = eraser;
        s.screenPosition = at;
        return s;
    }
    TDrawingTabletQt FTablet;
    std::vector<double> FPressures;
    int FEnters = 0, FLeaves = 0, FDowns = 0, FUps = 0, FMoves = 0;
};

} // namespace

// A proximity event alone does not mark the tablet present; the first pen sample does.
TEST_F(DrawingTabletQt, presentOnlyAfterTheFirstPenReport) {
    EXPECT_FALSE(FTablet.isTabletPresent());
    FTablet.processProximity(true);
    EXPECT_FALSE(FTablet.isTabletPresent());
    FTablet.processPenSample(sample(0.2));
    EXPECT_TRUE(FTablet.isTabletPresent());
}

// Stored pressure is clamped to [0, 1], and NaN becomes 0. onPressureChange fires only when the
// stored value changes. The seven reports give five callbacks: the repeated 0.5 is dropped, and so
// is the NaN that lands on an already stored 0.
TEST_F(DrawingTabletQt, pressureIsClampedAndReportedOnChangeOnly) {
    const struct {
        double reported, stored;
    } cases[] = {{0.5, 0.5}, {0.5, 0.5}, {1.5, 1.0}, {-0.2, 0.0}, {NAN, 0.0}, {0.25, 0.25}, {1.0, 1.0}};
    for (const auto& c : cases) {
        FTablet.processPenSample(sample(c.reported));
        EXPECT_DOUBLE_EQ(FTablet.getPenPressure(), c.stored);
    }
    EXPECT_EQ(FPressures, (std::vector<double>{0.5, 1.0, 0.0, 0.25, 1.0}));
}

// An eraser sample with the tip down sets both pbEraser and pbTip and fires one button-down.
// Lifting the tip fires an up. Dropping the eraser flag afterwards fires a second up and clears
// pbEraser.
TEST_F(DrawingTabletQt, eraserEndAndButtons) {
    FTablet.processPenSample(sample(0.3, true, true));
    EXPECT_TRUE(FTablet.getButtonState().contains(TPenButton::pbEraser));
    EXPECT_TRUE(FTablet.getButtonState().contains(TPenButton::pbTip));
    EXPECT_EQ(FDowns, 1);
    FTablet.processPenSample(sample(0.0, false, true));
    EXPECT_EQ(FUps, 1);
    FTablet.processPenSample(sample(0.0, false, false));
    EXPECT_FALSE(FTablet.getButtonState().contains(TPenButton::pbEraser));
    EXPECT_EQ(FUps, 2);
}

// A repeated proximity event with the same state fires once. Leaving range resets the pressure to
// 0 and clears the tip. A pen sample that arrives while out of range puts the pen back on the
// surface and fires onSurfaceEnter a second time.
TEST_F(DrawingTabletQt, proximity) {
    FTablet.processProximity(true);
    FTablet.processProximity(true);
    EXPECT_EQ(FEnters, 1);
    EXPECT_TRUE(FTablet.getPenOnSurface());
    FTablet.processPenSample(sample(0.7, true, false, {1, 2}));
    FTablet.processPenSample(sample(0.7, true, false, {3, 2}));
    EXPECT_EQ(FMoves, 2);
    FTablet.processProximity(false);
    FTablet.processProximity(false);
    EXPECT_EQ(FLeaves, 1);
    EXPECT_FALSE(FTablet.getPenOnSurface());
    // A pen out of range leaves no pressure behind.
    EXPECT_DOUBLE_EQ(FTablet.getPenPressure(), 0);
    EXPECT_FALSE(FTablet.getButtonState().contains(TPenButton::pbTip));
    // A pen report without a proximity event brings it back on the surface.
    FTablet.processPenSample(sample(0.1));
    EXPECT_TRUE(FTablet.getPenOnSurface());
    EXPECT_EQ(FEnters, 2);
}

// createDrawingTablet installs a process-wide tablet that getDrawingTablet keeps returning until
// freeDrawingTablet sets it back to nullptr. A newly created tablet reports no tablet present.
TEST(TInputUtils, renewedBackEndStartsWithoutATablet) {
    TInputUtils::createDrawingTablet();
    qv::TAbstractDrawingTablet* tablet = TInputUtils::getDrawingTablet();
    ASSERT_NE(tablet, nullptr);
    EXPECT_FALSE(tablet->isTabletPresent());
    EXPECT_EQ(TInputUtils::getDrawingTablet(), tablet);
    TInputUtils::freeDrawingTablet();
    EXPECT_EQ(TInputUtils::getDrawingTablet(), nullptr);
}
