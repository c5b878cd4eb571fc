/*
 * Runs one set of typed writes and reads through the shared TCustomIniFile interface against two
 * stores: a file-backed TIniFile and a TRegistryIniFile built over a TSettingsStore folder. Both
 * stores must answer the same way.
 */
#include "platform/apCustomIniFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/apIniFile.h"
#include "platform/apSettingsStore.h"
#include "support/qvTestFolders.h"

namespace fs = std::filesystem;

namespace {

// Writes and reads typed values through the common face only.
void roundTrip(qv::TCustomIniFile& ini) {
    ini.writeBool("Group", "flag", true);
    ini.writeBool("Group", "off", false);
    ini.writeInteger("Group", "count", -12);
    ini.writeString("Group", "name", "a b");
    // The reads go through a const reference, which checks that every read method can be called on
    // a const store.
    const qv::TCustomIniFile& reader = ini;
    EXPECT_TRUE(reader.readBool("Group", "flag", false));
    EXPECT_FALSE(reader.readBool("Group", "off", true));
    EXPECT_EQ(reader.readInteger("Group", "count", 0), -12);
    EXPECT_EQ(reader.readString("Group", "name", ""), "a b");
    // A missing key returns the given default. Reading the text "a b" as an integer also falls
    // back to the default, 7.
    EXPECT_TRUE(reader.readBool("Group", "missing", true));
    EXPECT_EQ(reader.readInteger("Group", "name", 7), 7);
}

} // namespace

TEST(TCustomIniFile, bothStoresAnswerThroughTheCommonFace) {
    const qvtest::TScratchFolder scratch("qv_custom_ini");
    const fs::path& folder = scratch.path();
    {
        qv::TIniFile file(folder / "plain.ini");
        roundTrip(file);
        file.updateFile();
        // A second TIniFile on the same path finds the value once updateFile has written it. The
        // lookup with "group" and "FLAG" shows that section and key names match regardless of
        // case.
        EXPECT_TRUE(qv::TIniFile(folder / "plain.ini").readBool("group", "FLAG", false));
    }
    {
        qv::TSettingsStore store(folder / "config");
        qv::TRegistryIniFile registry("\\Software\\Brantel\\Quillavine 8", store);
        roundTrip(registry);
    }
}
