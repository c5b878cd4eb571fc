#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apMenuModel.h"

namespace qv {

class TRegistryIniFile;

// The state of a window as a layout keeps it; the ordinal is stored.
enum class TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

// The place of one window: outer width, client height, state and flags.
struct TWindowPositionSettings {
    TWindowState state = TWindowState::wsNormal;
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    int32_t height = 0; // client height, not the outer height
    bool pinned = false;
    bool visible = false;

    bool isValid() const { return width > 50 && height > 50; }
    void reset() { *this = TWindowPositionSettings{}; }
    bool positionEquals(const TWindowPositionSettings& other) const {
        return left == other.left && top == other.top && width == other.width && height == other.height;
    }
    // The state is not compared.
    bool equals(const TWindowPositionSettings& other) const {
        return positionEquals(other) && visible == other.visible && pinned == other.pinned;
    }
};

// The windows a layout places, in the order of TAppWindowPositions.
enum class TLayoutWindow {
    lwMain,
    lwMagnify,
    lwPreview,
    lwFloatingPalette,
    lwLayers,
    lwBrushContainer,
    lwToolOptions,
    lwTilePalette
};
inline constexpr int32_t cLayoutWindowCount = 8;

// The places of the main window and its tool windows.
struct TAppWindowPositions {
    TWindowPositionSettings main;
    TWindowPositionSettings magnify; // work window
    TWindowPositionSettings preview; // animation window
    TWindowPositionSettings floatingPalette;
    TWindowPositionSettings layers;
    TWindowPositionSettings brushContainer;
    TWindowPositionSettings toolOptions;
    TWindowPositionSettings tilePalette; // tile set window

    TWindowPositionSettings& of(TLayoutWindow window);
    const TWindowPositionSettings& of(TLayoutWindow window) const;
    bool isValid() const { return main.isValid(); }
    void reset() { *this = TAppWindowPositions{}; }
    bool equals(const TAppWindowPositions& other) const;
};

// A named layout with its menu key.
struct TWindowLayout {
    std::string name;
    TShortCut shortCut = 0;
    TAppWindowPositions windowPositions;

    bool isValid() const { return !name.empty() && windowPositions.isValid(); }
    void reset() { *this = TWindowLayout{}; }
};

// The window layouts the user keeps, shown as workspaces. Names compare
// exactly; the list order is the menu order and the storage order. They
// live in the settings section "WindowLayouts"; the selected layout is not
// stored. The default layout is the one named by the translated text
// "Default".
class TWindowLayoutManager {
public:
    // The section the layouts are stored in.
    static constexpr const char* cSection = "WindowLayouts";
    // Entries read at most from a stored count (a damaged count must not
    // make loading run for ever); far more than the menus show.
    static constexpr int32_t cMaxStoredLayouts = 1000;
    // The stored window names in their writing order.
    static const std::array<std::pair<const char*, TLayoutWindow>, cLayoutWindowCount>& storedWindows();

    void assign(const TWindowLayoutManager& other);
    TWindowLayout add(const std::string& name, const TAppWindowPositions& positions);
    void remove(const std::string& name);
    bool exists(const std::string& name) const;
    TWindowLayout get(const std::string& name) const;
    void update(const TWindowLayout& layout);
    void update(const std::string& name, const TAppWindowPositions& positions);
    void update(const std::string& name, const std::string& newName);
    void updateShortCuts(const std::vector<TShortCut>& shortCuts);
    bool isEmpty() const { return FLayouts.empty(); }

    static std::string getDefaultLayoutName();
    TWindowLayout getDefaultLayout() const { return get(getDefaultLayoutName()); }
    void setDefaultLayout(const TAppWindowPositions& positions) { add(getDefaultLayoutName(), positions); }
    TWindowLayout getSelectedLayout() const;
    bool isDefaultActive() const;

    // Moves the layout at from to the position to (both list indexes); false
    // when either lies outside the list.
    bool move(int32_t from, int32_t to);

    const std::vector<TWindowLayout>& getLayouts() const { return FLayouts; }
    const std::string& getSelectedLayoutName() const { return FSelectedLayoutName; }
    void setSelectedLayoutName(const std::string& name) { FSelectedLayoutName = name; }
    const std::string& getTileMapProjectLayoutName() const { return FTileMapProjectLayoutName; }
    void setTileMapProjectLayoutName(const std::string& name) { FTileMapProjectLayoutName = name; }
    const std::string& getFontProjectLayoutName() const { return FFontProjectLayoutName; }
    void setFontProjectLayoutName(const std::string& name) { FFontProjectLayoutName = name; }

    // Reads the layouts from the settings key's store, taking over the older
    // "Windows" section once. Answers an error text when the taken-over
    // layouts could not be written (they are kept in memory and the older
    // section stays for the next start), else empty.
    std::string load();
    std::string load(TRegistryIniFile& ini);
    // Writes the header values and the layout of that name (every layout,
    // after erasing the section, when the name is empty). Answers the error
    // text of a failed write, empty when written.
    std::string save(const std::string& layoutNameToStore);
    std::string save(TRegistryIniFile& ini, const std::string& layoutNameToStore);
    std::string saveAll() { return save(std::string()); }

private:
    bool migrateOlderSection(TRegistryIniFile& ini);

    std::vector<TWindowLayout> FLayouts;
    std::string FSelectedLayoutName;
    std::string FTileMapProjectLayoutName;
    std::string FFontProjectLayoutName;
};

// The process-wide manager, made and loaded in the start-up sequence; none
// before that and after freeing. The load's error text is answered.
std::string createAndLoadGlobalWindowLayoutManager();
void freeGlobalWindowLayoutManager();
TWindowLayoutManager* getWindowLayoutManager();

} // namespace qv
