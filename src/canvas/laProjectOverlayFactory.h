#pragma once

#include <memory>
#include <string>

#include "document/layers/laProjectOverlay.h"

namespace qv {

class TProject;

// Makes the overlays a new layer stack carries. The brush preview shows the
// current brush in the drawing framework's paint mode; the floating pixels
// overlays draw once they are set up with pixels.
std::unique_ptr<TProjectOverlay> createBrushOverlay(TProject* project, const std::string& id);
std::unique_ptr<TProjectOverlay> createFloatingPixelsOverlay(TProject* project, const std::string& id);

} // namespace qv
