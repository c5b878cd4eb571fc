// The hidden keys of the tool options, the animated brush, the paint-mode
// options, the brush operations, stereo drawing and the miscellaneous
// commands, pressed in the running program with a picture open: each key
// reaches its command and changes what it should; the items without a
// default key are in the shortcut set and work once the user gives them a key.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apShapeFillModeSettings.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "document/selection/apStencil.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apMainFormToolToggleShortcuts.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "support/qvLimitedWriteSpace.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apToolSettings.h"

namespace qvtest_tool_toggle_shortcuts {

using namespace qv;
using qvtest::waitFor;
using qvtest::waitUntil;

// The tests loop over every pixel up to kWidth and kHeight and compute mirrored positions from
// them; the far corner, for instance, is (15, 11).
constexpr int32_t kWidth = 16;
constexpr int32_t kHeight = 12;
// Palette index that every pixel of the saved picture starts with; finding it again shows that an
// area was left alone or was put back.
constexpr uint8_t kPaper = 7;

// Fixture for the main-window tests: each test runs the program with a fresh test picture and
// drives it through key events and named commands.
class TMainWindowToolToggleShortcuts : public qvtest::TMainWindowProgramTest {
protected:
    TMainWindowToolToggleShortcuts() : TMainWindowProgramTest("qv_tooltoggle") {}
    // Runs the base SetUp first, then writes the picture for the test: a 16×12 indexed PNG at
    // FPicture with every pixel set to kPaper. If the save fails, the ASSERT fails the test.
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        // Each of the 256 palette indices gets its own colour, because the red part equals the
        // index.
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 3) & 255));
        picture.setColorTable(colours);
        picture.fill(kPaper);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }

    // The frame that the tests read and write: frame 1 of the indexed-colour plane on the active
    // layer that has frames. Writes through this reference go straight into the picture, with no
    // history step.
    static TFrame& frameOf(TProject& project) {
        return *project.getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(
            TFrameContainerType::fctIndexedColor, 1);
    }
    // A key as the user types it, sent to the main window.
    static void press(TMainForm& form, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0) {
        // sendEvent hands the event straight to the form and returns once it is handled, so the
        // release always follows the press. The scan code goes along for keys that need it.
        QKeyEvent down(QEvent::KeyPress, key, modifiers, scanCode, 0, 0);
        QApplication::sendEvent(&form, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, scanCode, 0, 0);
        QApplication::sendEvent(&form, &up);
        // Waits 10 ms after the release, before the caller looks at what the key changed.
        waitFor(10);
    }
    // The user gives a command a key, as the shortcut dialog does.
    static void giveKey(TMainForm& form, const std::string& name, TShortCut key) {
        // Sets a key the way the shortcut dialog would. It finds the item by name in the active
        // set, redefines its key at that index, writes the set to the main menu and has the form
        // apply the shortcuts.
        TKeyboardShortcuts& active = activeShortcuts();
        const TKeyboardShortcut entry = active.findByName(name);
        // When the name is unknown, this ASSERT records the failure with the name and returns from
        // this helper only, not from the calling test.
        ASSERT_GE(entry.index, 0) << name;
        active.redefine(entry.index, key);
        // The set goes to the main menu first and the form applies the shortcuts after. The new
        // key is then live in the running window before the caller presses it.
        active.storeToMenu(form.getMainMenu());
        form.applyKeyboardShortcuts();
    }
};

