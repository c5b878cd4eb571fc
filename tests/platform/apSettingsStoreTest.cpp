/*
 * Tests TSettingsStore, which keeps keyed text and number values in settings.ini files under the
 * fixture's folder, both directly and through TRegistryIniFile and TRegistryTools. Most tests
 * write through one store, persist with updateFile or flush, and then open a fresh store on the
 * same folder so the checks see only what reached the files. The cases cover letter case, number
 * parsing, escaping of awkward texts, copying and deleting key trees, rejected names, and damaged
 * or unreadable files. They also cover merging with other instances and processes, linked files,
 * and temporary files left behind by writers.
 */
#include "platform/apSettingsStore.h"
#include "platform/apRegistryTools.h"
#include "support/qvSettingsFolderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qv;

namespace {

// The tests that look at disk expect this key's values in a settings.ini inside the folder formed
// by the two path parts after \Software; deeper keys such as kKey\Preferences appear to it as
// sections of that file.
const std::string kKey = "\\Software\\Brantel\\Quillavine 8";

} // namespace

using TSettingsStoreTest = qvtest::TSettingsFolderTest;

// The inner scope ends the first store before the second one is built, so the second store has to
// read the file.
TEST_F(TSettingsStoreTest, readsKeysWrittenInOtherLetterCase) {
    {
        TSettingsStore store(FFolder);
        TRegistryIniFile ini(kKey, store);
        ini.writeString("Preferences", "DefaultZoom", "8");
        ini.writeNumber("Hints", "askSaveResult", 6);
        ini.updateFile();
    }
    EXPECT_TRUE(fs::exists(FFolder / "Brantel" / "Quillavine 8" / "settings.ini"));
    TSettingsStore store(FFolder);
    // The key path, section and value names all differ in letter case from the writer's, yet the
    // fresh store must find the same folder and entries.
    TRegistryIniFile ini("\\SOFTWARE\\brantel\\QUILLAVINE 8", store);
    EXPECT_EQ(ini.readInteger("preferences", "defaultzoom", 1), 8);
    EXPECT_EQ(ini.readNumber("HINTS", "ASKSAVERESULT"), std::optional<uint32_t>(6));
    // Writing in other letters replaces the value and keeps the first spelling.
    ini.writeString("PREFERENCES", "DEFAULTZOOM", "4");
    // Exactly one name is listed, so the upper-case write replaced the existing entry instead of
    // adding a second one.
    EXPECT_EQ(ini.readSection("Preferences"), std::vector<std::string>{"DefaultZoom"});
    EXPECT_EQ(ini.readString("Preferences", "DefaultZoom", ""), "4");
}

TEST_F(TSettingsStoreTest, readsDefaultsForMissingOrNonNumericValues) {
    TSettingsStore store(FFolder);
    TRegistryIniFile ini(kKey, store);
    ini.writeString("Preferences", "DefaultZoom", "8x");
    ini.writeString("Preferences", "Big", "99999999999");
    ini.writeString("Preferences", "Neg", "-17");
    ini.writeBool("Preferences", "On", true);
    // A trailing non-digit makes the whole text invalid as a number, so the default 8 comes back
    // rather than a partial parse.
    EXPECT_EQ(ini.readInteger("Preferences", "DefaultZoom", 8), 8);
    // 99999999999 does not fit a 32-bit int, so the default 3 is returned instead of a wrapped
    // value.
    EXPECT_EQ(ini.readInteger("Preferences", "Big", 3), 3);
    EXPECT_EQ(ini.readInteger("Preferences", "Neg", 0), -17);
    EXPECT_EQ(ini.readInteger("Preferences", "Missing", 5), 5);
    // writeBool stores true as the text "1".
    EXPECT_EQ(ini.readString("Preferences", "On", ""), "1");
    // Any nonzero integer text, -17 included, reads as true.
    EXPECT_TRUE(ini.readBool("Preferences", "Neg", false));
    EXPECT_FALSE(ini.readBool("Preferences", "DefaultZoom", false));
    // readNumber gives an unsigned 32-bit value, and this text value yields nothing.
    EXPECT_EQ(ini.readNumber("Preferences", "Neg"), std::nullopt);
}

