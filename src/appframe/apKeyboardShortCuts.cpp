/*
 * Keeps the keyboard shortcut table built from the menu tree. Each visible leaf command becomes an
 * entry with its position, menu group, cycle group and captions. Edits, settings reads and file
 * imports all end by recomputing the conflict list FDuplicates. The table moves between the menu,
 * the user settings (defaults are stored under a "D_" prefix) and shortcut files, and migrateNames
 * rewrites old command names in the settings once, guarded by a version key. The active and
 * default sets exist between createShortcutSets and freeShortcutSets; outside that span the
 * accessors throw, while activeShortcutMatches answers false.
 */
#include "appframe/apKeyboardShortCuts.h"

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "platform/apIniFile.h"
#include "platform/apSettingsStore.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace qv {

namespace {

// Every shortcut value is stored in this section. kVersion is a key in the same section that marks
// the name migration as done.
const char* const kSection = "ShortCuts";
const char* const kVersion = "Version";
const char* const kDefaultPrefix = "D_";

// Links a command name to a cycle group number; commands with equal numbers may share one key
// without conflict.
struct TCycleGroup {
    int32_t cycleId;
    const char* name;
};

// Tools that take turns on one key: pressing it again switches to the next.
constexpr TCycleGroup kCycleGroups[] = {
    {100000, "shortCutMagicWandSelection"},
    {100000, "shortCutPolygonSelection"},
    {100000, "shortCutOvalSelection"},
    {100000, "shortCutRectangularSelection"},
    {100000, "shortCutTileSelectionTool"},
    {100100, "shortCutPaintContinuous"},
    {100100, "shortCutPaintDotted"},
    {100100, "shortCutAirBrush"},
    {100200, "shortCutDrawLine"},
    {100200, "shortCutDrawPolygon"},
    {100200, "shortCutDrawCurve"},
    {100200, "shortCutDrawFilledPolygon"},
    {100300, "shortCutDrawRectangle"},
    {100300, "shortCutDrawFilledRectangle"},
    {100400, "shortCutDrawOval"},
    {100400, "shortCutDrawFilledOval"},
    {100500, "shortCutPickBrushPolygonSelection"},
    {100500, "shortCutPickBrushRectangleSelection"},
    {100500, "shortCutPickBrushMagicWand"},
};

// These three commands get allowExtraKeyOnly in addFromMenuItem.
bool isTemporaryToolCommand(const std::string& name) {
    return name == "shortCutTemporaryPipette" || name == "shortCutTemporaryLayerMover" ||
           name == "shortCutTemporaryCanvasMover";
}

// Captions are kept without '&', so that neither the search text in findByText nor the hierarchy
// captions contain it.
std::string withoutAmpersands(std::string text) {
    std::erase(text, '&');
    return text;
}

// Only ASCII letters are changed and other bytes pass through, so name comparisons and text search
// ignore case only for ASCII.
std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Trims spaces only, not tabs. An empty or all-blank text gives an empty string.
std::string trimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The size test comes first, so that two names of different length are refused without making
// upper-case copies.
bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && upperAscii(a) == upperAscii(b);
}

bool isExtraKey(TShortCut shortCut) {
    // Clears the modifier bits and compares the bare key with three key codes. storeToMenu uses
    // the result to set FExtraKeyUsageCheckRequired.
    const TShortCut key = shortCut & static_cast<TShortCut>(~scModifierMask);
    return key == 0x5B || key == 0x5C || key == 0x5D;
}

// A number read from a file or the settings is a shortcut only when it fits
// in 16 bits; anything else keeps the current value.
bool fitsShortCut(int32_t value) {
    return value >= 0 && value <= 0xFFFF;
}

// Two entries clash when they have the same key in the same menu group, unless both belong to the
// same nonzero cycle group. Two entries with cycleId 0 always clash. For example, DrawLine and
// DrawCurve (both 100200) may share a key, but DrawLine and DrawOval may not.
bool conflicts(const TKeyboardShortcut& a, const TKeyboardShortcut& b) {
    return a.shortCut == b.shortCut && a.groupId == b.groupId &&
           (a.cycleId != b.cycleId || (a.cycleId == 0 && b.cycleId == 0));
}

