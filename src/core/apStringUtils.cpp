/*
 * Text helpers: splitting, decimal and hexadecimal formatting, hex decoding, UTF-8 encoding,
 * putting a shortcut into a caption, and TRegEx, a wrapper around PCRE2. TRegEx keeps the compiled
 * pattern and a match context with limits in TImpl. match, isMatch and replace each create and
 * free their own match data per call, so calls share no scratch state. setShortCutInCaption relies
 * on two function-level static TRegEx objects and on the "$" syntax of replace.
 */
#include "core/apStringUtils.h"

#include "appframe/laLanguageManagement.h"

// PCRE2 needs the code unit width before pcre2.h is included; 8 selects the byte-based functions,
// which work directly on std::string data.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

namespace qv {

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

// Bounds on one match, so that a pattern with heavy backtracking cannot hang
// on a hostile text.
constexpr uint32_t kMatchLimit = 1000000;
// kMatchLimit caps the internal match calls and kDepthLimit the backtracking depth. Hitting either
// makes pcre2_match or pcre2_substitute return an error, which replace answers with the unchanged
// text.
constexpr uint32_t kDepthLimit = 10000;
} // namespace

std::vector<std::string> splitText(const std::string& text, char delimiter) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(delimiter, start);
        // Consecutive delimiters give empty parts, and so does a trailing one: "a,,b," splits into
        // "a", "", "b", "".
        if (pos == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

std::string getColorInfoText(int32_t index, int32_t red, int32_t green, int32_t blue, bool indexedOnly,
                             int32_t alpha) {
    std::string text = std::to_string(index) + "/" + std::to_string(red);
    if (indexedOnly) {
        text += " #" + intToHexText(red, 1);
    } else {
        text += "," + std::to_string(green) + "," + std::to_string(blue) + " #" + intToHexText(red, 1) +
                intToHexText(green, 1) + intToHexText(blue, 1);
    }
    // Alpha is shown as an integer percent, truncated: alpha 128 gives 12800 / 255 = 50.
    if (alpha != -1) text += ", " + std::to_string(alpha * 100 / 255) + " $" + intToHexText(alpha, 1);
    return text;
}

std::string intToHexText(int64_t value, int32_t byteCount) {
    if (byteCount <= 0) return {};
    const uint64_t bits = static_cast<uint64_t>(value);
    std::string text(static_cast<size_t>(byteCount) * 2, '0');
    // Only 16 nibbles exist in 64 bits, so with byteCount above 8 the extra leading digits stay
    // '0'. A negative value shows its two's-complement low bytes: -1 with byteCount 2 gives
    // "FFFF".
    for (size_t i = 0; i < text.size() && i < 16; ++i)
        text[text.size() - 1 - i] = kHexDigits[(bits >> (4 * i)) & 0xF];
    return text;
}

std::string intToZeroPaddedText(int64_t value, int32_t width) {
    std::string digits = std::to_string(value);
    std::string sign;
    if (value < 0) {
        sign = "-";
        digits.erase(0, 1);
    }
    // The sign counts toward the width: -5 with width 4 gives pad 4 - 2 = 2, so "-005".
    const int64_t pad = static_cast<int64_t>(width) - static_cast<int64_t>(sign.size() + digits.size());
    if (pad > 0) digits.insert(0, static_cast<size_t>(pad), '0');
    return sign + digits;
}

std::string bytesToHexText(const uint8_t* bytes, size_t count) {
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += kHexDigits[bytes[i] >> 4];
        text += kHexDigits[bytes[i] & 0xF];
    }
    return text;
}

size_t hexTextToBytes(uint8_t* buffer, size_t capacity, const std::string& text) {
    auto digit = [](char c) -> uint8_t {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 'a' + 'A');
        // After upper-casing, codes up to '@' (64) lose 48, so '0'..'9' give 0..9; higher codes
        // lose 55, so 'A'..'F' give 10..15.
        return static_cast<uint8_t>(u <= 64 ? u - 48 : u - 55);
    };
    size_t written = 0;
    for (size_t i = 0; i + 1 < text.size() && written < capacity; i += 2)
        buffer[written++] = static_cast<uint8_t>(digit(text[i]) * 16 + digit(text[i + 1]));
    return written;
}

