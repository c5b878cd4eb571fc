/*
 * Tests the processing utilities that reshape a whole project: the guards for locked layers and
 * active tools, resizing, inserting and removing pixel columns and rows, scrolling, canvas and
 * frame flips and turns, and appending brush frames. The fixture builds a random project with
 * colour and alpha planes. It registers a message log on the app event queue and logging tools on
 * the tool manager. Each test takes byte-for-byte snapshots (TProjectShot) before and after a
 * command and across its undo and redo, and compares them with results computed independently from
 * each command's definition. A fixed-seed generator makes the random rounds repeat from run to
 * run.
 */
#include "mainwindow/suProcessingUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkProjectParts.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvFileSizeLimit.h"
#include "support/qvSettingsFolderTest.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

namespace qvtest_processing_utilities {

using namespace qv;

namespace {

using TBytes = std::vector<uint8_t>;
using TType = TProjectLayer::TLayerType;
// The indexed colour plane type, used for layer dimensions, palette lookups and the colour half of
// every snapshot.
constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;

// What the user was told: message boxes and notification banners.
struct TMessages {
    // Message box texts, in the order they were raised.
    std::vector<std::string> boxes;
    // The three notification vectors are appended together, so index i in each describes the same
    // banner.
    std::vector<std::string> notifications;
    std::vector<int32_t> notificationTimes;
    std::vector<TNotificationKind> notificationKinds;
};

// Event handler that the fixture registers on the app event queue; it turns popups and banners
// into entries in a TMessages the test can inspect.
class TMessageLog : public TAppEventHandler {
public:
    explicit TMessageLog(TMessages& messages) : FMessages(messages) {}
    // Claims only message popups and notification banners; every other event type is declined.
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr ||
               dynamic_cast<const TNotificationDisplayEvent*>(&event) != nullptr;
    }
    // The dynamic_cast chain decides which vectors get the event; a banner fills all three
    // notification vectors at once, which keeps them the same length.
    void process(TAppEvent& event) override {
        if (auto* box = dynamic_cast<TMessagePopupEvent*>(&event)) {
            FMessages.boxes.push_back(box->getText());
        } else if (auto* banner = dynamic_cast<TNotificationDisplayEvent*>(&event)) {
            FMessages.notifications.push_back(banner->getText());
            FMessages.notificationTimes.push_back(banner->getCloseTimeMs());
            FMessages.notificationKinds.push_back(banner->getKind());
        }
    }

private:
    // Holds a reference to the fixture's FMessages. Tests clear it by assigning {} to that same
    // object, so the reference stays valid for the whole test.
    TMessages& FMessages;
};

// Every byte of a layer's planes and its colour tables, frame by frame.
struct TLayerShot {
    // Layer id, so comparing two snapshots also checks that layers keep their identity and order.
    std::string id;
    int32_t width = 0;
    int32_t height = 0;
    // Negative means the layer has no transparent colour; the expectations below fall back to a
    // given fill colour in that case.
    int32_t transparentColor = -1;
    // One entry per frame, indexed from 0 for frame 1. Slot 0 holds the colour plane and slot 1
    // the alpha plane, in kAllPlaneTypes order. A plane the layer lacks stays an empty vector.
    std::vector<std::array<TBytes, 2>> pixels;
    // The colour plane's RGB table for each frame, so palette changes and their undo are compared
    // too.
    std::vector<TRGBTable8> tables;
    // Defaulted equality compares every field, so two equal shots agree on every byte and table.
    friend bool operator==(const TLayerShot&, const TLayerShot&) = default;
};

// Snapshot of the whole project: size, frame count, every layer with frames, and the pixel
// selection.
struct TProjectShot {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0;
    std::vector<TLayerShot> layers;
    bool selectionActive = false;
    // Row-major selection bits, one byte per pixel. Filled only while the selection is active and
    // has a map; otherwise empty.
    TBytes mask;
    friend bool operator==(const TProjectShot&, const TProjectShot&) = default;
};

// gtest finds this overload by argument lookup and prints it when an equality fails, so a failure
// shows a summary line instead of every byte.
void PrintTo(const TProjectShot& shot, std::ostream* os) {
    *os << shot.width << " x " << shot.height << ", " << shot.frameCount << " frames, " << shot.layers.size()
        << " layers";
}

// Copies a frame row by row into a width*height buffer, so pixel (x, y) sits at y*width+x. The
// size_t casts keep the product from overflowing int.
TBytes framePixels(const TFrame& frame) {
    TBytes bytes(size_t(frame.getWidth()) * size_t(frame.getHeight()));
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        frame.getPixels(0, y, bytes.data() + size_t(y) * size_t(frame.getWidth()), frame.getWidth());
    return bytes;
}

// A fake tool that records what the manager asks of it.
class TLoggingTool : public TCanvasTool {
public:
    TLoggingTool(TToolIdentifier id, std::vector<std::string>& log) : FId(id), FLog(log) {}
    TToolIdentifier getId() const override { return FId; }
    // The flag passed to stop is ignored; only the call itself is logged.
    void stop(bool) override { FLog.push_back("stop " + std::to_string(int(FId))); }
    void finish() override { FLog.push_back("finish " + std::to_string(int(FId))); }

private:
    TToolIdentifier FId;
    std::vector<std::string>& FLog;
};

// A project of two animation layers and an image layer, colour and alpha
// planes, random pixels and tables; the event queue logs what the user is
// told, and the tool manager holds logging tools.
class TProcessingUtilTest : public qvtest::TSettingsFolderTest {
protected:
    // An 11 x 7 picture with 4 frames is the default. Tests that never call makeProject again rely
    // on these sizes.
    static constexpr int32_t kWidth = 11;
    static constexpr int32_t kHeight = 7;
    static constexpr int32_t kFrames = 4;

    // Order matters here. The event queue and its handler must exist before any guard can notify.
    // The tools must exist before one is made active. The factories are saved before they change.
    // The project is built last, once the factories are in place.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TMessageLog>(FMessages));
        createToolManager();
        // The five logging tools. tlPaintContinuous is the tool that cancelAnyTooling falls back
        // to in the cases tested below.
        for (TToolIdentifier id :
             {TToolIdentifier::tlPaintContinuous, TToolIdentifier::tlline, TToolIdentifier::tlRotatePixels,
              TToolIdentifier::tlSkewBrush, TToolIdentifier::tlFourPointPixelTransformation})
            getToolManager()->addTool(std::make_unique<TLoggingTool>(id, FToolLog));
        getToolManager()->setActiveTool(TToolIdentifier::tlPaintContinuous);
        // Frame flips and turns lift pixels into a floating selection.
        FSavedFactories = getProjectPartFactories();
        // This call changes the global part factories, which is why they are saved just before and
        // restored in TearDown.
        registerFloatingSelectionProjectPart();
        makeProject();
    }
    // Tears down in reverse order. The current project is cleared before it is destroyed, and the
    // planes sizer is reset because one test installs a failing sizer.
    void TearDown() override {
        setCurrentProject(nullptr);
        FProject.reset();
        setProjectPartFactories(FSavedFactories);
        freeToolManager();
        freeAppEventQueue();
        TProcessingUtil::setPlanesSizer(nullptr);
        TSettingsFolderTest::TearDown();
    }

