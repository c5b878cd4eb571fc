/*
 * Checks TFrameDeleteOperation, which removes a list of frames from the project, writes what it
 * removed to a data file, and puts it back on undo. execute returns an empty string on success and
 * a message otherwise. On any refusal or write failure the project must stay exactly as it was.
 * Whole-project snapshots from the fixture are compared across history undo, redo and jumps, and
 * messages shown to the user collect in FPopups. A symbolic link to /dev/full makes every write to
 * the data file fail for lack of space. The last tests check that the files on disk are gone once
 * the history is cleared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/history/frames/hiFrameDeleteOperation.h"
#include "document/history/frames/hiFrameInsertCopyOperation.h"
#include "document/history/frames/hiFrameInsertOperation.h"
#include "document/history/frames/hiFrameMoveOperation.h"
#include "document/history/frames/hiFramePositionRotateOperation.h"
#include "document/history/frames/hiFrameRangeSelectionChange.h"
#include "document/history/frames/hiFrameStructureFixture.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/selection/hiStencilChangeOperation.h"
#include "document/selection/apStencil.h"

namespace {

namespace fs = std::filesystem;
using qv::TFrameDeleteOperation;

class TFrameDeleteOperationTest : public qvtest::TFrameStructureTest {
protected:
    // Deletes the frames and appends the operation; the operation stays reachable.
    TFrameDeleteOperation* deleteAndAppend(const std::vector<int32_t>& frames) {
        auto operation = std::make_unique<TFrameDeleteOperation>(&history());
        TFrameDeleteOperation* raw = operation.get();
        EXPECT_EQ(operation->execute(frames), "");
        // After the move the history owns the operation. The returned raw pointer stays valid only
        // until the history frees it, as clear() does.
        history().append(std::move(operation));
        return raw;
    }
    void linkToFullDevice(const fs::path& name) {
        // create_symlink fails if the name already exists, so any earlier file is removed first.
        fs::remove(name);
        fs::create_symlink("/dev/full", name);
    }
};

TEST_F(TFrameDeleteOperationTest, deletingFramesThreeAndFiveAndUndoBringsBackEverything) {
    const qvtest::TStructureShot before = snapshot();
    auto operation = std::make_unique<TFrameDeleteOperation>(&history());
    // The list is unordered, and frame 3 is removed first. That shifts the original frame 5 down
    // to 4, so the positions to insert at on undo come out as {3, 4}.
    ASSERT_EQ(operation->execute({5, 3}), "");
    // The second removal happened at position 4.
    EXPECT_EQ(operation->getFramesToInsert(), (std::vector<int32_t>{3, 4}));
    EXPECT_TRUE(operation->getContainsChanges());

    const qvtest::TStructureShot after = snapshot();
    ASSERT_EQ(after.frames.size(), 5u);
    // One-based numbers of the original frames that survive, in their new order, hence the index
    // kept[i] - 1 into the old snapshot.
    const int32_t kept[] = {1, 2, 4, 6, 7};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after.frames[i].pixels, before.frames[size_t(kept[i] - 1)].pixels);
        EXPECT_EQ(after.frames[i].tables, before.frames[size_t(kept[i] - 1)].tables);
        EXPECT_EQ(after.frames[i].delay, before.frames[size_t(kept[i] - 1)].delay);
        EXPECT_EQ(after.frames[i].keyFrameTitle, before.frames[size_t(kept[i] - 1)].keyFrameTitle);
        // No surviving frame may be left selected.
        EXPECT_FALSE(after.frames[i].selected);
    }
    // The sound still starts on the picture that was frame 4.
    EXPECT_EQ(after.audioStart, 3);

    history().append(std::move(operation));
    // Undo, redo and undo again must each reproduce the matching snapshot exactly, including the
    // frame count of the layer stack.
    history().undo(nullptr);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(FProject->getLayerStack().getFrameCount(), kFrames);
    history().redo(nullptr);
    EXPECT_EQ(snapshot(), after);
    history().undo(nullptr);
    EXPECT_EQ(snapshot(), before);
    // None of these steps may have reported a message.
    EXPECT_TRUE(FPopups.empty());
}

TEST_F(TFrameDeleteOperationTest, undoRestoresEachSingleFrameAndEveryPairOfFrames) {
    const qvtest::TStructureShot before = snapshot();
    // Tries every single frame and every pair with first < second. Each is deleted, its frame
    // count checked, and undone back to the original snapshot.
    for (int32_t first = 1; first <= kFrames; ++first)
        for (int32_t second = first; second <= kFrames; ++second) {
            SCOPED_TRACE(std::to_string(first) + "," + std::to_string(second));
            std::vector<int32_t> frames{first};
            if (second != first) frames.push_back(second);
            deleteAndAppend(frames);
            ASSERT_EQ(FProject->getFrameCount(), kFrames - int32_t(frames.size()));
            history().undo(nullptr);
            ASSERT_EQ(snapshot(), before);
        }
}

TEST_F(TFrameDeleteOperationTest, groupsAndImageLayersComeThroughDeleteAndUndo) {
    qv::TProjectLayerStack& stack = FProject->getLayerStack();
    qv::TProjectLayer* group = stack.appendLayer(qv::TProjectLayer::TLayerType::ltGroup);
    ASSERT_NE(group, nullptr);
    qv::TProjectLayer* member = stack.appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame);
    ASSERT_NE(member, nullptr);
    member->setParentId(group->getId());
    // Adds a group holding a multi-frame member and turns layer 1 into a single-frame layer.
    // Deleting frames 1, 4 and 6 must then undo and redo to the same snapshots.
    ASSERT_TRUE(stack.getLayer(1)->changeLayerType(qv::TProjectLayer::TLayerType::ltSingleFrame));
    fillFrames();
    const qvtest::TStructureShot before = snapshot();
    deleteAndAppend({1, 4, 6});
    ASSERT_EQ(FProject->getFrameCount(), kFrames - 3);
    const qvtest::TStructureShot after = snapshot();
    history().undo(nullptr);
    EXPECT_EQ(snapshot(), before);
    history().redo(nullptr);
    EXPECT_EQ(snapshot(), after);
}

TEST_F(TFrameDeleteOperationTest, unusableListsAreRefusedWithATextAndChangeNothing) {
    const qvtest::TStructureShot before = snapshot();
    // Refused are: no frames, frame 0, one past the last frame, a valid frame mixed with an
    // invalid one, a negative number, every frame, and every frame with a duplicate, which still
    // names all seven.
    const std::vector<std::vector<int32_t>> lists = {
        {}, {0}, {kFrames + 1}, {2, kFrames + 1}, {-3}, {1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 1}};
    for (const auto& list : lists) {
        SCOPED_TRACE(::testing::PrintToString(list));
        TFrameDeleteOperation operation(&history());
        // A refusal returns a non-empty message and must leave the operation without changes and
        // the project untouched.
        EXPECT_NE(operation.execute(list), "");
        EXPECT_FALSE(operation.getContainsChanges());
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(TFrameDeleteOperationTest, repeatedAndUnorderedNumbersDeleteEachFrameOnce) {
    const qvtest::TStructureShot before = snapshot();
    // Duplicates collapse and order does not matter, so only frames 2 and 6 go, and the new second
    // frame holds the old third frame's pixels.
    deleteAndAppend({6, 2, 6, 2});
    EXPECT_EQ(FProject->getFrameCount(), kFrames - 2);
    EXPECT_EQ(framePixels()[1], before.frames[2].pixels);
    history().undo(nullptr);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TFrameDeleteOperationTest, aFailedWriteDeletesNothing) {
    const qvtest::TStructureShot before = snapshot();
    TFrameDeleteOperation operation(&history());
    // The data file name is known before execute, so the link can be put in place first. The
    // unchanged snapshot then shows that the failed write left every frame in place.
    linkToFullDevice(operation.getDataFileName());
    EXPECT_NE(operation.execute({3, 5}), "");
    EXPECT_FALSE(operation.getContainsChanges());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TFrameDeleteOperationTest, aFailedWriteOnRedoEndsTheJumpBeforeTheDeletion) {
    const qvtest::TStructureShot before = snapshot();
    TFrameDeleteOperation* operation = deleteAndAppend({3, 5});
    const qvtest::TStructureShot after = snapshot();
    history().undo(nullptr);
    linkToFullDevice(operation->getDataFileName());

    // Redo fails and returns false, staying at position 0 where the undo left it, with exactly one
    // message shown.
    EXPECT_FALSE(history().redo(nullptr));
    EXPECT_EQ(history().getPosition(), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(FPopups.size(), 1u);
    // The standard redo command reports it the same way and carries on.
    qv::TOperationUtil::executeStandardRedo(FProject.get());
    EXPECT_EQ(history().getPosition(), 0);
    EXPECT_EQ(FPopups.size(), 2u);
    EXPECT_EQ(snapshot(), before);

    // Once the disk has room the step goes through, and undo inserts the frames once.
    fs::remove(operation->getDataFileName());
    history().redo(nullptr);
    EXPECT_EQ(snapshot(), after);
    history().undo(nullptr);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TFrameDeleteOperationTest, undoWithoutItsDataFileIsReportedAndInsertsNothing) {
    TFrameDeleteOperation* operation = deleteAndAppend({3, 5});
    const qvtest::TStructureShot after = snapshot();
    // Without its data file the undo cannot get the frames back. It must return false, stay at
    // position 1, leave the project as it was after the deletion and show one non-empty message.
    fs::remove(operation->getDataFileName());
    EXPECT_FALSE(history().undo(nullptr));
    EXPECT_EQ(history().getPosition(), 1);
    EXPECT_EQ(snapshot(), after);
    ASSERT_EQ(FPopups.size(), 1u);
    EXPECT_FALSE(FPopups[0].empty());
}

TEST_F(TFrameDeleteOperationTest, undoOfABrokenDataFileTakesTheFramesOutAgainAndKeepsTheData) {
    const qvtest::TStructureShot before = snapshot();
    TFrameDeleteOperation* operation = deleteAndAppend({2, 3, 7});
    const qvtest::TStructureShot after = snapshot();
    const fs::path data = operation->getDataFileName();
    const fs::path kept = data.string() + ".kept";
    // A copy of the intact data file is kept so that each truncation can be reverted before the
    // next attempt.
    fs::copy_file(data, kept);
    const auto size = fs::file_size(data);
    // Cuts the file to nothing, to 3 bytes, to half and to one byte short of its full size. Every
    // cut must make undo fail with one message and leave the deleted state.
    for (const uintmax_t cut : {uintmax_t(0), uintmax_t(3), size / 2, size - 1}) {
        SCOPED_TRACE(cut);
        fs::resize_file(data, cut);
        FPopups.clear();
        EXPECT_FALSE(history().undo(nullptr));
        EXPECT_EQ(history().getPosition(), 1);
        EXPECT_EQ(snapshot(), after);
        EXPECT_EQ(FPopups.size(), 1u);
        fs::copy_file(kept, data, fs::copy_options::overwrite_existing);
    }
    fs::remove(kept);
    // With the intact file back in place, the same undo now succeeds.
    history().undo(nullptr);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TFrameDeleteOperationTest, freeingTheOperationRemovesItsFiles) {
    TFrameDeleteOperation* operation = deleteAndAppend({4});
    // The tile-map file of a tile-map project goes with it too.
    std::ofstream(operation->getMapFileName()) << "maps";
    EXPECT_EQ(filesOf(*operation).size(), 2u);
    const fs::path data = operation->getDataFileName();
    const fs::path maps = operation->getMapFileName();
    history().clear();
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(fs::exists(maps));
    // The map file name is the data file name with "_map" appended.
    EXPECT_EQ(maps.filename().string(), data.filename().string() + "_map");
}

TEST_F(TFrameDeleteOperationTest, theFrameOperationsLeaveNoFileBehindOnceFreed) {
    std::vector<fs::path> names;
    // Records each operation's data file name before handing the operation to the history.
    auto keep = [&](std::unique_ptr<qv::TProcessedOperation> operation) {
        names.push_back(operation->getDataFileName());
        history().append(std::move(operation));
    };
    auto deletion = std::make_unique<TFrameDeleteOperation>(&history());
    ASSERT_EQ(deletion->execute({2, 4}), "");
    // The deletion's map file name goes first in names, ahead of its data file name.
    names.push_back(deletion->getMapFileName());
    keep(std::move(deletion));
    auto insert = std::make_unique<qv::TFrameInsertOperation>(&history());
    ASSERT_TRUE(insert->execute(2, 2, true));
    keep(std::move(insert));
    auto copies = std::make_unique<qv::TFrameInsertCopyOperation>(&history());
    ASSERT_TRUE(copies->execute({1, 3}, 2, 1));
    keep(std::move(copies));
    auto move = std::make_unique<qv::TFrameMoveOperation>(&history());
    ASSERT_TRUE(move->execute({1}, 4, 1));
    keep(std::move(move));
    auto rotate = std::make_unique<qv::TFramePositionRotateOperation>(&history());
    ASSERT_TRUE(rotate->execute(qv::TRotateDirection::rdRight));
    keep(std::move(rotate));
    auto range = std::make_unique<qv::TFrameRangeSelectionChange>(&history());
    range->execute(1, 3);
    keep(std::move(range));
    auto stencil = std::make_unique<qv::TStencilChangeOperation>(&history());
    stencil->store(false, qv::TStencil(), qv::TStencil());
    keep(std::move(stencil));

    // Jumps back to the start and forward to the end again, so every step is undone and redone
    // before the history is freed.
    history().jumpTo(0, nullptr);
    history().jumpTo(history().getCount() - 1, nullptr);
    // names.front() is the map file name. Cutting its last four characters, "_map", yields the
    // deletion's data file name, which must still exist after the jumps.
    EXPECT_TRUE(fs::exists(names.front().string().substr(0, names.front().string().size() - 4)));
    history().clear();
    for (const fs::path& name : names)
        EXPECT_FALSE(fs::exists(name)) << name;
    // After clear no entry in the save directory may begin with "qv_undo_". rfind with position 0
    // can only match at the start of the name.
    for (const auto& entry : fs::directory_iterator(history().getSaveDirectory()))
        EXPECT_EQ(entry.path().filename().string().rfind("qv_undo_", 0), std::string::npos) << entry.path();
}

} // namespace
