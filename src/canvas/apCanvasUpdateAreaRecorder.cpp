/*
 * Keeps a list of rectangles for each canvas id, creating each list the first time something is
 * recorded under that id.
 */
#include "canvas/apCanvasUpdateAreaRecorder.h"

#include <memory>

namespace qv {

TRectangleList& TCanvasUpdateAreaRecorder::getOrCreate(const std::string& canvasId) {
    TRectangleList* list = FCanvasAreasMap.getValue(canvasId);
    if (list == nullptr) {
        auto created = std::make_unique<TRectangleList>();
        list = created.get();
        // The map takes over the list; the raw pointer stays valid after the move because the list
        // itself does not move.
        FCanvasAreasMap.putValue(canvasId, std::move(created));
    }
    return *list;
}

void TCanvasUpdateAreaRecorder::add(const std::string& canvasId, const TRectangle& area) {
    getOrCreate(canvasId).add(area);
}

void TCanvasUpdateAreaRecorder::add(const TRectangleList& areas) {
    // Areas with no canvas id collect under the empty id.
    getOrCreate(std::string()).append(areas);
}

TRectangleList* TCanvasUpdateAreaRecorder::get(const std::string& canvasId) const {
    // Null for an id that never recorded anything.
    return FCanvasAreasMap.getValue(canvasId);
}

} // namespace qv
