#pragma once

#include <cstdint>
#include <string>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TProject;
struct TFrameExportSettings;

// A first and last frame, both counted from 1.
struct TFrameRange {
    int32_t first = 1;
    int32_t last = 1;
    friend bool operator==(const TFrameRange&, const TFrameRange&) = default;
};

// What the frame-range-and-layer picker and the export settings decide,
// without a window: the range shown when the picker opens, the range read
// back, and what the export settings store.
class TFrameRangeRules {
public:
    // What the picker starts from.
    struct TInitialRequest {
        int32_t firstFrame = 0; // 0 or less: not given
        int32_t lastFrame = 0;
        bool autoSelectRange = true;
        bool preferCurrentFrame = false;
        // What the spin edits show before (remembered values, else 1).
        int32_t shownFirst = 1;
        int32_t shownLast = 1;
    };
    // The range the spin edits show when the picker opens. A given range
    // shows as it is (capped at the frame count); with autoSelectRange the
    // active frame is preferred when asked and the timeline selects the whole
    // animation without a run of frames, and a range of the whole animation,
    // a single frame or nothing gives way to the timeline's selection.
    static TFrameRange initialRange(const TProject& project, const TInitialRequest& request);
    // The timeline's selection: its run of selected frames, else its playback range.
    static TFrameRange timelineRange(const TProject& project);
    // Values below 1 become 1; a reversed range is turned round.
    static TFrameRange finalizeRange(int32_t first, int32_t last);

    // The error text when the combination cannot be exported: effects to be
    // included while the layers go out one file each and some layer has an
    // effect to render. Empty when it can.
    static std::string checkExportCombination(const TProject& project, bool flattenLayers,
                                              bool includeEffects);
    // Stores the picked range into the export settings: a range that starts
    // after frame 1 or ends before the last frame is kept (clamped into the
    // animation), the whole animation as -1 and -1.
    static void storeRange(TFrameExportSettings& settings, TFrameRange range, int32_t frameCount);
    // The frames an export covers: the stored range clamped into the
    // animation, all frames when none is stored.
    static TFrameRange exportRange(const TFrameExportSettings& settings, int32_t frameCount);
};

} // namespace qv
