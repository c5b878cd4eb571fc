/*
 * Runs a tool that reshapes either the brush or the floating canvas pixels through a four-point
 * transformation handler. The constructor wires the handler's callbacks to the tool. prepare()
 * places the handler, registers an event-queue handler and builds the frame processor, mapper and
 * transformation provider that the preview overlay shares. Queue events reach processAppEvent only
 * while the tool is active. Brush sources start in tmPlace, where the handler follows the cursor,
 * and endDrawing switches them to tmTransform. finish() writes the result to the brush or canvas,
 * while stop() cancels; both reset the tool and return to the previous tool, and memory failures
 * of the provider are reported through notifyOutOfMemory.
 */
#include "tools/apAbstractFourPointPixelTransformationTool.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "canvas/laFloatingPixelsOverlay.h"
#include "core/apBooleanMap.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/layers/apLayerDataProvider.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apSelectionUtils.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
#include "tools/apFourPointTransformationOperation.h"
#include "tools/apFourPointTransformationProvider.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/apToolSettingsEvents.h"

namespace qv {

namespace fourpointpixeltool {

// Adapter registered in the application event queue. It holds a reference to the tool, so the tool
// unregisters it in reset() and in its destructor before the reference could dangle.
class TFourPointPixelToolEventHandler : public TAppEventHandler {
public:
    explicit TFourPointPixelToolEventHandler(TAbstractFourPointPixelTransformationTool& tool) : FTool(tool) {}
    // Only these six event kinds are forwarded. Any other event never reaches processAppEvent.
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TTransformationSettingsChangedEvent*>(&event) != nullptr ||
               dynamic_cast<const TBrushActiveFrameChangedEvent*>(&event) != nullptr ||
               dynamic_cast<const TBrushModificationEvent*>(&event) != nullptr ||
               dynamic_cast<const TBrushRedefinitionEvent*>(&event) != nullptr ||
               dynamic_cast<const TTransformationOperationTriggered*>(&event) != nullptr ||
               dynamic_cast<const TProjectEvent*>(&event) != nullptr;
    }
    // Forwards unconditionally. processAppEvent itself drops events while the tool is inactive.
    void process(TAppEvent& event) override { FTool.processAppEvent(event); }

private:
    TAbstractFourPointPixelTransformationTool& FTool;
};

// Prefers the drawing framework's per-project canvas element stack. It falls back to the project's
// own stack when there is no framework or the framework has no project parts.
TCanvasElementStack* fourPointElementStack(TProject& project) {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework != nullptr && framework->getProjectParts() != nullptr)
        return framework->getProjectParts()->getCanvasElementStack(project);
    return project.getCanvasElementStack();
}

