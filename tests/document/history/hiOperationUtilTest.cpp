/*
 * Tests the TOperationUtil helpers on the fixture project: standard undo and redo, and the save
 * functions that record a change to a bitmap, a whole frame, a palette, the pixel selection or a
 * simple per-layer setting as a history step. The history already holds one entry when a test
 * starts, so a count of 2 means one step was appended and a count of 1 means nothing was. Most
 * tests check the class and fields of the new step and then undo and redo it through the same
 * helpers, comparing pixel snapshots or palette tables. Others read the event log for failure
 * popups and selection updates, or check whether a combined operation is left open. A caller's
 * open combined operation must stay open; otherwise multi-part records end up in one closed
 * combined step.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiOperationTestProject.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/pixels/hiFrameOperation.h"
#include "document/history/pixels/hiPaletteOperation.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apPixelSelection.h"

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
    // Returns the active layer's id first, then the ids of the new layers in append order. A
    // failed append is skipped, so the list can be shorter than count plus one, which callers
    // assert.
    std::vector<std::string> addLayers(int count) {
        std::vector<std::string> ids{layerId()};
        for (int i = 0; i < count; ++i) {
            qv::TProjectLayer* layer =
                FProject->getLayerStack().appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame);
            if (layer) ids.push_back(layer->getId());
        }
        return ids;
    }
    // Reads the newest history entry as a combined operation; dynamic_cast gives nullptr if that
    // entry is of another class.
    TCombinedOperation* lastCombined() {
        return dynamic_cast<TCombinedOperation*>(history().getOperation(history().getCount() - 1));
    }
};

} // namespace

// A step that raises something else than a failed step: the user's undo
// and redo commands still return, the history stays where it was and the
// user is told once per try.
class TThrowingStep : public qv::TProcessedOperation {
public:
    // Flagged as holding changes; the test expects the project's unsaved flag to follow each
    // successful undo and redo of this step.
    explicit TThrowingStep(qv::TOperationHistory* history) : TProcessedOperation(history, "") {
        setContainsChanges(true);
    }
    void undo() override {
        if (failUndo) throw std::runtime_error("cannot undo");
    }
    void redo() override {
        if (failRedo) throw std::runtime_error("cannot redo");
    }
    // Both directions start failing; the test lowers one flag at a time to let each direction
    // succeed.
    bool failUndo = true;
    bool failRedo = true;
};

// Runs a full round. A failed undo leaves the position and the saved state alone and shows one
// popup, and a real undo then moves to 0. A failed redo stays at 0, and a real redo returns to 1,
// which reads as saved again.
TEST_F(TOperationUtilTest, theUndoAndRedoCommandsKeepAnyFailureOfAStep) {
    auto owned = std::make_unique<TThrowingStep>(&history());
    TThrowingStep* step = owned.get();
    history().append(std::move(owned));
    // Marks the state right after the append as saved, so a later return to this position must
    // read as unsaved = false.
    FProject->setUnsavedChanges(false);
    // Only undo fails on the first try.
    step->failRedo = false;
    EXPECT_NO_THROW(TOperationUtil::executeStandardUndo(FProject.get()));
    EXPECT_EQ(history().getPosition(), 1);
    EXPECT_FALSE(FProject->getUnsavedChanges());
    std::vector<qvtest::TLoggedEvent> popups = eventsOf(qvtest::TLoggedEvent::TKind::popup);
    ASSERT_EQ(popups.size(), 1u);
    // The popup text carries the exception's message.
    EXPECT_NE(popups[0].text.find("cannot undo"), std::string::npos) << popups[0].text;

    step->failUndo = false;
    TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_EQ(history().getPosition(), 0);
    EXPECT_TRUE(FProject->getUnsavedChanges());
    step->failRedo = true;
    // Cleared so that only the redo failure's popup is counted below.
    FEvents.clear();
    EXPECT_NO_THROW(TOperationUtil::executeStandardRedo(FProject.get()));
    EXPECT_EQ(history().getPosition(), 0);
    EXPECT_TRUE(FProject->getUnsavedChanges());
    popups = eventsOf(qvtest::TLoggedEvent::TKind::popup);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].text.find("cannot redo"), std::string::npos) << popups[0].text;
    step->failRedo = false;
    TOperationUtil::executeStandardRedo(FProject.get());
    EXPECT_EQ(history().getPosition(), 1);
    EXPECT_FALSE(FProject->getUnsavedChanges());
}

// Paints a 3 by 2 block at (4,5) and saves with a much larger rectangle over both planes; the step
// must record only the block that changed.
TEST_F(TOperationUtilTest, saveBitmapDataRecordsTheChangedRectangleAndUndoRestoresIt) {
    const TBytes before = pixels(kColour, 1);
    paint(kColour, 1, TRectangle::fromValues(4, 5, 3, 2));
    const TBytes after = pixels(kColour, 1);
    // The rectangle from (-10,-10), 100 by 100, overhangs the 23 by 17 frame on every side.
    TOperationUtil::saveBitmapData(FProject.get(), 1, TRectangle::fromValues(-10, -10, 100, 100),
                                   TPlaneTypeSet{kColour, kAlpha}, true);
    ASSERT_EQ(history().getCount(), 2);
    auto* operation = dynamic_cast<TBitmapOperation*>(history().getOperation(1));
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->getLayerId(), layerId());
    // Only these colour pixels differ, so the recorded area is the painted block itself, neither
    // the given rectangle nor its clip to the canvas.
    EXPECT_EQ(operation->getAffectedOverallArea(), TRectangle::fromValues(4, 5, 3, 2));
    TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_EQ(pixels(kColour, 1), before);
    TOperationUtil::executeStandardRedo(FProject.get());
    EXPECT_EQ(pixels(kColour, 1), after);
}

// Three calls that record nothing: an unchanged frame, an area wholly right of the canvas, and a
// null project.
TEST_F(TOperationUtilTest, saveBitmapDataAppendsNothingWhereNothingChanged) {
    TOperationUtil::saveBitmapData(FProject.get(), 1, kWhole, TPlaneTypeSet{kColour, kAlpha}, true);
    // Outside the project there is nothing to store either.
    paint(kColour, 1, kWhole);
    // x = kWidth is the first column past the right edge, so the clipped area is empty even though
    // the whole frame was just painted.
    TOperationUtil::saveBitmapData(FProject.get(), 1, TRectangle::fromValues(kWidth, 0, 5, 5),
                                   TPlaneTypeSet{kColour}, false);
    // A null project must be accepted without effect.
    TOperationUtil::saveBitmapData(nullptr, 1, kWhole, TPlaneTypeSet{kColour}, false);
    EXPECT_EQ(history().getCount(), 1);
    // Nothing was recorded, so the project stays marked as saved.
    EXPECT_FALSE(FProject->getUnsavedChanges());
}

TEST_F(TOperationUtilTest, saveSimpleOperationWithoutLayersTakesTheActiveLayer) {
    // Without a layer list the step goes to the active layer and keeps the frame range 2 to 3 as
    // given.
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotSpareFrameSwap, 2, 3);
    ASSERT_EQ(history().getCount(), 2);
    auto* operation = dynamic_cast<TSimpleOperation*>(history().getOperation(1));
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->getLayerId(), layerId());
    EXPECT_EQ(operation->getFirstFrame(), 2);
    EXPECT_EQ(operation->getLastFrame(), 3);
    EXPECT_EQ(operation->getOperationType(), TSimpleOperationType::sotSpareFrameSwap);
}

TEST_F(TOperationUtilTest, saveSimpleOperationWithLayersMakesOneStepInListOrder) {
    const std::vector<std::string> ids = addLayers(2);
    ASSERT_EQ(ids.size(), 3u);
    // The order differs from the creation order, to show that the parts follow the list and not
    // the layer stack.
    const std::vector<std::string> order{ids[2], ids[0], ids[1]};
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotEnableMask, 1, 1, order);
    ASSERT_EQ(history().getCount(), 2);
    TCombinedOperation* combined = lastCombined();
    ASSERT_NE(combined, nullptr);
    // Closed again after recording, since the caller had none open.
    EXPECT_FALSE(history().isCombinedOperationOpen());
    ASSERT_EQ(combined->getCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<TSimpleOperation*>(combined->getOperation(i))->getLayerId(), order[size_t(i)]);
}

// The frames arrive as {2,3,4,7,9,10,1}. A run only joins neighbours in the list that follow each
// other by one, giving 2–4, 7, 9–10 and then 1 on its own instead of merging into 2–4. Each run
// gets one part per layer in list order, so 4 runs times 2 layers make 8 parts.
TEST_F(TOperationUtilTest, frameIndexesAreGroupedIntoRunsOfConsecutiveFrames) {
    const std::vector<std::string> ids = addLayers(1);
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
        EXPECT_EQ(part->getFirstFrame(), expected[i].first) << i;
        EXPECT_EQ(part->getLastFrame(), expected[i].last) << i;
        EXPECT_EQ(part->getLayerId(), expected[i].layer) << i;
    }
}

// A combined operation the caller opened stays open, so that its whole
// command remains one undo step.
TEST_F(TOperationUtilTest, anEnclosingCombinedOperationStaysOpen) {
    // Opened by the test, standing in for a command that records several changes as one step.
    ASSERT_TRUE(history().openCombinedOperation());
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotEnableMask, 1, 1,
                                        std::vector<std::string>{layerId()});
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotDisableMask,
                                        std::vector<int32_t>{1}, std::vector<std::string>{layerId()});
    // Neither call closed the caller's operation.
    EXPECT_TRUE(history().isCombinedOperationOpen());
    history().closeCombinedOperation();
    ASSERT_EQ(history().getCount(), 2);
    // One step was appended, holding both records, the mask enable and the mask disable.
    EXPECT_EQ(lastCombined()->getCount(), 2);
}

// An empty layer list and an empty frame list each record nothing and leave no combined operation
// open behind them.
TEST_F(TOperationUtilTest, anEmptyListRecordsNothing) {
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotEnableMask, 1, 1,
                                        std::vector<std::string>{});
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotEnableMask,
                                        std::vector<int32_t>{}, std::vector<std::string>{layerId()});
    EXPECT_EQ(history().getCount(), 1);
    EXPECT_FALSE(history().isCombinedOperationOpen());
}

namespace {

// Adds 77 to every red component, wrapping at 256; any shift that is not a multiple of 256 changes
// every entry, so the tables must compare unequal.
qv::TRGBTable8 shiftedTable(const qv::TRGBTable8& table) {
    qv::TRGBTable8 shifted = table;
    for (auto& entry : shifted)
        entry.red = uint8_t(entry.red + 77);
    return shifted;
}

} // namespace

TEST_F(TOperationUtilTest, savePaletteOperationRecordsAChangedTableOnly) {
    // With the palette untouched this call appends nothing.
    TOperationUtil::savePaletteOperation(FProject.get(), layerId(), 1, true);
    EXPECT_EQ(history().getCount(), 1);

    qv::TFrame& colour = frame(kColour, 1);
    const qv::TRGBTable8 before = *colour.getRgbTablePtr();
    colour.setPalette(shiftedTable(before), qv::TFramePaletteStorageMode::fpsOnlyWriteCurrent);
    const qv::TRGBTable8 after = *colour.getRgbTablePtr();
    // Guards the premise: without a real change the next save would prove nothing.
    ASSERT_NE(after, before);
    TOperationUtil::savePaletteOperation(FProject.get(), layerId(), 1, true);
    ASSERT_EQ(history().getCount(), 2);
    EXPECT_NE(dynamic_cast<qv::TPaletteOperation*>(history().getOperation(1)), nullptr);
    // Undo and redo swap between the two tables read before and after the change.
    TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_EQ(*frame(kColour, 1).getRgbTablePtr(), before);
    TOperationUtil::executeStandardRedo(FProject.get());
    EXPECT_EQ(*frame(kColour, 1).getRgbTablePtr(), after);
}

// An empty layer id selects the active layer, which the test first moves back to the original
// layer ids[0]. Only frame 2 is named, yet undo restores both planes over the whole frame.
TEST_F(TOperationUtilTest, saveFrameDataWithoutALayerTakesTheActiveOneAndRestoresTheWholeFrame) {
    const std::vector<std::string> ids = addLayers(1);
    FProject->getLayerStack().setActiveLayer(FProject->getLayerStack().getLayerById(ids[0]), true);
    const TBytes before = pixels(kColour, 2);
    const TBytes alphaBefore = pixels(kAlpha, 2);
    TOperationUtil::saveFrameData(FProject.get(), "", 2, false);
    ASSERT_EQ(history().getCount(), 2);
    auto* operation = dynamic_cast<qv::TFrameOperation*>(history().getOperation(1));
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->getBitmapOperation().getLayerId(), ids[0]);
    EXPECT_EQ(operation->frameNumber(), 2);
    // Painted after the save, so undo must reverse a change on every pixel of both planes.
    paint(kColour, 2, kWhole);
    paint(kAlpha, 2, kWhole);
    TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_EQ(pixels(kColour, 2), before);
    EXPECT_EQ(pixels(kAlpha, 2), alphaBefore);
}

// A frame whose pixels cannot be written (a full disk) is not recorded.
TEST_F(TOperationUtilTest, saveFrameDataThatCannotBeWrittenRecordsNothing) {
    // The next three data file numbers in the save folder are made links to /dev/full, where every
    // write fails with no space left.
    const std::filesystem::path folder = history().getSaveDirectory();
    const uint64_t next = qv::TProcessedOperation::peekNextDataFileNumber();
    for (uint64_t n = next; n < next + 3; ++n)
        std::filesystem::create_symlink("/dev/full", folder / ("qv_undo_" + std::to_string(n) + ".$$$"));
    TOperationUtil::saveFrameData(FProject.get(), layerId(), 1, false);
    // The failed save appends nothing and tells the user with a popup.
    EXPECT_EQ(history().getCount(), 1);
    EXPECT_FALSE(eventsOf(qvtest::TLoggedEvent::TKind::popup).empty());
}

TEST_F(TOperationUtilTest, aSelectionSwitchedOnIsOneStepThatUndoSwitchesOff) {
    qv::TPixelSelection& selection = FProject->getPixelSelection();
    selection.resize(qv::TPoint{kWidth, kHeight});
    ASSERT_FALSE(FProject->isPixelSelectionEnabled());
    // The save happens before the selection is switched on and filled. Only after
    // backupPixelSelection is the step found closed, as one combined operation holding one
    // selection operation.
    TOperationUtil::savePixelSelectionData(FProject.get(), false, false);
    FProject->enablePixelSelection(true);
    selection.clear();
    // A 5 by 5 block at (3,3); redo later checks (3,3) inside it and (2,3) just to its left.
    selection.getMap()->fill(TRectangle::fromValues(3, 3, 5, 5), true);
    FProject->backupPixelSelection();
    ASSERT_EQ(history().getCount(), 2);
    EXPECT_FALSE(history().isCombinedOperationOpen());
    auto* step = dynamic_cast<TCombinedOperation*>(history().getOperation(1));
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->getCount(), 1);
    EXPECT_NE(dynamic_cast<qv::TPixelSelectionOperation*>(step->getOperation(0)), nullptr);

    FEvents.clear();
    TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_FALSE(FProject->isPixelSelectionEnabled());
    // Undo sends exactly one event: the overlay and selection update, with no render.
    ASSERT_EQ(FEvents.size(), 1u);
    EXPECT_EQ(FEvents[0].elements,
              (qv::TUiUpdateElementsSet{qv::TUiUpdateElements::ueCanvasOverlaysChanged,
                                        qv::TUiUpdateElements::uePixelSelectionChanged}));
    TOperationUtil::executeStandardRedo(FProject.get());
    ASSERT_TRUE(FProject->isPixelSelectionEnabled());
    EXPECT_TRUE(selection.getMap()->getValue(3, 3));
    EXPECT_FALSE(selection.getMap()->getValue(2, 3));
}

TEST_F(TOperationUtilTest, aSelectionChangeJoinsAnOpenStep) {
    // With a step opened by the caller, the selection record joins it beside the mask record, and
    // the step stays open.
    ASSERT_TRUE(history().openCombinedOperation());
    TOperationUtil::saveSimpleOperation(FProject.get(), TSimpleOperationType::sotEnableMask, 1, 1);
    TOperationUtil::savePixelSelectionData(FProject.get(), TRectangle::fromValues(1, 1, 4, 4), false, false);
    EXPECT_TRUE(history().isCombinedOperationOpen());
    history().closeCombinedOperation();
    ASSERT_EQ(history().getCount(), 2);
    EXPECT_EQ(lastCombined()->getCount(), 2);
}

// Dropping an active floating selection before the selection change tells
// the windows, unless the floating selection is to be kept.
TEST_F(TOperationUtilTest, anActiveFloatingSelectionIsDroppedFirstUnlessKept) {
    // The part factories are saved here and restored at the end, so registering the floating
    // selection part does not carry over into other tests.
    const qv::TProjectPartFactories saved = qv::getProjectPartFactories();
    qv::registerFloatingSelectionProjectPart();
    // A separate small project built after the registration; the fixture's project was created
    // before it.
    auto project = std::make_unique<qv::TProject>();
    ASSERT_TRUE(project->setSize(8, 6, 2));
    qv::TFloatingPixelDefinition& floating = *project->getFloatingPixelDefinition();
    const qv::TUiUpdateElementsSet dropped{qv::TUiUpdateElements::uePixelSelectionChanged,
                                           qv::TUiUpdateElements::ueEnablePixelSelectionDisplay};
    struct TCase {
        bool active;
        bool keepFloating;
        bool told;
    };
    // Three cases. Active and not kept is dropped with one update; active and kept stays without
    // an update; inactive sends nothing.
    for (const TCase& c : {TCase{true, false, true}, TCase{true, true, false}, TCase{false, false, false}}) {
        // Each case starts from a released floating selection.
        floating.release();
        if (c.active) {
            ASSERT_TRUE(floating.setup(TRectangle::fromValues(1, 1, 3, 2), {1},
                                       qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, 1, 2));
            ASSERT_TRUE(floating.getPixelData()->addLayer(project->getActiveLayerId(), -1));
        }
        FEvents.clear();
        const int32_t steps = project->getOperationHistory().getCount();
        TOperationUtil::savePixelSelectionData(project.get(), false, c.keepFloating);
        const auto updates = eventsOf(qvtest::TLoggedEvent::TKind::uiUpdate);
        EXPECT_EQ(updates.size(), c.told ? 1u : 0u) << c.active << c.keepFloating;
        if (c.told && !updates.empty()) {
            EXPECT_EQ(updates[0].elements, dropped);
        }
        // Dropped (and undoably so) exactly when told.
        EXPECT_EQ(floating.isActive(), c.active && c.keepFloating);
        // One step either way.
        EXPECT_EQ(project->getOperationHistory().getCount(), steps + 1);
    }
    // The project is released before the factories are restored.
    project.reset();
    qv::setProjectPartFactories(saved);
}
