/*
 * Pans the active drawing area by dragging, either as the chosen tool or temporarily while its
 * activation key is held. A press stores the cursor's canvas position and the project point at the
 * view centre. Each move recentres the view so that point shifts by the canvas travel converted to
 * project units, and the other views are repositioned to match. Key handling starts and releases
 * the temporary mode through the tool manager.
 */
#include "tools/apMoveCanvasTool.h"

#include <memory>

#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFramework.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "tools/apPickingToolServices.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace {

constexpr TCursor cMoveCanvasCursor = 20;

bool isMoveCanvasModifierKey(uint16_t key) {
    // Modifier keys held alongside the activation key do not end the temporary mode.
    return key == vk::Shift || key == vk::Control || key == vk::Menu;
}

// The canvas pixel that shows the project position in the view now. The
// cursor's project position was computed from its canvas position with the
// same view, so this gives that canvas position back.
TPoint moveCanvasCursorCanvasPos(const IDrawingAreaView& view, const TFloatPoint& projectPos) {
    return TCanvasCoordinateCalculator::build(view).projectToCanvas(projectPos, true);
}

} // namespace

TMoveCanvasTool::TMoveCanvasTool(TDrawingFramework* drawingFramework) : TCanvasTool(drawingFramework) {
    FRespectLayerVisibility = false;
    FRequiresLayerWithFrames = false;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = false;
    FAutoScroll = false;
    FSupportsDoubleClick = false;
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
}

std::string TMoveCanvasTool::getHint() const {
    return getText("STRING_CONST.tool.moveCanvas.usage.hint");
}

TCursor TMoveCanvasTool::getCursor() const {
    const TCursor cursor = TCanvasTool::getCursor();
    return cursor == crDefault ? cMoveCanvasCursor : cursor;
}

bool TMoveCanvasTool::prepare() {
    const bool prepared = TCanvasTool::prepare();
    FMoveStartProjectOnCanvasCenterPosition = TFloatPoint::asEmpty();
    return prepared;
}

uint16_t TMoveCanvasTool::getActivationKey() const {
    // The modifier bits are stripped, so only the key part of the shortcut activates the tool.
    return uint16_t(FTemporaryActivationShortCut & ~scModifierMask);
}

bool TMoveCanvasTool::isTemporary() const {
    const TToolManager* manager = getToolManager();
    return manager != nullptr && manager->getTemporaryTool() == this;
}

void TMoveCanvasTool::startDrawing(const TFloatPoint& projectPos) {
    IDrawingAreaView* view = getActiveDrawingArea();
    if (view == nullptr || projectPos.isEmpty()) {
        // An empty start position makes continueDrawing ignore the following moves.
        FMoveStartProjectOnCanvasCenterPosition = TFloatPoint::asEmpty();
        return;
    }
    FMoveStartCursorCanvasPosition = moveCanvasCursorCanvasPos(*view, projectPos);
    FMoveStartProjectOnCanvasCenterPosition = view->getZoomCenter();
}

void TMoveCanvasTool::continueDrawing(const TFloatPoint& projectPos) {
    IDrawingAreaView* view = getActiveDrawingArea();
    if (FActiveDrawAction == TCursorDrawAction::cdaForeground && view != nullptr && !projectPos.isEmpty() &&
        !FMoveStartProjectOnCanvasCenterPosition.isEmpty()) {
        const TPoint canvasPos = moveCanvasCursorCanvasPos(*view, projectPos);
        const TPoint pixelSize = view->getPixelSize();
        const double scale = view->getScale();
        // Guards the divisions below against a zero or negative scale or pixel size.
        if (scale > 0 && pixelSize.x > 0 && pixelSize.y > 0) {
            // The canvas-to-project multiplier of each axis.
            const double multiplierX = 1.0 / (scale * pixelSize.x);
            const double multiplierY = 1.0 / (scale * pixelSize.y);
            // The centre moves opposite to the cursor so the picture follows it. Example: scale 2
            // and pixel size 1, with the cursor 10 canvas pixels to the right, moves the centre 5
            // project units left. Measuring from the start position each time keeps rounding from
            // adding up.
            const TFloatPoint center =
                TFloatPoint::from(FMoveStartProjectOnCanvasCenterPosition.Fx -
                                      (canvasPos.x - FMoveStartCursorCanvasPosition.x) * multiplierX,
                                  FMoveStartProjectOnCanvasCenterPosition.Fy -
                                      (canvasPos.y - FMoveStartCursorCanvasPosition.y) * multiplierY);
            view->centerDrawingArea(center);
            if (TDrawingFramework* framework = getDrawingFramework())
                framework->repositionViews(center, true);
        }
    }
    TDrawingFramework* framework = getDrawingFramework();
    // The framework's mouse position is preferred for the displayed coordinates; projectPos is
    // used when the framework is absent or reports an empty position.
    const TFloatPoint mouse = framework != nullptr ? framework->getMouseProjectPos() : projectPos;
    processAppEventNow(
        std::make_unique<TCursorPositionInfoEvent>(mouse.isEmpty() ? projectPos : mouse, false));
}

void TMoveCanvasTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    finish();
}

bool TMoveCanvasTool::isShortCutUsed(TShortCut shortCut) const {
    const uint16_t activationKey = getActivationKey();
    // Compares only the generic key of the shortcut, ignoring modifiers, so the same key with any
    // modifiers counts as used.
    return activationKey != 0 && pickingGenericKey(uint16_t(shortCut & ~scModifierMask)) == activationKey;
}

void TMoveCanvasTool::activateTemporaryOnKeyStroke(const TFloatPoint& /*position*/, uint16_t key) {
    TToolManager* manager = getToolManager();
    if (manager == nullptr || getActiveProject() == nullptr) return;
    TCanvasTool* inUse = manager->getActiveTool(false);
    if (inUse == this || manager->getActiveTool(true) == this) return;
    const uint16_t activationKey = getActivationKey();
    if (activationKey == 0 || pickingGenericKey(key) != activationKey) return;
    // A tool that uses the same shortcut itself, or is in the middle of a stroke, keeps the key.
    if (inUse != nullptr && (inUse->isShortCutUsed(FTemporaryActivationShortCut) ||
                             inUse->getActiveDrawAction() != TCursorDrawAction::cdaNone))
        return;
    TDrawingFramework* framework = getDrawingFramework();
    manager->setTemporaryTool(this, framework != nullptr ? framework->getActiveDrawingArea() : nullptr,
                              false);
}

bool TMoveCanvasTool::processKeyToggle(uint16_t& key, TShiftState /*extraKeys*/, bool down) {
    TToolManager* manager = getToolManager();
    if (manager == nullptr || !isTemporary()) return false;
    const uint16_t generic = pickingGenericKey(key);
    const uint16_t activationKey = getActivationKey();
    // A repeated press of the activation key itself does not count as another key, so holding the
    // key keeps the tool.
    const bool otherKeyPressed = down && !isMoveCanvasModifierKey(generic) && generic != activationKey;
    const bool holdKeyReleased = !down && generic == activationKey;
    if (!otherKeyPressed && !holdKeyReleased) return false;
    // Returning true consumes the key that ended the temporary mode.
    manager->releaseTemporaryTool();
    return true;
}

} // namespace qv
