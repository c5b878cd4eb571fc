/*
 * Exercises the core file helpers with GoogleTest: path-string handling, rebuilding a file from
 * concatenated parts, recursive folder copying, locating user-data and temporary folders, the
 * UTF-16 log, and progress reporting. Table-driven tests loop over case arrays and stream the
 * input into each failure message, so a failing row names itself. Fixture tests derive from
 * TempFolder, which gives each test a scratch folder and points QV_DOCS_PATH into it, so folder
 * lookups stay inside that folder. Tests that switch global state (log switch, progress sink,
 * compatibility instance) put it back before returning.
 */
#include "core/apFileUtils.h"
#include "core/apLogging.h"
#include "core/apProgress.h"
#include "core/apSystemCompatibility.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace qv;

namespace {

// A fresh folder, removed afterwards; QV_DOCS_PATH points into it while the test runs.
class TempFolder : public qvtest::TScratchFolderTest {
protected:
    TempFolder() : TScratchFolderTest("qv_files") {}

    // The docs folder is only named here, not created; tests needing it on disk create it
    // themselves or rely on getters that create their folders.
    void SetUp() override { FDocsPath.set((FFolder / "docs").string()); }
    // Owner permissions are added back before the base class deletes the scratch folder, so a test
    // that narrowed them cannot block the removal.
    void TearDown() override {
        FDocsPath.restore();
        fs::permissions(FFolder, fs::perms::owner_all, fs::perm_options::add);
    }

    // Scoped so that restore() in TearDown brings back whatever value the variable had before the
    // test.
    qvtest::TScopedEnvironmentVariable FDocsPath{"QV_DOCS_PATH"};
};

} // namespace

