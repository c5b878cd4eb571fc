/*
 * Tests the time line tool window's key frame and audio edit helpers against a bare project, with
 * no window. Each test builds a fresh project through timeLineEditsProject, then calls
 * beginKeyFrameEdit and ends with either cancelKeyFrameEdit or applyKeyFrameEdit, passing on the
 * isNew flag that begin reported. The checks cover removing a new key frame on cancel, clamping a
 * moved frame number and the audio start into the frame range, keeping a single main key frame,
 * and the project's unsaved-changes flag.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "toolwindows/apTimeLineEdits.h"

namespace qv {
namespace {

// Makes a 4 by 4 project with the given frame count and clears the unsaved flag, so a test can
// tell whether an edit by itself sets the flag again.
std::unique_ptr<TProject> timeLineEditsProject(int32_t frames) {
    auto project = std::make_unique<TProject>();
    EXPECT_TRUE(project->setSize(4, 4, frames));
    project->setUnsavedChanges(false);
    return project;
}

TEST(TTimeLineEdits, cancellingLeavesNoNewKeyFrameAndAnExistingOneUnchanged) {
    auto project = timeLineEditsProject(8);
    TTimeLine& timeLine = project->getTimeLine();
    bool isNew = false;
    // No key frame exists at frame 3, so begin creates one and sets isNew; cancel relies on that
    // flag to decide whether to delete the key frame.
    TTimeLineKeyFrame* made = TTimeLineEdits::beginKeyFrameEdit(*project, 3, isNew);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(timeLine.getNumberOfKeyFrames(), 1);
    TTimeLineEdits::cancelKeyFrameEdit(*project, made, isNew);
    EXPECT_EQ(timeLine.getKeyFrame(3, false), nullptr);
    EXPECT_EQ(timeLine.getNumberOfKeyFrames(), 0);

    TTimeLineKeyFrame* existing = timeLine.getKeyFrame(5, true);
    existing->title = "walk";
    const TColorBGR color = existing->color;
    TTimeLineKeyFrame* edited = TTimeLineEdits::beginKeyFrameEdit(*project, 5, isNew);
    EXPECT_EQ(edited, existing);
    EXPECT_FALSE(isNew);
    TTimeLineEdits::cancelKeyFrameEdit(*project, edited, isNew);
    // For an existing key frame, cancel keeps the same object at frame 5 with its title and
    // colour, and it leaves the project unsaved flag cleared.
    ASSERT_EQ(timeLine.getKeyFrame(5, false), existing);
    EXPECT_EQ(existing->title, "walk");
    EXPECT_EQ(existing->color, color);
    EXPECT_FALSE(project->getUnsavedChanges());
}

TEST(TTimeLineEdits, okStoresMovesWithinTheFramesAndKeepsOneMainKeyFrame) {
    auto project = timeLineEditsProject(6);
    TTimeLine& timeLine = project->getTimeLine();
    TTimeLineKeyFrame* other = timeLine.getKeyFrame(1, true);
    timeLine.setMainKeyFrame(other);
    bool isNew = false;
    TTimeLineKeyFrame* keyFrame = TTimeLineEdits::beginKeyFrameEdit(*project, 2, isNew);
    TTimeLineEdits::TKeyFrameValues values;
    values.title = "jump";
    values.color = TColorBGR(0x123456);
    // Frame 99 lies beyond the 6 frames, so the key frame is expected at position 6, the last
    // frame.
    values.frameNumber = 99;
    values.isMain = true;
    TTimeLineEdits::applyKeyFrameEdit(*project, *keyFrame, values);
    EXPECT_EQ(timeLine.getKeyFramePosition(keyFrame), 6);
    EXPECT_EQ(keyFrame->title, "jump");
    EXPECT_EQ(keyFrame->color, TColorBGR(0x123456));
    EXPECT_TRUE(keyFrame->isMain);
    // Making this key frame main takes the flag from the key frame at frame 1; clearing it later
    // leaves no main key frame, index -1.
    EXPECT_FALSE(other->isMain);
    EXPECT_EQ(timeLine.getMainKeyFrameIndex(), 6);
    EXPECT_TRUE(project->getUnsavedChanges());
    values.isMain = false;
    TTimeLineEdits::applyKeyFrameEdit(*project, *keyFrame, values);
    EXPECT_FALSE(keyFrame->isMain);
    EXPECT_EQ(timeLine.getMainKeyFrameIndex(), -1);
}

TEST(TTimeLineEdits, audioStartBeyondTheFramesIsTheLastFrame) {
    auto project = timeLineEditsProject(20);
    // The path loses its surrounding spaces and tab, and start 50 past the 20 frames becomes 20.
    TTimeLineEdits::applyAudioEdit(*project, "  /music/theme.wav \t", 50, true);
    const TAudioSettings& audio = project->getTimeLine().getAudio();
    EXPECT_EQ(audio.startFrame, 20);
    EXPECT_EQ(audio.filePath, "/music/theme.wav");
    EXPECT_TRUE(audio.mute);
    EXPECT_TRUE(project->getUnsavedChanges());
    // A blank path leaves no audio file, and start -3 is raised to the first frame, 1.
    TTimeLineEdits::applyAudioEdit(*project, "   ", -3, false);
    EXPECT_FALSE(audio.hasAudioFile());
    EXPECT_EQ(audio.startFrame, 1);
}

} // namespace
} // namespace qv
