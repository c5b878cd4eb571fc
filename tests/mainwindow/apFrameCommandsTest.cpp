// The frame and animation commands without a window: navigation, the
// playback range, the frame count, frame ranges, the spare frame, cropping,
// the delay edit and the animation from colour cycling, on small projects of
// the program-wide project manager.

#include "mainwindow/apFrameCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"

using namespace qv;

namespace qvtest_frame_commands {

// Every pixel helper in the fixture reads and writes this one indexed colour container, so the
// tests never touch any other plane type.
constexpr TFrameContainerType kFcmColour = TFrameContainerType::fctIndexedColor;
// The dialog result the message log sets on each popup; a command that waits on a popup reads this
// value and goes on with it.
constexpr int32_t kFcmYes = 6;

using TFcmBytes = std::vector<uint8_t>;

// Stands in for the message dialog. It takes message popup events, keeps their text and answers
// them, so commands that show messages run without a window and the tests can check what was said.
class TFcmMessageLog : public TAppEventHandler {
public:
    // Keeps a reference to the fixture's vector, so the fixture must outlive the handler; TearDown
    // frees the queue that holds the handler before the fixture goes away.
    explicit TFcmMessageLog(std::vector<std::string>& boxes) : FBoxes(boxes) {}
    // Chooses by dynamic type: only message popups are taken here.
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        // The static_cast relies on process being called only for events that canProcess accepted,
        // which are always message popups.
        auto& box = static_cast<TMessagePopupEvent&>(event);
        FBoxes.push_back(box.getText());
        // Answering the popup lets the command that raised it read a result and continue.
        box.setMsgDlgResult(kFcmYes);
    }

private:
    std::vector<std::string>& FBoxes;
};

// Each test gets a settings folder, an event queue with the message log attached, and the
// program-wide project manager; the projects that makeProject builds become the current project.
class TFrameCommandsTest : public qvtest::TSettingsFolderTest {
protected:
    // Order matters: the queue must exist before its handler is added. The global navigation
    // preset is saved because several tests change it.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TFcmMessageLog>(FBoxes));
        createProjectManager();
        FLimit = appPresets.limitFrameNavigation;
    }
    // Undoes SetUp in reverse order. The preset is restored so no test leaks it, and the current
    // project is cleared before the manager that created it is freed.
    void TearDown() override {
        appPresets.limitFrameNavigation = FLimit;
        setCurrentProject(nullptr);
        freeProjectManager();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // Pixels that tell frame and position apart.
    TProject& makeProject(int32_t width, int32_t height, int32_t frames) {
        // The test never deletes the project. A second makeProject in one test replaces the
        // current project but leaves the first reference in use.
        TProject* project = getProjectManager()->createNewProject(width, height, frames, false, false);
        EXPECT_NE(project, nullptr);
        TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
        // Frame numbers start at 1. The value f*37 + x + 3*y is cut to eight bits; frame 2 at
        // (1,1) gives 74 + 1 + 3 = 78. Neighbouring frames differ by 37 at every pixel, so any
        // frame that is moved or lost shows up.
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    layer->getFramePlanes()
                        ->getFrame(kFcmColour, f)
                        ->setPixel(x, y, uint8_t(f * 37 + x + 3 * y));
        // The backup is taken after the direct writes, so it holds these test pixels rather than
        // the blank ones the project was created with.
        project->backupActiveFrameData();
        setCurrentProject(project);
        return *project;
    }
    // Flattens a frame row by row, so pixel (x, y) sits at y * width + x; the crop test indexes by
    // this order.
    static TFcmBytes pixels(const TProject& project, int32_t frame) {
        const TFrame& plane = *project.getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(
            kFcmColour, frame);
        TFcmBytes bytes;
        for (int32_t y = 0; y < plane.getHeight(); ++y)
            for (int32_t x = 0; x < plane.getWidth(); ++x)
                bytes.push_back(plane.getPixel(x, y));
        return bytes;
    }
    // Element 0 is frame 1, since frame numbers are one-based.
    static std::vector<TFcmBytes> allFrames(const TProject& project) {
        std::vector<TFcmBytes> frames;
        for (int32_t f = 1; f <= project.getFrameCount(); ++f)
            frames.push_back(pixels(project, f));
        return frames;
    }
    // A fatal assertion in a helper only returns from the helper, so a failed undo marks the test
    // failed but the test goes on running.
    static void undo(TProject& project) { ASSERT_TRUE(project.getOperationHistory().undo(nullptr)); }

    // Popup texts in the order they came. Tests that check this list clear it before the command
    // they check.
    std::vector<std::string> FBoxes;
    bool FLimit = false;
};

