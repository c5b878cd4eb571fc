/*
 * Turns mouse wheel turns into editor actions. A process-wide TMouseWheelProcessing, created and
 * freed by the functions at the end, keeps the notch remainder and the zoom point between turns.
 * processCanvasMouseWheelAction converts the raw delta into whole notches, picks an action from
 * the modifier keys (zoom when the magnify tool is active) and dispatches to one handler per
 * action. The handlers change the current project, brush, shared colours or paint-mode settings
 * through global accessors, announce the change by sending events to the application event queue,
 * and refresh the cursor.
 */
#include "mainwindow/apMouseWheelProcessing.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "appframe/apDlgNotification.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "canvas/apDrawingFramework.h"
#include "core/apGlobalDefinitions.h"
#include "core/apLogging.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tilemap/tmTileMapEngineServices.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/apBrushContainer.h"
#include "toolwindows/apBrushContainerCycling.h"

namespace qv {

namespace {

// The instance is null before createGlobalMouseWheelProcessing and after
// freeGlobalMouseWheelProcessing; getMouseWheelProcessing returns null then.
std::unique_ptr<TMouseWheelProcessing> gMouseWheelProcessing;

using E = TUiUpdateElements;

void processEvent(std::unique_ptr<TAppEvent> event) {
    // Without a queue the event is simply destroyed with its unique_ptr.
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(std::move(event));
}

void refreshCursor(bool allowMidOperation) {
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(allowMidOperation);
}

// value wrapped into 0 .. count - 1; count > 0.
int32_t wrapInto(int64_t value, int64_t count) {
    // The second modulo makes negative values wrap: -1 with a count of 256 gives -1 + 256 = 255.
    // Taking int64 keeps sums near the int32 limits from overflowing.
    return int32_t(((value % count) + count) % count);
}

// A wheel action whose service is not built yet says so instead of doing nothing.
// Shown once per run under its identifier.
void refuseUnavailable(const std::string& regId, const std::string& text) {
    log("mouse wheel: " + text);
    auto event = std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkWarning, text, 5000);
    event->setOncePerSession(true);
    event->setRegId(regId);
    processEvent(std::move(event));
}

bool isZoomToolActive() {
    const TToolManager* manager = getToolManager();
    // Without a manager or an active tool the answer is false.
    const TCanvasTool* tool = manager ? manager->getActiveTool(false) : nullptr;
    return tool != nullptr && tool->getId() == TToolIdentifier::tlMagnify;
}

} // namespace

// ---------------------------------------------------------------------------
// Notches

int32_t TWheelNotchAccumulator::add(int32_t delta) {
    // A zero delta leaves the remainder untouched.
    if (delta == 0) return 0;
    // A turn in the other direction drops what the last direction left.
    if ((FRemainder > 0 && delta < 0) || (FRemainder < 0 && delta > 0)) FRemainder = 0;
    const int64_t sum = int64_t(FRemainder) + delta;
    // Division truncates toward zero, so the remainder keeps the sign of the sum. Half a notch
    // followed by three quarters gives 0 and then 1 notch, leaving a quarter.
    const int64_t notches = sum / kNotch;
    FRemainder = int32_t(sum - notches * kNotch);
    return int32_t(std::clamp<int64_t>(notches, INT32_MIN, INT32_MAX));
}

// ---------------------------------------------------------------------------
// The wheel turn

TMouseWheelOptions TMouseWheelProcessing::getActionFor(TShiftState state) {
    // Shift takes precedence over Ctrl, and Ctrl over Alt. Shift+Ctrl uses the Shift option.
    if (state.contains(TShiftStateItem::ssShift)) return preferences.mouseWheelOptionShift;
    if (state.contains(TShiftStateItem::ssCtrl)) return preferences.mouseWheelOptionCtrl;
    if (state.contains(TShiftStateItem::ssAlt)) return preferences.mouseWheelOptionAlt;
    return preferences.mouseWheelOption;
}

