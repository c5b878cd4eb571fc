/*
 * Turns colour palette dialog values into text and back: the detail line of a palette entry, and
 * the selection mode kept as a word under the dialog's settings key. The mode is written through
 * colorPaletteSelectionModeText and read back through colorPaletteSelectionModeFromText, so the
 * three words must match in both. paletteColorsDiffer compares two tables channel by channel.
 */
#include "colourui/apColorPaletteDialogValues.h"

#include <exception>

#include "appframe/apSystemPresets.h"
#include "core/apStringUtils.h"
#include "platform/apSettingsStore.h"

namespace qv {

namespace {

const char* const kColorPaletteDialogSection = "settings";
const char* const kColorPaletteDialogIdent = "selectionMode";

std::string colorPaletteDialogKey() {
    return getSettingsRegistryKey() + "\\Dialogs\\TDlgColorPalette";
}

} // namespace

std::string getPaletteEntryDetailsText(int32_t index, const TRGBTableEntry& color) {
    // Index and channels go out in decimal first, then again through intToHexText; red leads the
    // hexadecimal colour, so 17 and 255,0,128 give the line shown in the header.
    return std::to_string(index) + "/$" + intToHexText(index, 1) + "=" + std::to_string(color.red) + "," +
           std::to_string(color.green) + "," + std::to_string(color.blue) + " #" +
           intToHexText(color.red, 1) + intToHexText(color.green, 1) + intToHexText(color.blue, 1);
}

std::string colorPaletteSelectionModeText(TColorSelectionMode mode) {
    switch (mode) {
    case TColorSelectionMode::csmFloating:
        return "rangeSelect";
    case TColorSelectionMode::csmRectangle:
        return "rectangleSelect";
    case TColorSelectionMode::csmSingle:
        // csmSingle leaves the switch so that it and any value outside the enumeration share the
        // fallback text.
        break;
    }
    return "singleSelect";
}

TColorSelectionMode colorPaletteSelectionModeFromText(const std::string& text) {
    if (text == "rangeSelect") return TColorSelectionMode::csmFloating;
    if (text == "rectangleSelect") return TColorSelectionMode::csmRectangle;
    // Unknown or empty text falls through to single selection, so the empty default of a missing
    // entry needs no special case.
    return TColorSelectionMode::csmSingle;
}

TColorSelectionMode readColorPaletteSelectionMode() {
    try {
        const TRegistryIniFile ini(colorPaletteDialogKey());
        return colorPaletteSelectionModeFromText(
            ini.readString(kColorPaletteDialogSection, kColorPaletteDialogIdent, ""));
    } catch (const std::exception&) {
        // Unreadable settings: the default mode.
        return TColorSelectionMode::csmSingle;
    }
}

void writeColorPaletteSelectionMode(TColorSelectionMode mode) {
    TRegistryIniFile ini(colorPaletteDialogKey());
    ini.writeString(kColorPaletteDialogSection, kColorPaletteDialogIdent,
                    colorPaletteSelectionModeText(mode));
    // No exception is caught here, so a failure to store the value reaches the caller.
    ini.updateFile();
}

bool paletteColorsDiffer(const TRGBTable8& a, const TRGBTable8& b) {
    // Both arguments are TRGBTable8, so a.size() bounds b as well.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return true;
    return false;
}

} // namespace qv