// Every item of the groups: in the shortcut set with its default key, and
// with a command unless the key belongs to the tools or the framework (or
// its work is not built yet).
TEST_F(TMainWindowToolToggleShortcuts, everyItemIsInTheSetWithItsDefaultKeyAndCommand) {
    // Each row holds an item name, its expected default key in the shortcut set (0 for items with
    // no default key) and whether the form has a command of that name.
    const struct {
        const char* name;
        TShortCut key;
        bool command;
    } items[] = {
        {"shortCutPlayAnimBrushForward", 0x8039, true},
        {"shortCutPlayAnimBrushBackward", 0x2039, true},
        {"shortCutPlayAnimBrushPingPong", 0x2030, true},
        {"shortCutStopAnimBrushPlayback", 0x8030, true},
        {"shortCutRandomAnimBrushPlayback", 0, true},
        {"shortCutUndoAll", 0x4055, true},
        {"shortCutRedoAll", 0x4049, true},
        {"shortCutInsertPixelColumn", 0x6058, true},
        {"shortCutInsertPixelRow", 0x6059, true},
        {"shortCutRemovePixelColumn", 0xC058, true},
        {"shortCutRemovePixelRow", 0xC059, true},
        {"shortCutFillWithForegroundColor", 0x8008, true},
        {"shortCutFillwithBackgroundColor", 0x4008, true},
        {"shortCutSimulateRightMouseButton", 0x0050, false},
        {"shortCutOpenHelpTopic", 0x0070, false},
        {"shortCutFinishOperation", 0x000D, false},
        {"shortCutCancelOperation", 0x001B, false},
        {"shortCutStereoDrawDeltaPlus", 0x8057, true},
        {"shortCutStereoDrawDeltaMinus", 0x8051, true},
        {"shortCutEnableRealtimeDitherHalftone", 0x2071, true},
        {"shortCutInverseDitherHalftone", 0, true},
        {"shortCutPreviousHalftonePatternSlot", 0, true},
        {"shortCutNextHalftonePatternSlot", 0, true},
        {"shortCutDecreasePaintModeValue", 0x00E2, true},
        {"shortCutIncreasePaintModeValue", 0x20E2, true},
        {"shortCutPaintTransparencyLockEnabled", 0, true},
        {"shortCutPaintTransparencyLockTypeTransparent", 0, true},
        {"shortCutDecreaseDrawingOpacity", 0, true},
        {"shortCutIncreaseDrawingOpacity", 0, true},
        {"shortCutToggleUseOpacityOnPainting", 0, true},
        {"shortCutToggleMixPaintWhenAlpha", 0, true},
        {"shortCutLockPressure", 0x0073, false},
        {"shortCutToggleBrushTipSizeOnPressure", 0, true},
        {"shortCut1x1BrushRound", 0x00BE, true},
        {"shortCut1x1BrushSquare", 0x20BE, true},
        {"shortCutRound2x2Brush", 0, true},
        {"shortCutRound3x3Brush", 0, true},
        {"shortCutIncreaseBrushSize", 0x20BB, true},
        {"shortCutDecreaseBrushSize", 0x20BD, true},
        {"shortCutSendBrushToContainer", 0, true},
        {"shortCutSendBrushToContainerAfterFocused", 0, true},
        {"shortCutSelectCurrentShapeBrushTip", 0, true},
        {"shortCutAppendBrushAsProjectFrame", 0, true},
        {"shortCutInvertStencil", 0, true},
        {"shortCutClearStencil", 0, true},
        {"shortCutPickStencilFromCanvas", 0, true},
        {"shortCutTextBrushTool", 0x0054, true},
        {"shortCutTemporaryPipette", 0x4011, false},
        {"shortCutTemporaryLayerMover", 0x8012, false},
        {"shortCutTemporaryCanvasMover", 0x0020, false},
        {"shortcutToggleFloodFillIsolationMode", 0, true},
        {"shortcutPreviousFillMode", 0, true},
        {"shortcutNextFillMode", 0, true},
        {"shortCutTogglePixelPerfectDrawing", 0, true},
        {"shortCutToggleAnimBrushPickup", 0, true},
        {"shortCutToggleAnimPainting", 0, true},
        {"shortCutTogglStampAnimBrush", 0, true},
        {"shortcutTogglePolygonSelectionAutoClose", 0, true},
        {"shortCutToggleExtendedSelectionShapeEditMode", 0, true},
        {"shortCutToggleMagicWandSelctionIsolated", 0, true},
        {"shortCutToggleExtendedEditMode", 0, true},
        {"shortCutToggleEvenLineStepping", 0, true},
        {"shortCutToggleFilledShapeToolExtendedEditMode", 0, true},
        {"shortCutMoveLayerToolAutoSelectLayer", 0, true},
        {"shortCutIncreaseSprayPaintRadius", 0, true},
        {"shortCutDecreaseSprayPaintRadius", 0, true},
        {"shortCutIncreaseSprayPaintPressure", 0, true},
        {"shortCutDecreaseSprayPaintPressure", 0, true},
    };
    // For every row the item must be found by name, its stored key must match and hasCommand must
    // agree. The << name tags each failure, and the value returned by runWithPicture must be 0.
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  for (const auto& item : items) {
                      const TKeyboardShortcut entry = activeShortcuts().findByName(item.name);
                      EXPECT_GE(entry.index, 0) << item.name;
                      EXPECT_EQ(entry.shortCut, item.key) << item.name;
                      EXPECT_EQ(form.hasCommand(item.name), item.command) << item.name;
                  }
              }),
              0);
}