// Each text contains something a line-based ini format could misread: separators, quotes,
// backslashes, line breaks, a tab, a bracketed header, control bytes or non-ASCII letters. Each
// one must come back unchanged after being written to disk and read again.
TEST_F(TSettingsStoreTest, keepsAwkwardTextsThroughTheFile) {
    const std::string texts[] = {"",
                                 " lead and trail ",
                                 "a=b;c",
                                 "quote \" and \\ back",
                                 "two\r\nlines",
                                 "tab\there",
                                 "[not a section]",
                                 "\x01\x7f",
                                 "Grüße ✓"};
    {
        TSettingsStore store(FFolder);
        TRegistryIniFile ini(kKey, store);
        int i = 0;
        for (const std::string& text : texts)
            ini.writeString("Misc", "v" + std::to_string(i++), text);
        // Value names need escaping too, here an equals sign and a quote.
        ini.writeString("Misc", "name with = and \"", "x");
        ini.updateFile();
    }
    TSettingsStore store(FFolder);
    TRegistryIniFile ini(kKey, store);
    int i = 0;
    for (const std::string& text : texts)
        EXPECT_EQ(ini.readString("Misc", "v" + std::to_string(i++), "?"), text);
    EXPECT_EQ(ini.readString("Misc", "name with = and \"", "?"), "x");
}

// Uses the global store, and a store opened on FFolder must then see its writes, so the global
// store writes under the fixture folder here.
TEST_F(TSettingsStoreTest, copiesAndDeletesKeyTrees) {
    TSettingsStore& store = TSettingsStore::global();
    const std::string v7 = "\\Software\\Brantel\\Quillavine 7";
    const std::string v8 = kKey;
    store.writeText(v7 + "\\Preferences", "DefaultZoom", "6");
    store.writeText(v7 + "\\WindowLayouts\\Big", "Left", "10");
    store.writeNumber(v7 + "\\Hints", "fooResult", 7);
    store.writeText(v7, "RootValue", "r");
    // An empty key holds no values, but it must still be carried over by the copy.
    store.createKey(v7 + "\\Empty");
    // This stale value in the target has to vanish, because removeData clears the whole target key
    // before the copy.
    store.writeText(v8 + "\\Preferences", "Stale", "1");

    // Removing the key removes its settings file as well as the in-memory key.
    TRegistryTools::removeData(TRegistryRoot::rrCurrentUser, "\\Software\\Brantel\\Quillavine 8");
    EXPECT_FALSE(store.keyExists(v8));
    EXPECT_FALSE(fs::exists(FFolder / "Brantel" / "Quillavine 8" / "settings.ini"));

    // Copies the whole tree, including root values, number values, nested keys and the empty key.
    TRegistryTools::copyStructure(TRegistryRoot::rrCurrentUser, v7, TRegistryRoot::rrCurrentUser, v8);

    // A fresh store reads only from the files, so these checks prove that the copy reached disk.
    TSettingsStore reread(FFolder);
    EXPECT_EQ(reread.readValue(v8 + "\\preferences", "DefaultZoom")->text, "6");
    // Letter case differs from the source spelling in both the key path and the value name.
    EXPECT_EQ(reread.readValue(v8 + "\\WindowLayouts\\BIG", "left")->text, "10");
    EXPECT_EQ(reread.readValue(v8 + "\\Hints", "fooResult")->number, 7u);
    EXPECT_EQ(reread.readValue(v8, "RootValue")->text, "r");
    EXPECT_TRUE(reread.keyExists(v8 + "\\Empty"));
    // Stale did not come back, which shows the copy did not merge into leftovers in the target.
    EXPECT_FALSE(reread.readValue(v8 + "\\Preferences", "Stale").has_value());
    // The source is untouched.
    EXPECT_EQ(reread.readValue(v7 + "\\Preferences", "DefaultZoom")->text, "6");

    // Deleting a sub-tree leaves its siblings.
    reread.deleteKey(v8 + "\\windowlayouts");
    EXPECT_FALSE(reread.keyExists(v8 + "\\WindowLayouts\\Big"));
    EXPECT_TRUE(reread.keyExists(v8 + "\\Hints"));
    // Copying a missing source changes nothing.
    EXPECT_FALSE(reread.copyKey(v8 + "\\Nothing", v8 + "\\Other"));
    EXPECT_FALSE(reread.keyExists(v8 + "\\Other"));
}

