#pragma once

#include <memory>
#include <vector>

#include "appframe/apMenuModel.h"
#include "core/apGlobalDefinitions.h"

namespace qv {

class ICanvasViewInformation;
class TCanvasTool;

// The process-wide owner of the tools: one instance of every tool, the
// active tool, the previous and the last brush-drawing tool, and the tool
// lent out for a moment as the temporary tool while a key is held. Tools are
// selected by identifier; every change of the tool in use is announced with
// a tool event processed at once.
class TToolManager {
public:
    // The tool every failed switch ends with.
    static constexpr TToolIdentifier kFallbackTool = TToolIdentifier::tlPaintContinuous;

    // Builds the tool table. The continuous freehand tool becomes the active,
    // previous and last brush-drawing tool; nothing is prepared or announced.
    TToolManager();
    // The same over the given tools, in their order (tests give their own).
    explicit TToolManager(std::vector<std::unique_ptr<TCanvasTool>> tools);
    ~TToolManager();
    TToolManager(const TToolManager&) = delete;
    TToolManager& operator=(const TToolManager&) = delete;

    // Appends a tool the manager owns from then on; it replaces a tool of the
    // same identity in findTool.
    TCanvasTool* addTool(std::unique_ptr<TCanvasTool> tool);
    // Makes a tool its caller keeps findable by its getId (a later tool of
    // the same id replaces it); unregistering forgets it everywhere.
    void registerTool(TCanvasTool* tool);
    void unregisterTool(TCanvasTool* tool);
    // The tool with the identity, or null.
    TCanvasTool* findTool(TToolIdentifier id) const;
    // Identifiers without a tool are ignored.
    void setToolShortCut(TToolIdentifier id, TShortCut shortCut);

    // The temporary tool while one is set and omitTemporary is false, else
    // the active tool (null while none is set). Cursor input goes to
    // getActiveTool(false).
    TCanvasTool* getActiveTool(bool omitTemporary) const {
        if (!omitTemporary && FTemporaryTool != nullptr) return FTemporaryTool;
        return FActiveTool;
    }
    // Releases a temporary tool, then switches. Selecting the active tool
    // again stops it (not as a switch) and prepares it anew, without an
    // event. When the new tool cannot be prepared the tool that was active
    // before takes over, and when that fails too the continuous freehand
    // tool; the switch then ends whatever that tool's prepare answers.
    void setActiveTool(TToolIdentifier newToolId);
    void setActiveTool(TCanvasTool* tool);
    // Releases a temporary tool, then stops the tool in use as a switch.
    void stopActiveTool();
    // Releases a temporary tool if one is set; otherwise finishes the active tool.
    void finishActiveTool();
    // Prepares the tool in use again; the continuous freehand tool when that fails.
    void reprepareActiveTool();
    void gotoPreviousTool();
    // Nothing while a brush-drawing tool is in use; otherwise the continuous
    // freehand tool or the last brush-drawing tool.
    void gotoLastBrushDrawTool(bool preferContinuousPaint);

    // Lends out a tool until releaseTemporaryTool. The active tool is stopped
    // (stopCurrentTool) or only deactivated; a canvas view's cursor capture
    // and the brush preview are put aside and come back on release.
    void setTemporaryTool(TToolIdentifier newToolId, ICanvasViewInformation* canvasView,
                          bool stopCurrentTool);
    void setTemporaryTool(TCanvasTool* tool, ICanvasViewInformation* canvasView = nullptr,
                          bool stopCurrentTool = false);
    void releaseTemporaryTool();
    bool isTemporaryToolActive() const { return FTemporaryTool != nullptr; }

    // The active tool (not the temporary one) is a drawing tool.
    bool isDrawingToolActive() const;
    // The tool in use is a brush-drawing tool.
    bool isBrushDrawToolActive() const;
    // Stereo drawing needs the key combination: a drawing tool is in use,
    // stereo drawing is on, and the combination shares a modifier with the
    // stereo offset shortcut. Temporary tools leave such keys alone.
    bool isShortCutUsedByCurrentToolForStereoDrawing(TShortCut shortCut) const;

    TCanvasTool* getLastBrushDrawTool() const { return FLastBrushDrawTool; }
    TCanvasTool* getPreviousTool() const { return FPreviousTool; }
    TCanvasTool* getTemporaryTool() const { return FTemporaryTool; }
    // During a switch the identifier of the tool being activated (tools read
    // it in stop); tlUndefined otherwise.
    TToolIdentifier getToolToActivate() const { return FToolToActivate; }

private:
    TCanvasTool* FTemporaryTool = nullptr;

    void initialiseActiveTools();
    // Makes the tool active after stopping the one before; true when it prepared.
    bool activate(TCanvasTool* tool);
    void postToolChanged(TToolIdentifier id);
    void forget(TCanvasTool* tool);

    std::vector<std::unique_ptr<TCanvasTool>> FOwnedTools;
    // Every tool findTool sees, in the order they came.
    std::vector<TCanvasTool*> FTools;
    TCanvasTool* FActiveTool = nullptr;
    TCanvasTool* FPreviousTool = nullptr;
    TCanvasTool* FLastBrushDrawTool = nullptr;
    TToolIdentifier FToolToActivate = TToolIdentifier::tlUndefined;
    ICanvasViewInformation* FTemporaryToolPreviouslyLockedCanvas = nullptr;
    bool FTemporaryToolStoppedPrevious = false;
    bool FTemporaryStoppedBrushPreview = false;
};

void createToolManager();
void freeToolManager();
// The process-wide tool manager; null outside createToolManager .. freeToolManager.
TToolManager* getToolManager();

} // namespace qv
