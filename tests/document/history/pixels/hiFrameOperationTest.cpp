/*
 * Tests the undo records for frame pixels and colour tables: single frame operations, multi frame
 * operations and multi bitmap operations. Each test stores frames through an operation, changes
 * them with random pixels and tables, and takes snapshots before and after. It then checks that
 * undo and redo bring back each snapshot exactly. Other tests point the data file at a full disk
 * or cut a written file short. They expect the operation to hold no change, or to throw
 * EOperationStepFailed while leaving every frame and table as it was, with exactly one popup
 * shown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "document/history/hiUndoOperationFixture.h"
#include "document/history/pixels/hiFrameOperation.h"
#include "document/history/pixels/hiMultiFrameOperation.h"

namespace qvtest_frame_operation {

using qv::TFrameOperation;
using qv::TFramePaletteStorageMode;
using qv::TMultiFrameOperation;
using qv::TMultiFrameOperationType;
using qv::TPlaneTypeSet;
using qv::TRectangle;
using qvtest::differences;
using qvtest::TUndoSnapshot;

namespace {

// Gives each frame of both layers random tables of its own, so that a table restored to the wrong
// frame or layer shows up as a snapshot difference.
class TFrameOperationTest : public qvtest::TUndoOperationTest {
protected:
    // The base SetUp runs first, because FProject and its layers are used right after it.
    void SetUp() override {
        TUndoOperationTest::SetUp();
        // Every frame with tables of its own.
        FProject->getLayerStack().setLayerColorPalettesEqual(false);
        for (qv::TProjectLayer* each : layers()) {
            each->setIndexedColorTablesEqual(false);
            // Frames are counted from 1 to kFrames; index 0 is used below for the spare frame.
            for (int32_t index = 1; index <= kFrames; ++index)
                frame(each, kColour, index)->restorePalette(randomTable(), randomTable());
        }
    }
    // A change made after a store may set any of the tables. One that is
    // recorded from the backup frames afterwards sets only the current
    // table: the backup frame keeps no copy of the frame's backup table.
    void changeFrame(qv::TProjectLayer* target, int32_t index, const TRectangle& area, bool palette,
                     bool onlyCurrentTable = false) {
        // The random area is clipped to the frame with getOverlay, so an area reaching past an
        // edge changes only the pixels inside it.
        randomPixels(*frame(target, kColour, index), area.getOverlay(whole()));
        randomPixels(*frame(target, kAlpha, index), area.getOverlay(whole()));
        // randomInt(0, 2) picks one of the first three storage modes at random, unless
        // onlyCurrentTable forces fpsOnlyWriteCurrent.
        const auto mode = onlyCurrentTable ? TFramePaletteStorageMode::fpsOnlyWriteCurrent
                                           : TFramePaletteStorageMode(randomInt(0, 2));
        if (palette) frame(target, kColour, index)->setPalette(randomTable(), mode);
    }
    // The second undo and redo check that a redo leaves the record able to be undone and redone
    // again, not only the first time.
    void expectUndoRedoUndoRedo(qv::TProcessedOperation& op, const TUndoSnapshot& before,
                                const TUndoSnapshot& after) {
        op.undo();
        EXPECT_EQ(differences(snapshot(), before), "");
        op.redo();
        EXPECT_EQ(differences(snapshot(), after), "");
        op.undo();
        EXPECT_EQ(differences(snapshot(), before), "");
        op.redo();
        EXPECT_EQ(differences(snapshot(), after), "");
    }
};

// Both the indexed colour plane and the alpha plane are stored by every store call below.
const TPlaneTypeSet kBoth{qv::TFrameContainerType::fctIndexedColor, qv::TFrameContainerType::fctAlpha};

} // namespace

// Random areas of random frames and layers, stored before the change from
// the live frames, with their tables.
TEST_F(TFrameOperationTest, aCompleteBackupOfSeveralFramesRestoresEveryByte) {
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // The last argument asks the operation to record the tables too, as the includePalette
        // case field shows further down.
        TMultiFrameOperation op(history(), "Reduce", TMultiFrameOperationType::mfotCompleteBackup, true);
        op.beginStorage();
        struct TStored {
            qv::TProjectLayer* layer;
            int32_t index;
            TRectangle area;
        };
        std::vector<TStored> stored;
        // One to four stores are made, and the same frame and layer may come up twice; each store
        // must still succeed.
        for (int n = randomInt(1, 4); n > 0; --n) {
            TStored entry{layer(randomInt(0, 1)), randomInt(1, kFrames), randomArea()};
            EXPECT_TRUE(op.store(entry.layer->getId(), entry.index, entry.area, kBoth));
            stored.push_back(entry);
        }
        op.endStorage();
        // A complete backup has already copied the live frames at endStorage, so the snapshot
        // taken now is the state that undo must give back.
        const TUndoSnapshot before = snapshot();
        for (const TStored& entry : stored)
            changeFrame(entry.layer, entry.index, entry.area, true);
        const TUndoSnapshot after = snapshot();
        // A complete backup is never taken as a single frame modification, whatever was stored.
        EXPECT_FALSE(op.isSingleFrameBitmapModification());
        // The modified frame index is the frame of the first store.
        EXPECT_EQ(op.getModifiedFrameIndex(), stored.front().index);
        expectUndoRedoUndoRedo(op, before, after);
    }
    EXPECT_TRUE(FPopups.empty());
}

TEST_F(TFrameOperationTest, theOverallAreaJoinsTheClippedAreas) {
    TMultiFrameOperation op(history(), "", TMultiFrameOperationType::mfotCompleteBackup, false);
    // A non-empty value is set so that the check below proves beginStorage clears the overall
    // area.
    op.overallArea = TRectangle::fromValues(1, 1, 1, 1);
    op.beginStorage();
    EXPECT_TRUE(op.overallArea.isEmpty());
    // This area starts left of the frame at -5, so its clipped part gives the joined area its left
    // edge 0; its top, 2, gives the top edge.
    EXPECT_TRUE(op.store(layer(0)->getId(), 1, TRectangle::fromValues(-5, 2, 8, 3), kBoth));
    // This area reaches past the right and bottom edges, which are clipped to kWidth - 1 and
    // kHeight - 1.
    EXPECT_TRUE(op.store(layer(1)->getId(), 2, TRectangle::fromValues(20, 9, 100, 100), kBoth));
    EXPECT_TRUE(op.store(layer(1)->getId(), 3, TRectangle::fromValues(100, 100, 4, 4), kBoth));
    EXPECT_EQ(op.overallArea, TRectangle::fromDots(0, 2, kWidth - 1, kHeight - 1));
    // Without tables in the record, no multi palette operation is created.
    EXPECT_EQ(op.multiPaletteOperation, nullptr);
}

// A stroke changes the active frame in place; the backup frames hold the
// old pixels and table.
TEST_F(TFrameOperationTest, aSingleFrameModificationIsRecognised) {
    qv::TProjectLayer* target = layer(0);
    FProject->getLayerStack().setActiveLayer(target, true);
    struct TCase {
        TMultiFrameOperationType type;
        bool includePalette, changePalette;
        int frames;
        bool single;
    };
    // The cases show that a single frame modification is expected only from mfotModification with
    // one store of a frame whose table did not change. Storing the same frame twice, changing its
    // table, or taking a complete backup each gives false.
    const TCase cases[] = {
        {TMultiFrameOperationType::mfotModification, false, false, 1, true},
        {TMultiFrameOperationType::mfotModification, true, false, 1, true},
        {TMultiFrameOperationType::mfotModification, true, true, 1, false},
        {TMultiFrameOperationType::mfotModification, false, true, 2, false},
        {TMultiFrameOperationType::mfotCompleteBackup, false, false, 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.includePalette << c.changePalette << c.frames);
        FProject->setActiveFrameIndex(2);
        // The backup frames get the old pixels and table before changeFrame, so a modification can
        // read the old state from them.
        FProject->backupActiveFrameData();
        const TUndoSnapshot before = snapshot();
        const TRectangle area = TRectangle::fromValues(3, 4, 9, 5);
        changeFrame(target, 2, area, c.changePalette, true);
        const TUndoSnapshot after = snapshot();
        TMultiFrameOperation op(history(), "Draw", c.type, c.includePalette);
        op.beginStorage();
        for (int n = 0; n < c.frames; ++n)
            EXPECT_TRUE(op.store(target->getId(), 2, area, kBoth));
        op.endStorage();
        EXPECT_TRUE(op.getContainsChanges());
        EXPECT_EQ(op.isSingleFrameBitmapModification(), c.single);
        EXPECT_TRUE(op.switchToFrameWanted);
        // Snapshots are compared only for modifications whose table is unchanged or recorded. A
        // changed table left out of the record would not come back on undo.
        if (c.type == TMultiFrameOperationType::mfotModification && (!c.changePalette || c.includePalette))
            expectUndoRedoUndoRedo(op, before, after);
        // Each case ends with an undo before the next case takes a new backup.
        op.undo();
    }
}

TEST_F(TFrameOperationTest, anUnchangedModificationHoldsNoChange) {
    // The backup matches the live frame, so storing the whole frame finds nothing to record.
    FProject->backupActiveFrameData();
    TMultiFrameOperation op(history(), "", TMultiFrameOperationType::mfotModification, true);
    op.beginStorage();
    EXPECT_TRUE(op.store(FProject->getActiveLayerId(), FProject->getActiveFrameIndex(), whole(), kBoth));
    op.endStorage();
    EXPECT_FALSE(op.getContainsChanges());
    // The modified frame index is still reported even though the operation holds no change.
    EXPECT_EQ(op.getModifiedFrameIndex(), FProject->getActiveFrameIndex());
}

// A full disk: the first part that cannot be written is reported once,
// nothing further is stored and the operation holds no change.
TEST_F(TFrameOperationTest, aMultiFrameStoreThatCannotWriteRecordsNothingAndSaysSo) {
    TMultiFrameOperation op(history(), "", TMultiFrameOperationType::mfotCompleteBackup, true);
    // A data file on a full disk makes every write of the bitmap part fail.
    op.multiBitmapOperation->setDataFileName(fullDiskFile("multi.$$$"));
    op.beginStorage();
    for (int32_t index = 1; index <= kFrames; ++index)
        EXPECT_FALSE(op.store(layer(0)->getId(), index, whole(), kBoth));
    op.endStorage();
    EXPECT_TRUE(op.hasStoreFailed());
    EXPECT_FALSE(op.getContainsChanges());
    EXPECT_FALSE(op.multiBitmapOperation->getContainsChanges());
    // Only one bitmap operation is created: after the first failure nothing more is stored.
    EXPECT_EQ(op.multiBitmapOperation->bitmapOperations.size(), 1u);
    // The failure is shown once, not once per frame.
    EXPECT_EQ(FPopups.size(), 1u);
}

// The second part of a multi bitmap operation fails after the first was
// written: the operation must not be recorded with only the first.
TEST_F(TFrameOperationTest, aMultiBitmapOperationIsNotRecordedHalfWay) {
    qv::TMultiBitmapOperation multi(history(), "");
    EXPECT_TRUE(multi.store(layer(0)->getId(), 1, whole(), kBoth, false));
    ASSERT_TRUE(multi.getContainsChanges());
    const std::filesystem::path stored = multi.getDataFileName();
    std::filesystem::remove(stored);
    // Replacing the written file with a link to /dev/full makes every later write fail with no
    // space left.
    std::filesystem::create_symlink("/dev/full", stored);
    EXPECT_FALSE(multi.store(layer(0)->getId(), 2, whole(), kBoth, false));
    EXPECT_FALSE(multi.store(layer(0)->getId(), 3, whole(), kBoth, false));
    EXPECT_TRUE(multi.hasStoreFailed());
    // The first part was written, yet the operation reports no change, so it cannot be recorded
    // half done.
    EXPECT_FALSE(multi.getContainsChanges());
    // The part whose write failed stays in the list, but the operation holds no change.
    EXPECT_EQ(multi.bitmapOperations.size(), 2u);
    EXPECT_EQ(FPopups.size(), 1u);
}

TEST_F(TFrameOperationTest, aFrameOperationRestoresPixelsAndTables) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        qv::TProjectLayer* target = layer(randomInt(0, 1));
        const int32_t index = randomInt(1, kFrames);
        const TUndoSnapshot before = snapshot();
        TFrameOperation op(history(), "Clear", index, target->getId());
        // By default the operation stores the live frame, not the backup frame.
        EXPECT_FALSE(op.useBackupData);
        EXPECT_TRUE(op.store());
        EXPECT_TRUE(op.getContainsChanges());
        EXPECT_EQ(op.getBitmapOperation().getAffectedOverallArea(), whole());
        // The bitmap and palette parts write to files of their own, apart from the operation's
        // file.
        EXPECT_NE(op.getBitmapOperation().getDataFileName(), op.getDataFileName());
        EXPECT_NE(op.getPaletteOperation().getDataFileName(), op.getDataFileName());
        // Half the rounds change the table as well as the pixels.
        changeFrame(target, index, randomArea(), randomInt(0, 1) == 0);
        const TUndoSnapshot after = snapshot();
        expectUndoRedoUndoRedo(op, before, after);
    }
    EXPECT_TRUE(FPopups.empty());
}

TEST_F(TFrameOperationTest, aFrameOperationWithBackupDataStoresTheBackupFrame) {
    qv::TProjectLayer* target = layer(1);
    FProject->getLayerStack().setActiveLayer(target, true);
    FProject->setActiveFrameIndex(3);
    FProject->backupActiveFrameData();
    const TUndoSnapshot before = snapshot();
    // Only the current table is changed, so the old state can be restored from the backup frame
    // alone.
    changeFrame(target, 3, TRectangle::fromValues(2, 2, 5, 5), true, true);
    const TUndoSnapshot after = snapshot();
    TFrameOperation op(history(), "", 3, target->getId());
    op.useBackupData = true;
    EXPECT_TRUE(op.store());
    EXPECT_TRUE(op.getContainsChanges());
    expectUndoRedoUndoRedo(op, before, after);
}

TEST_F(TFrameOperationTest, undoOfTheSpareFrameMakesItAgainWhenItIsGone) {
    ASSERT_TRUE(FProject->createSpareFrame());
    randomPixels(*FProject->getSpareFrame(kColour), whole());
    randomPixels(*FProject->getSpareFrame(kAlpha), whole());
    FProject->getSpareFrame(kColour)->restorePalette(randomTable(), randomTable());
    const TUndoSnapshot before = snapshot();
    // Index 0 names the spare frame.
    TFrameOperation op(history(), "", 0, FProject->getActiveLayerId());
    EXPECT_TRUE(op.store());
    FProject->deleteSpareFrame();
    op.undo();
    // ASSERT stops the test here so the snapshot is never compared against a missing spare frame.
    ASSERT_TRUE(FProject->isSpareFrameEnabled());
    EXPECT_EQ(differences(snapshot(), before), "");
    EXPECT_TRUE(FPopups.empty());
}

TEST_F(TFrameOperationTest, aFrameStoreThatCannotWriteRecordsNothingAndSaysSo) {
    TFrameOperation op(history(), "", 1, FProject->getActiveLayerId());
    op.getBitmapOperation().setDataFileName(fullDiskFile("frame.$$$"));
    // The failed store records nothing, so undo and redo below must leave the project as it is.
    EXPECT_FALSE(op.store());
    EXPECT_FALSE(op.getContainsChanges());
    EXPECT_EQ(FPopups.size(), 1u);
    const TUndoSnapshot now = snapshot();
    op.undo();
    op.redo();
    EXPECT_EQ(differences(snapshot(), now), "");
}

// The record of the last stored frame is cut short: neither the frames
// before it nor any colour table may change, on undo as on redo.
TEST_F(TFrameOperationTest, aMultiFrameRecordThatCannotBeReadChangesNoFrameAndNoTable) {
    for (bool breakRedo : {false, true}) {
        SCOPED_TRACE(breakRedo);
        // Popups are cleared for each pass because each pass expects exactly one.
        FPopups.clear();
        TMultiFrameOperation op(history(), "", TMultiFrameOperationType::mfotCompleteBackup, true);
        op.beginStorage();
        for (int32_t index = 1; index <= kFrames; ++index)
            EXPECT_TRUE(op.store(layer(1)->getId(), index, whole(), kBoth));
        op.endStorage();
        for (int32_t index = 1; index <= kFrames; ++index)
            changeFrame(layer(1), index, whole(), true);
        auto& parts = op.multiBitmapOperation->bitmapOperations;
        if (breakRedo) {
            op.undo();
            ASSERT_TRUE(FPopups.empty());
            // Cutting the file five bytes past the start of the last part's redo record leaves
            // that record unreadable.
            std::filesystem::resize_file(parts.back()->getDataFileName(),
                                         parts.back()->getRedoStartPosition() + 5);
        } else {
            // The redo records first, so that the cut leaves no record behind it.
            EXPECT_TRUE(op.storeRedoData());
            std::filesystem::resize_file(parts.back()->getDataFileName(),
                                         parts.back()->getUndoStartPosition() + 5);
        }
        const TUndoSnapshot now = snapshot();
        if (breakRedo)
            EXPECT_THROW(op.redo(), qv::EOperationStepFailed);
        else
            EXPECT_THROW(op.undo(), qv::EOperationStepFailed);
        // Frames stored before the cut record, and every table, must stay as they were when the
        // step throws.
        EXPECT_EQ(differences(snapshot(), now), "");
        EXPECT_EQ(FPopups.size(), 1u);
    }
}

TEST_F(TFrameOperationTest, aFrameRecordThatCannotBeReadLeavesTheTablesToo) {
    TFrameOperation op(history(), "", 2, layer(0)->getId());
    EXPECT_TRUE(op.store());
    changeFrame(layer(0), 2, whole(), true);
    EXPECT_TRUE(op.storeRedoData());
    // The file is cut to 7 bytes, leaving the undo record unreadable.
    std::filesystem::resize_file(op.getBitmapOperation().getDataFileName(), 7);
    const TUndoSnapshot now = snapshot();
    EXPECT_THROW(op.undo(), qv::EOperationStepFailed);
    // The pixels must not change, and neither may the tables.
    EXPECT_EQ(differences(snapshot(), now), "");
    EXPECT_EQ(FPopups.size(), 1u);
}

TEST_F(TFrameOperationTest, aMultiBitmapOperationWithAnUnreadablePartChangesNoFrame) {
    qv::TMultiBitmapOperation multi(history(), "");
    for (int32_t index = 1; index <= kFrames; ++index)
        EXPECT_TRUE(multi.store(layer(0)->getId(), index, whole(), kBoth, false));
    for (int32_t index = 1; index <= kFrames; ++index)
        changeFrame(layer(0), index, whole(), false);
    EXPECT_TRUE(multi.storeRedoData());
    // All parts share one data file; cutting it inside the third part's undo record must keep the
    // first two parts from being restored as well.
    std::filesystem::resize_file(multi.getDataFileName(),
                                 multi.bitmapOperations[2]->getUndoStartPosition() + 5);
    const TUndoSnapshot now = snapshot();
    EXPECT_THROW(multi.undo(), qv::EOperationStepFailed);
    EXPECT_EQ(differences(snapshot(), now), "");
    EXPECT_EQ(FPopups.size(), 1u);
}

} // namespace qvtest_frame_operation
