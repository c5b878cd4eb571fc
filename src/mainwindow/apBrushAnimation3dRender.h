#pragma once

#include <cstdint>
#include <functional>

#include "core/apGlobalDefinitions.h"
#include "core/apMath3d.h"
#include "toolwindows/apBrushAnimation3d.h"

namespace qv {

class TBitmapBrush;
class TProject;

// What the 3D brush animation renders: the frame range, the start and end
// poses, the handle the brush turns about and the options of the rendering.
struct TBrushAnimation3dSettings {
    int32_t firstFrame = 1;
    int32_t lastFrame = 1;
    TPoint3 startPosition, startRotation, endPosition, endRotation;
    // Relative to the brush centre, y up.
    TPoint3 brushHandle;
    TMotion3d motion = TMotion3d::mLinear;
    // The end pose is the one after the last frame (a seamless loop).
    bool cycle = false;
    // Clear the range of the active layer before drawing.
    bool clearFrames = false;
    bool scale3x = false;
    bool bilinear = false;
    bool perspective = false;
};

// One pose: where the brush handle lies and how the brush is turned.
struct TBrushPose3d {
    TPoint3 position, rotation;
    bool operator==(const TBrushPose3d&) const = default;
};

// The paint settings a rendering paints with (the user's current ones in the
// editor).
struct TBrushAnimation3dPaint {
    TPaintMode paintMode = TPaintMode::PMPaint;
    int32_t opacity255 = 255;
    uint8_t backgroundColor = 0;
};

class TBrushAnimation3dRender {
public:
    // The number of frames drawn and the number of steps the way is cut in.
    static int32_t frameCount(const TBrushAnimation3dSettings& settings);
    static int32_t stepCount(const TBrushAnimation3dSettings& settings);
    // The pose of step i (0 .. frameCount - 1); a negative answer of
    // stepOf ends the rendering there.
    static int32_t stepOf(const TBrushAnimation3dSettings& settings, int32_t i);
    static TBrushPose3d poseOfStep(const TBrushAnimation3dSettings& settings, int32_t step);

    // Draws the brush (the caller's copy: an animated brush advances frame by
    // frame) into the range of frames of the project's active layer, growing
    // the project first when the range passes its last frame. Everything is
    // one undo step. keepGoing is asked before each frame (Escape stops: what
    // was drawn stays and belongs to the step); progress gets 0 .. 100.
    // False, with nothing changed and the user told, when the frames cannot
    // be added.
    static bool render(TProject& project, TBitmapBrush& brush, const TBrushAnimation3dSettings& settings,
                       const TBrushAnimation3dPaint& paint, const std::function<bool()>& keepGoing = {},
                       const std::function<void(int32_t)>& progress = {});
    // The user's paint mode, opacity and background drawing colour.
    static TBrushAnimation3dPaint currentPaint();
};

} // namespace qv