bool TMouseWheelProcessing::processCanvasMouseWheelAction(const TMouseWheelTurn& turn,
                                                          bool skipFormsHavingIndividualProcessing) {
    // With the middle button held the turn is ignored and not accumulated at all.
    if (turn.state.contains(TShiftStateItem::ssMiddle)) return false;
    // Notches are accumulated before the project and window checks, so a turn that is refused
    // afterwards still uses up the remainder.
    const int32_t notches = FNotches.add(turn.delta);
    if (notches == 0) return false;
    TMouseWheelOptions action = getActionFor(turn.state);
    // The magnify tool overrides whatever the modifiers chose.
    if (isZoomToolActive()) action = TMouseWheelOptions::mwoZoom;
    TProject* project = getCurrentProject();
    if (project == nullptr) return false;
    if (skipFormsHavingIndividualProcessing && turn.overOwnWheelHandling) return false;
    if (FWindows != nullptr && FWindows->isModalDialogOpen()) return false;
    IMouseWheelZoomView* view = FWindows != nullptr ? FWindows->getActiveZoomView() : nullptr;
    const bool onCanvas = view != nullptr && view->isOnCanvas(turn.screenPos);
    // Any temporary tool is released before the action runs, even a zoom that turns out to be off
    // the canvas.
    if (TToolManager* manager = getToolManager()) manager->releaseTemporaryTool();

    using W = TMouseWheelOptions;
    switch (action) {
    case W::mwoZoom:
        if (onCanvas) modifyZoomLevel(notches, false, turn.screenPos);
        break;
    case W::mwoZoomAndCenter:
        if (onCanvas) modifyZoomLevel(notches, true, turn.screenPos);
        break;
    case W::mwoSwitchColor:
        cycleColorSlot(notches);
        break;
    case W::mwoBrushSize:
        modifyBrushSize(notches);
        break;
    case W::mwoSwitchFrame:
        switchFrame(*project, notches);
        break;
    case W::mwoSwitchAnimBrushFrame:
        switchAnimBrushFrame(notches);
        break;
    case W::mwoGetBrushFromContainer:
        getBrushFromContainer(notches);
        break;
    case W::mwoSwitchTile:
        switchBrushTile(notches);
        break;
    case W::mwoSwitchHalftonePattern:
        switchHalftonePatternSlot(notches);
        break;
    case W::mwoSwitchGradientColor:
        cycleGradientColorSlot(notches);
        break;
    }
    refreshCursor(false);
    // Used even when a zoom found the mouse off the canvas.
    return true;
}

// ---------------------------------------------------------------------------
// Zoom

void TMouseWheelProcessing::modifyZoomLevel(int32_t delta, bool centerToMouse, TPoint screenPos) {
    IMouseWheelZoomView* view = FWindows != nullptr ? FWindows->getActiveZoomView() : nullptr;
    if (view == nullptr || delta == 0) return;
    // Each step moves the view; while the mouse stays near where the point
    // was taken, the steps keep zooming around that same project point.
    const TProject* project = getCurrentProject();
    // A new zoom point is taken when none exists yet, when the project changed, or when the mouse
    // moved beyond the tolerance on either axis. The subtraction is done in int64 so it cannot
    // overflow.
    if (!FZoomPointTaken || FZoomPointProject != project ||
        std::abs(int64_t(screenPos.x) - FZoomMouseScreenPos.x) > kZoomPointTolerance ||
        std::abs(int64_t(screenPos.y) - FZoomMouseScreenPos.y) > kZoomPointTolerance) {
        FZoomMouseScreenPos = screenPos;
        FMouseWheelProjectPos = view->desktopScreenPosToProject(screenPos);
        FZoomPointTaken = true;
        FZoomPointProject = project;
    }
    // The view turns the notch count into its next zoom value.
    const int32_t position = view->getNextZoomValue(delta);
    // Centring uses the stored project point. Aligned zoom uses the mouse's current canvas
    // position and the zoom direction.
    if (centerToMouse)
        view->setZoomValueAndCenter(position, FMouseWheelProjectPos);
    else
        view->setZoomValueAligned(position, view->desktopScreenPosToCanvasPos(screenPos), delta > 0);
    // The views are repositioned to the active view's new visible project area.
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->repositionViews(view->getVisibleProjectArea(), false);
}

// ---------------------------------------------------------------------------
// Brush size

