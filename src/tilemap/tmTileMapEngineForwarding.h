#pragma once

#include <cstdint>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apFrame.h"

namespace qv {

class TTileMapEngine;

// What the tile-map engine passes on to the projects connected to its own.
//
// Seam: the tile-map engine is not built yet, and a project has none until
// it is; these do nothing so far. The tile mapping work replaces them with
// the engine's own forwarding.

// A colour table set on a frame of a layer.
void forwardPaletteChange(TTileMapEngine& engine, const std::string& layerId, int32_t frameIndex,
                          const TRGBTable8& palette, TFramePaletteStorageMode storageMode);
// The colour gradients of the engine's project, to every connected project
// whose collection differs.
void forwardGradients(TTileMapEngine& engine);

} // namespace qv
