#pragma once

#include "core/apGlobalDefinitions.h"
#include "platform/apShiftState.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

class TItemMovement;

// Called when a flag changes through select: (index, newValue).
using TItemSelectionEvent = std::function<void(int32_t, bool)>;
// Called when the focus moves: (index, focused).
using TItemFocusEvent = std::function<void(int32_t, bool)>;

// A selection over an indexed list: one flag per item and a focused item. It
// implements the click, shift-click and ctrl-click rules of every list.
class TItemSelection {
public:
    // One item, nothing selected, no focus.
    TItemSelection();
    explicit TItemSelection(int32_t size);
    static TItemSelection createFullSelection(int32_t size);

    // Size, flags and focus of the source (the focus without events).
    void assign(const TItemSelection& source);

    int32_t getSize() const { return int32_t(FSelectionArray.size()); }
    // Sizes of 0 or less change nothing; new items are not selected.
    void resize(int32_t size);

    void select(int32_t index, bool value);
    void select(int32_t firstIndex, int32_t lastIndex, bool value);
    void toggle(int32_t index);
    void selectSingle(int32_t index);
    void selectAll();
    void invert();
    void clear();

    bool isSelected(int32_t index) const;
    bool isEmpty() const;
    // True when the selected items form exactly one contiguous run.
    bool isRange() const;
    int32_t getNumSelected() const;
    int32_t getFirstSelected() const;
    int32_t getLastSelected() const;
    bool hasFocused() const { return FFocused >= 0; }

    void processSelectAction(TShiftState shift, int32_t index);

    void getSelections(TBoolArray& selectionArray) const { selectionArray = FSelectionArray; }
    TBoolArray getSelections() const { return FSelectionArray; }
    void setSelections(const TBoolArray& selectionArray);
    std::vector<int32_t> getSelectionIndexes(bool focusedIfEmpty) const;

    void insert(int32_t index);
    void remove(int32_t index);
    void exchange(int32_t index1, int32_t index2);
    // Selects as many items as were selected, starting at destinationIndex.
    void move(int32_t destinationIndex);
    void applyMovement(const TItemMovement& movement, bool reverse);

    int32_t getFocused() const { return FFocused; }
    void setFocused(int32_t value);
    bool getAutoClear() const { return FAutoClear; }
    void setAutoClear(bool value) { FAutoClear = value; }
    void setOnItemSelection(TItemSelectionEvent handler) { FOnItemSelection = std::move(handler); }
    void setOnItemFocusChanged(TItemFocusEvent handler) { FOnItemFocusChanged = std::move(handler); }

private:
    TBoolArray FSelectionArray;
    int32_t FFocused = -1;
    // A plain click always clears the other selected items.
    bool FAutoClear = false;
    TItemSelectionEvent FOnItemSelection;
    TItemFocusEvent FOnItemFocusChanged;
};

} // namespace qv
