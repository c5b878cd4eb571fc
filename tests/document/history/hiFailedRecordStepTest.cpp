// A step whose undo or redo record cannot be written or read is a failed
// step: the history keeps its position, a combined step is turned back
// whole, the project stays unsaved and the user sees one error box.
// Strokes go through the recorder the drawing tools use.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationTestProject.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "support/qvLimitedWriteSpace.h"

namespace qvtest_failed_record_step {

namespace {

namespace fs = std::filesystem;
using qv::TRectangle;
using qvtest::TLoggedEvent;

const qv::TPlaneTypeSet kBoth{qv::TFrameContainerType::fctIndexedColor, qv::TFrameContainerType::fctAlpha};

class TFailedRecordStepTest : public qvtest::TOperationTestProject {
protected:
    // Both planes of every frame.
    std::vector<TBytes> state() {
        std::vector<TBytes> shot;
        for (int32_t i = 1; i <= kFrames; ++i) {
            shot.push_back(pixels(kColour, i));
            shot.push_back(pixels(kAlpha, i));
        }
        return shot;
    }

    // Paints the area of the active frame and records it as a drawing tool
    // does at the end of a stroke.
    void stroke(const TRectangle& area) {
        paint(kColour, 1, area);
        paint(kAlpha, 1, area);
        qv::TFrameModificationProcessing processing(FProject.get(), true, kBoth);
        processing.processModification(layerId(), 1, area, {});
        ASSERT_TRUE(processing.hasRecordedOperation());
        history().append(processing.consumeRecordedOperation());
        FProject->backupActiveFrameData(area);
    }

    TRectangle randomArea() {
        std::uniform_int_distribution<int32_t> width(1, kWidth), height(1, kHeight);
        const int32_t w = width(FRandom), h = height(FRandom);
        std::uniform_int_distribution<int32_t> left(0, kWidth - w), top(0, kHeight - h);
        return TRectangle::fromValues(left(FRandom), top(FRandom), w, h);
    }

    // The data file that holds the pixel records of a recorded stroke.
    static fs::path recordFile(qv::TProcessedOperation* step) {
        auto* combined = dynamic_cast<qv::TCombinedOperation*>(step);
        if (!combined || combined->getCount() < 1) return {};
        auto* frames = dynamic_cast<qv::TMultiFrameOperation*>(combined->getOperation(0));
        return frames ? frames->multiBitmapOperation->getDataFileName() : fs::path{};
    }

