// The colour editor as a widget: shown non-modally on the offscreen platform,
// driven with QTest mouse and key events, with a listener spy and a fake
// screen probe.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "platform/apSettingsStore.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"

namespace singleColorEditUiTest {

using namespace qv;

// One listener call as the spy records it: the channels, the palette index passed (-1 without one)
// and the milliseconds on FClock when the call arrived.
struct TSent {
    int r, g, b, index;
    qint64 at;
};

class TDlgSingleColorEditUi : public qvtest::TScratchFolderTest {
protected:
    TDlgSingleColorEditUi() : TScratchFolderTest("qv-coloredit") {}
    void SetUp() override {
        // XDG_CONFIG_HOME points into the scratch folder and the global settings store is reset,
        // so each test reads and writes settings only there.
        FConfig.set((FFolder / "config").string());
        TSettingsStore::resetGlobal();
    }
    void TearDown() override {
        // The dialog is released before the store is reset, so no dialog outlives the test's
        // settings.
        FDialog.reset();
        TSettingsStore::resetGlobal();
    }

    // Opens the dialog on a colour with the listener spy; project mode with a project.
    TDlgSingleColorEdit& open(TColorBGR colour, TProject* project = nullptr,
                              const std::string& picks = "colorEdit.picks.general") {
        // Assigning FDialog destroys any earlier dialog, so after a second open only the newest
        // reference may be used.
        FDialog = std::make_unique<TDlgSingleColorEdit>(nullptr, project, picks);
        FDialog->updateListener = [this](uint8_t r, uint8_t g, uint8_t b, int32_t index) {
            FSent.push_back({r, g, b, index, FClock.elapsed()});
        };
        FDialog->setSelectedColor(colour);
        // The clock starts after the start colour is set and just before show, so the spy's times
        // count from the moment the dialog appears.
        FClock.start();
        FDialog->show();
        // Waits up to 5 seconds for the window to become visible; the result is not checked.
        qvtest::waitUntil([&] { return FDialog->isVisible(); }, 5000);
        return *FDialog;
    }
    static void typeHex(TDlgSingleColorEdit& dialog, const QString& text) {
        // Selecting all and pressing Backspace empties the field, so the typed text replaces the
        // old value instead of being inserted into it.
        dialog.EditRGB->setFocus();
        dialog.EditRGB->selectAll();
        QTest::keyClick(dialog.EditRGB, Qt::Key_Backspace);
        QTest::keyClicks(dialog.EditRGB, text);
    }
    static TRGBEntry rgb(int r, int g, int b) {
        TRGBEntry e;
        e.setRGB(r, g, b);
        return e;
    }
    static void expectColour(const TRGBEntry& c, int r, int g, int b) {
        EXPECT_EQ(c.red, r);
        EXPECT_EQ(c.green, g);
        EXPECT_EQ(c.blue, b);
    }
    // Five bits per channel gives 32 levels, so on the 0 to 255 scale one level is 8 apart.
    static TProject& fiveBitProject(TProject& project) {
        TChannelBitDepthSettings bits;
        bits.redBits = bits.greenBits = bits.blueBits = 5;
        project.getProjectSettings().setChannels(bits);
        return project;
    }
    void drag(QWidget* pad, QPoint from, QPoint to) {
        QTest::mousePress(pad, Qt::LeftButton, {}, from);
        // The move carries the held left button in its button state, as a real drag would, between
        // the press and the release.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), pad->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pad, &move);
        QTest::mouseRelease(pad, Qt::LeftButton, {}, to);
    }

