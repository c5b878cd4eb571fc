// The frame-count, save-all, about and print dialogs on their own: what OK
// allows, what is remembered, the about window's scrolling one row per tick,
// its see-through colour, its link and its closing click, and the print
// dialog's labels and refused page setups.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "appframe/apSystemPresets.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apDlgAboutBox.h"
#include "mainwindow/ui/apDlgFrameCount.h"
#include "mainwindow/ui/apDlgPrint.h"
#include "mainwindow/ui/apDlgSaveAllOptions.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvUiWait.h"

namespace smallDialogsTest {

namespace fs = std::filesystem;
using namespace qv;

using TSmallDialogs = qvtest::TSettingsFolderTest;

// Types a value into the spin edit as a user does, replacing what it shows.
void typeInto(QSpinBox* spin, const QString& text) {
    // Focus goes first so the key clicks reach the spin box. selectAll() and one Backspace then
    // empty the edit, so the typed text replaces the old value instead of being inserted into it.
    spin->setFocus();
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Backspace);
    QTest::keyClicks(spin, text);
}

// OK is enabled at both bounds, 1 and 9999. One past either bound (0 or 10000) disables it, and so
// does a six-digit value such as 123456.
TEST_F(TSmallDialogs, frameCountOkOnlyFromOneTo9999AndEnterOnlyWhileEnabled) {
    TDlgFrameCount dialog;
    // The value set before show() must already be in the spin box, and 7 lies in range, so OK
    // starts enabled.
    dialog.setFrameCount(7);
    dialog.show();
    EXPECT_EQ(dialog.FrameSpin->value(), 7);
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    const struct {
        const char* typed;
        bool allowed;
    } cases[] = {{"0", false}, {"10000", false}, {"1", true}, {"9999", true}, {"123456", false}};
    for (const auto& c : cases) {
        typeInto(dialog.FrameSpin, QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog.OKBtn->isEnabled(), c.allowed) << c.typed;
    }
    // Enter with 10000 leaves the dialog open; with 25 it closes with OK.
    typeInto(dialog.FrameSpin, QStringLiteral("10000"));
    QTest::keyClick(dialog.FrameSpin, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // result() is still 0, its value before any close, so an ignored Enter can be told apart from
    // a close with mrOk.
    EXPECT_EQ(dialog.result(), 0);
    typeInto(dialog.FrameSpin, QStringLiteral("25"));
    QTest::keyClick(dialog.FrameSpin, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    // The same Return, now with 25 in range, closes with mrOk, and getFrameCount() reads back the
    // typed value.
    EXPECT_EQ(dialog.result(), int(mrOk));
    EXPECT_EQ(dialog.getFrameCount(), 25);
}

TEST_F(TSmallDialogs, saveAllOptionsAnswersTheCheckedChoiceAndRemembersIt) {
    {
        TDlgSaveAllOptions dialog;
        EXPECT_TRUE(dialog.rbCreateProject->isChecked());
        // showModal() blocks in its own event loop, so the clicks are queued with a zero-delay
        // single shot that runs once that loop is going. The dialog is the context object, so the
        // call is dropped if the dialog is gone.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(dialog.rbNoProjects, Qt::LeftButton);
            QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        });
        EXPECT_EQ(dialog.showModal(), int(mrOk));
        // The answer is read from saveProjectOption only after showModal() has returned.
        EXPECT_EQ(dialog.saveProjectOption, TSaveProjectOption::spNoProjects);
    }
    {
        TDlgSaveAllOptions dialog;
        // A new dialog starts on the choice the previous OK stored, not on the rbCreateProject
        // default seen in the first block.
        EXPECT_TRUE(dialog.rbNoProjects->isChecked());
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(dialog.rbCreateProjectIfNeeded, Qt::LeftButton);
            // The radio button is changed before Escape, so the later block can show whether
            // Escape stored it; Escape itself must answer mrCancel.
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        EXPECT_EQ(dialog.showModal(), int(mrCancel));
    }
    {
        // Cancel stored nothing.
        TDlgSaveAllOptions dialog;
        EXPECT_TRUE(dialog.rbNoProjects->isChecked());
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(dialog.rbCreateProjectIfNeeded, Qt::LeftButton);
            // Here Return closes with mrOk, and the option clicked just before is the one answered
            // in saveProjectOption.
            QTest::keyClick(&dialog, Qt::Key_Return);
        });
        EXPECT_EQ(dialog.showModal(), int(mrOk));
        EXPECT_EQ(dialog.saveProjectOption, TSaveProjectOption::spCreateProjectIfNeeded);
    }
}

