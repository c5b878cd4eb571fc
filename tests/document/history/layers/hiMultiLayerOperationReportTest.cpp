// A step of the multi-layer operation whose files cannot be read back tells
// the user why, and the standard undo and redo commands stop on the step
// before it with the project as it was, instead of letting the error escape.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/history/layers/hiMultiLayerOperation.h"
#include "document/project/apTimeLine.h"

namespace qvtest_multi_layer_operation_report {

namespace {

namespace fs = std::filesystem;
using qv::TMultiLayerOperation;
using TType = qv::TMultiLayerOperationType;
using qvtest::TBytes;

class TMultiLayerOperationReport : public qvtest::TUndoOperationTest {
protected:
    void SetUp() override {
        TUndoOperationTest::SetUp();
        // The base sizes the layers alone: the timeline takes the frames here.
        FProject->getTimeLine().setFrameCount(kFrames);
    }
    // The frame count and every plane of every frame of every layer.
    struct TShot {
        int32_t frames = 0;
        std::vector<TBytes> pixels;
        friend bool operator==(const TShot&, const TShot&) = default;
    };
    TShot shot() {
        TShot result;
        result.frames = FProject->getFrameCount();
        for (qv::TProjectLayer* each : layers())
            for (int32_t index = 1; index <= each->getFramePlanes()->getFrameCount(); ++index)
                for (auto plane : {kColour, kAlpha})
                    result.pixels.push_back(framePixels(*frame(each, plane, index)));
        return result;
    }
    TMultiLayerOperation* record(int32_t firstFrame, int32_t frameCount, TType type) {
        auto created = std::make_unique<TMultiLayerOperation>(history(), "", firstFrame, frameCount, type);
        TMultiLayerOperation* raw = created.get();
        EXPECT_TRUE(raw->store()) << raw->getLatestError();
        history()->append(std::move(created));
        return raw;
    }
    static void truncate(const std::vector<std::string>& names) {
        ASSERT_FALSE(names.empty());
        for (const std::string& name : names)
            fs::resize_file(name, fs::file_size(name) / 2);
    }
};

TEST_F(TMultiLayerOperationReport, anUnreadableUndoFileIsReportedAndTheUndoCommandStopsBeforeTheStep) {
    TMultiLayerOperation* step = record(2, 1, TType::mlotDeleteFrame);
    FProject->removeFrames(2, 1);
    const TShot after = shot();
    ASSERT_EQ(after.frames, kFrames - 1);
    const int32_t position = history()->getPosition();
    truncate(step->getUndoFileNames());

    // Straight through the history: the step fails and says so once.
    EXPECT_FALSE(history()->undo(nullptr));
    ASSERT_EQ(FPopups.size(), 1u);
    EXPECT_FALSE(FPopups[0].empty());
    EXPECT_EQ(FPopups[0], step->getLatestError());
    EXPECT_EQ(history()->getPosition(), position);
    EXPECT_EQ(shot(), after);

    // The undo command reports it the same way and carries on.
    FPopups.clear();
    EXPECT_NO_THROW(qv::TOperationUtil::executeStandardUndo(FProject.get()));
    EXPECT_EQ(FPopups.size(), 1u);
    EXPECT_EQ(history()->getPosition(), position);
    EXPECT_EQ(shot(), after);
}

TEST_F(TMultiLayerOperationReport, anUnreadableRedoFileIsReportedAndTheRedoCommandStopsBeforeTheStep) {
    TMultiLayerOperation* step = record(1, kFrames, TType::mlotCompleteBackup);
    for (qv::TProjectLayer* each : layers())
        for (int32_t index = 1; index <= kFrames; ++index)
            randomPixels(*frame(each, kColour, index), whole());
    const TShot changed = shot();
    history()->undo(nullptr);
    const TShot undone = shot();
    ASSERT_NE(undone, changed);
    const int32_t position = history()->getPosition();
    truncate(step->getRedoFileNames());

    EXPECT_FALSE(history()->redo(nullptr));
    ASSERT_EQ(FPopups.size(), 1u);
    EXPECT_FALSE(FPopups[0].empty());
    EXPECT_EQ(history()->getPosition(), position);
    EXPECT_EQ(shot(), undone);

    FPopups.clear();
    EXPECT_NO_THROW(qv::TOperationUtil::executeStandardRedo(FProject.get()));
    EXPECT_EQ(FPopups.size(), 1u);
    EXPECT_EQ(history()->getPosition(), position);
    EXPECT_EQ(shot(), undone);
}

} // namespace

} // namespace qvtest_multi_layer_operation_report
