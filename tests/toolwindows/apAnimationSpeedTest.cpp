/*
 * Checks TAnimationSpeed's per-delay step functions, its speed change over the timeline's selected
 * frames, the dialog's frames-per-second and millisecond conversions, setDelays, and the preview
 * window's title. speedTestProject builds a 4 by 4 project with one frame per given delay and
 * marks it as saved. speedTestDelays reads the delays back for comparison. Each change that alters
 * a delay must add exactly one step to the operation history, and undoing that step must bring
 * every old delay back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "pixeldata/apItemSelection.h"
#include "toolwindows/apAnimationSpeed.h"

namespace qv {
namespace {

// Returns getFrameCount() + 1 entries: slot 0 and then frames 1 to count. The expectations put
// project->delays[0] into slot 0, so only the frame delays are really compared.
std::vector<uint16_t> speedTestDelays(const TProject& project) {
    return std::vector<uint16_t>(project.delays.begin(),
                                 project.delays.begin() + project.getFrameCount() + 1);
}

std::unique_ptr<TProject> speedTestProject(const std::vector<uint16_t>& delays) {
    auto project = std::make_unique<TProject>();
    // The third argument is the frame count, one frame per given delay.
    EXPECT_TRUE(project->setSize(4, 4, int32_t(delays.size())));
    for (size_t i = 0; i < delays.size(); ++i)
        project->delays[i + 1] = delays[i];
    // Clearing the flag lets the tests see that a speed change sets it again.
    project->setUnsavedChanges(false);
    return project;
}

TEST(TAnimationSpeed, buttonsScaleEachDelayByItsOwnStep) {
    struct TCase {
        uint16_t delay, faster, slower;
    };
    // Worked cases for the rule checked below. 100 has a step of 5, giving 95 and 105. For 19, 19
    // * 5 / 100 is 0, so the step rises to 1, giving 18 and 20. 65530 has a step of 3276, so
    // faster gives 62254 and slower clamps at 65535. A delay of 0 cannot go below 0.
    for (const TCase& c :
         {TCase{10, 9, 11}, TCase{0, 0, 1}, TCase{100, 95, 105}, TCase{40, 38, 42},
          TCase{65530, 62254, 65535}, TCase{19, 18, 20}, TCase{20, 19, 21}, TCase{65535, 62259, 65535}}) {
        EXPECT_EQ(TAnimationSpeed::fasterDelay(c.delay), c.faster) << c.delay;
        EXPECT_EQ(TAnimationSpeed::slowerDelay(c.delay), c.slower) << c.delay;
    }
    // Reference over every 16-bit delay: 5 % truncated, at least 1, clamped.
    for (int32_t d = 0; d <= 65535; ++d) {
        // The reference is computed in 64 bits, so d + step cannot wrap before it is clamped to
        // 65535.
        const int64_t step = std::max<int64_t>(int64_t(d) * 5 / 100, 1);
        ASSERT_EQ(TAnimationSpeed::fasterDelay(uint16_t(d)), uint16_t(std::max<int64_t>(d - step, 0)));
        ASSERT_EQ(TAnimationSpeed::slowerDelay(uint16_t(d)), uint16_t(std::min<int64_t>(d + step, 65535)));
    }
}

TEST(TAnimationSpeed, fasterActsOnTheSelectedRangeAsOneUndoStep) {
    // No selection is made here, yet all three frames change: 10 becomes 9, 100 becomes 95 and 40
    // becomes 38.
    auto project = speedTestProject({10, 100, 40});
    ASSERT_TRUE(TAnimationSpeed::changeSpeed(*project, true));
    EXPECT_EQ(speedTestDelays(*project), (std::vector<uint16_t>{project->delays[0], 9, 95, 38}));
    EXPECT_TRUE(project->getUnsavedChanges());
    // A single undo brings back all three delays, which shows the change was recorded as one step.
    ASSERT_TRUE(project->getOperationHistory().undo(nullptr));
    EXPECT_EQ(speedTestDelays(*project), (std::vector<uint16_t>{project->delays[0], 10, 100, 40}));
    ASSERT_TRUE(project->getOperationHistory().redo(nullptr));
    EXPECT_EQ(speedTestDelays(*project), (std::vector<uint16_t>{project->delays[0], 9, 95, 38}));
}

TEST(TAnimationSpeed, bothButtonsActOnTheSameSelectedFramesAndUndoRestoresEveryDelay) {
    // The fixed seed makes every failing round reproducible.
    std::mt19937 random(68);
    for (int round = 0; round < 30; ++round) {
        // Each round uses between 2 and 13 frames.
        std::vector<uint16_t> delays(2 + random() % 12);
        for (uint16_t& d : delays)
            d = uint16_t(random() % 3 == 0 ? random() % 30 : random() % 65536);
        auto project = speedTestProject(delays);
        const int32_t count = project->getFrameCount();
        // first lies in 1..count and last lies in first..count, so the range is always inside the
        // project.
        const int32_t first = 1 + int32_t(random() % count);
        const int32_t last = first + int32_t(random() % (count - first + 1));
        // Only a span of more than one frame is selected explicitly. In both cases the expected
        // range is read back from getSelectedRangeStart and getSelectedRangeEnd, so the test
        // follows whatever the timeline reports.
        if (last > first) project->getTimeLine().getSelection().select(first, last, true);
        const int32_t start = project->getTimeLine().getSelectedRangeStart();
        const int32_t end = project->getTimeLine().getSelectedRangeEnd();
        const std::vector<uint16_t> before = speedTestDelays(*project);
        const bool faster = random() % 2 == 0;
        const int32_t steps = project->getOperationHistory().getCount();
        const bool changed = TAnimationSpeed::changeSpeed(*project, faster);
        const std::vector<uint16_t> after = speedTestDelays(*project);
        bool expectChange = false;
        // The check f >= 1 keeps slot 0 out of the expected change even if the reported start is
        // 0.
        for (int32_t f = 0; f <= count; ++f) {
            const uint16_t d = before[size_t(f)];
            const uint16_t expected =
                f >= start && f <= end && f >= 1
                    ? (faster ? TAnimationSpeed::fasterDelay(d) : TAnimationSpeed::slowerDelay(d))
                    : d;
            // A change is expected only where a delay really moves. For example, making delays of
            // 0 faster changes nothing, so changeSpeed must then return false and add no history
            // step.
            expectChange = expectChange || expected != d;
            ASSERT_EQ(after[size_t(f)], expected) << "frame " << f;
        }
        EXPECT_EQ(changed, expectChange);
        EXPECT_EQ(project->getOperationHistory().getCount(), steps + (changed ? 1 : 0));
        if (changed) {
            ASSERT_TRUE(project->getOperationHistory().undo(nullptr));
            EXPECT_EQ(speedTestDelays(*project), before);
        }
    }
}

TEST(TAnimationSpeed, dialogConversions) {
    // The conversions truncate: 1000 / 12 = 83.3 gives 83, 1000 / 83 = 12.04 gives 12, 1000 / 70 =
    // 14.3 gives 14, and 1000 / 14 = 71.4 gives 71. A delay of 0 ms maps to 1000 fps rather than
    // dividing by zero.
    EXPECT_EQ(TAnimationSpeed::msFromFps(12), 83);
    EXPECT_EQ(TAnimationSpeed::fpsFromMs(83), 12);
    EXPECT_EQ(TAnimationSpeed::fpsFromMs(70), 14);
    EXPECT_EQ(TAnimationSpeed::msFromFps(14), 71);
    EXPECT_EQ(TAnimationSpeed::fpsFromMs(0), 1000);
    auto project = speedTestProject({0, 50});
    // The frames hold 0 and 50, yet the project's initial state gives 1. Once frame 2 is active,
    // the result is that frame's delay of 50.
    EXPECT_EQ(TAnimationSpeed::initialDelay(*project), 1);
    project->setActiveFrameIndex(2);
    EXPECT_EQ(TAnimationSpeed::initialDelay(*project), 50);
}

TEST(TAnimationSpeed, setDelaysRecordsOneStepAndRefusesAnEmptyRange) {
    auto project = speedTestProject({10, 20, 30, 40});
    const int32_t steps = project->getOperationHistory().getCount();
    // A start after the end is refused and leaves the history count unchanged.
    EXPECT_FALSE(TAnimationSpeed::setDelays(*project, 3, 2, 83));
    EXPECT_EQ(project->getOperationHistory().getCount(), steps);
    ASSERT_TRUE(TAnimationSpeed::setDelays(*project, 2, 3, 83));
    EXPECT_EQ(speedTestDelays(*project), (std::vector<uint16_t>{project->delays[0], 10, 83, 83, 40}));
    EXPECT_EQ(project->getOperationHistory().getCount(), steps + 1);
    // Writing the same values again, or a range past the last of the four frames, reports no
    // change.
    EXPECT_FALSE(TAnimationSpeed::setDelays(*project, 2, 3, 83));
    EXPECT_FALSE(TAnimationSpeed::setDelays(*project, 5, 9, 83));
}

TEST(TPreviewTitle, showsFrameCountAndRangeRedForOneFrame) {
    // Without a project the caption is empty.
    EXPECT_EQ(previewWindowTitle(nullptr).caption, "");
    auto project = speedTestProject(std::vector<uint16_t>(12, 100));
    project->setActiveFrameIndex(4);
    TPreviewTitle title = previewWindowTitle(project.get());
    // The caption has the form "current/count  [start-end]", with two spaces before the playback
    // range.
    EXPECT_EQ(title.caption, "4/12  [1-12]");
    EXPECT_FALSE(title.red);
    project->getTimeLine().setPlaybackStartFrame(7);
    project->getTimeLine().setPlaybackEndFrame(7);
    title = previewWindowTitle(project.get());
    EXPECT_EQ(title.caption, "4/12  [7-7]");
    // A playback range of a single frame turns the title red.
    EXPECT_TRUE(title.red);
    project->setPlaybackFrame(9);
    // Once a playback frame is set, the caption shows it in place of the active frame.
    EXPECT_EQ(previewWindowTitle(project.get()).caption, "9/12  [7-7]");
    auto single = speedTestProject({100});
    title = previewWindowTitle(single.get());
    // A project with one frame is not multiFrame and never red, but it still gets a caption.
    EXPECT_FALSE(title.multiFrame);
    EXPECT_FALSE(title.red);
    EXPECT_FALSE(title.caption.empty());
}

} // namespace
} // namespace qv
