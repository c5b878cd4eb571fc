/*
 * Tests removing and fixating a floating selection through the undoable
 * TFloatingSelectionRemoveOperation and TFloatingSelectionFixateOperation on a one-layer
 * indexed-colour project. The fixture builds a 20x16 project with five frames, fills it with
 * random indices from a fixed seed, and registers the floating selection project part. It also
 * installs an event handler that counts floating-state announcements and collects error texts.
 * lift() makes a float from a random mask over frames 2 and 4, snapshot() records what the float
 * holds, and the expect helpers compare the float, the pixel selection or the layer frames against
 * that record after execute, undo and redo. Failure paths are forced by occupying the next undo
 * data file names with folders or by truncating a written undo file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "canvas/laFloatingPixelsOverlay.h"
#include "document/layers/laProjectOverlays.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiFloatingSelectionFixateOperation.h"
#include "document/history/selection/hiFloatingSelectionRemoveOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestFolders.h"

namespace qvtest_floating_selection_remove_operation {

namespace {

using qv::TBooleanMap;
using qv::TFloatingPixelDefinition;
using qv::TFloatingSelectionFixateOperation;
using qv::TFloatingSelectionRemoveOperation;
using qv::TFrameContainerType;
using qv::TPoint;
using qv::TRectangle;

// Every layer and float read or write goes through this plane, except the alpha test, which adds a
// second plane.
constexpr auto kColour = TFrameContainerType::fctIndexedColor;

// Counts the floating-state announcements and the error notifications.
class TStateLog : public qv::TAppEventHandler {
public:
    // Holds references to the fixture's counters; TearDown frees the queue before the fixture
    // members go away.
    TStateLog(int& stateEvents, std::vector<std::string>& errors)
        : FStateEvents(stateEvents), FErrors(errors) {}
    // Only project events and notification events reach process(); all others pass this handler
    // by.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TProjectEvent*>(&event) ||
               dynamic_cast<const qv::TNotificationDisplayEvent*>(&event);
    }
    void process(qv::TAppEvent& event) override {
        if (auto* project = dynamic_cast<qv::TProjectEvent*>(&event)) {
            // One project event may carry several elements, so it counts once if any of them is
            // the floating-state change.
            if (project->getElements().contains(qv::TProjectEventElements::peFloatingSelectionStateChanged))
                ++FStateEvents;
        } else if (auto* note = dynamic_cast<qv::TNotificationDisplayEvent*>(&event)) {
            // Only error-kind notifications are kept, and their text is stored so tests can count
            // them and see them on failure.
            if (note->getKind() == qv::TNotificationKind::nkError) FErrors.push_back(note->getText());
        }
    }

private:
    int& FStateEvents;
    std::vector<std::string>& FErrors;
};

class FloatingRemoval : public qvtest::TSettingsFolderTest {
protected:
    static constexpr int32_t kWidth = 20;
    static constexpr int32_t kHeight = 16;
    static constexpr int32_t kFrames = 5;

    // The queue must exist before the handler is added, and the part factories are saved before
    // the floating part is registered so TearDown can restore them. Frames are numbered from 1.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TStateLog>(FStateEvents, FErrors));
        FSaved = qv::getProjectPartFactories();
        qv::registerFloatingSelectionProjectPart();
        FProject = std::make_unique<qv::TProject>();
        ASSERT_TRUE(FProject->setSize(kWidth, kHeight, kFrames));
        FProject->setActiveFrameIndex(1);
        qv::TProjectLayer& layer = *FProject->getLayerStack().getActiveLayer();
        layer.setTransparentColor(0);
        // The range starts at 1, so no layer pixel ever equals the layer's transparent index 0.
        std::uniform_int_distribution<int> index(1, 200);
        for (int32_t f = 1; f <= kFrames; ++f)
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    layer.getFramePlanes()->getFrame(kColour, f)->setPixel(x, y, uint8_t(index(FRandom)));
    }
    // Runs in the reverse order of SetUp: the project goes first, while the registered parts and
    // the queue still exist.
    void TearDown() override {
        FProject.reset();
        qv::setProjectPartFactories(FSaved);
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    TFloatingPixelDefinition& definition() { return *FProject->getFloatingPixelDefinition(); }
    qv::TProjectLayer& layer() { return *FProject->getLayerStack().getActiveLayer(); }
    // Copies one whole frame row by row, 20 * 16 = 320 bytes, so pixel (x, y) sits at y * 20 + x.
    std::vector<uint8_t> layerPixels(int32_t frame) {
        std::vector<uint8_t> bytes(size_t(kWidth * kHeight));
        layer().getFramePlanes()->getFrame(kColour, frame)->getPixels(0, 0, bytes.data(), kWidth * kHeight);
        return bytes;
    }
    // Yields nullptr if the overlay with that id is missing or is not a floating-pixels overlay.
    qv::TFloatingPixelsOverlay* overlay() {
        return dynamic_cast<qv::TFloatingPixelsOverlay*>(
            FProject->getLayerStack().getOverlays().find(qv::kProjectFloatingSelectionOverlayId));
    }

    // Lifts a random mask of frames 2 and 4 (copy, the layer keeps its pixels).
    void lift() {
        // The mask covers the whole canvas, but only cells in columns 4 to 16 and rows 3 to 10 can
        // be set, each with even odds.
        TBooleanMap mask;
        ASSERT_TRUE(mask.resize(kWidth, kHeight, false));
        mask.clear();
        std::bernoulli_distribution set(0.5);
        for (int32_t y = 3; y < 11; ++y)
            for (int32_t x = 4; x < 17; ++x)
                if (set(FRandom)) mask.setValue(x, y);
        // Lifts project frames 2 and 4 of the active layer, so the float holds two frames, and the
        // layer keeps its pixels.
        ASSERT_TRUE(definition().setup(FProject->getLayerStack(), {layer().getId()}, nullptr, {2, 4}, 1,
                                       kFrames, &mask));
        // Caption and opacity are given non-default values so the undo test can show they are not
        // restored.
        definition().getPixelData()->getLayers().front()->setCaption("caption");
        definition().getPixelData()->getLayers().front()->setOpacity(70);
        // Moves the float 2 pixels left and 1 down, and gives the overlay the same offset before
        // setting it up on the float's pixel data.
        definition().setOffset(TPoint{definition().getOffset().x - 2, definition().getOffset().y + 1});
        overlay()->setPlainModeOffset(definition().getOffset());
        overlay()->setUp(definition().getPixelDataRef());
    }

    // What a floating selection holds that the file keeps.
    struct TSnapshot {
        TRectangle area;
        std::vector<bool> mask;
        std::vector<int32_t> frameIndices;
        std::vector<std::vector<uint8_t>> frames;
        std::string id;
        int32_t transparent = 0;
    };
    // Copies the raw bytes of every floating colour frame, 1 to getFrameCount(), so after lift()
    // frames[0] is project frame 2 and frames[1] is frame 4.
    TSnapshot snapshot() {
        TSnapshot s;
        TFloatingPixelDefinition& d = definition();
        s.area = d.getProjectArea();
        for (int32_t y = 0; y < d.getSelectionMap()->getHeight(); ++y)
            for (int32_t x = 0; x < d.getSelectionMap()->getWidth(); ++x)
                s.mask.push_back(d.getSelectionMap()->getValue(x, y));
        s.frameIndices = d.getPixelData()->getFrameIndices();
        const auto& floatingLayer = *d.getPixelData()->getLayers().front();
        s.id = floatingLayer.getLayerId();
        s.transparent = floatingLayer.getFrameProvider()->getTransparentColorIndex();
        const qv::TFramePlanes& planes = *floatingLayer.getFrameProvider()->getSourceFramePlanes();
        for (int32_t i = 1; i <= planes.getFrameCount(); ++i) {
            const qv::TFrame& frame = *planes.getFrame(kColour, i);
            s.frames.emplace_back(frame.Picture.getPointer(),
                                  frame.Picture.getPointer() + frame.Picture.getSize());
        }
        return s;
    }
    void expectSnapshot(const TSnapshot& expected) {
        // Stops the test before snapshot() reads the selection map and pixel data of a float that
        // is not active.
        ASSERT_TRUE(definition().isActive());
        const TSnapshot actual = snapshot();
        EXPECT_EQ(actual.area, expected.area);
        EXPECT_EQ(actual.mask, expected.mask);
        EXPECT_EQ(actual.frameIndices, expected.frameIndices);
        EXPECT_EQ(actual.frames, expected.frames);
        EXPECT_EQ(actual.id, expected.id);
        EXPECT_EQ(actual.transparent, expected.transparent);
    }
    // The pixel selection equals the floating mask at the floating offset.
    void expectSelectionIsMask(const TSnapshot& s) {
        const qv::TPixelSelection& selection = FProject->getPixelSelection();
        ASSERT_TRUE(selection.getActive());
        ASSERT_NE(selection.getMap(), nullptr);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const int32_t mx = x - s.area.left, my = y - s.area.top;
                const bool inMask = mx >= 0 && my >= 0 && mx < s.area.width && my < s.area.height &&
                                    s.mask[size_t(my * s.area.width + mx)];
                ASSERT_EQ(selection.getMap()->getValue(x, y), inMask) << x << "," << y;
            }
    }

    // The layer frames after placing the float: under the mask, the floating
    // pixels that are not transparent (all of them without a transparent
    // colour) on the project frames 2 and 4; everything else as it was.
    void expectPlaced(const TSnapshot& placed, const std::vector<std::vector<uint8_t>>& original) {
        for (int32_t f = 1; f <= kFrames; ++f) {
            const std::vector<uint8_t> now = layerPixels(f);
            // Maps project frames to floating frames: 2 to 0, 4 to 1, and all others to -1, which
            // means the layer frame must be unchanged.
            const int32_t floatingFrame = f == 2 ? 0 : f == 4 ? 1 : -1;
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    // Mask coordinates can fall outside the area when the float hangs off the
                    // canvas. The bounds checks then treat those pixels as unmasked.
                    const int32_t mx = x - placed.area.left, my = y - placed.area.top;
                    const bool inMask = mx >= 0 && my >= 0 && mx < placed.area.width &&
                                        my < placed.area.height &&
                                        placed.mask[size_t(my * placed.area.width + mx)];
                    uint8_t expected = original[size_t(f - 1)][size_t(y * kWidth + x)];
                    if (inMask && floatingFrame >= 0) {
                        const uint8_t floating =
                            placed.frames[size_t(floatingFrame)][size_t(my * placed.area.width + mx)];
                        // A negative transparent index means there is no transparent colour, so
                        // every masked floating pixel is written.
                        if (placed.transparent < 0 || floating != placed.transparent) expected = floating;
                    }
                    ASSERT_EQ(now[size_t(y * kWidth + x)], expected) << f << ": " << x << "," << y;
                }
        }
    }
    // Frame f ends up at index f - 1.
    std::vector<std::vector<uint8_t>> allLayerPixels() {
        std::vector<std::vector<uint8_t>> result;
        for (int32_t f = 1; f <= kFrames; ++f)
            result.push_back(layerPixels(f));
        return result;
    }

    std::unique_ptr<qv::TProject> FProject;
    qv::TProjectPartFactories FSaved;
    int FStateEvents = 0;
    std::vector<std::string> FErrors;
    // The fixed seed makes the masks and pixel values the same on every run, which some checks
    // rely on.
    std::mt19937 FRandom{4128};
};

TEST_F(FloatingRemoval, nothingToRemoveWithoutAFloatingSelection) {
    // With no float, neither operation is created and nothing is announced.
    EXPECT_EQ(TFloatingSelectionRemoveOperation::execute(FProject.get(), false, true), nullptr);
    EXPECT_EQ(TFloatingSelectionFixateOperation::execute(FProject.get(), false), nullptr);
    EXPECT_EQ(FStateEvents, 0);
}

TEST_F(FloatingRemoval, undoBringsBackMaskOffsetFramesAndPixelsEveryTime) {
    lift();
    const TSnapshot before = snapshot();
    // By the test name, the second argument false drops the selection and the third true is passed
    // in every removal here.
    auto operation = TFloatingSelectionRemoveOperation::execute(FProject.get(), false, true);
    ASSERT_NE(operation, nullptr);
    EXPECT_FALSE(definition().isActive());
    EXPECT_FALSE(overlay()->isReady());
    // The removal announces once. Each later undo and redo also announces once, so two rounds
    // reach 1 + 2 * 2 = 5.
    EXPECT_EQ(FStateEvents, 1);
    // Two rounds show that the undo data can be read back more than once.
    for (int round = 0; round < 2; ++round) {
        operation->undo();
        EXPECT_TRUE(FErrors.empty());
        expectSnapshot(before);
        const auto& floatingLayer = *definition().getPixelData()->getLayers().front();
        // Caption and opacity are not kept: they come back as a fresh layer has them.
        EXPECT_EQ(floatingLayer.getCaption(), "");
        EXPECT_EQ(floatingLayer.getOpacity(), -1);
        // The overlay is placed again at the float's area corner and set up ready to draw.
        EXPECT_EQ(overlay()->getPlainModeOffset(), (TPoint{before.area.left, before.area.top}));
        EXPECT_TRUE(overlay()->isReady());
        EXPECT_TRUE(definition().getEnabled());
        operation->redo();
        EXPECT_FALSE(definition().isActive());
    }
    EXPECT_EQ(FStateEvents, 5);
}

TEST_F(FloatingRemoval, keepingTheSelectionLeavesTheMaskAtTheOffset) {
    lift();
    const TSnapshot before = snapshot();
    // With the second argument true, the pixel selection is left equal to the float's mask at the
    // float's offset, both after removal and after undo.
    auto operation = TFloatingSelectionRemoveOperation::execute(FProject.get(), true, true);
    ASSERT_NE(operation, nullptr);
    expectSelectionIsMask(before);
    operation->undo();
    expectSnapshot(before);
    expectSelectionIsMask(before);
}

// Dropping the float without keeping its mask switches the pixel selection
// off; undo brings the float back together with the selection it had.
TEST_F(FloatingRemoval, droppingTheSelectionResetsItAndUndoBringsItBack) {
    // The selection is switched on before lifting so that the float exists alongside an active
    // pixel selection.
    FProject->enablePixelSelection(true);
    lift();
    qv::TPixelSelection& selection = FProject->getPixelSelection();
    ASSERT_TRUE(selection.getActive());
    // A mask of its own, so that undo cannot pass by rebuilding it from the float.
    selection.getMap()->clear();
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (FRandom() % 3 == 0) selection.getMap()->setValue(x, y);
    // Records the hand-made mask row by row to compare it after each undo.
    std::vector<bool> bits;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            bits.push_back(selection.getMap()->getValue(x, y));
    auto operation = TFloatingSelectionRemoveOperation::execute(FProject.get(), false, true);
    ASSERT_NE(operation, nullptr);
    // Removing the float without keeping the mask turns the pixel selection off, and each redo
    // does the same again.
    EXPECT_FALSE(selection.getActive());
    for (int round = 0; round < 2; ++round) {
        operation->undo();
        EXPECT_TRUE(definition().isActive());
        ASSERT_TRUE(selection.getActive());
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(selection.getMap()->getValue(x, y), bits[size_t(y * kWidth + x)]) << x << "," << y;
        operation->redo();
        EXPECT_FALSE(selection.getActive());
    }
}

TEST_F(FloatingRemoval, aDamagedUndoFileIsReportedAndStillAnnounced) {
    lift();
    auto operation = TFloatingSelectionRemoveOperation::execute(FProject.get(), false, true);
    ASSERT_NE(operation, nullptr);
    // Cutting the last 100 bytes from the undo data file makes undo fail to read it.
    const std::vector<uint8_t> whole = qvtest::readWholeFile(operation->getDataFileName());
    qvtest::writeWholeFile(operation->getDataFileName(),
                           std::vector<uint8_t>(whole.begin(), whole.end() - 100));
    const int eventsBefore = FStateEvents;
    operation->undo();
    // Undo reports exactly one error notification, keeps the error text on the operation, and
    // still announces the state change once.
    EXPECT_EQ(FErrors.size(), 1u);
    EXPECT_FALSE(operation->getLatestError().empty());
    EXPECT_EQ(FStateEvents, eventsBefore + 1);
}

TEST_F(FloatingRemoval, anUnwritableUndoFileKeepsTheFloatingSelection) {
    lift();
    const TSnapshot before = snapshot();
    // The next data files cannot be made: folders stand in their place.
    const std::filesystem::path folder = FProject->getOperationHistory().getSaveDirectory();
    std::vector<std::filesystem::path> blockers;
    // The 64 file numbers from the next unused one are all taken by folders named like undo data
    // files, so the removal cannot write its data.
    for (uint64_t n = qv::TProcessedOperation::peekNextDataFileNumber(), end = n + 64; n < end; ++n) {
        blockers.push_back(folder / ("qv_undo_" + std::to_string(n) + ".$$$"));
        std::filesystem::create_directories(blockers.back());
    }
    // A removal that cannot save is not created: it reports one error and leaves the float and its
    // overlay as they were.
    EXPECT_EQ(TFloatingSelectionRemoveOperation::execute(FProject.get(), false, true), nullptr);
    EXPECT_EQ(FErrors.size(), 1u);
    expectSnapshot(before);
    EXPECT_TRUE(overlay()->isReady());
    // The folders are removed so that later tests can write undo files again.
    for (const auto& blocker : blockers)
        std::filesystem::remove(blocker);
}

TEST_F(FloatingRemoval, fixationPlacesThePixelsAndUndoTakesThemBack) {
    lift();
    const TSnapshot before = snapshot();
    // Keeps the layer frames from before fixation to check the placement and the undo against
    // them.
    std::vector<std::vector<uint8_t>> original;
    for (int32_t f = 1; f <= kFrames; ++f)
        original.push_back(layerPixels(f));
    auto operation = TFloatingSelectionFixateOperation::execute(FProject.get(), false);
    ASSERT_NE(operation, nullptr);
    // A fixation creates a frame operation for the pixels it writes to the layer.
    ASSERT_NE(operation->getFrameOperation(), nullptr);
    EXPECT_FALSE(definition().isActive());
    expectPlaced(before, original);
    operation->undo();
    // Undo restores every layer frame and also brings the float back as it was.
    for (int32_t f = 1; f <= kFrames; ++f)
        EXPECT_EQ(layerPixels(f), original[size_t(f - 1)]) << f;
    expectSnapshot(before);
    operation->redo();
    EXPECT_FALSE(definition().isActive());
    // After redo, frame 2 differs again, as expected with this seed: about half of the 104
    // possible mask cells carry random values.
    EXPECT_NE(layerPixels(2), original[1]);
}

TEST_F(FloatingRemoval, aFixationThatCannotRecordTheRemovalLeavesTheLayersAlone) {
    lift();
    const TSnapshot before = snapshot();
    std::vector<std::vector<uint8_t>> original;
    for (int32_t f = 1; f <= kFrames; ++f)
        original.push_back(layerPixels(f));
    const std::filesystem::path folder = FProject->getOperationHistory().getSaveDirectory();
    std::vector<std::filesystem::path> blockers;
    for (uint64_t n = qv::TProcessedOperation::peekNextDataFileNumber(), end = n + 64; n < end; ++n) {
        blockers.push_back(folder / ("qv_undo_" + std::to_string(n) + ".$$$"));
        std::filesystem::create_directories(blockers.back());
    }
    // Here fixation still returns an operation, but an empty one: the test expects an error, an
    // untouched float and untouched layer frames.
    auto operation = TFloatingSelectionFixateOperation::execute(FProject.get(), false);
    ASSERT_NE(operation, nullptr);
    EXPECT_TRUE(operation->isEmpty());
    EXPECT_FALSE(FErrors.empty());
    expectSnapshot(before);
    for (int32_t f = 1; f <= kFrames; ++f)
        EXPECT_EQ(layerPixels(f), original[size_t(f - 1)]) << f;
    for (const auto& blocker : blockers)
        std::filesystem::remove(blocker);
    // A second fixation, now recordable, writes the pixels once.
    const size_t historyBefore = size_t(FProject->getOperationHistory().getCount());
    // Once the folders are gone, the utility fixation succeeds and adds exactly one history entry.
    qv::TFloatingSelectionUtils::fixate(*FProject, false, false);
    EXPECT_FALSE(definition().isActive());
    EXPECT_EQ(size_t(FProject->getOperationHistory().getCount()), historyBefore + 1);
}

TEST_F(FloatingRemoval, placingCoversHalfOffCanvasFloatsAndFloatsWithoutTransparentColour) {
    struct TCase {
        const char* what;
        TPoint offset;
        int32_t transparent;
    };
    // The offset (-6, 12) leaves mask columns 0 to 5 off the left edge, and rows from 4 on below
    // the 16-row canvas. A transparent index of -1 means no transparent colour.
    const std::vector<TCase> cases = {
        {"half off the left and bottom edges", {-6, kHeight - 4}, 0},
        {"half off the right and top edges", {kWidth - 5, -3}, 0},
        {"no transparent colour: the whole masked rectangle", {3, 2}, -1},
        {"no transparent colour, half off the canvas", {-4, -4}, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case lifts a fresh float, then moves it and sets its transparent index before
        // taking the snapshot.
        lift();
        definition().setOffset(c.offset);
        definition().getPixelData()->getLayers().front()->getFrameProvider()->setTransparentColorIndex(
            c.transparent);
        const TSnapshot before = snapshot();
        const auto original = allLayerPixels();
        auto operation = TFloatingSelectionFixateOperation::execute(FProject.get(), false);
        ASSERT_NE(operation, nullptr);
        expectPlaced(before, original);
        // Undo and redo are each checked once more to show the placement repeats exactly from the
        // saved data.
        operation->undo();
        EXPECT_EQ(allLayerPixels(), original);
        expectSnapshot(before);
        operation->redo();
        expectPlaced(before, original);
        // The last undo brings the float back. Releasing it and tearing down the overlay lets the
        // next case lift from scratch.
        operation->undo();
        definition().release();
        overlay()->tearDown();
    }
}

TEST_F(FloatingRemoval, alphaFramesSurviveRemovalAndTransparentAlphaPlacesNothing) {
    // The alpha plane is added and filled before lift() so that the float takes its alpha frames
    // too.
    ASSERT_TRUE(FProject->getLayerStack().addAlphaPlane(8));
    constexpr auto kAlphaPlane = TFrameContainerType::fctAlpha;
    std::uniform_int_distribution<int> value(0, 255);
    for (int32_t f = 1; f <= kFrames; ++f)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                layer().getFramePlanes()->getFrame(kAlphaPlane, f)->setPixel(x, y, uint8_t(value(FRandom)));
    // Copies all bytes of one frame of the given plane from any frame planes.
    auto planeBytes = [](const qv::TFramePlanes& planes, TFrameContainerType type, int32_t index) {
        const qv::TFrame& frame = *planes.getFrame(type, index);
        return std::vector<uint8_t>(frame.Picture.getPointer(),
                                    frame.Picture.getPointer() + frame.Picture.getSize());
    };
    auto floatingPlanes = [&]() -> qv::TFramePlanes& {
        return *definition().getPixelData()->getLayers().front()->getFrameProvider()->getSourceFramePlanes();
    };
    lift();
    // The float must carry the alpha plane, or the comparisons below would test nothing.
    ASSERT_TRUE(definition().getPixelData()->getEnabledFramePlanes().contains(kAlphaPlane));
    const std::vector<uint8_t> alpha1 = planeBytes(floatingPlanes(), kAlphaPlane, 1);
    const std::vector<uint8_t> alpha2 = planeBytes(floatingPlanes(), kAlphaPlane, 2);
    auto removal = TFloatingSelectionRemoveOperation::execute(FProject.get(), false, true);
    ASSERT_NE(removal, nullptr);
    // Removal and undo bring back the float's alpha frames 1 and 2 byte for byte.
    removal->undo();
    ASSERT_TRUE(definition().isActive());
    EXPECT_EQ(planeBytes(floatingPlanes(), kAlphaPlane, 1), alpha1);
    EXPECT_EQ(planeBytes(floatingPlanes(), kAlphaPlane, 2), alpha2);

    // Fully transparent floating pixels leave both planes of the layer as they are.
    for (int32_t i = 1; i <= 2; ++i) {
        // Zeroes the alpha of both floating frames.
        qv::TFrame& alpha = *floatingPlanes().getFrame(kAlphaPlane, i);
        std::fill(alpha.Picture.getPointer(), alpha.Picture.getPointer() + alpha.Picture.getSize(),
                  uint8_t(0));
    }
    // Keeps both planes of every layer frame to show that fixation writes nothing.
    std::vector<std::vector<uint8_t>> colours, alphas;
    for (int32_t f = 1; f <= kFrames; ++f) {
        colours.push_back(planeBytes(*layer().getFramePlanes(), kColour, f));
        alphas.push_back(planeBytes(*layer().getFramePlanes(), kAlphaPlane, f));
    }
    auto fixation = TFloatingSelectionFixateOperation::execute(FProject.get(), false);
    ASSERT_NE(fixation, nullptr);
    // The fixation still ends the float, even though no pixel is placed.
    EXPECT_FALSE(definition().isActive());
    for (int32_t f = 1; f <= kFrames; ++f) {
        EXPECT_EQ(planeBytes(*layer().getFramePlanes(), kColour, f), colours[size_t(f - 1)]) << f;
        EXPECT_EQ(planeBytes(*layer().getFramePlanes(), kAlphaPlane, f), alphas[size_t(f - 1)]) << f;
    }
}

TEST_F(FloatingRemoval, fixatingOnlyLockedLayersIsRefusedWithAnError) {
    lift();
    const TSnapshot before = snapshot();
    const auto original = allLayerPixels();
    // With the only layer locked, the utility fixation refuses: one error, no new history entry,
    // and the float stays active.
    layer().setLocked(true);
    const int32_t historyBefore = FProject->getOperationHistory().getCount();
    qv::TFloatingSelectionUtils::fixate(*FProject, false, false);
    EXPECT_EQ(FErrors.size(), 1u);
    EXPECT_EQ(FProject->getOperationHistory().getCount(), historyBefore);
    expectSnapshot(before);
    // The lock is lifted before reading the frames, and they are exactly as they were before the
    // refusal.
    layer().setLocked(false);
    EXPECT_EQ(allLayerPixels(), original);
}

} // namespace

} // namespace qvtest_floating_selection_remove_operation