// The destination lies inside the source. The expected result is a copy of A's values only, with
// no nested Copy, so the copy must take its snapshot of the source before the destination exists
// instead of descending into what it is creating.
TEST_F(TSettingsStoreTest, copiesIntoItsOwnSubKeyWithoutRunningAway) {
    TSettingsStore store(FFolder);
    store.writeText(kKey + "\\A", "x", "1");
    ASSERT_TRUE(store.copyKey(kKey + "\\A", kKey + "\\A\\Copy"));
    EXPECT_EQ(store.readValue(kKey + "\\A\\Copy", "x")->text, "1");
    EXPECT_TRUE(store.subKeyNames(kKey + "\\A\\Copy").empty());
}

// The test expects invalid_argument for a ".." part anywhere, for a key too shallow to name a
// settings folder, and for a name holding ']', which would end a section header early.
TEST_F(TSettingsStoreTest, rejectsKeyNamesThatLeaveTheFolder) {
    TSettingsStore store(FFolder);
    EXPECT_THROW(store.writeText("\\Software\\..\\x", "a", "b"), std::invalid_argument);
    EXPECT_THROW(store.writeText("\\Software\\Brantel\\..", "a", "b"), std::invalid_argument);
    EXPECT_THROW(store.writeText("\\Software\\Brantel", "a", "b"), std::invalid_argument);
    EXPECT_THROW(store.writeText(kKey + "\\bad]name", "a", "b"), std::invalid_argument);
}

TEST_F(TSettingsStoreTest, survivesCorruptFilesAndWritesAtomically) {
    fs::path folder = FFolder / "Brantel" / "Quillavine 8";
    fs::create_directories(folder);
    {
        std::ofstream out(folder / "settings.ini", std::ios::binary);
        // Each line tests one kind of damage. "[Preferences" is an unclosed header, so "a" belongs
        // to no readable section. "c" is a dword with non-hex digits. "d" has an unterminated
        // quote. "e" is a valid hex dword. There is a bare garbage line, "f" holds an unknown \q
        // escape, and a header contains a control byte.
        out << "[Preferences\n\"a\"=\"1\"\n[Good]\n\"b\"=\"2\"\n\"c\"=dword:zz\n\"d\"=\"unterminated\n"
               "\"e\"=dword:0000000A\ngarbage line\n\"f\"=\"x\\q\"\n[\x01]\n\"g\"=\"3\"\n";
        // NUL and two high bytes end the file, so the parser must also cope with binary trailing
        // data.
        out.write("\0\xff\xfe", 3);
    }
    TSettingsStore store(FFolder);
    TRegistryIniFile ini(kKey, store);
    // The unclosed header makes "a" unreachable, so the default "?" comes back.
    EXPECT_EQ(ini.readString("Preferences", "a", "?"), "?");
    EXPECT_EQ(ini.readString("Good", "b", "?"), "2");
    EXPECT_FALSE(ini.valueExists("Good", "c"));
    EXPECT_FALSE(ini.valueExists("Good", "d"));
    // The dword 0000000A is read as hex, giving 10.
    EXPECT_EQ(ini.readInteger("Good", "e", 0), 10);
    EXPECT_FALSE(ini.valueExists("Good", "f"));
    ini.writeString("Good", "h", "4");
    // Rewriting after a damaged read must succeed and keep the readable entries.
    ini.updateFile();
    // No temporary file is left beside the settings file and its lock file.
    std::vector<std::string> names;
    // Only the settings file and its lock may remain, so the new content must have been written to
    // a temporary file and renamed over the old one.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"settings.ini", "settings.ini.lock"}));
    EXPECT_NE(qvtest::readTextFile(folder / "settings.ini").find("\"h\"=\"4\""), std::string::npos);
}