// ---------------------------------------------------------------------------
// Navigation and the playback range

TEST_F(TFrameCommandsTest, steppingGoesRoundAndKeepsToThePlaybackRangeWhenLimited) {
    // With a single frame there is nowhere to step, so stepping returns false and the project
    // stays on frame 1.
    TProject& single = makeProject(3, 3, 1);
    EXPECT_FALSE(TFrameCommands::stepFrame(single, true)) << "one frame: nothing";
    EXPECT_EQ(single.getActiveFrameIndex(), 1);

    // Without the limit, stepping wraps over the whole project: forward from 6 lands on 1, and
    // back from 1 lands on 6.
    TProject& project = makeProject(3, 3, 6);
    project.setActiveFrameIndex(6);
    EXPECT_TRUE(TFrameCommands::stepFrame(project, true));
    EXPECT_EQ(project.getActiveFrameIndex(), 1) << "from the last frame to the first";
    EXPECT_TRUE(TFrameCommands::stepFrame(project, false));
    EXPECT_EQ(project.getActiveFrameIndex(), 6);

    // The playback range is 2..4. With limitFrameNavigation on, stepping wraps inside that range
    // instead of over all six frames.
    project.getTimeLine().setPlaybackStartFrame(2);
    project.getTimeLine().setPlaybackEndFrame(4);
    appPresets.limitFrameNavigation = true;
    project.setActiveFrameIndex(4);
    TFrameCommands::stepFrame(project, true);
    EXPECT_EQ(project.getActiveFrameIndex(), 2) << "past the range end to its start";
    TFrameCommands::stepFrame(project, false);
    EXPECT_EQ(project.getActiveFrameIndex(), 4);

    // First and last go to the playback range, not to frames 1 and 6.
    TFrameCommands::gotoPlaybackStart(project);
    EXPECT_EQ(project.getActiveFrameIndex(), 2);
    TFrameCommands::gotoPlaybackEnd(project);
    EXPECT_EQ(project.getActiveFrameIndex(), 4);
}

// The same wrapping holds for key frames. With none set, both jumps return false.
TEST_F(TFrameCommandsTest, keyFramesAreFoundRoundTheEnd) {
    TProject& project = makeProject(2, 2, 8);
    EXPECT_FALSE(TFrameCommands::gotoKeyFrame(project, true)) << "no key frame";
    EXPECT_FALSE(TFrameCommands::gotoMainKeyFrame(project));
    // Passing true adds the key frames at 3 and 7. Passing false fetches the one at 7 so it can
    // become the main key frame.
    project.getTimeLine().getKeyFrame(3, true);
    project.getTimeLine().getKeyFrame(7, true);
    project.getTimeLine().setMainKeyFrame(project.getTimeLine().getKeyFrame(7, false));
    project.setActiveFrameIndex(1);
    // From frame 1 the forward jumps visit 3, then 7, then wrap to 3; a backward jump from 3 wraps
    // to 7.
    ASSERT_TRUE(TFrameCommands::gotoKeyFrame(project, true));
    EXPECT_EQ(project.getActiveFrameIndex(), 3);
    ASSERT_TRUE(TFrameCommands::gotoKeyFrame(project, true));
    EXPECT_EQ(project.getActiveFrameIndex(), 7);
    ASSERT_TRUE(TFrameCommands::gotoKeyFrame(project, true));
    EXPECT_EQ(project.getActiveFrameIndex(), 3) << "round the end";
    ASSERT_TRUE(TFrameCommands::gotoKeyFrame(project, false));
    EXPECT_EQ(project.getActiveFrameIndex(), 7);
    project.setActiveFrameIndex(2);
    // From frame 2 the main key frame jump goes to 7, not to the nearer key frame at 3.
    ASSERT_TRUE(TFrameCommands::gotoMainKeyFrame(project));
    EXPECT_EQ(project.getActiveFrameIndex(), 7);
}

