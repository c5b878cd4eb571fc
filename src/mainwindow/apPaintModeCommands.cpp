/*
 * Selects paint modes and sets the upper tool bar's colour controls and gradient-strip picks
 * without widgets, acting on the drawing framework, the shared UI values, the paint-mode settings,
 * the current brush and the current project's selected gradient. Each of these globals is fetched
 * per call and skipped when null. Changes are announced through the app event queue, usually as a
 * UI update bracketed by a "before" and an "after" element. The only state of its own is
 * gPreviousPaintMode: selectPaintMode writes it, getPreviousPaintMode reads it and
 * resetPaintModeSelection clears it.
 */
#include "mainwindow/apPaintModeCommands.h"

#include <algorithm>
#include <memory>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "colourui/apGradientListChanges.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apToolEvents.h"

namespace qv {

namespace {

using E = TUiUpdateElements;

// The mode before the current one, for choosing the current one again.
TPaintMode gPreviousPaintMode = TPaintMode::PMNone;

// Processes a UI update event that carries just this one element; without an event queue nothing
// happens.
void paintModeUiUpdate(TUiUpdateElements element) {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{element}));
}

// Shows an error box with the translated text for key and a single OK button; the event lives on
// the stack and is handed over by pointer.
void paintModeErrorBox(const char* key) {
    TAppEventQueue* queue = getAppEventQueue();
    if (queue == nullptr) return;
    TMessagePopupEvent box(getText(key), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    queue->process(&box, false);
}

// Passes allowMidOperation through to the framework's cursor refresh; does nothing when there is
// no framework.
void paintModeCursorRefresh(bool allowMidOperation) {
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(allowMidOperation);
}

// Null when there is no project or the project has no selected gradient, so callers need only one
// check.
TGradient* selectedGradientOf(TProject* project) {
    return project != nullptr ? project->getGradients().getSelectedGradient() : nullptr;
}

// The colour cycle starts again at the selected gradient's first slot, and
// the brush and the foreground take that colour.
void restartColorCycle() {
    // Without a current project or a selected gradient, neither the cycle nor the colours change.
    TGradient* gradient = selectedGradientOf(getCurrentProject());
    if (gradient == nullptr) return;
    gradient->resetCycleIndex();
    // An empty gradient gives colour 0. Otherwise the first slot's palette index is clamped into a
    // byte, so an index of 300 becomes 255 before the uint8_t cast.
    const int32_t first = gradient->isEmpty() ? 0 : std::clamp(gradient->getPaletteIndex(0), 0, 255);
    TBitmapBrush* brush = getCurrentBrush();
    // The brush keeps its transparent colour; only its paint colour follows the cycle start.
    if (brush != nullptr) brush->setColors(uint8_t(first), brush->getTransparentColor());
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) values->setForegroundDrawingColor(first);
    paintModeCursorRefresh(false);
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TDrawingColorChangedEvent>());
}

} // namespace

// A pure lookup with no side effects. The modes in the last group, and any value not listed, fall
// through to nullptr.
const char* paintModeMenuItemName(TPaintMode mode) {
    switch (mode) {
    case TPaintMode::PMPaint:
        return "miPaintModePaint";
    case TPaintMode::PMErase:
        return "miPaintModeErase";
    case TPaintMode::PMSelection:
        return "miPaintModeSelection";
    case TPaintMode::PMHalftone:
        return "miPaintModeHalftone";
    case TPaintMode::PMColorize:
        return "miPaintModeColorize";
    case TPaintMode::PMTranslucent:
        return "miPaintModeTranslucent";
    case TPaintMode::PMShade:
        return "miPaintModeShade";
    case TPaintMode::PMMultiShade:
        return "miPaintModeMultiShade";
    case TPaintMode::PMSingleColor:
        return "miPaintModeSingleColor";
    case TPaintMode::PMReplace:
        return "miPaintModeReplace";
    case TPaintMode::PMGray:
        return "miPaintModeGray";
    case TPaintMode::PMDifference:
        return "miPaintModeDifference";
    case TPaintMode::PMInvert:
        return "miPaintModeInvert";
    case TPaintMode::PMBrighten:
        return "miPaintModeBrighten";
    case TPaintMode::PMHue:
        return "miPaintModeShiftHue";
    case TPaintMode::PMSaturation:
        return "miPaintModeSaturation";
    case TPaintMode::PMCycle:
        return "miPaintModeColorCycle";
    case TPaintMode::PMRub:
        return "miPaintModeRubthrough";
    case TPaintMode::PMSmear:
        return "miPaintModeSmear";
    case TPaintMode::PMBlend:
        return "miPaintModeBlend";
    case TPaintMode::PMFormula:
        return "miPaintModeFormula";
    case TPaintMode::PMHighPass:
        return "miPaintModeHighPass";
    case TPaintMode::PMLowPass:
        return "miPaintModeSoften";
    case TPaintMode::PMBlur:
        return "miPaintModeSoftenMore";
    case TPaintMode::PMLightEdgesSE:
        return "miPaintModeLightEdgesSE";
    case TPaintMode::PMLightEdgesNW:
        return "miPaintModeLightEdgesNW";
    case TPaintMode::PMEmboss:
        return "miPaintModeEmboss1";
    case TPaintMode::PMEmboss2:
        return "miPaintModeEmboss2";
    case TPaintMode::PMNone:
    case TPaintMode::PMPaintOverrideAlphaByTransparentColor:
    case TPaintMode::PMFullErase:
    case TPaintMode::PMBackgroundColor:
    case TPaintMode::PMColorMixin:
    case TPaintMode::PMBlurAdditive:
        break;
    }
    return nullptr;
}

