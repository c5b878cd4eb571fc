/*
 * Routes canvas input and redraws for the whole program through one framework object created by
 * createDrawingFramework. Mouse events from a view go to a temporary tool or to the project's
 * canvas element stack. Each handler then calls processPendingViewUpdates, which gathers the
 * queued and collected dirty areas and renders them into the magnify and animation views. A
 * handler registered on the app event queue at construction turns UI-update, render,
 * cursor-refresh, pen-pressure and brush events back into view updates or pressure handling.
 * Shared state across calls includes the pending render areas, the buttons whose release is
 * suppressed, a key stroke posted for a mouse button, and the recorded stereo shift values.
 */
#include "canvas/apDrawingFramework.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasEvents.h"
#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFrameworkPenInput.h"
#include "canvas/apDrawingFrameworkProjectParts.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlay.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/prProject.h"
#include "events/apPenPressureEvents.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace {

// The single instance. The pen input and project parts below live for the whole process, and
// createDrawingFramework hands the framework pointers to them.
std::unique_ptr<TDrawingFramework> gDrawingFramework;
TDrawingFrameworkPenInput gPenInput;
TProjectDrawingFrameworkParts gProjectParts;

// keyDown compares this against the raw key code to run the host's color-cycling play command.
constexpr uint16_t kNumpadMultiplyKey = 106;

// A std::logic_error thrown by the shortcut lookup counts as no match.
bool shortCutMatchesAny(const std::vector<std::string>& names, TShortCut shortCut) {
    try {
        return activeShortcuts().matchesAny(names, shortCut);
    } catch (const std::logic_error&) {
        return false;
    }
}

// Built once. isShortCutUsed checks these names last, after every other owner of a shortcut.
const std::vector<std::string>& viewShortCutNames() {
    static const std::vector<std::string> names{"shortCutMoveViewRight",     "shortCutMoveViewleft",
                                                "shortCutMoveViewUp",        "shortCutMoveViewDown",
                                                "shortCutMoveViewRightFast", "shortCutMoveViewLeftFast",
                                                "shortCutMoveViewUpFast",    "shortCutMoveViewDownFast"};
    return names;
}

// Consulted only while a floating selection is active.
const std::vector<std::string>& floatingObjectShortCutNames() {
    static const std::vector<std::string> names{
        "shortCutMoveObjectRight",  "shortCutMoveObjectLeft",      "shortCutMoveObjectUp",
        "shortCutMoveObjectDown",   "shortCutMoveObjectRight10px", "shortCutMoveObjectLeft10px",
        "shortCutMoveObjectUp10px", "shortCutMoveObjectDown10px",  "shortCutCancelOperation",
        "shortCutFinishOperation",  "shortCutRemoveFloatingObject"};
    return names;
}

// Shift, Ctrl and Alt of a shortcut value as a shift state.
TShiftState shortCutShiftState(TShortCut shortCut) {
    TShiftState shift;
    if ((shortCut & scShift) != 0) shift.include(TShiftStateItem::ssShift);
    if ((shortCut & scCtrl) != 0) shift.include(TShiftStateItem::ssCtrl);
    if ((shortCut & scAlt) != 0) shift.include(TShiftStateItem::ssAlt);
    return shift;
}

// The key code is the low eight bits. The modifier flags are separate bits that shortCutShiftState
// reads.
uint16_t shortCutKey(TShortCut shortCut) {
    return uint16_t(shortCut & 0xFF);
}

// Bit of a button in the set of buttons whose press reached no element.
uint32_t buttonBit(TExtendedMouseButton button) {
    // For example, a button whose enum value is 2 gives the mask 0b100.
    return 1u << unsigned(button);
}

} // namespace

// The latest positions start empty or undefined, so nothing acts on a position before the first
// move. The handler is registered only when an event queue exists. The queue owns the handler, and
// FEventHandler keeps a plain pointer so the destructor can remove it.
TDrawingFramework::TDrawingFramework()
    : latestBrushPickPlacePosition(gUndefinedPoint), latestProjectCursorUpPosition(TFloatPoint::asEmpty()),
      FLatestProjectPos(TFloatPoint::asEmpty()) {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TDrawingFrameworkAppEventHandler>(this);
        FEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
}

TDrawingFramework::~TDrawingFramework() {
    // The handler points back here; it must not outlive the framework.
    if (FEventHandler != nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FEventHandler);
}

// Ends the active tool's operation through the tool manager. Does nothing without a manager.
void TDrawingFramework::tearDown() {
    if (TToolManager* manager = getToolManager()) manager->stopActiveTool();
}

TProject* TDrawingFramework::getProject() const {
    return getCurrentProject();
}

// Falls back to the magnify view when no view is active. This lets moveView, repositionViews and
// getMouseProjectPos still find a view.
IDrawingAreaView* TDrawingFramework::getActiveDrawingArea() const {
    return FActiveDrawingArea != nullptr ? FActiveDrawingArea : magnifyFrame;
}