// The extension is taken only from the last path component: a dot in a folder name is ignored, a
// trailing dot gives no extension and leaves the name whole, and case is kept as written.
TEST(FileNames, extensions) {
    struct {
        const char* name;
        const char* extension;
        const char* without;
    } cases[] = {
        {"a.b", "b", "a"},
        {"abc.", "", "abc."},
        {".abc", "", ""},
        {"/x.y/file", "", "/x.y/file"},
        {"a.b.c", "c", "a.b"},
        {"/home/u/pic.PNG", "PNG", "/home/u/pic"},
        {"", "", ""},
        {"a", "", "a"},
        {"/a/.hidden", "hidden", "/a/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getExtension(c.name), c.extension) << c.name;
        EXPECT_EQ(removeExtension(c.name), c.without) << c.name;
    }
    // replaceExtension swaps an existing extension, or appends one when the last component has
    // none even though a folder contains a dot.
    EXPECT_EQ(replaceExtension("/a/b.gif", "png"), "/a/b.png");
    EXPECT_EQ(replaceExtension("/a.d/b", "png"), "/a.d/b.png");
}

// joinPath puts exactly one slash between folder and name, returns empty for an empty folder, and
// keeps a trailing slash for an empty name.
TEST(FileNames, joinPathAndRelativePaths) {
    struct {
        const char* folder;
        const char* name;
        const char* joined;
    } joins[] = {{"/a", "/b.txt", "/a/b.txt"},
                 {"/a/", "b.txt", "/a/b.txt"},
                 {"", "b.txt", ""},
                 {"/a", "", "/a/"},
                 {"a", "b", "a/b"},
                 {"/", "x", "/x"}};
    for (const auto& c : joins)
        EXPECT_EQ(joinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;

    // Any path not starting with a slash counts as relative, including the empty string.
    EXPECT_TRUE(isRelativePath("a/b"));
    EXPECT_TRUE(isRelativePath(""));
    EXPECT_FALSE(isRelativePath("/a/b"));

    struct {
        const char* base;
        const char* file;
        const char* relative;
    } relatives[] = {
        {"/a/b/p.qvp", "/a/c/x.png", "../c/x.png"},  {"/a/b/p.qvp", "/a/b/x.png", "x.png"},
        {"/a/b/p.qvp", "/a/x.png", "../x.png"},      {"/a/b/p.qvp", "/a/b/c/d/x.png", "c/d/x.png"},
        {"/a/bc/p.qvp", "/a/b/x.png", "../b/x.png"}, {"/a/b/p.qvp", "/a/bc/x.png", "../bc/x.png"},
        {"/a/b/p.qvp", "/z/x.png", "/z/x.png"},      {"/a/b/p.qvp", "rel/x.png", "rel/x.png"},
    };
    // Paths are made relative to the folder of the base file and compared by whole components, so
    // "/a/bc" is not a prefix of "/a/b". Example: base /a/b/p.qvp and /a/c/x.png share /a, so one
    // "../" climbs out of b, then c/x.png follows. Sharing only the root, or a relative input,
    // returns the file unchanged.
    for (const auto& c : relatives)
        EXPECT_EQ(getRelativePath(c.base, c.file), c.relative) << c.file;
}

TEST(FileNames, parentFoldersDepthAndValidNames) {
    struct {
        const char* path;
        const char* resolved;
    } cases[] = {
        {"/a/b/../c", "/a/c"}, {"/a/bb/../c", "/a/c"},   {"/a/b/c/../../d", "/a/d"},    {"../x", "../x"},
        {"/a/..", "/"},        {"/abc/def/..", "/abc/"}, {"/plain/path", "/plain/path"}};
    // Each ".." removes the component before it; a leading ".." has nothing to remove and stays,
    // and the slash before the removed part survives ("/abc/").
    for (const auto& c : cases)
        EXPECT_EQ(resolveParentFolders(c.path), c.resolved) << c.path;

    // Across these cases the depth equals the number of slashes minus one, floored at zero: three
    // slashes give 2, one slash gives 0.
    EXPECT_EQ(getFolderDepth("/a/b/c.txt"), 2);
    EXPECT_EQ(getFolderDepth("/c.txt"), 0);
    EXPECT_EQ(getFolderDepth("a"), 0);
    EXPECT_EQ(getFolderDepth("x/"), 0);

    // Each of the nine characters in the second string becomes one underscore, so the output keeps
    // the input length.
    EXPECT_EQ(toValidFileName("a:b?c"), "a_b_c");
    EXPECT_EQ(toValidFileName("\"*/:<>?\\|ok"), "_________ok");
}

using ReplaceFileFromParts = TempFolder;

// The names in a folder, sorted: no new file may stay behind.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorting makes the comparison independent of directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
}

// Success is signalled by an empty string. The target itself may be a part: its old content is
// read before it is replaced, parts join in list order, source parts remain, no extra file is left
// behind, and the target's mode is kept.
TEST_F(ReplaceFileFromParts, joinsPartsIncludingTheTargetItself) {
    const fs::path target = FFolder / "p.qvp";
    const fs::path thumb = FFolder / "thumb.bmp";
    qvtest::writeTextFile(target, "PROJECT");
    qvtest::writeTextFile(thumb, "THUMB");
    ::chmod(target.c_str(), 0640);
    EXPECT_EQ(replaceFileFromParts(target, {thumb, target}), "");
    EXPECT_EQ(qvtest::readTextFile(target), "THUMBPROJECT");
    EXPECT_EQ(filesIn(FFolder), (std::vector<std::string>{"p.qvp", "thumb.bmp"}));
    EXPECT_TRUE(fs::exists(thumb));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A missing target is simply created.
    const fs::path fresh = FFolder / "new.qvp";
    EXPECT_EQ(replaceFileFromParts(fresh, {thumb}), "");
    EXPECT_EQ(qvtest::readTextFile(fresh), "THUMB");
}

TEST_F(ReplaceFileFromParts, keepsTheOriginalWhenAPartFails) {
    const fs::path target = FFolder / "p.qvp";
    qvtest::writeTextFile(target, "ORIGINAL");
    qvtest::writeTextFile(FFolder / "a", "A");
    // A missing part throws filesystem_error, with the target untouched and nothing left behind; a
    // folder given as a part behaves the same.
    EXPECT_THROW(replaceFileFromParts(target, {FFolder / "a", FFolder / "missing"}), fs::filesystem_error);
    EXPECT_EQ(qvtest::readTextFile(target), "ORIGINAL");
    EXPECT_EQ(filesIn(FFolder), (std::vector<std::string>{"a", "p.qvp"}));
    // A part that is a folder cannot be read.
    EXPECT_THROW(replaceFileFromParts(target, {FFolder}), fs::filesystem_error);
    EXPECT_EQ(qvtest::readTextFile(target), "ORIGINAL");
    EXPECT_EQ(filesIn(FFolder), (std::vector<std::string>{"a", "p.qvp"}));
}

using CopyFolder = TempFolder;

// Exclusions match whole file names, so "256.pal" is skipped while "win256.pal" is copied.
TEST_F(CopyFolder, copiesRecursivelyNewerFilesOnlyAndExcludesExactNames) {
    const fs::path source = FFolder / "src", target = FFolder / "dst";
    fs::create_directories(source / "sub" / "deeper");
    fs::create_directories(target);
    qvtest::writeTextFile(source / "256.pal", "skip");
    qvtest::writeTextFile(source / "win256.pal", "copy");
    qvtest::writeTextFile(source / "sub" / "deeper" / "f.txt", "deep");
    qvtest::writeTextFile(source / "older.pal", "source");
    qvtest::writeTextFile(target / "older.pal", "newer user file");
    qvtest::writeTextFile(source / "stale.pal", "fresh");
    qvtest::writeTextFile(target / "stale.pal", "stale");
    // Source older.pal is two hours old against a one-hour-old target, so the newer target is
    // kept; target stale.pal is three hours old against a freshly written source, so it is
    // overwritten.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(source / "older.pal", now - std::chrono::hours(2));
    fs::last_write_time(target / "older.pal", now - std::chrono::hours(1));
    fs::last_write_time(target / "stale.pal", now - std::chrono::hours(3));
    // symlink_status below checks the link itself, so the test fails if the link is copied even
    // when /etc exists.
    fs::create_symlink("/etc", source / "link");

    copyFolder(source, "*.*", target, {"256.pal"});
    EXPECT_FALSE(fs::exists(target / "256.pal"));
    EXPECT_EQ(qvtest::readTextFile(target / "win256.pal"), "copy");
    EXPECT_EQ(qvtest::readTextFile(target / "sub" / "deeper" / "f.txt"), "deep");
    EXPECT_EQ(qvtest::readTextFile(target / "older.pal"), "newer user file");
    EXPECT_EQ(qvtest::readTextFile(target / "stale.pal"), "fresh");
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / "link")));
    // A copied file carries the source's modification time rather than the time of copying.
    EXPECT_EQ(getLastWriteTime(target / "win256.pal"), getLastWriteTime(source / "win256.pal"));

    // A missing source copies nothing; a missing target is created.
    EXPECT_NO_THROW(copyFolder(FFolder / "no such folder", "*.*", FFolder / "unused", {}));
    // With no source, the target folder is not created either.
    EXPECT_FALSE(fs::exists(FFolder / "unused"));

    const fs::path masked = FFolder / "masked";
    // The mask filters files only; subfolders are still entered although their names do not match
    // "*.txt".
    copyFolder(source, "*.txt", masked, {});
    EXPECT_TRUE(fs::exists(masked / "sub" / "deeper" / "f.txt"));
    EXPECT_FALSE(fs::exists(masked / "win256.pal"));
}

