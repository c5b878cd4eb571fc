/*
 * Carries the results of the key-frame and audio dialogs into the project's timeline. A key-frame
 * edit runs begin and then either apply or cancel on the same key frame, with begin's isNew passed
 * on to cancel, so that only a key frame made for the dialog is removed again. Frame numbers are
 * clamped into the project's frames, and each apply marks the project unsaved, even when no value
 * changed.
 */
#include "toolwindows/apTimeLineEdits.h"

#include <algorithm>

#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"

namespace qv {

TTimeLineKeyFrame* TTimeLineEdits::beginKeyFrameEdit(TProject& project, int32_t frameIndex, bool& isNew) {
    TTimeLine& timeLine = project.getTimeLine();
    // Looked up once without creating to learn whether the frame had a key frame, then again with
    // creating.
    isNew = timeLine.getKeyFrame(frameIndex, false) == nullptr;
    TTimeLineKeyFrame* keyFrame = timeLine.getKeyFrame(frameIndex, true);
    // When no key frame could be made, isNew is cleared, so a later cancel removes nothing.
    if (keyFrame == nullptr) isNew = false;
    return keyFrame;
}

void TTimeLineEdits::applyKeyFrameEdit(TProject& project, TTimeLineKeyFrame& keyFrame,
                                       const TKeyFrameValues& values) {
    TTimeLine& timeLine = project.getTimeLine();
    // The upper bound is at least 1, so a project with 0 frames still gives 1; 250 with 100 frames
    // gives 100, and 0 gives 1.
    const int32_t position = std::clamp(values.frameNumber, 1, std::max(project.getFrameCount(), 1));
    keyFrame.title = values.title;
    keyFrame.color = values.color;
    // The key frame is moved only when the clamped position differs from where it stands.
    if (position != timeLine.getKeyFramePosition(&keyFrame)) timeLine.moveKeyFrame(&keyFrame, position);
    if (values.isMain && !keyFrame.isMain)
        timeLine.setMainKeyFrame(&keyFrame);
    else if (!values.isMain && keyFrame.isMain)
        timeLine.setMainKeyFrame(nullptr);
    project.setUnsavedChanges(true);
}

void TTimeLineEdits::cancelKeyFrameEdit(TProject& project, TTimeLineKeyFrame* keyFrame, bool isNew) {
    if (isNew && keyFrame != nullptr) project.getTimeLine().removeKeyFrame(keyFrame);
}

void TTimeLineEdits::applyAudioEdit(TProject& project, const std::string& filePath, int32_t startFrame,
                                    bool mute) {
    TAudioSettings& audio = project.getTimeLine().getAudio();
    const size_t first = filePath.find_first_not_of(" \t\r\n");
    const size_t last = filePath.find_last_not_of(" \t\r\n");
    // An all-blank path has no first non-blank character and becomes empty instead of being cut.
    audio.filePath = first == std::string::npos ? std::string() : filePath.substr(first, last - first + 1);
    audio.startFrame = std::clamp(startFrame, 1, std::max(project.getFrameCount(), 1));
    audio.mute = mute;
    project.setUnsavedChanges(true);
}

} // namespace qv
