/*
 * Builds and owns the tool table, and tracks which tool is active, previous, last brush-drawing
 * and temporary. Every switch goes through setActiveTool, which first releases any temporary tool
 * and then tries candidates through activate. activate stops and deactivates the old tool before
 * it prepares the new one. setTemporaryTool puts aside the active tool, a canvas view's cursor
 * capture and the brush preview, and releaseTemporaryTool restores them. Each change of the tool
 * in use is announced by a tool event that the application event queue processes at once, when a
 * queue exists. The single instance lives in a file-local pointer between createToolManager and
 * freeToolManager.
 */
#include "tools/framework/apToolManager.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "appframe/apKeyboardShortCuts.h"
#include "canvas/apCanvasElement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasTypes.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "canvas/apSharedCanvasElements.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlay.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "tools/apBrushBendTool.h"
#include "tools/apBrushPickupTool.h"
#include "tools/apBrushResizeTool.h"
#include "tools/apBrushTransformationTools.h"
#include "tools/apCropTool.h"
#include "tools/apCurveTool.h"
#include "tools/apFilledPolygonTool.h"
#include "tools/apFilledShapeTools.h"
#include "tools/apFloodFillTool.h"
#include "tools/apLineTool.h"
#include "tools/apMagicWandTools.h"
#include "tools/apMagnifyTool.h"
#include "tools/apMoveCanvasTool.h"
#include "tools/apMoveLayerTool.h"
#include "tools/apMoveSelectionTool.h"
#include "tools/apOutlineShapeTools.h"
#include "tools/apPaintContinuousTool.h"
#include "tools/apPaintDottedTool.h"
#include "tools/apPickLayerTool.h"
#include "tools/apPipetteTool.h"
#include "tools/apPixelTransformationTools.h"
#include "tools/apPolygonTool.h"
#include "tools/apPreparedShapeFillTool.h"
#include "tools/apSelectionTools.h"
#include "tools/apSetBrushHandleTool.h"
#include "tools/apSprayTool.h"
#include "tools/apStencilDefinitionTool.h"
#include "tools/apSymmetryCenterDefinitionTool.h"
#include "tools/apTileSelectionTool.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolEvents.h"

