/*
 * Tests of the layer operations: deleting layers, changing layer settings, complete pixel backups
 * and turning layers between the animation and image kinds, each undone and redone through the
 * project's operation history. Each test records a stack state, builds an operation, lets it store
 * or execute while the layers are still as they were, changes the project, appends the operation
 * and then compares the state after undo and redo with the recorded ones. Other tests check the
 * files the operations keep in the history's save folder: their names, that they are removed
 * again, and that a write or read that fails raises exactly one message box, records nothing and
 * leaves the stack as it was.
 */
#include "document/history/layers/hiLayerOperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/apFileUtils.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/history/layers/hiLayerStackState.h"
#include "fileio/fiAnimationFileAccessorFlc.h"

using qv::TLayerOperation;
using qv::TLayerOperationType;
using qv::TProjectLayer;
using TLayerType = qv::TProjectLayer::TLayerType;
namespace fs = std::filesystem;

namespace {

// The fixture's two animation layers (colour and alpha, three frames of
// random pixels), then a group holding an animation and an image layer, all
// with random pixels and settings that differ from the defaults:
// 0 first, 1 second, 2 group, 3 member (group), 4 image (group).
class TLayerOperationTest : public qvtest::TUndoOperationTest {
protected:
    // The base SetUp has already built the two animation layers with random pixels, so stack
    // positions 0 and 1 are those; the group and its two members are added after them.
    void SetUp() override {
        TUndoOperationTest::SetUp();
        qv::TProjectLayerStack& stack = FProject->getLayerStack();
        first = stack.getLayer(0);
        second = stack.getLayer(1);
        group = stack.appendLayer(TLayerType::ltGroup);
        member = stack.appendLayer(TLayerType::ltMultiFrame);
        image = stack.appendLayer(TLayerType::ltSingleFrame);
        ASSERT_TRUE(group && member && image);
        // Nesting is by id: each member points at the group's id, not at the group object.
        member->setParentId(group->getId());
        image->setParentId(group->getId());
        // Each member frame gets a random colour table as well as random pixels, so a restore that
        // loses a frame's palette or mixes frames up shows in the compared state.
        for (TProjectLayer* layer : {member, image})
            for (int32_t index = 1; index <= kFrames; ++index) {
                randomPixels(*frame(layer, kColour, index), whole());
                randomPixels(*frame(layer, kAlpha, index), whole());
                frame(layer, kColour, index)
                    ->setPalette(randomTable(), qv::TFramePaletteStorageMode::fpsOnlyWriteCurrent);
            }
        group->setCaption("Clouds");
        group->setOpened(false);
        member->setCaption("Rain");
        member->setLocked(true);
        member->setOpacity(40);
        member->setTransparentColor(7);
        member->setBlendModeId("multiply");
        image->setIsVisible(false);
        image->enableOnionSkin = true;
    }

    qv::TProjectLayerStack& stack() { return FProject->getLayerStack(); }
    qvtest::TStackState state() { return qvtest::stackState(stack()); }
    // The error-code overload makes a missing or unreadable folder give an empty set instead of
    // throwing; callers compare these sets before and after a step to see which files a step
    // created or removed.
    std::set<fs::path> tempFiles() {
        std::set<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(history()->getSaveDirectory(), error))
            files.insert(entry.path());
        return files;
    }
    // The files of the operation: those named after its data file.
    std::vector<fs::path> filesOf(const qv::TProcessedOperation& operation) {
        std::vector<fs::path> result;
        // The alpha files have ".alpha" after the number.
        const std::string prefix = operation.getDataFileName().stem().string() + ".";
        // rfind at position 0 is a starts-with test; for a data file "qv_undo_full.$$$" the stem
        // gives "qv_undo_full.", and the trailing dot stops a name such as "qv_undo_1." from also
        // matching files of "qv_undo_12".
        for (const fs::path& file : tempFiles())
            if (file.filename().string().rfind(prefix, 0) == 0) result.push_back(file);
        return result;
    }
    // Deletes the layers as the delete command does: nothing goes when the
    // undo data could not be kept.
    bool deleteLayers(const std::vector<TProjectLayer*>& layers) {
        // The order matters: store must run while the layers are still in the stack, removal comes
        // only after store succeeds, and the operation is appended last; on failure the operation
        // is destroyed here unappended and the stack is untouched.
        auto operation =
            std::make_unique<TLayerOperation>(history(), "", layers, TLayerOperationType::lotRemoveLayer);
        if (!operation->store()) return false;
        for (TProjectLayer* layer : layers)
            stack().removeLayer(layer);
        history()->append(std::move(operation));
        return true;
    }
    // The results of undo and redo are dropped here; tests that expect a step to fail call the
    // history directly to check its return value.
    void undo() { history()->undo(nullptr); }
    void redo() { history()->redo(nullptr); }
    // The newest entry is at getCount() - 1, so the history must not be empty; the reference cast
    // throws std::bad_cast if that entry is not a layer operation.
    TLayerOperation& lastOperation() {
        return dynamic_cast<TLayerOperation&>(*history()->getOperation(history()->getCount() - 1));
    }