// About pictures of our own: a background of 320 x 510 with a corner of the
// see-through grey, a scroll window of 40 x 20 fully open, and a text of 60
// rows whose every third row is red.
class TAboutBoxTest : public qvtest::TSettingsFolderTest {
protected:
    static constexpr int kTextRows = 60;
    void writePictures() {
        // The pictures are indexed, so fill() and setPixel() take colour-table indices: 0 is the
        // background colour that firstRow() expects between red rows, and 1 is the grey of the
        // corner.
        QImage background(320, 510, QImage::Format_Indexed8);
        background.setColorTable({qRgb(20, 40, 60), qRgb(193, 193, 193)});
        background.fill(0);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                background.setPixel(x, y, 1);
        // An ASSERT in this void helper returns only from writePictures(), so after a failed save
        // the test goes on and fails in its later checks.
        ASSERT_TRUE(background.save(path(TDlgAboutBox::kBackgroundFile), "PNG"));
        QImage alpha(40, 20, QImage::Format_Indexed8);
        QList<QRgb> grey;
        // A grey table of 256 steps. Every pixel is set to index 255, its brightest entry.
        for (int i = 0; i < 256; ++i)
            grey.push_back(qRgb(i, i, i));
        alpha.setColorTable(grey);
        alpha.fill(255);
        ASSERT_TRUE(alpha.save(path(TDlgAboutBox::kScreenAlphaFile), "PNG"));
        QImage text(40, kTextRows, QImage::Format_Indexed8);
        text.setColorTable({qRgb(0, 0, 0), qRgb(250, 0, 0)});
        // y % 3 == 0 gives the red index 1 to rows 0, 3, 6 … 57, and the black index 0 to all the
        // others.
        for (int y = 0; y < kTextRows; ++y)
            for (int x = 0; x < 40; ++x)
                text.setPixel(x, y, y % 3 == 0 ? 1 : 0);
        ASSERT_TRUE(text.save(path(TDlgAboutBox::kScrollTextFile), "PNG"));
    }
    // Each picture goes into the fixture folder under the file name TDlgAboutBox declares, where a
    // dialog built with FFolder looks for it.
    QString path(const char* name) const { return QString::fromStdString((FFolder / name).string()); }
    // The colour the scroll window's first row shows.
    static QRgb firstRow(const TDlgAboutBox& about) {
        // Samples a pixel five columns into the scroll window's top row. The & 0xFFFFFF mask drops
        // the alpha byte of the QRgb, so only the colour is compared.
        return about.shownImage().pixel(TDlgAboutBox::kScrollLeft + 5, TDlgAboutBox::kScrollTop) & 0xFFFFFFu;
    }
};

TEST_F(TAboutBoxTest, missingPicturesShowTheFirstErrorAndNothingScrolls) {
    // Only the background is removed, and the error label must name that file.
    fs::remove(FFolder / TDlgAboutBox::kBackgroundFile);
    TDlgAboutBox about(nullptr, FFolder);
    about.show();
    const QString error = about.ErrorLabel->text();
    EXPECT_TRUE(error.contains(QLatin1String(TDlgAboutBox::kBackgroundFile))) << error.toStdString();
    // The timer still starts on show(). Its first tick stops it without moving scrollY from 0.
    EXPECT_TRUE(about.scrollTimer->isActive());
    about.scrollTimerTimer();
    EXPECT_FALSE(about.scrollTimer->isActive());
    EXPECT_EQ(about.scrollY, 0);
    // The version label is filled even when a picture fails to load.
    EXPECT_FALSE(about.labelVersion->text().isEmpty());
}