// The TRegistryIniFile is built from a key alone, and the test expects its value to land under
// FFolder.
TEST_F(TSettingsStoreTest, globalStoreFollowsXdgConfigHome) {
    {
        TRegistryIniFile ini(kKey);
        ini.writeString("Updater", "errors", "2");
    }
    EXPECT_TRUE(fs::exists(FFolder / "Brantel" / "Quillavine 8" / "settings.ini"));
}

namespace {

// The settings.ini path that kKey maps to under a given configuration folder.
fs::path settingsFileIn(const fs::path& configFolder) {
    return configFolder / "Brantel" / "Quillavine 8" / "settings.ini";
}

// Opens files until the process may open no more; closes them when it ends.
class TDescriptorExhaustion {
public:
    // The soft limit is lowered to at most 256 so that the loop below ends quickly. The loop then
    // opens /dev/null until open fails, which leaves no descriptor free for the store.
    TDescriptorExhaustion() {
        ::getrlimit(RLIMIT_NOFILE, &FOld);
        rlimit lower = FOld;
        lower.rlim_cur = std::min<rlim_t>(FOld.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &lower);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            FDescriptors.push_back(fd);
        }
    }
    // Closes every held descriptor, then restores the original limits.
    ~TDescriptorExhaustion() {
        for (int fd : FDescriptors)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &FOld);
    }

private:
    // The limits in force before construction, restored by the destructor.
    rlimit FOld{};
    // Every descriptor the constructor opened, so that each one can be closed.
    std::vector<int> FDescriptors;
};

} // namespace

TEST_F(TSettingsStoreTest, aFileThatCouldNotBeReadKeepsItsValuesWhenWritten) {
    {
        TSettingsStore store(FFolder);
        store.writeText(kKey + "\\Preferences", "kept", "1");
        // flush puts "kept" on disk before a second store reads it.
        store.flush();
    }
    // This store has not read the file yet, so its first read happens while no descriptor is free.
    TSettingsStore store(FFolder);
    std::optional<TSettingsValue> readWhileExhausted;
    std::string readError;
    {
        // "Too many open files" while the file is first read.
        TDescriptorExhaustion exhaustion;
        // The failed read yields no value.
        readWhileExhausted = store.readValue(kKey + "\\Preferences", "kept");
        // The reported error names the settings file.
        readError = store.getReadError(kKey);
    }
    EXPECT_FALSE(readWhileExhausted.has_value());
    EXPECT_NE(readError.find("settings.ini"), std::string::npos);

    // The file is not taken for empty: the change joins what it holds.
    store.writeText(kKey + "\\Preferences", "added", "2");
    store.flush();
    // A successful flush clears the stored read error.
    EXPECT_EQ(store.getReadError(kKey), "");
    TSettingsStore reread(FFolder);
    EXPECT_EQ(reread.readValue(kKey + "\\Preferences", "kept")->text, "1");
    EXPECT_EQ(reread.readValue(kKey + "\\Preferences", "added")->text, "2");
}

