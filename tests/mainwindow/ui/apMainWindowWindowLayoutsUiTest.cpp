// Window layouts on the real main window: a layout stored through the
// Options menu brings the tool windows back by its menu item and by its key,
// reset puts them in their default columns, and the layout survives a
// restart of the program. Pictures of the main window after reset and of the
// two layout dialogs under Xvfb (scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <functional>
#include <string>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/ui/suToolingForm.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "colourui/ui/apDlgFloatingPalette.h"
#include "mainwindow/apWindowLayoutManager.h"
#include "mainwindow/ui/apDlgAddWindowLayout.h"
#include "mainwindow/ui/apDlgWindowLayoutSettings.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormPlayback.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apMainFormWindowLayouts.h"
#include "platform/apSettingsStore.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "toolwindows/ui/apAnimationWindow.h"
#include "toolwindows/ui/laDlgLayers.h"

namespace {

using namespace qv;
using qvtest::waitUntil;

// Writes the 24x16 indexed PNG that each run of the program opens; a failed save is recorded as a
// test failure.
void writeLayoutsPicture(const std::string& fileName) {
    QImage picture(24, 16, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back(qRgb(i, 255 - i, (i * 5) & 255));
    // The table has 256 entries, but pixel indices are (x + y) % 7 and so stay in 0..6. For
    // example, pixel (5, 4) gets 9 % 7 = 2, which is colour qRgb(2, 253, 10).
    picture.setColorTable(colours);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            picture.setPixel(x, y, uint((x + y) % 7));
    ASSERT_TRUE(picture.save(QString::fromStdString(fileName), "PNG"));
}

// Uses QV_SCREENSHOT_DIR when it is set and the working directory otherwise. The folder is created
// if it is missing, so the save calls below get a path whose folder exists.
QString layoutsPictureFolder(const QString& name) {
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

// Answers the next message box with the button of that role.
void answerMessageBox(QObject* owner, QMessageBox::ButtonRole role, bool* answered = nullptr) {
    // The answer is set up before the menu command runs, because the box is modal and appears only
    // while that command is running.
    qvtest::answerWhenShown(
        owner, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [role, answered](QWidget* window) {
            // Clicks the first button with the wanted role. The flag is set only when such a
            // button exists, so a caller waiting on it times out if the box has no button of that
            // role.
            auto* box = static_cast<QMessageBox*>(window);
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == role) {
                    if (answered) *answered = true;
                    button->click();
                    return;
                }
        });
}

// Saves the windows as they are under the name, through Save Workspace As.
bool saveLayoutAs(TMainForm& form, const QString& name) {
    // Set only by the dialog handler, so the wait below cannot succeed just because no dialog ever
    // opened.
    bool answered = false;
    qvtest::answerWhenShown(
        &form, [] { return qobject_cast<TDlgAddWindowLayout*>(QApplication::activeModalWidget()); },
        [&answered, name](QWidget* window) {
            auto* dialog = static_cast<TDlgAddWindowLayout*>(window);
            dialog->comboBoxLayouts->setEditText(name);
            answered = true;
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        });
    // The handler is armed first; choosing the entry opens the modal Save As dialog, which the
    // handler fills with the name and confirms.
    if (!qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miWindowLayouts", "miSaveWindowLayoutAs"}))
        return false;
    // Succeeds once the dialog was answered and no modal window remains, with up to 10 seconds
    // allowed.
    return waitUntil([&] { return answered && QApplication::activeModalWidget() == nullptr; }, 10000);
}

// Fixture for one program name; it writes the picture after the base setup, so each test starts
// with a file to open.
class TWindowLayoutsProgram : public qvtest::TMainWindowProgramTest {
protected:
    TWindowLayoutsProgram() : TMainWindowProgramTest("qv_layouts") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        writeLayoutsPicture(FPicture);
    }
};

// The two tool window rectangles read back together, so whole layouts can be compared before and
// after a change.
struct TPlaces {
    TRectangle layers;
    TRectangle palette;
};

TPlaces placesNow() {
    return {getLayersWindow()->getPosition(), getFloatingPalette()->getPosition()};
}

// Moves and sizes the two windows (what a drag by title bar and border ends in).
TPlaces placeWindows(int32_t shift) {
    TDlgLayers* layers = getLayersWindow();
    TDlgFloatingPalette* palette = getFloatingPalette();
    layers->show();
    palette->show();
    // The shift moves both windows, grows the layers window and shrinks the palette. With shift
    // 70, layers gets 130, 160, 300, 370 and the palette gets 470, 190, 190, 210.
    layers->setPosition(TRectangle::fromValues(60 + shift, 90 + shift, 230 + shift, 300 + shift));
    palette->setPosition(TRectangle::fromValues(400 + shift, 120 + shift, 260 - shift, 280 - shift));
    // The result is read back after a short wait instead of using the requested values, so later
    // checks compare against what the windows actually took.
    qvtest::waitFor(50);
    return placesNow();
}

TEST_F(TWindowLayoutsProgram, aStoredLayoutComesBackByItsItemAndKeyAndSurvivesARestart) {
    TPlaces stored;
    TAppWindowPositions storedPositions;
    const TShortCut key = 0x4000 | 0x2000 | 0x7A; // Shift+Ctrl+F11
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TWindowLayoutManager* manager = getWindowLayoutManager();
            ASSERT_NE(manager, nullptr);
            ASSERT_NE(getLayersWindow(), nullptr);
            ASSERT_NE(getFloatingPalette(), nullptr);
            // The first start made the default layout.
            EXPECT_TRUE(manager->exists("Default"));
            // Only the Default layout exists at this point, so the layouts panel must still be
            // hidden.
            EXPECT_FALSE(form.getWindowLayouts()->panelWorkspaces->isVisible()) << "one layout: no button";

            stored = placeWindows(0);
            // The ampersand in the name tests how menu texts escape it.
            ASSERT_TRUE(saveLayoutAs(form, QStringLiteral("Painting & more")));
            ASSERT_TRUE(manager->exists("Painting & more"));
            EXPECT_EQ(manager->getSelectedLayoutName(), "Painting & more");
            EXPECT_TRUE(form.getWindowLayouts()->panelWorkspaces->isVisible());
            storedPositions = manager->get("Painting & more").windowPositions;
            EXPECT_EQ(storedPositions.layers.left, stored.layers.left);

            // Moved away, then back by the layout's menu item (its name
            // holds an "&", which the item shows as it is).
            placeWindows(70);
            // Guards the restore check below: if the move had no effect, the restore would pass
            // without proving anything.
            ASSERT_NE(placesNow().layers, stored.layers);
            // Item 2 is the new layout because Default holds item 1.
            const QAction* item = form.findAction("miUseWindowLayout2");
            ASSERT_NE(item, nullptr);
            // Qt reads a single "&" in action text as a mnemonic marker, so the name must appear
            // with the ampersand doubled.
            EXPECT_EQ(item->text(), QStringLiteral("Painting && more"));
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                {"miOptions", "miWindowLayouts", "miUseWindowLayout2"}));
            qvtest::waitFor(50);
            EXPECT_EQ(placesNow().layers, stored.layers);
            EXPECT_EQ(placesNow().palette, stored.palette);

