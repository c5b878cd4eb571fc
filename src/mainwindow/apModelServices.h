#pragma once

namespace qv {

// Installs every service that model code calls through an interface of its
// own room while the service itself lives in a room above it (the canvas's
// effect renderers, overlays and project picture, the subsystems' settings
// records, ...). Start-up calls it once before the settings store is created
// and the first project is made; so does every test program, so that the
// model behaves there as it does in the editor. Calling it again changes
// nothing.
void installModelServices();

} // namespace qv
