#include "fileio/fiPaletteFileAccessor.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apSafeFileWriter.h"
#include "fileio/fiRegularFile.h"

namespace qv {

namespace {

// Text palettes hold a few kilobytes; more than this of a hostile file is
// never read (the colours stop after 256 entries anyway).
constexpr int64_t kMaxTextBytes = 4 * 1024 * 1024;

// The size of a regular file, -1 when it is missing or not a regular file (a
// pipe or device under a palette's name would block or never end).
int64_t regularFileSize(const std::string& fileName) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) return -1;
    const auto size = std::filesystem::file_size(fileName, error);
    return error ? -1 : static_cast<int64_t>(size);
}

// Up to maxBytes from the start of a regular file; false when it cannot be
// opened.
bool readFilePrefix(const std::string& fileName, int64_t maxBytes, std::vector<uint8_t>& bytes) {
    bytes.clear();
    TFileHandle file = openRegularFile(fileName);
    if (!file) return false;
    uint8_t block[65536];
    while (static_cast<int64_t>(bytes.size()) < maxBytes) {
        const size_t wanted = static_cast<size_t>(
            std::min<int64_t>(sizeof(block), maxBytes - static_cast<int64_t>(bytes.size())));
        const size_t got = std::fread(block, 1, wanted, file.get());
        bytes.insert(bytes.end(), block, block + got);
        if (got < wanted) return std::ferror(file.get()) == 0;
    }
    return true;
}

// The lines of a text file: a byte order mark selects UTF-8 or UTF-16 (whose
// code units above 255 become "?"), else the bytes stand as they are. Lines
// end at CR LF, LF or CR; an empty last line does not count.
std::vector<std::string> splitLines(const std::vector<uint8_t>& bytes) {
    std::string text;
    if (bytes.size() >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        const bool little = bytes[0] == 0xFF;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned unit = little ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1];
            text.push_back(unit < 256 ? static_cast<char>(unit) : '?');
        }
    } else {
        const size_t start =
            bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        text.assign(bytes.begin() + static_cast<long>(start), bytes.end());
    }
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The whole of a regular file that must be exactly `size` bytes long: null
// when it was read, else the key of the error text (unreadable or wrong size).
const char* readWholeFileOfSize(const std::string& fileName, int64_t size, std::vector<uint8_t>& bytes) {
    const int64_t actual = regularFileSize(fileName);
    if (actual < 0) return "STRING_CONST.003B";
    if (actual != size) return "STRING_CONST.003C";
    if (!readFilePrefix(fileName, size, bytes) || static_cast<int64_t>(bytes.size()) != size)
        return "STRING_CONST.003B";
    return nullptr;
}

// The lines of a text palette (at most kMaxTextBytes of it) whose first line
// is `header` and which has at least minLines lines: null when it is one,
// else the key of the error text (unreadable, or no palette of the kind).
const char* readTextPaletteLines(const std::string& fileName, const char* header, size_t minLines,
                                 std::vector<std::string>& lines) {
    std::vector<uint8_t> bytes;
    if (!readFilePrefix(fileName, kMaxTextBytes, bytes)) return "STRING_CONST.003B";
    lines = splitLines(bytes);
    if (lines.size() < minLines || lines[0] != header) return "STRING_CONST.noPaletteData";
    return nullptr;
}

// A decimal integer with an optional sign filling the whole field.
bool toInteger(std::string_view field, int64_t& value) {
    size_t at = 0;
    bool negative = false;
    if (at < field.size() && (field[at] == '-' || field[at] == '+')) negative = field[at++] == '-';
    if (at == field.size() || field.size() - at > 18) return false;
    value = 0;
    for (; at < field.size(); ++at) {
        if (field[at] < '0' || field[at] > '9') return false;
        value = value * 10 + (field[at] - '0');
    }
    if (negative) value = -value;
    return true;
}