    // Rebuilds FProject from scratch; every test that calls it again loses the fixture's default
    // project. An ASSERT failure here returns only from this helper, so the test still records the
    // failure but goes on running.
    void makeProject(int32_t width = kWidth, int32_t height = kHeight, int32_t frames = kFrames,
                     bool alpha = true) {
        // Clears the current project first, so the global pointer never refers to the project
        // about to be destroyed.
        setCurrentProject(nullptr);
        FProject = std::make_unique<TProject>();
        TProjectLayerStack& stack = FProject->getLayerStack();
        // Starts with the colour plane alone and one frame; the frame count and the optional alpha
        // plane follow.
        ASSERT_TRUE(stack.setDimensions(TPlaneTypeSet{kColour}, width, height, 1));
        ASSERT_TRUE(FProject->setFrameCount(frames));
        ASSERT_EQ(FProject->getTimeLine().getFrameCount(), frames);
        ASSERT_NE(stack.appendLayer(TType::ltMultiFrame), nullptr);
        // The layer appended last becomes the single-image layer. The tests index it as the third
        // entry of layers().
        TProjectLayer* image = stack.appendLayer(TType::ltMultiFrame);
        ASSERT_NE(image, nullptr);
        if (alpha) {
            ASSERT_TRUE(stack.addAlphaPlane(8));
        }
        image->turnIntoSingleImage(1);
        // Sizes the selection map to the picture, so later fills and selection snapshots match the
        // picture's size.
        FProject->getPixelSelection().resize(TPoint{width, height});
        FProject->setActiveFrameIndex(1);
        // Selects every layer and writes that state into the layers, so the modification guards
        // see all of them as selected.
        stack.selectAll();
        stack.storeSelectionStatesToLayers();
        for (TProjectLayer* layer : layers()) {
            layer->setIsVisible(true);
            // Frames are numbered from 1. The null check skips planes the layer does not have,
            // such as alpha when alpha is false.
            for (int32_t index = 1; index <= frames; ++index)
                for (TFrameContainerType plane : kAllPlaneTypes)
                    if (TFrame* frame = layer->getFramePlanes()->getFrame(plane, index)) randomFill(*frame);
        }
        // Only the first layer gets a random transparent colour (0..255); the other layers keep
        // whatever they had.
        layers()[0]->setTransparentColor(randomInt(0, 255));
        // The project becomes current only once it is fully built. The brush-append command has no
        // project argument and works on the current project.
        setCurrentProject(FProject.get());
    }

    // Skips layers without frames, so shot() and the index-based expectations see only
    // pixel-bearing layers.
    std::vector<TProjectLayer*> layers() {
        std::vector<TProjectLayer*> result;
        for (const auto& layer : FProject->getLayerStack().getLayers())
            if (layer->hasFrames()) result.push_back(layer.get());
        return result;
    }
    // Both bounds are inclusive. Every draw comes from one shared generator, so the whole sequence
    // of random values repeats for the fixed seed.
    int randomInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
    void randomFill(TFrame& frame) {
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                frame.setPixel(x, y, uint8_t(randomInt(0, 255)));
    }

    // Captures the full state the commands may change, so undo and redo can be checked with a
    // single equality.
    TProjectShot shot() {
        TProjectShot result;
        result.width = FProject->getWidth();
        result.height = FProject->getHeight();
        result.frameCount = FProject->getFrameCount();
        for (TProjectLayer* layer : layers()) {
            TLayerShot entry;
            entry.id = layer->getId();
            const TFramePlanes& planes = *layer->getFramePlanes();
            entry.width = planes.getWidth();
            entry.height = planes.getHeight();
            entry.transparentColor = layer->getTransparentColor();
            for (int32_t index = 1; index <= planes.getFrameCount(); ++index) {
                std::array<TBytes, 2> frame;
                // p = 0 and p = 1 pick the colour and alpha plane types; a missing plane leaves
                // that slot empty.
                for (size_t p = 0; p < 2; ++p)
                    if (const TFrame* source = planes.getFrame(kAllPlaneTypes[p], index))
                        frame[p] = framePixels(*source);
                entry.pixels.push_back(std::move(frame));
                // Dereferences the colour frame without a check, so every layer with frames must
                // have a colour plane at every index.
                entry.tables.push_back(*planes.getFrame(kColour, index)->getRgbTablePtr());
            }
            result.layers.push_back(std::move(entry));
        }
        const TPixelSelection& selection = FProject->getPixelSelection();
        result.selectionActive = selection.getActive();
        // The mask is read only when the selection is active, so an inactive selection and an
        // empty mask compare equal.
        if (result.selectionActive && selection.getMap()) {
            const TBooleanMap& map = *selection.getMap();
            result.mask.resize(size_t(map.getWidth()) * size_t(map.getHeight()));
            for (int32_t y = 0; y < map.getHeight(); ++y)
                map.getAsBytes(0, y, map.getWidth(), result.mask.data() + size_t(y) * size_t(map.getWidth()));
        }
        return result;
    }

    // The id of the tool that is currently active, as reported by the tool manager.
    TToolIdentifier activeTool() { return getToolManager()->getActiveTool(true)->getId(); }
    TOperationHistory& history() { return FProject->getOperationHistory(); }
    // Undo and redo on the project's own history; tests check the history position to count undo
    // steps.
    void undo() { history().undo(nullptr); }
    void redo() { history().redo(nullptr); }

    std::unique_ptr<TProject> FProject;
    TMessages FMessages;
    std::vector<std::string> FToolLog;
    // Fixed seed: a failing round can be reproduced, since every random choice depends only on
    // this sequence.
    std::mt19937 FRandom{20261212};
    // Factories as they were before SetUp registered the floating selection part; TearDown puts
    // them back.
    TProjectPartFactories FSavedFactories;
};

// Guards and tooling

TEST_F(TProcessingUtilTest, cancelAnyToolingStopsTheToolAndLeavesOnlyTransformationToolsAndResets) {
    struct TCase {
        TToolIdentifier active;
        bool reset;
        TToolIdentifier expected;
    };
    // A line tool stays active unless reset is asked for, and with reset it becomes
    // tlPaintContinuous. The three transformation tools always end on tlPaintContinuous, even
    // without reset.
    const TCase cases[] = {
        {TToolIdentifier::tlline, false, TToolIdentifier::tlline},
        {TToolIdentifier::tlline, true, TToolIdentifier::tlPaintContinuous},
        {TToolIdentifier::tlRotatePixels, false, TToolIdentifier::tlPaintContinuous},
        {TToolIdentifier::tlSkewBrush, false, TToolIdentifier::tlPaintContinuous},
        {TToolIdentifier::tlFourPointPixelTransformation, false, TToolIdentifier::tlPaintContinuous},
    };
    for (const TCase& c : cases) {
        getToolManager()->setActiveTool(c.active);
        FToolLog.clear();
        // Only the reset flag varies. The first log entry must be the stop of the tool that was
        // active, whatever tool ends up active.
        TProcessingUtil::cancelAnyTooling(FProject.get(), false, c.reset, false);
        EXPECT_EQ(activeTool(), c.expected) << int(c.active) << " reset " << c.reset;
        // ASSERT, not EXPECT, so front() is never called on an empty log.
        ASSERT_FALSE(FToolLog.empty());
        EXPECT_EQ(FToolLog.front(), "stop " + std::to_string(int(c.active)));
    }
    // Closing after a combined start is harmless when nothing was committed.
    TProcessingUtil::cancelAnyTooling(FProject.get(), true, false, false);
    history().closeCombinedOperation();
    EXPECT_FALSE(history().isCombinedOperationOpen());
}

TEST_F(TProcessingUtilTest, transformationToolsAreExactlyTheBrushAndPixelTransformations) {
    // Checks every id up to tlMoveSelection. The expected set is written as raw ids (20, 21 and 36
    // to 40), so reordering the enum changes which tools this test expects.
    for (int id = 0; id <= int(TToolIdentifier::tlMoveSelection); ++id) {
        const bool expected = id == 20 || id == 21 || (id >= 36 && id <= 40);
        EXPECT_EQ(TProcessingUtil::isTransformationTool(TToolIdentifier(id)), expected) << id;
    }
}

// Finishing calls finish once on the active tool and, unlike cancelling, keeps that tool active.
TEST_F(TProcessingUtilTest, finishAnyToolingFinishesTheActiveTool) {
    getToolManager()->setActiveTool(TToolIdentifier::tlline);
    FToolLog.clear();
    TProcessingUtil::finishAnyTooling(FProject.get(), false);
    EXPECT_EQ(FToolLog, std::vector<std::string>{"finish " + std::to_string(int(TToolIdentifier::tlline))});
    EXPECT_EQ(activeTool(), TToolIdentifier::tlline);
}

