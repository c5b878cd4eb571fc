/*
 * Exercises TItemSelection, a sized array of selection flags with one focused index (-1 for none).
 * Mouse clicks with modifier keys go through processSelectAction, and setters change flags and
 * focus directly. Structural edits (resize, insert, remove, exchange, move, applyMovement) keep
 * flags and focus with the items they belong to. Callbacks report single flag changes and focus
 * moves, while the bulk operations and assign stay silent.
 */
#include "pixeldata/apItemSelection.h"
#include "pixeldata/apItemMovement.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace qv;

namespace {

using S = TShiftStateItem;

// Selects each listed index one at a time on a fresh selection of the given size.
TItemSelection withFlags(std::initializer_list<int> selected, int32_t size) {
    TItemSelection selection(size);
    for (int i : selected)
        selection.select(i, true);
    return selection;
}

// Passing false lists only the set flags; with true, an empty selection falls back to the focused
// index, as rangesAndQueries shows.
std::vector<int32_t> selected(const TItemSelection& selection) {
    return selection.getSelectionIndexes(false);
}

} // namespace

TEST(TItemSelection, creation) {
    TItemSelection single;
    EXPECT_EQ(single.getSize(), 1);
    EXPECT_TRUE(single.isEmpty());
    EXPECT_EQ(single.getFocused(), -1);
    EXPECT_FALSE(single.hasFocused());
    EXPECT_FALSE(single.getAutoClear());

    // All 256 flags are set, and one contiguous block counts as a range.
    TItemSelection full = TItemSelection::createFullSelection(256);
    EXPECT_EQ(full.getNumSelected(), 256);
    EXPECT_TRUE(full.isRange());
    EXPECT_EQ(TItemSelection(0).getSize(), 0);
}

TEST(TItemSelection, plainClickKeepsAMultipleSelectionUnlessAutoClear) {
    TItemSelection selection = withFlags({1, 3, 5}, 8);
    // Clicking an item that is already part of a multiple selection only moves the focus, unless
    // autoClear is on.
    selection.processSelectAction({}, 3);
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(selection.getFocused(), 3);

    selection.setAutoClear(true);
    selection.processSelectAction({}, 3);
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{3}));

    // A plain click on an unselected item selects only it.
    TItemSelection other = withFlags({1, 5}, 8);
    other.processSelectAction({}, 2);
    EXPECT_EQ(selected(other), (std::vector<int32_t>{2}));
}

TEST(TItemSelection, shiftAndCtrlClicks) {
    TItemSelection selection = withFlags({0}, 10);
    selection.setFocused(7);
    // Shift replaces the selection with the inclusive span between the old focus 7 and the click
    // 4. This drops item 0 and focuses the clicked item.
    selection.processSelectAction({S::ssShift}, 4);
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{4, 5, 6, 7}));
    EXPECT_EQ(selection.getFocused(), 4);

    // Ctrl+Shift adds the range to what is selected.
    TItemSelection adding = withFlags({0}, 10);
    adding.setFocused(7);
    // Here the span 7..8 is added instead, so item 0 survives.
    adding.processSelectAction({S::ssShift, S::ssCtrl}, 8);
    EXPECT_EQ(selected(adding), (std::vector<int32_t>{0, 7, 8}));

    // Without a focused item the range starts at item 0.
    TItemSelection unfocused = withFlags({9}, 10);
    unfocused.processSelectAction({S::ssShift}, 3);
    EXPECT_EQ(selected(unfocused), (std::vector<int32_t>{0, 1, 2, 3}));

    // Ctrl alone toggles one item and keeps the rest.
    TItemSelection toggling = withFlags({1, 2}, 5);
    // Ctrl on 2 clears that flag and Ctrl on 4 sets it, giving {1, 4}, with the focus on the last
    // click.
    toggling.processSelectAction({S::ssCtrl}, 2);
    toggling.processSelectAction({S::ssCtrl}, 4);
    EXPECT_EQ(selected(toggling), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(toggling.getFocused(), 4);
}

TEST(TItemSelection, rightClick) {
    TItemSelection selection = withFlags({1, 2}, 5);
    // A right click on a selected item keeps the selection, like a plain click, and focuses it.
    selection.processSelectAction({S::ssRight}, 2);
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(selection.getFocused(), 2);
    // The right button wins over the modifier keys.
    selection.processSelectAction({S::ssRight, S::ssCtrl}, 4);
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{4}));
    EXPECT_EQ(selection.getFocused(), 4);
}

TEST(TItemSelection, eventsReportChangedFlagsAndFocusMoves) {
    TItemSelection selection = withFlags({1}, 4);
    std::vector<std::pair<int32_t, bool>> flags, focus;
    selection.setOnItemSelection([&](int32_t i, bool v) { flags.emplace_back(i, v); });
    selection.setOnItemFocusChanged([&](int32_t i, bool v) { focus.emplace_back(i, v); });

    selection.select(1, true); // unchanged: no event
    selection.select(7, true); // out of range: ignored
    selection.select(2, true);
    selection.clear();
    // clear reports each set flag turned off in index order, 1 then 2; the unchanged and
    // out-of-range calls above add nothing.
    EXPECT_EQ(flags, (std::vector<std::pair<int32_t, bool>>{{2, true}, {1, false}, {2, false}}));

    selection.setFocused(2);
    selection.setFocused(2); // the setter runs even for the same value
    selection.setFocused(-1);
    // Setting 2 again reports losing and then regaining the focus, so three calls give four
    // events.
    EXPECT_EQ(focus, (std::vector<std::pair<int32_t, bool>>{{2, true}, {2, false}, {2, true}, {2, false}}));

    // selectAll, invert and setSelections change flags without events.
    flags.clear();
    selection.selectAll();
    selection.invert();
    // Five flags go into a selection of four; only 0 and 2 are reported, and index 4 is not.
    selection.setSelections({true, false, true, false, true});
    EXPECT_TRUE(flags.empty());
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{0, 2}));
}

