#pragma once

#include <cstdint>
#include <functional>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TProject;

// What the colour reduction dialog asks before a project's colours are
// reduced (TProject::reduceColors takes these choices), with what the caller
// allows to be chosen.
struct TColorReductionChoice {
    TFrameLayerSelection layerSelection = TFrameLayerSelection::flsAll;
    bool allowLayerSelectionChange = true;
    bool allowFrameRangeChange = true;
    bool allowIndividualPalettes = true;
    // 0: not given.
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    // -1: no reduction of the colour count.
    int32_t numColorsToReduceTo = -1;
    bool dither = false;
    TColorPaletteSelectionMode colorPaletteSelectionMode = TColorPaletteSelectionMode::cpsCurrent;
};

// Shows the dialog for the project; true, with the choices, on OK. The
// windowing layer installs it at start-up; asking without one installed is a
// fault (std::logic_error).
using TColorReductionDialog = std::function<bool(TProject& project, TColorReductionChoice& choice)>;
void setColorReductionDialog(TColorReductionDialog dialog);
bool askColorReductionChoice(TProject& project, TColorReductionChoice& choice);

} // namespace qv
