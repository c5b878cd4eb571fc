#pragma once

#include <cstdint>

#include "core/apGlobalDefinitions.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

class TProject;

// What the Brush menu does to a brush, without a window. Each call answers
// whether the brush changed; refusals tell the user themselves (the size
// check asks for the "brush too large" box, memory failures for the
// out-of-memory box), so a caller only announces the change.
class TBrushCommands {
public:
    TBrushCommands() = delete;

    enum class TAxis { axX, axY, axXY };

    // Round tips are drawn anew as circles, square tips as rectangles,
    // other brushes scaled. Doubling is refused (brush unchanged) past the
    // largest brush side; halving needs a side above 1 on every axis it
    // halves.
    static bool doubleSize(TBitmapBrush& brush, TAxis axis);
    static bool halveSize(TBitmapBrush& brush, TAxis axis);
    // A round (BtOval) or square (BtRectangle) tip of the size in the
    // foreground colour, handle centred; false (brush unchanged) for a size
    // below 1 or another shape.
    static bool makeTip(TBitmapBrush& brush, TBrushType shape, int32_t width, int32_t height);

    // All frames of the brush turned (rm90 counter-clockwise).
    static bool rotate(TBitmapBrush& brush, TRotationMode rotation);

    // A one-pixel outline in the colour (the brush grows by one on each
    // side), the shape wiped when asked. With colour cycling as paint mode
    // the brush colour steps on along the selected gradient of the project
    // and nextForeground answers it (else -1).
    static bool addOutline(TBitmapBrush& brush, uint8_t color, bool wipe, TPaintMode paintMode,
                           TProject* project, int32_t& nextForeground);
    // Shrinks a brush of more than 2 pixels on each side; false otherwise
    // and when memory is short (reported).
    static bool shrink(TBitmapBrush& brush);
    // Every opaque pixel gets the colour; the transparent colour stays.
    static void makeSingleColored(TBitmapBrush& brush, uint8_t color);

    // Shades along the gradients; a picture brush needs a multi-shade
    // gradient in the project (refused with its message otherwise). Answers
    // the brush colour for a tip brush (the new foreground), else -1; false
    // when refused.
    static bool shade(TProject& project, TBitmapBrush& brush, bool up, int32_t& nextForeground);

    // The frames of an animated brush: next and previous go round; nothing
    // for a brush of one frame. True when the frame changed.
    static bool stepFrame(TBitmapBrush& brush, bool forward);
    static bool gotoFrame(TBitmapBrush& brush, bool last);

    // The brush becomes the last redefined picture or text brush again (the
    // brush processing storage's restore copy), at frame 1; false, brush
    // unchanged, without a copy or without memory for it.
    static bool restore(TBitmapBrush& brush);
};

} // namespace qv