// The image layer is locked in every case, so only the first two layers decide. Case 3 fails
// because its only unlocked layer is invisible. Case 5 fails because its only unlocked layer is
// not selected.
TEST_F(TProcessingUtilTest, selectedLayersMustIncludeAnUnlockedVisibleOne) {
    struct TCase {
        bool locked[2];
        bool visible[2];
        bool selected[2];
        bool expected;
    };
    const TCase cases[] = {
        {{false, false}, {true, true}, {true, true}, true},
        {{true, true}, {true, true}, {true, true}, false},
        {{true, false}, {true, false}, {true, true}, false},
        {{true, false}, {true, true}, {true, true}, true},
        {{false, true}, {true, true}, {false, true}, false},
    };
    for (const TCase& c : cases) {
        // Cleared per case, so each case's notification count stands on its own.
        FMessages = {};
        std::vector<TProjectLayer*> all = layers();
        for (size_t i = 0; i < 2; ++i) {
            all[i]->setLocked(c.locked[i]);
            all[i]->setIsVisible(c.visible[i]);
            all[i]->setIsSelected(c.selected[i]);
        }
        all[2]->setLocked(true);
        // Selection flags were set on the layers, so the stack has to read them back before the
        // guard consults it.
        FProject->getLayerStack().readSelectionStatesFromLayers();
        EXPECT_EQ(TProcessingUtil::ensureSelectedLayersCanBeModifiedOrComplain(*FProject), c.expected);
        if (c.expected) {
            EXPECT_TRUE(FMessages.notifications.empty());
        } else {
            ASSERT_EQ(FMessages.notifications.size(), 1u);
            EXPECT_EQ(FMessages.notifications[0],
                      getText("STRING_CONST.layerModification.error.allLayersLockedOrInvisible"));
            // The refusal is an error banner that closes after 5000 ms.
            EXPECT_EQ(FMessages.notificationTimes[0], 5000);
            EXPECT_EQ(FMessages.notificationKinds[0], TNotificationKind::nkError);
        }
        // This guard complains through a banner only, never a message box.
        EXPECT_TRUE(FMessages.boxes.empty());
    }
}

TEST_F(TProcessingUtilTest, withoutPatternDrawingThePatternGuardsLetEveryCommandPass) {
    // The default project does not enable pattern drawing, so both pattern guards return true and
    // raise no box.
    EXPECT_TRUE(TProcessingUtil::ensureSelectionForPatternDrawingOrComplain(*FProject));
    EXPECT_TRUE(TProcessingUtil::denyFunctionAndComplainIfPatternDrawingEnabled(*FProject));
    EXPECT_TRUE(FMessages.boxes.empty());
}

// A stand-in floating selection whose state the test switches.
bool gFloatingActive = false;
// Aligned bytes whose address the factory hands out; the shown code never reads or writes them.
alignas(8) unsigned char gFloatingStorage[8];

TEST_F(TProcessingUtilTest, anActiveFloatingSelectionPassesTheLayerGuardAndThePatternGuard) {
    const TProjectPartFactories saved = getProjectPartFactories();
    TProjectPartFactories factories = saved;
    // The deleter does nothing, so when the project releases its floating part the static buffer
    // is left alone.
    factories.createFloatingPixelDefinition = [](TProject&) {
        return TProjectPartPtr<TFloatingPixelDefinition>(
            reinterpret_cast<TFloatingPixelDefinition*>(gFloatingStorage), [](TFloatingPixelDefinition*) {});
    };
    // Activity is read from gFloatingActive on every query, so the test can switch it between the
    // two guard calls.
    factories.isFloatingSelectionActive = [](const TFloatingPixelDefinition&) { return gFloatingActive; };
    setProjectPartFactories(factories);
    // Rebuilt so the new project picks up the replaced factories.
    makeProject();
    for (TProjectLayer* layer : layers())
        layer->setLocked(true);
    // Every layer is locked. With a floating selection active the guard still passes; without it
    // the guard fails and posts exactly one notification.
    gFloatingActive = true;
    EXPECT_TRUE(TProcessingUtil::ensureSelectedLayersCanBeModifiedOrComplain(*FProject));
    gFloatingActive = false;
    EXPECT_FALSE(TProcessingUtil::ensureSelectedLayersCanBeModifiedOrComplain(*FProject));
    EXPECT_EQ(FMessages.notifications.size(), 1u);
    // The project is destroyed while the test's factories are still installed, and only then are
    // the saved factories restored.
    setCurrentProject(nullptr);
    FProject.reset();
    setProjectPartFactories(saved);
}

// Resize

// A selection without a selected pixel counts as none: the undo of a resize
// switches such a selection off.
TProjectShot withEmptySelectionOff(TProjectShot shot) {
    // An empty mask also counts as "none selected", so a snapshot of an inactive selection comes
    // out unchanged.
    if (std::none_of(shot.mask.begin(), shot.mask.end(), [](uint8_t bit) { return bit != 0; })) {
        shot.selectionActive = false;
        shot.mask.clear();
    }
    return shot;
}

// Runs 40 random rounds. Each has a size of 1..12, 1..3 frames and optional alpha, then a random
// target size, mode, kernel and flags. Each round checks the new sizes, a single undo step, and
// exact restoration by undo and redo.
TEST_F(TProcessingUtilTest, resizeGivesEveryLayerTheNewSizeAndOneUndoRestoresEveryByte) {
    using TMode = TProcessingUtil::TResizeMode;
    for (int round = 0; round < 40; ++round) {
        makeProject(randomInt(1, 12), randomInt(1, 12), randomInt(1, 3), randomInt(0, 1) != 0);
        // Without alpha, optimised palettes give the layer a new transparent colour.
        layers()[1]->setTransparentColor(randomInt(-1, 255));
        // About half the rounds add a rectangle to the selection, so undo must also bring the
        // selection mask back.
        if (randomInt(0, 1)) {
            FProject->getPixelSelection().setActive(true);
            FProject->getPixelSelection().getMap()->fill(
                TRectangle::fromValues(randomInt(0, 3), randomInt(0, 3), randomInt(1, 5), randomInt(1, 5)),
                true);
        }
        const TProjectShot before = shot();
        const int32_t width = randomInt(1, 20);
        const int32_t height = randomInt(1, 20);
        // Every scaling mode and the nine anchors, with any kernel.
        const TMode mode = TMode(randomInt(0, 12));
        const auto sampleMode = TProcessingUtil::TSampleMode(randomInt(0, 3));
        // The resize must add exactly one history step and leave no combined operation open.
        const int32_t positionBefore = history().getPosition();
        ASSERT_TRUE(TProcessingUtil::resize(*FProject, width, height, mode, sampleMode, randomInt(0, 1) != 0,
                                            randomInt(-1, 255), true));
        EXPECT_FALSE(history().isCombinedOperationOpen());
        EXPECT_EQ(history().getPosition(), positionBefore + 1);
        const TProjectShot after = shot();
        EXPECT_EQ(after.width, width);
        EXPECT_EQ(after.height, height);
        EXPECT_EQ(after.frameCount, before.frameCount);
        for (const TLayerShot& layer : after.layers) {
            EXPECT_EQ(layer.width, width);
            EXPECT_EQ(layer.height, height);
            EXPECT_EQ(int32_t(layer.pixels.size()), before.frameCount);
        }
        EXPECT_EQ(FProject->getPixelSelection().getSize().x, width);
        EXPECT_EQ(FProject->getPixelSelection().getSize().y, height);
        EXPECT_EQ(FProject->getModificationMap().getWidth(), width);
        EXPECT_EQ(FProject->getModificationMap().getHeight(), height);
        // The zoom centre moves to half the new size; for example, a width of 7 gives 3.5.
        EXPECT_DOUBLE_EQ(FProject->zoomCenter.x(), width / 2.0);
        EXPECT_DOUBLE_EQ(FProject->zoomCenter.y(), height / 2.0);
        undo();
        // Both sides go through withEmptySelectionOff, because undo switches off a selection that
        // has no selected pixel.
        EXPECT_EQ(withEmptySelectionOff(shot()), withEmptySelectionOff(before)) << "round " << round;
        EXPECT_EQ(FProject->getModificationMap().getWidth(), before.width);
        redo();
        EXPECT_EQ(withEmptySelectionOff(shot()), withEmptySelectionOff(after)) << "round " << round;
    }
}

