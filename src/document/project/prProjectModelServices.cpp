/*
 * Adapts the current project to plain query functions and hands them to the shared drawing values.
 * Code that holds only these function pointers can then ask about the edit plane, transparent
 * indexes and gradient position without the project types. Each query first fetches the current
 * project and answers false, or does nothing, when there is none.
 */
#include "document/project/prProjectModelServices.h"

#include "appframe/apSharedGlobalUIValues.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apGradientCollection.h"

namespace qv {

namespace {

bool projectServicesHaveCurrentProject() {
    return getCurrentProject() != nullptr;
}

bool projectServicesEditAlphaPlane() {
    const TProject* project = getCurrentProject();
    return project && project->getLayerStack().getMainEditPlane() == TFrameContainerType::fctAlpha;
}

bool projectServicesIndexTransparent(uint8_t index) {
    const TProject* project = getCurrentProject();
    return project && project->isIndexTransparent(index);
}

void projectServicesFollowColorInGradient(int32_t index) {
    TProject* project = getCurrentProject();
    if (!project) return;
    if (TGradient* gradient = project->getGradients().getSelectedGradient()) {
        // A negative position means the colour is not in the gradient, and the cycle index then
        // stays where it was.
        const int32_t position = gradient->getPositionOfColor(index);
        if (position >= 0) gradient->setCycleIndex(position);
    }
}

} // namespace

void registerProjectModelServices() {
    TSharedGlobalUIValueProjectQueries queries;
    queries.hasCurrentProject = &projectServicesHaveCurrentProject;
    queries.isAlphaPlaneEdited = &projectServicesEditAlphaPlane;
    queries.isIndexTransparent = &projectServicesIndexTransparent;
    queries.followColorInSelectedGradient = &projectServicesFollowColorInGradient;
    setSharedGlobalUIValueProjectQueries(queries);
}

} // namespace qv
