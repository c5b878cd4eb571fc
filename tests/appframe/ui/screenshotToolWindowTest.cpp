/*
 * Takes screenshot pictures of tool windows on an X display. The first shows a tool window with a
 * spin-edit track bar and a warning banner. The second shows a board with every icon of the
 * strips, next to an active and an inactive tool window. Both tests load the shipped resources and
 * publish them through the global DlgVisualResources for the time the windows exist, then clear
 * it. The fixture skips on platforms other than xcb. It sets up the settings folder and the
 * notification display, and detaches all track bars before tearing those down.
 */
#include "appframe/ui/apDlgNotification.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/rsVisualResources.h"
#include "appframe/ui/suToolingForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "settingsFolderFixture.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvTestFixtures.h"

namespace qv {

// A small tool window with a few settings, as the tool-option windows look.
class TSampleBrushOptions : public TToolingForm {
    Q_OBJECT
public:
    // A TToolingForm whose controls sit in its clientArea, with a few fields like a real brush
    // options window.
    TSampleBrushOptions() {
        setWindowTitle("Brush options");
        auto* layout = new QFormLayout(clientArea());
        size = new QSpinBox(clientArea());
        size->setRange(1, 64);
        size->setValue(12);
        auto* opacity = new QSpinBox(clientArea());
        opacity->setRange(0, 100);
        opacity->setValue(80);
        layout->addRow("Size", size);
        layout->addRow("Opacity", opacity);
        layout->addRow(new QCheckBox("Pixel perfect", clientArea()));
        // Called after every control exists, so whatever it does to the form's children covers all
        // of them.
        FormCreate();
    }
    // Kept as a field so the test can attach a track bar to it and click into its edit field.
    QSpinBox* size;
};

namespace {

// A tool window beside a warning banner on an X display (scripts/screenshots.sh
// runs it under Xvfb); skipped on the off-screen platform.
class TScreenshotToolWindow : public TSettingsFolderTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TSettingsFolderTest::SetUp();
        createNotificationDisplay();
    }
    void TearDown() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        // Detaching runs before the notification display and the settings folder go away.
        detachAllSpinEditTrackBars();
        freeNotificationDisplay();
        TSettingsFolderTest::TearDown();
    }
};

TEST_F(TScreenshotToolWindow, toolWindowBesideAWarningBanner) {
    TDlgVisualResources resources(nullptr, std::filesystem::path(qvtest::fixturesFolder()) / ".." / ".." / "data");
    // The tool windows use the global pointer. It points at a local object, so it must be cleared
    // before that object is destroyed.
    DlgVisualResources = &resources;
    {
        // The inner block destroys the tool window, menu and banners before the global pointer is
        // reset and the resources die.
        TSampleBrushOptions tools;
        QMenu options;
        options.addAction("Reset to defaults");
        tools.setExtraFunctions(&options);
        tools.allowPin(true);
        // Pinning is enabled first and then switched on, so the picture shows the pinned state.
        tools.setPinnedWindow(true);
        tools.setGeometry(420, 150, 240, 150);
        tools.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tools));
        tools.activateWindow();
        tools.FormActivate();
        attachSpinEditTrackBar(tools.size);
        // The click goes to the spin box's inner QLineEdit, which gives the spin box focus with
        // its track bar attached.
        QTest::mouseClick(tools.size->findChild<QLineEdit*>(), Qt::LeftButton);

        showNotification("The brush is larger than the picture; it is drawn clipped to the canvas.",
                         TNotificationKind::nkWarning, false, "", "", 20000);
        // A longer wait than for the banner alone, so both windows have settled before the grab.
        QTest::qWait(400);
        qvtest::expectAllWindowsOnScreen();
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
        ASSERT_FALSE(picture.isNull());
        const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                   ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                   : QDir::currentPath();
        QDir().mkpath(folder);
        EXPECT_TRUE(picture.save(QDir(folder).filePath("tool-window-and-warning.png")));
        // Banners are closed by hand, because they aren't owned by anything in this scope.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* banner = qobject_cast<TDlgNotification*>(widget)) banner->close();
    }
    // Cleared after the block, so the global no longer points at resources once the test returns.
    DlgVisualResources = nullptr;
}

