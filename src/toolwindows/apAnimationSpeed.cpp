/*
 * Holds the timing rules of the animation preview's speed buttons and speed dialog, and builds the
 * preview window's title. Each button press moves a delay by a step of 5 % from speedStep. Both
 * changeSpeed and setDelays go through recordDelayChange. That helper clamps the frame range,
 * records nothing when no delay would change, and otherwise creates a TDelayChangeOperation and
 * calls its store() before it writes the new delays. previewWindowTitle only reads the project's
 * playback frame, active frame and timeline selection.
 */
#include "toolwindows/apAnimationSpeed.h"

#include <algorithm>
#include <memory>

#include "appframe/laLanguageManagement.h"
#include "document/history/frames/hiDelayChangeOperation.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"

namespace qv {

int32_t TAnimationSpeed::speedStep(int32_t delay) {
    // The product is taken in 64 bits and the integer division truncates. A delay of 30 gives
    // 150/100 = 1, and a delay of 10 gives 0, which is raised to 1. Every press therefore moves
    // the delay by at least 1 ms.
    return std::max(int32_t(int64_t(delay) * 5 / 100), 1);
}

uint16_t TAnimationSpeed::fasterDelay(uint16_t delay) {
    const int32_t step = speedStep(delay);
    // A delay smaller than its step becomes 0 instead of wrapping round. A delay of 0 has a step
    // of 1, so it stays 0.
    return uint16_t(delay < step ? 0 : delay - step);
}

uint16_t TAnimationSpeed::slowerDelay(uint16_t delay) {
    // The sum is computed in 32 bits, so it can exceed the 16-bit range before the cap applies.
    // For example, 65535 + 3276 = 68811 is capped to 65535.
    return uint16_t(std::min<int32_t>(int32_t(delay) + speedStep(delay), 65535));
}

namespace {

bool recordDelayChange(TProject& project, int32_t first, int32_t last, const auto& newDelay) {
    // Frame numbers start at 1 and index delays directly, so index 0 is never read or written.
    // Last is cut to the frame count.
    first = std::max(first, 1);
    last = std::min(last, project.getFrameCount());
    if (last < first) return false;
    bool changes = false;
    // This first pass only compares values. When every frame already has its new delay, the
    // function returns false and no undo step or unsaved mark is created.
    for (int32_t f = first; f <= last; ++f)
        changes = changes || newDelay(project.delays[size_t(f)]) != project.delays[size_t(f)];
    if (!changes) return false;
    auto operation = std::make_unique<TDelayChangeOperation>(&project.getOperationHistory(), "");
    // store() runs before the loop below writes anything, so it sees the delays as they were.
    operation->store();
    for (int32_t f = first; f <= last; ++f)
        project.delays[size_t(f)] = newDelay(project.delays[size_t(f)]);
    project.getOperationHistory().append(std::move(operation));
    project.setUnsavedChanges(true);
    return true;
}

} // namespace

bool TAnimationSpeed::changeSpeed(TProject& project, bool faster) {
    const TTimeLine& timeLine = project.getTimeLine();
    return recordDelayChange(
        project, timeLine.getSelectedRangeStart(), timeLine.getSelectedRangeEnd(),
        [faster](uint16_t delay) { return faster ? fasterDelay(delay) : slowerDelay(delay); });
}

int32_t TAnimationSpeed::fpsFromMs(int32_t ms) {
    // A delay of 0 or less counts as 1000 fps. 40 ms gives 25 fps, and 3 ms gives 333 because the
    // division is whole-number.
    return ms <= 0 ? 1000 : 1000 / ms;
}

int32_t TAnimationSpeed::msFromFps(int32_t fps) {
    // This is the same formula in the other direction. 25 fps gives 40 ms, and 0 or fewer fps
    // gives 1000 ms.
    return fps <= 0 ? 1000 : 1000 / fps;
}

int32_t TAnimationSpeed::initialDelay(const TProject& project) {
    const int32_t frame = project.getActiveFrameIndex();
    // A frame index of 0 or one outside delays yields 1 rather than reading out of range.
    if (frame < 1 || frame >= int32_t(project.delays.size())) return 1;
    // A stored delay of 0 is shown as 1, so the dialog never starts from zero.
    return std::max<int32_t>(project.delays[size_t(frame)], 1);
}

bool TAnimationSpeed::setDelays(TProject& project, int32_t first, int32_t last, int32_t delayMs) {
    // The value is clamped before it is narrowed, so 70000 becomes 65535 and -5 becomes 0 instead
    // of wrapping.
    const uint16_t delay = uint16_t(std::clamp(delayMs, 0, 65535));
    return recordDelayChange(project, first, last, [delay](uint16_t) { return delay; });
}

TPreviewTitle previewWindowTitle(const TProject* project) {
    TPreviewTitle title;
    if (project == nullptr) return title;
    if (project->getFrameCount() < 2) {
        title.caption = getText("animationWindow.singleFrameTitle");
        return title;
    }
    const int32_t frame =
        project->getPlaybackFrame() != -1 ? project->getPlaybackFrame() : project->getActiveFrameIndex();
    const TTimeLine& timeLine = project->getTimeLine();
    const int32_t start = timeLine.getSelectedRangeStart();
    const int32_t end = timeLine.getSelectedRangeEnd();
    // For example, frame 3 of 10 with the range 2..5 gives "3/10  [2-5]".
    title.caption = std::to_string(frame) + "/" + std::to_string(project->getFrameCount()) + "  [" +
                    std::to_string(start) + "-" + std::to_string(end) + "]";
    title.red = start == end;
    title.multiFrame = true;
    return title;
}

} // namespace qv