// The default keys, pressed on the main window, with what each changes.
TEST_F(TMainWindowToolToggleShortcuts, defaultKeysDoTheirWork) {
    // The blocks run in order on one brush, one set of paint settings and one project, so each
    // block starts from whatever the block before it left.
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TBitmapBrush* brush = getCurrentBrush();
                  ASSERT_NE(brush, nullptr);
                  // The animated brush's playback modes.
                  const struct {
                      int key;
                      Qt::KeyboardModifiers modifiers;
                      TAnimBrushPlaybackMode mode;
                  } playback[] = {
                      {Qt::Key_9, Qt::AltModifier, TAnimBrushPlaybackMode::abpForward},
                      {Qt::Key_ParenLeft, Qt::ShiftModifier, TAnimBrushPlaybackMode::abpBackward},
                      {Qt::Key_ParenRight, Qt::ShiftModifier, TAnimBrushPlaybackMode::abpPingPong},
                      {Qt::Key_0, Qt::AltModifier, TAnimBrushPlaybackMode::abpNone},
                  };
                  // The mode after each press must equal the row's mode, whatever the mode was
                  // before. The last row, Alt+0, brings it back to abpNone.
                  for (const auto& step : playback) {
                      press(form, step.key, step.modifiers);
                      EXPECT_EQ(int(brush->getPlaybackMode()), int(step.mode)) << step.key;
                  }

                  // The brush grows and shrinks by a pixel at the default scale.
                  preferences.BrushScale = 1;
                  ASSERT_TRUE(brush->createCircle(1, 1));
                  const struct {
                      int key;
                      int32_t side;
                  } sizes[] = {{Qt::Key_Plus, 2}, {Qt::Key_Plus, 3}, {Qt::Key_Underscore, 2},
                               {Qt::Key_Underscore, 1}, {Qt::Key_Underscore, 1}};
                  // The grow and shrink keys are sent as the characters "+" and "_" with Shift
                  // held, and width and height are checked together.
                  for (const auto& step : sizes) {
                      press(form, step.key, Qt::ShiftModifier);
                      EXPECT_EQ(brush->getWidth(), step.side);
                      EXPECT_EQ(brush->getHeight(), step.side);
                      EXPECT_EQ(brush->getBrushType(), TBrushType::BtOval);
                  }
                  // "." gives the round single pixel, Shift+"." the square one.
                  ASSERT_TRUE(brush->createRectangle(5, 4));
                  press(form, Qt::Key_Period, Qt::NoModifier);
                  EXPECT_EQ(brush->getBrushType(), TBrushType::BtOval);
                  EXPECT_EQ(brush->getWidth(), 1);
                  // The square tip is sent as ">" with Shift, and only the type changes, since the
                  // width is already 1.
                  press(form, Qt::Key_Greater, Qt::ShiftModifier);
                  EXPECT_EQ(brush->getBrushType(), TBrushType::BtRectangle);
                  EXPECT_EQ(brush->getWidth(), 1);

                  // Shift+F2 switches dithering while drawing.
                  TPaintModeSettings* paint = getPaintModeSettings();
                  ASSERT_NE(paint, nullptr);
                  // The flag is read first and the test only checks that it flips. Two presses
                  // must give back the starting value, whichever value that is.
                  const bool dither = paint->ditherWhileDrawing;
                  press(form, Qt::Key_F2, Qt::ShiftModifier);
                  EXPECT_EQ(paint->ditherWhileDrawing, !dither);
                  press(form, Qt::Key_F2, Qt::ShiftModifier);
                  EXPECT_EQ(paint->ditherWhileDrawing, dither);

                  // The ISO extra key steps the value of the paint mode, kept in its range.
                  ASSERT_TRUE(form.executeCommand("miPaintModeBrighten"));
                  ASSERT_EQ(getDrawingFramework()->getPaintMode(), TPaintMode::PMBrighten);
                  // Starting from 99, Shift with the extra key goes up to 100. A second press
                  // stays at 100, the upper bound, and the key without Shift comes back down to
                  // 99.
                  paint->Brighten = 99;
                  press(form, Qt::Key_Less, Qt::ShiftModifier, 94);
                  EXPECT_EQ(paint->Brighten, 100);
                  press(form, Qt::Key_Less, Qt::ShiftModifier, 94);
                  EXPECT_EQ(paint->Brighten, 100);
                  press(form, Qt::Key_Less, Qt::NoModifier, 94);
                  EXPECT_EQ(paint->Brighten, 99);
                  ASSERT_TRUE(form.executeCommand("miPaintModeSaturation"));
                  // Starting from -99, two decreases give -100 and then stay at -100, the lower
                  // bound.
                  paint->Saturation = -99;
                  press(form, Qt::Key_Less, Qt::NoModifier, 94);
                  press(form, Qt::Key_Less, Qt::NoModifier, 94);
                  EXPECT_EQ(paint->Saturation, -100);
                  // In plain paint mode the increase key moves neither the brighten value nor the
                  // saturation value.
                  ASSERT_TRUE(form.executeCommand("miPaintModePaint"));
                  const int32_t brighten = paint->Brighten, saturation = paint->Saturation;
                  press(form, Qt::Key_Less, Qt::ShiftModifier, 94);
                  EXPECT_EQ(paint->Brighten, brighten);
                  EXPECT_EQ(paint->Saturation, saturation);

                  // Alt+W and Alt+Q move the stereo offset.
                  TProject* project = getCurrentProject();
                  ASSERT_NE(project, nullptr);
                  TStereoDrawProcessor* stereo = project->getStereoDrawProcessor();
                  ASSERT_NE(stereo, nullptr);
                  // The offset is read first and compared against that value: two Alt+W presses
                  // add 2 and one Alt+Q takes 1 away, so it ends at delta + 1.
                  const int32_t delta = stereo->getSettings().offsetDelta;
                  press(form, Qt::Key_W, Qt::AltModifier);
                  press(form, Qt::Key_W, Qt::AltModifier);
                  EXPECT_EQ(stereo->getSettings().offsetDelta, delta + 2);
                  press(form, Qt::Key_Q, Qt::AltModifier);
                  EXPECT_EQ(stereo->getSettings().offsetDelta, delta + 1);
              }),
              0);
}

