/*
 * Converts RTF text into an HTML fragment and a plain-text copy in a single forward pass.
 * TRtfConverter::convert runs a one-use TConverter, whose step() reads each byte and sends braces,
 * control words and text to handlers. Those handlers work on the top TGroupState of a stack that
 * holds one entry per open group. Text passes through character() into emit(), which writes both
 * outputs and opens a styled span whenever the format changes. fldinst text is collected per field
 * and, when it names a web link, turns the field's result into an anchor; input past the size or
 * depth limits, or unbalanced braces, clear the complete flag.
 */
#include "mainwindow/apRtfConverter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "appframe/apUpdateChecker.h"
#include "core/apStringUtils.h"

namespace qv {

namespace rtfconv {

// Windows-1252 code points of the bytes 0x80 to 0x9F; the rest of the code
// page is Latin-1. Undefined bytes give U+FFFD.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Longest control word and parameter read; longer ones are cut there.
constexpr size_t kMaxWordLength = 32;
// Digits past the tenth are read but not added, so the value fits in int64 before it is clamped to
// int32.
constexpr size_t kMaxDigits = 10;
// A field instruction and the colour table are kept up to these sizes.
constexpr size_t kMaxInstruction = 2048;
// Semicolons past this many entries add no further colour.
constexpr size_t kMaxColors = 1024;
// Font sizes are kept between these half-points.
constexpr int32_t kMinHalfPoints = 2;
// \fs24 gives 24 half-points, shown as 12pt; \fs1 is raised to the minimum of 2.
constexpr int32_t kMaxHalfPoints = 400;

// text and result reach the output, instruction fills the field's instruction, colorTable fills
// FColors, and skip drops everything.
enum class TDestination : uint8_t { text, skip, colorTable, instruction, result };

// Compared as a whole in emit to decide whether the open span still matches.
struct TCharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // Index into the colour table, 0 = automatic.
    int32_t color = 0;
    // Half-points, 0 = default.
    int32_t halfPoints = 0;
    bool operator==(const TCharFormat&) const = default;
};

// Each brace copies the top state, so inner groups inherit the format, destination and field, and
// closing the brace restores the outer state.
struct TGroupState {
    TCharFormat format;
    TDestination destination = TDestination::text;
    // Characters skipped after a "\u" escape.
    int32_t unicodeSkip = 1;
    // The field this group belongs to (-1 none) and whether the group opened
    // it or its link anchor.
    int32_t field = -1;
    bool ownsField = false;
    bool opensLink = false;
};

// One per open \field; url stays empty unless parseInstruction accepts the address.
struct TField {
    std::string instruction;
    std::string url;
};

// Entry 0 is the automatic colour pushed by \colortbl; an entry counts as defined once a red,
// green or blue word sets it.
struct TColor {
    bool defined = false;
    uint8_t red = 0, green = 0, blue = 0;
};

// Built for one input and one call to run, which advances its position and moves its outputs out.
class TConverter {
public:
    explicit TConverter(std::string_view input) : FIn(input) {}

    TRtfConversion run() {
        TRtfConversion result;
        // Cut input still converts up to the limit but reports itself as incomplete.
        if (FIn.size() > TRtfConverter::kMaxInput) {
            FIn = FIn.substr(0, TRtfConverter::kMaxInput);
            FComplete = false;
        }
        // The root state is never popped, so state() always has an entry.
        FStack.push_back(TGroupState{});
        FHtml = "<html><body>";
        openParagraph();
        while (FPos < FIn.size())
            step();
        flushHighSurrogate();
        // The conversion is complete only if the root is the sole state left and no dropped groups
        // remain, meaning every brace was closed.
        if (FStack.size() != 1 || FSkippedDepth != 0) FComplete = false;
        // The span closes before the link because the anchor wraps its spans.
        closeSpan();
        closeLink();
        FHtml += "</p></body></html>";
        result.html = std::move(FHtml);
        result.text = std::move(FText);
        result.complete = FComplete;
        return result;
    }

private:
    TGroupState& state() { return FStack.back(); }

