#include "platform/apCustomIniFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "platform/apIniFile.h"
#include "platform/apSettingsStore.h"

namespace fs = std::filesystem;

namespace {

// Writes and reads typed values through the common face only.
void roundTrip(qv::TCustomIniFile& ini) {
    ini.writeBool("Group", "flag", true);
    ini.writeBool("Group", "off", false);
    ini.writeInteger("Group", "count", -12);
    ini.writeString("Group", "name", "a b");
    const qv::TCustomIniFile& reader = ini;
    EXPECT_TRUE(reader.readBool("Group", "flag", false));
    EXPECT_FALSE(reader.readBool("Group", "off", true));
    EXPECT_EQ(reader.readInteger("Group", "count", 0), -12);
    EXPECT_EQ(reader.readString("Group", "name", ""), "a b");
    EXPECT_TRUE(reader.readBool("Group", "missing", true));
    EXPECT_EQ(reader.readInteger("Group", "name", 7), 7);
}

} // namespace

TEST(TCustomIniFile, bothStoresAnswerThroughTheCommonFace) {
    const fs::path folder = fs::temp_directory_path() / ("qv_custom_ini_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        qv::TIniFile file(folder / "plain.ini");
        roundTrip(file);
        file.updateFile();
        EXPECT_TRUE(qv::TIniFile(folder / "plain.ini").readBool("group", "FLAG", false));
    }
    {
        qv::TSettingsStore store(folder / "config");
        qv::TRegistryIniFile registry("\\Software\\Brantel\\Quillavine 8", store);
        roundTrip(registry);
    }
    fs::remove_all(folder);
}
