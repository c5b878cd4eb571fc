/*
 * Tests TDrawingFrameworkPenInput, the adapter that reads the process-wide drawing tablet, pen
 * pressure translator and key state tracker. The fixture installs its own key tracker and creates
 * the translator before each test. Afterwards it frees the tablet, the translator and the tracker,
 * so no test sees another's state. The tests cover tablet reads, pressure and pressure lock passed
 * through to the translator, exact modifier matching for shortcuts, the process-wide framework
 * turning the left button into the right, and pressure resizing the current brush.
 */
#include <gtest/gtest.h>

#include "appframe/apSystemPresets.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkPenInput.h"
#include "platform/apKeyState.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apPenPressureTranslator.h"

using namespace qv;

namespace {

struct TDrawingFrameworkPenInputTest : ::testing::Test {
    TKeyStateTracker keys;
    TDrawingFrameworkPenInput input;

    void SetUp() override {
        // Installed first, so isShortCutDown reads the keys this test sets and not the real
        // keyboard.
        installKeyStateTracker(&keys);
        createPenPressureTranslator();
    }
    void TearDown() override {
        // Frees any tablet a test created, because the next test's first checks expect no tablet
        // at all.
        TInputUtils::freeDrawingTablet();
        freePenPressureTranslator();
        installKeyStateTracker(nullptr);
    }
};

TEST_F(TDrawingFrameworkPenInputTest, readsTheTabletBackEnd) {
    EXPECT_FALSE(input.isTabletPresent());
    EXPECT_FALSE(input.isPenOnSurface());
    EXPECT_EQ(input.getTabletPressure(), 0.0);
    TInputUtils::createDrawingTablet();
    auto* tablet = dynamic_cast<TDrawingTabletQt*>(TInputUtils::getDrawingTablet(false));
    ASSERT_NE(tablet, nullptr);
    // A freshly created tablet reports no tablet until setTabletPresent is called on it.
    EXPECT_FALSE(input.isTabletPresent());
    tablet->setTabletPresent(true);
    tablet->setPenOnSurface(true);
    tablet->setPenPressure(0.4);
    EXPECT_TRUE(input.isTabletPresent());
    EXPECT_TRUE(input.isPenOnSurface());
    EXPECT_EQ(input.getTabletPressure(), 0.4);
}

TEST_F(TDrawingFrameworkPenInputTest, drivesTheTranslator) {
    TPenPressureTranslator& translator = *getPenPressureTranslator();
    input.setPenDown(true);
    EXPECT_TRUE(translator.getPenDown());
    input.setPressure(0.7);
    EXPECT_EQ(translator.getPressure(), 0.7);
    EXPECT_EQ(input.getPressure(), 0.7);
    input.setLockPressure(true);
    EXPECT_TRUE(translator.getLockPressure());
    EXPECT_TRUE(input.getLockPressure());
    // Locked, the pressure only rises.
    input.setPressure(0.5);
    EXPECT_EQ(input.getPressure(), 0.7);
    input.setLockPressure(false);
    EXPECT_FALSE(input.getLockPressure());
    // Unlocking brings back the 0.5 that was set while locked, so the translator kept that value
    // rather than dropping it.
    EXPECT_EQ(input.getPressure(), 0.5);
}

TEST_F(TDrawingFrameworkPenInputTest, shortCutIsHeldWithExactlyItsModifiers) {
    const TShortCut shortCut = 'R' | scCtrl;
    EXPECT_FALSE(input.isShortCutDown(shortCut));
    keys.setKeyDown('R', true);
    keys.setKeyDown(vk::Control, true);
    EXPECT_TRUE(input.isShortCutDown(shortCut));
    keys.setKeyDown(vk::Shift, true);
    // An extra Shift makes the modifiers differ from the shortcut's, so Ctrl+R no longer counts as
    // held.
    EXPECT_FALSE(input.isShortCutDown(shortCut));
}

TEST_F(TDrawingFrameworkPenInputTest, processWideFrameworkTurnsTheLeftButtonWhileTheShortCutIsHeld) {
    // Uses the process-wide framework, which reads keys through the default pen input. It is freed
    // at the end so later tests can create their own.
    createDrawingFramework();
    TDrawingFramework& framework = *getDrawingFramework();
    framework.setLeftToRightMouseButtonShortCut('R');
    EXPECT_EQ(framework.prepareMouseButtonBehavior(TExtendedMouseButton::embLeft, {}),
              TExtendedMouseButton::embLeft);
    keys.setKeyDown('R', true);
    EXPECT_EQ(framework.prepareMouseButtonBehavior(TExtendedMouseButton::embLeft, {}),
              TExtendedMouseButton::embRight);
    freeDrawingFramework();
}

} // namespace

namespace {

// The pressure reaches the current brush: a rectangle brush is rebuilt at
// the side of the pressure in force; without a brush nothing can apply.
TEST_F(TDrawingFrameworkPenInputTest, changesTheCurrentBrush) {
    // The presets are global, so they are saved here and restored at the end of the test. Pressure
    // then maps to brush sizes 1 to 8 within the 10 to 90 pressure bounds.
    TPenTabletSettings saved = appPresets.penTabletSettings;
    appPresets.penTabletSettings.brushSizePressureSetting = {true, 1, 8};
    appPresets.penTabletSettings.minPressure = 10;
    appPresets.penTabletSettings.maxPressure = 90;
    // The active-tool query must answer yes, or the translator would not apply pressure to the
    // brush.
    TPenPressureTranslator::setActiveToolPressureQuery([] { return true; });
    TInputUtils::createDrawingTablet();
    auto* tablet = dynamic_cast<TDrawingTabletQt*>(TInputUtils::getDrawingTablet(false));
    ASSERT_NE(tablet, nullptr);
    tablet->setTabletPresent(true);
    tablet->setPenOnSurface(true);

    // No current brush exists yet, so nothing can be applied.
    EXPECT_FALSE(input.canApplyBrushSize(true));
    createCurrentBrush();
    ASSERT_TRUE(getCurrentBrush()->createRectangle(2, 2));
    input.setPressure(0.5);
    ASSERT_TRUE(input.canApplyBrushSize(true));
    input.applyBrushSize();
    // The 2x2 rectangle is rebuilt at the size chosen by pressure 0.5, which is 5 in this setup.
    EXPECT_EQ(getCurrentBrush()->getWidth(), 5);
    EXPECT_FALSE(input.canApplyAnimBrush(true));
    freeCurrentBrush();

    // Resets the query and the presets so later tests start from the defaults.
    TPenPressureTranslator::setActiveToolPressureQuery(nullptr);
    appPresets.penTabletSettings = saved;
}

} // namespace
