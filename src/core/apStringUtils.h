#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// The text split at every delimiter; blanks and quotes are ordinary
// characters. An empty text gives no parts.
std::vector<std::string> splitText(const std::string& text, char delimiter);

// Status text of a colour: "5/255,128,0 #FF8000", or "5/7 #07" for an indexed
// plane, with ", <percent> $<hex>" appended when alpha is not -1.
std::string getColorInfoText(int32_t index, int32_t red, int32_t green, int32_t blue, bool indexedOnly,
                             int32_t alpha);

// 2 x byteCount upper-case hexadecimal digits of the value's low bytes, most
// significant first; empty for a byte count <= 0.
std::string intToHexText(int64_t value, int32_t byteCount);

// The decimal text, padded with "0" to at least `width` characters (a minus
// sign stays in front of the zeros).
std::string intToZeroPaddedText(int64_t value, int32_t width);

// Two upper-case hexadecimal digits per byte, in order.
std::string bytesToHexText(const uint8_t* bytes, size_t count);

// Each pair of digits of the upper-cased text becomes one byte (digit value:
// code minus 48 up to "@", else minus 55); an odd last digit is dropped. At
// most `capacity` bytes are written; the result is the number written.
size_t hexTextToBytes(uint8_t* buffer, size_t capacity, const std::string& text);

// The caption with "(shortcut text)" put in: it replaces the last bracketed
// part, or is appended after a blank. Shortcut 0 gives an empty part.
std::string setShortCutInCaption(const std::string& caption, uint16_t shortcut);

// A compiled regular expression (Perl syntax, UTF-8). Matching is bounded, so
// a hostile text cannot make it run away; a match that hits the bound counts
// as no match.
class TRegEx {
public:
    // Raises std::invalid_argument for a pattern that does not compile.
    explicit TRegEx(const std::string& pattern, bool ignoreCase = false);
    ~TRegEx();
    TRegEx(const TRegEx&) = delete;
    TRegEx& operator=(const TRegEx&) = delete;

    bool isMatch(const std::string& text) const;
    // The whole match followed by each group; empty when nothing matches.
    std::vector<std::string> match(const std::string& text) const;
    // Every match replaced by the replacement, in which "$1" or "${1}" stands
    // for a group. On an error the text comes back unchanged.
    std::string replace(const std::string& text, const std::string& replacement) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Replaces every match of the pattern in the text ("$n" names a group).
std::string replaceRegEx(const std::string& text, const std::string& pattern, const std::string& replacement);

// Appends the UTF-8 bytes of a code point (the caller passes a valid one,
// at most 0x10FFFF).
void appendUtf8(std::string& out, uint32_t code);

} // namespace qv