// Both the old and the new view's visible areas are queued for an overlay redraw, so per-view
// overlays change in both. The redraw happens at the next processPendingViewUpdates. The element
// stack is then re-entered with the new view.
void TDrawingFramework::setActiveDrawingArea(IDrawingAreaView* area) {
    if (getProject() != nullptr) {
        if (FActiveDrawingArea != nullptr)
            includeForViewUpdate(TViewUpdateMode::vumOverlaysOnly,
                                 FActiveDrawingArea->getVisibleProjectArea());
        if (area != nullptr)
            includeForViewUpdate(TViewUpdateMode::vumOverlaysOnly, area->getVisibleProjectArea());
    }
    FActiveDrawingArea = area;
    enterCanvasElements();
}

TCursorDrawAction TDrawingFramework::getCurrentDrawAction() const {
    TCanvasTool* tool = activeTool();
    return tool != nullptr ? tool->getActiveDrawAction() : TCursorDrawAction::cdaNone;
}

TCanvasTool* TDrawingFramework::activeTool() const {
    TToolManager* manager = getToolManager();
    return manager != nullptr ? manager->getActiveTool(false) : nullptr;
}

TCanvasElementStack* TDrawingFramework::elementStack(TProject& project) const {
    return FProjectParts != nullptr ? FProjectParts->getCanvasElementStack(project) : nullptr;
}

TProjectLayerStack* TDrawingFramework::layerStack(TProject& project) const {
    return FProjectParts != nullptr ? FProjectParts->getLayerStack(project) : nullptr;
}

// Without pen input, a brush is assumed to be present, so cursor handling is not blocked.
bool TDrawingFramework::hasBrush() const {
    return FPenInput == nullptr || FPenInput->hasBrush();
}

bool TDrawingFramework::isClosing() const {
    return FHost != nullptr && FHost->isClosing();
}

bool TDrawingFramework::isTabletPresent() const {
    return FPenInput != nullptr && FPenInput->isTabletPresent();
}

// Unlike getActiveDrawingArea there is no fallback, so this can be null.
ICanvasViewInformation* TDrawingFramework::activeView() const {
    return FActiveDrawingArea;
}

void TDrawingFramework::enterCanvasElements() {
    TProject* project = getProject();
    if (project == nullptr) return;
    if (TCanvasElementStack* stack = elementStack(*project)) stack->cursorEnter(activeView());
}

void TDrawingFramework::leaveCanvasElements() {
    TProject* project = getProject();
    if (project == nullptr) return;
    if (TCanvasElementStack* stack = elementStack(*project)) stack->cursorLeave();
}

// ---------------------------------------------------------------------------
// Cursor input

void TDrawingFramework::cursorMove(TShiftState /*extraKeys*/, const TFloatPoint& projectPos,
                                   TPoint canvasPos) {
    TProject* project = getProject();
    if (project == nullptr) return;
    if (FHost != nullptr) FHost->clearActiveControl();
    // Stored before anything else so that temporary tools activated by keyDown and the layer mover
    // start from the latest position.
    FLatestProjectPos = projectPos;
    controlTemporaryLayerMover(projectPos);
    TToolManager* manager = getToolManager();
    // While a temporary tool is active it takes the move, and the element stack gets none.
    if (manager != nullptr && manager->isTemporaryToolActive())
        manager->getTemporaryTool()->cursorMove(projectPos);
    else if (TCanvasElementStack* stack = elementStack(*project))
        stack->cursorMove(canvasPos, activeView());
    processPendingViewUpdates();
}

// The flag guards against re-entry while the layer mover runs. It is reset when that call throws,
// and the exception is then passed on. Nothing happens during a draw action.
void TDrawingFramework::controlTemporaryLayerMover(const TFloatPoint& projectPos) {
    if (FControllingTemporaryLayerMover || getCurrentDrawAction() != TCursorDrawAction::cdaNone) return;
    TToolManager* manager = getToolManager();
    TCanvasTool* layerMover = manager != nullptr ? manager->findTool(TToolIdentifier::tlMoveLayer) : nullptr;
    if (layerMover == nullptr) return;
    FControllingTemporaryLayerMover = true;
    try {
        layerMover->controlTemporaryOnFloatingPixels(projectPos);
    } catch (...) {
        FControllingTemporaryLayerMover = false;
        throw;
    }
    FControllingTemporaryLayerMover = false;
}

