/*
 * Drives the layer settings dialog with Qt's test tools on the fixture's project of two layers. It
 * checks that edits reach the layer while the dialog is open, that every exit but OK puts the
 * layer back and records nothing, and that OK records one undoable step. With alpha on, OK
 * recolours fully transparent pixels to the new transparent colour; the last test follows this
 * with a painting stroke and its undo. Pop-ups opened by a click are handled by a zero-delay timer
 * whose callback runs inside their modal loop.
 */
#include "document/ui/apDlgLayerSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "colourui/ui/apDlgBasicColorPalette.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/history/layers/hiLayerStackState.h"
#include "document/layers/laLayerUtils.h"
#include "support/qvActiveFrameCopy.h"
#include "support/qvTextsWhole.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"

namespace qv {
namespace {

using qvtest::layerState;
using qvtest::stackState;

// The fixture's project of two animation layers with colour and alpha
// planes; the dialog edits the second one, which starts with settings that
// differ from the defaults.
class TDlgLayerSettingsUi : public qvtest::TUndoOperationTest {
protected:
    // The values Sky, 70 and 12 are the ones the restore and undo tests expect to see again.
    void SetUp() override {
        TUndoOperationTest::SetUp();
        edited = layer(1);
        edited->setCaption("Sky");
        edited->setOpacity(70);
        edited->setTransparentColor(12);
        FProject->getLayerStack().setActiveLayer(edited, true);
    }