using Folders = TempFolder;

TEST_F(Folders, userDataFoldersLieInTheNamedDocumentsFolder) {
    const fs::path docs = FFolder / "docs";
    // Comparing fs::path values makes the trailing slash significant, since "/x/" and "/x" differ
    // element by element.
    EXPECT_EQ(getBaseFolder(), fs::path(docs.string() + "/"));
    EXPECT_EQ(getApplicationDataFolder(), fs::path(docs.string() + "/Quillavine - V8/"));
    EXPECT_EQ(getSettingsFolder(), fs::path(docs.string() + "/Quillavine - V8/.settings/"));
    EXPECT_EQ(getNewsFileName(), docs / "Quillavine - V8" / ".settings" / "news.rtf");
    // The subfolders appear only when their getters are first called.
    for (const char* sub : {"palettes", "patterns", "fonts", "samples"})
        EXPECT_FALSE(fs::exists(docs / "Quillavine - V8" / sub));
    getPalettesFolder();
    getPatternsFolder();
    getFontsFolder();
    getSamplesFolder();
    for (const char* sub : {"palettes", "patterns", "fonts", "samples"})
        EXPECT_TRUE(fs::is_directory(docs / "Quillavine - V8" / sub)) << sub;

    // The compatibility instance reads the variable once, at its start.
    TSystemCompatibility::createInstance();
    EXPECT_FALSE(TSystemCompatibility::instance()->getWineWrapped());
    FDocsPath.set("/elsewhere");
    EXPECT_EQ(getBaseFolder(), fs::path(docs.string() + "/"));
    TSystemCompatibility::freeInstance();
}

