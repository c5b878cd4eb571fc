#pragma once

// What the tool options window shows: for every tool the settings frame of
// its family and the frame's option switches, the tabs in their order, the
// window's preferred height, and the rule of the brush pick-up frame's
// palette warning. Pure functions, so that tests read the whole table.

#include <cstdint>

#include "core/apGlobalDefinitions.h"
#include "events/apAppEventQueue.h"

namespace qv {

class TProjectLayerStack;

// The settings frames of the tool tab; tfNone shows the "no options" panel.
enum class TToolSettingsFrame {
    tfNone,
    tfContinuousPaint,
    tfSingleDotSpacing,
    tfLine,
    tfFill,
    tfMagnify,
    tfPipette,
    tfBrushPickup,
    tfSpray,
    tfMagicWandBrushPickup,
    tfCrop,
    tfShapeSelection,
    tfPolygonSelection,
    tfMagicWandSelection,
    tfMoveLayer,
    tfFourPointTransformation
};

// The option switches a frame is given before it is shown. Each frame reads
// only its own: the line frame the first three, the fill frame the next
// five, the brush pick-up frame autoCloseOptionAvailable and
// assignBrushHandleOptionAvailable, the four-point frame the last five.
enum class TToolSettingsOption {
    allowExtendedEdit,
    allowEvenStepping,
    allowPixelPerfectDrawing,
    paintModeAvailable,
    extendedEditModeAvailable,
    autoCloseOptionAvailable,
    floodFill,
    stopOnVisibleLayersOptionAvailable,
    assignBrushHandleOptionAvailable,
    fptoTransformationMode,
    fptoProcessing,
    fptoReferencePoint,
    fptoMetaTransform,
    fptoExtra
};
using TToolSettingsOptions = TEnumSet<TToolSettingsOption>;

struct TToolSettingsFrameChoice {
    TToolSettingsFrame frame = TToolSettingsFrame::tfNone;
    TToolSettingsOptions options;
    friend bool operator==(const TToolSettingsFrameChoice&, const TToolSettingsFrameChoice&) = default;
};

// The frame and options of the tool tab for a tool.
TToolSettingsFrameChoice toolSettingsFrameFor(TToolIdentifier toolId);

// The tabs of the window, in their order.
enum class TToolOptionsTab { totTool, totPaintMode, totLockGrid, totSymmetry, totControl, totPen };
inline constexpr int32_t kToolOptionsTabCount = 6;

// The height the window wants when offered one: the offer within 150 .. 270.
int32_t toolOptionsPreferredHeight(int32_t precalculated);

// Whether picking up a brush from the layers of the selection may give a
// brush with other colours than the layers show: at least two layers with
// pixels are merged and they do not all share one palette, or one of them is
// not fully opaque, or a layer effect is rendered.
bool isBrushPickupMergeWarningNeeded(const TProjectLayerStack& layers, TFrameLayerSelection selection);

} // namespace qv
