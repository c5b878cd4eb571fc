#pragma once

#include <cstdint>
#include <string>

#include "core/apGlobalDefinitions.h"

namespace qv {

// The line that describes a palette entry under the mouse in the colour
// palette dialog: "17/$11=255,0,128 #FF0080" (index, index in hexadecimal,
// red, green and blue, the colour in hexadecimal, red first).
std::string getPaletteEntryDetailsText(int32_t index, const TRGBTableEntry& color);

// The remembered selection mode of the dialog: "singleSelect",
// "rangeSelect" or "rectangleSelect"; any other text is single selection.
std::string colorPaletteSelectionModeText(TColorSelectionMode mode);
TColorSelectionMode colorPaletteSelectionModeFromText(const std::string& text);
// Read from and written to the dialog's settings key; a missing setting is
// single selection. The write raises std::runtime_error when the settings
// cannot be stored.
TColorSelectionMode readColorPaletteSelectionMode();
void writeColorPaletteSelectionMode(TColorSelectionMode mode);

// True when any entry differs in red, green or blue.
bool paletteColorsDiffer(const TRGBTable8& a, const TRGBTable8& b);

} // namespace qv