    void step() {
        const char c = FIn[FPos];
        if (FSkippedDepth > 0) {
            // Inside groups beyond the depth limit only the braces count.
            ++FPos;
            // A backslash takes the next byte with it, so \{ and \} inside dropped text do not
            // change the count.
            if (c == '\\' && FPos < FIn.size()) {
                ++FPos;
            } else if (c == '{') {
                // Guarded so that braces nested past INT32_MAX cannot overflow the count.
                if (FSkippedDepth < INT32_MAX) ++FSkippedDepth;
            } else if (c == '}') {
                // The brace that brings the count to 0 closes the group that was never pushed, so
                // parsing resumes at the same stack depth.
                --FSkippedDepth;
            }
            return;
        }
        switch (c) {
        case '{':
            ++FPos;
            openGroup();
            return;
        case '}':
            ++FPos;
            closeGroup();
            return;
        case '\\':
            ++FPos;
            controlSymbolOrWord();
            return;
        // Raw line breaks and NUL bytes are ignored; paragraphs come from \par and the like.
        case '\r':
        case '\n':
        case '\0':
            ++FPos;
            return;
        default:
            ++FPos;
            byteChar(static_cast<unsigned char>(c));
            return;
        }
    }

    void openGroup() {
        FSkipPending = 0;
        FStarPending = false;
        // The stack counts the root too. A group opened past the limit is dropped whole, with
        // FSkippedDepth at 1 standing for its own brace.
        if (int32_t(FStack.size()) > TRtfConverter::kMaxDepth) {
            FComplete = false;
            FSkippedDepth = 1;
            return;
        }
        // ownsField and opensLink are cleared so that closing this inner group neither pops the
        // parent's field nor closes its link.
        TGroupState inner = state();
        inner.ownsField = false;
        inner.opensLink = false;
        FStack.push_back(inner);
    }

    void closeGroup() {
        if (FStack.size() <= 1) {
            // A closing brace too many: the document ends here.
            FComplete = false;
            FPos = FIn.size();
            return;
        }
        FSkipPending = 0;
        FStarPending = false;
        const TGroupState closing = FStack.back();
        FStack.pop_back();
        // Nested groups inside the instruction share its destination, so the instruction is parsed
        // once, when its outermost group closes and the parent is no longer an instruction.
        if (closing.destination == TDestination::instruction && closing.field >= 0 &&
            state().destination != TDestination::instruction)
            parseInstruction(FFields[size_t(closing.field)]);
        if (closing.opensLink) closeLink();
        // Groups close in reverse order of opening, so the last field is the one this group
        // pushed.
        if (closing.ownsField && !FFields.empty()) FFields.pop_back();
    }

    // A control symbol ("\'hh", "\{", "\~", ...) or word with its parameter.
    void controlSymbolOrWord() {
        // A backslash at the very end of the input does nothing.
        if (FPos >= FIn.size()) return;
        const char c = FIn[FPos];
        if (!isAsciiLetter(c)) {
            ++FPos;
            controlSymbol(c);
            return;
        }
        std::string word;
        while (FPos < FIn.size() && isAsciiLetter(FIn[FPos])) {
            // All letters are consumed but only the first 32 are kept, so an overlong word matches
            // no known word.
            if (word.size() < kMaxWordLength) word += FIn[FPos];
            ++FPos;
        }
        bool hasParameter = false;
        bool negative = false;
        int64_t parameter = 0;
        // A minus counts only when a digit follows, as in \li-360; otherwise it stays for the
        // text.
        if (FPos < FIn.size() && FIn[FPos] == '-' && FPos + 1 < FIn.size() && isDigit(FIn[FPos + 1])) {
            negative = true;
            ++FPos;
        }
        size_t digits = 0;
        while (FPos < FIn.size() && isDigit(FIn[FPos])) {
            // \fs24 accumulates 2, then 24.
            if (digits < kMaxDigits) parameter = parameter * 10 + (FIn[FPos] - '0');
            ++digits;
            ++FPos;
            hasParameter = true;
        }
        if (negative) parameter = -parameter;
        // One blank ends the word and belongs to it.
        if (FPos < FIn.size() && FIn[FPos] == ' ') ++FPos;
        const int32_t value = int32_t(std::clamp<int64_t>(parameter, INT32_MIN, INT32_MAX));
        controlWord(word, hasParameter, value);
    }