    TProjectLayer* first = nullptr;
    TProjectLayer* second = nullptr;
    TProjectLayer* group = nullptr;
    TProjectLayer* member = nullptr;
    TProjectLayer* image = nullptr;
};

// The active layer is a member of the deleted group and the group is closed, so undo must bring
// back the active choice and the closed flag as well as the ids, pixels, order and nesting; the
// two remaining layers are the fixture's animation layers.
TEST_F(TLayerOperationTest, deletingAGroupAndUndoingRestoresIdsPixelsOrderNestingAndFlags) {
    stack().setActiveLayer(member, true);
    group->setOpened(false);
    const qvtest::TStackState before = state();
    ASSERT_TRUE(deleteLayers({group, member, image}));
    const qvtest::TStackState deleted = state();
    ASSERT_EQ(deleted.layers.size(), 2u);

    // Twice, so that the second cycle runs on the same files.
    for (int cycle = 0; cycle < 2; ++cycle) {
        undo();
        EXPECT_EQ(state(), before) << qvtest::differences(state(), before);
        EXPECT_TRUE(stack().isGroupStructureValid());
        EXPECT_FALSE(lastOperation().hasLastStepFailed());
        redo();
        EXPECT_EQ(state(), deleted) << qvtest::differences(state(), deleted);
    }
    EXPECT_TRUE(FPopups.empty());
}

// The image layer was appended last, so it sits at the highest index; after its deletion the
// member is last, and undo must insert the restored layer at the end again, checked by its id.
TEST_F(TLayerOperationTest, deletingTheBottomLayerAndUndoingPutsItBackAtTheBottom) {
    stack().setActiveLayer(image, true);
    const qvtest::TStackState before = state();
    ASSERT_TRUE(deleteLayers({image}));
    EXPECT_EQ(stack().getLayer(stack().getCount() - 1), member);
    undo();
    EXPECT_EQ(state(), before) << qvtest::differences(state(), before);
    EXPECT_EQ(stack().getLayer(stack().getCount() - 1)->getId(), before.layers.back().id);
}

// The generator has a fixed seed, so the twelve rounds make the same choices on every run.
TEST_F(TLayerOperationTest, undoOfDeletingLayersOfEveryKindOverRandomChoicesRestoresEverything) {
    const std::string groupId = group->getId();
    for (int round = 0; round < 12; ++round) {
        // A random choice that leaves an animation layer; a chosen group takes its members.
        std::vector<TProjectLayer*> chosen;
        // Each layer is picked with chance one in three, and one random layer is picked when none
        // was.
        for (const auto& entry : stack().getLayers())
            if (randomInt(0, 2) == 0) chosen.push_back(entry.get());
        if (chosen.empty()) chosen.push_back(stack().getLayer(randomInt(0, stack().getCount() - 1)));
        std::vector<TProjectLayer*> withMembers;
        // Walking the stack keeps the list in stack order and adds every member of a chosen group,
        // as the delete command would.
        for (const auto& entry : stack().getLayers()) {
            TProjectLayer* layer = entry.get();
            bool take = std::find(chosen.begin(), chosen.end(), layer) != chosen.end();
            for (TProjectLayer* c : chosen)
                take = take || c->isParentOf(layer);
            if (take) withMembers.push_back(layer);
        }
        const bool keepsAnimation =
            std::any_of(stack().getLayers().begin(), stack().getLayers().end(), [&](const auto& l) {
                return l->getLayerType() == TLayerType::ltMultiFrame &&
                       std::find(withMembers.begin(), withMembers.end(), l.get()) == withMembers.end();
            });
        // A round whose choice would remove every animation layer is skipped without changing
        // anything.
        if (!keepsAnimation) continue;
        // The operation takes its layers in any order.
        std::shuffle(withMembers.begin(), withMembers.end(), FRandom);
        // The group comes back as a new object: find it by its id.
        if (TProjectLayer* g = stack().getLayerById(groupId)) g->setOpened(randomInt(0, 1) == 0);
        // The stack is read afresh each round because undo brings layers back as new objects, so
        // pointers from an earlier round may no longer be in the stack.
        stack().setActiveLayer(stack().getLayer(randomInt(0, stack().getCount() - 1)), randomInt(0, 1) == 0);
        const qvtest::TStackState before = state();
        ASSERT_TRUE(deleteLayers(withMembers));
        undo();
        ASSERT_EQ(state(), before) << "round " << round << ": " << qvtest::differences(state(), before);
    }
}

