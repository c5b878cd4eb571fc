// The hidden keys of the layer stack, the colour navigation and tile mapping
// in the running program: every item is in the shortcut set with its default
// key (or none) and has its command; the default keys pressed on the canvas
// change the layer stack, the drawing colours and the tile edit modes; an
// item without a default key works by the key a user gives it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laLayerEffectRendererBase.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "projectfile/apProjectConfigurations.h"
#include "mainwindow/apProjectTabs.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "projectfile/prProjectManager.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvUiWait.h"
#include "tilemap/tmTileMapEngine.h"

namespace qvtest_layer_colour_tile_keys {

using namespace qv;
using qvtest::waitFor;
using qvtest::waitUntil;

constexpr TShortCut kShift = 0x2000;
constexpr TShortCut kCtrl = 0x4000;
constexpr TShortCut kAlt = 0x8000;

// Closes every message box that comes up and notes its text.
class TLayerKeysMessageCatcher {
public:
    TLayerKeysMessageCatcher() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
        });
        FTimer.start(30);
    }
    std::vector<std::string> texts;

private:
    QTimer FTimer;
};

class TLayerColorTileShortcuts : public qvtest::TMainWindowProgramTest {
protected:
    TLayerColorTileShortcuts() : TMainWindowProgramTest("qv_lct_keys") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(24, 16, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        picture.fill(3);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }

    static QWidget* canvas(TMainForm& form) {
        TDrawingAreaFrame* view = form.getProjects().getWorkView();
        return view != nullptr ? view->getPaintBox() : static_cast<QWidget*>(&form);
    }
    // The key as the user types it on the canvas.
    static void press(TMainForm& form, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = canvas(form);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        waitFor(20);
    }
    // The user gives a command a key, as the shortcut dialog does.
    static void giveKey(TMainForm& form, const std::string& name, TShortCut key) {
        TKeyboardShortcuts& active = activeShortcuts();
        const TKeyboardShortcut entry = active.findByName(name);
        ASSERT_GE(entry.index, 0) << name;
        active.redefine(entry.index, key);
        active.storeToMenu(form.getMainMenu());
        form.applyKeyboardShortcuts();
    }
    static TSharedGlobalUIValues& colours() { return *getSharedGlobalUIValues(); }
    static TProjectLayerStack& stack() { return getCurrentProject()->getLayerStack(); }
    // A new 32 x 32 tile-map project with 16 x 16 tiles, made current.
    static TProject* openTileMapProject(TMainForm& form) {
        TProjectManager& manager = *getProjectManager();
        TProject* project = manager.createNewProject(32, 32, 1, false, false);
        if (project == nullptr) return nullptr;
        TProjectPreset preset;
        preset.projectType = TProjectType::ptTileMap;
        preset.tileWidth = 16;
        preset.tileHeight = 16;
        if (!manager.initTileMapProject(*project, preset, false)) return nullptr;
        form.getProjects().getProjectTabs().switchProject(project, false);
        if (!waitUntil([&] { return getCurrentProject() == project; })) return nullptr;
        waitFor(300);
        // The keys go to the main window, not to a tool window that came up.
        form.activateWindow();
        canvas(form)->setFocus();
        waitFor(50);
        return project;
    }
};