TEST_F(TAboutBoxTest, theCreditsScrollOneRowPerTickAndStopAtTheEnd) {
    writePictures();
    TDlgAboutBox about(nullptr, FFolder);
    // With all three pictures written, the error label stays empty.
    EXPECT_TRUE(about.ErrorLabel->text().isEmpty()) << about.ErrorLabel->text().toStdString();
    about.show();
    // The grey corner is cut out of the window; the rest stays.
    EXPECT_FALSE(about.mask().contains(QPoint(3, 3)));
    EXPECT_TRUE(about.mask().contains(QPoint(100, 100)));
    // The 60 text rows and the 20-row scroll window give the last start row: 60 - 20 - 1 = 39.
    EXPECT_EQ(about.lastScrollY(), kTextRows - 20 - 1);
    // The timer drives the scroll: its first tick comes after a second, then
    // one every 70 ms.
    ASSERT_TRUE(qvtest::waitUntil([&] { return about.scrollY >= 3; }, 20000));
    EXPECT_EQ(about.scrollTimer->interval(), TDlgAboutBox::kScrollInterval);
    // With the timer stopped, the test drives scrollTimerTimer() itself, and no real tick can move
    // scrollY between the checks.
    about.scrollTimer->stop();
    // Each tick shows the text from scrollY on, then moves on by one row.
    for (int tick = 0; tick < 6; ++tick) {
        const int shownRow = about.scrollY;
        about.scrollTimerTimer();
        EXPECT_EQ(about.scrollY, shownRow + 1);
        // A shown row divisible by 3 must be red. Any other row must show the background colour
        // qRgb(20, 40, 60); for example, shown row 4 gives the background.
        EXPECT_EQ(firstRow(about),
                  shownRow % 3 == 0 ? qRgb(250, 0, 0) & 0xFFFFFFu : qRgb(20, 40, 60) & 0xFFFFFFu)
            << "row " << shownRow;
    }
    // Ticks on up to the last start row, 39 with these pictures.
    while (about.scrollY < about.lastScrollY())
        about.scrollTimerTimer();
    // The timer is restarted at the end. One more tick must leave scrollY at lastScrollY() and
    // stop the timer.
    about.scrollTimer->start();
    about.scrollTimerTimer();
    EXPECT_EQ(about.scrollY, about.lastScrollY());
    EXPECT_FALSE(about.scrollTimer->isActive());
}

TEST_F(TAboutBoxTest, aClickOnTheLinkKeepsTheWindowAnyOtherClickStopsTheTimerAndCloses) {
    writePictures();
    // The link opens only an https address of the maker's server.
    EXPECT_TRUE(TDlgAboutBox::linkAddress().isEmpty());
    writeSettingsString("Updater", "server", "http://example.test/");
    EXPECT_TRUE(TDlgAboutBox::linkAddress().isEmpty());
    writeSettingsString("Updater", "server", "https://example.test/");
    EXPECT_EQ(TDlgAboutBox::linkAddress(), QStringLiteral("https://example.test/"));
    // The setting is emptied again before the dialog is built.
    writeSettingsString("Updater", "server", "");

    TDlgAboutBox about(nullptr, FFolder);
    about.show();
    // (100, 490) lies near the foot of the 510-row background. This click must neither hide the
    // window nor set closeRequested.
    QTest::mouseClick(&about, Qt::LeftButton, Qt::NoModifier, QPoint(100, 490));
    EXPECT_TRUE(about.isVisible());
    EXPECT_FALSE(about.closeRequested);
    // A click anywhere else, here (200, 300), sets closeRequested, stops the timer and hides the
    // window.
    QTest::mouseClick(&about, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
    EXPECT_TRUE(about.closeRequested);
    EXPECT_FALSE(about.scrollTimer->isActive());
    EXPECT_FALSE(about.isVisible());
    // A tick that was already due draws nothing more.
    const int at = about.scrollY;
    about.scrollTimerTimer();
    EXPECT_EQ(about.scrollY, at);
}

class TPrintDialogTest : public qvtest::TSettingsFolderTest {
protected:
    // One indexed-colour plane of 320 x 200 and 12 frames; the print labels below are worked out
    // from these numbers.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        ASSERT_TRUE(FProject.getLayerStack().setDimensions(
            TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 320, 200, 1));
        ASSERT_TRUE(FProject.setFrameCount(12));
    }
    TProject FProject;
};

