// The project-level selection helpers: selection by transparency over a
// layer or a group's visible members, limiting the selection to the pattern
// cell, and removing the selection, each checked against masks computed
// here from the layers' own pixels and through undo and redo.

#include "document/selection/apSelectionUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/selection/apPixelSelection.h"
#include "document/project/apPatternDrawProcessor.h"

namespace {

using qv::TBooleanMap;
using qv::TProjectLayer;
using qv::TSelectionModificationMode;
using qv::TSelectionUtils;
using TLayerType = qv::TProjectLayer::TLayerType;
using TMask = std::vector<uint8_t>;

// Counts the pixel-selection announcements.
class TSelectionEventLog : public qv::TAppEventHandler {
public:
    // The handler writes into the fixture's counter through this reference, so the counter must
    // outlive the handler in the event queue.
    explicit TSelectionEventLog(int& count) : FCount(count) {}
    // Only UI update events that name uePixelSelectionChanged are counted; every other event
    // passes by.
    bool canProcess(const qv::TAppEvent& event) override {
        const auto* update = dynamic_cast<const qv::TUiUpdateEvent*>(&event);
        return update != nullptr &&
               update->getElements().contains(qv::TUiUpdateElements::uePixelSelectionChanged);
    }
    void process(qv::TAppEvent&) override { ++FCount; }

private:
    int& FCount;
};

// Project tests run on the undo-operation fixture. The project-part factory list is saved before
// pattern drawing is registered and put back after the base TearDown, so the registration does not
// carry over into other tests.
class TSelectionUtilsProjectTest : public qvtest::TUndoOperationTest {
protected:
    void SetUp() override {
        FSaved = qv::getProjectPartFactories();
        qv::registerPatternDrawProjectPart();
        TUndoOperationTest::SetUp();
        qv::getAppEventQueue()->addHandler(std::make_unique<TSelectionEventLog>(FSelectionEvents));
    }
    void TearDown() override {
        TUndoOperationTest::TearDown();
        qv::setProjectPartFactories(FSaved);
    }

    qv::TPixelSelection& selection() { return FProject->getPixelSelection(); }
    int32_t width() const { return FProject->getWidth(); }
    int32_t height() const { return FProject->getHeight(); }

    // The selection as one byte per pixel; empty while it is off.
    TMask mask() {
        // Returning an empty vector for a selection that is off makes any comparison with a real
        // mask fail.
        if (!selection().getActive() || selection().getMap() == nullptr) return {};
        // The pixels are stored row by row at y × width + x. The size_t casts keep the product
        // from overflowing int32_t.
        TMask bytes(size_t(width()) * size_t(height()));
        for (int32_t y = 0; y < height(); ++y)
            for (int32_t x = 0; x < width(); ++x)
                bytes[size_t(y) * size_t(width()) + size_t(x)] = selection().getMap()->getValue(x, y) ? 1 : 0;
        return bytes;
    }
    // A random selection that holds at least one pixel.
    void setRandomSelection() {
        // Switching on provides the map. Redrawing until it is non-empty gives the remove and and
        // modes something to change.
        selection().setActive(true);
        do
            randomMask(*selection().getMap());
        while (selection().getMap()->isEmpty());
        // The backup is made to match the random mask.
        selection().backup();
    }
    // 1 where the layer's active frame shows a pixel: alpha not 0, or without
    // an alpha plane an index other than the transparent colour.
    TMask shown(TProjectLayer* layer) {
        const int32_t index = FProject->getActiveFrameIndex();
        TMask bytes(size_t(width()) * size_t(height()));
        for (int32_t y = 0; y < height(); ++y)
            for (int32_t x = 0; x < width(); ++x) {
                bool visible = true;
                // An alpha plane, when the layer has one, decides on its own. Otherwise a negative
                // transparent colour means every pixel is shown.
                if (const qv::TFrame* alpha = frame(layer, kAlpha, index))
                    visible = alpha->getPixel(x, y) != 0;
                else if (layer->getTransparentColor() >= 0)
                    visible = frame(layer, kColour, index)->getPixel(x, y) != layer->getTransparentColor();
                bytes[size_t(y) * size_t(width()) + size_t(x)] = visible ? 1 : 0;
            }
        return bytes;
    }

