/*
 * Registers the keys that flip or step tool settings and paint-mode values, and that run brush,
 * stencil, history and pixel-line actions on the main form. addToolToggleShortcutMenuItems first
 * gives each keyless command in kNoKeyItems a menu item so the user can bind it;
 * installToolToggleShortcutCommands then attaches a closure to each name. Most settings closures
 * change a global settings object and then send a TUiUpdateEvent naming what changed, so the
 * windows that show those settings refresh. Paint-mode changes are bracketed by a before event and
 * an after event. The closures look up the current project, brush, tool manager and framework at
 * each press and return quietly when the one they need is absent.
 */
#include "mainwindow/ui/apMainFormToolToggleShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "appframe/apMenuModel.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apShapeFillModeSettings.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "appframe/laLanguageManagement.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "mainwindow/suProcessingUtilities.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/selection/apStencil.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormBrushCommands.h"
#include "mainwindow/ui/apToolbox.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace tooltoggleshortcuts {

using E = TUiUpdateElements;

// The items without a default key, each in its hidden group; a group that
// the default menu lacks is made under its parent.
struct TNoKeyItem {
    // The hidden group the item belongs in.
    const char* group;
    // Where the group is created when the menu lacks it; when the parent is missing too, the item
    // is skipped.
    const char* parent;
    // The command name the item is found and bound by.
    const char* name;
};
// Items of a group are appended in this order, so this is the order they appear in.
constexpr TNoKeyItem kNoKeyItems[] = {
    {"shortCutFillToolOptions", "shortCutsTools", "shortcutToggleFloodFillIsolationMode"},
    {"shortCutFillToolOptions", "shortCutsTools", "shortcutPreviousFillMode"},
    {"shortCutFillToolOptions", "shortCutsTools", "shortcutNextFillMode"},
    {"shortCutPaintContinuousOptions", "shortCutsTools", "shortCutTogglePixelPerfectDrawing"},
    {"shortCutAnimBrushHandlingOptions", "shortCutsTools", "shortCutToggleAnimBrushPickup"},
    {"shortCutAnimBrushHandlingOptions", "shortCutsTools", "shortCutToggleAnimPainting"},
    {"shortCutAnimBrushHandlingOptions", "shortCutsTools", "shortCutTogglStampAnimBrush"},
    {"shortCutSelectionToolOptions", "shortCutsTools", "shortcutTogglePolygonSelectionAutoClose"},
    {"shortCutSelectionToolOptions", "shortCutsTools", "shortCutToggleExtendedSelectionShapeEditMode"},
    {"shortCutSelectionToolOptions", "shortCutsTools", "shortCutToggleMagicWandSelctionIsolated"},
    {"shortCutLineToolOptions", "shortCutsTools", "shortCutToggleExtendedEditMode"},
    {"shortCutLineToolOptions", "shortCutsTools", "shortCutToggleEvenLineStepping"},
    {"shortCutFilledShapeToolOptions", "shortCutsTools", "shortCutToggleFilledShapeToolExtendedEditMode"},
    {"shortCutsMoveLayerTool", "shortCutsTools", "shortCutMoveLayerToolAutoSelectLayer"},
    {"shortCutsSpraypaintToolOptions", "shortCutsTools", "shortCutIncreaseSprayPaintRadius"},
    {"shortCutsSpraypaintToolOptions", "shortCutsTools", "shortCutDecreaseSprayPaintRadius"},
    {"shortCutsSpraypaintToolOptions", "shortCutsTools", "shortCutIncreaseSprayPaintPressure"},
    {"shortCutsSpraypaintToolOptions", "shortCutsTools", "shortCutDecreaseSprayPaintPressure"},
    {"shortCutsAnimBrush", "miOtherShortcuts", "shortCutRandomAnimBrushPlayback"},
    {"shortCutsPaintModeOptions", "miOtherShortcuts", "shortCutInverseDitherHalftone"},
    {"shortCutsPaintModeOptions", "miOtherShortcuts", "shortCutPreviousHalftonePatternSlot"},
    {"shortCutsPaintModeOptions", "miOtherShortcuts", "shortCutNextHalftonePatternSlot"},
    {"shortCutsPaintModeOptions", "miOtherShortcuts", "shortCutPaintTransparencyLockEnabled"},
    {"shortCutsPaintModeOptions", "miOtherShortcuts", "shortCutPaintTransparencyLockTypeTransparent"},
    {"shortCutsPaintModeOptions", "miOtherShortcuts", "shortCutDecreaseDrawingOpacity"},
    {"shortCutsPaintModeOptions", "miOtherShortcuts", "shortCutIncreaseDrawingOpacity"},
    {"shortCutsPaintModeOptions", "miOtherShortcuts", "shortCutToggleUseOpacityOnPainting"},
    {"shortCutsPaintModeOptions", "miOtherShortcuts", "shortCutToggleMixPaintWhenAlpha"},
    {"shortCutsPenPressureOptions", "miOtherShortcuts", "shortCutToggleBrushTipSizeOnPressure"},
    {"shortCutsBrushOperations", "miOtherShortcuts", "shortCutRound2x2Brush"},
    {"shortCutsBrushOperations", "miOtherShortcuts", "shortCutRound3x3Brush"},
    {"shortCutsBrushOperations", "miOtherShortcuts", "shortCutSendBrushToContainer"},
    {"shortCutsBrushOperations", "miOtherShortcuts", "shortCutSendBrushToContainerAfterFocused"},
    {"shortCutsBrushOperations", "miOtherShortcuts", "shortCutSelectCurrentShapeBrushTip"},
    {"shortCutsBrushOperations", "miOtherShortcuts", "shortCutAppendBrushAsProjectFrame"},
    {"shortCutsStencilOperations", "miOtherShortcuts", "shortCutInvertStencil"},
    {"shortCutsStencilOperations", "miOtherShortcuts", "shortCutClearStencil"},
    {"shortCutsStencilOperations", "miOtherShortcuts", "shortCutPickStencilFromCanvas"},
};