// Ctrl+U walks the history back to its start, Ctrl+I forward to its end;
// every picture on the way is the one of its step.
TEST_F(TMainWindowToolToggleShortcuts, undoAllAndRedoAllWalkTheWholeHistory) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  ASSERT_NE(project, nullptr);
                  TOperationHistory& history = project->getOperationHistory();
                  // At the start, undo all does nothing.
                  const int32_t start = history.getPosition();
                  press(form, Qt::Key_U, Qt::ControlModifier);
                  EXPECT_EQ(history.getPosition(), start);
                  // This pixel is written straight into the frame, not through a command. It
                  // therefore belongs to the starting picture that undo all returns to.
                  const uint8_t before = frameOf(*project).getPixel(0, 0);
                  frameOf(*project).setPixel(0, 0, 3);
                  // Each flip adds one history step. The horizontal flip carries (0, 0) to (15, 0)
                  // and the vertical flip carries it on to (15, 11), the corner checked below.
                  ASSERT_TRUE(form.executeCommand("miFlipFramesHorizontal"));
                  ASSERT_TRUE(form.executeCommand("miFlipFramesVertical"));
                  waitFor(20);
                  const int32_t last = history.getPosition();
                  // There are at least two steps and the position sits on the last entry, which is
                  // the end that redo all must return to.
                  ASSERT_GE(last, 2);
                  ASSERT_EQ(last, history.getCount() - 1);
                  EXPECT_EQ(frameOf(*project).getPixel(kWidth - 1, kHeight - 1), 3);
                  press(form, Qt::Key_U, Qt::ControlModifier);
                  // After undo all the position is 0, the 3 is back at (0, 0), and the corner
                  // holds its original index again.
                  EXPECT_EQ(history.getPosition(), 0);
                  EXPECT_EQ(frameOf(*project).getPixel(0, 0), 3);
                  EXPECT_EQ(frameOf(*project).getPixel(kWidth - 1, kHeight - 1), before);
                  press(form, Qt::Key_I, Qt::ControlModifier);
                  EXPECT_EQ(history.getPosition(), last);
                  EXPECT_EQ(frameOf(*project).getPixel(kWidth - 1, kHeight - 1), 3);
              }),
              0);
}