// The spare frame stays at the picture's size through a resize of every
// kind, its undo and its redo; the undo brings back its every byte.
TEST_F(TProcessingUtilTest, resizeKeepsTheSpareFrameAtThePicturesSizeThroughUndoAndRedo) {
    using TMode = TProcessingUtil::TResizeMode;
    // Returns one byte vector per plane of the spare frame, or an empty list when there is no
    // spare frame.
    auto spareShot = [this] {
        std::vector<TBytes> bytes;
        const TFramePlanes* spare = FProject->getSpareFramePlanes();
        if (spare == nullptr) return bytes;
        for (TFrameContainerType plane : kAllPlaneTypes)
            if (const TFrame* frame = spare->getFrame(plane, 1)) bytes.push_back(framePixels(*frame));
        return bytes;
    };
    // Checks the spare planes and each of their frames against the expected size. The ASSERT
    // returns from the lambda only.
    auto expectSpareSize = [this](int32_t width, int32_t height) {
        const TFramePlanes* spare = FProject->getSpareFramePlanes();
        ASSERT_NE(spare, nullptr);
        EXPECT_EQ(spare->getWidth(), width);
        EXPECT_EQ(spare->getHeight(), height);
        for (TFrameContainerType plane : kAllPlaneTypes)
            if (const TFrame* frame = spare->getFrame(plane, 1)) {
                EXPECT_EQ(frame->getWidth(), width);
                EXPECT_EQ(frame->getHeight(), height);
            }
    };
    // Each of the 13 modes runs once. Alpha is on for even modes, so both plane layouts get
    // covered.
    for (int32_t mode = 0; mode <= 12; ++mode) {
        SCOPED_TRACE(mode);
        // Sizes start at 2 here; the target size may still be as small as 1.
        makeProject(randomInt(2, 9), randomInt(2, 9), 2, mode % 2 == 0);
        ASSERT_TRUE(FProject->createSpareFrame());
        for (TFrameContainerType plane : kAllPlaneTypes)
            if (TFrame* frame = FProject->getSpareFrame(plane)) randomFill(*frame);
        const int32_t oldWidth = FProject->getWidth();
        const int32_t oldHeight = FProject->getHeight();
        const std::vector<TBytes> before = spareShot();
        const int32_t width = randomInt(1, 14);
        const int32_t height = randomInt(1, 14);
        ASSERT_TRUE(TProcessingUtil::resize(*FProject, width, height, TMode(mode),
                                            TProcessingUtil::TSampleMode(randomInt(0, 3)), false, -1, true));
        expectSpareSize(width, height);
        const std::vector<TBytes> after = spareShot();
        undo();
        expectSpareSize(oldWidth, oldHeight);
        EXPECT_EQ(spareShot(), before);
        redo();
        expectSpareSize(width, height);
        EXPECT_EQ(spareShot(), after);
        // A spare frame of the picture's size can go back into a frame.
        EXPECT_TRUE(FProject->copySpareFrameToFrame(layers()[0], 1));
    }
}

// The anchored picture, computed from the anchor's definition alone.
TEST_F(TProcessingUtilTest, anchoredResizeKeepsThePixelsAtTheAnchorOnTheFillColour) {
    using TMode = TProcessingUtil::TResizeMode;
    for (int round = 0; round < 30; ++round) {
        makeProject(randomInt(1, 9), randomInt(1, 9), 2);
        const TProjectShot before = shot();
        const int32_t width = randomInt(1, 14);
        const int32_t height = randomInt(1, 14);
        // Modes 4..12 are the nine anchors. For example, mode 9 gives column (9-4)%3 = 2 (right)
        // and row (9-4)/3 = 1 (centre).
        const int mode = randomInt(4, 12);
        const int column = (mode - 4) % 3; // left, centre, right
        const int row = (mode - 4) / 3;
        // The centre anchor rows: top, centre, bottom; with 1 x 1 alignment.
        auto offset = [](int where, int32_t oldSize, int32_t newSize) {
            // The centre offset uses integer division, which truncates toward zero. For example,
            // old 9 and new 4 give -5/2 = -2, so the picture moves 2 pixels left.
            return where == 0 ? 0 : where == 1 ? (newSize - oldSize) / 2 : newSize - oldSize;
        };
        const int32_t dx = offset(column, before.width, width);
        const int32_t dy = offset(row, before.height, height);
        // Used only for layers without a transparent colour; layers that have one are filled with
        // it instead.
        const int32_t defaultFill = randomInt(0, 255);
        ASSERT_TRUE(TProcessingUtil::resize(*FProject, width, height, TMode(mode),
                                            TProcessingUtil::TSampleMode::smNone, false, defaultFill, false));
        const TProjectShot after = shot();
        for (size_t l = 0; l < after.layers.size(); ++l) {
            const int32_t fill =
                before.layers[l].transparentColor >= 0 ? before.layers[l].transparentColor : defaultFill;
            for (size_t f = 0; f < after.layers[l].pixels.size(); ++f)
                for (size_t p = 0; p < 2; ++p)
                    for (int32_t y = 0; y < height; ++y)
                        for (int32_t x = 0; x < width; ++x) {
                            const int32_t sx = x - dx;
                            const int32_t sy = y - dy;
                            const bool inside = sx >= 0 && sy >= 0 && sx < before.width && sy < before.height;
                            const int expected =
                                inside ? before.layers[l].pixels[f][p][size_t(sy * before.width + sx)]
                                       : (p == 0 ? fill : 0);
                            ASSERT_EQ(after.layers[l].pixels[f][p][size_t(y * width + x)], expected)
                                << "mode " << mode << " layer " << l << " frame " << f + 1 << " plane " << p
                                << " at " << x << "," << y;
                        }
        }
    }
}

// A smaller size that cuts away every selected pixel leaves no selection
// switched on: not after the resize, and not after its undo and redo.
TEST_F(TProcessingUtilTest, aResizeThatCutsAwayTheWholeSelectionSwitchesItOff) {
    using TMode = TProcessingUtil::TResizeMode;
    TPixelSelection& selection = FProject->getPixelSelection();
    selection.setActive(true);
    selection.getMap()->clear();
    // Selects columns 8..10 of rows 5..6. The top-left 5 x 3 resize keeps only columns 0..4 and
    // rows 0..2, so no selected pixel survives.
    selection.getMap()->fill(TRectangle::fromValues(8, 5, 3, 2), true);
    // The selection is backed up before the resize, and the undo below is expected to return it
    // with the same mask.
    FProject->backupPixelSelection();
    const TProjectShot before = shot();
    // Anchored at the top left: columns 0..4 and rows 0..2 stay.
    ASSERT_TRUE(TProcessingUtil::resize(*FProject, 5, 3, TMode(4), TProcessingUtil::TSampleMode::smNone,
                                        false, 0, true));
    EXPECT_FALSE(selection.getActive()) << "after the resize";
    undo();
    EXPECT_TRUE(selection.getActive());
    EXPECT_EQ(shot().mask, before.mask);
    redo();
    EXPECT_FALSE(selection.getActive()) << "after the redo";
    // A selection that keeps a pixel stays on.
    undo();
    // Pixel (1, 1) lies inside the kept 5 x 3 area, so the same resize now keeps a selected pixel.
    selection.getMap()->setValue(1, 1);
    FProject->backupPixelSelection();
    ASSERT_TRUE(TProcessingUtil::resize(*FProject, 5, 3, TMode(4), TProcessingUtil::TSampleMode::smNone,
                                        false, 0, true));
    EXPECT_TRUE(selection.getActive());
}

// Fails the second layer's planes.
int32_t gSizerCalls = 0;
// Counts every call. The second call fails without touching the planes; every other call resizes
// the planes as asked.
bool failOnSecondLayer(TFramePlanes& planes, TPlaneTypeSet types, int32_t width, int32_t height,
                       int32_t count) {
    if (++gSizerCalls == 2) return false;
    return planes.setDimensions(types, width, height, count);
}

