// The TileMapping menu and the tile-mapping panel in the whole program: a
// picture turned into a tile-map project through the menu and the settings
// dialog, the tile-number display by Alt+D, the panel's buttons and keys,
// the settings dialog on a tile-map project and the way back, each compared
// with the project's tile-mapping state; and pictures of the panel and both
// settings dialogs (Xvfb, scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QAbstractButton>

#include <functional>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/apSelectionCommands.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/ui/tmDlgTileMapEngineSettings.h"
#include "tilemap/ui/tmDlgTileSettings.h"

namespace tileMappingMenuProgramTest {

using namespace qv;

// 20 x 12 is not a multiple of 8, so 8 x 8 tiles make the project grow to 24 x 16. With 4 x 4
// tiles it divides evenly into 5 x 3 cells.
constexpr int kWidth = 20;
constexpr int kHeight = 12;

// Returns false when no action has that name, so a missing action reads as hidden instead of
// crashing the test.
bool visible(TMainForm& form, const char* name) {
    QAction* action = form.findAction(name);
    return action != nullptr && action->isVisible();
}
// A missing action counts as unchecked, as in visible above.
bool checked(TMainForm& form, const char* name) {
    QAction* action = form.findAction(name);
    return action != nullptr && action->isChecked();
}

// Polls until no modal widget is open, with a limit of 120000, then waits a little longer so the
// events queued when the dialog closed are handled before the caller checks the project.
void waitForNoModal() {
    qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
    qvtest::waitFor(50);
}

// qobject_cast gives null when nothing modal is open or when the modal widget is another kind,
// such as a message box.
TDlgTileMapEngineSettings* shownEngineSettings() {
    return qobject_cast<TDlgTileMapEngineSettings*>(QApplication::activeModalWidget());
}

// Answers the next message box with the button and keeps its text.
void answerMessageBox(TMainForm& form, std::vector<std::string>& texts, QMessageBox::StandardButton button) {
    // Every call in this file comes before the menu entry that opens the box, because the command
    // blocks while the box is open. The texts vector is captured by reference, so it must outlive
    // the answer.
    qvtest::answerWhenShown(
        &form, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [&texts, button](QWidget* box) {
            auto* message = static_cast<QMessageBox*>(box);
            texts.push_back(message->text().toStdString());
            // When the box has no such standard button, done() closes it with the same code, so
            // the command still gets the intended answer.
            if (QAbstractButton* answer = message->button(button))
                answer->click();
            else
                message->done(button);
        });
}

// Sets the engine settings dialog once it shows (a tile size of 0 leaves
// the size alone) and clicks OK or Cancel.
void answerEngineSettings(TMainForm& form, int tileSize, int mirrorX, bool ok, bool& shown,
                          std::function<void(TDlgTileMapEngineSettings&)> look = {}) {
    // The look callback runs after the controls are set and before OK or Cancel is clicked. It is
    // used for checks on the open dialog and for screenshots.
    qvtest::answerWhenShown(&form, [] { return shownEngineSettings(); },
                            [tileSize, mirrorX, ok, &shown, look](QWidget* window) {
                                shown = true;
                                auto* dialog = static_cast<TDlgTileMapEngineSettings*>(window);
                                // Width and height always get the same value. A tileSize of 0 or
                                // below keeps whatever the dialog shows.
                                if (tileSize > 0) {
                                    dialog->spinTileWidth->setValue(tileSize);
                                    dialog->spinTileHeight->setValue(tileSize);
                                }
                                // mirrorX is -1 to leave the box alone, 1 for on and 0 for off. A
                                // click toggles the box, so it is sent only when the current state
                                // differs. It lands near the left edge at half height, not at the
                                // centre.
                                if (mirrorX >= 0 && dialog->CheckBoxMirrorX->isChecked() != (mirrorX == 1))
                                    QTest::mouseClick(dialog->CheckBoxMirrorX, Qt::LeftButton, Qt::NoModifier,
                                                      QPoint(6, dialog->CheckBoxMirrorX->height() / 2));
                                if (look) look(*dialog);
                                QTest::mouseClick(ok ? dialog->btnOk : dialog->btnCancel, Qt::LeftButton);
                            });
}

class TTileMappingMenuInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TTileMappingMenuInTheProgram() : TMainWindowProgramTest("qv_tilemenu") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        writePicture();
    }
    // Sixteen palette colours, of which only indexes 0 to 4 are used. Each pixel is (x / 4 + y /
    // 4) % 5, which gives diagonal bands of 4 x 4 blocks. For example, (5, 9) gives (1 + 2) % 5 =
    // 3.
    void writePicture() {
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 16; ++i)
            colours.push_back(qRgb(i * 16, 255 - i * 16, (i * 40) & 255));
        picture.setColorTable(colours);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture.setPixel(x, y, uint((x / 4 + y / 4) % 5));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