const char* getPaintModeMenuItem(TPaintMode mode) {
    // The restart happens before the name is returned, so a caller that asks only for a label
    // should use paintModeMenuItemName instead.
    if (mode == TPaintMode::PMCycle) restartColorCycle();
    return paintModeMenuItemName(mode);
}

// These are exactly the four modes that setPaintModeScale and getPaintModeScale map to a settings
// field; keep the three lists in step.
bool paintModeHasScale(TPaintMode mode) {
    return mode == TPaintMode::PMBrighten || mode == TPaintMode::PMTranslucent || mode == TPaintMode::PMHue ||
           mode == TPaintMode::PMSaturation;
}

bool selectPaintMode(TPaintMode mode) {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr) return false;
    // The multi-shade check runs before the "before" update is sent, so a refusal sends no UI
    // events and changes no state.
    if (mode == TPaintMode::PMMultiShade) {
        TProject* project = getCurrentProject();
        if (project == nullptr || !project->getGradients().hasGradientWithMultiShade()) {
            paintModeErrorBox("STRING_CONST.gradient.noGradientForMultiShadeAvailable");
            return false;
        }
    }
    paintModeUiUpdate(E::ueBeforePaintModeSettingUpdate);
    const TPaintMode current = framework->getPaintMode();
    // This is a toggle. For example, with Paint current and Erase remembered, choosing Paint makes
    // Erase current and remembers Paint; choosing Erase again swaps back. With nothing remembered,
    // re-choosing the current mode takes the else branch and remembers that same mode.
    if (mode == current && gPreviousPaintMode != TPaintMode::PMNone) {
        framework->setPaintMode(gPreviousPaintMode);
        gPreviousPaintMode = current;
    } else {
        gPreviousPaintMode = current;
        framework->setPaintMode(mode);
    }
    // The entry of the mode now current; for the colour cycle this also
    // restarts the cycle.
    getPaintModeMenuItem(framework->getPaintMode());
    // Tells tools that the canvas options changed, so they can pick up the new mode before the
    // "after" update is processed.
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TToolEvent>(
            TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}));
    paintModeUiUpdate(E::uePaintModeSettingUpdate);
    return true;
}

TPaintMode getPreviousPaintMode() {
    return gPreviousPaintMode;
}

void resetPaintModeSelection() {
    gPreviousPaintMode = TPaintMode::PMNone;
}

// Both update events are sent even when the framework or settings are missing, or the current mode
// has no scale; in those cases nothing is stored.
void setPaintModeScale(int32_t value) {
    paintModeUiUpdate(E::ueBeforePaintModeSettingUpdate);
    const TDrawingFramework* framework = getDrawingFramework();
    TPaintModeSettings* settings = getPaintModeSettings();
    if (framework != nullptr && settings != nullptr) {
        // The value is clamped to 1..100, so 0 becomes 1 and 250 becomes 100.
        value = std::clamp(value, 1, 100);
        switch (framework->getPaintMode()) {
        case TPaintMode::PMBrighten:
            settings->Brighten = value;
            break;
        case TPaintMode::PMTranslucent:
            settings->Translucent = value;
            break;
        case TPaintMode::PMHue:
            settings->Hue = value;
            break;
        case TPaintMode::PMSaturation:
            settings->Saturation = value;
            break;
        default:
            break;
        }
    }
    paintModeUiUpdate(E::uePaintModeSettingUpdate);
}

int32_t getPaintModeScale() {
    const TDrawingFramework* framework = getDrawingFramework();
    const TPaintModeSettings* settings = getPaintModeSettings();
    // Returns 0 both when a global is missing and when the current mode has no scale, matching
    // paintModeHasScale being false.
    if (framework == nullptr || settings == nullptr) return 0;
    switch (framework->getPaintMode()) {
    case TPaintMode::PMBrighten:
        return settings->Brighten;
    case TPaintMode::PMTranslucent:
        return settings->Translucent;
    case TPaintMode::PMHue:
        return settings->Hue;
    case TPaintMode::PMSaturation:
        return settings->Saturation;
    default:
        return 0;
    }
}

void setDrawingOpacity(int32_t percent) {
    // A percent of 0 is stored as 1 and 150 as 100. The transparency update and the cursor refresh
    // still happen when there are no shared values.
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues())
        values->opacity100 = std::clamp(percent, 1, 100);
    paintModeUiUpdate(E::ueDrawingTransparencyUpdate);
    paintModeCursorRefresh(true);
}