namespace qv {

namespace {

// Null before createToolManager and after freeToolManager; getToolManager hands out the raw
// pointer.
std::unique_ptr<TToolManager> gToolManager;

// The tool table in creation order, every tool made with the process-wide
// drawing framework. Each tool unit adds its line here when it is built;
// identifiers without a line have no tool yet.
std::vector<std::unique_ptr<TCanvasTool>> createToolTable() {
    std::vector<std::unique_ptr<TCanvasTool>> tools;
    tools.push_back(std::make_unique<TPaintContinuousTool>());
    // Both tools share a class and differ only in a constructor argument. If two tools report the
    // same getId, registerTool keeps only the later one, so the order of this table decides which
    // of them survives.
    tools.push_back(std::make_unique<TPaintContinuousTool>(nullptr, true));
    tools.push_back(std::make_unique<TPaintDottedTool>());
    tools.push_back(std::make_unique<TLineTool>());
    tools.push_back(std::make_unique<TCurveTool>());
    tools.push_back(std::make_unique<TPolygonTool>());
    tools.push_back(std::make_unique<TOvalTool>());
    tools.push_back(std::make_unique<TRectangleTool>());
    tools.push_back(std::make_unique<TFilledOvalTool>());
    tools.push_back(std::make_unique<TFilledRectangleTool>());
    tools.push_back(std::make_unique<TFilledPolygonTool>());
    tools.push_back(std::make_unique<TSprayTool>());
    tools.push_back(std::make_unique<TFloodFillTool>());
    tools.push_back(std::make_unique<TPreparedShapeFillTool>());
    tools.push_back(std::make_unique<TSymmetryCenterDefinitionTool>());
    tools.push_back(std::make_unique<TPipetteTool>());
    tools.push_back(std::make_unique<TMagnifyTool>());
    tools.push_back(std::make_unique<TPickLayerTool>());
    tools.push_back(std::make_unique<TStencilDefinitionTool>());
    tools.push_back(std::make_unique<TTileSelectionTool>());
    tools.push_back(std::make_unique<TSetBrushHandleTool>());
    tools.push_back(std::make_unique<TFreeFourPointFloatingSelectionTransformationTool>());
    tools.push_back(std::make_unique<TPixelRotationTool>());
    tools.push_back(std::make_unique<TPixelScaleTool>());
    tools.push_back(std::make_unique<TPixelSkewTool>());
    tools.push_back(std::make_unique<TFreeFourPointBrushTransformationTool>());
    tools.push_back(std::make_unique<TBrushRotationTool>());
    tools.push_back(std::make_unique<TBrushSkewTool>());
    tools.push_back(std::make_unique<TBrushResizeTool>());
    tools.push_back(std::make_unique<TBrushBendTool>(nullptr, TBrushBendTool::TBendMode::bmHorizontal));
    tools.push_back(std::make_unique<TBrushBendTool>(nullptr, TBrushBendTool::TBendMode::bmVertical));
    tools.push_back(std::make_unique<TRectangularBrushPickupTool>());
    tools.push_back(std::make_unique<TPolygonalBrushPickupTool>());
    tools.push_back(std::make_unique<TMoveCanvasTool>());
    tools.push_back(std::make_unique<TMoveLayerTool>());
    tools.push_back(std::make_unique<TMoveSelectionTool>());
    tools.push_back(std::make_unique<TMagicWandBrushPickupTool>());
    tools.push_back(std::make_unique<TRectangleSelectionTool>());
    tools.push_back(std::make_unique<TOvalSelectionTool>());
    tools.push_back(std::make_unique<TPolygonSelectionTool>());
    tools.push_back(std::make_unique<TMagicWandSelectionTool>());
    tools.push_back(std::make_unique<TCropTool>());
    return tools;
}

// When a drawing framework with project parts is installed, its parts supply the stack; otherwise
// the project's own stack is used.
TCanvasElementStack* elementStackOf(TProject& project) {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework != nullptr && framework->getProjectParts() != nullptr)
        return framework->getProjectParts()->getCanvasElementStack(project);
    return project.getCanvasElementStack();
}

// The overlay is looked up by its fixed id, and callers treat a null result as a project without a
// brush preview.
TProjectOverlay* brushPreviewOverlay(TProject& project) {
    return project.getLayerStack().getOverlays().find(kBrushPreviewOverlayId);
}

} // namespace

// Delegates to the list constructor, so the built-in table and a test's table take the same path.
TToolManager::TToolManager() : TToolManager(createToolTable()) {}

TToolManager::TToolManager(std::vector<std::unique_ptr<TCanvasTool>> tools) {
    // Each tool passes through addTool, which skips null entries and lets a later tool with the
    // same id hide an earlier one. The active tools are chosen only after registration, because
    // initialiseActiveTools looks up kFallbackTool.
    for (std::unique_ptr<TCanvasTool>& tool : tools)
        addTool(std::move(tool));
    initialiseActiveTools();
}

TToolManager::~TToolManager() = default;

void TToolManager::initialiseActiveTools() {
    // When the table has no fallback tool, all three pointers stay null and getActiveTool returns
    // null until a switch succeeds. setActive(true) only marks the tool; prepare is not called
    // here.
    TCanvasTool* continuous = findTool(kFallbackTool);
    FActiveTool = continuous;
    FPreviousTool = continuous;
    FLastBrushDrawTool = continuous;
    if (continuous != nullptr) continuous->setActive(true);
    FTemporaryTool = nullptr;
    FTemporaryToolPreviouslyLockedCanvas = nullptr;
    FTemporaryToolStoppedPrevious = false;
    FTemporaryStoppedBrushPreview = false;
    FToolToActivate = TToolIdentifier::tlUndefined;
}

TCanvasTool* TToolManager::addTool(std::unique_ptr<TCanvasTool> tool) {
    if (!tool) return nullptr;
    TCanvasTool* raw = tool.get();
    // Ownership moves into FOwnedTools before registration. The returned pointer therefore stays
    // valid for the manager's life, even after a later tool with the same id drops it from FTools.
    FOwnedTools.push_back(std::move(tool));
    registerTool(raw);
    return raw;
}

