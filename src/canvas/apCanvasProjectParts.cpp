/*
 * Installs two project part factories. One gives each project a fresh canvas element stack; the
 * other puts the shared canvas elements on a project's stack.
 */
#include "canvas/apCanvasProjectParts.h"

#include "canvas/apCanvasElementStack.h"
#include "canvas/apSharedCanvasElements.h"
#include "document/project/prProject.h"

namespace qv {

namespace {

TProjectPartPtr<TCanvasElementStack> createCanvasElementStack(TProject&) {
    // The deleter frees the stack, whose destructor in turn frees its elements with autoFree set.
    return TProjectPartPtr<TCanvasElementStack>(new TCanvasElementStack(),
                                                [](TCanvasElementStack* stack) { delete stack; });
}

void addProjectSharedCanvasElements(TProject& project) {
    // A project without a stack gets no shared elements.
    if (TCanvasElementStack* stack = project.getCanvasElementStack())
        addSharedCanvasElements(*stack, &project);
}

} // namespace

void registerCanvasProjectParts() {
    TProjectPartFactories factories = getProjectPartFactories();
    factories.createCanvasElementStack = &createCanvasElementStack;
    factories.addSharedCanvasElements = &addProjectSharedCanvasElements;
    setProjectPartFactories(factories);
}

} // namespace qv
