/*
 * Tests lifting a pixel selection into a floating selection, and moving, placing, pasting,
 * cancelling and cutting it, on a small layered test project. Each test compares full-state
 * snapshots taken before and after a step, and after undo and redo. The fixture registers the
 * floating-selection project part around the base undo fixture. It also selects every layer and
 * routes notifications into a log. fullState joins the base project snapshot with the floating
 * definition's offset, size, mask bytes and pixel planes, so one equality check covers everything
 * an undo has to restore. A derived fixture loads the default main-menu shortcuts so that key
 * presses can be sent through processKeyToggle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "core/apBooleanMap.h"
#include "document/apFloatingPixelDefinition.h"
#include "document/apFloatingSelectionUtils.h"
#include "document/hiFloatingSelectionCreateOperation.h"
#include "document/hiFloatingSelectionMoveOperation.h"
#include "document/hiPasteToFloatingSelectionOperation.h"
#include "document/hiProcessedOperationUiConnector.h"
#include "hiUndoOperationFixture.h"
#include "mainwindow/apFrameClipboard.h"

namespace {

using qv::TBooleanMap;
using qv::TFloatingPixelDefinition;
using qv::TFloatingSelectionUtils;
using qv::TPoint;
using qv::TRectangle;
using qvtest::TBytes;

// Collects the notifications shown.
class TNotificationLog : public qv::TAppEventHandler {
public:
    // Keeps only a reference, so the fixture's vector must stay alive for as long as the queue may
    // deliver events to this handler.
    explicit TNotificationLog(std::vector<std::pair<qv::TNotificationKind, std::string>>& log) : FLog(log) {}
    bool canProcess(const qv::TAppEvent& event) override {
        // Accepting only notification-display events is what lets process use a static_cast
        // instead of checking the type again.
        return dynamic_cast<const qv::TNotificationDisplayEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        auto& shown = static_cast<qv::TNotificationDisplayEvent&>(event);
        // Entries are appended in display order, so tests can read the latest one with back() or
        // count them after clearing.
        FLog.emplace_back(shown.getKind(), shown.getText());
    }

private:
    std::vector<std::pair<qv::TNotificationKind, std::string>>& FLog;
};

// The layers' bytes, the selection and the floating selection's place, mask
// and pixels.
struct TFullState {
    qvtest::TUndoSnapshot project;
    bool floatingActive = false;
    TPoint offset{};
    TPoint size{};
    TBytes floatingMask;
    std::vector<TBytes> floatingPixels;
    // The defaulted comparison covers every member. Because fullState returns early for an
    // inactive float, two inactive states compare equal whatever the definition still holds
    // internally.
    bool operator==(const TFullState&) const = default;
};

// Names the parts in which two states differ; empty when they are equal.
std::string stateDifferences(const TFullState& a, const TFullState& b) {
    // Starts from the project-level differences and appends one label for each floating member
    // that differs, giving failure messages a readable summary.
    std::string text = qvtest::differences(a.project, b.project);
    if (a.floatingActive != b.floatingActive) text += "floating active; ";
    if (a.offset != b.offset) text += "floating offset; ";
    if (a.size != b.size) text += "floating size; ";
    if (a.floatingMask != b.floatingMask) text += "floating mask; ";
    if (a.floatingPixels != b.floatingPixels) text += "floating pixels; ";
    return text;
}

class TFloatingSelectionOperationsTest : public qvtest::TUndoOperationTest {
protected:
    void SetUp() override {
        // Saving the global factory list first lets TearDown put it back, so the extra part
        // registered here does not stay in effect for later tests.
        FSaved = qv::getProjectPartFactories();
        // The registration comes before the base SetUp, so it is already in effect while that
        // setup runs.
        qv::registerFloatingSelectionProjectPart();
        TUndoOperationTest::SetUp();
        qv::getAppEventQueue()->addHandler(std::make_unique<TNotificationLog>(FNotifications));
        // Every layer starts selected, so lifts and placements cover all layers unless a test
        // deselects or locks one.
        for (qv::TProjectLayer* each : layers())
            each->setIsSelected(true);
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the base fixture goes first, then the
        // factory list is restored.
        TUndoOperationTest::TearDown();
        qv::setProjectPartFactories(FSaved);
    }

    // Dereferences without a check: the project is expected always to expose a definition, and
    // tests use isActive to tell whether it holds content.
    TFloatingPixelDefinition& floating() { return *FProject->getFloatingPixelDefinition(); }

    TFullState fullState() {
        TFullState state;
        state.project = snapshot();
        const TFloatingPixelDefinition& definition = floating();
        state.floatingActive = definition.isActive();
        // With no active float, offset, size, mask and pixels keep their defaults, so stale
        // floating data never takes part in comparisons.
        if (!state.floatingActive) return state;
        state.offset = definition.getOffset();
        state.size = definition.getSize();
        const TBooleanMap& mask = *definition.getSelectionMap();
        // The mask is stored row-major as width times height bytes; the size_t casts keep the
        // product from overflowing int32. For a 6x4 float this is 24 bytes, with row y starting at
        // y*6.
        state.floatingMask.resize(size_t(state.size.x) * size_t(state.size.y));
        for (int32_t y = 0; y < state.size.y; ++y)
            mask.getAsBytes(0, y, state.size.x, state.floatingMask.data() + size_t(y) * size_t(state.size.x));
        for (const auto& layer : definition.getPixelData()->getLayers()) {
            qv::TFramePlanes* planes = layer->getFrameProvider()->getSourceFramePlanes();
            // Frames are numbered from 1. For each layer and frame, every plane type that exists
            // is appended in kAllPlaneTypes order, and missing planes are skipped.
            for (int32_t i = 1; i <= planes->getFrameCount(); ++i)
                for (qv::TFrameContainerType plane : qv::kAllPlaneTypes)
                    if (const qv::TFrame* source = planes->getFrame(plane, i))
                        state.floatingPixels.push_back(framePixels(*source));
        }
        return state;
    }

    // A random selection that holds at least one pixel.
    void randomSelection() {
        // The selection is switched on before its map is edited, so lifting code sees an active
        // selection.
        FProject->getPixelSelection().setActive(true);
        TBooleanMap& map = *FProject->getPixelSelection().getMap();
        // Random masks are drawn again until one holds a pixel, because an empty selection would
        // give the lifting tests nothing to lift.
        do
            randomMask(map);
        while (map.isEmpty());
        // Called only once the mask is final, after any retries.
        FProject->getPixelSelection().backup();
    }

    // Lifts and records the lift as the history's next step.
    void lift(bool cut) {
        // Passes cut through unchanged. ASSERT_NE returns from this void helper on failure, so a
        // null operation is never appended.
        auto operation = TFloatingSelectionUtils::createFromSelection(*FProject, cut, true);
        ASSERT_NE(operation, nullptr);
        history()->append(std::move(operation));
    }
    void undoStep() {
        // Each step builds its own connector around the project and passes it to the history, the
        // same way for undo and redo.
        qv::TProcessedOperationUiConnector connector(FProject.get());
        history()->undo(&connector);
    }
    void redoStep() {
        qv::TProcessedOperationUiConnector connector(FProject.get());
        history()->redo(&connector);
    }

    // The project-part factory list as it was before SetUp registered the floating part.
    qv::TProjectPartFactories FSaved;
    // Kind and text of each notification shown, in order; some tests clear it before the step they
    // check.
    std::vector<std::pair<qv::TNotificationKind, std::string>> FNotifications;
};

TEST_F(TFloatingSelectionOperationsTest, cutLiftsOnlyUnlockedLayersWhileCopyLiftsAll) {
    // Locking layer 0 makes the copy and the cut differ: a copy takes both layers, while a cut may
    // only take the unlocked one.
    layer(0)->setLocked(true);
    randomSelection();
    // Keeps its own copy of the mask, because later operations may replace the selection.
    const std::unique_ptr<TBooleanMap> copied = FProject->getPixelSelection().getMap()->createCopy();
    const TBooleanMap& mask = *copied;
    const TFullState before = fullState();

    auto copy = qv::TFloatingSelectionCreateOperation::execute(FProject.get(), false, true);
    ASSERT_FALSE(copy->getOverallAffectedArea().isEmpty());
    EXPECT_EQ(floating().getPixelData()->getLayers().size(), 2u);
    EXPECT_EQ(fullState().project, before.project) << "a copy changes no pixel";
    // The copy is undone directly rather than through the history, so it must restore the state
    // exactly before the cut starts from the same point.
    copy->undo();
    EXPECT_EQ(fullState(), before);

    auto cut = qv::TFloatingSelectionCreateOperation::execute(FProject.get(), true, true);
    ASSERT_EQ(floating().getPixelData()->getLayers().size(), 1u);
    // The single lifted layer must be layer 1, the only unlocked one.
    EXPECT_EQ(floating().getPixelData()->getLayers().front()->getLayerId(), layer(1)->getId());
    // The locked layer keeps every pixel; the other is cleared (alpha 0) under the mask.
    for (int32_t f = 1; f <= kFrames; ++f) {
        // The snapshot stores two planes per frame for each layer, so index 2*(f-1) picks layer
        // 0's colour plane of frame f, which must still match.
        EXPECT_EQ(framePixels(*frame(layer(0), kColour, f)), before.project.pixels[size_t((f - 1) * 2)]);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // Clearing is checked only in frame 1, and only at masked pixels.
                if (mask.getValue(x, y) && f == 1) {
                    ASSERT_EQ(frame(layer(1), kAlpha, f)->getPixel(x, y), 0) << x << "," << y;
                }
            }
    }
    const TFullState afterCut = fullState();
    cut->undo();
    EXPECT_EQ(fullState(), before) << qvtest::differences(fullState().project, before.project);
    // Redo must rebuild exactly the state that was captured after the cut, floating data included.
    cut->redo();
    EXPECT_EQ(fullState(), afterCut) << "redo replays the same cut";
}

TEST_F(TFloatingSelectionOperationsTest, undoOfEveryLiftRestoresEveryByteOverRandomSelections) {
    // Twenty-five rounds with random locks, active frame, selection and cut-or-copy mode, so many
    // combinations are checked for exact undo and redo.
    for (int round = 0; round < 25; ++round) {
        for (qv::TProjectLayer* each : layers())
            each->setLocked(randomInt(0, 3) == 0);
        FProject->setActiveFrameIndex(randomInt(1, kFrames));
        randomSelection();
        const TFullState before = fullState();
        const int32_t position = history()->getPosition();
        auto operation = TFloatingSelectionUtils::createFromSelection(*FProject, randomInt(0, 1) == 1, true);
        // When no operation comes back, nothing may have changed; the round is skipped without
        // touching the history.
        if (!operation) {
            EXPECT_EQ(fullState(), before) << "nothing lifted, nothing changed";
            continue;
        }
        history()->append(std::move(operation));
        const TFullState after = fullState();
        ASSERT_TRUE(after.floatingActive);
        undoStep();
        ASSERT_EQ(fullState(), before)
            << "round " << round << ": " << qvtest::differences(fullState().project, before.project);
        redoStep();
        ASSERT_EQ(fullState(), after) << "round " << round;
        // The last undo plus trimTo(position) drop the step again, so every round starts from the
        // same history position.
        undoStep();
        history()->trimTo(position);
    }
}

TEST_F(TFloatingSelectionOperationsTest, twoKeyMovesAndOneUndoReturnToTheFirstMove) {
    randomSelection();
    lift(true);
    const TPoint start = floating().getOffset();
    // Each moveBy adds its own history step, which is why a single undo below goes back only to
    // the first move.
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, 1, 0);
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, 0, 10);
    EXPECT_EQ(floating().getOffset(), (TPoint{start.x + 1, start.y + 10}));
    const TFullState moved = fullState();
    undoStep();
    EXPECT_EQ(floating().getOffset(), (TPoint{start.x + 1, start.y}));
    undoStep();
    EXPECT_EQ(floating().getOffset(), start);
    redoStep();
    redoStep();
    // Undo and redo keep the selection on the floating mask; the rest is
    // as after the moves.
    TFullState redone = fullState();
    // After redo the selection follows the floating mask, so only the mask is taken from the state
    // after the moves; everything else must match exactly.
    redone.project.mask = moved.project.mask;
    EXPECT_EQ(redone, moved);
}

TEST_F(TFloatingSelectionOperationsTest, abortTakesBackTheLiftAndItsMovesWithoutRedo) {
    randomSelection();
    const TFullState before = fullState();
    // Count and position are recorded so the test can check that abort leaves neither the lift nor
    // the moves in the history.
    const int32_t count = history()->getCount();
    const int32_t position = history()->getPosition();
    lift(true);
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, -3, 2);
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, 5, 5);
    // Abort takes back the lift and both moves together, with no redo entries left behind.
    TFloatingSelectionUtils::abort(*FProject);
    EXPECT_EQ(fullState(), before) << qvtest::differences(fullState().project, before.project);
    EXPECT_EQ(history()->getCount(), count);
    EXPECT_EQ(history()->getPosition(), position) << "nothing to redo";
}

TEST_F(TFloatingSelectionOperationsTest, placingWritesOnlyTheOverlapOfAFloatHalfOffTheCanvas) {
    // Every floating pixel opaque, so placing must copy colours exactly.
    for (qv::TProjectLayer* each : layers())
        for (int32_t f = 1; f <= kFrames; ++f)
            frame(each, kAlpha, f)->fill(255);
    FProject->getPixelSelection().setActive(true);
    FProject->getPixelSelection().getMap()->clear();
    // The rectangle is (x, y, width, height): columns 4..13 and rows 2..7.
    FProject->getPixelSelection().getMap()->fill(TRectangle::fromValues(4, 2, 10, 6), true);
    lift(false);
    // Moving by -9 puts the float's ten columns at -5..4, so only its last five columns lie on the
    // canvas.
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, -9, 0); // columns -5 .. 4
    const TFullState before = fullState();
    TRectangle modified;
    auto placed = TFloatingSelectionUtils::placeToCanvas(*FProject, modified);
    ASSERT_NE(placed, nullptr);
    // Worked overlap: canvas columns 0..4 (width 5) and rows 2..7 (height 6), giving (0, 2, 5, 6).
    EXPECT_EQ(modified, TRectangle::fromValues(0, 2, 5, 6));
    for (size_t l = 0; l < 2; ++l) {
        qv::TFramePlanes* source =
            floating().getPixelData()->getLayers()[l]->getFrameProvider()->getSourceFramePlanes();
        qv::TProjectLayer* target =
            FProject->getLayerStack().getLayerById(floating().getPixelData()->getLayers()[l]->getLayerId());
        for (int32_t y = 2; y < 8; ++y)
            for (int32_t x = 0; x < 5; ++x)
                ASSERT_EQ(frame(target, kColour, 1)->getPixel(x, y),
                          source->getFrame(kColour, 1)->getPixel(x + 5, y - 2))
                    << x << "," << y;
    }
    // Outside the overlap nothing changed.
    for (qv::TProjectLayer* each : layers())
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 5; x < kWidth; ++x)
                ASSERT_EQ(frame(each, kColour, 1)->getPixel(x, y),
                          before.project.pixels[each == layer(0) ? 0 : 6][size_t(y * kWidth + x)]);
    // Undoing the placement must restore every layer byte that the placement wrote.
    placed->undo();
    EXPECT_EQ(fullState().project, before.project)
        << qvtest::differences(fullState().project, before.project);
}

TEST_F(TFloatingSelectionOperationsTest, floatingPixelsWithAlphaZeroLeaveTheLayerUnchanged) {
    // Zero alpha everywhere makes every lifted pixel fully transparent, so placing it must not
    // alter the layers below.
    for (qv::TProjectLayer* each : layers())
        for (int32_t f = 1; f <= kFrames; ++f)
            frame(each, kAlpha, f)->fill(0);
    FProject->getPixelSelection().setActive(true);
    FProject->getPixelSelection().getMap()->fill();
    lift(false);
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, 3, 1);
    // Fresh pixels under the float to see any write.
    for (qv::TProjectLayer* each : layers()) {
        // Random colours and alpha 200 are written under the float after the lift, so any write by
        // the placement would show up as a difference.
        randomPixels(*frame(each, kColour, 1), whole());
        frame(each, kAlpha, 1)->fill(200);
    }
    FProject->backupActiveFrameData();
    const TFullState before = fullState();
    TRectangle modified;
    auto placed = TFloatingSelectionUtils::placeToCanvas(*FProject, modified);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(fullState().project, before.project)
        << qvtest::differences(fullState().project, before.project);
}

TEST_F(TFloatingSelectionOperationsTest, placingOntoOnlyLockedLayersShowsTheErrorAndDoesNothing) {
    randomSelection();
    lift(false);
    // Locking every layer after the lift leaves the placement no target, so it must return null
    // without changing anything.
    for (qv::TProjectLayer* each : layers())
        each->setLocked(true);
    const TFullState before = fullState();
    TRectangle modified;
    EXPECT_EQ(TFloatingSelectionUtils::placeToCanvas(*FProject, modified), nullptr);
    EXPECT_EQ(fullState(), before);
    ASSERT_FALSE(FNotifications.empty());
    // The failure is reported as an error notification, and the state stays unchanged.
    EXPECT_EQ(FNotifications.back().first, qv::TNotificationKind::nkError);
    // Fixating when no layer can receive the pixels must also leave the state unchanged.
    TFloatingSelectionUtils::fixate(*FProject, false, false);
    EXPECT_EQ(fullState(), before);
}

// Content with an undefined place: the clipboard's own frames.
std::unique_ptr<TFloatingPixelDefinition> clipboardContent(const std::string& uid, int32_t width,
                                                           int32_t height, TPoint offset) {
    // Builds a single indexed-colour plane of the given size with one frame, independent of the
    // project's own layers.
    qv::TFramePlanes planes(false);
    EXPECT_TRUE(
        planes.setDimensions(qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, width, height, 1));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            planes.getFrame(qv::TFrameContainerType::fctIndexedColor, 1)->setPixel(x, y, uint8_t(x + y + 1));
    auto content = std::make_unique<TFloatingPixelDefinition>(uid);
    EXPECT_TRUE(content->setup(planes, 0));
    // An undefined offset is allowed here; it makes the paste choose the placement itself.
    content->setOffset(offset);
    return content;
}

TEST_F(TFloatingSelectionOperationsTest, pastePlacesOutsideContentCentredAndKeepsAnInsidePlace) {
    // The visible area spans x 2..21 and y 1..10, so its centre is (12, 6).
    const qv::TRectangle visible = TRectangle::fromValues(2, 1, 20, 10);
    struct TCase {
        int32_t width, height;
        TPoint offset;
        TPoint expected;
    };
    const TPoint undefined{qv::kUndefinedCoordinate, qv::kUndefinedCoordinate};
    // Content that is undefined or not wholly inside the visible area is centred on it, with
    // truncation. The size-kWidth and size-kWidth+5 cases show the result clamped to 0 where the
    // content is as wide as the project or wider; content wholly inside keeps its offset.
    const std::vector<TCase> cases = {
        {6, 4, undefined, {9, 4}},    // centre (12, 6): trunc(12 - 3), trunc(6 - 2)
        {5, 3, undefined, {9, 4}},    // trunc(12 - 2.5) = 9, trunc(6 - 1.5) = 4
        {6, 4, {25, 3}, {9, 4}},      // lies partly outside
        {6, 4, {3, 2}, {3, 2}},       // wholly inside: stays
        {kWidth, 4, {-1, 0}, {0, 4}}, // as wide as the project: x = 0
        {kWidth + 5, 20, undefined, {0, 0}},
    };
    for (const TCase& c : cases) {
        qv::TFrameClipboard clipboard;
        ASSERT_TRUE(clipboard.setContent(*clipboardContent(FProject->getUid(), c.width, c.height, c.offset)));
        auto paste =
            qv::TPasteToFloatingSelectionOperation::execute(FProject.get(), clipboard, visible, false);
        ASSERT_NE(paste, nullptr);
        EXPECT_EQ(floating().getOffset(), c.expected) << c.width << "x" << c.height;
        EXPECT_TRUE(floating().getCreatedByPaste());
        // Each case is undone directly, so the next one starts with no active float.
        paste->undo();
        EXPECT_FALSE(floating().isActive());
    }
    // An empty clipboard gives no operation.
    qv::TFrameClipboard empty;
    EXPECT_EQ(qv::TPasteToFloatingSelectionOperation::execute(FProject.get(), empty, visible, false),
              nullptr);
}

TEST_F(TFloatingSelectionOperationsTest, undoOfAPasteRestoresTheSelectionAndTheLayers) {
    randomSelection();
    const TFullState before = fullState();
    qv::TFrameClipboard clipboard;
    // The 7x5 content at (1,1) lies wholly inside the visible area, so it keeps its place.
    ASSERT_TRUE(clipboard.setContent(*clipboardContent(FProject->getUid(), 7, 5, TPoint{1, 1})));
    auto paste = qv::TPasteToFloatingSelectionOperation::execute(
        FProject.get(), clipboard, TRectangle::fromValues(kWidth, kHeight), false);
    ASSERT_NE(paste, nullptr);
    // The selection is the pasted mask at its place.
    const TBooleanMap& selection = *FProject->getPixelSelection().getMap();
    EXPECT_TRUE(FProject->getPixelSelection().getActive());
    // The new selection's bounding area is exactly the pasted rectangle, (1, 1, 7, 5).
    EXPECT_EQ(selection.getMinArea(selection.getSize()), TRectangle::fromValues(1, 1, 7, 5));
    history()->append(std::move(paste));
    const TFullState pasted = fullState();
    undoStep();
    // Undo must also bring back the random selection that was active before the paste.
    EXPECT_EQ(fullState(), before) << qvtest::differences(fullState().project, before.project);
    redoStep();
    EXPECT_EQ(fullState(), pasted);
}

TEST_F(TFloatingSelectionOperationsTest, cuttingFromALayerWithoutTransparentColourFillsWithTheGivenColour) {
    // Without an alpha plane, cleared pixels can only be shown by writing a colour index.
    FProject->getLayerStack().removeAlphaPlane();
    layer(1)->setTransparentColor(-1);
    // Layer 0 has transparent colour 3, so its cleared area must become 3. Layer 1 has none (-1),
    // so its area gets the fill colour 77 passed to cutOff.
    layer(0)->setTransparentColor(3);
    FProject->getPixelSelection().setActive(true);
    FProject->getPixelSelection().getMap()->clear();
    FProject->getPixelSelection().getMap()->fill(TRectangle::fromValues(2, 3, 4, 4), true);
    TFloatingPixelDefinition definition(FProject->getUid());
    ASSERT_TRUE(definition.setup(FProject->getLayerStack(), {layer(0)->getId(), layer(1)->getId()}, nullptr,
                                 {1}, 1, kFrames, FProject->getPixelSelection().getMap()));
    auto cut = TFloatingSelectionUtils::cutOff(*FProject, definition, 77);
    ASSERT_NE(cut, nullptr);
    // Checks the masked rectangle: x 2..5 and y 3..6.
    for (int32_t y = 3; y < 7; ++y)
        for (int32_t x = 2; x < 6; ++x) {
            EXPECT_EQ(frame(layer(0), kColour, 1)->getPixel(x, y), 3);
            EXPECT_EQ(frame(layer(1), kColour, 1)->getPixel(x, y), 77);
        }
}

TEST_F(TFloatingSelectionOperationsTest, aTransparentColourOfMinusOneWritesTheWholeMaskedRectangle) {
    FProject->getLayerStack().removeAlphaPlane();
    for (qv::TProjectLayer* each : layers())
        each->setTransparentColor(-1);
    // Deselecting layer 0 leaves layer 1 as the only lifted layer, which the test reads through
    // front().
    layer(0)->setIsSelected(false);
    FProject->getPixelSelection().setActive(true);
    TBooleanMap& map = *FProject->getPixelSelection().getMap();
    map.clear();
    map.fill(TRectangle::fromValues(1, 1, 6, 5), true);
    // The hole at (3,3) checks that unmasked pixels inside the bounding rectangle are skipped.
    map.clearValue(3, 3);
    // Index 0 inside the float: with no transparent colour it is written too.
    frame(layer(1), kColour, 1)->setPixel(2, 2, 0);
    lift(false);
    // Moving by (10, 2) puts the float's origin at (11, 3), so the hole lands on (13, 5) and the
    // index-0 pixel lands on (12, 4).
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, 10, 2);
    randomPixels(*frame(layer(1), kColour, 1), whole());
    FProject->backupActiveFrameData();
    const TBytes under = framePixels(*frame(layer(1), kColour, 1));
    TRectangle modified;
    ASSERT_NE(TFloatingSelectionUtils::placeToCanvas(*FProject, modified), nullptr);
    const qv::TFrame& source =
        *floating().getPixelData()->getLayers().front()->getFrameProvider()->getSourceFramePlanes()->getFrame(
            kColour, 1);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // The mask spans x 1..6 and y 1..5, shifted by (10, 2) to x 11..16 and y 3..7, minus
            // the moved hole.
            const bool masked = x >= 11 && x < 17 && y >= 3 && y < 8 && !(x == 13 && y == 5);
            const uint8_t expected = masked ? source.getPixel(x - 11, y - 3) : under[size_t(y * kWidth + x)];
            ASSERT_EQ(frame(layer(1), kColour, 1)->getPixel(x, y), expected) << x << "," << y;
        }
    // With transparent colour -1, index 0 counts as an ordinary colour and must be written.
    EXPECT_EQ(frame(layer(1), kColour, 1)->getPixel(12, 4), 0);
}

// The default keys of the main window while a floating selection is active.
class TFloatingSelectionKeysTest : public TFloatingSelectionOperationsTest {
protected:
    void SetUp() override {
        TFloatingSelectionOperationsTest::SetUp();
        // Builds the shortcut sets and loads the main menu's defaults into the active set, so
        // shortcut names resolve to real keys.
        qv::createShortcutSets();
        FMenu = qv::createDefaultMainMenu();
        qv::defaultShortcuts().loadFromMenu(*FMenu);
        qv::activeShortcuts().assign(qv::defaultShortcuts());
    }
    void TearDown() override {
        // Frees the shortcut sets before the base teardown, mirroring the order of SetUp.
        qv::freeShortcutSets();
        TFloatingSelectionOperationsTest::TearDown();
    }
    // Presses the key of the named shortcut.
    bool press(const char* name) {
        // A name with no key yields 0, which fails the expectation right away.
        const qv::TShortCut shortCut = qv::activeShortcuts().findByName(name).shortCut;
        EXPECT_NE(shortCut, 0) << name;
        qv::TShiftState shift;
        if (shortCut & qv::scShift) shift.include(qv::TShiftStateItem::ssShift);
        if (shortCut & qv::scCtrl) shift.include(qv::TShiftStateItem::ssCtrl);
        // The low byte of the shortcut is used as the key code, and the modifier bits become the
        // shift state.
        return TFloatingSelectionUtils::processKeyToggle(FProject.get(), nullptr, uint16_t(shortCut & 0xFF),
                                                         shift, true);
    }
    std::unique_ptr<qv::TMenu> FMenu;
};

TEST_F(TFloatingSelectionKeysTest, arrowKeysMoveByOneAndShiftArrowsByTen) {
    randomSelection();
    lift(false);
    const TPoint start = floating().getOffset();
    EXPECT_TRUE(press("shortCutMoveObjectRight"));
    EXPECT_TRUE(press("shortCutMoveObjectDown10px"));
    EXPECT_TRUE(press("shortCutMoveObjectLeft10px"));
    EXPECT_TRUE(press("shortCutMoveObjectUp"));
    // Worked sum: right 1, down 10, left 10, up 1 gives an offset change of (-9, +9).
    EXPECT_EQ(floating().getOffset(), (TPoint{start.x + 1 - 10, start.y + 10 - 1}));
    const TFullState before = fullState();
    const int32_t count = history()->getCount();
    // An unhandled key returns false and must change neither the state nor the history.
    EXPECT_FALSE(TFloatingSelectionUtils::processKeyToggle(FProject.get(), nullptr, uint16_t('Q'), {}, true));
    EXPECT_EQ(fullState(), before);
    EXPECT_EQ(history()->getCount(), count);
}

TEST_F(TFloatingSelectionKeysTest, escapeOnALiftedFloatUndoesTheLiftAndLeavesNoRedo) {
    randomSelection();
    const TFullState before = fullState();
    const int32_t count = history()->getCount();
    lift(true);
    press("shortCutMoveObjectRight");
    // Escape on a float created by a lift takes the lift and the move back instead of adding an
    // undo step.
    EXPECT_TRUE(press("shortCutCancelOperation"));
    EXPECT_EQ(fullState(), before) << qvtest::differences(fullState().project, before.project);
    EXPECT_EQ(history()->getCount(), count) << "nothing left to redo";
    // With the float gone, escape is not handled any more.
    EXPECT_FALSE(press("shortCutCancelOperation")) << "no floating selection any more";
}

TEST_F(TFloatingSelectionKeysTest, escapeOnAPastedFloatRemovesItAsAnUndoableStep) {
    qv::TFrameClipboard clipboard;
    ASSERT_TRUE(clipboard.setContent(*clipboardContent(FProject->getUid(), 4, 4, TPoint{2, 2})));
    auto paste = qv::TPasteToFloatingSelectionOperation::execute(
        FProject.get(), clipboard, TRectangle::fromValues(kWidth, kHeight), false);
    ASSERT_NE(paste, nullptr);
    history()->append(std::move(paste));
    const TFullState pasted = fullState();
    const int32_t count = history()->getCount();
    // Unlike a lift, cancelling a pasted float adds a new history step, which is why the count
    // grows by one.
    EXPECT_TRUE(press("shortCutCancelOperation"));
    EXPECT_FALSE(floating().isActive());
    EXPECT_EQ(history()->getCount(), count + 1);
    undoStep();
    // The floating selection and every layer return. (Whether the pixel
    // selection returns with it is the removal's business.)
    TFullState restored = fullState();
    // Only the pixel selection is taken from the pasted state; the floating data and the layers
    // must match exactly.
    restored.project.selectionActive = pasted.project.selectionActive;
    restored.project.mask = pasted.project.mask;
    EXPECT_EQ(restored, pasted) << stateDifferences(restored, pasted);
}

TEST_F(TFloatingSelectionOperationsTest, pastingOverAFloatFixatesItAndOneUndoBringsItBack) {
    randomSelection();
    lift(true);
    const TFullState floatingBefore = fullState();
    const int32_t count = history()->getCount();
    qv::TFrameClipboard clipboard;
    ASSERT_TRUE(clipboard.setContent(*clipboardContent(FProject->getUid(), 5, 3, TPoint{0, 0})));
    auto paste = qv::TPasteToFloatingSelectionOperation::execute(
        FProject.get(), clipboard, TRectangle::fromValues(kWidth, kHeight), false);
    ASSERT_NE(paste, nullptr);
    // The fixation waits in an open combined operation that the paste joins.
    ASSERT_TRUE(history()->isCombinedOperationOpen());
    history()->append(std::move(paste));
    history()->closeCombinedOperation();
    EXPECT_EQ(history()->getCount(), count + 1) << "fixation and paste are one step";
    EXPECT_TRUE(floating().getCreatedByPaste());
    EXPECT_EQ(floating().getSize(), (TPoint{5, 3}));
    const TFullState pasted = fullState();
    undoStep();
    // A single undo must restore the lifted float exactly as it was before the paste.
    EXPECT_EQ(fullState(), floatingBefore)
        << qvtest::differences(fullState().project, floatingBefore.project);
    redoStep();
    EXPECT_EQ(fullState(), pasted) << qvtest::differences(fullState().project, pasted.project);
}

TEST_F(TFloatingSelectionOperationsTest, placingSkipsLockedLayersWithOneWarning) {
    FProject->getPixelSelection().setActive(true);
    FProject->getPixelSelection().getMap()->fill();
    lift(false);
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, 2, 1);
    layer(0)->setLocked(true);
    const TBytes lockedBefore = framePixels(*frame(layer(0), kColour, 1));
    // Cleared right before placing, so the count below covers only this placement.
    FNotifications.clear();
    TRectangle modified;
    auto placed = TFloatingSelectionUtils::placeToCanvas(*FProject, modified);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(framePixels(*frame(layer(0), kColour, 1)), lockedBefore);
    // One warning for the whole placement, not one for each layer or frame.
    ASSERT_EQ(FNotifications.size(), 1u);
    EXPECT_EQ(FNotifications.front().first, qv::TNotificationKind::nkWarning);
}

TEST_F(TFloatingSelectionOperationsTest, cutSelectionClearsTheSelectedPixelsAndUndoRestoresEveryByte) {
    for (int round = 0; round < 10; ++round) {
        // Each layer is locked at random; locked layers must keep all their pixels.
        for (qv::TProjectLayer* each : layers()) each->setLocked(randomInt(0, 2) == 0);
        const bool withSelection = randomInt(0, 3) != 0;
        if (withSelection)
            randomSelection();
        else
            FProject->getPixelSelection().setActive(false);
        const TFullState before = fullState();
        TRectangle affected = TRectangle::fromValues(1, 1, 1, 1);
        std::unique_ptr<qv::TCombinedOperation> cut = qv::TPixelSelectionUtil::cutSelection(*FProject, affected);
        ASSERT_NE(cut, nullptr);
        // With no active selection, nothing is masked, and every pixel of each unlocked layer must
        // be cleared.
        const TBooleanMap* mask = withSelection ? FProject->getPixelSelection().getMap() : nullptr;
        for (qv::TProjectLayer* each : layers())
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    const bool cleared = !each->isLocked() && (mask == nullptr || mask->getValue(x, y));
                    if (cleared) {
                        ASSERT_EQ(frame(each, kAlpha, 1)->getPixel(x, y), 0);
                    }
                }
        // The undo must restore the whole state, checked with the full difference list.
        cut->undo();
        ASSERT_EQ(fullState(), before) << stateDifferences(fullState(), before);
    }
}

TEST(TPixelSelectionUtil, applyPixelsToSelectionMarksExactlyThePixelsOfTheColour) {
    // A fixed seed makes the random colours the same on every run.
    std::mt19937 random(126);
    qv::TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, 37, 9, 1));
    qv::TFrame& source = *planes.getFrame(qv::TFrameContainerType::fctIndexedColor, 1);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 37; ++x) source.setPixel(x, y, uint8_t(random() % 4));
    TBooleanMap mask;
    ASSERT_TRUE(mask.resize(37, 9, false));
    // The mask starts full, so the check shows both that pixels of colour 2 are marked and that
    // every other pixel is cleared.
    mask.fill();
    qv::TPixelSelectionUtil::applyPixelsToSelection(source, 2, mask);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 37; ++x) ASSERT_EQ(mask.getValue(x, y), source.getPixel(x, y) == 2) << x << "," << y;
}

} // namespace