TEST_F(TFrameCommandsTest, markingTheRangeIsOneUndoStepAndTheDirectSettingNone) {
    TProject& project = makeProject(2, 2, 9);
    TOperationHistory& history = project.getOperationHistory();
    const TTimeLine& timeLine = project.getTimeLine();
    // The history position counts recorded undo steps. The marks add to it and the direct settings
    // must not.
    const int32_t position = history.getPosition();
    project.setActiveFrameIndex(3);
    // Marking the start at 3 leaves the end at 9, the frame count.
    TFrameCommands::markPlaybackStart(project);
    EXPECT_EQ(timeLine.getPlaybackStartFrame(), 3);
    EXPECT_EQ(timeLine.getPlaybackEndFrame(), 9);
    project.setActiveFrameIndex(5);
    TFrameCommands::markPlaybackEnd(project);
    EXPECT_EQ(timeLine.getPlaybackEndFrame(), 5);
    EXPECT_EQ(history.getPosition(), position + 2);
    // Marking the same range again is no step.
    TFrameCommands::markPlaybackEnd(project);
    EXPECT_EQ(history.getPosition(), position + 2);
    // Undo goes in reverse order: first the end returns to 9, then the start returns to 1.
    undo(project);
    EXPECT_EQ(timeLine.getPlaybackEndFrame(), 9);
    undo(project);
    EXPECT_EQ(timeLine.getPlaybackStartFrame(), 1);

    // The end before the start pulls the start down with it.
    project.setActiveFrameIndex(7);
    // The start is now 7, and marking the end at 2 puts the end below it, which forces the start
    // down to 2 as well.
    TFrameCommands::markPlaybackStart(project);
    project.setActiveFrameIndex(2);
    TFrameCommands::markPlaybackEnd(project);
    EXPECT_EQ(timeLine.getPlaybackStartFrame(), 2);
    EXPECT_EQ(timeLine.getPlaybackEndFrame(), 2);

    const int32_t before = history.getPosition();
    project.setActiveFrameIndex(8);
    TFrameCommands::setPlaybackEndDirectly(project, project.getActiveFrameIndex());
    EXPECT_EQ(timeLine.getPlaybackEndFrame(), 8);
    EXPECT_EQ(history.getPosition(), before) << "a right click leaves no step";
    // Frame 40 is beyond the 9 frames, so the start is cut to 9. Because the start may not pass
    // the end, the end also moves from 8 to 9, and still no step is recorded.
    TFrameCommands::setPlaybackStartDirectly(project, 40);
    EXPECT_EQ(timeLine.getPlaybackStartFrame(), 9) << "cut to the frame count";
    EXPECT_EQ(timeLine.getPlaybackEndFrame(), 9);
    EXPECT_EQ(history.getPosition(), before);
}

// ---------------------------------------------------------------------------
// Frame count and ranges

