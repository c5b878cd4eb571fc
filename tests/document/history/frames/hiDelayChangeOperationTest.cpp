/*
 * Checks that TDelayChangeOperation captures the project's delay table on store() and writes it
 * back on undo and redo. The table has one entry more than the frame count, indices 0 through
 * getFrameCount(), so a three-frame project keeps four delays. The tests fill the table with
 * random values, store it, change it and compare both states.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "document/history/frames/hiDelayChangeOperation.h"
#include "document/history/hiUndoOperationFixture.h"

using qv::TDelayChangeOperation;

namespace {

class TDelayChangeOperationTest : public qvtest::TUndoOperationTest {
protected:
    // Fills every entry from index 0 up to and including the frame count with a random 16-bit
    // value.
    void randomDelays() {
        for (int32_t i = 0; i <= FProject->getFrameCount(); ++i)
            FProject->delays[size_t(i)] = uint16_t(randomInt(0, 65535));
    }
};

} // namespace

TEST_F(TDelayChangeOperationTest, aProjectOfThreeFramesStoresFourDelays) {
    randomDelays();
    TDelayChangeOperation op(history(), "Delay");
    op.store();
    EXPECT_TRUE(op.getContainsChanges());
    ASSERT_EQ(op.getUndoDelays().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(op.getUndoDelays()[i], FProject->delays[i]);
}

TEST_F(TDelayChangeOperationTest, undoRedoUndoRedoRestoresEveryDelay) {
    // Covers one frame, a few frames and the largest frame count the project allows.
    for (int frames : {1, 3, 57, qv::TProject::kMaxFrameCount}) {
        SCOPED_TRACE(frames);
        ASSERT_TRUE(FProject->setFrameCount(frames));
        randomDelays();
        const qv::TDelays before = FProject->delays;
        TDelayChangeOperation op(history(), "");
        op.store();
        randomDelays();
        const qv::TDelays after = FProject->delays;
        op.undo();
        EXPECT_EQ(FProject->delays, before);
        op.redo();
        EXPECT_EQ(FProject->delays, after);
        // The state after the change was taken once: a later change of the
        // delays is not recorded as redo data.
        op.undo();
        // Flipping the lowest bit twice writes to the table with no net change, and redo must
        // still produce the stored after state.
        FProject->delays[1] ^= 1;
        FProject->delays[1] ^= 1;
        op.redo();
        EXPECT_EQ(FProject->delays, after);
        op.undo();
        EXPECT_EQ(FProject->delays, before);
        // The redo copy holds frames + 1 entries, matching the table length.
        EXPECT_EQ(op.getRedoDelays().size(), size_t(frames) + 1);
    }
}