    qvtest::TScopedEnvironmentVariable FConfig{"XDG_CONFIG_HOME"};
    std::unique_ptr<TDlgSingleColorEdit> FDialog;
    std::vector<TSent> FSent;
    QElapsedTimer FClock;
};

// Without a project the palette entry passed in is ignored; with a project the entry's low byte is
// red, then green, then blue, so 0xAA332211 gives 0x11, 0x22, 0x33 and the top byte is dropped.
TEST_F(TDlgSingleColorEditUi, independentModeIgnoresThePaletteIndex) {
    TDlgSingleColorEdit& dialog = open(TColorBGR::fromChannels(10, 20, 30));
    dialog.setSelectedColorIndex(7, 0x00FFFFFFu);
    expectColour(dialog.mainColorSlot(), 10, 20, 30);
    EXPECT_FALSE(dialog.ColLabel->isVisible());
    EXPECT_FALSE(dialog.lablePaletteColorDescription->isVisible());
    // 10, 20, 30 written in hex.
    EXPECT_EQ(dialog.EditRGB->text(), "0A141E");
    TProject project;
    FDialog.reset();
    TDlgSingleColorEdit& withProject = open(TColorBGR::fromChannels(1, 2, 3), &project);
    withProject.setSelectedColorIndex(7, 0xAA332211u);
    expectColour(withProject.mainColorSlot(), 0x11, 0x22, 0x33);
    EXPECT_TRUE(withProject.ColLabel->isVisible());
    EXPECT_EQ(withProject.ColLabel->text(), "7");
}

// A black start colour sends nothing; any other start colour is sent once, with index -1, no
// sooner than 45 ms after show.
TEST_F(TDlgSingleColorEditUi, startColourReachesTheListenerOnceUnlessBlack) {
    open(TColorBGR::fromChannels(0, 0, 0));
    qvtest::waitFor(200);
    EXPECT_TRUE(FSent.empty());
    FDialog.reset();
    open(TColorBGR::fromChannels(200, 100, 50));
    qvtest::waitFor(250);
    ASSERT_EQ(FSent.size(), 1u);
    EXPECT_EQ(FSent[0].r, 200);
    EXPECT_EQ(FSent[0].index, -1);
    EXPECT_GE(FSent[0].at, 45);
}

// Cancel with no edits sends nothing; once an edit has been sent, Cancel sends the start colour
// again, so the listener ends on the colour it began with.
TEST_F(TDlgSingleColorEditUi, cancelSendsTheStartColourOnlyAfterEdits) {
    TDlgSingleColorEdit& dialog = open(TColorBGR::fromChannels(0, 0, 0));
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    EXPECT_TRUE(FSent.empty());
    // This open replaces the first dialog, so dialog is not used after this line.
    TDlgSingleColorEdit& again = open(TColorBGR::fromChannels(0, 0, 0));
    typeHex(again, "123456");
    qvtest::waitFor(150);
    ASSERT_EQ(FSent.size(), 1u);
    QTest::mouseClick(again.CancelBtn, Qt::LeftButton);
    ASSERT_EQ(FSent.size(), 2u);
    EXPECT_EQ(FSent[1].r, 0);
    EXPECT_EQ(FSent[1].g, 0);
    EXPECT_EQ(FSent[1].b, 0);
    EXPECT_EQ(again.getSelectedColor(), TColorBGR::fromChannels(0, 0, 0));
}

TEST_F(TDlgSingleColorEditUi, aPadDragReachesTheListenerAtMostEveryFiftyMilliseconds) {
    TDlgSingleColorEdit& dialog = open(TColorBGR::fromChannels(0, 0, 0));
    QWidget* pad = dialog.padImages[0];
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(10, 200));
    QElapsedTimer run;
    run.start();
    int step = 0;
    // Read at press time, as the reference for the first send.
    const qint64 firstChange = FClock.elapsed();
    while (run.elapsed() < 1000) {
        // The positions cycle through x 10 to 248 and y 100 to 249, so most moves change the
        // colour.
        const QPoint at(10 + (step * 7) % 240, 100 + (step * 13) % 150);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), pad->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pad, &move);
        ++step;
        QTest::qWait(3);
    }
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_GE(FSent.size(), 2u);
    // One second at one send per 50 ms allows 20 sends; the limit adds 2 more.
    EXPECT_LE(FSent.size(), 1000u / 50u + 2u);
    // 45 rather than 50 leaves room below the nominal interval.
    EXPECT_GE(FSent[0].at - firstChange, 45);
    for (size_t i = 1; i < FSent.size(); ++i)
        EXPECT_GE(FSent[i].at - FSent[i - 1].at, 45) << i;
}

// A change right before OK still reaches the listener, so that a caller
// keeping what its listener got keeps the final colour.
TEST_F(TDlgSingleColorEditUi, okSendsAPendingColourToTheListener) {
    TDlgSingleColorEdit& dialog = open(TColorBGR::fromChannels(0, 0, 0));
    // There is no wait after typing, so the change is still pending when OK is clicked; OK has to
    // send it.
    typeHex(dialog, "4080C0");
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    ASSERT_FALSE(FSent.empty());
    EXPECT_EQ(FSent.back().r, 0x40);
    EXPECT_EQ(FSent.back().g, 0x80);
    EXPECT_EQ(FSent.back().b, 0xC0);
    EXPECT_EQ(dialog.getSelectedColor(), TColorBGR::fromChannels(0x40, 0x80, 0xC0));
}