// Without QV_DOCS_PATH the base is HOME itself, then HOME/Documents once it exists, then the
// documents entry in HOME/.config/user-dirs.dirs with $HOME expanded. Each call here looks again,
// since no compatibility instance exists.
TEST_F(Folders, documentsFolderFallsBackToXdgThenHome) {
    FDocsPath.unset();
    qvtest::TScopedEnvironmentVariable homeVariable("HOME");
    qvtest::TScopedEnvironmentVariable configVariable("XDG_CONFIG_HOME");
    qvtest::TScopedEnvironmentVariable documentsVariable("XDG_DOCUMENTS_DIR");
    const fs::path home = FFolder / "home";
    // Creating .config up front means only the appearance of user-dirs.dirs can change the third
    // result.
    fs::create_directories(home / ".config");
    homeVariable.set(home.string());
    configVariable.unset();
    documentsVariable.unset();

    EXPECT_EQ(getBaseFolder(), fs::path(home.string() + "/"));
    fs::create_directories(home / "Documents");
    EXPECT_EQ(getBaseFolder(), fs::path(home.string() + "/Documents/"));
    fs::create_directories(home / "Dokumente");
    qvtest::writeTextFile(home / ".config" / "user-dirs.dirs",
                          "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(getBaseFolder(), fs::path(home.string() + "/Dokumente/"));
}

// The temp folder is the same on repeated calls, readable only by its owner, removed with its
// contents, and replaced by a new path on the next call; the final call clears that second folder.
TEST(TempFolders, privateTemporaryFolder) {
    const fs::path temp = getTempFolder();
    EXPECT_EQ(getTempFolder(), temp);
    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    qvtest::writeTextFile(temp / "qv_undo_1.$$$", "x");
    removeTempFolder();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_NE(getTempFolder(), temp);
    removeTempFolder();
}

using Log = TempFolder;

TEST_F(Log, writesUtf16LinesOnlyWhenSwitchedOnOrForced) {
    fs::create_directories(FFolder / "docs");
    const fs::path file = getLogFileName();
    EXPECT_EQ(file, FFolder / "docs" / "quilvan.log");
    setLogSwitch(false);
    // Switched off and not forced, the log does not even create its file.
    log("quiet", false);
    EXPECT_FALSE(fs::exists(file));
    log("forced", true);
    setLogSwitch(true);
    log("Grün", false);
    setLogSwitch(false);

    // After the two-byte mark, each pair of bytes is rebuilt as one little-endian UTF-16 unit.
    const std::string bytes = qvtest::readTextFile(file);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    // Two lines, each "yyyy-mm-dd hh-nn-ss,zzz " + text + CR LF; one byte-order mark only.
    size_t firstEnd = text.find(u"\r\n");
    ASSERT_NE(firstEnd, std::u16string::npos);
    std::u16string first = text.substr(0, firstEnd), second = text.substr(firstEnd + 2);
    // Stamp positions: year 0-3, dashes at 4, 7, 13 and 16, space at 10, comma at 19 before three
    // millisecond digits, space at 23, so text starts at 24.
    EXPECT_EQ(first.size(), 24u + 6u);
    EXPECT_EQ(first.substr(24), u"forced");
    EXPECT_EQ(first[4], u'-');
    EXPECT_EQ(first[10], u' ');
    EXPECT_EQ(first[13], u'-');
    EXPECT_EQ(first[16], u'-');
    EXPECT_EQ(first[19], u',');
    EXPECT_EQ(first[23], u' ');
    // The rest of the text is this second line, so its CR LF is included; the two-byte "ü" is one
    // unit.
    EXPECT_EQ(second.substr(24), u"Grün\r\n");
}

TEST(LogText, utf16ConversionHandlesSurrogatesAndBadBytes) {
    EXPECT_EQ(utf8ToUtf16Le("A"), std::string("A\0", 2));
    // A four-byte sequence becomes a surrogate pair, high unit first, each stored little-endian.
    EXPECT_EQ(utf8ToUtf16Le("\xF0\x9F\x98\x80"), std::string("\x3D\xD8\x00\xDE", 4));
    // In these invalid, truncated and overlong inputs every offending byte yields one identical
    // replacement unit.
    EXPECT_EQ(utf8ToUtf16Le("\xFF"), std::string("\xFD\xFF", 2));
    EXPECT_EQ(utf8ToUtf16Le("\xE2\x82"), std::string("\xFD\xFF\xFD\xFF", 4));
    EXPECT_EQ(utf8ToUtf16Le("\xC0\x80"), std::string("\xFD\xFF\xFD\xFF", 4));
}

namespace {
// Records every call in order and returns 42 so the test can see sendProgress hand the sink's
// result back.
struct TRecordingSink : IProgressSink {
    std::vector<std::pair<int32_t, int32_t>> reports;
    intptr_t progressMessage(int32_t source, int32_t value) override {
        reports.emplace_back(source, value);
        return 42;
    }
};
} // namespace

TEST(Progress, reportsReachTheSinkWithTheirSource) {
    const int32_t a = newProgressSource();
    const int32_t b = newProgressSource();
    // Sources are numbered consecutively, starting at 1 or above.
    EXPECT_EQ(b, a + 1);
    EXPECT_GE(a, 1);
    EXPECT_EQ(sendProgress(a, 1), 0); // no sink yet
    TRecordingSink sink;
    setProgressSink(&sink);
    EXPECT_EQ(sendProgress(a, 1), 42);
    sendProgress(b, 50);
    // Negative values are forwarded unchanged.
    sendProgress(a, -1);
    // Cleared before the local sink goes out of scope, so later reports cannot reach it.
    setProgressSink(nullptr);
    EXPECT_EQ(sink.reports, (std::vector<std::pair<int32_t, int32_t>>{{a, 1}, {b, 50}, {a, -1}}));
}