// Ctrl+Alt+X removes the pixel column under the mouse; with the mouse
// beyond the canvas nothing changes.
TEST_F(TMainWindowToolToggleShortcuts, pixelColumnAtTheMouseIsRemoved) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  ASSERT_NE(project, nullptr);
                  project->getLayerStack().getActiveLayerWithFrames()->setIsSelected(true);
                  TFrame& frame = frameOf(*project);
                  // Column 3 gets index 9 in all 12 rows, so the ink count is 12 before a removal
                  // and 0 after one.
                  for (int32_t y = 0; y < kHeight; ++y)
                      frame.setPixel(3, y, 9);
                  project->backupActiveFrameData();
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  ASSERT_NE(view, nullptr);
                  QWidget* box = view->getPaintBox();
                  // Counts the pixels holding index 9 over the whole frame.
                  auto countInk = [&] {
                      int32_t count = 0;
                      for (int32_t y = 0; y < kHeight; ++y)
                          for (int32_t x = 0; x < kWidth; ++x)
                              count += frame.getPixel(x, y) == 9;
                      return count;
                  };
                  // Beyond the right edge of the canvas: nothing happens.
                  const TPoint outside = view->projectToCanvas(TFloatPoint::from(kWidth + 2.5, 2.5));
                  QTest::mouseMove(box, QPoint(outside.x, outside.y));
                  waitFor(20);
                  // This confirms the framework saw the move before the key is judged. An
                  // unchanged count then means the key did nothing there, not that the mouse never
                  // arrived.
                  ASSERT_GE(getDrawingFramework()->getMouseProjectPos().x(), kWidth);
                  press(form, Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_EQ(countInk(), kHeight);
                  // The point (3.5, 2.5) is the middle of a pixel in column 3, so the integer x
                  // the framework reports is 3.
                  const TPoint inside = view->projectToCanvas(TFloatPoint::from(3.5, 2.5));
                  QTest::mouseMove(box, QPoint(inside.x, inside.y));
                  waitFor(20);
                  ASSERT_EQ(int(getDrawingFramework()->getMouseProjectPos().x()), 3);
                  press(form, Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
                  // The whole inked column is gone, and (3, 0) holds the paper index again.
                  EXPECT_EQ(countInk(), 0);
                  EXPECT_EQ(frame.getPixel(3, 0), kPaper);
              }),
              0);
}