bool TMouseWheelProcessing::computeWheelBrushSize(int32_t width, int32_t height, int32_t delta,
                                                  int32_t& newWidth, int32_t& newHeight) {
    // The outputs are set to the current size first, so after a false return they still hold it.
    newWidth = width;
    newHeight = height;
    if (delta == 0 || width < 1 || height < 1) return false;
    const int64_t smaller = std::min(width, height);
    int64_t step = delta;
    // Shrinking by more notches than the smaller side falls back to one pixel: 3x8 with delta -5
    // moves by -1.
    if (step < 0 && smaller < -step) step = -1;
    // A side of 1 cannot shrink any further.
    if (step < 0 && smaller == 1) return false;
    // Several notches at once grow by a tenth of the smaller side each; one
    // notch is one pixel. A tenth that rounds to nothing still moves a pixel.
    if (step > 1 || step < -1) {
        // For example, 20x40 with delta 3 gives 3*20/10 = 6, while 4x9 with delta 2 gives 8/10 = 0
        // and so 1.
        const int64_t scaled = step * smaller / 10;
        step = scaled != 0 ? scaled : (step > 0 ? 1 : -1);
    }
    // The smaller side is stepped. For a square brush that is the height, and the width follows
    // it.
    const bool widthChanges = width < height;
    const int64_t changed = widthChanges ? width : height;
    const int64_t other = widthChanges ? height : width;
    // The changed side stays in 1 .. 1500; a side already above that does not grow.
    const int64_t upper = std::max<int64_t>(kMaxWheelBrushSide, changed);
    const int64_t newChanged = std::clamp<int64_t>(changed + step, 1, upper);
    // Growth clamped to nothing reports no change.
    if (step > 0 && newChanged <= changed) return false;
    // The other side follows in proportion, rounded half away from zero.
    const int64_t newOther = (2 * other * newChanged + changed) / (2 * changed);
    // A proportion the brush cannot hold leaves it as it is.
    if (newOther < 1 || newOther > TBitmapBrush::kMaxBrushSide) return false;
    newWidth = int32_t(widthChanges ? newChanged : newOther);
    newHeight = int32_t(widthChanges ? newOther : newChanged);
    // True only when at least one side differs.
    return newWidth != width || newHeight != height;
}

void TMouseWheelProcessing::modifyBrushSize(int32_t delta) {
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr || delta == 0) return;
    int32_t width = 0, height = 0;
    if (!computeWheelBrushSize(brush->getWidth(), brush->getHeight(), delta, width, height)) return;
    bool made = false;
    // Each of the four brush types has a case. made stays false for any other value.
    switch (brush->getBrushType()) {
    case TBrushType::BtRectangle:
        made = brush->createRectangle(width, height);
        break;
    case TBrushType::BtOval:
        made = brush->createCircle(width, height);
        break;
    case TBrushType::BtText:
    case TBrushType::BtPicture:
        // Scaled from the brush as it was defined, so that steps up and down
        // do not blur it; without a restore copy from the picture it has now.
        if (const TBrushProcessingStorage* storage = getBrushProcessingStorage())
            storage->getRestoreBrush(*brush);
        made = brush->scale(width, height);
        break;
    }
    // A failed resize sends no event and refreshes nothing.
    if (!made) return;
    refreshCursor(false);
    // TMainFormAppEventHandler answers this by updating the transparency menus, and the size
    // display too for a square tip.
    processEvent(std::make_unique<TBrushModificationEvent>(brush, true));
}

// ---------------------------------------------------------------------------
// Colours

void TMouseWheelProcessing::setForegroundColor(int32_t index, bool forceTransparency) {
    TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    if (values == nullptr) return;
    // The colour and the forced-transparency flag are both set before the event, so its listeners
    // see both new values.
    values->setForegroundDrawingColor(index);
    values->setForceForegroundColorTransparent(forceTransparency);
    processEvent(std::make_unique<TDrawingColorChangedEvent>());
}

void TMouseWheelProcessing::cycleColorSlot(int32_t delta) {
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    if (values == nullptr) return;
    // Wraps over 256 palette indices: 255 plus one notch gives 0.
    const int32_t index = wrapInto(int64_t(values->getForegroundDrawingColor()) + delta, 256);
    setForegroundColor(index, false);
    if (TBitmapBrush* brush = getCurrentBrush())
        brush->setColors(uint8_t(index), brush->getTransparentColor());
    refreshCursor(true);
}

