#pragma once

namespace qv {

// Installs what lower rooms read and write files with: the animation files of
// the layer operations' undo data and the picture of a halftone pattern.
// Start-up calls it once before the first project is made.
void registerFileioModelServices();

} // namespace qv
