/*
 * Converts a palette selection to text and back, and moves that text through the system clipboard.
 * The text is a header followed by items such as "12=#FF8000;". paletteSelectionText and
 * storeRGBColors write this form. readPaletteSelectionText starts from a base table and overwrites
 * each entry named in the text, flagging the entries it read. Clipboard access goes through the
 * frame clipboard's system clipboard, and each call returns false when either is absent.
 */
#include "colourui/apClipboard.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "document/selection/apFrameClipboard.h"
#include "document/selection/apSystemClipboard.h"

namespace qv {

namespace paletteClipboardText {

// Any non-hex character counts as 0, so the code "G1" reads as 0x01.
int32_t paletteTextHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

bool paletteTextLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// Splits at every separator character and at line breaks.
std::vector<std::string> paletteTextPieces(const std::string& text, char separator) {
    // Starts with one empty piece, so empty text gives one empty piece. Consecutive separators
    // give empty pieces: "a;;b" splits into "a", "", "b", and "\r\n" adds an empty piece between.
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == separator || paletteTextLineBreak(c))
            pieces.emplace_back();
        else
            pieces.back().push_back(c);
    }
    return pieces;
}

// Splits at every "=#" and at line breaks.
std::vector<std::string> paletteTextParts(const std::string& piece) {
    // "5=#FF0000" gives "5" and "FF0000". An '=' not followed by '#' stays in the text, and
    // "1=#2=#3" yields three parts, which the reader rejects.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '=' && i + 1 < piece.size() && piece[i + 1] == '#') {
            parts.emplace_back();
            ++i;
        } else if (paletteTextLineBreak(piece[i])) {
            parts.emplace_back();
        } else {
            parts.back().push_back(piece[i]);
        }
    }
    return parts;
}

// A decimal key with an optional sign; false for anything else or a value
// too large to be an entry.
bool paletteTextKey(const std::string& text, int32_t& key) {
    // A sign alone or empty text fails. The 64-bit value is checked after each digit, so it stops
    // at 100001 long before it could overflow; "-0" gives 0.
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at == text.size()) return false;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
        value = value * 10 + (text[at] - '0');
        if (value > 100000) return false;
    }
    key = int32_t(negative ? -value : value);
    return true;
}

} // namespace paletteClipboardText

using namespace paletteClipboardText;

std::string TClipboardUtils::paletteSelectionText(const std::vector<std::pair<int32_t, uint32_t>>& items) {
    std::string text = kPaletteSelectionHeader;
    for (const auto& [key, color] : items) {
        // Negative keys are skipped; the mask drops the top byte, so key 3 with 0x80FF8000 writes
        // "3=#FF8000;" (hex upper case, padded to six digits).
        if (key < 0) continue;
        char item[32];
        std::snprintf(item, sizeof item, "%d=#%06X;", key, unsigned(color & 0xFFFFFFu));
        text += item;
    }
    return text;
}

bool TClipboardUtils::isPaletteSelectionText(const std::string& text) {
    // rfind at position 0 tests only whether the text starts with the header; over-long text is
    // refused before that test.
    return text.size() <= kMaxPaletteSelectionText && text.rfind(kPaletteSelectionHeader, 0) == 0;
}

bool TClipboardUtils::readPaletteSelectionText(const std::string& text, const TRGBTable8& base,
                                               TRGBTable8& colors, TBoolArray8& flags) {
    // Reset before any check, so even a false return leaves colors equal to base with no flags
    // set.
    colors = base;
    flags.fill(false);
    if (!isPaletteSelectionText(text)) return false;
    const std::string items = text.substr(std::string(kPaletteSelectionHeader).size());
    bool taken = false;
    for (const std::string& piece : paletteTextPieces(items, ';')) {
        const std::vector<std::string> parts = paletteTextParts(piece);
        if (parts.size() != 2) continue;
        int32_t key = -1;
        // Keys outside 0..255 are skipped, since they index the 256-entry table.
        if (!paletteTextKey(parts[0], key) || key < 0 || key > 255) continue;
        // Longer codes are cut to six digits and shorter ones padded with '0': "#F" becomes
        // "F00000", so red is 240 and green and blue are 0.
        std::string code = parts[1].substr(0, 6);
        while (code.size() < 6)
            code.push_back('0');
        TRGBTableEntry& entry = colors[size_t(key)];
        entry.red = uint8_t(paletteTextHexDigit(code[0]) * 16 + paletteTextHexDigit(code[1]));
        entry.green = uint8_t(paletteTextHexDigit(code[2]) * 16 + paletteTextHexDigit(code[3]));
        entry.blue = uint8_t(paletteTextHexDigit(code[4]) * 16 + paletteTextHexDigit(code[5]));
        // A repeated key keeps the last colour read for it; true is returned when at least one
        // entry was taken.
        flags[size_t(key)] = true;
        taken = true;
    }
    return taken;
}

bool TClipboardUtils::storeRGBColors(const std::vector<int32_t>& colors) {
    std::vector<std::pair<int32_t, uint32_t>> items;
    items.reserve(colors.size());
    // Keys are positions in the vector, so a list longer than 256 writes keys above 255, which
    // readPaletteSelectionText skips.
    for (size_t i = 0; i < colors.size(); ++i)
        items.emplace_back(int32_t(i), uint32_t(colors[i]) & 0xFFFFFFu);
    return storeText(paletteSelectionText(items));
}

bool TClipboardUtils::readClipboardText(std::string& text) {
    // Cleared first so a failed read leaves the text empty.
    text.clear();
    TFrameClipboard* clipboard = getFrameClipboard();
    ISystemClipboard* system = clipboard != nullptr ? clipboard->getSystemClipboard() : nullptr;
    if (system == nullptr) return false;
    return system->getText(text);
}

bool TClipboardUtils::storeText(const std::string& text) {
    TFrameClipboard* clipboard = getFrameClipboard();
    ISystemClipboard* system = clipboard != nullptr ? clipboard->getSystemClipboard() : nullptr;
    if (system == nullptr) return false;
    return system->setContent({}, text);
}

} // namespace qv
