#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "document/history/hiUndoOperationFixture.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "support/qvFileSizeLimit.h"

using qv::TBooleanMap;
using qv::TPixelSelectionInvertOperation;
using qv::TPixelSelectionOperation;
using qv::TRectangle;
using qvtest::differences;
using qvtest::TFileSizeLimit;
using qvtest::TUndoSnapshot;

namespace {

class TPixelSelectionOperationTest : public qvtest::TUndoOperationTest {
protected:
    qv::TPixelSelection& selection() { return FProject->getPixelSelection(); }
    TBooleanMap& mask() { return *selection().getMap(); }
    // On with a random mask (off when it came out empty), or off; the backup
    // holds the mask, as after any finished change.
    void setSelection(bool on) {
        FProject->enablePixelSelection(on);
        if (!on) return;
        randomMask(mask());
        finish();
    }
    void finish() {
        if (selection().isEmpty())
            FProject->enablePixelSelection(false);
        else
            FProject->backupPixelSelection();
    }
    // Random rectangles set or cleared inside the area.
    void changeMask(const TRectangle& area) {
        for (int n = randomInt(1, 4); n > 0; --n)
            mask().fill(randomArea().getOverlay(area), randomInt(0, 1) == 0);
    }
    void changeStencil() {
        for (int n = randomInt(0, 3); n > 0; --n)
            FProject->getStencil().setStencil(uint8_t(randomInt(0, 255)));
    }
    void expectUndoRedoUndoRedo(qv::TProcessedOperation& op, const TUndoSnapshot& before,
                                const TUndoSnapshot& after) {
        op.undo();
        ASSERT_EQ(differences(snapshot(), before), "");
        op.redo();
        ASSERT_EQ(differences(snapshot(), after), "");
        op.undo();
        ASSERT_EQ(differences(snapshot(), before), "");
        op.redo();
        ASSERT_EQ(differences(snapshot(), after), "");
    }
};

} // namespace

