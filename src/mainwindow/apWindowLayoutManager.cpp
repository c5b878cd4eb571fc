/*
 * Keeps the user's named window layouts as an ordered list and moves them to and from a settings
 * store. Loading first takes over an older per-window section once: its first set becomes the
 * default layout, a visible and differing second set becomes an alternative, and everything is
 * then written back. Otherwise loading reads a counted list of prefixed keys for each layout and
 * window and keeps only valid layouts. Saving writes the same keys, either all of them after
 * erasing the section or only one named layout, and reports a failed flush as text. One
 * process-wide instance is made, loaded and freed through three free functions.
 */
#include "mainwindow/apWindowLayoutManager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "platform/apSettingsStore.h"

namespace qv {

namespace windowLayoutManagerDetail {

// The process-wide manager: null until createAndLoadGlobalWindowLayoutManager runs and again after
// freeGlobalWindowLayoutManager.
std::unique_ptr<TWindowLayoutManager> gManager;

// Older settings: the window names of the two sets, with the field of each.
struct TOlderWindow {
    const char* name;
    TLayoutWindow window;
};
// Each name, joined with "_" and the set number, prefixes that window's keys; for example "layers"
// in set 2 reads "layers_2.top". The tile palette has no entry, so it keeps its default settings
// when migrated.
constexpr TOlderWindow kOlderWindows[] = {
    {"main", TLayoutWindow::lwMain},
    {"magnify", TLayoutWindow::lwMagnify},
    {"animationWindow", TLayoutWindow::lwPreview},
    {"layers", TLayoutWindow::lwLayers},
    {"brushContainer", TLayoutWindow::lwBrushContainer},
    {"toolOptions", TLayoutWindow::lwToolOptions},
    {"floatingPalette", TLayoutWindow::lwFloatingPalette},
};
// Section of the older format; it is erased once migrated.
constexpr const char* kOlderSection = "Windows";
constexpr const char* kShortCutSection = "ShortCuts";
// Keys under the shortcut section that hold each older set's layout key; both are deleted after
// migration.
constexpr const char* kFirstSetShortCut = "RestorePrositionSizesZoom1";
constexpr const char* kSecondSetShortCut = "RestorePositionSizes2";

// Maps a stored ordinal to a state: 1 is minimized and 2 is maximized; 0 and any other number,
// such as 7 or -1, fall back to normal.
TWindowState stateOf(int32_t ordinal) {
    if (ordinal == 1) return TWindowState::wsMinimized;
    if (ordinal == 2) return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

// Builds one set's positions from the older keys, starting from default settings, so a missing key
// leaves 0. Width is clamped to 0..8192 and height to 0..4096. A missing visible key means hidden,
// and pinned is always cleared.
TAppWindowPositions readOlderSet(const TRegistryIniFile& ini, int32_t set) {
    TAppWindowPositions positions;
    for (const TOlderWindow& older : kOlderWindows) {
        TWindowPositionSettings& p = positions.of(older.window);
        const std::string prefix = std::string(older.name) + "_" + std::to_string(set);
        p.top = ini.readInteger(kOlderSection, prefix + ".top", p.top);
        p.left = ini.readInteger(kOlderSection, prefix + ".left", p.left);
        p.width = std::clamp(ini.readInteger(kOlderSection, prefix + ".width", p.width), 0, 8192);
        p.height = std::clamp(ini.readInteger(kOlderSection, prefix + ".height", p.height), 0, 4096);
        p.state = stateOf(ini.readInteger(kOlderSection, prefix + ".windowState", int32_t(p.state)));
        p.visible = ini.readInteger(kOlderSection, prefix + ".visible", 0) != 0;
        p.pinned = false;
    }
    return positions;
}

// Writes pending changes out. An exception from the store becomes a user text with the store's
// message appended; success answers an empty string, which callers read as no error.
std::string flushed(TRegistryIniFile& ini) {
    try {
        ini.updateFile();
        return {};
    } catch (const std::exception& error) {
        return std::string("The workspaces could not be stored:\n") + error.what();
    }
}

} // namespace windowLayoutManagerDetail

using namespace windowLayoutManagerDetail;

// Delegates to the const overload and strips const from its answer, which refers into this
// non-const object.
TWindowPositionSettings& TAppWindowPositions::of(TLayoutWindow window) {
    return const_cast<TWindowPositionSettings&>(std::as_const(*this).of(window));
}

const TWindowPositionSettings& TAppWindowPositions::of(TLayoutWindow window) const {
    switch (window) {
    case TLayoutWindow::lwMain:
        return main;
    case TLayoutWindow::lwMagnify:
        return magnify;
    case TLayoutWindow::lwPreview:
        return preview;
    case TLayoutWindow::lwFloatingPalette:
        return floatingPalette;
    case TLayoutWindow::lwLayers:
        return layers;
    case TLayoutWindow::lwBrushContainer:
        return brushContainer;
    case TLayoutWindow::lwToolOptions:
        return toolOptions;
    case TLayoutWindow::lwTilePalette:
        return tilePalette;
    }
    // Reached only for a value outside the enumerators, such as TLayoutWindow(9); that value reads
    // the main window.
    return main;
}

// Walks ordinals 0 to cLayoutWindowCount-1 through of(), so it depends on the enumerators running
// 0..7 without gaps. Window state is not compared, because the per-window equals skips it.
bool TAppWindowPositions::equals(const TAppWindowPositions& other) const {
    for (int32_t i = 0; i < cLayoutWindowCount; ++i)
        if (!of(TLayoutWindow(i)).equals(other.of(TLayoutWindow(i)))) return false;
    return true;
}

const std::array<std::pair<const char*, TLayoutWindow>, cLayoutWindowCount>&
TWindowLayoutManager::storedWindows() {
    // This order differs from the enum's, with the tile palette written before tool options. The
    // quoted names are part of the stored key names, so renaming one leaves its stored values
    // unread.
    static const std::array<std::pair<const char*, TLayoutWindow>, cLayoutWindowCount> windows{{
        {"main", TLayoutWindow::lwMain},
        {"magnify", TLayoutWindow::lwMagnify},
        {"preview", TLayoutWindow::lwPreview},
        {"floatingPalette", TLayoutWindow::lwFloatingPalette},
        {"layers", TLayoutWindow::lwLayers},
        {"brushContainer", TLayoutWindow::lwBrushContainer},
        {"tilePalette", TLayoutWindow::lwTilePalette},
        {"toolOptions", TLayoutWindow::lwToolOptions},
    }};
    return windows;
}

// Copies the list, the selected name and both project-kind layout names; assigning an object to
// itself is ignored.
void TWindowLayoutManager::assign(const TWindowLayoutManager& other) {
    if (&other == this) return;
    FLayouts = other.FLayouts;
    FSelectedLayoutName = other.FSelectedLayoutName;
    FTileMapProjectLayoutName = other.FTileMapProjectLayoutName;
    FFontProjectLayoutName = other.FFontProjectLayoutName;
}

// An existing name keeps its key and only its positions are overwritten; a new name is appended at
// the end with no key. The answer is a copy, so later changes to it reach the list only through
// update().
TWindowLayout TWindowLayoutManager::add(const std::string& name, const TAppWindowPositions& positions) {
    if (exists(name)) {
        TWindowLayout layout = get(name);
        layout.windowPositions = positions;
        update(layout);
        return layout;
    }
    TWindowLayout layout;
    layout.name = name;
    layout.windowPositions = positions;
    FLayouts.push_back(layout);
    return layout;
}

// Removes every entry with that name, then selects the default layout whatever was selected
// before.
void TWindowLayoutManager::remove(const std::string& name) {
    std::erase_if(FLayouts, [&name](const TWindowLayout& layout) { return layout.name == name; });
    FSelectedLayoutName = getDefaultLayoutName();
}

bool TWindowLayoutManager::exists(const std::string& name) const {
    return std::any_of(FLayouts.begin(), FLayouts.end(),
                       [&name](const TWindowLayout& layout) { return layout.name == name; });
}

// Answers a copy of the first match. An unknown name answers an empty layout, which isValid
// rejects because its name is empty.
TWindowLayout TWindowLayoutManager::get(const std::string& name) const {
    for (const TWindowLayout& layout : FLayouts)
        if (layout.name == name) return layout;
    return TWindowLayout{};
}

// Replaces every entry with the layout's name, appending it first when the name is new; an empty
// name is ignored.
void TWindowLayoutManager::update(const TWindowLayout& layout) {
    if (layout.name.empty()) return;
    if (!exists(layout.name)) FLayouts.push_back(layout);
    for (TWindowLayout& stored : FLayouts)
        if (stored.name == layout.name) stored = layout;
}

// Only positions change; an unknown name changes nothing and adds nothing.
void TWindowLayoutManager::update(const std::string& name, const TAppWindowPositions& positions) {
    for (TWindowLayout& stored : FLayouts)
        if (stored.name == name) stored.windowPositions = positions;
}

// Renames only when the old name exists and the new one is free. The rename is carried into the
// selected name and both project-kind names so they keep pointing at the layout.
void TWindowLayoutManager::update(const std::string& name, const std::string& newName) {
    if (!exists(name) || exists(newName)) return;
    for (TWindowLayout& stored : FLayouts)
        if (stored.name == name) stored.name = newName;
    for (std::string* assigned : {&FSelectedLayoutName, &FTileMapProjectLayoutName, &FFontProjectLayoutName})
        if (*assigned == name) *assigned = newName;
}

// Keys are matched to layouts by list position. Extra keys or extra layouts are left alone; for
// example, three keys on five layouts change only the first three.
void TWindowLayoutManager::updateShortCuts(const std::vector<TShortCut>& shortCuts) {
    const size_t count = std::min(shortCuts.size(), FLayouts.size());
    for (size_t i = 0; i < count; ++i)
        FLayouts[i].shortCut = shortCuts[i];
}

// The text is translated, so the default layout's name follows the current language.
std::string TWindowLayoutManager::getDefaultLayoutName() {
    return getText("STRING_CONST.layout.entry.default.caption");
}

// Falls back to the default layout when the selected name is empty or unknown; if that is missing
// too, the answer is an empty layout.
TWindowLayout TWindowLayoutManager::getSelectedLayout() const {
    if (exists(FSelectedLayoutName)) return get(FSelectedLayoutName);
    return getDefaultLayout();
}

bool TWindowLayoutManager::isDefaultActive() const {
    return FSelectedLayoutName.empty() || FSelectedLayoutName == getDefaultLayoutName();
}

// The layout is erased, then inserted. After the erase, `to` counts positions in the shortened
// list, where index count-1 is the end. With 4 layouts, moving 0 to 3 takes out the first layout
// and puts it last.
bool TWindowLayoutManager::move(int32_t from, int32_t to) {
    const auto count = int32_t(FLayouts.size());
    if (from < 0 || from >= count || to < 0 || to >= count) return false;
    TWindowLayout moved = FLayouts[size_t(from)];
    FLayouts.erase(FLayouts.begin() + from);
    FLayouts.insert(FLayouts.begin() + to, std::move(moved));
    return true;
}

// Opens the store under the application's settings key for this one load.
std::string TWindowLayoutManager::load() {
    TRegistryIniFile ini(getSettingsRegistryKey());
    return load(ini);
}

// Migration runs only when the older set 1 stored its main window as visible. Afterwards the older
// keys are removed from the store, so a later load skips this.
bool TWindowLayoutManager::migrateOlderSection(TRegistryIniFile& ini) {
    if (ini.readInteger(kOlderSection, "main_1.visible", 0) == 0) return false;
    TWindowLayout first = add(getDefaultLayoutName(), readOlderSet(ini, 1));
    first.shortCut = TShortCut(ini.readInteger(kShortCutSection, kFirstSetShortCut, 0));
    update(first);
    const TAppWindowPositions second = readOlderSet(ini, 2);
    // equals ignores window state, so a second set that differs only in states is dropped.
    if (second.main.visible && !second.equals(first.windowPositions)) {
        TWindowLayout alternative = add(getText("STRING_CONST.layout.entry.alternative.caption"), second);
        alternative.shortCut = TShortCut(ini.readInteger(kShortCutSection, kSecondSetShortCut, 0));
        update(alternative);
    }
    ini.eraseSection(kOlderSection);
    ini.deleteKey(kShortCutSection, kFirstSetShortCut);
    ini.deleteKey(kShortCutSection, kSecondSetShortCut);
    return true;
}

std::string TWindowLayoutManager::load(TRegistryIniFile& ini) {
    // After a migration the whole list is written back at once, erasing the section first, and the
    // write's error text is the answer.
    if (migrateOlderSection(ini)) return save(ini, std::string());
    // A list already in memory is kept, so a later load does not read the store again.
    if (!FLayouts.empty()) return {};
    FLayouts.clear();
    FTileMapProjectLayoutName = ini.readString(cSection, "tileMapProjectLayoutName", "");
    FFontProjectLayoutName = ini.readString(cSection, "fontProjectLayoutName", "");
    // The stored count is clamped to 0..cMaxStoredLayouts. Entries with empty names are skipped,
    // so fewer layouts than the count may come back.
    const int32_t count = std::clamp(ini.readInteger(cSection, "numberOfLayous", 0), 0, cMaxStoredLayouts);
    for (int32_t i = 0; i < count; ++i) {
        const std::string prefix = "layout_" + std::to_string(i) + ".";
        TWindowLayout layout;
        layout.name = ini.readString(cSection, prefix + "name", "");
        if (layout.name.empty()) continue;
        // Shortcuts are 16-bit; any other stored number is no key.
        const int32_t shortCut = ini.readInteger(cSection, prefix + "shortCut", 0);
        layout.shortCut = shortCut >= 0 && shortCut <= 0xFFFF ? TShortCut(shortCut) : 0;
        for (const auto& [windowName, window] : storedWindows()) {
            TWindowPositionSettings& p = layout.windowPositions.of(window);
            const std::string key = prefix + "window." + windowName + ".";
            p.left = ini.readInteger(cSection, key + "left", p.left);
            p.top = ini.readInteger(cSection, key + "top", p.top);
            p.width = std::clamp(ini.readInteger(cSection, key + "width", p.width), 0, 8192);
            p.height = std::clamp(ini.readInteger(cSection, key + "height", p.height), 0, 4096);
            p.state = stateOf(ini.readInteger(cSection, key + "state", int32_t(p.state)));
            p.visible = ini.readBool(cSection, key + "visible", p.visible);
            p.pinned = ini.readBool(cSection, key + "pinned", p.pinned);
        }
        // A layout whose main window is 50 pixels or less in either size is dropped; for example,
        // one whose main keys are missing reads width 0.
        if (layout.isValid()) FLayouts.push_back(std::move(layout));
    }
    return {};
}

std::string TWindowLayoutManager::save(const std::string& layoutNameToStore) {
    TRegistryIniFile ini(getSettingsRegistryKey());
    return save(ini, layoutNameToStore);
}

// An empty name erases the section and writes every layout; a given name writes the header and
// only that layout's keys. Layout keys are numbered by the current list position.
std::string TWindowLayoutManager::save(TRegistryIniFile& ini, const std::string& layoutNameToStore) {
    if (layoutNameToStore.empty()) ini.eraseSection(cSection);
    ini.writeString(cSection, "tileMapProjectLayoutName", FTileMapProjectLayoutName);
    ini.writeString(cSection, "fontProjectLayoutName", FFontProjectLayoutName);
    // The count always covers the whole list, even when only one layout is written.
    ini.writeInteger(cSection, "numberOfLayous", int32_t(FLayouts.size()));
    for (size_t i = 0; i < FLayouts.size(); ++i) {
        const TWindowLayout& layout = FLayouts[i];
        if (!layoutNameToStore.empty() && layout.name != layoutNameToStore) continue;
        const std::string prefix = "layout_" + std::to_string(i) + ".";
        ini.writeString(cSection, prefix + "name", layout.name);
        ini.writeInteger(cSection, prefix + "shortCut", layout.shortCut);
        for (const auto& [windowName, window] : storedWindows()) {
            const TWindowPositionSettings& p = layout.windowPositions.of(window);
            const std::string key = prefix + "window." + windowName + ".";
            ini.writeInteger(cSection, key + "left", p.left);
            ini.writeInteger(cSection, key + "top", p.top);
            ini.writeInteger(cSection, key + "width", p.width);
            ini.writeInteger(cSection, key + "height", p.height);
            ini.writeInteger(cSection, key + "state", int32_t(p.state));
            ini.writeBool(cSection, key + "visible", p.visible);
            ini.writeBool(cSection, key + "pinned", p.pinned);
        }
    }
    return flushed(ini);
}

// Replaces any existing manager with a fresh one, loads it and answers the load's error text.
std::string createAndLoadGlobalWindowLayoutManager() {
    gManager = std::make_unique<TWindowLayoutManager>();
    return gManager->load();
}

void freeGlobalWindowLayoutManager() {
    gManager.reset();
}

TWindowLayoutManager* getWindowLayoutManager() {
    return gManager.get();
}

} // namespace qv