void TDrawingFramework::cursorDown(TExtendedMouseButton button, TShiftState extraKeys,
                                   const TFloatPoint& /*projectPos*/, TPoint canvasPos) {
    TProject* project = getProject();
    // After a double click, skipPendingMouseClick blocks this press. The matching release clears
    // the flag.
    if (isClosing() || project == nullptr || !hasBrush() || skipPendingMouseClick) return;
    // The current tablet pressure is applied before the press reaches any element, so a stroke
    // starts with it.
    if (isTabletPresent() && FPenInput->isPenOnSurface())
        processPenPressure(FPenInput->getTabletPressure(), false);
    const TExtendedMouseButton mapped = prepareMouseButtonBehavior(button, extraKeys);
    // A press that reaches no element must not end another button's
    // interaction with its release either.
    if (mapped == TExtendedMouseButton::embNone)
        FSuppressedReleases |= buttonBit(button);
    else
        FSuppressedReleases &= ~buttonBit(button);
    // A press reaches a temporary tool only through its interoperator element.
    if (TCanvasElementStack* stack = elementStack(*project))
        stack->cursorDown(canvasPos, activeView(), mapped, extraKeys);
    // Renders whatever the press made dirty before returning to the view.
    processPendingViewUpdates();
}

void TDrawingFramework::cursorUp(TExtendedMouseButton button, TShiftState extraKeys,
                                 const TFloatPoint& projectPos, TPoint canvasPos) {
    TProject* project = getProject();
    if (isClosing() || project == nullptr || !hasBrush()) return;
    // Consumes the flag that the double click or skipped press left behind, so only that one
    // release is dropped.
    if (skipPendingMouseClick) {
        skipPendingMouseClick = false;
        return;
    }
    // Recorded even when the release is suppressed.
    latestProjectCursorUpPosition = projectPos;
    const bool suppressed = (FSuppressedReleases & buttonBit(button)) != 0;
    // The bit is cleared here, so the button's next press decides suppression anew.
    FSuppressedReleases &= ~buttonBit(button);
    if (!suppressed) {
        TToolManager* manager = getToolManager();
        if (manager != nullptr && manager->isTemporaryToolActive())
            manager->getTemporaryTool()->cursorEndDraw(projectPos);
        else if (TCanvasElementStack* stack = elementStack(*project))
            stack->cursorUp(canvasPos, activeView(), button, extraKeys);
    }
    processPendingViewUpdates();
    // Runs even for a suppressed release, so a key stroke posted at the press is lifted. It runs
    // after rendering so the release effects are drawn first.
    finalizeMouseButtonBehavior(button);
    if (FPenInput != nullptr) FPenInput->setPenDown(false);
}

// Starts a cdaDoubleClick draw action on tools that support it. It then sets the flag that makes
// the framework ignore the next press and release.
void TDrawingFramework::cursorDoubleCick(const TFloatPoint& projectPos, TPoint /*canvasPos*/) {
    if (getProject() == nullptr) return;
    TCanvasTool* tool = activeTool();
    if (tool != nullptr && tool->getSupportsDoubleClick())
        tool->cursorStartDraw(TCursorDrawAction::cdaDoubleClick, projectPos);
    skipPendingMouseClick = true;
}

void TDrawingFramework::cursorEnter() {
    if (getProject() == nullptr) return;
    // Order: element stack first, then the active tool, then the app-wide cursor event, then
    // rendering.
    enterCanvasElements();
    const TFloatPoint position = getMouseProjectPos();
    if (TCanvasTool* tool = activeTool()) tool->cursorEnter(position);
    processAppEventNow(std::make_unique<TCursorEvent>(TCursorEventType::ceEnter, position));
    processPendingViewUpdates();
}

void TDrawingFramework::cursorLeave() {
    if (isClosing() || getProject() == nullptr || !hasBrush()) return;
    // Cleared so temporary tools activated by key strokes see no position while the mouse is
    // outside.
    FLatestProjectPos = TFloatPoint::asEmpty();
    leaveCanvasElements();
    if (TCanvasTool* tool = activeTool()) tool->cursorLeave();
    processAppEventNow(std::make_unique<TCursorEvent>(TCursorEventType::ceLeave, getMouseProjectPos()));
    processPendingViewUpdates();
}

TFloatPoint TDrawingFramework::getMouseProjectPos() const {
    IDrawingAreaView* area = getActiveDrawingArea();
    return area != nullptr ? area->getMouseProjectPos() : TFloatPoint::asEmpty();
}

void TDrawingFramework::cursorRefresh(bool allowMidOperation) {
    if (FActiveDrawingArea == nullptr) return;
    // A refresh during a draw action happens only when the caller allows it. Uses
    // FActiveDrawingArea with no magnify fallback.
    if (getCurrentDrawAction() != TCursorDrawAction::cdaNone && !allowMidOperation) return;
    enterCanvasElements();
    FActiveDrawingArea->mouseRefresh();
}

// ---------------------------------------------------------------------------
// Mouse-button behaviour