TEST(TItemSelection, rangesAndQueries) {
    TItemSelection selection(6);
    selection.select(-3, 2, true); // a negative start becomes 0
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{0, 1, 2}));
    // Start and end may come in either order: 100..4 becomes 4..5 on a size of 6.
    selection.select(100, 4, true); // ordered, and cut at the size
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{0, 1, 2, 4, 5}));
    // The gap at 3 breaks the range; filling it below makes the flags one range again.
    EXPECT_FALSE(selection.isRange());
    EXPECT_EQ(selection.getNumSelected(), 5);
    EXPECT_EQ(selection.getFirstSelected(), 0);
    EXPECT_EQ(selection.getLastSelected(), 5);
    selection.select(3, true);
    EXPECT_TRUE(selection.isRange());

    TItemSelection none(3);
    EXPECT_FALSE(none.isRange());
    EXPECT_EQ(none.getFirstSelected(), -1);
    EXPECT_EQ(none.getLastSelected(), -1);
    EXPECT_TRUE(none.getSelectionIndexes(true).empty());
    none.setFocused(2);
    EXPECT_EQ(none.getSelectionIndexes(true), (std::vector<int32_t>{2}));
    EXPECT_TRUE(none.getSelectionIndexes(false).empty());
}

TEST(TItemSelection, resizeKeepsFlagsAndPullsTheFocusIn) {
    TItemSelection selection = withFlags({1, 4}, 6);
    selection.setFocused(5);
    // A size of zero is ignored and the six flags stay.
    selection.resize(0);
    EXPECT_EQ(selection.getSize(), 6);
    selection.resize(3);
    // Shrinking to 3 pulls focus 5 in to the last index, 2.
    EXPECT_EQ(selection.getFocused(), 2);
    selection.resize(5);
    // Item 4 was cut off when shrinking to 3, so growing back adds only unselected slots.
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{1}));
}

TEST(TItemSelection, insertAndRemoveShiftFlagsAndFocus) {
    TItemSelection flags = withFlags({3}, 4);
    flags.setFocused(3);
    // Removing index 0 shifts every later flag and the focus down by one, so 3 becomes 2.
    flags.remove(0);
    EXPECT_EQ(flags.getSelections(), (TBoolArray{false, false, true}));
    EXPECT_EQ(flags.getFocused(), 2);

    TItemSelection inserting = withFlags({0}, 2);
    inserting.setFocused(1);
    // Inserting at 1 shifts the flags and the focus from index 1 upward; the new slot is
    // unselected.
    inserting.insert(1);
    EXPECT_EQ(inserting.getSelections(), (TBoolArray{true, false, false}));
    EXPECT_EQ(inserting.getFocused(), 2);

    // Inserting into a selected slot moves its flag up; the new item is free.
    TItemSelection shifted = withFlags({1}, 3);
    shifted.setFocused(0);
    // Focus 0 lies before the insert point and stays where it is.
    shifted.insert(1);
    EXPECT_EQ(shifted.getSelections(), (TBoolArray{false, false, true, false}));
    EXPECT_EQ(shifted.getFocused(), 0);
    shifted.insert(99); // beyond the size: appended
    EXPECT_EQ(shifted.getSize(), 5);

    // Removing the focused item focuses the one before it.
    TItemSelection removing = withFlags({}, 3);
    removing.setFocused(1);
    removing.remove(1);
    EXPECT_EQ(removing.getFocused(), 0);
    removing.remove(7); // out of range: nothing
    EXPECT_EQ(removing.getSize(), 2);
}

TEST(TItemSelection, exchangeMoveAndAssign) {
    TItemSelection selection = withFlags({0, 1}, 6);
    selection.exchange(1, 4);
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{0, 4}));
    // move gathers the selected flags into a block starting at 2, as TItemMovement.prepare gathers
    // items: 0 and 4 become 2 and 3.
    selection.move(2);
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{2, 3}));
    selection.selectSingle(5);
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{5}));
    selection.toggle(5);
    EXPECT_TRUE(selection.isEmpty());

    TItemSelection source = withFlags({1}, 3);
    source.setFocused(2);
    int events = 0;
    selection.setOnItemFocusChanged([&](int32_t, bool) { ++events; });
    // assign takes the size, flags and focus from source without firing the focus callback, even
    // though the focus changes to 2.
    selection.assign(source);
    EXPECT_EQ(selection.getSize(), 3);
    EXPECT_EQ(selected(selection), (std::vector<int32_t>{1}));
    EXPECT_EQ(selection.getFocused(), 2);
    EXPECT_EQ(events, 0);
}

TEST(TItemSelection, appliesRecordedMovementsBothWays) {
    TItemSelection selection = withFlags({0, 3}, 5);
    TItemMovement movement;
    movement.addMovement(0, 2);
    movement.addMovement(4, 0);
    selection.applyMovement(movement, false);
    // 0 -> 2 gives F F T T F; then 4 -> 0 gives F F F T T.
    EXPECT_EQ(selection.getSelections(), (TBoolArray{false, false, false, true, true}));
    // Applying the same movement reversed restores the original flags at 0 and 3.
    selection.applyMovement(movement, true);
    EXPECT_EQ(selection.getSelections(), (TBoolArray{true, false, false, true, false}));
}
