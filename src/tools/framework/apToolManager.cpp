#include "tools/framework/apToolManager.h"

#include <algorithm>
#include <memory>

#include "tools/framework/apCanvasTool.h"

namespace qv {

namespace {
std::unique_ptr<TToolManager> gToolManager;
}

void TToolManager::registerTool(TCanvasTool* tool) {
    if (tool == nullptr) return;
    std::erase_if(FTools, [tool](const TCanvasTool* t) { return t == tool || t->getId() == tool->getId(); });
    FTools.push_back(tool);
}

void TToolManager::unregisterTool(TCanvasTool* tool) {
    std::erase(FTools, tool);
    if (FActiveTool == tool) FActiveTool = nullptr;
    if (FTemporaryTool == tool) FTemporaryTool = nullptr;
}

TCanvasTool* TToolManager::findTool(TToolIdentifier id) const {
    auto it =
        std::find_if(FTools.begin(), FTools.end(), [id](const TCanvasTool* t) { return t->getId() == id; });
    return it != FTools.end() ? *it : nullptr;
}

void TToolManager::stopActiveTool() {
    if (FActiveTool != nullptr) FActiveTool->stop(true);
}

bool TToolManager::isDrawingToolActive() const {
    return FActiveTool != nullptr && FActiveTool->isDrawTool();
}

void createToolManager() {
    if (!gToolManager) gToolManager = std::make_unique<TToolManager>();
}

void freeToolManager() {
    gToolManager.reset();
}

TToolManager* getToolManager() {
    return gToolManager.get();
}

} // namespace qv
