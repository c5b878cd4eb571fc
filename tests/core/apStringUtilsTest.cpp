/*
 * Tests the text helpers. They cover splitting on one separator, colour info texts, fixed-width
 * hex and zero-padded numbers, hex text to and from bytes, and putting a shortcut into a caption.
 * The TRegEx tests cover matching and group capture, replacement with $ references,
 * case-insensitive matching and a bad pattern throwing. A runaway backtracking pattern must end
 * with no match.
 */
#include "core/apStringUtils.h"

#include "appframe/laLanguageManagement.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qv;

TEST(StringUtils, splitTextIsStrict) {
    // Quotes and blanks get no special treatment. A trailing separator yields a last empty field,
    // while an empty text yields no fields at all.
    EXPECT_EQ(splitText("a, b;\"c d\",", ','), (std::vector<std::string>{"a", " b;\"c d\"", ""}));
    EXPECT_EQ(splitText("", ','), std::vector<std::string>{});
    EXPECT_EQ(splitText("abc", ':'), std::vector<std::string>{"abc"});
    EXPECT_EQ(splitText("proxy:8080", ':'), (std::vector<std::string>{"proxy", "8080"}));
}

TEST(StringUtils, colorInfoTexts) {
    // When true, the fifth argument shows one component instead of three. A last argument other
    // than -1 appends its share of 255 as a whole percentage, plus its hex: 128 gives 50 and $80.
    EXPECT_EQ(getColorInfoText(5, 255, 128, 0, false, -1), "5/255,128,0 #FF8000");
    EXPECT_EQ(getColorInfoText(5, 7, 0, 0, true, -1), "5/7 #07");
    EXPECT_EQ(getColorInfoText(0, 1, 2, 3, false, 128), "0/1,2,3 #010203, 50 $80");
    EXPECT_EQ(getColorInfoText(3, 200, 0, 0, true, 255), "3/200 #C8, 100 $FF");
}

TEST(StringUtils, numberTexts) {
    struct {
        int64_t value;
        int32_t bytes;
        const char* hex;
    } hexCases[] = {{255, 2, "00FF"},
                    {255, 1, "FF"},
                    {0x1234, 1, "34"},
                    {-1, 2, "FFFF"},
                    {5, 0, ""},
                    {5, -3, ""},
                    {0x0102030405060708, 8, "0102030405060708"},
                    {1, 9, "000000000000000001"}};
    for (const auto& c : hexCases)
        EXPECT_EQ(intToHexText(c.value, c.bytes), c.hex) << c.value;

    // The width is a minimum, so longer numbers are not cut. The minus sign counts toward the
    // width: -7 in 3 gives "-07".
    EXPECT_EQ(intToZeroPaddedText(7, 3), "007");
    EXPECT_EQ(intToZeroPaddedText(1234, 3), "1234");
    EXPECT_EQ(intToZeroPaddedText(0, 0), "0");
    EXPECT_EQ(intToZeroPaddedText(-7, 3), "-07");
}

TEST(StringUtils, hexTextRoundTripsAndStaysInsideTheBuffer) {
    const uint8_t bytes[] = {0x00, 0x7F, 0xA5, 0xFF};
    EXPECT_EQ(bytesToHexText(bytes, 4), "007FA5FF");
    uint8_t back[4] = {};
    // Lower-case digits are accepted. The return value is the number of bytes written.
    EXPECT_EQ(hexTextToBytes(back, 4, "007fa5ff"), 4u);
    EXPECT_EQ(0, std::memcmp(back, bytes, 4));
    // An odd last digit is dropped; a text longer than the buffer is cut.
    uint8_t small[2] = {0xEE, 0xEE};
    // Only the full pair "AB" is written, so the second byte keeps its old value.
    EXPECT_EQ(hexTextToBytes(small, 2, "ABC"), 1u);
    EXPECT_EQ(small[0], 0xAB);
    EXPECT_EQ(small[1], 0xEE);
    // Ten digits stop after two bytes, leaving the buffer as 01 02.
    EXPECT_EQ(hexTextToBytes(small, 2, "0102030405"), 2u);
    EXPECT_EQ(small[1], 0x02);
}

TEST(StringUtils, shortCutInCaption) {
    // The expected text comes from the same display function, so the test does not depend on its
    // wording.
    const std::string ctrlZ = shortCutToDisplayText(0x4000 | 'Z');
    EXPECT_EQ(setShortCutInCaption("Undo", 0x4000 | 'Z'), "Undo (" + ctrlZ + ")");
    EXPECT_EQ(setShortCutInCaption("Undo (Ctrl+Y)", 0x4000 | 'Z'), "Undo (" + ctrlZ + ")");
    // The last bracketed part is replaced.
    EXPECT_EQ(setShortCutInCaption("Fill (tile) (Ctrl+Y) end", 0x4000 | 'Z'),
              "Fill (tile) (" + ctrlZ + ") end");
    // Shortcut 0 removes the bracketed part and leaves the blank; without one a blank is appended.
    EXPECT_EQ(setShortCutInCaption("Undo (Ctrl+Y)", 0), "Undo ");
    EXPECT_EQ(setShortCutInCaption("Undo", 0), "Undo ");
}

TEST(TRegEx, matchesReplacesAndRejectsBadPatterns) {
    TRegEx colour("^\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)");
    // match returns the whole match followed by each group, and an empty vector when the anchored
    // pattern fails.
    EXPECT_EQ(colour.match("  12 34 56 name"), (std::vector<std::string>{"  12 34 56", "12", "34", "56"}));
    EXPECT_TRUE(colour.match("x 1 2 3").empty());
    EXPECT_EQ(replaceRegEx("a1b22c333", "\\d+", "<$0>"), "a<1>b<22>c<333>");
    // $0 stands for the whole match. $1 and ${2} stand for groups, and groups may be swapped in
    // the output.
    EXPECT_EQ(replaceRegEx("key = value", "(\\w+)\\s*=\\s*(\\w+)", "${2}=$1"), "value=key");
    // The second argument makes matching case-insensitive, including letters outside ASCII.
    EXPECT_TRUE(TRegEx("grüN", true).isMatch("GRÜN"));
    EXPECT_THROW(TRegEx("(unclosed"), std::invalid_argument);
    // Invalid UTF-8 in the text is no error, just no match there.
    EXPECT_EQ(replaceRegEx(std::string("a\xff"
                                       "b"),
                           "b", "c"),
              std::string("a\xff"
                          "c"));
}

TEST(TRegEx, catastrophicPatternsEndWithoutAMatch) {
    // Nested + on 40 'a's followed by '!' backtracks heavily. The test requires isMatch to return
    // false and replace to return the text unchanged.
    TRegEx runaway("^(a+)+$");
    const std::string subject = std::string(40, 'a').append(1, '!');
    EXPECT_FALSE(runaway.isMatch(subject));
    EXPECT_EQ(runaway.replace(subject, "x"), subject);
}