void TToolManager::registerTool(TCanvasTool* tool) {
    if (tool == nullptr) return;
    const TToolIdentifier id = tool->getId();
    // Removes this pointer and any tool with the same id, so findTool sees only the newest. Adding
    // two tools with id X leaves only the second in FTools. A replaced tool keeps any active,
    // previous or temporary role it held, because forget is not called here.
    std::erase_if(FTools, [tool, id](const TCanvasTool* t) { return t == tool || t->getId() == id; });
    FTools.push_back(tool);
}

void TToolManager::unregisterTool(TCanvasTool* tool) {
    // After this, no lookup and no role pointer names the tool, so a caller-owned tool can be
    // destroyed. Tools in FOwnedTools stay owned.
    std::erase(FTools, tool);
    forget(tool);
}

// Only clears the role pointers. The tool is not stopped, and the remembered canvas view is left
// untouched.
void TToolManager::forget(TCanvasTool* tool) {
    if (FActiveTool == tool) FActiveTool = nullptr;
    if (FPreviousTool == tool) FPreviousTool = nullptr;
    if (FLastBrushDrawTool == tool) FLastBrushDrawTool = nullptr;
    if (FTemporaryTool == tool) FTemporaryTool = nullptr;
}

// A linear search. Because of the de-duplication in registerTool, at most one tool can match.
TCanvasTool* TToolManager::findTool(TToolIdentifier id) const {
    auto it =
        std::find_if(FTools.begin(), FTools.end(), [id](const TCanvasTool* t) { return t->getId() == id; });
    return it != FTools.end() ? *it : nullptr;
}

void TToolManager::setToolShortCut(TToolIdentifier id, TShortCut shortCut) {
    if (TCanvasTool* tool = findTool(id)) tool->setShortCut(shortCut);
}

void TToolManager::postToolChanged(TToolIdentifier id) {
    // The event is processed immediately rather than queued. Without a queue, the change goes
    // unannounced.
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(
            std::make_unique<TToolEvent>(TToolEventElementsSet{TToolEventElements::teToolChanged}, id));
}

// ---------------------------------------------------------------------------
// Switching

void TToolManager::setActiveTool(TToolIdentifier newToolId) {
    // An identifier without a tool changes nothing, not even the temporary tool.
    if (TCanvasTool* tool = findTool(newToolId)) setActiveTool(tool);
}

bool TToolManager::activate(TCanvasTool* tool) {
    // FToolToActivate is set before the old tool stops, so that tool's stop can read which tool is
    // coming. It is cleared once the new tool's prepare returns.
    FToolToActivate = tool->getId();
    if (FActiveTool != nullptr) {
        FActiveTool->stop(true);
        FActiveTool->setActive(false);
    }
    // The previous brush-drawing tool is saved so it can be put back when prepare fails. A failed
    // tool still stays FActiveTool and active, and the next activate stops it.
    TCanvasTool* const lastBrushDrawTool = FLastBrushDrawTool;
    if (tool->isBrushDrawTool()) FLastBrushDrawTool = tool;
    FActiveTool = tool;
    tool->setActive(true);
    const bool prepared = tool->prepare();
    FToolToActivate = TToolIdentifier::tlUndefined;
    // A tool that could not be used never counts as the last brush-drawing tool.
    if (!prepared) FLastBrushDrawTool = lastBrushDrawTool;
    return prepared;
}

void TToolManager::setActiveTool(TCanvasTool* tool) {
    // Any temporary tool is released first, even when the tool is null or already active.
    releaseTemporaryTool();
    if (tool == nullptr) return;
    // Reselecting the active tool stops it with stop(false), which is not a switch, and prepares
    // it again. FPreviousTool and the event are left untouched.
    if (tool == FActiveTool) {
        tool->stop(false);
        tool->prepare();
        return;
    }

    TCanvasTool* const oldTool = FActiveTool;
    TCanvasTool* const previousBefore = FPreviousTool;
    // FPreviousTool is updated before any candidate is tried, and reset below if the old tool ends
    // up active again.
    FPreviousTool = oldTool;

    // The new tool, then the one it was to replace, then the continuous
    // freehand tool: each at most once, so two tools that both fail to
    // prepare never hand over to each other in turn.
    std::vector<TCanvasTool*> candidates{tool};
    // Example: switching from A to B with fallback F gives the candidates B, A, F. If A is F, the
    // list is B, F. If both the old and the new tool are F, it is just F. A null old tool or a
    // missing fallback is skipped.
    for (TCanvasTool* next : {oldTool, findTool(kFallbackTool)})
        if (next != nullptr && std::find(candidates.begin(), candidates.end(), next) == candidates.end())
            candidates.push_back(next);
    for (TCanvasTool* candidate : candidates)
        if (activate(candidate)) break;
    // When none of them prepared, the last one tried stays active.

    // Back to the old tool: the switch did not happen.
    if (FActiveTool == oldTool) FPreviousTool = previousBefore;
    // FActiveTool is non-null here, because activate always assigns the candidate it tries.
    postToolChanged(FActiveTool->getId());
}