// Every settings change goes out through here, so listeners learn of a change by the set of
// elements named, not by which value changed.
void uiUpdate(TUiUpdateElementsSet elements) {
    processAppEventNow(std::make_unique<TUiUpdateEvent>(elements));
}

// A setting switch of the tool options: change, then tell the windows.
void toggleAndTell(bool& value, TUiUpdateElementsSet elements) {
    value = !value;
    uiUpdate(elements);
}

// A paint-mode setting changes between the before and the after events.
void changePaintModeSetting(const std::function<void(TPaintModeSettings&)>& change) {
    // No paint-mode settings: nothing changes and neither event is sent.
    TPaintModeSettings* settings = getPaintModeSettings();
    if (settings == nullptr) return;
    // The before event goes out while the old values are still in place, and the after event once
    // change has run.
    uiUpdate(TUiUpdateElementsSet{E::ueBeforePaintModeSettingUpdate});
    change(*settings);
    uiUpdate(TUiUpdateElementsSet{E::uePaintModeSettingUpdate});
}

// The value of the current paint mode moves one step, kept in its range;
// modes without a value change nothing (the events go out all the same).
void stepPaintModeValue(TMainForm& form, int32_t step) {
    // A missing settings object or framework returns before any event; a paint mode without a
    // value, by contrast, still sends both events.
    TPaintModeSettings* settings = getPaintModeSettings();
    const TDrawingFramework* framework = getDrawingFramework();
    if (settings == nullptr || framework == nullptr) return;
    uiUpdate(TUiUpdateElementsSet{E::ueBeforePaintModeSettingUpdate});
    // stepIn adds step and clamps the sum to [low, high]; Hue at 100 with +1 stays 100, Saturation
    // at -100 with -1 stays -100, Brighten at 42 with +1 becomes 43.
    auto stepIn = [step](int32_t& value, int32_t low, int32_t high) {
        value = std::max(low, std::min(high, value + step));
    };
    switch (framework->getPaintMode()) {
    case TPaintMode::PMHalftone:
        // The halftone pattern slot runs from 0 to kSlotCount - 1 and stops at either end; it does
        // not wrap.
        stepIn(settings->halftonePatternSlot, 0, TPaintModeSettings::kSlotCount - 1);
        break;
    case TPaintMode::PMBrighten:
        stepIn(settings->Brighten, 0, 100);
        break;
    case TPaintMode::PMTranslucent:
        stepIn(settings->Translucent, 0, 100);
        break;
    case TPaintMode::PMHue:
        stepIn(settings->Hue, -100, 100);
        break;
    case TPaintMode::PMSaturation:
        stepIn(settings->Saturation, -100, 100);
        break;
    default:
        break;
    }
    // The form's paint-mode label is updated before the after event goes out.
    form.updatePaintModeLabel();
    uiUpdate(TUiUpdateElementsSet{E::uePaintModeSettingUpdate});
}

