#include "platform/apIniFile.h"

#include "core/apSafeFileWriter.h"
#include "platform/apSettingsStore.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

namespace qv {

namespace iniFileDetail {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trimmedView(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string trim(const std::string& text) {
    return std::string(trimmedView(text));
}

// Names compare without regard to the case of ASCII letters.
bool sameNameView(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The lines are looked at in place: a lookup walks every line of the file,
// and a copy of each (values may be long) would make every read cost as
// much as the whole file's text.

// The section name of a "[name]" line, or nothing.
bool sectionViewOfLine(std::string_view line, std::string_view& name) {
    const std::string_view text = trimmedView(line);
    if (text.size() < 2 || text.front() != '[') return false;
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    name = trimmedView(text.substr(1, close - 1));
    return true;
}

bool isSectionLine(std::string_view line) {
    std::string_view name;
    return sectionViewOfLine(line, name);
}

// The key of a "key=value" line with the rest of the line after the "=";
// comments and lines without "=" are no keys.
bool keyViewOfLine(std::string_view line, std::string_view& key, std::string_view& rest) {
    const std::string_view text = trimmedView(line);
    if (text.empty() || text.front() == ';' || text.front() == '[') return false;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    key = trimmedView(text.substr(0, equals));
    rest = text.substr(equals + 1);
    return !key.empty();
}

// The value of a key line: trimmed, and a value wrapped in one pair of
// matching quotes is read without them.
std::string valueOfRest(std::string_view rest) {
    std::string_view value = trimmedView(rest);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

} // namespace iniFileDetail

using namespace iniFileDetail;

bool TIniFile::isWritableSectionName(const std::string& section) {
    return section.find_first_of("]\r\n") == std::string::npos && trim(section) == section;
}

bool TIniFile::isWritableKeyName(const std::string& ident) {
    return !ident.empty() && ident.find_first_of("=\r\n") == std::string::npos && trim(ident) == ident &&
           ident.front() != ';' && ident.front() != '[';
}

void TIniFile::eraseSection(const std::string& section) {
    for (int64_t header = findSection(section); header >= 0; header = findSection(section)) {
        const size_t end = sectionEnd(header);
        FLines.erase(FLines.begin() + header, FLines.begin() + static_cast<std::ptrdiff_t>(end));
        FChanged = true;
    }
}

TIniFile::TIniFile(std::filesystem::path fileName) : FFileName(std::move(fileName)) {
    std::error_code error;
    // Only a missing file reads as empty; one that cannot even be looked at
    // (a looping link, a folder that may not be searched) is an error, so
    // that it is never replaced by the new keys alone.
    if (!std::filesystem::exists(FFileName, error)) {
        if (error) throw std::runtime_error("Unable to read " + FFileName.string());
        return;
    }
    std::ifstream in(FFileName, std::ios::binary);
    if (!in || std::filesystem::is_directory(FFileName, error))
        throw std::runtime_error("Unable to read " + FFileName.string());
    std::stringstream content;
    content << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Unable to read " + FFileName.string());
    std::string text = content.str();
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            FLines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) FLines.push_back(line);
}

int64_t TIniFile::findSection(const std::string& section) const {
    std::string_view name;
    for (size_t i = 0; i < FLines.size(); ++i) {
        if (sectionViewOfLine(FLines[i], name) && sameNameView(name, section)) return static_cast<int64_t>(i);
    }
    return -1;
}

size_t TIniFile::sectionEnd(int64_t header) const {
    size_t i = static_cast<size_t>(header) + 1;
    while (i < FLines.size() && !isSectionLine(FLines[i]))
        ++i;
    return i;
}

int64_t TIniFile::findKey(int64_t header, const std::string& ident) const {
    std::string_view key, rest;
    const size_t end = sectionEnd(header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        if (keyViewOfLine(FLines[i], key, rest) && sameNameView(key, ident)) return static_cast<int64_t>(i);
    }
    return -1;
}

bool TIniFile::sectionExists(const std::string& section) const {
    return findSection(section) >= 0;
}

std::vector<std::string> TIniFile::readSection(const std::string& section) const {
    std::vector<std::string> names;
    const int64_t header = findSection(section);
    if (header < 0) return names;
    std::string_view key, rest;
    const size_t end = sectionEnd(header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        if (!keyViewOfLine(FLines[i], key, rest)) continue;
        bool known = false;
        for (const std::string& name : names)
            known = known || sameNameView(name, key);
        if (!known) names.emplace_back(key);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>>
TIniFile::readSectionValues(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> values;
    const int64_t header = findSection(section);
    if (header < 0) return values;
    std::unordered_set<std::string> seen;
    std::string_view key, rest;
    const size_t end = sectionEnd(header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        if (!keyViewOfLine(FLines[i], key, rest)) continue;
        std::string folded(key);
        for (char& c : folded)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (seen.insert(std::move(folded)).second) values.emplace_back(std::string(key), valueOfRest(rest));
    }
    return values;
}

std::string TIniFile::readString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
    const int64_t header = findSection(section);
    if (header < 0) return defaultValue;
    const int64_t line = findKey(header, ident);
    if (line < 0) return defaultValue;
    std::string_view key, rest;
    keyViewOfLine(FLines[static_cast<size_t>(line)], key, rest);
    return valueOfRest(rest);
}

int32_t TIniFile::readInteger(const std::string& section, const std::string& ident,
                              int32_t defaultValue) const {
    return parseWholeNumber(readString(section, ident, {})).value_or(defaultValue);
}

void TIniFile::writeString(const std::string& section, const std::string& ident, const std::string& value) {
    // Names that would not read back as written are refused before anything
    // changes: they would end a section header or a key early, or start a
    // line of their own.
    if (!isWritableSectionName(section)) throw std::invalid_argument("invalid ini section name: " + section);
    if (!isWritableKeyName(ident)) throw std::invalid_argument("invalid ini key name: " + ident);
    if (value.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("line break in an ini file value");
    FChanged = true;
    const std::string line = ident + "=" + value;
    int64_t header = findSection(section);
    if (header < 0) {
        FLines.push_back("[" + section + "]");
        FLines.push_back(line);
        return;
    }
    const int64_t existing = findKey(header, ident);
    if (existing >= 0) {
        FLines[static_cast<size_t>(existing)] = line;
        return;
    }
    // After the section's last non-blank line, so blank separators stay between sections.
    size_t at = sectionEnd(header);
    while (at > static_cast<size_t>(header) + 1 && trimmedView(FLines[at - 1]).empty())
        --at;
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(at), line);
}

void TIniFile::writeInteger(const std::string& section, const std::string& ident, int32_t value) {
    writeString(section, ident, std::to_string(value));
}

void TIniFile::updateFile() {
    if (!FChanged) return;
    std::string text;
    for (const std::string& line : FLines)
        text += line + "\n";
    try {
        writeFileSafely(FFileName, text);
    } catch (const std::exception&) {
        throw std::runtime_error("Unable to write to " + FFileName.string());
    }
    FChanged = false;
}

} // namespace qv
