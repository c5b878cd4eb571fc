/*
 * Keeps the one installed tool stopper and, on cancel, calls it before fixing any floating
 * selection of the project that is not asked to stay.
 */
#include "document/project/prProjectTooling.h"

#include "document/selection/apFloatingSelectionUtils.h"

namespace qv {

namespace {

TActiveToolStopper gActiveToolStopper = nullptr;

} // namespace

void setActiveToolStopper(TActiveToolStopper stopper) {
    gActiveToolStopper = stopper;
}

void cancelProjectTooling(TProject* project, bool startCombinedOperation, bool resetToDefaultTool,
                          bool keepFloatingSelection) {
    // The tool is stopped first, then the floating selection is fixed; a null project still stops
    // the tool.
    if (gActiveToolStopper != nullptr) gActiveToolStopper(resetToDefaultTool);
    if (project != nullptr && !keepFloatingSelection)
        TFloatingSelectionUtils::fixate(*project, startCombinedOperation, false);
}

} // namespace qv
