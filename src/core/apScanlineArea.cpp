/*
 * Fills a boolean map from a rectangle's row spans, clipping each span to the map's rows and
 * columns.
 */
#include "core/apScanlineArea.h"

#include <algorithm>

#include "core/apBooleanMap.h"

namespace qv {

TRectangle scanlineAreaToBooleanMap(const TRectangle& rectangle, const TScanlineAreaArray& spans,
                                    TBooleanMap& map, const TBooleanMap* mask) {
    TRectangle clipped = rectangle;
    clipped.clip(map.getSize());
    if (clipped.isEmpty()) return clipped;
    // Covers only as many rows as both the rectangle and the span list provide.
    const int32_t rows = std::min<int64_t>(rectangle.height, int64_t(spans.size()));
    for (int32_t r = 0; r < rows; ++r) {
        const int64_t y = int64_t(rectangle.top) + r;
        if (y < 0) continue;
        if (y >= map.getHeight()) break;
        int64_t x = int64_t(rectangle.left) + spans[size_t(r)].offset;
        int64_t count = spans[size_t(r)].width;
        // Left clipping: a span starting at x -3 with width 5 becomes x 0 with width 2.
        if (x < 0) {
            count += x;
            x = 0;
        }
        count = std::min<int64_t>(count, int64_t(map.getWidth()) - x);
        if (count <= 0) continue;
        for (int64_t px = x; px < x + count; ++px) {
            if (mask && !mask->getValue(int32_t(px), int32_t(y)))
                map.clearValue(int32_t(px), int32_t(y));
            else
                map.setValue(int32_t(px), int32_t(y));
        }
    }
    return clipped;
}

} // namespace qv
