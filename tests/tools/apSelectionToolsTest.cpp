/*
 * Tests the rectangle, oval, polygon and magic-wand selection tools through a tool test driver on
 * a 48 by 40 project. It checks their cursors and hints for each modifier, how Shift, the deselect
 * key and the right button choose replace, add or subtract, when the square constraint unlocks,
 * how cancelling rolls back, that each stroke is one undo step, and the hand-over to temporary
 * move tools. Expected masks come from combineSelection, a model of the modes on bit vectors,
 * compared with the TSelectionState read back from the project. SetUp loads shortcuts from the
 * default menu before making the driver and registers inert movers, so selection-tool drags stay
 * with the selection tools until a test adds real or fake movers.
 */
#include "tools/apSelectionTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/apMoveLayerTool.h"
#include "tools/apMoveSelectionTool.h"
#include "tools/apSelectionToolsExtraBehavior.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

// File-local names of their own: test files compile in batches.
namespace selectiontoolstest {

namespace {

// Matches the driver's project size; every bit vector is indexed as y * kSelW + x.
constexpr int32_t kSelW = 48;
constexpr int32_t kSelH = 40;
using TMode = TSelectionToolsExtraBehavior::TSelectionModificationMode;
using B = TExtendedMouseButton;

// Aims at the middle of pixel (x, y) so each point lands inside that pixel and not on its edge.
TFloatPoint centre(int32_t x, int32_t y) {
    return TFloatPoint::from(x + 0.5, y + 0.5);
}

// The selection as the user sees it: on or off, and every mask bit while on.
struct TSelectionState {
    // bits stays empty while inactive; the defaulted comparison checks both members, so an off
    // state equals only another off state.
    bool active = false;
    std::vector<uint8_t> bits;
    bool operator==(const TSelectionState&) const = default;
};

// Failures show the state as on/off, the number of set bits and their bounds.
void PrintTo(const TSelectionState& state, std::ostream* out) {
    // Bounds start past the opposite edges, so a state with no set bits prints 0 bits in [48..-1]
    // x [40..-1].
    int32_t count = 0, left = kSelW, top = kSelH, right = -1, bottom = -1;
    for (size_t i = 0; i < state.bits.size(); ++i) {
        if (state.bits[i] == 0) continue;
        ++count;
        const int32_t x = int32_t(i % kSelW), y = int32_t(i / kSelW);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    *out << (state.active ? "on, " : "off, ") << count << " bits in [" << left << ".." << right << "] x ["
         << top << ".." << bottom << "]";
}

// How the keys choose what a stroke does to the old selection.
enum class TGestureMode { gmReplace, gmAdd, gmSubtractKey, gmRightButton };

// The selection a stroke with the shape's bits leaves, worked out from the
// modes' meaning alone.
TSelectionState combineSelection(const TSelectionState& old, const std::vector<uint8_t>& shape,
                                 TGestureMode mode) {
    // The result is always on unless it ends up empty; every bit starts cleared.
    TSelectionState result;
    result.active = true;
    result.bits.assign(size_t(kSelW) * kSelH, 0);
    for (size_t i = 0; i < result.bits.size(); ++i) {
        // An old selection that is off counts as holding no bits, whatever its vector holds.
        const bool was = old.active && old.bits[i] != 0;
        const bool in = shape[i] != 0;
        switch (mode) {
        case TGestureMode::gmReplace:
            // Replace ignores the old bits entirely.
            result.bits[i] = in;
            break;
        case TGestureMode::gmAdd:
            result.bits[i] = was || in;
            break;
        // The deselect key and the right button share one meaning: keep only old bits the shape
        // does not cover.
        case TGestureMode::gmSubtractKey:
        case TGestureMode::gmRightButton:
            result.bits[i] = was && !in;
            break;
        }
    }
    // A selection left empty is switched off.
    bool any = false;
    for (uint8_t b : result.bits)
        any = any || b != 0;
    // An empty result equals what state() reads from a disabled selection, which has no bits.
    if (!any) return TSelectionState{};
    return result;
}

// Corners are inclusive and not checked: callers keep x in 0..47 and y in 0..39.
std::vector<uint8_t> boxBits(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    std::vector<uint8_t> bits(size_t(kSelW) * kSelH, 0);
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            bits[size_t(y) * kSelW + size_t(x)] = 1;
    return bits;
}

// Stands in for the selection mover and the layer mover: records the hover
// offers and takes the cursor over selected pixels, as the real ones do.
class TFakeHoverMover : public TCanvasTool {
public:
    explicit TFakeHoverMover(TToolIdentifier id) : FId(id) {}
    TToolIdentifier getId() const override { return FId; }
    // Takes over as the temporary tool only when the position is on a selected bit and it is not
    // already active; off the selection while active it releases itself; returns true only when it
    // has just taken over.
    bool controlTemporaryMoveTool(TPixelSelection& selection, const TFloatPoint& position) override {
        ++offers;
        TToolManager* manager = getToolManager();
        const bool on = selection.getActive() && selection.getMap() != nullptr &&
                        selection.getMap()->getValue(int32_t(position.x()), int32_t(position.y()));
        if (on && manager->getActiveTool(false) != this) {
            manager->setTemporaryTool(this, nullptr, true);
            return true;
        }
        if (!on && manager->getActiveTool(false) == this) manager->releaseTemporaryTool();
        return false;
    }
    // Counts floating-pixel offers and always declines, so the test can see that the offer reached
    // it.
    bool controlTemporaryOnFloatingPixels(const TFloatPoint& /*position*/) override {
        ++floatingOffers;
        return false;
    }
    // As the temporary tool it gives the cursor back off the selection.
    void cursorMove(const TFloatPoint& position) override {
        // Uses the active project's selection if there is a project; with none, nothing happens.
        if (TPixelSelection* selection =
                getActiveProject() ? &getActiveProject()->getPixelSelection() : nullptr)
            controlTemporaryMoveTool(*selection, position);
    }

    int32_t offers = 0;
    int32_t floatingOffers = 0;

private:
    TToolIdentifier FId;
};

// A mover that never takes the cursor: the tests of the selection tools'
// own modes start drags on selected pixels, where the real movers would take
// over (that hand-over has tests of its own).
class TInertMover : public TCanvasTool {
public:
    explicit TInertMover(TToolIdentifier id) : FId(id) {}
    TToolIdentifier getId() const override { return FId; }

private:
    TToolIdentifier FId;
};

class SelectionTools : public ::testing::Test {
protected:
    void SetUp() override {
        // deselectKey and keyOf read the active shortcuts, so the sets and the menu's shortcuts
        // must be loaded before any tool asks for keys.
        createShortcutSets();
        FMenu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*FMenu);
        FDriver = std::make_unique<TToolTestDriver>(kSelW, kSelH);
        // The selection settings are global; resetting them here and in TearDown keeps one test
        // from leaking into the next.
        selectionToolSettings = TSelectionToolSettings{};
        // Movers are registered under both move ids so the selection tools have tools to offer the
        // cursor to; these inert ones never accept.
        FDriver->addTool(std::make_unique<TInertMover>(TToolIdentifier::tlMoveSelection));
        FDriver->addTool(std::make_unique<TInertMover>(TToolIdentifier::tlMoveLayer));
    }
    void TearDown() override {
        // The driver and its tools go first, before the shortcut sets they may still refer to are
        // freed.
        FDriver.reset();
        freeShortcutSets();
        selectionToolSettings = TSelectionToolSettings{};
    }

    TProject& project() { return FDriver->project(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    // Depends on where the layer mover's shortcut sits: Ctrl while it is on Alt, Alt once it is
    // moved to Ctrl.
    uint8_t deselectKey() const { return TSelectionToolsExtraBehavior::getDeselectExtraKey(); }
    // Takes the low byte of the named shortcut as the key to tap.
    uint8_t keyOf(const char* name) { return uint8_t(activeShortcuts().findByName(name).shortCut & 0xFF); }

    // While on, reads every bit row by row, in the same order boxBits uses, so the two vectors
    // compare directly.
    TSelectionState state() {
        TSelectionState result;
        const TPixelSelection& selection = project().getPixelSelection();
        result.active = project().isPixelSelectionEnabled();
        if (!result.active) return result;
        for (int32_t y = 0; y < kSelH; ++y)
            for (int32_t x = 0; x < kSelW; ++x)
                result.bits.push_back(selection.getMap()->getValue(x, y) ? 1 : 0);
        return result;
    }
    // Enabling must succeed; clearing the map first leaves exactly the bits set in the vector.
    void setSelection(const std::vector<uint8_t>& bits) {
        ASSERT_TRUE(project().enablePixelSelection(true));
        TBooleanMap& map = *project().getPixelSelection().getMap();
        map.clear();
        for (int32_t y = 0; y < kSelH; ++y)
            for (int32_t x = 0; x < kSelW; ++x)
                if (bits[size_t(y) * kSelW + size_t(x)] != 0) map.setValue(x, y);
        project().backupPixelSelection();
    }
    // Off and empty: switched on again it holds nothing.
    void clearSelection() {
        // The map is cleared only when the selection is on, then the selection is switched off.
        if (project().isPixelSelectionEnabled()) project().getPixelSelection().clear();
        project().enablePixelSelection(false);
    }

    // The stroke of the tool with the keys of the mode held from before the
    // press until after the end.
    void gesture(TToolIdentifier tool, const std::vector<TPoint>& points, TGestureMode mode) {
        FDriver->select(tool);
        const uint8_t key = mode == TGestureMode::gmAdd           ? vk::Shift
                            : mode == TGestureMode::gmSubtractKey ? deselectKey()
                                                                  : 0;
        const B button = mode == TGestureMode::gmRightButton ? B::embRight : B::embLeft;
        if (key != 0) FDriver->keyDown(key);
        // Polygon corners are placed by a move and a click each, then the finish shortcut closes
        // the polygon.
        if (tool == TToolIdentifier::tlPolygonSelection) {
            for (const TPoint& p : points) {
                FDriver->move(centre(p.x, p.y));
                FDriver->click(centre(p.x, p.y), button);
            }
            // The mode stays once a point is placed; Enter alone finishes.
            if (key != 0) FDriver->keyUp(key);
            FDriver->tap(keyOf("shortCutFinishOperation"));
        } else {
            std::vector<TFloatPoint> path;
            for (const TPoint& p : points)
                path.push_back(centre(p.x, p.y));
            // Moving to the first point before the drag lets hover handling see the start position
            // first.
            FDriver->move(path.front());
            FDriver->drag(path, button);
        }
        // The polygon branch has already let the key go, so the key is released here only if it is
        // still down.
        if (key != 0 && FDriver->keys().isKeyDown(key)) FDriver->keyUp(key);
    }

    std::unique_ptr<TMenu> FMenu;
    std::unique_ptr<TToolTestDriver> FDriver;
};

} // namespace

TEST_F(SelectionTools, theToolsAreInTheToolTableWithTheirCursorsAndTheDeselectKeyInTheirHints) {
    // The layer mover sits on Alt alone by default: Ctrl subtracts.
    ASSERT_EQ(activeShortcuts().findByName("shortCutTemporaryLayerMover").shortCut, shortCutAltOnly);
    EXPECT_EQ(deselectKey(), vk::Control);
    const std::string ctrl = shortCutToDisplayText(shortCutCtrlOnly);
    // Cursor triples in order: no key, Shift held, Ctrl held.
    const struct {
        TToolIdentifier id;
        TCursor cursors[3];
    } tools[] = {{TToolIdentifier::tlRectangleSelection, {37, 38, 39}},
                 {TToolIdentifier::tlOvalSelection, {40, 41, 42}},
                 {TToolIdentifier::tlPolygonSelection, {43, 44, 45}},
                 {TToolIdentifier::tlMagicWandSelection, {46, 47, 48}}};
    for (const auto& tool : tools) {
        FDriver->select(tool.id);
        TCanvasTool* inUse = FDriver->toolInUse();
        ASSERT_NE(inUse, nullptr);
        ASSERT_EQ(inUse->getId(), tool.id);
        FDriver->move(centre(3, 3));
        EXPECT_EQ(inUse->getCursor(), tool.cursors[0]) << int(tool.id);
        // The hint must name the deselect key, by default Ctrl's display text.
        EXPECT_NE(inUse->getHint().find(ctrl), std::string::npos) << inUse->getHint();
        FDriver->keyDown(vk::Shift);
        EXPECT_EQ(inUse->getCursor(), tool.cursors[1]) << int(tool.id);
        FDriver->keyUp(vk::Shift);
        FDriver->keyDown(vk::Control);
        EXPECT_EQ(inUse->getCursor(), tool.cursors[2]) << int(tool.id);
        FDriver->keyUp(vk::Control);
        // Letting Ctrl go brings the plain cursor back.
        EXPECT_EQ(inUse->getCursor(), tool.cursors[0]) << int(tool.id);
    }

    // With the layer mover moved to Ctrl, Alt subtracts and the hints say so.
    const TKeyboardShortcut mover = activeShortcuts().findByName("shortCutTemporaryLayerMover");
    // With the layer mover on Ctrl, the deselect key becomes Alt (vk::Menu) and the hint must name
    // Alt.
    activeShortcuts().setShortCut(mover.index, shortCutCtrlOnly);
    EXPECT_EQ(deselectKey(), vk::Menu);
    FDriver->select(TToolIdentifier::tlRectangleSelection);
    EXPECT_NE(FDriver->toolInUse()->getHint().find(shortCutToDisplayText(shortCutAltOnly)),
              std::string::npos);
    FDriver->keyDown(vk::Menu);
    // 39 is the rectangle tool's subtract cursor, now reached with Alt.
    EXPECT_EQ(FDriver->toolInUse()->getCursor(), 39);
    FDriver->keyUp(vk::Menu);
}

TEST_F(SelectionTools,
       theModifierKeysAtThePressChooseReplaceAddOrSubtractAndOneUndoBringsTheOldSelectionBack) {
    // The old box covers 8..27 on both axes and overlaps the dragged box 20..40 by 20..35, so add
    // and subtract both change part of it.
    const std::vector<uint8_t> old = boxBits(8, 8, 27, 27);
    const std::vector<uint8_t> dragged = boxBits(20, 20, 40, 35);
    // The second pass moves the layer mover onto Ctrl and leaves it there, so gmSubtractKey then
    // holds Alt.
    for (const bool moverOnCtrl : {false, true}) {
        if (moverOnCtrl) {
            const TKeyboardShortcut mover = activeShortcuts().findByName("shortCutTemporaryLayerMover");
            activeShortcuts().setShortCut(mover.index, shortCutCtrlOnly);
        }
        for (const TGestureMode mode : {TGestureMode::gmReplace, TGestureMode::gmAdd,
                                        TGestureMode::gmSubtractKey, TGestureMode::gmRightButton}) {
            SCOPED_TRACE(std::to_string(int(mode)) + (moverOnCtrl ? " mover on Ctrl" : " mover on Alt"));
            setSelection(old);
            const TSelectionState before = state();
            const int32_t position = history().getPosition();
            // A drag from (20, 20) through (30, 28) to (40, 35) selects the inclusive box 20..40
            // by 20..35.
            gesture(TToolIdentifier::tlRectangleSelection, {{20, 20}, {30, 28}, {40, 35}}, mode);
            const TSelectionState after = state();
            EXPECT_EQ(after, combineSelection(before, dragged, mode));
            // Each stroke leaves exactly one history step and no open combined operation.
            EXPECT_EQ(history().getPosition(), position + 1);
            EXPECT_FALSE(history().isCombinedOperationOpen());
            ASSERT_TRUE(history().undo(nullptr));
            EXPECT_EQ(state(), before);
            ASSERT_TRUE(history().redo(nullptr));
            EXPECT_EQ(state(), after);
        }
    }
}

TEST_F(SelectionTools, shiftOrTheDeselectKeyToggledDuringTheDragUnlocksTheSquareKey) {
    struct TCase {
        const char* name;
        bool shiftAtPress;
        // What happens to Shift after the first move.
        std::vector<bool> toggles;
        bool square;
    };
    // Shift at the press means add; only a Shift change after the first move turns on the square
    // constraint.
    const TCase cases[] = {
        {"Shift held throughout", true, {}, false},
        {"Shift released and pressed again", true, {false, true}, true},
        {"Shift pressed in a drag begun without keys", false, {true}, true},
        {"no keys", false, {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearSelection();
        FDriver->select(TToolIdentifier::tlRectangleSelection);
        if (c.shiftAtPress) FDriver->keyDown(vk::Shift);
        FDriver->move(centre(5, 5));
        FDriver->press(centre(5, 5));
        FDriver->move(centre(15, 9));
        for (bool down : c.toggles)
            down ? FDriver->keyDown(vk::Shift) : FDriver->keyUp(vk::Shift);
        FDriver->move(centre(30, 12));
        FDriver->release(centre(30, 12));
        if (FDriver->keys().isKeyDown(vk::Shift)) FDriver->keyUp(vk::Shift);
        ASSERT_TRUE(project().isPixelSelectionEnabled());
        const TRectangle area = project().getPixelSelection().getMap()->getMinArea();
        EXPECT_EQ(area.left, 5);
        EXPECT_EQ(area.top, 5);
        // When squared, only equal sides are checked; the length depends on how the tool squares
        // the box.
        if (c.square) {
            EXPECT_EQ(area.width, area.height);
        } else {
            // Unconstrained, the drag from (5, 5) to (30, 12) gives width 30 - 5 + 1 = 26 and
            // height 12 - 5 + 1 = 8.
            EXPECT_EQ(area, TRectangle::fromValues(5, 5, 26, 8));
        }
    }
}

TEST_F(SelectionTools, aCancelledReplacingStrokeRollsTheClearingBackAndLeavesNoRedoStep) {
    const std::vector<uint8_t> old = boxBits(3, 4, 17, 19);
    for (const TToolIdentifier tool :
         {TToolIdentifier::tlRectangleSelection, TToolIdentifier::tlOvalSelection,
          TToolIdentifier::tlPolygonSelection}) {
        for (const bool bySwitch : {false, true}) {
            for (const bool hadSelection : {true, false}) {
                SCOPED_TRACE(std::to_string(int(tool)) + (bySwitch ? " tool switch" : " cancel key") +
                             (hadSelection ? " with selection" : " without selection"));
                // Both an existing selection and no selection are tried, since only the first has
                // anything to roll back.
                if (hadSelection)
                    setSelection(old);
                else
                    clearSelection();
                const TSelectionState before = state();
                const int32_t position = history().getPosition();
                const int32_t count = history().getCount();
                FDriver->select(tool);
                FDriver->move(centre(10, 10));
                // The polygon gets two corners and a hover toward a third, so it is started but
                // not closed.
                if (tool == TToolIdentifier::tlPolygonSelection) {
                    FDriver->click(centre(10, 10));
                    FDriver->click(centre(30, 12));
                    FDriver->move(centre(25, 30));
                } else {
                    FDriver->press(centre(10, 10));
                    FDriver->move(centre(25, 30));
                    // The old selection is gone while the drag runs.
                    if (hadSelection) {
                        // Bit (5, 5) lies in the old box 3..17 by 4..19, yet a replacing drag has
                        // already cleared it.
                        EXPECT_FALSE(state().bits[size_t(5) * kSelW + 5]);
                    }
                }
                // A tool switch and the cancel shortcut must end the stroke in the same way.
                if (bySwitch)
                    FDriver->select(TToolIdentifier::tlPaintContinuous);
                else
                    FDriver->tap(keyOf("shortCutCancelOperation"));
                // The drag tools still get their release after the cancel, which must not bring
                // the stroke back.
                if (tool != TToolIdentifier::tlPolygonSelection) FDriver->release(centre(25, 30));
                EXPECT_EQ(state(), before);
                // No redo step is left that would clear the selection again;
                // without a selection to clear the history is untouched.
                EXPECT_EQ(history().getCount(), hadSelection ? position + 1 : count);
                EXPECT_EQ(history().getPosition(), position);
                EXPECT_FALSE(history().isCombinedOperationOpen());

                // The next stroke is a step of its own, taken back alone.
                gesture(TToolIdentifier::tlRectangleSelection, {{30, 30}, {40, 36}}, TGestureMode::gmReplace);
                EXPECT_EQ(history().getPosition(), position + 1);
                ASSERT_TRUE(history().undo(nullptr));
                EXPECT_EQ(state(), before);
            }
        }
    }
}

TEST_F(SelectionTools, aPolygonInSubtractModeOrBegunWithTheRightButtonClearsBits) {
    const std::vector<uint8_t> full = boxBits(0, 0, kSelW - 1, kSelH - 1);
    // The corners outline 10..30 by 10..25.
    const std::vector<TPoint> corners = {{10, 10}, {30, 10}, {30, 25}, {10, 25}};
    // The polygon's own pixels, from a replacing polygon.
    clearSelection();
    gesture(TToolIdentifier::tlPolygonSelection, corners, TGestureMode::gmReplace);
    const TSelectionState polygon = state();
    ASSERT_TRUE(polygon.active);
    // Pixel (20, 17) lies inside the polygon and must be set by the replacing stroke.
    EXPECT_TRUE(polygon.bits[size_t(17) * kSelW + 20]);
    for (const TGestureMode mode : {TGestureMode::gmSubtractKey, TGestureMode::gmRightButton}) {
        SCOPED_TRACE(int(mode));
        // Starting from a full mask, subtraction leaves a hole of the polygon's own pixels.
        setSelection(full);
        const TSelectionState before = state();
        gesture(TToolIdentifier::tlPolygonSelection, corners, mode);
        EXPECT_EQ(state(), combineSelection(before, polygon.bits, mode));
        ASSERT_TRUE(history().undo(nullptr));
        EXPECT_EQ(state(), before);
    }
}

// Random old selections and strokes of every shape tool in every mode: the
// result is the mode's combination of the old selection with the shape the
// same stroke selects alone, one undo restores every bit, redo the result.
TEST_F(SelectionTools, everyModeCombinesTheShapeWithTheOldSelectionAndUndoRestoresEveryBit) {
    // A fixed seed makes every run draw the same strokes and selections.
    std::mt19937 random(6060);
    // modes 0..3 follow TGestureMode's order, tools 0..2 index toolIds, and rects gives one to
    // three boxes for the old selection.
    std::uniform_int_distribution<int32_t> xs(0, kSelW - 1), ys(0, kSelH - 1), modes(0, 3), tools(0, 2),
        rects(1, 3);
    const TToolIdentifier toolIds[] = {TToolIdentifier::tlRectangleSelection,
                                       TToolIdentifier::tlOvalSelection, TToolIdentifier::tlPolygonSelection};
    for (int iteration = 0; iteration < 30; ++iteration) {
        const TToolIdentifier tool = toolIds[tools(random)];
        const auto mode = TGestureMode(modes(random));
        std::vector<TPoint> points;
        // A polygon gets four corners; the rectangle and oval get three drag points.
        const int32_t count = tool == TToolIdentifier::tlPolygonSelection ? 4 : 3;
        // Polygon corners away from the first one, which would close the polygon early.
        while (int32_t(points.size()) < count) {
            const TPoint p{xs(random), ys(random)};
            // A point closer than 4 to the first one on both axes is drawn again.
            if (!points.empty() && std::abs(p.x - points.front().x) < 4 &&
                std::abs(p.y - points.front().y) < 4)
                continue;
            points.push_back(p);
        }
        std::vector<uint8_t> old(size_t(kSelW) * kSelH, 0);
        for (int32_t r = rects(random); r > 0; --r) {
            int32_t l = xs(random), t = ys(random), rr = xs(random), b = ys(random);
            // Swaps put each box's corners in order, so the fill loops always run.
            if (l > rr) std::swap(l, rr);
            if (t > b) std::swap(t, b);
            for (int32_t y = t; y <= b; ++y)
                for (int32_t x = l; x <= rr; ++x)
                    old[size_t(y) * kSelW + size_t(x)] = 1;
        }
        SCOPED_TRACE("iteration " + std::to_string(iteration) + " tool " + std::to_string(int(tool)) +
                     " mode " + std::to_string(int(mode)));

        // The shape alone.
        clearSelection();
        gesture(tool, points, TGestureMode::gmReplace);
        const TSelectionState alone = state();
        // A stroke that selects nothing alone leaves the selection off; its shape then counts as
        // all zero.
        const std::vector<uint8_t> shape =
            alone.active ? alone.bits : std::vector<uint8_t>(size_t(kSelW) * kSelH, 0);

        setSelection(old);
        const TSelectionState before = state();
        const int32_t position = history().getPosition();
        gesture(tool, points, mode);
        const TSelectionState after = state();
        EXPECT_EQ(after, combineSelection(before, shape, mode));
        EXPECT_FALSE(history().isCombinedOperationOpen());
        // A stroke that changes no bit records no step, and the result must equal the old
        // selection.
        if (history().getPosition() == position) {
            // Nothing changed: nothing to take back.
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(history().getPosition(), position + 1);
        ASSERT_TRUE(history().undo(nullptr));
        EXPECT_EQ(state(), before);
        ASSERT_TRUE(history().redo(nullptr));
        EXPECT_EQ(state(), after);
        // A second undo after the redo must restore the old selection again.
        ASSERT_TRUE(history().undo(nullptr));
        EXPECT_EQ(state(), before);
    }
}

// With the real move tools: a plain drag that starts on the selection moves
// the mask (one undo step); with Shift or the deselect key held the
// selection tool keeps the cursor and adds or takes away.
TEST_F(SelectionTools, theRealSelectionMoverTakesPlainDragsOnTheSelectionButNotModifiedOnes) {
    // Real move tools are added after the inert ones from SetUp.
    FDriver->addTool(std::make_unique<TMoveSelectionTool>());
    FDriver->addTool(std::make_unique<TMoveLayerTool>());
    const std::vector<uint8_t> old = boxBits(10, 10, 20, 20);
    for (const TGestureMode mode :
         {TGestureMode::gmReplace, TGestureMode::gmAdd, TGestureMode::gmSubtractKey}) {
        SCOPED_TRACE(int(mode));
        setSelection(old);
        const TSelectionState before = state();
        const int32_t position = history().getPosition();
        // The drag starts at (12, 12) inside the box 10..20 and ends at (17, 16), an offset of (5,
        // 4).
        gesture(TToolIdentifier::tlRectangleSelection, {{12, 12}, {16, 15}, {17, 16}}, mode);
        const TSelectionState after = state();
        // A plain drag moves the mask: box 10..20 by 10..20 becomes 15..25 by 14..24.
        if (mode == TGestureMode::gmReplace)
            EXPECT_EQ(after.bits, boxBits(15, 14, 25, 24)) << "moved by (5, 4)";
        else
            EXPECT_EQ(after, combineSelection(before, boxBits(12, 12, 17, 16), mode));
        EXPECT_EQ(history().getPosition(), position + 1);
        ASSERT_TRUE(history().undo(nullptr));
        EXPECT_EQ(state(), before);
        // Moves the cursor off the selection before the next pass.
        FDriver->move(centre(40, 40));
    }
}

TEST_F(SelectionTools, hoveringHandsOverToTheTemporaryMoversThroughTheToolManager) {
    // Fake movers are added after the inert ones from SetUp.
    auto& selectionMover =
        FDriver->addTool(std::make_unique<TFakeHoverMover>(TToolIdentifier::tlMoveSelection));
    auto& layerMover = FDriver->addTool(std::make_unique<TFakeHoverMover>(TToolIdentifier::tlMoveLayer));
    setSelection(boxBits(10, 10, 20, 20));
    for (const TToolIdentifier tool :
         {TToolIdentifier::tlRectangleSelection, TToolIdentifier::tlOvalSelection,
          TToolIdentifier::tlPolygonSelection, TToolIdentifier::tlMagicWandSelection}) {
        SCOPED_TRACE(int(tool));
        FDriver->select(tool);
        const int32_t floatingBefore = layerMover.floatingOffers;
        // (3, 3) is outside the box 10..20, so the selection tool keeps the cursor.
        FDriver->move(centre(3, 3));
        EXPECT_EQ(FDriver->toolInUse()->getId(), tool);
        // Declined by the selection mover, the position goes to the layer mover.
        EXPECT_GT(layerMover.floatingOffers, floatingBefore);
        // (15, 15) is on the selection, so the fake selection mover takes over as the temporary
        // tool.
        FDriver->move(centre(15, 15));
        EXPECT_EQ(FDriver->toolInUse(), &selectionMover);
        // At (30, 30) the fake mover's cursorMove finds no selected bit and hands the cursor back.
        FDriver->move(centre(30, 30));
        EXPECT_EQ(FDriver->toolInUse()->getId(), tool);
    }
    // With polygon points placed, hovering hands nothing over.
    FDriver->select(TToolIdentifier::tlPolygonSelection);
    FDriver->move(centre(30, 30));
    FDriver->click(centre(30, 30));
    // Offers are counted after the first corner is placed; hovering over the selection must not
    // add any.
    const int32_t offers = selectionMover.offers;
    FDriver->move(centre(15, 15));
    EXPECT_EQ(selectionMover.offers, offers);
    auto* polygon = dynamic_cast<TPolygonSelectionTool*>(FDriver->toolInUse());
    ASSERT_NE(polygon, nullptr);
    EXPECT_TRUE(polygon->hasStarted());
    EXPECT_FALSE(polygon->allowsTemporaryLayerMover());
    // Cancelling drops the placed corner, and the tool is no longer started.
    FDriver->tap(keyOf("shortCutCancelOperation"));
    EXPECT_FALSE(polygon->hasStarted());
}

} // namespace selectiontoolstest
