#include "tools/framework/apToolManager.h"

#include <memory>

namespace qv {

namespace {
std::unique_ptr<TToolManager> gToolManager;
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
