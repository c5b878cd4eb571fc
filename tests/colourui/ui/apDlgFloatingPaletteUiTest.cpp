// The palette window as a widget on its own (no project): its settings go
// into the dialogs section and come back in a new window, a window made tiny
// keeps slots of at least 3 pixels, the status line names the hovered entry
// and the preferred height follows the docking's height.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>

#include "colourui/apFloatingPaletteEditCycle.h"
#include "colourui/suPaletteEditDisplay.h"
#include "colourui/ui/apDlgFloatingPalette.h"
#include "events/apAppEventQueue.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvUiWait.h"

namespace floatingPaletteWidgetTest {

using qv::TDlgFloatingPalette;
using qv::TFloatingPalettePage;

class TDlgFloatingPaletteTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        // The base fixture is set up before the event queue is created and torn down after the
        // queue is freed, so the queue lives inside the settings folder's lifetime.
        qvtest::TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
    }
    void TearDown() override {
        qv::freeAppEventQueue();
        qvtest::TSettingsFolderTest::TearDown();
    }
};

// The inner block closes and destroys the first window before the second is built, so the second
// window can learn the choices only from what the first stored.
TEST_F(TDlgFloatingPaletteTest, settingsComeBackInANewWindow) {
    {
        TDlgFloatingPalette window(nullptr);
        // Defaults when nothing is stored.
        EXPECT_FALSE(window.cycle().switches.autoActivateWebColorEdit);
        EXPECT_TRUE(window.cycle().switches.autoSelectFirstColor);
        EXPECT_TRUE(window.cycle().switches.autoApplyColorMovementsToPixels);
        EXPECT_TRUE(window.cycle().switches.autoCommitMovement);
        EXPECT_EQ(window.cycle().editSelectionMode, qv::TColorSelectionMode::csmFloating);
        EXPECT_EQ(window.cycle().dragTransportMode, qv::TColorTransportMode::ctmMove);
        EXPECT_FALSE(window.cycle().isEditArea());
        window.show();
        // Tab 1 of the overall switch turns on the edit area; tab 2 of the mode pages is the edit
        // page, as the later check of page() confirms.
        QTest::mouseClick(window.tabControlOverallEditSwitch, Qt::LeftButton, Qt::NoModifier,
                          window.tabControlOverallEditSwitch->tabRect(1).center());
        QTest::mouseClick(window.PageControlModes->tabBar(), Qt::LeftButton, Qt::NoModifier,
                          window.PageControlModes->tabBar()->tabRect(2).center());
        QTest::mouseClick(window.btnSingleSelectCE, Qt::LeftButton);
        // Each trigger flips a switch away from its default checked above: drag transport becomes
        // swap, auto commit turns off and automatic web colour edit activation turns on.
        window.actionSwapOnDrag->trigger();
        window.miAutoCommitMovement->trigger();
        window.miSwitchAutoColorEditActivation->trigger();
        EXPECT_TRUE(window.cycle().isEditArea());
        EXPECT_EQ(window.cycle().page(), TFloatingPalettePage::fppEdit);
        window.close();
    }
    // autoSelectFirstColor was never touched, so it must come back at its default true next to the
    // changed values.
    TDlgFloatingPalette again(nullptr);
    EXPECT_EQ(again.PageControlModes->currentIndex(), 2);
    EXPECT_TRUE(again.cycle().isEditArea());
    EXPECT_EQ(again.cycle().editSelectionMode, qv::TColorSelectionMode::csmSingle);
    EXPECT_EQ(again.cycle().dragTransportMode, qv::TColorTransportMode::ctmSwap);
    EXPECT_FALSE(again.cycle().switches.autoCommitMovement);
    EXPECT_TRUE(again.cycle().switches.autoActivateWebColorEdit);
    EXPECT_TRUE(again.cycle().switches.autoSelectFirstColor);
}

TEST_F(TDlgFloatingPaletteTest, theStencilPageIsNotRestored) {
    {
        TDlgFloatingPalette window(nullptr);
        // Opening the stencil tab makes the stencil page current just before the window closes,
        // yet the new window opens on page 0.
        window.ensureStencilTab();
        EXPECT_EQ(window.cycle().page(), TFloatingPalettePage::fppStencil);
        window.close();
    }
    TDlgFloatingPalette again(nullptr);
    EXPECT_EQ(again.PageControlModes->currentIndex(), 0) << "only the RGB, HSL and edit pages come back";
}

TEST_F(TDlgFloatingPaletteTest, tinyWindowKeepsSlotsOfThreePixelsAndHoverNamesTheEntry) {
    TDlgFloatingPalette window(nullptr);
    window.show();
    ASSERT_TRUE(qvtest::waitUntil([&] { return window.isVisible(); }, 3000));
    // A 20 by 20 window is far smaller than the palette, yet the paint box keeps at least 48
    // pixels per side; at 3 pixels a slot that fits 16 slots.
    window.resize(20, 20);
    qvtest::waitFor(50);
    EXPECT_GE(window.PaintboxPalette->width(), 48);
    EXPECT_GE(window.PaintboxPalette->height(), 48);
    // The window is grown back so that the slot hit test below runs at a normal size.
    window.resize(320, 420);
    qvtest::waitFor(50);
    // The shared colour table shows without a project; hovering names entry 17.
    qv::TPaletteEditDisplay& display = window.cycle().display();
    // The centre of slot 17 comes from the display's own layout, so the test does not depend on
    // how large the slots are.
    const qv::TRectangle slot = display.getColorSlotRect(17);
    const QPoint at(slot.left + slot.width / 2, slot.top + slot.height / 2);
    // A move with no button held is a hover; it is sent straight to the paint box, so no real
    // cursor is involved.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), window.PaintboxPalette->mapToGlobal(QPointF(at)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window.PaintboxPalette, &move);
    const std::string text = window.lblColorDetails->text().toStdString();
    // rfind at position 0 checks for a prefix: the label starts with the index in decimal and then
    // in hex after the dollar sign ($11 is 17), and it later holds a colour after " #".
    EXPECT_EQ(text.rfind("17/$11=", 0), 0u) << text;
    EXPECT_NE(text.find(" #"), std::string::npos) << text;
    window.resize(320, 100);
    // The preferred height is not the window's own height: a 100 pixel window still asks for 250,
    // while 400 and 600 pixel windows ask for 350 and 500.
    EXPECT_EQ(window.getPreferredHeight(true), 250);
    window.resize(320, 400);
    EXPECT_EQ(window.getPreferredHeight(true), 350);
    window.resize(320, 600);
    EXPECT_EQ(window.getPreferredHeight(true), 500);
}

} // namespace floatingPaletteWidgetTest
