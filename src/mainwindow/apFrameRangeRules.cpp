/*
 * Works out frame ranges for frame export: the range first shown, derived from the request and the
 * timeline selection, the ordering of typed bounds, and reading and writing the range in
 * TFrameExportSettings. Settings store a range covering every frame as -1 / -1, and exportRange
 * reads those back as 1 .. frame count. checkExportCombination returns an error text, or an empty
 * string when the options fit together.
 */
#include "mainwindow/apFrameRangeRules.h"

#include <algorithm>

#include "appframe/laLanguageManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "fileio/fiFrameExport.h"

namespace qv {

TFrameRange TFrameRangeRules::timelineRange(const TProject& project) {
    const TTimeLine& timeline = project.getTimeLine();
    // The timeline's selected range as it stands, without clamping.
    return {timeline.getSelectedRangeStart(), timeline.getSelectedRangeEnd()};
}

TFrameRange TFrameRangeRules::initialRange(const TProject& project, const TInitialRequest& request) {
    const int32_t count = std::max(project.getFrameCount(), 1);
    auto capped = [count](int32_t frame) { return std::clamp(frame, 1, count); };
    TFrameRange range{capped(request.shownFirst), capped(request.shownLast)};
    if (request.firstFrame > 0) range.first = capped(request.firstFrame);
    if (request.lastFrame > 0) range.last = capped(request.lastFrame);
    // With auto selection, a selection that spans every frame and is a single frame or not a range
    // gives just the active frame when preferred. A request for the whole animation, or one naming
    // a single frame, takes the timeline range instead. Example: 10 frames, request 0 .. 0,
    // timeline 3 .. 6 gives 3 .. 6.
    if (request.autoSelectRange) {
        const TTimeLine& timeline = project.getTimeLine();
        const TItemSelection& selection = timeline.getSelection();
        const TFrameRange selected = timelineRange(project);
        const bool wholeAnimationSelected = selected.first <= 1 && selected.last >= count;
        if (request.preferCurrentFrame && wholeAnimationSelected &&
            (selection.getNumSelected() == 1 || !selection.isRange())) {
            range.first = range.last = capped(project.getActiveFrameIndex());
        } else if ((request.firstFrame <= 1 && (request.lastFrame <= 0 || request.lastFrame == count)) ||
                   request.firstFrame == request.lastFrame) {
            range = {capped(selected.first), capped(selected.last)};
        }
    }
    return range;
}

TFrameRange TFrameRangeRules::finalizeRange(int32_t first, int32_t last) {
    first = std::max(first, 1);
    last = std::max(last, 1);
    // Example: (5, 2) becomes 2 .. 5 and (0, -3) becomes 1 .. 1.
    if (last < first) std::swap(first, last);
    return {first, last};
}

std::string TFrameRangeRules::checkExportCombination(const TProject& project, bool flattenLayers,
                                                     bool includeEffects) {
    // Only including effects without flattening is checked; the first layer with an enabled effect
    // returns the error text.
    if (!includeEffects || flattenLayers) return {};
    const TProjectLayerStack& stack = project.getLayerStack();
    for (int32_t i = 0; i < stack.getCount(); ++i)
        if (TFrameExport::hasEnabledEffect(*stack.getLayer(i)))
            return getText("STRING_CONST.error.includingEffectsInExportRequiresFlattenLayers");
    return {};
}

void TFrameRangeRules::storeRange(TFrameExportSettings& settings, TFrameRange range, int32_t frameCount) {
    frameCount = std::max(frameCount, 1);
    // Example with 10 frames: 1 .. 10 stores -1 / -1, and 3 .. 20 stores 3 .. 10.
    if (range.first > 1 || range.last < frameCount) {
        settings.firstFrame = std::clamp(range.first, 1, frameCount);
        settings.lastFrame = std::clamp(range.last, settings.firstFrame, frameCount);
    } else {
        settings.firstFrame = -1;
        settings.lastFrame = -1;
    }
}

TFrameRange TFrameRangeRules::exportRange(const TFrameExportSettings& settings, int32_t frameCount) {
    frameCount = std::max(frameCount, 1);
    // Without an individual range the whole animation is exported; otherwise the stored bounds are
    // clamped and last kept not before first.
    if (!settings.hasIndivdualFrameRange()) return {1, frameCount};
    const int32_t first = std::clamp(settings.firstFrame, 1, frameCount);
    return {first, std::clamp(settings.lastFrame, first, frameCount)};
}

} // namespace qv
