#pragma once

#include <cstdint>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBitmapBrush;
class TBooleanMap;
class TFloodFillHandler;
class TGrid;
class TProject;
enum class TShapeFillMode : uint8_t;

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
    // without one.
    static bool getTileMapGrid(TProject& project, TGrid& grid);
    // The grid the dots of a brush line snap to: the tile-map grid (held in
    // tileGrid) while the engine places tiles, else the lock grid when it is
    // on and dots lines; null for none.
    static const TGrid* getDotSnapGrid(TProject& project, TGrid& tileGrid);
    // The project's floating selection is active and enabled.
    static bool isFloatingSelectionActive(const TProject& project);
    // While the tile-map engine places tiles, a free pixel position becomes
    // the top-left pixel of the tile cell that holds it (the moving tools go
    // in tile steps then); true when it was snapped.
    static bool snapToTilePixelPos(TProject& project, TPoint& position);
    // A floating selection is active, or at least one selected layer (layers
    // of selected groups included) is visible and unlocked; otherwise an
    // error notification tells the user why and the answer is false.
    static bool ensureSelectedLayersCanBeModifiedOrComplain(TProject& project);

    // The drawing state of the moment for a fill: current brush, fill and
    // paint-mode settings, drawing colours and opacity of the shared UI
    // values, the modes chosen. A preview shows the gradients that follow
    // a direction or the outline as a plain paint fill.
    static void prepareFillHandler(TFloodFillHandler& fillHandler, TProject& project, bool inverseOperation,
                                   TPaintMode fillPaintMode, TShapeFillMode shapeFillMode, bool previewMode);
    // One complete fill of the mask's area in the active layer's selected
    // frame, or of the pixel selection for a selection fill. updateFillMap
    // lets the shape fill drop mask pixels it leaves unpainted.
    static void applyShapeFill(TProject& project, TBitmapBrush* brush, TBooleanMap& fillMap,
                               const TRectangle& area, TPoint directionStartPosition,
                               TPoint directionEndPosition, TPaintMode paintMode, TShapeFillMode fillMode,
                               bool inverseOperation, bool updateFillMap);
};

} // namespace qv
