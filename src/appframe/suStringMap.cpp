/*
 * Keeps text pairs in two parallel vectors, keys and values, that stay sorted by compareKeys, so
 * every lookup is a binary search in indexOfKey. compareKeys decodes both UTF-8 keys into UTF-16
 * code units and compares them unit by unit. put inserts, replaces or removes a pair at the
 * position indexOfKey finds, and include and load feed their pairs through put. save writes the
 * pairs in key order. Both file methods return an error text that is empty on success.
 */
#include "appframe/suStringMap.h"

#include "core/apSafeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace qv {

namespace {

// Walks a UTF-8 text as the UTF-16 code units it stands for, so that keys
// sort as they would in UTF-16. A byte that begins no valid sequence stands
// for the unit 0xDC00 + byte, a lone low surrogate that no valid text gives.
class TUtf16Units {
public:
    explicit TUtf16Units(std::string_view text) : FText(text) {}

    // The next code unit, or -1 at the end of the text or at a NUL.
    int32_t next() {
        // The low half of a surrogate pair was set aside by the previous call and is returned
        // before any new byte is read.
        if (FPendingLow != 0) {
            const int32_t unit = FPendingLow;
            FPendingLow = 0;
            return unit;
        }
        if (FPos >= FText.size()) return -1;
        const auto lead = static_cast<unsigned char>(FText[FPos]);
        // A NUL counts as the end, so keys that differ only after a NUL compare equal.
        if (lead == 0) return -1;
        if (lead < 0x80) {
            ++FPos;
            return lead;
        }
        // The lead byte gives the sequence length, its payload bits, and the smallest code point
        // that needs this length.
        size_t len = 0;
        uint32_t cp = 0;
        uint32_t lowest = 0;
        if ((lead & 0xE0) == 0xC0) {
            len = 2, cp = lead & 0x1Fu, lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            len = 3, cp = lead & 0x0Fu, lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            len = 4, cp = lead & 0x07u, lowest = 0x10000;
        } else {
            return invalidByte(lead);
        }
        // A cut-off sequence makes only its lead byte invalid; decoding goes on at the byte after
        // it.
        if (FPos + len > FText.size()) return invalidByte(lead);
        for (size_t i = 1; i < len; ++i) {
            const auto c = static_cast<unsigned char>(FText[FPos + i]);
            if ((c & 0xC0) != 0x80) return invalidByte(lead);
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Overlong forms, code points past U+10FFFF and encoded surrogates are rejected; C0 80
        // gives 0 < 0x80, so C0 becomes 0xDCC0 and the 80 is read next as 0xDC80.
        if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalidByte(lead);
        FPos += len;
        // Example: U+1F600 leaves 0xF600, so this returns 0xD800 + 0x3D = 0xD83D and the next call
        // returns 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            FPendingLow = static_cast<int32_t>(0xDC00 + (cp & 0x3FF));
            return static_cast<int32_t>(0xD800 + (cp >> 10));
        }
        return static_cast<int32_t>(cp);
    }

private:
    // Only the one byte is consumed, so the bytes after it are read again, each on its own.
    int32_t invalidByte(unsigned char byte) {
        ++FPos;
        return 0xDC00 + byte;
    }

    std::string_view FText;
    size_t FPos = 0;
    int32_t FPendingLow = 0;
};

// Scans left to right and never searches replaced text again, so matches do not overlap.
std::string replaceAll(const std::string& text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    size_t start = 0;
    for (size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, start)) {
        result.append(text, start, hit - start);
        result.append(to);
        start = hit + from.size();
    }
    result.append(text, start, std::string::npos);
    return result;
}

std::string failureText(const char* what, int error, const std::string& fileName) {
    return std::string(what) + ": " + std::strerror(error) + "(" + fileName + ")";
}

} // namespace

// The end of a text (-1) sorts before any unit, so a prefix comes first: "a" against "ab" gives
// equal 0x61, then -1 < 0x62, so -1. This is case-sensitive, and 'Z' sorts before 'a'.
int TStringMap::compareKeys(std::string_view a, std::string_view b) {
    TUtf16Units unitsA(a);
    TUtf16Units unitsB(b);
    for (;;) {
        const int32_t ua = unitsA.next();
        const int32_t ub = unitsB.next();
        if (ua != ub) return ua < ub ? -1 : 1;
        if (ua < 0) return 0;
    }
}