// The items without a default key work once the user gives them one.
TEST_F(TMainWindowToolToggleShortcuts, itemsWithoutDefaultKeyWorkByTheKeyGiven) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  ASSERT_TRUE(shapeFillModeSettings);
                  // The key given to the next-fill-mode item. The same value is given again below
                  // to the spray-radius item.
                  constexpr TShortCut kCtrlAltF9 = 0xC078;
                  giveKey(form, "shortcutNextFillMode", kCtrlAltF9);
                  // Starting from ftAlignedBrushPattern, two presses of next give ftPaintMode and
                  // then ftOutline. Two runs of the previous-mode item, called by its name through
                  // executeCommand, lead back to the start.
                  shapeFillModeSettings->fillMode = TShapeFillMode::ftAlignedBrushPattern;
                  press(form, Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_EQ(shapeFillModeSettings->fillMode, TShapeFillMode::ftPaintMode);
                  press(form, Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_EQ(shapeFillModeSettings->fillMode, TShapeFillMode::ftOutline);
                  ASSERT_TRUE(form.executeCommand("shortcutPreviousFillMode"));
                  ASSERT_TRUE(form.executeCommand("shortcutPreviousFillMode"));
                  EXPECT_EQ(shapeFillModeSettings->fillMode, TShapeFillMode::ftAlignedBrushPattern);

                  // The spray steps stop at their bounds.
                  giveKey(form, "shortCutIncreaseSprayPaintRadius", kCtrlAltF9);
                  // Starting from 254, two presses give 255 and then stay there, the upper bound.
                  appPresets.brushSprayRadius = 254;
                  press(form, Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier);
                  press(form, Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_EQ(appPresets.brushSprayRadius, 255);
                  // Each row is an item, a member pointer to the preset it steps, a start value
                  // and the expected result. The member pointer lets one loop drive both the
                  // radius and the pressure.
                  const struct {
                      const char* name;
                      int32_t TAppPresets::*value;
                      int32_t from;
                      int32_t to;
                  } sprays[] = {
                      {"shortCutDecreaseSprayPaintRadius", &TAppPresets::brushSprayRadius, 2, 1},
                      {"shortCutDecreaseSprayPaintRadius", &TAppPresets::brushSprayRadius, 1, 1},
                      {"shortCutIncreaseSprayPaintPressure", &TAppPresets::brushSprayPressure, 100, 100},
                      {"shortCutIncreaseSprayPaintPressure", &TAppPresets::brushSprayPressure, 80, 81},
                      {"shortCutDecreaseSprayPaintPressure", &TAppPresets::brushSprayPressure, 1, 1},
                  };
                  for (const auto& spray : sprays) {
                      // Each row sets its field through the member pointer, runs the item by name
                      // and compares. Radius goes 2 to 1 and stays at 1; pressure stays at 100,
                      // goes 80 to 81 and stays at 1.
                      appPresets.*spray.value = spray.from;
                      ASSERT_TRUE(form.executeCommand(spray.name));
                      EXPECT_EQ(appPresets.*spray.value, spray.to) << spray.name << " from " << spray.from;
                  }

                  // Even line stepping switches between its two snaps.
                  lineSettings.snapType = TLineSnapType::stIsometric;
                  ASSERT_TRUE(form.executeCommand("shortCutToggleEvenLineStepping"));
                  EXPECT_EQ(lineSettings.snapType, TLineSnapType::stEvenStep);
                  ASSERT_TRUE(form.executeCommand("shortCutToggleEvenLineStepping"));
                  EXPECT_EQ(lineSettings.snapType, TLineSnapType::stIsometric);

                  // The transparency lock type switches on the lock too.
                  TPaintModeSettings* paint = getPaintModeSettings();
                  // With the lock off and the type set to transparent, the item turns the lock on
                  // and changes the type to tlImage.
                  paint->transparencyLockEnabled = false;
                  paint->transparencyLockType = TTransparencyLockType::tlTransparent;
                  ASSERT_TRUE(form.executeCommand("shortCutPaintTransparencyLockTypeTransparent"));
                  EXPECT_TRUE(paint->transparencyLockEnabled);
                  EXPECT_EQ(paint->transparencyLockType, TTransparencyLockType::tlImage);

                  // The drawing opacity keys do nothing without an alpha plane.
                  ASSERT_FALSE(getCurrentProject()->isAlphaEnabled());
                  const int opacity = form.spinEditOpacityForDrawing->value();
                  ASSERT_TRUE(form.executeCommand("shortCutIncreaseDrawingOpacity"));
                  EXPECT_EQ(form.spinEditOpacityForDrawing->value(), opacity);
              }),
              0);
}

