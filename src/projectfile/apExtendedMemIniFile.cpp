/*
 * Implements TMemIniFile, an ini file held in memory as a list of sections, each a list of
 * normalized "name=value" lines. loadFromFile reads the whole file, converts it from UTF-8 or
 * UTF-16 (detected by its mark when asked) to UTF-8 text and hands its lines to setStrings.
 * updateFile turns getStrings back into bytes of the same encoding and writes them with
 * writeFileSafely. Lookups go through hash keys that are upper-cased unless the file is
 * case-sensitive; they live in a section index and per-section name indexes, which are rebuilt on
 * the next lookup once marked invalid. Values are stored escaped by encodeValue and read back by
 * decodeValue, so edge blanks and control characters survive a round trip.
 */
#include "projectfile/apExtendedMemIniFile.h"

#include "core/apSafeFileWriter.h"
#include "core/apStringUtils.h"

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <locale.h>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace qv {

namespace fs = std::filesystem;

namespace {

// A stored value that starts with this marker is decoded. encodeValue adds it whenever a value
// needs escapes or itself begins with the marker, so such a value reads back unchanged.
constexpr std::string_view kEscapeMarker = "\\~";
// Written before UTF-8 text and skipped on reading.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool isBlankOrControl(char c) {
    // Every byte up to and including the space counts. Bytes of 0x80 and above never do, because
    // of the unsigned cast, so UTF-8 sequences are never trimmed.
    return static_cast<unsigned char>(c) <= ' ';
}

// Trims blanks and control characters from both ends.
std::string trimLine(const std::string& text) {
    // A text of blanks only gives an empty string.
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isBlankOrControl(text[first]))
        ++first;
    while (last > first && isBlankOrControl(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// A locale with the full Unicode case tables, made once; none when the C
// library has no UTF-8 locale (names then compare by ASCII case only).
locale_t unicodeLocale() {
    // Built once on first use. It tries three locale names and stays null if none exists.
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (made == locale_t(nullptr)) made = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(nullptr));
        if (made == locale_t(nullptr)) made = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(nullptr));
        return made;
    }();
    return locale;
}

// Decodes one UTF-8 sequence at text[i]; its length, or 0 when the bytes are
// no valid sequence (overlong forms, surrogates and values beyond U+10FFFF
// included).
size_t decodeUtf8(std::string_view text, size_t i, char32_t& cp) {
    // Precondition: i < text.size(). Example: bytes C3 A9 give length 2 and cp = (0x03 << 6) |
    // 0x29 = 0xE9, which is at least the minimum 0x80, so 2 is returned. The overlong C0 80 gives
    // cp 0, which is below 0x80, so 0 is returned.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t length = 0;
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        // A lone continuation byte (80 to BF) or a byte from F8 up starts no sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

// The offset of the first byte that is no valid UTF-8, or npos.
size_t findInvalidUtf8(std::string_view text) {
    char32_t cp = 0;
    for (size_t i = 0; i < text.size();) {
        // ASCII bytes skip the decoder.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t length = decodeUtf8(text, i, cp);
        if (length == 0) return i;
        i += length;
    }
    return std::string_view::npos;
}

// Every read failure goes through here as a runtime_error that names the file.
[[noreturn]] void fail(const fs::path& file, const std::string& fault) {
    throw std::runtime_error("Unable to read " + file.string() + ": " + fault);
}

// UTF-16 text (without its mark) as UTF-8.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian, const fs::path& file) {
    // An odd byte count cannot be whole UTF-16 units.
    if (bytes.size() % 2 != 0) fail(file, "the UTF-16 text ends in the middle of a character");
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](size_t i) -> char32_t {
        const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        return char32_t(hi) << 8 | lo;
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        char32_t cp = unit(i);
        // A high surrogate must be followed by a low one. Example: D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600. Both units are consumed.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate in the last unit has no partner.
            if (i + 2 >= bytes.size()) fail(file, "the UTF-16 text holds an unpaired surrogate");
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) fail(file, "the UTF-16 text holds an unpaired surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            fail(file, "the UTF-16 text holds an unpaired surrogate");
        }
        appendUtf8(out, uint32_t(cp));
    }
    return out;
}

