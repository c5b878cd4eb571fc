#pragma once

namespace qv {

// Installs what rooms below the document model ask of the current project:
// the edit plane, the transparent palette indexes and the selected gradient
// for the shared drawing values. Called by installModelServices.
void registerProjectModelServices();

} // namespace qv