TEST_F(TProcessingUtilTest, aResizeThatFailsOnALaterLayerLeavesTheProjectAsItWas) {
    FProject->getPixelSelection().setActive(true);
    FProject->getPixelSelection().getMap()->fill(TRectangle::fromValues(1, 1, 3, 2), true);
    const TProjectShot before = shot();
    const int32_t positionBefore = history().getPosition();
    const int32_t mapWidth = FProject->getModificationMap().getWidth();
    gSizerCalls = 0;
    // Routes the resize's plane sizing through the failing sizer; TearDown puts back the default
    // with nullptr.
    TProcessingUtil::setPlanesSizer(&failOnSecondLayer);
    EXPECT_FALSE(TProcessingUtil::resize(*FProject, 20, 3, TProcessingUtil::TResizeMode::rsmCenter,
                                         TProcessingUtil::TSampleMode::smNone, false, 0, true));
    // Exactly two calls: the resize stops at the first failure and does not go on to later layers.
    EXPECT_EQ(gSizerCalls, 2);
    // Nothing may change: pixels, layer sizes, the modification map, the selection size and the
    // history position all stay as they were.
    EXPECT_EQ(shot(), before);
    EXPECT_EQ(FProject->getLayerStack().getWidth(), kWidth);
    EXPECT_EQ(FProject->getModificationMap().getWidth(), mapWidth);
    EXPECT_EQ(FProject->getPixelSelection().getSize().x, kWidth);
    EXPECT_EQ(history().getPosition(), positionBefore);
    // Closing afterwards must not create a step, so the failed resize left no partial operation in
    // the history.
    history().closeCombinedOperation();
    EXPECT_EQ(history().getPosition(), positionBefore);
}

TEST_F(TProcessingUtilTest, aResizeWhoseUndoDataCannotBeWrittenIsRefusedWithAMessage) {
    FProject->getPixelSelection().setActive(true);
    FProject->getPixelSelection().getMap()->fill(TRectangle::fromValues(1, 1, 3, 2), true);
    const TProjectShot before = shot();
    const int32_t positionBefore = history().getPosition();
    bool resized = true;
    {
        // As on a full disk.
        qvtest::TFileSizeLimit limit(200);
        resized = TProcessingUtil::resize(*FProject, 20, 3, TProcessingUtil::TResizeMode::rsmCenter,
                                          TProcessingUtil::TSampleMode::smNone, false, 0, true);
    }
    EXPECT_FALSE(resized);
    // The refusal uses exactly one message box, with text in it, rather than a banner.
    ASSERT_EQ(FMessages.boxes.size(), 1u);
    EXPECT_FALSE(FMessages.boxes[0].empty());
    EXPECT_EQ(shot(), before);
    EXPECT_EQ(FProject->getLayerStack().getWidth(), kWidth);
    EXPECT_EQ(FProject->getModificationMap().getWidth(), kWidth);
    EXPECT_EQ(FProject->getPixelSelection().getSize().x, kWidth);
    history().closeCombinedOperation();
    EXPECT_EQ(history().getPosition(), positionBefore);
}

TEST_F(TProcessingUtilTest, optimisedSinglePaletteResizeLeavesOneSortedPaletteOnEveryLayer) {
    // Every layer and frame starts with one palette.
    TRGBTable8 table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = TRGBTableEntry{uint8_t(randomInt(0, 255)), uint8_t(randomInt(0, 255)),
                                  uint8_t(randomInt(0, 255)), 0};
    for (TProjectLayer* layer : layers()) {
        layer->getFramePlanes()->setPalette(kColour, table);
        layer->setIndexedColorTablesEqual(true);
    }
    // The layers and the stack are marked as sharing one palette, which is the case the
    // single-palette mode handles.
    FProject->getLayerStack().setLayerColorPalettesEqual(true);
    ASSERT_TRUE(TProcessingUtil::resize(*FProject, 6, 9,
                                        TProcessingUtil::TResizeMode::rsmResampleOptimizeSinglePalette,
                                        TProcessingUtil::TSampleMode::smBilinear, false, -1, true));
    const TProjectShot after = shot();
    // Every frame of every layer must carry this one table.
    const TRGBTable8& shared = after.layers[0].tables[0];
    for (const TLayerShot& layer : after.layers)
        for (const TRGBTable8& each : layer.tables)
            EXPECT_TRUE(each == shared);
    TColorTable sorted;
    sorted.setPalette(shared);
    sorted.sort();
    // Sorting a copy and getting the same table back shows that the shared palette is already
    // sorted.
    EXPECT_TRUE(sorted.rgbTable() == shared);
    EXPECT_TRUE(FProject->getLayerStack().isLayerColorPalettesEqual());
}

TEST_F(TProcessingUtilTest, optimisedResizeGivesEachLayerOneSortedPaletteOfItsOwn) {
    // Every frame with a palette of its own.
    FProject->getLayerStack().setLayerColorPalettesEqual(false);
    for (TProjectLayer* layer : layers()) {
        layer->setIndexedColorTablesEqual(false);
        for (int32_t index = 1; index <= kFrames; ++index) {
            TRGBTable8 table{};
            for (auto& entry : table)
                entry = TRGBTableEntry{uint8_t(randomInt(0, 255)), uint8_t(randomInt(0, 255)),
                                       uint8_t(randomInt(0, 255)), 0};
            // The same table goes in both arguments, as the brush test below also does.
            layer->getFramePlanes()->getFrame(kColour, index)->restorePalette(table, table);
        }
    }
    ASSERT_TRUE(TProcessingUtil::resize(*FProject, 9, 4, TProcessingUtil::TResizeMode::rsmResampleOptimize,
                                        TProcessingUtil::TSampleMode::smBicubic, true, -1, true));
    for (const TLayerShot& layer : shot().layers) {
        for (const TRGBTable8& each : layer.tables)
            EXPECT_TRUE(each == layer.tables[0]);
        TColorTable sorted;
        sorted.setPalette(layer.tables[0]);
        sorted.sort();
        EXPECT_TRUE(sorted.rgbTable() == layer.tables[0]);
    }
    // Each layer must afterwards report that all its frames share one table.
    for (TProjectLayer* layer : layers())
        EXPECT_TRUE(layer->isIndexedColorTablesEqual());
}

// The project's own parts, with the tile size a tile-map engine would report.
class TTileParts : public TProjectDrawingFrameworkParts {
public:
    TProjectTileMappingState getTileMappingState(const TProject& project) override {
        TProjectTileMappingState state = TProjectDrawingFrameworkParts::getTileMappingState(project);
        state.tileWidth = 4;
        state.tileHeight = 3;
        return state;
    }
};

TEST_F(TProcessingUtilTest, aCentredResizeOfATileMapProjectLandsOnTheTileGrid) {
    createDrawingFramework();
    TTileParts tiles;
    // Installs the local parts object; it must be removed before the test returns, since it is
    // destroyed then.
    getDrawingFramework()->setProjectParts(&tiles);
    // Set after the parts are installed, so the resize sees a tile-map project with the 4 x 3 tile
    // size.
    FProject->projectType = TProjectType::ptTileMap;
    const TProjectShot before = shot();
    ASSERT_TRUE(TProcessingUtil::resize(*FProject, 21, 16, TProcessingUtil::TResizeMode::rsmCenter,
                                        TProcessingUtil::TSampleMode::smNone, false, 0, true));
    const TProjectShot after = shot();
    // Centring would move the picture by (5, 4); the tile grid takes it to (4, 3).
    for (size_t l = 0; l < after.layers.size(); ++l)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(after.layers[l].pixels[0][0][size_t((y + 3) * 21 + x + 4)],
                          before.layers[l].pixels[0][0][size_t(y * kWidth + x)]);
    // Cleared before the framework is freed, so it never holds the address of the destroyed local.
    getDrawingFramework()->setProjectParts(nullptr);
    freeDrawingFramework();
}

// Pixel columns and rows