TExtendedMouseButton TDrawingFramework::prepareMouseButtonBehavior(TExtendedMouseButton button,
                                                                   TShiftState extraKeys) {
    // Left becomes right while the left-to-right shortcut is held, and right stays right. Middle
    // and the extra buttons follow their settings: the second draw action maps to right, a key
    // stroke posts a key, and any other behavior gives embNone.
    const TMouseButtonSettings* settings = nullptr;
    switch (button) {
    case TExtendedMouseButton::embLeft:
        if (FLeftToRightMouseButtonShortCut != 0 && FPenInput != nullptr &&
            FPenInput->isShortCutDown(FLeftToRightMouseButtonShortCut))
            return TExtendedMouseButton::embRight;
        return TExtendedMouseButton::embLeft;
    case TExtendedMouseButton::embRight:
        return TExtendedMouseButton::embRight;
    case TExtendedMouseButton::embMiddle:
        settings = &preferences.mouseButtonSettings.middle;
        break;
    case TExtendedMouseButton::embExtra1:
        settings = &preferences.mouseButtonSettings.extra1;
        break;
    case TExtendedMouseButton::embExtra2:
        settings = &preferences.mouseButtonSettings.extra2;
        break;
    default:
        return TExtendedMouseButton::embNone;
    }

    switch (settings->behavior) {
    case TMouseButtonBehavior::mbbSecondDrawAction:
        return TExtendedMouseButton::embRight;
    case TMouseButtonBehavior::mbbKeyStroke:
        break;
    default:
        return TExtendedMouseButton::embNone;
    }

    // A key stroke still held by another button is released first, so that
    // the main window never keeps a key down that no release will lift.
    if (FMouseButtonBehaviorShortCut != 0) finalizeMouseButtonBehavior(FMouseButtonBehaviorShortCutButton);
    FMouseButtonBehaviorShortCut = 0;

    const bool shift = extraKeys.contains(TShiftStateItem::ssShift);
    const bool ctrl = extraKeys.contains(TShiftStateItem::ssCtrl);
    const bool alt = extraKeys.contains(TShiftStateItem::ssAlt);
    const bool noModifier = !shift && !ctrl && !alt;
    // Only no modifier, a single modifier, or Ctrl+Alt (the AltGr slot) picks a stroke.
    // Shift+Ctrl, for example, picks none.
    TShortCut keyStroke = 0;
    if (noModifier)
        keyStroke = settings->keyStroke;
    else if (shift && !ctrl && !alt)
        keyStroke = settings->keyStrokeShift;
    else if (ctrl && !shift && !alt)
        keyStroke = settings->keyStrokeCtrl;
    else if (alt && !shift && !ctrl)
        keyStroke = settings->keyStrokeAlt;
    else if (ctrl && alt && !shift)
        keyStroke = settings->keyStrokeAltGr;

    // The stroke is remembered together with its button, so only that button's release lifts it.
    if (keyStroke != 0) {
        FMouseButtonBehaviorShortCut = keyStroke;
        FMouseButtonBehaviorShortCutButton = button;
        if (FHost != nullptr)
            FHost->postKeyMessage(shortCutKey(keyStroke), shortCutShiftState(keyStroke), true);
    }
    // Even with additionalLMB set, a press with Ctrl held gives embNone, so no element sees a left
    // press.
    return noModifier && settings->additionalLMB ? TExtendedMouseButton::embLeft
                                                 : TExtendedMouseButton::embNone;
}

// Posts the key release to the host and also runs KeyUp locally, so tool key toggles and the
// pressure lock see the release. The key is a local copy because KeyUp may zero it.
void TDrawingFramework::finalizeMouseButtonBehavior(TExtendedMouseButton button) {
    if (FMouseButtonBehaviorShortCut == 0 || button != FMouseButtonBehaviorShortCutButton) return;
    const TShortCut keyStroke = FMouseButtonBehaviorShortCut;
    uint16_t key = shortCutKey(keyStroke);
    const TShiftState shift = shortCutShiftState(keyStroke);
    if (FHost != nullptr) FHost->postKeyMessage(key, shift, false);
    KeyUp(key, shift);
    FMouseButtonBehaviorShortCut = 0;
}

// ---------------------------------------------------------------------------
// Pen pressure

bool TDrawingFramework::activeToolSupportsPressure() const {
    TCanvasTool* tool = activeTool();
    return tool != nullptr && tool->isDrawTool() && tool->supportsPressure();
}

void TDrawingFramework::sendUiUpdate(TUiUpdateElementsSet elements) {
    processAppEventNow(std::make_unique<TUiUpdateEvent>(elements));
}

// Pen-down state follows the sign of the pressure on every call. An unchanged pressure is skipped
// unless this is a reset, and a reset does not record its pressure. On reset the pen need not be
// on the canvas for the size, scale and animation settings to be reapplied. Each part that applies
// sends its own UI update.
void TDrawingFramework::processPenPressure(double pressure, bool reset) {
    if (!isTabletPresent()) return;
    FPenInput->setPenDown(pressure > 0);
    if (pressure == FLatestProcessedPressure && !reset) return;
    if (!reset) FLatestProcessedPressure = pressure;
    if (!activeToolSupportsPressure()) return;
    FPenInput->setPressure(pressure);
    const bool requirePenOnCanvas = !reset;
    if (FPenInput->canApplyBrushSize(requirePenOnCanvas)) {
        FPenInput->applyBrushSize();
        sendUiUpdate({TUiUpdateElements::ueBrushAttributes});
    }
    if (FPenInput->canApplyBrushScale(requirePenOnCanvas)) {
        FPenInput->applyBrushScale();
        sendUiUpdate({TUiUpdateElements::ueBrushAttributes});
    }
    if (FPenInput->canApplyAnimBrush(requirePenOnCanvas)) {
        FPenInput->applyAnimBrush();
        sendUiUpdate({TUiUpdateElements::ueBrushAttributes});
    }
}

