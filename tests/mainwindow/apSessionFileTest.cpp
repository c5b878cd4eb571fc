/*
 * Tests the session file, which records the projects and the brush container to reopen on the next
 * start. `TSessionFile::contentOf` builds numbered entries from a project manager. `write` stores
 * them as a BOM-prefixed text file with `[projects]` and `[brushes]` sections, or removes the file
 * when there is nothing to reopen. `read` parses the file back. `loadPreviousSession` opens the
 * entries through caller-supplied hooks in index order and removes the file only when everything
 * opened. Each test works on `session.cfg` in the fixture's scratch folder, and the recording
 * hooks capture every name asked for and every error shown.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "mainwindow/apSessionFile.h"
#include "projectfile/prProjectManager.h"
#include "support/qvScratchFolderTest.h"

namespace {

namespace fs = std::filesystem;
using qv::TSessionContent;
using qv::TSessionFile;
using qv::TSessionLoadHooks;

class TSessionFileTest : public qvtest::TScratchFolderTest {
protected:
    TSessionFileTest() : TScratchFolderTest("qv_session") {}

    // Creates a one-byte file so the name exists on disk; the first test relies on existing names
    // getting entries while a name that does not exist (`deleted.gif`) gets none.
    std::string touch(const std::string& name) {
        const fs::path file = FFolder / name;
        std::ofstream(file) << "x";
        return file.string();
    }
    // Binary mode so the `\r\n` pairs, byte order marks and zero bytes reach the file exactly as
    // given.
    void writeText(const std::string& bytes) { std::ofstream(FSession, std::ios::binary) << bytes; }
    std::string readBytes() const {
        std::ifstream in(FSession, std::ios::binary);
        // The default-constructed iterator is the end of the stream, so this copies every byte of
        // the file.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Hooks that note what they were asked to open; names in FFailing fail.
    TSessionLoadHooks recordingHooks() {
        TSessionLoadHooks hooks;
        // Every requested name is recorded even when it is made to fail, so tests can check that
        // later entries were still attempted after a failure.
        hooks.loadFile = [this](const std::string& name) {
            FOpened.push_back(name);
            for (const std::string& failing : FFailing)
                if (failing == name) return false;
            return true;
        };
        hooks.showError = [this](const std::string& text) { FErrors.push_back(text); };
        return hooks;
    }

    // Initialised from `FFolder`, which the base class constructor has already set before this
    // member is built.
    fs::path FSession = FFolder / "session.cfg";
    std::vector<std::string> FOpened;
    std::vector<std::string> FFailing;
    std::vector<std::string> FErrors;
};

TEST_F(TSessionFileTest, eachProjectGivesItsProjectFileElseItsAnimationElseItsSingleImage) {
    qv::TProjectManager manager;
    const std::string projectFile = touch("level1.qvp");
    const std::string animation = touch("walk.gif");
    const std::string image = touch("tile.png");

    qv::TProject* saved = manager.createNewProject();
    saved->setFileName(projectFile);
    saved->animationFileName = animation; // the project file wins
    qv::TProject* fromAnimation = manager.createNewProject();
    fromAnimation->animationFileName = animation;
    qv::TProject* fromImage = manager.createNewProject();
    fromImage->getActiveFrameSettings().imageFileName = image;
    fromImage->getActiveFrameSettings().imageFileType = "png";
    manager.createNewProject(); // never saved: no entry
    // Three frames-worth of detail aside, this project has two frames (third argument) and an
    // animation name that does not exist, so it yields neither an animation nor an image entry.
    qv::TProject* gone = manager.createNewProject(8, 8, 2, false, false);
    ASSERT_NE(gone, nullptr);
    gone->animationFileName = (FFolder / "deleted.gif").string(); // missing: no entry
    gone->getActiveFrameSettings().imageFileName = image;         // two frames: no image entry
    gone->getActiveFrameSettings().imageFileType = "png";

    const TSessionContent content = TSessionFile::contentOf(manager, "/brushes/set.brc");
    // `count` is the number of projects (5), not the number of entries (3), so each entry keeps
    // its project's position as its index even when earlier projects give none.
    EXPECT_EQ(content.count, 5);
    const std::vector<TSessionContent::TEntry> expected = {{0, "project.file.0", projectFile},
                                                           {1, "project.animation.1", animation},
                                                           {2, "project.image.2", image}};
    EXPECT_EQ(content.entries, expected);
    EXPECT_EQ(content.brushContainer, "/brushes/set.brc");

    ASSERT_EQ(TSessionFile::write(FSession, content), "");
    const std::string bytes = readBytes();
    ASSERT_GE(bytes.size(), 3u);
    // The UTF-8 byte order mark opens every written file.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("[projects]"), std::string::npos);
    EXPECT_NE(bytes.find("count=5"), std::string::npos);
    EXPECT_NE(bytes.find("[brushes]"), std::string::npos);
    TSessionContent read;
    ASSERT_EQ(TSessionFile::read(FSession, read), "");
    // A write followed by a read must give back equal content, including the count and the brush
    // container.
    EXPECT_EQ(read, content);
}

TEST_F(TSessionFileTest, nothingToReopenRemovesTheFile) {
    qv::TProjectManager manager;
    manager.createNewProject();
    manager.createNewProject();
    writeText("[projects]\r\ncount=1\r\nproject.file.0=/old.qvp\r\n");
    // Both projects were never saved, so there are no entries and the write must delete the stale
    // file instead of writing an empty session.
    const TSessionContent content = TSessionFile::contentOf(manager, "");
    EXPECT_TRUE(content.entries.empty());
    EXPECT_EQ(TSessionFile::write(FSession, content), "");
    EXPECT_FALSE(fs::exists(FSession));
    // No project open: also no brush container entry is written.
    writeText("[projects]\r\ncount=1\r\nproject.file.0=/old.qvp\r\n");
    // An empty manager with a brush container still removes the file: the brush entry alone is not
    // worth keeping.
    EXPECT_EQ(TSessionFile::write(FSession, TSessionFile::contentOf(qv::TProjectManager(), "/b/in-use.brc")), "");
    EXPECT_FALSE(fs::exists(FSession));
}

TEST_F(TSessionFileTest, aFailedWriteOrRemovalIsReportedAndChangesNothing) {
    TSessionContent content;
    content.count = 1;
    content.entries.push_back({0, "project.file.0", "/a.qvp"});
    // The name is taken by a folder: neither written nor removed.
    fs::create_directories(FSession / "inside");
    EXPECT_NE(TSessionFile::write(FSession, content), "");
    // Empty content means removal, which also fails on a folder and must report an error rather
    // than delete the folder.
    EXPECT_NE(TSessionFile::write(FSession, TSessionContent{}), "");
    EXPECT_TRUE(fs::is_directory(FSession / "inside"));
    // An old file stays whole when its folder cannot take the new one.
    fs::remove_all(FSession);
    writeText("[projects]\r\ncount=1\r\nproject.file.0=/old.qvp\r\n");
    fs::permissions(FFolder, fs::perms::owner_read | fs::perms::owner_exec);
    // Root ignores permission bits, so the folder may still be writable; the check decides whether
    // the expectations below apply at all.
    const bool readOnly = ::access(FFolder.c_str(), W_OK) != 0; // root writes anyway
    const std::string error = TSessionFile::write(FSession, content);
    // Permissions are restored before any expectation so the scratch folder can still be cleaned
    // up when an expectation fails.
    fs::permissions(FFolder, fs::perms::owner_all);
    if (readOnly) {
        EXPECT_NE(error, "");
        EXPECT_EQ(readBytes(), "[projects]\r\ncount=1\r\nproject.file.0=/old.qvp\r\n");
    }
}

TEST_F(TSessionFileTest, entriesOpenInIndexOrderAndTheFileGoesOnlyWhenAllOpened) {
    // Entries are out of order and index 1 is absent; they must open as 0, 2, 3 regardless of
    // their order in the file.
    writeText("\xEF\xBB\xBF[projects]\r\ncount=4\r\nproject.image.3=/d/three.png\r\n"
              "project.file.0=/d/zero.qvp\r\nproject.animation.2=/d/two.gif\r\n");
    EXPECT_TRUE(TSessionFile::loadPreviousSession(FSession, recordingHooks()));
    EXPECT_EQ(FOpened, (std::vector<std::string>{"/d/zero.qvp", "/d/two.gif", "/d/three.png"}));
    EXPECT_FALSE(fs::exists(FSession));
    EXPECT_TRUE(FErrors.empty());

    // One entry fails: the others still open and the file stays.
    writeText("[projects]\r\ncount=3\r\nproject.file.0=/d/a.qvp\r\nproject.file.1=/d/missing.qvp\r\n"
              "project.file.2=/d/c.qvp\r\n");
    FOpened.clear();
    FFailing = {"/d/missing.qvp"};
    // One failing entry makes the result false but does not stop the remaining entries from being
    // opened.
    EXPECT_FALSE(TSessionFile::loadPreviousSession(FSession, recordingHooks()));
    EXPECT_EQ(FOpened, (std::vector<std::string>{"/d/a.qvp", "/d/missing.qvp", "/d/c.qvp"}));
    EXPECT_TRUE(fs::exists(FSession));
}

TEST_F(TSessionFileTest, aCountWithGapsOpensWhatIsThere) {
    // Indices 0 and 1 are missing within a count of 3; the one present entry still opens and the
    // result is true.
    writeText("[projects]\r\ncount=3\r\nproject.image.2=/pics/only.png\r\n");
    EXPECT_TRUE(TSessionFile::loadPreviousSession(FSession, recordingHooks()));
    EXPECT_EQ(FOpened, std::vector<std::string>{"/pics/only.png"});
}

TEST_F(TSessionFileTest, hostileFilesAreBounded) {
    // A huge count reads at most the bound; entries beyond it are not opened.
    writeText("[projects]\r\ncount=1000000\r\nproject.file.0=/a.qvp\r\nproject.file.999=/b.qvp\r\n"
              "project.file.1000=/c.qvp\r\nproject.file.5000=/d.qvp\r\n");
    TSessionContent content;
    ASSERT_EQ(TSessionFile::read(FSession, content), "");
    // The count is clamped to `kMaxEntries`; index 999 lies inside that bound, while 1000 and 5000
    // lie past it and are never opened.
    EXPECT_EQ(content.count, TSessionFile::kMaxEntries);
    EXPECT_TRUE(TSessionFile::loadPreviousSession(FSession, recordingHooks()));
    EXPECT_EQ(FOpened, (std::vector<std::string>{"/a.qvp", "/b.qvp"}));

    // A relative name, a negative count, a count of 0.
    writeText("[projects]\r\ncount=2\r\nproject.file.0=../../etc/x.qvp\r\nproject.file.1=/ok.qvp\r\n");
    FOpened.clear();
    // The relative name is skipped without calling `loadFile`, and the absolute one after it still
    // opens; the return value is not checked here.
    TSessionFile::loadPreviousSession(FSession, recordingHooks());
    EXPECT_EQ(FOpened, std::vector<std::string>{"/ok.qvp"});
    // A negative, zero or non-numeric count opens nothing, returns false and leaves the file in
    // place.
    for (const char* count : {"-5", "0", "x"}) {
        writeText(std::string("[projects]\r\ncount=") + count + "\r\nproject.file.0=/a.qvp\r\n");
        FOpened.clear();
        EXPECT_FALSE(TSessionFile::loadPreviousSession(FSession, recordingHooks())) << count;
        EXPECT_TRUE(FOpened.empty()) << count;
        EXPECT_TRUE(fs::exists(FSession)) << count;
    }

    // Too large, not text, not there.
    writeText(std::string(TSessionFile::kMaxFileSize + 1, 'a'));
    FErrors.clear();
    EXPECT_FALSE(TSessionFile::loadPreviousSession(FSession, recordingHooks()));
    EXPECT_EQ(FErrors.size(), 1u);
    // These bytes start with the UTF-16 little-endian mark but do not form readable text, which
    // also gives exactly one error.
    writeText(std::string("\xFF\xFE\x00\xD8", 4));
    FErrors.clear();
    EXPECT_FALSE(TSessionFile::loadPreviousSession(FSession, recordingHooks()));
    EXPECT_EQ(FErrors.size(), 1u);
    fs::remove(FSession);
    FErrors.clear();
    // A missing session file is not an error: false is returned but nothing is shown.
    EXPECT_FALSE(TSessionFile::loadPreviousSession(FSession, recordingHooks()));
    EXPECT_TRUE(FErrors.empty());
}

TEST_F(TSessionFileTest, textWithoutMarkIsUtf8AndUtf16WithMarkIsRead) {
    // Multi-byte UTF-8 without a mark must come back byte for byte unchanged.
    writeText("[projects]\r\ncount=1\r\nproject.file.0=/d/\xC3\xA9t\xC3\xA9.qvp\r\n");
    TSessionContent content;
    ASSERT_EQ(TSessionFile::read(FSession, content), "");
    ASSERT_EQ(content.entries.size(), 1u);
    EXPECT_EQ(content.entries[0].fileName, "/d/\xC3\xA9t\xC3\xA9.qvp");

    std::string utf16 = "\xFF\xFE";
    // Builds UTF-16 little-endian by following each ASCII byte with a zero byte after the `FF FE`
    // mark.
    for (char c : std::string("[projects]\r\ncount=1\r\nproject.file.0=/d/x.qvp\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    writeText(utf16);
    ASSERT_EQ(TSessionFile::read(FSession, content), "");
    ASSERT_EQ(content.entries.size(), 1u);
    EXPECT_EQ(content.entries[0].fileName, "/d/x.qvp");
}

TEST_F(TSessionFileTest, aBrushContainerThatCannotBeOpenedKeepsTheFile) {
    writeText("[projects]\r\ncount=1\r\nproject.file.0=/a.qvp\r\n[brushes]\r\nbrushContainer=/b.brc\r\n");
    TSessionLoadHooks hooks = recordingHooks();
    // A non-empty string from `loadBrushContainer` is an error text: it goes to `showError`, the
    // result is false and the session file stays for another attempt.
    hooks.loadBrushContainer = [](const std::string&) { return std::string("cannot open"); };
    EXPECT_FALSE(TSessionFile::loadPreviousSession(FSession, hooks));
    EXPECT_EQ(FErrors, std::vector<std::string>{"cannot open"});
    EXPECT_TRUE(fs::exists(FSession));
    std::string asked;
    // An empty string means success; the hook receives the name from the `[brushes]` section
    // exactly as written.
    hooks.loadBrushContainer = [&asked](const std::string& name) {
        asked = name;
        return std::string();
    };
    EXPECT_TRUE(TSessionFile::loadPreviousSession(FSession, hooks));
    EXPECT_EQ(asked, "/b.brc");
    // With the project and the brush container both loaded, the file is removed.
    EXPECT_FALSE(fs::exists(FSession));
}

} // namespace
