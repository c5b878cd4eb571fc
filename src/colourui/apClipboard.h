#pragma once

// Palette colours as text on the clipboard: the header "PALETTE-SELECTION:"
// followed by items "<key>=#RRGGBB;" without blanks or line breaks. The
// palette window writes its selected entries with their indexes as keys;
// other windows write a row of colours keyed 0, 1, 2 ... that the palette
// window can paste and drag to their place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apColorTable.h"

namespace qv {

inline constexpr const char* kPaletteSelectionHeader = "PALETTE-SELECTION:";
// Clipboard texts longer than this are not palette texts worth reading: 256
// entries take under 4 KB, so a larger text is refused rather than split.
inline constexpr size_t kMaxPaletteSelectionText = size_t(1) << 20;

class TClipboardUtils {
public:
    TClipboardUtils() = delete;

    // The text of the items in the order given: key and colour 0xRRGGBB
    // (higher bits ignored). Keys below 0 are left out.
    static std::string paletteSelectionText(const std::vector<std::pair<int32_t, uint32_t>>& items);
    // Whether the text begins with the header, exactly, and is not oversized.
    static bool isPaletteSelectionText(const std::string& text);
    // Reads the items of a palette text over a copy of base: every taken
    // item sets its entry's flag and colour (a later item with the same key
    // wins). Items that are not "<0..255>=#<code>" are skipped; the code is
    // filled up with "0" to six characters, any non-hex character counts 0.
    // False, nothing flagged, when the text has no header or no item was taken.
    static bool readPaletteSelectionText(const std::string& text, const TRGBTable8& base, TRGBTable8& colors,
                                         TBoolArray8& flags);

    // Puts the colours (red * 65536 + green * 256 + blue each) on the
    // clipboard keyed 0, 1, 2 ...; false when the clipboard could not be set.
    static bool storeRGBColors(const std::vector<int32_t>& colors);
    // The clipboard's text; false when it holds none or cannot be read.
    static bool readClipboardText(std::string& text);
    // Replaces the clipboard's content with the text; false when it cannot be set.
    static bool storeText(const std::string& text);
};

} // namespace qv