// Every item of the four main groups is in the set with its default key
// (0 for none) and has a command; the items of the tool-window groups are in
// the set with their keys and are left to their windows.
TEST_F(TLayerColorTileShortcuts, everyItemIsInTheSetAndHasItsCommand) {
    struct TItem {
        const char* name;
        TShortCut key;
    };
    const TItem mainItems[] = {
        {"shortCutToggleLightTable", 'L'},
        {"shortCutLightTableToggleAllLayers", kCtrl | kAlt | 'F'},
        {"shortCutToggleLightTableTintMode", kCtrl | kAlt | 'Z'},
        {"shortCutLightTableSettings", kCtrl | kAlt | 'L'},
        {"shortCutNextLayer", kCtrl | kAlt | 'M'},
        {"shortCutPreviousLayer", kCtrl | kAlt | 'N'},
        {"shortCutMoveLayerBottom", 0},
        {"shortCutMoveLayerTopmost", 0},
        {"shortCutMoveLayerDown", 0},
        {"shortCutMoveLayerUp", 0},
        {"shortCutToggleLayerVisibility", kCtrl | kAlt | 'B'},
        {"shortCutToggleLayerSoloMode", 0},
        {"shortCutToggleLayerLock", 0},
        {"shortCutToggleLayerCollapseState", 0},
        {"shortCutToggleColorPlaneVisibility", kCtrl | kAlt | 'S'},
        {"shortCutToggleAlphaPlane", kCtrl | kAlt | 'A'},
        {"shortCutToggleLayerEffects", kCtrl | kAlt | 'E'},
        {"shortCutToggleAllLayerEffects", kCtrl | kAlt | 'D'},
        {"shortCutShiftLayerFramePositionForward", kCtrl | kAlt | 'P'},
        {"shortCutShiftLayerFramePositionBackward", kCtrl | kAlt | 'O'},
        {"shortCutUnGroupSelectedLayers", kCtrl | kShift | 'G'},
        {"shortCutGroupSelectedLayers", kCtrl | 'G'},
        {"shortCutOpenLayerEffectsSettings", 0},
        {"shortCutSelectPreviousColor", 219},
        {"shortCutSelectNextColor", 221},
        {"shortCutSelectColorOfPreviousRow", 0},
        {"shortCutSelectColorNextRow", 0},
        {"shortCutPreviousGradientColor", 0},
        {"shortCutNextGradientColor", 0},
        {"shortCutPreviousGradient", kShift | 'U'},
        {"shortCutNextGradient", kShift | 'I'},
        {"shortCutFlipGradientDirection", kShift | 'Q'},
        {"shortCutSwapForegroungBackgroundColor", kShift | 'A'},
        {"shortCutSelectTransparencyAsBackgroundColor", 8},
        {"shortCutNextTile", kShift | 'V'},
        {"shortCutPreviousTile", kShift | 'F'},
        {"shortCutToggleTileMappingEditMode", kCtrl | kAlt | '0'},
        {"shortCutTileMappingSyncMode", kCtrl | kAlt | '8'},
        {"shortCutTileMappingDuplicateMode", kCtrl | kAlt | '7'},
        {"shortCutEnableEditModeAutoPlaceMatching", 0},
        {"shortCutTempEditModeAutoPlaceMatching", 0},
        {"shortCutEnableEditModeDuplicateAndModify", 0},
        {"shortCutTempEditModeDuplicateAndModify", 0},
        {"shortCutEnableEditModeReuseMatchingTiles", 0},
        {"shortCutTempEditModeReuseMatchingTiles", 0},
        {"shortCutEnableEditModeMergeNewTiles", 0},
        {"shortCutTempEditModeMergeNewTiles", 0},
        {"shortCutCheckTileMapIntegrity", kCtrl | kShift | 'I'},
        {"shortCutToggleSelectEditColorArea", 0},
    };
    const TItem windowItems[] = {
        {"shortCutFlipcolors", 'X'},
        {"shortCutSelectunusedcolors", 0},
        {"shortCutShowunusedcolors", 0},
        {"shortCutSortByBrightness", 0},
        {"shortCutSortByHue", 0},
        {"shortCutSortBySaturation", 0},
        {"shortCutSortByPopularity", 0},
        {"shortCutSortByColor", 0},
        {"shortCutSortByAppearance", 0},
        {"shortCutRemapProjectToSelection", 0},
        {"shortCutRemapBrushToSelection", 0},
        {"shortCutCopyColorsAndBlackenSourceOnDrag", 0},
        {"shortCutCopyColorsOnDrag", 0},
        {"shortCutSwapColorsOnDrag", 0},
        {"shortCutMoveColorsOnDrag", 0},
        {"shortCutQuickColorRamp", 'R'},
        {"shortCutBrushContainerOverwrite", kAlt | 'V'},
        {"shortCutTileLibraryInsertDuplicateTile", kShift | 0x2D},
        {"shortCutTileLibraryJoinDuplicates", 0},
        {"shortCutTileLibraryEmptySelectedTiles", 0},
        {"shortCutRotateObjectCounterClockwise5", kCtrl | kShift | 0x25},
        {"shortCutMoveObjectLeft10px", kShift | 0x25},
        {"shortCutToggleObjectTransformationHandles", 0},
        {"shortCutSelectVisibleLayers", 0},
        {"shortCutSelectLockedLayers", 0},
        {"shortCutInvertLayerSelection", 0},
        {"shortCutDeleteLayer", 0x2E},
    };
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TKeyboardShortcuts& active = activeShortcuts();
                  for (const TItem& item : mainItems) {
                      const TKeyboardShortcut entry = active.findByName(item.name);
                      EXPECT_GE(entry.index, 0) << item.name;
                      EXPECT_EQ(entry.shortCut, item.key) << item.name;
                      EXPECT_TRUE(form.hasCommand(item.name)) << item.name;
                  }
                  for (const TItem& item : windowItems) {
                      const TKeyboardShortcut entry = active.findByName(item.name);
                      EXPECT_GE(entry.index, 0) << item.name;
                      EXPECT_EQ(entry.shortCut, item.key) << item.name;
                  }
              }),
              0);
}

