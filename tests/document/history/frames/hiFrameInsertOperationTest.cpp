/*
 * Tests inserting blank or copied frames and inserting copies of chosen frames, each run through
 * the operation's execute and then through the shared history's undo, redo and jump. The fixture's
 * snapshot records each frame's pixels, tables, delay and selection together with the active frame
 * and the sound's start frame, so a test compares whole shots before and after. Refused calls must
 * leave the project as it was and report no changes. A failing layer stack, built through the
 * project's stack factory, shows that an insertion the planes cannot take is neither applied nor
 * recorded.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/history/frames/hiFrameInsertCopyOperation.h"
#include "document/history/frames/hiFrameInsertOperation.h"
#include "document/history/frames/hiFrameStructureFixture.h"

namespace {

using qv::TFrameInsertCopyOperation;
using qv::TFrameInsertOperation;
using qv::TProjectLayer;
using qv::TProjectLayerStack;

class TFrameInsertOperationTest : public qvtest::TFrameStructureTest {};

// 9990 frames plus 9 gives 9999, which is taken; plus 10 gives 10000, which is refused wherever
// the frames go and whether or not they copy, and the refused operation then holds no changes.
TEST_F(TFrameInsertOperationTest, aProjectOf9990FramesTakesNineFramesButNotTen) {
    ASSERT_TRUE(FProject->setSize(1, 1, 9990));
    TFrameInsertOperation refused(&history());
    EXPECT_FALSE(refused.execute(9991, 10, false));
    EXPECT_FALSE(refused.execute(1, 10, true));
    EXPECT_EQ(FProject->getFrameCount(), 9990);
    EXPECT_FALSE(refused.getContainsChanges());

    auto operation = std::make_unique<TFrameInsertOperation>(&history());
    ASSERT_TRUE(operation->execute(9991, 9, false));
    EXPECT_EQ(FProject->getFrameCount(), 9999);
    // The active frame becomes the last inserted one: 9991 + 9 - 1 = 9999.
    EXPECT_EQ(FProject->getActiveFrameIndex(), 9999);
    history().append(std::move(operation));
    history().undo(nullptr);
    EXPECT_EQ(FProject->getFrameCount(), 9990);
    history().redo(nullptr);
    EXPECT_EQ(FProject->getFrameCount(), 9999);

    TFrameInsertCopyOperation copies(&history());
    // The redo left 9999 frames, so the size is set back to 9990 before the copy operation meets
    // the same limit: ten copies of frame 1 are refused, nine are taken.
    ASSERT_TRUE(FProject->setSize(1, 1, 9990));
    EXPECT_FALSE(copies.execute(std::vector<int32_t>(10, 1), 2, 1));
    EXPECT_EQ(FProject->getFrameCount(), 9990);
    EXPECT_TRUE(copies.execute(std::vector<int32_t>(9, 1), 2, 1));
    EXPECT_EQ(FProject->getFrameCount(), 9999);
}

TEST_F(TFrameInsertOperationTest, insertAndUndoRestoreEverything) {
    struct TCase {
        int32_t before;
        int32_t count;
        bool copies;
        int32_t audioStart; // after the insertion; the sound starts on frame 4
    };
    // The sound moves by count only when the insertion lands on or before its start frame 4:
    // before 1 with 2 gives 6, before 4 with 1 gives 5, before 5 or before 8 leaves 4, before 3
    // with 4 gives 8.
    const TCase cases[] = {
        {1, 2, false, 6}, {4, 1, true, 5}, {5, 3, false, 4}, {8, 2, true, 4}, {3, 4, true, 8}};
    const qvtest::TStructureShot before = snapshot();
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " +" + std::to_string(c.count));
        auto operation = std::make_unique<TFrameInsertOperation>(&history());
        ASSERT_TRUE(operation->execute(c.before, c.count, c.copies));
        const qvtest::TStructureShot after = snapshot();
        ASSERT_EQ(after.frames.size(), size_t(kFrames + c.count));
        // The active frame ends on the last new frame, e.g. before 3 with 4 new frames gives 6.
        EXPECT_EQ(after.activeFrame, c.before + c.count - 1);
        EXPECT_EQ(after.audioStart, c.audioStart);
        // The frames around the new ones are the old ones.
        for (int32_t i = 1; i <= kFrames; ++i) {
            // Old frame i keeps its place when it lies before the insertion point and moves up by
            // count otherwise: before 3 with 4 puts old frame 3 at 7.
            const int32_t at = i < c.before ? i : i + c.count;
            EXPECT_EQ(after.frames[size_t(at - 1)].pixels, before.frames[size_t(i - 1)].pixels) << i;
        }
        // With copies each new frame repeats the frame just before the insertion point, so before
        // 4 they all equal old frame 3; inserting before frame 1 has no such frame, so that case
        // is not checked.
        if (c.copies && c.before > 1) {
            for (int32_t i = 0; i < c.count; ++i)
                EXPECT_EQ(after.frames[size_t(c.before - 1 + i)].pixels,
                          before.frames[size_t(c.before - 2)].pixels);
        }

        // Every case compares against the same before shot, so this call must leave the project
        // back at that state for the next case.
        expectExactUndoAndRedo(std::move(operation), before, after);
    }
    // None of the insertions, undos or redos may show a popup.
    EXPECT_TRUE(FPopups.empty());
}

TEST_F(TFrameInsertOperationTest, insertCopiesAndUndo) {
    struct TCase {
        std::vector<int32_t> frames;
        int32_t destination;
    };
    // Sources may repeat, as in {5, 5, 5}, and may lie after the destination, as in {7, 3} at 8.
    const TCase cases[] = {{{2, 6}, 4}, {{1}, 1}, {{7, 3}, 8}, {{5, 5, 5}, 2}, {{4, 6}, 5}};
    const qvtest::TStructureShot before = snapshot();
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.frames) + " at " + std::to_string(c.destination));
        const int32_t count = int32_t(c.frames.size());
        auto operation = std::make_unique<TFrameInsertCopyOperation>(&history());
        ASSERT_TRUE(operation->execute(c.frames, c.destination, 5));
        const qvtest::TStructureShot after = snapshot();
        ASSERT_EQ(after.frames.size(), size_t(kFrames + count));
        for (int32_t i = 0; i < count; ++i) {
            // Copy i lands at destination + i and matches source frame c.frames[i] in pixels,
            // tables and delay: {7, 3} at 8 puts old 7 at 8 and old 3 at 9.
            const qvtest::TFrameShot& copy = after.frames[size_t(c.destination - 1 + i)];
            const qvtest::TFrameShot& source = before.frames[size_t(c.frames[size_t(i)] - 1)];
            EXPECT_EQ(copy.pixels, source.pixels) << i;
            EXPECT_EQ(copy.tables, source.tables) << i;
            EXPECT_EQ(copy.delay, source.delay) << i;
        }
        for (int32_t i = 1; i <= kFrames; ++i) {
            const int32_t at = i < c.destination ? i : i + count;
            EXPECT_EQ(after.frames[size_t(at - 1)].pixels, before.frames[size_t(i - 1)].pixels) << i;
        }
        // Unlike the plain insertion, the active frame is the first copy, not the last.
        EXPECT_EQ(after.activeFrame, c.destination);
        // The two selected frames' selection moved to the copies.
        for (int32_t i = 1; i <= kFrames + count; ++i)
            EXPECT_EQ(after.frames[size_t(i - 1)].selected, i == c.destination || i == c.destination + 1)
                << i;
        // The sound shifts only when the copies land on or before frame 4: {2, 6} at 4 moves it to
        // 6, {7, 3} at 8 leaves it at 4.
        EXPECT_EQ(after.audioStart, c.destination <= 4 ? 4 + count : 4);

        expectExactUndoAndRedo(std::move(operation), before, after);
    }
}

// Insertion points run from 1 to one past the last frame, counts must be positive, and copy
// sources must be existing frames; an empty source list is refused too, and none of these calls
// may change the shot.
TEST_F(TFrameInsertOperationTest, insertsOutsideTheProjectAreRefused) {
    const qvtest::TStructureShot before = snapshot();
    TFrameInsertOperation insert(&history());
    EXPECT_FALSE(insert.execute(0, 1, false));
    EXPECT_FALSE(insert.execute(kFrames + 2, 1, false));
    EXPECT_FALSE(insert.execute(2, 0, false));
    EXPECT_FALSE(insert.execute(2, -5, false));
    TFrameInsertCopyOperation copies(&history());
    EXPECT_FALSE(copies.execute({}, 2, 1));
    EXPECT_FALSE(copies.execute({0}, 2, 1));
    EXPECT_FALSE(copies.execute({kFrames + 1}, 2, 1));
    EXPECT_FALSE(copies.execute({2}, 0, 1));
    EXPECT_FALSE(copies.execute({2}, kFrames + 2, 1));
    EXPECT_EQ(snapshot(), before);
}

// A stack whose plane changes fail from the given call on (counted from 1;
// 0 never fails), as when memory runs out.
class TFailingLayerStack : public TProjectLayerStack {
public:
    using TProjectLayerStack::TProjectLayerStack;
    // Resetting the count lets each step choose its failing call afresh; 0 turns failing off.
    void failFrom(int call) {
        failFromCall = call;
        calls = 0;
    }

protected:
    bool changePlanes(TProjectLayer& layer, const std::function<bool(qv::TFramePlanes&)>& change) override {
        // Only layers with frames are counted, and only while failing is on; once the count
        // reaches failFromCall every later call fails too, since calls keeps growing.
        if (layer.hasFrames() && failFromCall > 0 && ++calls >= failFromCall) return false;
        return TProjectLayerStack::changePlanes(layer, change);
    }

private:
    int failFromCall = 0;
    int calls = 0;
};

// A project whose stack factory builds a TFailingLayerStack, which is what lets stack() cast the
// project's stack down to it.
class TProjectWithFailingStack : public qv::TProject {
public:
    TProjectWithFailingStack()
        : TProject(
              TWithLayerStack{},
              [](TProject* project) -> std::unique_ptr<TProjectLayerStack> {
                  return std::make_unique<TFailingLayerStack>(project);
              },
              false) {}
    TFailingLayerStack& stack() { return static_cast<TFailingLayerStack&>(getLayerStack()); }
};

// An insertion the layers cannot take is not recorded, so no later undo can
// remove the user's frames in its name.
TEST_F(TFrameInsertOperationTest, insertsTheLayersCannotTakeAreNotRecorded) {
    // A project of its own, since FProject's stack cannot fail; failing at the first or at the
    // second plane change must both leave nothing behind.
    auto project = std::make_unique<TProjectWithFailingStack>();
    ASSERT_TRUE(project->setSize(4, 3, 5));
    ASSERT_NE(project->getLayerStack().appendLayer(TProjectLayer::TLayerType::ltMultiFrame), nullptr);
    qv::TOperationHistory& projectHistory = project->getOperationHistory();
    for (int failAt : {1, 2}) {
        SCOPED_TRACE(failAt);
        project->stack().failFrom(failAt);
        TFrameInsertOperation insert(&projectHistory);
        EXPECT_FALSE(insert.execute(2, 3, false));
        EXPECT_FALSE(insert.getContainsChanges());
        TFrameInsertCopyOperation copies(&projectHistory);
        EXPECT_FALSE(copies.execute({1, 2}, 3, 1));
        // Project, stack and timeline must all still count 5 frames, so no part of the insertion
        // survives in any of them.
        EXPECT_EQ(project->getFrameCount(), 5);
        EXPECT_EQ(project->getLayerStack().getFrameCount(), 5);
        EXPECT_EQ(project->getTimeLine().getFrameCount(), 5);
    }

    // A redo the layers cannot take ends the jump before it.
    project->stack().failFrom(0);
    auto insert = std::make_unique<TFrameInsertOperation>(&projectHistory);
    ASSERT_TRUE(insert->execute(2, 3, false));
    auto copies = std::make_unique<TFrameInsertCopyOperation>(&projectHistory);
    ASSERT_TRUE(copies->execute({1}, 1, 1));
    projectHistory.append(std::move(insert));
    projectHistory.append(std::move(copies));
    // Inserting 3 frames at 2 and one copy at 1 took the project from 5 to 9 frames; jumping to 0
    // undoes both.
    projectHistory.jumpTo(0, nullptr);
    EXPECT_EQ(project->getFrameCount(), 5);
    project->stack().failFrom(2);
    // Cleared so the popup count below covers only this jump.
    FPopups.clear();
    // With the second plane change failing, the redo of both steps fails: the position stays 0,
    // the frame count stays 5, and exactly one popup reports it.
    EXPECT_FALSE(projectHistory.jumpTo(2, nullptr));
    EXPECT_EQ(projectHistory.getPosition(), 0);
    EXPECT_EQ(project->getFrameCount(), 5);
    EXPECT_EQ(FPopups.size(), 1u);
    project->stack().failFrom(0);
    // With failing off the same jump redoes both steps: 5 + 3 + 1 = 9.
    projectHistory.jumpTo(2, nullptr);
    EXPECT_EQ(project->getFrameCount(), 9);
    projectHistory.jumpTo(0, nullptr);
    EXPECT_EQ(project->getFrameCount(), 5);
}

TEST_F(TFrameInsertOperationTest, withoutASoundTheStartFrameStays) {
    // Clearing the file path leaves no sound, so inserting 3 frames before frame 1 leaves the
    // start frame at 4 instead of moving it to 7.
    FProject->getTimeLine().getAudio().filePath.clear();
    TFrameInsertOperation insert(&history());
    ASSERT_TRUE(insert.execute(1, 3, false));
    EXPECT_EQ(FProject->getTimeLine().getAudio().startFrame, 4);
}

} // namespace
