#pragma once

#include <cstdint>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apScaling.h"

namespace qv {

class TBitmapBrush;
class TProject;

// The routines every project-wide command runs: the guards that come before
// a change (each tells the user why it refused), the end of any tool
// interaction, and the pixel operations over the whole project that later
// commands call. Each pixel operation records its change in the project's
// operation history. Stateless; user-interface thread only.
class TProcessingUtil {
public:
    using TResizeMode = TScaling::TResizeMode;
    using TSampleMode = TScaling::TSampleMode;

    TProcessingUtil() = delete;

    // The brush and pixel transformation tools (rotate and skew brush, the
    // four-point transformations, rotate, scale and skew pixels).
    static bool isTransformationTool(TToolIdentifier id);
    // The tool in use (not a temporary one) is a transformation tool.
    static bool isTransformationToolActive();

    // Stops the active tool (then the default tool when asked, or after a
    // transformation tool); what the model's tooling stop calls.
    static void stopActiveTool(bool resetToDefaultTool);

    // Stops the active tool (a temporary tool is released first). With
    // resetToDefaultTool, and otherwise when a transformation tool was
    // active, the continuous freehand tool takes over. Then, with a project
    // and unless keepFloatingSelection, the floating selection is committed;
    // with startCombinedOperation the combined operation opened for that
    // stays open, and the caller closes it after its own operation.
    static void cancelAnyTooling(TProject* project, bool startCombinedOperation, bool resetToDefaultTool,
                                 bool keepFloatingSelection);
    // Finishes the active tool's interaction (a temporary tool is only
    // released), then commits the floating selection keeping its mask.
    static void finishAnyTooling(TProject* project, bool startCombinedOperation);

    // With pattern drawing on, a pixel or floating selection is needed.
    static bool ensureSelectionForPatternDrawingOrComplain(TProject& project);
    // A floating selection, or at least one selected layer with frames that
    // is unlocked and visible (layers of selected groups included).
    static bool ensureSelectedLayersCanBeModifiedOrComplain(TProject& project);
    // Refuses while pattern drawing is on.
    static bool denyFunctionAndComplainIfPatternDrawingEnabled(TProject& project);

    // Resizes every layer (scaling, or cropping and padding around an
    // anchor). Every layer's new planes are made and filled before any layer
    // changes, so that a failure (false: not enough memory) leaves the
    // project as it was. With saveUndo the change is one undo step.
    static bool resize(TProject& project, int32_t width, int32_t height, TResizeMode resizeMode,
                       TSampleMode sampleMode, bool dither, int32_t defaultFillColor, bool saveUndo);

    // Inserts or removes one pixel column (row) in the selected frames of the
    // selected unlocked layers; what lies behind it shifts, the frame keeps
    // its size, and the free column (row) takes the layer's transparent
    // colour (else defaultBackgroundColor) and alpha 0. With an active pixel
    // selection only the selected pixels move.
    static void modifyPixelColumn(TProject& project, int32_t x, bool insert, uint8_t defaultBackgroundColor);
    static void modifyPixelRow(TProject& project, int32_t y, bool insert, uint8_t defaultBackgroundColor);

    // The whole project; refused for tile-map projects with connected projects.
    static void flipCanvas(TProject& project, TFlipMode mode);
    static void rotateCanvas(TProject& project, TRotationMode mode);
    // The contents of the selected frames and layers (or the floating selection).
    static void flipFrames(TProject& project, TFlipMode mode);
    static void rotateFrames(TProject& project, TRotationMode mode);
    // Scrolls the listed frames of the selected unlocked layers one pixel,
    // cyclically: the whole canvas, or the bounds of a rectangular pixel
    // selection; any other selection is refused.
    static void scrollFrames(TProject& project, const std::vector<int32_t>& frameIndexes,
                             TFramePlanes::TScrollMode mode);

    // Appends the brush's frames as new frames of the current project, the
    // brush's pixels in the active layer at the top-left; one undo step.
    // Refused with the frame-limit message when the project would reach
    // 10000 frames.
    static void appendBrushAsFrameToActiveProject(TBitmapBrush& brush);

    // Sizes a layer's new planes during a resize: TFramePlanes::setDimensions,
    // unless tests put a sizer in its place that fails on demand. Answers
    // the sizer it replaced; null restores the default.
    using TPlanesSizer = bool (*)(TFramePlanes& planes, TPlaneTypeSet planeTypes, int32_t width,
                                  int32_t height, int32_t frameCount);
    static TPlanesSizer setPlanesSizer(TPlanesSizer sizer);

private:
    static void modifyPixelLine(TProject& project, int32_t position, bool column, bool insert,
                                uint8_t defaultBackgroundColor);
};

} // namespace qv