            // A key for the layout, given as the shortcut dialog gives it.
            TKeyboardShortcuts& shortcuts = activeShortcuts();
            // The key must be unused; otherwise the key press below could trigger another command.
            ASSERT_TRUE(form.findMenuCommand(key).empty()) << "the key is taken";
            // Sets the key the same way the shortcut dialog does: in the shortcut table, then into
            // the menu, then applied to the form. The next check shows the manager picks the key
            // up from there.
            const TKeyboardShortcut entry = shortcuts.findByName("miUseWindowLayout2");
            ASSERT_GE(entry.index, 0);
            shortcuts.setShortCut(entry.index, key);
            shortcuts.storeToMenu(form.getMainMenu());
            form.applyKeyboardShortcuts();
            EXPECT_EQ(manager->get("Painting & more").shortCut, key);
            // Switches to Default first so the key press has a selection to change, which the last
            // check after the key press confirms.
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                {"miOptions", "miWindowLayouts", "miUseWindowLayout1"}));
            EXPECT_EQ(manager->getSelectedLayoutName(), "Default");
            placeWindows(40);
            // The shortcut reaches the menu only when the main window is active.
            form.activateWindow();
            QTest::keyClick(&form, Qt::Key_F11, Qt::ShiftModifier | Qt::ControlModifier);
            qvtest::waitFor(50);
            EXPECT_EQ(placesNow().layers, stored.layers);
            EXPECT_EQ(placesNow().palette, stored.palette);
            EXPECT_EQ(manager->getSelectedLayoutName(), "Painting & more");

            // Reset: the default columns of the workspace; the chosen
            // layout stays chosen and unchanged.
            bool confirmed = false;
            // Reset first asks for confirmation; the Yes answer is armed before the entry is
            // chosen.
            answerMessageBox(&form, QMessageBox::YesRole, &confirmed);
            ASSERT_TRUE(qvtest::chooseMenuEntry(
                form.mainMenuBar, {"miOptions", "miWindowLayouts", "miSetDefaultWindowLayout"}));
            ASSERT_TRUE(waitUntil([&] { return confirmed && !QApplication::activeModalWidget(); }, 10000));
            qvtest::waitFor(50);
            // The workspace's inner area starts at (1, 1), so its width without the two border
            // pixels is W.
            const QWidget* panel = form.panelAppWorkSpace;
            const QPoint corner = panel->mapToGlobal(QPoint(1, 1));
            const int32_t W = panel->width() - 2;
            // The column width is W / 5, capped at 350 and raised to the layers window's minimum
            // width. With W = 1000 it is 200; with W = 2000 it is 350; with W = 1000 and a minimum
            // of 250 it is 250.
            const int32_t column =
                std::max(getLayersWindow()->getSizeConstraints().minWidth, std::min(W / 5, 350));
            const TRectangle layers = getLayersWindow()->getPosition();
            const TRectangle palette = getFloatingPalette()->getPosition();
            EXPECT_EQ(layers.left, corner.x());
            EXPECT_EQ(layers.top, corner.y());
            EXPECT_EQ(layers.width, column);
            // The palette goes in the right column, so its right edge meets the workspace's inner
            // right edge.
            EXPECT_EQ(palette.left + palette.width, corner.x() + W);
            EXPECT_TRUE(getLayersWindow()->isVisible());
            EXPECT_TRUE(getFloatingPalette()->isVisible());
            EXPECT_EQ(manager->getSelectedLayoutName(), "Painting & more");
            // Reset moves the windows but does not change the stored layout, which still equals
            // the positions captured at save time.
            EXPECT_TRUE(manager->get("Painting & more").windowPositions.equals(storedPositions));
        }),
        0);

    // The next start reads the layout back, key and places, and its item applies it.
    TSettingsStore::resetGlobal();
    // Settings were reset before this second run, so the layout, its key and its places must come
    // from what the first run saved.
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TWindowLayoutManager* manager = getWindowLayoutManager();
                  ASSERT_NE(manager, nullptr);
                  ASSERT_TRUE(manager->exists("Painting & more"));
                  EXPECT_EQ(manager->get("Painting & more").shortCut, key);
                  EXPECT_TRUE(manager->get("Painting & more").windowPositions.equals(storedPositions));
                  ASSERT_TRUE(qvtest::chooseMenuEntry(
                      form.mainMenuBar, {"miOptions", "miWindowLayouts", "miUseWindowLayout2"}));
                  qvtest::waitFor(50);
                  // Applying the reloaded layout must give the same read-back rectangles as in the
                  // first run.
                  EXPECT_EQ(placesNow().layers, stored.layers);
                  EXPECT_EQ(placesNow().palette, stored.palette);
              }),
              0);
}

