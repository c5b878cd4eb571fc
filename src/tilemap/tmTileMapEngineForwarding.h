#pragma once

#include <cstdint>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apFrame.h"

namespace qv {

class TTileMapEngine;

// What the tile-map engine passes on to the open projects connected to its own.

// A colour table set on a frame of a layer.
void forwardPaletteChange(TTileMapEngine& engine, const std::string& layerId, int32_t frameIndex,
                          const TRGBTable8& palette, TFramePaletteStorageMode storageMode);
// The colour gradients of the engine's project, to every connected project
// whose collection differs.
void forwardGradients(TTileMapEngine& engine);

} // namespace qv