    void controlSymbol(char c) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            character(static_cast<unsigned char>(c));
            return;
        case '~':
            // \~ is a no-break space (U+00A0) and \_ a non-breaking hyphen (U+2011).
            character(0xA0);
            return;
        case '_':
            character(0x2011);
            return;
        case '-':
            // An optional hyphen shows nothing.
            consumeSkippedCharacter();
            return;
        case '*':
            // The next word names a destination to skip unless it is one of ours.
            FStarPending = true;
            return;
        case '\'': {
            // Both digits must be hex. On a broken escape the position stays put, so those bytes
            // are read as ordinary text.
            int32_t high = FPos < FIn.size() ? hexValue(FIn[FPos]) : -1;
            int32_t low = FPos + 1 < FIn.size() ? hexValue(FIn[FPos + 1]) : -1;
            if (high < 0 || low < 0) return; // broken escape: nothing shown
            FPos += 2;
            // Marked as escaped so that bytes below 0x20 are kept; \'41 gives 'A'.
            byteChar(static_cast<unsigned char>(high * 16 + low), true);
            return;
        }
        // A backslash before a raw line break is a paragraph mark.
        case '\r':
        case '\n':
            paragraph();
            return;
        case '\t':
            character('\t');
            return;
        default:
            return;
        }
    }

    // The checks run in this order: a pending \*, \bin, dropped destinations, the colour table and
    // field words. Only then come text and formatting words, which skipped and colour-table groups
    // ignore.
    void controlWord(const std::string& word, bool hasParameter, int32_t value) {
        TGroupState& s = state();
        // \b and \b1 switch a format on, and \b0 switches it off.
        const bool on = !hasParameter || value != 0;
        const bool star = FStarPending;
        FStarPending = false;
        if (star && word != "fldinst") {
            s.destination = TDestination::skip;
            return;
        }
        if (word == "bin") {
            // Binary data: its bytes are never text.
            const size_t length = hasParameter && value > 0 ? size_t(value) : 0;
            FPos += std::min(length, FIn.size() - FPos);
            return;
        }
        if (isDestinationWord(word)) {
            s.destination = TDestination::skip;
            return;
        }
        if (word == "colortbl") {
            // A colour table inside a skipped group stays skipped.
            s.destination =
                s.destination == TDestination::skip ? TDestination::skip : TDestination::colorTable;
            if (s.destination == TDestination::colorTable) {
                // A later table replaces the earlier one, starting again at the automatic entry 0.
                FColors.clear();
                FColors.push_back(TColor{});
            }
            return;
        }
        // The table's words fill the last entry; the ';' that byteChar sees starts the next one.
        if (s.destination == TDestination::colorTable) {
            if (FColors.empty()) return;
            TColor& color = FColors.back();
            // Levels are clamped to 0..255, so \red300 stores 255.
            const uint8_t level = uint8_t(std::clamp(value, 0, 255));
            if (word == "red") {
                color.red = level;
                color.defined = true;
            } else if (word == "green") {
                color.green = level;
                color.defined = true;
            } else if (word == "blue") {
                color.blue = level;
                color.defined = true;
            }
            return;
        }
        if (word == "field") {
            if (s.destination == TDestination::skip) return;
            // A second \field in the same group resets its field instead of pushing another.
            if (s.ownsField) {
                FFields[size_t(s.field)] = TField{};
                return;
            }
            FFields.push_back(TField{});
            s.field = int32_t(FFields.size()) - 1;
            s.ownsField = true;
            return;
        }
        if (word == "fldinst") {
            // fldinst outside any field is dropped.
            if (s.destination == TDestination::skip || s.field < 0) {
                s.destination = TDestination::skip;
                return;
            }
            s.destination = TDestination::instruction;
            return;
        }
        if (word == "fldrslt") {
            if (s.destination == TDestination::skip) return;
            s.destination = TDestination::result;
            // A field with an address becomes a link only while no link is open, so anchors do not
            // nest.
            if (s.field >= 0 && FLinkOpen.empty()) {
                const std::string& url = FFields[size_t(s.field)].url;
                if (!url.empty()) {
                    // The span is closed first so that the anchor encloses spans rather than
                    // sitting inside one.
                    closeSpan();
                    FLinkOpen = url;
                    FHtml += "<a href=\"" + escapeHtml(url) + "\">";
                    s.opensLink = true;
                }
            }
            return;
        }
        if (s.destination == TDestination::skip || s.destination == TDestination::colorTable) return;
        if (word == "u") {
            unicodeChar(value);
            return;
        }
        if (word == "uc") {
            s.unicodeSkip = std::clamp(value, 0, 8);
            return;
        }
        // Formatting.
        if (word == "b") {
            s.format.bold = on;
        } else if (word == "i") {
            s.format.italic = on;
        } else if (word == "ul") {
            s.format.underline = on;
        } else if (word == "ulnone") {
            s.format.underline = false;
        } else if (word == "cf") {
            // A negative \cf counts as the automatic colour.
            s.format.color = hasParameter ? std::max(value, 0) : 0;
        } else if (word == "fs") {
            // \fs with no value or a non-positive value returns to the default size.
            s.format.halfPoints =
                hasParameter && value > 0 ? std::clamp(value, kMinHalfPoints, kMaxHalfPoints) : 0;
        } else if (word == "plain") {
            s.format = TCharFormat{};
        } else if (word == "par" || word == "row" || word == "sect" || word == "page") {
            paragraph();
        } else if (word == "line") {
            lineBreak();
        } else if (word == "tab" || word == "cell") {
            character('\t');
        } else if (word == "emdash") {
            character(0x2014);
        } else if (word == "endash") {
            character(0x2013);
        } else if (word == "bullet") {
            character(0x2022);
        } else if (word == "lquote") {
            character(0x2018);
        } else if (word == "rquote") {
            character(0x2019);
        } else if (word == "ldblquote") {
            character(0x201C);
        } else if (word == "rdblquote") {
            character(0x201D);
        } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
            character(' ');
        }
    }

    // A group that meets any of these words has its text dropped until it closes.
    static bool isDestinationWord(const std::string& word) {
        static const char* const kSkipped[] = {"fonttbl",    "stylesheet",   "info",
                                               "pict",       "header",       "headerl",
                                               "headerr",    "headerf",      "footer",
                                               "footerl",    "footerr",      "footerf",
                                               "object",     "listtable",    "listoverridetable",
                                               "revtbl",     "rsidtbl",      "generator",
                                               "xmlnstbl",   "themedata",    "colorschememapping",
                                               "datastore",  "latentstyles", "filetbl",
                                               "pgdsctbl",   "nonshppict",   "footnote",
                                               "annotation", "private",      "bkmkstart",
                                               "bkmkend",    "xe",           "tc",
                                               "txe",        "template",     "userprops",
                                               "shp",        "shpinst",      "sp",
                                               "mmathPr",    "atnid",        "atnauthor",
                                               "operator",   "author",       "title",
                                               "subject",    "doccomm",      "keywords",
                                               "comment",    "company",      "category",
                                               "manager",    "hlinkbase",    "buptim",
                                               "creatim",    "printim",      "revtim",
                                               "pn",         "pntext",       "pntxta",
                                               "pntxtb",     "listtext",     "objdata",
                                               "result"};
        for (const char* skipped : kSkipped)
            if (word == skipped) return true;
        return false;
    }

    // One byte of the document's text (Windows-1252).
    void byteChar(unsigned char byte, bool escaped = false) {
        TGroupState& s = state();
        // Inside the colour table only ';' matters, ending the present entry and starting another,
        // up to kMaxColors entries.
        if (s.destination == TDestination::colorTable) {
            if (byte == ';' && FColors.size() < kMaxColors) FColors.push_back(TColor{});
            return;
        }
        if (!escaped && byte == '\t') {
            character('\t');
            return;
        }
        // Unescaped control bytes other than tab are dropped.
        if (byte < 0x20 && !escaped) return;
        uint32_t code = byte;
        // Bytes 0x80 to 0x9F go through the table; the others keep their value as Latin-1.
        if (byte >= 0x80 && byte < 0xA0) code = kCp1252High[byte - 0x80];
        character(code);
    }

    void unicodeChar(int32_t value) {
        FSkipPending = state().unicodeSkip;
        // The parameter is a signed 16-bit number; anything else is broken.
        if (value < -32768 || value > 65535) {
            flushHighSurrogate();
            character(0xFFFD, true);
            return;
        }
        const uint32_t code = uint32_t(value < 0 ? value + 65536 : value);
        // A high surrogate waits for its low half; an earlier unpaired one is first emitted as
        // U+FFFD.
        if (code >= 0xD800 && code <= 0xDBFF) {
            flushHighSurrogate();
            FHighSurrogate = code;
            return;
        }
        if (code >= 0xDC00 && code <= 0xDFFF) {
            if (FHighSurrogate) {
                const uint32_t combined = 0x10000 + ((FHighSurrogate - 0xD800) << 10) + (code - 0xDC00);
                FHighSurrogate = 0;
                character(combined, true);
            } else {
                // This handles a low surrogate with no high half before it.
                character(0xFFFD, true);
            }
            return;
        }
        // Any other code ends a waiting high surrogate.
        flushHighSurrogate();
        character(code, true);
    }

    // A high surrogate not followed by its low half.
    void flushHighSurrogate() {
        if (!FHighSurrogate) return;
        FHighSurrogate = 0;
        character(0xFFFD, true);
    }

    // True when the character is one of those that follow a "\u" escape as
    // its stand-in for readers without Unicode.
    bool consumeSkippedCharacter() {
        if (FSkipPending <= 0) return false;
        --FSkipPending;
        return true;
    }

    // A character of the text; fromUnicode marks one of a "\u" escape.
    void character(uint32_t code, bool fromUnicode = false) {
        TGroupState& s = state();
        FStarPending = false;
        if (!fromUnicode && consumeSkippedCharacter()) return;
        // Ordinary text between a high and a low surrogate breaks the pair.
        if (!fromUnicode && FHighSurrogate) {
            FHighSurrogate = 0;
            emit(0xFFFD, s);
        }
        if (s.destination == TDestination::instruction) {
            if (s.field >= 0) {
                std::string& instruction = FFields[size_t(s.field)].instruction;
                // Instruction text stops growing at kMaxInstruction bytes, checked before each
                // character.
                if (instruction.size() < kMaxInstruction) appendUtf8(instruction, code);
            }
            return;
        }
        // Text in skipped and colour-table groups is dropped.
        if (s.destination != TDestination::text && s.destination != TDestination::result) return;
        emit(code, s);
    }

    void emit(uint32_t code, const TGroupState& s) {
        // NUL, values past U+10FFFF and lone surrogates become U+FFFD.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
        // Spans open on the first character after a format change, so groups with no text leave no
        // empty spans.
        if (!FSpanOpen || !(FSpanFormat == s.format)) openSpan(s.format);
        std::string utf8;
        appendUtf8(utf8, code);
        FText += utf8;
        // A tab stays a tab in the text and becomes an em space in the HTML.
        if (code == '\t')
            FHtml += "&emsp;";
        else
            FHtml += escapeHtml(utf8);
    }

    void paragraph() {
        const TDestination d = state().destination;
        FSkipPending = 0;
        if (d != TDestination::text && d != TDestination::result) return;
        closeSpan();
        // An open link is closed before </p> and reopened in the new paragraph, so the anchor does
        // not cross paragraph tags.
        const std::string link = FLinkOpen;
        if (!link.empty()) FHtml += "</a>";
        FHtml += "</p>";
        openParagraph();
        if (!link.empty()) FHtml += "<a href=\"" + escapeHtml(link) + "\">";
        FText += '\n';
    }

    void lineBreak() {
        const TDestination d = state().destination;
        if (d != TDestination::text && d != TDestination::result) return;
        closeSpan();
        FHtml += "<br />";
        FText += '\n';
    }

    void openParagraph() { FHtml += "<p style=\"margin-top:0px; margin-bottom:0px;\">"; }

    void openSpan(const TCharFormat& format) {
        closeSpan();
        std::string style;
        if (format.bold) style += "font-weight:bold; ";
        if (format.italic) style += "font-style:italic; ";
        if (format.underline) style += "text-decoration:underline; ";
        // A colour is written only for an index inside the table whose entry was defined; \cf0 and
        // unknown indexes keep the default colour.
        if (format.color > 0 && size_t(format.color) < FColors.size() &&
            FColors[size_t(format.color)].defined) {
            const TColor& c = FColors[size_t(format.color)];
            char hex[8];
            // red 255, green 0, blue 0 gives #ff0000.
            std::snprintf(hex, sizeof hex, "#%02x%02x%02x", c.red, c.green, c.blue);
            style += "color:" + std::string(hex) + "; ";
        }
        if (format.halfPoints > 0) {
            style += "font-size:" + std::to_string(format.halfPoints / 2) +
                     (format.halfPoints % 2 ? ".5" : "") + "pt; ";
        }
        // Drops the trailing blank: bold with \fs25 gives "font-weight:bold; font-size:12.5pt;".
        if (!style.empty()) style.resize(style.size() - 1);
        // A plain format still opens a span, with an empty style.
        FHtml += "<span style=\"" + style + "\">";
        FSpanOpen = true;
        FSpanFormat = format;
    }

    void closeSpan() {
        if (!FSpanOpen) return;
        FHtml += "</span>";
        FSpanOpen = false;
    }

    void closeLink() {
        if (FLinkOpen.empty()) return;
        closeSpan();
        FHtml += "</a>";
        FLinkOpen.clear();
    }

    // HYPERLINK "address" (switches such as \l or \o before or after).
    static void parseInstruction(TField& field) {
        // Leading blanks are skipped and the keyword is matched without regard to case. After it,
        // switches are passed over and the first other token is taken as the address.
        const std::string& text = field.instruction;
        size_t pos = text.find_first_not_of(" \t");
        if (pos == std::string::npos) return;
        const std::string keyword = "HYPERLINK";
        if (text.size() - pos < keyword.size()) return;
        for (size_t i = 0; i < keyword.size(); ++i)
            if (toUpperAscii(text[pos + i]) != keyword[i]) return;
        pos += keyword.size();
        while (pos < text.size()) {
            pos = text.find_first_not_of(" \t", pos);
            if (pos == std::string::npos) return;
            if (text[pos] == '\\') {
                // A switch and, for those that take one, its quoted argument.
                const char name = pos + 1 < text.size() ? text[pos + 1] : 0;
                pos += 2;
                // \l, \m and \n are passed only up to the next space, so a token after them is
                // read as the candidate address.
                if (name == 'l' || name == 'm' || name == 'n') {
                    pos = text.find_first_of(' ', pos);
                    continue;
                }
                // Other switches take one argument, either quoted or running up to the next blank.
                pos = text.find_first_not_of(" \t", pos);
                if (pos == std::string::npos) return;
                if (text[pos] == '"') {
                    const size_t end = text.find('"', pos + 1);
                    if (end == std::string::npos) return;
                    pos = end + 1;
                } else {
                    pos = text.find_first_of(" \t", pos);
                }
                continue;
            }
            std::string url;
            // A quoted address runs to the closing quote or the end of the text; a bare one runs
            // to the next blank.
            if (text[pos] == '"') {
                const size_t end = text.find('"', pos + 1);
                url = text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
            } else {
                const size_t end = text.find_first_of(" \t", pos);
                url = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            }
            // Only the first address is tried. If getUrlHost finds no host in it, url stays empty
            // and the result shows as plain text.
            if (TRtfConverter::isWebLink(url)) field.url = url;
            return;
        }
    }

    static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static char toUpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
    static int32_t hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }


    // Works byte by byte; UTF-8 sequences pass unchanged since their bytes are all 0x80 or above.
    static std::string escapeHtml(const std::string& text) {
        std::string out;
        out.reserve(text.size());
        for (char c : text) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
            }
        }
        return out;
    }

    // A view into the caller's text, which must outlive the converter; convert ensures this by
    // running it at once.
    std::string_view FIn;
    size_t FPos = 0;
    // Group states, with the root at index 0.
    std::vector<TGroupState> FStack;
    // Fields of the groups now open, pushed and popped in group order.
    std::vector<TField> FFields;
    std::vector<TColor> FColors;
    std::string FHtml;
    std::string FText;
    // Address of the open anchor, or empty when no anchor is open.
    std::string FLinkOpen;
    // Format of the open span, meaningful while FSpanOpen is set.
    TCharFormat FSpanFormat;
    bool FSpanOpen = false;
    bool FComplete = true;
    // Count of braces still open inside a group dropped for depth.
    int32_t FSkippedDepth = 0;
    int32_t FSkipPending = 0;
    bool FStarPending = false;
    // A waiting high surrogate, or 0 when none is waiting.
    uint32_t FHighSurrogate = 0;
};

} // namespace rtfconv