// ---------------------------------------------------------------------------
// Keys

void TDrawingFramework::keyDown(uint16_t& key, TShiftState extraKeys) {
    TProject* project = getProject();
    if (project == nullptr) return;
    // Recorded for code that asks which shortcut is down.
    FActiveShortCut = makeShortCut(key, extraKeys);

    TToolManager* manager = getToolManager();
    TCanvasTool* tool = activeTool();
    // Temporary tools are offered the key only when the active tool does not use the shortcut, in
    // this order: canvas mover, layer mover, pipette.
    if (manager != nullptr && (tool == nullptr || !tool->isShortCutUsed(FActiveShortCut))) {
        if (TCanvasTool* mover = manager->findTool(TToolIdentifier::tlMoveCanvas))
            mover->activateTemporaryOnKeyStroke(FLatestProjectPos, key);
        if (TCanvasTool* layerMover = manager->findTool(TToolIdentifier::tlMoveLayer))
            layerMover->activateTemporaryOnKeyStroke(FLatestProjectPos, key);
        if (TCanvasTool* pipette = manager->findTool(TToolIdentifier::tlPipette))
            pipette->activateTemporaryOnKeyStroke(FLatestProjectPos, key);
    }

    // Read again because a temporary activation can change the active tool. A key toggle consumes
    // the key, and a zero key tells the caller it was handled.
    tool = activeTool();
    if (tool != nullptr && tool->processKeyToggle(key, extraKeys, true)) {
        key = 0;
        return;
    }
    if (processFloatingSelectionKey(*project, key, extraKeys)) return;

    struct TViewMove {
        const char* name;
        double dx;
        double dy;
    };
    // Slow moves shift the zoom centre by a tenth of the visible area, fast moves by a whole one.
    // For example, a visible width of 200 moves the centre 20 project pixels right on a slow move.
    static constexpr TViewMove slowMoves[] = {{"shortCutMoveViewRight", 0.1, 0},
                                              {"shortCutMoveViewleft", -0.1, 0},
                                              {"shortCutMoveViewUp", 0, -0.1},
                                              {"shortCutMoveViewDown", 0, 0.1}};
    static constexpr TViewMove fastMoves[] = {{"shortCutMoveViewRightFast", 1, 0},
                                              {"shortCutMoveViewLeftFast", -1, 0},
                                              {"shortCutMoveViewUpFast", 0, -1},
                                              {"shortCutMoveViewDownFast", 0, 1}};
    for (const TViewMove* group : {slowMoves, fastMoves}) {
        for (int i = 0; i < 4; ++i) {
            if (activeShortcutMatches(group[i].name, key, extraKeys)) {
                key = 0;
                moveView(group[i].dx, group[i].dy);
                break;
            }
        }
    }

    // A key consumed above is now 0, so it neither runs color cycling nor matches the pressure
    // lock.
    if (key == kNumpadMultiplyKey && FHost != nullptr) FHost->runColorCyclingPlayCommand();
    processLockPressureShortCut(makeShortCut(key, extraKeys), true);
}

void TDrawingFramework::KeyUp(uint16_t& key, TShiftState extraKeys) {
    if (getProject() == nullptr) return;
    // Keeps only the modifiers as the active shortcut once a key is released.
    FActiveShortCut = makeShortCut(0, extraKeys);
    processLockPressureShortCut(makeShortCut(key, extraKeys), false);
    if (TCanvasTool* tool = activeTool())
        if (tool->processKeyToggle(key, extraKeys, false)) key = 0;
    // Not during a draw action, so an operation in progress is not disturbed.
    cursorRefresh(false);
}

// The key is zeroed only when the project parts handled it, and rendering happens before
// returning.
bool TDrawingFramework::processFloatingSelectionKey(TProject& project, uint16_t& key, TShiftState extraKeys) {
    if (FProjectParts == nullptr || !FProjectParts->isFloatingSelectionActive(project)) return false;
    if (!FProjectParts->processFloatingSelectionKey(project, key, extraKeys, true)) return false;
    processPendingViewUpdates();
    key = 0;
    return true;
}

bool TDrawingFramework::isFloatingObjectShortCut(TShortCut shortCut) const {
    TProject* project = getProject();
    if (project == nullptr || FProjectParts == nullptr || !FProjectParts->isFloatingSelectionActive(*project))
        return false;
    return shortCutMatchesAny(floatingObjectShortCutNames(), shortCut);
}

