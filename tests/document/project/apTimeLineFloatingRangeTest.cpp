// The playback range of a project reaches over the frames its floating
// selection lies on, so that playing shows every floating frame.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/project/apTimeLine.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "pixeldata/apItemSelection.h"

namespace {

// Runs each test on an undo fixture whose project has five selected-layer frames and the floating
// selection project part registered.
class TTimeLineFloatingRangeTest : public qvtest::TUndoOperationTest {
protected:
    void SetUp() override {
        // The factories are saved before registering, and put back only after the base TearDown,
        // so the registration lasts for one test.
        FSaved = qv::getProjectPartFactories();
        qv::registerFloatingSelectionProjectPart();
        TUndoOperationTest::SetUp();
        ASSERT_TRUE(FProject->setFrameCount(5));
        for (qv::TProjectLayer* each : layers())
            each->setIsSelected(true);
    }
    void TearDown() override {
        TUndoOperationTest::TearDown();
        qv::setProjectPartFactories(FSaved);
    }

    qv::TTimeLine& timeLine() { return FProject->getTimeLine(); }
    // Clearing first leaves exactly first..last selected; the playback range reads this selection.
    void selectFrames(int32_t first, int32_t last) {
        qv::TItemSelection& frames = timeLine().getSelection();
        frames.clear();
        frames.select(first, last, true);
    }
    // Lifts a block of the frames first .. last into a floating selection.
    void floatFrames(int32_t first, int32_t last) {
        selectFrames(first, last);
        FProject->setActiveFrameIndex(first);
        qv::TPixelSelection& selection = FProject->getPixelSelection();
        selection.setActive(true);
        selection.getMap()->clear();
        // The map is cleared and one rectangle filled, then backed up, before createFromSelection
        // reads it.
        selection.getMap()->fill(qv::TRectangle::fromValues(2, 2, 5, 4), true);
        selection.backup();
        auto lift = qv::TFloatingSelectionUtils::createFromSelection(*FProject, false, true);
        ASSERT_NE(lift, nullptr);
        // The history takes the lift by move; afterwards the project's floating definition must be
        // active.
        history()->append(std::move(lift));
        ASSERT_TRUE(FProject->getFloatingPixelDefinition()->isActive());
    }

private:
    qv::TProjectPartFactories FSaved;
};

// Floating frames 4..5 with the selection 1..2 give the range 1..5: the start comes from the
// selection, and the end widens to the last floating frame.
TEST_F(TTimeLineFloatingRangeTest, theRangeReachesOverTheFloatingFrames) {
    ASSERT_EQ(timeLine().getFrameCount(), 5);
    // The floating selection starts on the first selected frame, since floatFrames makes that
    // frame active before the lift.
    floatFrames(4, 5);
    ASSERT_EQ(FProject->getFloatingPixelDefinition()->getPixelData()->getFirstProjectFrameIndex(), 4);

    selectFrames(1, 2);
    EXPECT_EQ(timeLine().getPlaybackRangeStart(), 1);
    EXPECT_EQ(timeLine().getPlaybackRangeEnd(), 5);

    // A range inside the floating frames widens to them, one beyond them
    // keeps its own end.
    selectFrames(2, 3);
    EXPECT_EQ(timeLine().getPlaybackRangeStart(), 2);
    EXPECT_EQ(timeLine().getPlaybackRangeEnd(), 5);

    // Once the floating pixels are dropped the selection alone counts.
    qv::TFloatingSelectionUtils::remove(*FProject, false);
    ASSERT_FALSE(FProject->getFloatingPixelDefinition()->isActive());
    selectFrames(1, 2);
    EXPECT_EQ(timeLine().getPlaybackRangeStart(), 1);
    EXPECT_EQ(timeLine().getPlaybackRangeEnd(), 2);
}

// Floating frames before the selection pull the start down to 1; the end stays the selection's
// own, 5 and then 4, since nothing floats after it.
TEST_F(TTimeLineFloatingRangeTest, floatingFramesBeforeTheRangeMoveItsStart) {
    floatFrames(1, 2);
    selectFrames(4, 5);
    EXPECT_EQ(timeLine().getPlaybackRangeStart(), 1);
    EXPECT_EQ(timeLine().getPlaybackRangeEnd(), 5);
    selectFrames(3, 4);
    EXPECT_EQ(timeLine().getPlaybackRangeStart(), 1);
    EXPECT_EQ(timeLine().getPlaybackRangeEnd(), 4);
}

} // namespace