// Every icon of the strips on buttons and labels, as the windows show them,
// beside an active and an inactive tool window.
TEST_F(TScreenshotToolWindow, iconsOnButtonsAndTitleBars) {
    // The same set-up as the first test: the global points at these resources only while the inner
    // block's windows live.
    TDlgVisualResources resources(nullptr, std::filesystem::path(qvtest::fixturesFolder()) / ".." / ".." / "data");
    DlgVisualResources = &resources;
    {
        QWidget board;
        board.setWindowTitle("Icons");
        auto* grid = new QGridLayout(&board);
        grid->setSpacing(2);
        int row = 0;
        auto addButtons = [&](const TIconHandler& icons, int perRow) {
            // Each icon takes four images, so only every fourth index starts an icon. For example,
            // a strip of 48 images gives icons at 0, 4, …, 44.
            for (int icon = 0; icon * 4 < icons.getCount(); ++icon) {
                auto* button = new QToolButton(&board);
                button->setAutoRaise(true);
                icons.assignIcon(button, icon * 4);
                // Every fourth one disabled, every fifth one checked, to show those states.
                button->setEnabled(icon % 4 != 3);
                button->setCheckable(true);
                button->setChecked(icon % 5 == 4);
                grid->addWidget(button, row + icon / perRow, icon % perRow);
            }
            // Rounds the number of icons up to whole rows. 12 icons at 12 per row take (12 + 11) /
            // 12 = 1 row, and 13 icons take 2.
            row += (icons.getCount() / 4 + perRow - 1) / perRow;
        };
        addButtons(*resources.iconHandlerMulti16x16, 12);
        addButtons(*resources.iconHandlerMulti20x20, 12);
        addButtons(*resources.iconHandler32x32, 10);
        for (const TIconHandler* icons :
             {resources.iconHandlerSingle13x13.get(), resources.iconHandlerSingle16x16.get()}) {
            for (int icon = 0; icon < icons->getCount(); ++icon) {
                auto* label = new QLabel(&board);
                icons->assignIcon(label, icon);
                grid->addWidget(label, row + icon / 12, icon % 12);
            }
            // The same rounding up to whole rows, with one image per label and 12 per row.
            row += (icons->getCount() + 11) / 12;
        }
        board.move(20, 20);
        board.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));

        TSampleBrushOptions active;
        TSampleBrushOptions inactive;
        QMenu options;
        for (TSampleBrushOptions* tools : {&active, &inactive}) {
            tools->setExtraFunctions(&options);
            tools->allowPin(true);
            // Both windows are shown before their geometry is set, because the outer frame is only
            // known once a window is shown.
            tools->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
        }
        // Places both tool windows 20 pixels right of the board's outer frame, one above the
        // other.
        active.setGeometry(board.frameGeometry().right() + 20, 20, 240, 150);
        inactive.setGeometry(board.frameGeometry().right() + 20, 200, 240, 150);
        inactive.setCaption("Layers: inactive, typography");
        active.setCaption("Palette: active, typography");
        inactive.setPinnedWindow(true);
        // Deactivating one window and activating the other gives the two title-bar looks that the
        // picture compares.
        inactive.FormDeactivate();
        active.activateWindow();
        active.FormActivate();
        QTest::qWait(400);
        qvtest::expectAllWindowsOnScreen();
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
        ASSERT_FALSE(picture.isNull());
        const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                   ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                   : QDir::currentPath();
        QDir().mkpath(folder);
        EXPECT_TRUE(picture.save(QDir(folder).filePath("icons-and-title-bars.png")));
    }
    DlgVisualResources = nullptr;
}

} // namespace
} // namespace qv

#include "screenshotToolWindowTest.moc"
