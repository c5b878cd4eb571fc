/*
 * Keeps the process-wide hook table for the picking tools as a function-local static, created on
 * first call, together with small helpers the tools share. These helpers find a canvas element of
 * the tool's project, flush the drawing framework's pending view updates, fold side-specific
 * modifier keys into the generic ones, and warn the user when a hook is missing.
 */
#include "tools/apPickingToolServices.h"

#include <memory>
#include <string>

#include "appframe/apDlgNotification.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "core/apLogging.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "tools/framework/apCanvasTool.h"

namespace qv {

TPickingToolServices& getPickingToolServices() {
    static TPickingToolServices services;
    return services;
}

// The drawing framework's per-project element stack is preferred. The project's own stack is the
// fallback when the framework, its project parts or that stack is missing.
TCanvasElement* findPickingToolCanvasElement(const TCanvasTool& tool, const char* id) {
    TProject* project = tool.getActiveProject();
    if (project == nullptr) return nullptr;
    TDrawingFramework* framework = tool.getDrawingFramework();
    TCanvasElementStack* stack = nullptr;
    if (framework != nullptr && framework->getProjectParts() != nullptr)
        stack = framework->getProjectParts()->getCanvasElementStack(*project);
    if (stack == nullptr) stack = project->getCanvasElementStack();
    return stack != nullptr ? stack->findElement(id) : nullptr;
}

void processPickingToolViewUpdates(const TCanvasTool& tool) {
    if (TDrawingFramework* framework = tool.getDrawingFramework()) framework->processPendingViewUpdates();
}

uint16_t pickingGenericKey(uint16_t key) {
    switch (key) {
    case vk::LShift:
    case vk::RShift:
        return vk::Shift;
    case vk::LControl:
    case vk::RControl:
        return vk::Control;
    case vk::LMenu:
    case vk::RMenu:
        return vk::Menu;
    default:
        return key;
    }
}

// The text is logged and shown as a warning notification. setOncePerSession, keyed by regId,
// limits it to one showing per session for each regId.
void refusePickingToolService(const char* regId, const char* text) {
    log(std::string("picking tools: ") + text);
    auto event = std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkWarning, text, 5000);
    event->setOncePerSession(true);
    event->setRegId(regId);
    processAppEventNow(std::move(event));
}

} // namespace qv