std::string setShortCutInCaption(const std::string& caption, uint16_t shortcut) {
    const std::string part = shortcut == 0 ? std::string() : "(" + shortCutToDisplayText(shortcut) + ")";
    static const TRegEx bracketed("\\([^\\)]*\\)");
    if (bracketed.isMatch(caption)) {
        // Both patterns are compiled once, on first use. The first group is greedy, so the
        // bracketed group matched is the last one in the caption, and "$1" and "$3" keep the text
        // around it.
        static const TRegEx whole("(.*)(\\([^\\)]*\\))(.*)");
        // "$" in the shortcut text must stay literal in the replacement.
        std::string escaped;
        for (char c : part) {
            if (c == '$') escaped += '$';
            escaped += c;
        }
        return whole.replace(caption, "$1" + escaped + "$3");
    }
    return caption + " " + part;
}

struct TRegEx::TImpl {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
};

TRegEx::TRegEx(const std::string& pattern, bool ignoreCase) : FImpl(std::make_unique<TImpl>()) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_MATCH_INVALID_UTF lets UTF mode match subjects containing invalid UTF-8 instead of
    // rejecting them.
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (ignoreCase ? PCRE2_CASELESS : 0u);
    FImpl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                &offset, nullptr);
    // On failure, error holds the PCRE2 code, which becomes the exception text. The destructor
    // does not run after a throwing constructor, so nothing is freed here.
    if (!FImpl->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::invalid_argument("invalid regular expression: " +
                                    std::string(reinterpret_cast<const char*>(message)));
    }
    FImpl->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(FImpl->context, kMatchLimit);
    pcre2_set_depth_limit(FImpl->context, kDepthLimit);
}

TRegEx::~TRegEx() {
    pcre2_match_context_free(FImpl->context);
    pcre2_code_free(FImpl->code);
}

bool TRegEx::isMatch(const std::string& text) const {
    // A zero-length match still yields one empty whole-match entry, so isMatch is true for it.
    return !match(text).empty();
}

std::vector<std::string> TRegEx::match(const std::string& text) const {
    std::vector<std::string> groups;
    // Match data created from the pattern has one offset pair per group plus one for the whole
    // match, so pairs is the group count plus one.
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(FImpl->code, nullptr);
    if (!data) return groups;
    int count = pcre2_match(FImpl->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data,
                            FImpl->context);
    // A negative count covers both no match and errors such as a hit limit; both leave groups
    // empty.
    if (count > 0) {
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        uint32_t pairs = pcre2_get_ovector_count(data);
        for (uint32_t i = 0; i < pairs; ++i) {
            PCRE2_SIZE start = ovector[2 * i], end = ovector[2 * i + 1];
            if (start == PCRE2_UNSET || end < start)
                groups.emplace_back();
            else
                groups.push_back(text.substr(start, end - start));
        }
        // Trailing groups that took no part in the match stay as empty texts.
    }
    pcre2_match_data_free(data);
    return groups;
}

std::string TRegEx::replace(const std::string& text, const std::string& replacement) const {
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(FImpl->code, nullptr);
    if (!data) return text;
    // This is a first guess at the output size. OVERFLOW_LENGTH makes a buffer that is too small
    // report the needed length instead of only failing.
    std::string out(text.size() + replacement.size() + 64, '\0');
    // UNSET_EMPTY turns a reference to a group that took no part into empty text instead of an
    // error.
    uint32_t options =
        PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = out.size();
        int rc =
            pcre2_substitute(FImpl->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options,
                             data, FImpl->context, reinterpret_cast<PCRE2_SPTR>(replacement.data()),
                             replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        if (rc >= 0) {
            out.resize(length);
            pcre2_match_data_free(data);
            return out;
        }
        // Any other error, such as a bad replacement or a hit limit, gives the text back
        // unchanged.
        if (rc != PCRE2_ERROR_NOMEMORY) break;
        // length now holds the size PCRE2 needs; one spare unit is added before the second and
        // last attempt.
        out.assign(length + 1, '\0');
    }
    pcre2_match_data_free(data);
    return text;
}

std::string replaceRegEx(const std::string& text, const std::string& pattern,
                         const std::string& replacement) {
    return TRegEx(pattern).replace(text, replacement);
}

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        // Two bytes cover code points below 0x800: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 =
        // 0xA9.
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace qv