// A settings change is stored before the fields are changed; opacity 40, set in SetUp, is what
// undo has to bring back, and the unchanged file set shows that this kind of operation writes no
// files.
TEST_F(TLayerOperationTest, aSettingsChangeIsUndoneAndRedoneWithoutWritingFiles) {
    const std::set<fs::path> filesBefore = tempFiles();
    const qvtest::TStackState before = state();
    auto operation =
        std::make_unique<TLayerOperation>(history(), "", member, TLayerOperationType::lotChangeSettings);
    ASSERT_TRUE(operation->store());
    member->setOpacity(100);
    member->setCaption("Snow");
    member->setTransparentColor(-1);
    history()->append(std::move(operation));
    const qvtest::TStackState changed = state();
    EXPECT_EQ(tempFiles(), filesBefore);
    undo();
    EXPECT_EQ(state(), before) << qvtest::differences(state(), before);
    EXPECT_EQ(member->getOpacity(), 40);
    redo();
    EXPECT_EQ(state(), changed) << qvtest::differences(state(), changed);
    undo();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(tempFiles(), filesBefore);
}

// Pixels change only in random areas, which may be partly or wholly outside the picture.
TEST_F(TLayerOperationTest, aCompleteBackupBringsBackFormerPixelsAndRedoTheChangedOnes) {
    const qvtest::TStackState before = state();
    auto operation = std::make_unique<TLayerOperation>(
        history(), "", std::vector<TProjectLayer*>{second, member}, TLayerOperationType::lotCompleteBackup);
    ASSERT_TRUE(operation->store());
    for (TProjectLayer* layer : {second, member})
        for (int32_t index = 1; index <= kFrames; ++index) {
            randomPixels(*frame(layer, kColour, index), randomArea());
            randomPixels(*frame(layer, kAlpha, index), randomArea());
        }
    member->setOpacity(75);
    history()->append(std::move(operation));
    const qvtest::TStackState changed = state();
    ASSERT_NE(changed, before);
    // Two cycles show that the redo capture made by the first undo still serves the second cycle.
    for (int cycle = 0; cycle < 2; ++cycle) {
        undo();
        EXPECT_EQ(state(), before) << qvtest::differences(state(), before);
        redo();
        EXPECT_EQ(state(), changed) << qvtest::differences(state(), changed);
    }
    // The redo capture has files of its own beside the undo capture's.
    EXPECT_EQ(filesOf(lastOperation()).size(), 8u);
}

// The pixels of frame 3 are kept before the turn, since the image layer takes that frame for every
// frame index.
TEST_F(TLayerOperationTest, turningIntoAnImageLayerAndBackRestoresEveryFrame) {
    const qvtest::TStackState before = state();
    const std::vector<uint8_t> third = qvtest::allPixels(*frame(second, kColour, 3));
    const std::vector<uint8_t> thirdAlpha = qvtest::allPixels(*frame(second, kAlpha, 3));
    auto operation =
        std::make_unique<TLayerOperation>(history(), "", second, TLayerOperationType::lotTurnToImageLayer);
    // On success the execute call returns the operation itself; on failure it returns null.
    ASSERT_EQ(operation->executeTurnToImageLayer(3), operation.get());
    history()->append(std::move(operation));
    const qvtest::TStackState turned = state();
    EXPECT_EQ(second->getLayerType(), TLayerType::ltSingleFrame);
    for (int32_t index = 1; index <= kFrames; ++index) {
        EXPECT_EQ(qvtest::allPixels(*frame(second, kColour, index)), third) << index;
        EXPECT_EQ(qvtest::allPixels(*frame(second, kAlpha, index)), thirdAlpha) << index;
    }
    undo();
    EXPECT_EQ(second->getLayerType(), TLayerType::ltMultiFrame);
    EXPECT_EQ(state(), before) << qvtest::differences(state(), before);
    redo();
    EXPECT_EQ(state(), turned) << qvtest::differences(state(), turned);
}

