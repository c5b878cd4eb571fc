#pragma once

// Stepping through the brushes of a brush container (the canvas wheel with
// Shift), and the hook by which the brush container window takes the steps.

#include <cstdint>
#include <functional>

namespace qv {

class TBrushContainer;

// The position of the next brush from start in the direction of delta's
// sign, wrapping at both ends and skipping empty entries; -1 when delta is
// 0, the container holds one entry or less, or no other brush is found
// (start itself counts when the walk comes back to it holding a brush).
int32_t findCycledBrush(const TBrushContainer& container, int32_t start, int32_t delta);

// The brush container window installs the step it takes; an empty function
// uninstalls it. cycleSelectedBrush is false when no window is installed.
void setBrushContainerCycler(std::function<void(int32_t)> cycler);
bool cycleSelectedBrush(int32_t delta);

} // namespace qv
