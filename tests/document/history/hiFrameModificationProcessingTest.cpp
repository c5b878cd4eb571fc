/*
 * Checks how TFrameModificationProcessing turns a change to a layer's frame into one recorded
 * history step, and how TPixelSelectionModificationProcessing does the same for the selection
 * mask. The fixture swaps in canvas modification services that change no pixels and only count
 * calls and note their arguments in the global gCalls. Tests can then check which service ran and
 * with which frames, map and area. A typical test backs up the frame data, paints, processes an
 * area, then appends the recorded step and checks undo and redo byte by byte. The stereo tests
 * rebuild the project under factories that give it a stereo processor reporting stereo drawing as
 * on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "core/apBooleanMap.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationTestProject.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/selection/apPixelSelection.h"

namespace qvtest_frame_modification_processing {

using qv::TBitmapOperation;
using qv::TCanvasModificationProcessingOptions;
using qv::TCanvasModificationServices;
using qv::TFrameContainerType;
using qv::TFrameModificationProcessing;
using qv::TPlaneTypeSet;
using qv::TRectangle;
using O = qv::TCanvasModificationProcessingOption;

namespace {

// What the installed services were called with.
struct TServiceCalls {
    // Call counts per service; SetUp resets them, and tests that process more than once reset them
    // between runs.
    int antiAlias = 0;
    int stereo = 0;
    int broker = 0;
    // Arguments of the latest anti-alias or stereo call; both services write these same fields, so
    // they show only the last service that ran.
    const qv::TFrame* colorFrame = nullptr;
    const qv::TFrame* alphaFrame = nullptr;
    const qv::TBooleanMap* modificationMap = nullptr;
    TRectangle area;
    // Starts true so that a test can see the stereo service was handed false.
    bool updateBackupData = true;
    // Address of the stereo processor the service received; compared with the address of
    // gStereoProcessorStandIn.
    const void* processor = nullptr;
};
// Global because the service lambdas capture nothing and write here; reset in SetUp before the
// services are installed.
TServiceCalls gCalls;
// The area the anti-alias service always reports. Tests expect it to be merged into the result, so
// a result that contains it shows that the service ran and its area was used.
const TRectangle kAntiAliased = TRectangle::fromValues(0, 0, 2, 1);
// Horizontal offset of the twin area that the recalculateRequiredSize service adds to the right of
// the source.
constexpr int32_t kStereoShift = 6;

// Builds services that record their calls instead of changing pixels. Only the anti-alias, stereo
// and canvas-change services count calls; the size service just widens the area.
TCanvasModificationServices recordingServices() {
    TCanvasModificationServices services;
    // Returns kAntiAliased whatever it is given, so the caller's result shows whether that area
    // was merged in.
    services.antiAliasFrameArea = [](qv::TFrame* colour, qv::TFrame* alpha, const qv::TFrame*,
                                     const qv::TFrame*, qv::TBooleanMap* map, const qv::TBooleanMap*,
                                     const TRectangle& area) {
        ++gCalls.antiAlias;
        gCalls.colorFrame = colour;
        gCalls.alphaFrame = alpha;
        gCalls.modificationMap = map;
        gCalls.area = area;
        return kAntiAliased;
    };
    // Changes no pixels and returns nothing; it only records what the processing handed it,
    // including the updateBackupData flag.
    services.applyStereoDrawingAsCopy = [](qv::TStereoDrawProcessor& processor, qv::TFrame* colour,
                                           qv::TFrame* alpha, const qv::TBooleanMap* map,
                                           const TRectangle& area, bool updateBackupData) {
        ++gCalls.stereo;
        gCalls.processor = &processor;
        gCalls.colorFrame = colour;
        gCalls.alphaFrame = alpha;
        gCalls.modificationMap = map;
        gCalls.area = area;
        gCalls.updateBackupData = updateBackupData;
    };
    // Widens the area to cover its copy kStereoShift pixels to the right: (2,3,4,5) moves to
    // (8,3,4,5), and the union is (2,3,10,5).
    services.recalculateRequiredSize = [](qv::TStereoDrawProcessor&, const TRectangle& area) {
        TRectangle twin = area;
        twin.move(kStereoShift, 0);
        return twin.include(area);
    };
    // Counted in gCalls.broker; the stereo test expects zero, so the change must reach the twin
    // only through the stereo copy.
    services.processCanvasChange = [](qv::TProject&, const std::string&, int32_t, qv::TBitmapBrush*,
                                      TRectangle&, qv::TCombinedOperation*) { ++gCalls.broker; };
    return services;
}

// Stands for the stereo processor, whose class another subsystem defines;
// only its address is passed around.
int gStereoProcessorStandIn = 0;

// Relies on the shared operation test project for FProject, the history and the paint and pixel
// helpers, and adds the swapping and restoring of global services, factories and the anti-alias
// preset.
class TFrameModificationProcessingTest : public qvtest::TOperationTestProject {
protected:
    // The globals are saved before the recorders are installed so TearDown can put them back. The
    // recorders go in before the base SetUp, so the project exists only while they are active.
    void SetUp() override {
        FSavedFactories = qv::getProjectPartFactories();
        FSavedServices = qv::getCanvasModificationServices();
        FSavedAntiAlias = qv::appPresets.antiAlias;
        gCalls = TServiceCalls{};
        qv::setCanvasModificationServices(recordingServices());
        TOperationTestProject::SetUp();
    }
    // The project is torn down first, so it is destroyed while the same factories and services are
    // still in place that it was created with.
    void TearDown() override {
        TOperationTestProject::TearDown();
        qv::setProjectPartFactories(FSavedFactories);
        qv::setCanvasModificationServices(FSavedServices);
        qv::appPresets.antiAlias = FSavedAntiAlias;
    }

    // A new project whose stereo drawing is on.
    void useStereoProject() {
        // Starts from the saved factories so that only the two stereo entries differ.
        qv::TProjectPartFactories factories = FSavedFactories;
        // The empty deleter keeps the project from freeing the static int when it drops the part;
        // the pointer is only carried and compared.
        factories.createStereoDrawProcessor = [](qv::TProject&) {
            return qv::TProjectPartPtr<qv::TStereoDrawProcessor>(
                reinterpret_cast<qv::TStereoDrawProcessor*>(&gStereoProcessorStandIn),
                [](qv::TStereoDrawProcessor*) {});
        };
        factories.isStereoDrawingEnabled = [](const qv::TStereoDrawProcessor&) { return true; };
        qv::setProjectPartFactories(factories);
        // The current project was built under the old factories, so it is replaced by a new one
        // made under the stereo ones.
        TOperationTestProject::TearDown();
        TOperationTestProject::SetUp();
        ASSERT_TRUE(FProject->isStereoDrawingEnabled());
    }

    // Processes a recorded change and appends what was recorded.
    TRectangle processAndAppend(TPlaneTypeSet planes, const TRectangle& area,
                                TCanvasModificationProcessingOptions options = {}) {
        // true turns recording on; the change is processed in frame 1 of the active layer.
        TFrameModificationProcessing processing(FProject.get(), true, planes);
        const TRectangle result = processing.processModification(layerId(), 1, area, options);
        // The step is moved into the history only when one was recorded, so an area that changed
        // nothing leaves the step count as it was.
        if (processing.hasRecordedOperation()) history().append(processing.consumeRecordedOperation());
        return result;
    }

    // The pixel area of the one frame operation that the step recorded.
    static TRectangle storedArea(const qv::TCombinedOperation& step) {
        if (step.getCount() != 1) return TRectangle::fromValues(-1, -1, 0, 0);
        auto* frames = dynamic_cast<qv::TMultiFrameOperation*>(step.getOperation(0));
        if (!frames || !frames->isSingleFrameBitmapModification())
            return TRectangle::fromValues(-1, -1, 0, 0);
        return frames->multiBitmapOperation->bitmapOperations.front()->getAffectedOverallArea();
    }

    qv::TProjectPartFactories FSavedFactories;
    TCanvasModificationServices FSavedServices;
    bool FSavedAntiAlias = false;
};

// Both planes of the test project; most tests process colour and alpha together.
const TPlaneTypeSet kBoth{qv::TFrameContainerType::fctIndexedColor, qv::TFrameContainerType::fctAlpha};

} // namespace

// An area left of and above the project, one starting at its right edge, and an empty one all clip
// to nothing. The result is then empty and no step is recorded, and the anti-alias service must
// not run even though its option is asked for.
TEST_F(TFrameModificationProcessingTest, anAreaOutsideTheProjectReturnsNothingAndRecordsNothing) {
    for (const TRectangle& area :
         {TRectangle::fromValues(-10, -10, 5, 5), TRectangle::fromValues(kWidth, 0, 3, 3), TRectangle{}}) {
        TFrameModificationProcessing processing(FProject.get(), true, kBoth);
        EXPECT_TRUE(processing.processModification(layerId(), 1, area, {O::fmpoAntiAliasing}).isEmpty());
        EXPECT_FALSE(processing.hasRecordedOperation());
    }
    EXPECT_EQ(gCalls.antiAlias, 0);
}

// Paint, process, undo, redo over random areas: every byte comes back.
TEST_F(TFrameModificationProcessingTest, aRecordedStepUndoesAndRedoesEveryByte) {
    // Coordinates reach six pixels past each edge, so some areas lie partly or wholly outside the
    // project.
    std::uniform_int_distribution<int> coordinate(-6, kWidth + 6);
    for (int round = 0; round < 40; ++round) {
        // The backup is the before state that the processing compares the frame with and stores
        // for undo; it is renewed every round.
        FProject->backupActiveFrameData();
        const TBytes colourBefore = pixels(kColour, 1);
        const TBytes alphaBefore = pixels(kAlpha, 1);
        const TRectangle area = TRectangle::fromDots(coordinate(FRandom), coordinate(FRandom),
                                                     coordinate(FRandom), coordinate(FRandom));
        TRectangle clipped = area;
        // The painted area is clipped the same way the processing clips, so the two can be
        // compared.
        clipped.clip(kWhole);
        if (!clipped.isEmpty()) {
            paint(kColour, 1, clipped);
            paint(kAlpha, 1, clipped);
        }
        const TBytes colourAfter = pixels(kColour, 1);
        const TBytes alphaAfter = pixels(kAlpha, 1);
        const int32_t steps = history().getCount();

        const TRectangle result = processAndAppend(kBoth, area);
        // A wholly outside area gives an empty result and adds no step, and undo is not tried.
        if (clipped.isEmpty()) {
            EXPECT_TRUE(result.isEmpty());
            EXPECT_EQ(history().getCount(), steps);
            continue;
        }
        // No service widens the area here, so the result must be exactly the clipped area.
        ASSERT_EQ(result, clipped);
        ASSERT_EQ(history().getCount(), steps + 1);
        // Undo must bring back the bytes as they were before painting, and redo the painted bytes,
        // in both planes.
        qv::TOperationUtil::executeStandardUndo(FProject.get());
        ASSERT_EQ(pixels(kColour, 1), colourBefore) << round;
        ASSERT_EQ(pixels(kAlpha, 1), alphaBefore) << round;
        qv::TOperationUtil::executeStandardRedo(FProject.get());
        ASSERT_EQ(pixels(kColour, 1), colourAfter) << round;
        ASSERT_EQ(pixels(kAlpha, 1), alphaAfter) << round;
    }
    // No error popup may have appeared in any round.
    EXPECT_TRUE(eventsOf(qvtest::TLoggedEvent::TKind::popup).empty());
}

// Nothing was painted, so the frame still equals its backup. The whole area still comes back as
// the result, but no step is recorded.
TEST_F(TFrameModificationProcessingTest, aChangeThatChangedNothingRecordsNothing) {
    TFrameModificationProcessing processing(FProject.get(), true, kBoth);
    EXPECT_EQ(processing.processModification(layerId(), 1, kWhole, {}), kWhole);
    EXPECT_FALSE(processing.hasRecordedOperation());
}

// With recording off the area is still clipped to the project: (-2,3,6,100) becomes
// (0,3,4,kHeight-3). consumeRecordedOperation then answers null.
TEST_F(TFrameModificationProcessingTest, withoutRecordingOnlyTheAreaComesBack) {
    paint(kColour, 1, kWhole);
    TFrameModificationProcessing processing(FProject.get(), false, kBoth);
    EXPECT_EQ(processing.processModification(layerId(), 1, TRectangle::fromValues(-2, 3, 6, 100), {}),
              TRectangle::fromValues(0, 3, 4, kHeight - 3));
    EXPECT_FALSE(processing.hasRecordedOperation());
    EXPECT_EQ(processing.consumeRecordedOperation(), nullptr);
}

TEST_F(TFrameModificationProcessingTest, pixelsOutsideTheSelectionArePutBackBeforeRecording) {
    const TRectangle selected = TRectangle::fromValues(6, 4, 9, 7);
    // The same paint is processed with and without the restore option. Without it every painted
    // pixel stays and the step covers the whole project.
    for (bool restore : {true, false}) {
        SCOPED_TRACE(restore);
        // The mask is resized, switched on, cleared and refilled each round, so the second round
        // starts from the same selection.
        FProject->getPixelSelection().resize(qv::TPoint{kWidth, kHeight});
        FProject->enablePixelSelection(true);
        FProject->getPixelSelection().clear();
        FProject->getPixelSelection().getMap()->fill(selected, true);
        FProject->backupActiveFrameData();
        const TBytes colourBefore = pixels(kColour, 1);
        const TBytes alphaBefore = pixels(kAlpha, 1);
        paint(kColour, 1, kWhole);
        paint(kAlpha, 1, kWhole);
        const TBytes colourPainted = pixels(kColour, 1);

        TFrameModificationProcessing processing(FProject.get(), true, kBoth);
        TCanvasModificationProcessingOptions options;
        if (restore) options.include(O::cmpoRestorByPixelSelection);
        EXPECT_EQ(processing.processModification(layerId(), 1, kWhole, options), kWhole);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const size_t i = size_t(y * kWidth + x);
                // A pixel keeps its painted colour when nothing is restored or it lies inside the
                // selected rectangle; otherwise it must be back at its value before painting.
                const bool kept = !restore || selected.isInArea(x, y);
                ASSERT_EQ(pixels(kColour, 1)[i], kept ? colourPainted[i] : colourBefore[i]) << x << "," << y;
                if (!kept) {
                    // Alpha is checked only where pixels were restored.
                    ASSERT_EQ(pixels(kAlpha, 1)[i], alphaBefore[i]) << x << "," << y;
                }
            }
        auto step = processing.consumeRecordedOperation();
        ASSERT_EQ(step->getCount(), 1);
        // With restore on, only the selected rectangle still differs from the backup, so the
        // stored area shrinks to it; without restore it is the whole project.
        EXPECT_EQ(storedArea(*step), restore ? selected : kWhole);
        // Puts the colour plane back to its bytes before painting, so the next round paints over
        // the same start.
        FProject->getLayerStack()
            .getActiveLayer()
            ->getFramePlanes()
            ->getFrame(kColour, 1)
            ->setPixels(0, 0, colourBefore.data(), kWidth * kHeight);
    }
}

// Anti-aliasing runs when the preset and the option are both on, and its
// area joins the result.
TEST_F(TFrameModificationProcessingTest, antiAliasingRunsOnlyWithThePresetAndTheOption) {
    const TRectangle area = TRectangle::fromValues(10, 10, 3, 3);
    struct TCase {
        bool preset;
        bool option;
    };
    // Three of the four combinations of preset and option; only the one with both on runs the
    // service.
    for (const TCase& c : {TCase{true, true}, TCase{true, false}, TCase{false, true}}) {
        SCOPED_TRACE(std::to_string(c.preset) + std::to_string(c.option));
        // Reset per case so that one case's call does not count in the next.
        gCalls = TServiceCalls{};
        qv::appPresets.antiAlias = c.preset;
        TFrameModificationProcessing processing(FProject.get(), false, kBoth);
        TCanvasModificationProcessingOptions options;
        if (c.option) options.include(O::fmpoAntiAliasing);
        const TRectangle result = processing.processModification(layerId(), 1, area, options);
        const bool runs = c.preset && c.option;
        EXPECT_EQ(gCalls.antiAlias, runs ? 1 : 0);
        TRectangle expected = area;
        // When the service runs, its reported area joins the result through include.
        if (runs) expected.include(kAntiAliased);
        EXPECT_EQ(result, expected);
        if (runs) {
            // The service must get the layer's real frame 1 planes and the project's modification
            // map, and the unwidened area.
            EXPECT_EQ(gCalls.colorFrame, &frame(kColour, 1));
            EXPECT_EQ(gCalls.alphaFrame, &frame(kAlpha, 1));
            EXPECT_EQ(gCalls.modificationMap, &FProject->getModificationMap());
            EXPECT_EQ(gCalls.area, area);
        }
    }
}

TEST_F(TFrameModificationProcessingTest, stereoCopyAddsItsTwinAreaAndRecordsIt) {
    useStereoProject();
    const TRectangle area = TRectangle::fromValues(2, 3, 4, 5);
    // The source and its twin are both painted, so both differ from the backup and the recorded
    // step must cover the widened area.
    paint(kColour, 1, area);
    TRectangle twin = area;
    twin.move(kStereoShift, 0);
    paint(kColour, 1, twin);
    const TRectangle result = processAndAppend(kBoth, area, {O::cmpoSimpleStereoDrawing, O::cmpoTileMapping});
    // Worked example: (2,3,4,5) and its twin at x=8 join to (2,3,10,5).
    EXPECT_EQ(result, TRectangle::fromValues(2, 3, 4 + kStereoShift, 5));
    EXPECT_EQ(gCalls.stereo, 1);
    EXPECT_EQ(gCalls.processor, &gStereoProcessorStandIn);
    EXPECT_EQ(gCalls.area, area);
    // The processing must pass false for updateBackupData to the stereo service.
    EXPECT_FALSE(gCalls.updateBackupData);
    EXPECT_EQ(gCalls.modificationMap, &FProject->getModificationMap());
    // One propagation only.
    EXPECT_EQ(gCalls.broker, 0);
    // The recorded step covers the source and its twin.
    auto* step = dynamic_cast<qv::TCombinedOperation*>(history().getOperation(history().getCount() - 1));
    ASSERT_NE(step, nullptr);
    // The stored bitmap area equals the widened result, not just the source area.
    EXPECT_EQ(storedArea(*step), result);

    // Without the option there is no copy.
    gCalls = TServiceCalls{};
    // Recording off and no stereo option: the area comes back unchanged and the stereo service is
    // not called.
    TFrameModificationProcessing processing(FProject.get(), false, kBoth);
    EXPECT_EQ(processing.processModification(layerId(), 1, area, {}), area);
    EXPECT_EQ(gCalls.stereo, 0);
}

// Editing the alpha plane alone, the colour frame handed on is the alpha frame.
TEST_F(TFrameModificationProcessingTest, editingAlphaAloneHandsTheAlphaFrameOnForColour) {
    useStereoProject();
    TFrameModificationProcessing processing(FProject.get(), false, TPlaneTypeSet{kAlpha});
    // Frame 2 is processed, so the check also shows the frame index reaches the service.
    processing.processModification(layerId(), 2, TRectangle::fromValues(1, 1, 1, 1),
                                   {O::cmpoSimpleStereoDrawing});
    // With only the alpha plane being edited, the alpha frame is handed on for both the colour and
    // the alpha argument.
    EXPECT_EQ(gCalls.colorFrame, &frame(kAlpha, 2));
    EXPECT_EQ(gCalls.alphaFrame, &frame(kAlpha, 2));

    TFrameModificationProcessing colourOnly(FProject.get(), false, TPlaneTypeSet{kColour});
    colourOnly.processModification(layerId(), 2, TRectangle::fromValues(1, 1, 1, 1),
                                   {O::cmpoSimpleStereoDrawing});
    // With only the colour plane being edited, each argument gets its own frame.
    EXPECT_EQ(gCalls.colorFrame, &frame(kColour, 2));
    EXPECT_EQ(gCalls.alphaFrame, &frame(kAlpha, 2));
}

// A record that cannot be written (a full disk) is not part of the step.
TEST_F(TFrameModificationProcessingTest, aStepWhoseRecordCannotBeWrittenRecordsNothing) {
    const std::filesystem::path folder = history().getSaveDirectory();
    // Read before anything is made, so the links below take the names the next operations' data
    // files will use.
    const uint64_t next = qv::TProcessedOperation::peekNextDataFileNumber();
    paint(kColour, 1, kWhole);
    TFrameModificationProcessing processing(FProject.get(), true, kBoth);
    // The operations made next take the numbers after the combined one's.
    for (uint64_t n = next; n < next + 6; ++n)
        std::filesystem::create_symlink("/dev/full", folder / ("qv_undo_" + std::to_string(n) + ".$$$"));
    processing.processModification(layerId(), 1, kWhole, {});
    EXPECT_FALSE(processing.hasRecordedOperation());
    // The failed write must be reported to the user in a popup.
    EXPECT_FALSE(eventsOf(qvtest::TLoggedEvent::TKind::popup).empty());
    // The links no operation took must not look like undo files to later tests.
    for (uint64_t n = next; n < next + 6; ++n) {
        // Errors are ignored, so a link that is already gone does not fail the test.
        std::error_code ignored;
        std::filesystem::remove(folder / ("qv_undo_" + std::to_string(n) + ".$$$"), ignored);
    }
}

// A mask that does not reach over the whole area selects nothing beyond its
// edge: those pixels are put back in every edited plane.
TEST_F(TFrameModificationProcessingTest, pixelsBeyondASmallerMaskArePutBack) {
    // The mask is 10 by 8 pixels with all of it selected, so it covers only the top left part of
    // the project.
    FProject->getPixelSelection().resize(qv::TPoint{10, 8});
    FProject->enablePixelSelection(true);
    FProject->getPixelSelection().selectAll();
    const TBytes colourBefore = pixels(kColour, 1);
    const TBytes alphaBefore = pixels(kAlpha, 1);
    paint(kColour, 1, kWhole);
    paint(kAlpha, 1, kWhole);
    TFrameModificationProcessing processing(FProject.get(), true, kBoth);
    processing.processModification(layerId(), 1, kWhole, {O::cmpoRestorByPixelSelection});
    for (TFrameContainerType plane : {kColour, kAlpha}) {
        const TBytes now = pixels(plane, 1);
        const TBytes& before = plane == kColour ? colourBefore : alphaBefore;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const size_t i = size_t(y * kWidth + x);
                // Inside the mask the painted pixels stay, so they must differ from the originals;
                // this needs painting to change every pixel. Outside they must be restored.
                if (x < 10 && y < 8)
                    ASSERT_NE(now[i], before[i]) << x << "," << y;
                else
                    ASSERT_EQ(now[i], before[i]) << x << "," << y;
            }
    }
    auto step = processing.consumeRecordedOperation();
    ASSERT_EQ(step->getCount(), 1);
    // Only the part of the project covered by the mask still differs, so the stored area is the 10
    // by 8 rectangle at the origin.
    EXPECT_EQ(storedArea(*step), TRectangle::fromValues(10, 8));
}

TEST_F(TFrameModificationProcessingTest, aSelectionChangeIsRecordedOverItsClippedArea) {
    qv::TPixelSelection& selection = FProject->getPixelSelection();
    selection.resize(qv::TPoint{kWidth, kHeight});
    FProject->enablePixelSelection(true);
    selection.clear();
    selection.getMap()->fill(TRectangle::fromValues(2, 2, 6, 6), true);
    // The backup holds the square from 2,2 to 7,7; the rectangle added below is the change that
    // processing compares with it.
    FProject->backupPixelSelection();
    // This rectangle reaches past the project's right and bottom edges, so the processed area is
    // clipped.
    const TRectangle added = TRectangle::fromValues(15, 10, 20, 20);
    selection.getMap()->fill(added, true);

    // An area wholly outside the project clips to nothing: the result is empty and no operation is
    // recorded.
    qv::TPixelSelectionModificationProcessing outside(FProject.get(), true);
    EXPECT_TRUE(outside.processModification(TRectangle::fromValues(-9, 0, 5, 5), {}).isEmpty());
    EXPECT_FALSE(outside.hasRecordedOperation());

    qv::TPixelSelectionModificationProcessing processing(FProject.get(), true);
    // The clipped area runs from 15,10 to the project's last pixel in each direction.
    const TRectangle clipped = TRectangle::fromDots(15, 10, kWidth - 1, kHeight - 1);
    EXPECT_EQ(processing.processModification(added, {O::cmpoPatternDrawing}), clipped);
    ASSERT_TRUE(processing.hasRecordedOperation());
    std::unique_ptr<qv::TPixelSelectionOperation> operation = processing.consumeRecordedOperation();
    // Consuming hands the operation over, so nothing is left to record after it.
    EXPECT_FALSE(processing.hasRecordedOperation());
    EXPECT_EQ(operation->getAffectedArea(), clipped);
    history().append(std::move(operation));
    // The backup is renewed to the current mask before undo, as it would be after the change had
    // been recorded.
    FProject->backupPixelSelection();
    qv::TOperationUtil::executeStandardUndo(FProject.get());
    // Point 20,12 lies only in the added rectangle, so undo clears it, and 3,3 in the original
    // square stays selected.
    EXPECT_FALSE(selection.getMap()->getValue(20, 12));
    EXPECT_TRUE(selection.getMap()->getValue(3, 3));
    qv::TOperationUtil::executeStandardRedo(FProject.get());
    EXPECT_TRUE(selection.getMap()->getValue(20, 12));

    // Without recording, the clipped area still comes back, but no operation is made.
    qv::TPixelSelectionModificationProcessing preview(FProject.get(), false);
    EXPECT_EQ(preview.processModification(added, {}), clipped);
    EXPECT_FALSE(preview.hasRecordedOperation());
}

} // namespace qvtest_frame_modification_processing