std::string utf8ToUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2);
    const auto put = [&](char32_t unit) {
        const char lo = static_cast<char>(unit & 0xFF);
        const char hi = static_cast<char>(unit >> 8);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    char32_t cp = 0;
    for (size_t i = 0; i < text.size();) {
        size_t length = decodeUtf8(text, i, cp);
        // The output is therefore always well-formed UTF-16, even for malformed input; only one
        // byte is skipped, so the next byte is tried as a new start.
        if (length == 0) { // a stray byte is written as the replacement character
            cp = 0xFFFD;
            length = 1;
        }
        i += length;
        // Characters above U+FFFF become a surrogate pair: U+1F600 gives D83D, then DE00.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// Parses decimal or "$" hexadecimal 32-bit numbers with an optional sign;
// hexadecimal numbers take all 32 bits (so "$FFFFFFFF" is -1).
std::optional<int32_t> parseInteger(std::string text) {
    // Only spaces are trimmed; a tab makes the text invalid. A text of blanks only is no number.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    text.erase(0, first);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // A leading "0x" is turned into "$": "0x1F" parses as $1F, which is 31. A signed "-0x10" keeps
    // its x and fails in the decimal loop.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.replace(0, 2, "$");
    size_t i = 0;
    bool negative = false;
    // A sign may precede the "$": "-$10" gives -16. A lone sign leaves no digits and fails below.
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    if (i < text.size() && text[i] == '$') {
        ++i;
        // At most 8 hex digits, so the value fits in 32 bits before the shift could lose any.
        if (i == text.size() || text.size() - i > 8) return std::nullopt;
        uint32_t value = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = uint32_t(c - 'A' + 10);
            else
                return std::nullopt;
            value = value << 4 | digit;
        }
        // Negated in unsigned arithmetic, so "-$1" gives 0xFFFFFFFF, which is -1.
        if (negative) value = 0u - value;
        return static_cast<int32_t>(value);
    }
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // The check stops the 64-bit total from growing without bound. INT32_MAX + 1 is allowed so
        // that "-2147483648" parses, and "2147483648" is then rejected by the range check below.
        if (value > int64_t(INT32_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

// The low byte as two upper-case hex digits: 10 gives "0A".
std::string hex2(unsigned value) {
    const char* digits = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

// Returns -1 for anything that is not a hex digit, which decodeValue tests for.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

TMemIniFile::TMemIniFile(fs::path fileName, TIniTextEncoding encoding, bool caseSensitive)
    : FFileName(std::move(fileName)), FEncoding(encoding), FCaseSensitive(caseSensitive) {
    // loadFromFile throws on an unreadable file and leaves the content empty for a missing one.
    // setStrings marks the content modified, so the flag is cleared after loading.
    loadFromFile();
    FModified = false;
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::rename(fs::path fileName, bool reload) {
    FFileName = std::move(fileName);
    // Without reload the content and modified flag stay, and the next updateFile writes them under
    // the new name.
    if (!reload) return;
    loadFromFile();
    FModified = false;
}

std::string TMemIniFile::upperCase(const std::string& text) {
    const locale_t locale = unicodeLocale();
    std::string out;
    out.reserve(text.size());
    char32_t cp = 0;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            // ASCII letters are mapped directly, whether or not a locale exists.
            out += (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : static_cast<char>(b);
            ++i;
            continue;
        }
        const size_t length = decodeUtf8(text, i, cp);
        // Invalid bytes are copied unchanged, so malformed names still give a stable key.
        if (length == 0) {
            out += text[i++];
            continue;
        }
        char32_t upper = cp;
        if (locale != locale_t(nullptr)) {
            const wint_t mapped = towupper_l(static_cast<wint_t>(cp), locale);
            // A mapping outside the Unicode scalar range is ignored and the character is kept.
            // Example: é (U+00E9) becomes É (U+00C9).
            if (mapped <= 0x10FFFF && !(mapped >= 0xD800 && mapped <= 0xDFFF)) upper = char32_t(mapped);
        }
        appendUtf8(out, uint32_t(upper));
        i += length;
    }
    return out;
}

std::string TMemIniFile::hashKey(const std::string& text) const {
    return FCaseSensitive ? text : upperCase(text);
}

bool TMemIniFile::isWritableSectionName(const std::string& section) {
    // A name without ']' or line breaks and without edge blanks reads back as written. An empty
    // name is allowed and is written as "[]".
    return section.find_first_of("]\r\n") == std::string::npos && trimLine(section) == section;
}

bool TMemIniFile::isWritableKeyName(const std::string& ident) {
    // A key must be non-empty, free of '=' and line breaks, and untrimmed. It must also not start
    // with ';' or '[', which would make its line read back as a comment or a section header.
    return !ident.empty() && ident.find_first_of("=\r\n") == std::string::npos && trimLine(ident) == ident &&
           ident.front() != ';' && ident.front() != '[';
}

std::string TMemIniFile::encodeValue(const std::string& value) {
    // Escaping is needed for the marker at the start, for blanks at either end (loading trims
    // them), and for any control character.
    bool escape =
        value.starts_with(kEscapeMarker) || (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    for (char c : value)
        escape = escape || static_cast<unsigned char>(c) < 0x20;
    if (!escape) return value;
    // Only the trailing run of blanks is hex-escaped. Leading blanks follow the marker, so
    // trimming cannot reach them. Example: "a b  " becomes the marker followed by a b\x20\x20.
    size_t trailingBlanks = 0;
    while (trailingBlanks < value.size() && value[value.size() - 1 - trailingBlanks] == ' ')
        ++trailingBlanks;
    std::string out(kEscapeMarker);
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (static_cast<unsigned char>(c) < 0x20 || (c == ' ' && i >= value.size() - trailingBlanks))
            out += "\\x" + hex2(static_cast<unsigned char>(c));
        else
            out += c;
    }
    // Backslashes are doubled only in escaped values; plain values keep them as they are.
    return out;
}

std::string TMemIniFile::decodeValue(const std::string& stored) {
    // Without the marker the stored text is the value.
    if (!stored.starts_with(kEscapeMarker)) return stored;
    std::string out;
    out.reserve(stored.size());
    for (size_t i = kEscapeMarker.size(); i < stored.size(); ++i) {
        const char c = stored[i];
        // A backslash at the very end, or one before an unknown letter, is kept literally.
        if (c != '\\' || i + 1 == stored.size()) {
            out += c;
            continue;
        }
        const char next = stored[i + 1];
        if (next == '\\')
            out += '\\', ++i;
        else if (next == 'r')
            out += '\r', ++i;
        else if (next == 'n')
            out += '\n', ++i;
        else if (next == 't')
            out += '\t', ++i;
        else if (next == 'x' && i + 3 < stored.size() && hexDigit(stored[i + 2]) >= 0 &&
                 hexDigit(stored[i + 3]) >= 0 &&
                 hexDigit(stored[i + 2]) * 16 + hexDigit(stored[i + 3]) <= 0x20) {
            // Only the characters the writer escapes this way; anything else
            // is no escape and stays as it is.
            out += static_cast<char>(hexDigit(stored[i + 2]) * 16 + hexDigit(stored[i + 3]));
            i += 3;
        } else
            out += c;
    }
    return out;
}

void TMemIniFile::loadFromFile() {
    // Content is cleared first, so a load that throws leaves an empty file in memory.
    FSections.clear();
    sectionsChanged();
    if (FFileName.empty()) return;
    std::error_code error;
    const fs::file_status status = fs::status(FFileName, error);
    if (!fs::exists(status)) {
        // A missing file simply gives empty content. Other status errors, such as denied access,
        // throw.
        if (error && error != std::errc::no_such_file_or_directory) fail(FFileName, error.message());
        return;
    }
    if (!fs::is_regular_file(status)) fail(FFileName, "it is no regular file");
    std::ifstream in(FFileName, std::ios::binary);
    if (!in) fail(FFileName, std::strerror(errno));
    std::string bytes;
    char buffer[65536];
    // Reads in 64 KiB chunks and stops with an error once the total passes kMaxFileSize.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kMaxFileSize)
            fail(FFileName, "the file is larger than " + std::to_string(kMaxFileSize >> 20) + " MB");
    }
    if (in.bad()) fail(FFileName, "a read error occurred");

    std::string text;
    const auto hasMark = [&](std::string_view mark) { return std::string_view(bytes).starts_with(mark); };
    TIniTextEncoding found = FEncoding;
    // Marks are looked for only when detecting. With a fixed encoding, its own mark is still
    // skipped below.
    if (FEncoding == TIniTextEncoding::iteDetect) {
        if (hasMark(kUtf8Mark))
            found = TIniTextEncoding::iteUtf8;
        else if (hasMark("\xFF\xFE"))
            found = TIniTextEncoding::iteUtf16LE;
        else if (hasMark("\xFE\xFF"))
            found = TIniTextEncoding::iteUtf16BE;
    }
    switch (found) {
    case TIniTextEncoding::iteUtf16LE:
    case TIniTextEncoding::iteUtf16BE: {
        const bool bigEndian = found == TIniTextEncoding::iteUtf16BE;
        const std::string_view mark = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        text = utf16ToUtf8(std::string_view(bytes).substr(hasMark(mark) ? 2 : 0), bigEndian, FFileName);
        break;
    }
    default:
        // A file without a mark, or read as UTF-8, must be valid UTF-8. While detecting, found
        // then stays iteDetect, and updateFile writes such text back without a mark.
        text = bytes.substr(hasMark(kUtf8Mark) ? 3 : 0);
        if (const size_t bad = findInvalidUtf8(text); bad != std::string::npos)
            fail(FFileName, "the text is not valid UTF-8 (byte " + std::to_string(bad) + ")");
        break;
    }
    // What was detected is what a write gives back.
    if (FEncoding == TIniTextEncoding::iteDetect) FEncoding = found;

    std::vector<std::string> lines;
    size_t start = 0;
    // CR, LF and CRLF each end a line: "a\r\nb" gives "a" and "b". Text ending in a line break
    // yields a final empty line, and empty text yields one empty line.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        // The limit is checked per line, before the line is copied.
        if (end - start > kMaxLineLength)
            fail(FFileName, "line " + std::to_string(lines.size() + 1) + " is longer than " +
                                std::to_string(kMaxLineLength >> 20) + " MB");
        lines.push_back(text.substr(start, end - start));
        if (end == text.size()) break;
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    setStrings(lines);
}

// Blank lines, ';' comments and any line before the first section header are dropped, so they are
// not written back. "name = value" is normalized to "name=value", and lines without '=' are kept
// trimmed.
void TMemIniFile::setStrings(const std::vector<std::string>& lines) {
    FSections.clear();
    sectionsChanged();
    TSection* current = nullptr;
    const auto parse = [&](const std::string& raw) {
        const std::string line = trimLine(raw);
        if (line.empty() || line.front() == ';') return;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            auto section = std::make_unique<TSection>();
            section->name = trimLine(line.substr(1, line.size() - 2));
            current = section.get();
            FSections.push_back(std::move(section));
            return;
        }
        if (current == nullptr) return;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            current->lines.push_back(line);
        else
            current->lines.push_back(trimLine(line.substr(0, equals)) + "=" +
                                     trimLine(line.substr(equals + 1)));
    };
    for (const std::string& line : lines) {
        // Entries that carry their own line breaks are split further. With start = end + 1, a CRLF
        // produces an empty piece, which parse ignores.
        if (line.find_first_of("\r\n") == std::string::npos) {
            parse(line);
            continue;
        }
        size_t start = 0;
        while (start <= line.size()) {
            size_t end = line.find_first_of("\r\n", start);
            if (end == std::string::npos) end = line.size();
            parse(line.substr(start, end - start));
            start = end + 1;
        }
    }
    FModified = true;
}

std::vector<std::string> TMemIniFile::getStrings() const {
    std::vector<std::string> lines;
    // Each section is written as its header, its lines and a blank line.
    for (const auto& section : FSections) {
        lines.push_back("[" + section->name + "]");
        lines.insert(lines.end(), section->lines.begin(), section->lines.end());
        lines.emplace_back();
    }
    return lines;
}

const TMemIniFile::TSection* TMemIniFile::findSection(const std::string& section) const {
    // The index is rebuilt over all sections on the first lookup after it was marked invalid. The
    // index members change inside this const method.
    if (!FSectionIndexValid) {
        FSectionIndex.clear();
        for (size_t i = 0; i < FSections.size(); ++i)
            FSectionIndex.emplace(hashKey(FSections[i]->name), i);
        FSectionIndexValid = true;
    }
    const auto found = FSectionIndex.find(hashKey(section));
    return found == FSectionIndex.end() ? nullptr : FSections[found->second].get();
}

TMemIniFile::TSection* TMemIniFile::findSection(const std::string& section) {
    // Shares the lookup of the const overload.
    return const_cast<TSection*>(std::as_const(*this).findSection(section));
}

TMemIniFile::TSection& TMemIniFile::sectionForWriting(const std::string& section) {
    if (TSection* found = findSection(section)) return *found;
    auto made = std::make_unique<TSection>();
    made->name = section;
    FSections.push_back(std::move(made));
    // A new section is added to the index only while the index is valid. Otherwise the next
    // rebuild picks it up.
    if (FSectionIndexValid) FSectionIndex.emplace(hashKey(section), FSections.size() - 1);
    return *FSections.back();
}

int64_t TMemIniFile::findLine(const TSection& section, const std::string& ident) const {
    // Same lazy scheme per section, keyed by the text before '='. Lines without '=' are never
    // found. The result is -1 for a missing name.
    if (!section.indexValid) {
        section.nameIndex.clear();
        for (size_t i = 0; i < section.lines.size(); ++i) {
            const size_t equals = section.lines[i].find('=');
            if (equals != std::string::npos)
                section.nameIndex.emplace(hashKey(section.lines[i].substr(0, equals)), i);
        }
        section.indexValid = true;
    }
    const auto found = section.nameIndex.find(hashKey(ident));
    return found == section.nameIndex.end() ? -1 : static_cast<int64_t>(found->second);
}

std::string TMemIniFile::readString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) const {
    const TSection* found = findSection(section);
    if (found == nullptr) return defaultValue;
    const int64_t line = findLine(*found, ident);
    if (line < 0) return defaultValue;
    const std::string& text = found->lines[static_cast<size_t>(line)];
    // After the stored name and its "=": a name that matched through case
    // mapping may differ from ident in length.
    return decodeValue(text.substr(text.find('=') + 1));
}

int32_t TMemIniFile::readInteger(const std::string& section, const std::string& ident,
                                 int32_t defaultValue) const {
    // Empty or malformed text gives the default: " 12 " reads 12, "$1F" reads 31, "abc" reads
    // defaultValue.
    return parseInteger(readString(section, ident, {})).value_or(defaultValue);
}

void TMemIniFile::writeString(const std::string& section, const std::string& ident,
                              const std::string& value) {
    // Names are checked before anything changes, so a throw leaves the file as it was.
    if (!isWritableSectionName(section)) throw std::invalid_argument("invalid ini section name: " + section);
    if (!isWritableKeyName(ident)) throw std::invalid_argument("invalid ini key name: " + ident);
    TSection& target = sectionForWriting(section);
    std::string line = ident + "=" + encodeValue(value);
    const int64_t existing = findLine(target, ident);
    if (existing >= 0) {
        // The name of the line keeps its key text, so the index stays valid.
        target.lines[static_cast<size_t>(existing)] = std::move(line);
    } else {
        // A new name is appended after the section's existing lines.
        target.lines.push_back(std::move(line));
        if (target.indexValid) target.nameIndex.emplace(hashKey(ident), target.lines.size() - 1);
    }
    FModified = true;
}

void TMemIniFile::writeInteger(const std::string& section, const std::string& ident, int32_t value) {
    // Always written in decimal: -1 is stored as "-1".
    writeString(section, ident, std::to_string(value));
}

void TMemIniFile::writeSectionValues(const std::string& section, const std::vector<std::string>& lines) {
    if (!isWritableSectionName(section)) throw std::invalid_argument("invalid ini section name: " + section);
    std::vector<std::string> stored;
    stored.reserve(lines.size());
    // Every line is validated before the section is touched, so one bad line leaves the section
    // unchanged.
    for (const std::string& line : lines) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            // Kept as it is, so it must read back as the same line.
            if (!isWritableKeyName(line)) throw std::invalid_argument("invalid ini line: " + line);
            stored.push_back(line);
            continue;
        }
        const std::string name = line.substr(0, equals);
        if (!isWritableKeyName(name)) throw std::invalid_argument("invalid ini key name: " + name);
        stored.push_back(name + "=" + encodeValue(line.substr(equals + 1)));
    }
    TSection& target = sectionForWriting(section);
    // The section's old lines are replaced as a whole.
    target.lines = std::move(stored);
    linesChanged(target);
    FModified = true;
}