// The larger side (height on a tie) is stepped by scalePercent, but by at least one pixel, and the
// resulting factor is applied to the restored size. For 10x6, restored 10x6, 10%: increasing gives
// target 11, factor 1.1, result 11x7 (6.6 rounded); decreasing gives target 9, factor 0.9, result
// 9x5 (5.4 truncated).
TBrushSizeStep steppedBrushSize(int32_t width, int32_t height, int32_t restoredWidth, int32_t restoredHeight,
                                int32_t scalePercent, bool increase) {
    const bool byWidth = width > height;
    const double reference = byWidth ? width : height;
    const double restored = byWidth ? restoredWidth : restoredHeight;
    // A restored side of zero or less gives no usable factor; the current size is returned with
    // each side raised to at least 1.
    if (restored <= 0 || restoredWidth <= 0 || restoredHeight <= 0) return {std::max(1, width), std::max(1, height)};
    const double percent = scalePercent;
    double target = 0;
    if (increase) {
        const double scaled = reference * (1.0 + percent / 100.0);
        // A small brush would not move under a percentage step, so when truncation leaves the
        // value at the reference the step becomes one pixel: for side 3 and 10%, 3.3 truncates to
        // 3, so the target is 4.
        target = std::trunc(scaled) > reference ? scaled : reference + 1;
    } else {
        const double scaled = reference * (1.0 - percent / 100.0);
        target = std::trunc(scaled) < reference ? scaled : reference - 1;
    }
    const double factor = target / restored;
    // A product that should be whole must not drop a pixel to rounding noise.
    constexpr double kNoise = 1e-9;
    // Growing rounds each side to the nearest pixel; shrinking truncates and keeps each side at 1
    // or more.
    if (increase)
        return {int32_t(std::lround(restoredWidth * factor)), int32_t(std::lround(restoredHeight * factor))};
    return {std::max(1, int32_t(std::trunc(restoredWidth * factor + kNoise))),
            std::max(1, int32_t(std::trunc(restoredHeight * factor + kNoise)))};
}

void stepBrushSize(bool increase) {
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr) return;
    const int32_t width = brush->getWidth();
    const int32_t height = brush->getHeight();
    const TBrushType type = brush->getBrushType();
    // Text and picture brushes are restored first, so the size below is computed from the
    // dimensions read right after the restore, while width and height keep the size from before
    // it.
    if (type == TBrushType::BtText || type == TBrushType::BtPicture)
        processAppEventNow(std::make_unique<TBrushPenTipRestoreRequiredEvent>(brush));
    // For other brush types the restored size equals the current one, so the factor applies to the
    // brush as it is.
    const TBrushSizeStep size = steppedBrushSize(width, height, brush->getWidth(), brush->getHeight(),
                                                 preferences.BrushScale, increase);
    bool done = false;
    // The type is read again because the restore may have changed it; rectangles and ovals are
    // rebuilt at the new size, and any other type is scaled.
    switch (brush->getBrushType()) {
    case TBrushType::BtRectangle:
        done = brush->createRectangle(size.width, size.height);
        break;
    case TBrushType::BtOval:
        done = brush->createCircle(size.width, size.height);
        break;
    default:
        done = brush->scale(size.width, size.height);
        break;
    }
    // A failed create or scale sends no modification event and leaves the cursor alone.
    if (!done) return;
    // A text brush that came back as a picture brush is made single-coloured after the resize.
    if (type == TBrushType::BtText && brush->getBrushType() == TBrushType::BtPicture) brush->turnSingleColored();
    processAppEventNow(std::make_unique<TBrushModificationEvent>(brush, false));
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(true);
}

// Undo (or redo) step by step to the start (end) of the history, the
// canvas repainted between steps; Esc held stops it. A step that does not
// move the history (refused, failed) ends it too.
void undoOrRedoAll(TMainForm& form, bool undo) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    for (;;) {
        // processEvents below can switch or close the project, so the loop stops as soon as the
        // current project is a different one.
        if (getCurrentProject() != project) return;
        const TOperationHistory& history = project->getOperationHistory();
        const int32_t before = history.getPosition();
        // Undo stops at position 0 and redo at count - 1: with 5 entries, redo stops at position
        // 4.
        if (undo ? before <= 0 : before >= history.getCount() - 1) return;
        // Each step runs the form's own Undo or Redo command; when executeCommand returns false,
        // the loop ends.
        if (!form.executeCommand(undo ? "miUndo" : "miRedo")) return;
        // Pending events are handled here, so the canvas is repainted and Esc can be seen between
        // steps.
        QCoreApplication::processEvents();
        // A position that did not move means the step did nothing; without this check the loop
        // would run forever.
        if (getCurrentProject() != project || project->getOperationHistory().getPosition() == before) return;
        if (TInputUtils::isEscapeDown()) return;
    }
}