// The animation window takes the drawing while it is active; activating the
// main window again gives it back to the work view (a preview window shown
// by a layout must not leave the canvas dead).
TEST_F(TWindowLayoutsProgram, theWorkViewTakesTheDrawingBackWhenTheMainWindowIsActivated) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TDrawingFramework* framework = getDrawingFramework();
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  TAnimationWindow* preview = form.getPlayback()->getAnimationWindow();
                  // The command is run only when the preview is hidden, so a preview that is
                  // already shown stays as it is.
                  if (!preview->isVisible()) {
                      ASSERT_TRUE(form.executeCommand("miShowAnimationWindow"));
                  }
                  ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }, 5000));
                  form.activateWindow();
                  ASSERT_TRUE(waitUntil([&] { return form.isActiveWindow(); }, 5000));
                  // The work view holds the drawing while the main window is active; the check is
                  // repeated after the preview takes the drawing and activation returns to the
                  // main window.
                  EXPECT_EQ(framework->getActiveDrawingArea(), static_cast<IDrawingAreaView*>(view));
                  preview->activateWindow();
                  ASSERT_TRUE(waitUntil([&] { return preview->isActiveWindow(); }, 5000));
                  EXPECT_EQ(framework->getActiveDrawingArea(),
                            static_cast<IDrawingAreaView*>(preview->drawingAreaFrame));
                  form.activateWindow();
                  ASSERT_TRUE(waitUntil([&] { return form.isActiveWindow(); }, 5000));
                  EXPECT_EQ(framework->getActiveDrawingArea(), static_cast<IDrawingAreaView*>(view));
              }),
              0);
}

