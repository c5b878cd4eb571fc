#pragma once

#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TCanvasTool;

// Seam until the tool framework is built: the process-wide tool manager with
// no more than the canvas elements and the drawing framework need of it, the
// active tool, the temporary tool that stands in for it and the tools found by
// their identity. The tools are not owned here; the tool framework completes
// this with its own tool list, ids and settings.
class TToolManager {
public:
    // The temporary tool while one is set and omitTemporary is false, else
    // the active tool (null while none is set).
    TCanvasTool* getActiveTool(bool omitTemporary) const {
        if (!omitTemporary && FTemporaryTool != nullptr) return FTemporaryTool;
        return FActiveTool;
    }
    void setActiveTool(TCanvasTool* tool) { FActiveTool = tool; }
    bool isTemporaryToolActive() const { return FTemporaryTool != nullptr; }
    void setTemporaryTool(TCanvasTool* tool) { FTemporaryTool = tool; }
    void releaseTemporaryTool() { FTemporaryTool = nullptr; }

    // Makes the tool findable by its getId (a later tool of the same id
    // replaces it); unregistering forgets it.
    void registerTool(TCanvasTool* tool);
    void unregisterTool(TCanvasTool* tool);
    // The registered tool with the identity, or null.
    TCanvasTool* findTool(TToolIdentifier id) const;
    // Ends the active tool's interaction.
    void stopActiveTool();
    // The active tool (not the temporary one) is a drawing tool.
    bool isDrawingToolActive() const;

    TCanvasTool* FTemporaryTool = nullptr;

private:
    TCanvasTool* FActiveTool = nullptr;
    std::vector<TCanvasTool*> FTools;
};

void createToolManager();
void freeToolManager();
// The process-wide tool manager; null outside createToolManager .. freeToolManager.
TToolManager* getToolManager();

} // namespace qv
