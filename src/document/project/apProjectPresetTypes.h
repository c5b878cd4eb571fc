#pragma once

#include <cstdint>

namespace qv {

// The kind of project a preset makes (stored as its ordinal).
enum class TProjectType : uint8_t { ptUnspecified, ptTileMap, ptBitmapFont };

// How a preset sets the transparent colour of a new project.
enum class TTransparencyPresetMode : uint8_t { tpmUndefined, tpmAutomatic, tpmGivenIndex, tpmAlpha };

// How a preset sets the background of a new project; bpmColor0_unused is
// never produced.
enum class TBackgroundPresetMode : uint8_t {
    bpbUndefined,
    bpmNoBackground,
    bpmColor0_unused,
    bpmBlack,
    bpmWhite,
    bpmGivenIndex,
    bpmColor
};

} // namespace qv
