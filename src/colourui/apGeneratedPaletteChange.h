#pragma once

// Puts a generated palette into the current project: the palette of the
// active layer's active frame, and optionally a gradient for every run the
// generator reported, all in one undo step.

#include <cstdint>

#include "colourui/apPaletteGenerator.h"
#include "core/apGlobalDefinitions.h"

namespace qv {

class TProject;

struct TGeneratedPaletteResult {
    bool applied = false;
    // Runs that became gradients, and runs left out because the gradient
    // list already held as many gradients as it can.
    int32_t gradientsAdded = 0;
    int32_t gradientsLeftOut = 0;
};

// Without a layer with frames nothing changes. A combined operation that is
// open is closed first; the palette, and with addGradients a gradient per
// reported range that holds colours (first to last, as palette indexes), go
// into one undo step.
TGeneratedPaletteResult applyGeneratedPalette(TProject& project, const TRGBTable8& palette,
                                              const TGradientRangesArray& ranges, int32_t rangeCount,
                                              bool addGradients);

} // namespace qv
