#include "mainwindow/apMainFormTexts.h"

#include <cctype>
#include <fstream>
#include <string_view>

namespace qv {

namespace {

// Names whose words the splitting cannot find (run-together or misspelt
// words of the design) or whose caption says more than the name.
struct TCaptionOverride {
    std::string_view name;
    std::string_view caption;
};
constexpr TCaptionOverride kCaptionOverrides[] = {
    {"miGetBrushfromClipboard", "Get Brush from Clipboard"},
    {"miGetColorPalettefromBrush", "Get Color Palette from Brush"},
    {"miImportColorsfromBrush", "Import Colors from Brush"},
    {"miRotateBrush90CCW", "Rotate Brush 90\xC2\xB0 CCW"},
    {"miRotateBrush90CW", "Rotate Brush 90\xC2\xB0 CW"},
    {"miRotateBrush180", "Rotate Brush 180\xC2\xB0"},
    {"miSaveProjectas", "Save Project As..."},
    {"miSaveProjectCopy", "Save Project Copy..."},
    {"miSaveImageAs", "Save Image As..."},
    {"miSaveAnimationAs", "Save Animation As..."},
    {"miAdjustZoomgrid", "Adjust Zoom Grid..."},
    {"miKeyboradShortCuts", "Keyboard Shortcuts..."},
    {"miProjectSettings", "Project Settings..."},
    {"miPreferences", "Preferences..."},
    {"miNewProject", "New"},
    {"miCreateProjectFromBrush", "Create Project from Brush"},
    {"miCreateProjectfromClipboard", "Create Project from Clipboard"},
    {"miCreateProjectFromImages", "Create Project from Images..."},
    {"miResizeFrame", "Resize Project..."},
    {"miAppedAnimationFile", "Append Animation File..."},
    {"miImportImage", "Import Image..."},
    {"miImportExportAnimation", "Import and Export"},
    {"miRecentFiles", "Recent Files"},
    {"miPrint", "Print..."},
    {"miAboutProgram", "About Quillavine..."},
    {"miGotoMainKeyFrame", "Go to Main Key Frame"},
    {"miCreate3dProjectCopy", "Create 3D Project Copy"},
    {"miCreate3dAnimation", "Create 3D Animation"},
    {"miSwapForegrondBackgroundColorPixels", "Swap Foreground Background Color Pixels"},
    {"miTurnProjectIntoTileMaps", "Turn into Tile Map Project..."},
    {"miTurnIntoNonTileMapProject", "Turn into Normal Project..."},
    {"miShowTilePaletteWindow", "Show Tile Set Window"},
    {"miTileMapingSettings", "Tile Mapping Settings..."},
    {"miTileMapDataExport", "Export Tile Map Data..."},
    {"miLoadDependentTileMapProjects", "Load Connected Projects"},
    {"miWindowLayouts", "Workspaces"},
    {"miReloadWorkspace", "Reload Workspace"},
    {"miSaveWindowLayout", "Save Workspace"},
    {"miSaveWindowLayoutAs", "Save Workspace As..."},
    {"miWindowLayoutSettings", "Manage Workspaces..."},
    {"miSetDefaultWindowLayout", "Reset Window Positions"},
};

bool isUpper(char c) {
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}
bool isLower(char c) {
    return std::islower(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Drops the prefix of a component name when an upper-case letter follows it.
std::string dropPrefix(const std::string& name) {
    // The entries of the Paint Mode menu are named after it.
    for (std::string_view prefix : {"miPaintMode", "shortCuts", "shortCut", "shortcut", "mi"})
        if (name.size() > prefix.size() && name.starts_with(prefix) && isUpper(name[prefix.size()]))
            return name.substr(prefix.size());
    return name;
}

} // namespace

std::string menuCaptionFromName(const std::string& name) {
    for (const TCaptionOverride& entry : kCaptionOverrides)
        if (name == entry.name) return std::string(entry.caption);
    const std::string base = dropPrefix(name);
    std::string caption;
    for (size_t i = 0; i < base.size(); ++i) {
        const char c = base[i];
        if (i > 0) {
            const char before = base[i - 1];
            const bool nextLower = i + 1 < base.size() && isLower(base[i + 1]);
            // "3D" is one word: a D right after a number that ends the
            // name or is followed by a new word.
            const bool threeD = c == 'D' && isDigit(before) && (i + 1 == base.size() || isUpper(base[i + 1]));
            bool wordStart = false;
            if (isUpper(c))
                // After a lower-case letter or a number, and at the last
                // capital of an acronym ("RGBHSB" + "Tabs").
                wordStart = !threeD && (isLower(before) || isDigit(before) || (isUpper(before) && nextLower));
            else if (isDigit(c))
                // A number after a word ("Brush" + "16x16", "Emboss" + "1").
                wordStart = !isDigit(before) && !(before == 'x' && i >= 2 && isDigit(base[i - 2]));
            if (wordStart) caption += ' ';
        }
        caption += c;
    }
    return caption;
}

std::optional<TMemoryStatus> readMemoryStatus() {
    std::ifstream in("/proc/meminfo");
    if (!in) return std::nullopt;
    TMemoryStatus status;
    bool haveTotal = false, haveAvailable = false;
    std::string label;
    uint64_t value = 0;
    std::string unit;
    while (in >> label >> value) {
        std::getline(in, unit);
        if (label == "MemTotal:") status.totalPhysical = value * 1024, haveTotal = true;
        if (label == "MemAvailable:") status.availablePhysical = value * 1024, haveAvailable = true;
    }
    if (!haveTotal || !haveAvailable) return std::nullopt;
    return status;
}

std::string memoryUsageText(const TMemoryStatus& status) {
    return std::to_string(status.availablePhysical / 1000000) + " MB free";
}

bool isMemoryLow(const TMemoryStatus& status) {
    // The threshold is the total times 0.05, truncated.
    const uint64_t threshold = static_cast<uint64_t>(static_cast<double>(status.totalPhysical) * 0.05);
    return status.availablePhysical < threshold;
}

} // namespace qv
