/*
 * Computes where a spin edit's pop-up track bar opens from the edit's rectangle, the pop-up size
 * and the client size. It works in 64-bit integers and clamps the resulting corner back into the
 * 32-bit range.
 */
#include "appframe/apSpinEditTrackBarDecorator.h"

namespace qv {

TPoint getSpinEditTrackBarPlacement(TSpinEditTrackbarPosition position, const TRectangle& spinEdit,
                                    int32_t popupWidth, int32_t popupHeight, int32_t clientWidth,
                                    int32_t clientHeight) {
    // Sums in 64 bits: the coordinates come from the screen and may be large.
    const int64_t editLeft = spinEdit.left;
    const int64_t editTop = spinEdit.top;
    const int64_t editRight = editLeft + spinEdit.width;
    const int64_t editBottom = editTop + spinEdit.height;
    // Centres the pop-up vertically on the edit; the division truncates toward zero. Example: top
    // 50, height 20 and pop-up height 30 give 50 - 10 / 2 = 45.
    const int64_t besideTop = editTop - (int64_t(popupHeight) - spinEdit.height) / 2;
    int64_t left = 0;
    int64_t top = 0;
    switch (position) {
    case TSpinEditTrackbarPosition::tpAuto:
        top = editBottom;
        left = editLeft;
        // Example: an edit at (100, 50) sized 60 x 20, a pop-up of 200 x 30 and a client of 800 x
        // 600 give top 70. Since 70 + 30 fits and 100 + 200 fits, the corner is (100, 70).
        if (top + popupHeight > clientHeight) {
            top = besideTop;
            left = editRight;
            // When neither the space below nor the space on the right is enough, the pop-up goes
            // to the left of the edit. The result is not tested again.
            if (left + popupWidth > clientWidth) left = editLeft - popupWidth;
        } else if (left + popupWidth > clientWidth) {
            left = int64_t(clientWidth) - popupWidth;
        }
        break;
    case TSpinEditTrackbarPosition::tpRight:
        top = besideTop;
        left = editRight;
        break;
    default:
        break;
    }
    auto clamp32 = [](int64_t v) {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
    };
    return TPoint{clamp32(left), clamp32(top)};
}

} // namespace qv
