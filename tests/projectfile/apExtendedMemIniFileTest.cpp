/*
 * Tests TMemIniFile, an in-memory INI store that reads a file once, answers and edits sections and
 * keys in memory, and writes everything back only when updateFile is called. Each test writes raw
 * bytes into the fixture's scratch folder, opens them with an encoding choice, and checks the
 * reads, the edits and the exact bytes written back. The cases cover duplicate names, letter case,
 * trimming, comments, text encodings and their marks, number parsing, value escaping, name checks,
 * index consistency against a linear model, and the errors raised for unreadable input or a failed
 * write.
 */
#include "projectfile/apExtendedMemIniFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <locale>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/qvScratchFolderTest.h"

using qv::TIniTextEncoding;
using qv::TMemIniFile;

namespace {

// Fixture whose helpers all work in FFolder, the scratch folder of the base fixture, so a file
// written by one helper is seen by the others within a test.
class TMemIniFileTest : public qvtest::TScratchFolderTest {
protected:
    // Binary mode keeps newline translation from altering the bytes; the temporary stream closes
    // and flushes at the end of the statement, before the caller opens the file.
    std::filesystem::path write(const std::string& bytes, const std::string& name = "test.ini") {
        const std::filesystem::path path = FFolder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Reads the whole file byte for byte, so tests can compare marks and "\r\n" endings exactly.
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // The text of the runtime_error that reading the file raises.
    static std::string readError(const std::filesystem::path& path, TIniTextEncoding encoding) {
        try {
            TMemIniFile ini(path, encoding);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        // No error gives an empty string, so a find of any expected fault text in it fails.
        return {};
    }
};

// A locale whose numbers use "," as the decimal separator, for as long as it lives.
class TCommaLocale {
public:
    // std::locale::global returns the locale it replaces, which FOld keeps for the destructor; the
    // new locale owns the TCommaPunct facet, whose reference count starts at zero.
    TCommaLocale() : FOld(std::locale::global(std::locale(std::locale::classic(), new TCommaPunct))) {}
    ~TCommaLocale() { std::locale::global(FOld); }

private:
    struct TCommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    std::locale FOld;
};

} // namespace

// With duplicate keys in one section, reads return the first, writeString replaces only that first
// line, and the second line survives both in memory and on disk.
TEST_F(TMemIniFileTest, firstOfEqualNamesWinsAndBothAreKept) {
    const auto path = write("[s]\r\nkey=1\r\nkey=2\r\n");
    TMemIniFile ini(path, TIniTextEncoding::iteUtf8);
    EXPECT_EQ(ini.readString("s", "key", "d"), "1");
    // The replaced line takes the name as the writer spells it.
    ini.writeString("s", "KEY", "3");
    EXPECT_EQ(ini.readSectionValues("s"), (std::vector<std::string>{"KEY=3", "key=2"}));
    ini.updateFile();
    // Written back with the UTF-8 byte order mark, "\r\n" endings and an empty line closing each
    // section, whatever endings the input used.
    EXPECT_EQ(read(path), "\xEF\xBB\xBF[s]\r\nKEY=3\r\nkey=2\r\n\r\n");
}

// "[settings]" and "[Settings]" name the same section; lookups stop at the first, so "c", which
// lives only in the later one, is not found, yet readSections lists both and updateFile writes
// both.
TEST_F(TMemIniFileTest, firstOfEqualSectionsAnswersAndBothAreWrittenBack) {
    const auto path = write("[settings]\na=1\n[other]\nb=2\n[Settings]\na=9\nc=3\n");
    TMemIniFile ini(path, TIniTextEncoding::iteUtf8);
    EXPECT_EQ(ini.readString("settings", "a", ""), "1");
    EXPECT_EQ(ini.readString("settings", "c", "none"), "none");
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"settings", "other", "Settings"}));
    ini.updateFile();
    EXPECT_EQ(read(path),
              "\xEF\xBB\xBF[settings]\r\na=1\r\n\r\n[other]\r\nb=2\r\n\r\n[Settings]\r\na=9\r\nc=3\r\n\r\n");
}