void storeToMenuItem(const TKeyboardShortcuts& shortcuts, TMenuItem& item) {
    // Each item gets the table's key for its name, and an unknown name gets the key of a
    // default-constructed entry. The descent stops at items tagged -1, as it does in
    // addFromMenuItem.
    item.setShortCut(shortcuts.findByName(item.getName()).shortCut);
    if (item.getTag() == -1) return;
    for (int32_t i = 0; i < item.getCount(); ++i)
        storeToMenuItem(shortcuts, *item.getItem(i));
}

// Moves one settings value to another name when it is stored.
void moveSetting(TRegistryIniFile& settings, const std::string& from, const std::string& to) {
    // -1 stands for a missing key, so a stored value of -1 is never moved.
    const int32_t value = settings.readInteger(kSection, from, -1);
    if (value == -1) return;
    // The value is written under the new name before the old key is deleted, and it overwrites
    // anything already stored under the new name.
    settings.writeInteger(kSection, to, value);
    settings.deleteKey(kSection, from);
}

// A shortcut file holds one line per command: a few ten thousand bytes. One
// far larger, or no regular file at all (a device, a pipe), is refused before
// it is read. A file to be written may be missing; one to be read may not.
constexpr std::uintmax_t kMaxShortcutFileSize = 1024 * 1024;

std::string checkShortcutFile(const std::filesystem::path& fileName, bool mayBeMissing) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(fileName, error);
    // A file that will be written may be missing. For a file that will be read, not_found falls
    // through to the read error below.
    if (status.type() == std::filesystem::file_type::not_found && mayBeMissing) return {};
    if (error || status.type() == std::filesystem::file_type::not_found)
        return "Unable to read " + fileName.string();
    if (status.type() != std::filesystem::file_type::regular)
        return "Not a shortcut file: " + fileName.string();
    const std::uintmax_t size = std::filesystem::file_size(fileName, error);
    if (error) return "Unable to read " + fileName.string();
    if (size > kMaxShortcutFileSize) return "The file is too large for a shortcut file: " + fileName.string();
    return {};
}

// These sets are null before createShortcutSets and after freeShortcutSets.
std::unique_ptr<TKeyboardShortcuts> gActiveShortcuts;
std::unique_ptr<TKeyboardShortcuts> gDefaultShortcuts;

} // namespace

void TKeyboardShortcuts::assign(const TKeyboardShortcuts& other) {
    // Self-assignment is ignored. The conflict list is recomputed for the copied entries, not
    // copied.
    if (&other == this) return;
    FShortcuts = other.FShortcuts;
    updateDuplicates();
}

void TKeyboardShortcuts::loadFromMenu(TMenu& menu) {
    // Rebuilds the whole table. Entries are made in depth-first menu order, so each index equals
    // its position; cycle groups and conflicts are worked out after that.
    FShortcuts.clear();
    TMenuItem& root = menu.getItems();
    for (int32_t i = 0; i < root.getCount(); ++i)
        addFromMenuItem(*root.getItem(i), false);
    assignCycleIds();
    updateDuplicates();
}

