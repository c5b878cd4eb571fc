/*
 * Finds the next brush place for wheel stepping and keeps the one stepping function the brush
 * container window installs. cycleSelectedBrush only forwards a delta to that function;
 * findCycledBrush walks places one at a time whatever delta's size, skipping empty entries.
 */
#include "toolwindows/apBrushContainerCycling.h"

#include <utility>

#include "toolwindows/apBrushContainer.h"

namespace qv {

namespace {
std::function<void(int32_t)> gBrushContainerCycler;
} // namespace

int32_t findCycledBrush(const TBrushContainer& container, int32_t start, int32_t delta) {
    const int32_t count = container.getNumberOfEntries();
    if (delta == 0 || count <= 1) return -1;
    const int32_t step = delta > 0 ? 1 : -1;
    // A start outside the entries is read as 0. For example, with 4 entries, start 1 and delta -3,
    // the walk reaches 0, skips it if empty, and wraps to 3.
    if (start < 0 || start >= count) start = 0;
    int32_t position = start;
    do {
        position += step;
        if (position < 0) position = count - 1;
        if (position >= count) position = 0;
        if (!container.getEntry(position).isEmpty()) return position;
    } while (position != start);
    return -1;
}

void setBrushContainerCycler(std::function<void(int32_t)> cycler) {
    gBrushContainerCycler = std::move(cycler);
}

bool cycleSelectedBrush(int32_t delta) {
    // An empty function, including one set by uninstalling, counts as no window.
    if (!gBrushContainerCycler) return false;
    gBrushContainerCycler(delta);
    return true;
}

} // namespace qv