TEST_F(TMemIniFileTest, linesAreTrimmedAndSplitAtTheFirstEquals) {
    // Section names, keys and values lose surrounding spaces and tabs while inner runs stay, and
    // only the first "=" splits, so "expr=a=b" has key "expr" and value "a=b".
    const auto path = write("[ s ]\n \t name  =  inner  value \t\nexpr=a=b\n");
    TMemIniFile ini(path);
    EXPECT_EQ(ini.readString("s", "name", ""), "inner  value");
    EXPECT_EQ(ini.readString("s", "expr", ""), "a=b");
    EXPECT_EQ(ini.readSection("s"), (std::vector<std::string>{"name", "expr"}));
}

// Case folding reaches non-ASCII letters, but accents are not stripped: "etat" does not match
// "État". "STRAßE" matches "straße" because only the letters around "ß" differ in case.
TEST_F(TMemIniFileTest, namesIgnoreLetterCaseOfAllLetters) {
    const auto path = write("[Café]\nÉtat=1\nstraße=2\nΣίγμα=3\n");
    TMemIniFile ini(path);
    EXPECT_EQ(ini.readString("CAFÉ", "état", ""), "1");
    EXPECT_EQ(ini.readString("café", "ÉTAT", ""), "1");
    EXPECT_EQ(ini.readString("CAFÉ", "STRAßE", ""), "2");
    EXPECT_EQ(ini.readString("CAFÉ", "ΣΊΓΜΑ", ""), "3");
    EXPECT_TRUE(ini.valueExists("cafÉ", "éTAT"));
    EXPECT_FALSE(ini.valueExists("cafÉ", "etat"));
    // The key takes the caller's spelling, as in the first test, while the section keeps its own
    // spelling "Café".
    ini.writeString("CAFÉ", "ÉTAT", "4");
    EXPECT_EQ(ini.readSectionValues("Café").front(), "ÉTAT=4");
}

// Passing true as the third argument makes names compare exactly: "key" finds the second line and
// "S" finds no section; valueExists is expected to report "KEY" even so.
TEST_F(TMemIniFileTest, aCaseSensitiveFileKeepsNamesApart) {
    const auto path = write("[s]\nKey=1\nkey=2\n");
    TMemIniFile ini(path, TIniTextEncoding::iteDetect, true);
    EXPECT_EQ(ini.readString("s", "key", ""), "2");
    EXPECT_EQ(ini.readString("S", "key", "none"), "none");
    EXPECT_TRUE(ini.valueExists("s", "KEY"));
}

// Lines before the first section header, ";" comments and blank lines are dropped at read time; a
// line without "=" stays as text but is no key, and the trailing "" is the empty line kept after
// the section.
TEST_F(TMemIniFileTest, commentsEmptyLinesAndLinesBeforeTheFirstSectionDisappear) {
    const auto path = write("orphan=1\n; comment\n\n[s]\n;k=1\n\nk=2\nbare line\n");
    TMemIniFile ini(path);
    EXPECT_EQ(ini.getStrings(), (std::vector<std::string>{"[s]", "k=2", "bare line", ""}));
    EXPECT_EQ(ini.readSection("s"), std::vector<std::string>{"k"});
}

