// The file-type associations of the current user: the desktop entry, the
// program's own MIME types and the default handlers in mimeapps.list, all
// inside scratch data and config folders.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/apRegistryTools.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"

namespace registryToolsFileTypesTest {

namespace fs = std::filesystem;
using namespace qv;

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The handlers of the MIME type in the default-applications section, read
// independently: "type=a;b;" gives {a, b}.
std::vector<std::string> defaultHandlers(const std::string& listText, const std::string& mimeType) {
    std::istringstream in(listText);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[Default Applications]";
            continue;
        }
        if (!inSection || line.rfind(mimeType + "=", 0) != 0) continue;
        std::vector<std::string> handlers;
        std::istringstream value(line.substr(mimeType.size() + 1));
        std::string handler;
        while (std::getline(value, handler, ';'))
            if (!handler.empty()) handlers.push_back(handler);
        return handlers;
    }
    return {};
}

class TRegistryToolsFileTypes : public qvtest::TScratchFolderTest {
protected:
    TRegistryToolsFileTypes() : TScratchFolderTest("qv_filetypes") {}
    void SetUp() override {
        FFolders.dataFolder = FFolder / "data";
        FFolders.configFolder = FFolder / "config";
        FExecutable = FFolder / "bin" / "quilvan";
    }
    fs::path listFile() const { return FFolders.configFolder / "mimeapps.list"; }
    fs::path desktopFile() const {
        return FFolders.dataFolder / "applications" / TRegistryTools::getProgId();
    }

    TFileTypeFolders FFolders;
    fs::path FExecutable;
};