    std::unique_ptr<TDlgLayerSettings> openDialog() {
        // The dialog has no parent and works on the fixture's project; its layer is set after
        // construction and before it is shown.
        auto dialog = std::make_unique<TDlgLayerSettings>(nullptr, FProject.get());
        dialog->layer = edited;
        // Application modality makes the dialog the active modal widget, which the tile-mapping
        // test checks after its refused click.
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        // EXPECT rather than ASSERT, since an ASSERT can only be used in a function returning
        // void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    // Changes every setting of the dialog.
    static void editEverything(TDlgLayerSettings& dialog) {
        dialog.editLayerName->selectAll();
        QTest::keyClicks(dialog.editLayerName, "Clouds");
        dialog.SpinEditOpacity->setValue(35);
        // Opaque takes the transparent colour away; in the test without alpha it then reads -1 and
        // is shown as '-'.
        dialog.BtnOpaque->click();
    }

    TProjectLayer* edited = nullptr;
};

TEST_F(TDlgLayerSettingsUi, editsActOnTheLayerAtOnce) {
    // Switching alpha off makes Guess and Opaque visible; the transparent colour is set after the
    // switch so the dialog opens showing 12.
    FProject->enableAlpha(false, 8);
    edited->setTransparentColor(12);
    auto dialog = openDialog();
    EXPECT_EQ(dialog->editLayerName->text(), "Sky");
    EXPECT_EQ(dialog->SpinEditOpacity->value(), 70);
    EXPECT_EQ(dialog->labelTransparentColorIndex->text(), "12");
    EXPECT_TRUE(dialog->BtnGuess->isVisible());
    editEverything(*dialog);
    EXPECT_EQ(edited->getCaption(), "Clouds");
    EXPECT_EQ(edited->getOpacity(), 35);
    // Every edit is already on the layer before OK or Cancel is pressed.
    EXPECT_EQ(edited->getTransparentColor(), -1);
    EXPECT_EQ(dialog->labelTransparentColorIndex->text(), "-");
    // Cancel also puts these edits back, as the next tests check.
    dialog->BtnCancel->click();
}

TEST_F(TDlgLayerSettingsUi, guessAndOpaqueAreHiddenWithAlpha) {
    auto dialog = openDialog();
    // The fixture's project has alpha on, so only the transparent colour panel shows, without
    // Guess and Opaque.
    EXPECT_TRUE(dialog->panelTransparentColor->isVisible());
    EXPECT_FALSE(dialog->BtnGuess->isVisible());
    EXPECT_FALSE(dialog->BtnOpaque->isVisible());
    dialog->BtnCancel->click();
}

// Every way out but OK puts every setting back and records nothing; the
// close box and Escape act as the Cancel button does.
TEST_F(TDlgLayerSettingsUi, everyWayOutButOkRestoresEverything) {
    const std::vector<std::pair<std::string, std::function<void(TDlgLayerSettings&)>>> ways = {
        {"cancel button", [](TDlgLayerSettings& d) { d.BtnCancel->click(); }},
        {"escape", [](TDlgLayerSettings& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](TDlgLayerSettings& d) { d.close(); }},
    };
    // Both alpha states run each of the three exits; each dialog opens on the state the one before
    // left, which the comparison below proves unchanged.
    for (bool alpha : {false, true}) {
        FProject->enableAlpha(alpha, 8);
        for (const auto& [name, leave] : ways) {
            SCOPED_TRACE(name + (alpha ? " with alpha" : " without alpha"));
            // A snapshot of the whole layer stack; differences names the fields that disagree when
            // the comparison fails.
            const qvtest::TStackState before = stackState(FProject->getLayerStack());
            const int32_t steps = history()->getCount();
            auto dialog = openDialog();
            editEverything(*dialog);
            // ASSERT that the edits took effect, so an equal snapshot afterwards means a real
            // restore.
            ASSERT_NE(edited->getCaption(), "Sky");
            leave(*dialog);
            EXPECT_FALSE(dialog->isVisible());
            // All three exits end with the Cancel result.
            EXPECT_EQ(dialog->result(), mrCancel);
            EXPECT_EQ(stackState(FProject->getLayerStack()), before)
                << qvtest::differences(before, stackState(FProject->getLayerStack()));
            EXPECT_EQ(history()->getCount(), steps);
        }
    }
}

// OK records one step; its undo brings back the layer exactly as it was and
// its redo the edited settings.
TEST_F(TDlgLayerSettingsUi, okRecordsOneStepThatUndoesExactly) {
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
        FProject->enableAlpha(alpha, 8);
        // History and settings are reset each round so the step count and the undo target come
        // from this round alone.
        history()->clear();
        edited->setCaption("Sky");
        edited->setOpacity(70);
        edited->setTransparentColor(12);
        const qvtest::TStackState before = stackState(FProject->getLayerStack());
        const int32_t steps = history()->getCount();
        auto dialog = openDialog();
        dialog->editLayerName->selectAll();
        QTest::keyClicks(dialog->editLayerName, "Clouds");
        dialog->SpinEditOpacity->setValue(35);
        dialog->OKBtn->click();
        EXPECT_EQ(dialog->result(), mrOk);
        // ASSERT, because the undo and redo below rely on exactly this one step.
        ASSERT_EQ(history()->getCount(), steps + 1);
        const qvtest::TStackState after = stackState(FProject->getLayerStack());
        EXPECT_EQ(edited->getCaption(), "Clouds");
        EXPECT_EQ(edited->getOpacity(), 35);
        // The transparent colour was not edited, so it stays 12.
        EXPECT_EQ(edited->getTransparentColor(), 12);
        history()->undo(nullptr);
        EXPECT_EQ(stackState(FProject->getLayerStack()), before)
            << qvtest::differences(before, stackState(FProject->getLayerStack()));
        history()->redo(nullptr);
        EXPECT_EQ(stackState(FProject->getLayerStack()), after)
            << qvtest::differences(after, stackState(FProject->getLayerStack()));
    }
}

TEST_F(TDlgLayerSettingsUi, enterConfirms) {
    const int32_t steps = history()->getCount();
    auto dialog = openDialog();
    dialog->SpinEditOpacity->setValue(20);
    // Return in the name field confirms as OK does.
    QTest::keyClick(dialog->editLayerName, Qt::Key_Return);
    EXPECT_EQ(dialog->result(), mrOk);
    EXPECT_EQ(history()->getCount(), steps + 1);
    EXPECT_EQ(edited->getOpacity(), 20);
}

TEST_F(TDlgLayerSettingsUi, negativeOpacityTypedBecomesZero) {
    auto dialog = openDialog();
    // Typing into the spin box's inner line edit goes through the keyboard path; '-5' ends as 0 on
    // both the spin box and the layer, which follows the change at once.
    QLineEdit* text = dialog->SpinEditOpacity->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    text->selectAll();
    QTest::keyClicks(text, "-5");
    EXPECT_EQ(dialog->SpinEditOpacity->value(), 0);
    EXPECT_EQ(edited->getOpacity(), 0);
    dialog->OKBtn->click();
    EXPECT_EQ(edited->getOpacity(), 0);
}

// With alpha, OK gives every fully transparent pixel the new transparent
// colour, and the undo brings back their former indexes.
TEST_F(TDlgLayerSettingsUi, okWithAlphaRecoloursFullyTransparentPixels) {
    const qvtest::TStackState before = stackState(FProject->getLayerStack());
    auto dialog = openDialog();
    // Picks index 9 through the palette pop-up.
    QTimer::singleShot(0, [] {
        auto* popup = qobject_cast<TDlgBasicColorPalette*>(QApplication::activeModalWidget());
        ASSERT_NE(popup, nullptr);
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->cellRect(9).center());
    });
    // The click opens the palette pop-up modally, so the timer set above fires inside its loop and
    // picks cell 9; the click returns after the pop-up closes.
    QTest::mouseClick(dialog->ShapeTransparentColor, Qt::LeftButton);
    ASSERT_EQ(edited->getTransparentColor(), 9);
    EXPECT_EQ(dialog->labelTransparentColorIndex->text(), "9");
    dialog->OKBtn->click();
    int32_t recoloured = 0;
    // Frames are numbered 1 to kFrames; every pixel with alpha 0 must now hold index 9.
    for (int32_t index = 1; index <= kFrames; ++index) {
        const TFrame* colours = frame(edited, kColour, index);
        const TFrame* alpha = frame(edited, kAlpha, index);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (alpha->getPixel(x, y) == 0) {
                    EXPECT_EQ(colours->getPixel(x, y), 9);
                    ++recoloured;
                }
    }
    // At least one such pixel must exist, or the loop above would have checked nothing.
    EXPECT_GT(recoloured, 0);
    // One undo brings back both the setting and the former colour indexes.
    history()->undo(nullptr);
    EXPECT_EQ(stackState(FProject->getLayerStack()), before)
        << qvtest::differences(before, stackState(FProject->getLayerStack()));
}

// Without a transparent colour there is nothing to recolour: the indexes of
// fully transparent pixels stay as they are (not index 255).
TEST_F(TDlgLayerSettingsUi, okWithAlphaAndNoTransparentColourKeepsIndexes) {
    const qvtest::TLayerState before = layerState(*edited);
    const int32_t steps = history()->getCount();
    auto dialog = openDialog();
    // The colour is taken away on the layer directly, not through a control, before OK.
    dialog->layer->setTransparentColor(-1);
    dialog->OKBtn->click();
    const qvtest::TLayerState after = layerState(*edited);
    EXPECT_EQ(after.transparentColor, -1);
    // The pixels stay as they were, yet OK still records a step.
    EXPECT_EQ(after.pixels, before.pixels);
    EXPECT_EQ(history()->getCount(), steps + 1);
}

// Tile maps share one transparent colour over all layers: with two layers
// the swatch refuses with the tile-mapping error and changes nothing.
TEST_F(TDlgLayerSettingsUi, tileMappingRefusesAColourPerLayer) {
    // The tile map type is set for this test and set back to ptUnspecified at its end.
    FProject->projectType = TProjectType::ptTileMap;
    auto dialog = openDialog();
    EXPECT_FALSE(dialog->BtnGuess->isVisible());
    QTest::mouseClick(dialog->ShapeTransparentColor, Qt::LeftButton);
    // No pop-up opened: the dialog is still the active modal widget, and the refusal is the single
    // text collected in FPopups.
    EXPECT_EQ(QApplication::activeModalWidget(), dialog.get());
    ASSERT_EQ(FPopups.size(), 1u);
    EXPECT_EQ(FPopups[0], getText("STRING_CONST.tileMapping.error.noTransparencySettingPerLayer"));
    EXPECT_EQ(edited->getTransparentColor(), 12);
    dialog->BtnCancel->click();
    FProject->projectType = TProjectType::ptUnspecified;
}

// The layer settings command shows the installed dialog modally; Enter
// confirms it and the step is recorded once.
TEST_F(TDlgLayerSettingsUi, commandShowsTheInstalledDialog) {
    // The current dialog factory is saved and cleared, the real dialog installed, and the saved
    // one put back after the command.
    const TLayerUtils::TLayerDialog former = TLayerUtils::setLayerSettingsDialog(nullptr);
    installLayerSettingsDialog();
    const int32_t steps = history()->getCount();
    bool seen = false;
    // editLayerSettings runs the dialog modally, so typing and Return happen in this callback
    // inside its loop; seen proves the callback ran.
    QTimer::singleShot(0, [&seen] {
        auto* dialog = qobject_cast<TDlgLayerSettings*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        dialog->editLayerName->selectAll();
        QTest::keyClicks(dialog->editLayerName, "Rain");
        QTest::keyClick(dialog->editLayerName, Qt::Key_Return);
    });
    TLayerUtils::editLayerSettings(*FProject, edited);
    TLayerUtils::setLayerSettingsDialog(former);
    EXPECT_TRUE(seen);
    EXPECT_EQ(edited->getCaption(), "Rain");
    EXPECT_EQ(history()->getCount(), steps + 1);
}

// With every control shown (a layer with frames, no alpha, no tile
// mapping) each caption shows whole.
TEST_F(TDlgLayerSettingsUi, everyTextShowsWhole) {
    FProject->enableAlpha(false, 8);
    auto dialog = openDialog();
    ASSERT_TRUE(dialog->BtnGuess->isVisible());
    // Pending events are processed so the captions are laid out at their final sizes before the
    // check.
    QApplication::processEvents();
    qvtest::expectTextsWhole(dialog.get(), dialog.get());
    dialog->BtnCancel->click();
}

// OK with alpha recolours the fully transparent pixels; a stroke made after
// it with the painting tool, and undone, leaves them with their new index.
TEST(TDlgLayerSettingsOk, aStrokeAfterRecolouringUndoesToTheRecolouredPixels) {
    constexpr int32_t width = 12, height = 10;
    constexpr TFrameContainerType colourPlane = TFrameContainerType::fctIndexedColor;
    constexpr TFrameContainerType alphaPlane = TFrameContainerType::fctAlpha;
    createShortcutSets();
    std::unique_ptr<TMenu> menu = createDefaultMainMenu();
    activeShortcuts().loadFromMenu(*menu);
    {
        // The inner block ends the driver and its project before the shortcut sets are freed.
        qvtest::TToolTestDriver driver(width, height);
        TProject& project = driver.project();
        ASSERT_TRUE(project.enableAlpha(true, 8));
        TProjectLayer* layer = project.getLayerStack().getActiveLayer();
        TFrame* colours = project.getSelectedFramePlane(colourPlane);
        TFrame* levels = project.getSelectedFramePlane(alphaPlane);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // Colour indexes run from 20 to 219, never 9, and pixels where x + y is a multiple
                // of 3 are fully transparent, so recolouring changes visible data.
                colours->setPixel(x, y, uint8_t(20 + (x * 5 + y * 11) % 200));
                levels->setPixel(x, y, (x + y) % 3 == 0 ? 0 : 255);
            }
        // As a project is when it has been opened.
        project.backupActiveFrameData();
        project.getOperationHistory().clear();

        auto dialog = std::make_unique<TDlgLayerSettings>(nullptr, &project);
        dialog->layer = layer;
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QTimer::singleShot(0, [] {
            auto* popup = qobject_cast<TDlgBasicColorPalette*>(QApplication::activeModalWidget());
            ASSERT_NE(popup, nullptr);
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->cellRect(9).center());
        });
        QTest::mouseClick(dialog->ShapeTransparentColor, Qt::LeftButton);
        ASSERT_EQ(layer->getTransparentColor(), 9);
        dialog->OKBtn->click();
        // The backup copy of the active frame must match the recoloured frame; an empty string
        // means no difference.
        ASSERT_EQ(project.getOperationHistory().getCount(), 2);
        EXPECT_EQ(qvtest::activeFrameCopyDifferences(project), "");
        std::vector<uint8_t> before;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                if (levels->getPixel(x, y) == 0) {
                    ASSERT_EQ(colours->getPixel(x, y), 9);
                }
                before.push_back(colours->getPixel(x, y));
                before.push_back(levels->getPixel(x, y));
            }

        // A 3 by 3 rectangle brush with colours 3 and 0, used in replace mode, so the drag
        // overwrites many recoloured pixels.
        getCurrentBrush()->createRectangle(3, 3);
        getCurrentBrush()->setColors(3, 0);
        driver.framework().setPaintMode(TPaintMode::PMReplace);
        driver.select(TToolIdentifier::tlPaintContinuous);
        driver.drag({TFloatPoint::from(1.5, 1.5), TFloatPoint::from(10.5, 8.5), TFloatPoint::from(1.5, 8.5)});
        // The whole drag must be one step, so the single undo below removes all of it.
        ASSERT_EQ(project.getOperationHistory().getCount(), 3) << "the stroke is one step";
        ASSERT_TRUE(project.getOperationHistory().undo(nullptr));
        std::vector<uint8_t> after;
        int32_t wrong = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                if (levels->getPixel(x, y) == 0 && colours->getPixel(x, y) != 9) ++wrong;
                after.push_back(colours->getPixel(x, y));
                after.push_back(levels->getPixel(x, y));
            }
        EXPECT_EQ(wrong, 0) << "transparent pixels lost their new index";
        // Undo must bring back every colour and alpha value as OK left them, including the 9s, not
        // the indexes from before OK.
        EXPECT_EQ(after, before);
    }
    freeShortcutSets();
}

} // namespace
} // namespace qv