// Checked in order: floating-object keys, temporary activation shortcuts (0 means none set), the
// active tool, then the view-moving shortcuts.
bool TDrawingFramework::isShortCutUsed(TShortCut shortCut) const {
    if (getProject() == nullptr) return false;
    if (isFloatingObjectShortCut(shortCut)) return true;
    if (TToolManager* manager = getToolManager()) {
        for (TToolIdentifier id : {TToolIdentifier::tlMoveLayer, TToolIdentifier::tlPipette}) {
            TCanvasTool* tool = manager->findTool(id);
            if (tool != nullptr && tool->getTemporaryActivationShortCut() != 0 &&
                tool->getTemporaryActivationShortCut() == shortCut)
                return true;
        }
    }
    if (TCanvasTool* tool = activeTool())
        if (tool->isShortCutUsed(shortCut)) return true;
    return shortCutMatchesAny(viewShortCutNames(), shortCut);
}

void TDrawingFramework::processLockPressureShortCut(TShortCut shortCut, bool down) {
    // Only the configured shortcut locks the pressure. Leaving the locked state posts a pressure
    // change event, which the event handler feeds back into processPenPressure.
    if (FLockPressureShortCut == 0 || FLockPressureShortCut != shortCut || FPenInput == nullptr) return;
    const bool wasLocked = FPenInput->getLockPressure();
    FPenInput->setLockPressure(down);
    if (wasLocked && !down)
        processAppEventNow(std::make_unique<TPenPressureChangeEvent>(FPenInput->getPressure()));
}

void TDrawingFramework::moveView(double deltaX, double deltaY) {
    IDrawingAreaView* view = getActiveDrawingArea();
    if (view == nullptr) return;
    const TRectangle visible = view->getVisibleProjectArea();
    TFloatPoint center = view->getZoomCenter();
    center.Fx += deltaX * visible.width;
    center.Fy += deltaY * visible.height;
    view->setZoomCenter(center);
    cursorRefresh(false);
    // Lets the follower view track the moved viewport.
    repositionViews(view->getViewPortProject(), false);
}

// ---------------------------------------------------------------------------
// View updates

void TDrawingFramework::includeForViewUpdate(TViewUpdateMode mode, const TRectangle& area) {
    // vumAll queues the area for pixels and overlays, vumOverlaysOnly for overlays only. Areas
    // pile up until processPendingViewUpdates.
    if (mode == TViewUpdateMode::vumAll) FPendingPixelRenderArea.add(area);
    FPendingOverlayRenderArea.add(area);
}

// Steps in order: prepare, collect, render into each view, finalize, clear. Pixel areas are
// clipped to the project size. With ignoreViewUpdates set, rendering is skipped but finalizing and
// clearing still run, so those areas are dropped.
void TDrawingFramework::processPendingViewUpdates() {
    TProject* project = getProject();
    if (project == nullptr) return;
    TCanvasElementStack* stack = elementStack(*project);
    TProjectLayerStack* layers = layerStack(*project);

    // Overlays may lie outside the project (the canvas margin): not clipped.
    TRectangleList overlayAreas;
    if (stack != nullptr) {
        stack->prepareRendering();
        stack->collectAreasToRender(std::string(), overlayAreas);
    }
    overlayAreas.append(FPendingOverlayRenderArea);
    overlayAreas.optimize();

    TRectangleList pixelAreas;
    pixelAreas.append(FPendingPixelRenderArea);
    if (layers != nullptr) {
        layers->prepareRendering();
        layers->collectAreasToRender(pixelAreas);
    }
    pixelAreas.clip(project->getSizeAsRectangle());
    pixelAreas.optimize();

    if (!ignoreViewUpdates) {
        if (magnifyFrame != nullptr) renderView(*magnifyFrame, stack, pixelAreas, overlayAreas);
        if (animationFrame != nullptr) renderView(*animationFrame, stack, pixelAreas, overlayAreas);
    }

    if (stack != nullptr) stack->finalizeRendering();
    if (layers != nullptr) layers->finalizeRendering();
    FPendingPixelRenderArea.clear();
    FPendingOverlayRenderArea.clear();
}

// The element stack's areas for this view's canvas id are added to the shared overlay areas. Frame
// -1 means the shown frame.
void TDrawingFramework::renderView(IDrawingAreaView& view, TCanvasElementStack* stack,
                                   const TRectangleList& pixelAreas, const TRectangleList& overlayAreas) {
    TRectangleList viewOverlayAreas;
    if (stack != nullptr) stack->collectAreasToRender(view.getCanvasId(), viewOverlayAreas);
    viewOverlayAreas.append(overlayAreas);
    view.renderCanvas(pixelAreas, viewOverlayAreas, -1);
}