    size_t boxes() const {
        size_t count = 0;
        for (const TLoggedEvent& event : FEvents)
            if (event.kind == TLoggedEvent::TKind::popup) ++count;
        return count;
    }
};

TEST_F(TFailedRecordStepTest, aFullTemporaryFolderRefusesTheUndoThatCannotKeepItsRedoAndLosesNoStroke) {
    constexpr int32_t kStrokes = 57;
    const fs::path folder = history().getSaveDirectory();
    std::vector<std::vector<TBytes>> states{state()};
    std::vector<int64_t> used{qvtest::TLimitedFolderSpace::usedBytes(folder)};
    for (int32_t i = 1; i <= kStrokes; ++i) {
        stroke(randomArea());
        ASSERT_EQ(history().getPosition(), i);
        states.push_back(state());
        used.push_back(qvtest::TLimitedFolderSpace::usedBytes(folder));
    }
    // Room for about the redo records of the latest eight strokes.
    const int64_t room = used[kStrokes] - used[kStrokes - 8];
    int32_t refused = 0;
    {
        qvtest::TLimitedFolderSpace full(folder, used[kStrokes] + room);
        FEvents.clear();
        while (history().undo(nullptr))
            ASSERT_EQ(state(), states[size_t(history().getPosition())]) << history().getPosition();
        refused = history().getPosition();
        ASSERT_GT(refused, 0);
        ASSERT_LT(refused, kStrokes - 1);
        EXPECT_EQ(state(), states[size_t(refused)]);
        EXPECT_EQ(boxes(), 1u);
        EXPECT_TRUE(FProject->getUnsavedChanges());
        // Trying again is refused again, with one more box and no change.
        EXPECT_FALSE(history().undo(nullptr));
        EXPECT_EQ(history().getPosition(), refused);
        EXPECT_EQ(boxes(), 2u);
        EXPECT_EQ(state(), states[size_t(refused)]);

        // Redo needs no room: every undone stroke comes back.
        while (history().redo(nullptr))
            ASSERT_EQ(state(), states[size_t(history().getPosition())]) << history().getPosition();
        EXPECT_EQ(history().getPosition(), kStrokes);
        EXPECT_EQ(boxes(), 2u);
    }
    // With room again the whole history walks both ways.
    FEvents.clear();
    while (history().undo(nullptr))
        ASSERT_EQ(state(), states[size_t(history().getPosition())]) << history().getPosition();
    EXPECT_EQ(history().getPosition(), 0);
    while (history().redo(nullptr))
        ASSERT_EQ(state(), states[size_t(history().getPosition())]) << history().getPosition();
    EXPECT_EQ(history().getPosition(), kStrokes);
    EXPECT_EQ(boxes(), 0u);
}

// Saved after stroke A; stroke B's record is then cut short, cut inside its
// block header, emptied or deleted.
TEST_F(TFailedRecordStepTest, anUndoWhoseRecordIsCutShortIsRefusedAndTheProjectStaysUnsaved) {
    for (int damage = 0; damage < 4; ++damage) {
        SCOPED_TRACE(damage);
        history().clear();
        stroke(randomArea());
        FProject->setUnsavedChanges(false);
        const int32_t saved = history().getPosition();
        stroke(kWhole);
        const std::vector<TBytes> withB = state();
        const fs::path file = recordFile(history().getOperation(history().getPosition()));
        ASSERT_TRUE(fs::exists(file));
        const auto size = fs::file_size(file);
        switch (damage) {
        case 0:
            fs::resize_file(file, size / 2);
            break;
        case 1:
            fs::resize_file(file, 3);
            break;
        case 2:
            fs::resize_file(file, 0);
            break;
        case 3:
            fs::remove(file);
            break;
        }
        FEvents.clear();
        EXPECT_FALSE(history().undo(nullptr));
        EXPECT_EQ(history().getPosition(), saved + 1);
        EXPECT_EQ(state(), withB);
        EXPECT_TRUE(FProject->getUnsavedChanges());
        EXPECT_EQ(boxes(), 1u);
    }
}

// One step of two strokes whose older record cannot be read: the newer part,
// undone first, is done again, so the frame is as before the undo.
TEST_F(TFailedRecordStepTest, aCombinedStepWithAnUnreadablePartIsTurnedBackWhole) {
    std::mt19937 random(42);
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        history().clear();
        stroke(randomArea());
        const int32_t before = history().getPosition();
        ASSERT_TRUE(history().openCombinedOperation());
        stroke(randomArea());
        stroke(randomArea());
        history().closeCombinedOperation();
        ASSERT_EQ(history().getPosition(), before + 1);
        auto* step = dynamic_cast<qv::TCombinedOperation*>(history().getOperation(before + 1));
        ASSERT_NE(step, nullptr);
        ASSERT_EQ(step->getCount(), 2);
        const std::vector<TBytes> current = state();
        const bool older = trial % 3 != 2;
        const fs::path file = recordFile(step->getOperation(older ? 0 : 1));
        ASSERT_TRUE(fs::exists(file));
        if (random() % 2)
            fs::resize_file(file, fs::file_size(file) - 1 - random() % 4);
        else
            fs::remove(file);
        FEvents.clear();
        EXPECT_FALSE(history().undo(nullptr));
        EXPECT_EQ(history().getPosition(), before + 1);
        EXPECT_EQ(state(), current);
        EXPECT_EQ(boxes(), 1u);
    }
}

// A stroke whose undo record cannot be written stays in the frame, is not
// recorded, and is reported once; the strokes before it keep their steps.
TEST_F(TFailedRecordStepTest, aStrokeWhoseRecordCannotBeWrittenIsReportedOnceAndNotRecorded) {
    stroke(randomArea());
    const std::vector<TBytes> afterFirst = state();
    FEvents.clear();
    {
        qvtest::TBlockedWrites blocked;
        paint(kColour, 1, kWhole);
        qv::TFrameModificationProcessing processing(FProject.get(), true, kBoth);
        processing.processModification(layerId(), 1, kWhole, {});
        EXPECT_TRUE(processing.hasRecordFailed());
        EXPECT_FALSE(processing.hasRecordedOperation());
        EXPECT_GT(blocked.refusedWrites(), 0);
    }
    EXPECT_NE(state(), afterFirst);
    EXPECT_EQ(history().getPosition(), 1);
    EXPECT_EQ(history().getCount(), 2);
    EXPECT_EQ(boxes(), 1u);
}

// The parts of one multi-frame step: the redo records of all parts are
// written before any part changes a frame, so a folder that has room for
// the first part's alone changes nothing.
TEST_F(TFailedRecordStepTest, aMultiFrameStepWithoutRoomForEveryRedoRecordChangesNothing) {
    auto step = std::make_unique<qv::TMultiFrameOperation>(
        &history(), "", qv::TMultiFrameOperationType::mfotCompleteBackup, true);
    step->beginStorage();
    for (int32_t i = 1; i <= kFrames; ++i)
        ASSERT_TRUE(step->store(layerId(), i, kWhole, kBoth));
    step->endStorage();
    for (int32_t i = 1; i <= kFrames; ++i) {
        paint(kColour, i, kWhole);
        paint(kAlpha, i, kWhole);
    }
    history().append(std::move(step));
    const std::vector<TBytes> changed = state();
    const fs::path folder = history().getSaveDirectory();
    const int64_t used = qvtest::TLimitedFolderSpace::usedBytes(folder);
    FEvents.clear();
    {
        // Room for about two of the five redo records.
        qvtest::TLimitedFolderSpace full(folder, used + used * 2 / 5);
        EXPECT_FALSE(history().undo(nullptr));
    }
    EXPECT_EQ(history().getPosition(), 1);
    EXPECT_EQ(state(), changed);
    EXPECT_EQ(boxes(), 1u);
    // The records written so far stay good: with room the step undoes.
    EXPECT_TRUE(history().undo(nullptr));
    EXPECT_NE(state(), changed);
    EXPECT_TRUE(history().redo(nullptr));
    EXPECT_EQ(state(), changed);
}

} // namespace

} // namespace qvtest_failed_record_step
