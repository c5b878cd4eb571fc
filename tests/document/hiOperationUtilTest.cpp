/*
 * Checks the static helpers of TOperationUtil against the project's undo history. saveBitmapData
 * must append a bitmap step only for pixels that really changed, and saveSimpleOperation must turn
 * a frame range or frame list, together with a layer list, into a single undo step. The fixture's
 * history already holds one entry, so a count of 2 means exactly one step was appended. With
 * several layers the tests expect one TCombinedOperation whose parts follow the given order. The
 * helpers must leave a combined operation the caller opened still open, and close any they opened
 * themselves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/hiBitmapOperation.h"
#include "document/hiOperationUtil.h"
#include "hiOperationTestProject.h"

using qv::TBitmapOperation;
using qv::TCombinedOperation;
using qv::TOperationUtil;
using qv::TPlaneTypeSet;
using qv::TRectangle;
using qv::TSimpleOperation;
using qv::TSimpleOperationType;

namespace {

class TOperationUtilTest : public qvtest::TOperationTestProject {
protected:
    // Returns the active layer's id followed by the ids of count newly appended multi-frame
    // layers. A layer that could not be appended is skipped, so callers check the size of the
    // result.
    std::vector<std::string> addLayers(int count) {
        std::vector<std::string> ids{layerId()};
        for (int i = 0; i < count; ++i) {
            qv::TProjectLayer* layer =
                FProject->getLayerStack().appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame);
            if (layer) ids.push_back(layer->getId());
        }
        return ids;
    }
    // Yields nullptr when the newest history entry is not a combined operation, which the callers
    // assert against.
    TCombinedOperation* lastCombined() {
        return dynamic_cast<TCombinedOperation*>(history().getOperation(history().getCount() - 1));
    }
};

} // namespace

TEST_F(TOperationUtilTest, saveBitmapDataRecordsTheChangedRectangleAndUndoRestoresIt) {
    const TBytes before = pixels(kColour, 1);
    paint(kColour, 1, TRectangle::fromValues(4, 5, 3, 2));
    const TBytes after = pixels(kColour, 1);
    // The rectangle reaches far past the project on every side. The expected area below shows that
    // the helper records only the changed block, here the 3 by 2 rectangle painted at (4, 5).
    TOperationUtil::saveBitmapData(FProject.get(), 1, TRectangle::fromValues(-10, -10, 100, 100),
                                   TPlaneTypeSet{kColour, kAlpha}, true);
    ASSERT_EQ(history().getCount(), 2);
    auto* operation = dynamic_cast<TBitmapOperation*>(history().getOperation(1));
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->getLayerId(), layerId());
    EXPECT_EQ(operation->getAffectedOverallArea(), TRectangle::fromValues(4, 5, 3, 2));
    // Undo must bring back the pixels from before the paint, and redo the painted ones, so both
    // states had to be stored.
    TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_EQ(pixels(kColour, 1), before);
    TOperationUtil::executeStandardRedo(FProject.get());
    EXPECT_EQ(pixels(kColour, 1), after);
}

TEST_F(TOperationUtilTest, saveBitmapDataAppendsNothingWhereNothingChanged) {
    // Nothing has been painted yet, so this first call finds no difference and must append
    // nothing.
    TOperationUtil::saveBitmapData(FProject.get(), 1, kWhole, TPlaneTypeSet{kColour, kAlpha}, true);
    // Outside the project there is nothing to store either.
    paint(kColour, 1, kWhole);
    // Starts at column kWidth, just past the last column, so the whole rectangle lies outside the
    // picture even though the picture was just painted.
    TOperationUtil::saveBitmapData(FProject.get(), 1, TRectangle::fromValues(kWidth, 0, 5, 5),
                                   TPlaneTypeSet{kColour}, false);
    // A null project is accepted and records nothing.
    TOperationUtil::saveBitmapData(nullptr, 1, kWhole, TPlaneTypeSet{kColour}, false);
    EXPECT_EQ(history().getCount(), 1);
    // The unsaved-changes flag must also still be clear after all three calls.
    EXPECT_FALSE(FProject->getUnsavedChanges());
}

TEST_F(TOperationUtilTest, saveSimpleOperationWithoutLayersTakesTheActiveLayer) {
    // With no layer list the step belongs to the active layer and keeps 2 and 3 as its first and
    // last frame.
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotSpareFrameSwap, 2, 3);
    ASSERT_EQ(history().getCount(), 2);
    auto* operation = dynamic_cast<TSimpleOperation*>(history().getOperation(1));
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->FLayerId, layerId());
    EXPECT_EQ(operation->FFirstFrame, 2);
    EXPECT_EQ(operation->FLastFrame, 3);
    EXPECT_EQ(operation->FOperationType, TSimpleOperationType::sotSpareFrameSwap);
}

TEST_F(TOperationUtilTest, saveSimpleOperationWithLayersMakesOneStepInListOrder) {
    const std::vector<std::string> ids = addLayers(2);
    ASSERT_EQ(ids.size(), 3u);
    // This order differs from the stack order, so the parts can only match it if the helper
    // follows the list.
    const std::vector<std::string> order{ids[2], ids[0], ids[1]};
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotEnableMask, 1, 1, order);
    ASSERT_EQ(history().getCount(), 2);
    TCombinedOperation* combined = lastCombined();
    ASSERT_NE(combined, nullptr);
    // The helper has closed the combined operation it opened itself.
    EXPECT_FALSE(history().isCombinedOperationOpen());
    ASSERT_EQ(combined->getCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<TSimpleOperation*>(combined->getOperation(i))->FLayerId, order[size_t(i)]);
}

TEST_F(TOperationUtilTest, frameIndexesAreGroupedIntoRunsOfConsecutiveFrames) {
    const std::vector<std::string> ids = addLayers(1);
    // Runs are built from neighbours in list order, without sorting. 2, 3 and 4 give 2 to 4, 7
    // stands alone, and 9 and 10 give 9 to 10. The trailing 1 stays a run of its own although it
    // precedes 2. Each run yields one part per layer, in layer order, so four runs and two layers
    // make eight parts.
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotSpareFrameSwap,
                                        std::vector<int32_t>{2, 3, 4, 7, 9, 10, 1}, ids);
    TCombinedOperation* combined = lastCombined();
    ASSERT_NE(combined, nullptr);
    struct TPart {
        int32_t first, last;
        std::string layer;
    };
    const std::vector<TPart> expected{{2, 4, ids[0]},  {2, 4, ids[1]},  {7, 7, ids[0]}, {7, 7, ids[1]},
                                      {9, 10, ids[0]}, {9, 10, ids[1]}, {1, 1, ids[0]}, {1, 1, ids[1]}};
    ASSERT_EQ(combined->getCount(), int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        auto* part = static_cast<TSimpleOperation*>(combined->getOperation(int32_t(i)));
        EXPECT_EQ(part->FFirstFrame, expected[i].first) << i;
        EXPECT_EQ(part->FLastFrame, expected[i].last) << i;
        EXPECT_EQ(part->FLayerId, expected[i].layer) << i;
    }
}

// A combined operation the caller opened stays open, so that its whole
// command remains one undo step.
TEST_F(TOperationUtilTest, anEnclosingCombinedOperationStaysOpen) {
    ASSERT_TRUE(history().openCombinedOperation());
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotEnableMask, 1, 1,
                                        std::vector<std::string>{layerId()});
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotDisableMask,
                                        std::vector<int32_t>{1}, std::vector<std::string>{layerId()});
    EXPECT_TRUE(history().isCombinedOperationOpen());
    history().closeCombinedOperation();
    // Both helper calls became parts of the caller's combined operation, which is the single
    // appended entry.
    ASSERT_EQ(history().getCount(), 2);
    EXPECT_EQ(lastCombined()->getCount(), 2);
}

TEST_F(TOperationUtilTest, anEmptyListRecordsNothing) {
    // An empty layer list and an empty frame list each append nothing and leave no combined
    // operation open.
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotEnableMask, 1, 1,
                                        std::vector<std::string>{});
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotEnableMask,
                                        std::vector<int32_t>{}, std::vector<std::string>{layerId()});
    EXPECT_EQ(history().getCount(), 1);
    EXPECT_FALSE(history().isCombinedOperationOpen());
}
