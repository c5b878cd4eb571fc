#pragma once

namespace qv {

// Installs the canvas parts every project owns: its canvas element stack and,
// for a visible project, the shared elements on it. Start-up calls this once
// before the first project is made; other factories already installed stay.
void registerCanvasProjectParts();

} // namespace qv