// A directory stands where settings.ini should be. Reads give defaults and report an error, and
// writes throw while leaving the directory and its contents in place.
TEST_F(TSettingsStoreTest, aFolderInPlaceOfTheFileIsReportedAndKept) {
    const fs::path file = settingsFileIn(FFolder);
    fs::create_directories(file / "inside");
    TSettingsStore store(FFolder);
    TRegistryIniFile ini(kKey, store);
    EXPECT_EQ(ini.readString("Preferences", "x", "default"), "default");
    EXPECT_NE(store.getReadError(kKey), "");
    ini.writeString("Preferences", "x", "1");
    EXPECT_THROW(ini.updateFile(), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    // The pending change survives a failed updateFile, so the second call tries again and fails
    // the same way.
    EXPECT_THROW(ini.updateFile(), std::runtime_error);

    // A settings file that is a link to itself cannot be read either.
    const std::string otherKey = "\\Software\\Brantel\\Looped";
    fs::create_directories(FFolder / "Brantel" / "Looped");
    // The relative target names the link itself, so following it loops.
    fs::create_symlink("settings.ini", FFolder / "Brantel" / "Looped" / "settings.ini");
    EXPECT_FALSE(store.readValue(otherKey, "x").has_value());
    EXPECT_NE(store.getReadError(otherKey), "");
    store.writeText(otherKey, "x", "1");
    EXPECT_THROW(store.flush(), std::runtime_error);
    EXPECT_TRUE(fs::is_symlink(FFolder / "Brantel" / "Looped" / "settings.ini"));
    // Removes the directory so the folder is left as the test found it.
    fs::remove_all(file);
    // A missing file is no error.
    EXPECT_EQ(store.getReadError("\\Software\\Brantel\\Other"), "");
}

// Two stores on one folder. The second store writes after the first has read the file, so the
// first store's cached copy is out of date when it flushes.
TEST_F(TSettingsStoreTest, changesJoinWhatAnotherInstanceWroteMeanwhile) {
    TSettingsStore mine(FFolder);
    mine.writeText(kKey + "\\Misc", "shared", "mine");
    mine.writeText(kKey + "\\Misc", "gone", "x");
    mine.writeText(kKey + "\\Old", "v", "1");
    mine.flush();

    TSettingsStore other(FFolder);
    other.writeText(kKey + "\\Misc", "theirs", "2");
    other.writeText(kKey + "\\Misc", "shared", "theirs");
    other.flush();

    // This instance still holds the file as it read it; its own changes are
    // applied to the file as it is now, and nothing else of it is undone.
    mine.writeText(kKey + "\\Misc", "own", "3");
    // deleteValue returns true because "gone" existed in this store's view.
    EXPECT_TRUE(mine.deleteValue(kKey + "\\Misc", "gone"));
    mine.deleteKey(kKey + "\\Old");
    // Only this store's own changes are replayed onto the current file. "own" is added, "gone" and
    // Old are removed, and "shared" keeps the other store's value because this store did not write
    // it again.
    mine.flush();

    TSettingsStore reread(FFolder);
    EXPECT_EQ(reread.readValue(kKey + "\\Misc", "theirs")->text, "2");
    EXPECT_EQ(reread.readValue(kKey + "\\Misc", "shared")->text, "theirs");
    EXPECT_EQ(reread.readValue(kKey + "\\Misc", "own")->text, "3");
    EXPECT_FALSE(reread.readValue(kKey + "\\Misc", "gone").has_value());
    EXPECT_FALSE(reread.keyExists(kKey + "\\Old"));
    // After its flush the instance sees the other's values too.
    EXPECT_EQ(mine.readValue(kKey + "\\Misc", "theirs")->text, "2");
}

// Each of two child processes writes 200 values under its own key, plus a marker under a key both
// share, and flushes after every pair of writes. For all 400 pairs to survive, each flush must
// merge with the other process's latest file.
TEST_F(TSettingsStoreTest, twoProcessesWritingAtOnceLoseNothing) {
    constexpr int kValues = 200;
    // The pipe works as a start gate: a child's read blocks until every write end is closed.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            ::close(start[1]);
            char go;
            // Both begin together, once the parent closes the pipe.
            while (::read(start[0], &go, 1) < 0 && errno == EINTR) {
            }
            int status = 0;
            // Any exception becomes exit status 1, which the parent checks.
            try {
                TSettingsStore store(FFolder);
                for (int i = 0; i < kValues; ++i) {
                    store.writeText(kKey + "\\Process" + std::to_string(child), "v" + std::to_string(i),
                                    std::to_string(i * 7 + child));
                    store.writeText(kKey + "\\Shared", "p" + std::to_string(child) + "_" + std::to_string(i),
                                    "1");
                    // Flushing after each pair maximises the interleaving with the other process.
                    store.flush();
                }
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Both children must exit normally with status 0, which means no exception was thrown
        // while writing.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TSettingsStore reread(FFolder);
    int found = 0;
    for (int child = 0; child < 2; ++child) {
        for (int i = 0; i < kValues; ++i) {
            const auto own =
                reread.readValue(kKey + "\\Process" + std::to_string(child), "v" + std::to_string(i));
            const auto shared =
                reread.readValue(kKey + "\\Shared", "p" + std::to_string(child) + "_" + std::to_string(i));
            // A pair counts only if the process value has its exact text, i * 7 + child, and the
            // matching shared marker exists.
            if (own && own->text == std::to_string(i * 7 + child) && shared) ++found;
        }
    }
    // 2 * kValues = 400 pairs expected.
    EXPECT_EQ(found, 2 * kValues);
}

// The settings file is a symbolic link into another folder. Writing must go to the link's target
// and leave the link in place instead of replacing it with a plain file.
TEST_F(TSettingsStoreTest, aLinkedSettingsFileIsWrittenThroughItsLink) {
    const fs::path file = settingsFileIn(FFolder);
    fs::create_directories(file.parent_path());
    fs::create_directories(FFolder / "dotfiles");
    const fs::path real = FFolder / "dotfiles" / "quillavine.ini";
    qvtest::writeTextFile(real, "[Misc]\n\"a\"=\"1\"\n");
    // Links settings.ini to the real file using an absolute target path.
    fs::create_symlink(real, file);
    TSettingsStore store(FFolder);
    EXPECT_EQ(store.readValue(kKey + "\\Misc", "a")->text, "1");
    store.writeText(kKey + "\\Misc", "b", "2");
    store.flush();
    EXPECT_TRUE(fs::is_symlink(file));
    TSettingsStore reread(FFolder);
    EXPECT_EQ(reread.readValue(kKey + "\\Misc", "b")->text, "2");
    EXPECT_NE(qvtest::readTextFile(real).find("\"b\"=\"2\""), std::string::npos);
}

TEST_F(TSettingsStoreTest, newFilesLeftByAKilledWriterGoAtTheNextStart) {
    const fs::path folder = settingsFileIn(FFolder).parent_path();
    fs::create_directories(folder);
    // The process id of a process that has ended.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    // The temporary-file pattern holds the writer's pid and a hex suffix. This one names the ended
    // process and must be removed.
    const fs::path stale = folder / (".settings.ini.qvtmp-" + std::to_string(ended) + "-0123456789abcdef");
    // This one names the test's parent process, which is still running, so it must be kept.
    const fs::path running =
        folder / (".settings.ini.qvtmp-" + std::to_string(::getppid()) + "-0123456789abcdef");
    qvtest::writeTextFile(stale, "half");
    qvtest::writeTextFile(running, "busy");
    TSettingsStore store(FFolder);
    // The first read of the key folder is what triggers the cleanup of stale temporary files.
    EXPECT_FALSE(store.readValue(kKey, "x").has_value());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
}

TEST_F(TSettingsStoreTest, impossibleNamesReadAsMissingAndAreRefusedOnWriting) {
    TSettingsStore store(FFolder);
    TRegistryIniFile ini(kKey, store);
    ini.writeString("Good", "v", "1");
    // Each section name is one the store refuses to write: a ']' character, a line break, "..",
    // and a tab.
    for (const std::string section : {"bad]name", "two\nlines", "..", "tab\tname"}) {
        // Reads of an impossible name report it as missing, and deletes of it do nothing; none of
        // these calls may throw.
        EXPECT_NO_THROW({
            EXPECT_EQ(ini.readString(section, "v", "d"), "d");
            EXPECT_EQ(ini.readInteger(section, "v", 5), 5);
            EXPECT_FALSE(ini.sectionExists(section));
            EXPECT_FALSE(ini.valueExists(section, "v"));
            EXPECT_TRUE(ini.readSection(section).empty());
            EXPECT_FALSE(ini.readNumber(section, "v").has_value());
            ini.deleteKey(section, "v");
            ini.eraseSection(section);
        }) << section;
        // Writing under the same name is refused with invalid_argument.
        EXPECT_THROW(ini.writeString(section, "v", "1"), std::invalid_argument) << section;
    }
    ini.updateFile();
    // The refused names did not disturb the valid section.
    EXPECT_EQ(ini.readString("Good", "v", ""), "1");
}