// The frame after inserting or removing a line, from the definition: what
// lies behind the position shifts by one, the free line takes the fill, and
// with a selection only selected pixels take the new value.
TBytes expectedLine(const TBytes& old, int32_t width, int32_t height, int32_t position, bool column,
                    bool insert, uint8_t fill, const TBytes* mask) {
    // For example, inserting column 2 in a width of 5: x = 0 and 1 keep their pixels, x = 2 takes
    // the fill, and x = 3 and 4 take old x = 2 and 3. Removing column 2 instead gives old x = 3
    // and 4 at x = 2 and 3, and the fill at x = 4.
    TBytes result = old;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t at = column ? x : y;
            const int32_t size = column ? width : height;
            int32_t source = at;
            // The source is needed only for shifted pixels; on the fill line it is computed but
            // never read.
            if (at >= position) source = insert ? at - 1 : at + 1;
            int value = 0;
            if (at < position)
                value = old[size_t(y * width + x)];
            else if ((insert && at == position) || (!insert && at == size - 1))
                value = fill;
            else
                value = column ? old[size_t(y * width + source)] : old[size_t(source * width + x)];
            // With a mask, unselected pixels keep their old value even when the line moves past
            // them.
            if (mask == nullptr || (*mask)[size_t(y * width + x)] != 0)
                result[size_t(y * width + x)] = uint8_t(value);
        }
    return result;
}

TEST_F(TProcessingUtilTest,
       pixelLinesShiftTheSelectedFramesOfTheModifiableLayersOnlyAndUndoRestoresEveryByte) {
    // Runs 40 rounds of 3-frame projects. The second layer may be locked, the selection may be a
    // random rectangle, the frame selection is the focused frame plus perhaps one more, and the
    // line, direction and fill colour are random.
    for (int round = 0; round < 40; ++round) {
        makeProject(randomInt(1, 9), randomInt(1, 9), 3);
        const int32_t width = FProject->getWidth();
        const int32_t height = FProject->getHeight();
        std::vector<TProjectLayer*> all = layers();
        all[1]->setLocked(randomInt(0, 1) != 0);
        if (randomInt(0, 1)) {
            FProject->getPixelSelection().setActive(true);
            FProject->getPixelSelection().getMap()->fill(
                TRectangle::fromValues(randomInt(0, 4), randomInt(0, 4), randomInt(1, 5), randomInt(1, 5)),
                true);
        }
        TTimeLine& timeLine = FProject->getTimeLine();
        const int32_t focused = randomInt(1, 3);
        FProject->setActiveFrameIndex(focused);
        timeLine.getSelection().clear();
        // The focused frame is always selected; the optional second select may add another frame
        // or repeat the focused one.
        timeLine.getSelection().setFocused(focused);
        if (randomInt(0, 1)) timeLine.getSelection().select(randomInt(1, 3), true);
        const std::vector<int32_t> frames = timeLine.getSelectedFrames();

        const bool column = randomInt(0, 1) != 0;
        const bool insert = randomInt(0, 1) != 0;
        // Always inside the picture, since positions outside it do nothing, which a separate test
        // covers.
        const int32_t position = randomInt(0, (column ? width : height) - 1);
        const uint8_t background = uint8_t(randomInt(0, 255));
        const TProjectShot before = shot();
        TBytes mask;
        const bool selected = FProject->getPixelSelection().getActive();
        if (selected) mask = before.mask;

        if (column)
            TProcessingUtil::modifyPixelColumn(*FProject, position, insert, background);
        else
            TProcessingUtil::modifyPixelRow(*FProject, position, insert, background);
        const TProjectShot after = shot();

        for (size_t l = 0; l < all.size(); ++l) {
            const bool single = all[l]->getFramePlanes()->isSingleFrameInstance();
            for (int32_t frame = 1; frame <= 3; ++frame) {
                // A frame changes only on an unlocked layer with at least one frame chosen, and
                // only if it is among the chosen frames or the layer is the single image.
                bool changed = !all[l]->isLocked();
                bool inSelection = false;
                for (int32_t f : frames)
                    inSelection = inSelection || f == frame;
                // An image layer shows one picture: it moves once, whatever frames are chosen.
                changed = changed && !frames.empty() && (single || inSelection);
                for (size_t p = 0; p < 2; ++p) {
                    const TBytes& old = before.layers[l].pixels[size_t(frame - 1)][p];
                    const int32_t transparent = before.layers[l].transparentColor;
                    // The alpha plane always fills with 0. The colour plane uses the layer's
                    // transparent colour, or the given background when the layer has none.
                    const uint8_t fill = p == 1 ? 0 : transparent >= 0 ? uint8_t(transparent) : background;
                    const TBytes expected = changed ? expectedLine(old, width, height, position, column,
                                                                   insert, fill, selected ? &mask : nullptr)
                                                    : old;
                    EXPECT_EQ(after.layers[l].pixels[size_t(frame - 1)][p], expected)
                        << "round " << round << " layer " << l << " frame " << frame << " plane " << p
                        << (column ? " column " : " row ") << position << (insert ? " insert" : " remove");
                }
            }
        }
        // Undo must give back every byte, and redo the exact result.
        undo();
        EXPECT_EQ(shot(), before) << "round " << round;
        redo();
        EXPECT_EQ(shot(), after) << "round " << round;
    }
}

TEST_F(TProcessingUtilTest, pixelLinesOutsideThePictureDoNothing) {
    const TProjectShot before = shot();
    const int32_t position = history().getPosition();
    // kWidth, -1 and kHeight all lie outside the 11 x 7 picture. None of them may change pixels,
    // add a history step or mark the project as changed.
    TProcessingUtil::modifyPixelColumn(*FProject, kWidth, false, 3);
    TProcessingUtil::modifyPixelColumn(*FProject, -1, true, 3);
    TProcessingUtil::modifyPixelRow(*FProject, kHeight, true, 3);
    EXPECT_EQ(shot(), before);
    EXPECT_EQ(history().getPosition(), position);
    EXPECT_FALSE(FProject->getUnsavedChanges());
}

TEST_F(TProcessingUtilTest, removingTheOnlyColumnLeavesTheFillColour) {
    // A 1 x 3 picture with one frame: after removing its only column, nothing is left to shift, so
    // every pixel takes the fill.
    makeProject(1, 3, 1);
    layers()[0]->setTransparentColor(-1);
    layers()[2]->setTransparentColor(77);
    // The first layer has no transparent colour, so it gets the background 9 and alpha 0; the
    // image layer gets its transparent colour 77.
    TProcessingUtil::modifyPixelColumn(*FProject, 0, false, 9);
    const TProjectShot after = shot();
    EXPECT_EQ(after.layers[0].pixels[0][0], (TBytes{9, 9, 9}));
    EXPECT_EQ(after.layers[0].pixels[0][1], (TBytes{0, 0, 0}));
    EXPECT_EQ(after.layers[2].pixels[0][0], (TBytes{77, 77, 77}));
}

// Scrolling

TEST_F(TProcessingUtilTest, scrollingRefusesASelectionThatIsNoRectangle) {
    FProject->getPixelSelection().setActive(true);
    TBooleanMap& map = *FProject->getPixelSelection().getMap();
    // The second rectangle hangs below the first, so the selection is an L shape rather than a
    // rectangle.
    map.fill(TRectangle::fromValues(1, 1, 4, 2), true);
    map.fill(TRectangle::fromValues(2, 3, 1, 2), true);
    const TProjectShot before = shot();
    // Refused with a 5000 ms banner and no change to any pixel.
    TProcessingUtil::scrollFrames(*FProject, {1, 2}, TFramePlanes::TScrollMode::smLeft);
    EXPECT_EQ(shot(), before);
    ASSERT_EQ(FMessages.notifications.size(), 1u);
    EXPECT_EQ(FMessages.notifications[0], getText("STRING_CONST.frameScrolling.error.invalidSelection"));
    EXPECT_EQ(FMessages.notificationTimes[0], 5000);
}

