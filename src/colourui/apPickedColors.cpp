/*
 * Holds the picked-colour texts and converts them to and from one settings string. Construction
 * and setText both end in normalize, so afterwards the list always has exactly cCount entries.
 * setEntry only replaces existing entries and never changes the count. load reads the string back
 * through setText, and store writes getText.
 */
#include "colourui/apPickedColors.h"

#include "appframe/apSystemPresets.h"
#include "core/apGlobalDefinitions.h"
#include "platform/apSettingsStore.h"

namespace qv {

TPickedColors::TPickedColors() : FEntries(defaults()) {
    normalize();
}

const std::vector<std::string>& TPickedColors::defaults() {
    static const std::vector<std::string> list = {"FF8080", "FFB080", "FFE080", "E8FF80", "B0FF80", "80FFE0",
                                                  "80E8FF", "80B8FF", "8080FF", "B080FF", "FF80B8", "000000",
                                                  "606060", "909090", "c0c0c0", "ffffff", "c04040", "40c040",
                                                  "4040c0", "40c0c0", "c040c0", "c0c040", "000000", "000000"};
    return list;
}

void TPickedColors::normalize() {
    while (FEntries.size() < cCount)
        FEntries.emplace_back(cFillEntry);
    while (FEntries.size() > cCount)
        FEntries.pop_back();
}

void TPickedColors::setText(const std::string& text) {
    FEntries.clear();
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            FEntries.push_back(line);
            line.clear();
            // CR LF counts as one break, while a lone CR or LF also ends a line. An empty line
            // adds an empty entry.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            // Entries beyond the list's length are dropped anyway.
            if (FEntries.size() > cCount) break;
        } else if (line.size() < 64) {
            line += ch;
        }
        ++i;
    }
    // Text after the last break becomes an entry. An empty remainder does not, so a final break
    // adds no extra empty entry.
    if (!line.empty() && FEntries.size() <= cCount) FEntries.push_back(line);
    normalize();
}

std::string TPickedColors::getText() const {
    std::string text;
    for (const std::string& entry : FEntries)
        text += entry + "\r\n";
    return text;
}

void TPickedColors::setEntry(size_t index, const std::string& hexDigits) {
    if (index < FEntries.size()) FEntries[index] = hexDigits;
}

TColorRGB TPickedColors::colorOf(size_t index) const {
    if (index >= FEntries.size()) return TColorRGB(0xFFFFFFu);
    // Only the low 24 bits are kept, so extra leading digits cannot reach the top byte.
    return TColorRGB(apGlobalDefinitions::hexTextToInt(FEntries[index]) & 0xFFFFFFu);
}

void TPickedColors::load(const std::string& identifier) {
    // The current text is the fallback, so a missing value leaves the list as it was.
    setText(readSettingsString(cSection, identifier, getText()));
}

void TPickedColors::store(const std::string& identifier) const {
    writeSettingsString(cSection, identifier, getText());
}

} // namespace qv
