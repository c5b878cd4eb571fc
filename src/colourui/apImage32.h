#pragma once

#include <cstdint>

#include "pixeldata/apBaseBitmap.h"

namespace qv {

// A picture shown by a control: the control's size and the 32-bit bitmap
// drawn for it (0xAARRGGBB). The preview renderers size the bitmap to the
// control; the widget that shows it scales it with nearest-neighbour.
struct TImage32 {
    int32_t controlWidth = 0;
    int32_t controlHeight = 0;
    TBaseBitmap bitmap;

    // Sizes the bitmap to the control; the pixels stay when the size is
    // unchanged. False when the memory cannot be had (the bitmap is empty).
    bool fitBitmap() {
        return bitmap.resize(controlWidth > 0 ? controlWidth : 0, controlHeight > 0 ? controlHeight : 0);
    }
};

} // namespace qv
