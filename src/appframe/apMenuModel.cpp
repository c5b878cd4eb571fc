/*
 * Builds the menu tree that the shortcuts and the window layer work on. Each TMenuItem owns its
 * sub-items through unique pointers and keeps a raw back pointer to its parent, which add sets and
 * extract clears. makeShortCut packs a key and the held modifiers into the TShortCut layout. find
 * walks the tree depth first, and addAfter rebuilds a child list so that new named items land in
 * place.
 */
#include "appframe/apMenuModel.h"

#include <algorithm>

namespace qv {

TShortCut makeShortCut(uint16_t key, TShiftState shift) {
    // A key code above 0xFF would spill into the modifier bits, so it gives no shortcut. Example:
    // key 0x41 with Shift and Ctrl held gives 0x41 | 0x2000 | 0x4000 = 0x6041.
    if (key > 0xFF) return 0;
    TShortCut result = key;
    if (shift.contains(TShiftStateItem::ssShift)) result |= scShift;
    if (shift.contains(TShiftStateItem::ssCtrl)) result |= scCtrl;
    if (shift.contains(TShiftStateItem::ssAlt)) result |= scAlt;
    return result;
}

TMenuItem::TMenuItem(std::string name, std::string caption, TShortCut shortCut)
    : FName(std::move(name)), FCaption(std::move(caption)), FShortCut(shortCut) {}

TMenuItem* TMenuItem::getItem(int32_t index) const {
    if (index < 0 || index >= getCount()) return nullptr;
    return FItems[static_cast<size_t>(index)].get();
}

TMenuItem& TMenuItem::add(std::unique_ptr<TMenuItem> item) {
    // The back pointer is set before ownership moves into the list, so a child in FItems always
    // points at its owner.
    item->FParent = this;
    FItems.push_back(std::move(item));
    return *FItems.back();
}

TMenuItem& TMenuItem::add(std::string name, std::string caption, TShortCut shortCut) {
    return add(std::make_unique<TMenuItem>(std::move(name), std::move(caption), shortCut));
}

std::unique_ptr<TMenuItem> TMenuItem::extract(TMenuItem* item) {
    auto it = std::find_if(FItems.begin(), FItems.end(),
                           [item](const std::unique_ptr<TMenuItem>& own) { return own.get() == item; });
    if (it == FItems.end()) return nullptr;
    std::unique_ptr<TMenuItem> result = std::move(*it);
    FItems.erase(it);
    // The taken item is no longer ours, so its parent pointer must not keep pointing here.
    result->FParent = nullptr;
    return result;
}

TMenuItem* TMenuItem::find(const std::string& name) {
    // Pre-order search: the item itself is tested before its sub-items, and the first match in
    // child order wins.
    if (FName == name) return this;
    for (const std::unique_ptr<TMenuItem>& item : FItems) {
        if (TMenuItem* found = item->find(name)) return found;
    }
    return nullptr;
}

void TMenuItem::addAfter(TMenuItem& root, const std::string& sibling, const std::vector<std::string>& names) {
    // Existence is checked against the whole tree under root, and all of it is checked before
    // anything is added.
    std::vector<std::string> missing;
    for (const std::string& name : names)
        if (root.find(name) == nullptr) missing.push_back(name);
    if (missing.empty()) return;
    std::vector<std::unique_ptr<TMenuItem>> items;
    // There is no insert-at-position, so every child is taken out in order and added back. The
    // missing items are added right after the first child named sibling, and each new item gets
    // its name as its caption.
    while (getCount() > 0)
        items.push_back(extract(getItem(0)));
    bool placed = false;
    for (std::unique_ptr<TMenuItem>& item : items) {
        const bool here = item->getName() == sibling;
        add(std::move(item));
        if (here && !placed) {
            for (const std::string& name : missing)
                add(name, name);
            placed = true;
        }
    }
    // No child is named sibling, so the new items go at the end.
    if (!placed)
        for (const std::string& name : missing)
            add(name, name);
}

} // namespace qv
