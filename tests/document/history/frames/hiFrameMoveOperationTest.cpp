/*
 * Tests moving chosen frames to a destination and rotating a frame range inside the selected
 * layers, both checked through snapshots and the shared history's undo and redo. placement maps
 * each frame of a later shot back to its original number by its pixels, which lets the random move
 * test check that a move is a permutation that gathers the moved frames and keeps the rest in
 * order. The rotate fixture builds a stack of two plain layers and a group with one member,
 * selects frames 2 to 5 along with the first layer and the group, and reads a layer's colour
 * planes frame by frame to see which frames moved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/history/frames/hiFrameMoveOperation.h"
#include "document/history/frames/hiFramePositionRotateOperation.h"
#include "document/history/frames/hiFrameStructureFixture.h"

namespace {

using qv::TFrameMoveOperation;
using qv::TFramePositionRotateOperation;
using qv::TProjectLayer;
using qv::TRotateDirection;

class TFrameMoveOperationTest : public qvtest::TFrameStructureTest {};

// Where each original frame went: position i (from 0) holds frame result[i]
// (from 1), found by its pixels, which are random and so distinct.
std::vector<int32_t> placement(const qvtest::TStructureShot& before, const qvtest::TStructureShot& after) {
    std::vector<int32_t> result;
    for (const qvtest::TFrameShot& shot : after.frames) {
        // 0 stays when no frame of before matches; with duplicate pixels the last match wins.
        int32_t found = 0;
        for (size_t i = 0; i < before.frames.size(); ++i)
            if (before.frames[i].pixels == shot.pixels) found = int32_t(i) + 1;
        result.push_back(found);
    }
    return result;
}

TEST_F(TFrameMoveOperationTest, movesGatherTheFramesAndUndoRestoresEveryFrame) {
    const qvtest::TStructureShot before = snapshot();
    int recorded = 0;
    // 300 random moves: each frame is picked when randomInt(0, 2) is 0, and an empty pick falls
    // back to one random frame, so every round passes at least one frame.
    for (int round = 0; round < 300; ++round) {
        std::vector<int32_t> frames;
        for (int32_t i = 1; i <= kFrames; ++i)
            if (randomInt(0, 2) == 0) frames.push_back(i);
        if (frames.empty()) frames.push_back(randomInt(1, kFrames));
        const int32_t destination = randomInt(1, kFrames);
        SCOPED_TRACE(::testing::PrintToString(frames) + " to " + std::to_string(destination));

        auto operation = std::make_unique<TFrameMoveOperation>(&history());
        const bool moved = operation->execute(frames, destination, 5);
        const qvtest::TStructureShot after = snapshot();
        const std::vector<int32_t> order = placement(before, after);
        std::vector<int32_t> identity(kFrames);
        for (int32_t i = 0; i < kFrames; ++i)
            identity[size_t(i)] = i + 1;
        // A refused move is allowed only when the shot is unchanged; the count of recorded rounds
        // at the end checks that enough rounds really moved.
        if (!moved) {
            // Refused only when nothing would change its place.
            EXPECT_EQ(after, before);
            continue;
        }
        ++recorded;
        // A recorded move must change the order, and sorting must give 1..kFrames back, so no
        // frame was lost, doubled or left unmatched as 0.
        ASSERT_NE(order, identity);
        std::vector<int32_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, identity);
        // The moved frames stand together in their order, the others keep theirs.
        std::vector<int32_t> movedOrder;
        std::vector<int32_t> otherOrder;
        // firstMoved starts past the end so std::min takes the first moved index; lastMoved ends
        // on the last one.
        size_t firstMoved = order.size();
        size_t lastMoved = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (std::find(frames.begin(), frames.end(), order[i]) != frames.end()) {
                movedOrder.push_back(order[i]);
                firstMoved = std::min(firstMoved, i);
                lastMoved = i;
            } else {
                otherOrder.push_back(order[i]);
            }
        }
        // frames was built in ascending order, so the moved frames must appear in that order, and
        // the span from the first to the last moved index must hold nothing else.
        EXPECT_EQ(movedOrder, frames);
        EXPECT_EQ(lastMoved - firstMoved + 1, frames.size());
        EXPECT_TRUE(std::is_sorted(otherOrder.begin(), otherOrder.end()));
        // Delays, tables, key frames and file settings travel with their frames.
        for (size_t i = 0; i < order.size(); ++i) {
            // Each whole frame shot must equal its source's, selection aside, which is taken from
            // the result so only the other fields are compared.
            qvtest::TFrameShot expected = before.frames[size_t(order[i] - 1)];
            expected.selected = after.frames[i].selected;
            EXPECT_EQ(after.frames[i], expected) << i;
        }
        // The active frame ends at the destination.
        EXPECT_EQ(after.activeFrame, destination);

        // Undo, redo and undo again must each give back the exact shot.
        history().append(std::move(operation));
        history().undo(nullptr);
        ASSERT_EQ(snapshot(), before);
        history().redo(nullptr);
        ASSERT_EQ(snapshot(), after);
        history().undo(nullptr);
        ASSERT_EQ(snapshot(), before);
    }
    // More than 100 of the 300 rounds must have been real moves.
    EXPECT_GT(recorded, 100);
}

TEST_F(TFrameMoveOperationTest, movesOntoTheirOwnPlaceOrOutsideTheProjectAreRefused) {
    struct TCase {
        std::vector<int32_t> frames;
        int32_t destination;
    };
    // Each case either leaves every frame in its place, such as {3} to 3, {2, 3} to 3 or all
    // frames to 1, or passes no frame, frame 0 or 8, or destination 0 or 8.
    const TCase cases[] = {{{3}, 3}, {{3, 4}, 3}, {{2, 3}, 3},
                           {{}, 2},  {{0}, 2},    {{8}, 2},
                           {{2}, 0}, {{2}, 8},    {{1, 2, 3, 4, 5, 6, 7}, 1}};
    const qvtest::TStructureShot before = snapshot();
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.frames) + " to " + std::to_string(c.destination));
        TFrameMoveOperation operation(&history());
        EXPECT_FALSE(operation.execute(c.frames, c.destination, 5));
        // A refused operation holds no changes and leaves the shot untouched.
        EXPECT_FALSE(operation.getContainsChanges());
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(TFrameMoveOperationTest, undoPutsBackTheFrameSelectionAndTheSourceFrame) {
    const qvtest::TStructureShot before = snapshot();
    auto operation = std::make_unique<TFrameMoveOperation>(&history());
    ASSERT_TRUE(operation->execute({4, 5}, 1, 5));
    const qvtest::TStructureShot after = snapshot();
    // The selection went with the frames.
    EXPECT_TRUE(after.frames[0].selected);
    EXPECT_TRUE(after.frames[1].selected);
    // The selection moved to positions 1 and 2; position 4, now holding old frame 2, is no longer
    // selected.
    EXPECT_FALSE(after.frames[3].selected);
    EXPECT_EQ(after.activeFrame, 1);
    // Old frame 4's delay now belongs to frame 1.
    EXPECT_EQ(after.frames[0].delay, before.frames[3].delay);
    history().append(std::move(operation));
    history().undo(nullptr);
    EXPECT_EQ(snapshot(), before);
    // Undo also makes frame 5 active again, as it was before the move.
    EXPECT_EQ(FProject->getActiveFrameIndex(), 5);
}

TEST_F(TFrameMoveOperationTest, anImageLayerKeepsItsPictureThroughMovesAndUndo) {
    // The layer type changes before fillFrames, so every shot below includes the image layer's
    // single picture.
    ASSERT_TRUE(
        FProject->getLayerStack().getLayer(1)->changeLayerType(TProjectLayer::TLayerType::ltSingleFrame));
    fillFrames();
    const qvtest::TStructureShot before = snapshot();
    auto operation = std::make_unique<TFrameMoveOperation>(&history());
    ASSERT_TRUE(operation->execute({1, 6}, 3, 5));
    const qvtest::TStructureShot after = snapshot();
    // The image layer's planes come second in each frame's pixels.
    const size_t planes = before.frames[0].pixels.size();
    for (size_t i = 0; i < after.frames.size(); ++i)
        for (size_t p = planes / 2; p < planes; ++p)
            EXPECT_EQ(after.frames[i].pixels[p], before.frames[0].pixels[p]) << i;
    history().append(std::move(operation));
    history().undo(nullptr);
    EXPECT_EQ(snapshot(), before);
    history().redo(nullptr);
    EXPECT_EQ(snapshot(), after);
}

class TFramePositionRotateOperationTest : public qvtest::TFrameStructureTest {
protected:
    // A is layer 0, B layer 1, G layer 2 and C layer 3; selecting A and G makes C rotate through
    // its group while B stays as a control.
    void SetUp() override {
        TFrameStructureTest::SetUp();
        qv::TProjectLayerStack& stack = FProject->getLayerStack();
        // Layers: A, B, group G with member C.
        TProjectLayer* group = stack.appendLayer(TProjectLayer::TLayerType::ltGroup);
        ASSERT_NE(group, nullptr);
        TProjectLayer* member = stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
        ASSERT_NE(member, nullptr);
        member->setParentId(group->getId());
        // Setting the parent must give a valid group structure before anything is filled.
        ASSERT_TRUE(stack.isGroupStructureValid());
        fillFrames();
        selectRange(2, 5);
        selectLayers({0, 2});
    }
    // A range of one frame or less only clears the selection, which the tests use to leave no
    // selected run.
    void selectRange(int32_t first, int32_t last) {
        qv::TItemSelection& selection = FProject->getTimeLine().getSelection();
        selection.clear();
        if (last > first) selection.select(first, last, true);
    }
    // Layers with frames by their position in the stack.
    void selectLayers(const std::vector<int32_t>& positions) {
        qv::TProjectLayerStack& stack = FProject->getLayerStack();
        for (int32_t i = 0; i < stack.getCount(); ++i)
            stack.getLayer(i)->setIsSelected(std::find(positions.begin(), positions.end(), i) !=
                                             positions.end());
        // The stack keeps its own record of the selection, read from the layers' flags once they
        // are all set.
        stack.readSelectionStatesFromLayers();
    }
    std::vector<qvtest::TBytes> layerFrames(int32_t position) const {
        std::vector<qvtest::TBytes> result;
        // Only called for layers with frames; the group at position 2 is never passed.
        const qv::TFramePlanes& planes = *FProject->getLayerStack().getLayer(position)->getFramePlanes();
        for (int32_t index = 1; index <= kFrames; ++index) {
            qvtest::TBytes bytes(size_t(kWidth) * kHeight);
            // Reads the colour plane only, the whole kWidth by kHeight frame.
            planes.getFrame(kColour, index)->getPixels(0, 0, bytes.data(), kWidth * kHeight);
            result.push_back(bytes);
        }
        return result;
    }
};

TEST_F(TFramePositionRotateOperationTest, rotatesTheRangeInTheSelectedLayersAndUndoes) {
    for (const TRotateDirection direction : {TRotateDirection::rdRight, TRotateDirection::rdLeft}) {
        SCOPED_TRACE(int(direction));
        const qvtest::TStructureShot before = snapshot();
        const auto a = layerFrames(0);
        const auto b = layerFrames(1);
        const auto c = layerFrames(3);
        auto operation = std::make_unique<TFramePositionRotateOperation>(&history());
        ASSERT_TRUE(operation->execute(direction));
        // Frames 2..5: to the right the last comes first, to the left the first goes last.
        const std::vector<int32_t> order = direction == TRotateDirection::rdRight
                                               ? std::vector<int32_t>{1, 5, 2, 3, 4, 6, 7}
                                               : std::vector<int32_t>{1, 3, 4, 5, 2, 6, 7};
        // A at position 0 and the group member C at position 3 must follow the order; the group
        // itself has no frames to check.
        for (int32_t position : {0, 3}) {
            const auto& old = position == 0 ? a : c;
            const auto now = layerFrames(position);
            for (size_t i = 0; i < order.size(); ++i)
                EXPECT_EQ(now[i], old[size_t(order[i] - 1)]) << position << " " << i;
        }
        // The unselected layer, the delays and the timeline stay.
        EXPECT_EQ(layerFrames(1), b);
        const qvtest::TStructureShot after = snapshot();
        for (size_t i = 0; i < order.size(); ++i) {
            // Delays and key-frame titles stay at their positions, since only the selected layers'
            // planes move.
            EXPECT_EQ(after.frames[i].delay, before.frames[i].delay);
            EXPECT_EQ(after.frames[i].keyFrameTitle, before.frames[i].keyFrameTitle);
        }
        expectExactUndoAndRedo(std::move(operation), before, after);
    }
}

TEST_F(TFramePositionRotateOperationTest, nothingHappensWithoutARangeOrAQualifyingLayer) {
    // Both directions must be refused and leave the shot as it was.
    auto refused = [&](const char* what) {
        SCOPED_TRACE(what);
        const qvtest::TStructureShot before = snapshot();
        TFramePositionRotateOperation operation(&history());
        EXPECT_FALSE(operation.execute(TRotateDirection::rdRight));
        EXPECT_FALSE(operation.execute(TRotateDirection::rdLeft));
        EXPECT_EQ(snapshot(), before);
    };
    // No selected run of frames and a playback range of one frame.
    selectRange(3, 3);
    FProject->getTimeLine().setPlaybackStartFrame(3);
    FProject->getTimeLine().setPlaybackEndFrame(3);
    // selectRange(3, 3) clears the selection and the playback range is a single frame, so no range
    // of two or more frames is left.
    refused("one frame");
    // The playback range and the selection are restored for the later checks.
    FProject->getTimeLine().setPlaybackStartFrame(2);
    FProject->getTimeLine().setPlaybackEndFrame(6);
    selectRange(2, 5);
    // Locked layers do not count, nor layers locked through their group.
    qv::TProjectLayerStack& stack = FProject->getLayerStack();
    stack.getLayer(0)->setLocked(true);
    stack.getLayer(2)->setLocked(true);
    // With A and G locked no selected layer is open.
    refused("locked");
    stack.getLayer(2)->setLocked(false);
    stack.getLayer(3)->setLocked(true);
    // A stays locked and C is locked under an open G: a group whose only member is locked does not
    // count.
    refused("locked member");
    stack.getLayer(0)->setLocked(false);
    stack.getLayer(3)->setLocked(false);
    // A selected image layer is not moved.
    ASSERT_TRUE(stack.getLayer(1)->changeLayerType(TProjectLayer::TLayerType::ltSingleFrame));
    selectLayers({1});
    // Only the image layer B is selected.
    refused("image layer");
}

TEST_F(TFramePositionRotateOperationTest, thePlaybackRangeServesWithoutASelectedRun) {
    // The selection is cleared, so the range comes from the playback range 2..6, already known at
    // construction before execute.
    selectRange(4, 4);
    const auto a = layerFrames(0);
    TFramePositionRotateOperation operation(&history());
    EXPECT_EQ(operation.getFirstFrame(), 2);
    EXPECT_EQ(operation.getLastFrame(), 6);
    ASSERT_TRUE(operation.execute(TRotateDirection::rdLeft));
    const auto now = layerFrames(0);
    // Rotating 2..6 left: frame 2 now holds old 3, frame 6 holds old 2, and frame 7 lies outside
    // and keeps its own.
    EXPECT_EQ(now[1], a[2]);
    EXPECT_EQ(now[5], a[1]);
    EXPECT_EQ(now[6], a[6]);
}

} // namespace