// Layer keys on a stack of three layers: next and previous layer, the light
// table of one and of all visible layers, the visibility of the active layer
// and grouping, each by its default key on the canvas.
TEST_F(TLayerColorTileShortcuts, layerKeysChangeTheLayerStack) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject& project = *getCurrentProject();
                  TLayerUtils::addLayer(project, TProjectLayer::TLayerType::ltSingleFrame);
                  TLayerUtils::addLayer(project, TProjectLayer::TLayerType::ltSingleFrame);
                  waitFor(50);
                  ASSERT_EQ(stack().getCount(), 3);
                  TProjectLayer* first = stack().getActiveLayer();
                  ASSERT_NE(first, nullptr);

                  press(form, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
                  TProjectLayer* second = stack().getActiveLayer();
                  EXPECT_NE(second, first) << "next layer did not move";
                  press(form, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_EQ(stack().getActiveLayer(), first) << "previous layer did not come back";

                  // L: the active layer's light table alone.
                  press(form, Qt::Key_L);
                  EXPECT_TRUE(first->enableOnionSkin);
                  for (const auto& layer : stack().getLayers())
                      if (layer.get() != first) {
                          EXPECT_FALSE(layer->enableOnionSkin);
                      }
                  press(form, Qt::Key_L);
                  EXPECT_FALSE(first->enableOnionSkin);

                  // Ctrl+Alt+F: every visible layer follows the active one;
                  // a hidden layer keeps its flag.
                  TProjectLayer* hidden = stack().getLayer(stack().getCount() - 1) == first
                                              ? stack().getLayer(0)
                                              : stack().getLayer(stack().getCount() - 1);
                  hidden->setIsVisible(false);
                  press(form, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
                  for (const auto& layer : stack().getLayers())
                      EXPECT_EQ(layer->enableOnionSkin, layer.get() != hidden);
                  press(form, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
                  for (const auto& layer : stack().getLayers())
                      EXPECT_FALSE(layer->enableOnionSkin);
                  hidden->setIsVisible(true);

                  // Ctrl+Alt+B: the active layer hidden and shown again.
                  ASSERT_TRUE(first->isVisible());
                  press(form, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_FALSE(first->isVisible());
                  press(form, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_TRUE(first->isVisible());

                  // Ctrl+Alt+Z: the light table's tint.
                  const bool tint = project.lightTableSettings.tint;
                  press(form, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_NE(project.lightTableSettings.tint, tint);

                  // Ctrl+G puts the selection into a group; one undo step.
                  // The default set gives Ctrl+G to the colour constraints
                  // display too; the user moves that one away first.
                  giveKey(form, "miToggleColorConstraintsIndication", kCtrl | kShift | (0x6F + 7));
                  const int32_t position = project.getOperationHistory().getPosition();
                  press(form, Qt::Key_G, Qt::ControlModifier);
                  int32_t groups = 0;
                  for (const auto& layer : stack().getLayers())
                      groups += layer->isGroup() ? 1 : 0;
                  EXPECT_EQ(groups, 1);
                  EXPECT_EQ(project.getOperationHistory().getPosition(), position + 1);
                  press(form, Qt::Key_Z, Qt::ControlModifier);
                  EXPECT_EQ(stack().getCount(), 3);
              }),
              0);
}

// The plane keys never hide both planes; without an alpha plane they do nothing.
TEST_F(TLayerColorTileShortcuts, planeKeysWithoutAlphaDoNothing) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  ASSERT_FALSE(getCurrentProject()->isAlphaEnabled());
                  const TPlaneTypeSet before = stack().getVisiblePlanes();
                  press(form, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
                  press(form, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_TRUE(stack().getVisiblePlanes() == before);
              }),
              0);
}

// Colour keys: next and previous colour wrap around the palette, Shift+A
// swaps the drawing colours, Backspace takes the transparent colour as
// background, marked as transparent.
TEST_F(TLayerColorTileShortcuts, colourKeysChangeTheDrawingColours) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  colours().setForegroundDrawingColor(0);
                  colours().setBackgroundDrawingColor(40);
                  struct {
                      int key;
                      int32_t expected;
                  } const steps[] = {
                      {Qt::Key_BracketLeft, 255}, {Qt::Key_BracketRight, 0}, {Qt::Key_BracketRight, 1},
                      {Qt::Key_BracketRight, 2},  {Qt::Key_BracketLeft, 1},
                  };
                  for (const auto& step : steps) {
                      press(form, step.key);
                      EXPECT_EQ(colours().getForegroundDrawingColor(), step.expected);
                  }
                  press(form, Qt::Key_A, Qt::ShiftModifier);
                  EXPECT_EQ(colours().getForegroundDrawingColor(), 40);
                  EXPECT_EQ(colours().getBackgroundDrawingColor(), 1);
                  EXPECT_FALSE(colours().getForceBackgroundColorTransparent());

                  TProjectLayer* layer = stack().getActiveLayerWithFrames();
                  ASSERT_NE(layer, nullptr);
                  layer->setTransparentColor(77);
                  stack().setActiveLayer(layer, true);
                  press(form, Qt::Key_Backspace);
                  EXPECT_EQ(colours().getBackgroundDrawingColor(), 77);
                  EXPECT_TRUE(colours().getForceBackgroundColorTransparent());
                  // The swap takes the mark off again.
                  press(form, Qt::Key_A, Qt::ShiftModifier);
                  EXPECT_EQ(colours().getForegroundDrawingColor(), 77);
                  EXPECT_FALSE(colours().getForceForegroundColorTransparent());
              }),
              0);
}