void TDrawingFramework::updateViews(TViewUpdateMode mode) {
    if (getProject() == nullptr) return;
    updateViews(mode, getOverallProjectViewsArea());
}

// Renders at once, bypassing the element stack and the pending lists. vumOverlaysOnly sends an
// empty pixel list.
void TDrawingFramework::updateViews(TViewUpdateMode mode, const TRectangle& area) {
    if (ignoreViewUpdates) return;
    TRectangleList pixelAreas;
    if (mode == TViewUpdateMode::vumAll) pixelAreas.add(area);
    TRectangleList overlayAreas;
    overlayAreas.add(area);
    if (magnifyFrame != nullptr) magnifyFrame->renderCanvas(pixelAreas, overlayAreas, -1);
    if (animationFrame != nullptr) animationFrame->renderCanvas(pixelAreas, overlayAreas, -1);
}

// The union of the visible areas. Stays default when neither view exists.
TRectangle TDrawingFramework::getOverallProjectViewsArea() const {
    TRectangle result;
    if (magnifyFrame != nullptr) result.include(magnifyFrame->getVisibleProjectArea());
    if (animationFrame != nullptr) result.include(animationFrame->getVisibleProjectArea());
    return result;
}

// Which view follows: leaving the magnify view, the animation view follows if its preset says so.
// Leaving the animation view, the magnify view follows if its preset says so. Any other view is
// always followed by the magnify view. Pending updates are rendered before the follower moves. For
// example, left 10 and width 5 give a centre x of 12.5.
void TDrawingFramework::repositionViews(const TRectangle& areaToEnsure, bool forceCenter) {
    IDrawingAreaView* view = getActiveDrawingArea();
    if (view == nullptr) return;
    IDrawingAreaView* follower = nullptr;
    if (view == magnifyFrame)
        follower = appPresets.animWindowFollowsMagnify ? animationFrame : nullptr;
    else if (view == animationFrame)
        follower = appPresets.magnifyWindowFollowsPreview ? magnifyFrame : nullptr;
    else
        follower = magnifyFrame;
    if (follower == nullptr) return;
    processPendingViewUpdates();
    if (forceCenter)
        follower->centerDrawingArea(TFloatPoint::from(areaToEnsure.left + areaToEnsure.width / 2.0,
                                                      areaToEnsure.top + areaToEnsure.height / 2.0));
    else
        follower->focusArea(areaToEnsure);
}

void TDrawingFramework::repositionViews(const TFloatPoint& projectPositionToMakeVisible, bool forceCenter) {
    if (projectPositionToMakeVisible.isEmpty()) return;
    // An empty position is ignored. Otherwise the point becomes a one-pixel area.
    const TPoint pixel = projectPositionToMakeVisible.intPoint(false);
    repositionViews(TRectangle::fromValues(pixel.x, pixel.y, 1, 1), forceCenter);
}

void TDrawingFramework::rearrangeDrawingAreas() {
    if (animationFrame != nullptr) animationFrame->rearrangeDrawingArea();
    if (magnifyFrame != nullptr) magnifyFrame->rearrangeDrawingArea();
}

// Marks the brush-preview overlay changed so its area is collected and drawn by the render pass
// that follows.
void TDrawingFramework::processBrushChange() {
    TProject* project = getProject();
    if (project == nullptr) return;
    if (TProjectLayerStack* layers = layerStack(*project))
        if (TProjectOverlay* overlay = layers->getOverlays().find(kBrushPreviewOverlayId))
            overlay->setHasChanged(true);
    processPendingViewUpdates();
}

// ---------------------------------------------------------------------------
// Tiles, animation painting, stereo values

bool TDrawingFramework::isTileToolInUse(TTileMapUpdateMode mode) const {
    // True only when tile mapping and its sync mode are on, the update mode matches, and a drawing
    // tool is active.
    TProject* project = getProject();
    TToolManager* manager = getToolManager();
    if (project == nullptr || FProjectParts == nullptr || manager == nullptr) return false;
    const TProjectTileMappingState state = FProjectParts->getTileMappingState(*project);
    return state.enabled && state.syncModeEnabled && state.updateMode == mode &&
           manager->isDrawingToolActive();
}

bool TDrawingFramework::isTileModificationToolInUse() const {
    return isTileToolInUse(TTileMapUpdateMode::tmumModifyTiles);
}

bool TDrawingFramework::isTilePlacementToolInUse() const {
    return isTileToolInUse(TTileMapUpdateMode::tmumPlaceTiles);
}

void TDrawingFramework::processAnimPaintingFrameSwitch() {
    if (FHost != nullptr) FHost->runNextFrameCommand();
}

void TDrawingFramework::applyLatestOffsetToStereoDrawingShiftValue(int32_t index) {
    TProject* project = getProject();
    // Negative indices are ignored. An index past the end grows the list and fills every new slot
    // with the current delta. For example, size 1 and index 3 set slots 1 to 3.
    if (project == nullptr || FProjectParts == nullptr || index < 0) return;
    const int32_t value = FProjectParts->getStereoOffsetDelta(*project);
    if (FStereoDrawingShiftValues.size() < size_t(index) + 1)
        FStereoDrawingShiftValues.resize(size_t(index) + 1, value);
    FStereoDrawingShiftValues[size_t(index)] = value;
}

