#pragma once

namespace qv {

// Installs what the document model and the project files call the canvas
// for: the layer effect renderers, the overlays of a new layer stack and the
// picture of a project for its thumbnail. Start-up calls it once before the
// first project is made.
void registerCanvasModelServices();

} // namespace qv