void TKeyboardShortcuts::addFromMenuItem(TMenuItem& menuItem, bool deleteExisting) {
    if (deleteExisting) remove(menuItem.getName());
    // Only visible leaf items that are not separators "-" become entries. The descent into
    // children below still runs for every item not tagged -1.
    if (menuItem.getCaption() != "-" && menuItem.getCount() == 0 && menuItem.getVisible()) {
        std::string parentCaption;
        int32_t groupId = 0;
        // Walks up from the parent and stops just below the menu root, building "Top > Sub" from
        // the outside in; levels tagged 1 are left out. A level whose parent has an empty name
        // gets the translated menu item caption in front. The first nonzero group index met on the
        // way up becomes the entry's group, so the nearest grouped ancestor decides.
        for (TMenuItem* walked = menuItem.getParent(); walked && walked->getParent();
             walked = walked->getParent()) {
            if (walked->getTag() == 1) continue;
            parentCaption =
                parentCaption.empty() ? walked->getCaption() : walked->getCaption() + " > " + parentCaption;
            if (walked->getParent()->getName().empty())
                parentCaption = getText("STRING_CONST.global.caption.menuItem") + " " + parentCaption;
            if (groupId == 0) groupId = walked->getGroupIndex();
        }
        TKeyboardShortcut entry;
        // getCount() before push_back is the new entry's position, so index stays equal to
        // position while entries are appended.
        entry.index = getCount();
        entry.name = menuItem.getName();
        entry.groupId = groupId;
        entry.cycleId = 0;
        entry.allowExtraKeyOnly = isTemporaryToolCommand(entry.name);
        entry.shortCut = menuItem.getShortCut();
        entry.caption = withoutAmpersands(menuItem.getCaption());
        entry.parentHierarchyCaption = withoutAmpersands(parentCaption);
        entry.fullHierarchyCaption = entry.parentHierarchyCaption + " > " + entry.caption;
        entry.hint = menuItem.getHint();
        // A raw pointer to the menu item, usable only while that menu lives.
        entry.executionElement = &menuItem;
        FShortcuts.push_back(std::move(entry));
    }
    if (menuItem.getTag() == -1) return;
    for (int32_t i = 0; i < menuItem.getCount(); ++i)
        addFromMenuItem(*menuItem.getItem(i), deleteExisting);
}

// Removes every entry with exactly this name; case matters here, unlike in findByName. When
// nothing matches, the table and its indexes are left as they are.
void TKeyboardShortcuts::remove(const std::string& shortCutName) {
    const size_t before = FShortcuts.size();
    std::erase_if(FShortcuts, [&](const TKeyboardShortcut& entry) { return entry.name == shortCutName; });
    if (FShortcuts.size() == before) return;
    renumber();
    // The recorded conflicts carry places in the list: a removed entry has
    // none any more and the entries after it moved up.
    std::erase_if(FDuplicates, [&](const TKeyboardShortcut& entry) { return entry.name == shortCutName; });
    for (TKeyboardShortcut& duplicate : FDuplicates) duplicate.index = findByName(duplicate.name).index;
}

void TKeyboardShortcuts::renumber() {
    for (size_t i = 0; i < FShortcuts.size(); ++i)
        FShortcuts[i].index = static_cast<int32_t>(i);
}

void TKeyboardShortcuts::storeToMenu(TMenu& menu) {
    // The flag is set when any entry uses one of the keys that isExtraKey tests for. Each menu
    // item then gets its key by name.
    FExtraKeyUsageCheckRequired =
        std::any_of(FShortcuts.begin(), FShortcuts.end(),
                    [](const TKeyboardShortcut& e) { return isExtraKey(e.shortCut); });
    TMenuItem& root = menu.getItems();
    for (int32_t i = 0; i < root.getCount(); ++i)
        storeToMenuItem(*this, *root.getItem(i));
}

// Compares ASCII names without case and returns a copy of the first match, or a
// default-constructed entry when none matches. Callers test its index or shortCut.
TKeyboardShortcut TKeyboardShortcuts::findByName(const std::string& name) const {
    for (const TKeyboardShortcut& entry : FShortcuts) {
        if (sameNameIgnoringCase(entry.name, name)) return entry;
    }
    return {};
}

// A groupId of -1 accepts any group, and the first entry in table order wins.
TKeyboardShortcut TKeyboardShortcuts::findByShortcut(TShortCut shortCut, int32_t groupId) const {
    for (const TKeyboardShortcut& entry : FShortcuts) {
        if (entry.shortCut == shortCut && (groupId == -1 || entry.groupId == groupId)) return entry;
    }
    return {};
}

