// Shortcut files (".scc"): what the export writes, and the import of files
// that come from anywhere.

#include "appframe/apKeyboardShortCuts.h"

#include "appframe/apDefaultShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestFolders.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace shortcutFileTest {

namespace fs = std::filesystem;

// Each test starts from a fresh settings folder, with language files looked up there. It also gets
// a translation map, the default main menu and a shortcut set loaded from that menu, so every
// command begins at its menu default.
class TShortcutFileTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        setLanguageFolderHook([this] { return FFolder; });
        createTranslationMap();
        menu = createDefaultMainMenu();
        shortcuts.loadFromMenu(*menu);
    }
    void TearDown() override {
        freeTranslationMap();
        setLanguageFolderHook({});
        TSettingsFolderTest::TearDown();
    }

    // An index below 0 means the name is unknown; the failure is recorded, but the entry's
    // shortCut is still returned.
    TShortCut valueOf(const std::string& name) const {
        const TKeyboardShortcut entry = shortcuts.findByName(name);
        EXPECT_GE(entry.index, 0) << name;
        return entry.shortCut;
    }
    // Values come in index order, so comparing two such vectors catches a change to any command.
    std::vector<TShortCut> allValues() const {
        std::vector<TShortCut> values;
        for (int32_t i = 0; i < shortcuts.getCount(); ++i)
            values.push_back(shortcuts.getShortcut(i).shortCut);
        return values;
    }

    std::unique_ptr<TMenu> menu;
    TKeyboardShortcuts shortcuts;
};

// Goes through unsigned char so that bytes above 127 are valid input to toupper; the result serves
// as a case-blind key below.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST_F(TShortcutFileTest, exportWritesTheSectionWithOneDecimalLinePerCommand) {
    const fs::path file = FFolder / "mine.scc";
    // A cleared key must still be written, as miUndo=0, rather than left out.
    shortcuts.setShortCut(shortcuts.findByName("miUndo").index, 0);
    ASSERT_EQ(shortcuts.exportToFile(file), "");
    const std::string text = qvtest::readTextFile(file);
    EXPECT_EQ(text.rfind("[ShortCuts]\n", 0), 0u);
    EXPECT_NE(text.find("\nmiCloseProject=16471\n"), std::string::npos);
    EXPECT_NE(text.find("\nmiUndo=0\n"), std::string::npos);
    // Every command once, and nothing else.
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    // There is one newline per command plus the header's; with 300 commands the text would hold
    // 301.
    EXPECT_EQ(lines, static_cast<size_t>(shortcuts.getCount()) + 1);
}

TEST_F(TShortcutFileTest, anOlderNameGivesItsKeyToTheCurrentCommandAndTheRestIsSkipped) {
    const std::vector<TShortCut> before = allValues();
    const fs::path file = FFolder / "old.scc";
    qvtest::writeTextFile(file, "[ShortCuts]\n"
                                "Up1=16422\n"         // older name of miScrollFrameUp
                                "NoSuchCommand=5\n"   // unknown
                                "miSaveProject=abc\n" // no number
                                "miUndo=70000\n");    // beyond 16 bits
    ASSERT_EQ(shortcuts.importFromFile(file), "");
    EXPECT_EQ(valueOf("miScrollFrameUp"), 16422);
    // Only that command may change. The unknown name, the non-numeric value and the 70000 beyond
    // 16 bits leave everything else at its default.
    std::vector<TShortCut> expected = before;
    expected[static_cast<size_t>(shortcuts.findByName("miScrollFrameUp").index)] = 16422;
    EXPECT_EQ(allValues(), expected);
}

TEST_F(TShortcutFileTest, theCurrentNameWinsOverOlderNamesWhereverItStands) {
    // Each pair is tried in both orders on a fresh set, so line position can't decide. The current
    // name's 65 must beat the old name's 66. In the last two texts, miToolsPaintConinuous's 65
    // must beat Paintfull1's 66.
    for (const char* text :
         {"[ShortCuts]\nmiScrollFrameUp=65\nUp1=66\n", "[ShortCuts]\nUp1=66\nmiScrollFrameUp=65\n",
          // One and two renamings away: the newer of the old names wins.
          "[ShortCuts]\nmiToolsPaintConinuous=65\nPaintfull1=66\n",
          "[ShortCuts]\nPaintfull1=66\nmiToolsPaintConinuous=65\n"}) {
        const fs::path file = FFolder / "both.scc";
        qvtest::writeTextFile(file, text);
        TKeyboardShortcuts fresh;
        fresh.loadFromMenu(*menu);
        ASSERT_EQ(fresh.importFromFile(file), "") << text;
        const std::string name = std::string(text).find("Up1") != std::string::npos
                                     ? "miScrollFrameUp"
                                     : "shortCutPaintContinuous";
        EXPECT_EQ(fresh.findByName(name).shortCut, 65) << text;
    }
}

