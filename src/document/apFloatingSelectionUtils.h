#pragma once

namespace qv {

class TProject;

// The entry points of commands and tools that act on a floating selection.
//
// Seam: the floating selection is not built yet, so a project never has one
// to commit; fixate does nothing. The floating-selection work replaces this
// with the real commit (inside a combined operation, refusing all-locked
// layers).
class TFloatingSelectionUtils {
public:
    // Writes the floating pixels into their layers and drops the floating
    // selection; with keepAsSelection its mask stays as the pixel selection.
    // With startCombinedOperation the combined operation opened for the
    // commit stays open for the caller's own operation.
    static void fixate(TProject& project, bool startCombinedOperation, bool keepAsSelection);
};

} // namespace qv