TEST_F(TFrameCommandsTest, theNumberOfFramesChangesAsOneStepThatUndoRestoresWithItsPixels) {
    // A 4 x 3 image gives 12 bytes per frame, which is the length of the blank frames checked
    // further down.
    TProject& project = makeProject(4, 3, 10);
    const std::vector<TFcmBytes> before = allFrames(project);
    TOperationHistory& history = project.getOperationHistory();
    const int32_t position = history.getPosition();

    // Asking for the current count still succeeds but records nothing.
    ASSERT_TRUE(TFrameCommands::setNumberOfFrames(project, 10));
    EXPECT_EQ(history.getPosition(), position) << "the same count is no step";
    EXPECT_EQ(allFrames(project), before);

    // Shrinking keeps frames 1..4 untouched. The undo brings back frames 5..10 with their pixels,
    // not as blanks.
    ASSERT_TRUE(TFrameCommands::setNumberOfFrames(project, 4));
    EXPECT_EQ(project.getFrameCount(), 4);
    EXPECT_EQ(history.getPosition(), position + 1);
    EXPECT_EQ(allFrames(project), std::vector<TFcmBytes>(before.begin(), before.begin() + 4));
    undo(project);
    EXPECT_EQ(project.getFrameCount(), 10);
    EXPECT_EQ(allFrames(project), before);

    // Growing adds empty frames; undo takes them away again.
    ASSERT_TRUE(TFrameCommands::setNumberOfFrames(project, 13));
    EXPECT_EQ(project.getFrameCount(), 13);
    const std::vector<TFcmBytes> grown = allFrames(project);
    EXPECT_EQ(std::vector<TFcmBytes>(grown.begin(), grown.begin() + 10), before);
    // New frames are filled with the layer's transparent colour; a negative value is compared as
    // 0.
    const int32_t transparent =
        std::max(project.getLayerStack().getActiveLayerWithFrames()->getTransparentColor(), 0);
    for (int32_t f = 11; f <= 13; ++f)
        EXPECT_EQ(pixels(project, f), TFcmBytes(12, uint8_t(transparent))) << "frame " << f;
    undo(project);
    EXPECT_EQ(allFrames(project), before);

    // A count of 0 or one above kMaxFrameCount is refused. The count is still 10 because the undo
    // above restored it.
    EXPECT_FALSE(TFrameCommands::setNumberOfFrames(project, 0));
    EXPECT_FALSE(TFrameCommands::setNumberOfFrames(project, TProject::kMaxFrameCount + 1));
    EXPECT_EQ(project.getFrameCount(), 10);
}

TEST_F(TFrameCommandsTest, deletingARangeMatchesAListThatKeepsOneFrame) {
    // The fixed seed makes each of the 12 rounds repeat exactly.
    std::mt19937 random(50);
    for (int round = 0; round < 12; ++round) {
        // Frames run from 1 to 7, and first is chosen before last, so first <= last <= frames
        // always holds.
        const int32_t frames = 1 + int32_t(random() % 7);
        TProject& project = makeProject(3, 2, frames);
        const std::vector<TFcmBytes> before = allFrames(project);
        const int32_t first = 1 + int32_t(random() % frames);
        const int32_t last = first + int32_t(random() % (frames - first + 1));
        SCOPED_TRACE(std::to_string(frames) + " frames, " + std::to_string(first) + ".." +
                     std::to_string(last));
        // The reference: erase the range; a range over every frame leaves its last.
        std::vector<TFcmBytes> expected = before;
        // Example: with 4 frames and a range of 1..4, count drops from 4 to 3, and the old frame 4
        // survives. With a single frame count becomes 0, so nothing is deleted.
        int32_t count = last - first + 1;
        if (count >= frames) count = frames - 1;
        expected.erase(expected.begin() + (first - 1), expected.begin() + (first - 1 + count));
        FBoxes.clear();
        const bool done = TFrameCommands::deleteFrameRange(project, first, last);
        // The command should fail exactly when there is nothing to delete. On failure it should
        // show one message, the language text for not possible.
        EXPECT_EQ(done, count > 0);
        EXPECT_EQ(allFrames(project), expected);
        if (done) {
            undo(project);
            EXPECT_EQ(allFrames(project), before);
        } else {
            EXPECT_EQ(FBoxes, std::vector<std::string>{getText("STRING_CONST.general.error.notPossible")});
        }
    }
}

// ---------------------------------------------------------------------------
// Spare frame and crop