std::vector<std::string> TMemIniFile::readSection(const std::string& section) const {
    std::vector<std::string> names;
    if (const TSection* found = findSection(section)) {
        // Names in stored order, as written, including any duplicates.
        for (const std::string& line : found->lines) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) names.push_back(line.substr(0, equals));
        }
    }
    return names;
}

std::vector<std::string> TMemIniFile::readSections() const {
    std::vector<std::string> names;
    names.reserve(FSections.size());
    for (const auto& section : FSections)
        names.push_back(section->name);
    return names;
}

std::vector<std::string> TMemIniFile::readSectionValues(const std::string& section) const {
    std::vector<std::string> lines;
    if (const TSection* found = findSection(section)) {
        for (const std::string& line : found->lines) {
            const size_t equals = line.find('=');
            // Lines without '=' come back as they are; values come back decoded.
            lines.push_back(equals == std::string::npos
                                ? line
                                : line.substr(0, equals + 1) + decodeValue(line.substr(equals + 1)));
        }
    }
    return lines;
}

bool TMemIniFile::sectionExists(const std::string& section) const {
    return findSection(section) != nullptr;
}

bool TMemIniFile::valueExists(const std::string& section, const std::string& ident) const {
    const TSection* found = findSection(section);
    if (found == nullptr) return false;
    // Letter case is ignored even in a case-sensitive file, by scanning every name and
    // upper-casing both sides.
    if (!FCaseSensitive) return findLine(*found, ident) >= 0;
    const std::string key = upperCase(ident);
    for (const std::string& name : readSection(section))
        if (upperCase(name) == key) return true;
    return false;
}

