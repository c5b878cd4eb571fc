#pragma once

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"

namespace qv {

class TBooleanMap;

// Writes the spans of the rectangle's rows (one per row from the top, each
// an offset from the rectangle's left edge and a pixel count) into the map: the pixels of each
// span are set, or, where a mask is given and clear there, cleared. Rows and
// pixels outside the map are left out (a span reaching left of the map is
// cut at its left edge). Answers the rectangle clipped to the map; nothing
// is written when that is empty.
TRectangle scanlineAreaToBooleanMap(const TRectangle& rectangle, const TScanlineAreaArray& spans,
                                    TBooleanMap& map, const TBooleanMap* mask);

} // namespace qv
