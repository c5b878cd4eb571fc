#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/apShiftState.h"

namespace qv {

// A keyboard shortcut as the menus store it: the virtual-key code in the low
// byte, 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt; 0 is none.
using TShortCut = uint16_t;

inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut scModifierMask = scShift | scCtrl | scAlt;

// The shortcut of a virtual key with the held modifiers; 0 for a key code
// that does not fit in the low byte.
TShortCut makeShortCut(uint16_t key, TShiftState shift);

// One named command of a menu tree. The window layer builds its menus from
// these items and carries out the command of an item by its name.
class TMenuItem {
public:
    explicit TMenuItem(std::string name = {}, std::string caption = {}, TShortCut shortCut = 0);
    TMenuItem(const TMenuItem&) = delete;
    TMenuItem& operator=(const TMenuItem&) = delete;

    const std::string& getName() const { return FName; }
    void setName(std::string name) { FName = std::move(name); }
    const std::string& getCaption() const { return FCaption; }
    void setCaption(std::string caption) { FCaption = std::move(caption); }
    const std::string& getHint() const { return FHint; }
    void setHint(std::string hint) { FHint = std::move(hint); }
    TShortCut getShortCut() const { return FShortCut; }
    void setShortCut(TShortCut shortCut) { FShortCut = shortCut; }
    // -1 marks a sub-menu filled at run time; 1 a level left out of captions.
    int32_t getTag() const { return FTag; }
    void setTag(int32_t tag) { FTag = tag; }
    // Non-zero gives the items below it their own shortcut group.
    int32_t getGroupIndex() const { return FGroupIndex; }
    void setGroupIndex(int32_t groupIndex) { FGroupIndex = groupIndex; }
    bool getVisible() const { return FVisible; }
    void setVisible(bool visible) { FVisible = visible; }

    TMenuItem* getParent() const { return FParent; }
    int32_t getCount() const { return static_cast<int32_t>(FItems.size()); }
    // The sub-item at the position, or nullptr outside the list.
    TMenuItem* getItem(int32_t index) const;

    // Appends the item as the last sub-item and returns it.
    TMenuItem& add(std::unique_ptr<TMenuItem> item);
    TMenuItem& add(std::string name, std::string caption = {}, TShortCut shortCut = 0);
    // Takes the sub-item out of this item; nullptr when it is not one of ours.
    std::unique_ptr<TMenuItem> extract(TMenuItem* item);
    void clear() { FItems.clear(); }

    // This item or the first item below it (depth first) with the name,
    // compared exactly; nullptr when there is none.
    TMenuItem* find(const std::string& name);
    // Adds the items of the names that no item below root has yet, directly
    // after this item's child named sibling (at the end when it has none);
    // names already in the menu stay where they are.
    void addAfter(TMenuItem& root, const std::string& sibling, const std::vector<std::string>& names);

private:
    std::string FName;
    std::string FCaption;
    std::string FHint;
    TShortCut FShortCut = 0;
    int32_t FTag = 0;
    int32_t FGroupIndex = 0;
    bool FVisible = true;
    TMenuItem* FParent = nullptr;
    std::vector<std::unique_ptr<TMenuItem>> FItems;
};

// A menu bar: an unnamed root item whose sub-items are the top-level menus.
class TMenu {
public:
    TMenu() : FItems(std::make_unique<TMenuItem>()) {}
    TMenuItem& getItems() const { return *FItems; }

private:
    std::unique_ptr<TMenuItem> FItems;
};

} // namespace qv
