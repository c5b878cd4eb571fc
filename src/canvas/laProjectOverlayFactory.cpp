/*
 * Two factory functions build the overlays a layer stack carries: the brush overlay gets a brush
 * preview source made for the project, while the floating pixels overlay gets only the project and
 * its id.
 */
#include "canvas/laProjectOverlayFactory.h"

#include "canvas/apBrushPreviewSource.h"
#include "canvas/laBrushOverlay.h"
#include "canvas/laFloatingPixelsOverlay.h"

namespace qv {

std::unique_ptr<TProjectOverlay> createBrushOverlay(TProject* project, const std::string& id) {
    return std::make_unique<TBrushOverlay>(createBrushPreviewSource(project), project, id);
}

std::unique_ptr<TProjectOverlay> createFloatingPixelsOverlay(TProject* project, const std::string& id) {
    return std::make_unique<TFloatingPixelsOverlay>(project, id);
}

} // namespace qv
