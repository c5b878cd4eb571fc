// The active-frame copy that a stroke is recorded against follows every
// step of the history: after each step, its undo and its redo, a stroke made
// with the real painting tool and then undone puts back exactly the pixels
// it painted over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/layers/hiMultiLayerOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvActiveFrameCopy.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"

namespace qvtest_active_frame_copy {

using namespace qv;
using qvtest::activeFrameCopyDifferences;
using qvtest::TToolTestDriver;

namespace {

constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;
constexpr int32_t kWidth = 16;
constexpr int32_t kHeight = 12;
constexpr int32_t kFrames = 3;

// Pixels and current tables of every frame of every plane of every layer.
struct TPicture {
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<TRGBTable8> tables;
    friend bool operator==(const TPicture&, const TPicture&) = default;
};

TPicture pictureOf(const TProject& project) {
    TPicture picture;
    for (const auto& layer : project.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        const TFramePlanes& planes = *layer->getFramePlanes();
        for (int32_t index = 1; index <= planes.getFrameCount(); ++index)
            for (TFrameContainerType plane : {kColour, kAlpha})
                if (const TFrame* frame = planes.getFrame(plane, index)) {
                    std::vector<uint8_t> bytes(size_t(frame->getWidth()) * size_t(frame->getHeight()));
                    for (int32_t y = 0; y < frame->getHeight(); ++y)
                        frame->getPixels(0, y, bytes.data() + size_t(y) * size_t(frame->getWidth()),
                                         frame->getWidth());
                    picture.pixels.push_back(std::move(bytes));
                    TRGBTable8 table = *frame->getRgbTablePtr();
                    for (TRGBTableEntry& entry : table)
                        entry.padder = 0;
                    picture.tables.push_back(table);
                }
    }
    return picture;
}

// How many pixels of the two pictures differ.
size_t pixelsThatDiffer(const TPicture& a, const TPicture& b) {
    size_t count = 0;
    for (size_t p = 0; p < std::min(a.pixels.size(), b.pixels.size()); ++p)
        for (size_t i = 0; i < std::min(a.pixels[p].size(), b.pixels[p].size()); ++i)
            if (a.pixels[p][i] != b.pixels[p][i]) ++count;
    return count;
}

class TActiveFrameCopy : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
        ASSERT_TRUE(project().setSize(kWidth, kHeight, kFrames));
        FDriver->framework().setPaintMode(TPaintMode::PMReplace);
        getCurrentBrush()->createRectangle(2, 2);
        FDriver->select(TToolIdentifier::tlPaintContinuous);
        FRandom.seed(uint32_t(GetParam()));
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
    }

