#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "core/apTypeUtils.h"

namespace qv {

class TBaseBitmap;
class TProject;
class TProjectLayer;

// Composes a list of layers of one project, frame by frame, into a 32-bit
// work bitmap or into an indexed frame of a destination layer: background,
// then every layer from the bottom of the list to its top with its blend
// mode, opacity and (when asked for) its effects.
class TLayerFlattener {
public:
    using TLayerList = std::vector<TProjectLayer*>;

    // The list is copied; the layers stay the caller's. The flags start
    // cleared and the area is the whole project.
    TLayerFlattener(TProject* project, const TLayerList& layers);
    ~TLayerFlattener();
    TLayerFlattener(const TLayerFlattener&) = delete;
    TLayerFlattener& operator=(const TLayerFlattener&) = delete;

    // The first layer of the list (from the top) that has frames; null when none has.
    TProjectLayer* getFirstLayerWithFrames() const;
    // maxValue scaled by the layer's opacity and by the opacity of each
    // enclosing group, for as long as that group is itself in the list;
    // truncated.
    int32_t calculateEffectiveLayerOpacity(const TProjectLayer* layer, int32_t maxValue) const;
    // Whether copying palette indexes gives the same picture as composing
    // in true colour: no alpha plane, one palette for all layers, full
    // opacity, no blend mode and no effect that the flatten would render.
    bool canFlattenWithCurrentLayerPalettes() const;
    // Per 24-bit colour of the flattened frames of the range, the number of
    // pixels (alpha ignored). shownColors, when given, gets the same for the
    // pixels that are not fully transparent. Null when the work bitmap
    // cannot be had.
    std::unique_ptr<THashMap<int32_t, int32_t>> countColors(int32_t firstFrame, int32_t lastFrame,
                                                            THashMap<int32_t, int32_t>* shownColors = nullptr);
    // A table of the map's first up to 256 colours (0xRRGGBB keys), black
    // beyond them.
    static TRGBTable8 buildRGBTable(const THashMap<int32_t, int32_t>& colors);

    // Frame frameIndex of every layer into the bitmap, which has the
    // project's size.
    void flattenToBitmap(int32_t frameIndex, TBaseBitmap& destBitmap);
    // The index copy for one frame; only valid where
    // canFlattenWithCurrentLayerPalettes holds.
    void flattenToLayerPalette(int32_t sourceFrameIndex, int32_t destFrameIdx,
                               TProjectLayer* destinationLayer, bool useDestinationLayerPalette,
                               bool clearFrame);
    // The true-colour route for one frame: the composed colours mapped to
    // the palette, fully transparent pixels to transparentColorIndex (when
    // not -1). False, the frame unchanged, when the work bitmap cannot be had.
    // The indexes found are kept for the next frame while the palette and
    // the transparent index stay the same.
    bool flattenToNewPalette(int32_t sourceFrameIndex, int32_t destFrameIdx, TProjectLayer* destinationLayer,
                             const TRGBTable8& palette, int32_t transparentColorIndex);

    const TLayerList& getLayers() const { return FLayers; }
    // The one work bitmap of the project's size that counting and the
    // true-colour route use; null when its memory cannot be had. A merge
    // asks for it before it changes anything.
    TBaseBitmap* getWorkBitmap();

    bool flattenEffects = false;
    bool renderEffectsOfAllLayers = false;
    bool ignoreOpacity = false;
    bool flattenToBackgroundColor = false;
    // The composed part of the canvas, in project coordinates.
    TRectangle areaLimit;

private:
    TProject* FProject;
    TLayerList FLayers;
    std::unique_ptr<TBaseBitmap> FWorkBitmap;
    class TColourMapping;
    std::unique_ptr<TColourMapping> FColourMapping;

    bool isInList(const TProjectLayer* layer) const;
    TPixelARGB backgroundPixel(int32_t frameIndex) const;
    // Applies the layer's effects of one phase; true when one of the
    // effects that take part asks to leave the layer's own pixels out.
    bool applyEffects(TProjectLayer* layer, bool topLevel, TBaseBitmap& destBitmap, int32_t frameIndex);
};

} // namespace qv