// One colour line of a text palette: leading blanks and tabs are skipped
// (GIMP right-aligns its numbers), every run of blanks becomes one tab, and
// the line splits at tabs, empty fields kept. Three fields or more with a
// number first give a colour; a field that is no number gives 0, and each
// value keeps its low byte.
bool parseColorLine(const std::string& line, TRGBTableEntry& entry) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) return false;
    std::string text;
    for (const size_t first = at; at < line.size(); ++at) {
        if (line[at] != ' ')
            text.push_back(line[at]);
        else if (at == first || line[at - 1] != ' ')
            text.push_back('\t');
    }
    std::vector<std::string_view> fields;
    const std::string_view view(text);
    size_t from = 0;
    for (;;) {
        const size_t tab = view.find('\t', from);
        fields.push_back(
            view.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) break;
        from = tab + 1;
    }
    int64_t first = 0;
    if (fields.size() < 3 || !toInteger(fields[0], first)) return false;
    int64_t green = 0;
    int64_t blue = 0;
    if (!toInteger(fields[1], green)) green = 0;
    if (!toInteger(fields[2], blue)) blue = 0;
    entry.red = static_cast<uint8_t>(static_cast<uint64_t>(first) & 0xFF);
    entry.green = static_cast<uint8_t>(static_cast<uint64_t>(green) & 0xFF);
    entry.blue = static_cast<uint8_t>(static_cast<uint64_t>(blue) & 0xFF);
    return true;
}

// Fills the table from the colour lines from firstLine on, at most 256.
void readColorLines(const std::vector<std::string>& lines, size_t firstLine, bool skipComments,
                    TRGBTable8& palette) {
    int32_t next = 0;
    for (size_t i = firstLine; i < lines.size() && next < 256; ++i) {
        if (skipComments && !lines[i].empty() && lines[i][0] == '#') continue;
        TRGBTableEntry entry = palette[next];
        if (parseColorLine(lines[i], entry)) palette[next++] = entry;
    }
}

std::string colorLine(const TRGBTableEntry& entry) {
    char line[64];
    std::snprintf(line, sizeof(line), "%u\t%u\t%u\t#%02X%02X%02X\r\n", entry.red, entry.green, entry.blue,
                  entry.red, entry.green, entry.blue);
    return line;
}

bool isBlack(const TRGBTableEntry& entry) {
    return entry.red == 0 && entry.green == 0 && entry.blue == 0;
}

bool saveBytes(const std::string& fileName, const std::vector<uint8_t>& bytes, std::string& error) {
    std::string reason;
    if (writeFileSafely(fileName, bytes, reason)) return true;
    error = getText("STRING_CONST.003D") + "\n" + fileName + " (" + reason + ")";
    return false;
}

bool saveText(const std::string& fileName, const std::string& text, std::string& error) {
    return saveBytes(fileName, std::vector<uint8_t>(text.begin(), text.end()), error);
}

} // namespace

int32_t getPaletteEntriesToWrite(const TRGBTable8& palette) {
    int32_t last = 255;
    while (last >= 0 && isBlack(palette[last]))
        --last;
    // Entry 255 black alone stays, so a full palette keeps all 256 lines;
    // readers fill what is left out with black. At least one line is
    // written, so that the file is still a palette to its readers.
    if (last >= 254) return 256;
    return std::max(last + 1, 1);
}

void TPaletteFileAccessor::setError(const std::string& key, const std::string& fileName) {
    FLastError = getText(key) + "\n" + fileName;
}

// Plain RGB.

std::string TRGBPaletteFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.palPlain");
}

bool TRGBPaletteFileAccessor::loadFromFile(const std::string& fileName, TRGBTable8& palette) {
    FLastError.clear();
    std::vector<uint8_t> bytes;
    if (const char* errorKey = readWholeFileOfSize(fileName, 768, bytes)) {
        setError(errorKey, fileName);
        return false;
    }
    for (int32_t i = 0; i < 256; ++i) {
        palette[i].red = bytes[3 * i];
        palette[i].green = bytes[3 * i + 1];
        palette[i].blue = bytes[3 * i + 2];
    }
    return true;
}

bool TRGBPaletteFileAccessor::saveToFile(const std::string& fileName, const TRGBTable8& palette) {
    FLastError.clear();
    std::vector<uint8_t> bytes;
    bytes.reserve(768);
    for (const TRGBTableEntry& entry : palette)
        bytes.insert(bytes.end(), {entry.red, entry.green, entry.blue});
    return saveBytes(fileName, bytes, FLastError);
}

// RGB 555.

std::string TRGB555PaletteFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.palPlain555");
}

bool TRGB555PaletteFileAccessor::loadFromFile(const std::string& fileName, TRGBTable8& palette) {
    FLastError.clear();
    std::vector<uint8_t> bytes;
    if (const char* errorKey = readWholeFileOfSize(fileName, 512, bytes)) {
        setError(errorKey, fileName);
        return false;
    }
    for (int32_t i = 0; i < 256; ++i) {
        const unsigned word = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        palette[i].red = static_cast<uint8_t>((word & 31) * 255 / 31);
        palette[i].green = static_cast<uint8_t>(((word >> 5) & 31) * 255 / 31);
        palette[i].blue = static_cast<uint8_t>(((word >> 10) & 31) * 255 / 31);
    }
    return true;
}

