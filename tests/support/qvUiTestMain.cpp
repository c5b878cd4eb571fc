#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "appframe/ui/apUiUtils.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "support/qvUiTestWatchdog.h"

// Entry of the widget test programs: one QApplication for every test, on the
// offscreen platform unless the caller chose another one (a screenshot test
// under Xvfb sets QT_QPA_PLATFORM=xcb).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Qt wants a private runtime folder; a run started outside a login session
    // gets one of its own, removed at the end.
    std::string runtimeFolder;
    if (qgetenv("XDG_RUNTIME_DIR").isEmpty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-ui-tests-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            runtimeFolder = pattern;
            qputenv("XDG_RUNTIME_DIR", runtimeFolder.c_str());
        }
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        // The colour editor start-up installs for the widgets that open it.
        qv::TColorDialogUtil::setSingleColorEditor(&qv::editColor);
        // A test waiting on a window nobody answers fails with a list of the
        // open windows instead of hanging until the runner kills it.
        auto* watchdog = new qvtest::TUiTestWatchdog();
        ::testing::UnitTest::GetInstance()->listeners().Append(watchdog);
        result = RUN_ALL_TESTS();
        ::testing::UnitTest::GetInstance()->listeners().Release(watchdog);
        delete watchdog;
    }
    if (!runtimeFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeFolder, ignored);
    }
    return result;
}