TEST_F(TMemIniFileTest, encodingsAndByteOrderMarks) {
    struct TCase {
        std::string bytes;
        TIniTextEncoding encoding;
    };
    // Every case holds the same text, "é€", as UTF-8 with and without a mark, as UTF-16 with
    // either byte order mark, and as UTF-16LE without a mark, where only the explicit encoding
    // says how to read it; the explicit lengths keep the zero bytes that would otherwise end the
    // literals.
    const std::string plain = "[s]\r\nk=é€\r\n";
    const TCase cases[] = {
        {plain, TIniTextEncoding::iteUtf8},
        {"\xEF\xBB\xBF" + plain, TIniTextEncoding::iteUtf8},
        {"\xEF\xBB\xBF" + plain, TIniTextEncoding::iteDetect},
        {plain, TIniTextEncoding::iteDetect},
        {std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0\xE9\0\xAC\x20", 18), TIniTextEncoding::iteDetect},
        {std::string("\xFE\xFF\0[\0s\0]\0\n\0k\0=\0\xE9\x20\xAC", 18), TIniTextEncoding::iteDetect},
        {std::string("[\0s\0]\0\n\0k\0=\0\xE9\0\xAC\x20", 16), TIniTextEncoding::iteUtf16LE},
    };
    for (const TCase& c : cases) {
        const auto path = write(c.bytes);
        TMemIniFile ini(path, c.encoding);
        // Streaming the pointer difference prints the index of the failing case.
        EXPECT_EQ(ini.readString("s", "k", ""), "é€") << &c - cases;
        // Written back in the encoding that was read, and read back the same.
        ini.writeString("s", "k", "ü𝄞");
        ini.updateFile();
        // getEncoding reports the encoding settled at read time, including what iteDetect chose;
        // "𝄞" lies outside the 16-bit range, so UTF-16 has to store it as a surrogate pair.
        TMemIniFile again(path, ini.getEncoding());
        EXPECT_EQ(again.readString("s", "k", ""), "ü𝄞") << &c - cases;
    }
}

// A file that does not exist yet starts empty; writeInteger and writeBool store text, "-3" and
// "1", and a successful updateFile clears the modified flag.
TEST_F(TMemIniFileTest, aDescriptorIsWrittenAsUtf8WithItsMark) {
    TMemIniFile ini(FFolder / "new.ini", TIniTextEncoding::iteUtf8);
    ini.writeString("files", "layer.name", "Grün");
    ini.writeInteger("files", "count", -3);
    ini.writeBool("x", "flag", true);
    ini.updateFile();
    EXPECT_EQ(read(FFolder / "new.ini"),
              "\xEF\xBB\xBF[files]\r\nlayer.name=Grün\r\ncount=-3\r\n\r\n[x]\r\nflag=1\r\n\r\n");
    EXPECT_FALSE(ini.isModified());
}

// Integers accept decimal, "0x"/"0X" and "$" hexadecimal and a sign, and must fit 32 bits:
// "$FFFFFFFF" wraps to -1, while "2147483648", one past INT32_MAX, and "$123456789", nine hex
// digits, fall back to the default 77, as do empty, fractional and trailing-garbage text.
TEST_F(TMemIniFileTest, integersAndBooleans) {
    struct TCase {
        const char* text;
        int32_t expected;
    };
    const TCase cases[] = {{"0X1F", 31},
                           {"0x1f", 31},
                           {"$10", 16},
                           {"-$10", -16},
                           {"$FFFFFFFF", -1},
                           {"2147483647", INT32_MAX},
                           {"-2147483648", INT32_MIN},
                           {"2147483648", 77},
                           {"1.5", 77},
                           {"", 77},
                           {"0x", 77},
                           {"12a", 77},
                           {"$", 77},
                           {"$123456789", 77},
                           {"+5", 5},
                           {"-", 77}};
    TMemIniFile ini(FFolder / "n.ini");
    for (const TCase& c : cases) {
        ini.writeString("s", "k", c.text);
        EXPECT_EQ(ini.readInteger("s", "k", 77), c.expected) << c.text;
    }
    // readBool treats a nonzero number such as "2" as true, and text that is no number, such as
    // "no", yields the default either way.
    ini.writeString("s", "b", "2");
    EXPECT_TRUE(ini.readBool("s", "b", false));
    ini.writeString("s", "b", "no");
    EXPECT_TRUE(ini.readBool("s", "b", true));
    EXPECT_FALSE(ini.readBool("s", "b", false));
}

// The value mixes CR, LF and CRLF breaks with text that would look like a section and a key; after
// a write and a fresh read only section "s" with its two keys exists, and the value returns
// intact.
TEST_F(TMemIniFileTest, lineBreaksInValuesCannotMakeKeysOrSections) {
    const auto path = FFolder / "inject.ini";
    const std::string hostile = "x\r\n[evil]\r\nversion=99\nk=injected\r";
    {
        TMemIniFile ini(path, TIniTextEncoding::iteUtf8);
        ini.writeString("s", "note", hostile);
        ini.writeString("s", "k", "kept");
        ini.updateFile();
    }
    TMemIniFile ini(path, TIniTextEncoding::iteUtf8);
    EXPECT_EQ(ini.readSections(), std::vector<std::string>{"s"});
    EXPECT_EQ(ini.readSection("s"), (std::vector<std::string>{"note", "k"}));
    EXPECT_EQ(ini.readString("s", "note", ""), hostile);
    EXPECT_EQ(ini.readString("s", "k", ""), "kept");
}

TEST_F(TMemIniFileTest, everyValueReadsBackAsWritten) {
    // Values from pieces that the parser, the escapes and the names react to.
    const std::vector<std::string> pieces = {"a",    " ",   "\t",    "\r",   "\n", "\r\n", "\\",
                                             "\\~",  "~",   "=",     "[",    "]",  ";",    "é",
                                             "\x01", "\\n", "\\x20", "\\\\", "\"", "\x7F"};
    // A fixed seed makes the 400 random values the same on every run, so a failure can be
    // replayed.
    std::mt19937 random(20261212);
    // Fixed values cover the empty string, text that already looks like the "\~" marker or an
    // escaped form, spaces at either end or alone, and a lone backslash.
    std::vector<std::string> values = {"", "\\~", "\\~\\x0A", " lead", "trail ", "  ", "\\"};
    for (int i = 0; i < 400; ++i) {
        std::string value;
        const int count = int(random() % 8);
        for (int j = 0; j < count; ++j)
            value += pieces[random() % pieces.size()];
        values.push_back(value);
    }
    const auto path = FFolder / "values.ini";
    {
        TMemIniFile ini(path, TIniTextEncoding::iteUtf8);
        for (size_t i = 0; i < values.size(); ++i)
            ini.writeString("s", "k" + std::to_string(i), values[i]);
        ini.updateFile();
    }
    TMemIniFile ini(path, TIniTextEncoding::iteUtf8);
    // One key per value and a single section show that no value broke its line or opened a new
    // section.
    ASSERT_EQ(ini.readSection("s").size(), values.size());
    EXPECT_EQ(ini.readSections().size(), 1u);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(ini.readString("s", "k" + std::to_string(i), "?"), values[i]) << i;
}

TEST_F(TMemIniFileTest, plainValuesAreStoredAsTheyAre) {
    // What earlier versions wrote (backslashes in paths, "\n" in notes) is
    // not escaped and reads unchanged.
    for (const std::string value : {"C:\\Palettes\\", "line\\nnext", "\\\\server\\share", "a\\xFF", "\\"}) {
        // Values with nothing that needs escaping pass through encodeValue unchanged, and
        // decodeValue leaves them unchanged too, so backslashes already present in files survive.
        EXPECT_EQ(TMemIniFile::encodeValue(value), value);
        EXPECT_EQ(TMemIniFile::decodeValue(value), value);
    }
    // Once escaping is needed the whole value gets the "\~" prefix: "a\r\nb" becomes "\~a\r\nb"
    // with literal backslash escapes, and a trailing space becomes "\x20" so trimming cannot
    // remove it.
    EXPECT_EQ(TMemIniFile::encodeValue("a\r\nb"), "\\~a\\r\\nb");
    EXPECT_EQ(TMemIniFile::encodeValue("a "), "\\~a\\x20");
}

TEST_F(TMemIniFileTest, floatsUseAPointWhateverTheLocale) {
    // With the global locale using ",", writeFloat must still produce "1.5", and each random
    // value, a third of them scaled to tiny magnitudes, must read back exactly equal and without a
    // comma.
    TCommaLocale comma;
    TMemIniFile ini(FFolder / "f.ini", TIniTextEncoding::iteUtf8);
    ini.writeFloat("s", "f", 1.5);
    EXPECT_EQ(ini.readString("s", "f", ""), "1.5");
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    for (int i = 0; i < 200; ++i) {
        const double value = i % 3 == 0 ? spread(random) * 1e-12 : spread(random);
        ini.writeFloat("s", "f", value);
        EXPECT_EQ(ini.readFloat("s", "f", 0.0), value);
        EXPECT_EQ(ini.readString("s", "f", "").find(','), std::string::npos);
    }
    struct TCase {
        const char* text;
        double expected;
    };
    // readFloat accepts "." or a single "," as the decimal separator, an exponent, a leading "+"
    // and surrounding spaces; repeated or mixed separators, "inf", "nan", trailing text and double
    // signs give the default -9.
    const TCase cases[] = {{"1,5", 1.5},   {"-0,25", -0.25}, {"2.5", 2.5},  {"1E3", 1000.0}, {"+4", 4.0},
                           {" 3.5 ", 3.5}, {"1,5,3", -9},    {"1.5,3", -9}, {"abc", -9},     {"", -9},
                           {"inf", -9},    {"nan", -9},      {"1.5x", -9},  {"+-1", -9}};
    for (const TCase& c : cases) {
        ini.writeString("s", "f", c.text);
        EXPECT_EQ(ini.readFloat("s", "f", -9), c.expected) << c.text;
    }
}

TEST_F(TMemIniFileTest, namesThatWouldNotReadBackAreRefused) {
    TMemIniFile ini(FFolder / "names.ini");
    ini.writeString("s", "k", "v");
    // Section names with "]", line breaks or surrounding whitespace, and keys that are empty,
    // contain "=" or control characters, start with ";" or "[" or have surrounding spaces, are
    // refused with std::invalid_argument.
    const std::vector<std::string> badSections = {"a]b", "a\nb", " s", "s ", "s\t"};
    const std::vector<std::string> badKeys = {"", "a=b", "a\rb", " k", "k ", ";k", "[k", "k\x01"};
    for (const std::string& section : badSections)
        EXPECT_THROW(ini.writeString(section, "k", "v"), std::invalid_argument) << section;
    for (const std::string& key : badKeys) {
        EXPECT_THROW(ini.writeString("s", key, "v"), std::invalid_argument) << key;
        // A line is split at its first "=", so only names without one stay bad there.
        if (key.find('=') == std::string::npos) {
            EXPECT_THROW(ini.writeSectionValues("s", {"a=1", key + "=2"}), std::invalid_argument) << key;
        }
    }
    // After every refused call the content still holds only the key written first, so a refused
    // writeSectionValues adds nothing, not even its valid "a=1".
    EXPECT_EQ(ini.getStrings(), (std::vector<std::string>{"[s]", "k=v", ""}));
}

// writeSectionValues drops all old lines of the section and keeps the given lines in order; a line
// without "=" such as "bare" stays but is no key, a value with a line break reads back whole, and
// a new section is appended after the others.
TEST_F(TMemIniFileTest, sectionValuesAreReplacedInOneStep) {
    TMemIniFile ini(FFolder / "sv.ini");
    ini.writeString("files", "old", "1");
    ini.writeString("other", "k", "2");
    ini.writeSectionValues("files", {"frame.1=a.png", "Frame.2=b\nc", "bare"});
    EXPECT_EQ(ini.readSection("files"), (std::vector<std::string>{"frame.1", "Frame.2"}));
    EXPECT_EQ(ini.readString("files", "frame.2", ""), "b\nc");
    EXPECT_EQ(ini.readString("files", "old", "gone"), "gone");
    EXPECT_EQ(ini.readSectionValues("files"),
              (std::vector<std::string>{"frame.1=a.png", "Frame.2=b\nc", "bare"}));
    ini.writeSectionValues("new", {"x=1"});
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"files", "other", "new"}));
}