bool TRGB555PaletteFileAccessor::saveToFile(const std::string& fileName, const TRGBTable8& palette) {
    FLastError.clear();
    std::vector<uint8_t> bytes;
    bytes.reserve(512);
    for (const TRGBTableEntry& entry : palette) {
        const unsigned word = (entry.red >> 3) | ((entry.green >> 3) << 5) | ((entry.blue >> 3) << 10);
        bytes.push_back(static_cast<uint8_t>(word));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return saveBytes(fileName, bytes, FLastError);
}

// Microsoft RIFF palette.

std::string TMSPaletteFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.palMicrosoft");
}

bool TMSPaletteFileAccessor::loadFromFile(const std::string& fileName, TRGBTable8& palette) {
    FLastError.clear();
    palette = TRGBTable8{};
    std::vector<uint8_t> bytes;
    if (!readFilePrefix(fileName, 24 + 256 * 4, bytes) || bytes.size() < 24) {
        setError("STRING_CONST.003B", fileName);
        return false;
    }
    if (bytes[8] != 'P' || bytes[9] != 'A' || bytes[10] != 'L') {
        setError("STRING_CONST.003C", fileName);
        return false;
    }
    // The table holds 256 entries; a larger count reads the first 256.
    const int32_t count = std::min<int32_t>(bytes[22] | (bytes[23] << 8), 256);
    if (bytes.size() < 24 + static_cast<size_t>(count) * 4) {
        setError("STRING_CONST.003B", fileName);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* at = bytes.data() + 24 + 4 * i;
        palette[i] = TRGBTableEntry{at[0], at[1], at[2], at[3]};
    }
    return true;
}

bool TMSPaletteFileAccessor::saveToFile(const std::string& fileName, const TRGBTable8& palette) {
    FLastError.clear();
    std::vector<uint8_t> bytes{'R', 'I', 'F', 'F', 0x10, 0x04, 0, 0, 'P',  'A',  'L',  ' ',
                               'd', 'a', 't', 'a', 0x04, 0x04, 0, 0, 0x00, 0x03, 0x00, 0x01};
    for (const TRGBTableEntry& entry : palette)
        bytes.insert(bytes.end(), {entry.red, entry.green, entry.blue, entry.padder});
    return saveBytes(fileName, bytes, FLastError);
}

// GIMP.

std::string TGimpPaletteFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.gplGimp");
}

bool TGimpPaletteFileAccessor::loadFromFile(const std::string& fileName, TRGBTable8& palette) {
    FLastError.clear();
    palette = TRGBTable8{};
    std::vector<std::string> lines;
    if (const char* errorKey = readTextPaletteLines(fileName, "GIMP Palette", 2, lines)) {
        setError(errorKey, fileName);
        return false;
    }
    readColorLines(lines, 1, true, palette);
    return true;
}

bool TGimpPaletteFileAccessor::saveToFile(const std::string& fileName, const TRGBTable8& palette) {
    FLastError.clear();
    std::string text = "GIMP Palette\r\n";
    const int32_t count = getPaletteEntriesToWrite(palette);
    for (int32_t i = 0; i < count; ++i)
        text += colorLine(palette[i]);
    return saveText(fileName, text, FLastError);
}

// JASC.

std::string TJascPaletteFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.palJasc");
}

bool TJascPaletteFileAccessor::loadFromFile(const std::string& fileName, TRGBTable8& palette) {
    FLastError.clear();
    palette = TRGBTable8{};
    std::vector<std::string> lines;
    if (const char* errorKey = readTextPaletteLines(fileName, "JASC-PAL", 4, lines)) {
        setError(errorKey, fileName);
        return false;
    }
    // The third line holds the number of colours (or, in some files, the last
    // index); the colour lines themselves tell.
    readColorLines(lines, 3, false, palette);
    return true;
}

bool TJascPaletteFileAccessor::saveToFile(const std::string& fileName, const TRGBTable8& palette) {
    FLastError.clear();
    const int32_t count = getPaletteEntriesToWrite(palette);
    std::string text = "JASC-PAL\r\n0100\r\n" + std::to_string(count) + "\r\n";
    for (int32_t i = 0; i < count; ++i)
        text += colorLine(palette[i]);
    return saveText(fileName, text, FLastError);
}

} // namespace qv