TEST_F(TProcessingUtilTest, scrollingMovesTheRectangleCyclicallyAndUndoRestoresEveryByte) {
    using TMode = TFramePlanes::TScrollMode;
    for (int round = 0; round < 24; ++round) {
        makeProject(randomInt(2, 9), randomInt(2, 9), 3);
        const int32_t width = FProject->getWidth();
        const int32_t height = FProject->getHeight();
        // The whole picture is scrolled unless a random sub-rectangle is selected.
        TRectangle area = TRectangle::fromValues(0, 0, width, height);
        if (randomInt(0, 1)) {
            const int32_t left = randomInt(0, width - 1);
            const int32_t top = randomInt(0, height - 1);
            area = TRectangle::fromValues(left, top, randomInt(1, width - left), randomInt(1, height - top));
            FProject->getPixelSelection().setActive(true);
            FProject->getPixelSelection().getMap()->fill(area, true);
        }
        const TMode mode = TMode(randomInt(0, 3));
        // One chosen frame; the image layer moves anyway.
        const std::vector<int32_t> frames = {randomInt(1, 3)};
        const TProjectShot before = shot();
        TProcessingUtil::scrollFrames(*FProject, frames, mode);
        const TProjectShot after = shot();
        // Left scrolling shows at x the old pixel from x+1, wrapping inside the area. For example,
        // with area width 4 starting at 0, x = 3 gets old x = 0.
        const int32_t dx = mode == TMode::smLeft ? 1 : mode == TMode::smRight ? -1 : 0;
        const int32_t dy = mode == TMode::smUp ? 1 : mode == TMode::smDown ? -1 : 0;
        for (size_t l = 0; l < after.layers.size(); ++l) {
            const bool single = layers()[l]->getFramePlanes()->isSingleFrameInstance();
            for (int32_t frame = 1; frame <= 3; ++frame)
                for (size_t p = 0; p < 2; ++p) {
                    const TBytes& old = before.layers[l].pixels[size_t(frame - 1)][p];
                    const bool moved = single || frame == frames[0];
                    for (int32_t y = 0; y < height; ++y)
                        for (int32_t x = 0; x < width; ++x) {
                            int32_t sx = x, sy = y;
                            if (moved && area.isInArea(x, y)) {
                                // Adding the width before the second modulo keeps the index
                                // non-negative when scrolling right gives -1.
                                sx =
                                    area.left + ((x - area.left + dx) % area.width + area.width) % area.width;
                                sy = area.top +
                                     ((y - area.top + dy) % area.height + area.height) % area.height;
                            }
                            ASSERT_EQ(after.layers[l].pixels[size_t(frame - 1)][p][size_t(y * width + x)],
                                      old[size_t(sy * width + sx)])
                                << "round " << round << " layer " << l << " frame " << frame << " at " << x
                                << "," << y;
                        }
                }
        }
        undo();
        EXPECT_EQ(shot(), before);
    }
}

// Canvas flips and rotations

TEST_F(TProcessingUtilTest, canvasRotationTurnsEveryLayerCounterClockwiseAndUndoTurnsBack) {
    // Each turn starts from a fresh 5 x 3 picture. Quarter turns swap it to 3 x 5; a half turn
    // keeps 5 x 3.
    for (TRotationMode mode : {TRotationMode::rm90, TRotationMode::rm180, TRotationMode::rm270}) {
        makeProject(5, 3, 2);
        const TProjectShot before = shot();
        TProcessingUtil::rotateCanvas(*FProject, mode);
        const TProjectShot after = shot();
        const bool quarter = mode != TRotationMode::rm180;
        ASSERT_EQ(after.width, quarter ? 3 : 5);
        ASSERT_EQ(after.height, quarter ? 5 : 3);
        for (size_t l = 0; l < after.layers.size(); ++l) {
            EXPECT_EQ(after.layers[l].width, after.width);
            for (size_t f = 0; f < after.layers[l].pixels.size(); ++f)
                for (int32_t y = 0; y < 3; ++y)
                    for (int32_t x = 0; x < 5; ++x) {
                        // Counter-clockwise quarter turn: (x, y) goes to (y, W - 1 - x).
                        int32_t tx = 4 - x, ty = 2 - y;
                        if (mode == TRotationMode::rm90) tx = y, ty = 4 - x;
                        if (mode == TRotationMode::rm270) tx = 2 - y, ty = x;
                        // Only the colour plane is compared pixel by pixel; undo and redo cover
                        // the alpha plane through the full snapshots.
                        EXPECT_EQ(after.layers[l].pixels[f][0][size_t(ty * after.width + tx)],
                                  before.layers[l].pixels[f][0][size_t(y * 5 + x)]);
                    }
        }
        undo();
        EXPECT_EQ(shot(), before);
        redo();
        EXPECT_EQ(shot(), after);
    }
}

TEST_F(TProcessingUtilTest, canvasRotationTurnsTheSpareFrameAndTheFixedBackgroundAlong) {
    makeProject(5, 3, 2);
    ASSERT_TRUE(FProject->createSpareFrame());
    // With both a spare frame and a fixed background present, the turn must resize both along with
    // the layers, the selection and the modification map.
    ASSERT_TRUE(FProject->fixBackGround(true));
    TProcessingUtil::rotateCanvas(*FProject, TRotationMode::rm270);
    ASSERT_NE(FProject->getSpareFramePlanes(), nullptr);
    EXPECT_EQ(FProject->getSpareFramePlanes()->getWidth(), 3);
    EXPECT_EQ(FProject->getSpareFramePlanes()->getHeight(), 5);
    ASSERT_NE(FProject->getFixedBackground(), nullptr);
    EXPECT_EQ(FProject->getFixedBackground()->getWidth(), 3);
    EXPECT_EQ(FProject->getFixedBackground()->getHeight(), 5);
    EXPECT_EQ(FProject->getPixelSelection().getSize().x, 3);
    EXPECT_EQ(FProject->getModificationMap().getHeight(), 5);
    // Undo restores the old width of both the spare frame and the fixed background.
    undo();
    EXPECT_EQ(FProject->getSpareFramePlanes()->getWidth(), 5);
    EXPECT_EQ(FProject->getFixedBackground()->getWidth(), 5);
}

TEST_F(TProcessingUtilTest, canvasFlipMirrorsEveryLayerAndUndoFlipsBack) {
    const TProjectShot before = shot();
    TProcessingUtil::flipCanvas(*FProject, TFlipMode::fmHorizontal);
    const TProjectShot after = shot();
    for (size_t l = 0; l < after.layers.size(); ++l)
        for (size_t f = 0; f < after.layers[l].pixels.size(); ++f)
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    EXPECT_EQ(after.layers[l].pixels[f][1][size_t(y * kWidth + x)],
                              before.layers[l].pixels[f][1][size_t(y * kWidth + kWidth - 1 - x)]);
    undo();
    EXPECT_EQ(shot(), before);
}

TEST_F(TProcessingUtilTest, frameFlipsRefuseWhenEverySelectedLayerIsLocked) {
    // Locks every layer and picks a non-default tool, so a refused command can be seen to leave
    // the tool alone.
    for (TProjectLayer* layer : layers())
        layer->setLocked(true);
    getToolManager()->setActiveTool(TToolIdentifier::tlline);
    const TProjectShot before = shot();
    TProcessingUtil::flipFrames(*FProject, TFlipMode::fmVertical);
    TProcessingUtil::rotateFrames(*FProject, TRotationMode::rm180);
    EXPECT_EQ(shot(), before);
    // One notification per refused command.
    EXPECT_EQ(FMessages.notifications.size(), 2u);
    // A refused command leaves the tool alone.
    EXPECT_EQ(activeTool(), TToolIdentifier::tlline);
}