std::vector<TKeyboardShortcut> TKeyboardShortcuts::findByText(const std::string& wordsToFind) const {
    std::vector<std::string> words;
    // The search is upper-cased once, and every word must then occur somewhere in an entry's
    // joined text, in any order. "draw  LINE" gives DRAW and LINE. A blank search gives no words,
    // and all_of over none is true, so every entry is returned.
    const std::string search = upperAscii(trimBlanks(wordsToFind));
    size_t start = 0;
    // The <= takes a word that ends at the last character; start then passes the end and the loop
    // stops.
    while (start <= search.size()) {
        size_t blank = search.find(' ', start);
        if (blank == std::string::npos) blank = search.size();
        const std::string word = trimBlanks(search.substr(start, blank - start));
        if (!word.empty()) words.push_back(word);
        start = blank + 1;
    }
    std::vector<TKeyboardShortcut> result;
    for (const TKeyboardShortcut& entry : FShortcuts) {
        // The '~' between the fields keeps a word from matching across the end of one field and
        // the start of the next.
        const std::string text = upperAscii(entry.parentHierarchyCaption + "~" + entry.caption + "~" +
                                            entry.hint + "~" + shortCutToDisplayText(entry.shortCut));
        if (std::all_of(words.begin(), words.end(),
                        [&text](const std::string& word) { return text.find(word) != std::string::npos; }))
            result.push_back(entry);
    }
    return result;
}

bool TKeyboardShortcuts::matches(const std::string& shortCutName, uint16_t key, TShiftState extraKeys) const {
    return matches(shortCutName, makeShortCut(key, extraKeys));
}

bool TKeyboardShortcuts::matches(const std::string& shortCutName, TShortCut shortCut) const {
    // No key is "no shortcut": a command without one (or an unknown name) matches nothing.
    return shortCut != 0 && findByName(shortCutName).shortCut == shortCut;
}

bool TKeyboardShortcuts::matchesAny(const std::vector<std::string>& shortCutNames, TShortCut shortCut) const {
    return std::any_of(shortCutNames.begin(), shortCutNames.end(),
                       [&](const std::string& name) { return matches(name, shortCut); });
}

void TKeyboardShortcuts::setShortCut(int32_t indexToUpdate, TShortCut newShortCut) {
    // Indexes out of range are ignored. Other entries that already use the key keep it, so the
    // change may add a conflict, which updateDuplicates records.
    if (indexToUpdate < 0 || indexToUpdate >= getCount()) return;
    FShortcuts[static_cast<size_t>(indexToUpdate)].shortCut = newShortCut;
    updateDuplicates();
}

void TKeyboardShortcuts::redefine(int32_t indexToUpdate, TShortCut newShortCut) {
    if (indexToUpdate < 0 || indexToUpdate >= getCount()) return;
    // The reference stays valid because resetAllMatching only changes fields and never resizes the
    // vector.
    const TKeyboardShortcut& entry = FShortcuts[static_cast<size_t>(indexToUpdate)];
    // Clearing runs first so that setShortCut recomputes the conflicts after the key is free.
    resetAllMatching(entry.groupId, entry.cycleId, newShortCut);
    setShortCut(indexToUpdate, newShortCut);
}

void TKeyboardShortcuts::resetAllMatching(int32_t groupId, int32_t cycleId, TShortCut shortCut) {
    // Zero is no key, so there is nothing to clear.
    if (shortCut == 0) return;
    for (TKeyboardShortcut& entry : FShortcuts) {
        if (entry.groupId != groupId || entry.shortCut != shortCut) continue;
        // Entries of the same nonzero cycle group keep the key. The entry being redefined may be
        // cleared here, but it gets the key back right after in redefine.
        if (entry.cycleId != 0 && entry.cycleId == cycleId) continue;
        entry.shortCut = 0;
    }
}

void TKeyboardShortcuts::assignCycleIds() {
    // Each entry is reset to 0 and then matched against the full table, so a name not listed there
    // has no cycle group.
    for (TKeyboardShortcut& entry : FShortcuts) {
        entry.cycleId = 0;
        for (const TCycleGroup& group : kCycleGroups) {
            if (entry.name == group.name) entry.cycleId = group.cycleId;
        }
    }
}

void TKeyboardShortcuts::addDuplicate(const TKeyboardShortcut& entry) {
    // Entries are told apart by index, so an entry that clashes with several others is listed only
    // once.
    const bool known = std::any_of(FDuplicates.begin(), FDuplicates.end(),
                                   [&entry](const TKeyboardShortcut& d) { return d.index == entry.index; });
    if (!known) FDuplicates.push_back(entry);
}

