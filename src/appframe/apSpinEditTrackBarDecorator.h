#pragma once

// Where the pop-up track bar of a spin edit opens. The decorator in
// appframe/ui/apSpinEditTrackBarDecorator.h calls this with the sizes it
// finds on screen.

#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

#include <cstdint>

namespace qv {

enum class TSpinEditTrackbarPosition { tpAuto, tpTop, tpLeft, tpRight, tpBottom };

// The pop-up's top-left corner in the root form's client coordinates.
// tpAuto: below the spin edit, pulled left to end at the client width; when it
// would pass the client height, beside the spin edit on the right, vertically
// centred, or on the left when the right lacks room. tpRight: beside it on the
// right without any test. Other positions keep the pop-up at (0, 0).
TPoint getSpinEditTrackBarPlacement(TSpinEditTrackbarPosition position, const TRectangle& spinEdit,
                                    int32_t popupWidth, int32_t popupHeight, int32_t clientWidth,
                                    int32_t clientHeight);

} // namespace qv
