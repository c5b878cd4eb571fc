/*
 * Tests the palette-selection clipboard text, which is a header followed by one key=#RRGGBB; item
 * per palette entry. The tests write the text, compare it with a reference writer, and read it
 * back over a base palette into colours and per-entry flags. Hand-written cases pin down how
 * malformed items, duplicate keys, wrong headers and oversized texts are read. A last test stores
 * colour lists through the global frame clipboard's system clipboard, swapping in a fake one and
 * then putting back what was there.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "colourui/apClipboard.h"
#include "document/selection/apFrameClipboard.h"
#include "support/qvClipboardPictures.h"

namespace paletteClipboardTextTest {

using qv::TBoolArray8;
using qv::TClipboardUtils;
using qv::TRGBTable8;

// The palette text written another way: header, then "<key>=#RRGGBB;" per item.
std::string referencePaletteText(const std::vector<std::pair<int32_t, uint32_t>>& items) {
    // std::hex stays set on the stream, so std::dec is restated before every key. setw only covers
    // the next output, so it is given per item. The mask keeps six digits: {17, 0x808080} becomes
    // "17=#808080;".
    std::ostringstream out;
    out << "PALETTE-SELECTION:";
    for (const auto& [key, rgb] : items)
        out << std::dec << key << "=#" << std::uppercase << std::hex << std::setw(6) << std::setfill('0')
            << (rgb & 0xFFFFFF) << ';';
    return out.str();
}

// Gives a fixed table per seed. Each entry takes the three low bytes of one draw as red, green and
// blue, with 0 in the fourth field.
TRGBTable8 paletteTextBase(uint32_t seed) {
    std::mt19937 random(seed);
    TRGBTable8 table{};
    for (auto& e : table) {
        const uint32_t rgb = uint32_t(random());
        e = qv::TRGBTableEntry{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0};
    }
    return table;
}

TEST(TClipboardUtils, writesTheExampleTextExactly) {
    EXPECT_EQ(TClipboardUtils::paletteSelectionText({{3, 0xFF0000}, {17, 0x808080}}),
              "PALETTE-SELECTION:3=#FF0000;17=#808080;");
    EXPECT_EQ(TClipboardUtils::paletteSelectionText({{0, 0x0A0B0C}, {255, 0xFFFFFF}}),
              "PALETTE-SELECTION:0=#0A0B0C;255=#FFFFFF;");
    EXPECT_EQ(TClipboardUtils::paletteSelectionText({}), "PALETTE-SELECTION:");
}

// Random selections of random colours: the text is the reference text, and
// reading it over any base gives exactly the selected entries their colours
// and leaves every other entry as the base had it.
TEST(TClipboardUtils, randomSelectionsRoundTripThroughTheText) {
    std::mt19937 random(77);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::pair<int32_t, uint32_t>> items;
        TBoolArray8 expected{};
        for (int32_t i = 0; i < 256; ++i) {
            // About one entry in five is picked, always in ascending key order, which the check
            // loop below relies on.
            if (random() % 5 != 0) continue;
            items.emplace_back(i, uint32_t(random()) & 0xFFFFFF);
            expected[size_t(i)] = true;
        }
        const std::string text = TClipboardUtils::paletteSelectionText(items);
        ASSERT_EQ(text, referencePaletteText(items));
        const TRGBTable8 base = paletteTextBase(uint32_t(round));
        TRGBTable8 colors{};
        TBoolArray8 flags{};
        // The reader reports true only when it took at least one item, so an empty selection gives
        // just the header and false.
        EXPECT_EQ(TClipboardUtils::readPaletteSelectionText(text, base, colors, flags), !items.empty());
        EXPECT_EQ(flags, expected) << "round " << round;
        size_t next = 0;
        for (int32_t i = 0; i < 256; ++i) {
            uint32_t want = uint32_t(base[size_t(i)].red) << 16 | uint32_t(base[size_t(i)].green) << 8 |
                            base[size_t(i)].blue;
            // Because items ascend, one cursor walks them alongside the entries: a matching key
            // takes the item's colour, and every other entry expects the base colour.
            if (next < items.size() && items[next].first == i) want = items[next++].second;
            const uint32_t got = uint32_t(colors[size_t(i)].red) << 16 |
                                 uint32_t(colors[size_t(i)].green) << 8 | colors[size_t(i)].blue;
            ASSERT_EQ(got, want) << "round " << round << " entry " << i;
        }
    }
}

// Hand-written texts as other programs or users leave them.
TEST(TClipboardUtils, readsOnlyWellFormedItemsOfAHeaderedText) {
    struct TCase {
        const char* text;
        std::vector<std::pair<int32_t, uint32_t>> taken;
    };
    // Expected reads: short digit runs are padded on the right ("abc" gives ABC000), and non-hex
    // digits count as 0. Only the first six digits count, and a later duplicate key wins. CR/LF
    // separates items like ';'. Keys that are not numbers, are out of 0..255 or overflow are
    // dropped, as is an item with a second '='. The header must start the text and match its case.
    const TCase cases[] = {
        {"PALETTE-SELECTION:7=#abc", {{7, 0xABC000}}},
        {"PALETTE-SELECTION:x=#112233;", {}},
        {"PALETTE-SELECTION:300=#112233;", {}},
        {"PALETTE-SELECTION:-1=#112233;", {}},
        {"PALETTE-SELECTION:1=#112233;1=#445566;", {{1, 0x445566}}},
        {"PALETTE-SELECTION:1=#112233\r\n2=#445566", {{1, 0x112233}, {2, 0x445566}}},
        {"PALETTE-SELECTION:5=#12=#34;6=#010203;", {{6, 0x010203}}},
        {"PALETTE-SELECTION:9=#GG00ZZ;", {{9, 0x000000}}},
        {"PALETTE-SELECTION:9=#1234567890;", {{9, 0x123456}}},
        {"PALETTE-SELECTION:4=#;", {{4, 0x000000}}},
        {"PALETTE-SELECTION:;;;", {}},
        {"PALETTE-SELECTION:99999999999999999999=#112233;", {}},
        {"palette-selection:1=#112233;", {}},
        {"1=#112233;", {}},
        {" PALETTE-SELECTION:1=#112233;", {}},
        {"", {}},
    };
    const TRGBTable8 base = paletteTextBase(5);
    for (const TCase& c : cases) {
        TRGBTable8 colors{};
        TBoolArray8 flags{};
        // colors starts as all zeros, so the check below also proves the reader copies every
        // untouched entry from the base.
        const bool taken = TClipboardUtils::readPaletteSelectionText(c.text, base, colors, flags);
        EXPECT_EQ(taken, !c.taken.empty()) << c.text;
        TBoolArray8 expected{};
        TRGBTable8 want = base;
        for (const auto& [key, rgb] : c.taken) {
            expected[size_t(key)] = true;
            want[size_t(key)] = qv::TRGBTableEntry{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0};
        }
        EXPECT_EQ(flags, expected) << c.text;
        for (size_t i = 0; i < 256; ++i)
            ASSERT_TRUE(colors[i].red == want[i].red && colors[i].green == want[i].green &&
                        colors[i].blue == want[i].blue)
                << c.text << " entry " << i;
    }
}

TEST(TClipboardUtils, refusesAnOversizedText) {
    std::string text = "PALETTE-SELECTION:1=#112233;";
    EXPECT_TRUE(TClipboardUtils::isPaletteSelectionText(text));
    // Appending kMaxPaletteSelectionText semicolons puts the length past the limit whatever the
    // prefix is. The text is otherwise valid, so the refusal comes from its size alone.
    text.append(qv::kMaxPaletteSelectionText, ';');
    EXPECT_FALSE(TClipboardUtils::isPaletteSelectionText(text));
    TRGBTable8 colors{};
    TBoolArray8 flags{};
    EXPECT_FALSE(TClipboardUtils::readPaletteSelectionText(text, paletteTextBase(1), colors, flags));
    // A refused text leaves every flag cleared.
    EXPECT_EQ(flags, TBoolArray8{});
}

// Colours of another window go onto the clipboard keyed 0, 1, 2 ... and
// read back as those colours; without a clipboard the call says so.
TEST(TClipboardUtils, storeRGBColorsKeysTheColoursByPosition) {
    // The global frame clipboard is created only if none exists and freed only in that case, so
    // the test leaves the global state as it found it.
    const bool made = qv::getFrameClipboard() == nullptr;
    if (made) qv::createGlobalFrameClipboard();
    qv::ISystemClipboard* former = qv::getFrameClipboard()->getSystemClipboard();
    // With no system clipboard set, storing colours has to report failure.
    qv::getFrameClipboard()->setSystemClipboard(nullptr);
    EXPECT_FALSE(TClipboardUtils::storeRGBColors({0x112233})) << "no desktop clipboard";
    qvtest::TFakeSystemClipboard fake;
    qv::getFrameClipboard()->setSystemClipboard(&fake);
    // Only the low 24 bits of each value are written: 0x7F000102 gives 000102 and 0x80808080 gives
    // 808080.
    EXPECT_TRUE(TClipboardUtils::storeRGBColors({0xFF0000, 0x7F000102, int32_t(0x80808080u)}));
    ASSERT_TRUE(fake.text.has_value());
    EXPECT_EQ(*fake.text, "PALETTE-SELECTION:0=#FF0000;1=#000102;2=#808080;");
    std::string read;
    EXPECT_TRUE(TClipboardUtils::readClipboardText(read));
    EXPECT_EQ(read, *fake.text);
    // The former system clipboard is put back before the fake goes out of scope.
    qv::getFrameClipboard()->setSystemClipboard(former);
    if (made) qv::freeGlobalFrameClipboard();
}

} // namespace paletteClipboardTextTest