// Records every pair of entries in conflict, so that each entry that clashes
// with another is found whatever its position among entries of that value.
void TKeyboardShortcuts::updateDuplicates() {
    FDuplicates.clear();
    for (size_t i = 0; i + 1 < FShortcuts.size(); ++i) {
        // Entries without a key never conflict, and a partner must have the same key, so skipping
        // zero at i skips every pair of keyless entries. Three entries A, B and C with key K in
        // group 0 give the pairs AB, AC and BC, and the list A, B, C.
        if (FShortcuts[i].shortCut == 0) continue;
        for (size_t j = i + 1; j < FShortcuts.size(); ++j) {
            if (!conflicts(FShortcuts[i], FShortcuts[j])) continue;
            addDuplicate(FShortcuts[i]);
            addDuplicate(FShortcuts[j]);
        }
    }
}

bool TKeyboardShortcuts::hasDuplicate(TShortCut shortCut) const {
    // Only the conflict list is searched, so a key used by a single entry gives false.
    if (shortCut == 0) return false;
    return std::any_of(FDuplicates.begin(), FDuplicates.end(),
                       [shortCut](const TKeyboardShortcut& d) { return d.shortCut == shortCut; });
}

TKeyboardShortcut TKeyboardShortcuts::findInDuplicated(TShortCut shortCut) const {
    if (shortCut == 0) return {};
    for (const TKeyboardShortcut& d : FDuplicates) {
        if (d.shortCut == shortCut) return d;
    }
    return {};
}

TKeyboardShortcut TKeyboardShortcuts::getDuplicate(const TKeyboardShortcut& mainShortCut) const {
    // Returns a conflicting entry other than the given one, matched by index. The test is the same
    // rule as conflicts(), since a zero cycleId on one side already differs from a nonzero one.
    if (mainShortCut.shortCut == 0) return {};
    for (const TKeyboardShortcut& d : FDuplicates) {
        if (d.index != mainShortCut.index && d.shortCut == mainShortCut.shortCut &&
            d.groupId == mainShortCut.groupId &&
            (d.cycleId != mainShortCut.cycleId || d.cycleId == 0 || mainShortCut.cycleId == 0))
            return d;
    }
    return {};
}

void TKeyboardShortcuts::writeToSettings(bool asDefaults, TRegistryIniFile& settings) const {
    // Entries without a name are skipped. With asDefaults each key gets the "D_" prefix, so user
    // values and stored defaults sit side by side in one section.
    const std::string prefix = asDefaults ? kDefaultPrefix : "";
    for (const TKeyboardShortcut& entry : FShortcuts) {
        if (!entry.name.empty()) settings.writeInteger(kSection, prefix + entry.name, entry.shortCut);
    }
}

void TKeyboardShortcuts::readFromSettings(bool asDefaults, TRegistryIniFile& settings) {
    const std::string prefix = asDefaults ? kDefaultPrefix : "";
    for (TKeyboardShortcut& entry : FShortcuts) {
        // The current key is the fallback, so a missing setting leaves the entry unchanged. A
        // stored value outside 0..0xFFFF is ignored.
        const int32_t value = settings.readInteger(kSection, prefix + entry.name, entry.shortCut);
        if (fitsShortCut(value)) entry.shortCut = static_cast<TShortCut>(value);
    }
    assignCycleIds();
    updateDuplicates();
}

void TKeyboardShortcuts::saveAsUserSettings() const {
    TRegistryIniFile settings(getSettingsRegistryKey());
    writeToSettings(false, settings);
    settings.updateFile();
}

void TKeyboardShortcuts::saveDefault() const {
    TRegistryIniFile settings(getSettingsRegistryKey());
    writeToSettings(true, settings);
    settings.updateFile();
}

void TKeyboardShortcuts::updateFromUserSettings() {
    TRegistryIniFile settings(getSettingsRegistryKey());
    readFromSettings(false, settings);
}

void TKeyboardShortcuts::loadStoredDefaultsForExistingShortcuts() {
    TRegistryIniFile settings(getSettingsRegistryKey());
    readFromSettings(true, settings);
}