// Only the first matching key is deleted, so "2" becomes the answer; eraseSection("A") removes the
// first section that matches, which is "[a]", leaving "[A]" to answer "3"; clear removes every
// section.
TEST_F(TMemIniFileTest, deleteEraseAndClear) {
    const auto path = write("[a]\nk=1\nk=2\n[b]\nx=1\n[A]\nk=3\n");
    TMemIniFile ini(path);
    EXPECT_FALSE(ini.isModified());
    ini.deleteKey("a", "K");
    EXPECT_EQ(ini.readString("a", "k", ""), "2");
    EXPECT_TRUE(ini.isModified());
    ini.eraseSection("A");
    EXPECT_EQ(ini.readString("a", "k", ""), "3");
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"b", "A"}));
    ini.clear();
    EXPECT_TRUE(ini.readSections().empty());
    EXPECT_EQ(ini.readString("b", "x", "none"), "none");
}

// Random edits answered like a plain list searched from its start, which is
// what the hash indexes stand in for.
TEST_F(TMemIniFileTest, indexedLookupsAgreeWithALinearSearch) {
    // Model kept as a vector searched from the front with ASCII-only upper-casing, which suffices
    // because every name used is ASCII; section and read mirror the first-match rules of
    // TMemIniFile.
    struct TReference {
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
        static std::string up(std::string s) {
            for (char& c : s)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            return s;
        }
        auto section(const std::string& name) {
            return std::find_if(sections.begin(), sections.end(),
                                [&](const auto& s) { return up(s.first) == up(name); });
        }
        std::string read(const std::string& s, const std::string& k) {
            auto sec = section(s);
            if (sec == sections.end()) return "<none>";
            for (const auto& [name, value] : sec->second)
                if (up(name) == up(k)) return value;
            return "<none>";
        }
    } reference;
    TMemIniFile ini(FFolder / "ref.ini");
    std::mt19937 random(99);
    const std::vector<std::string> names = {"a", "A", "b", "key", "KEY", "Key2", "c"};
    // Each step picks a section from "a", "A" and "b", so two spellings collide, and a key from
    // all names; cases 0 to 2 write, 3 deletes, 4 erases the section one time in ten, and 5 does
    // nothing.
    for (int step = 0; step < 3000; ++step) {
        const std::string s = names[random() % 3];
        const std::string k = names[random() % names.size()];
        switch (random() % 6) {
        case 0:
        case 1:
        case 2: {
            const std::string value = std::to_string(step);
            ini.writeString(s, k, value);
            auto sec = reference.section(s);
            // A section that no spelling matches yet is appended at the end of the model.
            if (sec == reference.sections.end()) {
                reference.sections.push_back({s, {}});
                sec = reference.sections.end() - 1;
            }
            auto line = std::find_if(sec->second.begin(), sec->second.end(), [&](const auto& l) {
                return TReference::up(l.first) == TReference::up(k);
            });
            if (line == sec->second.end())
                sec->second.push_back({k, value});
            else
                line->second = value;
            break;
        }
        case 3: {
            ini.deleteKey(s, k);
            auto sec = reference.section(s);
            if (sec != reference.sections.end()) {
                auto line = std::find_if(sec->second.begin(), sec->second.end(), [&](const auto& l) {
                    return TReference::up(l.first) == TReference::up(k);
                });
                if (line != sec->second.end()) sec->second.erase(line);
            }
            break;
        }
        case 4:
            if (random() % 10 == 0) {
                ini.eraseSection(s);
                auto sec = reference.section(s);
                if (sec != reference.sections.end()) reference.sections.erase(sec);
            }
            break;
        default:
            break;
        }
        // After every step all pairs from three sections, including "c", which is never written,
        // must agree, so a lookup that drifts from the model fails at the step that caused it.
        for (const char* rs : {"a", "B", "c"})
            for (const std::string& rk : names)
                ASSERT_EQ(ini.readString(rs, rk, "<none>"), reference.read(rs, rk)) << "step " << step;
    }
}

