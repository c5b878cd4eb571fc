#pragma once

#include <memory>
#include <string>

#include "canvas/laProjectOverlay.h"

namespace qv {

class TProject;

// Makes the overlays a new layer stack carries. First form: the brush preview
// and the floating pixels overlays come with the canvas and the floating
// selection; until then both make an overlay that keeps its areas and draws
// nothing.
std::unique_ptr<TProjectOverlay> createBrushOverlay(TProject* project, const std::string& id);
std::unique_ptr<TProjectOverlay> createFloatingPixelsOverlay(TProject* project, const std::string& id);

} // namespace qv
