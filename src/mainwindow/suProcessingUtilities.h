#pragma once

#include <cstdint>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apScaling.h"

namespace qv {

class TBitmapBrush;
class TBooleanMap;
class TFrame;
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

// Smooths the stair steps along the outline of the pixels marked in the
// modification map within the area: where a marked run of a row (then of a
// column) ends and the shape goes on in the line above or below but not in
// both, the pixels around the step get a linear ramp between their colour
// before the change (the reference frames) and the painted colour, each
// ramp colour mapped to the nearest entry of the frame's palette; the alpha
// plane, when given with its reference, gets the same ramp on its levels.
// With a selection mask no pixel outside it changes. Afterwards the map also
// marks every pixel of the area whose index or alpha differs from the
// reference. Answers the area clipped to the frames, empty when nothing was
// done.
TRectangle antiAliasFrameArea(TFrame* colorFrame, TFrame* alphaFrame, const TFrame* referenceColorFrame,
                              const TFrame* referenceAlphaFrame, TBooleanMap* modificationMap,
                              const TBooleanMap* mask, const TRectangle& area);

// Puts numberOfFrames new frames (copies of the active frame, or empty)
// right after the active frame; the last new one becomes active. A refused
// insertion (the frame limit) changes nothing.
void insertFramesAfterActiveFrame(TProject& project, int32_t numberOfFrames, bool createCopies);
// Deletes the frames selected in the timeline, or the active frame; a
// project keeps at least one frame, so nothing happens when every frame is
// selected or there is only one.
void deleteSelectedFrames(TProject& project);
// Replays the undo history of the project into a new project, one frame per
// history state (visible layers flattened), leaving out consecutive equal
// frames; the history ends where it was. Stops with the frame-limit message
// at the most frames a project can have, keeping what was made. Null (no
// new project left) when the project could not be made or the replay
// raised.
TProject* createAnimationFromUndoHistory(TProject& project);
// Called after each replayed frame with the frame count so far; tests raise
// from it to check the clean-up. Answers the former one.
using TAnimationReplayHook = void (*)(int32_t frameCount);
TAnimationReplayHook setAnimationReplayHook(TAnimationReplayHook hook);

} // namespace qv
