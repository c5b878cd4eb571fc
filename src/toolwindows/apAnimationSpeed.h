#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TProject;

// The timing rules of the preview window's speed buttons and of the speed
// dialog, and the preview window's title.
class TAnimationSpeed {
public:
    // The step of the speed buttons for a delay: 5 % of it, at least 1 ms.
    static int32_t speedStep(int32_t delay);
    // A delay made faster (never below 0) or slower (never above 65535).
    static uint16_t fasterDelay(uint16_t delay);
    static uint16_t slowerDelay(uint16_t delay);
    // Each frame of the timeline's selected range gets its own delay made
    // faster or slower, as one undoable step that marks the project changed.
    // False when nothing changed (no step then).
    static bool changeSpeed(TProject& project, bool faster);

    // The speed dialog's conversions: whole frames per second of a delay
    // (1000 for none) and the delay of a frame rate.
    static int32_t fpsFromMs(int32_t ms);
    static int32_t msFromFps(int32_t fps);
    // The delay the speed dialog starts from: the active frame's, 1 for 0.
    static int32_t initialDelay(const TProject& project);
    // Frames first .. last get the delay, as one undoable step; nothing when
    // last lies before first or the range leaves the frames.
    static bool setDelays(TProject& project, int32_t first, int32_t last, int32_t delayMs);
};

// The preview window's title: "<frame>/<count>  [<start>-<end>]" with the
// frame being played (else the active one) and the selected range; red
// when that range is a single frame. With fewer than two frames the single
// frame title; empty without a project.
struct TPreviewTitle {
    std::string caption;
    bool red = false;
    bool multiFrame = false;
};
TPreviewTitle previewWindowTitle(const TProject* project);

} // namespace qv