TEST_F(TFrameCommandsTest, theSpareFrameGoesIntoTheActiveFrameAsOneStep) {
    // A 5 x 4 image with 3 frames, and frame 2 is the active frame.
    TProject& project = makeProject(5, 4, 3);
    project.setActiveFrameIndex(2);
    const TFcmBytes second = pixels(project, 2);
    // Creates the spare frame and fills it from frame 3 of the active layer, so copying it back
    // has a known result.
    ASSERT_TRUE(project.createSpareFrame());
    ASSERT_TRUE(project.copyFrameToSpareFrame(project.getLayerStack().getActiveLayer(), 3));
    const int32_t position = project.getOperationHistory().getPosition();
    // Copying puts frame 3's pixels into the active frame 2 as one step. Undo brings back the old
    // frame 2.
    ASSERT_TRUE(TFrameCommands::copySpareFrameToActiveFrame(project));
    EXPECT_EQ(pixels(project, 2), pixels(project, 3));
    EXPECT_EQ(project.getOperationHistory().getPosition(), position + 1);
    undo(project);
    EXPECT_EQ(pixels(project, 2), second);

    // Deleting succeeds once. With no spare frame left, a second delete returns false.
    EXPECT_TRUE(TFrameCommands::deleteSpareFrame(project));
    EXPECT_FALSE(project.isSpareFrameEnabled());
    EXPECT_FALSE(TFrameCommands::deleteSpareFrame(project));
}

TEST_F(TFrameCommandsTest, croppingToTheSelectionKeepsItsBoundsAndUndoes) {
    TProject& project = makeProject(8, 6, 2);
    const std::vector<TFcmBytes> before = allFrames(project);
    // With no selection there is nothing to crop to.
    EXPECT_FALSE(TFrameCommands::cropToSelection(project)) << "no selection";
    TPixelSelection& selection = project.getPixelSelection();
    selection.setActive(true);
    // The selected points (2,1) and (5,3) span columns 2..5 and rows 1..3, a box 4 wide and 3
    // high.
    selection.getMap()->setValue(2, 1);
    selection.getMap()->setValue(5, 3);
    ASSERT_TRUE(TFrameCommands::cropToSelection(project));
    EXPECT_EQ(project.getWidth(), 4);
    EXPECT_EQ(project.getHeight(), 3);
    // The crop also switches the selection off.
    EXPECT_FALSE(project.getPixelSelection().getActive());
    // New pixel (x, y) must equal old pixel (x+2, y+1). Its index is (y+1)*8 + x+2 in the old
    // 8-wide row order.
    for (int32_t f = 1; f <= 2; ++f)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(pixels(project, f)[size_t(y * 4 + x)],
                          before[size_t(f - 1)][size_t((y + 1) * 8 + x + 2)]);
    // Undo restores the old size and every pixel of both frames.
    undo(project);
    EXPECT_EQ(project.getWidth(), 8);
    EXPECT_EQ(allFrames(project), before);
}

// ---------------------------------------------------------------------------
// Delays

TEST_F(TFrameCommandsTest, delaysShowAsMillisecondsOrWholeFramesPerSecond) {
    // Each case lists a delay in milliseconds, the mode, and the value shown. In frames-per-second
    // mode the value shown is 1000 / delay, rounded down: 166 shows 6 and 7 shows 142. A delay of
    // 0 shows 100. In millisecond mode the delay is shown unchanged.
    struct TCase {
        uint16_t delay;
        bool fps;
        int32_t shown;
    } cases[] = {{40, true, 25}, {0, true, 100},  {166, true, 6},        {1000, true, 1},
                 {3, true, 333}, {40, false, 40}, {64000, false, 64000}, {7, true, 142}};
    for (const TCase& test : cases)
        EXPECT_EQ(frameDelayDisplayValue(test.delay, test.fps), test.shown) << test.delay;
    uint16_t delay = 0;
    // Going the other way, 25 frames per second becomes 1000 / 25 = 40 ms. Milliseconds pass
    // through, 90000 is capped at 64000, and zero or negative input is refused.
    ASSERT_TRUE(frameDelayFromDisplayValue(25, true, delay));
    EXPECT_EQ(delay, 40);
    ASSERT_TRUE(frameDelayFromDisplayValue(300, false, delay));
    EXPECT_EQ(delay, 300);
    ASSERT_TRUE(frameDelayFromDisplayValue(90000, false, delay));
    EXPECT_EQ(delay, 64000);
    EXPECT_FALSE(frameDelayFromDisplayValue(0, true, delay)) << "no frames per second is no delay";
    EXPECT_FALSE(frameDelayFromDisplayValue(-3, false, delay));
}