TEST_F(TProcessingUtilTest, frameFlipResetsTheToolAndFlipsTheSelectedFramesOfTheUnlockedLayers) {
    // The second layer is locked and only frame 2 is focused and selected.
    layers()[1]->setLocked(true);
    getToolManager()->setActiveTool(TToolIdentifier::tlline);
    FProject->setActiveFrameIndex(2);
    FProject->getTimeLine().getSelection().clear();
    FProject->getTimeLine().getSelection().setFocused(2);
    const TProjectShot before = shot();
    TProcessingUtil::flipFrames(*FProject, TFlipMode::fmVertical);
    // A flip that runs resets the tool to tlPaintContinuous, unlike the refused flip above.
    EXPECT_EQ(activeTool(), TToolIdentifier::tlPaintContinuous);
    const TProjectShot after = shot();
    // The frame goes through a floating selection: every alpha value and
    // the colour of every visible pixel are mirrored.
    for (int32_t frame = 1; frame <= kFrames; ++frame)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const size_t at = size_t(y * kWidth + x);
                const size_t mirrored = size_t((kHeight - 1 - y) * kWidth + x);
                const TBytes& oldColour = before.layers[0].pixels[size_t(frame - 1)][0];
                const TBytes& oldAlpha = before.layers[0].pixels[size_t(frame - 1)][1];
                // Only frame 2 is mirrored; every other frame must keep its bytes.
                const size_t from = frame == 2 ? mirrored : at;
                EXPECT_EQ(after.layers[0].pixels[size_t(frame - 1)][1][at], oldAlpha[from]);
                // Colour is compared only where alpha is not 0, since pixels with alpha 0 pass
                // through the floating selection without a defined colour.
                if (oldAlpha[from] != 0) {
                    EXPECT_EQ(after.layers[0].pixels[size_t(frame - 1)][0][at], oldColour[from]);
                }
            }
    // The locked layer must be untouched, tables included.
    EXPECT_EQ(after.layers[1], before.layers[1]);
    undo();
    EXPECT_EQ(shot(), before);
}

// Brush frames

class TProcessingUtilBrushTest : public TProcessingUtilTest {
protected:
    // A brush of the frames, random pixels, transparent index 0.
    std::unique_ptr<TBitmapBrush> makeBrush(int32_t width, int32_t height, int32_t frames) {
        auto brush = std::make_unique<TBitmapBrush>();
        EXPECT_TRUE(brush->getFramePlanes().setDimensions(TPlaneTypeSet{kColour}, width, height, frames));
        for (int32_t i = 1; i <= frames; ++i) {
            TFrame& frame = *brush->getFramePlanes().getFrame(kColour, i);
            randomFill(frame);
            frame.setPixel(0, 0, 0);
            frame.setPalettes(*layers()[0]->getFramePlanes()->getFrame(kColour, 1));
        }
        brush->setTransparentColor(0);
        return brush;
    }
};

// Appends 3 brush frames to an 8 x 6, 5-frame project, giving 8 frames, while the active frame
// stays at 2. The whole append must be one undo step.
TEST_F(TProcessingUtilBrushTest, brushFramesAreAppendedToTheActiveLayerAsOneUndoStep) {
    makeProject(8, 6, 5);
    FProject->setActiveFrameIndex(2);
    TProjectLayerStack& stack = FProject->getLayerStack();
    stack.setActiveLayer(layers()[0], true);
    auto brush = makeBrush(5, 9, 3);
    const TProjectShot before = shot();
    const int32_t positionBefore = history().getPosition();

    TProcessingUtil::appendBrushAsFrameToActiveProject(*brush);
    EXPECT_FALSE(history().isCombinedOperationOpen());
    EXPECT_EQ(history().getPosition(), positionBefore + 1);
    EXPECT_EQ(FProject->getFrameCount(), 8);
    EXPECT_EQ(FProject->getActiveFrameIndex(), 2);
    const TProjectShot after = shot();
    // New frames are cleared to the layer's transparent colour.
    const int empty = std::max(before.layers[0].transparentColor, 0);
    for (int32_t i = 1; i <= 3; ++i) {
        const TFrame& source = *brush->getFramePlanes().getFrame(kColour, i);
        // Brush frame i lands at zero-based frame 5+i-1, that is, frames 6 to 8.
        const TBytes& target = after.layers[0].pixels[size_t(5 + i - 1)][0];
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                // The brush is 5 wide and 9 tall. Only its part inside 8 x 6, at x < 5, is copied,
                // and transparent pixels leave the empty value.
                const int expected = x < 5 && source.getPixel(x, y) != 0 ? source.getPixel(x, y) : empty;
                EXPECT_EQ(target[size_t(y * 8 + x)], expected)
                    << "frame " << 5 + i << " at " << x << "," << y;
            }
    }
    // The other animation layer gets empty frames.
    EXPECT_EQ(after.layers[1].pixels[6][0],
              TBytes(48, uint8_t(std::max(before.layers[1].transparentColor, 0))));
    undo();
    EXPECT_EQ(shot(), before);
    redo();
    EXPECT_EQ(shot(), after);
}

TEST_F(TProcessingUtilBrushTest, brushPixelsKeepTheirColoursUnderTheTargetFramesPalette) {
    makeProject(6, 6, 2);
    FProject->getLayerStack().setActiveLayer(layers()[1], true);
    // No transparent colour on the target layer, so the new frame starts at index 0.
    layers()[1]->setTransparentColor(-1);
    // Distinct colours, so that every colour has one index.
    TRGBTable8 target{};
    for (size_t i = 0; i < target.size(); ++i)
        target[i] = TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) % 256), 0};
    layers()[1]->getFramePlanes()->setPalette(kColour, target);
    // The brush shows the same colours under other indexes.
    std::vector<int> permutation(256);
    for (int i = 0; i < 256; ++i)
        permutation[size_t(i)] = i;
    // The shuffle starts after element 0, so the brush's transparent index 0 keeps its place.
    std::shuffle(permutation.begin() + 1, permutation.end(), FRandom);
    TRGBTable8 brushTable{};
    // Brush index i shows the colour at target index permutation[i], so an exact colour match maps
    // i to permutation[i].
    for (size_t i = 0; i < 256; ++i)
        brushTable[i] = target[size_t(permutation[i])];
    auto brush = makeBrush(6, 6, 1);
    TFrame& brushFrame = *brush->getFramePlanes().getFrame(kColour, 1);
    brushFrame.restorePalette(brushTable, brushTable);

    TProcessingUtil::appendBrushAsFrameToActiveProject(*brush);
    ASSERT_EQ(FProject->getFrameCount(), 3);
    const TFrame& result = *layers()[1]->getFramePlanes()->getFrame(kColour, 3);
    // The new frame keeps the layer's palette rather than taking the brush's.
    EXPECT_TRUE(*result.getRgbTablePtr() == target);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const uint8_t index = brushFrame.getPixel(x, y);
            // The transparent index is left out: the empty frame shows through.
            const int expected = index == 0 ? 0 : permutation[index];
            EXPECT_EQ(result.getPixel(x, y), expected) << x << "," << y;
        }
}

TEST_F(TProcessingUtilBrushTest, brushFramesThatWouldReachTheFrameLimitAreRefusedWithTheLimitMessage) {
    // 9997 frames plus a 3-frame brush would make 10000, the number quoted in the refusal message.
    makeProject(2, 2, 9997);
    auto brush = makeBrush(2, 2, 3);
    const int32_t positionBefore = history().getPosition();
    TProcessingUtil::appendBrushAsFrameToActiveProject(*brush);
    // After the refusal, the frame count, the history position and the absence of an open combined
    // operation are all as they were.
    EXPECT_EQ(FProject->getFrameCount(), 9997);
    EXPECT_EQ(history().getPosition(), positionBefore);
    EXPECT_FALSE(history().isCombinedOperationOpen());
    ASSERT_EQ(FMessages.boxes.size(), 1u);
    EXPECT_EQ(FMessages.boxes[0], getText("STRING_CONST.01CD") + "10000" + getText("STRING_CONST.01CE") +
                                      "\r\n" + getText("STRING_CONST.01CF"));
    // One frame fewer fits.
    auto smaller = makeBrush(2, 2, 2);
    // 9997 + 2 = 9999 frames stay below the limit, so this append is accepted.
    TProcessingUtil::appendBrushAsFrameToActiveProject(*smaller);
    EXPECT_EQ(FProject->getFrameCount(), 9999);
}

} // namespace

} // namespace qvtest_processing_utilities
