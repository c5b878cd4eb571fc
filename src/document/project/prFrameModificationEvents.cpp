// The creators of frame modification events that read the project: the event
// queue sits below the project model and knows a project only by pointer.
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"

namespace qv {

// The indexed colour plane is always marked; the alpha plane only when there is a project and its
// alpha is enabled.
void TFrameModificationEvent::addEnabledPlanes(const TRectangle& area) {
    addPixelModifiedArea(TFrameContainerType::fctIndexedColor, area);
    if (FProject && FProject->isAlphaEnabled()) addPixelModifiedArea(TFrameContainerType::fctAlpha, area);
}

std::unique_ptr<TFrameModificationEvent>
TFrameModificationEvent::createForFrame(TProject* project, const std::string& layerId, int32_t frameIndex) {
    auto event = std::make_unique<TFrameModificationEvent>(project);
    event->FLayerId = layerId;
    event->FFrameIndex = frameIndex;
    event->addEnabledPlanes(project ? project->getSizeAsRectangle() : TRectangle{});
    return event;
}

std::unique_ptr<TFrameModificationEvent> TFrameModificationEvent::createForActiveFrame(TProject* project) {
    // The whole project area goes to the overload below.
    return createForActiveFrame(project, project ? project->getSizeAsRectangle() : TRectangle{});
}

std::unique_ptr<TFrameModificationEvent>
TFrameModificationEvent::createForActiveFrame(TProject* project, const TRectangle& area) {
    auto event = std::make_unique<TFrameModificationEvent>(project);
    // Without a project the layer id and frame index keep their defaults.
    if (project) {
        event->FLayerId = project->getActiveLayerId();
        event->FFrameIndex = project->getActiveFrameIndex();
    }
    event->addEnabledPlanes(area);
    // Only the active-frame creators ask for the active frame's backup to be processed.
    event->FProcessActiveFrameBackup = true;
    return event;
}

std::unique_ptr<TFrameModificationEvent> TFrameModificationEvent::createForActiveLayer(TProject* project) {
    return createForActiveLayer(project, project ? project->getSizeAsRectangle() : TRectangle{});
}

std::unique_ptr<TFrameModificationEvent>
TFrameModificationEvent::createForActiveLayer(TProject* project, const TRectangle& area) {
    // No layer id or frame index is set here; the coverage names every frame of the layer.
    auto event = std::make_unique<TFrameModificationEvent>(project);
    event->addEnabledPlanes(area);
    event->FCoverage = TCoverage::coAllFramesOfLayer;
    return event;
}

std::unique_ptr<TFrameModificationEvent> TFrameModificationEvent::createForAllFrames(TProject* project) {
    // Neither a layer nor a frame is set, as the coverage spans all layers and frames.
    auto event = std::make_unique<TFrameModificationEvent>(project);
    event->addEnabledPlanes(project ? project->getSizeAsRectangle() : TRectangle{});
    event->FCoverage = TCoverage::coAllFramesOfAllLayers;
    return event;
}

} // namespace qv