// The pixel of frame 2 is set to differ from frame 1 and checked, which fails if both indexes
// share one picture; the +1 wraps 255 to 0, so the values still differ. It is then set back, so
// that afterwards the turn is the only change.
TEST_F(TLayerOperationTest, turningAnImageLayerIntoAnAnimationLayerAndBack) {
    const qvtest::TStackState before = state();
    auto operation =
        std::make_unique<TLayerOperation>(history(), "", image, TLayerOperationType::lotTurnToAnimationLayer);
    ASSERT_EQ(operation->executeTurnToAnimationLayer(), operation.get());
    history()->append(std::move(operation));
    EXPECT_EQ(image->getLayerType(), TLayerType::ltMultiFrame);
    // Every frame is a picture of its own now.
    frame(image, kColour, 2)->setPixel(0, 0, uint8_t(frame(image, kColour, 1)->getPixel(0, 0) + 1));
    EXPECT_NE(frame(image, kColour, 1)->getPixel(0, 0), frame(image, kColour, 2)->getPixel(0, 0));
    frame(image, kColour, 2)->setPixel(0, 0, frame(image, kColour, 1)->getPixel(0, 0));
    undo();
    EXPECT_EQ(state(), before) << qvtest::differences(state(), before);
}

// Failures of the undo files.

enum class TWriteFailure { missingFolder, fullDisk };

// Both failures run in one test with a fresh popup log, record and file set each time.
TEST_F(TLayerOperationTest, aFailedWriteAbortsTheDeleteRecordsNothingAndSaysWhy) {
    for (TWriteFailure failure : {TWriteFailure::missingFolder, TWriteFailure::fullDisk}) {
        FPopups.clear();
        const qvtest::TStackState before = state();
        const int32_t count = history()->getCount();
        const std::set<fs::path> filesBefore = tempFiles();
        auto operation = std::make_unique<TLayerOperation>(
            history(), "", std::vector<TProjectLayer*>{second, member}, TLayerOperationType::lotRemoveLayer);
        std::vector<fs::path> links;
        if (failure == TWriteFailure::missingFolder) {
            // The data file lies in a folder that does not exist, so the very first write fails.
            operation->setDataFileName(history()->getSaveDirectory() / "gone" / "qv_undo_x.$$$");
        } else {
            // The second layer's file can be written; the member's goes to a full disk.
            const fs::path base = history()->getSaveDirectory() / "qv_undo_full.$$$";
            operation->setDataFileName(base);
            // Only the member's colour file name is linked to the full device, so the second
            // layer's files are written before the failure and the store must remove them, and the
            // link, again.
            links.push_back(fullDiskFile(base.filename().string() + member->getId()));
        }
        EXPECT_FALSE(operation->store());
        EXPECT_EQ(operation->getUndoLayerData(), nullptr);
        EXPECT_FALSE(operation->getContainsChanges());
        ASSERT_EQ(FPopups.size(), 1u);
        EXPECT_FALSE(FPopups.front().empty());
        // Nothing of the capture stays on disk (the full-disk link included).
        EXPECT_EQ(tempFiles(), filesBefore);
        // The command stops here; an operation appended by mistake changes nothing.
        operation->redo();
        operation->undo();
        EXPECT_EQ(state(), before);
        EXPECT_EQ(history()->getCount(), count);
    }
}

TEST_F(TLayerOperationTest, aFailedWriteStopsTheTurnIntoAnImageLayer) {
    const qvtest::TStackState before = state();
    auto operation =
        std::make_unique<TLayerOperation>(history(), "", second, TLayerOperationType::lotTurnToImageLayer);
    operation->setDataFileName(history()->getSaveDirectory() / "gone" / "qv_undo_y.$$$");
    EXPECT_EQ(operation->executeTurnToImageLayer(2), nullptr);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(FPopups.size(), 1u);
}