TEST_F(TPrintDialogTest, labelsFollowTheControlsAndAPageWithoutRoomIsRefused) {
    TDlgPrint dialog;
    dialog.project = &FProject;
    dialog.show();
    dialog.spinEditLastFrame->setValue(12);
    // The last-frame maximum follows the project's 12 frames.
    EXPECT_EQ(dialog.spinEditLastFrame->maximum(), 12);
    // Sizes are in hundredths of a millimetre. A4 is 21000 x 29700, and 25 mm margins leave 16000
    // x 24700. A frame 7000 wide is 7000 × 200 / 320 = 4375 high, labelled as whole millimetres,
    // 70 x 43. Two frames fit across 160 mm and five down 247 mm, so 10 fit on a page, and 12
    // frames take 2 pages.
    EXPECT_EQ(dialog.lblImageSize->text(), QStringLiteral("70 x 43"));
    EXPECT_EQ(dialog.lblFramesPerPage->text(), QStringLiteral("10"));
    EXPECT_EQ(dialog.lblNumPages->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog.lblPageSize->text(), QStringLiteral("210 x 297"));
    EXPECT_EQ(dialog.frameWidth, 7000);
    EXPECT_EQ(dialog.frameHeight, 4375);
    EXPECT_TRUE(dialog.btnPreviewPrint->isEnabled());
    // Entering the frames-per-row field sizes by it.
    dialog.activateWindow();
    // A click gives focus only inside an active window, so the test waits for activation before
    // clicking the frames-per-row edit.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::mouseClick(dialog.spinEditFramesPerRow->findChild<QLineEdit*>(), Qt::LeftButton);
    EXPECT_TRUE(dialog.radioByFramesPerRow->isChecked());
    // Frames-per-row sizing gives a frame width of 3000, that is 30 mm.
    EXPECT_EQ(dialog.frameWidth, 3000);
    // A reversed range prints nothing.
    dialog.spinEditFirstFrame->setValue(5);
    dialog.spinEditLastFrame->setValue(3);
    // A first frame of 5 after a last frame of 3 disables the preview button.
    EXPECT_FALSE(dialog.btnPreviewPrint->isEnabled());
    // Double-clicking the last frame field gives the last frame.
    QTest::mouseDClick(dialog.spinEditLastFrame->findChild<QLineEdit*>(), Qt::LeftButton);
    // The double-click fills in 12, the project's last frame.
    EXPECT_EQ(dialog.spinEditLastFrame->value(), 12);
    // Margins that leave nothing are refused; the setup stays.
    TPrintPageSetup none;
    // 105 mm + 105 mm = 210 mm, the whole width of the default A4 page, which leaves no width for
    // frames.
    none.marginLeft = 10500;
    none.marginRight = 10500;
    EXPECT_FALSE(dialog.setPageSetup(none));
    // After the refusal the dialog keeps its setup, still with a 25 mm left margin.
    EXPECT_EQ(dialog.getPageSetup().marginLeft, 2500);
    TPrintPageSetup letter;
    // US Letter in hundredths of a millimetre. The label cuts 215.9 x 279.4 down to 215 x 279.
    letter.pageWidth = 21590;
    letter.pageHeight = 27940;
    EXPECT_TRUE(dialog.setPageSetup(letter));
    EXPECT_EQ(dialog.lblPageSize->text(), QStringLiteral("215 x 279"));
    dialog.reject();
}

// Pictures of each dialog on a real X display (scripts/screenshots.sh); skipped
// on the off-screen platform.
class TScreenshotSmallDialogs : public TAboutBoxTest {
protected:
    void SetUp() override {
        // Only the X11 platform, xcb, has a screen to grab. The skip returns before the base SetUp
        // runs.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        TAboutBoxTest::SetUp();
    }
    static void take(QWidget& window, const char* name) {
        window.show();
        // Gives the window 400 ms to be mapped and painted before the grab.
        qvtest::waitFor(400);
        const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                   ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                   : QDir::currentPath();
        QDir().mkpath(folder);
        // The screen as it shows the window: see-through parts included.
        QScreen* screen = window.screen();
        ASSERT_NE(screen, nullptr);
        const QPixmap shot = screen->grabWindow(0, window.x(), window.y(), window.width(), window.height());
        EXPECT_TRUE(shot.save(QDir(folder).filePath(QString::fromLatin1(name))));
        window.hide();
    }
};

TEST_F(TScreenshotSmallDialogs, everyDialog) {
    TProject project;
    ASSERT_TRUE(project.getLayerStack().setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor},
                                                      320, 200, 1));
    ASSERT_TRUE(project.setFrameCount(12));
    {
        TDlgPrint dialog;
        dialog.project = &project;
        dialog.show();
        dialog.spinEditLastFrame->setValue(12);
        take(dialog, "dialog-print.png");
        // The page-setup dialog is built from the print dialog's current setup, and it is only
        // shown and shot, never run.
        TDlgPdfPageSetup setup(nullptr, dialog.getPageSetup());
        take(setup, "dialog-print-pdf-page-setup.png");
    }
    {
        TDlgFrameCount dialog;
        dialog.setFrameCount(12);
        take(dialog, "dialog-frame-count.png");
        typeInto(dialog.FrameSpin, QStringLiteral("10000"));
        take(dialog, "dialog-frame-count-10000.png");
    }
    {
        TDlgSaveAllOptions dialog;
        take(dialog, "dialog-save-all-options.png");
    }
    {
        // Built without a folder argument, before writePictures() has written anything.
        TDlgAboutBox about;
        take(about, "dialog-about-program-folder.png");
    }
    writePictures();
    {
        TDlgAboutBox about(nullptr, FFolder);
        about.show();
        for (int i = 0; i < 10; ++i)
            about.scrollTimerTimer();
        take(about, "dialog-about-test-pictures.png");
    }
}