TEST_F(TRegistryToolsFileTypes, associatingMakesTheProgramTheFirstHandlerAndWritesItsEntry) {
    EXPECT_FALSE(TRegistryTools::isFileTypeRegistered(FFolders, "png"));
    EXPECT_FALSE(TRegistryTools::isProgIdRegistered(FFolders, FExecutable));
    ASSERT_TRUE(TRegistryTools::registerFileType(FFolders, FExecutable, "PNG", true));
    EXPECT_TRUE(TRegistryTools::isFileTypeRegistered(FFolders, "png"));
    EXPECT_TRUE(TRegistryTools::isProgIdRegistered(FFolders, FExecutable));
    EXPECT_EQ(defaultHandlers(readText(listFile()), "image/png"),
              std::vector<std::string>{TRegistryTools::getProgId()});
    const std::string entry = readText(desktopFile());
    EXPECT_NE(entry.find("Exec=\"" + FExecutable.string() + "\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("image/png;"), std::string::npos);
    // The program's own types are declared for the desktop.
    const std::string package = readText(FFolders.dataFolder / "mime" / "packages" / "quilvan-ng-8.xml");
    EXPECT_NE(package.find("*.qvp"), std::string::npos);
    // Other extensions of the list stay as they were.
    EXPECT_FALSE(TRegistryTools::isFileTypeRegistered(FFolders, "gif"));
}

// A list of other programs' entries: associating and dissociating again
// gives back every byte of it; the program goes first and the others keep
// their order behind it meanwhile.
TEST_F(TRegistryToolsFileTypes, associateThenDissociateGivesTheListBackByteForByte) {
    std::mt19937 random(20261214);
    const std::vector<std::string> extensions{"flc", "gif", "iff", "cut", "pcx",
                                              "png", "qvp", "spr", "tga", "bmp"};
    for (int round = 0; round < 30; ++round) {
        std::string original = "# kept comment\n[Added Associations]\nimage/png=viewer.desktop;\n";
        const bool withSection = random() % 4 != 0;
        std::vector<std::string> others;
        const std::string extension = extensions[random() % extensions.size()];
        const std::string mimeType = TRegistryTools::mimeTypeOfExtension(extension);
        if (withSection) {
            original += "[Default Applications]\n";
            if (random() % 2) original += "text/plain=editor.desktop;\n";
            if (random() % 2) {
                others = {"painter.desktop", "other.desktop"};
                original += mimeType + "=painter.desktop;other.desktop;\n";
            }
            if (random() % 2) original += "video/mp4=player.desktop;\n";
        }
        if (random() % 2) original += "[Removed Associations]\nimage/gif=old.desktop;\n";
        fs::remove_all(FFolders.configFolder);
        writeText(listFile(), original);

        ASSERT_TRUE(TRegistryTools::registerFileType(FFolders, FExecutable, extension, true)) << round;
        std::vector<std::string> expected{TRegistryTools::getProgId()};
        expected.insert(expected.end(), others.begin(), others.end());
        EXPECT_EQ(defaultHandlers(readText(listFile()), mimeType), expected) << round << "\n"
                                                                             << readText(listFile());
        EXPECT_TRUE(TRegistryTools::isFileTypeRegistered(FFolders, extension));

        ASSERT_TRUE(TRegistryTools::registerFileType(FFolders, FExecutable, extension, false)) << round;
        EXPECT_FALSE(TRegistryTools::isFileTypeRegistered(FFolders, extension));
        if (withSection) {
            EXPECT_EQ(readText(listFile()), original) << round;
        } else {
            // The section the association needed stays, empty.
            EXPECT_EQ(readText(listFile()), original + "\n[Default Applications]\n") << round;
        }
    }
}

TEST_F(TRegistryToolsFileTypes, dissociatingLeavesAnotherProgramsAssociationAlone) {
    const std::string list = "[Default Applications]\nimage/gif=viewer.desktop;quilvan.ng.8.desktop;\n";
    writeText(listFile(), list);
    EXPECT_FALSE(TRegistryTools::isFileTypeRegistered(FFolders, "gif"));
    EXPECT_TRUE(TRegistryTools::registerFileType(FFolders, FExecutable, "gif", false));
    EXPECT_EQ(readText(listFile()), list);
    // Nothing to dissociate and no list at all: nothing is written.
    fs::remove(listFile());
    EXPECT_TRUE(TRegistryTools::registerFileType(FFolders, FExecutable, "bmp", false));
    EXPECT_FALSE(fs::exists(listFile()));
}

// The executable's path goes into the Exec line as one quoted argument: no
// character of it can add arguments or field codes; a path a desktop entry
// cannot hold is refused and nothing is written.
TEST_F(TRegistryToolsFileTypes, executablePathIsQuotedOrRefused) {
    const struct {
        std::string path;
        std::string exec; // as the desktop entry holds it
    } cases[] = {
        {"/opt/q v/quilvan", "Exec=\"/opt/q v/quilvan\" %f"},
        {"/opt/a\"b/quilvan", "Exec=\"/opt/a\\\\\"b/quilvan\" %f"},
        {"/opt/$HOME/quilvan", "Exec=\"/opt/\\\\$HOME/quilvan\" %f"},
        {"/opt/`id`/quilvan", "Exec=\"/opt/\\\\`id\\\\`/quilvan\" %f"},
        {"/opt/a\\b/quilvan", "Exec=\"/opt/a\\\\\\\\b/quilvan\" %f"},
        {"/opt/50%u/quilvan", "Exec=\"/opt/50%%u/quilvan\" %f"},
    };
    for (const auto& entry : cases) {
        fs::remove_all(FFolders.dataFolder);
        ASSERT_TRUE(TRegistryTools::registerProgId(FFolders, entry.path)) << entry.path;
        const std::string text = readText(desktopFile());
        EXPECT_NE(text.find(entry.exec + "\n"), std::string::npos) << entry.path << "\n" << text;
        EXPECT_TRUE(TRegistryTools::isProgIdRegistered(FFolders, entry.path));
    }
    for (const std::string& bad : {std::string("/opt/a\nExec=evil/quilvan"), std::string("relative/quilvan"),
                                   std::string("/opt/\xFF/quilvan")}) {
        fs::remove_all(FFolders.dataFolder);
        fs::remove_all(FFolders.configFolder);
        EXPECT_FALSE(TRegistryTools::registerFileType(FFolders, bad, "png", true));
        EXPECT_FALSE(fs::exists(desktopFile()));
        EXPECT_FALSE(fs::exists(listFile()));
    }
}

// A program moved to another folder is no longer the registered one; the
// next association writes its entry again.
TEST_F(TRegistryToolsFileTypes, movedProgramIsRegisteredAgain) {
    ASSERT_TRUE(TRegistryTools::registerFileType(FFolders, FExecutable, "qvp", true));
    const fs::path moved = FFolder / "elsewhere" / "quilvan";
    EXPECT_FALSE(TRegistryTools::isProgIdRegistered(FFolders, moved));
    ASSERT_TRUE(TRegistryTools::registerFileType(FFolders, moved, "qvp", true));
    EXPECT_TRUE(TRegistryTools::isProgIdRegistered(FFolders, moved));
    EXPECT_NE(readText(desktopFile()).find(moved.string()), std::string::npos);
}

// Files of other programs are hostile: too large, not a file, or not
// writable; each gives false and leaves the list as it was.
TEST_F(TRegistryToolsFileTypes, unusableListsFailAndStayAsTheyWere) {
    EXPECT_FALSE(TRegistryTools::registerFileType(FFolders, FExecutable, "xyz", true));
    EXPECT_FALSE(TRegistryTools::registerFileType(FFolders, FExecutable, "", true));
    EXPECT_FALSE(fs::exists(listFile()));

    std::string large = "[Default Applications]\n";
    large += "# " + std::string(2 * 1024 * 1024, 'x') + "\n";
    writeText(listFile(), large);
    EXPECT_FALSE(TRegistryTools::registerFileType(FFolders, FExecutable, "png", true));
    EXPECT_FALSE(TRegistryTools::isFileTypeRegistered(FFolders, "png"));
    EXPECT_EQ(readText(listFile()).size(), large.size());

    fs::remove(listFile());
    fs::create_directories(listFile());
    EXPECT_FALSE(TRegistryTools::registerFileType(FFolders, FExecutable, "png", true));
    EXPECT_FALSE(TRegistryTools::isFileTypeRegistered(FFolders, "png"));
    EXPECT_TRUE(fs::is_directory(listFile()));
    fs::remove(listFile());

    // A folder that cannot be made: the write fails and nothing is left.
    TFileTypeFolders blocked = FFolders;
    writeText(FFolder / "plain-file", "x");
    blocked.configFolder = FFolder / "plain-file";
    EXPECT_FALSE(TRegistryTools::registerFileType(blocked, FExecutable, "png", true));
    EXPECT_FALSE(TRegistryTools::isFileTypeRegistered(blocked, "png"));
    EXPECT_EQ(readText(FFolder / "plain-file"), "x");
}

// A config folder the user may not write: false, and the list as it was.
TEST_F(TRegistryToolsFileTypes, readOnlyConfigFolderFailsAndChangesNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const std::string list = "[Default Applications]\nimage/png=viewer.desktop;\n";
    writeText(listFile(), list);
    ::chmod(FFolders.configFolder.c_str(), 0500);
    EXPECT_FALSE(TRegistryTools::registerFileType(FFolders, FExecutable, "png", true));
    ::chmod(FFolders.configFolder.c_str(), 0700);
    EXPECT_EQ(readText(listFile()), list);
}

// Without XDG variables the folders are the home folder's; with neither
// nothing is named and nothing can be associated.
TEST_F(TRegistryToolsFileTypes, foldersComeFromTheEnvironment) {
    qvtest::TScopedEnvironmentVariable data("XDG_DATA_HOME");
    qvtest::TScopedEnvironmentVariable config("XDG_CONFIG_HOME");
    qvtest::TScopedEnvironmentVariable home("HOME");
    data.set((FFolder / "d").string());
    config.set((FFolder / "c").string());
    TFileTypeFolders folders = TFileTypeFolders::fromEnvironment();
    EXPECT_EQ(folders.dataFolder, FFolder / "d");
    EXPECT_EQ(folders.configFolder, FFolder / "c");
    data.set("relative");
    config.unset();
    home.set(FFolder.string());
    folders = TFileTypeFolders::fromEnvironment();
    EXPECT_EQ(folders.dataFolder, FFolder / ".local/share");
    EXPECT_EQ(folders.configFolder, FFolder / ".config");
    data.unset();
    home.unset();
    folders = TFileTypeFolders::fromEnvironment();
    EXPECT_TRUE(folders.dataFolder.empty());
    EXPECT_TRUE(folders.configFolder.empty());
    EXPECT_FALSE(TRegistryTools::registerFileType(folders, FExecutable, "png", true));
}

// The desktop's own MIME tool reads the package the program writes and
// knows its project files afterwards.
TEST_F(TRegistryToolsFileTypes, mimeDatabaseToolReadsTheProgramsTypes) {
    const std::string tool = qvtest::findProgram("update-mime-database");
    if (tool.empty()) GTEST_SKIP() << "update-mime-database is not installed";
    ASSERT_TRUE(TRegistryTools::registerProgId(FFolders, FExecutable));
    ASSERT_EQ(qvtest::runProgram(tool, {(FFolders.dataFolder / "mime").string()}), 0);
    const std::string globs = readText(FFolders.dataFolder / "mime" / "globs2");
    EXPECT_NE(globs.find("application/x-quillavine-project:*.qvp"), std::string::npos) << globs;
    EXPECT_NE(globs.find("image/x-dr-halo:*.cut"), std::string::npos) << globs;
}

} // namespace registryToolsFileTypesTest