// Turn into a tile map through the menu and the dialog, then every control
// of the panel, the display keys, the settings and the way back.
TEST_F(TTileMappingMenuInTheProgram, turnIntoTileMapsDriveThePanelAndTurnBack) {
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TProject* project = getCurrentProject();
            ASSERT_NE(project, nullptr);
            // On a plain picture, only the entry that turns it into a tile map is visible. Its
            // counterpart and the settings entry are hidden.
            EXPECT_TRUE(visible(form, "miTurnProjectIntoTileMaps"));
            EXPECT_FALSE(visible(form, "miTurnIntoNonTileMapProject"));
            EXPECT_FALSE(visible(form, "miTileMapingSettings"));
            EXPECT_FALSE(form.panelTileMappingOPtions->isVisible());
            // Entries that need a tile-map project are disabled on a picture.
            for (const char* name : {"miRemoveUnusedTiles", "miOptimizeTiles", "miImportTiles", "miExportTiles",
                                     "miShowTilePaletteWindow"}) {
                ASSERT_NE(form.findAction(name), nullptr) << name;
                EXPECT_FALSE(form.findAction(name)->isEnabled()) << name;
            }

            // Cancel changes nothing.
            bool shown = false;
            // Tile size 8 with the mirror box untouched, then Cancel. The project must keep its
            // width and stay a plain picture.
            answerEngineSettings(form, 8, -1, false, shown);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miTurnProjectIntoTileMaps"}));
            waitForNoModal();
            EXPECT_TRUE(shown);
            EXPECT_FALSE(project->isTileMappingEnabled());
            EXPECT_EQ(project->getWidth(), kWidth);

            // OK with 8 x 8 tiles: 20 x 12 grows to 24 x 16.
            shown = false;
            // Each side grows to the next multiple of 8: 20 becomes 24 and 12 becomes 16.
            answerEngineSettings(form, 8, -1, true, shown);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miTurnProjectIntoTileMaps"}));
            waitForNoModal();
            EXPECT_TRUE(shown);
            ASSERT_TRUE(project->isTileMappingEnabled());
            TTileMapEngine& engine = *project->getTileMapEngine();
            EXPECT_EQ(project->getWidth(), 24);
            EXPECT_EQ(project->getHeight(), 16);
            EXPECT_EQ(engine.getTileWidth(), 8);
            // The conversion may add at most one history step.
            EXPECT_LE(project->getOperationHistory().getCount(), 1);
            EXPECT_FALSE(visible(form, "miTurnProjectIntoTileMaps"));
            EXPECT_TRUE(visible(form, "miTurnIntoNonTileMapProject"));
            EXPECT_TRUE(visible(form, "miTileMapingSettings"));
            EXPECT_TRUE(form.panelTileMappingOPtions->isVisible());
            // Sync mode is expected to be on right after the conversion, and the panel's box shows
            // it.
            EXPECT_TRUE(form.checkBoxTileMappingSyncMode->isChecked());
            // Commands a tile-map project cannot take are disabled while it is one.
            ASSERT_TRUE(form.hasCommand("miReduceColors"));
            EXPECT_FALSE(form.findAction("miReduceColors")->isEnabled());

            // Alt+D twice: all numbers, then none.
            QTest::keyClick(&form, Qt::Key_D, Qt::AltModifier);
            qvtest::waitFor(50);
            EXPECT_EQ(engine.getShowTileIndexesOnCanvas(), TTileIndexDisplayMode::tidmAll);
            EXPECT_TRUE(checked(form, "miShowAllTileNumbers"));
            QTest::keyClick(&form, Qt::Key_D, Qt::AltModifier);
            qvtest::waitFor(50);
            EXPECT_EQ(engine.getShowTileIndexesOnCanvas(), TTileIndexDisplayMode::tidmNone);
            EXPECT_TRUE(checked(form, "miShowNoTileNumbers"));
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miShowTileNumbers",
                                                                   "miShowTileNumbersForDuplicates"}));
            qvtest::waitFor(50);
            EXPECT_EQ(engine.getShowTileIndexesOnCanvas(), TTileIndexDisplayMode::tidmDuplicates);
            EXPECT_TRUE(checked(form, "miShowTileNumbersForDuplicates"));

            // Place, duplicate on, modify keeps it, place again clears it.
            struct TStep {
                QWidget* control;
                TTileMapUpdateMode mode;
                bool duplicate;
                bool duplicateEnabled;
                bool listsEnabled;
            };
            // Place tiles turns duplicates off. The box then turns them on. Modify keeps the flag
            // but disables the box and enables the lists. Place again clears the flag.
            const TStep steps[] = {
                {form.buttonPlaceTiles, TTileMapUpdateMode::tmumPlaceTiles, false, true, false},
                {form.checkBoxTileMappingDuplicateMode, TTileMapUpdateMode::tmumPlaceTiles, true, true, false},
                {form.buttonModifyTiles, TTileMapUpdateMode::tmumModifyTiles, true, false, true},
                {form.buttonPlaceTiles, TTileMapUpdateMode::tmumPlaceTiles, false, true, false},
            };
            int n = 0;
            for (const TStep& step : steps) {
                SCOPED_TRACE(n++);
                // Check boxes are clicked near the left edge at half height. Buttons are clicked
                // at their centre.
                const QPoint at = qobject_cast<QCheckBox*>(step.control) ? QPoint(6, step.control->height() / 2)
                                                                         : step.control->rect().center();
                QTest::mouseClick(step.control, Qt::LeftButton, Qt::NoModifier, at);
                qvtest::waitFor(30);
                EXPECT_EQ(engine.getUpdateMode(), step.mode);
                EXPECT_EQ(engine.getDuplicateModeEnabled(), step.duplicate);
                EXPECT_EQ(form.checkBoxTileMappingDuplicateMode->isChecked(), step.duplicate);
                EXPECT_EQ(form.checkBoxTileMappingDuplicateMode->isEnabled(), step.duplicateEnabled);
                EXPECT_EQ(form.comboBoxTileMappingModifyEmptyTileMode->isEnabled(), step.listsEnabled);
                EXPECT_EQ(form.buttonPlaceTiles->isChecked(), step.mode == TTileMapUpdateMode::tmumPlaceTiles);
                EXPECT_EQ(form.buttonModifyTiles->isChecked(), step.mode == TTileMapUpdateMode::tmumModifyTiles);
            }
            // Ctrl+Alt+7 switches duplicate mode, Ctrl+Alt+0 the edit mode.
            QTest::keyClick(&form, Qt::Key_7, Qt::ControlModifier | Qt::AltModifier);
            qvtest::waitFor(30);
            EXPECT_TRUE(engine.getDuplicateModeEnabled());
            QTest::keyClick(&form, Qt::Key_0, Qt::ControlModifier | Qt::AltModifier);
            qvtest::waitFor(30);
            EXPECT_EQ(engine.getUpdateMode(), TTileMapUpdateMode::tmumModifyTiles);
            EXPECT_TRUE(form.buttonModifyTiles->isChecked());
            // The two lists set the edit modes.
            form.comboBoxTileMappingModifyEmptyTileMode->setFocus();
            QTest::keyClick(form.comboBoxTileMappingModifyEmptyTileMode, Qt::Key_Down);
            qvtest::waitFor(30);
            EXPECT_EQ(engine.getNewTilesEditMode(), TNewTilesEditMode::ntemMergeNewTiles);
            form.comboBoxTileMappingModifyExistingTileMode->setFocus();
            QTest::keyClick(form.comboBoxTileMappingModifyExistingTileMode, Qt::Key_Down);
            QTest::keyClick(form.comboBoxTileMappingModifyExistingTileMode, Qt::Key_Down);
            qvtest::waitFor(30);
            EXPECT_EQ(engine.getExistingTilesEditMode(), TExistingTilesEditMode::etemDuplicateAndModify);

            // Settings: mirroring on asks nothing; off again gives the notice.
            std::vector<std::string> boxes;
            shown = false;
            // Tile size 0 leaves the size alone and 1 turns mirroring on. On a tile-map project
            // the width spin box is expected to be disabled and to show the current 8.
            answerEngineSettings(form, 0, 1, true, shown, [](TDlgTileMapEngineSettings& dialog) {
                EXPECT_FALSE(dialog.spinTileWidth->isEnabled());
                EXPECT_EQ(dialog.spinTileWidth->value(), 8);
            });
            ASSERT_NE(form.findAction("miTileMapingSettings"), nullptr);
            EXPECT_TRUE(form.findAction("miTileMapingSettings")->isEnabled());
            EXPECT_TRUE(form.findAction("miTileMapingSettings")->isVisible());
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miTileMapingSettings"}));
            waitForNoModal();
            EXPECT_TRUE(shown);
            EXPECT_TRUE(engine.isAllowMirrorX());
            shown = false;
            // Turning mirroring off is expected to show a notice, so a message-box answer is
            // queued along with the dialog answer before the menu entry is chosen.
            answerEngineSettings(form, 0, 0, true, shown);
            answerMessageBox(form, boxes, QMessageBox::Ok);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miTileMapingSettings"}));
            waitForNoModal();
            EXPECT_TRUE(shown);
            EXPECT_FALSE(engine.isAllowMirrorX());
            ASSERT_EQ(boxes.size(), 1u);
            // The notice must match the translated text for that key.
            EXPECT_EQ(boxes[0], getText("STRING_CONST.tileMapping.info.mirrorDisabledRepairNeeded"));

            // Turning back: No keeps everything, Yes removes tile mapping.
            boxes.clear();
            // Answering No must leave the project a tile map and record exactly one confirmation
            // text.
            answerMessageBox(form, boxes, QMessageBox::No);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miTurnIntoNonTileMapProject"}));
            waitForNoModal();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], getText("STRING_CONST.tileMapping.confirmation.turnIntoNormalProject"));
            EXPECT_TRUE(project->isTileMappingEnabled());
            // The unsaved flag is cleared here so the check after Yes shows that turning back
            // marks the project as changed.
            project->setUnsavedChanges(false);
            answerMessageBox(form, boxes, QMessageBox::Yes);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miTurnIntoNonTileMapProject"}));
            waitForNoModal();
            // The No answer's text is still in the vector, so Yes brings the count to two.
            EXPECT_EQ(boxes.size(), 2u);
            EXPECT_FALSE(project->isTileMappingEnabled());
            EXPECT_TRUE(project->getUnsavedChanges());
            EXPECT_LE(project->getOperationHistory().getCount(), 1);
            EXPECT_TRUE(visible(form, "miTurnProjectIntoTileMaps"));
            EXPECT_FALSE(visible(form, "miTurnIntoNonTileMapProject"));
            EXPECT_FALSE(form.panelTileMappingOPtions->isVisible());
            // Reduce Colors is enabled again once the project is no longer a tile map.
            EXPECT_TRUE(form.findAction("miReduceColors")->isEnabled());
        }),
        0);
}

