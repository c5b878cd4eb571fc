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
    // The layer's effective opacity in percent (the layer's own function)
    // through the groups that take part, scaled to maxValue. Groups take
    // part while they are in the list, or, after composeUnder, while they
    // lie below the group composed under.
    int32_t calculateEffectiveLayerOpacity(const TProjectLayer* layer, int32_t maxValue) const;
    // Whether copying palette indexes gives the same picture as composing
    // in true colour: no alpha plane, one palette for all layers, full
    // effective opacity, no blend mode and no effect that the flatten would
    // render. With the destination given also: the destination takes part
    // where it is, and no layer shows a pixel of the destination's
    // transparent index (it would vanish in the copy).
    bool canFlattenWithCurrentLayerPalettes(const TProjectLayer* destination = nullptr) const;
    // Composes the layers as they show inside the group parent (null: the
    // top level), where the merged result will lie: every group between a
    // layer and parent adds its opacity and its visibility (the groups
    // around the result add their opacity too while all are at 100). Layers that do
    // not show there are left out, unless none of the list shows; then all
    // are composed (the result is hidden as they were).
    void composeUnder(const TProjectLayer* parent);
    // After composeUnder: whether a layer of the list shows inside the group.
    bool composesShownLayers() const { return FShownOnly; }
    // Whether the layer's pixels go into the flatten.
    bool isComposed(const TProjectLayer* layer) const;
    // Per 24-bit colour of the flattened frames of the range, the number of
    // pixels (alpha ignored). shownColors, when given, gets the same for the
    // pixels that are not fully transparent. Null when the work bitmap
    // cannot be had.
    std::unique_ptr<THashMap<int32_t, int32_t>>
    countColors(int32_t firstFrame, int32_t lastFrame, THashMap<int32_t, int32_t>* shownColors = nullptr);
    // A table of the map's first up to 256 colours (0xRRGGBB keys), black
    // beyond them.
    static TRGBTable8 buildRGBTable(const THashMap<int32_t, int32_t>& colors);

    // Frame frameIndex of every layer into the bitmap, which has the
    // project's size.
    void flattenToBitmap(int32_t frameIndex, TBaseBitmap& destBitmap);
    // The index copy's vector forms (chosen by what the processor offers);
    // off, every pixel takes the plain loop, so that tests run both. For
    // the whole process; on by default.
    static void setIndexCopyVectorRows(bool enabled);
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
    bool FComposeUnderSet = false;
    const TProjectLayer* FComposeUnder = nullptr;
    bool FShownOnly = false;
    bool FUnderFullOpacity = false;

    // Whether the group adds its opacity (and visibility) to its members.
    bool groupTakesPart(const TProjectLayer& group) const;
    // The layer and its groups up to the group composed under are visible.
    bool showsUnder(const TProjectLayer& layer) const;

    bool isInList(const TProjectLayer* layer) const;
    TPixelARGB backgroundPixel(int32_t frameIndex) const;
    // Applies the layer's effects of one phase; true when one of the
    // effects that take part asks to leave the layer's own pixels out.
    bool applyEffects(TProjectLayer* layer, bool topLevel, TBaseBitmap& destBitmap, int32_t frameIndex);
};

} // namespace qv