// The stencil keys change the stencil as one undo step; the brush-tip keys
// bring back the tip of the button.
TEST_F(TMainWindowToolToggleShortcuts, stencilAndBrushTipItemsWork) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  ASSERT_NE(project, nullptr);
                  TOperationHistory& history = project->getOperationHistory();
                  // The stencil is cleared first, so inverting it has a known result: both indices
                  // checked, kPaper and 200, are on afterwards.
                  project->getStencil().clear();
                  const int32_t position = history.getPosition();
                  ASSERT_TRUE(form.executeCommand("shortCutInvertStencil"));
                  EXPECT_TRUE(project->getStencil().getStencil(kPaper));
                  EXPECT_TRUE(project->getStencil().getStencil(200));
                  // Invert and clear each add exactly one history step.
                  EXPECT_EQ(history.getPosition(), position + 1);
                  ASSERT_TRUE(form.executeCommand("shortCutClearStencil"));
                  EXPECT_FALSE(project->getStencil().getStencil(kPaper));
                  EXPECT_EQ(history.getPosition(), position + 2);
                  // Undoing the clear brings the inverted stencil back, with the position one step
                  // past the start.
                  ASSERT_TRUE(form.executeCommand("miUndo"));
                  EXPECT_EQ(history.getPosition(), position + 1);
                  EXPECT_TRUE(project->getStencil().getStencil(kPaper));

                  TBitmapBrush* brush = getCurrentBrush();
                  // The 3×3 round tip becomes the shape tip that the select-current-shape item
                  // brings back after the brush is replaced by a 9×7 rectangle.
                  ASSERT_TRUE(form.executeCommand("shortCutRound3x3Brush"));
                  EXPECT_EQ(brush->getBrushType(), TBrushType::BtOval);
                  EXPECT_EQ(brush->getWidth(), 3);
                  ASSERT_TRUE(brush->createRectangle(9, 7));
                  ASSERT_TRUE(form.executeCommand("shortCutSelectCurrentShapeBrushTip"));
                  EXPECT_EQ(brush->getBrushType(), TBrushType::BtOval);
                  EXPECT_EQ(brush->getWidth(), 3);
                  EXPECT_EQ(brush->getHeight(), 3);
              }),
              0);
}

