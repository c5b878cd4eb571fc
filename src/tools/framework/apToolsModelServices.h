#pragma once

namespace qv {

// Installs what lower rooms ask of the tools: the settings records of the
// paint-mode settings and of the tool settings (section Presets), and the
// pen pressure's part in the drawing opacity of the shared drawing values.
// Called by installModelServices before the settings store is created.
void registerToolsModelServices();

} // namespace qv