TEST_F(TPrintDialogTest, thePageSetupKeepsA4AndTheControlsAreRemembered) {
    {
        TDlgPrint dialog;
        dialog.project = &FProject;
        dialog.show();
        // The page setup accepted as it comes gives the same page back.
        auto pageSetup = [&](const std::function<void(TDlgPdfPageSetup&)>& answer) {
            QTimer::singleShot(0, &dialog, [answer] {
                qvtest::waitUntil(
                    [] { return qobject_cast<TDlgPdfPageSetup*>(QApplication::activeModalWidget()); }, 15000);
                if (auto* setup = qobject_cast<TDlgPdfPageSetup*>(QApplication::activeModalWidget()))
                    answer(*setup);
            });
            QTest::mouseClick(dialog.btnPageSetup, Qt::LeftButton);
        };
        // Accepting the setup unchanged must keep A4 with 25 mm on every side.
        pageSetup([](TDlgPdfPageSetup& setup) { setup.accept(); });
        auto expectA4 = [&] {
            const TPrintPageSetup& page = dialog.getPageSetup();
            EXPECT_EQ(page.pageWidth, 21000);
            EXPECT_EQ(page.pageHeight, 29700);
            EXPECT_EQ(page.marginLeft, 2500);
            EXPECT_EQ(page.marginTop, 2500);
            EXPECT_EQ(page.marginRight, 2500);
            EXPECT_EQ(page.marginBottom, 2500);
        };
        expectA4();
        // Margins that leave nothing: an error, and the page stays.
        bool refused = false;
        // The error box opens inside setup.accept(), so its answer is queued before accept() is
        // called.
        pageSetup([&](TDlgPdfPageSetup& setup) {
            setup.spinLeft->setValue(105);
            setup.spinRight->setValue(105);
            QTimer::singleShot(0, [&] {
                qvtest::waitUntil(
                    [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }, 15000);
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    refused = true;
                    box->accept();
                }
            });
            setup.accept();
        });
        // refused is set only if the message box really appeared.
        EXPECT_TRUE(refused);
        expectA4();
        EXPECT_EQ(dialog.lblPageSize->text(), QStringLiteral("210 x 297"));
        // Letter, landscape, 10 mm all round.
        pageSetup([](TDlgPdfPageSetup& setup) {
            // The combo's item data holds the QPageSize id, so findData() picks Letter by its id.
            setup.comboPaper->setCurrentIndex(setup.comboPaper->findData(int(QPageSize::Letter)));
            QTest::mouseClick(setup.radioLandscape, Qt::LeftButton);
            for (QDoubleSpinBox* spin : {setup.spinLeft, setup.spinTop, setup.spinRight, setup.spinBottom})
                spin->setValue(10);
            setup.accept();
        });
        // Landscape swaps the sides to 27940 x 21590, and 10 mm margins become 1000.
        EXPECT_EQ(dialog.getPageSetup().pageWidth, 27940);
        EXPECT_EQ(dialog.getPageSetup().pageHeight, 21590);
        EXPECT_EQ(dialog.getPageSetup().marginTop, 1000);
        EXPECT_EQ(dialog.lblPageSize->text(), QStringLiteral("279 x 215"));
        QTest::mouseClick(dialog.radioByResolution, Qt::LeftButton);
        dialog.spinEditDpi->setValue(300);
        // The dialog is left with Cancel after the resolution settings change. The new dialog
        // below still shows them, so the controls are remembered on Cancel as well.
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    }
    TDlgPrint again;
    again.project = &FProject;
    again.show();
    EXPECT_TRUE(again.radioByResolution->isChecked());
    EXPECT_EQ(again.spinEditDpi->value(), 300);
    // 320 px at 300 dpi: 27 whole millimetres.
    EXPECT_EQ(again.frameWidth, 2700);
    again.reject();
}

} // namespace smallDialogsTest