// The refusals come before any dialog, and each leaves the project alone.
// TileMapping > Remove Unused Tiles on the real main window: a tile no cell
// shows leaves the library as one undo step, the pixels stay, and Ctrl+Z
// brings the tile back.
TEST_F(TTileMappingMenuInTheProgram, removeUnusedTilesFromTheMenuIsOneUndoStep) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  ASSERT_NE(project, nullptr);
                  bool shown = false;
                  // 4 x 4 tiles divide the 20 x 12 picture evenly, so no padding is added.
                  answerEngineSettings(form, 4, -1, true, shown);
                  ASSERT_TRUE(
                      qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miTurnProjectIntoTileMaps"}));
                  waitForNoModal();
                  ASSERT_TRUE(project->isTileMappingEnabled());
                  ITileLibrary& library = project->getTileMapEngine()->getTileLibrary();
                  const int32_t used = library.getTileCount();
                  // The picture only uses indexes 0 to 4, so a 4 x 4 tile filled with 9 matches no
                  // cell and counts as unused.
                  TFrame spare;
                  ASSERT_TRUE(spare.resize(4, 4));
                  spare.fill(9);
                  ASSERT_TRUE(library.addTile(spare, nullptr, TPoint{0, 0}));
                  // Pixels are read through this same reference before and after the command, to
                  // show that removing a tile leaves the canvas alone.
                  const TFrame& frame = *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
                  std::vector<uint8_t> pixels;
                  for (int32_t y = 0; y < frame.getHeight(); ++y)
                      for (int32_t x = 0; x < frame.getWidth(); ++x)
                          pixels.push_back(frame.getPixel(x, y));
                  const int32_t steps = project->getOperationHistory().getCount();
                  ASSERT_TRUE(form.findAction("miRemoveUnusedTiles")->isEnabled());
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miRemoveUnusedTiles"}));
                  qvtest::waitFor(100);
                  // The count must drop back to its value before the spare was added, so only the
                  // unused tile was removed, in exactly one history step.
                  EXPECT_EQ(library.getTileCount(), used);
                  EXPECT_EQ(project->getOperationHistory().getCount(), steps + 1);
                  std::vector<uint8_t> after;
                  for (int32_t y = 0; y < frame.getHeight(); ++y)
                      for (int32_t x = 0; x < frame.getWidth(); ++x)
                          after.push_back(frame.getPixel(x, y));
                  EXPECT_EQ(after, pixels);
                  // Ctrl+Z goes to the main form, and a single undo must bring the removed tile
                  // back.
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  qvtest::waitFor(100);
                  EXPECT_EQ(library.getTileCount(), used + 1);
              }),
              0);
}