void TMouseWheelProcessing::cycleGradientColorSlot(int32_t delta) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    TGradient* gradient = project->getGradients().getSelectedGradient();
    // An empty gradient has no place to go to.
    if (gradient == nullptr || gradient->isEmpty()) return;
    const int32_t cycleIndex =
        wrapInto(int64_t(gradient->getCurrentCycleIndex()) + delta, gradient->getLength());
    gradient->setCycleIndex(cycleIndex);
    const int32_t colour = gradient->getSlot(cycleIndex)->paletteIndex;
    // A palette index outside 0 .. 255 stops here, after the cycle index has already moved.
    if (colour < 0 || colour > 255) return;
    setForegroundColor(colour, false);
    // Taking the colour moves the cycle index to the colour's first place in
    // the gradient; a colour the gradient holds twice must not turn the
    // cycle back.
    gradient->setCycleIndex(cycleIndex);
    if (TBitmapBrush* brush = getCurrentBrush())
        brush->setColors(uint8_t(colour), brush->getTransparentColor());
    refreshCursor(true);
}

// ---------------------------------------------------------------------------
// Frames, brushes, tiles and halftone slots

void TMouseWheelProcessing::switchFrame(TProject& project, int32_t delta) {
    const int32_t count = project.getFrameCount();
    if (count < 1) return;
    // Frame indices are 1-based. With active frame 1, delta -1 and 5 frames, wrapInto(-1, 5) = 4,
    // so frame 5 becomes active.
    project.setActiveFrameIndex(1 + wrapInto(int64_t(project.getActiveFrameIndex()) - 1 + delta, count));
    processEvent(std::make_unique<TUiUpdateEvent>(
        TUiUpdateElementsSet{E::ueActiveFramePixelDisplay, E::ueAnimationSettings, E::ueColorPalettes}));
}

void TMouseWheelProcessing::switchAnimBrushFrame(int32_t delta) {
    TBitmapBrush* brush = getCurrentBrush();
    // A brush with one frame or none is left as it is.
    if (brush == nullptr || brush->getFrameCount() <= 1) return;
    // The same 1-based wrap as switchFrame, over the brush's frames.
    brush->setCurrentFrameIndex(
        1 + wrapInto(int64_t(brush->getCurrentFrameIndex()) - 1 + delta, brush->getFrameCount()));
    processEvent(std::make_unique<TBrushActiveFrameChangedEvent>(brush));
    refreshCursor(false);
}

void TMouseWheelProcessing::getBrushFromContainer(int32_t delta) {
    // The brush container window takes the step; without one (a program
    // without windows) the wheel says that it cannot.
    if (!cycleSelectedBrush(delta))
        refuseUnavailable("mouseWheelBrushContainer",
                          "There is no brush container window to take brushes from.");
}

void TMouseWheelProcessing::switchBrushTile(int32_t delta) {
    TProject* project = getCurrentProject();
    // Without tile mapping, or with a zero delta, nothing is cycled.
    if (project == nullptr || !project->isTileMappingEnabled() || delta == 0) return;
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr) return;
    TTileMappingUtils::cycleBrushTile(*brush, *project, delta);
    refreshCursor(false);
}

void TMouseWheelProcessing::switchHalftonePatternSlot(int32_t delta) {
    TPaintModeSettings* settings = getPaintModeSettings();
    if (settings == nullptr) return;
    // The before-update is sent while the old slot is still set, and the update after the slot has
    // changed.
    processEvent(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{E::ueBeforePaintModeSettingUpdate}));
    settings->cycleHalftonePatternSlot(delta);
    processEvent(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{E::uePaintModeSettingUpdate}));
}

// ---------------------------------------------------------------------------
// The process-wide instance

void createGlobalMouseWheelProcessing() {
    // Any existing instance is destroyed and replaced, which drops its notch remainder and zoom
    // point.
    gMouseWheelProcessing = std::make_unique<TMouseWheelProcessing>();
}

void freeGlobalMouseWheelProcessing() {
    gMouseWheelProcessing.reset();
}

TMouseWheelProcessing* getMouseWheelProcessing() {
    return gMouseWheelProcessing.get();
}

} // namespace qv
