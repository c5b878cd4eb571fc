#pragma once

#include <memory>
#include <span>

#include "pixeldata/apColorBlending.h"

namespace qv {

// The layer blend modes: the formula modes in their order, then hue,
// saturation, colour and luminance. Titles are the texts of
// "STRING_CONST.layers.blendMode.<id>", fetched once here.
std::unique_ptr<TColorBlendManager> createLayerBlendModes(std::span<const TNamedBlendFormula> formulas);

// Start-up: makes the process-wide manager with the layer blend modes.
// Calling it again replaces the manager.
void registerBlendModes();
// Shut-down: clears the process-wide reference and frees the manager.
void freeBlendModes();
// The process-wide manager; null outside registerBlendModes .. freeBlendModes.
TColorBlendManager* getColorBlendManager();
// The registered mode of exactly that id, or null (also before registration).
const TColorBlend* findLayerBlendMode(const std::string& blendModeId);

} // namespace qv
