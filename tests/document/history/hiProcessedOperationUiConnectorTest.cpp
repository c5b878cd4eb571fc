/*
 * Tests how TProcessedOperationUiConnector turns undone or redone history steps into UI events:
 * one render event for a plain bitmap area, one UI update whose elements depend on the operation's
 * class, or both. The fixture builds steps two ways. stroke stores a TBitmapOperation before
 * painting, and brushStroke paints first and lets TFrameModificationProcessing record a combined
 * step. The connector is reached through executeStandardUndo and executeStandardRedo, through
 * history().jumpTo with an explicit connector, or by calling process directly, and each test then
 * reads the event log. The tests pin down merging, the order of a step's own events against the
 * summary, and when a one-frame change makes its frame active.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/history/frames/hiDelayChangeOperation.h"
#include "document/history/frames/hiFrameDeleteOperation.h"
#include "document/history/frames/hiFrameInsertCopyOperation.h"
#include "document/history/frames/hiFrameInsertOperation.h"
#include "document/history/frames/hiFrameMoveOperation.h"
#include "document/history/frames/hiFramePositionRotateOperation.h"
#include "document/history/frames/hiFrameRangeSelectionChange.h"
#include "document/history/frames/hiFrameRevertOperation.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationTestProject.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/layers/hiMultiLayerOperation.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/pixels/hiFrameOperation.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/history/pixels/hiPaletteOperation.h"
#include "document/history/project/hiChannelBitDepthOperation.h"
#include "document/history/project/hiGradientOperation.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/history/selection/hiStencilChangeOperation.h"
#include "document/history/hiProcessedOperationUiConnector.h"

using qv::TBitmapOperation;
using qv::TCombinedOperation;
using qv::TPlaneTypeSet;
using qv::TProcessedOperation;
using qv::TProcessedOperationUiConnector;
using qv::TRectangle;
using qv::TUiUpdateElementsSet;
using E = qv::TUiUpdateElements;
using qvtest::TLoggedEvent;

namespace {

// An operation of a class the connector does not know; it counts its steps
// and sends one UI update of its own from applyEvents.
class TOwnEventsOperation : public TProcessedOperation {
public:
    using TProcessedOperation::TProcessedOperation;
    // Counters the jump and redo tests read to see which steps actually ran.
    void undo() override { ++undone; }
    void redo() override { ++redone; }
    // Sends ueLayers when undone and ueLayerSelection when redone, so the log shows which
    // direction ran.
    void applyEvents(qv::TAppEventQueue& queue, bool asUndo) override {
        queue.process(std::make_unique<qv::TUiUpdateEvent>(
            TUiUpdateElementsSet{asUndo ? E::ueLayers : E::ueLayerSelection}));
    }
    int undone = 0;
    int redone = 0;
};

// A multi-layer operation whose undo and redo do nothing; only its class matters to the connector.
class TWholeProjectOperation : public qv::TMultiLayerOperation {
public:
    using TMultiLayerOperation::TMultiLayerOperation;
    void undo() override {}
    void redo() override {}
};

class TProcessedOperationUiConnectorTest : public qvtest::TOperationTestProject {
protected:
    // A bitmap operation over the area of the active frame, painted afterwards.
    std::unique_ptr<TBitmapOperation> stroke(int32_t frameIndex, const TRectangle& area) {
        // The area is stored before the paint, so the operation holds the old pixels and its undo
        // restores them.
        auto operation = std::make_unique<TBitmapOperation>(&history(), "Draw", frameIndex, layerId());
        EXPECT_TRUE(operation->store(area, TPlaneTypeSet{kColour}, false));
        paint(kColour, frameIndex, area);
        return operation;
    }
    // A brush stroke as the drawing tools record it: painted on the frame,
    // which is active meanwhile, then processed and appended as one step.
    void brushStroke(int32_t frameIndex, const TRectangle& area, bool switchToFrameWanted = true) {
        // The active frame is saved here and restored at the end, so the test sets which frame is
        // active at undo time.
        const int32_t active = FProject->getActiveFrameIndex();
        FProject->setActiveFrameIndex(frameIndex);
        FProject->backupActiveFrameData();
        paint(kColour, frameIndex, area);
        qv::TFrameModificationProcessing processing(FProject.get(), true, TPlaneTypeSet{kColour, kAlpha});
        processing.processModification(layerId(), frameIndex, area, {});
        ASSERT_TRUE(processing.hasRecordedOperation());
        auto step = processing.consumeRecordedOperation();
        // The recorded step's first part is taken as the multi-frame operation; its flag decides
        // whether undoing it makes its frame active.
        static_cast<qv::TMultiFrameOperation*>(step->getOperation(0))->switchToFrameWanted =
            switchToFrameWanted;
        history().append(std::move(step));
        FProject->setActiveFrameIndex(active);
        // Drops the events caused by painting and appending.
        FEvents.clear();
    }
};

} // namespace

// Expects one render event with exactly the stroke's 5 by 6 area at (3,4) and no UI update, on
// undo and on redo alike.
TEST_F(TProcessedOperationUiConnectorTest, aBitmapUndoRendersItsAreaAndNothingElse) {
    const TRectangle area = TRectangle::fromValues(3, 4, 5, 6);
    const TBytes before = pixels(kColour, 1);
    history().append(stroke(1, area));
    FEvents.clear();
    qv::TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_EQ(pixels(kColour, 1), before);
    ASSERT_EQ(FEvents.size(), 1u);
    EXPECT_EQ(FEvents[0].kind, TLoggedEvent::TKind::render);
    EXPECT_EQ(FEvents[0].area, area);

    FEvents.clear();
    qv::TOperationUtil::executeStandardRedo(FProject.get());
    ASSERT_EQ(FEvents.size(), 1u);
    EXPECT_EQ(FEvents[0].kind, TLoggedEvent::TKind::render);
    EXPECT_EQ(FEvents[0].area, area);
}

// The union of (1,1) 2 by 2 and (10,12) 3 by 4 has left 1 and top 1, right 10+3-1 = 12 and bottom
// 12+4-1 = 15, matching fromDots with inclusive corners.
TEST_F(TProcessedOperationUiConnectorTest, twoBitmapOperationsOfOneStepRenderTheUnionOnce) {
    auto combined = std::make_unique<TCombinedOperation>(&history(), "Step");
    combined->addOperation(stroke(1, TRectangle::fromValues(1, 1, 2, 2)));
    combined->addOperation(stroke(1, TRectangle::fromValues(10, 12, 3, 4)));
    history().append(std::move(combined));
    FEvents.clear();
    qv::TOperationUtil::executeStandardUndo(FProject.get());
    ASSERT_EQ(FEvents.size(), 1u);
    EXPECT_EQ(FEvents[0].kind, TLoggedEvent::TKind::render);
    EXPECT_EQ(FEvents[0].area, TRectangle::fromDots(1, 1, 12, 15));
}

// Strokes at (0,0) 1 by 1 and (20,16) 3 by 1 reach x 0 to 22 and y 0 to 16, so their union is
// exactly the 23 by 17 canvas.
TEST_F(TProcessedOperationUiConnectorTest, aJumpOverSeveralStepsRendersTheUnionOnce) {
    history().append(stroke(1, TRectangle::fromValues(0, 0, 1, 1)));
    history().append(stroke(1, TRectangle::fromValues(20, 16, 3, 1)));
    FEvents.clear();
    TProcessedOperationUiConnector connector(FProject.get());
    // Undoes both strokes in one jump; the connector reports once after both, not once per step.
    history().jumpTo(0, &connector);
    ASSERT_EQ(eventsOf(TLoggedEvent::TKind::render).size(), 1u);
    EXPECT_EQ(eventsOf(TLoggedEvent::TKind::render)[0].area, kWhole);
    EXPECT_TRUE(eventsOf(TLoggedEvent::TKind::uiUpdate).empty());
}

// Each row of the class table that exists, with what it sends.
TEST_F(TProcessedOperationUiConnectorTest, theClassTableSendsTheElementsOfItsRow) {
    // Each row pairs a factory for one operation class with the exact element set the connector
    // must send for it.
    struct TRow {
        const char* name;
        std::unique_ptr<TProcessedOperation> (*make)(TProcessedOperationUiConnectorTest& test);
        TUiUpdateElementsSet elements;
    };
    using T = TProcessedOperationUiConnectorTest;
    const TRow rows[] = {
        {"multi bitmap",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             auto operation = std::make_unique<qv::TMultiBitmapOperation>(&test.history(), "");
             EXPECT_TRUE(operation->store(test.layerId(), 2, TRectangle::fromValues(2, 2, 4, 4),
                                          TPlaneTypeSet{kColour}, false));
             return operation;
         },
         {E::ueActiveFramePixelDisplay}},
        {"selection invert",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TPixelSelectionInvertOperation>(&test.history(), "");
         },
         {E::ueCanvasOverlaysChanged, E::uePixelSelectionChanged}},
        {"selection",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TPixelSelectionOperation>(&test.history(), "");
         },
         {E::ueCanvasOverlaysChanged, E::uePixelSelectionChanged}},
        {"multi frame over two frames",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             // Stores two frames, 2 and 3, rather than one; the row expects a full display update
             // with palettes, and the check at the loop's end shows that frame 1 stays active.
             auto operation = std::make_unique<qv::TMultiFrameOperation>(
                 &test.history(), "", qv::TMultiFrameOperationType::mfotCompleteBackup, false);
             operation->beginStorage();
             EXPECT_TRUE(operation->store(test.layerId(), 2, TRectangle::fromValues(2, 2, 4, 4),
                                          TPlaneTypeSet{kColour}));
             EXPECT_TRUE(operation->store(test.layerId(), 3, TRectangle::fromValues(2, 2, 4, 4),
                                          TPlaneTypeSet{kColour}));
             operation->endStorage();
             return operation;
         },
         {E::ueActiveFramePixelDisplay, E::ueColorPalettes}},
        {"multi palette",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TMultiPaletteOperation>(&test.history(), "");
         },
         {E::ueActiveFramePixelDisplay, E::ueColorPalettes}},
        {"frame",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TFrameOperation>(&test.history(), "", 2, test.layerId());
         },
         {E::ueActiveFramePixelDisplay, E::ueColorPalettes}},
        {"palette",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TPaletteOperation>(&test.history(), "", 2, test.layerId());
         },
         {E::ueActiveFramePixelDisplay, E::ueColorPalettes}},
        {"delay change",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TDelayChangeOperation>(&test.history(), "");
         },
         {E::ueAnimationSettings}},
        {"gradient",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TGradientOperation>(&test.history(), "", "id", kColour,
                                                             qv::TGradientOperationType::gopAdd);
         },
         {E::ueColorPalettes}},
        {"frame revert",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TFrameRevertOperation>(
                 &test.history(), "", std::vector<std::string>{test.layerId()}, 1, 4);
         },
         {E::ueActiveFramePixelDisplay, E::ueAnimationSettings, E::ueColorPalettes}},
        {"channel bit depth",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TChannelBitDepthOperation>(&test.history(), "");
         },
         {E::ueActiveFramePixelDisplay, E::ueColorPalettes}},
        {"spare frame swap",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TSimpleOperation>(&test.history(), "", test.layerId(), 1, 1,
                                                           qv::TSimpleOperationType::sotSpareFrameSwap);
         },
         {E::ueActiveFramePixelDisplay, E::ueColorPalettes}},
        {"enable mask",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TSimpleOperation>(&test.history(), "", test.layerId(), 1, 1,
                                                           qv::TSimpleOperationType::sotEnableMask);
         },
         {E::ueCanvasOverlaysChanged, E::uePixelSelectionChanged}},
        {"disable mask",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TSimpleOperation>(&test.history(), "", test.layerId(), 1, 1,
                                                           qv::TSimpleOperationType::sotDisableMask);
         },
         {E::ueCanvasOverlaysChanged, E::uePixelSelectionChanged}},
        {"multi layer",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<TWholeProjectOperation>(&test.history(), "");
         },
         {E::ueAllProjectElements}},
        {"frame delete",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TFrameDeleteOperation>(&test.history());
         },
         qv::frameChangeUiUpdateElements},
        {"frame insert copy",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TFrameInsertCopyOperation>(&test.history());
         },
         qv::frameChangeUiUpdateElements},
        {"frame insert",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TFrameInsertOperation>(&test.history());
         },
         qv::frameChangeUiUpdateElements},
        {"frame move",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TFrameMoveOperation>(&test.history());
         },
         qv::frameChangeUiUpdateElements},
        {"frame position rotate",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TFramePositionRotateOperation>(&test.history());
         },
         qv::frameChangeUiUpdateElements},
        {"stencil change",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TStencilChangeOperation>(&test.history());
         },
         {E::ueCanvasOverlaysChanged, E::uePixelSelectionChanged}},
        {"playback range",
         [](T& test) -> std::unique_ptr<TProcessedOperation> {
             return std::make_unique<qv::TFrameRangeSelectionChange>(&test.history());
         },
         {E::ueAnimationSettings}},
    };
    // Each row gets a fresh connector and a cleared log. Exactly one UI update must come out and
    // frame 1 must stay active, so no class in the table switches frames.
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The operation is only handed to process; it is neither undone nor appended to the
        // history.
        std::unique_ptr<TProcessedOperation> operation = row.make(*this);
        FEvents.clear();
        TProcessedOperationUiConnector connector(FProject.get());
        connector.process(operation.get());
        ASSERT_EQ(FEvents.size(), 1u);
        EXPECT_EQ(FEvents[0].kind, TLoggedEvent::TKind::uiUpdate);
        EXPECT_EQ(FEvents[0].elements, row.elements);
        EXPECT_EQ(FProject->getActiveFrameIndex(), 1);
    }
}

// Bitmap, spare-frame swap, whole-project and mask parts in one step; the whole-project update
// absorbs every other element and the render area, leaving one event.
TEST_F(TProcessedOperationUiConnectorTest, aMultiLayerOperationLeavesOnlyTheAllElementsUpdate) {
    auto combined = std::make_unique<TCombinedOperation>(&history(), "Step");
    combined->addOperation(stroke(1, TRectangle::fromValues(1, 1, 2, 2)));
    combined->addOperation(std::make_unique<qv::TSimpleOperation>(
        &history(), "", layerId(), 1, 1, qv::TSimpleOperationType::sotSpareFrameSwap));
    combined->addOperation(std::make_unique<TWholeProjectOperation>(&history(), ""));
    combined->addOperation(std::make_unique<qv::TSimpleOperation>(&history(), "", layerId(), 1, 1,
                                                                  qv::TSimpleOperationType::sotEnableMask));
    TProcessedOperationUiConnector connector(FProject.get());
    connector.process(combined.get());
    ASSERT_EQ(FEvents.size(), 1u);
    EXPECT_EQ(FEvents[0].kind, TLoggedEvent::TKind::uiUpdate);
    EXPECT_EQ(FEvents[0].elements, TUiUpdateElementsSet{E::ueAllProjectElements});
}

// The spare-frame swap's full display update makes the stroke's area redundant: one update, no
// render, and the connector's kept area reads empty.
TEST_F(TProcessedOperationUiConnectorTest, aFullRepaintSwallowsTheRenderArea) {
    auto combined = std::make_unique<TCombinedOperation>(&history(), "Step");
    combined->addOperation(stroke(1, TRectangle::fromValues(1, 1, 2, 2)));
    combined->addOperation(std::make_unique<qv::TSimpleOperation>(
        &history(), "", layerId(), 1, 1, qv::TSimpleOperationType::sotSpareFrameSwap));
    TProcessedOperationUiConnector connector(FProject.get());
    connector.process(combined.get());
    ASSERT_EQ(FEvents.size(), 1u);
    EXPECT_EQ(FEvents[0].elements, (TUiUpdateElementsSet{E::ueActiveFramePixelDisplay, E::ueColorPalettes}));
    // The swallowed area is also cleared inside the connector, not just left unsent.
    EXPECT_TRUE(connector.getModifiedCanvasArea().isEmpty());
}

// In a tile-map project a pixel undo is reported as an active-frame display update instead of a
// render area.
TEST_F(TProcessedOperationUiConnectorTest, inATileMapProjectAPixelUndoRepaintsTheWholeCanvas) {
    history().append(stroke(1, TRectangle::fromValues(3, 3, 4, 4)));
    FProject->projectType = qv::TProjectType::ptTileMap;
    FEvents.clear();
    qv::TOperationUtil::executeStandardUndo(FProject.get());
    ASSERT_EQ(FEvents.size(), 1u);
    EXPECT_EQ(FEvents[0].kind, TLoggedEvent::TKind::uiUpdate);
    EXPECT_EQ(FEvents[0].elements, TUiUpdateElementsSet{E::ueActiveFramePixelDisplay});
    // Restored so the project type does not leak into teardown.
    FProject->projectType = qv::TProjectType::ptUnspecified;
}

// The jump undoes the own-events step, appended last, before the stroke. Its event is logged
// during the jump, and the stroke's render summary follows once the jump ends.
TEST_F(TProcessedOperationUiConnectorTest, eachStepSendsItsOwnEventsBeforeTheSummary) {
    auto own = std::make_unique<TOwnEventsOperation>(&history(), "Own");
    TOwnEventsOperation* raw = own.get();
    history().append(stroke(1, TRectangle::fromValues(5, 5, 1, 1)));
    history().append(std::move(own));
    FEvents.clear();
    TProcessedOperationUiConnector connector(FProject.get());
    history().jumpTo(0, &connector);
    EXPECT_EQ(raw->undone, 1);
    // The unknown class adds nothing to the summary, which follows the step's own event.
    ASSERT_EQ(FEvents.size(), 2u);
    EXPECT_EQ(FEvents[0].kind, TLoggedEvent::TKind::uiUpdate);
    EXPECT_EQ(FEvents[0].elements, TUiUpdateElementsSet{E::ueLayers});
    EXPECT_EQ(FEvents[1].kind, TLoggedEvent::TKind::render);
    EXPECT_EQ(FEvents[1].area, TRectangle::fromValues(5, 5, 1, 1));

    FEvents.clear();
    // The first redo replays the stroke, the earlier step, so the own-events step is not yet
    // redone; the second redo reaches it.
    qv::TOperationUtil::executeStandardRedo(FProject.get());
    EXPECT_EQ(raw->redone, 0);
    qv::TOperationUtil::executeStandardRedo(FProject.get());
    EXPECT_EQ(raw->redone, 1);
    ASSERT_FALSE(FEvents.empty());
    // The step's own redo event is the last one logged; an unknown class adds nothing, so no
    // summary follows it.
    EXPECT_EQ(FEvents.back().elements, TUiUpdateElementsSet{E::ueLayerSelection});
}

// An empty list, a step of an unknown class, a bitmap operation with no stored area and an empty
// combined operation all send nothing.
TEST_F(TProcessedOperationUiConnectorTest, nothingToReportSendsNothing) {
    TProcessedOperationUiConnector connector(FProject.get());
    connector.process(std::vector<TProcessedOperation*>{});
    TOwnEventsOperation own(&history(), "Own");
    // process alone does not call an operation's applyEvents; that happens during undo and redo,
    // as the jump test shows.
    connector.process(std::vector<TProcessedOperation*>{&own});
    // A bitmap operation that stored nothing has no area.
    TBitmapOperation empty(&history(), "Draw", 1, layerId());
    connector.process(&empty);
    TCombinedOperation combined(&history(), "Step");
    connector.process(&combined);
    EXPECT_TRUE(FEvents.empty());
    // Without a project nothing happens at all.
    qv::TOperationUtil::executeStandardUndo(nullptr);
    qv::TOperationUtil::executeStandardRedo(nullptr);
    EXPECT_TRUE(FEvents.empty());
}

// The second process reports only its own area, not a union with the first, because state is reset
// on each call.
TEST_F(TProcessedOperationUiConnectorTest, eachProcessStartsFromNothing) {
    auto first = stroke(1, TRectangle::fromValues(0, 0, 2, 2));
    auto second = stroke(1, TRectangle::fromValues(10, 10, 2, 2));
    TProcessedOperationUiConnector connector(FProject.get());
    connector.process(first.get());
    connector.process(second.get());
    ASSERT_EQ(FEvents.size(), 2u);
    EXPECT_EQ(FEvents[1].area, TRectangle::fromValues(10, 10, 2, 2));
}

TEST_F(TProcessedOperationUiConnectorTest, buildAndprocessUsesTheOperationsProject) {
    auto operation = stroke(1, TRectangle::fromValues(4, 4, 3, 3));
    // The project is found through the operation itself, and a null operation is ignored.
    TProcessedOperationUiConnector::buildAndprocess(operation.get());
    TProcessedOperationUiConnector::buildAndprocess(nullptr);
    ASSERT_EQ(FEvents.size(), 1u);
    EXPECT_EQ(FEvents[0].area, TRectangle::fromValues(4, 4, 3, 3));
}

// A brush stroke's undo sends a palette update and then the render of the 6 by 5 area at (3,2);
// frame 1 was already active, so no switch happens.
TEST_F(TProcessedOperationUiConnectorTest, aStrokeUndoSendsItsUpdateAndOneRenderEvent) {
    const TRectangle area = TRectangle::fromValues(3, 2, 6, 5);
    const TBytes before = pixels(kColour, 1);
    brushStroke(1, area);
    qv::TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_EQ(pixels(kColour, 1), before);
    ASSERT_EQ(FEvents.size(), 2u);
    EXPECT_EQ(FEvents[0].kind, TLoggedEvent::TKind::uiUpdate);
    EXPECT_EQ(FEvents[0].elements, TUiUpdateElementsSet{E::ueColorPalettes});
    EXPECT_EQ(FEvents[1].kind, TLoggedEvent::TKind::render);
    EXPECT_EQ(FEvents[1].area, area);
    EXPECT_EQ(FProject->getActiveFrameIndex(), 1);
}

TEST_F(TProcessedOperationUiConnectorTest, anUndoOnAnotherFrameSwitchesToThatFrame) {
    const TBytes before = pixels(kColour, 3);
    brushStroke(3, TRectangle::fromValues(1, 1, 4, 4));
    // Frame 5 is active, not the stroke's frame 3.
    FProject->setActiveFrameIndex(5);
    FEvents.clear();
    qv::TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_EQ(pixels(kColour, 3), before);
    EXPECT_EQ(FProject->getActiveFrameIndex(), 3);
    // The frame change repaints the whole canvas: no render event.
    const auto updates = eventsOf(TLoggedEvent::TKind::uiUpdate);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].elements,
              qv::frameChangeUiUpdateElements + TUiUpdateElementsSet{E::ueColorPalettes});
    EXPECT_TRUE(eventsOf(TLoggedEvent::TKind::render).empty());
}

// With the switch flag off, frame 5 stays active and the events match a stroke on the active
// frame: palettes first, then the render area.
TEST_F(TProcessedOperationUiConnectorTest, anOperationThatWantsNoSwitchKeepsTheActiveFrame) {
    const TRectangle area = TRectangle::fromValues(1, 1, 4, 4);
    brushStroke(3, area, false);
    FProject->setActiveFrameIndex(5);
    FEvents.clear();
    qv::TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_EQ(FProject->getActiveFrameIndex(), 5);
    ASSERT_EQ(FEvents.size(), 2u);
    EXPECT_EQ(FEvents[0].elements, TUiUpdateElementsSet{E::ueColorPalettes});
    EXPECT_EQ(FEvents[1].area, area);
}

// Undoing strokes on frames 2 and then 4 in one jump ends on frame 4, the
// first operation undone.
TEST_F(TProcessedOperationUiConnectorTest, theFirstOperationOfAJumpChoosesTheFrame) {
    brushStroke(2, TRectangle::fromValues(0, 0, 2, 2));
    brushStroke(4, TRectangle::fromValues(5, 5, 2, 2));
    FProject->setActiveFrameIndex(1);
    TProcessedOperationUiConnector connector(FProject.get());
    history().jumpTo(0, &connector);
    EXPECT_EQ(FProject->getActiveFrameIndex(), 4);
    // The connector keeps the frame it chose, readable after the jump.
    EXPECT_EQ(connector.getLatestModifiedFrameIndex(), 4);
    // Redone in the other order, the first redone (frame 2) counts.
    history().jumpTo(2, &connector);
    EXPECT_EQ(FProject->getActiveFrameIndex(), 2);
}

// Frame number 0 is the spare frame, which is never made the active frame.
TEST_F(TProcessedOperationUiConnectorTest, aChangeOfTheSpareFrameSwitchesNoFrame) {
    // The spare frame must exist before its pixels can be changed and stored.
    ASSERT_TRUE(FProject->createSpareFrame());
    FProject->setActiveFrameIndex(2);
    qv::TMultiFrameOperation operation(&history(), "", qv::TMultiFrameOperationType::mfotCompleteBackup,
                                       false);
    // The type is changed to a modification before storing; the assertions below confirm it then
    // counts as a single-frame change to frame 0.
    operation.operationType = qv::TMultiFrameOperationType::mfotModification;
    operation.beginStorage();
    // Changes one pixel of the spare frame, so the store has a difference to record.
    FProject->getSpareFrame(kColour)->setPixel(1, 1,
                                               uint8_t(FProject->getSpareFrame(kColour)->getPixel(1, 1) + 1));
    EXPECT_TRUE(operation.store(layerId(), 0, TRectangle::fromValues(0, 0, 4, 4), TPlaneTypeSet{kColour}));
    operation.endStorage();
    ASSERT_TRUE(operation.isSingleFrameBitmapModification());
    ASSERT_EQ(operation.getModifiedFrameIndex(), 0);
    FEvents.clear();
    TProcessedOperationUiConnector connector(FProject.get());
    connector.process(&operation);
    // Frame 2 stays active, and the first event carries only the palette element, without the
    // frame-change elements that a switch adds.
    EXPECT_EQ(FProject->getActiveFrameIndex(), 2);
    ASSERT_FALSE(FEvents.empty());
    EXPECT_EQ(FEvents[0].elements, TUiUpdateElementsSet{E::ueColorPalettes});
}
