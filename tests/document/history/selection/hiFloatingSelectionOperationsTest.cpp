/*
 * Tests for floating selections: lifting a pixel selection off the layers by cut or copy, moving
 * it, placing it back, aborting it and pasting clipboard content into it, each checked against the
 * undo history. TFullState captures the project snapshot plus the float's place, mask and pixels,
 * so a test can compare the whole state before an operation, after it, and across undo and redo;
 * stateDifferences names the parts that differ. TFloatingSelectionOperationsTest registers the
 * floating selection project part before the base fixture builds the project, selects every layer
 * and logs notifications through TNotificationLog. TFloatingSelectionKeysTest adds the default
 * main-menu shortcuts so tests can drive the float by key, and TRepaintLog records repaint
 * requests. The last tests check how pasted palettes are matched to a layer and how
 * applyPixelsToSelection marks pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/history/selection/hiFloatingSelectionMoveOperation.h"
#include "document/history/selection/hiPasteToFloatingSelectionOperation.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apFrameClipboard.h"
#include "document/history/hiProcessedOperationUiConnector.h"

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
    // Keeps a reference to a vector owned by the fixture, so the fixture must outlive any event
    // this handler processes.
    explicit TNotificationLog(std::vector<std::pair<qv::TNotificationKind, std::string>>& log) : FLog(log) {}
    // Accepts only notification display events, so other events on the queue are left to other
    // handlers.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TNotificationDisplayEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        // The static cast holds because process is reached only after canProcess accepted the
        // event.
        auto& shown = static_cast<qv::TNotificationDisplayEvent&>(event);
        FLog.emplace_back(shown.getKind(), shown.getText());
    }

private:
    // Reference, not a copy: entries land directly in the fixture's FNotifications, which tests
    // clear and inspect.
    std::vector<std::pair<qv::TNotificationKind, std::string>>& FLog;
};

// Collects the repaints asked for: render areas and UI update element sets.
class TRepaintLog : public qv::TAppEventHandler {
public:
    // Accepts both render and UI update events; process sorts them into the two lists.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TRenderCanvasEvent*>(&event) != nullptr ||
               dynamic_cast<const qv::TUiUpdateEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        // Anything that is not a render event must be a UI update, since canProcess let only these
        // two kinds through.
        if (auto* render = dynamic_cast<qv::TRenderCanvasEvent*>(&event))
            areas.push_back(render->getArea());
        else
            updates.push_back(static_cast<qv::TUiUpdateEvent&>(event).getElements());
    }
    // Some repaint covers the area: a render of it or a full canvas update.
    bool covers(const TRectangle& area) const {
        // A single render area must cover the whole asked area; several smaller areas that
        // together cover it do not count.
        for (const TRectangle& each : areas)
            if (each.isCovering(area)) return true;
        // Any update naming the active frame's pixel display counts as repainting the whole
        // canvas, whatever the area.
        for (const qv::TUiUpdateElementsSet& each : updates)
            if (each.contains(qv::TUiUpdateElements::ueActiveFramePixelDisplay)) return true;
        return false;
    }
    // Render areas in the order they were asked for; tests clear them between undo and redo.
    std::vector<TRectangle> areas;
    // Element sets of UI updates, in order; each set is checked only for the active frame pixel
    // display element.
    std::vector<qv::TUiUpdateElementsSet> updates;
};

// The layers' bytes, the selection and the floating selection's place, mask
// and pixels.
struct TFullState {
    // Layer bytes and pixel selection as the base fixture's snapshot records them.
    qvtest::TUndoSnapshot project;
    // When false, the remaining fields keep their defaults, because fullState stops before reading
    // them.
    bool floatingActive = false;
    TPoint offset{};
    TPoint size{};
    // One byte per float pixel, row by row, size.x * size.y bytes in all.
    TBytes floatingMask;
    // Every frame of every plane of every float layer, in layer, frame and plane order.
    std::vector<TBytes> floatingPixels;
    // Defaulted comparison compares every field, so two states are equal only when project, place,
    // mask and pixels all match.
    bool operator==(const TFullState&) const = default;
};

// Names the parts in which two states differ; empty when they are equal.
std::string stateDifferences(const TFullState& a, const TFullState& b) {
    // Starts from the project's own differences and appends a tag for each floating field that
    // differs.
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
        // Saves the factory list before the floating selection part is registered, so TearDown can
        // put it back and the registration does not reach later tests.
        FSaved = qv::getProjectPartFactories();
        qv::registerFloatingSelectionProjectPart();
        // The part must be registered before the base SetUp builds the project, or the project has
        // no floating pixel definition for floating() to dereference.
        TUndoOperationTest::SetUp();
        // The queue takes ownership of the handler; the handler writes into FNotifications through
        // its reference.
        qv::getAppEventQueue()->addHandler(std::make_unique<TNotificationLog>(FNotifications));
        // Every layer is selected so a lift takes all layers unless a test deselects some.
        for (qv::TProjectLayer* each : layers())
            each->setIsSelected(true);
    }
    void TearDown() override {
        // Base teardown runs first, so the project is released while the floating selection
        // factory is still registered.
        TUndoOperationTest::TearDown();
        qv::setProjectPartFactories(FSaved);
    }

    // Dereferenced without a check; this relies on the part registered in SetUp.
    TFloatingPixelDefinition& floating() { return *FProject->getFloatingPixelDefinition(); }

    TFullState fullState() {
        TFullState state;
        // Fills project from the snapshot first; floating fields are read only while a float is
        // active.
        state.project = snapshot();
        const TFloatingPixelDefinition& definition = floating();
        state.floatingActive = definition.isActive();
        if (!state.floatingActive) return state;
        state.offset = definition.getOffset();
        state.size = definition.getSize();
        const TBooleanMap& mask = *definition.getSelectionMap();
        // Example: a float of size 6 x 4 gives a 24-byte mask, rows copied one at a time at
        // offsets 0, 6, 12 and 18.
        state.floatingMask.resize(size_t(state.size.x) * size_t(state.size.y));
        for (int32_t y = 0; y < state.size.y; ++y)
            mask.getAsBytes(0, y, state.size.x, state.floatingMask.data() + size_t(y) * size_t(state.size.x));
        for (const auto& layer : definition.getPixelData()->getLayers()) {
            qv::TFramePlanes* planes = layer->getFrameProvider()->getSourceFramePlanes();
            // Frame indexes start at 1 and run to the frame count inclusive; planes a frame lacks
            // are skipped.
            for (int32_t i = 1; i <= planes->getFrameCount(); ++i)
                for (qv::TFrameContainerType plane : qv::kAllPlaneTypes)
                    if (const qv::TFrame* source = planes->getFrame(plane, i))
                        state.floatingPixels.push_back(framePixels(*source));
        }
        return state;
    }

    // A random selection that holds at least one pixel.
    void randomSelection() {
        // Activates the selection before filling its map so the lift sees an active selection.
        FProject->getPixelSelection().setActive(true);
        TBooleanMap& map = *FProject->getPixelSelection().getMap();
        // Repeats until the random mask holds at least one pixel, since lifting from an empty
        // selection has nothing to take.
        do
            randomMask(map);
        while (map.isEmpty());
        // Stores the map as the selection's backup, so operations that compare against or restore
        // the selection start from this mask.
        FProject->getPixelSelection().backup();
    }

    // Lifts and records the lift as the history's next step.
    void lift(bool cut) {
        // A null operation means nothing could be lifted; the assertion stops the test there
        // instead of appending null.
        auto operation = TFloatingSelectionUtils::createFromSelection(*FProject, cut, true);
        ASSERT_NE(operation, nullptr);
        // Appending makes the lift an undoable history step, which the undo and Escape tests rely
        // on.
        history()->append(std::move(operation));
    }
    void undoStep() {
        // A connector scoped to the one step passes the project to the history's undo.
        qv::TProcessedOperationUiConnector connector(FProject.get());
        history()->undo(&connector);
    }
    void redoStep() {
        qv::TProcessedOperationUiConnector connector(FProject.get());
        history()->redo(&connector);
    }

    qv::TProjectPartFactories FSaved;
    std::vector<std::pair<qv::TNotificationKind, std::string>> FNotifications;
};

TEST_F(TFloatingSelectionOperationsTest, cutLiftsOnlyUnlockedLayersWhileCopyLiftsAll) {
    // Locking layer 0 makes cut and copy differ: a cut may not take pixels off a locked layer.
    layer(0)->setLocked(true);
    randomSelection();
    // Keeps its own copy of the mask, because the lifts below may change the selection map.
    const std::unique_ptr<TBooleanMap> copied = FProject->getPixelSelection().getMap()->createCopy();
    const TBooleanMap& mask = *copied;
    const TFullState before = fullState();

    // A copy lift: the float takes both layers, but no layer pixel changes.
    auto copy = qv::TFloatingSelectionCreateOperation::execute(FProject.get(), false, true);
    ASSERT_FALSE(copy->getOverallAffectedArea().isEmpty());
    EXPECT_EQ(floating().getPixelData()->getLayers().size(), 2u);
    EXPECT_EQ(fullState().project, before.project) << "a copy changes no pixel";
    // Undoing the copy must bring back the state before it, float inactive included.
    copy->undo();
    EXPECT_EQ(fullState(), before);

    auto cut = qv::TFloatingSelectionCreateOperation::execute(FProject.get(), true, true);
    // The cut takes only layer(1), the one unlocked layer.
    ASSERT_EQ(floating().getPixelData()->getLayers().size(), 1u);
    EXPECT_EQ(floating().getPixelData()->getLayers().front()->getLayerId(), layer(1)->getId());
    // The locked layer keeps every pixel; the other is cleared (alpha 0) under the mask.
    for (int32_t f = 1; f <= kFrames; ++f) {
        // Index (f - 1) * 2 picks layer 0's colour plane of frame f in the snapshot's pixel list,
        // which the lock must leave untouched.
        EXPECT_EQ(framePixels(*frame(layer(0), kColour, f)), before.project.pixels[size_t((f - 1) * 2)]);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // Cleared pixels are checked on frame 1 only, where the mask is taken as the cut
                // area.
                if (mask.getValue(x, y) && f == 1) {
                    ASSERT_EQ(frame(layer(1), kAlpha, f)->getPixel(x, y), 0) << x << "," << y;
                }
            }
    }
    const TFullState afterCut = fullState();
    cut->undo();
    // Undo restores the whole state, and the message names the project parts that differ if it
    // does not.
    EXPECT_EQ(fullState(), before) << qvtest::differences(fullState().project, before.project);
    cut->redo();
    // Redo must reproduce exactly the state the first cut produced.
    EXPECT_EQ(fullState(), afterCut) << "redo replays the same cut";
}

TEST_F(TFloatingSelectionOperationsTest, undoOfEveryLiftRestoresEveryByteOverRandomSelections) {
    // Twenty-five random rounds, each with random locks, active frame, cut or copy, and selection.
    for (int round = 0; round < 25; ++round) {
        for (qv::TProjectLayer* each : layers())
            each->setLocked(randomInt(0, 3) == 0);
        FProject->setActiveFrameIndex(randomInt(1, kFrames));
        randomSelection();
        const TFullState before = fullState();
        const int32_t position = history()->getPosition();
        // Picks cut or copy at random.
        auto operation = TFloatingSelectionUtils::createFromSelection(*FProject, randomInt(0, 1) == 1, true);
        // When the lift returns null, nothing may have changed; the round is skipped without
        // touching the history.
        if (!operation) {
            EXPECT_EQ(fullState(), before) << "nothing lifted, nothing changed";
            continue;
        }
        history()->append(std::move(operation));
        const TFullState after = fullState();
        ASSERT_TRUE(after.floatingActive);
        // Undo must restore every byte, and redo must replay the same lift exactly.
        undoStep();
        ASSERT_EQ(fullState(), before)
            << "round " << round << ": " << qvtest::differences(fullState().project, before.project);
        redoStep();
        ASSERT_EQ(fullState(), after) << "round " << round;
        // Undoes again and trims the history back to its old position, so the next round starts
        // with the same history length and no leftover float.
        undoStep();
        history()->trimTo(position);
    }
}

TEST_F(TFloatingSelectionOperationsTest, twoKeyMovesAndOneUndoReturnToTheFirstMove) {
    randomSelection();
    // The float starts active after the cut, at the selection's place.
    lift(true);
    const TPoint start = floating().getOffset();
    // Each moveBy is its own history step: +1 in x, then +10 in y.
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, 1, 0);
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, 0, 10);
    EXPECT_EQ(floating().getOffset(), (TPoint{start.x + 1, start.y + 10}));
    const TFullState moved = fullState();
    undoStep();
    // One undo takes back only the last move, leaving the +1 in x.
    EXPECT_EQ(floating().getOffset(), (TPoint{start.x + 1, start.y}));
    undoStep();
    EXPECT_EQ(floating().getOffset(), start);
    redoStep();
    redoStep();
    // Undo and redo keep the selection on the floating mask; the rest is
    // as after the moves.
    TFullState redone = fullState();
    // Undo and redo leave the pixel selection on the float's mask, so only the mask is copied from
    // the moved state before comparing.
    redone.project.mask = moved.project.mask;
    EXPECT_EQ(redone, moved);
}

TEST_F(TFloatingSelectionOperationsTest, abortTakesBackTheLiftAndItsMovesWithoutRedo) {
    randomSelection();
    const TFullState before = fullState();
    const int32_t count = history()->getCount();
    const int32_t position = history()->getPosition();
    // Lift and two moves add three steps that abort must remove.
    lift(true);
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, -3, 2);
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, 5, 5);
    // Abort takes back the moves and the lift and drops them from the history, so both count and
    // position match those before the lift.
    TFloatingSelectionUtils::abort(*FProject);
    EXPECT_EQ(fullState(), before) << qvtest::differences(fullState().project, before.project);
    EXPECT_EQ(history()->getCount(), count);
    EXPECT_EQ(history()->getPosition(), position) << "nothing to redo";
}

// The selection is the rectangle at x 4, y 2 of width 10 and height 6, so x 4..13 and y 2..7; a
// move of -9 puts its columns at -5..4, leaving columns 0..4 on the canvas.
TEST_F(TFloatingSelectionOperationsTest, placingWritesOnlyTheOverlapOfAFloatHalfOffTheCanvas) {
    // Every floating pixel opaque, so placing must copy colours exactly.
    for (qv::TProjectLayer* each : layers())
        for (int32_t f = 1; f <= kFrames; ++f)
            frame(each, kAlpha, f)->fill(255);
    // Clears the map before filling so the selection holds only the rectangle.
    FProject->getPixelSelection().setActive(true);
    FProject->getPixelSelection().getMap()->clear();
    FProject->getPixelSelection().getMap()->fill(TRectangle::fromValues(4, 2, 10, 6), true);
    // A copy lift, so the layers keep their pixels and the placement's writes can be compared with
    // them.
    lift(false);
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, -9, 0); // columns -5 .. 4
    const TFullState before = fullState();
    TRectangle modified;
    auto placed = TFloatingSelectionUtils::placeToCanvas(*FProject, modified);
    ASSERT_NE(placed, nullptr);
    // Example: the overlap starts at x 0, width 5 (columns 0..4), y 2, height 6.
    EXPECT_EQ(modified, TRectangle::fromValues(0, 2, 5, 6));
    // Checks both float layers, each against the layer of the same id in the project.
    for (size_t l = 0; l < 2; ++l) {
        qv::TFramePlanes* source =
            floating().getPixelData()->getLayers()[l]->getFrameProvider()->getSourceFramePlanes();
        qv::TProjectLayer* target =
            FProject->getLayerStack().getLayerById(floating().getPixelData()->getLayers()[l]->getLayerId());
        // Canvas column x shows float column x + 5, since the float starts at -5; canvas row y
        // shows float row y - 2.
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
    // Undoing the placement restores the project bytes.
    placed->undo();
    EXPECT_EQ(fullState().project, before.project)
        << qvtest::differences(fullState().project, before.project);
}

TEST_F(TFloatingSelectionOperationsTest, floatingPixelsWithAlphaZeroLeaveTheLayerUnchanged) {
    // Sets alpha 0 on every frame before lifting, so every floating pixel is fully transparent.
    for (qv::TProjectLayer* each : layers())
        for (int32_t f = 1; f <= kFrames; ++f)
            frame(each, kAlpha, f)->fill(0);
    FProject->getPixelSelection().setActive(true);
    // Selects the whole canvas, so the float holds every pixel.
    FProject->getPixelSelection().getMap()->fill();
    lift(false);
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, 3, 1);
    // Fresh pixels under the float to see any write.
    for (qv::TProjectLayer* each : layers()) {
        randomPixels(*frame(each, kColour, 1), whole());
        frame(each, kAlpha, 1)->fill(200);
    }
    // Records the direct frame writes as the active frame's data before the state is taken.
    FProject->backupActiveFrameData();
    const TFullState before = fullState();
    TRectangle modified;
    auto placed = TFloatingSelectionUtils::placeToCanvas(*FProject, modified);
    ASSERT_NE(placed, nullptr);
    // Transparent float pixels must leave every byte as it was, even though placing returns an
    // operation.
    EXPECT_EQ(fullState().project, before.project)
        << qvtest::differences(fullState().project, before.project);
}

TEST_F(TFloatingSelectionOperationsTest, placingOntoOnlyLockedLayersShowsTheErrorAndDoesNothing) {
    randomSelection();
    lift(false);
    // Locking every layer after the lift leaves the float with no writable target.
    for (qv::TProjectLayer* each : layers())
        each->setLocked(true);
    const TFullState before = fullState();
    TRectangle modified;
    // Placing returns null, changes nothing and shows an error notification.
    EXPECT_EQ(TFloatingSelectionUtils::placeToCanvas(*FProject, modified), nullptr);
    EXPECT_EQ(fullState(), before);
    ASSERT_FALSE(FNotifications.empty());
    EXPECT_EQ(FNotifications.back().first, qv::TNotificationKind::nkError);
    // Fixating in this state must leave the whole state unchanged too.
    TFloatingSelectionUtils::fixate(*FProject, false, false);
    EXPECT_EQ(fullState(), before);
}

// Content with an undefined place: the clipboard's own frames.
std::unique_ptr<TFloatingPixelDefinition> clipboardContent(const std::string& uid, int32_t width,
                                                           int32_t height, TPoint offset) {
    // A single indexed colour plane, one frame of the given size.
    qv::TFramePlanes planes(false);
    EXPECT_TRUE(
        planes.setDimensions(qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, width, height, 1));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            planes.getFrame(qv::TFrameContainerType::fctIndexedColor, 1)->setPixel(x, y, uint8_t(x + y + 1));
    auto content = std::make_unique<TFloatingPixelDefinition>(uid);
    // The second argument is the content's own transparent index, here 0.
    EXPECT_TRUE(content->setup(planes, 0));
    // The offset may be undefined coordinates, meaning the content has no place of its own.
    content->setOffset(offset);
    return content;
}

TEST_F(TFloatingSelectionOperationsTest, pastePlacesOutsideContentCentredAndKeepsAnInsidePlace) {
    // The visible area at x 2, y 1 with width 20 and height 10 has its centre at (12, 6).
    const qv::TRectangle visible = TRectangle::fromValues(2, 1, 20, 10);
    struct TCase {
        int32_t width, height;
        TPoint offset;
        TPoint expected;
    };
    // Both coordinates undefined, meaning content without a place.
    const TPoint undefined{qv::kUndefinedCoordinate, qv::kUndefinedCoordinate};
    // A 6 x 4 content at (25, 3) lies partly outside and is centred like content with no place;
    // content wider than the canvas or taller than the area goes to 0 on that axis.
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
        // The content carries the project's own uid.
        ASSERT_TRUE(clipboard.setData(*clipboardContent(FProject->getUid(), c.width, c.height, c.offset)));
        auto paste =
            qv::TPasteToFloatingSelectionOperation::execute(FProject.get(), clipboard, visible, false);
        ASSERT_NE(paste, nullptr);
        EXPECT_EQ(floating().getOffset(), c.expected) << c.width << "x" << c.height;
        EXPECT_TRUE(floating().getCreatedByPaste());
        paste->undo();
        EXPECT_FALSE(floating().isActive());
    }
    // An empty clipboard gives no operation.
    qv::TFrameClipboard empty;
    EXPECT_EQ(qv::TPasteToFloatingSelectionOperation::execute(FProject.get(), empty, visible, false),
              nullptr);
}

TEST_F(TFloatingSelectionOperationsTest, undoOfAPasteRestoresTheSelectionAndTheLayers) {
    // A prior random selection lets the test check that undo brings it back after the paste
    // replaced it.
    randomSelection();
    const TFullState before = fullState();
    qv::TFrameClipboard clipboard;
    ASSERT_TRUE(clipboard.setData(*clipboardContent(FProject->getUid(), 7, 5, TPoint{1, 1})));
    auto paste = qv::TPasteToFloatingSelectionOperation::execute(
        FProject.get(), clipboard, TRectangle::fromValues(kWidth, kHeight), false);
    ASSERT_NE(paste, nullptr);
    // The selection is the pasted mask at its place.
    const TBooleanMap& selection = *FProject->getPixelSelection().getMap();
    EXPECT_TRUE(FProject->getPixelSelection().getActive());
    // The paste replaces the selection with the content's mask: a 7 x 5 box at (1, 1).
    EXPECT_EQ(selection.getMinArea(selection.getSize()), TRectangle::fromValues(1, 1, 7, 5));
    history()->append(std::move(paste));
    const TFullState pasted = fullState();
    // Undo restores both the earlier selection and every layer byte; redo restores the pasted
    // state.
    undoStep();
    EXPECT_EQ(fullState(), before) << qvtest::differences(fullState().project, before.project);
    redoStep();
    EXPECT_EQ(fullState(), pasted);
}

TEST_F(TFloatingSelectionOperationsTest, cuttingFromALayerWithoutTransparentColourFillsWithTheGivenColour) {
    // Without an alpha plane a cut must write an index into the colour plane instead of clearing
    // alpha.
    FProject->getLayerStack().removeAlphaPlane();
    // Layer 1 has no transparent colour (-1), so the cut fills with the given colour 77; layer 0
    // fills with its transparent index 3.
    layer(1)->setTransparentColor(-1);
    layer(0)->setTransparentColor(3);
    FProject->getPixelSelection().setActive(true);
    FProject->getPixelSelection().getMap()->clear();
    // Rectangle at x 2, y 3 with width 4 and height 4, matching the loops over x 2..5 and y 3..6.
    FProject->getPixelSelection().getMap()->fill(TRectangle::fromValues(2, 3, 4, 4), true);
    TFloatingPixelDefinition definition(FProject->getUid());
    // Sets up a float over both layers from the selection map and all frames, without the create
    // operation.
    ASSERT_TRUE(definition.setup(FProject->getLayerStack(), {layer(0)->getId(), layer(1)->getId()}, nullptr,
                                 {1}, 1, kFrames, FProject->getPixelSelection().getMap()));
    // Cuts the float's area from the layers, passing 77 as the fill colour.
    auto cut = TFloatingSelectionUtils::cutOff(*FProject, definition, 77);
    ASSERT_NE(cut, nullptr);
    for (int32_t y = 3; y < 7; ++y)
        for (int32_t x = 2; x < 6; ++x) {
            EXPECT_EQ(frame(layer(0), kColour, 1)->getPixel(x, y), 3);
            EXPECT_EQ(frame(layer(1), kColour, 1)->getPixel(x, y), 77);
        }
}

TEST_F(TFloatingSelectionOperationsTest, aTransparentColourOfMinusOneWritesTheWholeMaskedRectangle) {
    // No alpha plane and no transparent colour: every masked float pixel is written, whatever its
    // index.
    FProject->getLayerStack().removeAlphaPlane();
    for (qv::TProjectLayer* each : layers())
        each->setTransparentColor(-1);
    // Deselecting layer 0 makes layer(1) the float's only layer, which front() below relies on.
    layer(0)->setIsSelected(false);
    FProject->getPixelSelection().setActive(true);
    TBooleanMap& map = *FProject->getPixelSelection().getMap();
    map.clear();
    // Rectangle at (1, 1) of 6 x 5 with a hole at (3, 3).
    map.fill(TRectangle::fromValues(1, 1, 6, 5), true);
    map.clearValue(3, 3);
    // Index 0 inside the float: with no transparent colour it is written too.
    frame(layer(1), kColour, 1)->setPixel(2, 2, 0);
    lift(false);
    // Moving by (10, 2) puts the mask at x 11..16, y 3..7, the hole at (13, 5) and the zero pixel
    // at (12, 4).
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, 10, 2);
    // Fresh random pixels under the float, recorded as the frame's data, so every write and every
    // skip can be seen.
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
            // Masked canvas pixels take the float pixel at (x - 11, y - 3); all others, the hole
            // included, keep the pixels that were under.
            const bool masked = x >= 11 && x < 17 && y >= 3 && y < 8 && !(x == 13 && y == 5);
            const uint8_t expected = masked ? source.getPixel(x - 11, y - 3) : under[size_t(y * kWidth + x)];
            ASSERT_EQ(frame(layer(1), kColour, 1)->getPixel(x, y), expected) << x << "," << y;
        }
    EXPECT_EQ(frame(layer(1), kColour, 1)->getPixel(12, 4), 0);
}

// The default keys of the main window while a floating selection is active.
class TFloatingSelectionKeysTest : public TFloatingSelectionOperationsTest {
protected:
    void SetUp() override {
        TFloatingSelectionOperationsTest::SetUp();
        // Creates the shortcut sets, loads the defaults from a new main menu and makes them
        // active, so press can find keys by name.
        qv::createShortcutSets();
        FMenu = qv::createDefaultMainMenu();
        qv::defaultShortcuts().loadFromMenu(*FMenu);
        qv::activeShortcuts().assign(qv::defaultShortcuts());
    }
    void TearDown() override {
        // Frees the shortcut sets before the base teardown, the reverse of SetUp's order.
        qv::freeShortcutSets();
        TFloatingSelectionOperationsTest::TearDown();
    }
    // Presses the key of the named shortcut.
    bool press(const char* name) {
        // Low byte of the shortcut is the key code; the shift and ctrl bits become the shift
        // state.
        const qv::TShortCut shortCut = qv::activeShortcuts().findByName(name).shortCut;
        // A shortcut of 0 means the name was not found.
        EXPECT_NE(shortCut, 0) << name;
        qv::TShiftState shift;
        if (shortCut & qv::scShift) shift.include(qv::TShiftStateItem::ssShift);
        if (shortCut & qv::scCtrl) shift.include(qv::TShiftStateItem::ssCtrl);
        // The last argument is passed as true for every press.
        return TFloatingSelectionUtils::processKeyToggle(FProject.get(), nullptr, uint16_t(shortCut & 0xFF),
                                                         shift, true);
    }
    std::unique_ptr<qv::TMenu> FMenu;
};

TEST_F(TFloatingSelectionKeysTest, arrowKeysMoveByOneAndShiftArrowsByTen) {
    randomSelection();
    lift(false);
    const TPoint start = floating().getOffset();
    // Plain arrows move by 1 and the 10px shortcuts by 10: right +1, down +10, left -10, up -1.
    EXPECT_TRUE(press("shortCutMoveObjectRight"));
    EXPECT_TRUE(press("shortCutMoveObjectDown10px"));
    EXPECT_TRUE(press("shortCutMoveObjectLeft10px"));
    EXPECT_TRUE(press("shortCutMoveObjectUp"));
    EXPECT_EQ(floating().getOffset(), (TPoint{start.x + 1 - 10, start.y + 10 - 1}));
    const TFullState before = fullState();
    const int32_t count = history()->getCount();
    // An unbound key is not handled: it returns false and changes neither state nor history.
    EXPECT_FALSE(TFloatingSelectionUtils::processKeyToggle(FProject.get(), nullptr, uint16_t('Q'), {}, true));
    EXPECT_EQ(fullState(), before);
    EXPECT_EQ(history()->getCount(), count);
}

TEST_F(TFloatingSelectionKeysTest, escapeOnALiftedFloatUndoesTheLiftAndLeavesNoRedo) {
    randomSelection();
    const TFullState before = fullState();
    const int32_t count = history()->getCount();
    // The cut lift and one move come before Escape.
    lift(true);
    press("shortCutMoveObjectRight");
    // Escape on a lifted float undoes the move and the lift and leaves nothing to redo, so count
    // falls back to its old value.
    EXPECT_TRUE(press("shortCutCancelOperation"));
    EXPECT_EQ(fullState(), before) << qvtest::differences(fullState().project, before.project);
    EXPECT_EQ(history()->getCount(), count) << "nothing left to redo";
    // A second Escape finds no float and is not handled.
    EXPECT_FALSE(press("shortCutCancelOperation")) << "no floating selection any more";
}

TEST_F(TFloatingSelectionKeysTest, escapeOnAPastedFloatRemovesItAsAnUndoableStep) {
    qv::TFrameClipboard clipboard;
    ASSERT_TRUE(clipboard.setData(*clipboardContent(FProject->getUid(), 4, 4, TPoint{2, 2})));
    auto paste = qv::TPasteToFloatingSelectionOperation::execute(
        FProject.get(), clipboard, TRectangle::fromValues(kWidth, kHeight), false);
    ASSERT_NE(paste, nullptr);
    history()->append(std::move(paste));
    const TFullState pasted = fullState();
    const int32_t count = history()->getCount();
    // Escape on a pasted float appends a removal step instead of undoing the paste.
    EXPECT_TRUE(press("shortCutCancelOperation"));
    EXPECT_FALSE(floating().isActive());
    EXPECT_EQ(history()->getCount(), count + 1);
    undoStep();
    // The floating selection and every layer return. (Whether the pixel
    // selection returns with it is the removal's business.)
    TFullState restored = fullState();
    // The removal decides what the pixel selection becomes, so its fields are copied from the
    // pasted state before comparing.
    restored.project.selectionActive = pasted.project.selectionActive;
    restored.project.mask = pasted.project.mask;
    EXPECT_EQ(restored, pasted) << stateDifferences(restored, pasted);
}

TEST_F(TFloatingSelectionOperationsTest, pastingOverAFloatFixatesItAndOneUndoBringsItBack) {
    randomSelection();
    // A cut lift leaves an active float for the paste to meet.
    lift(true);
    const TFullState floatingBefore = fullState();
    const int32_t count = history()->getCount();
    qv::TFrameClipboard clipboard;
    ASSERT_TRUE(clipboard.setData(*clipboardContent(FProject->getUid(), 5, 3, TPoint{0, 0})));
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
    // One undo takes back paste and fixation together, bringing back the earlier float.
    undoStep();
    EXPECT_EQ(fullState(), floatingBefore)
        << qvtest::differences(fullState().project, floatingBefore.project);
    redoStep();
    EXPECT_EQ(fullState(), pasted) << qvtest::differences(fullState().project, pasted.project);
}

TEST_F(TFloatingSelectionOperationsTest, placingSkipsLockedLayersWithOneWarning) {
    FProject->getPixelSelection().setActive(true);
    // Selects the whole canvas so the float covers both layers.
    FProject->getPixelSelection().getMap()->fill();
    lift(false);
    TFloatingSelectionUtils::moveBy(*FProject, nullptr, 2, 1);
    // Locked after the lift, so placing finds layer 0 locked and must skip it.
    layer(0)->setLocked(true);
    const TBytes lockedBefore = framePixels(*frame(layer(0), kColour, 1));
    // Clears earlier notifications so exactly the placement's are counted.
    FNotifications.clear();
    TRectangle modified;
    auto placed = TFloatingSelectionUtils::placeToCanvas(*FProject, modified);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(framePixels(*frame(layer(0), kColour, 1)), lockedBefore);
    // One warning, and placing still goes on to the unlocked layer.
    ASSERT_EQ(FNotifications.size(), 1u);
    EXPECT_EQ(FNotifications.front().first, qv::TNotificationKind::nkWarning);
}

TEST_F(TFloatingSelectionOperationsTest, cutSelectionClearsTheSelectedPixelsAndUndoRestoresEveryByte) {
    for (int round = 0; round < 10; ++round) {
        // Each layer locked with a chance of about one in three.
        for (qv::TProjectLayer* each : layers()) each->setLocked(randomInt(0, 2) == 0);
        // About three rounds in four use a random selection; the rest cut with no active
        // selection.
        const bool withSelection = randomInt(0, 3) != 0;
        if (withSelection)
            randomSelection();
        else
            FProject->getPixelSelection().setActive(false);
        const TFullState before = fullState();
        // Started as a non-empty rectangle; cutSelection takes it by reference.
        TRectangle affected = TRectangle::fromValues(1, 1, 1, 1);
        std::unique_ptr<qv::TCombinedOperation> cut = qv::TPixelSelectionUtil::cutSelection(*FProject, affected);
        ASSERT_NE(cut, nullptr);
        const TBooleanMap* mask = withSelection ? FProject->getPixelSelection().getMap() : nullptr;
        for (qv::TProjectLayer* each : layers())
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    // Unlocked layers lose every pixel under the mask, or every pixel when there
                    // is no selection; only these are checked for alpha 0.
                    const bool cleared = !each->isLocked() && (mask == nullptr || mask->getValue(x, y));
                    if (cleared) {
                        ASSERT_EQ(frame(each, kAlpha, 1)->getPixel(x, y), 0);
                    }
                }
        // Undo of the combined cut restores the full state.
        cut->undo();
        ASSERT_EQ(fullState(), before) << stateDifferences(fullState(), before);
    }
}

// Pasting over a float and deleting it, then undoing the delete: Escape
// drops that pasted float again and leaves the earlier lift, its move and its
// placement where they are.
TEST_F(TFloatingSelectionKeysTest, escapeOnAPasteBroughtBackByUndoLeavesTheEarlierLiftAlone) {
    // Lift, move and finish leave the lift, the move and the placement in the history.
    randomSelection();
    lift(true);
    ASSERT_TRUE(press("shortCutMoveObjectRight"));
    ASSERT_TRUE(press("shortCutFinishOperation"));
    ASSERT_FALSE(floating().isActive());
    const TFullState placed = fullState();
    const int32_t placedCount = history()->getCount();

    qv::TFrameClipboard clipboard;
    ASSERT_TRUE(clipboard.setData(*clipboardContent(FProject->getUid(), 4, 3, TPoint{2, 2})));
    auto paste = qv::TPasteToFloatingSelectionOperation::execute(
        FProject.get(), clipboard, TRectangle::fromValues(kWidth, kHeight), false);
    ASSERT_NE(paste, nullptr);
    history()->append(std::move(paste));
    // Removes the pasted float as its own step; undoing that removal brings the float back.
    ASSERT_TRUE(press("shortCutRemoveFloatingObject"));
    undoStep();
    ASSERT_TRUE(floating().isActive());
    // The float brought back is still marked as made by paste.
    EXPECT_TRUE(floating().getCreatedByPaste()) << "the removal keeps where the float came from";

    // Escape on that float removes it again: the removal's redo tail is dropped and a new removal
    // appended, two steps over placedCount.
    ASSERT_TRUE(press("shortCutCancelOperation"));
    EXPECT_FALSE(floating().isActive());
    EXPECT_EQ(fullState().project.pixels, placed.project.pixels);
    EXPECT_EQ(history()->getCount(), placedCount + 2) << "the paste and its removal by Escape";
    // Two undos take back the removal and the paste, leaving the placed pixels.
    undoStep();
    undoStep();
    EXPECT_FALSE(floating().isActive());
    EXPECT_EQ(fullState().project.pixels, placed.project.pixels);
    // A third undo reverts the placement and returns the lifted float, which was not made by
    // paste.
    undoStep();
    ASSERT_TRUE(floating().isActive()) << "undoing the placement brings the lifted float back";
    EXPECT_FALSE(floating().getCreatedByPaste());
}

// With a later lift in the redo tail, Escape on the float that undo brought
// back takes back that float's own lift, and nothing is left to redo.
TEST_F(TFloatingSelectionKeysTest, escapeWithALaterLiftInTheRedoTailTakesBackOnlyTheCurrentFloat) {
    randomSelection();
    const TFullState before = fullState();
    const int32_t count = history()->getCount();
    // First lift, then Enter places it.
    lift(true);
    ASSERT_TRUE(press("shortCutFinishOperation"));
    randomSelection();
    // A second lift; two undos then take it back and revert the placement, so the first float is
    // active and the second lift is in the redo tail.
    lift(true);
    undoStep();
    undoStep();
    ASSERT_TRUE(floating().isActive());
    // Escape takes back the first lift and discards the redo tail.
    ASSERT_TRUE(press("shortCutCancelOperation"));
    EXPECT_FALSE(floating().isActive());
    EXPECT_EQ(fullState().project.pixels, before.project.pixels);
    EXPECT_EQ(history()->getCount(), count) << "nothing left to redo";
    // The position is the last step index, one below the count.
    EXPECT_EQ(history()->getPosition(), count - 1);
}

// Escape takes back every step since the lift in order: a frame change made
// meanwhile is undone too, rather than left in place without its record.
TEST_F(TFloatingSelectionKeysTest, escapeUndoesTheStepsSinceTheLiftInOrder) {
    randomSelection();
    const TFullState before = fullState();
    const int32_t count = history()->getCount();
    lift(true);
    // The move adds one step after the lift.
    ASSERT_TRUE(press("shortCutMoveObjectDown"));
    // A pixel change of another frame recorded while the float is up.
    auto other = std::make_unique<qv::TBitmapOperation>(history(), "", 2, layer(0)->getId());
    ASSERT_TRUE(other->store(whole(), qv::TPlaneTypeSet{kColour}, false));
    randomPixels(*frame(layer(0), kColour, 2), whole());
    history()->append(std::move(other));
    // Escape must undo this step as well as the move and lift, newest first.
    ASSERT_TRUE(press("shortCutCancelOperation"));
    EXPECT_FALSE(floating().isActive());
    EXPECT_EQ(fullState().project.pixels, before.project.pixels)
        << qvtest::differences(fullState().project, before.project);
    EXPECT_EQ(history()->getCount(), count);
}

// A float whose layers were all removed has nowhere to go: Enter drops it as
// one step (with a warning saying why), undo brings it back.
TEST_F(TFloatingSelectionKeysTest, enterDropsAFloatWhoseLayersAreGoneAsOneStep) {
    // Only layer(1) is lifted, so removing it leaves the float without any layer.
    layer(0)->setIsSelected(false);
    randomSelection();
    lift(false);
    ASSERT_EQ(floating().getPixelData()->getLayers().size(), 1u);
    const TFullState lifted = fullState();
    ASSERT_TRUE(FProject->getLayerStack().removeLayer(layer(1)));
    FNotifications.clear();
    TRectangle modified;
    // Placing directly returns null without a notification, since no layer is locked.
    EXPECT_EQ(TFloatingSelectionUtils::placeToCanvas(*FProject, modified), nullptr);
    EXPECT_TRUE(FNotifications.empty()) << "no lock to report";

    const int32_t count = history()->getCount();
    // Enter drops the float as one history step and shows the warning text naming removed float
    // layers.
    ASSERT_TRUE(press("shortCutFinishOperation"));
    EXPECT_FALSE(floating().isActive());
    EXPECT_EQ(history()->getCount(), count + 1);
    ASSERT_EQ(FNotifications.size(), 1u);
    EXPECT_EQ(FNotifications.front().first, qv::TNotificationKind::nkWarning);
    EXPECT_EQ(FNotifications.front().second,
              qv::getText("STRING_CONST.layerModification.warning.floatingLayersRemoved"));
    // Undo brings the float back with its place, mask and pixels; redo drops it again.
    undoStep();
    ASSERT_TRUE(floating().isActive());
    const TFullState restored = fullState();
    EXPECT_EQ(restored.offset, lifted.offset);
    EXPECT_EQ(restored.floatingMask, lifted.floatingMask);
    EXPECT_EQ(restored.floatingPixels, lifted.floatingPixels);
    redoStep();
    EXPECT_FALSE(floating().isActive());
}

// Undoing a fixation repaints what it changes.
TEST_F(TFloatingSelectionKeysTest, undoingAFixationRepaintsThePlacedPixels) {
    // Only layer(1) is lifted, then moved right by one.
    layer(0)->setIsSelected(false);
    randomSelection();
    lift(false);
    ASSERT_TRUE(press("shortCutMoveObjectRight"));
    // Taken before finishing, as the float stops being active afterwards; clipped to the canvas
    // since only that part can be repainted.
    TRectangle area = floating().getProjectArea();
    area.clip(whole());
    ASSERT_TRUE(press("shortCutFinishOperation"));
    // The log is added after the fixation, so it sees only the repaints of undo and redo.
    auto log = std::make_unique<TRepaintLog>();
    TRepaintLog* repaints = log.get();
    qv::getAppEventQueue()->addHandler(std::move(log));
    undoStep();
    EXPECT_TRUE(repaints->covers(area));
    // Cleared between the steps so redo's repaints are checked on their own.
    repaints->areas.clear();
    repaints->updates.clear();
    redoStep();
    EXPECT_TRUE(repaints->covers(area));
}

// Content with more frames than the animation wraps onto its start; on every
// project frame the floating frame shown there is the one placed.
TEST_F(TFloatingSelectionOperationsTest, longContentPlacesOnEachFrameTheFloatingFrameShownThere) {
    qv::TFramePlanes planes(false);
    // Five frames of 4 x 3 pixels, frame i filled with 10 + i, so each placed value shows which
    // floating frame it came from.
    ASSERT_TRUE(planes.setDimensions(qv::TPlaneTypeSet{kColour}, 4, 3, 5));
    for (int32_t i = 1; i <= 5; ++i)
        planes.getFrame(kColour, i)->fill(uint8_t(10 + i));
    TFloatingPixelDefinition content(FProject->getUid());
    ASSERT_TRUE(content.setup(planes, 0));
    content.setOffset(TPoint{3, 2});
    for (qv::TProjectLayer* each : layers())
        each->setTransparentColor(0);
    // With the active frame at 2, floating frame 1 is shown on project frame 2.
    FProject->setActiveFrameIndex(2);
    qv::TFrameClipboard clipboard;
    ASSERT_TRUE(clipboard.setData(content));
    auto paste = qv::TPasteToFloatingSelectionOperation::execute(
        FProject.get(), clipboard, TRectangle::fromValues(kWidth, kHeight), false);
    ASSERT_NE(paste, nullptr);
    history()->append(std::move(paste));
    // Floating frames 1..5 lie on project frames 2, 3, 1, 2, 3: frame 2
    // shows floating frame 1, frame 3 floating frame 2, frame 1 frame 3.
    const std::vector<int32_t> shown = {0, 3, 1, 2};
    for (int32_t p = 1; p <= kFrames; ++p)
        EXPECT_EQ(floating().getPixelData()->getFrameIndex(p), shown[size_t(p)]) << p;
    const qv::TProjectLayer* target = FProject->getLayerStack().getActiveLayerWithFrames();
    ASSERT_NE(target, nullptr);
    // Fixating writes each project frame's shown floating frame into the box at x 3..6, y 2..4.
    TFloatingSelectionUtils::fixate(*FProject, false, false);
    ASSERT_FALSE(floating().isActive());
    for (int32_t p = 1; p <= kFrames; ++p)
        for (int32_t y = 2; y < 5; ++y)
            for (int32_t x = 3; x < 7; ++x)
                ASSERT_EQ(target->getFramePlanes()->getFrame(kColour, p)->getPixel(x, y),
                          10 + shown[size_t(p)])
                    << "frame " << p << " at " << x << "," << y;
}

// A table of 256 different colours.
qv::TRGBTable8 distinctTable(std::mt19937& random) {
    // Zero-initialized, so the fourth byte of every entry is 0.
    qv::TRGBTable8 table{};
    std::set<uint32_t> used;
    for (auto& entry : table) {
        uint32_t colour;
        // Draws 24-bit colours until the set takes a new one, so all 256 entries differ.
        do
            colour = random() & 0xFFFFFF;
        while (!used.insert(colour).second);
        // Splits the colour into red, green and blue bytes, high byte first.
        entry = qv::TRGBTableEntry{uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0};
    }
    return table;
}

// Pasted pixels of index 7 onto a layer whose transparent index is 7 (the
// content's own transparent index being 0): they stay shown through fixing,
// undo and redo, on the index of the same colour.
TEST_F(TFloatingSelectionOperationsTest, pastedPixelsOnTheLayersTransparentIndexStayShown) {
    FProject->getLayerStack().removeAlphaPlane();
    std::mt19937 random(7);
    qv::TRGBTable8 table = distinctTable(random);
    // Index 200 gets the same colour as index 7, so a shown pixel of index 7 has another index to
    // move to when 7 is the layer's transparent index.
    table[200] = table[7];
    for (qv::TProjectLayer* each : layers())
        for (int32_t f = 1; f <= kFrames; ++f)
            frame(each, kColour, f)->restorePalette(table, table);
    qv::TProjectLayer* target = FProject->getLayerStack().getActiveLayerWithFrames();
    ASSERT_NE(target, nullptr);
    // Index 7 is now transparent on the target layer.
    target->setTransparentColor(7);
    FProject->backupActiveFrameData();

    // Content pixels as rows: 0 is the content's transparent index, 7 collides with the layer's
    // transparent index, the others are plain.
    const std::vector<std::vector<uint8_t>> pixels = {{7, 7, 3, 0}, {0, 9, 7, 255}, {7, 1, 0, 7}};
    qv::TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(qv::TPlaneTypeSet{kColour}, 4, 3, 1));
    planes.getFrame(kColour, 1)->restorePalette(table, table);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            planes.getFrame(kColour, 1)->setPixel(x, y, pixels[size_t(y)][size_t(x)]);
    TFloatingPixelDefinition content(FProject->getUid());
    ASSERT_TRUE(content.setup(planes, 0));
    // Placed at (5, 4), so content pixel (x, y) lands at canvas (x + 5, y + 4).
    content.setOffset(TPoint{5, 4});
    qv::TFrameClipboard clipboard;
    ASSERT_TRUE(clipboard.setData(content));
    // The target's frame 1 before the paste, which transparent content pixels must leave in place.
    const TBytes under = framePixels(*frame(target, kColour, 1));
    auto paste = qv::TPasteToFloatingSelectionOperation::execute(
        FProject.get(), clipboard, TRectangle::fromValues(kWidth, kHeight), false);
    ASSERT_NE(paste, nullptr);
    history()->append(std::move(paste));
    TFloatingSelectionUtils::fixate(*FProject, false, false);
    ASSERT_FALSE(floating().isActive());

    auto check = [&](const char* when) {
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const uint8_t pasted = pixels[size_t(y)][size_t(x)];
                // Example: content 0 shows the pixel that was under, content 7 becomes 200 (same
                // colour, not transparent), and 3, 9, 1 or 255 stay as they are.
                const uint8_t expected = pasted == 0   ? under[size_t((y + 4) * kWidth + x + 5)]
                                         : pasted == 7 ? 200
                                                       : pasted;
                ASSERT_EQ(frame(target, kColour, 1)->getPixel(x + 5, y + 4), expected)
                    << when << " at " << x << "," << y;
            }
    };
    check("after fixing");
    undoStep();
    // Undo then redo must reproduce the same indexes.
    redoStep();
    check("after undo and redo");
}

// Whatever the transparent indexes of the content and the layer: after
// harmonizing, a transparent pixel sits on the index that is transparent
// now, and every shown pixel keeps its colour on another index.
TEST_F(TFloatingSelectionOperationsTest, harmonizeKeepsEveryShownPixelsColourAndEveryTransparentPixel) {
    // Fixed seed, so the 60 rounds are the same on each run.
    std::mt19937 random(4107);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Content transparent index: -1 about one time in four, otherwise any index.
        const int32_t own = pick(0, 3) == 0 ? -1 : pick(0, 255);
        // Layer transparent index: -1 about one time in four, else the content's own index about
        // one time in three, else random.
        const int32_t layerTransparent = pick(0, 3) == 0 ? -1 : (pick(0, 2) == 0 ? own : pick(0, 255));
        // Content of 150 colours spread over its 256 entries; the layer's
        // table holds each of them on an index that neither transparent
        // index takes, and random colours elsewhere.
        const qv::TRGBTable8 colours = distinctTable(random);
        qv::TRGBTable8 contentTable{};
        for (auto& entry : contentTable)
            entry = colours[size_t(pick(0, 149))];
        qv::TRGBTable8 layerTable = distinctTable(random);
        // Indexes that neither transparent index takes; the first 150 after shuffling receive the
        // content colours.
        std::vector<int32_t> free;
        for (int32_t i = 0; i < 256; ++i)
            if (i != own && i != layerTransparent) free.push_back(i);
        std::shuffle(free.begin(), free.end(), random);
        for (size_t k = 0; k < 150; ++k)
            layerTable[size_t(free[k])] = colours[k];
        for (int32_t f = 1; f <= kFrames; ++f)
            frame(layer(0), kColour, f)->restorePalette(layerTable, layerTable);
        layer(0)->setTransparentColor(layerTransparent);
        // Layer 0 is made the active layer, and the check expects harmonize to map the content
        // onto it.
        FProject->getLayerStack().setActiveLayer(layer(0), true);

        const int32_t width = pick(1, 12), height = pick(1, 6), frames = pick(1, 4);
        qv::TFramePlanes planes(false);
        ASSERT_TRUE(planes.setDimensions(qv::TPlaneTypeSet{kColour}, width, height, frames));
        std::vector<TBytes> before;
        for (int32_t i = 1; i <= frames; ++i) {
            qv::TFrame& source = *planes.getFrame(kColour, i);
            source.restorePalette(contentTable, contentTable);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    source.setPixel(x, y, uint8_t(pick(0, 4) == 0 && own >= 0 ? own : pick(0, 255)));
            // Keeps each frame's pixels to compare with the harmonized result.
            before.push_back(framePixels(source));
        }
        TFloatingPixelDefinition content(FProject->getUid());
        ASSERT_TRUE(content.setup(planes, own));
        qv::TFloatingPixelData& data = *content.getPixelData();
        // A random first project frame and the project's frame count for the float.
        data.setFirstProjectFrameIndex(pick(1, kFrames));
        data.setProjectFrameCount(kFrames);
        data.harmonize(FProject->getLayerStack());

        ASSERT_EQ(data.getLayers().size(), 1u);
        ASSERT_EQ(data.getLayers().front()->getLayerId(), layer(0)->getId());
        qv::IFrameProvider& provider = *data.getLayers().front()->getFrameProvider();
        const int32_t transparent = provider.getTransparentColorIndex();
        // The layer's transparent index wins, and the content's own is kept only when the layer
        // has none.
        EXPECT_EQ(transparent, layerTransparent != -1 ? layerTransparent : own);
        for (int32_t i = 1; i <= frames; ++i) {
            const qv::TFrame& result = *provider.getSourceFramePlanes()->getFrame(kColour, i);
            const TBytes after = framePixels(result);
            for (size_t k = 0; k < after.size(); ++k) {
                // Pixels that were transparent in the content must land on the transparent index.
                if (own >= 0 && before[size_t(i - 1)][k] == own) {
                    ASSERT_EQ(after[k], transparent) << "frame " << i << " pixel " << k;
                    continue;
                }
                // Shown pixels must avoid the transparent index and keep their red, green and blue
                // in the result's table.
                ASSERT_NE(int32_t(after[k]), transparent) << "frame " << i << " pixel " << k;
                const qv::TRGBTableEntry was = contentTable[before[size_t(i - 1)][k]];
                const qv::TRGBTableEntry now = result.getRgbTableEntry(after[k]);
                ASSERT_TRUE(was.red == now.red && was.green == now.green && was.blue == now.blue)
                    << "frame " << i << " pixel " << k;
            }
        }
    }
}

TEST(TPixelSelectionUtil, applyPixelsToSelectionMarksExactlyThePixelsOfTheColour) {
    std::mt19937 random(126);
    qv::TFramePlanes planes(false);
    // A 37 x 9 frame with random indexes 0..3.
    ASSERT_TRUE(planes.setDimensions(qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, 37, 9, 1));
    qv::TFrame& source = *planes.getFrame(qv::TFrameContainerType::fctIndexedColor, 1);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 37; ++x) source.setPixel(x, y, uint8_t(random() % 4));
    TBooleanMap mask;
    ASSERT_TRUE(mask.resize(37, 9, false));
    // Starting from a full mask, only pixels of index 2 may stay marked after the call.
    mask.fill();
    qv::TPixelSelectionUtil::applyPixelsToSelection(source, 2, mask);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 37; ++x) ASSERT_EQ(mask.getValue(x, y), source.getPixel(x, y) == 2) << x << "," << y;
}

} // namespace