// A pixel column (row) at the mouse is inserted or removed in the selected
// frames of the selected layers; a mouse beyond the canvas does nothing.
void modifyPixelLineAtMouse(bool column, bool insert) {
    TProject* project = getCurrentProject();
    TDrawingFramework* framework = getDrawingFramework();
    if (project == nullptr || framework == nullptr) return;
    if (!TProcessingUtil::ensureSelectedLayersCanBeModifiedOrComplain(*project)) return;
    // This check returns false when pattern drawing is on, after complaining to the user.
    if (!TProcessingUtil::denyFunctionAndComplainIfPatternDrawingEnabled(*project)) return;
    const TFloatPoint mouse = framework->getMouseProjectPos();
    // The mouse coordinate is floored: 12.7 hits column 12, while -0.3 becomes -1 and is rejected
    // below.
    const double position = std::floor(column ? mouse.x() : mouse.y());
    const int32_t limit = column ? project->getWidth() : project->getHeight();
    // The test is written as a negation so that a NaN position, which fails both comparisons, is
    // rejected too.
    if (!(position >= 0 && position < limit)) return;
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    // Inserted pixels take the background colour as an 8-bit value, or 0 when there are no shared
    // values.
    const uint8_t fill = values != nullptr ? uint8_t(values->getBackgroundColor()) : 0;
    if (column)
        TProcessingUtil::modifyPixelColumn(*project, int32_t(position), insert, fill);
    else
        TProcessingUtil::modifyPixelRow(*project, int32_t(position), insert, fill);
    framework->updateViews(TViewUpdateMode::vumAll);
}