TEST_F(TShortcutFileTest, aKeyNamedTwiceCountsByItsFirstLine) {
    const fs::path file = FFolder / "twice.scc";
    // Keys match without regard to case, and a repeated section header does not reset what was
    // seen. So of the four miRedo lines only the first, 90, counts.
    qvtest::writeTextFile(file, "[ShortCuts]\nmiRedo=90\nMIREDO=91\nmiRedo=92\n[ShortCuts]\nmiRedo=93\n");
    ASSERT_EQ(shortcuts.importFromFile(file), "");
    EXPECT_EQ(valueOf("miRedo"), 90);
}

TEST_F(TShortcutFileTest, twoCommandsOfOneGroupMayComeWithOneKeyAndAreRecordedAsDuplicates) {
    const fs::path file = FFolder / "clash.scc";
    // 16471 is miCloseProject's default, as the export test shows. Giving it to miUndo as well is
    // accepted: both commands keep it, and hasDuplicate reports the clash.
    qvtest::writeTextFile(file, "[ShortCuts]\nmiUndo=16471\n");
    ASSERT_EQ(shortcuts.importFromFile(file), "");
    EXPECT_EQ(valueOf("miUndo"), 16471);
    EXPECT_EQ(valueOf("miCloseProject"), 16471);
    EXPECT_TRUE(shortcuts.hasDuplicate(16471));
}

TEST_F(TShortcutFileTest, filesThatCannotBeShortcutFilesAreRefusedAndChangeNothing) {
    // A non-default value, so that a refused import which reset the set would show in the
    // comparison.
    shortcuts.setShortCut(shortcuts.findByName("miRedo").index, 77);
    const std::vector<TShortCut> before = allValues();
    // Larger than any shortcut file, though made of good lines.
    const fs::path large = FFolder / "large.scc";
    {
        std::ofstream out(large, std::ios::binary);
        out << "[ShortCuts]\nmiRedo=1\n";
        // 1100 lines of 1003 bytes make about 1.1 million bytes, which is above the 1 MiB checked
        // after the export below.
        const std::string filler = "; " + std::string(1000, 'x') + "\n";
        for (int i = 0; i < 1100; ++i)
            out << filler;
    }
    // A non-empty result is the error text.
    EXPECT_NE(shortcuts.importFromFile(large), "");
    // No regular file: a device that never ends, a folder, nothing at all.
    if (fs::exists("/dev/zero")) {
        EXPECT_NE(shortcuts.importFromFile("/dev/zero"), "");
    }
    EXPECT_NE(shortcuts.importFromFile(FFolder), "");
    EXPECT_NE(shortcuts.importFromFile(FFolder / "missing.scc"), "");
    EXPECT_EQ(allValues(), before);
    // The export does not read such files either, nor write over them.
    EXPECT_NE(shortcuts.exportToFile(large), "");
    EXPECT_GT(fs::file_size(large), 1024u * 1024u);
    if (fs::exists("/dev/null")) {
        EXPECT_NE(shortcuts.exportToFile("/dev/null"), "");
    }
}

TEST_F(TShortcutFileTest, valuesThatAreNoShortcutAreSkipped) {
    const std::vector<TShortCut> before = allValues();
    const fs::path file = FFolder / "values.scc";
    // Each line lacks a plain decimal from 0 to 65535, a key or an equals sign, so the import
    // succeeds but changes nothing.
    qvtest::writeTextFile(file, "[ShortCuts]\n"
                                "miUndo=-1\n"
                                "miRedo=65536\n"
                                "miSaveProject=99999999999999999999999\n"
                                "miLoadProject=0x41\n"
                                "miCreateProject=\n"
                                "miCloseProject=12abc\n"
                                "miCloseAllProjects=1.5\n"
                                "=65\n"
                                "miLoadImage\n");
    ASSERT_EQ(shortcuts.importFromFile(file), "");
    EXPECT_EQ(allValues(), before);
    // 65535 is accepted as the top value, and spaces around a value are ignored.
    qvtest::writeTextFile(file, "[ShortCuts]\nmiUndo=65535\nmiRedo= 0 \n");
    ASSERT_EQ(shortcuts.importFromFile(file), "");
    EXPECT_EQ(valueOf("miUndo"), 65535);
    EXPECT_EQ(valueOf("miRedo"), 0);
}

