#pragma once

#include <cstdint>
#include <memory>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TFrame;

// What pixel-level code asks of a tile library (tilemap/tmTileLibrary.h):
// its tiles laid out in frames. Tile 0 is the empty tile.
class ITileFrameSource {
public:
    virtual ~ITileFrameSource() = default;

    // New frames (owned by the caller) holding every tile laid out in rows,
    // first filled with index 0, with the given colour table. With -1 as
    // maxTilesPerLine a row holds as many tiles as fit in 16,384 pixels; any
    // other value below 1 counts as 1. With
    // alpha enabled an alpha frame of the same size (gray table from
    // alphaTable, filled with 0) is made too, else alphaFrame is null. A
    // library without tiles yields frames without pixels.
    virtual void createTileFrames(const TRGBTable8& colorRgbTable, const TByteArray8& alphaTable,
                                  std::unique_ptr<TFrame>& colorFrame, std::unique_ptr<TFrame>& alphaFrame,
                                  int32_t maxTilesPerLine) = 0;
};

} // namespace qv