// Items without a default key work by the key a user gives them.
TEST_F(TLayerColorTileShortcuts, anItemWithoutDefaultKeyWorksByTheGivenKey) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProjectLayer* layer = stack().getActiveLayer();
                  ASSERT_NE(layer, nullptr);
                  ASSERT_FALSE(layer->isLocked());
                  press(form, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
                  EXPECT_FALSE(layer->isLocked()) << "the key did something before it was given";
                  giveKey(form, "shortCutToggleLayerLock", kCtrl | kShift | (0x6F + 11));
                  press(form, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
                  EXPECT_TRUE(layer->isLocked());
                  press(form, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
                  EXPECT_FALSE(layer->isLocked());

                  colours().setForegroundDrawingColor(250);
                  giveKey(form, "shortCutSelectColorNextRow", kCtrl | kShift | (0x6F + 12));
                  press(form, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
                  EXPECT_EQ(colours().getForegroundDrawingColor(), (250 + 16) % 256);
              }),
              0);
}

// Tile edit modes by given keys: the key of the active mode switches it off;
// a held temporary key gives the mode back on release. The integrity check
// does nothing outside a tile-map project and reports in one.
TEST_F(TLayerColorTileShortcuts, tileKeysSwitchEditModesAndCheckTheMap) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TLayerKeysMessageCatcher messages;
                  press(form, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
                  waitFor(100);
                  EXPECT_TRUE(messages.texts.empty()) << "a box outside a tile-map project";

                  TProject* project = openTileMapProject(form);
                  ASSERT_NE(project, nullptr);
                  TTileMapEngine& engine = *project->getTileMapEngine();
                  giveKey(form, "shortCutEnableEditModeAutoPlaceMatching", kCtrl | kShift | (0x6F + 9));
                  giveKey(form, "shortCutEnableEditModeMergeNewTiles", kCtrl | kShift | (0x6F + 10));
                  ASSERT_EQ(engine.getExistingTilesEditMode(), TExistingTilesEditMode::etemModify);
                  press(form, Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
                  EXPECT_EQ(engine.getExistingTilesEditMode(), TExistingTilesEditMode::etemAutoPlaceMatching);
                  EXPECT_EQ(engine.getUpdateMode(), TTileMapUpdateMode::tmumModifyTiles);
                  press(form, Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
                  EXPECT_EQ(engine.getExistingTilesEditMode(), TExistingTilesEditMode::etemModify);
                  const TNewTilesEditMode newMode = engine.getNewTilesEditMode();
                  press(form, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
                  EXPECT_EQ(engine.getNewTilesEditMode(), newMode == TNewTilesEditMode::ntemMergeNewTiles
                                                              ? TNewTilesEditMode::ntemCreateTiles
                                                              : TNewTilesEditMode::ntemMergeNewTiles);

                  // Held: pressed, kept down past the check interval, released.
                  giveKey(form, "shortCutTempEditModeDuplicateAndModify", kCtrl | kShift | (0x6F + 8));
                  QWidget* target = canvas(form);
                  target->setFocus();
                  QTest::keyPress(target, Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
                  EXPECT_EQ(engine.getExistingTilesEditMode(), TExistingTilesEditMode::etemDuplicateAndModify);
                  waitFor(500);
                  QTest::keyRelease(target, Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
                  waitFor(50);
                  EXPECT_EQ(engine.getExistingTilesEditMode(), TExistingTilesEditMode::etemModify);

                  // The check with sync mode reports its result once.
                  engine.setSyncModeEnabled(true);
                  messages.texts.clear();
                  press(form, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
                  EXPECT_TRUE(waitUntil([&] { return !messages.texts.empty(); }, 3000));
                  EXPECT_EQ(messages.texts.size(), 1u);
              }),
              0);
}

} // namespace qvtest_layer_colour_tile_keys

namespace qvtest_layer_colour_tile_keys {

// Gradient keys wrap at both ends; with nothing selected the previous key
// takes the last gradient. Flip turns the selected gradient around.
TEST_F(TLayerColorTileShortcuts, gradientKeysWrapAndFlip) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject& project = *getCurrentProject();
                  TGradientCollection& gradients = project.getGradients(stack().getMainEditPlane());
                  gradients.clear();
                  for (int i = 0; i < 3; ++i) {
                      TGradient* gradient = gradients.addGradient();
                      ASSERT_NE(gradient, nullptr);
                  }
                  gradients.setSelectedGradient(nullptr);
                  press(form, Qt::Key_U, Qt::ShiftModifier);
                  EXPECT_EQ(gradients.getSelectedGradient(), gradients.getGradient(2));
                  press(form, Qt::Key_I, Qt::ShiftModifier);
                  EXPECT_EQ(gradients.getSelectedGradient(), gradients.getGradient(0));
                  press(form, Qt::Key_U, Qt::ShiftModifier);
                  EXPECT_EQ(gradients.getSelectedGradient(), gradients.getGradient(2));
                  press(form, Qt::Key_I, Qt::ShiftModifier);
                  press(form, Qt::Key_I, Qt::ShiftModifier);
                  EXPECT_EQ(gradients.getSelectedGradient(), gradients.getGradient(1));
              }),
              0);
}

