/*
 * Exercises TIniFile on real files in a scratch folder. It covers reading sections and keys
 * without regard to case, writing that keeps unrelated lines in place, refusing names that would
 * not read back, erasing sections, and raising exceptions for paths that cannot be read or
 * written. Each test first writes the file through the fixture and then opens a TIniFile on it.
 * Changes reach the disk only through updateFile, so read() after that call shows the exact text
 * produced.
 */
#include "platform/apIniFile.h"

#include "support/qvTestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch folder, and write and read replace and return the whole of
// test.ini in it.
class TIniFileTest : public ::testing::Test {
protected:
    void write(const std::string& content) { qvtest::writeTextFile(file, content); }
    std::string read() { return qvtest::readTextFile(file); }

    qvtest::TScratchFolder scratch{"qv_ini"};
    const fs::path folder = scratch.path();
    const fs::path file = folder / "test.ini";
};

TEST_F(TIniFileTest, readsSectionsAndKeysIgnoringCase) {
    // The comment line comes before any section and "junk line" has no "=". The key alpha appears
    // twice, and the first value, 1, is the one expected. It is listed once, and its trailing
    // blank is trimmed. The quotes around Beta's value are dropped, and "[ second ]" matches
    // "Second".
    write("\xEF\xBB\xBF; comment\r\n[First]\r\nalpha = 1 \r\nBeta=\"quoted text\"\r\nalpha=2\r\n"
          "junk line\r\n[ second ]\r\ngamma=-7\r\nnumber=12abc\r\n");
    TIniFile ini(file);
    EXPECT_TRUE(ini.sectionExists("FIRST"));
    EXPECT_TRUE(ini.sectionExists("Second"));
    EXPECT_FALSE(ini.sectionExists("third"));
    EXPECT_EQ(ini.readSection("first"), (std::vector<std::string>{"alpha", "Beta"}));
    EXPECT_EQ(ini.readString("first", "ALPHA", "x"), "1");
    EXPECT_EQ(ini.readString("first", "beta", "x"), "quoted text");
    EXPECT_EQ(ini.readString("first", "gamma", "x"), "x");
    EXPECT_EQ(ini.readInteger("second", "gamma", 0), -7);
    // "12abc" is not a whole integer, so the default 5 is returned.
    EXPECT_EQ(ini.readInteger("second", "number", 5), 5);
    EXPECT_TRUE(ini.readSection("missing").empty());
}

TEST_F(TIniFileTest, writingKeepsOtherLines) {
    write("; keep me\n[A]\nx=1\ny=2\n\n[B]\nz=3\n");
    TIniFile ini(file);
    // Lower-case "a" finds section A, and X replaces x on its own line with the new spelling. The
    // key new goes after y but before the blank line, and section C is appended at the end.
    ini.writeInteger("a", "X", 10);
    ini.writeString("A", "new", "v");
    ini.writeString("C", "w", "4");
    ini.updateFile();
    EXPECT_EQ(read(), "; keep me\n[A]\nX=10\ny=2\nnew=v\n\n[B]\nz=3\n[C]\nw=4\n");
    // A line break in a value is refused at once.
    EXPECT_THROW(ini.writeString("A", "bad", "line\nbreak"), std::invalid_argument);

    // A file that does not exist yet opens empty and is created by updateFile.
    TIniFile fresh(folder / "new.ini");
    EXPECT_FALSE(fresh.sectionExists("A"));
    fresh.writeInteger("S", "k", 1);
    fresh.updateFile();
    EXPECT_EQ(TIniFile(folder / "new.ini").readInteger("s", "K", 0), 1);
}

TEST_F(TIniFileTest, unwritableOrUnreadableFilesRaise) {
    // The folder itself is not a file that can be read, so the constructor throws.
    EXPECT_THROW(TIniFile{folder}, std::runtime_error);
    // A link to itself is no missing file.
    fs::create_symlink("loop.ini", folder / "loop.ini");
    // The link points to itself and cannot be resolved, so the constructor throws instead of
    // treating the file as missing.
    EXPECT_THROW(TIniFile{folder / "loop.ini"}, std::runtime_error);
    // Opening a file in a folder that does not exist succeeds; only updateFile fails.
    TIniFile ini(folder / "missing" / "x.ini");
    ini.writeInteger("S", "k", 1);
    EXPECT_THROW(ini.updateFile(), std::runtime_error);
}

