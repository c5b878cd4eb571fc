#pragma once

#include <cstdint>

#include "platform/apPlatformTypes.h"

namespace qv {

class TGrid;
class TProject;

// Helpers several tools share.
class TToolUtils {
public:
    // Tile mapping is on (outside the tile-map engine's update mode), or the
    // project's lock grid is enabled.
    static bool projectRequiresSnapGridAction(TProject& project);
    // Snaps the corners of a dragged rectangle to the grid that applies: the
    // tile grid while tile mapping is on (objects of 1 x 1 then always
    // enlarge to whole cells), else the enabled lock grid. Each axis keeps
    // its direction: a drag from right to left leaves start right of end.
    // False, points unchanged, without a grid.
    static bool correctSnapGridBounds(TProject& project, TPoint& startPosition, TPoint& endPosition,
                                      int32_t objectWidth, int32_t objectHeight, bool autoEnlarge);
    // The tile-map engine's grid of a project with tile mapping on; false
    // without one. Seam until the engine exists: cells of the tile size from
    // the project's origin, as the drawing framework reports it.
    static bool getTileMapGrid(TProject& project, TGrid& grid);
    // The grid the dots of a brush line snap to: the tile-map grid (held in
    // tileGrid) while the engine places tiles, else the lock grid when it is
    // on and dots lines; null for none.
    static const TGrid* getDotSnapGrid(TProject& project, TGrid& tileGrid);
};

} // namespace qv