// Flushes queued view redraws. Without a drawing framework this does nothing.
void processPendingFourPointViewUpdates() {
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

// Display text of the finish-operation shortcut. It is an empty string when the shortcut lookup
// throws a logic_error, so hint building never fails on it.
std::string finishKeyText() {
    try {
        return shortCutToDisplayText(activeShortcuts().findByName("shortCutFinishOperation").shortCut);
    } catch (const std::logic_error&) {
        return {};
    }
}

// Replaces the first occurrence only and returns the text unchanged when there is none. For
// example, ("Press %1 or %1", "%1", "Enter") gives "Press Enter or %1".
std::string replaceFirst(std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

} // namespace fourpointpixeltool

// The handler is owned through a unique_ptr for the tool's whole life, so callbacks capturing this
// cannot outlive the tool. onTransformationChanged is left unset here; prepare() sets it and
// reset() clears it.
TAbstractFourPointPixelTransformationTool::TAbstractFourPointPixelTransformationTool(
    TDrawingFramework* drawingFramework, TFourPointTransformationHandler::TMode mode)
    : TAbstractPixelTransformationTool(drawingFramework),
      FFourPointTransformationHandler(std::make_unique<TFourPointTransformationHandler>(mode)) {
    // This tool offers no temporary pipette or layer mover while it runs, and it scrolls the
    // canvas automatically.
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = false;
    FAutoScroll = true;
    TFourPointTransformationHandler& handler = *FFourPointTransformationHandler;
    // A handle under the cursor changes the canvas options and the hint the UI shows, so a
    // canvas-options event goes out before the object info.
    handler.onCursorEnterHandle = [this](TFourPointTransformationHandler::THandleType) {
        processAppEventNow(std::make_unique<TToolEvent>(
            TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
        sendObjectInfo();
    };
    // Leaving a handle needs no reaction; the next cursor move sends the info again.
    handler.onCursorLeaveHandle = [](TFourPointTransformationHandler::THandleType) {};
    handler.onCanvasCursorMove = [this](const TFloatPoint&) { sendObjectInfo(); };
    handler.onOperationOptionsChanged = [this] {
        processAppEventNow(std::make_unique<TToolEvent>(
            TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
        sendObjectInfo();
    };
    // Stamping succeeds only while a place key is held; see placeStamp.
    handler.onStamp = [this](const TFloatPoint&) { return placeStamp(); };
    // Each finished drag becomes one undoable history entry holding the new and the previous
    // transformation. Without an active project nothing is recorded.
    handler.onTansformationChangeFinalized = [this](TFourPointTransformation& previous) {
        TProject* project = getActiveProject();
        if (project == nullptr) return;
        TOperationHistory& history = project->getOperationHistory();
        history.append(std::make_unique<TFourPointTransformationOperation>(
            &history, std::string(), FFourPointTransformationHandler->getTransformation(), previous));
    };
    // Cursor action processors are added in this order: position info first, then the default tool
    // processor.
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
}

// Removes the queued adapter, which holds a reference to this tool.
TAbstractFourPointPixelTransformationTool::~TAbstractFourPointPixelTransformationTool() {
    unregisterEventHandler();
}

// Idempotent per queue. It returns when there is no queue or an adapter is already registered with
// this same queue.
void TAbstractFourPointPixelTransformationTool::registerEventHandler() {
    TAppEventQueue* queue = getAppEventQueue();
    if (queue == nullptr || (FAppEventHandler != nullptr && FAppEventHandlerQueue == queue)) return;
    auto handler = std::make_unique<fourpointpixeltool::TFourPointPixelToolEventHandler>(*this);
    // Keeps a raw pointer to the adapter before ownership moves into the queue, so
    // unregisterEventHandler can name it for removal later.
    FAppEventHandler = handler.get();
    FAppEventHandlerQueue = queue;
    queue->addHandler(std::move(handler));
}

// Removes the adapter only when the current queue is the one it was added to. Both fields are
// cleared in every case, so a second call does nothing.
void TAbstractFourPointPixelTransformationTool::unregisterEventHandler() {
    if (FAppEventHandler != nullptr && FAppEventHandlerQueue != nullptr &&
        getAppEventQueue() == FAppEventHandlerQueue)
        FAppEventHandlerQueue->removeHandler(FAppEventHandler);
    FAppEventHandler = nullptr;
    FAppEventHandlerQueue = nullptr;
}

// Brings the tool back to idle. It drops pixels that finish() rendered, hides the preview and the
// handler's canvas elements, detaches the change callback and the event adapter, and clears the
// shown object size.
void TAbstractFourPointPixelTransformationTool::reset() {
    TAbstractPixelTransformationTool::reset();
    FPreparedPixels.reset();
    FPixelsPrepared = false;
    hidePreview();
    FFourPointTransformationHandler->tearDown();
    // Without this, later handler changes would still call transformationChanged on an idle tool.
    FFourPointTransformationHandler->onTransformationChanged = nullptr;
    unregisterEventHandler();
    processAppEventNow(std::make_unique<TToolEvent>(
        TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
    processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
}

// Returns false, with the tool reset, when the base preparation fails or no canvas element stack
// is found. In the second case the history is first rolled back to the bookmark and the floating
// selection restored.
bool TAbstractFourPointPixelTransformationTool::prepare() {
    if (!TAbstractPixelTransformationTool::prepare()) {
        reset();
        return false;
    }
    TProject* project = getActiveProject();
    TCanvasElementStack* stack =
        project != nullptr ? fourpointpixeltool::fourPointElementStack(*project) : nullptr;
    if (stack == nullptr) {
        rollBackToBookmark();
        restoreFloatingSelection();
        reset();
        return false;
    }
    TFourPointTransformationHandler& handler = *FFourPointTransformationHandler;
    transformationSettings.showHandles = true;
    // Every handler change goes through transformationChanged, which refreshes the preview and
    // reverts on memory failure.
    handler.onTransformationChanged = [this](TFourPointTransformation&, TFourPointTransformation& current) {
        transformationChanged(current);
    };
    handler.setRelativeReferencePoint(transformationSettings.relativeReferencePoint);
    registerEventHandler();
    // A brush starts at the cursor and docks the reference point to the brush handle. Canvas
    // pixels start at the floating definition's project area with handles shown at once.
    if (FSourceType == TSourceType::stBrush) {
        const TFloatPoint current = getCurrentPosition();
        const TPoint brushSize = FBrush != nullptr ? FBrush->getSizeAsPoint() : TPoint{1, 1};
        // With no cursor position the brush is put fully above and left of the origin. For
        // example, a 16x8 brush gets the top-left (-16, -8).
        const TFloatPoint position =
            current.isEmpty() ? TFloatPoint{double(-brushSize.x), double(-brushSize.y)} : current;
        handler.setup(*stack, position, getSourceSize(), brushSize);
        dockReferencePointToBrushHandle();
    } else {
        const TRectangle area = FFloatingPixelDefinition != nullptr
                                    ? FFloatingPixelDefinition->getProjectArea()
                                    : TRectangle::emptyRectangle();
        // Without a floating definition the empty rectangle's top-left and size are used.
        handler.setup(*stack, TFloatPoint::from(area.getTopLeft()), getSourceSize(), area.getSizeAsPoint());
        showTransformationHandles();
    }
    // Builds the processing for the preview and redraws the overlay. It must come after
    // handler.setup so the provider reads the placed transformation.
    refreshProcessing(true, true);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
    fourpointpixeltool::processPendingFourPointViewUpdates();
    return true;
}

// Commits the transformation. For a canvas transform, the result is rendered while the tool is
// still active, and a failure returns before the base finish, so the tool stays active and nothing
// changes.
void TAbstractFourPointPixelTransformationTool::finish() {
    const bool wasActive = FActive;
    if (wasActive && FMode == TMode::tmTransform && FSourceType == TSourceType::stCanvas) {
        // The result is rendered before anything changes: when it cannot be
        // had, the user is told and the tool runs on with nothing lost.
        bool failed = false;
        FPreparedPixels = buildTransformedPixels(true, failed);
        if (failed) {
            notifyOutOfMemory();
            return;
        }
        // Tells applyToCanvas to place these pixels rather than render again. A null result then
        // places nothing.
        FPixelsPrepared = true;
    }
    // The base finish runs only after the render succeeded. If the tool was not active, only the
    // base finish happens.
    TAbstractPixelTransformationTool::finish();
    if (!wasActive) return;
    if (FMode == TMode::tmTransform) postProcessAndStoreChanges();
    FPreparedPixels.reset();
    FPixelsPrepared = false;
    // applyToBrush and applyToCanvas have already set the undo bookmark to -1 when they ran before
    // this.
    rollBackToBookmark();
    reset();
    refreshCursorAndViews();
    returnToPreviousTool();
}

// Cancels the transformation.
void TAbstractFourPointPixelTransformationTool::stop(bool toolSwitch) {
    const bool wasActive = FActive;
    TAbstractPixelTransformationTool::stop(toolSwitch);
    if (!wasActive) return;
    reset();
    refreshCursorAndViews();
    // On a tool switch the tool manager is not asked for the previous tool here.
    if (!toolSwitch) returnToPreviousTool();
}

// Drops floating pixels created for a canvas transform without placing them, and removes the
// selection as well. Any other state is simply cancelled through stop(false).
void TAbstractFourPointPixelTransformationTool::removeAndStop() {
    if (!FActive) return;
    if (FSourceType == TSourceType::stCanvas && FMode == TMode::tmTransform) {
        if (TFloatingPixelsOverlay* overlay = getPixelTransformationOverlay()) overlay->tearDown();
        // place=false leaves the canvas without the transformed pixels; removeSelection=true also
        // removes the pixel selection.
        applyToCanvas(false, true);
        reset();
        refreshCursorAndViews();
        returnToPreviousTool();
    } else {
        stop(false);
    }
}

// Brush sources go back to the last brush drawing tool, canvas sources to the tool used before.
// Without a tool manager nothing happens.
void TAbstractFourPointPixelTransformationTool::returnToPreviousTool() {
    TToolManager* manager = getToolManager();
    if (manager == nullptr) return;
    if (FSourceType == TSourceType::stBrush)
        manager->gotoLastBrushDrawTool(false);
    else
        manager->gotoPreviousTool();
}

// Place mode has a fixed hint. In transform mode a non-empty hint from the handler wins; otherwise
// a source-specific text is used.
std::string TAbstractFourPointPixelTransformationTool::getHint() const {
    if (FMode == TMode::tmPlace)
        return getText("STRING_CONST.tool.fourPointBrushTransformations.place.usage.hint");
    std::string hint = FFourPointTransformationHandler->getHint();
    if (!hint.empty()) return hint;
    const char* key =
        FSourceType == TSourceType::stBrush
            ? "STRING_CONST.tool.fourPointBrushTransformations.transform.usage.hint"
            : "STRING_CONST.tool.fourPointFloatingSelectionTransformations.transform.usage.hint";
    // "%1" becomes the finish shortcut text, or is removed when that shortcut could not be found.
    return fourpointpixeltool::replaceFirst(getText(key), "%1", fourpointpixeltool::finishKeyText());
}

// A non-default cursor from the base class wins. Only in transform mode does the handler pick the
// cursor.
TCursor TAbstractFourPointPixelTransformationTool::getCursor() const {
    const TCursor base = TCanvasTool::getCursor();
    if (base != crDefault) return base;
    if (FMode == TMode::tmTransform) return FFourPointTransformationHandler->getCursor();
    return crDefault;
}

// A shortcut counts as used if the base uses it, if it is the toggle-handles shortcut, or, in
// transform mode, if the handler uses it.
bool TAbstractFourPointPixelTransformationTool::isShortCutUsed(TShortCut shortCut) const {
    if (TAbstractPixelTransformationTool::isShortCutUsed(shortCut)) return true;
    // When the shortcut lookup throws, the answer is false and the handler is not asked.
    try {
        if (activeShortcuts().matches("shortCutToggleObjectTransformationHandles", shortCut)) return true;
    } catch (const std::logic_error&) {
        return false;
    }
    return FMode == TMode::tmTransform && FFourPointTransformationHandler->isShortCutUsed(shortCut);
}

// Returns true when the base or the handler consumed the key. The handles toggle and the
// floating-object removal below act on key-down without changing the result.
bool TAbstractFourPointPixelTransformationTool::processKeyToggle(uint16_t& key, TShiftState extraKeys,
                                                                 bool down) {
    bool result = TAbstractPixelTransformationTool::processKeyToggle(key, extraKeys, down);
    // A key the base consumed, or any key in tmNone, goes no further.
    if (result || FMode == TMode::tmNone) return result;
    if (FMode == TMode::tmTransform &&
        FFourPointTransformationHandler->processKeyToggle(key, extraKeys, down)) {
        result = true;
        fourpointpixeltool::processPendingFourPointViewUpdates();
        sendObjectInfo();
    }
    // These shortcuts are checked even when the handler already consumed the key.
    if (down) {
        if (activeShortcutMatches("shortCutToggleObjectTransformationHandles", key, extraKeys)) {
            transformationSettings.showHandles = !transformationSettings.showHandles;
            applyHandlesVisibility();
            processAppEventNow(std::make_unique<TTransformationSettingsChangedEvent>(
                transformationSettings,
                TTransformationSettingsElements{TTransformationSettingsElement::tsHandlesVisibility}));
        } else if (FMode == TMode::tmTransform && FSourceType == TSourceType::stCanvas &&
                   activeShortcutMatches("shortCutRemoveFloatingObject", key, extraKeys)) {
            // Removal applies only to canvas pixels in transform mode; a brush cannot be removed
            // this way.
            removeAndStop();
        }
    }
    return result;
}

// Shows the preview at the cursor when there is a mode and the operation can be applied.
void TAbstractFourPointPixelTransformationTool::cursorEnter(const TFloatPoint& projectPos) {
    TAbstractPixelTransformationTool::cursorEnter(projectPos);
    if (FMode != TMode::tmNone && canApplyOperation()) moveToCursor(projectPos);
}

// Only the place-mode preview follows the cursor, so only it is hidden when the cursor leaves the
// canvas.
void TAbstractFourPointPixelTransformationTool::cursorLeave() {
    TAbstractPixelTransformationTool::cursorLeave();
    if (FMode == TMode::tmPlace) hidePreview();
}

// During place mode the brush preview follows the drag. In transform mode the handler handles
// drags through its own callbacks.
void TAbstractFourPointPixelTransformationTool::continueDrawing(const TFloatPoint& projectPos) {
    if (FMode != TMode::tmPlace) return;
    moveToCursor(projectPos);
    sendObjectInfo();
    fourpointpixeltool::processPendingFourPointViewUpdates();
}

// Releasing in place mode fixes the brush position and switches to transform mode with handles.
// Later releases do nothing here.
void TAbstractFourPointPixelTransformationTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    if (FMode != TMode::tmPlace) return;
    FMode = TMode::tmTransform;
    dockReferencePointToBrushHandle();
    showTransformationHandles();
}

// Canvas pixels are placed while the selection is kept. Source types other than brush and canvas
// store nothing.
void TAbstractFourPointPixelTransformationTool::postProcessAndStoreChanges() {
    if (FSourceType == TSourceType::stBrush)
        applyToBrush();
    else if (FSourceType == TSourceType::stCanvas)
        applyToCanvas(true, false);
}

// A new provider is built from the current transformation and transformation mode on every call.
// It is stored so the overlay, the preview refresh and transformFrames share the same one.
std::shared_ptr<ITransformationProvider>
TAbstractFourPointPixelTransformationTool::createTransformationProvider() {
    FTransformationProvider = std::make_shared<TFreeFourPointTransformationProvider>(
        FFourPointTransformationHandler->getTransformation(), transformationSettings.transformationMode);
    return FTransformationProvider;
}

// Sizes are the truncated longest horizontal and vertical edge lengths plus one. For example, an
// edge 15.0 long reports 16 pixels, and 15.7 reports 16 as well.
void TAbstractFourPointPixelTransformationTool::sendObjectInfo() {
    const TFourPointTransformation& t = FFourPointTransformationHandler->getTransformation();
    processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(
        static_cast<int32_t>(std::trunc(t.getMaxHorizontalEdgeLength())) + 1,
        static_cast<int32_t>(std::trunc(t.getMaxVerticalEdgeLength())) + 1,
        t.getRotationAngleToRightEdgeCenter()));
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(
        FFourPointTransformationHandler->getCurrentCursorPos(), false));
}

// Called for every handler change. It re-renders the preview, and if the provider failed to build
// its map it reverts and tells the user.
void TAbstractFourPointPixelTransformationTool::transformationChanged(TFourPointTransformation& current) {
    // Providers not derived from TBaseFourPointTransformationProvider are never checked for
    // failure.
    auto* provider = dynamic_cast<TBaseFourPointTransformationProvider*>(FTransformationProvider.get());
    refreshPreview();
    if (provider != nullptr && provider->hasFailed()) {
        // Back to the last state whose map was built; the handler reports it
        // again. A provider that never built one (made anew for changed
        // settings while memory was short) has no such state: its previous
        // transformation is the empty one, and the user's stays.
        if (provider->hasBuiltState()) current.assign(provider->getPreviousTransformation());
        notifyOutOfMemory();
    }
    sendObjectInfo();
}

// Does nothing before a provider exists. The overlay is marked only when the update reports a
// change and an overlay exists.
void TAbstractFourPointPixelTransformationTool::refreshPreview() {
    TFloatingPixelsOverlay* overlay = getPixelTransformationOverlay();
    if (FTransformationProvider == nullptr) return;
    if (FTransformationProvider->update(TRectangle::emptyRectangle(), false) && overlay != nullptr)
        markPreviewChanged();
}

// Marks the overlay changed and forces it to transform again, then redraws pending views at once.
void TAbstractFourPointPixelTransformationTool::markPreviewChanged() {
    if (TFloatingPixelsOverlay* overlay = getPixelTransformationOverlay()) {
        overlay->setHasChanged(true);
        overlay->setForceTransformation(true);
    }
    fourpointpixeltool::processPendingFourPointViewUpdates();
}

// Showing the canvas elements also shows the handles. Applying the visibility setting afterwards
// keeps handles the user hid hidden.
void TAbstractFourPointPixelTransformationTool::showPreview() {
    if (TFloatingPixelsOverlay* overlay = getPixelTransformationOverlay()) overlay->setVisible(true);
    FFourPointTransformationHandler->showCanvasElements();
    applyHandlesVisibility();
}

// Hides the handler's elements and the overlay, in the reverse order of showPreview.
void TAbstractFourPointPixelTransformationTool::hidePreview() {
    FFourPointTransformationHandler->hideCanvasElements();
    if (TFloatingPixelsOverlay* overlay = getPixelTransformationOverlay()) overlay->setVisible(false);
}

// Syncs the handler with the show-handles setting and redraws.
void TAbstractFourPointPixelTransformationTool::applyHandlesVisibility() {
    FFourPointTransformationHandler->setHandlesVisibility(transformationSettings.showHandles);
    fourpointpixeltool::processPendingFourPointViewUpdates();
}

// Enables the handler's canvas elements and shows them. It is used when transform mode starts on
// the canvas or after placing a brush.
void TAbstractFourPointPixelTransformationTool::showTransformationHandles() {
    FFourPointTransformationHandler->enableElements();
    FFourPointTransformationHandler->showCanvasElements();
    processAppEventNow(std::make_unique<TToolEvent>(
        TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
    fourpointpixeltool::processPendingFourPointViewUpdates();
}

// Places the transformed pixels at the target area's integer top-left. The all-frames key places
// on all frames, and the single-frame key on the current one. With neither key held it returns
// false and nothing is placed.
bool TAbstractFourPointPixelTransformationTool::placeStamp() {
    TFourPointTransformationHandler& handler = *FFourPointTransformationHandler;
    const bool allFrames = handler.isPlaceAllFramesKeyActive();
    if (!handler.isPlaceSingleFrameKeyActive() && !allFrames) return false;
    const TPoint position = handler.getTransformation().getTargetAreaTopLeft().intPoint(false);
    placeTransformedPixels(position, allFrames);
    return true;
}

// Renders count frames of source, starting at source frame firstSourceFrame, into target frames
// 1..count. It returns false without a provider or mapper, for count below 1, when the provider
// failed, for a non-positive size, or when target cannot be sized.
bool TAbstractFourPointPixelTransformationTool::transformFrames(IFrameProvider& source,
                                                                int32_t firstSourceFrame,
                                                                TFramePlanes& target) {
    const int32_t count = target.getFrameCount();
    if (FTransformationProvider == nullptr || FTransformationMapper == nullptr || count < 1) return false;
    // The map for the source as processed now (the final processing may
    // enlarge it), then the target at the map's size.
    FFourPointTransformationHandler->getTransformation().resizeSource(
        TPoint{source.getFrameWidth(), source.getFrameHeight()});
    FTransformationProvider->update(TRectangle::emptyRectangle(), true);
    if (auto* provider = dynamic_cast<TBaseFourPointTransformationProvider*>(FTransformationProvider.get()))
        if (provider->hasFailed()) return false;
    // An absent or empty map means no geometric change: the target takes the source size and the
    // frames are copied by store.
    const TTransFormationMap* map = FTransformationProvider->getTransFormationMap();
    const bool mapped = map != nullptr && !map->isEmpty();
    const int32_t width = mapped ? map->getWidth() : source.getFrameWidth();
    const int32_t height = mapped ? map->getHeight() : source.getFrameHeight();
    if (width <= 0 || height <= 0) return false;
    if (!target.setDimensions(source.getEnabledFramePlanes(), width, height, count)) return false;
    if (!mapped) {
        source.store(target, firstSourceFrame, count);
        return true;
    }
    const int32_t remembered = source.getActiveFrameIndex();
    for (int32_t i = 0; i < count; ++i) {
        // Stops once the source runs out of frames. For example, first=1, count=3 with two source
        // frames renders target frames 1 and 2, and frame 3 stays as setDimensions left it.
        if (source.getFrameCount() < firstSourceFrame + i) break;
        source.setActiveFrameIndex(firstSourceFrame + i);
        source.refresh();
        // Each target frame takes its own source frame's palette, so indexed-colour frames keep
        // their colours per frame.
        if (TFrame* colour = source.getFrame(TFrameContainerType::fctIndexedColor))
            if (TFrame* out = target.getFrame(TFrameContainerType::fctIndexedColor, i + 1))
                out->setPalette(*colour->getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
        FTransformationMapper->transform(*FTransformationProvider, source, target, i + 1);
    }
    // The source's active frame is restored only for multi-frame runs. With one frame the source
    // stays on firstSourceFrame.
    if (count > 1) {
        source.setActiveFrameIndex(remembered);
        source.refresh();
    }
    return true;
}

// Builds the transformed brush from the frames of the first layer id only. It returns false when a
// brush, layer data, layers or frames are missing, or when rendering fails.
bool TAbstractFourPointPixelTransformationTool::createTransformedBrush(TBitmapBrush& brush) {
    TBitmapBrush* current = getCurrentBrush();
    if (current == nullptr || FLayerDataProvider == nullptr) return false;
    const std::vector<std::string> ids = FLayerDataProvider->getLayerIds();
    if (ids.empty()) return false;
    std::shared_ptr<IFrameProvider> source = FLayerDataProvider->getFrames(ids.front());
    if (source == nullptr) return false;
    // Outside preview processing the mapper and frame processor are switched to the final
    // processing for this render. Afterwards the preview processing is rebuilt without redrawing
    // the overlay.
    const bool switchProcessing = !isPreviewProcessingActive();
    if (switchProcessing) {
        createTransformationMapper(false);
        updateFrameProcessor(false);
    }
    // Starts with 1x1 planes holding as many frames as the source (at least one); transformFrames
    // sets the real size.
    TFramePlanes planes(false);
    bool built =
        planes.setDimensions(source->getEnabledFramePlanes(), 1, 1, std::max(source->getFrameCount(), 1)) &&
        transformFrames(*source, 1, planes);
    if (built) {
        // A result larger on either side than kMaxBrushSide is refused with an error popup, and
        // the brush is kept.
        if (std::max(planes.getWidth(), planes.getHeight()) > TBitmapBrush::kMaxBrushSide) {
            // One more than a brush may have: keep the brush and say why.
            processAppEventNow(std::make_unique<TMessagePopupEvent>(
                getText("STRING_CONST.0214"), TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK}));
            built = false;
        } else {
            // The new brush copies the current brush's settings before it takes the rendered
            // frames.
            brush.assignSettings(*current);
            built = brush.applyFrames(planes);
        }
    }
    if (switchProcessing) refreshProcessing(true, false);
    return built;
}

// Writes the transformation into the current brush. The transformation entries made while the tool
// ran are first removed from history after the bookmark, so they no longer appear as separate undo
// steps.
void TAbstractFourPointPixelTransformationTool::applyToBrush() {
    TProject* project = getActiveProject();
    if (project != nullptr && FUndoHistoryBookmark != -1)
        project->getOperationHistory().removeFrom(
            FUndoHistoryBookmark + 1, TProcessedOperation::classTest<TFourPointTransformationOperation>());
    FUndoHistoryBookmark = -1;
    TBitmapBrush* current = getCurrentBrush();
    if (current == nullptr) return;
    // The handles allow one pixel more on a side than a brush may have: such
    // a result is refused with the brush-size message, the brush kept.
    const TRectangle target = FFourPointTransformationHandler->getTransformation().getTargetArea();
    // checkBrushSize rejects the target area before anything is rendered.
    if (!TBitmapBrush::checkBrushSize(target.width, target.height)) return;
    TBitmapBrush transformed;
    // Both building and assigning must succeed. If either fails, the user sees an error
    // notification.
    if (!createTransformedBrush(transformed) || !current->assign(transformed)) {
        // The brush stays as it was.
        processAppEventNow(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError,
                                                                       getText("STRING_CONST.0016"), 5000));
        return;
    }
    // Announces the modified brush so listeners can pick it up.
    processAppEventNow(std::make_unique<TBrushModificationEvent>(current, true));
}

// Finishes a canvas transform as one combined undo step. It rebuilds the history after the
// bookmark, optionally places the transformed pixels and transforms the selection map, optionally
// removes the selection, then releases or removes the floating selection and redraws the touched
// area.
void TAbstractFourPointPixelTransformationTool::applyToCanvas(bool place, bool removeSelection) {
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    TOperationHistory& history = project->getOperationHistory();
    // The floating selection counts as created by the tool when none was active before the tool
    // started.
    const bool createdByTool = !FFloatingPixelInitiallyActive;
    std::unique_ptr<TCombinedOperation> frameCut;
    // The frame cut kept from the tool's own floating-selection creation is re-added inside the
    // combined step, so undoing restores the cut pixels together with the placement.
    if (createdByTool && FUndoHistoryBookmark != -1 && FFloatingSelectionCreateOperation != nullptr)
        frameCut = FFloatingSelectionCreateOperation->extractFrameCutOperation();
    std::vector<std::unique_ptr<TProcessedOperation>> extracted;
    // Transformation and floating-creation entries after the bookmark are dropped. Whatever else
    // follows the bookmark is extracted and appended again inside the combined operation.
    if (FUndoHistoryBookmark != -1) {
        history.removeFrom(FUndoHistoryBookmark + 1,
                           TProcessedOperation::classTest<TFourPointTransformationOperation>());
        history.removeFrom(FUndoHistoryBookmark + 1,
                           TProcessedOperation::classTest<TFloatingSelectionCreateOperation>());
        if (FUndoHistoryBookmark + 1 < history.getCount())
            extracted = history.extractFrom(FUndoHistoryBookmark + 1);
    }
    FUndoHistoryBookmark = -1;
    FUndoHistoryBookmarkInitialCutOperation = -1;
    FFloatingSelectionCreateOperation = nullptr;

    // Everything appended until closeCombinedOperation forms one undo entry.
    history.openCombinedOperation();
    if (frameCut != nullptr) history.append(std::move(frameCut));
    for (std::unique_ptr<TProcessedOperation>& operation : extracted)
        history.append(std::move(operation));

    TRectangle area = TRectangle::emptyRectangle();
    TFloatingPixelDefinition* definition = project->getFloatingPixelDefinition();
    TPixelSelection& selection = project->getPixelSelection();
    bool selectionTransformed = false;
    if (place && FTransformationProvider != nullptr) {
        const TPoint position =
            FFourPointTransformationHandler->getTransformation().getTargetAreaTopLeft().intPoint(false);
        // Pixels rendered by finish() are placed as they are. Otherwise they are rendered now.
        if (FPixelsPrepared) {
            if (FPreparedPixels != nullptr) area = placeTransformedPixels(position, *FPreparedPixels);
        } else {
            area = placeTransformedPixels(position, true);
        }
        // The selection map travels with the pixels only when a selection is active, the floating
        // definition carries a selection map and the selection has a map.
        if (selection.getActive() && definition != nullptr && definition->getSelectionMap() != nullptr &&
            selection.getMap() != nullptr) {
            if (selection.getMapBackup() != nullptr) area.include(selection.getMapBackup()->getMinArea());
            area.include(definition->getProjectArea());
            area.include(FTransformationProvider->getEffectiveTargetArea());
            // The area grows to cover the old selection, the floating area and the new target, so
            // the view update covers both the old and the new places.
            TTransformationUtils::apply(*FTransformationProvider, *definition->getSelectionMap(),
                                        *selection.getMap(), FTransformationProvider->getTargetPosition());
            TPixelSelectionModificationProcessing processing(project, true);
            area.include(processing.processModification(
                area, TCanvasModificationProcessingOptions{
                          TCanvasModificationProcessingOption::cmpoPatternDrawing}));
            if (processing.hasRecordedOperation()) history.append(processing.consumeRecordedOperation());
            project->backupPixelSelection();
            selectionTransformed = true;
        }
    }
    // Removing the selection releases a tool-created floating definition before the selection
    // goes.
    if (removeSelection && selection.getActive()) {
        if (createdByTool && definition != nullptr) definition->release();
        TSelectionUtils::removeSelection(*project);
    }
    // Tool-created or removed floating pixels are released and a state event goes out. A floating
    // selection that existed before the tool is removed through TFloatingSelectionUtils, and is
    // told of a mask still to handle only when the selection was not transformed here.
    if (createdByTool || removeSelection) {
        if (definition != nullptr) definition->release();
        processAppEventNow(std::make_unique<TProjectEvent>(
            TProjectEventElementsSet{TProjectEventElements::peFloatingSelectionStateChanged}, project));
    } else {
        const bool hadMask = definition != nullptr && definition->getSelectionMap() != nullptr;
        TFloatingSelectionUtils::remove(*project, hadMask && !selectionTransformed);
    }
    // Closing the combined operation ends the single undo step before the views are redrawn.
    history.closeCombinedOperation();
    if (TDrawingFramework* framework = getDrawingFramework()) {
        framework->includeForViewUpdate(TViewUpdateMode::vumAll, area);
        framework->processPendingViewUpdates();
    }
}

// Rebuilds the processing chain in dependency order: the frame processor, then the source size the
// processed source gives, then the mapper, then a new provider, then its map. forPreview picks
// preview or final processing; updateOverlay also redraws the overlay.
void TAbstractFourPointPixelTransformationTool::refreshProcessing(bool forPreview, bool updateOverlay) {
    updateFrameProcessor(forPreview);
    // The source size must be set before the provider is built, since the provider copies the
    // transformation when it is created.
    FFourPointTransformationHandler->getTransformation().resizeSource(getSourceSize());
    createTransformationMapper(forPreview);
    createTransformationProvider();
    FTransformationProvider->update(TRectangle::emptyRectangle(), true);
    // Changed settings whose map cannot be had are told of here; the return
    // from the final processing leaves that to the operation it served.
    if (updateOverlay)
        if (auto* provider =
                dynamic_cast<TBaseFourPointTransformationProvider*>(FTransformationProvider.get()))
            if (provider->hasFailed()) notifyOutOfMemory();
    TFloatingPixelsOverlay* overlay = getPixelTransformationOverlay();
    // A preview that runs keeps following the tool's provider and mapper also
    // when it is not redrawn now (back from the final processing of a stamp
    // or a copy): the provider it held was last built for the processed
    // source, and nothing would build its map again.
    if (overlay != nullptr && (updateOverlay || overlay->getTransformationProvider() != nullptr)) {
        overlay->setTransformationProvider(FTransformationProvider);
        overlay->setTransformationMapper(FTransformationMapper);
    }
    // The map is built a second time after the overlay took the provider, and the overlay is then
    // marked changed.
    if (updateOverlay) {
        FTransformationProvider->update(TRectangle::emptyRectangle(), true);
        markPreviewChanged();
    }
}

// Ties the reference point to the brush's handle in free and rotate-only modes. Without a brush,
// or in other modes, the reference point stays.
void TAbstractFourPointPixelTransformationTool::dockReferencePointToBrushHandle() {
    using TMode = TFourPointTransformationHandler::TMode;
    using TDock = TFourPointTransformation::TReferencePointDock;
    TFourPointTransformationHandler& handler = *FFourPointTransformationHandler;
    if (FBrush == nullptr ||
        (handler.getMode() != TMode::fptmFree && handler.getMode() != TMode::fptmRotateOnly))
        return;
    switch (FBrush->handle.handleType) {
    case TBrushHandleType::bhtTopLeft:
        handler.setReferencePoint(TDock::rpdTopLeft);
        break;
    case TBrushHandleType::bhtCenter:
        handler.setReferencePoint(TDock::rpdCenter);
        break;
    case TBrushHandleType::bhtBottomRight:
        handler.setReferencePoint(TDock::rpdBottomRight);
        break;
    case TBrushHandleType::bhtTopRight:
        handler.setReferencePoint(TDock::rpdTopRight);
        break;
    case TBrushHandleType::bhtBottomLeft:
        handler.setReferencePoint(TDock::rpdBottomLeft);
        break;
    // A custom handle undocks the reference point at the target top-left plus the custom offset.
    // For example, (10, 20) plus (3, 4) gives (13, 24).
    default: {
        const TFloatPoint topLeft = handler.getTransformation().getTargetAreaTopLeft();
        handler.setReferencePointUndocked(TFloatPoint{topLeft.Fx + FBrush->handle.customCenterOffset.x,
                                                      topLeft.Fy + FBrush->handle.customCenterOffset.y});
        break;
    }
    }
}

// In place mode with a brush and a position, the transformation's top-left moves to the brush
// origin for the cursor. The preview is shown in every case.
void TAbstractFourPointPixelTransformationTool::moveToCursor(const TFloatPoint& projectPos) {
    if (FMode == TMode::tmPlace && FBrush != nullptr && !projectPos.isEmpty()) {
        const TPoint origin = FBrush->getOrigin(projectPos, true);
        // The corner is set half a pixel into the origin pixel. For example, origin (5, 7) gives
        // (5.5, 7.5).
        FFourPointTransformationHandler->setTopLeft(TFloatPoint{origin.x + 0.5, origin.y + 0.5});
        dockReferencePointToBrushHandle();
        FFourPointTransformationHandler->refresh();
    }
    showPreview();
}

// Reacts to a changed brush. It reloads the source, rebuilds the map and redraws the preview.
void TAbstractFourPointPixelTransformationTool::brushChanged() {
    initializeSource();
    TFourPointTransformationHandler& handler = *FFourPointTransformationHandler;
    // In place mode the transformation starts over at the brush origin under the cursor, or at (0,
    // 0) without one. In transform mode the user's transformation is kept and only its source size
    // changes.
    if (FMode == TMode::tmPlace) {
        const TFloatPoint current = getCurrentPosition();
        const TPoint origin =
            FBrush != nullptr && !current.isEmpty() ? FBrush->getOrigin(current, true) : TPoint{0, 0};
        handler.resetTransformation(TFloatPoint::from(origin), getSourceSize(),
                                    FBrush != nullptr ? FBrush->getSizeAsPoint() : getSourceSize());
        dockReferencePointToBrushHandle();
    } else {
        handler.getTransformation().resizeSource(getSourceSize());
    }
    if (FLayerDataProvider != nullptr) FLayerDataProvider->refresh();
    if (FTransformationProvider != nullptr)
        FTransformationProvider->update(TRectangle::emptyRectangle(), true);
    markPreviewChanged();
    fourpointpixeltool::processPendingFourPointViewUpdates();
}

// Does nothing while the tool is inactive. Each event kind is handled by its own branch and then
// returns.
void TAbstractFourPointPixelTransformationTool::processAppEvent(TAppEvent& event) {
    if (!FActive) return;
    using TElement = TTransformationSettingsElement;
    if (auto* settings = dynamic_cast<TTransformationSettingsChangedEvent*>(&event)) {
        // Only a change of exactly the reference point alone, or exactly the handle visibility
        // alone, is applied directly. Any other set of changed settings rebuilds the processing.
        if (settings->FChangedElements == TTransformationSettingsElements{TElement::tsReferencePoint})
            FFourPointTransformationHandler->setRelativeReferencePoint(
                settings->FSettings.relativeReferencePoint);
        else if (settings->FChangedElements == TTransformationSettingsElements{TElement::tsHandlesVisibility})
            applyHandlesVisibility();
        else
            refreshProcessing(true, true);
        return;
    }
    // Brush events matter only when the brush is the source.
    if (dynamic_cast<TBrushEvent*>(&event) != nullptr) {
        if (FSourceType == TSourceType::stBrush) brushChanged();
        return;
    }
    // A changed active frame re-reads the canvas frames and rebuilds the preview for canvas
    // sources only.
    if (auto* projectEvent = dynamic_cast<TProjectEvent*>(&event)) {
        if (FSourceType == TSourceType::stCanvas &&
            projectEvent->getElements().contains(TProjectEventElements::peActiveFrameChanged)) {
            if (FLayerDataProvider != nullptr) FLayerDataProvider->refresh();
            if (FTransformationProvider != nullptr)
                FTransformationProvider->update(TRectangle::emptyRectangle(), true);
            markPreviewChanged();
            fourpointpixeltool::processPendingFourPointViewUpdates();
        }
        return;
    }
    auto* triggered = dynamic_cast<TTransformationOperationTriggered*>(&event);
    // Transformation operations are applied only in transform mode.
    if (triggered == nullptr || FMode != TMode::tmTransform) return;
    using TOp = TTransformationOperationTriggered::TOperation;
    using TDock = TFourPointTransformation::TReferencePointDock;
    TFourPointTransformationHandler& handler = *FFourPointTransformationHandler;
    switch (triggered->FOperation) {
    case TOp::opFlipX:
        handler.flipHorizontal();
        refreshCursorAndViews();
        break;
    case TOp::opFlipY:
        handler.flipVertical();
        refreshCursorAndViews();
        break;
    case TOp::op90Ccw:
        handler.rotate90Ccw();
        refreshCursorAndViews();
        break;
    case TOp::op90Cw:
        handler.rotate90Cw();
        refreshCursorAndViews();
        break;
    // Recomputes the transformation and fires the change event, which reaches
    // transformationChanged through onTransformationChanged.
    case TOp::opTransformationModifiedSeparately:
        handler.updateTransformation();
        handler.fireChangeEvent();
        break;
    default: {
        // The nine reference-point operations map onto the nine dock values starting at
        // rpdTopLeft. This relies on both enums listing them consecutively in the same order;
        // offsets outside 0..8 are ignored.
        const int32_t offset = int32_t(triggered->FOperation) - int32_t(TOp::opSetReferencePointTopLeft);
        if (offset >= 0 && offset < 9) handler.setReferencePoint(TDock(int32_t(TDock::rpdTopLeft) + offset));
        break;
    }
    }
    fourpointpixeltool::processPendingFourPointViewUpdates();
}

} // namespace qv