std::vector<TModifiedDefaultShortcut>
TKeyboardShortcuts::getUnchangedShortcutsHavingNewDefaults(const TKeyboardShortcuts& currentDefaults) const {
    // Lists the commands the user left at the old default while the default itself changed.
    // storedDefaults starts as a copy of currentDefaults and is overlaid with the "D_" values, so
    // a command with no stored default compares equal and is skipped. With a stored default K1, a
    // current default K2 and a user key K1, one item moves K1 to K2. A user key K3, or a current
    // default of 0, gives no item.
    TKeyboardShortcuts storedDefaults;
    storedDefaults.assign(currentDefaults);
    storedDefaults.loadStoredDefaultsForExistingShortcuts();
    std::vector<TModifiedDefaultShortcut> result;
    for (const TKeyboardShortcut& user : FShortcuts) {
        const TKeyboardShortcut stored = storedDefaults.findByName(user.name);
        const TKeyboardShortcut current = currentDefaults.findByName(user.name);
        // A negative index marks a name missing from that set.
        if (stored.index < 0 || current.index < 0) continue;
        if (current.shortCut == 0 || current.shortCut == stored.shortCut) continue;
        if (user.shortCut != stored.shortCut) continue;
        result.push_back({user.name, user.fullHierarchyCaption, user.shortCut, current.shortCut});
    }
    return result;
}

bool TKeyboardShortcuts::overrideUnchangedWithNewDefaults(const TKeyboardShortcuts& currentDefaults) {
    const std::vector<TModifiedDefaultShortcut> changed =
        getUnchangedShortcutsHavingNewDefaults(currentDefaults);
    // True when at least one entry received its new default.
    bool anyChanged = false;
    for (const TModifiedDefaultShortcut& item : changed) {
        const TKeyboardShortcut found = findByName(item.name);
        if (found.index < 0) continue;
        setShortCut(found.index, item.newShortCut);
        anyChanged = true;
    }
    if (!changed.empty()) updateDuplicates();
    return anyChanged;
}

