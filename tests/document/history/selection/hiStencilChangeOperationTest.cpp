/*
 * Tests the stencil change operation and the frame range selection change through the frame
 * structure fixture. The `change` helper acts like a stencil command: it copies the project's
 * stencil, puts the new one in place, applies it to the mask or switches the selection off when it
 * is empty, and only then stores both stencils in a new operation that the tests append to the
 * history. Each mask is checked against `expectedMask`, which is worked out from the active
 * frame's pixels without the project's code. The frame range cases compare structure snapshots
 * taken before and after `execute`.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/frames/hiFrameRangeSelectionChange.h"
#include "document/history/frames/hiFrameStructureFixture.h"
#include "document/history/selection/hiStencilChangeOperation.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"

namespace {

using qv::TFrameRangeSelectionChange;
using qv::TStencil;
using qv::TStencilChangeOperation;

class TStencilChangeOperationTest : public qvtest::TFrameStructureTest {
protected:
    void SetUp() override {
        TFrameStructureTest::SetUp();
        // The selection map gets the frame's size here, so `applyStencilToMask` and the `mask()`
        // reader cover the same kWidth by kHeight pixels.
        FProject->getPixelSelection().resize(qv::TPoint{kWidth, kHeight});
    }
    // Each entry is cast to uint8_t and set as one protected colour index, so the test cases need
    // to keep their entries in 0..255.
    static TStencil stencilOf(const std::vector<int>& entries) {
        TStencil stencil;
        for (int entry : entries)
            stencil.setStencil(uint8_t(entry));
        return stencil;
    }
    // The mask as it must be for the stencil: set where the active frame's
    // colour index is free. Written from the pixels alone.
    std::vector<bool> expectedMask(const TStencil& stencil) {
        // The frame is read at each call, so after `setActiveFrameIndex` the expected mask follows
        // the newly active frame of the active layer.
        const qv::TFrame& frame = *FProject->getLayerStack().getActiveLayer()->getFramePlanes()->getFrame(
            kColour, FProject->getActiveFrameIndex());
        std::vector<bool> bits;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                bits.push_back(!stencil.getStencil(frame.getPixel(x, y)));
        return bits;
    }
    std::vector<bool> mask() {
        std::vector<bool> bits;
        const qv::TBooleanMap* map = FProject->getPixelSelection().getMap();
        // When the selection has no map, the result is an empty vector, which differs from any
        // full expected mask.
        if (!map) return bits;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                bits.push_back(map->getValue(x, y));
        return bits;
    }
    // What a stencil command does: change the stencil, apply it, record both states.
    std::unique_ptr<TStencilChangeOperation> change(const TStencil& after) {
        // The on/off state is read before anything changes, so the operation records whether the
        // selection was on before this stencil change.
        const bool maskEnabled = FProject->getPixelSelection().getActive();
        TStencil before;
        // The stencil is copied with `assign` before the new stencil goes in, so `before` keeps
        // the old entries.
        before.assign(FProject->getStencil());
        FProject->getStencil().assign(after);
        // An empty stencil protects nothing, so the selection is switched off instead of being
        // filled by applying the stencil.
        if (after.isEmpty())
            FProject->enablePixelSelection(false);
        else
            FProject->applyStencilToMask();
        auto operation = std::make_unique<TStencilChangeOperation>(&history());
        // The operation is stored after the stencil has been applied, so both stencils and the
        // earlier on/off state are recorded for undo and redo.
        operation->store(maskEnabled, before, after);
        return operation;
    }
    bool selectionOn() { return FProject->getPixelSelection().getActive(); }
};

TEST_F(TStencilChangeOperationTest, undoAndRedoSwitchTheSelectionWithTheStencil) {
    // Colours 10 to 200 protected: a good share of the random pixels.
    std::vector<int> entries;
    // Indices 10 to 200 inclusive give 191 protected colours out of 256.
    for (int i = 10; i <= 200; ++i)
        entries.push_back(i);
    const TStencil protectedColours = stencilOf(entries);
    ASSERT_FALSE(selectionOn());
    history().append(change(protectedColours));
    ASSERT_TRUE(selectionOn());
    const std::vector<bool> applied = mask();
    ASSERT_EQ(applied, expectedMask(protectedColours));

    // Undo puts back the empty stencil and turns the selection off, because the selection was off
    // when the change was made.
    history().undo(nullptr);
    EXPECT_TRUE(FProject->getStencil().isEmpty());
    EXPECT_FALSE(selectionOn());
    history().redo(nullptr);
    EXPECT_TRUE(selectionOn());
    EXPECT_EQ(FProject->getStencil().getStencil(), protectedColours.getStencil());
    EXPECT_EQ(mask(), applied);

    // Redo on another frame applies the stencil to that frame.
    history().undo(nullptr);
    FProject->setActiveFrameIndex(2);
    // Redo applies the stored stencil again, using the frame that is active now (frame 2). The
    // mask therefore differs from frame 1's mask, as long as the random pixels differ.
    history().redo(nullptr);
    EXPECT_EQ(mask(), expectedMask(protectedColours));
    EXPECT_NE(mask(), applied);
}

TEST_F(TStencilChangeOperationTest, emptyingTheStencilAndUndoBringTheSelectionBack) {
    const TStencil first = stencilOf({1, 2, 3, 50, 51, 52, 53, 99});
    history().append(change(first));
    const std::vector<bool> firstMask = mask();
    ASSERT_TRUE(selectionOn());

    // The stencil is emptied while the selection is on.
    history().append(change(TStencil()));
    EXPECT_FALSE(selectionOn());
    history().undo(nullptr);
    EXPECT_TRUE(selectionOn());
    EXPECT_EQ(FProject->getStencil().getStencil(), first.getStencil());
    EXPECT_EQ(mask(), firstMask);
    history().redo(nullptr);
    EXPECT_FALSE(selectionOn());
    EXPECT_TRUE(FProject->getStencil().isEmpty());

    // A second stencil over the first, and undo shows the first again.
    history().undo(nullptr);
    const TStencil second = stencilOf({7, 8, 9, 200, 201});
    history().append(change(second));
    EXPECT_EQ(mask(), expectedMask(second));
    history().undo(nullptr);
    EXPECT_TRUE(selectionOn());
    EXPECT_EQ(mask(), expectedMask(first));
    // The second undo goes back past the first stencil to the empty one, and the selection is off
    // as it was at the start.
    history().undo(nullptr);
    EXPECT_FALSE(selectionOn());
    EXPECT_TRUE(FProject->getStencil().isEmpty());
}

TEST_F(TStencilChangeOperationTest, storeKeepsCopiesAndSeesWhetherAnythingChanged) {
    TStencil before = stencilOf({4});
    TStencil after = stencilOf({4, 5});
    TStencilChangeOperation operation(&history());
    operation.store(false, before, after);
    EXPECT_TRUE(operation.getContainsChanges());
    // The caller's stencils are changed after `store`, to show the operation holds its own copies,
    // not references.
    before.setStencil(9);
    after.clear();
    EXPECT_EQ(operation.getUndoStencil()->getStencil(), stencilOf({4}).getStencil());
    EXPECT_EQ(operation.getRedoStencil()->getStencil(), stencilOf({4, 5}).getStencil());
    TStencilChangeOperation same(&history());
    // Identical stencils count as no change, even when the selection was on.
    same.store(true, before, before);
    EXPECT_FALSE(same.getContainsChanges());
}

class TFrameRangeSelectionChangeTest : public qvtest::TFrameStructureTest {};

TEST_F(TFrameRangeSelectionChangeTest, undoRestoresThePreviousRangeAndRedoTheNewOne) {
    struct TCase {
        int32_t first;
        int32_t last;
    };
    // From 2..6: inside, before, after, one frame, the whole project.
    const TCase cases[] = {{3, 5}, {1, 1}, {7, 7}, {4, 4}, {1, 7}, {6, 7}, {1, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        const qvtest::TStructureShot before = snapshot();
        // `execute` sets the playback start and end frames on the project's timeline and records
        // the old and new range.
        auto operation = std::make_unique<TFrameRangeSelectionChange>(&history());
        operation->execute(c.first, c.last);
        const qv::TTimeLine& timeLine = FProject->getTimeLine();
        EXPECT_EQ(timeLine.getPlaybackStartFrame(), c.first);
        EXPECT_EQ(timeLine.getPlaybackEndFrame(), c.last);
        const qvtest::TStructureShot after = snapshot();
        // The helper takes ownership of the operation and checks that undo restores `before` and
        // redo restores `after`.
        expectExactUndoAndRedo(std::move(operation), before, after);
    }
}

TEST_F(TFrameRangeSelectionChangeTest, theRangeItAlreadyHasIsNoStep) {
    const qv::TTimeLine& timeLine = FProject->getTimeLine();
    const int32_t first = timeLine.getPlaybackStartFrame();
    const int32_t last = timeLine.getPlaybackEndFrame();
    auto same = std::make_unique<TFrameRangeSelectionChange>(&history());
    same->execute(first, last);
    // Asking for the range the timeline already has records no change. Moving only the last frame
    // by one is enough to record one.
    EXPECT_FALSE(same->getContainsChanges());
    auto other = std::make_unique<TFrameRangeSelectionChange>(&history());
    other->execute(first, last - 1);
    EXPECT_TRUE(other->getContainsChanges());
}

} // namespace
