#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The result of reading a rich-text (RTF) document: the document as HTML for
// a rich-text view, the same text plain (paragraphs ended by "\n"), and
// whether the whole input could be read.
struct TRtfConversion {
    std::string html;
    std::string text;
    // False when the input was cut at the size limit, groups were nested
    // deeper than the depth limit (their content is left out) or the braces
    // do not balance; what could be read is still in html and text.
    bool complete = true;
};

// A small, bounded reader of the rich-text documents the news shows:
// paragraphs and line breaks, bold, italic, underline, the colour table and
// text colours, font sizes, hyperlink fields, "\'hh" escapes (Windows-1252)
// and "\u" escapes (with "\uc" and surrogate pairs). Every other destination
// (font table, style sheet, pictures, document info, "\*" groups) is skipped.
// The input is hostile: it comes from the network. It is read up to
// kMaxInput characters and kMaxDepth nested groups, in one pass, so broken
// input never crashes or hangs and gives what could be read.
class TRtfConverter {
public:
    static constexpr size_t kMaxInput = 256000;
    static constexpr int32_t kMaxDepth = 64;

    static TRtfConversion convert(std::string_view rtf);

    // Links become anchors only for web addresses (http and https); any other
    // field result shows as plain text.
    static bool isWebLink(const std::string& url);
};

// The news document marks its text colour as red 10, green 10, blue 10; every
// "\red10\green10\blue10" becomes the given colour, so that the text follows
// the light or dark theme.
std::string replaceNewsTextColor(std::string_view rtf, uint8_t red, uint8_t green, uint8_t blue);

} // namespace qv