// The redo file name is the data file name, the layer id and "-redo"; linking it to the full
// device makes undo fail when it saves the present pixels before restoring the stored ones.
TEST_F(TLayerOperationTest, anUndoThatCannotKeepThePresentPixelsChangesNothing) {
    auto operation =
        std::make_unique<TLayerOperation>(history(), "", member, TLayerOperationType::lotCompleteBackup);
    ASSERT_TRUE(operation->store());
    randomPixels(*frame(member, kColour, 2), whole());
    // The present state would go to a full disk.
    const fs::path link =
        fullDiskFile(operation->getDataFileName().filename().string() + member->getId() + "-redo");
    history()->append(std::move(operation));
    const int32_t position = history()->getPosition();
    const qvtest::TStackState changed = state();
    // A failed undo returns false, keeps the history position, marks the operation and keeps no
    // redo data, so a later undo can try again from the same state.
    EXPECT_FALSE(history()->undo(nullptr));
    EXPECT_TRUE(lastOperation().hasLastStepFailed());
    // The history stays on the step, and the user hears of it once.
    EXPECT_EQ(history()->getPosition(), position);
    EXPECT_EQ(FPopups.size(), 1u);
    EXPECT_EQ(state(), changed) << qvtest::differences(state(), changed);
    EXPECT_EQ(lastOperation().getRedoLayerData(), nullptr);
}

// The kinds of damage done to a stored file before undo reads it back.
enum class TDamage { missing, truncated, garbage, otherSize, alphaOfOtherSize };

TEST_F(TLayerOperationTest, aFileThatCannotBeReadIsReportedAndLeavesTheStackAsItWas) {
    for (TDamage damage : {TDamage::missing, TDamage::truncated, TDamage::garbage, TDamage::otherSize,
                           TDamage::alphaOfOtherSize}) {
        FPopups.clear();
        // Each round deletes the group and its members again; they were passed group first, so the
        // second entry of the undo data belongs to the member.
        stack().setActiveLayer(first, true);
        ASSERT_TRUE(deleteLayers({group, member, image}));
        const qvtest::TStackState deleted = state();
        const auto& data = *lastOperation().getUndoLayerData();
        // The member's colour file, or its alpha file.
        const fs::path target = damage == TDamage::alphaOfOtherSize ? data.at(1)->layerContentsFiles->back()
                                                                    : data.at(1)->layerContentsFiles->front();
        ASSERT_TRUE(fs::exists(target));
        switch (damage) {
        case TDamage::missing:
            fs::remove(target);
            break;
        case TDamage::truncated:
            // Half the file is cut away, leaving a file that ends in the middle.
            fs::resize_file(target, fs::file_size(target) / 2);
            break;
        case TDamage::garbage: {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            // A file of 300 equal bytes that is not an animation file.
            out << std::string(300, '\x5a');
            break;
        }
        case TDamage::otherSize:
        case TDamage::alphaOfOtherSize: {
            // A sound animation file of another picture size.
            auto planes = std::make_unique<qv::TFramePlanes>(false);
            // A file the animation reader can read, but one column wider than the project, so it
            // must be refused on size rather than on format.
            ASSERT_TRUE(planes->setDimensions(qv::TPlaneTypeSet{kColour}, kWidth + 1, kHeight, kFrames));
            qv::TAnimationFileAccessorFlc accessor;
            accessor.setFilename(target.string());
            // The assertion treats an empty returned text as a successful write.
            ASSERT_EQ(accessor.writeAnimation(*planes), "");
            break;
        }
        }
        const int32_t position = history()->getPosition();
        EXPECT_FALSE(history()->undo(nullptr)) << int(damage);
        EXPECT_TRUE(lastOperation().hasLastStepFailed()) << int(damage);
        EXPECT_EQ(history()->getPosition(), position) << int(damage);
        EXPECT_EQ(FPopups.size(), 1u) << int(damage);
        // After a failed read the deleted layers stay deleted and the history stays on the step,
        // with one message box telling of it.
        EXPECT_EQ(state(), deleted) << int(damage) << ": " << qvtest::differences(state(), deleted);
        // Layers of the same kinds for the next kind of damage.
        group = stack().appendLayer(TLayerType::ltGroup);
        member = stack().appendLayer(TLayerType::ltMultiFrame);
        image = stack().appendLayer(TLayerType::ltSingleFrame);
        member->setParentId(group->getId());
        image->setParentId(group->getId());
    }
}

// File names.