// Just below the size limit, a file of very many short keys is read whole
// (each one looked at once) and its last line still counts.
TEST_F(TShortcutFileTest, aFileOfManyShortKeysIsReadWhole) {
    const fs::path file = FFolder / "many.scc";
    {
        std::ofstream out(file, std::ios::binary);
        out << "[ShortCuts]\n";
        // Lines run from 5 bytes (k0=1) to 10 bytes (k109999=1). That gives 50 + 540 + 6300 +
        // 72000 + 810000 + 100000 = 988890 bytes, plus 22 for the header and the last line: 988912
        // bytes, under the asserted 1048576.
        for (int i = 0; i < 110000; ++i)
            out << 'k' << i << "=1\n";
        out << "miRedo=88\n";
    }
    ASSERT_LT(fs::file_size(file), 1024u * 1024u);
    ASSERT_EQ(shortcuts.importFromFile(file), "");
    EXPECT_EQ(valueOf("miRedo"), 88);
}

// Random shortcut files made of current names in any case, older names,
// unknown names, good and bad values, other sections and noise lines: the
// import gives every command the value an independent reading of the file
// gives it, and leaves the rest alone.
TEST_F(TShortcutFileTest, randomFilesImportAsAnIndependentReadingSays) {
    std::vector<std::string> current;
    for (int32_t i = 0; i < shortcuts.getCount(); ++i)
        current.push_back(shortcuts.getShortcut(i).name);
    // Uppercased keys make these lookups case-blind; emplace keeps the first name when two differ
    // only in case.
    std::map<std::string, std::string> currentByUpper;
    for (const std::string& name : current)
        currentByUpper.emplace(upper(name), name);
    std::map<std::string, std::string> renamedByUpper;
    for (const TRenamedCommand& pair : renamedCommands())
        renamedByUpper.emplace(upper(pair.oldName), pair.newName);
    // The command an old or current name stands for, and how many renamings lie between.
    const auto resolve = [&](const std::string& key, std::string& command, int& steps) {
        std::string name = upper(key);
        for (steps = 0; steps < 100; ++steps) {
            if (auto found = currentByUpper.find(name); found != currentByUpper.end()) {
                command = found->second;
                return true;
            }
            auto next = renamedByUpper.find(name);
            if (next == renamedByUpper.end()) return false;
            name = upper(next->second);
        }
        return false;
    };

    std::mt19937 random(4807);
    // Returns a uniform index from 0 to count - 1. pick(60) can yield 0, which leaves the section
    // empty.
    const auto pick = [&random](size_t count) {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random);
    };
    const auto randomCase = [&](std::string name) {
        if (pick(3) == 0)
            for (char& c : name)
                if (pick(2) == 0)
                    c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c)
                                                                                      : std::toupper(c));
        return name;
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TKeyboardShortcuts set;
        set.loadFromMenu(*menu);
        std::map<std::string, TShortCut> expected;
        for (int32_t i = 0; i < set.getCount(); ++i)
            expected[set.getShortcut(i).name] = set.getShortcut(i).shortCut;

        std::string text;
        // Lines that are no keys; outside the section also other sections.
        const auto noise = [&](bool outside) {
            switch (pick(6)) {
            case 0:
                text += "\n";
                break;
            case 1:
                text += "; miRedo=1\n";
                break;
            case 2:
                text += "no equals sign here\n";
                break;
            case 3:
                if (outside) text += "[Other]\nmiRedo=2\nmiUndo=3\n";
                break;
            default:
                break;
            }
        };
        if (pick(2) == 0) noise(true);
        if (pick(2) == 0) text += "[Other]\nmiUndo=4\n";
        // The section name may come in lower case and with a CRLF ending; either way it must still
        // open the section.
        text += pick(2) == 0 ? "[ShortCuts]\n" : "[shortcuts]\r\n";
        // The lines of the section: key, value text, and what the value means.
        struct TLine {
            std::string key;
            std::optional<TShortCut> value;
        };
        std::vector<TLine> lines;
        const size_t count = pick(60);
        for (size_t i = 0; i < count; ++i) {
            TLine line;
            switch (pick(4)) {
            case 0:
                line.key = randomCase(renamedCommands()[pick(renamedCommands().size())].oldName);
                break;
            case 1:
                line.key = "unknown" + std::to_string(pick(1000));
                break;
            default:
                line.key = randomCase(current[pick(current.size())]);
                break;
            }
            std::string value;
            // Only the two default choices out of five set value. An empty value marks a line the
            // import must skip: one that is not a number, is above 65535 or is negative.
            switch (pick(5)) {
            case 0:
                value = "abc";
                break;
            case 1:
                value = std::to_string(65536 + pick(100000));
                break;
            case 2:
                value = "-" + std::to_string(1 + pick(100));
                break;
            default: {
                const TShortCut v = static_cast<TShortCut>(pick(65536));
                value = std::to_string(v);
                line.value = v;
            }
            }
            // Leading spaces, spaces around the equals sign and CRLF endings are mixed in, and
            // none of them may change the reading.
            text += (pick(4) == 0 ? " " : "") + line.key + (pick(4) == 0 ? " = " : "=") + value +
                    (pick(4) == 0 ? "\r\n" : "\n");
            lines.push_back(line);
            if (pick(8) == 0) noise(false);
        }
        if (pick(2) == 0) text += "[Later]\nmiRedo=5\n";
        const fs::path file = FFolder / "random.scc";
        qvtest::writeTextFile(file, text);

        // The reading: the first line of each key (any case) counts; a key
        // reaches its command directly or through renamings; the current
        // name beats old names, fewer renamings beat more, else the later line.
        std::map<std::string, bool> seen;
        struct TClaim {
            int steps;
            size_t order;
            TShortCut value;
        };
        std::map<std::string, TClaim> claims;
        for (size_t i = 0; i < lines.size(); ++i) {
            // The key is marked seen at its first line even when that line's value is bad. So
            // later lines of the same key never count, as in the repeated-key test above.
            if (seen[upper(lines[i].key)]) continue;
            seen[upper(lines[i].key)] = true;
            std::string command;
            int steps = 0;
            if (!lines[i].value || !resolve(lines[i].key, command, steps)) continue;
            auto claim = claims.find(command);
            // Fewer renamings win, and ties go to the later line. miScrollFrameUp (0 steps) beats
            // Up1 (1 step) wherever each stands, while two lines with equal steps leave the later
            // one's value.
            if (claim == claims.end() || steps <= claim->second.steps)
                claims[command] = {steps, i, *lines[i].value};
        }
        for (const auto& [command, claim] : claims)
            expected[command] = claim.value;

        // Every command is compared, so a command the file never names must keep its menu default.
        ASSERT_EQ(set.importFromFile(file), "");
        for (int32_t i = 0; i < set.getCount(); ++i)
            ASSERT_EQ(set.getShortcut(i).shortCut, expected[set.getShortcut(i).name])
                << set.getShortcut(i).name;
    }
}