void TDrawingFramework::removeFirstStereoDrawingShiftValue() {
    if (!FStereoDrawingShiftValues.empty())
        FStereoDrawingShiftValues.erase(FStereoDrawingShiftValues.begin());
}

// Writes the first recorded value back as the project's offset delta before clearing. An empty
// list leaves the delta as it is.
void TDrawingFramework::resetStereoDrawingShiftValues() {
    TProject* project = getProject();
    if (project != nullptr && FProjectParts != nullptr && !FStereoDrawingShiftValues.empty())
        FProjectParts->setStereoOffsetDelta(*project, FStereoDrawingShiftValues.front());
    FStereoDrawingShiftValues.clear();
}

// ---------------------------------------------------------------------------
// Event handler

bool TDrawingFrameworkAppEventHandler::isBrushEvent(const TAppEvent& event) {
    // Brush events are recognised by their dynamic type only.
    return dynamic_cast<const TBrushModificationEvent*>(&event) != nullptr ||
           dynamic_cast<const TBrushRedefinitionEvent*>(&event) != nullptr ||
           dynamic_cast<const TBrushActiveFrameChangedEvent*>(&event) != nullptr;
}

bool TDrawingFrameworkAppEventHandler::canProcess(const TAppEvent& event) {
    // UI updates are accepted only when they carry one of these elements, and all others are
    // refused.
    if (const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event)) {
        const TUiUpdateElementsSet elements = update->getElements();
        return elements.contains(TUiUpdateElements::ueActiveFramePixelDisplay) ||
               elements.contains(TUiUpdateElements::ueCanvasOverlaysChanged) ||
               elements.contains(TUiUpdateElements::uePixelSelectionChanged) ||
               elements.contains(TUiUpdateElements::ueColorPalettes);
    }
    return dynamic_cast<const TPenPressureChangeEvent*>(&event) != nullptr ||
           dynamic_cast<const TPenPressureSettingsResetEvent*>(&event) != nullptr ||
           dynamic_cast<const TRenderCanvasEvent*>(&event) != nullptr ||
           dynamic_cast<const TCursorRefreshEvent*>(&event) != nullptr || isBrushEvent(event);
}

void TDrawingFrameworkAppEventHandler::process(TAppEvent& event) {
    // With no project shown, accepted events are dropped.
    TDrawingFramework& framework = *FDrawingFramework;
    if (framework.getProject() == nullptr) return;
    if (const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event)) {
        const TUiUpdateElementsSet elements = update->getElements();
        // The first matching branch wins. Pixel-display or palette changes redraw everything,
        // while overlay or selection changes redraw overlays only.
        if (elements.contains(TUiUpdateElements::ueActiveFramePixelDisplay) ||
            elements.contains(TUiUpdateElements::ueColorPalettes))
            framework.updateViews(TViewUpdateMode::vumAll);
        else if (elements.contains(TUiUpdateElements::ueCanvasOverlaysChanged) ||
                 elements.contains(TUiUpdateElements::uePixelSelectionChanged))
            framework.updateViews(TViewUpdateMode::vumOverlaysOnly);
        return;
    }
    if (const auto* render = dynamic_cast<const TRenderCanvasEvent*>(&event)) {
        // Redraws just the area the event carries.
        framework.updateViews(TViewUpdateMode::vumAll, render->getArea());
        return;
    }
    if (dynamic_cast<const TCursorRefreshEvent*>(&event) != nullptr) {
        framework.cursorRefresh(false);
        return;
    }
    if (const auto* pressure = dynamic_cast<const TPenPressureChangeEvent*>(&event)) {
        framework.processPenPressure(pressure->getPressure(), false);
        return;
    }
    if (dynamic_cast<const TPenPressureSettingsResetEvent*>(&event) != nullptr) {
        // A reset reapplies the pressure settings even with the pen lifted.
        framework.processPenPressure(0, true);
        return;
    }
    if (isBrushEvent(event)) framework.processBrushChange();
}

// ---------------------------------------------------------------------------
// Process-wide instance

void createDrawingFramework() {
    // A second call keeps the existing instance. The pen input and project parts are wired in
    // after construction.
    if (gDrawingFramework) return;
    gDrawingFramework = std::make_unique<TDrawingFramework>();
    gDrawingFramework->setPenInput(&gPenInput);
    gDrawingFramework->setProjectParts(&gProjectParts);
}

void freeDrawingFramework() {
    // Destroying the instance removes its event handler from the queue.
    gDrawingFramework.reset();
}

TDrawingFramework* getDrawingFramework() {
    return gDrawingFramework.get();
}

} // namespace qv