TEST_F(TLayerOperationTest, hostileLayerIdsGiveSafeFileNamesInTheTemporaryFolder) {
    // Ids with path separators, parent references, an absolute path, a drive letter, a newline,
    // braces and a 600-character length; the member gets the same id with an apostrophe added, so
    // the two layers' ids differ while sharing a prefix.
    const std::vector<std::string> ids = {
        "../x", "a/b", "/etc/passwd", "..", std::string(600, 'q'), "{not-a-guid}", "x\\y", "C:\\z", "a\nb",
    };
    const fs::path folder = history()->getSaveDirectory();
    for (const std::string& id : ids) {
        second->setId(id);
        member->setId(id + "'");
        const qvtest::TStackState before = state();
        auto operation =
            std::make_unique<TLayerOperation>(history(), "", std::vector<TProjectLayer*>{second, member},
                                              TLayerOperationType::lotCompleteBackup);
        ASSERT_TRUE(operation->store()) << id;
        std::set<std::string> names;
        for (const auto& data : *operation->getUndoLayerData()) {
            ASSERT_TRUE(data->layerContentsFiles.has_value());
            for (const std::string& name : *data->layerContentsFiles) {
                const fs::path path(name);
                // Every file must lie directly in the history's folder, have a name of at most 100
                // characters with no separator or newline, and exist as a regular file.
                EXPECT_TRUE(fs::equivalent(path.parent_path(), folder)) << id;
                EXPECT_LE(path.filename().string().size(), 100u) << id;
                EXPECT_EQ(path.filename().string().find_first_of("/\\\n"), std::string::npos) << id;
                EXPECT_TRUE(fs::is_regular_file(path)) << id;
                names.insert(name);
            }
        }
        // Two layers with a colour and an alpha file each give four names, so the names stay
        // distinct even for near-equal ids.
        EXPECT_EQ(names.size(), 4u) << id << ": each layer's files are its own";
        // A pixel change after store gives undo something to restore, proving the files written
        // under these names can be read back.
        randomPixels(*frame(second, kColour, 2), whole());
        history()->append(std::move(operation));
        undo();
        EXPECT_EQ(state(), before) << id;
    }
}

TEST_F(TLayerOperationTest, aWellFormedIdIsTheFileSeparationPartAsItIs) {
    // A well-formed id passes through unchanged whatever the second argument is.
    EXPECT_EQ(TLayerOperation::fileSeparationIdFor(member->getId(), 3), member->getId());
    EXPECT_NE(TLayerOperation::fileSeparationIdFor("{0000000-0000-0000-0000-000000000000}", 0),
              "{0000000-0000-0000-0000-000000000000}");
    // For an id that is not passed through, the second argument and the id itself both change the
    // result, so two layers with the same bad id, or with different bad ids, get different file
    // parts.
    EXPECT_NE(TLayerOperation::fileSeparationIdFor("../x", 0),
              TLayerOperation::fileSeparationIdFor("../x", 1));
    EXPECT_NE(TLayerOperation::fileSeparationIdFor("a", 0), TLayerOperation::fileSeparationIdFor("b", 0));
}

// Deletion, complete backup and both kinds of turn each leave files in the history's folder;
// clearing the history must remove all of them.
TEST_F(TLayerOperationTest, freeingTheOperationsLeavesNoFileBehind) {
    const std::set<fs::path> filesBefore = tempFiles();
    ASSERT_TRUE(deleteLayers({group, member, image}));
    undo();
    auto backup = std::make_unique<TLayerOperation>(history(), "", std::vector<TProjectLayer*>{first, second},
                                                    TLayerOperationType::lotCompleteBackup);
    ASSERT_TRUE(backup->store());
    history()->append(std::move(backup));
    undo();
    redo();
    auto turn =
        std::make_unique<TLayerOperation>(history(), "", second, TLayerOperationType::lotTurnToImageLayer);
    ASSERT_NE(turn->executeTurnToImageLayer(2), nullptr);
    history()->append(std::move(turn));
    auto back = std::make_unique<TLayerOperation>(history(), "", second,
                                                  TLayerOperationType::lotTurnToAnimationLayer);
    ASSERT_NE(back->executeTurnToAnimationLayer(), nullptr);
    history()->append(std::move(back));
    // More files than at the start, so the clear below has files to remove.
    EXPECT_GT(tempFiles().size(), filesBefore.size());
    history()->clear();
    EXPECT_EQ(tempFiles(), filesBefore);
    FProject.reset();
    // When the history's folder started empty, the temp folder must also be empty once the project
    // is freed, so nothing is left beyond the listed folder either.
    if (filesBefore.empty()) {
        std::error_code error;
        EXPECT_TRUE(fs::is_empty(qv::getTempFolder(), error));
    }
}

} // namespace
