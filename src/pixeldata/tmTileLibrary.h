#pragma once

#include <cstdint>
#include <memory>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TFrame;

// The tiles of a tile-map project; tile 0 is the empty tile.
//
// So far this holds what the colour statistics ask of a library; the tile
// mapping work builds the library itself behind it.
class ITileLibrary {
public:
    virtual ~ITileLibrary() = default;

    // New frames (owned by the caller) holding every tile laid out in rows,
    // first filled with index 0, with the given colour table. With -1 as
    // maxTilesPerLine a row holds as many tiles as fit in 16,384 pixels. With
    // alpha enabled an alpha frame of the same size (gray table from
    // alphaTable, filled with 0) is made too, else alphaFrame is null. A
    // library without tiles yields frames without pixels.
    virtual void createTileFrames(const TRGBTable8& colorRgbTable, const TByteArray8& alphaTable,
                                  std::unique_ptr<TFrame>& colorFrame, std::unique_ptr<TFrame>& alphaFrame,
                                  int32_t maxTilesPerLine) = 0;
};

} // namespace qv
