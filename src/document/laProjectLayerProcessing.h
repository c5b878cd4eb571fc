#pragma once

#include "core/apGlobalDefinitions.h"

namespace qv {

class TProject;
class TProjectLayer;

// The merge commands of a project: merge the active layer into the layer
// below, merge the selected layers, flatten the layers on the stack.
//
// Seam: layer merging and flattening are not built yet; until they are, the
// commands change nothing. The merging work replaces this unit.
class TProjectLayerProcessing {
public:
    explicit TProjectLayerProcessing(TProject* project) : FProject(project) {}

    void mergeDown(TProjectLayer* layer);
    void mergeSelected();
    void mergeLayersOnStackInteractive(TFrameLayerSelection layerSelection);

    TProject* FProject;
};

} // namespace qv