TEST_F(TTileMappingMenuInTheProgram, refusalsComeBeforeTheDialog) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  ASSERT_NE(project, nullptr);
                  // arrange puts the project in a state the conversion refuses. undo restores the
                  // plain state so the next case starts clean.
                  struct TCase {
                      const char* name;
                      std::function<void()> arrange;
                      std::function<void()> undo;
                      const char* expected;
                  };
                  const TCase cases[] = {
                      {"stereo drawing", [&] { setProjectStereoDrawMode(*project, TStereoDrawMode::tdmCopy); },
                       [&] { setProjectStereoDrawMode(*project, TStereoDrawMode::tdmNone); },
                       "STRING_CONST.general.error.disableStereoDrawingBeforeUsingThisFunction"},
                      {"layer palettes apart", [&] { project->getLayerStack().setLayerColorPalettesEqual(false); },
                       [&] { project->getLayerStack().setLayerColorPalettesEqual(true); },
                       "STRING_CONST.tileMapping.error.singleColorPaletteRequires"},
                  };
                  for (const TCase& c : cases) {
                      SCOPED_TRACE(c.name);
                      c.arrange();
                      std::vector<std::string> boxes;
                      bool dialogShown = false;
                      // Only a message box is answered here, because the refusal must appear
                      // before the settings dialog opens.
                      answerMessageBox(form, boxes, QMessageBox::Ok);
                      ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                          {"miTileMapping", "miTurnProjectIntoTileMaps"}));
                      waitForNoModal();
                      dialogShown = shownEngineSettings() != nullptr;
                      ASSERT_EQ(boxes.size(), 1u);
                      EXPECT_EQ(boxes[0], getText(c.expected));
                      EXPECT_FALSE(dialogShown);
                      EXPECT_FALSE(project->isTileMappingEnabled());
                      // A refused conversion leaves both the tile mapping state and the width
                      // unchanged.
                      EXPECT_EQ(project->getWidth(), kWidth);
                      c.undo();
                  }
              }),
              0);
}