// Alt+Backspace fills the active frame with the foreground colour,
// Ctrl+Backspace with the background colour; each fill is one undo step.
TEST_F(TMainWindowToolToggleShortcuts, fillKeysFillTheFrameAsOneUndoStep) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  ASSERT_NE(project, nullptr);
                  TSharedGlobalUIValues* values = getSharedGlobalUIValues();
                  ASSERT_NE(values, nullptr);
                  // Index 21 is set as the foreground and 34 as the background, so each fill can
                  // be told apart from the other and from paper.
                  values->setForegroundDrawingColor(21);
                  values->setBackgroundDrawingColor(34);
                  TFrame& frame = frameOf(*project);
                  // A marker pixel of index 9 shows that the second undo restores the whole frame,
                  // not just its uniform parts.
                  frame.setPixel(2, 2, 9);
                  project->backupActiveFrameData();
                  // True only when every pixel of the frame holds the given index.
                  auto allOf = [&](uint8_t colour) {
                      for (int32_t y = 0; y < kHeight; ++y)
                          for (int32_t x = 0; x < kWidth; ++x)
                              if (frame.getPixel(x, y) != colour) return false;
                      return true;
                  };
                  const int32_t position = project->getOperationHistory().getPosition();
                  press(form, Qt::Key_Backspace, Qt::AltModifier);
                  EXPECT_TRUE(allOf(21));
                  EXPECT_EQ(project->getOperationHistory().getPosition(), position + 1);
                  press(form, Qt::Key_Backspace, Qt::ControlModifier);
                  EXPECT_TRUE(allOf(34));
                  EXPECT_EQ(project->getOperationHistory().getPosition(), position + 2);
                  // The first undo returns the frame to all 21. The second restores the marker and
                  // the paper.
                  ASSERT_TRUE(form.executeCommand("miUndo"));
                  EXPECT_TRUE(allOf(21));
                  ASSERT_TRUE(form.executeCommand("miUndo"));
                  EXPECT_EQ(frame.getPixel(2, 2), 9);
                  EXPECT_EQ(frame.getPixel(0, 0), kPaper);

                  // With no room for the undo record the fill is taken back
                  // and the user is told once.
                  int32_t reports = 0;
                  QTimer closer;
                  // Every 20 ms, any modal dialog that is open is counted and closed, so a message
                  // box cannot block the test, and the number of messages can be checked.
                  QObject::connect(&closer, &QTimer::timeout, [&] {
                      if (QWidget* box = QApplication::activeModalWidget()) {
                          ++reports;
                          box->close();
                      }
                  });
                  closer.start(20);
                  const int32_t before = project->getOperationHistory().getPosition();
                  {
                      // The probe operation is made only to learn the folder where undo data files
                      // go. That folder then gets a limit of 0 while the key is pressed, and both
                      // objects live only inside the braces.
                      TBitmapOperation probe(&project->getOperationHistory(), "", 1, project->getActiveLayerId());
                      qvtest::TLimitedFolderSpace full(probe.getDataFileName().parent_path(), 0);
                      press(form, Qt::Key_Backspace, Qt::AltModifier);
                      waitFor(100);
                  }
                  // With no room to record the step, the history position, the marker and the
                  // paper are all as before, and at most one message appeared.
                  EXPECT_EQ(project->getOperationHistory().getPosition(), before);
                  EXPECT_EQ(frame.getPixel(2, 2), 9);
                  EXPECT_EQ(frame.getPixel(0, 0), kPaper);
                  EXPECT_LE(reports, 1);

                  // A locked layer: the message, and nothing changes or is recorded.
                  reports = 0;
                  // The layer is locked just for this press. The timer keeps running until the
                  // message has had time to appear, and it is stopped before the lock is lifted.
                  project->getLayerStack().getActiveLayer()->setLocked(true);
                  press(form, Qt::Key_Backspace, Qt::ControlModifier);
                  waitFor(100);
                  closer.stop();
                  project->getLayerStack().getActiveLayer()->setLocked(false);
                  // Exactly one message, with no history step and no change to the frame.
                  EXPECT_EQ(reports, 1);
                  EXPECT_EQ(project->getOperationHistory().getPosition(), before);
                  EXPECT_EQ(frame.getPixel(0, 0), kPaper);
              }),
              0);
}

// The brush size step, against the worked cases of the scale preference.
TEST(TToolToggleBrushSizeStep, stepsByTheScaleOrAtLeastOnePixel) {
    // Each row is a size, a scale percent, a direction and the expected new size. At 10%, 30×10
    // grows to 33×11; at 0%, 100×50 still grows by one pixel to 101×51; at 50%, 3×7 shrinks to
    // 1×3; a 1×1 brush does not shrink.
    const struct {
        int32_t width, height, percent;
        bool increase;
        int32_t newWidth, newHeight;
    } cases[] = {
        {1, 1, 1, true, 2, 2},    {2, 2, 1, false, 1, 1},    {1, 1, 1, false, 1, 1},
        {30, 10, 10, true, 33, 11}, {10, 30, 10, false, 9, 27}, {100, 100, 10, true, 110, 110},
        {100, 50, 0, true, 101, 51}, {3, 7, 50, false, 1, 3},
    };
    for (const auto& c : cases) {
        // Each case's width and height are passed for both size pairs of the function, followed by
        // the percent and the direction.
        const auto size =
            tooltoggleshortcuts::steppedBrushSize(c.width, c.height, c.width, c.height, c.percent, c.increase);
        EXPECT_EQ(size.width, c.newWidth) << c.width << "x" << c.height << " " << c.percent << "%";
        EXPECT_EQ(size.height, c.newHeight) << c.width << "x" << c.height << " " << c.percent << "%";
    }
}

} // namespace qvtest_tool_toggle_shortcuts