TEST_F(TFrameCommandsTest, oneEditOfTheDelayIsOneUndoStepAndItsUndoKeyLeavesTheHistory) {
    TProject& project = makeProject(2, 2, 3);
    // Delays are indexed by frame number, so delays[2] belongs to frame 2.
    project.delays.fill(100);
    project.setActiveFrameIndex(2);
    TOperationHistory& history = project.getOperationHistory();
    const int32_t position = history.getPosition();

    // An edit takes the delay at enter, applies each change at once, and on exit records one step
    // only if the value differs from the one it started with.
    TFrameDelayEdit edit;
    edit.enter(project);
    EXPECT_FALSE(edit.exit(project)) << "leaving without a change";
    EXPECT_EQ(history.getPosition(), position);

    // Typing 2, 25 in frames-per-second mode: two changes, one step.
    edit.enter(project);
    // Typing 2 then 25 sets 500 ms and then 40 ms on the fly. Exit folds both into one step from
    // 100 to 40.
    ASSERT_TRUE(edit.change(project, 2, true));
    ASSERT_TRUE(edit.change(project, 25, true));
    EXPECT_EQ(project.delays[2], 40);
    EXPECT_TRUE(edit.exit(project));
    EXPECT_EQ(history.getPosition(), position + 1);
    EXPECT_EQ(project.delays[2], 40);
    undo(project);
    EXPECT_EQ(project.delays[2], 100);
    // Redo puts the 40 back, which shows the step holds the final value.
    ASSERT_TRUE(history.redo(nullptr));
    EXPECT_EQ(project.delays[2], 40);

    // The undo key inside the edit.
    const int32_t after = history.getPosition();
    edit.enter(project);
    edit.change(project, 500, false);
    EXPECT_TRUE(edit.revert(project));
    EXPECT_EQ(project.delays[2], 40);
    EXPECT_FALSE(edit.exit(project)) << "nothing left to record";
    EXPECT_EQ(history.getPosition(), after);
    EXPECT_EQ(project.delays[1], 100);
    EXPECT_EQ(project.delays[3], 100);
}

TEST_F(TFrameCommandsTest, theAllDelayButtonCopiesToThePlaybackRangeWithoutSelectedFrames) {
    // Six frames, a playback range of 2..4, and active frame 3 with a delay of 70.
    TProject& project = makeProject(2, 2, 6);
    project.delays.fill(100);
    project.getTimeLine().setPlaybackStartFrame(2);
    project.getTimeLine().setPlaybackEndFrame(4);
    project.setActiveFrameIndex(3);
    project.delays[3] = 70;
    // No frames are selected, so the targets are the playback range 2..4.
    const std::vector<int32_t> frames = TFrameCommands::allDelayTargetFrames(project);
    EXPECT_EQ(frames, (std::vector<int32_t>{2, 3, 4}));
    const int32_t position = project.getOperationHistory().getPosition();
    TFrameCommands::copyActiveDelayToFrames(project, frames);
    // Frames 1..6 are delays[1..6]; only 2..4 take the active delay of 70.
    const std::vector<uint16_t> expected{100, 70, 70, 70, 100, 100};
    EXPECT_EQ(std::vector<uint16_t>(project.delays.begin() + 1, project.delays.begin() + 7), expected);
    EXPECT_EQ(project.getOperationHistory().getPosition(), position + 1);
    // Undo restores frames 2 and 4. Frame 3 keeps 70, because that value was set directly before
    // the command ran.
    undo(project);
    EXPECT_EQ(project.delays[2], 100);
    EXPECT_EQ(project.delays[4], 100);
    EXPECT_EQ(project.delays[3], 70);
}

// ---------------------------------------------------------------------------
// Colour cycling

