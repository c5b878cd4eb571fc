#pragma once

// A test fixture that gives each test an empty settings folder: a scratch
// folder, XDG_CONFIG_HOME pointed at it (or at a sub-folder of it) and the
// global settings store reset, so that it reads from there.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/apSettingsStore.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"

namespace qvtest {

class TSettingsFolderTest : public TScratchFolderTest {
protected:
    // configSubfolder: where below the scratch folder the settings go; empty
    // for the scratch folder itself.
    explicit TSettingsFolderTest(const std::string& configSubfolder = {})
        : TScratchFolderTest("qv_settings"),
          FConfigFolder(configSubfolder.empty() ? FFolder : FFolder / configSubfolder) {}

    void SetUp() override {
        FConfigHome.set(FConfigFolder.string());
        qv::TSettingsStore::resetGlobal();
    }
    void TearDown() override {
        qv::TSettingsStore::resetGlobal();
        FConfigHome.restore();
    }

    TScopedEnvironmentVariable FConfigHome{"XDG_CONFIG_HOME"};
    const std::filesystem::path FConfigFolder; // what XDG_CONFIG_HOME names
};

} // namespace qvtest