// Waits for painting to finish, then saves a grab of the whole screen (grabWindow(0)) into
// QV_SCREENSHOT_DIR when that is set, or the current directory if not, creating the folder first.
void saveScreen(const QString& name) {
    qvtest::waitFor(300);
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR") ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                                                          : QDir::currentPath();
    QDir().mkpath(folder);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
}

// Screen grabs need an X display, so the test is skipped on any platform other than xcb.
class TScreenshotTileMapping : public TTileMappingMenuInTheProgram {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TTileMappingMenuInTheProgram::SetUp();
    }
};

TEST_F(TScreenshotTileMapping, tileMappingPanelAndSettingsDialogs) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // The window is maximized so the screenshots show the whole main window.
                  form.showMaximized();
                  qvtest::waitFor(200);
                  TProject* project = getCurrentProject();
                  ASSERT_NE(project, nullptr);
                  bool shown = false;
                  // The look callback saves the engine settings dialog while it is open, with 8 x
                  // 8 tiles and mirroring on.
                  answerEngineSettings(form, 8, 1, true, shown,
                                       [](TDlgTileMapEngineSettings&) { saveScreen("tile-map-engine-settings.png"); });
                  ASSERT_TRUE(
                      qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miTurnProjectIntoTileMaps"}));
                  waitForNoModal();
                  ASSERT_TRUE(shown);
                  ASSERT_TRUE(project->isTileMappingEnabled());
                  QTest::mouseClick(form.buttonPlaceTiles, Qt::LeftButton);
                  // The notification banners of the conversion would cover the strip.
                  for (QWidget* window : QApplication::topLevelWidgets())
                      if (window != &form && window->isVisible() && !qobject_cast<QMenu*>(window)) window->close();
                  saveScreen("main-window-tile-mapping-panel.png");

                  // A standalone 8 x 8 tile with code 255 is shown in the tile settings dialog,
                  // with no project tile involved.
                  TTile tile(8, 8, false);
                  tile.setCode(255);
                  TDlgTileSettings dialog(&form);
                  // The tile pointer is set before show(), and the hex label is then expected to
                  // read $00FF, which is 255 written as four hex digits.
                  dialog.tile = &tile;
                  dialog.show();
                  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
                  EXPECT_EQ(dialog.lblHexCode->text(), QStringLiteral("$00FF"));
                  saveScreen("tile-settings.png");
                  dialog.close();
              }),
              0);
}

} // namespace tileMappingMenuProgramTest