TEST_F(TIniFileTest, arbitraryBytesReadWithoutHarm) {
    // The fixed seed makes every run produce the same 50 contents.
    std::mt19937 random(12);
    for (int round = 0; round < 50; ++round) {
        std::string content;
        const int size = static_cast<int>(random() % 400);
        const std::string pieces[] = {"[", "]", "=", "\n", "\r", ";", " ", "\"", "S", "k", "1"};
        for (int i = 0; i < size; ++i)
            content += (random() % 2) ? pieces[random() % std::size(pieces)] : std::string(1, char(random()));
        write(content);
        TIniFile ini(file);
        for (const std::string& name : ini.readSection("S"))
            (void)ini.readInteger("S", name, 0);
        // Whatever the content parsed into, a written value must read back at once, before any
        // updateFile.
        ini.writeInteger("S", "k", 2);
        EXPECT_EQ(ini.readInteger("S", "k", 0), 2);
    }
}

TEST_F(TIniFileTest, namesThatWouldNotReadBackAreRefused) {
    write("[A]\nx=1\n");
    TIniFile ini(file);
    struct Case {
        std::string section, key;
    };
    // The refused sections contain "]", a line break, or a leading or trailing blank. The refused
    // keys contain "=" or a line break, are empty, start with ";" or "[", or start with a blank.
    const Case refused[] = {
        {"a]b", "k"}, {"a\nb", "k"}, {"a\rb", "k"}, {" A", "k"}, {"A ", "k"},  {"A", "k=v"},
        {"A", "k\n"}, {"A", "k\rv"}, {"A", ""},     {"A", ";k"}, {"A", "[k]"}, {"A", " k"},
    };
    for (const Case& c : refused) {
        EXPECT_THROW(ini.writeString(c.section, c.key, "v"), std::invalid_argument)
            << c.section << "/" << c.key;
        EXPECT_THROW(ini.writeInteger(c.section, c.key, 1), std::invalid_argument)
            << c.section << "/" << c.key;
        // Reading such a name finds nothing and never raises.
        EXPECT_NO_THROW({
            EXPECT_EQ(ini.readString(c.section, c.key, "d"), "d");
            EXPECT_EQ(ini.readInteger(c.section, c.key, 7), 7);
            (void)ini.readSection(c.section);
            (void)ini.sectionExists(c.section);
        });
    }
    ini.updateFile();
    // None of the refused writes left anything to save.
    EXPECT_EQ(read(), "[A]\nx=1\n");
    // Names with blanks, "=" in the value and "]" in a key are fine.
    ini.writeString("Some Section", "a key]", "v=w");
    ini.updateFile();
    TIniFile reread(file);
    // The mixed-case names read back without regard to case, and the "=" inside the value
    // survives.
    EXPECT_EQ(reread.readString("some section", "A KEY]", ""), "v=w");
}

TEST_F(TIniFileTest, erasesASectionWithItsKeys) {
    write("[A]\nx=1\n\n[B]\ny=2\n[a]\nz=3\n");
    TIniFile ini(file);
    // Erasing "a" removes both [A] and [a] with all their keys, and the blank line that followed
    // [A]'s key goes as well.
    ini.eraseSection("a");
    ini.updateFile();
    EXPECT_EQ(read(), "[B]\ny=2\n");
}

TEST_F(TIniFileTest, writesThroughALinkAndNeverThroughAPlantedTemporaryName) {
    const fs::path real = folder / "real.ini";
    const fs::path victim = folder / "victim";
    qvtest::writeTextFile(real, "[A]\nx=1\n");
    qvtest::writeTextFile(victim, "precious");
    fs::create_symlink(real, file);
    // The temporary name test.ini.tmp is a link to victim. The update must not write through it,
    // test.ini must stay a link, and real must receive the new key.
    fs::create_symlink(victim, file.string() + ".tmp");
    TIniFile ini(file);
    ini.writeInteger("A", "y", 2);
    ini.updateFile();
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(qvtest::readTextFile(real), "[A]\nx=1\ny=2\n");
    EXPECT_EQ(qvtest::readTextFile(victim), "precious");
}

} // namespace
} // namespace qv