// Lowers only ASCII A–Z. put and get both fold, so with lower-case keys on, the keys are stored
// folded.
std::string TStringMap::foldKey(const std::string& key) const {
    if (!FKeyLowerCase) return key;
    std::string folded = key;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Relies on keys being sorted by compareKeys. When the key is missing, low ends where it belongs:
// keys {"a","c"} and "b" give low 1, high 0, so insertAt = 1.
int32_t TStringMap::indexOfKey(const std::string& key, int32_t* insertAt) const {
    int32_t low = 0;
    int32_t high = getNumberOfItems() - 1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        const int cmp = compareKeys(keys[static_cast<size_t>(mid)], key);
        if (cmp == 0) return mid;
        if (cmp < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    if (insertAt) *insertAt = low;
    return -1;
}

// An existing position is overwritten, so a key never appears twice. For a match, the stored key
// text is kept as it is.
void TStringMap::put(const std::string& key, const std::string& value) {
    const std::string k = foldKey(key);
    int32_t insertAt = 0;
    const int32_t idx = indexOfKey(k, &insertAt);
    if (idx >= 0) {
        if (value.empty()) {
            keys.erase(keys.begin() + idx);
            values.erase(values.begin() + idx);
        } else {
            values[static_cast<size_t>(idx)] = value;
        }
    } else if (!value.empty()) {
        keys.insert(keys.begin() + insertAt, k);
        values.insert(values.begin() + insertAt, value);
    }
}

// A missing key and an empty value both give the empty text, since empty values are never stored.
std::string TStringMap::get(const std::string& key) const {
    const int32_t idx = indexOfKey(foldKey(key));
    return idx >= 0 ? values[static_cast<size_t>(idx)] : std::string();
}

const std::string& TStringMap::getKey(int32_t idx) const {
    if (idx < 0 || idx >= getNumberOfItems())
        throw std::runtime_error("List index out of bounds (" + std::to_string(idx) + ")");
    return keys[static_cast<size_t>(idx)];
}

const std::string& TStringMap::getValue(int32_t idx) const {
    if (idx < 0 || idx >= getNumberOfItems())
        throw std::runtime_error("List index out of bounds (" + std::to_string(idx) + ")");
    return values[static_cast<size_t>(idx)];
}

// A negative idx starts at 0. To find the next match, call again with idx + 1, because the same
// idx returns the same position again.
std::string TStringMap::getKeyByValue(int32_t& idx, const std::string& value) const {
    for (int32_t i = idx < 0 ? 0 : idx; i < getNumberOfItems(); ++i) {
        if (values[static_cast<size_t>(i)] == value) {
            idx = i;
            return keys[static_cast<size_t>(i)];
        }
    }
    idx = -1;
    return {};
}

void TStringMap::clear() {
    keys.clear();
    values.clear();
}

// Self-inclusion is skipped. Each pair goes through put, so this map's key folding applies, map's
// values replace existing ones, and empty values remove keys.
void TStringMap::include(const TStringMap& map) {
    if (&map == this) return;
    const int32_t count = map.getNumberOfItems();
    for (int32_t i = 0; i < count; ++i)
        put(map.keys[static_cast<size_t>(i)], map.values[static_cast<size_t>(i)]);
}

// Only the CR LF pair is escaped; a lone CR or LF is written as it is.
std::string TStringMap::escapeLineBreaks(const std::string& value) {
    return replaceAll(value, "\r\n", "\\r\\n");
}

std::string TStringMap::unescapeLineBreaks(const std::string& value) {
    return replaceAll(value, "\\r\\n", "\r\n");
}

// Pairs already in the map stay unless the file holds the same keys.
std::string TStringMap::load(const std::string& fileName) {
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) return failureText("Cannot open file", errno, fileName);

    std::string result;
    std::string line;
    bool atStart = true;
    // A line ends at LF; the CR of a CR LF, and any CR on its own, is dropped.
    auto takeLine = [&]() {
        if (atStart) {
            atStart = false;
            // A UTF-8 byte order mark is removed from the first line only.
            if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        }
        const size_t eq = line.find('=');
        // The split is at the first '=', so a value may hold '='. A line without one is skipped,
        // and "key=" removes the key.
        if (eq != std::string::npos) put(line.substr(0, eq), unescapeLineBreaks(line.substr(eq + 1)));
        line.clear();
    };

    char buffer[16384];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        for (size_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                takeLine();
            } else if (c != '\r') {
                line.push_back(c);
            }
        }
        // A short read means end of file or an error. A last line without LF is still taken when
        // no error occurred.
        if (got < sizeof buffer) {
            if (std::ferror(file)) {
                result = failureText("Cannot read file", errno, fileName);
            } else if (!line.empty()) {
                takeLine();
            }
            break;
        }
    }
    // A close error is reported only when no read error came first.
    if (std::fclose(file) != 0 && result.empty()) result = failureText("Cannot close file", errno, fileName);
    return result;
}

// Lines end in CR LF. Because values are escaped, each pair stays on one line.
std::string TStringMap::save(const std::string& fileName) const {
    std::string text;
    for (size_t i = 0; i < keys.size(); ++i) {
        text += keys[i];
        text += '=';
        text += escapeLineBreaks(values[i]);
        text += "\r\n";
    }
    // Through a new file renamed over the old one, so a failed write keeps the old file.
    try {
        writeFileSafely(fileName, text);
    } catch (const std::filesystem::filesystem_error& error) {
        return failureText("Cannot write file", error.code().value(), fileName);
    }
    return {};
}

} // namespace qv