void TMemIniFile::deleteKey(const std::string& section, const std::string& ident) {
    TSection* found = findSection(section);
    // A missing section or key is a no-op and does not mark the file modified.
    if (found == nullptr) return;
    const int64_t line = findLine(*found, ident);
    if (line < 0) return;
    found->lines.erase(found->lines.begin() + line);
    linesChanged(*found);
    FModified = true;
}

void TMemIniFile::eraseSection(const std::string& section) {
    const TSection* found = findSection(section);
    if (found == nullptr) return;
    // The section is matched by its address, so only the entry the lookup found is removed.
    for (auto it = FSections.begin(); it != FSections.end(); ++it) {
        if (it->get() == found) {
            FSections.erase(it);
            break;
        }
    }
    sectionsChanged();
    FModified = true;
}

void TMemIniFile::clear() {
    // Clearing an empty file leaves the modified flag as it was.
    if (FSections.empty()) return;
    FSections.clear();
    sectionsChanged();
    FModified = true;
}

void TMemIniFile::updateFile() {
    std::string text;
    // Every line, the last one included, ends in CRLF.
    for (const std::string& line : getStrings()) {
        text += line;
        text += "\r\n";
    }
    std::string bytes;
    switch (FEncoding) {
    case TIniTextEncoding::iteUtf8:
        bytes = std::string(kUtf8Mark) + text;
        break;
    case TIniTextEncoding::iteUtf16LE:
        bytes = "\xFF\xFE" + utf8ToUtf16(text, false);
        break;
    case TIniTextEncoding::iteUtf16BE:
        bytes = "\xFE\xFF" + utf8ToUtf16(text, true);
        break;
    case TIniTextEncoding::iteDetect:
        // Detected text without a mark is written back as plain UTF-8 without a mark.
        bytes = std::move(text);
        break;
    }
    // The name is checked only after the bytes are built, and nothing is written without one.
    if (FFileName.empty()) throw std::runtime_error("Unable to write an ini file without a name");
    try {
        writeFileSafely(FFileName, bytes);
    } catch (const std::exception& e) {
        throw std::runtime_error("Unable to write to " + FFileName.string() + ": " + e.what());
    }
    // The modified flag is cleared only after a successful write.
    FModified = false;
}

} // namespace qv