    // The counter is reset to 0 right before each call whose announcements are checked.
    int FSelectionEvents = 0;

private:
    qv::TProjectPartFactories FSaved;
};

// The reference combination of a selection with the pixels of several layers.
TMask combine(TMask selection, const std::vector<TMask>& layers, TSelectionModificationMode mode) {
    // smmSet starts from nothing and then adds each layer as smmAdd does. smmRemove drops pixels
    // shown in any layer, and smmAnd keeps only pixels shown in every layer. For a selected pixel
    // with layers {1, 0}, and gives 1 then 0.
    if (mode == TSelectionModificationMode::smmSet) std::fill(selection.begin(), selection.end(), 0);
    for (const TMask& layer : layers)
        for (size_t i = 0; i < selection.size(); ++i)
            switch (mode) {
            case TSelectionModificationMode::smmRemove:
                selection[i] = selection[i] && !layer[i];
                break;
            case TSelectionModificationMode::smmAnd:
                selection[i] = selection[i] && layer[i];
                break;
            default:
                selection[i] = selection[i] || layer[i];
            }
    return selection;
}

TEST_F(TSelectionUtilsProjectTest, aGroupSelectsByTheVisibleMembersAndALayerByItself) {
    qv::TProjectLayerStack& stack = FProject->getLayerStack();
    TProjectLayer* group = stack.appendLayer(TLayerType::ltGroup);
    TProjectLayer* shownMember = stack.appendLayer(TLayerType::ltMultiFrame);
    TProjectLayer* hiddenMember = stack.appendLayer(TLayerType::ltMultiFrame);
    TProjectLayer* imageMember = stack.appendLayer(TLayerType::ltSingleFrame);
    ASSERT_TRUE(group && shownMember && hiddenMember && imageMember);
    for (TProjectLayer* member : {shownMember, hiddenMember, imageMember}) {
        member->setParentId(group->getId());
        // Frame indices run from 1 to the frame count, so every frame of each member gets pixels.
        for (int32_t index = 1; index <= member->getFramePlanes()->getFrameCount(); ++index) {
            qv::TFrame& alpha = *frame(member, kAlpha, index);
            // Sparse pixels: a quarter of them shown.
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    alpha.setPixel(x, y, randomInt(0, 3) == 0 ? uint8_t(randomInt(1, 255)) : 0);
        }
    }
    // The hidden member still has pixels, so a result that took them in would fail the comparison
    // below.
    hiddenMember->setIsVisible(false);
    // Frame 2 is the one shown() and the selection read.
    FProject->setActiveFrameIndex(2);
    const TProjectLayer* top = layer(0);

    for (TSelectionModificationMode mode :
         {TSelectionModificationMode::smmAdd, TSelectionModificationMode::smmRemove,
          TSelectionModificationMode::smmSet, TSelectionModificationMode::smmAnd}) {
        for (int round = 0; round < 4; ++round) {
            setRandomSelection();
            const TMask before = mask();
            TSelectionUtils::selectByTransparency(*FProject, group, mode);
            // The group's result must equal the reference built from the visible members only. The
            // hidden member is left out.
            EXPECT_EQ(mask(), combine(before, {shown(shownMember), shown(imageMember)}, mode))
                << "mode " << int(mode);

            setRandomSelection();
            const TMask again = mask();
            TSelectionUtils::selectByTransparency(*FProject, top, mode);
            // A single layer is compared against its own shown pixels alone.
            EXPECT_EQ(mask(), combine(again, {shown(layer(0))}, mode)) << "mode " << int(mode);
        }
    }

    // A switched-off selection is switched on to take the pixels.
    selection().setActive(false);
    // reset also drops the backup, so the selection switched on below starts empty.
    selection().reset();
    TSelectionUtils::selectByTransparency(*FProject, group, TSelectionModificationMode::smmAdd);
    // The expected mask starts all unselected, since nothing was left to bring back.
    TMask empty(size_t(kWidth) * kHeight, 0);
    EXPECT_EQ(mask(),
              combine(empty, {shown(shownMember), shown(imageMember)}, TSelectionModificationMode::smmAdd));
}

TEST_F(TSelectionUtilsProjectTest, removingTheSelectionIsOneUndoableStep) {
    for (int round = 0; round < 6; ++round) {
        setRandomSelection();
        const TMask before = mask();
        const int32_t steps = history()->getCount();
        // Only announcements sent by the removal itself are counted.
        FSelectionEvents = 0;
        TSelectionUtils::removeSelection(*FProject);
        EXPECT_FALSE(selection().getActive());
        // Removal adds exactly one history step and announces the change exactly once.
        EXPECT_EQ(history()->getCount(), steps + 1);
        EXPECT_EQ(FSelectionEvents, 1);
        // Undo must bring back the exact mask, not just switch the selection on.
        qv::TOperationUtil::executeStandardUndo(FProject.get());
        EXPECT_TRUE(selection().getActive());
        EXPECT_EQ(mask(), before);
        qv::TOperationUtil::executeStandardRedo(FProject.get());
        EXPECT_FALSE(selection().getActive());
    }
    // Without a selection nothing is recorded.
    const int32_t steps = history()->getCount();
    TSelectionUtils::removeSelection(*FProject);
    EXPECT_EQ(history()->getCount(), steps);
}

TEST_F(TSelectionUtilsProjectTest, aSelectionWhoseUndoDataCannotBeWrittenStays) {
    setRandomSelection();
    const TMask before = mask();
    const int32_t steps = history()->getCount();
    // The names the next operations' data files take are folders with
    // something in them: no record can be written there.
    struct TDataFileNumbers : qv::TProcessedOperation {
        using qv::TProcessedOperation::peekNextDataFileNumber;
    };
    std::vector<std::filesystem::path> blocked;
    // The four numbers from the next one on each get a folder at the data file's name. The "taken"
    // subfolder keeps each folder non-empty.
    for (uint64_t n = TDataFileNumbers::peekNextDataFileNumber(), end = n + 4; n < end; ++n) {
        blocked.push_back(history()->getSaveDirectory() / ("qv_undo_" + std::to_string(n) + ".$$$"));
        std::filesystem::create_directories(blocked.back() / "taken");
    }
    // Earlier popups are dropped so only the failure's report is counted.
    FPopups.clear();
    TSelectionUtils::removeSelection(*FProject);
    // The blocking folders are removed right after the call, before any check runs.
    for (const auto& folder : blocked)
        std::filesystem::remove_all(folder);
    EXPECT_TRUE(selection().getActive());
    EXPECT_EQ(mask(), before);
    // A failed write leaves no history step, and the selection stays on with the same mask.
    EXPECT_EQ(history()->getCount(), steps);
    EXPECT_EQ(FPopups.size(), 1u) << "the failure is reported once";
}

TEST_F(TSelectionUtilsProjectTest, theSelectionIsLimitedToThePatternCellUnderThePosition) {
    ASSERT_TRUE(FProject->enablePatternDrawing(true));
    ASSERT_TRUE(FProject->isPatternDrawingEnabled());
    // Cells of the picture's old size, five by five.
    ASSERT_EQ(width(), kWidth * 5);
    for (const qv::TFloatPoint position :
         {qv::TFloatPoint::from(40.7, 20.2), qv::TFloatPoint::from(0.0, 0.0),
          qv::TFloatPoint::from(kWidth * 5 - 0.5, kHeight * 5 - 0.5), qv::TFloatPoint::from(58.0, 13.0)}) {
        selection().setActive(true);
        // The whole picture is selected with a 70 x 30 hole from (3, 3), so the kept cell can hold
        // unselected pixels too.
        selection().getMap()->fill(qv::TRectangle::fromValues(0, 0, width(), height()), true);
        selection().getMap()->fill(qv::TRectangle::fromValues(3, 3, 70, 30), false);
        selection().backup();
        const TMask before = mask();
        // The position check shows the reduction is recorded as a single step.
        const int32_t step = history()->getPosition();
        TSelectionUtils::reduceSelectionToMainPattern(*FProject, position);

        // The cell is found by truncating the position and rounding down to a multiple of the
        // original size. The corner position, just inside the bottom-right edge, picks the last
        // cell of the 5 x 5 grid.
        const int32_t cellX = int32_t(position.x()) / kWidth * kWidth;
        const int32_t cellY = int32_t(position.y()) / kHeight * kHeight;
        TMask expected = before;
        for (int32_t y = 0; y < height(); ++y)
            for (int32_t x = 0; x < width(); ++x)
                if (x < cellX || x >= cellX + kWidth || y < cellY || y >= cellY + kHeight)
                    expected[size_t(y) * size_t(width()) + size_t(x)] = 0;
        EXPECT_EQ(mask(), expected) << position.x() << "," << position.y();
        EXPECT_EQ(history()->getPosition(), step + 1) << "one undo step";
        // Undo restores the mask before the next position is tried.
        qv::TOperationUtil::executeStandardUndo(FProject.get());
        EXPECT_EQ(mask(), before);
    }

    // Without pattern drawing nothing changes.
    ASSERT_TRUE(FProject->enablePatternDrawing(false));
    selection().setActive(true);
    selection().getMap()->fill(qv::TRectangle::fromValues(0, 0, width(), height()), true);
    const TMask before = mask();
    const int32_t steps = history()->getCount();
    // With pattern drawing off, the mask is unchanged and no history step is recorded.
    TSelectionUtils::reduceSelectionToMainPattern(*FProject, qv::TFloatPoint::from(1.0, 1.0));
    EXPECT_EQ(mask(), before);
    EXPECT_EQ(history()->getCount(), steps);
}

TEST_F(TSelectionUtilsProjectTest, theSelectionHelpersTakeNoKeys) {
    setRandomSelection();
    const TMask before = mask();
    for (uint16_t key : {uint16_t(27), uint16_t(46), uint16_t(13), uint16_t(37)})
        for (bool down : {true, false})
            EXPECT_FALSE(TSelectionUtils::processKeyToggle(FProject.get(), nullptr, key, {}, down));
    EXPECT_EQ(mask(), before);
}

} // namespace
