#pragma once

#include <string>

#include "core/apRectangle.h"
#include "core/apTypeUtils.h"
#include "core/suRectangleList.h"

namespace qv {

// The areas that canvas elements want repainted, per canvas id; the empty id
// collects areas that concern every view.
class TCanvasUpdateAreaRecorder {
public:
    void add(const TRectangle& area) { add(std::string(), area); }
    void add(const std::string& canvasId, const TRectangle& area);
    // Appends the list under the empty id.
    void add(const TRectangleList& areas);
    // The list of the empty id, or null.
    TRectangleList* get() const { return get(std::string()); }
    // The list of that id, or null; asking never creates one.
    TRectangleList* get(const std::string& canvasId) const;
    void clear() { FCanvasAreasMap.clear(); }

private:
    TRectangleList& getOrCreate(const std::string& canvasId);

    TObjectHashMap<std::string, TRectangleList> FCanvasAreasMap;
};

} // namespace qv