TEST_F(TFrameCommandsTest, theColorCyclingPlanIsOneCommonCycle) {
    // Each cycling gradient takes length*100/speed steps: {4,2} gives 200 and {6,3} gives 200,
    // while {9,5} does not cycle and is left out. The step lcm is 200 and the speed lcm is
    // lcm(2,3) = 6. That gives 200 * 6 / 100 = 12 frames, each 1000/6 = 166 ms. gradientIndexes
    // lists the cycling entries.
    const TColorCyclingPlan plan = planColorCyclingAnimation({{4, 2, true}, {6, 3, true}, {9, 5, false}});
    ASSERT_EQ(plan.result, TColorCyclingPlan::TResult::crOk);
    EXPECT_EQ(plan.stepsLcm, 200);
    EXPECT_EQ(plan.speedsLcm, 6);
    EXPECT_EQ(plan.frameCount, 12);
    EXPECT_EQ(plan.frameDelay, 166);
    EXPECT_EQ(plan.gradientIndexes, (std::vector<int32_t>{0, 1}));

    // A speed of 0 does not count as cycling, and an empty list has no gradient at all.
    EXPECT_EQ(planColorCyclingAnimation({{4, 0, true}, {6, 3, false}}).result,
              TColorCyclingPlan::TResult::crNoCyclingGradient);
    EXPECT_EQ(planColorCyclingAnimation({}).result, TColorCyclingPlan::TResult::crNoCyclingGradient);
    // A short gradient at a high speed counts one step, not none.
    const TColorCyclingPlan fast = planColorCyclingAnimation({{1, 300, true}});
    EXPECT_EQ(fast.stepsLcm, 1);
    ASSERT_EQ(fast.result, TColorCyclingPlan::TResult::crOk);
    EXPECT_EQ(fast.frameCount, 3);
    // Speeds whose product passes 2^31: refused as too many frames.
    const TColorCyclingPlan wide = planColorCyclingAnimation({{200, 46337, true}, {200, 46339, true}});
    EXPECT_EQ(wide.result, TColorCyclingPlan::TResult::crTooManyFrames);
    EXPECT_GE(wide.frameCount, 10000) << "never a wrapped count";
    // Speeds so large that the common cycle rounds to no frame.
    EXPECT_EQ(planColorCyclingAnimation({{1, 20, true}}).frameCount, 1);
    EXPECT_EQ(planColorCyclingAnimation({{1, 40, true}}).result, TColorCyclingPlan::TResult::crOk);
    // An empty gradient at speed 30 makes 0.3 frames: refused, never 0 frames.
    EXPECT_EQ(planColorCyclingAnimation({{0, 30, true}}).result, TColorCyclingPlan::TResult::crTooManyFrames);
}

// The plan's frame count against exact arithmetic over many random
// gradient sets: a count that would wrap in 32 bits is refused, never used.
TEST_F(TFrameCommandsTest, theColorCyclingFrameCountMatchesExactArithmeticAndRefusesLargeCounts) {
    // Fixed seed, 3000 rounds. Every third round draws speeds up to 99999 to push the counts past
    // the limit.
    std::mt19937 random(77);
    for (int round = 0; round < 3000; ++round) {
        std::vector<TCyclingGradientInfo> gradients;
        const int count = 1 + int(random() % 5);
        for (int i = 0; i < count; ++i) {
            const int32_t speed = round % 3 == 0 ? int32_t(random() % 100000) : int32_t(random() % 60);
            // Lengths run 0..255, and about three gradients in four cycle.
            gradients.push_back({int32_t(random() % 256), speed, random() % 4 != 0});
        }
        // Reference with 128-bit integers.
        unsigned __int128 stepsLcm = 1, speedsLcm = 1;
        bool any = false;
        for (const TCyclingGradientInfo& g : gradients) {
            // The same filter as the plan: gradients that do not cycle, or have no positive speed,
            // are skipped.
            if (!g.cycling || g.speed <= 0) continue;
            any = true;
            const double exact = double(g.length) * 100.0 / double(g.speed);
            int64_t steps = int64_t(std::nearbyint(exact));
            steps = std::max<int64_t>(steps, 1);
            auto gcd = [](unsigned __int128 a, unsigned __int128 b) {
                while (b != 0) {
                    const unsigned __int128 t = a % b;
                    a = b;
                    b = t;
                }
                return a;
            };
            // Each lcm is taken as a / gcd(a, b) * b. Dividing first keeps the intermediate value
            // small.
            stepsLcm = stepsLcm / gcd(stepsLcm, uint64_t(steps)) * uint64_t(steps);
            speedsLcm = speedsLcm / gcd(speedsLcm, uint64_t(g.speed)) * uint64_t(g.speed);
        }
        const TColorCyclingPlan plan = planColorCyclingAnimation(gradients);
        if (!any) {
            EXPECT_EQ(plan.result, TColorCyclingPlan::TResult::crNoCyclingGradient);
            continue;
        }
        // Frames are product / 100 rounded to nearest, with ties going to even. A product of 250
        // stays 2 and 350 becomes 4.
        const unsigned __int128 product = stepsLcm * speedsLcm;
        unsigned __int128 frames = product / 100;
        const unsigned __int128 remainder = product % 100;
        if (remainder > 50 || (remainder == 50 && (frames & 1) != 0)) ++frames;
        // Only 1..9999 frames are accepted. Anything else must come back as a refusal, not a
        // wrapped count.
        const bool fits = frames >= 1 && frames < 10000;
        ASSERT_EQ(plan.result == TColorCyclingPlan::TResult::crOk, fits) << "round " << round;
        if (fits) {
            EXPECT_EQ(plan.frameCount, int64_t(frames));
            // The delay is 1000 / speedsLcm, rounded down.
            EXPECT_EQ(plan.frameDelay, uint16_t(1000 / uint64_t(speedsLcm)));
        }
    }
}