// A hostile settings section: a huge count, windows far off every screen,
// negative sizes. The program starts with its windows on the screen.
TEST_F(TWindowLayoutsProgram, aDamagedLayoutSectionGivesWindowsOnTheScreen) {
    {
        // The block scope ends the ini object's life after updateFile, so the values are on disk
        // before the settings are reset and the program starts.
        TRegistryIniFile ini(getSettingsRegistryKey());
        const std::string s = "WindowLayouts";
        // The layout count is set to the largest 32-bit int while only one layout entry is
        // written.
        ini.writeString(s, "numberOfLayous", "2147483647");
        ini.writeString(s, "layout_0.name", "Default");
        // The coordinates sit near the ends of the int range, so any arithmetic on them could
        // overflow.
        ini.writeInteger(s, "layout_0.window.main.left", -2000000000);
        ini.writeInteger(s, "layout_0.window.main.top", 2000000000);
        ini.writeInteger(s, "layout_0.window.main.width", 100000);
        ini.writeInteger(s, "layout_0.window.main.height", 90000);
        ini.writeInteger(s, "layout_0.window.layers.left", 2147483000);
        ini.writeInteger(s, "layout_0.window.layers.top", -2147483000);
        ini.writeInteger(s, "layout_0.window.layers.width", 300);
        ini.writeInteger(s, "layout_0.window.layers.height", 300);
        ini.writeBool(s, "layout_0.window.layers.visible", true);
        // The palette gets negative sizes and no position; the check below only requires a
        // positive width.
        ini.writeInteger(s, "layout_0.window.floatingPalette.width", -300);
        ini.writeInteger(s, "layout_0.window.floatingPalette.height", -5);
        ini.writeBool(s, "layout_0.window.floatingPalette.visible", true);
        ini.updateFile();
    }
    TSettingsStore::resetGlobal();
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  QScreen* screen = form.screen();
                  ASSERT_NE(screen, nullptr);
                  const QRect free = screen->availableGeometry();
                  // The main window must lie fully inside the available area. The layers window
                  // only needs to touch the virtual desktop, which can span several screens.
                  EXPECT_TRUE(free.contains(form.frameGeometry())) << "main window off the screen";
                  const QRect layers = getLayersWindow()->frameGeometry();
                  EXPECT_TRUE(getLayersWindow()->isVisible());
                  EXPECT_TRUE(screen->virtualGeometry().intersects(layers)) << "layers window off the screen";
                  EXPECT_GT(getFloatingPalette()->width(), 0);
              }),
              0);
}

class TScreenshotWindowLayouts : public TWindowLayoutsProgram {
protected:
    void SetUp() override {
        // Skips before the base setup, so no program is prepared when there is no X display.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        TWindowLayoutsProgram::SetUp();
    }
};

TEST_F(TScreenshotWindowLayouts, mainWindowAfterResetAndTheLayoutDialogs) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // Places the windows in the default columns without a confirmation. Adding
                  // "Painting" as a second layout makes the menus and dialogs show more than one
                  // layout.
                  form.getWindowLayouts()->setDefaultWindowPositions(false);
                  getWindowLayoutManager()->add("Painting",
                                                form.getWindowLayouts()->captureWindowPositions());
                  form.getWindowLayouts()->updateWindowLayoutMenus();
                  qvtest::waitFor(300);
                  // Window id 0 grabs the whole screen, so every tool window appears around the
                  // main window.
                  QGuiApplication::primaryScreen()->grabWindow(0).save(
                      layoutsPictureFolder("window-layouts-reset.png"));

                  // The dialog is shown with show() instead of exec(). FormShow is called by hand
                  // so the dialog fills its list with "Painting" as the current layout before the
                  // grab.
                  TDlgAddWindowLayout add(&form);
                  add.FCurrentLayout = "Painting";
                  add.FormShow();
                  add.show();
                  ASSERT_TRUE(QTest::qWaitForWindowExposed(&add));
                  qvtest::waitFor(100);
                  add.grab().save(layoutsPictureFolder("window-layouts-save-as.png"));
                  add.close();

                  TDlgWindowLayoutSettings manage(&form);
                  // The settings dialog works on its own manager. The current layouts are copied
                  // into it and the lists are refreshed so the picture shows them.
                  manage.FWindowLayoutManager->assign(*getWindowLayoutManager());
                  manage.refreshLists();
                  manage.show();
                  ASSERT_TRUE(QTest::qWaitForWindowExposed(&manage));
                  qvtest::waitFor(100);
                  manage.grab().save(layoutsPictureFolder("window-layouts-manage.png"));
                  manage.close();
              }),
              0);
}

} // namespace
