#pragma once

namespace qv {

// Installs the settings records of the colour subsystem: the default palette
// built when the settings store is created, and the halftone pattern library
// with the patterns the paint mode and the fill use. Called by
// installModelServices after the tools' records (the paint mode's pattern
// lives in the paint-mode settings) and before the settings store is created.
void registerColourModelServices();

} // namespace qv
