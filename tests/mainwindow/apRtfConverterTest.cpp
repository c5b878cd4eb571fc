/*
 * Tests TRtfConverter::convert, which reads RTF into HTML and plain text and reports whether the
 * whole input was read. In the HTML, each RTF paragraph becomes a paragraph with zero margins,
 * runs of text become styled spans, and http or https fields become anchors. Fixed cases pin the
 * exact HTML and text; broken, cut and random inputs are checked for their text, the completeness
 * flag and well-formed HTML through rtfHtmlIsWellFormed. The file also covers the news colour
 * replacement and the web-link filter, and, when unrtf is found, checks that the plain text agrees
 * with its output.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mainwindow/apRtfConverter.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"

namespace {

using qv::TRtfConversion;
using qv::TRtfConverter;

// Every document opens one zero-margin paragraph, and kRtfPara closes it and opens the next, so a
// \par appears as that string between spans.
const std::string kRtfHead = "<html><body><p style=\"margin-top:0px; margin-bottom:0px;\">";
const std::string kRtfTail = "</p></body></html>";
const std::string kRtfPara = "</p><p style=\"margin-top:0px; margin-bottom:0px;\">";

std::string rtfBody(const std::string& html) {
    return kRtfHead + html + kRtfTail;
}

// Whether the tags of the converter's output nest properly: every <p>,
// <span> and <a> closed in order, no <a> inside another, no text outside a
// paragraph and no raw "<" or ">" in text.
bool rtfHtmlIsWellFormed(const std::string& html, std::string& why) {
    // Names of the open tags, innermost last; each closing tag has to match the top one.
    std::vector<std::string> open;
    size_t pos = 0;
    while (pos < html.size()) {
        if (html[pos] == '>') {
            why = "stray > at " + std::to_string(pos);
            return false;
        }
        if (html[pos] != '<') {
            // Text is allowed only when some other tag than html or body is innermost, such as p,
            // span or a.
            if (open.empty() || open.back() == "html" || open.back() == "body") {
                why = "text outside a paragraph at " + std::to_string(pos);
                return false;
            }
            ++pos;
            continue;
        }
        const size_t end = html.find('>', pos);
        if (end == std::string::npos) {
            why = "unclosed tag";
            return false;
        }
        std::string tag = html.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        // The line break is the one self-closing tag the converter writes, so it is skipped
        // instead of pushed.
        if (tag == "br /") continue;
        const bool closing = !tag.empty() && tag[0] == '/';
        // The name runs to the first space or to the end, after the slash of a closing tag: "/p"
        // gives p, and "span style=..." gives span.
        std::string name = tag.substr(closing ? 1 : 0, tag.find(' ') == std::string::npos
                                                           ? std::string::npos
                                                           : tag.find(' ') - (closing ? 1 : 0));
        // A '<' before the '>' found above means one tag was opened inside another.
        if (tag.find('<') != std::string::npos) {
            why = "< inside a tag";
            return false;
        }
        if (closing) {
            if (open.empty() || open.back() != name) {
                why = "</" + name + "> closes " + (open.empty() ? std::string("nothing") : open.back());
                return false;
            }
            open.pop_back();
        } else {
            // An anchor is refused while any anchor is open at any depth, not only the one
            // directly around it.
            if (name == "a")
                for (const std::string& outer : open)
                    if (outer == "a") {
                        why = "nested anchor";
                        return false;
                    }
            open.push_back(name);
        }
    }
    if (!open.empty()) {
        why = "unclosed " + open.back();
        return false;
    }
    return true;
}

TEST(TRtfConverter, convertsParagraphsFormattingColoursSizesAndLinks) {
    struct TCase {
        const char* name;
        std::string rtf;
        std::string html;
        std::string text;
    };
    const std::vector<TCase> cases = {
        {"plain paragraphs", "{\\rtf1\\ansi Hello\\par World}",
         rtfBody("<span style=\"\">Hello</span>" + kRtfPara + "<span style=\"\">World</span>"),
         "Hello\nWorld"},
        {"bold, italic and underline switched on and off", "{\\rtf1 a\\b b\\i c\\b0 d\\ul e\\ulnone\\i0 f}",
         rtfBody("<span style=\"\">a</span><span style=\"font-weight:bold;\">b</span>"
                 "<span style=\"font-weight:bold; font-style:italic;\">c</span>"
                 "<span style=\"font-style:italic;\">d</span>"
                 "<span style=\"font-style:italic; text-decoration:underline;\">e</span>"
                 "<span style=\"\">f</span>"),
         "abcdef"},
        {"a group keeps its formatting to itself", "{\\rtf1 x{\\b y}z}",
         rtfBody(
             "<span style=\"\">x</span><span style=\"font-weight:bold;\">y</span><span style=\"\">z</span>"),
         "xyz"},
        {"colour table, automatic first entry and font size in half-points",
         "{\\rtf1{\\colortbl ;\\red255\\green0\\blue16;\\red10\\green20\\blue30;}\\cf1\\fs23 R\\cf2\\fs24 "
         "G\\cf0 A\\plain P}",
         rtfBody("<span style=\"color:#ff0010; font-size:11.5pt;\">R</span>"
                 "<span style=\"color:#0a141e; font-size:12pt;\">G</span>"
                 "<span style=\"font-size:12pt;\">A</span><span style=\"\">P</span>"),
         "RGAP"},
        {"colour index outside the table is ignored", "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\cf7 q}",
         rtfBody("<span style=\"\">q</span>"), "q"},
        {"hyperlink field",
         "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"https://example.org/a?b=1&c\"}"
         "{\\fldrslt {\\ul here}}} now}",
         rtfBody("<span style=\"\">see </span><a href=\"https://example.org/a?b=1&amp;c\">"
                 "<span style=\"text-decoration:underline;\">here</span></a><span style=\"\"> now</span>"),
         "see here now"},
        {"a link to another scheme stays text",
         "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"javascript:alert(1)\"}{\\fldrslt bad}}"
         "{\\field{\\*\\fldinst HYPERLINK \"file:///etc/passwd\"}{\\fldrslt worse}}}",
         rtfBody("<span style=\"\">badworse</span>"), "badworse"},
        {"hex escapes are Windows-1252", "{\\rtf1 caf\\'e9 \\'80\\'96\\'93}",
         rtfBody("<span style=\"\">caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\x93\xE2\x80\x9C</span>"),
         "caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\x93\xE2\x80\x9C"},
        {"unicode escapes skip their stand-ins, \\uc sets how many",
         "{\\rtf1 \\u8364?x\\uc2\\u-10179\\'3f\\'3f\\u-8704??y\\uc0\\u233 z}",
         rtfBody("<span style=\"\">\xE2\x82\xACx\xF0\x9F\x98\x80y\xC3\xA9z</span>"),
         "\xE2\x82\xACx\xF0\x9F\x98\x80y\xC3\xA9z"},
        {"skipped destinations leave no text",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}"
         "{\\*\\generator Gen;}{\\pict\\bin4 {}{}abc}{\\*\\unknown junk}T}",
         rtfBody("<span style=\"\">T</span>"), "T"},
        {"escaped braces and backslash, HTML characters escaped", "{\\rtf1 \\{a\\}\\\\<b>&\"}",
         rtfBody("<span style=\"\">{a}\\&lt;b&gt;&amp;&quot;</span>"), "{a}\\<b>&\""},
        {"line break and tab", "{\\rtf1 a\\line b\\tab c}",
         rtfBody("<span style=\"\">a</span><br /><span style=\"\">b&emsp;c</span>"), "a\nb\tc"},
    };
    // Each of these inputs must also be read through to its end.
    for (const TCase& c : cases) {
        const TRtfConversion result = TRtfConverter::convert(c.rtf);
        EXPECT_EQ(result.html, c.html) << c.name;
        EXPECT_EQ(result.text, c.text) << c.name;
        EXPECT_TRUE(result.complete) << c.name;
    }
}

TEST(TRtfConverter, brokenAndHostileInputEndsWithWhatCouldBeRead) {
    struct TCase {
        const char* name;
        std::string rtf;
        std::string text;
        bool complete;
    };
    // 100000 nested groups; the next input shows that 70 levels are already too deep, since its x
    // is dropped while the text after the closing braces is kept.
    const std::string deep = std::string(100000, '{') + "deep" + std::string(100000, '}');
    const std::string deepThenText = std::string(70, '{') + "x" + std::string(70, '}') + "after";
    const std::vector<TCase> cases = {
        {"unclosed groups", "{\\rtf1 open{\\b bold", "openbold", false},
        {"a closing brace too many ends the document", "{\\rtf1 a}}b", "a", false},
        {"groups nested beyond the limit are left out", deep, "", false},
        {"text after a too deep group is read", deepThenText, "after", false},
        {"truncated hex escape", "{\\rtf1 a\\'4", "a4", false},
        {"hex escape with no hex digits", "{\\rtf1 a\\'zzb}", "azzb", true},
        {"binary length beyond the end", "{\\rtf1 a\\bin999999999 xyz}", "a", false},
        {"negative binary length", "{\\rtf1 a\\bin-5 b}", "ab", true},
        {"huge parameters", "{\\rtf1 \\fs99999999999999999999 a\\cf-99999999999999 b\\uc99999 \\u99999999 c}",
         "ab\xEF\xBF\xBD", true},
        {"lone surrogates become replacement characters", "{\\rtf1\\uc0 \\u-10179 a\\u-8704 b}",
         "\xEF\xBF\xBD"
         "a\xEF\xBF\xBD"
         "b",
         true},
        {"a very long control word", "{\\rtf1 \\" + std::string(5000, 'x') + " t}", "t", true},
        {"backslash at the end", "{\\rtf1 a\\", "a", false},
        {"field without result or instruction", "{\\rtf1{\\field}{\\fldrslt r}{\\fldinst HYPERLINK x}}", "r",
         true},
        {"colour table of nothing but semicolons",
         "{\\rtf1{\\colortbl" + std::string(5000, ';') + "}\\cf4000 c}", "c", true},
    };
    // Whatever is cut off, every tag in the HTML has to close.
    for (const TCase& c : cases) {
        const TRtfConversion result = TRtfConverter::convert(c.rtf);
        EXPECT_EQ(result.text, c.text) << c.name;
        EXPECT_EQ(result.complete, c.complete) << c.name;
        std::string why;
        EXPECT_TRUE(rtfHtmlIsWellFormed(result.html, why)) << c.name << ": " << why;
    }
}

// The input is cut at kMaxInput bytes. The 7-character prefix uses part of that budget, so
// kMaxInput - 7 letters remain; the closing brace is lost and the result is incomplete.
TEST(TRtfConverter, inputBeyondTheLimitIsCut) {
    std::string rtf = "{\\rtf1 ";
    rtf += std::string(TRtfConverter::kMaxInput, 'a');
    rtf += "}";
    const TRtfConversion result = TRtfConverter::convert(rtf);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.text, std::string(TRtfConverter::kMaxInput - 7, 'a'));
}

// A document made of runs with random formatting and characters of every
// kind, written as RTF the way a word processor does: the plain text and the
// formatting the converter reads back are the runs'.
TEST(TRtfConverter, randomDocumentsReadBackAsWritten) {
    std::mt19937 random(4711);
    const std::vector<uint32_t> alphabet = {'a', 'Z', '0',  ' ',    '{',    '}',    '\\',    '<',
                                            '&', '"', 0xE9, 0x20AC, 0x2014, 0x4E2D, 0x1F600, 0xA0};
    // Encodes a code point as UTF-8 in one to four bytes to build the text the converter must give
    // back.
    auto utf8 = [](uint32_t code) {
        std::string out;
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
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
        return out;
    };
    for (int round = 0; round < 300; ++round) {
        // Colour 1 is 200, 100, 50, which the expected spans write as #c86432.
        std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red200\\green100\\blue50;}";
        std::string text;
        std::vector<std::string> styledRuns;
        const int runs = 1 + int(random() % 8);
        for (int r = 0; r < runs; ++r) {
            const bool bold = random() % 2, italic = random() % 2, coloured = random() % 2;
            // Each run sits in its own group, so its formatting ends with it.
            rtf += "{";
            rtf += bold ? "\\b" : "";
            rtf += italic ? "\\i" : "";
            rtf += coloured ? "\\cf1" : "";
            // The space ends the last control word and is consumed by the reader, so it never
            // reaches the text.
            if (bold || italic || coloured) rtf += " ";
            std::string run;
            const int length = 1 + int(random() % 6);
            for (int i = 0; i < length; ++i) {
                const uint32_t code = alphabet[random() % alphabet.size()];
                if (code == '{' || code == '}' || code == '\\') {
                    rtf += '\\';
                    rtf += char(code);
                } else if (code < 0x80) {
                    rtf += char(code);
                } else if (code == 0xE9) {
                    rtf += "\\'e9";
                } else if (code == 0xA0) {
                    rtf += "\\~";
                } else if (code >= 0x10000) {
                    const uint32_t v = code - 0x10000;
                    rtf += "\\u" + std::to_string(int32_t(0xD800 + (v >> 10)) - 65536) + "?";
                    rtf += "\\u" + std::to_string(int32_t(0xDC00 + (v & 0x3FF)) - 65536) + "?";
                } else {
                    rtf +=
                        "\\u" + std::to_string(code < 0x8000 ? int32_t(code) : int32_t(code) - 65536) + "?";
                }
                run += utf8(code);
            }
            rtf += "}";
            // About one run in four ends a paragraph, which the plain text shows as a newline.
            if (random() % 4 == 0) {
                rtf += "\\par ";
                run += "\n";
            }
            text += run;
            // The expected opening tag: properties in the converter's order, joined by single
            // spaces with the last trailing space cut, and an empty style for a plain run.
            std::string style;
            if (bold) style += "font-weight:bold; ";
            if (italic) style += "font-style:italic; ";
            if (coloured) style += "color:#c86432; ";
            if (!style.empty()) style.resize(style.size() - 1);
            styledRuns.push_back("<span style=\"" + style + "\">");
        }
        rtf += "}";
        const TRtfConversion result = TRtfConverter::convert(rtf);
        ASSERT_EQ(result.text, text) << rtf;
        EXPECT_TRUE(result.complete) << rtf;
        std::string why;
        ASSERT_TRUE(rtfHtmlIsWellFormed(result.html, why)) << why << "\n" << rtf;
        // Each run's span only has to appear somewhere; the order of the spans and the paragraph
        // markup are not checked.
        for (const std::string& span : styledRuns)
            EXPECT_NE(result.html.find(span), std::string::npos) << span << "\n" << rtf;
    }
}

// Random bytes and random mixes of RTF tokens: always well-formed HTML, in
// one pass (no hang).
TEST(TRtfConverter, randomInputAlwaysGivesWellFormedHtml) {
    std::mt19937 random(99);
    const std::vector<std::string> tokens = {"{",
                                             "}",
                                             "\\",
                                             "\\par ",
                                             "\\b ",
                                             "\\b0 ",
                                             "\\'",
                                             "\\'e9",
                                             "\\u",
                                             "\\u-10179 ",
                                             "\\uc3 ",
                                             "\\field",
                                             "{\\*\\fldinst HYPERLINK ",
                                             "\"http://a/\"",
                                             "{\\fldrslt ",
                                             "\\bin5 ",
                                             "\\colortbl ",
                                             "\\cf1 ",
                                             "\\red300",
                                             ";",
                                             "x",
                                             "<",
                                             "&",
                                             "\\*",
                                             "\\fs",
                                             "-1",
                                             "\\line "};
    // 2000 inputs of up to 59 pieces, one in five a random byte and the rest RTF fragments that
    // open groups, escapes, fields and tables without always finishing them; only well-formed HTML
    // is required.
    for (int round = 0; round < 2000; ++round) {
        std::string input;
        const int count = int(random() % 60);
        for (int i = 0; i < count; ++i) {
            if (random() % 5 == 0)
                input += char(random() % 256);
            else
                input += tokens[random() % tokens.size()];
        }
        const TRtfConversion result = TRtfConverter::convert(input);
        std::string why;
        ASSERT_TRUE(rtfHtmlIsWellFormed(result.html, why)) << why << "\n" << input;
    }
}

// The 10,10,10 colour-table entry is rewritten to the given colour and the 10,10,100 entry is left
// alone; a table without that entry (here 11,10,10) comes back unchanged. 230, 231, 232 read back
// as #e6e7e8.
TEST(TRtfConverter, newsTextColourFollowsTheTheme) {
    const std::string rtf = "{\\colortbl;\\red10\\green10\\blue10;\\red10\\green10\\blue100;}\\cf1 t";
    EXPECT_EQ(qv::replaceNewsTextColor(rtf, 230, 231, 232),
              "{\\colortbl;\\red230\\green231\\blue232;\\red10\\green10\\blue100;}\\cf1 t");
    const std::string without = "{\\colortbl;\\red11\\green10\\blue10;}x";
    EXPECT_EQ(qv::replaceNewsTextColor(without, 1, 2, 3), without);
    EXPECT_NE(TRtfConverter::convert(qv::replaceNewsTextColor(rtf, 230, 231, 232)).html.find("color:#e6e7e8"),
              std::string::npos);
}

// Only http and https pass, in any case; a space, user info before the host, an empty string and
// every other scheme are refused.
TEST(TRtfConverter, onlyWebAddressesAreLinks) {
    for (const char* url : {"http://example.org", "https://example.org/x", "HTTPS://Example.org"})
        EXPECT_TRUE(TRtfConverter::isWebLink(url)) << url;
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "mailto:a@b", "ftp://x",
                            "http://a b", "http://user@host/", "", "myapp://run"})
        EXPECT_FALSE(TRtfConverter::isWebLink(url)) << url;
}

// unrtf's plain text of a file (its header lines left out), Latin-1 as UTF-8;
// nothing when it could not run.
bool rtfPeerText(const std::string& unrtf, const std::filesystem::path& file,
                 const std::filesystem::path& out, std::string& text) {
    // The child's standard output goes to the out file, created or truncated with mode 0600, so it
    // can be read back once the child ends.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv{unrtf, "--text", file.string()};
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    // The child gets this process's environment. A failed spawn, a wait that does not return this
    // child, a signal or a non-zero exit all count as not having run.
    const int spawned = ::posix_spawn(&pid, unrtf.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::ifstream in(out, std::ios::binary);
    std::string raw{std::istreambuf_iterator<char>(in), {}};
    // The header ends with a line of dashes.
    const size_t dashes = raw.find("-----------------\n");
    // Only what follows the dash line is kept; output without that line is kept whole.
    if (dashes != std::string::npos) raw = raw.substr(dashes + 18);
    text.clear();
    // Each byte is read as Latin-1, and bytes from 0x80 become two UTF-8 bytes (0xE9 becomes 0xC3
    // 0xA9), so the text can be compared with the converter's UTF-8.
    for (unsigned char c : raw) {
        if (c < 0x80) {
            text += char(c);
        } else {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return true;
}

// Lines with their trailing blanks removed, empty lines at the end dropped.
std::vector<std::string> rtfTextLines(const std::string& text) {
    // Both texts pass through this, so trailing blanks, carriage returns and final empty lines do
    // not count as differences.
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// TScratchFolderTest supplies FFolder, where the sample files and the peer's output are written.
class TRtfConverterPeer : public qvtest::TScratchFolderTest {
protected:
    TRtfConverterPeer() : TScratchFolderTest("qv_rtfpeer") {}
};

// The plain text agrees with unrtf's on news documents as a word processor
// writes them. (unrtf writes a link as its quoted address, the view shows its
// text, so the samples hold no links; those are checked above.)
TEST_F(TRtfConverterPeer, plainTextAgreesWithUnrtf) {
    // An empty path skips the test instead of failing it.
    const std::string unrtf = qvtest::findProgram("unrtf");
    if (unrtf.empty()) GTEST_SKIP() << "unrtf is not installed (scripts/install-deps.sh)";
    // The samples switch formatting both inline and in groups, and they use hex escapes, empty
    // paragraphs and an info group whose text must not show.
    const std::vector<std::string> samples = {
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Courier New;}}"
        "{\\colortbl ;\\red10\\green10\\blue10;\\red0\\green0\\blue255;}"
        "{\\*\\generator Riched20 10.0;}\\viewkind4\\uc1\\pard\\cf1\\b\\f0\\fs28 News of the "
        "week\\b0\\fs20\\par\n"
        "\\par\n"
        "A new version brings \\i faster\\i0  drawing and a caf\\'e9 palette.\\par\n"
        "Read {\\ul\\cf2 the notes}\\cf1\\ulnone  online.\\par\n}",
        "{\\rtf1\\ansi{\\info{\\title Hidden}{\\author Nobody}}Plain line one\\par Plain line two\\par\n"
        "{\\b Bold} and {\\ul underlined} words\\par}",
    };
    int index = 0;
    for (const std::string& sample : samples) {
        // Each sample gets its own file, while the output file is reused and truncated on each
        // run.
        const std::filesystem::path file = FFolder / ("news" + std::to_string(index++) + ".rtf");
        std::ofstream(file, std::ios::binary) << sample;
        std::string peer;
        ASSERT_TRUE(rtfPeerText(unrtf, file, FFolder / "out.txt", peer)) << sample;
        const TRtfConversion ours = TRtfConverter::convert(sample);
        EXPECT_TRUE(ours.complete);
        EXPECT_EQ(rtfTextLines(ours.text), rtfTextLines(peer)) << sample;
    }
}

} // namespace