std::string TKeyboardShortcuts::exportToFile(const std::filesystem::path& fileName) const {
    try {
        // The entries go into the file as it stands; one that could never be
        // a shortcut file is left alone rather than read whole.
        const std::string refused = checkShortcutFile(fileName, true);
        if (!refused.empty()) return refused;
        TIniFile ini(fileName);
        for (const TKeyboardShortcut& entry : FShortcuts) {
            if (!entry.name.empty()) ini.writeInteger(kSection, entry.name, entry.shortCut);
        }
        ini.updateFile();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// The file is read whole first; the shortcuts change only when that worked.
// A command name is looked up as it stands, else through the renamings of
// older versions to the end of their chain. Where several names of the file
// lead to one command, its current name wins over old names, and a newer old
// name over an older one. Values that are no whole number or do not fit in
// 16 bits are skipped, and so are names of no command.
std::string TKeyboardShortcuts::importFromFile(const std::filesystem::path& fileName) {
    std::vector<std::pair<std::string, std::string>> values;
    try {
        const std::string refused = checkShortcutFile(fileName, false);
        if (!refused.empty()) return refused;
        values = TIniFile(fileName).readSectionValues(kSection);
    } catch (const std::exception& error) {
        return error.what();
    }
    // Both lookups are keyed by upper-case names, so names from the file match regardless of ASCII
    // case. Each renaming target is upper-cased as its step is taken.
    std::unordered_map<std::string, size_t> byName;
    for (size_t i = 0; i < FShortcuts.size(); ++i)
        byName.emplace(upperAscii(FShortcuts[i].name), i);
    std::unordered_map<std::string, std::string> renamed;
    for (const TRenamedCommand& pair : renamedCommands())
        renamed.emplace(upperAscii(pair.oldName), pair.newName);
    struct TUpdate {
        size_t entry;
        size_t steps;
        TShortCut value;
    };
    std::vector<TUpdate> updates;
    for (const auto& [key, text] : values) {
        std::string name = upperAscii(key);
        size_t steps = 0;
        auto found = byName.find(name);
        // The step bound ends the walk when the renamings form a cycle, since a chain longer than
        // the table must repeat.
        while (found == byName.end() && steps <= renamed.size()) {
            const auto next = renamed.find(name);
            if (next == renamed.end()) break;
            name = upperAscii(next->second);
            ++steps;
            found = byName.find(name);
        }
        if (found == byName.end()) continue;
        const std::optional<int32_t> value = parseWholeNumber(text);
        if (!value || !fitsShortCut(*value)) continue;
        updates.push_back({found->second, steps, static_cast<TShortCut>(*value)});
    }
    // Sorted longest chain first and stable, so when the updates are applied in order the current
    // name (0 steps) is written last and wins, and equal steps keep file order. If a file has
    // OldName=1 (2 steps), MidName=2 (1 step) and NewName=3 for one command, the command ends with
    // 3.
    std::stable_sort(updates.begin(), updates.end(),
                     [](const TUpdate& a, const TUpdate& b) { return a.steps > b.steps; });
    for (const TUpdate& update : updates)
        FShortcuts[update.entry].shortCut = update.value;
    assignCycleIds();
    updateDuplicates();
    return {};
}

void TKeyboardShortcuts::migrateNames() {
    // Opens the settings, migrates, then writes the file out.
    TRegistryIniFile settings(getSettingsRegistryKey());
    migrateNames(settings);
    settings.updateFile();
}

// Each old name is first followed to the end of its renaming chain, so a value
// moves once, straight to the current name. Longer chains (older names) move
// first, so where several names of one chain are stored the newest one wins.
void TKeyboardShortcuts::migrateNames(TRegistryIniFile& settings) {
    // Version 1 marks the migration as done, and it is written only at the end, so the moves run
    // once for each settings store.
    if (settings.readInteger(kSection, kVersion, 0) == 1) return;
    THashMap<std::string, std::string> renamed;
    getRenamedNames(renamed);
    struct TMove {
        std::string from;
        std::string to;
        size_t steps;
    };
    std::vector<TMove> moves;
    for (const TRenamedCommand& pair : renamedCommands()) {
        std::string target = pair.oldName;
        size_t steps = 0;
        // The same cycle bound as in importFromFile. The lookup here uses the exact name, so case
        // matters.
        while (renamed.containsKey(target) && steps <= renamed.size()) {
            target = renamed.getValue(target);
            ++steps;
        }
        moves.push_back({pair.oldName, target, steps});
    }
    std::stable_sort(moves.begin(), moves.end(),
                     [](const TMove& a, const TMove& b) { return a.steps > b.steps; });
    for (const TMove& move : moves) {
        moveSetting(settings, move.from, move.to);
        // The stored defaults under the "D_" prefix move the same way.
        moveSetting(settings, kDefaultPrefix + move.from, kDefaultPrefix + move.to);
    }
    settings.writeInteger(kSection, kVersion, 1);
}

void TKeyboardShortcuts::getRenamedNames(THashMap<std::string, std::string>& map) {
    for (const TRenamedCommand& pair : renamedCommands())
        map.putValue(pair.oldName, pair.newName);
}

TKeyboardShortcuts& activeShortcuts() {
    // Throws std::logic_error outside the span set up by createShortcutSets, rather than handing
    // out a null reference.
    if (!gActiveShortcuts) throw std::logic_error("the keyboard shortcut sets do not exist");
    return *gActiveShortcuts;
}

bool activeShortcutMatches(const char* name, uint16_t key, TShiftState extraKeys) {
    // Unlike activeShortcuts, this answers false when the sets do not exist, so key handling may
    // run before setup or after teardown.
    if (!gActiveShortcuts) return false;
    return gActiveShortcuts->matches(name, key, extraKeys);
}

TKeyboardShortcuts& defaultShortcuts() {
    if (!gDefaultShortcuts) throw std::logic_error("the keyboard shortcut sets do not exist");
    return *gDefaultShortcuts;
}

void createShortcutSets() {
    // Calling this again replaces both sets and drops the shortcuts they held.
    gActiveShortcuts = std::make_unique<TKeyboardShortcuts>();
    gDefaultShortcuts = std::make_unique<TKeyboardShortcuts>();
}

void freeShortcutSets() {
    gActiveShortcuts.reset();
    gDefaultShortcuts.reset();
}

} // namespace qv
