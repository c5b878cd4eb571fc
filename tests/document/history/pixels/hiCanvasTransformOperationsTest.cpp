/*
 * Checks that the canvas rotate, flip and pattern-drawing operations undo and redo to the exact
 * project state. Each test takes a TProjectShot before and after execute. expectExactUndoAndRedo
 * then runs undo and redo twice, comparing shots, and checks the UI update set the operation
 * delivers through applyEvents, as logged by TUiUpdateLog. The pattern test also steps through the
 * operation history across an enable and a disable step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/history/pixels/hiCanvasOperations.h"
#include "document/project/prProjectTransformFixture.h"

namespace qvtest_canvas_transform_operations {

namespace {

using qv::TUiUpdateElements;
using qvtest::takeShot;
using qvtest::TProjectShot;

class TUiUpdateLog : public qv::TAppEventHandler {
public:
    // The log belongs to the caller; expectExactUndoAndRedo removes the handler before the log
    // goes out of scope.
    explicit TUiUpdateLog(std::vector<qv::TUiUpdateElementsSet>& log) : FLog(log) {}
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TUiUpdateEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        FLog.push_back(static_cast<qv::TUiUpdateEvent&>(event).getElements());
    }

private:
    std::vector<qv::TUiUpdateElementsSet>& FLog;
};

class TCanvasTransformOperationTest : public qvtest::TProjectTransformTest {
protected:
    // Undo gives the state before, redo the state after, every byte, twice
    // over; each step sends the operation's UI update at once.
    void expectExactUndoAndRedo(qv::TProcessedOperation& operation, const TProjectShot& before,
                                const TProjectShot& after, const qv::TUiUpdateElementsSet& elements) {
        std::vector<qv::TUiUpdateElementsSet> log;
        auto handler = std::make_unique<TUiUpdateLog>(log);
        // Kept because ownership moves into the queue, and removeHandler needs the pointer.
        qv::TAppEventHandler* logger = handler.get();
        qv::getAppEventQueue()->addHandler(std::move(handler));
        // Two rounds show undo and redo can repeat without drift.
        for (int round = 0; round < 2; ++round) {
            operation.undo();
            EXPECT_EQ(takeShot(*FProject), before) << "undo " << round;
            operation.redo();
            EXPECT_EQ(takeShot(*FProject), after) << "redo " << round;
        }
        operation.applyEvents(*qv::getAppEventQueue(), true);
        qv::getAppEventQueue()->removeHandler(logger);
        // Exactly one set is logged: the one applyEvents delivers for the undo direction.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], elements);
    }
};

TEST_F(TCanvasTransformOperationTest, turningTheCanvasUndoesAndRedoesExactly) {
    for (auto mode : {qv::TRotationMode::rm90, qv::TRotationMode::rm180, qv::TRotationMode::rm270}) {
        SCOPED_TRACE(int(mode));
        // Each mode rebuilds the project, so every turn starts from the same state.
        build();
        addProjectSizedParts(*FProject);
        const TProjectShot before = takeShot(*FProject);
        auto operation = qv::TCanvasRotateOperation::execute(*FProject, mode);
        ASSERT_NE(operation, nullptr);
        const TProjectShot after = takeShot(*FProject);
        EXPECT_NE(after, before);
        // Quarter turns swap width and height; rm180 keeps the width.
        EXPECT_EQ(after.width, mode == qv::TRotationMode::rm180 ? kWidth : kHeight);
        expectExactUndoAndRedo(*operation, before, after,
                               qv::TUiUpdateElementsSet{TUiUpdateElements::ueAllProjectElements});
    }
}

TEST_F(TCanvasTransformOperationTest, mirroringTheCanvasUndoesAndRedoesExactly) {
    for (auto mode : {qv::TFlipMode::fmHorizontal, qv::TFlipMode::fmVertical}) {
        build();
        addProjectSizedParts(*FProject);
        const TProjectShot before = takeShot(*FProject);
        auto operation = qv::TCanvasFlipOperation::execute(*FProject, mode);
        const TProjectShot after = takeShot(*FProject);
        EXPECT_NE(after, before);
        expectExactUndoAndRedo(*operation, before, after,
                               qv::TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay,
                                                        TUiUpdateElements::uePixelSelectionChanged,
                                                        TUiUpdateElements::ueTileLibrary});
    }
}

TEST_F(TCanvasTransformOperationTest, thePatternSwitchUndoesAndRedoesExactlyThroughTheHistory) {
    // Replaces the fixture project with a fresh one built 16 by 16.
    build(*(FProject = std::make_unique<qv::TProject>()), 16, 16, 2);
    const TProjectShot cell = takeShot(*FProject);
    auto on = qv::TPatternDrawingEnableOperation::execute(*FProject, true);
    ASSERT_TRUE(FProject->isPatternDrawingEnabled());
    const TProjectShot tiled = takeShot(*FProject);
    // With pattern drawing on, the shot is 80 wide, five times the 16-pixel cell.
    EXPECT_EQ(tiled.width, 80);
    expectExactUndoAndRedo(*on, cell, tiled,
                           qv::TUiUpdateElementsSet{TUiUpdateElements::uePatternDrawingModeChanged});

    // Switching off, recorded after switching on; the history steps back over both.
    qv::TOperationHistory& history = FProject->getOperationHistory();
    // Enable goes into the history first and disable after it, so two undos pass the tiled state
    // and then the cell state.
    history.append(std::move(on));
    history.append(qv::TPatternDrawingEnableOperation::execute(*FProject, false));
    EXPECT_EQ(takeShot(*FProject), cell);
    history.undo(nullptr);
    EXPECT_EQ(takeShot(*FProject), tiled);
    history.undo(nullptr);
    EXPECT_EQ(takeShot(*FProject), cell);
    EXPECT_FALSE(FProject->isPatternDrawingEnabled());
    // Two redos re-enable and then disable, ending on the cell state.
    history.redo(nullptr);
    history.redo(nullptr);
    EXPECT_EQ(takeShot(*FProject), cell);
}

} // namespace

} // namespace qvtest_canvas_transform_operations