TEST_F(TDlgSingleColorEditUi, hexadecimalInputHonoursTheChannelDepths) {
    TProject project;
    TDlgSingleColorEdit& dialog = open(TColorBGR::fromChannels(0, 0, 0), &fiveBitProject(project));
    // At five bits both 0x80 and 0x81 end up as 131 while FF stays 255; the green spin box shows
    // the same value.
    typeHex(dialog, "FF8081");
    expectColour(dialog.mainColorSlot(), 255, 131, 131);
    EXPECT_EQ(dialog.spinEdits[0][1]->value(), 131);
    FDialog.reset();
    TDlgSingleColorEdit& eight = open(TColorBGR::fromChannels(9, 9, 9));
    // A single digit fills the high nibble of red, so 0x30 gives 48; green and blue are still
    // empty and read as 0.
    typeHex(eight, "3");
    expectColour(eight.mainColorSlot(), 48, 0, 0);
    // Leaving the field writes it out in full.
    emit eight.EditRGB->editingFinished();
    EXPECT_EQ(eight.EditRGB->text(), "300000");
}

TEST_F(TDlgSingleColorEditUi, undoAndRedoFollowTheCommittedDrags) {
    TDlgSingleColorEdit& dialog = open(TColorBGR::fromChannels(30, 60, 90));
    // Ctrl+Z with nothing committed leaves the start colour unchanged.
    QTest::keyClick(&dialog, Qt::Key_Z, Qt::ControlModifier);
    expectColour(dialog.mainColorSlot(), 30, 60, 90);
    QWidget* pad = dialog.padImages[0];
    drag(pad, QPoint(200, 200), QPoint(220, 230));
    const TRGBEntry first = dialog.mainColorSlot();
    // Each completed drag is one undo step, so two drags give two different states to step back
    // through.
    drag(pad, QPoint(60, 120), QPoint(80, 140));
    const TRGBEntry second = dialog.mainColorSlot();
    ASSERT_FALSE(first.equals(second));
    // The shortcut works with focus in the hex field as well as on the dialog itself.
    QTest::keyClick(dialog.EditRGB, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(dialog.mainColorSlot().equals(first));
    QTest::keyClick(dialog.EditRGB, Qt::Key_Z, Qt::ControlModifier);
    expectColour(dialog.mainColorSlot(), 30, 60, 90);
    QTest::keyClick(&dialog, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(&dialog, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(dialog.mainColorSlot().equals(second));
    // Redo also rewrites the hex field to the restored colour.
    EXPECT_EQ(dialog.EditRGB->text().toStdString(), TColorModelEdits::hexText(second));
}

TEST_F(TDlgSingleColorEditUi, editingTheDarkShadeLeavesResultAndListenerAlone) {
    TDlgSingleColorEdit& dialog = open(TColorBGR::fromChannels(0, 0, 0));
    // The click lands 6 pixels in from the left at mid height of the check box.
    QTest::mouseClick(dialog.checkBoxShadeScale, Qt::LeftButton, {},
                      QPoint(6, dialog.checkBoxShadeScale->height() / 2));
    ASSERT_TRUE(dialog.panelExtendedRamp->isVisible());
    QTest::mouseClick(dialog.radioButtonDarkShadeColor, Qt::LeftButton, {},
                      QPoint(6, dialog.radioButtonDarkShadeColor->height() / 2));
    EXPECT_FALSE(dialog.radioButtonMainColor->isChecked());
    typeHex(dialog, "FF0000");
    // Both the typed value and the drag go to the dark shade slot only.
    drag(dialog.padImages[0], QPoint(100, 100), QPoint(150, 150));
    qvtest::waitFor(150);
    EXPECT_FALSE(dialog.darkShadeColorSlot().equals(rgb(0, 0, 0)));
    expectColour(dialog.mainColorSlot(), 0, 0, 0);
    // The 150 ms wait is longer than the send interval, so any pending send would have arrived by
    // now.
    EXPECT_TRUE(FSent.empty());
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.getSelectedColor(), TColorBGR::fromChannels(0, 0, 0));
    EXPECT_TRUE(FSent.empty());
}

TEST_F(TDlgSingleColorEditUi, rgbSpinStepsMoveByOneLevel) {
    TDlgSingleColorEdit& eight = open(TColorBGR::fromChannels(131, 0, 0));
    QSpinBox* red = eight.spinEdits[0][0];
    // At eight bits the spin box's own step of 3 applies, so Up moves red from 131 to 134.
    red->setSingleStep(3);
    red->setFocus();
    QTest::keyClick(red, Qt::Key_Up);
    EXPECT_EQ(eight.mainColorSlot().red, 134);
    FDialog.reset();
    TProject project;
    TDlgSingleColorEdit& five = open(TColorBGR::fromChannels(131, 0, 0), &fiveBitProject(project));
    red = five.spinEdits[0][0];
    red->setFocus();
    QTest::keyClick(red, Qt::Key_Up);
    // At five bits one step is one level of 8: 131 becomes 139, and two steps down give 123.
    EXPECT_EQ(five.mainColorSlot().red, 139);
    EXPECT_EQ(red->value(), 139);
    QTest::keyClick(red, Qt::Key_Down);
    QTest::keyClick(red, Qt::Key_Down);
    EXPECT_EQ(five.mainColorSlot().red, 123);
    // Dragging over the red bar and beyond its ends.
    QWidget* bar = (five.rangeBars[0][0]);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 5));
    // Positions left of the bar clamp red to 0; positions past its right end clamp red to 255.
    for (int x : {-30, bar->width() + 40}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 5), bar->mapToGlobal(QPointF(x, 5)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        EXPECT_EQ(five.mainColorSlot().red, x < 0 ? 0 : 255);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() + 40, 5));
}

