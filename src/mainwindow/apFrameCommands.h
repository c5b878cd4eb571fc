#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TGradient;
class TProject;

// What the Frame and Animation menus and the animation bar do to a project,
// without a window: frame navigation, the playback range, the frame count,
// frame ranges, the spare frame, cropping and the frame delays. Each change
// of frames is one undo step; a record that cannot be written leaves the
// project as it was and is reported once. User-interface thread only.
class TFrameCommands {
public:
    TFrameCommands() = delete;

    // The next or previous frame (see TProject::selectNextFrame); nothing
    // with fewer than 2 frames. True when the active frame changed.
    static bool stepFrame(TProject& project, bool forward);
    // The start or end of the playback range becomes the active frame.
    static void gotoPlaybackStart(TProject& project);
    static void gotoPlaybackEnd(TProject& project);
    // The next or previous key frame, going round; nothing with fewer than
    // 2 frames or without another key frame. True when the frame changed.
    static bool gotoKeyFrame(TProject& project, bool next);
    // The main key frame; nothing without one.
    static bool gotoMainKeyFrame(TProject& project);

    // The playback range as one undo step (cut into 1 .. frame count, the
    // end not before the start).
    static void setPlaybackRange(TProject& project, int32_t first, int32_t last);
    // The active frame starts (ends) the playback range; one undo step.
    static void markPlaybackStart(TProject& project);
    static void markPlaybackEnd(TProject& project);
    // The same directly, without an undo step.
    static void setPlaybackStartDirectly(TProject& project, int32_t frame);
    static void setPlaybackEndDirectly(TProject& project, int32_t frame);

    // The project gets count frames (1 .. TProject::kMaxFrameCount): frames
    // beyond count are deleted, new frames are empty; one undo step. The
    // current count changes nothing. False (reported) when the count is out
    // of range, the memory cannot be had or the record cannot be written;
    // the project is as it was then.
    static bool setNumberOfFrames(TProject& project, int32_t count);
    // Deletes first .. last; a project keeps one frame, so the last frame of
    // a range over every frame stays. False (reported "not possible") when
    // nothing can be deleted.
    static bool deleteFrameRange(TProject& project, int32_t first, int32_t last);

    // The spare frame goes into the active frame of the active layer; one
    // undo step. A missing spare frame is made first; false (reported) when
    // it cannot be made or the layer has no frames.
    static bool copySpareFrameToActiveFrame(TProject& project);
    // Removes the spare frame; false when there was none.
    static bool deleteSpareFrame(TProject& project);

    // Crops the project to the bounds of the active pixel selection; one
    // undo step; the selection ends. False when there is no such selection
    // or the crop could not be made.
    static bool cropToSelection(TProject& project);

    // The frames the all-delay button copies the active frame's delay to
    // without Ctrl: the selected frames when at least 2 are selected, else
    // the timeline's selected range (the playback range then).
    static std::vector<int32_t> allDelayTargetFrames(const TProject& project);
    // Copies the active frame's delay to the frames; one undo step.
    static void copyActiveDelayToFrames(TProject& project, const std::vector<int32_t>& frames);
};

// The delay edit shows milliseconds, or frames per second: the whole
// frames per second of the delay, 100 for a delay of 0.
int32_t frameDelayDisplayValue(uint16_t delay, bool useFps);
// The delay a typed value stands for: value milliseconds (at most 64,000),
// or 1000 div value in frames-per-second mode. False for a value that gives
// none (negative, or 0 frames per second).
bool frameDelayFromDisplayValue(int32_t value, bool useFps, uint16_t& delay);

// One edit of the active frame's delay is one undo step: entering
// remembers the delay, each change sets it at once, leaving with a changed
// delay records the change; the undo key inside the edit puts the
// remembered delay back without touching the history.
class TFrameDelayEdit {
public:
    void enter(TProject& project);
    // False for a value that gives no delay (nothing changes).
    bool change(TProject& project, int32_t value, bool useFps);
    // True when an undo step was recorded.
    bool exit(TProject& project);
    // The remembered delay is the active frame's again; false when no edit runs.
    bool revert(TProject& project);
    bool isEditing() const { return FEditing; }
    uint16_t getRememberedDelay() const { return FRemembered; }

private:
    bool FEditing = false;
    uint16_t FRemembered = 0;
    int32_t FFrame = 0;
};

// The animation that one full colour cycle of the project's cycling
// gradients makes: frame count = lcm(steps) * lcm(speeds) / 100 with
// steps = length * 100 / speed (both rounded halves to even), each
// frame lasting 1000 div lcm(speeds) ms.
struct TColorCyclingPlan {
    enum class TResult { crOk, crNoCyclingGradient, crTooManyFrames };
    TResult result = TResult::crNoCyclingGradient;
    // Computed in 64 bits; the multiples 0 and the frame count -1 when a
    // product left them.
    int64_t stepsLcm = 0;
    int64_t speedsLcm = 0;
    int64_t frameCount = 0;
    uint16_t frameDelay = 0;
    // The gradients that take part, in collection order.
    std::vector<int32_t> gradientIndexes;
};
// length and speed of each gradient; cycling whether it cycles.
struct TCyclingGradientInfo {
    int32_t length = 0;
    int32_t speed = 0;
    bool cycling = false;
};
// Gradients with cycling on and a positive speed take part; each counts at
// least one step. Any frame count below 1 or from 10,000 on, or a product
// that leaves 64 bits, is refused as too many frames.
TColorCyclingPlan planColorCyclingAnimation(const std::vector<TCyclingGradientInfo>& gradients);

// Renders the plan into a new project (the user confirms its size): every
// frame the project's selected colour frame with the palette scrolled as
// cycling does. Null when refused or not made; the new project otherwise.
TProject* createAnimationFromColorCycling(TProject& project, const TColorCyclingPlan& plan);

} // namespace qv
