#pragma once

// A test that starts the whole program with one picture open, in scratch
// folders of its own (documents, settings, instance socket), with the splash,
// the update check and the start-up project switched off. A subclass writes
// its picture to FPicture in SetUp after calling this SetUp.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/apProgramMain.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "platform/apSettingsStore.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"

namespace qvtest {

class TMainWindowProgramTest : public TScratchFolderTest {
protected:
    explicit TMainWindowProgramTest(const char* prefix) : TScratchFolderTest(prefix) {}
    void SetUp() override {
        ::chmod(FFolder.c_str(), 0700);
        std::filesystem::create_directories(FFolder / "docs");
        FDocs.set((FFolder / "docs").string());
        FConfig.set((FFolder / "config").string());
        qv::TSettingsStore::resetGlobal();
        qv::writeSettingsInteger("Preferences", "showSplashScreen", 0);
        qv::writeSettingsInteger("Preferences", "showStartupTips", 0);
        qv::writeSettingsInteger("Preferences", "checkForUpdates", 0);
        qv::writeSettingsInteger("Preferences", "NewOnStartup", 0);
        FOptions.socketPath = FFolder / "instance.socket";
        FPicture = (FFolder / "sprite.png").string();
    }
    void TearDown() override { qv::TSettingsStore::resetGlobal(); }

    // Runs the program with FPicture open; the body runs once the picture is
    // the current project, and the program ends after it.
    int runWithPicture(const std::function<void(qv::TMainForm&)>& body) {
        FOptions.onMainWindowShown = [&](qv::TMainForm& form) {
            QTimer::singleShot(0, &form, [&] {
                if (waitUntil([&] { return form.isPostStartUpDone() && qv::getCurrentProject() != nullptr; },
                              20000)) {
                    waitFor(100);
                    body(form);
                } else {
                    ADD_FAILURE() << "the picture did not open";
                }
                QApplication::exit(0);
            });
        };
        return qv::runProgram({FPicture}, FOptions);
    }

    TScopedEnvironmentVariable FDocs{"QV_DOCS_PATH"};
    TScopedEnvironmentVariable FConfig{"XDG_CONFIG_HOME"};
    qv::TProgramOptions FOptions;
    std::string FPicture;
};

} // namespace qvtest