// Every way a change reaches the selection: on before and after, stored
// before the change or afterwards from the backup mask; switched on from
// off; switched off. The stencil changes too.
TEST_F(TPixelSelectionOperationTest, undoRedoUndoRedoRestoresTheSelectionOverRandomChanges) {
    enum TKind { kStoredBefore, kStoredFromBackup, kSwitchedOn, kSwitchedOff, kFullBackup };
    for (int round = 0; round < 200; ++round) {
        const auto kind = TKind(round % 5);
        SCOPED_TRACE(testing::Message() << "round " << round << " kind " << kind);
        setSelection(kind != kSwitchedOn);
        changeStencil();
        const TUndoSnapshot before = snapshot();
        const TRectangle area = randomArea();
        TPixelSelectionOperation op(history(), "");
        switch (kind) {
        case kStoredBefore:
            EXPECT_TRUE(op.storeModification(area, false));
            FProject->enablePixelSelection(true);
            changeMask(area);
            break;
        case kStoredFromBackup:
            FProject->enablePixelSelection(true);
            changeMask(area);
            EXPECT_TRUE(op.storeModification(area, true));
            break;
        case kSwitchedOn:
            EXPECT_TRUE(op.storeModification(area, false));
            FProject->enablePixelSelection(true);
            randomMask(mask());
            break;
        case kSwitchedOff:
            EXPECT_TRUE(op.storeModification(false));
            FProject->enablePixelSelection(false);
            break;
        case kFullBackup:
            EXPECT_TRUE(op.storeFullBackup());
            FProject->enablePixelSelection(true);
            randomMask(mask());
            break;
        }
        EXPECT_TRUE(op.getContainsChanges());
        // A tool backs up only the area it changed.
        if (kind == kSwitchedOn && !selection().isEmpty())
            FProject->backupPixelSelection(area);
        else if (selection().getActive())
            finish();
        changeStencil();
        const TUndoSnapshot after = snapshot();
        expectUndoRedoUndoRedo(op, before, after);
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(FPopups.empty());
}

// The change switched the selection on from off, with a mask also outside
// the stored rectangle.
TEST_F(TPixelSelectionOperationTest, aSelectionSwitchedOnFromOffIsSwitchedOffAndBackOn) {
    FProject->enablePixelSelection(false);
    TPixelSelectionOperation op(history(), "");
    EXPECT_TRUE(op.storeModification(TRectangle::fromValues(2, 2, 3, 3), false));
    EXPECT_TRUE(op.undoRemovesMask());
    FProject->enablePixelSelection(true);
    mask().fill(TRectangle::fromValues(10, 1, 15, 9), true);
    // The backup is only brought up to date over the stored rectangle, so
    // switching the selection on again cannot bring the rest back.
    FProject->backupPixelSelection(TRectangle::fromValues(2, 2, 3, 3));
    const TUndoSnapshot on = snapshot();

    op.undo();
    EXPECT_FALSE(FProject->isPixelSelectionEnabled());
    EXPECT_FALSE(op.redoRemovesMask());
    op.redo();
    EXPECT_TRUE(FProject->isPixelSelectionEnabled());
    EXPECT_EQ(differences(snapshot(), on), "");
}

TEST_F(TPixelSelectionOperationTest, withBackupDataOnlyTheChangedRectangleIsStored) {
    FProject->enablePixelSelection(true);
    mask().fill(TRectangle::fromValues(1, 1, 20, 10), true);
    FProject->backupPixelSelection();
    mask().fill(TRectangle::fromDots(4, 3, 6, 8), false);
    mask().setValue(22, 2);
    TPixelSelectionOperation op(history(), "");
    EXPECT_TRUE(op.storeModification(true));
    EXPECT_EQ(op.getAffectedArea(), TRectangle::fromDots(4, 2, 22, 8));
}

// A selection whose mask became empty afterwards is switched off.
TEST_F(TPixelSelectionOperationTest, anEmptyMaskAfterwardsSwitchesTheSelectionOff) {
    FProject->enablePixelSelection(true);
    mask().fill(TRectangle::fromValues(0, 0, 5, 5), true);
    FProject->backupPixelSelection();
    TPixelSelectionOperation op(history(), "");
    EXPECT_TRUE(op.storeModification(TRectangle::fromValues(0, 0, 5, 5), false));
    mask().fill(TRectangle::fromValues(0, 0, 5, 5), false);
    op.undo();
    EXPECT_TRUE(FProject->isPixelSelectionEnabled());
    op.redo();
    EXPECT_FALSE(FProject->isPixelSelectionEnabled());
}

TEST_F(TPixelSelectionOperationTest, theRedoRecordFollowsTheUndoRecordOnceAtTheFirstUndo) {
    setSelection(true);
    FProject->enablePixelSelection(true);
    TPixelSelectionOperation op(history(), "");
    EXPECT_TRUE(op.storeModification(false));
    const int64_t stored = int64_t(std::filesystem::file_size(op.getDataFileName()));
    EXPECT_EQ(op.getUndoDataFileEndPosition(), stored);
    EXPECT_FALSE(op.isRedoDataStored());
    changeMask(whole());
    op.undo();
    EXPECT_TRUE(op.isRedoDataStored());
    const auto afterUndo = std::filesystem::file_size(op.getDataFileName());
    EXPECT_GT(int64_t(afterUndo), stored);
    op.redo();
    op.undo();
    EXPECT_EQ(std::filesystem::file_size(op.getDataFileName()), afterUndo);
}

// Both records broken in turn: a block that claims more bytes than there
// are, and a file cut short. The selection and the stencil stay as they are.
TEST_F(TPixelSelectionOperationTest, anUnreadableRecordChangesNothingAndIsReported) {
    for (bool breakUndoRecord : {true, false}) {
        SCOPED_TRACE(breakUndoRecord);
        FPopups.clear();
        setSelection(true);
        FProject->enablePixelSelection(true);
        TPixelSelectionOperation op(history(), "");
        EXPECT_TRUE(op.storeModification(false));
        changeMask(whole());
        FProject->getStencil().setStencil(7);
        op.undo();
        ASSERT_TRUE(FPopups.empty());
        op.redo();
        const TUndoSnapshot now = snapshot();
        if (breakUndoRecord) {
            std::fstream file(op.getDataFileName(), std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(1);
            const char huge[4] = {'\xff', '\xff', '\xff', '\x7f'};
            file.write(huge, 4);
            file.close();
            EXPECT_THROW(op.undo(), qv::EOperationStepFailed);
        } else {
            op.undo();
            std::filesystem::resize_file(op.getDataFileName(), op.getUndoDataFileEndPosition() + 3);
            FProject->getStencil().setStencil(9);
        }
        const TUndoSnapshot expected = breakUndoRecord ? now : snapshot();
        if (!breakUndoRecord) {
            EXPECT_THROW(op.redo(), qv::EOperationStepFailed);
        }
        EXPECT_EQ(differences(snapshot(), expected), "");
        EXPECT_FALSE(op.getLatestError().empty());
        ASSERT_EQ(FPopups.size(), 1u);
        EXPECT_EQ(FPopups[0], op.getLatestError());
    }
}

// A file that cannot be made, and a full disk while storing: nothing to
// record, and said once.
TEST_F(TPixelSelectionOperationTest, aStoreThatCannotWriteRecordsNothingAndSaysSo) {
    for (bool fullDisk : {false, true}) {
        SCOPED_TRACE(fullDisk);
        FPopups.clear();
        setSelection(true);
        FProject->enablePixelSelection(true);
        TPixelSelectionOperation op(history(), "");
        if (fullDisk) {
            TFileSizeLimit limit(0);
            EXPECT_FALSE(op.storeModification(false));
        } else {
            op.setDataFileName(history()->getSaveDirectory() / "no-such-folder" / "selection.$$$");
            EXPECT_FALSE(op.storeModification(false));
        }
        EXPECT_FALSE(op.getContainsChanges());
        EXPECT_FALSE(op.isUndoDataStored());
        EXPECT_EQ(FPopups.size(), 1u);
        changeMask(whole());
        finish();
        const TUndoSnapshot now = snapshot();
        op.undo();
        op.redo();
        EXPECT_EQ(differences(snapshot(), now), "");
    }
}

// The state after the change cannot be appended at the first undo: the undo
// is refused with the failure reported and the selection as it is, since
// undoing would lose that state for good. The next undo writes the record
// again, and redo then brings the state after the change back.
TEST_F(TPixelSelectionOperationTest, aRedoRecordThatCannotBeWrittenIsReported) {
    setSelection(true);
    FProject->enablePixelSelection(true);
    TPixelSelectionOperation op(history(), "");
    EXPECT_TRUE(op.storeModification(false));
    const TUndoSnapshot before = snapshot();
    changeMask(whole());
    mask().invertValue(0, 0);
    finish();
    const TUndoSnapshot after = snapshot();
    {
        TFileSizeLimit limit(rlim_t(std::filesystem::file_size(op.getDataFileName())));
        EXPECT_THROW(op.undo(), qv::EOperationStepFailed);
    }
    EXPECT_FALSE(op.isRedoDataStored());
    EXPECT_EQ(FPopups.size(), 1u);
    EXPECT_EQ(differences(snapshot(), after), "");
    // A redo now has no record to restore from: refused and said so.
    EXPECT_THROW(op.redo(), qv::EOperationStepFailed);
    EXPECT_EQ(FPopups.size(), 2u);
    EXPECT_EQ(differences(snapshot(), after), "");

    op.undo();
    EXPECT_TRUE(op.isRedoDataStored());
    EXPECT_EQ(differences(snapshot(), before), "");
    op.redo();
    EXPECT_EQ(differences(snapshot(), after), "");
    op.undo();
    EXPECT_EQ(differences(snapshot(), before), "");
    EXPECT_EQ(FPopups.size(), 2u);
}

// The same through the history: the failed undo keeps the position, and
// once the disk has room undo and redo go through.
TEST_F(TPixelSelectionOperationTest, aRedoRecordThatCannotBeWrittenKeepsTheHistoryOnTheStep) {
    setSelection(true);
    FProject->enablePixelSelection(true);
    auto owned = std::make_unique<TPixelSelectionOperation>(history(), "");
    TPixelSelectionOperation* op = owned.get();
    EXPECT_TRUE(op->storeModification(false));
    const TUndoSnapshot before = snapshot();
    changeMask(whole());
    mask().invertValue(1, 1);
    finish();
    const TUndoSnapshot after = snapshot();
    history()->append(std::move(owned));
    const int32_t position = history()->getPosition();
    {
        TFileSizeLimit limit(rlim_t(std::filesystem::file_size(op->getDataFileName())));
        EXPECT_FALSE(history()->undo(nullptr));
    }
    EXPECT_EQ(history()->getPosition(), position);
    EXPECT_EQ(FPopups.size(), 1u);
    EXPECT_EQ(differences(snapshot(), after), "");
    EXPECT_TRUE(history()->undo(nullptr));
    EXPECT_EQ(history()->getPosition(), position - 1);
    EXPECT_EQ(differences(snapshot(), before), "");
    EXPECT_TRUE(history()->redo(nullptr));
    EXPECT_EQ(differences(snapshot(), after), "");
    EXPECT_EQ(FPopups.size(), 1u);
}

TEST_F(TPixelSelectionOperationTest, invertingTwiceGivesTheSelectionBack) {
    struct TCase {
        const char* name;
        bool on;
        bool full;
    };
    const TCase cases[] = {{"off", false, false}, {"random", true, false}, {"everything", true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        setSelection(c.on);
        if (c.full) {
            FProject->enablePixelSelection(true);
            mask().fill();
            finish();
        }
        const TUndoSnapshot before = snapshot();
        TPixelSelectionInvertOperation op(history(), "Invert");
        op.redo();
        const TUndoSnapshot after = snapshot();
        if (!c.on) {
            // Everything selected.
            ASSERT_TRUE(selection().getActive());
            EXPECT_TRUE(mask().isSet());
        } else if (c.full) {
            EXPECT_FALSE(selection().getActive());
        } else {
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    ASSERT_NE(mask().getValue(x, y), before.mask[size_t(y) * kWidth + size_t(x)] != 0);
        }
        op.undo();
        EXPECT_EQ(differences(snapshot(), before), "");
        op.redo();
        EXPECT_EQ(differences(snapshot(), after), "");
        op.undo();
        EXPECT_EQ(differences(snapshot(), before), "");
    }
}