// The hue on page 1 is kept even when saturation 0 turns the colour grey, where no hue could be
// read back from RGB.
TEST_F(TDlgSingleColorEditUi, modelPagesKeepTheirOwnHue) {
    TDlgSingleColorEdit& dialog = open(TColorBGR::fromChannels(128, 128, 128));
    dialog.pageControlEditMode->setCurrentIndex(1);
    QSpinBox* hue = dialog.spinEdits[1][0];
    QSpinBox* saturation = dialog.spinEdits[1][1];
    hue->setValue(200);
    saturation->setValue(50);
    saturation->setValue(0);
    EXPECT_EQ(hue->value(), 200);
    EXPECT_EQ(dialog.mainColorSlot().red, dialog.mainColorSlot().blue);
    // The HSL page follows the RGB colour: a grey has hue 0 there.
    EXPECT_EQ(dialog.spinEdits[2][0]->value(), 0);
    // Raising the saturation again rebuilds the colour from the kept hue, so the RGB colour's hue
    // is within 3 of 200.
    saturation->setValue(40);
    EXPECT_EQ(hue->value(), 200);
    int32_t h = 0, s = 0, l = 0;
    TColorProcessing::RGB2HSL(dialog.mainColorSlot().red, dialog.mainColorSlot().green,
                              dialog.mainColorSlot().blue, h, s, l);
    EXPECT_EQ(dialog.spinEdits[2][0]->value(), h);
    EXPECT_NEAR(h, 200, 3);
}

TEST_F(TDlgSingleColorEditUi, chromaBarShowsTheWiderScaleAndClicksSetTheEditRange) {
    TDlgSingleColorEdit& dialog = open(TColorBGR::fromChannels(200, 40, 40));
    dialog.pageControlEditMode->setCurrentIndex(3);
    QWidget* bar = (dialog.rangeBars[3][1]);
    // With the width fixed, position 219 is the last pixel of a 220 pixel bar.
    bar->setFixedWidth(220);
    // That end of the bar gives 140 on both the spin box and the scroll bar.
    dialog.rangeBarMouse(3, 1, 219, 220);
    EXPECT_EQ(dialog.spinEdits[3][1]->value(), 140);
    EXPECT_EQ(dialog.scrollBars[3][1]->value(), 140);
}

