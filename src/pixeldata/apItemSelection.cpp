/*
 * Keeps one flag per list item plus a focused index, and turns clicks with modifier keys into
 * selection changes. Changes made through select report each real change to the selection handler,
 * and setFocused reports the old focus as lost and the new one as gained. clear, the range select,
 * exchange, insert and remove therefore raise events item by item, while selectAll, invert,
 * setSelections, assign and applyMovement write the flags directly and raise none.
 */
#include "pixeldata/apItemSelection.h"

#include "pixeldata/apItemMovement.h"

#include <algorithm>

namespace qv {

TItemSelection::TItemSelection() : FSelectionArray(1, false) {}

// A negative size gives an empty selection.
TItemSelection::TItemSelection(int32_t size) : FSelectionArray(size_t(std::max(size, 0)), false) {}

TItemSelection TItemSelection::createFullSelection(int32_t size) {
    TItemSelection selection(size);
    selection.selectAll();
    return selection;
}

void TItemSelection::assign(const TItemSelection& source) {
    FSelectionArray = source.FSelectionArray;
    FFocused = source.FFocused;
}

// Shrinking drops the cut flags without events; a focus past the new end moves to the last item
// through setFocused.
void TItemSelection::resize(int32_t size) {
    if (size <= 0) return;
    FSelectionArray.resize(size_t(size), false);
    if (FFocused >= size) setFocused(size - 1);
}

void TItemSelection::select(int32_t index, bool value) {
    if (index < 0 || index >= getSize()) return;
    const bool changed = FSelectionArray[size_t(index)] != value;
    FSelectionArray[size_t(index)] = value;
    if (changed && FOnItemSelection) FOnItemSelection(index, value);
}

// Example: (5, 2) selects 2..5; (3, -1) swaps to -1..3, and select skips the negative index.
void TItemSelection::select(int32_t firstIndex, int32_t lastIndex, bool value) {
    firstIndex = std::max(firstIndex, 0);
    if (firstIndex > lastIndex) std::swap(firstIndex, lastIndex);
    // Indexes beyond the size are ignored, so the walk stops at the last item.
    lastIndex = std::min(lastIndex, getSize() - 1);
    for (int32_t i = firstIndex; i <= lastIndex; ++i)
        select(i, value);
}

void TItemSelection::toggle(int32_t index) {
    if (index >= 0 && index < getSize()) select(index, !FSelectionArray[size_t(index)]);
}

void TItemSelection::selectSingle(int32_t index) {
    clear();
    select(index, true);
}

void TItemSelection::selectAll() {
    std::fill(FSelectionArray.begin(), FSelectionArray.end(), true);
}

void TItemSelection::invert() {
    FSelectionArray.flip();
}

void TItemSelection::clear() {
    for (int32_t i = 0; i < getSize(); ++i)
        select(i, false);
}

bool TItemSelection::isSelected(int32_t index) const {
    return index >= 0 && index < getSize() && FSelectionArray[size_t(index)];
}

bool TItemSelection::isEmpty() const {
    return getFirstSelected() < 0;
}

// Contiguous when the count equals the span: flags 2..4 set give 3 == 4 - 2 + 1.
bool TItemSelection::isRange() const {
    const int32_t first = getFirstSelected();
    if (first < 0) return false;
    const int32_t last = getLastSelected();
    return getNumSelected() == last - first + 1;
}

int32_t TItemSelection::getNumSelected() const {
    return int32_t(std::count(FSelectionArray.begin(), FSelectionArray.end(), true));
}

int32_t TItemSelection::getFirstSelected() const {
    for (int32_t i = 0; i < getSize(); ++i)
        if (FSelectionArray[size_t(i)]) return i;
    return -1;
}

int32_t TItemSelection::getLastSelected() const {
    for (int32_t i = getSize() - 1; i >= 0; --i)
        if (FSelectionArray[size_t(i)]) return i;
    return -1;
}

// Right click keeps a selection that already holds the item; ctrl alone toggles; shift selects
// from the focused item (0 when none) to index, clearing first unless ctrl is held; a plain click
// on a selected item keeps the others unless FAutoClear is set. Focus always moves to index, with
// no range check.
void TItemSelection::processSelectAction(TShiftState shift, int32_t index) {
    const bool ctrl = shift.contains(TShiftStateItem::ssCtrl);
    const bool shiftKey = shift.contains(TShiftStateItem::ssShift);
    if (shift.contains(TShiftStateItem::ssRight)) {
        // A selected item keeps the whole selection, so that a context menu
        // acts on all selected items.
        if (!isSelected(index)) selectSingle(index);
    } else if (ctrl && !shiftKey) {
        toggle(index);
    } else if (shiftKey) {
        if (!ctrl) clear();
        select(std::max(FFocused, 0), index, true);
    } else {
        if (!isSelected(index) || FAutoClear) clear();
        select(index, true);
    }
    setFocused(index);
}

// Copies only as many flags as both arrays hold, without events; the remaining flags stay.
void TItemSelection::setSelections(const TBoolArray& selectionArray) {
    const size_t count = std::min(selectionArray.size(), FSelectionArray.size());
    std::copy_n(selectionArray.begin(), count, FSelectionArray.begin());
}

std::vector<int32_t> TItemSelection::getSelectionIndexes(bool focusedIfEmpty) const {
    std::vector<int32_t> indexes;
    for (int32_t i = 0; i < getSize(); ++i)
        if (FSelectionArray[size_t(i)]) indexes.push_back(i);
    if (indexes.empty() && focusedIfEmpty && hasFocused()) indexes.push_back(FFocused);
    return indexes;
}

// Flags from index upward move up one through select, working from the top down so none is
// overwritten before it is copied. The new slot then gets false directly, without an event.
// Example: [T,F] with insert(0) gives [F,T,F]. The focus follows its item without events.
void TItemSelection::insert(int32_t index) {
    const int32_t oldSize = getSize();
    index = std::clamp(index, 0, oldSize);
    FSelectionArray.push_back(false);
    for (int32_t i = oldSize - 1; i >= index; --i)
        select(i + 1, FSelectionArray[size_t(i)]);
    FSelectionArray[size_t(index)] = false;
    if (FFocused >= index) ++FFocused;
}

// A focus on or after index moves down one without events, so removing the focused item focuses
// the one before it, or none when it was item 0.
void TItemSelection::remove(int32_t index) {
    const int32_t size = getSize();
    if (index < 0 || index >= size) return;
    for (int32_t i = index; i < size - 1; ++i)
        select(i, FSelectionArray[size_t(i) + 1]);
    FSelectionArray.pop_back();
    if (FFocused >= index) --FFocused;
}

void TItemSelection::exchange(int32_t index1, int32_t index2) {
    if (index1 < 0 || index1 >= getSize() || index2 < 0 || index2 >= getSize()) return;
    const bool first = FSelectionArray[size_t(index1)];
    select(index1, FSelectionArray[size_t(index2)]);
    select(index2, first);
}

// Only the count carries over: the new run starts at destinationIndex and is cut at the end by the
// range select.
void TItemSelection::move(int32_t destinationIndex) {
    const int32_t count = getNumSelected();
    if (count <= 0) return;
    clear();
    select(destinationIndex, destinationIndex + count - 1, true);
}

// Moves the flags with the recorded moves, undone last to first when reverse is set; no events
// fire and the focus is not adjusted.
void TItemSelection::applyMovement(const TItemMovement& movement, bool reverse) {
    if (reverse)
        movement.applyReverse(FSelectionArray);
    else
        movement.apply(FSelectionArray);
}

// Equal or out-of-range values are not checked: setting the same index reports it unfocused, then
// focused again.
void TItemSelection::setFocused(int32_t value) {
    if (FFocused >= 0 && FOnItemFocusChanged) FOnItemFocusChanged(FFocused, false);
    FFocused = value;
    if (FFocused >= 0 && FOnItemFocusChanged) FOnItemFocusChanged(FFocused, true);
}

} // namespace qv