// The all-layers effects key: the lowest visible layer with an enabled effect
// decides, every such layer follows, hidden layers and layers without an
// enabled effect stay; pressed again all come back.
TEST_F(TLayerColorTileShortcuts, allLayerEffectsFollowTheLowestQualifyingLayer) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject& project = *getCurrentProject();
                  for (int i = 0; i < 3; ++i)
                      TLayerUtils::addLayer(project, TProjectLayer::TLayerType::ltSingleFrame);
                  waitFor(50);
                  ASSERT_EQ(stack().getCount(), 4);
                  // Top (position 0) to bottom: effects on, effects on but
                  // hidden, no enabled effect, effects on.
                  std::vector<TProjectLayer*> layers;
                  for (int32_t i = 0; i < 4; ++i)
                      layers.push_back(stack().getLayer(i));
                  for (TProjectLayer* layer : layers)
                      ASSERT_TRUE(layer->supportsEffects());
                  for (int i : {0, 1, 3}) {
                      TLayerEffectStack& effects = *layers[size_t(i)]->getEffectStack();
                      TLayerEffectRenderer* renderer =
                          effects.addEffectRenderer("DropShadowEffectRenderer", &project, layers[size_t(i)]);
                      ASSERT_NE(renderer, nullptr);
                      renderer->setEnabled(true);
                      effects.setEnableEffects(true);
                  }
                  layers[1]->setIsVisible(false);
                  layers[2]->getEffectStack()->setEnableEffects(true);

                  press(form, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_FALSE(layers[0]->getEffectStack()->getEnableEffects());
                  EXPECT_TRUE(layers[1]->getEffectStack()->getEnableEffects()) << "a hidden layer changed";
                  EXPECT_TRUE(layers[2]->getEffectStack()->getEnableEffects()) << "a layer without effects changed";
                  EXPECT_FALSE(layers[3]->getEffectStack()->getEnableEffects());
                  press(form, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_TRUE(layers[0]->getEffectStack()->getEnableEffects());
                  EXPECT_TRUE(layers[3]->getEffectStack()->getEnableEffects());

                  // The lowest qualifying layer decides: with the bottom one
                  // off and the top one on, the key switches both on.
                  layers[3]->getEffectStack()->setEnableEffects(false);
                  press(form, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_TRUE(layers[0]->getEffectStack()->getEnableEffects());
                  EXPECT_TRUE(layers[3]->getEffectStack()->getEnableEffects());

                  // Shifting frame positions in a one-frame picture records nothing.
                  const int32_t position = project.getOperationHistory().getPosition();
                  press(form, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_EQ(project.getOperationHistory().getPosition(), position);
              }),
              0);
}

} // namespace qvtest_layer_colour_tile_keys
