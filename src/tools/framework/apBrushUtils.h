#pragma once

#include <cstdint>

#include "core/apBooleanMap.h"
#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

class TBitmapBrush;
class TPixelSelection;
class TProject;
class TProjectLayer;
class TProjectLayerStack;
class TStencil;

// What taking a brush from the picture reads of a project: its layers, its
// alpha settings, the pixel selection, the stencil and the selected frames.
struct TBrushGrabContext {
    TProjectLayerStack* layerStack = nullptr;
    bool alphaEnabled = false;
    int32_t alphaBits = 8;
    // The project's transparent colour index, -1 for none.
    int32_t transparentColorIndex = -1;
    // Null while the project has no pixel selection.
    TPixelSelection* pixelSelection = nullptr;
    TStencil* stencil = nullptr;
    // The selected frame range of the timeline.
    int32_t selectedRangeStart = 1;
    int32_t selectedRangeEnd = 1;

    // Read from the project: its layer stack, alpha settings, transparent
    // index, pixel selection, stencil and the timeline's selected range.
    static TBrushGrabContext fromProject(TProject& project);
};

// Making a brush out of the picture and shading it along the gradients.
class TBrushUtils {
public:
    // The brush becomes the area of NumFrames frames from firstProjectFrame
    // on (wrapping round the project's frames) of the layers of
    // layerSelection, merged when there are several; with a mask (project
    // sized) only its set pixels are taken, the others stay transparent.
    // The transparent index follows transparencyMode. An empty area changes
    // nothing (true). False, brush unchanged, when no layer qualifies, the
    // area or frame count is outside the brush limits, or memory is short.
    static bool getFromRectangleArea(TBitmapBrush& brush, const TBrushGrabContext& context,
                                     const TRectangle& area, int32_t firstProjectFrame, int32_t NumFrames,
                                     bool includeAlpha, const TBooleanMap* mask,
                                     TBrushPickupTransparencyMode transparencyMode,
                                     TFrameLayerSelection layerSelection);
    static bool getFromRectangleArea(TBitmapBrush& brush, TProject& project, const TRectangle& area,
                                     int32_t firstProjectFrame, int32_t NumFrames, bool includeAlpha,
                                     const TBooleanMap* mask, TBrushPickupTransparencyMode transparencyMode,
                                     TFrameLayerSelection layerSelection);
    // The layer selection of the brush pick-up settings.
    static TFrameLayerSelection getBrushPickupLayerSelection(const TBitmapBrush* brush,
                                                             const TProject* project);
    // The index the pick-up tools fill a cut-out area with.
    static uint8_t getColorToUseOnCutOutArea(bool projectHasAlpha,
                                             TBrushPickupTransparencyMode transparencyMode,
                                             const TProjectLayer& layer, uint8_t transparentColor);
    static uint8_t getColorToUseOnCutOutArea(const TProject& project,
                                             TBrushPickupTransparencyMode transparencyMode,
                                             const TProjectLayer& layer, uint8_t transparentColor);
    // The whole picture of the selected frames of the active layer (only
    // the selected pixels while a selection is active) becomes the brush;
    // the fill around the selected pixels stays transparent. Announces the
    // new brush, or shows the out-of-memory notification and answers false.
    static bool grabSelectedFramesAsBrush(TBitmapBrush& brush, const TBrushGrabContext& context);
    static bool grabSelectedFramesAsBrush(TBitmapBrush& brush, TProject& project);
    // A single-coloured brush takes the next (up) or previous colour of the
    // selected gradient; a picture brush moves every pixel one step along
    // the first multi-shade gradient that holds its colour.
    static void shade(TProject& project, TBitmapBrush& brush, bool up);
};

} // namespace qv