    TProject& project() { return FDriver->project(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    TProjectLayer& layer() { return *project().getLayerStack().getActiveLayer(); }
    int random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }

    // Random pixels and a random table in every frame; alpha levels with
    // zeros among them when alpha is on. Then frame 1 is the active one, as
    // a freshly opened project has it, and the history is empty.
    void fillRandomly(bool alpha) {
        ASSERT_TRUE(project().setSize(kWidth, kHeight, kFrames));
        ASSERT_TRUE(project().enableAlpha(alpha, 8));
        TFramePlanes& planes = *layer().getFramePlanes();
        for (int32_t index = 1; index <= planes.getFrameCount(); ++index) {
            TFrame& colours = *planes.getFrame(kColour, index);
            TRGBTable8 table{};
            for (TRGBTableEntry& entry : table)
                entry = {uint8_t(random(0, 255)), uint8_t(random(0, 255)), uint8_t(random(0, 255)), 0};
            colours.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    colours.setPixel(x, y, uint8_t(random(0, 255)));
            if (TFrame* levels = planes.getFrame(kAlpha, index))
                for (int32_t y = 0; y < kHeight; ++y)
                    for (int32_t x = 0; x < kWidth; ++x)
                        levels->setPixel(x, y, random(0, 2) == 0 ? 0 : uint8_t(random(1, 255)));
        }
        layer().setIndexedColorTablesEqual(layer().scanIfIndexedColorTablesEqual());
        project().setActiveFrameIndex(2);
        project().setActiveFrameIndex(1);
        history().clear();
    }

    // A stroke with the painting tool over a random path, in a random colour;
    // true when it recorded a step.
    bool stroke() {
        getCurrentBrush()->setColors(uint8_t(random(0, 255)), 0);
        std::vector<TFloatPoint> path;
        for (int n = random(2, 5); n > 0; --n)
            path.push_back(TFloatPoint::from(random(0, project().getWidth() * 10 - 1) / 10.0,
                                             random(0, project().getHeight() * 10 - 1) / 10.0));
        const int32_t position = history().getPosition();
        FDriver->drag(path);
        return history().getPosition() == position + 1 && history().getCount() == position + 2;
    }

    // Strokes and undoes the stroke: every pixel and table must be back.
    void strokeAndUndoRestore() {
        EXPECT_EQ(activeFrameCopyDifferences(project()), "") << "the copy before the stroke";
        const TPicture before = pictureOf(project());
        ASSERT_TRUE(stroke());
        ASSERT_TRUE(history().undo(nullptr));
        const TPicture after = pictureOf(project());
        EXPECT_TRUE(after == before) << pixelsThatDiffer(before, after) << " pixels wrong after the undo";
        EXPECT_EQ(activeFrameCopyDifferences(project()), "") << "the copy after the stroke's undo";
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    std::mt19937 FRandom;
};

struct TStepCase {
    std::string name;
    bool alpha;
    // Makes the change and records it as one step.
    std::function<void(TActiveFrameCopy&, TProject&)> step;
};

std::vector<TStepCase> stepCases() {
    return {
        {"spare-frame swap", false,
         [](TActiveFrameCopy&, TProject& project) {
             ASSERT_TRUE(project.createSpareFrame());
             TFrame* spare = project.getSpareFrame(kColour);
             for (int32_t y = 0; y < spare->getHeight(); ++y)
                 for (int32_t x = 0; x < spare->getWidth(); ++x)
                     spare->setPixel(x, y, uint8_t(x * 7 + y * 13));
             TProjectLayer* layer = project.getLayerStack().getActiveLayer();
             ASSERT_TRUE(project.swapFrameWithSpareFrame(layer, project.getActiveFrameIndex()));
             TOperationUtil::saveSimpleOperation(&project, TSimpleOperationType::sotSpareFrameSwap,
                                                 project.getActiveFrameIndex(),
                                                 project.getActiveFrameIndex());
         }},
        {"frame reversal 1-2", false,
         [](TActiveFrameCopy&, TProject& project) {
             project.revertFrames(1, 2, TFrameLayerSelection::flsAll);
         }},
        {"frame reversal 1-3 with alpha", true,
         [](TActiveFrameCopy&, TProject& project) {
             project.revertFrames(1, 3, TFrameLayerSelection::flsAll);
         }},
        {"palette change", false,
         [](TActiveFrameCopy&, TProject& project) {
             const int32_t frame = project.getActiveFrameIndex();
             const std::string id = project.getActiveLayerId();
             TRGBTable8 table = *project.getSelectedFramePlane(kColour)->getRgbTablePtr();
             std::reverse(table.begin(), table.end());
             project.setColorPalette(id, frame, table, TFramePaletteStorageMode::fpsBackupCurrent, false);
             TOperationUtil::savePaletteOperation(&project, id, frame, true);
         }},
        {"resize", true,
         [](TActiveFrameCopy&, TProject& project) {
             auto operation =
                 std::make_unique<TMultiLayerOperation>(&project.getOperationHistory(), "Resize");
             ASSERT_TRUE(operation->store());
             ASSERT_TRUE(project.setSize(kWidth - 3, kHeight + 2, kFrames));
             project.getOperationHistory().append(std::move(operation));
         }},
        {"zero-alpha recolouring", true,
         [](TActiveFrameCopy&, TProject& project) {
             project.getLayerStack().getActiveLayer()->setTransparentColor(200);
             project.applyTransparentColorForZeroAlpha(true);
         }},
    };
}

// After a step, after its undo, after its redo and after its undo through
// the windows' connector (as the menu does it), a stroke and its undo leave
// every pixel as it was before the stroke; the copy equals the active frame
// at each of these points.
TEST_P(TActiveFrameCopy, aStrokeAfterAnyStepUndoesToThePictureBeforeIt) {
    enum class TThen { step, undo, redo, standardUndo };
    for (const TStepCase& entry : stepCases())
        for (TThen then : {TThen::step, TThen::undo, TThen::redo, TThen::standardUndo}) {
            SCOPED_TRACE(entry.name + (then == TThen::step   ? ""
                                       : then == TThen::undo ? ", undone"
                                       : then == TThen::redo ? ", undone and redone"
                                                             : ", undone through the connector"));
            ASSERT_NO_FATAL_FAILURE(fillRandomly(entry.alpha));
            const TPicture start = pictureOf(project());
            ASSERT_NO_FATAL_FAILURE(entry.step(*this, project()));
            ASSERT_EQ(history().getCount(), 2) << "one step";
            ASSERT_FALSE(pictureOf(project()) == start) << "the step changed nothing";
            if (then != TThen::step) {
                if (then == TThen::standardUndo) {
                    TOperationUtil::executeStandardUndo(&project());
                } else {
                    ASSERT_TRUE(history().undo(nullptr));
                }
                ASSERT_EQ(history().getPosition(), 0);
                EXPECT_TRUE(pictureOf(project()) == start);
            }
            if (then == TThen::redo) {
                ASSERT_TRUE(history().redo(nullptr));
            }
            strokeAndUndoRestore();
            if (project().isSpareFrameEnabled()) project().deleteSpareFrame();
            history().clear();
        }
}

// A step that changes the active frame and records nothing of its own.
class TPaintingStep : public TProcessedOperation {
public:
    TPaintingStep(TOperationHistory* history, bool failUndo)
        : TProcessedOperation(history, ""), FFailUndo(failUndo) {}
    void undo() override {
        paint(1);
        // A step that fails after it changed the frame.
        if (FFailUndo) throw EOperationStepFailed("undo failed half way");
    }
    void redo() override { paint(2); }
    static void paint(uint8_t colour) { getCurrentProject()->getSelectedFramePlane(kColour)->fill(colour); }

private:
    bool FFailUndo;
};

// The copy is made when a step ends: when it is appended, when the combined
// step it belongs to is closed, and after an undo or redo, also one that
// failed half way.
TEST(TActiveFrameCopyHistory, everyStepEndLeavesTheCopyEqualToTheFrame) {
    createAppEventQueue();
    {
        TProject project;
        setCurrentProject(&project);
        ASSERT_TRUE(project.setSize(8, 6, 2));
        project.backupActiveFrameData();
        TOperationHistory& history = project.getOperationHistory();

        TPaintingStep::paint(5);
        history.append(std::make_unique<TPaintingStep>(&history, false));
        EXPECT_EQ(activeFrameCopyDifferences(project), "") << "after the append";

        ASSERT_TRUE(history.openCombinedOperation());
        TPaintingStep::paint(6);
        history.append(std::make_unique<TPaintingStep>(&history, false));
        TPaintingStep::paint(7);
        history.closeCombinedOperation();
        EXPECT_EQ(activeFrameCopyDifferences(project), "") << "after the close";

        EXPECT_TRUE(history.undo(nullptr));
        EXPECT_EQ(activeFrameCopyDifferences(project), "") << "after the undo";
        EXPECT_TRUE(history.redo(nullptr));
        EXPECT_EQ(activeFrameCopyDifferences(project), "") << "after the redo";

        history.append(std::make_unique<TPaintingStep>(&history, true));
        const int32_t position = history.getPosition();
        EXPECT_FALSE(history.undo(nullptr));
        EXPECT_EQ(history.getPosition(), position);
        EXPECT_EQ(activeFrameCopyDifferences(project), "") << "after the failed undo";
        setCurrentProject(nullptr);
    }
    freeAppEventQueue();
}

// Refuses every undo, as a tool does while a change of its own is open.
class TRefuseUndo : public TAppEventHandler {
public:
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TOperationHistoryEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        auto& historyEvent = static_cast<TOperationHistoryEvent&>(event);
        if (historyEvent.operationEventType == TOperationEventType::oetBeforeUndo)
            historyEvent.abortOperation = true;
    }
};

// An undo refused before its first step changed nothing: the copy keeps the
// picture from before the open change, which is recorded against it later.
TEST(TActiveFrameCopyHistory, aRefusedUndoLeavesTheCopyAsItWas) {
    createAppEventQueue();
    {
        TProject project;
        setCurrentProject(&project);
        ASSERT_TRUE(project.setSize(8, 6, 1));
        TPaintingStep::paint(5);
        project.backupActiveFrameData();
        TOperationHistory& history = project.getOperationHistory();
        history.append(std::make_unique<TPaintingStep>(&history, false));
        // A tool paints its preview into the frame, not yet recorded.
        TPaintingStep::paint(9);
        getAppEventQueue()->addHandler(std::make_unique<TRefuseUndo>());
        const int32_t position = history.getPosition();
        EXPECT_FALSE(history.undo(nullptr));
        EXPECT_EQ(history.getPosition(), position);
        EXPECT_EQ(project.getPlaneBackupFrame(kColour)->getPixel(3, 3), 5);
        EXPECT_EQ(project.getSelectedFramePlane(kColour)->getPixel(3, 3), 9);
        setCurrentProject(nullptr);
    }
    freeAppEventQueue();
}

INSTANTIATE_TEST_SUITE_P(Seeds, TActiveFrameCopy, ::testing::Range(1, 9));

} // namespace

} // namespace qvtest_active_frame_copy