void TToolManager::stopActiveTool() {
    releaseTemporaryTool();
    // stop(true) stops the tool as a switch. The tool remains FActiveTool, and no event is posted.
    if (TCanvasTool* tool = getActiveTool(false)) tool->stop(true);
}

void TToolManager::finishActiveTool() {
    // While a temporary tool is in use, finishing means handing it back, not finishing the tool
    // beneath it.
    if (FTemporaryTool != nullptr) {
        releaseTemporaryTool();
        return;
    }
    if (FActiveTool != nullptr) FActiveTool->finish();
}

void TToolManager::reprepareActiveTool() {
    // getActiveTool(false) returns a temporary tool when one is set, so that tool is prepared
    // again. If it fails, the fallback switch releases the temporary tool first.
    TCanvasTool* tool = getActiveTool(false);
    if (tool == nullptr || !tool->prepare()) setActiveTool(kFallbackTool);
}

void TToolManager::gotoPreviousTool() {
    // The switch goes through setActiveTool, so after A→B, gotoPreviousTool returns to A and makes
    // B the previous tool.
    if (FPreviousTool != nullptr) setActiveTool(FPreviousTool);
}

void TToolManager::gotoLastBrushDrawTool(bool preferContinuousPaint) {
    // This check includes a temporary tool, so a lent-out brush-drawing tool makes the call do
    // nothing.
    if (isBrushDrawToolActive()) return;
    if (preferContinuousPaint)
        setActiveTool(kFallbackTool);
    else if (FLastBrushDrawTool != nullptr)
        setActiveTool(FLastBrushDrawTool);
}

// ---------------------------------------------------------------------------
// Temporary tools

void TToolManager::setTemporaryTool(TToolIdentifier newToolId, ICanvasViewInformation* canvasView,
                                    bool stopCurrentTool) {
    // An unknown id leaves any existing temporary tool in place.
    if (TCanvasTool* tool = findTool(newToolId)) setTemporaryTool(tool, canvasView, stopCurrentTool);
}

void TToolManager::setTemporaryTool(TCanvasTool* tool, ICanvasViewInformation* canvasView,
                                    bool stopCurrentTool) {
    // A temporary tool that is already set is released first, which restores the active tool
    // before the new one is lent out.
    releaseTemporaryTool();
    if (tool == nullptr) return;
    if (FActiveTool != nullptr) {
        // The flag saved below makes release prepare a stopped tool again, whereas a tool that was
        // only deactivated is just reactivated.
        if (stopCurrentTool)
            FActiveTool->stop(false);
        else
            FActiveTool->setActive(false);
    }
    // The cursor capture is released so the temporary tool gets the cursor. The view is remembered
    // and recaptured on release.
    if (canvasView != nullptr && canvasView->isCursorCaptured(false)) {
        FTemporaryToolPreviouslyLockedCanvas = canvasView;
        canvasView->releaseCursorCapture();
    }
    if (TProject* project = getCurrentProject()) {
        TProjectOverlay* preview = brushPreviewOverlay(*project);
        // The preview is hidden only when it is visible. The flag records this, so release shows
        // it again only if this code hid it.
        if (preview != nullptr && preview->isVisible()) {
            FTemporaryStoppedBrushPreview = true;
            preview->setVisible(false);
        }
    }
    FTemporaryToolStoppedPrevious = stopCurrentTool;
    FTemporaryTool = tool;
    // The result of prepare is not checked, so the temporary tool stays set even when it cannot be
    // prepared.
    tool->prepare();
    // The temporary interoperator routes the cursor to the temporary tool
    // above every other element.
    if (TProject* project = tool->getActiveProject())
        if (TCanvasElementStack* stack = elementStackOf(*project))
            if (TCanvasElement* element = stack->findElement(cCanvasElementTemporaryToolInteroperator))
                element->setEnabled(true);
    postToolChanged(tool->getId());
}