TEST_F(TMemIniFileTest, aMissingFileIsEmptyAndHostileFilesGiveClearErrors) {
    // A missing file and an empty path both give an empty store rather than an error.
    EXPECT_TRUE(TMemIniFile(FFolder / "missing.ini").readSections().empty());
    EXPECT_TRUE(TMemIniFile({}).readSections().empty());

    struct TCase {
        std::string bytes;
        TIniTextEncoding encoding;
        const char* fault;
    };
    // Each case is malformed UTF-8 or UTF-16; the message must name both its fault and the file's
    // path.
    const TCase cases[] = {
        {"[s]\nk=\xC3", TIniTextEncoding::iteUtf8, "not valid UTF-8"},
        {"[s]\nk=\xC0\xAF", TIniTextEncoding::iteDetect, "not valid UTF-8"},
        {"[s]\nk=\xED\xA0\x80", TIniTextEncoding::iteUtf8, "not valid UTF-8"},
        {std::string("\xFF\xFE[\0s", 5), TIniTextEncoding::iteDetect, "middle of a character"},
        {std::string("\xFF\xFE\x00\xD8", 4), TIniTextEncoding::iteDetect, "unpaired surrogate"},
        {std::string("\xFF\xFE\x00\xDC\x41\x00", 6), TIniTextEncoding::iteDetect, "unpaired surrogate"},
    };
    for (const TCase& c : cases) {
        const auto path = write(c.bytes, "hostile.ini");
        const std::string error = readError(path, c.encoding);
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    }
    // A directory with the file's name is refused with its own message instead of being read.
    std::filesystem::create_directory(FFolder / "folder.ini");
    EXPECT_NE(readError(FFolder / "folder.ini", TIniTextEncoding::iteUtf8).find("no regular file"),
              std::string::npos);
}

