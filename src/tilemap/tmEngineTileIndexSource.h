#pragma once

// The tile index labels' source over a project's tile-map engine: the
// active layer's map for the active frame, an active floating selection's
// map, the library, the current brush and the font manager's system font.
// It needs the brush, so it sits above the engine with the main window's
// model code.

#include <functional>
#include <memory>

#include "tilemap/tmTileIndexSource.h"

namespace qv {

class TBitmapBrush;
class TProject;

// The brush whose tiles are marked; null: no brush.
using TTileIndexBrushGetter = std::function<const TBitmapBrush*()>;

// The source for the project; null when the project is not a tile map or
// has no engine. The source reads the project, its engine and the brush
// each time it is asked, so it answers as they stand.
std::unique_ptr<ITileIndexSource> createEngineTileIndexSource(const TProject& project,
                                                              TTileIndexBrushGetter brushGetter);

// Installs the factory that serves every project from its engine, with the
// current brush.
void registerEngineTileIndexSource();

} // namespace qv
