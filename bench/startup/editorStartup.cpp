// The editor's start timed up to the first paint of its main window: the
// same steps as the program's own entry, with the main window watched for
// its first paint; the program then ends through its normal shut-down.
// The caller gives a scratch configuration folder (XDG_CONFIG_HOME and
// QV_DOCS_PATH); the splash window and the update check are turned off
// there so that runs are alike and stay offline.

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/apProgramMain.h"
#include "firstPaint.h"
#include "mainwindow/ui/apMainForm.h"

int main(int argc, char** argv) {
    qv::writeSettingsInteger("Preferences", "showSplashScreen", 0);
    qv::writeSettingsInteger("Preferences", "checkForUpdates", 0);
    QApplication app(argc, argv);
    qv::TProgramOptions options;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    options.socketPath =
        std::filesystem::path(runtime && *runtime ? runtime : "/tmp") / "qv-startup-probe.socket";
    std::unique_ptr<TFirstPaintProbe> probe;
    // Called right after the window's show, before the event loop runs its
    // first paint.
    options.onMainWindowShown = [&probe](qv::TMainForm& form) {
        probe = std::make_unique<TFirstPaintProbe>(form, [] { QApplication::exit(0); });
    };
    return qv::runProgram({}, options);
}
