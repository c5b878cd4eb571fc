#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/apSettingsStore.h"

namespace qv {

// Points the settings store at a fresh folder for each test.
class TSettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_uisettings_XXXXXX").string();
        FFolder = ::mkdtemp(pattern.data());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        FHadOld = old != nullptr;
        if (old) FOld = old;
        ::setenv("XDG_CONFIG_HOME", FFolder.c_str(), 1);
        TSettingsStore::resetGlobal();
    }
    void TearDown() override {
        TSettingsStore::resetGlobal();
        if (FHadOld)
            ::setenv("XDG_CONFIG_HOME", FOld.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(FFolder);
    }

    std::filesystem::path FFolder;
    bool FHadOld = false;
    std::string FOld;
};

} // namespace qv