// The active frame of the active layer is filled with the foreground (or
// background) colour in the planes being edited, inside the selection, as
// one undo step. When the undo record cannot be written the frame is put
// back as it was.
void fillActiveFrame(bool foreground) {
    TProject* project = getCurrentProject();
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    if (project == nullptr || values == nullptr) return;
    TProjectLayerStack& stack = project->getLayerStack();
    TProjectLayer* layer = stack.getActiveLayer();
    // No active layer, no frames or no frame planes: there is nothing to fill.
    if (layer == nullptr || !layer->hasFrames() || layer->getFramePlanes() == nullptr) return;
    // A locked layer gets an error message rather than a silent return.
    if (layer->isEffectivelyLocked()) {
        showMessagePopup(getText("STRING_CONST.layers.error.functionSkippedBecauseLayerIsLocked"),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    const int32_t index = project->getActiveFrameIndex();
    TFramePlanes& planes = *layer->getFramePlanes();
    // The frame as it was, to take the fill back if it cannot be recorded.
    TFrame* colourPlane = planes.contains(TFrameContainerType::fctIndexedColor)
                              ? planes.getFrame(TFrameContainerType::fctIndexedColor, index)
                              : nullptr;
    TFrame* alphaPlane =
        planes.contains(TFrameContainerType::fctAlpha) ? planes.getFrame(TFrameContainerType::fctAlpha, index) : nullptr;
    // When either copy fails, the fill never starts, since the frame could not be put back
    // afterwards.
    TFrame colourBefore, alphaBefore;
    if ((colourPlane != nullptr && !colourBefore.assign(*colourPlane)) ||
        (alphaPlane != nullptr && !alphaBefore.assign(*alphaPlane)))
        return;
    // planeColour is the drawing colour used when a single plane is edited; the colour-and-alpha
    // case uses the plain colour and the current opacity instead.
    const int32_t planeColour = foreground ? values->getForegroundDrawingColor() : values->getBackgroundDrawingColor();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The open combined operation is closed so that the fill is not joined to it in the history.
    project->getOperationHistory().closeCombinedOperation();
    // -1 goes in the slot of the plane that the current edit mode leaves alone.
    switch (stack.getPlaneEditMode()) {
    case TPlaneEditMode::pemAlphaOnly:
        project->clearFrame(index, -1, planeColour);
        break;
    case TPlaneEditMode::pemColorOnly:
        project->clearFrame(index, planeColour, -1);
        break;
    case TPlaneEditMode::pemColorAndAlpha:
        project->clearFrame(index, foreground ? values->getForegroundColor() : values->getBackgroundColor(),
                            values->getOpacity255(false));
        break;
    }
    TOperationHistory& history = project->getOperationHistory();
    // The operation is built after the fill and stores the whole project rectangle over the
    // editable planes.
    auto operation = std::make_unique<TBitmapOperation>(&history, "", index, project->getActiveLayerId());
    const bool recorded = operation->store(project->getSizeAsRectangle(), stack.getEditablePlanes(), true);
    // A fill that changed no pixels is stored but not appended, so the history stays as it was.
    if (recorded && operation->getContainsChanges()) history.append(std::move(operation));
    // The saved copies are written back only when storing failed; their return values are ignored.
    if (!recorded) {
        if (colourPlane != nullptr) (void)colourPlane->assign(colourBefore);
        if (alphaPlane != nullptr) (void)alphaPlane->assign(alphaBefore);
    }
    // Every path that sets the wait cursor reaches this line; the early returns above all come
    // before it is set.
    QApplication::restoreOverrideCursor();
    if (recorded) project->setUnsavedChanges(true);
    // The frame backup, frame event and display update run in every case, so views show the frame
    // whether it was filled or put back.
    project->backupActiveFrameData();
    processAppEventNow(TFrameModificationEvent::createForActiveFrame(project));
    uiUpdate(TUiUpdateElementsSet{E::ueActiveFramePixelDisplay});
}

// The offset between the two pictures of stereo drawing moves by one.
void stepStereoDelta(int32_t step) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    TStereoDrawProcessor* processor = project->getStereoDrawProcessor();
    if (processor == nullptr) return;
    // The settings are copied, changed and set back as a whole; without a stereo processor the key
    // does nothing.
    TStereoDrawSettings settings = processor->getSettings();
    settings.offsetDelta += step;
    processor->setSettings(settings);
    // The active tool is told to refresh its operation after the change, and a tool event naming
    // no particular tool then reports the changed settings.
    if (TToolManager* manager = getToolManager())
        if (TCanvasTool* active = manager->getActiveTool(true)) active->refreshOperation();
    processAppEventNow(std::make_unique<TToolEvent>(
        TToolEventElementsSet{TToolEventElements::teStereoDrawingSettingsChanged}, TToolIdentifier::tlUndefined));
}

// A brush tip of the brush-tip pop-up, as if the user chose it.
void chooseBrushTip(TMainForm& form, const char* itemName) {
    // The item is found among the form's children by object name and triggered, which runs the
    // same handler as choosing it; when no such item exists, the key does nothing.
    if (QAction* item = form.findChild<QAction*>(QString::fromLatin1(itemName))) item->trigger();
}

// The stencil of the palette changes as one undo step (the selection over
// the whole picture), and the pixel selection follows it. A record that
// cannot be written leaves the stencil as it was.
void changeStencil(bool invert) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    // The pixel selection is saved for undo before the stencil changes; a false result stops here.
    if (!TOperationUtil::savePixelSelectionData(project, false, false)) return;
    if (invert)
        project->getStencil().invert();
    else
        project->getStencil().clear();
    // The mask is rebuilt from the stencil, so the pixel selection matches the stencil again.
    project->applyStencilToMask();
    uiUpdate(TUiUpdateElementsSet{E::ueCanvasOverlaysChanged, E::uePixelSelectionChanged,
                                  E::ueEnablePixelSelectionDisplay});
}

void activateStencilTool(TMainForm& form) {
    TToolManager* manager = getToolManager();
    // Unlike the tool keys there is no toggle here, and the tool's existence is checked at each
    // press instead of at install time.
    if (manager == nullptr || manager->findTool(TToolIdentifier::tlStencilDefinition) == nullptr) return;
    if (TToolbox* toolbox = form.getToolbox())
        toolbox->selectTool(TToolIdentifier::tlStencilDefinition);
    else
        manager->setActiveTool(TToolIdentifier::tlStencilDefinition);
}

// The shape brush last shown on the brush-tip button becomes the brush again.
void selectButtonShapeTip(TMainForm& form) {
    // The controls are found by object name; without them, or without a current brush, the key
    // does nothing.
    auto* tips = form.findChild<TBrushTipControls*>(QStringLiteral("brushTipControls"));
    if (tips == nullptr || getCurrentBrush() == nullptr) return;
    // The button's shape and size go into the tip history first, and the button's click handler
    // then runs as if it had been pressed.
    tips->addTipToHistory(tips->getButtonShape(), tips->getButtonWidth(), tips->getButtonHeight());
    tips->brushTipBtnClick();
}

} // namespace tooltoggleshortcuts

using namespace tooltoggleshortcuts;

void addToolToggleShortcutMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    for (const TNoKeyItem& entry : kNoKeyItems) {
        // An item already present, whether from the default menu or an earlier call, is left as it
        // is.
        if (root.find(entry.name) != nullptr) continue;
        TMenuItem* group = root.find(entry.group);
        if (group == nullptr) {
            TMenuItem* parent = root.find(entry.parent);
            if (parent == nullptr) continue;
            // A missing group is created once; later entries for the same group then find it.
            group = &parent->add(entry.group, entry.group);
        }
        // Key 0: the item starts without a key.
        group->add(entry.name, entry.name, 0);
    }
}

void installToolToggleShortcutCommands(TMainForm& form) {
    using UI = TUiUpdateElementsSet;
    // The tool options.
    form.setCommand("shortcutToggleFloodFillIsolationMode", [] {
        // Without shapeFillModeSettings, this key and the two fill-mode keys do nothing.
        if (!shapeFillModeSettings) return;
        toggleAndTell(shapeFillModeSettings->isolated, UI{E::ueFillSettings});
    });
    // The count is ftAlignedBrushPattern + 1, so the modes must run from 0 up to it without gaps.
    constexpr int32_t kFillModeCount = int32_t(TShapeFillMode::ftAlignedBrushPattern) + 1;
    // Previous adds count - 1 rather than subtracting 1, so the modulo never sees a negative
    // value: mode 0 goes to count - 1, the last mode.
    for (const auto& [name, step] : {std::pair{"shortcutPreviousFillMode", kFillModeCount - 1},
                                     std::pair{"shortcutNextFillMode", 1}}) {
        const int32_t by = step;
        form.setCommand(name, [by] {
            if (!shapeFillModeSettings) return;
            shapeFillModeSettings->fillMode =
                TShapeFillMode((int32_t(shapeFillModeSettings->fillMode) + by) % kFillModeCount);
            uiUpdate(UI{E::ueFillSettings});
        });
    }
    form.setCommand("shortCutTogglePixelPerfectDrawing", [] {
        toggleAndTell(continuousPaintingSettings.pixelPerfectDrawingEnabled,
                      UI{E::ueContinuousPaintingToolSettings});
    });
    form.setCommand("shortCutToggleAnimBrushPickup",
                    [] { toggleAndTell(brushPickup.pickAnimBrush, UI{E::ueBrushPickupSettings}); });
    form.setCommand("shortCutToggleAnimPainting", [] {
        toggleAndTell(globalMiscToolSettings.animPainting,
                      UI{E::ueContinuousPaintingToolSettings, E::ueLineSettings, E::ueDottedPaintingToolSettings});
    });
    form.setCommand("shortCutTogglStampAnimBrush", [] {
        toggleAndTell(globalMiscToolSettings.stampAnimBrush,
                      UI{E::ueContinuousPaintingToolSettings, E::ueDottedPaintingToolSettings});
    });
    form.setCommand("shortcutTogglePolygonSelectionAutoClose",
                    [] { toggleAndTell(selectionToolSettings.autoClose, UI{E::ueSelectionToolSettings}); });
    form.setCommand("shortCutToggleExtendedSelectionShapeEditMode", [] {
        toggleAndTell(selectionToolSettings.extendedEditMode, UI{E::ueSelectionToolSettings});
    });
    form.setCommand("shortCutToggleMagicWandSelctionIsolated", [] {
        // isolated is numeric: any non-zero value counts as on and becomes 0, and 0 becomes 1.
        magicWandSelection.isolated = magicWandSelection.isolated != 0 ? 0 : 1;
        uiUpdate(UI{E::ueSelectionToolSettings});
    });
    form.setCommand("shortCutToggleExtendedEditMode",
                    [] { toggleAndTell(lineSettings.extendedEditMode, UI{E::ueLineSettings}); });
    form.setCommand("shortCutToggleEvenLineStepping", [] {
        // Any snap type other than isometric switches to isometric; only isometric switches to
        // even stepping.
        lineSettings.snapType = lineSettings.snapType == TLineSnapType::stIsometric ? TLineSnapType::stEvenStep
                                                                                    : TLineSnapType::stIsometric;
        uiUpdate(UI{E::ueLineSettings});
    });
    form.setCommand("shortCutToggleFilledShapeToolExtendedEditMode", [] {
        toggleAndTell(filledShapeSettings.extendedEditMode, UI{E::ueFilledShapeToolSettings});
    });
    form.setCommand("shortCutMoveLayerToolAutoSelectLayer",
                    [] { toggleAndTell(moveLayer.autoSelectLayer, UI{E::ueMoveLayerToolSettings}); });
    // Each entry points at a field of appPresets and the step is clamped to its range: radius 255
    // with +1 stays 255, pressure 1 with -1 stays 1.
    const struct {
        const char* name;
        int32_t TAppPresets::*value;
        int32_t step;
        int32_t low;
        int32_t high;
    } spraySteps[] = {
        {"shortCutIncreaseSprayPaintRadius", &TAppPresets::brushSprayRadius, 1, 1, 255},
        {"shortCutDecreaseSprayPaintRadius", &TAppPresets::brushSprayRadius, -1, 1, 255},
        {"shortCutIncreaseSprayPaintPressure", &TAppPresets::brushSprayPressure, 1, 1, 100},
        {"shortCutDecreaseSprayPaintPressure", &TAppPresets::brushSprayPressure, -1, 1, 100},
    };
    for (const auto& spray : spraySteps) {
        // The whole entry is copied into the closure, so its name, field, step and range outlive
        // the array.
        const auto entry = spray;
        form.setCommand(entry.name, [entry] {
            int32_t& value = appPresets.*entry.value;
            value = std::max(entry.low, std::min(entry.high, value + entry.step));
            uiUpdate(UI{E::ueSprayToolSettings});
        });
    }

    // The animated brush's playback.
    const struct {
        const char* name;
        TAnimBrushPlaybackMode mode;
    } playback[] = {
        {"shortCutPlayAnimBrushForward", TAnimBrushPlaybackMode::abpForward},
        {"shortCutPlayAnimBrushBackward", TAnimBrushPlaybackMode::abpBackward},
        {"shortCutPlayAnimBrushPingPong", TAnimBrushPlaybackMode::abpPingPong},
        {"shortCutStopAnimBrushPlayback", TAnimBrushPlaybackMode::abpNone},
        {"shortCutRandomAnimBrushPlayback", TAnimBrushPlaybackMode::abpRandom},
    };
    for (const auto& entry : playback) {
        const TAnimBrushPlaybackMode mode = entry.mode;
        // The mode is set on whichever brush is current at the press; with no brush, nothing
        // happens.
        form.setCommand(entry.name, [mode] {
            if (TBitmapBrush* brush = getCurrentBrush()) brush->setPlaybackMode(mode);
        });
    }

    // Miscellaneous.
    form.setCommand("shortCutUndoAll", [&form] { undoOrRedoAll(form, true); });
    // The Undo All and Redo All keys hold the form by reference, because undoOrRedoAll runs the
    // form's commands.
    form.setCommand("shortCutRedoAll", [&form] { undoOrRedoAll(form, false); });
    form.setCommand("shortCutInsertPixelColumn", [] { modifyPixelLineAtMouse(true, true); });
    form.setCommand("shortCutInsertPixelRow", [] { modifyPixelLineAtMouse(false, true); });
    form.setCommand("shortCutRemovePixelColumn", [] { modifyPixelLineAtMouse(true, false); });
    form.setCommand("shortCutRemovePixelRow", [] { modifyPixelLineAtMouse(false, false); });
    form.setCommand("shortCutFillWithForegroundColor", [] { fillActiveFrame(true); });
    form.setCommand("shortCutFillwithBackgroundColor", [] { fillActiveFrame(false); });

    // Stereo drawing.
    form.setCommand("shortCutStereoDrawDeltaPlus", [] { stepStereoDelta(1); });
    form.setCommand("shortCutStereoDrawDeltaMinus", [] { stepStereoDelta(-1); });

    // Paint-mode options.
    form.setCommand("shortCutEnableRealtimeDitherHalftone", [] {
        changePaintModeSetting([](TPaintModeSettings& s) { s.ditherWhileDrawing = !s.ditherWhileDrawing; });
    });
    form.setCommand("shortCutInverseDitherHalftone", [] {
        changePaintModeSetting([](TPaintModeSettings& s) { s.ditherInverse = !s.ditherInverse; });
    });
    // The slot keys go through cycleHalftonePatternSlot rather than stepPaintModeValue, so they
    // act whatever the current paint mode is.
    form.setCommand("shortCutPreviousHalftonePatternSlot",
                    [] { changePaintModeSetting([](TPaintModeSettings& s) { s.cycleHalftonePatternSlot(-1); }); });
    form.setCommand("shortCutNextHalftonePatternSlot",
                    [] { changePaintModeSetting([](TPaintModeSettings& s) { s.cycleHalftonePatternSlot(1); }); });
    form.setCommand("shortCutDecreasePaintModeValue", [&form] { stepPaintModeValue(form, -1); });
    form.setCommand("shortCutIncreasePaintModeValue", [&form] { stepPaintModeValue(form, 1); });
    form.setCommand("shortCutPaintTransparencyLockEnabled", [] {
        changePaintModeSetting([](TPaintModeSettings& s) { s.transparencyLockEnabled = !s.transparencyLockEnabled; });
    });
    form.setCommand("shortCutPaintTransparencyLockTypeTransparent", [] {
        // Choosing a type always enables the lock too; the type alternates between transparent and
        // image.
        changePaintModeSetting([](TPaintModeSettings& s) {
            s.transparencyLockEnabled = true;
            s.transparencyLockType = s.transparencyLockType == TTransparencyLockType::tlTransparent
                                         ? TTransparencyLockType::tlImage
                                         : TTransparencyLockType::tlTransparent;
        });
    });
    for (const auto& [name, step] :
         {std::pair{"shortCutDecreaseDrawingOpacity", -1}, std::pair{"shortCutIncreaseDrawingOpacity", 1}}) {
        const int32_t by = step;
        // The key works on the opacity spin box, so the box's limits apply and its own change
        // handling runs; a project without alpha ignores the key.
        form.setCommand(name, [&form, by] {
            const TProject* project = getCurrentProject();
            QSpinBox* opacity = form.spinEditOpacityForDrawing;
            if (project == nullptr || opacity == nullptr || !project->isAlphaEnabled()) return;
            opacity->setValue(std::max(opacity->minimum(), std::min(opacity->maximum(), opacity->value() + by)));
        });
    }
    form.setCommand("shortCutToggleUseOpacityOnPainting", [&form] {
        // The check box itself is flipped, so whatever reacts to the box reacts to the key as
        // well.
        if (QCheckBox* box = form.checkBoxUseOpacity) box->setChecked(!box->isChecked());
    });
    form.setCommand("shortCutToggleMixPaintWhenAlpha", [&form] {
        if (QCheckBox* box = form.checkBoxMixPaintWhenAlpha) box->setChecked(!box->isChecked());
    });

    // Pen pressure.
    form.setCommand("shortCutToggleBrushTipSizeOnPressure", [] {
        toggleAndTell(appPresets.penTabletSettings.brushSizePressureSetting.enabled, UI{E::uePenPressureSettings});
    });

    // Brush operations.
    form.setCommand("shortCut1x1BrushRound", [&form] { chooseBrushTip(form, "miSinglePixelRound"); });
    // These keys trigger the brush-tip pop-up's actions by object name; a missing action makes the
    // key do nothing.
    form.setCommand("shortCut1x1BrushSquare", [&form] { chooseBrushTip(form, "miSinglePixelSquare"); });
    form.setCommand("shortCutRound2x2Brush", [&form] { chooseBrushTip(form, "miRoundBrush2x2"); });
    form.setCommand("shortCutRound3x3Brush", [&form] { chooseBrushTip(form, "miRoundBrush3x3"); });
    form.setCommand("shortCutIncreaseBrushSize", [] { stepBrushSize(true); });
    form.setCommand("shortCutDecreaseBrushSize", [] { stepBrushSize(false); });
    // The two keys differ only in the flag passed to TBrushAddToCurrentContainerEvent; with no
    // current brush, no event is sent.
    for (const auto& [name, afterFocused] : {std::pair{"shortCutSendBrushToContainer", false},
                                             std::pair{"shortCutSendBrushToContainerAfterFocused", true}}) {
        const bool after = afterFocused;
        form.setCommand(name, [after] {
            if (TBitmapBrush* brush = getCurrentBrush())
                processAppEventNow(std::make_unique<TBrushAddToCurrentContainerEvent>(brush, after));
        });
    }
    form.setCommand("shortCutSelectCurrentShapeBrushTip", [&form] { selectButtonShapeTip(form); });

    // Stencil operations.
    form.setCommand("shortCutInvertStencil", [] { changeStencil(true); });
    form.setCommand("shortCutClearStencil", [] { changeStencil(false); });
    form.setCommand("shortCutPickStencilFromCanvas", [&form] { activateStencilTool(form); });
    // Needs both a current project and a current brush; the brush is appended as a frame to the
    // active project.
    form.setCommand("shortCutAppendBrushAsProjectFrame", [] {
        if (getCurrentProject() == nullptr) return;
        if (TBitmapBrush* brush = getCurrentBrush()) TProcessingUtil::appendBrushAsFrameToActiveProject(*brush);
    });
}

} // namespace qv
