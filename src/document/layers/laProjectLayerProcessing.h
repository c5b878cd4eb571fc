#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "document/project/prProject.h"

namespace qv {

class TProjectLayer;

// The merge commands of a project: merge a layer into the layer below,
// merge the selected layers, flatten the visible layers, render a layer's
// effects into its pixels, and the general merge that writes the flattened
// frames of a list of layers into a destination layer, on the stack as one
// undoable step or into a layer of the caller's.
class TProjectLayerProcessing {
public:
    using TLayerList = std::vector<TProjectLayer*>;
    // Asks how colours are mapped when the palette indexes cannot be kept;
    // false for Cancel.
    using TFlatteningOptionsDialog = bool (*)(TLayerFlatteningOption& selectedOption);

    explicit TProjectLayerProcessing(TProject* project) : FProject(project) {}

    void mergeDown(TProjectLayer* layer);
    void mergeSelected();
    void mergeEffects(TProjectLayer* layer);
    void mergeLayersOnStackInteractive(TFrameLayerSelection layerSelection);
    void mergeLayersOnStackInteractive(TFrameLayerSelection layerSelection, TProjectLayer* destinationLayer);

    // Writes the flattened project frames firstFrameIdx .. lastFrameIdx of
    // the layers into the destination's frames from firstDestFrameIdx on.
    // With lfoFlattenOnStack the whole frame range is merged into a layer of
    // the stack, the other layers are removed and one undoable step is
    // recorded. False, with nothing changed and nothing recorded, when the
    // merge cannot be made (memory, undo data that cannot be written).
    bool mergeLayers(const TLayerList& layers, TProjectLayer* destinationLayer, int32_t firstFrameIdx,
                     int32_t lastFrameIdx, int32_t firstDestFrameIdx,
                     TLayerFlatteningOptions flatteningOptions);

    // A multi-frame layer of the project's size and planes with numFrames
    // frames cleared to the project's transparent colour, not in the stack;
    // null when its planes cannot be had.
    std::unique_ptr<TProjectLayer> createTemporaryLayer(int32_t numFrames);

    // The options dialog; the windows install it at start. Without one the
    // dialog's default (the destination's palette) is taken. Returns the
    // former one.
    static TFlatteningOptionsDialog setFlatteningOptionsDialog(TFlatteningOptionsDialog dialog);

private:
    // Tile-map projects in sync mode refuse merges; true when refused.
    bool refuseInSyncMode();
    // The common core of the merge commands on the stack; false when nothing was merged.
    bool mergeOnStack(const TLayerList& layers, TProjectLayer* destinationLayer);
    TProject* FProject;
};

} // namespace qv