TEST_F(TDlgSingleColorEditUi, pickedColoursAreStoredOnOkOnly) {
    TProject project;
    TDlgSingleColorEdit& dialog = open(TColorBGR::fromChannels(0, 0, 0), &fiveBitProject(project));
    typeHex(dialog, "FF8080");
    // A right click stores the current colour in swatch 3; at five bits 0x80 is stored as 0x83.
    QTest::mouseClick(dialog.FPickedColorShapes[3], Qt::RightButton);
    EXPECT_EQ(dialog.pickedColors().entries()[3], "FF8383");
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    // The list reaches the settings only on OK; the fourth entry starts at offset 24, so each
    // entry takes 8 characters of the stored string.
    EXPECT_EQ(readSettingsString("Presets", "colorEdit.picks.general", "").substr(3 * 8, 6), "FF8383");
    // Another list stays apart; Cancel stores nothing.
    TDlgSingleColorEdit& rulers = open(TColorBGR::fromChannels(1, 2, 3), nullptr, "colorEdit.picks.rulers");
    EXPECT_EQ(rulers.pickedColors().entries(), TPickedColors::defaults());
    QTest::mouseClick(rulers.FPickedColorShapes[0], Qt::RightButton);
    QTest::mouseClick(rulers.CancelBtn, Qt::LeftButton);
    // "none" is the fallback, so getting it back proves that nothing was written under that key.
    EXPECT_EQ(readSettingsString("Presets", "colorEdit.picks.rulers", "none"), "none");
    // A left click takes a swatch's colour.
    TDlgSingleColorEdit& general = open(TColorBGR::fromChannels(1, 2, 3));
    EXPECT_EQ(general.pickedColors().entries()[3], "FF8383");
    QTest::mouseClick(general.FPickedColorShapes[3], Qt::LeftButton);
    expectColour(general.mainColorSlot(), 255, 0x83, 0x83);
    EXPECT_EQ(general.EditRGB->text(), "FF8383");
}

TEST_F(TDlgSingleColorEditUi, screenPickingTakesTheProbedColour) {
    TDlgSingleColorEdit& dialog = open(TColorBGR::fromChannels(0, 0, 0));
    QPoint probed;
    // The probe stands in for reading the screen: it records the point it was asked about and
    // returns a fixed colour.
    dialog.screenColorProbe = [&](QPoint at) -> std::optional<TColorBGR> {
        probed = at;
        return TColorBGR::fromChannels(12, 34, 56);
    };
    QTest::mouseClick(dialog.btnPickColor, Qt::LeftButton);
    ASSERT_TRUE(dialog.isScreenColorPickModeActive());
    EXPECT_TRUE(dialog.labelPickingScreenColorInfo->isVisible());
    // Escape ends picking and keeps the dialog open.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isScreenColorPickModeActive());
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.btnPickColor, Qt::LeftButton);
    // Releasing the button while picking ends pick mode and takes the probe's colour; 12, 34, 56
    // is 0C2238 in hex.
    QTest::mouseMove(&dialog, QPoint(5, 5));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(dialog.isScreenColorPickModeActive());
    expectColour(dialog.mainColorSlot(), 12, 34, 56);
    EXPECT_EQ(dialog.EditRGB->text(), "0C2238");
}

// A settings file that cannot be written is reported once on OK; the edited
// colour still comes back.
TEST_F(TDlgSingleColorEditUi, settingsThatCannotBeStoredAreReportedOnce) {
    createAppEventQueue();
    registerMessagePopupHandler();
    // A folder holds the settings file's name: it can be neither read nor replaced.
    std::filesystem::create_directories(FFolder / "config" / "Brantel" / "Quillavine 8" / "settings.ini");
    // The store is reset again so that it meets the folder sitting in the settings file's place.
    TSettingsStore::resetGlobal();
    int boxes = 0;
    QString reported;
    QTimer poll;
    // Every 20 ms any modal message box is counted, its text is kept and it is closed with Ok, so
    // the modal loop cannot block the test.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            reported = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    poll.start(20);
    TDlgSingleColorEdit& dialog = open(TColorBGR::fromChannels(5, 6, 7));
    typeHex(dialog, "ABCDEF");
    // The right click changes the picked list, which gives OK something to store.
    QTest::mouseClick(dialog.FPickedColorShapes[0], Qt::RightButton);
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    poll.stop();
    unregisterMessagePopupHandler();
    freeAppEventQueue();
    // Exactly one box appears, and OK still completes with the edited colour.
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(reported.contains(QStringLiteral("could not be stored"))) << reported.toStdString();
    EXPECT_EQ(dialog.result(), int(mrOk));
    EXPECT_EQ(dialog.getSelectedColor(), TColorBGR::fromChannels(0xAB, 0xCD, 0xEF));
}

} // namespace singleColorEditUiTest
