#pragma once

// A settings folder fixture that also gives each test a private documents
// folder, and starts the presets and the tool settings as at program start
// (freeing them again at the end).

#include <filesystem>

#include "appframe/apSystemPresets.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "tools/framework/apToolSettings.h"

namespace qvtest {

class TPresetsFolderTest : public TSettingsFolderTest {
protected:
    TPresetsFolderTest() : TSettingsFolderTest("config") {}

    void SetUp() override {
        std::filesystem::create_directories(FFolder / "docs");
        FDocsPath.set((FFolder / "docs").string());
        TSettingsFolderTest::SetUp();
        qv::preferences = qv::TPreferences{};
        qv::appPresets = qv::TAppPresets{};
        qv::appOptions = qv::TAppOptions{};
        qv::initializeToolSettings();
    }
    void TearDown() override {
        qv::freeSettingsStore();
        qv::freeToolSettings();
        TSettingsFolderTest::TearDown();
        FDocsPath.restore();
    }

    TScopedEnvironmentVariable FDocsPath{"QV_DOCS_PATH"};
};

} // namespace qvtest