void TToolManager::releaseTemporaryTool() {
    if (FTemporaryTool == nullptr) return;
    TCanvasTool* temporary = FTemporaryTool;
    // The temporary tool is stopped, not as a switch, before its canvas element is turned off.
    temporary->stop(false);
    if (TProject* project = temporary->getActiveProject()) {
        if (TCanvasElementStack* stack = elementStackOf(*project)) {
            if (TCanvasElement* element = stack->findElement(cCanvasElementTemporaryToolInteroperator))
                element->setEnabled(false);
            // Clears any element that is still capturing input, so no element keeps the cursor
            // after release.
            stack->setCapturingElement(nullptr);
        }
    }
    // FTemporaryTool is cleared before the active tool is prepared or reactivated, so
    // getActiveTool(false) already returns the active tool during those calls.
    FTemporaryTool = nullptr;
    if (FActiveTool != nullptr) {
        if (FTemporaryToolStoppedPrevious)
            FActiveTool->prepare();
        else
            FActiveTool->setActive(true);
    }
    FTemporaryToolStoppedPrevious = false;
    if (FTemporaryStoppedBrushPreview) {
        if (TProject* project = getCurrentProject())
            if (TProjectOverlay* preview = brushPreviewOverlay(*project)) {
                // The overlay is shown and also marked as changed, because it was hidden while the
                // temporary tool was in use.
                preview->setVisible(true);
                preview->setHasChanged(true);
            }
        FTemporaryStoppedBrushPreview = false;
    }
    if (FTemporaryToolPreviouslyLockedCanvas != nullptr) {
        // The cursor is recaptured last, after the active tool and the preview are back.
        FTemporaryToolPreviouslyLockedCanvas->captureCursor();
        FTemporaryToolPreviouslyLockedCanvas = nullptr;
    }
    // Announces the tool now in use, or tlUndefined when no tool is active.
    postToolChanged(FActiveTool != nullptr ? FActiveTool->getId() : TToolIdentifier::tlUndefined);
}

// ---------------------------------------------------------------------------
// Queries

bool TToolManager::isDrawingToolActive() const {
    // Unlike isBrushDrawToolActive, this ignores a temporary tool.
    return FActiveTool != nullptr && FActiveTool->isDrawTool();
}

bool TToolManager::isBrushDrawToolActive() const {
    const TCanvasTool* tool = getActiveTool(false);
    return tool != nullptr && tool->isBrushDrawTool();
}

bool TToolManager::isShortCutUsedByCurrentToolForStereoDrawing(TShortCut shortCut) const {
    // getActiveTool(false) includes a temporary tool.
    const TCanvasTool* tool = getActiveTool(false);
    if (tool == nullptr || !tool->isDrawTool()) return false;
    const TProject* project = tool->getActiveProject();
    if (project == nullptr || !project->isStereoDrawingEnabled()) return false;
    TShortCut stereoShortCut = 0;
    try {
        // A std::logic_error from the lookup means no stereo shortcut exists, so the key
        // combination is not claimed.
        stereoShortCut = activeShortcuts().findByName("shortCutStereoDrawDeltaPlus").shortCut;
    } catch (const std::logic_error&) {
        return false; // no shortcut sets yet
    }
    // Only modifier bits count. A stereo shortcut of modifier M plus key K matches any combination
    // that also holds M, whatever its key.
    return (shortCut & stereoShortCut & scModifierMask) != 0;
}

// ---------------------------------------------------------------------------
// Process-wide instance

void createToolManager() {
    // A second call keeps the existing manager.
    if (!gToolManager) gToolManager = std::make_unique<TToolManager>();
}

void freeToolManager() {
    // Destroys the manager and every tool it owns. Pointers from getToolManager, findTool or
    // addTool dangle afterwards.
    gToolManager.reset();
}

TToolManager* getToolManager() {
    return gToolManager.get();
}

} // namespace qv
