#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "appframe/apMenuModel.h"
#include "core/apTypeUtils.h"
#include "platform/apShiftState.h"

namespace qv {

class TRegistryIniFile;

// A modifier key pressed alone, stored with its own flag.
inline constexpr TShortCut shortCutAltOnly = 0x8012;
inline constexpr TShortCut shortCutCtrlOnly = 0x4011;
inline constexpr TShortCut shortCutShiftOnly = 0x2010;

// The shortcut of one command, named by the component name of its menu item.
struct TKeyboardShortcut {
    int32_t index = -1; // position in its list; -1 from a lookup that found nothing
    std::string name;
    int32_t groupId = 0; // entries conflict only inside one group; 0 is the main window
    int32_t cycleId = 0; // entries of one non-zero cycle group may share a key
    TShortCut shortCut = 0;
    std::string caption;
    std::string parentHierarchyCaption;
    std::string fullHierarchyCaption;
    std::string hint;
    bool allowExtraKeyOnly = false; // a modifier key alone may serve as the shortcut
    TMenuItem* executionElement = nullptr;
};

// A command whose default changed while the user kept the old default.
struct TModifiedDefaultShortcut {
    std::string name;
    std::string fullHierarchyCaption;
    TShortCut previousShortCut = 0;
    TShortCut newShortCut = 0;
};

// The shortcuts of every command of a menu, with duplicate detection, the
// settings section "ShortCuts" (user values, "D_" defaults of the last start,
// "Version" of the name migration) and ini export and import.
class TKeyboardShortcuts {
public:
    TKeyboardShortcuts() = default;
    TKeyboardShortcuts(const TKeyboardShortcuts&) = delete;
    TKeyboardShortcuts& operator=(const TKeyboardShortcuts&) = delete;

    int32_t getCount() const { return static_cast<int32_t>(FShortcuts.size()); }
    // The entry at the position (0 <= index < getCount()).
    const TKeyboardShortcut& getShortcut(int32_t index) const {
        return FShortcuts.at(static_cast<size_t>(index));
    }
    // The entries in conflict with another entry, in the order they were found.
    const std::vector<TKeyboardShortcut>& getDuplicates() const { return FDuplicates; }

    void assign(const TKeyboardShortcuts& other);
    void loadFromMenu(TMenu& menu);
    void addFromMenuItem(TMenuItem& menuItem, bool deleteExisting);
    // Deletes every entry of exactly this name and renumbers the rest.
    void remove(const std::string& shortCutName);
    void storeToMenu(TMenu& menu);

    // First entry of the name ignoring case; index -1 and value 0 when none.
    TKeyboardShortcut findByName(const std::string& name) const;
    // First entry of the value in the group (any group for -1); index -1 when none.
    TKeyboardShortcut findByShortcut(TShortCut shortCut, int32_t groupId) const;
    // The entries whose captions, hint and shortcut text hold every word.
    std::vector<TKeyboardShortcut> findByText(const std::string& wordsToFind) const;

    // Whether the key (a key code above 0xFF is no shortcut key) or value is
    // the named command's shortcut; a command without a shortcut, or a name
    // that is not in the list, matches nothing.
    bool matches(const std::string& shortCutName, uint16_t key, TShiftState extraKeys) const;
    bool matches(const std::string& shortCutName, TShortCut shortCut) const;
    bool matchesAny(const std::vector<std::string>& shortCutNames, TShortCut shortCut) const;

    // Both ignore an index outside the list.
    void setShortCut(int32_t indexToUpdate, TShortCut newShortCut);
    // Clears the value in every entry the new value would conflict with first.
    void redefine(int32_t indexToUpdate, TShortCut newShortCut);
    void resetAllMatching(int32_t groupId, int32_t cycleId, TShortCut shortCut);

    bool hasDuplicate(TShortCut shortCut) const;
    TKeyboardShortcut findInDuplicated(TShortCut shortCut) const;
    TKeyboardShortcut getDuplicate(const TKeyboardShortcut& mainShortCut) const;

    // Some entry uses a Windows key or the Apps key (as of the last storeToMenu).
    bool requiresExtraKeyUsage() const { return FExtraKeyUsageCheckRequired; }
    // There is no system-wide keyboard hook here: the Super and Menu keys reach
    // the program as ordinary key events while one of its windows has the
    // focus. Both calls are kept for the window layer and change nothing.
    void registerWindowsKeyboardHook() {}
    void unregisterWindowsKeyboardHook() {}

    // Transfers through the program's settings key; a settings file that
    // cannot be written raises std::runtime_error.
    void saveAsUserSettings() const;
    void saveDefault() const;
    void updateFromUserSettings();
    void loadStoredDefaultsForExistingShortcuts();
    void writeToSettings(bool asDefaults, TRegistryIniFile& settings) const;
    void readFromSettings(bool asDefaults, TRegistryIniFile& settings);

    std::vector<TModifiedDefaultShortcut>
    getUnchangedShortcutsHavingNewDefaults(const TKeyboardShortcuts& currentDefaults) const;
    bool overrideUnchangedWithNewDefaults(const TKeyboardShortcuts& currentDefaults);

    // Empty text on success, else the message of the error that stopped it.
    // Files that are no regular file or larger than a megabyte are refused.
    // The export writes every entry into the file's section "ShortCuts" and
    // keeps the rest of an existing file.
    std::string exportToFile(const std::filesystem::path& fileName) const;
    // Sets every command named in the section (older names are followed to
    // the current one) to its value; values that are no whole number from 0
    // to 65535 and unknown names are skipped, commands not named keep their
    // values. A file that cannot be read changes nothing.
    std::string importFromFile(const std::filesystem::path& fileName);

    // Moves settings stored under older command names to the current names,
    // once per settings key ("Version" = 1 afterwards).
    static void migrateNames();
    static void migrateNames(TRegistryIniFile& settings);
    static void getRenamedNames(THashMap<std::string, std::string>& map);

private:
    void assignCycleIds();
    void updateDuplicates();
    void addDuplicate(const TKeyboardShortcut& entry);
    void renumber();

    std::vector<TKeyboardShortcut> FShortcuts;
    bool FExtraKeyUsageCheckRequired = false;
    std::vector<TKeyboardShortcut> FDuplicates;
};

// The active set that every subsystem asks, and the defaults of the menu
// design; both exist between createShortcutSets and freeShortcutSets and
// raise std::logic_error outside that time.
TKeyboardShortcuts& activeShortcuts();
TKeyboardShortcuts& defaultShortcuts();
// Whether the named command of the active set has this key; false while the
// sets do not exist.
bool activeShortcutMatches(const char* name, uint16_t key, TShiftState extraKeys);
void createShortcutSets();
void freeShortcutSets();

} // namespace qv
