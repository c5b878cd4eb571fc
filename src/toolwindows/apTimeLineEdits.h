#pragma once

#include <cstdint>
#include <string>

#include "core/apColorTypes.h"

namespace qv {

class TProject;
class TTimeLineKeyFrame;

// What the key-frame and audio dialogs change in a project's timeline. The
// changes are stored with the project, so each one marks it changed.
class TTimeLineEdits {
public:
    struct TKeyFrameValues {
        std::string title;
        TColorBGR color;
        int32_t frameNumber = 1;
        bool isMain = false;
    };

    // The key frame of the frame, made for the dialog when it has none
    // (isNew then); null for a frame outside the project.
    static TTimeLineKeyFrame* beginKeyFrameEdit(TProject& project, int32_t frameIndex, bool& isNew);
    // OK: title and colour, the frame number within the frames (the key
    // frame moves there), the main mark (only one key frame has it).
    static void applyKeyFrameEdit(TProject& project, TTimeLineKeyFrame& keyFrame,
                                  const TKeyFrameValues& values);
    // Cancel: a key frame made for the dialog goes again.
    static void cancelKeyFrameEdit(TProject& project, TTimeLineKeyFrame* keyFrame, bool isNew);

    // OK of the audio dialog: the path without surrounding blanks (empty
    // removes the track), the start frame within the frames, the mute flag.
    static void applyAudioEdit(TProject& project, const std::string& filePath, int32_t startFrame, bool mute);
};

} // namespace qv
