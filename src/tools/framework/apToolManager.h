#pragma once

namespace qv {

class TCanvasTool;

// Seam until the tool framework is built: the process-wide tool manager with
// no more than the canvas elements need of it, the active tool and the
// temporary tool that stands in for it. The tools are not owned here; the
// tool framework completes this with its tool list, ids and settings.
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

    TCanvasTool* FTemporaryTool = nullptr;

private:
    TCanvasTool* FActiveTool = nullptr;
};

void createToolManager();
void freeToolManager();
// The process-wide tool manager; null outside createToolManager .. freeToolManager.
TToolManager* getToolManager();

} // namespace qv