TEST_F(TMemIniFileTest, aHugeLineIsRefused) {
    // "k=" plus kMaxLineLength characters, kMaxLineLength + 2 in all, is refused, and the message
    // counts lines from 1; "k=" plus kMaxLineLength - 2 gives exactly kMaxLineLength and is read
    // in full.
    const auto path = write("[s]\nk=" + std::string(TMemIniFile::kMaxLineLength, 'x') + "\n");
    EXPECT_NE(readError(path, TIniTextEncoding::iteUtf8).find("line 2 is longer"), std::string::npos);
    const auto fits = write("[s]\nk=" + std::string(TMemIniFile::kMaxLineLength - 2, 'x') + "\n");
    EXPECT_EQ(TMemIniFile(fits).readString("s", "k", "").size(), TMemIniFile::kMaxLineLength - 2);
}

// Renaming to a path inside folders that do not exist makes updateFile throw std::runtime_error;
// the modified flag stays set and the original file keeps its old bytes.
TEST_F(TMemIniFileTest, aFailedWriteLeavesTheFileAndRaises) {
    const auto path = write("[s]\nk=old\n");
    TMemIniFile ini(path);
    ini.writeString("s", "k", "new");
    ini.rename(FFolder / "no" / "such" / "folder.ini", false);
    EXPECT_THROW(ini.updateFile(), std::runtime_error);
    EXPECT_TRUE(ini.isModified());
    EXPECT_EQ(read(path), "[s]\nk=old\n");
    // After renaming back with true as the second argument, reads answer "old", the content on
    // disk, instead of the unsaved "new".
    ini.rename(path, true);
    EXPECT_EQ(ini.readString("s", "k", ""), "old");
}