void setUseDrawingOpacity(bool use) {
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) values->useOpacity = use;
    paintModeUiUpdate(E::ueDrawingTransparencyUpdate);
    paintModeCursorRefresh(true);
}

// Unlike the opacity setters, this sends no UI update event; only the cursor is refreshed.
void setMixPaintOnAlpha(bool mix) {
    if (TPaintModeSettings* settings = getPaintModeSettings()) settings->mixPaintOnAlpha = mix;
    paintModeCursorRefresh(true);
}

void setMainForegroundColor(int32_t index, bool takeBrush) {
    TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    // An index outside 0..255 is ignored completely: no colour change, no event and no brush
    // change.
    if (values == nullptr || index < 0 || index > 255) return;
    values->setForegroundDrawingColor(index);
    // Choosing a colour explicitly turns off forced transparency of the foreground.
    values->setForceForegroundColorTransparent(false);
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TDrawingColorChangedEvent>());
    // The brush keeps its transparent colour and takes only the new paint colour.
    if (takeBrush)
        if (TBitmapBrush* brush = getCurrentBrush())
            brush->setColors(uint8_t(index), brush->getTransparentColor());
}

// Same rules as the foreground setter: an out-of-range index is ignored, forced transparency is
// cleared and the colour-changed event is processed. There is no brush to update.
void setMainBackgroundColor(int32_t index) {
    TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    if (values == nullptr || index < 0 || index > 255) return;
    values->setBackgroundDrawingColor(index);
    values->setForceBackgroundColorTransparent(false);
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TDrawingColorChangedEvent>());
}

void applyDefaultColors() {
    TColorTable* table = getSharedColorTable();
    if (table == nullptr) return;
    const uint8_t white = table->getNearestColor(255, 255, 255, -1);
    const uint8_t black = table->getNearestColor(0, 0, 0, -1);
    // takeBrush is false here; the brush is updated below from the stored foreground instead.
    setMainForegroundColor(white, false);
    setMainBackgroundColor(black);
    // The brush paints in the colour plane's foreground.
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    // The foreground is read back from the shared values, not taken from white, and clamped into a
    // byte before the cast.
    if (TBitmapBrush* brush = getCurrentBrush(); brush != nullptr && values != nullptr)
        brush->setColors(uint8_t(std::clamp(values->getForegroundColor(), 0, 255)),
                         brush->getTransparentColor());
}

// Maps a pixel column on the strip to a gradient slot by dividing x by the slot width.
int32_t gradientStripPosition(TProject* project, int32_t x, int32_t width) {
    const TGradient* gradient = selectedGradientOf(project);
    if (gradient == nullptr || gradient->isEmpty() || width <= 0) return -1;
    const int32_t length = gradient->getLength();
    // For example, width 160 and length 16 give a step of 10. Then x = 37 gives slot 3, x = -5
    // gives 0, and x = 200 gives 20, which is clamped to 15.
    const double step = double(width) / double(length);
    // A press on the strip's border (or beyond it) stays inside the gradient.
    return std::clamp(int32_t(double(std::max(x, 0)) / step), 0, length - 1);
}

bool pickGradientColor(TProject* project, int32_t x, int32_t width, bool foreground) {
    const int32_t position = gradientStripPosition(project, x, width);
    if (position < 0) return false;
    TGradient* gradient = selectedGradientOf(project);
    // gradient is non-null here because gradientStripPosition returned a valid position.
    const int32_t index = gradient->getPaletteIndex(position);
    // A slot holding an index outside the palette picks nothing and changes no colour.
    if (index < 0 || index > 255) return false;
    if (foreground) {
        setMainForegroundColor(index, true);
        // Moving the cycle index to the picked slot makes the colour cycle continue from the
        // colour just chosen.
        gradient->setCycleIndex(position);
    } else {
        setMainBackgroundColor(index);
    }
    return true;
}

bool setGradientCycling(TProject* project, bool enabled) {
    TGradient* gradient = selectedGradientOf(project);
    if (gradient == nullptr) return false;
    // Only enabling is checked; turning cycling off is allowed on any gradient.
    if (enabled && !gradient->isRangeGradient()) {
        paintModeErrorBox("STRING_CONST.gradient.colorCyclingRequiresRangeGradient");
        return false;
    }
    // One undo step that marks the project changed, as in the gradient list.
    TGradientListChange change;
    change.kind = TGradientListChange::TKind::gcColorCycling;
    change.gradient = gradient;
    change.value = enabled;
    // project is non-null here, because a selected gradient was found through it.
    applyGradientListChange(project->getGradients(), change, project);
    return true;
}

// Unlike cycling, multi-shade needs no particular kind of gradient and reports no result.
void setGradientMultiShade(TProject* project, bool enabled) {
    TGradient* gradient = selectedGradientOf(project);
    if (gradient == nullptr) return;
    TGradientListChange change;
    change.kind = TGradientListChange::TKind::gcMultiShade;
    change.gradient = gradient;
    change.value = enabled;
    applyGradientListChange(project->getGradients(), change, project);
}

} // namespace qv