TEST_F(TFrameCommandsTest, theCyclingAnimationScrollsThePaletteOfEachFrame) {
    TProject& project = makeProject(4, 2, 1);
    TGradientCollection& gradients = project.getGradients(kFcmColour);
    // The collection is cleared first so that only the two gradients below take part.
    gradients.clear();
    TGradient* slow = gradients.addGradient();
    slow->setRange(10, 13);
    slow->speed = 2;
    slow->cycleEnabled = true;
    TGradient* quick = gradients.addGradient();
    quick->setRange(20, 25);
    quick->speed = 3;
    quick->cycleEnabled = true;
    const TColorCyclingPlan plan = planColorCyclingAnimation(
        {{slow->getLength(), slow->speed, true}, {quick->getLength(), quick->speed, true}});
    // The assertion holds the plan to the 12-frame cycle worked out above for lengths 4 and 6 at
    // speeds 2 and 3.
    ASSERT_EQ(plan.frameCount, 12);
    // The animation is a new project built from the plan; a null result stops the test.
    TProject* animation = createAnimationFromColorCycling(project, plan);
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->getFrameCount(), 12);
    const TFrame& source = *project.getSelectedFramePlane(kFcmColour);
    // A copy of the source palette is scrolled step by step alongside, as the reference for each
    // frame.
    TRGBTable8 reference = *source.getRgbTablePtr();
    int32_t slowCounter = 0, quickCounter = 0;
    // Each frame adds a gradient's speed to its counter and scrolls when the counter reaches 6,
    // the speed lcm. Slow scrolls at frames 4, 7 and 10; quick at 3, 5, 7, 9 and 11.
    for (int32_t j = 1; j <= 12; ++j) {
        if (j > 1) {
            // Speed 2 of 6 scrolls every third frame, speed 3 every second.
            slowCounter += 2;
            quickCounter += 3;
            if (slowCounter >= 6) slowCounter -= 6, slow->scrollGradientColors(reference);
            if (quickCounter >= 6) quickCounter -= 6, quick->scrollGradientColors(reference);
        }
        const TFrame& frame =
            *animation->getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(kFcmColour, j);
        // Every frame takes the plan's delay of 166.
        EXPECT_EQ(animation->delays[size_t(j)], 166);
        EXPECT_TRUE(*frame.getRgbTablePtr() == reference) << "frame " << j;
        // Only palettes change; every frame keeps the pixels of source frame 1.
        EXPECT_EQ(pixels(*animation, j), pixels(project, 1));
    }
    // Frame 1 of the animation carries the palette before any scroll. The comparison also shows
    // the source palette was left unscrolled.
    EXPECT_TRUE(*source.getRgbTablePtr() == *animation->getLayerStack()
                                                 .getActiveLayerWithFrames()
                                                 ->getFramePlanes()
                                                 ->getFrame(kFcmColour, 1)
                                                 ->getRgbTablePtr());
}

} // namespace qvtest_frame_commands