TRtfConversion TRtfConverter::convert(std::string_view rtf) {
    return rtfconv::TConverter(rtf).run();
}

// A web link is any URL in which getUrlHost finds a host.
bool TRtfConverter::isWebLink(const std::string& url) {
    return !getUrlHost(url).empty();
}

// Replaces each exact \red10\green10\blue10 in the RTF source with the given levels and copies the
// rest unchanged. For example, 255, 0, 0 gives \red255\green0\blue0.
std::string replaceNewsTextColor(std::string_view rtf, uint8_t red, uint8_t green, uint8_t blue) {
    static constexpr std::string_view kMarker = "\\red10\\green10\\blue10";
    const std::string replacement =
        "\\red" + std::to_string(red) + "\\green" + std::to_string(green) + "\\blue" + std::to_string(blue);
    std::string out;
    out.reserve(rtf.size());
    size_t pos = 0;
    for (;;) {
        const size_t found = rtf.find(kMarker, pos);
        if (found == std::string_view::npos) break;
        // "\red10\green10\blue100" names another colour.
        const size_t end = found + kMarker.size();
        if (end < rtf.size() && rtf[end] >= '0' && rtf[end] <= '9') {
            // Copies through the match and resumes after it, so the longer colour stays as it is.
            out.append(rtf.substr(pos, end - pos));
            pos = end;
            continue;
        }
        out.append(rtf.substr(pos, found - pos));
        out += replacement;
        pos = end;
    }
    // The text after the last match.
    out.append(rtf.substr(pos));
    return out;
}

} // namespace qv
