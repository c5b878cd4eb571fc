#include "platform/apSettingsStore.h"
#include "platform/apRegistryTools.h"
#include "support/qvSettingsFolderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace qv;

namespace {

const std::string kKey = "\\Software\\Brantel\\Quillavine 8";

} // namespace

using TSettingsStoreTest = qvtest::TSettingsFolderTest;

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
    TRegistryIniFile ini("\\SOFTWARE\\brantel\\QUILLAVINE 8", store);
    EXPECT_EQ(ini.readInteger("preferences", "defaultzoom", 1), 8);
    EXPECT_EQ(ini.readNumber("HINTS", "ASKSAVERESULT"), std::optional<uint32_t>(6));
    // Writing in other letters replaces the value and keeps the first spelling.
    ini.writeString("PREFERENCES", "DEFAULTZOOM", "4");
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
    EXPECT_EQ(ini.readInteger("Preferences", "DefaultZoom", 8), 8);
    EXPECT_EQ(ini.readInteger("Preferences", "Big", 3), 3);
    EXPECT_EQ(ini.readInteger("Preferences", "Neg", 0), -17);
    EXPECT_EQ(ini.readInteger("Preferences", "Missing", 5), 5);
    EXPECT_EQ(ini.readString("Preferences", "On", ""), "1");
    EXPECT_TRUE(ini.readBool("Preferences", "Neg", false));
    EXPECT_FALSE(ini.readBool("Preferences", "DefaultZoom", false));
    EXPECT_EQ(ini.readNumber("Preferences", "Neg"), std::nullopt);
}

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

TEST_F(TSettingsStoreTest, copiesAndDeletesKeyTrees) {
    TSettingsStore& store = TSettingsStore::global();
    const std::string v7 = "\\Software\\Brantel\\Quillavine 7";
    const std::string v8 = kKey;
    store.writeText(v7 + "\\Preferences", "DefaultZoom", "6");
    store.writeText(v7 + "\\WindowLayouts\\Big", "Left", "10");
    store.writeNumber(v7 + "\\Hints", "fooResult", 7);
    store.writeText(v7, "RootValue", "r");
    store.createKey(v7 + "\\Empty");
    store.writeText(v8 + "\\Preferences", "Stale", "1");

    TRegistryTools::removeData(TRegistryRoot::rrCurrentUser, "\\Software\\Brantel\\Quillavine 8");
    EXPECT_FALSE(store.keyExists(v8));
    EXPECT_FALSE(fs::exists(FFolder / "Brantel" / "Quillavine 8" / "settings.ini"));

    TRegistryTools::copyStructure(TRegistryRoot::rrCurrentUser, v7, TRegistryRoot::rrCurrentUser, v8);

    TSettingsStore reread(FFolder);
    EXPECT_EQ(reread.readValue(v8 + "\\preferences", "DefaultZoom")->text, "6");
    EXPECT_EQ(reread.readValue(v8 + "\\WindowLayouts\\BIG", "left")->text, "10");
    EXPECT_EQ(reread.readValue(v8 + "\\Hints", "fooResult")->number, 7u);
    EXPECT_EQ(reread.readValue(v8, "RootValue")->text, "r");
    EXPECT_TRUE(reread.keyExists(v8 + "\\Empty"));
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

TEST_F(TSettingsStoreTest, copiesIntoItsOwnSubKeyWithoutRunningAway) {
    TSettingsStore store(FFolder);
    store.writeText(kKey + "\\A", "x", "1");
    ASSERT_TRUE(store.copyKey(kKey + "\\A", kKey + "\\A\\Copy"));
    EXPECT_EQ(store.readValue(kKey + "\\A\\Copy", "x")->text, "1");
    EXPECT_TRUE(store.subKeyNames(kKey + "\\A\\Copy").empty());
}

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
        out << "[Preferences\n\"a\"=\"1\"\n[Good]\n\"b\"=\"2\"\n\"c\"=dword:zz\n\"d\"=\"unterminated\n"
               "\"e\"=dword:0000000A\ngarbage line\n\"f\"=\"x\\q\"\n[\x01]\n\"g\"=\"3\"\n";
        out.write("\0\xff\xfe", 3);
    }
    TSettingsStore store(FFolder);
    TRegistryIniFile ini(kKey, store);
    EXPECT_EQ(ini.readString("Preferences", "a", "?"), "?");
    EXPECT_EQ(ini.readString("Good", "b", "?"), "2");
    EXPECT_FALSE(ini.valueExists("Good", "c"));
    EXPECT_FALSE(ini.valueExists("Good", "d"));
    EXPECT_EQ(ini.readInteger("Good", "e", 0), 10);
    EXPECT_FALSE(ini.valueExists("Good", "f"));
    ini.writeString("Good", "h", "4");
    ini.updateFile();
    // No temporary file is left beside the settings file and its lock file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"settings.ini", "settings.ini.lock"}));
    EXPECT_NE(qvtest::readTextFile(folder / "settings.ini").find("\"h\"=\"4\""), std::string::npos);
}

TEST_F(TSettingsStoreTest, globalStoreFollowsXdgConfigHome) {
    {
        TRegistryIniFile ini(kKey);
        ini.writeString("Updater", "errors", "2");
    }
    EXPECT_TRUE(fs::exists(FFolder / "Brantel" / "Quillavine 8" / "settings.ini"));
}