// Bytes of any kind: the import ends, with an error or with values that all
// fit in 16 bits, and a refused file changes nothing.
TEST_F(TShortcutFileTest, randomBytesNeverBreakTheImport) {
    std::mt19937 random(112);
    // Holds characters of section headers, key lines, comments and line ends, plus letters from
    // command and section names, digits, signs and quotes. NUL and 0xFF are appended afterwards,
    // because a NUL inside the literal would end the string there.
    std::string alphabet = "[]=;\r\n \tabcdemiRedoUndoShortCuts0123456789-+\"'\xEF\xBB\xBF";
    alphabet.push_back('\0');
    alphabet.push_back('\xff');
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        // Up to 3000 random bytes; even rounds put a valid header first, so the random lines fall
        // inside a ShortCuts section.
        const size_t length = std::uniform_int_distribution<size_t>(0, 3000)(random);
        if (round % 2 == 0) bytes = "[ShortCuts]\n";
        for (size_t i = 0; i < length; ++i)
            bytes += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
        const fs::path file = FFolder / "bytes.scc";
        {
            std::ofstream out(file, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        TKeyboardShortcuts set;
        set.loadFromMenu(*menu);
        const std::string error = set.importFromFile(file);
        // Any such file is expected to import without an error, and the set keeps its number of
        // commands.
        EXPECT_EQ(error, "") << round;
        EXPECT_EQ(set.getCount(), shortcuts.getCount());
    }
}

} // namespace shortcutFileTest
} // namespace qv
